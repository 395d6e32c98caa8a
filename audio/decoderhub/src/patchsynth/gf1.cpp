// GF1 patch instruments: reading a patch file into the synthesiser's units (20.12 positions, envelope rates
// per control update, gain), the one-time resampling of samples that always play one note, and filling the
// instrument slots a song marked, with the fall-back from any bank to bank 0.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "patchsynth_internal.h"
#include "suite/byte_order.h"
#include "suite/checked.h"

namespace patchsynth {
namespace {

// Turns GF1 patch streams into instruments and fills a song's marked slots with them.
// load_missing_instruments walks the banks down to 0, and each marked slot tries the DLS loader
// first and a patch file second. The file's stream goes to load_patch_from_stream, which checks
// the header and has read_sample take one sample after another against a running count of the
// bytes left; one bad sample discards the whole instrument. The song's rate and control period
// must be set beforehand, because envelope, tremolo and vibrato values are computed from them.
constexpr int kPatchHeaderSize = 239;
constexpr int kSampleHeaderSize = 96;
// 11 characters, the NUL inside, 9 more characters and the literal's closing NUL make the 22 bytes
// compared.
constexpr int kMagicSize = 22;
constexpr char kMagic110[kMagicSize + 1] = "GF1PATCH110\0ID#000002";
constexpr char kMagic100[kMagicSize + 1] = "GF1PATCH100\0ID#000002";
constexpr int kInstrumentCountAt = 82, kLayerCountAt = 151, kSampleCountAt = 198;

using suite::load_le16;
using suite::load_le32;

// Bytes left in the stream from where it stands; -1 when it cannot tell.
int64_t bytes_left(SDL_RWops *rw) {
  const int here = SDL_RWseek(rw, 0, RW_SEEK_CUR);
  const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
  // The way back has to succeed too, or the header would be read from the wrong place. The -1 then
  // fails the caller's size test, so the patch is refused.
  if (here < 0 || end < 0 || SDL_RWseek(rw, here, RW_SEEK_SET) != here) return -1;
  return end - here;
}

// Reads the bytes instead of seeking over them, so data that ends too early is noticed here. A
// count of zero or less succeeds at once.
bool skip_bytes(SDL_RWops *rw, int64_t n) {
  uint8_t scratch[4096];
  while (n > 0) {
    const int take = n < static_cast<int64_t>(sizeof scratch) ? static_cast<int>(n) : static_cast<int>(sizeof scratch);
    if (SDL_RWread(rw, scratch, take, 1) != 1) return false;
    n -= take;
  }
  return true;
}

// Also used on a half-read list: the records start zeroed, so samples not reached yet have null
// data, which free ignores.
void free_samples(PatchSample *list, int count) {
  for (int i = 0; i < count; ++i) std::free(list[i].data);
  std::free(list);
}

// The 16-bit sample data of one GF1 sample: widened, made signed, reversed as its modes say. `size` is the
// data's byte count in the file; the kept samples are cut to what 20.12 positions hold.
int16_t *read_sample_data(SDL_RWops *rw, PatchSample *sp, uint32_t size, int32_t *samples) {
  const bool wide = sp->mode_flags & PATCH_16BIT;
  // An odd byte count in 16-bit data leaves one byte over: size 5 gives 2 samples, 4 bytes kept
  // and 1 skipped.
  int64_t n = wide ? size / 2 : size;
  if (n > kMaxSampleFrames) n = kMaxSampleFrames;
  const int64_t kept_bytes = wide ? n * 2 : n;
  int16_t *data = allocate_sample_data(n);
  if (data == nullptr) return nullptr;
  auto *raw = reinterpret_cast<uint8_t *>(data);
  // An empty sample must not ask for a read, since a read of nothing cannot report one item.
  // Skipping whatever was cut off leaves the stream at the next sample's header.
  if ((kept_bytes > 0 && SDL_RWread(rw, raw, static_cast<int>(kept_bytes), 1) != 1) ||
      !skip_bytes(rw, static_cast<int64_t>(size) - kept_bytes)) {
    std::free(data);
    return nullptr;
  }
  // Toggling the top bit maps unsigned to signed: 0x8000 becomes 0 and 0x0000 becomes -32768. For
  // 8-bit data it acts after the shift, so byte 0x80 also becomes 0.
  const uint16_t flip = (sp->mode_flags & PATCH_UNSIGNED) ? 0x8000 : 0;
  if (wide) {
    for (int64_t i = 0; i < n; ++i) data[i] = static_cast<int16_t>(load_le16(raw + 2 * i) ^ flip);
  } else {
    // Backwards, so that each byte is read before its 16-bit value overwrites it.
    for (int64_t i = n - 1; i >= 0; --i) data[i] = static_cast<int16_t>((raw[i] << 8) ^ flip);
  }
  *samples = static_cast<int32_t>(n);
  return data;
}

// The factor that lifts the highest peak to full scale: a peak of 16384 gives 2.0. Values of
// -32768 are left out of the search, and data without a peak gets 1.0 instead of a division by
// zero.
float automatic_gain(const int16_t *data, int32_t n) {
  int32_t peak = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = data[i] < 0 ? -data[i] : data[i];
    if (v > peak && v != 32768) peak = v;
  }
  return peak == 0 ? 1.0f : static_cast<float>(32768.0 / peak);
}

// The patch's mode bits after the loop and envelope options.
uint8_t choose_modes(uint8_t modes, const uint8_t *rates, int8_t last_level, int strip_loop, int strip_envelope) {
  // Sustain is added before the loop option is looked at, so stripping the loop takes this bit
  // away again.
  if (modes & PATCH_LOOPING) modes |= PATCH_SUSTAIN;
  if (strip_loop == 1) modes &= ~(PATCH_SUSTAIN | PATCH_LOOPING | PATCH_PINGPONG | PATCH_REVERSE);
  if (strip_envelope == 1) {
    modes &= ~PATCH_ENVELOPE;
  } else if (strip_envelope == -1) {
    // With the option unset (-1), the envelope stays only on a sample that loops and sustains. Any
    // value other than 1 and -1 leaves the envelope bit as the file has it.
    if (!(modes & (PATCH_LOOPING | PATCH_PINGPONG | PATCH_REVERSE))) {
      modes &= ~(PATCH_SUSTAIN | PATCH_ENVELOPE);
    } else {
      // 63 is the largest value in the fastest of the four rate ranges, so six of them describe an
      // envelope that runs at top speed throughout.
      bool all_63 = true;
      for (int i = 0; i < 6; ++i) all_63 &= rates[i] == 63;
      if (all_63 || last_level > 99 || !(modes & PATCH_SUSTAIN)) modes &= ~PATCH_ENVELOPE;
    }
  }
  return modes;
}

int32_t clamp64(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v); }

