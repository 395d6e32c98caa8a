// RIFF files held whole in memory as a chunk tree, DLS instrument collections built on it, the conversion
// of a DLS instrument into the synthesiser's instrument model, and the two diagnostic printers. Every record
// used in place is checked to lie wholly inside its chunk; one that does not counts as missing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hub_internal.h"
#include "patchsynth_internal.h"
#include "suite/byte_order.h"

namespace patchsynth {
namespace {

using tone::fourcc;
using tone::kIoError;
using tone::kOutOfMemory;

// Loads a DLS collection and turns its instruments into the synthesiser's own samples. load_riff
// reads the whole file into one image and builds a tree of chunks pointing into it;
// build_collection then walks the tree and aims the collection's pointers at records inside that
// image. Only the tree nodes and the instrument, region and wave arrays are allocated apart, so
// the image has to live as long as the collection, and free_dls releases them together.
// load_instrument_dls picks an instrument from the collection of a song and copies its usable
// regions into a new PatchInstrument. Missing parts are null pointers, which the conversion and
// the printers test for.
constexpr const char *kNotRiff = "Not a RIFF file";
// Lists nested deeper than any DLS file needs are kept as plain chunks, so recursion stays bounded.
constexpr int kMaxListDepth = 32;
// Every instrument, region or wave needs a chunk of at least this many bytes in the image.
constexpr uint32_t kSmallestRecordChunk = 12;

uint32_t le32(const uint8_t *p) { return suite::load_le32(p); }

// A LIST goes by its list type, so a LIST of type "lrgn" is matched as "lrgn" and callers compare
// one id for lists and plain chunks alike.
uint32_t chunk_id(const RiffChunk *c) { return c->magic == fourcc("LIST") ? c->subtype : c->magic; }

bool is_list(uint32_t magic) { return magic == fourcc("RIFF") || magic == fourcc("LIST"); }

// Frees the nodes but not chunk_data, which below the root points into the image. Siblings are
// handled by the loop, so recursion is only as deep as the nesting.
void free_chunks(RiffChunk *chunk) {
  while (chunk != nullptr) {
    RiffChunk *next = chunk->next_sibling;
    free_chunks(chunk->first_child);
    std::free(chunk);
    chunk = next;
  }
}

// Returns false only when memory runs out. Nodes made by then are already linked under the parent,
// so freeing the root releases them.
bool parse_child_chunks(RiffChunk *parent, uint8_t *data, uint32_t n, int depth) {
  RiffChunk **tail = &parent->first_child;
  // A header with nothing after it, exactly 8 bytes, makes no chunk.
  while (n > 8) {
    auto *c = static_cast<RiffChunk *>(allocate_zeroed(1, sizeof(RiffChunk)));
    if (c == nullptr) return false;
    *tail = c;
    tail = &c->next_sibling;
    c->magic = le32(data);
    c->length = le32(data + 4);
    c->chunk_data = data + 8;
    n -= 8;
    // A chunk that claims more than its parent has left is cut to what is there, so chunk_data +
    // length stays inside the image.
    if (c->length > n) c->length = n;
    if (is_list(c->magic) && c->length >= 4) {
      c->subtype = le32(c->chunk_data);
      // The first 4 bytes of a list are its type, so its children start after them.
      if (depth < kMaxListDepth && !parse_child_chunks(c, c->chunk_data + 4, c->length - 4, depth + 1)) return false;
    }
    // Chunks are padded to even length: 5 bytes of data advance by 6. The pad byte may be missing
    // after the last chunk, hence the limit below.
    uint32_t advance = c->length + (c->length & 1);
    if (advance > n) advance = n;
    data = c->chunk_data + advance;
    n -= advance;
  }
  return true;
}

// A record of type T at the start of the chunk, or null when the chunk is too short for it.
template <class T> T *record(const RiffChunk *c) {
  // The result points into the image and is not a copy; it is valid until the tree is freed.
  return c->length >= sizeof(T) ? reinterpret_cast<T *>(c->chunk_data) : nullptr;
}

// A text chunk, when it ends inside itself.
const char *text(const RiffChunk *c) {
  // The terminator has to lie within the chunk, or printing the text with %s would run past it. An
  // empty chunk therefore gives null.
  return std::memchr(c->chunk_data, 0, c->length) != nullptr ? reinterpret_cast<const char *>(c->chunk_data) : nullptr;
}

// `count` records of `size` bytes `offset` bytes into the chunk, when they fit.
uint8_t *records_at(const RiffChunk *c, uint64_t offset, uint64_t count, uint64_t size) {
  // The arguments are 64 bits wide so that a 32-bit count from the file times a record size cannot
  // wrap and pass the test.
  return offset + count * size <= c->length ? c->chunk_data + offset : nullptr;
}

// Sets both outputs or neither, so a sample info with a non-zero loop count always comes with
// loops that fit.
void read_sample_info(const RiffChunk *c, DlsSampleInfo **info, DlsSampleLoop **loop) {
  DlsSampleInfo *i = record<DlsSampleInfo>(c);
  if (i == nullptr) return;
  // The loops start cbSize bytes in, as the file states, and not at sizeof(DlsSampleInfo).
  uint8_t *loops = records_at(c, i->cbSize, i->cSampleLoops, sizeof(DlsSampleLoop));
  if (i->cSampleLoops != 0 && loops == nullptr) return;
  *info = i;
  *loop = i->cSampleLoops != 0 ? reinterpret_cast<DlsSampleLoop *>(loops) : nullptr;
}

// The first "art1"/"art2" of a "lart"/"lar2" list.
void read_articulation(const RiffChunk *list, DlsArticulation **art, DlsConnection **connections) {
  for (const RiffChunk *c = list->first_child; c != nullptr; c = c->next_sibling) {
    if (chunk_id(c) != fourcc("art1") && chunk_id(c) != fourcc("art2")) continue;
    DlsArticulation *a = record<DlsArticulation>(c);
    uint8_t *at = a != nullptr ? records_at(c, a->cbSize, a->cConnections, sizeof(DlsConnection)) : nullptr;
    // Null here covers a record that is too short as well as connections that do not fit, so the
    // count in *art can be trusted as the length of *connections.
    if (at != nullptr) {
      *art = a;
      *connections = reinterpret_cast<DlsConnection *>(at);
    }
    // The search ends at the first articulation chunk even when it was unusable.
    return;
  }
}

bool is_articulation_list(uint32_t i) { return i == fourcc("lart") || i == fourcc("lar2"); }

// Fills a zeroed region from its chunks, in whatever order they come. What is absent or too short
// stays or becomes null, and wave_of later rejects a region lacking its header or wave link.
void read_region(const RiffChunk *list, DlsRegion *r) {
  for (const RiffChunk *c = list->first_child; c != nullptr; c = c->next_sibling) {
    const uint32_t i = chunk_id(c);
    if (i == fourcc("rgnh")) {
      r->header = record<DlsRegionHeader>(c);
    } else if (i == fourcc("wsmp")) {
      read_sample_info(c, &r->sample_info, &r->sample_loop);
    } else if (i == fourcc("wlnk")) {
      r->wave_link = record<DlsWaveLink>(c);
    } else if (is_articulation_list(i)) {
      read_articulation(c, &r->articulation, &r->connections);
    }
  }
}

// "insh" has to come before "lrgn", since its region count sizes the array; a region list met
// earlier is skipped. Returns false only when memory runs out.
bool read_instrument(const RiffChunk *list, DlsInstrument *ins, uint32_t image_length) {
  for (const RiffChunk *c = list->first_child; c != nullptr; c = c->next_sibling) {
    const uint32_t i = chunk_id(c);
    if (i == fourcc("insh")) {
      DlsInstrumentHeader *h = record<DlsInstrumentHeader>(c);
      if (h == nullptr) continue;
      // A repeated header replaces the first. Clearing both pointers keeps the rule that a
      // non-null header means region_list has cRegions entries.
      std::free(ins->region_list);
      ins->region_list = nullptr;
      ins->header = nullptr;
      const uint32_t regions = h->cRegions;
      // An image of 1200 bytes can hold at most 100 regions. A header claiming 101 is dropped, and
      // the instrument then counts as having none.
      if (regions > image_length / kSmallestRecordChunk) continue;  // more than the file could hold
      ins->region_list = static_cast<DlsRegion *>(allocate_zeroed(regions, sizeof(DlsRegion)));
      if (ins->region_list == nullptr) return false;
      ins->header = h;
    } else if (i == fourcc("lrgn") && ins->header != nullptr) {
      uint32_t n = 0;
      // Regions beyond the announced count are ignored; announced ones that never come stay zeroed
      // and so are unusable.
      for (const RiffChunk *r = c->first_child; r != nullptr && n < ins->header->cRegions; r = r->next_sibling) {
        if (chunk_id(r) == fourcc("rgn ") || chunk_id(r) == fourcc("rgn2")) read_region(r, &ins->region_list[n++]);
      }
    } else if (is_articulation_list(i)) {
      read_articulation(c, &ins->articulation, &ins->connections);
    } else if (i == fourcc("INFO")) {
      for (const RiffChunk *t = c->first_child; t != nullptr; t = t->next_sibling) {
        if (t->magic == fourcc("INAM")) ins->name = text(t);
      }
    }
  }
  return true;
}

void read_wave(const RiffChunk *list, DlsWave *w) {
  for (const RiffChunk *c = list->first_child; c != nullptr; c = c->next_sibling) {
    if (c->magic == fourcc("fmt ")) {
      w->format = record<DlsWaveFormat>(c);
    } else if (c->magic == fourcc("data")) {
      // Points into the image. The length is the one parse_child_chunks has already cut to fit.
      w->wave_data = c->chunk_data;
      w->wave_length = c->length;
    } else if (c->magic == fourcc("wsmp")) {
      read_sample_info(c, &w->sample_info, &w->sample_loop);
    }
  }
}

void free_instrument_list(DlsCollection *d) {
  if (d->instrument_list != nullptr) {
    // Region arrays hang off the instruments, so they go first. The count is reset with the
    // pointer, which makes a second call harmless.
    for (uint32_t i = 0; i < d->cInstruments; ++i) std::free(d->instrument_list[i].region_list);
  }
  std::free(d->instrument_list);
  d->instrument_list = nullptr;
  d->cInstruments = 0;
}

// Relies on file order: "colh" sizes the instrument array that "lins" fills, and "ptbl" sizes the
// wave array that "wvpl" fills. A list that comes before its header is skipped. On false, which
// means out of memory, the caller frees the partly built collection.
bool build_collection(DlsCollection *d) {
  const uint32_t image_length = d->chunk->length;
  for (const RiffChunk *c = d->chunk->first_child; c != nullptr; c = c->next_sibling) {
    const uint32_t i = chunk_id(c);
    if (i == fourcc("colh")) {
      DlsCollectionHeader *h = record<DlsCollectionHeader>(c);
      if (h == nullptr) continue;
      free_instrument_list(d);
      const uint32_t wanted = h->cInstruments;
      // Here the count is reduced instead of refused: with an image of 1200 bytes, a claim of 5000
      // instruments allocates 100.
      const uint32_t count = wanted < image_length / kSmallestRecordChunk ? wanted
                                                                          : image_length / kSmallestRecordChunk;
      d->instrument_list = static_cast<DlsInstrument *>(allocate_zeroed(count, sizeof(DlsInstrument)));
      if (d->instrument_list == nullptr) return false;
      d->cInstruments = count;
    } else if (i == fourcc("ptbl")) {
      DlsPoolTable *t = record<DlsPoolTable>(c);
      uint8_t *cues = t != nullptr ? records_at(c, t->cbSize, t->cCues, sizeof(DlsPoolCue)) : nullptr;
      // A table whose cues do not fit leaves an earlier one in place.
      if (cues == nullptr) continue;
      std::free(d->wave_list);
      d->pool_table = t;
      d->pool_cues = reinterpret_cast<DlsPoolCue *>(cues);
      // One wave per cue. The cues were found to fit in the chunk, so the file size bounds this
      // allocation. Other code uses pool_table->cCues as the length of wave_list.
      d->wave_list = static_cast<DlsWave *>(allocate_zeroed(t->cCues, sizeof(DlsWave)));
      if (d->wave_list == nullptr) {
        // Keeps the table from standing beside a missing wave array.
        d->pool_table = nullptr;
        return false;
      }
    } else if (i == fourcc("wvpl") && d->wave_list != nullptr) {
      uint32_t n = 0;
      // Waves take their index from their order in the list, and wave_of looks them up by that
      // index.
      for (const RiffChunk *w = c->first_child; w != nullptr && n < d->pool_table->cCues; w = w->next_sibling) {
        if (chunk_id(w) == fourcc("wave")) read_wave(w, &d->wave_list[n++]);
      }
    } else if (i == fourcc("lins") && d->instrument_list != nullptr) {
      uint32_t n = 0;
      for (const RiffChunk *ins = c->first_child; ins != nullptr && n < d->cInstruments; ins = ins->next_sibling) {
        // Instruments beyond the allocated count are ignored by the loop; the entry is used up
        // even when its header turns out to be unusable.
        if (chunk_id(ins) == fourcc("ins ") && !read_instrument(ins, &d->instrument_list[n++], image_length))
          return false;
      }
    } else if (i == fourcc("INFO")) {
      for (const RiffChunk *t = c->first_child; t != nullptr; t = t->next_sibling) {
        if (t->magic == fourcc("INAM")) d->name = text(t);
        if (t->magic == fourcc("IART")) d->artist = text(t);
        if (t->magic == fourcc("ICOP")) d->icop_text = text(t);
        if (t->magic == fourcc("ICMT")) d->comments = text(t);
      }
    }
  }
  return true;
}

// ---- conversion into the instrument model ----

enum : uint16_t {
  // The connection destinations that convert_region reads. Others have no effect on the sound and
  // appear only in the printout.
  kDestinationPan = 4,
  kAttackTime = 518,
  kDecayTime = 519,
  kReleaseTime = 521,
  kSustainLevel = 522,
  kHoldTime = 524,
};
constexpr uint16_t kFormatPcm = 1;

// Adds up the scales of the connections to one destination that have no source, control or
// transform. One that depends on, say, key velocity is left out. No match gives 0, which the time
// conversion reads as not set.
int64_t connection_value(const DlsArticulation *art, const DlsConnection *conns, uint16_t destination) {
  int64_t sum = 0;
  if (art == nullptr) return 0;
  for (uint32_t i = 0; i < art->cConnections; ++i) {
    const DlsConnection &c = conns[i];
    if (c.usSource == 0 && c.usControl == 0 && c.usTransform == 0 && c.usDestination == destination) sum += c.lScale;
  }
  return sum;
}

double timecents_to_ms(int64_t v) {
  // 0 stands for a missing connection and INT32_MIN for no time at all, so neither goes through
  // the formula, where 0 would give a full second.
  if (v == 0 || v == INT32_MIN) return 0;
  // The value is in timecents with 16 fraction bits, 1200 to a doubling, and 0 timecents is one
  // second: -1200 * 65536 gives 1000 * 2^-1 = 500 ms.
  return 1000.0 * std::pow(2.0, static_cast<double>(v / 65536) / 1200.0);
}

// The step per control period that covers `diff` levels in `ms`, on the scale of the envelope
// levels, which are shifted left by 22. With diff 255, a rate of 44100, a control period of 44 and
// 100 ms this is about 10.67 million before the clamp. A diff of 0 would give a stage that never
// moves, so it counts as 255; times below 6 ms count as 6, which also avoids dividing by zero.
int32_t envelope_rate_for(const SynthSong *song, int32_t diff, double ms) {
  const double shifted = static_cast<double>(static_cast<int64_t>(diff != 0 ? diff : 255) << 22);
  return clamp_to_int(shifted / song->rate * song->control_period * 1000.0 / (ms > 6 ? ms : 6), 0, kMaxEnvelopeRate);
}

// The single test of whether a region can be played, giving its wave or null. Choosing an
// instrument, counting its samples and converting them all go through it, so they agree on which
// regions count. It accepts mono PCM of 8 or 16 bits with at least one whole frame.
const DlsWave *wave_of(const DlsCollection *d, const DlsRegion *r) {
  if (r->header == nullptr || r->wave_link == nullptr || d->wave_list == nullptr) return nullptr;
  // The index comes from the file and has to be checked before it is used on wave_list.
  if (r->wave_link->ulTableIndex >= d->pool_table->cCues) return nullptr;
  const DlsWave *w = &d->wave_list[r->wave_link->ulTableIndex];
  if (w->format == nullptr || w->wave_data == nullptr || w->format->wFormatTag != kFormatPcm ||
      w->format->wChannels != 1 || w->format->dwSamplesPerSec == 0 || w->format->dwSamplesPerSec > INT32_MAX)
    return nullptr;
  const uint16_t bits = w->format->wBitsPerSample;
  if (bits != 8 && bits != 16) return nullptr;
  return w->wave_length >= bits / 8u ? w : nullptr;
}

// The loop bound relies on read_instrument setting the header only together with a region array of
// that size.
bool has_usable_region(const DlsCollection *d, const DlsInstrument *ins) {
  if (ins->header == nullptr) return false;
  for (uint32_t i = 0; i < ins->header->cRegions; ++i) {
    if (wave_of(d, &ins->region_list[i]) != nullptr) return true;
  }
  return false;
}

// Notes come from the file and may exceed 127, so they are limited before indexing the table.
int note_frequency(uint32_t note) { return ps_freq_table[note > 127 ? 127 : note]; }

// Fills one zeroed PatchSample. `w` must be what wave_of returned for `r`, since header, format
// and data are used here unchecked. False means that the sample data could not be allocated.
bool convert_region(const SynthSong *song, const DlsInstrument *ins, const DlsRegion *r, const DlsWave *w,
                    PatchSample *sp) {
  const bool wide = w->format->wBitsPerSample == 16;
  // An odd last byte of 16-bit data is dropped.
  int64_t n = wide ? w->wave_length / 2 : w->wave_length;
  // The limit also matters for the shift by 12 at the end, which has to fit the length and loop
  // fields.
  if (n > kMaxSampleFrames) n = kMaxSampleFrames;
  sp->data = allocate_sample_data(n);
  if (sp->data == nullptr) return false;
  for (int64_t k = 0; k < n; ++k) {
    const uint8_t *p = w->wave_data + (wide ? 2 * k : k);
    // 16-bit frames are put together from their bytes, low byte first. 8-bit ones are unsigned
    // around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    sp->data[k] = wide ? static_cast<int16_t>(p[0] | p[1] << 8) : static_cast<int16_t>((p[0] - 128) * 256);
  }
  pad_sample_data(sp->data, static_cast<int32_t>(n));

  // The region's own sample info replaces that of the wave as a whole. The loop is taken from the
  // same place, so a region whose info has no loop plays unlooped even when its wave has one.
  const DlsSampleInfo *info = r->sample_info != nullptr ? r->sample_info : w->sample_info;
  const DlsSampleLoop *loop = r->sample_info != nullptr ? r->sample_loop : w->sample_loop;
  sp->low_frequency = note_frequency(r->header->RangeKey.usLow);
  sp->high_frequency = note_frequency(r->header->RangeKey.usHigh);
  // Without sample info the root is note 60.
  sp->root_frequency = note_frequency(info != nullptr ? info->usUnityNote : 60);
  sp->low_velocity = r->header->RangeVelocity.usLow;
  sp->high_velocity = r->header->RangeVelocity.usHigh;
  sp->mode_flags = PATCH_16BIT;
  sp->sample_rate = static_cast<int32_t>(w->format->dwSamplesPerSec);
  sp->data_length = static_cast<int32_t>(n);
  sp->gain = 1.0f;

  const DlsArticulation *art = ins->articulation;
  const DlsConnection *conns = ins->connections;
  // The articulation of the instrument wins; that of the region counts only when the instrument
  // has none or an empty one.
  if (art == nullptr || art->cConnections == 0) {
    art = r->articulation;
    conns = r->connections;
  }
  const bool connected = art != nullptr && art->cConnections != 0;
  // The integer division drops the 16 fraction bits, leaving a number in thousandths: 500 gives (1
  // - 0.5) * 250 = 125. Without connections the level is 250.
  const int32_t sustain =
      connected
          ? clamp_to_int(
                (1.0 - static_cast<double>(connection_value(art, conns, kSustainLevel) / 65536) / 1000.0) * 250, 0, 250)
          : 250;
  // Also in thousandths, around the middle: -500 gives 0 and 500 gives 127. The clamp keeps the
  // result within int8_t.
  sp->pan = static_cast<int8_t>(
      connected ? clamp_to_int(
                      (static_cast<double>(connection_value(art, conns, kDestinationPan) / 65536) / 1000.0 + 0.5) * 127,
                      0, 127)
                : 63);
  if (info != nullptr && info->cSampleLoops != 0 && loop != nullptr) {
    // In 64 bits start + length cannot wrap. With 1000 frames, a loop at 900 of length 200 becomes
    // 900..1000, while one starting at 1200 becomes 1000..1000, which is empty and leaves the
    // sample unlooped. Only the first loop is used.
    const int64_t start = loop->ulStart, end = start + loop->ulLength;
    sp->loop_start = static_cast<int32_t>(start < n ? start : n);
    sp->loop_end = static_cast<int32_t>(end < n ? end : n);
    if (sp->loop_start < sp->loop_end) sp->mode_flags |= PATCH_LOOPING | PATCH_SUSTAIN;
  }
  // A sample without a loop gets no envelope: its levels and rates stay zero and PATCH_ENVELOPE
  // stays unset.
  if (sp->mode_flags & PATCH_SUSTAIN) {
    const double attack = timecents_to_ms(connection_value(art, conns, kAttackTime));
    const double hold = timecents_to_ms(connection_value(art, conns, kHoldTime));
    const double decay = timecents_to_ms(connection_value(art, conns, kDecayTime));
    const double release = timecents_to_ms(connection_value(art, conns, kReleaseTime));
    // The stages are attack to 255, hold to 250, decay to the sustain level and release to 0,
    // followed by two at 0. Hold falls by 5 levels so that it has a distance to cover and lasts
    // its time.
    const int32_t levels[6] = {255, 250, sustain, 0, 0, 0};
    // These match the levels above by position. As sustain is between 0 and 250, the differences
    // are at least 5 and never reach the special case for 0 in envelope_rate_for.
    const int32_t rates[6] = {envelope_rate_for(song, 255, attack),
                              envelope_rate_for(song, 5, hold),
                              envelope_rate_for(song, 255 - sustain, decay),
                              envelope_rate_for(song, 5 + sustain, release),
                              1 << 22,
                              1 << 22};
    for (int i = 0; i < 6; ++i) {
      sp->envelope_levels[i] = levels[i] << 22;
      sp->envelope_rates[i] = rates[i];
    }
    sp->mode_flags |= PATCH_ENVELOPE;
  }
  // Positions have 12 fraction bits from here on, so 1000 frames become 4096000. This comes last
  // because the loop limits above are worked out in whole frames.
  sp->data_length <<= 12;
  sp->loop_start <<= 12;
  sp->loop_end <<= 12;
  return true;
}

// Returns the first match that has something to play; a matching instrument without a usable
// region is passed over in favour of a later one.
const DlsInstrument *find_instrument(const DlsCollection *d, uint32_t flag, int bank, int program, bool any_bank) {
  for (uint32_t i = 0; i < d->cInstruments; ++i) {
    const DlsInstrument *ins = &d->instrument_list[i];
    if (ins->header == nullptr) continue;
    const uint32_t b = ins->header->ulBank;
    // The top bit of ulBank marks a drum kit and has to equal `flag` even when any bank will do.
    if ((b & 0x80000000u) != flag || ins->header->ulInstrument != static_cast<uint32_t>(program)) continue;
    // The bank number is in bits 8 to 15: an ulBank of 0x00000100 is bank 1.
    if (!any_bank && ((b >> 8) & 0xFF) != static_cast<uint32_t>(bank)) continue;
    if (has_usable_region(d, ins)) return ins;
  }
  return nullptr;
}

// ---- printing ----

const char *connection_source_name(uint16_t v) {
  switch (v) {
    case 0: return "NONE";
    case 1: return "LFO";
    case 2: return "KEYONVELOCITY";
    case 3: return "KEYNUMBER";
    case 4: return "EG1";
    case 5: return "EG2";
    case 6: return "PITCHWHEEL";
    case 7: return "POLYPRESSURE";
    case 8: return "CHANNELPRESSURE";
    case 9: return "VIBRATO";
    case 10: return "MONOPRESSURE";
    // From here the value is 128 plus the MIDI controller number: 135 is 128 + 7, so CC7.
    case 129: return "CC1";
    case 135: return "CC7";
    case 138: return "CC10";
    case 139: return "CC11";
    case 219: return "CC91";
    case 221: return "CC93";
    default: return "UNKNOWN";
  }
}

const char *connection_destination_name(uint16_t v) {
  switch (v) {
    case 0: return "NONE";
    case 1: return "ATTENUATION";
    case 3: return "PITCH";
    case 4: return "PAN";
    case 5: return "KEYNUMBER";
    case 16: return "LEFT";
    case 17: return "RIGHT";
    case 18: return "CENTER";
    case 19: return "LEFTREAR";
    case 20: return "RIGHTREAR";
    case 21: return "LFE_CHANNEL";
    case 128: return "CHORUS";
    case 129: return "REVERB";
    case 260: return "LFO_FREQUENCY";
    case 261: return "LFO_STARTDELAY";
    case 276: return "VIB_FREQUENCY";
    case 277: return "VIB_STARTDELAY";
    case 518: return "EG1_ATTACKTIME";
    case 519: return "EG1_DECAYTIME";
    case 521: return "EG1_RELEASETIME";
    case 522: return "EG1_SUSTAINLEVEL";
    case 523: return "EG1_DELAYTIME";
    case 524: return "EG1_HOLDTIME";
    case 525: return "EG1_SHUTDOWNTIME";
    case 778: return "EG2_ATTACKTIME";
    case 779: return "EG2_DECAYTIME";
    case 781: return "EG2_RELEASETIME";
    case 782: return "EG2_SUSTAINLEVEL";
    case 783: return "EG2_DELAYTIME";
    case 784: return "EG2_HOLDTIME";
    case 1280: return "FILTER_CUTOFF";
    case 1281: return "FILTER_Q";
    default: return "UNKOWN";
  }
}

const char *connection_transform_name(uint16_t v) {
  switch (v) {
    case 0: return "NONE";
    case 1: return "CONCAVE";
    case 2: return "CONVEX";
    case 3: return "SWITCH";
    default: return "UNKNOWN";
  }
}

// `art` must not be null. Its count was checked against the chunk by read_articulation, so conns
// has that many records.
void print_connections(const char *title, const DlsArticulation *art, const DlsConnection *conns) {
  std::printf("%s Connections:\n", title);
  for (uint32_t i = 0; i < art->cConnections; ++i) {
    std::printf("  Source: %s, Control: %s, Destination: %s, Transform: %s, Scale: %d\n",
                connection_source_name(conns[i].usSource), connection_source_name(conns[i].usControl),
                connection_destination_name(conns[i].usDestination), connection_transform_name(conns[i].usTransform),
                conns[i].lScale);
  }
}

void print_sample_info(const DlsSampleInfo *info, const DlsSampleLoop *loops) {
  std::printf("    wsmp->usUnityNote = %hu\n", info->usUnityNote);
  std::printf("    wsmp->sFineTune = %hd\n", info->sFineTune);
  std::printf("    wsmp->lAttenuation = %d\n", info->lAttenuation);
  std::printf("    wsmp->fulOptions = 0x%8.8x\n", info->fulOptions);
  std::printf("    wsmp->cSampleLoops = %u\n", info->cSampleLoops);
  // The loop pointer is null when there are no loops.
  for (uint32_t i = 0; loops != nullptr && i < info->cSampleLoops; ++i) {
    std::printf("    Loop %u:\n", i);
    std::printf("      ulStart = %u\n", loops[i].ulStart);
    std::printf("      ulLength = %u\n", loops[i].ulLength);
  }
}

// Prints whatever parts the region has, so one that cannot be played is listed too.
void print_region(uint32_t j, const DlsRegion *r) {
  std::printf("  Region %u:\n", j);
  if (r->header != nullptr) {
    std::printf("    RangeKey = { %hu - %hu }\n", r->header->RangeKey.usLow, r->header->RangeKey.usHigh);
    std::printf("    RangeVelocity = { %hu - %hu }\n", r->header->RangeVelocity.usLow, r->header->RangeVelocity.usHigh);
    std::printf("    fusOptions = 0x%4.4hx\n", r->header->fusOptions);
    std::printf("    usKeyGroup = %hu\n", r->header->usKeyGroup);
  }
  if (r->wave_link != nullptr) {
    std::printf("    wlnk->fusOptions = 0x%4.4hx\n", r->wave_link->fusOptions);
    std::printf("    wlnk->usPhaseGroup = %hu\n", r->wave_link->usPhaseGroup);
    std::printf("    wlnk->ulChannel = %u\n", r->wave_link->ulChannel);
    std::printf("    wlnk->ulTableIndex = %u\n", r->wave_link->ulTableIndex);
  }
  if (r->sample_info != nullptr) print_sample_info(r->sample_info, r->sample_loop);
  if (r->articulation != nullptr && r->articulation->cConnections != 0)
    print_connections("Region", r->articulation, r->connections);
}

}  // namespace

// Reads from the current position of the stream, which has to be seekable, and returns a root that
// the caller releases with free_riff. On failure it returns null with the error set.
RiffChunk *load_riff(SDL_RWops *rw) {
  uint8_t head[8];
  if (SDL_RWread(rw, head, sizeof head, 1) != 1 || le32(head) != fourcc("RIFF")) {
    __Tone_SetError(kNotRiff);
    return nullptr;
  }
  // The stated length leaves out the 8 bytes of header already read.
  const uint32_t length = le32(head + 4);
  // Never more than the stream holds: a short stream is an I/O error before anything is allocated.
  const int here = SDL_RWseek(rw, 0, RW_SEEK_CUR);
  const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
  // The position is put back to where the data starts, since measuring moved it to the end.
  if (here < 0 || end < here || SDL_RWseek(rw, here, RW_SEEK_SET) != here ||
      static_cast<uint32_t>(end - here) < length) {
    __Tone_SetError(kIoError);
    return nullptr;
  }
  auto *root = static_cast<RiffChunk *>(allocate_zeroed(1, sizeof(RiffChunk)));
  auto *image = static_cast<uint8_t *>(allocate(length));
  if (root == nullptr || image == nullptr) {
    std::free(root);
    std::free(image);
    __Tone_SetError(kOutOfMemory);
    return nullptr;
  }
  root->magic = fourcc("RIFF");
  root->length = length;
  // The root owns the image from here on, so the failures below need only free_riff.
  root->chunk_data = image;
  // Reading 0 bytes would return 0 and look like an error, so an empty file body skips the read.
  if (length > 0 && SDL_RWread(rw, image, length, 1) != 1) {
    free_riff(root);
    __Tone_SetError(kIoError);
    return nullptr;
  }
  if (length >= 4) {
    root->subtype = le32(image);
    if (!parse_child_chunks(root, image + 4, length - 4, 1)) {
      free_riff(root);
      __Tone_SetError(kOutOfMemory);
      return nullptr;
    }
  }
  return root;
}

// Takes the root alone: its chunk_data is the start of the image, while that of a child points
// into the middle and cannot be freed.
void free_riff(RiffChunk *chunk) {
  if (chunk == nullptr) return;
  std::free(chunk->chunk_data);
  free_chunks(chunk->first_child);
  std::free(chunk);
}

void print_riff(RiffChunk *chunk, int level) {
  // Keeps the prefix within its buffer: the deepest level, 126, needs 252 spaces and a terminator.
  if (level < 0 || level >= 127) return;
  char prefix[2 * 127 + 1];
  for (; chunk != nullptr; chunk = chunk->next_sibling) {
    const int width = 2 * level;
    std::memset(prefix, ' ', static_cast<size_t>(width));
    prefix[width] = '\0';
    const uint32_t m = chunk->magic;
    // The first character of an id is in the low byte, as le32 read it.
    std::printf("%sChunk: %c%c%c%c (%d bytes)", prefix, m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF, m >> 24,
                static_cast<int>(chunk->length));
    if (chunk->subtype != 0) {
      const uint32_t s = chunk->subtype;
      std::printf(" subtype: %c%c%c%c", s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF, s >> 24);
    }
    std::printf("\n");
    if (chunk->first_child != nullptr) {
      std::printf("%s{\n", prefix);
      print_riff(chunk->first_child, level + 1);
      std::printf("%s}\n", prefix);
    }
  }
}

void free_dls(DlsCollection *d) {
  if (d == nullptr) return;
  // The image can go first, because the two frees below use the count and pointers held in
  // separate allocations and never look at records in the image.
  free_riff(d->chunk);
  free_instrument_list(d);
  std::free(d->wave_list);
  std::free(d);
}

DlsCollection *load_dls(SDL_RWops *rw) {
  auto *d = static_cast<DlsCollection *>(allocate_zeroed(1, sizeof(DlsCollection)));
  if (d == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return nullptr;
  }
  d->chunk = load_riff(rw);
  // load_riff has already set the error, so it is not replaced here.
  if (d->chunk == nullptr) {
    std::free(d);
    return nullptr;
  }
  // With the chunk tree already stored in d, free_dls releases everything a partial build left
  // behind.
  if (!build_collection(d)) {
    free_dls(d);
    __Tone_SetError(kOutOfMemory);
    return nullptr;
  }
  return d;
}

void print_dls(DlsCollection *d) {
  std::printf("DLS Data:\n");
  std::printf("cInstruments = %u\n", d->cInstruments);
  for (uint32_t i = 0; d->instrument_list != nullptr && i < d->cInstruments; ++i) {
    const DlsInstrument *ins = &d->instrument_list[i];
    std::printf("Instrument %u:\n", i);
    if (ins->name != nullptr) std::printf("  Name: %s\n", ins->name);
    if (ins->header != nullptr) {
      std::printf("  ulBank = 0x%8.8x\n", ins->header->ulBank);
      std::printf("  ulInstrument = %u\n", ins->header->ulInstrument);
      std::printf("  Regions: %u\n", ins->header->cRegions);
      for (uint32_t j = 0; j < ins->header->cRegions; ++j) print_region(j, &ins->region_list[j]);
    }
    if (ins->articulation != nullptr && ins->articulation->cConnections != 0)
      print_connections("Instrument", ins->articulation, ins->connections);
  }
  if (d->pool_table != nullptr && d->pool_table->cCues != 0) {
    std::printf("Cues: ");
    for (uint32_t i = 0; i < d->pool_table->cCues; ++i) std::printf(i == 0 ? "%u" : ", %u", d->pool_cues[i].ulOffset);
    std::printf("\n");
  }
  if (d->wave_list != nullptr) {
    std::printf("Waves:\n");
    // A wave array exists only together with its pool table, so the table needs no test of its own
    // here.
    for (uint32_t i = 0; i < d->pool_table->cCues; ++i) {
      const DlsWave *w = &d->wave_list[i];
      if (w->format != nullptr)
        std::printf("  Wave %u: Format: %hu, %hu channels, %u Hz, %hu bits (length = %u)\n", i, w->format->wFormatTag,
                    w->format->wChannels, w->format->dwSamplesPerSec, w->format->wBitsPerSample, w->wave_length);
      if (w->sample_info != nullptr) print_sample_info(w->sample_info, w->sample_loop);
    }
  }
  if (d->name != nullptr) std::printf("Name: %s\n", d->name);
  if (d->artist != nullptr) std::printf("Artist: %s\n", d->artist);
  if (d->icop_text != nullptr) std::printf("Copyright: %s\n", d->icop_text);
  if (d->comments != nullptr) std::printf("Comments: %s\n", d->comments);
}

// Builds a new instrument for a program, or returns null when the song has no collection, nothing
// matches or memory runs out. The frames are copied, so the result does not point into the image.
PatchInstrument *load_instrument_dls(SynthSong *song, int drum, int bank, int program) {
  const DlsCollection *d = song->dls;
  if (d == nullptr) return nullptr;
  const uint32_t flag = drum ? 0x80000000u : 0;
  const DlsInstrument *ins = find_instrument(d, flag, bank, program, false);
  // Bank 0 falls back to the same program in any bank; for other banks a miss is returned to the
  // caller.
  if (ins == nullptr && bank == 0) ins = find_instrument(d, flag, bank, program, true);
  if (ins == nullptr) return nullptr;
  int usable = 0;
  // Counted first so that the list has exactly the size needed. find_instrument made sure there is
  // at least one.
  for (uint32_t i = 0; i < ins->header->cRegions; ++i) usable += wave_of(d, &ins->region_list[i]) != nullptr;
  auto *instrument = static_cast<PatchInstrument *>(allocate_zeroed(1, sizeof(PatchInstrument)));
  auto *list = static_cast<PatchSample *>(allocate_zeroed(static_cast<size_t>(usable), sizeof(PatchSample)));
  if (instrument == nullptr || list == nullptr) {
    std::free(instrument);
    std::free(list);
    return nullptr;
  }
  instrument->sample_list = list;
  for (uint32_t i = 0; i < ins->header->cRegions; ++i) {
    const DlsRegion *r = &ins->region_list[i];
    const DlsWave *w = wave_of(d, r);
    if (w == nullptr) continue;
    // The list was zeroed and sample_count rises only after a success, so on failure the count
    // covers finished samples alone.
    if (!convert_region(song, ins, r, w, &list[instrument->sample_count])) {
      free_instrument(instrument);
      return nullptr;
    }
    ++instrument->sample_count;
  }
  return instrument;
}

}  // namespace patchsynth

extern "C" {

RiffChunk *LoadRIFF(SDL_RWops *rw) { return patchsynth::load_riff(rw); }
void FreeRIFF(RiffChunk *chunk) { patchsynth::free_riff(chunk); }
void PrintRIFF(RiffChunk *chunk, int level) { patchsynth::print_riff(chunk, level); }
DlsCollection *LoadDLS(SDL_RWops *rw) { return patchsynth::load_dls(rw); }
void FreeDLS(DlsCollection *collection) { patchsynth::free_dls(collection); }
void PrintDLS(DlsCollection *collection) { patchsynth::print_dls(collection); }
// The same loader under a second name; the result of either may go to either free function, as
// both call free_dls.
DlsCollection *Patchsynth_LoadDLS(SDL_RWops *rw) { return patchsynth::load_dls(rw); }
void Patchsynth_FreeDLS(DlsCollection *dls) { patchsynth::free_dls(dls); }

}  // extern "C"