// Reads one sample header and the data behind it, and leaves the stream at the next header. `left`
// shrinks by what was consumed, so sizes in the file are checked against what the stream really
// holds. After a false return the record may be partly filled; the caller frees it with the list.
bool read_sample(SynthSong *song, SDL_RWops *rw, int64_t *left, PatchSample *sp, int pan, int amp, int note,
                 int strip_loop, int strip_envelope) {
  uint8_t h[kSampleHeaderSize];
  if (*left < kSampleHeaderSize || SDL_RWread(rw, h, sizeof h, 1) != 1) return false;
  *left -= kSampleHeaderSize;
  const uint8_t fractions = h[7];
  const uint32_t size = load_le32(h + 8);
  const uint32_t loop_start_bytes = load_le32(h + 12), loop_end_bytes = load_le32(h + 16);
  sp->sample_rate = load_le16(h + 20);
  sp->low_frequency = static_cast<int32_t>(load_le32(h + 22));
  sp->high_frequency = static_cast<int32_t>(load_le32(h + 26));
  sp->root_frequency = static_cast<int32_t>(load_le32(h + 30));
  // The root frequency becomes a divisor in pre_resample, and a sample rate of 0 is the value
  // pre_resample leaves behind, so neither may come from the file. The size is checked before
  // anything is allocated for it.
  if (sp->sample_rate == 0 || sp->root_frequency <= 0 || size > *left) return false;
  *left -= size;
  const uint8_t balance = h[36];
  const uint8_t *rates = h + 37, *levels = h + 43;
  const uint8_t tremolo_sweep = h[49], tremolo_rate = h[50], tremolo_depth = h[51];
  const uint8_t vibrato_sweep = h[52], vibrato_rate = h[53], vibrato_depth = h[54];

  sp->low_velocity = 0;
  sp->high_velocity = 127;
  // Without an override, balance 0 to 15 spreads over 4 to 124: 7 gives 60 and 8 gives 68.
  sp->pan = static_cast<int8_t>(pan == -1 ? ((balance * 8) + 4) & 0x7F : pan & 0x7F);
  // 0 stands for no fixed note, so a requested note 0 also counts as none.
  sp->fixed_note = static_cast<uint8_t>(note == -1 ? 0 : note);

  const int64_t rate = song->rate, period = song->control_period;
  if (tremolo_rate != 0 && tremolo_depth != 0) {
    // At rate 44100 and period 44, a sweep of 10 gives (1672 << 16) / 441000 = 248. A sweep of 0
    // is kept out of the division and gives step 0.
    sp->tremolo_sweep_step = tremolo_sweep ? clamp64(((period * 38) << 16) / (tremolo_sweep * rate), 0, INT32_MAX) : 0;
    sp->tremolo_phase_step = clamp64(((period << 10) * tremolo_rate << 5) / (rate * 38), 0, INT32_MAX);
    sp->tremolo_depth = tremolo_depth;
  }
  if (vibrato_rate != 0 && vibrato_depth != 0) {
    // At 44100 a vibrato rate of 10 gives 1675800 / 640 = 2618. With the lowest rate load_song
    // accepts, 1000, and the highest vibrato rate, 255, the result is still 2, so the period never
    // comes out as 0.
    sp->vibrato_period = clamp64((rate * 38) / (vibrato_rate * 64), 0, INT32_MAX);
    if (vibrato_sweep != 0) {
      const float product = static_cast<float>(sp->vibrato_period * 38.0 * 65536.0);
      sp->vibrato_sweep_step = clamp_to_int(product / (vibrato_sweep * static_cast<double>(rate)), 0, INT32_MAX);
    }
    sp->vibrato_depth = vibrato_depth;
  }
  // Has to come before the data is read: read_sample_data takes the sample width and signedness
  // from these flags.
  sp->mode_flags = choose_modes(h[55], rates, static_cast<int8_t>(levels[5]), strip_loop, strip_envelope);
  for (int i = 0; i < 6; ++i) {
    // The top two bits pick one of four ranges, each 8 times slower than the one before; the low
    // six bits are the value. 0x45 is 5 in range 1: 5 << 6 = 320. At rate 44100 and period 44 that
    // becomes 14080 << 10 = 14417920, while 0x3F (32256) would pass 1 << 30 and is clamped.
    const int64_t e = static_cast<int64_t>(rates[i] & 0x3F) << (3 * (3 - (rates[i] >> 6)));
    sp->envelope_rates[i] = clamp64(((e * 44100) / rate * period) << 10, 0, kMaxEnvelopeRate);
    // The largest level, 255 << 22, stays just below 1 << 30.
    sp->envelope_levels[i] = levels[i] << 22;
  }

  int32_t n = 0;
  sp->data = read_sample_data(rw, sp, size, &n);
  if (sp->data == nullptr) return false;
  const int64_t byte_size = 2 * static_cast<int64_t>(n);
  // Loop points count bytes of the file's data, but 8-bit data has been widened, so its offsets
  // double to match byte_size. Clamping also covers data that was cut to the longest length.
  const int64_t scale = (sp->mode_flags & PATCH_16BIT) ? 1 : 2;
  int64_t ls = loop_start_bytes * scale, le = loop_end_bytes * scale;
  ls = ls > byte_size ? byte_size : ls;
  le = le > byte_size ? byte_size : le;
  // The loop is mirrored together with the data: in 200 bytes, a loop from 40 to 100 becomes 100
  // to 160. The sample then counts as an ordinary forward loop.
  if (sp->mode_flags & PATCH_REVERSE) {
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(sp->data[i], sp->data[j]);
    const int64_t old_start = ls;
    ls = byte_size - le;
    le = byte_size - old_start;
    sp->mode_flags = static_cast<uint8_t>((sp->mode_flags & ~PATCH_REVERSE) | PATCH_LOOPING);
  }
  // Only after the reversal is the last sample final, and the padding copies that one.
  pad_sample_data(sp->data, n);
  sp->gain = amp != -1 ? static_cast<float>(amp / 100.0) : automatic_gain(sp->data, n);

  sp->data_length = n << 12;
  // The header's fraction is in sixteenths, moved to the top of the 12 fraction bits: byte offset
  // 100 with fraction 8 gives sample 50.5, stored as 206848. The clamp catches a fraction added to
  // a point already at the end.
  sp->loop_start = clamp64(((ls / 2) << 12) | ((fractions & 0x0F) << 8), 0, sp->data_length);
  sp->loop_end = clamp64(((le / 2) << 12) | ((fractions >> 4) << 8), 0, sp->data_length);
  // An empty or backward loop cannot be played. Its flags must go before the next test, which lets
  // only samples without a loop be resampled.
  if (sp->loop_start >= sp->loop_end) sp->mode_flags &= ~(PATCH_LOOPING | PATCH_PINGPONG);
  if (sp->fixed_note != 0 && !(sp->mode_flags & PATCH_LOOPING)) pre_resample(song, sp);
  return true;
}

}  // namespace

int16_t *allocate_sample_data(int64_t samples) {
  // Testing first keeps a negative count from turning into a huge size_t.
  if (samples < 0 || samples > kMaxSampleFrames) return nullptr;
  return static_cast<int16_t *>(allocate(static_cast<size_t>(samples + kSamplePadding) * sizeof(int16_t)));
}

void pad_sample_data(int16_t *data, int32_t samples) {
  // Interpolation at the last sample reads up to two places beyond it, as pre_resample does with
  // src[i + 2].
  const int16_t last = samples > 0 ? data[samples - 1] : 0;
  for (int32_t i = 0; i < kSamplePadding; ++i) data[samples + i] = last;
}

PatchInstrument *load_patch_from_stream(SynthSong *song, SDL_RWops *rw, int pan, int amp, int note, int strip_loop,
                                        int strip_envelope, int strip_tail) {
  int64_t left = bytes_left(rw);
  uint8_t header[kPatchHeaderSize];
  if (left < kPatchHeaderSize || SDL_RWread(rw, header, sizeof header, 1) != 1) return nullptr;
  left -= kPatchHeaderSize;
  if (std::memcmp(header, kMagic110, kMagicSize) != 0 && std::memcmp(header, kMagic100, kMagicSize) != 0)
    return nullptr;
  if (header[kInstrumentCountAt] > 1 || header[kLayerCountAt] > 1) return nullptr;
  // Read as a signed byte, so a count of 128 or more turns negative and is refused; at most 127
  // samples are accepted.
  const int count = static_cast<int8_t>(header[kSampleCountAt]);
  if (count <= 0) return nullptr;
  auto *instrument = static_cast<PatchInstrument *>(allocate_zeroed(1, sizeof(PatchInstrument)));
  auto *list = static_cast<PatchSample *>(allocate_zeroed(static_cast<size_t>(count), sizeof(PatchSample)));
  if (instrument == nullptr || list == nullptr) {
    std::free(instrument);
    std::free(list);
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    if (!read_sample(song, rw, &left, &list[i], pan, amp, note, strip_loop, strip_envelope)) {
      free_samples(list, count);
      std::free(instrument);
      return nullptr;
    }
    // Shortens only the length; the data behind the loop end stays allocated. It relies on
    // loop_end being in the same scale as data_length, also after resampling.
    if (strip_tail == 1) list[i].data_length = list[i].loop_end;
  }
  instrument->sample_count = count;
  instrument->sample_list = list;
  return instrument;
}

PatchInstrument *load_patch_instrument(SynthSong *song, const char *name, int pan, int amp, int note, int strip_loop,
                                       int strip_envelope, int strip_tail) {
  if (name == nullptr) return nullptr;
  SDL_RWops *rw = open_file(name);
  if (rw == nullptr) {
    char with_suffix[kPathSize];
    // The name as given is tried first, then with the suffix. The 4 characters and the closing NUL
    // must both fit.
    if (std::strlen(name) + 4 < sizeof with_suffix) {
      std::strcpy(with_suffix, name);
      std::strcat(with_suffix, ".pat");
      rw = open_file(with_suffix);
    }
  }
  if (rw == nullptr) return nullptr;
  PatchInstrument *instrument = load_patch_from_stream(song, rw, pan, amp, note, strip_loop, strip_envelope,
                                                       strip_tail);
  SDL_RWclose(rw);
  return instrument;
}

// Converts a sample to the pitch of its fixed note at the output rate, replacing its data. On any
// early return the sample keeps its loaded data and rate.
void pre_resample(SynthSong *song, PatchSample *sp) {
  // Source samples per output sample: 22050 Hz data played at its root pitch into 44100 Hz gives
  // 0.5, and the length doubles.
  const double a = static_cast<double>(sp->sample_rate) * ps_freq_table[sp->fixed_note] /
                   (static_cast<double>(sp->root_frequency) * song->rate);
  const double length = sp->data_length / a;
  // The limit equals 2^31, so the cast below fits int32. Written as a negated comparison, it also
  // turns away NaN.
  if (!(length < static_cast<double>(kMaxSampleFrames + 1) * 4096)) return;
  const auto new_length = static_cast<int32_t>(length);
  const int32_t n = new_length >> 12;
  // The first and last outputs are made separately and n - 1 is a divisor, so at least one sample
  // must lie between them.
  if (n < 3) return;
  int16_t *out = allocate_sample_data(n);
  if (out == nullptr) return;
  const int16_t *src = sp->data;
  // Spreads the outputs so that the last one does not pass the last source sample: 1000 samples
  // stretched to 2000 give 4091904 / 1999 = 2046. k * step therefore stays within int32.
  const int32_t step = (sp->data_length - 4096) / (n - 1);
  out[0] = src[0];
  for (int32_t k = 1; k < n - 1; ++k) {
    const int32_t p = k * step, i = p >> 12;
    const float x = static_cast<float>(p & 0xFFF) / 4096.0f;
    // The first sample stands in for its missing predecessor. Near the end, src[i + 2] falls into
    // the padding.
    const float P = src[i == 0 ? 0 : i - 1], Q = src[i], R = src[i + 1], S = src[i + 2];
    // A cubic through four neighbours: x = 0 gives exactly Q and x = 1 exactly R. Between them it
    // can overshoot, hence the clamp below.
    const float v = Q +
                    (x / 6) * ((6 * R - S - 3 * Q - 2 * P) + x * (3 * (P - 2 * Q + R) + x * (-P + 3 * (Q - R) + S)));
    out[k] = static_cast<int16_t>(clamp_to_int(v, INT16_MIN, INT16_MAX));
  }
  const int32_t p = (n - 1) * step, i = p >> 12;
  out[n - 1] = (p & 0xFFF) ? static_cast<int16_t>(src[i] + ((src[i + 1] - src[i]) * (p & 0xFFF) >> 12)) : src[i];
  pad_sample_data(out, n);
  std::free(sp->data);
  sp->data = out;
  sp->data_length = new_length;
  // Loop points are scaled although looping samples do not come here from read_sample: strip_tail
  // takes loop_end as the new length.
  sp->loop_start = clamp_to_int(sp->loop_start / a, 0, new_length);
  sp->loop_end = clamp_to_int(sp->loop_end / a, 0, new_length);
  sp->sample_rate = 0;
}

void free_instrument(PatchInstrument *instrument) {
  // Slots may hold null or the marker, which is not an allocated instrument and must not reach
  // free.
  if (instrument == nullptr || instrument == PATCHSYNTH_LOAD_MARKER) return;
  free_samples(instrument->sample_list, instrument->sample_count);
  std::free(instrument);
}

namespace {

InstrumentBank *bank_of(SynthSong *song, int drum, int bank) {
  return drum ? song->drum_sets[bank] : song->tone_banks[bank];
}

// Works through the marked slots of one bank and returns how many stayed empty. A slot handed on
// to bank 0 counts as a failure here as well.
int load_bank_instruments(SynthSong *song, int drum, int bank) {
  InstrumentBank *b = bank_of(song, drum, bank);
  if (b == nullptr) return 0;
  int failures = 0;
  for (int slot = 0; slot < kBankCount; ++slot) {
    if (b->instruments[slot] != PATCHSYNTH_LOAD_MARKER) continue;
    if (PatchInstrument *from_dls = load_instrument_dls(song, drum, bank, slot)) {
      b->instruments[slot] = from_dls;
      continue;
    }
    const BankEntry &e = b->entries[slot];
    if (e.name == nullptr) {
      // Bank 0's slot is marked only when empty, so one already loaded or marked is left alone.
      // The slot here becomes null, and start_voice then looks in bank 0.
      InstrumentBank *fallback = bank_of(song, drum, 0);
      if (bank != 0 && fallback != nullptr && fallback->instruments[slot] == nullptr)
        fallback->instruments[slot] = PATCHSYNTH_LOAD_MARKER;
      b->instruments[slot] = nullptr;
      ++failures;
      continue;
    }
    // Drums default to their slot number as the fixed note, with loop and envelope stripped. Slot
    // 38 without options therefore plays note 38 and is resampled once at load time.
    const int note = e.note != -1 ? e.note : drum ? slot : -1;
    const int strip_loop = e.strip_loop != -1 ? e.strip_loop : drum ? 1 : -1;
    const int strip_envelope = e.strip_envelope != -1 ? e.strip_envelope : drum ? 1 : -1;
    b->instruments[slot] = load_patch_instrument(song, e.name, e.pan, e.amp, note, strip_loop, strip_envelope,
                                                 e.strip_tail);
    if (b->instruments[slot] == nullptr) ++failures;
  }
  return failures;
}

void free_bank_instruments(SynthSong *song, int drum, int bank) {
  InstrumentBank *b = bank_of(song, drum, bank);
  if (b == nullptr) return;
  for (PatchInstrument *&slot : b->instruments) {
    free_instrument(slot);
    slot = nullptr;
  }
}

}  // namespace

int load_missing_instruments(SynthSong *song) {
  int failures = 0;
  // Bank 0 has to come last: higher banks mark slots in it while they load, and those marks are
  // served in the same pass.
  for (int bank = kBankCount - 1; bank >= 0; --bank) {
    failures += load_bank_instruments(song, 0, bank);
    failures += load_bank_instruments(song, 1, bank);
  }
  return failures;
}

void free_instruments(SynthSong *song) {
  for (int bank = kBankCount - 1; bank >= 0; --bank) {
    free_bank_instruments(song, 0, bank);
    free_bank_instruments(song, 1, bank);
  }
}

int set_default_instrument(SynthSong *song, const char *name) {
  // Zeros, unlike -1, keep the loop and envelope as the file has them. The old instrument is freed
  // only once the new one has loaded, so a failure changes nothing.
  PatchInstrument *instrument = load_patch_instrument(song, name, -1, -1, -1, 0, 0, 0);
  if (instrument == nullptr) return -1;
  free_instrument(song->default_instrument);
  song->default_instrument = instrument;
  // reset_channel copies this into the channels, and start_voice reads program -1 as the default
  // instrument.
  song->default_program = -1;
  return 0;
}

}  // namespace patchsynth
