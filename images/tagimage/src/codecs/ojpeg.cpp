// Old-style JPEG decoding (scheme 6): the codec reads the file itself, takes whatever JPEG markers it finds
// at JpegInterchangeFormat or in the strips, fills the gaps from the table tags, and feeds brisa one standard
// stream per plane: SOI, tables, DRI, SOF, SOS, then the strips or tiles of the plane joined by restart
// markers. Writing is refused.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisa.h"
#include "codecs/brisa_guard.h"
#include "codecs/jpeg_state.h"
#include "handle.h"
#include "tagimage_io.h"

namespace {

// Each tag has its own presence bit, counted up from FIELD_CODEC. The set method marks the bit
// through the field table, and the print method tests it.
constexpr uint32_t FIELD_JPEGIFOFFSET = FIELD_CODEC + 0;
constexpr uint32_t FIELD_JPEGIFBYTECOUNT = FIELD_CODEC + 1;
constexpr uint32_t FIELD_JPEGQTABLES = FIELD_CODEC + 2;
constexpr uint32_t FIELD_JPEGDCTABLES = FIELD_CODEC + 3;
constexpr uint32_t FIELD_JPEGACTABLES = FIELD_CODEC + 4;
constexpr uint32_t FIELD_JPEGPROC = FIELD_CODEC + 5;
constexpr uint32_t FIELD_JPEGRESTARTINTERVAL = FIELD_CODEC + 6;

// Size of both stream buffers. The output side needs little of it: the longest piece built there
// is the frame header, 19 bytes for three components.
constexpr uint32_t BUFFER_SIZE = 2048;

// Regions are read in this order, and fill() moves only forward through it. Going back takes
// restore() or the reset at the start of the header scan.
enum class InSource { NotSet, Interchange, Segments, End };

// The order of the states is the order of the stream, since the producer steps through the headers
// with out_state++. It is an unscoped enum so that this arithmetic works. Each table kind takes
// four consecutive states, one per slot: quantisation 1 to 4, DC 5 to 8, AC 9 to 12.
enum OutState : int {
  OUT_SOI,
  OUT_QTABLE0,
  OUT_DCTABLE0 = OUT_QTABLE0 + 4,
  OUT_ACTABLE0 = OUT_DCTABLE0 + 4,
  OUT_DRI = OUT_ACTABLE0 + 4,
  OUT_SOF,
  OUT_SOS,
  OUT_COMPRESSED,
  OUT_RST,
  OUT_EOI
};

// Where the input stands: enough to come back to a plane's first compressed byte.
struct InputPosition {
  InSource source;
  uint32_t next_segment;
  uint32_t file_pos;
  uint32_t file_togo;
};

// A complete marker segment as it goes into the stream: FF, code, length, payload.
struct Segment {
  uint8_t *bytes;
  uint32_t size;
};

// All the codec knows about one open file: tag values, the headers gathered from data or tags, the
// running session and the input cursor. The headers outlive a session, so a restart does not scan
// them again. Table segments and row_buffer belong to this struct; the planes belong to the
// decompressor.
struct OJPEGState {
  TIFF *handle;
  std::jmp_buf error_jump;
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
  TIFFPrintMethod printdir_parent;
  uint32_t file_size;
  uint32_t image_width, image_length;
  // segment_length_total is the height of one plane's whole frame, as all its strips or tiles are
  // decoded as one JPEG image.
  uint32_t segment_width, segment_length, segment_length_total;
  // plane_sample_offset is the index of the session plane's first component in the sof_ and sos_
  // arrays: 0 for interleaved data, the plane number for separate planes.
  uint8_t samples_per_pixel, plane_sample_offset, samples_per_pixel_per_plane;
  uint32_t interchange_offset, interchange_length;
  uint16_t proc_value;
  // While subsampling_probing is set, error() is silent and the marker readers store no tables or
  // frame, so the later real scan starts clean and reports what is wrong.
  bool subsampling_probing, subsampling_probed, subsampling_tag_set;
  uint8_t sampling_hor, sampling_ver;
  // Set when the stream's factors cannot be expressed as TIFF subsampling. The decompressor then
  // upsamples, and callers are told 1x1.
  bool force_desubsampling;
  uint32_t qtable_offsets[3], dctable_offsets[3], actable_offsets[3];
  uint8_t qtable_count, dctable_count, actable_count;
  // Indexed by JPEG table id, 0 to 3. A slot with null bytes is left out of the stream.
  Segment qtables[4], dctables[4], actables[4];
  uint16_t restart_interval;
  uint8_t next_restart_index;
  bool sof_seen;
  uint8_t sof_marker;
  uint32_t sof_width, sof_height;
  uint8_t sof_ids[3], sof_sampling[3], sof_qtables[3];
  uint8_t sos_ids[3], sos_tables[3];
  bool sos_end_valid;
  InputPosition sos_end;
  bool readheader_done;
  // The brisa session of one plane: the segment it delivers next and the lines of it already delivered.
  bool session;
  bool session_broken;
  uint16_t write_sample;
  uint32_t write_segment;
  uint32_t lines_delivered;
  uint32_t segment_end;  // first segment after the plane's
  bool scanline_mode;
  jpeg_error_mgr error_manager;
  jpeg_decompress decompressor;
  jpeg_source_mgr source;
  JSAMPARRAY planes[3];  // raw style: one iMCU row of each component, from brisa's image pool
  uint32_t plane_row;  // raw style: next chroma row of the planes to deliver (8: empty)
  uint32_t clumps_per_line;
  uint32_t bytes_per_line;
  uint32_t lines_per_segment;
  uint8_t *row_buffer;  // scanline style: one decoded row as wide as the stream's
  uint32_t row_buffer_size;
  // The input cursor has three layers: in_togo bytes at in_cur, then in_file_togo bytes of the
  // current region from in_file_pos, then the regions that in_source and in_next_segment still
  // lead to.
  InSource in_source;
  uint32_t in_next_segment;
  uint32_t in_file_pos;
  // False means the file may stand somewhere else, so the next read must seek to in_file_pos
  // first.
  bool in_file_pos_set;
  uint32_t in_file_togo;
  uint32_t in_togo;
  const uint8_t *in_cur;
  uint8_t in_buffer[BUFFER_SIZE];
  int out_state;
  uint8_t out_buffer[BUFFER_SIZE];
};

OJPEGState *state(TIFF *tif) { return static_cast<OJPEGState *>(tif->tif_data); }

// The table tags have a variable length and pass their count, so their set and get calls carry a
// count followed by a pointer. The other tags carry one value.
const TIFFFieldInfo ojpeg_field_info[] = {
    {TIFFTAG_JPEGIFOFFSET, 1, 1, TIFF_LONG, FIELD_JPEGIFOFFSET, 1, 0, const_cast<char *>("JpegInterchangeFormat")},
    {TIFFTAG_JPEGIFBYTECOUNT, 1, 1, TIFF_LONG, FIELD_JPEGIFBYTECOUNT, 1, 0,
     const_cast<char *>("JpegInterchangeFormatLength")},
    {TIFFTAG_JPEGQTABLES, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, FIELD_JPEGQTABLES, 0, 1,
     const_cast<char *>("JpegQTables")},
    {TIFFTAG_JPEGDCTABLES, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, FIELD_JPEGDCTABLES, 0, 1,
     const_cast<char *>("JpegDcTables")},
    {TIFFTAG_JPEGACTABLES, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_LONG, FIELD_JPEGACTABLES, 0, 1,
     const_cast<char *>("JpegAcTables")},
    {TIFFTAG_JPEGPROC, 1, 1, TIFF_SHORT, FIELD_JPEGPROC, 0, 0, const_cast<char *>("JpegProc")},
    {TIFFTAG_JPEGRESTARTINTERVAL, 1, 1, TIFF_SHORT, FIELD_JPEGRESTARTINTERVAL, 0, 0,
     const_cast<char *>("JpegRestartInterval")},
};

void error(OJPEGState *sp, const char *module, const char *text) {
  if (!sp->subsampling_probing) TIFFErrorExt(sp->handle->tif_clientdata, module, "%s", text);
}

// ---- input ----

uint32_t file_size(OJPEGState *sp) {
  TIFF *tif = sp->handle;
  // Zero doubles as "not asked yet", so the size callback normally runs once per file.
  if (sp->file_size == 0) sp->file_size = (*tif->tif_sizeproc)(tif->tif_clientdata);
  return sp->file_size;
}

// Refills the input buffer from the current region, moving on to the next region when it is used up;
// false when no data is left.
bool fill(OJPEGState *sp) {
  TIFF *tif = sp->handle;
  const TIFFDirectory *td = &tif->tif_dir;
  for (;;) {
    if (sp->in_file_togo != 0) {
      // Seeking is needed only after a skip, a restore, a table read or a change of region;
      // consecutive reads of one region follow on by themselves.
      if (!sp->in_file_pos_set) {
        (*tif->tif_seekproc)(tif->tif_clientdata, sp->in_file_pos, SEEK_SET);
        sp->in_file_pos_set = true;
      }
      const uint32_t want = sp->in_file_togo < BUFFER_SIZE ? sp->in_file_togo : BUFFER_SIZE;
      const int32_t got = (*tif->tif_readproc)(tif->tif_clientdata, sp->in_buffer, static_cast<int32_t>(want));
      // A failed or empty read ends the input here, even when later regions remain.
      if (got <= 0 || static_cast<uint32_t>(got) > want) return false;
      sp->in_togo = static_cast<uint32_t>(got);
      sp->in_cur = sp->in_buffer;
      sp->in_file_togo -= static_cast<uint32_t>(got);
      // in_file_pos runs ahead of the decoder, past the bytes just buffered. position() relies on
      // this when it subtracts in_togo.
      sp->in_file_pos += static_cast<uint32_t>(got);
      return true;
    }
    sp->in_file_pos_set = false;
    switch (sp->in_source) {
      case InSource::NotSet:
        sp->in_source = InSource::Interchange;
        // Without an interchange offset the region stays empty, and the loop goes straight on to
        // the strips.
        if (sp->interchange_offset != 0) {
          sp->in_file_pos = sp->interchange_offset;
          sp->in_file_togo = sp->interchange_length;
        }
        break;
      case InSource::Interchange: sp->in_source = InSource::Segments; break;
      case InSource::Segments: {
        // segment_end limits the input to the strips of the current plane and keeps n within the
        // range set by the caller.
        if (sp->in_next_segment >= sp->segment_end) {
          sp->in_source = InSource::End;
          break;
        }
        const uint32_t n = sp->in_next_segment++;
        const uint32_t off = td->td_stripoffset != nullptr ? td->td_stripoffset[n] : 0;
        const uint32_t count = td->td_stripbytecount != nullptr ? td->td_stripbytecount[n] : 0;
        // A region the file does not hold is empty; one running past its end is cut there.
        if (off == 0 || count == 0 || off >= file_size(sp)) break;
        sp->in_file_pos = off;
        // For a file of 1000 bytes, a strip at 900 that claims 300 bytes yields 100.
        sp->in_file_togo = count < file_size(sp) - off ? count : file_size(sp) - off;
        break;
      }
      case InSource::End: return false;
    }
  }
}

bool read_byte(OJPEGState *sp, uint8_t *b) {
  // The refill may cross into the next region, so a marker can be split between the interchange
  // data and the first strip.
  if (sp->in_togo == 0 && !fill(sp)) return false;
  *b = *sp->in_cur++;
  sp->in_togo--;
  return true;
}

bool read_word(OJPEGState *sp, uint16_t *w) {
  uint8_t hi, lo;
  // JPEG words are big-endian: 01 0A reads as 266.
  if (!read_byte(sp, &hi) || !read_byte(sp, &lo)) return false;
  *w = static_cast<uint16_t>(hi << 8 | lo);
  return true;
}

bool read_block(OJPEGState *sp, uint8_t *out, uint32_t n) {
  for (; n > 0; n--)
    if (!read_byte(sp, out++)) return false;
  return true;
}

// Skips within the buffer, then over the file region without reading; never into the next region.
void skip(OJPEGState *sp, uint32_t n) {
  // With 10 bytes buffered, skipping 30 drops those 10 and moves in_file_pos on by 20. What
  // exceeds the region is dropped silently, so a marker length that is too long just ends the
  // region.
  const uint32_t in_buffer = n < sp->in_togo ? n : sp->in_togo;
  sp->in_cur += in_buffer;
  sp->in_togo -= in_buffer;
  n -= in_buffer;
  if (n == 0) return;
  const uint32_t in_file = n < sp->in_file_togo ? n : sp->in_file_togo;
  sp->in_file_pos += in_file;
  sp->in_file_togo -= in_file;
  sp->in_file_pos_set = false;
}

InputPosition position(const OJPEGState *sp) {
  // The bytes still buffered are counted back into the file. After reading 2048 bytes of a
  // 3000-byte region at 100, with 2000 unread, the position is 148 with 2952 bytes to go.
  return {sp->in_source, sp->in_next_segment, sp->in_file_pos - sp->in_togo, sp->in_file_togo + sp->in_togo};
}

// Discards the buffer and forces a seek. segment_end is not part of a position, so the caller has
// to set it for the plane it is about to read.
void restore(OJPEGState *sp, const InputPosition &p) {
  sp->in_source = p.source;
  sp->in_next_segment = p.next_segment;
  sp->in_file_pos = p.file_pos;
  sp->in_file_togo = p.file_togo;
  sp->in_file_pos_set = false;
  sp->in_togo = 0;
}

// ---- header scan ----

bool store_segment(OJPEGState *sp, Segment *slot, const uint8_t *bytes, uint32_t size, const char *module) {
  // The copy is made before the old table is freed, so running out of memory leaves the slot as it
  // was. A table that repeats an id replaces the earlier one.
  auto *copy = static_cast<uint8_t *>(_TIFFmalloc(static_cast<int32_t>(size)));
  if (copy == nullptr) {
    error(sp, module, "Out of memory");
    return false;
  }
  std::memcpy(copy, bytes, size);
  _TIFFfree(slot->bytes);
  *slot = {copy, size};
  return true;
}

// Splits a marker holding several tables into one segment per table, so each lands in the slot of
// its id.
bool read_dqt(OJPEGState *sp) {
  static const char module[] = "OJPEGReadHeaderInfoSecStreamDqt";
  uint16_t length;
  if (!read_word(sp, &length)) return false;
  if (length <= 2) {
    error(sp, module, "Corrupt DQT marker in JPEG data");
    return false;
  }
  if (sp->subsampling_probing) {
    skip(sp, length - 2u);
    return true;
  }
  // Each table is an id byte and 64 entries, so a length of 132 gives two rounds. The check for
  // fewer than 65 bytes comes first and keeps the subtraction from wrapping.
  for (uint32_t left = length - 2u; left > 0; left -= 65) {
    // The length 0x43 is 67: two length bytes, the id byte and 64 one-byte entries. Tables with
    // 16-bit entries have a nonzero high nibble in the id byte and are refused.
    uint8_t seg[69] = {0xFF, 0xDB, 0x00, 0x43};
    if (left <= 64 || !read_block(sp, seg + 4, 65) || (seg[4] & 0xF0) != 0 || (seg[4] & 0x0F) > 3) {
      error(sp, module, "Corrupt DQT marker in JPEG data");
      return false;
    }
    if (!store_segment(sp, &sp->qtables[seg[4] & 0x0F], seg, sizeof seg, module)) return false;
  }
  return true;
}

// Keeps the marker whole as one segment, filed under the class and id of its first table.
bool read_dht(OJPEGState *sp) {
  static const char module[] = "OJPEGReadHeaderInfoSecStreamDht";
  uint16_t length;
  if (!read_word(sp, &length)) return false;
  if (length <= 2) {
    error(sp, module, "Corrupt DHT marker in JPEG data");
    return false;
  }
  if (sp->subsampling_probing) {
    skip(sp, length - 2u);
    return true;
  }
  // The length counts itself but not the two marker bytes, hence the 2 extra.
  auto *seg = static_cast<uint8_t *>(_TIFFmalloc(length + 2));
  if (seg == nullptr) {
    error(sp, module, "Out of memory");
    return false;
  }
  seg[0] = 0xFF;
  seg[1] = 0xC4;
  seg[2] = static_cast<uint8_t>(length >> 8);
  seg[3] = static_cast<uint8_t>(length);
  if (!read_block(sp, seg + 4, length - 2u)) {
    _TIFFfree(seg);
    return false;
  }
  const uint8_t id = seg[4];
  // The high nibble is the class and the low one the id: 0x01 goes to DC slot 1, 0x12 to AC slot
  // 2.
  Segment *slot = (id & 0xF0) == 0x00 && id <= 3            ? &sp->dctables[id]
                  : (id & 0xF0) == 0x10 && (id & 0x0F) <= 3 ? &sp->actables[id & 0x0F]
                                                            : nullptr;
  if (slot == nullptr) {
    _TIFFfree(seg);
    error(sp, module, "Corrupt DHT marker in JPEG data");
    return false;
  }
  // The slot takes over seg itself; unlike store_segment(), no copy is made, so seg must not be
  // freed after this.
  _TIFFfree(slot->bytes);
  *slot = {seg, length + 2u};
  return true;
}

// These are the subsampling factors TIFF allows.
bool valid_factor(uint8_t f) { return f == 1 || f == 2 || f == 4; }

// Serves both scans. Probing takes only the sampling factors out of the frame; the real scan
// stores the frame and checks it against the directory and the probed factors.
bool read_sof(OJPEGState *sp, uint8_t marker) {
  static const char module[] = "OJPEGReadHeaderInfoSecStreamSof";
  if (sp->sof_seen) {
    error(sp, module, "Corrupt JPEG data");
    return false;
  }
  if (!sp->subsampling_probing) sp->sof_marker = marker;
  uint16_t length;
  if (!read_word(sp, &length)) return false;
  // A frame header is 8 bytes plus 3 per component: 11 for one, 17 for three.
  if (length <= 10 || (length - 8) % 3 != 0) {
    error(sp, module, "Corrupt SOF marker in JPEG data");
    return false;
  }
  const uint32_t n = (length - 8u) / 3u;
  // The frame must list every sample of the image, even when the planes are stored separately.
  if (!sp->subsampling_probing && n != sp->samples_per_pixel) {
    error(sp, module, "JPEG compressed data indicates unexpected number of samples");
    return false;
  }
  uint8_t precision, count;
  uint16_t height, width;
  if (!read_byte(sp, &precision) || !read_word(sp, &height) || !read_word(sp, &width) || !read_byte(sp, &count))
    return false;
  if (precision != 8) {
    error(sp, module, "JPEG compressed data indicates unexpected number of bits per sample");
    return false;
  }
  if (!sp->subsampling_probing) {
    // A height smaller than the image is still accepted if it covers the plane's segments; only
    // one that falls short of both is refused. The width is treated the same way.
    if (height < sp->image_length && height < sp->segment_length_total) {
      error(sp, module, "JPEG compressed data indicates unexpected height");
      return false;
    }
    if (width < sp->image_width && width < sp->segment_width) {
      error(sp, module, "JPEG compressed data indicates unexpected width");
      return false;
    }
    sp->sof_height = height;
    sp->sof_width = width;
  }
  if (count != n || n > 3) {
    error(sp, module, "Corrupt SOF marker in JPEG data");
    return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    uint8_t id, sampling, table;
    if (!read_byte(sp, &id) || !read_byte(sp, &sampling) || !read_byte(sp, &table)) return false;
    if (sp->subsampling_probing) {
      // The first component's byte gives the factors: 0x21 is 2 across and 1 down. TIFF takes the
      // other components to be 1x1, so anything else there, or a factor outside 1, 2 and 4, forces
      // upsampling.
      if (i == 0) {
        sp->sampling_hor = sampling >> 4;
        sp->sampling_ver = sampling & 0x0F;
        if (!valid_factor(sp->sampling_hor) || !valid_factor(sp->sampling_ver)) sp->force_desubsampling = true;
      } else if (sampling != 0x11) {
        sp->force_desubsampling = true;
      }
      continue;
    }
    sp->sof_ids[i] = id;
    sp->sof_sampling[i] = sampling;
    sp->sof_qtables[i] = table;
    // The real scan must find the factors that callers have already been told, because their
    // buffers are sized from them. With forced upsampling the stream's own factors no longer
    // matter to callers.
    const uint8_t want = i == 0 ? static_cast<uint8_t>(sp->sampling_hor << 4 | sp->sampling_ver) : 0x11;
    if (!sp->force_desubsampling && sampling != want) {
      error(sp, module, "JPEG compressed data indicates unexpected subsampling values");
      return false;
    }
  }
  // Set only once the whole frame has been read, and not while probing; otherwise the real scan
  // would refuse the same frame as a second one.
  if (!sp->subsampling_probing) sp->sof_seen = true;
  return true;
}

bool read_sos(OJPEGState *sp) {
  static const char module[] = "OJPEGReadHeaderInfoSecStreamSos";
  uint16_t length;
  uint8_t count;
  const uint32_t c = sp->samples_per_pixel_per_plane;
  // The scan must follow a frame and list the components of one plane: the length is 12 for three
  // components and 8 for one.
  if (!sp->sof_seen || !read_word(sp, &length) || length != 6 + 2 * c || !read_byte(sp, &count) || count != c) {
    error(sp, module, "Corrupt SOS marker in JPEG data");
    return false;
  }
  for (uint32_t i = 0; i < c; i++) {
    const uint32_t at = sp->plane_sample_offset + i;
    if (at >= 3 || !read_byte(sp, &sp->sos_ids[at]) || !read_byte(sp, &sp->sos_tables[at])) return false;
  }
  // The three bytes after the component list are not kept; the stream made for brisa writes its
  // own values there.
  skip(sp, 3);
  return true;
}

// Reads `count` table offsets' tables from the file, each component reusing the previous one's when its
// offset is 0 or repeats it. `build` makes the segment for component m from the bytes at the offset.
template <class Build> bool tables_from_tag(OJPEGState *sp, const uint32_t *offsets, uint8_t count, const char *module,
                                            const char *corrupt, Build build) {
  // The first component has no predecessor to borrow from, so its offset is required.
  if (count == 0 || offsets[0] == 0) {
    error(sp, module, "Missing JPEG tables");
    return false;
  }
  // The tables are read past the input buffer and move the file position, so the next fill() has
  // to seek again.
  sp->in_file_pos_set = false;
  for (uint32_t m = 0; m < sp->samples_per_pixel; m++) {
    const uint32_t off = m < count ? offsets[m] : 0;
    // For offsets 600, 700, 700 the third component shares the second's table. Entries beyond the
    // tag's count are taken as 0 and share too.
    if (m > 0 && (off == 0 || off == offsets[m - 1])) {
      if (!build(m, 0u, true)) return false;
      continue;
    }
    // Only the directly preceding table can be shared; 600, 700, 600 is refused as corrupt.
    for (uint32_t k = 0; k + 1 < m; k++)
      if (off == offsets[k]) {
        error(sp, module, corrupt);
        return false;
      }
    if (!build(m, off, false)) return false;
  }
  return true;
}

// A table the tags point at; one past the end of the file is reported under the table's module.
bool read_at(OJPEGState *sp, uint32_t off, uint8_t *out, uint32_t n, const char *module) {
  // Reads from the file directly and leaves the input buffer alone. A short read counts as a
  // failure, so out is complete whenever this returns true.
  TIFF *tif = sp->handle;
  if ((*tif->tif_seekproc)(tif->tif_clientdata, off, SEEK_SET) == off &&
      (*tif->tif_readproc)(tif->tif_clientdata, out, static_cast<int32_t>(n)) == static_cast<int32_t>(n))
    return true;
  error(sp, module, "JPEG table past the end of the file");
  return false;
}

bool huffman_from_tag(OJPEGState *sp, uint32_t m, uint32_t off, bool ac, const char *module) {
  // Sized for the worst case of 16 counts of 255 each, so the second read fits whatever the file's
  // counts say.
  uint8_t seg[5 + 16 + 16 * 255];
  if (!read_at(sp, off, seg + 5, 16, module)) return false;
  uint32_t n = 0;
  // The 16 bytes give the number of codes of each length; their sum is the number of symbol bytes
  // that follow.
  for (int i = 0; i < 16; i++) n += seg[5 + i];
  if (!read_at(sp, off + 16, seg + 21, n, module)) return false;
  seg[0] = 0xFF;
  seg[1] = 0xC4;
  // The length covers itself, the id, the 16 counts and the symbols. With 12 symbols the field is
  // 31 and the whole segment, marker included, 33 bytes.
  seg[2] = static_cast<uint8_t>((n + 19) >> 8);
  seg[3] = static_cast<uint8_t>(n + 19);
  seg[4] = static_cast<uint8_t>(ac ? 0x10 | m : m);
  return store_segment(sp, ac ? &sp->actables[m] : &sp->dctables[m], seg, n + 21, module);
}

// Quantisation, frame, DC and AC tables made from the tags when the data has no headers of its own.
bool headers_from_tags(OJPEGState *sp) {
  static const char qmodule[] = "OJPEGReadHeaderInfoSecTablesQTable";
  if (!tables_from_tag(sp, sp->qtable_offsets, sp->qtable_count, qmodule, "Corrupt JpegQTables tag value",
                       [&](uint32_t m, uint32_t off, bool reuse) {
                         if (reuse) {
                           sp->sof_qtables[m] = sp->sof_qtables[m - 1];
                           return true;
                         }
                         // The tag points at the 64 bare entries, so the marker, length and id are
                         // put in front here, with the component number as table id.
                         uint8_t seg[69] = {0xFF, 0xDB, 0x00, 0x43, static_cast<uint8_t>(m)};
                         if (!read_at(sp, off, seg + 5, 64, qmodule)) return false;
                         sp->sof_qtables[m] = static_cast<uint8_t>(m);
                         return store_segment(sp, &sp->qtables[m], seg, sizeof seg, qmodule);
                       }))
    return false;
  // Tables from the tags mean a baseline frame. ojpeg_pre_decode() tests for this marker before it
  // lets a later plane start.
  sp->sof_marker = 0xC0;
  for (uint32_t m = 0; m < sp->samples_per_pixel; m++) {
    sp->sof_ids[m] = static_cast<uint8_t>(m);
    sp->sof_sampling[m] = m == 0 ? static_cast<uint8_t>(sp->sampling_hor << 4 | sp->sampling_ver) : 0x11;
  }
  sp->sof_width = sp->segment_width;
  sp->sof_height = sp->segment_length_total;
  sp->sof_seen = true;
  static const char dcmodule[] = "OJPEGReadHeaderInfoSecTablesDcTable";
  // The DC pass must come before the AC pass: it writes the high nibble of sos_tables and clears
  // the low one, which the AC pass then fills in.
  if (!tables_from_tag(sp, sp->dctable_offsets, sp->dctable_count, dcmodule, "Corrupt JpegDcTables tag value",
                       [&](uint32_t m, uint32_t off, bool reuse) {
                         if (reuse) {
                           sp->sos_tables[m] = sp->sos_tables[m - 1] & 0xF0;
                           return true;
                         }
                         sp->sos_tables[m] = static_cast<uint8_t>(m << 4);
                         return huffman_from_tag(sp, m, off, false, dcmodule);
                       }))
    return false;
  static const char acmodule[] = "OJPEGReadHeaderInfoSecTablesAcTable";
  if (!tables_from_tag(sp, sp->actable_offsets, sp->actable_count, acmodule, "Corrupt JpegAcTables tag value",
                       [&](uint32_t m, uint32_t off, bool reuse) {
                         // Component 1 with its own DC table and a shared AC table ends up with
                         // 0x10: DC table 1, AC table 0.
                         const uint8_t low = reuse ? sp->sos_tables[m - 1] & 0x0F : static_cast<uint8_t>(m);
                         sp->sos_tables[m] = static_cast<uint8_t>((sp->sos_tables[m] & 0xF0) | low);
                         return reuse || huffman_from_tag(sp, m, off, true, acmodule);
                       }))
    return false;
  for (uint32_t m = 1; m < sp->samples_per_pixel; m++) sp->sos_ids[m] = static_cast<uint8_t>(m);
  return true;
}

// Scans the markers at the start of the data; probing, it looks only for the frame's sampling.
bool read_header_markers(OJPEGState *sp) {
  static const char module[] = "OJPEGReadHeaderInfoSec";
  TIFF *tif = sp->handle;
  if (sp->interchange_offset != 0) {
    // An offset outside the file is treated as if the tag were absent, and a length of zero or one
    // that is too long becomes the rest of the file. This runs again on the real scan, where the
    // values already fit.
    if (sp->interchange_offset >= file_size(sp)) {
      sp->interchange_offset = 0;
      sp->interchange_length = 0;
    } else if (sp->interchange_length == 0 || sp->interchange_length > file_size(sp) - sp->interchange_offset) {
      sp->interchange_length = file_size(sp) - sp->interchange_offset;
    }
  }
  // The scan runs twice, once probing and once for real, so the input cursor is set back to the
  // start here.
  sp->in_source = InSource::NotSet;
  sp->in_next_segment = 0;
  sp->segment_end = tif->tif_dir.td_nstrips;
  sp->in_file_togo = 0;
  sp->in_file_pos_set = false;
  sp->in_togo = 0;
  if (!fill(sp)) {
    error(sp, module, "No JPEG data in the file");
    return false;
  }
  for (;;) {
    if (sp->in_togo == 0 && !fill(sp)) return false;
    // The byte is only looked at, not consumed: if it does not start a marker, it is the first
    // byte of compressed data and has to stay in the input.
    if (*sp->in_cur != 0xFF) break;
    uint8_t code = 0xFF;
    // Any number of FF bytes may stand before a marker code.
    while (code == 0xFF)
      if (!read_byte(sp, &code)) return false;
    switch (code) {
      case 0xD8: break;
      case 0xDD: {
        uint16_t length, interval;
        if (!read_word(sp, &length)) return false;
        if (length != 4 || !read_word(sp, &interval)) {
          error(sp, "OJPEGReadHeaderInfoSecStreamDri", "Corrupt DRI marker in JPEG data");
          return false;
        }
        // An interval in the data overrides the one from the tag or the one computed from the
        // strip size.
        sp->restart_interval = interval;
        break;
      }
      case 0xDB:
        if (!read_dqt(sp)) return false;
        break;
      case 0xC4:
        if (!read_dht(sp)) return false;
        break;
      // Other frame types, such as progressive C2, end up in the default branch and are refused as
      // unknown markers.
      case 0xC0:
      case 0xC1:
      case 0xC3:
        if (!read_sof(sp, code)) return false;
        if (sp->subsampling_probing) return true;
        break;
      case 0xDA:
        // A scan reached without a frame while probing leaves the sampling from the tag in place.
        if (sp->subsampling_probing) return true;
        return read_sos(sp);
      default:
        // Application segments and comments are skipped and do not reach the stream made for
        // brisa.
        if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE) {
          uint16_t length;
          if (!read_word(sp, &length)) return false;
          if (length < 2) {
            error(sp, module, "Corrupt JPEG data");
            return false;
          }
          skip(sp, length - 2u);
          break;
        }
        if (!sp->subsampling_probing)
          TIFFErrorExt(tif->tif_clientdata, module, "Unknown marker type %d in JPEG data", code);
        return false;
    }
  }
  // Entropy-coded data without headers before it: the tags give them.
  return sp->subsampling_probing || sp->sof_seen || headers_from_tags(sp);
}

// Settles the subsampling from the JPEG data, which wins over the tag. Must run before
// read_header_info(), which computes the restart interval and checks the frame with the result.
void probe_sampling(OJPEGState *sp) {
  static const char module[] = "OJPEGSubsamplingCorrect";
  TIFF *tif = sp->handle;
  const TIFFDirectory *td = &tif->tif_dir;
  // Set before any work is done, so a failed probe is not repeated.
  sp->subsampling_probed = true;
  if (td->td_samplesperpixel != 3 ||
      (td->td_photometric != PHOTOMETRIC_YCBCR && td->td_photometric != PHOTOMETRIC_ITULAB)) {
    if (sp->subsampling_tag_set)
      TIFFWarningExt(tif->tif_clientdata, module,
                     "Subsampling tag not appropriate for this Photometric and/or SamplesPerPixel");
    // Subsampling has meaning only for three-sample YCbCr or ITU Lab; everything else is decoded
    // as 1x1.
    sp->sampling_hor = sp->sampling_ver = 1;
    sp->force_desubsampling = false;
    return;
  }
  // The scan overwrites the factors, so the earlier ones are kept for the comparison and the
  // warnings.
  const uint8_t h = sp->sampling_hor, v = sp->sampling_ver;
  sp->image_width = td->td_imagewidth;
  sp->image_length = td->td_imagelength;
  sp->subsampling_probing = true;
  // The result is ignored on purpose: without a readable frame the earlier factors stay, and the
  // real scan reports the error.
  read_header_markers(sp);
  sp->subsampling_probing = false;
  if (sp->force_desubsampling) {
    // The decompressor delivers full-size components in this case, so the factors seen by callers
    // have to be 1x1.
    sp->sampling_hor = sp->sampling_ver = 1;
    if (sp->subsampling_tag_set)
      TIFFWarningExt(tif->tif_clientdata, module,
                     "Subsampling inside JPEG data does not match subsampling tag values [%d,%d] (nor any other "
                     "values allowed in TIFF); assuming subsampling inside JPEG data is correct and desubsampling "
                     "inside JPEG decompression",
                     h, v);
    else
      TIFFWarningExt(tif->tif_clientdata, module,
                     "Subsampling tag is not set, yet subsampling inside JPEG data does not match default values "
                     "[2,2] (nor any other values allowed in TIFF); assuming subsampling inside JPEG data is correct "
                     "and desubsampling inside JPEG decompression");
    return;
  }
  if (sp->sampling_hor != h || sp->sampling_ver != v) {
    if (sp->subsampling_tag_set)
      TIFFWarningExt(tif->tif_clientdata, module,
                     "Subsampling inside JPEG data [%d,%d] does not match subsampling tag values [%d,%d]; assuming "
                     "subsampling inside JPEG data is correct",
                     sp->sampling_hor, sp->sampling_ver, h, v);
    else
      TIFFWarningExt(tif->tif_clientdata, module,
                     "Subsampling tag is not set, yet subsampling inside JPEG data [%d,%d] does not match default "
                     "values [2,2]; assuming subsampling inside JPEG data is correct",
                     sp->sampling_hor, sp->sampling_ver);
  }
  if (sp->sampling_hor < sp->sampling_ver)
    TIFFWarningExt(tif->tif_clientdata, module, "Subsampling values [%d,%d] are not allowed in TIFF", sp->sampling_hor,
                   sp->sampling_ver);
}

// Works out the plane geometry, then gathers the headers and notes where the compressed data
// starts. readheader_done is set only on full success, so a failed attempt is made again on the
// next call.
bool read_header_info(OJPEGState *sp) {
  static const char module[] = "OJPEGReadHeaderInfo";
  TIFF *tif = sp->handle;
  const TIFFDirectory *td = &tif->tif_dir;
  sp->image_width = td->td_imagewidth;
  sp->image_length = td->td_imagelength;
  if (isTiled(tif)) {
    sp->segment_width = td->td_tilewidth;
    sp->segment_length = td->td_tilelength;
    // The plane's tiles follow one another in one frame a tile wide.
    const uint64_t total = uint64_t{td->td_stripsperimage} * td->td_tilelength;
    // The clamp to 65536 keeps the value in 32 bits and still makes the limit check below refuse
    // it.
    sp->segment_length_total = total > 65535 ? 65536 : static_cast<uint32_t>(total);
  } else {
    sp->segment_width = td->td_imagewidth;
    sp->segment_length = td->td_rowsperstrip < td->td_imagelength ? td->td_rowsperstrip : td->td_imagelength;
    sp->segment_length_total = td->td_imagelength;
  }
  if (sp->segment_width == 0 || sp->segment_length == 0 || sp->segment_width > 65535 ||
      sp->segment_length_total > 65535) {
    TIFFErrorExt(tif->tif_clientdata, module, "Strip/tile too large for JPEG");
    return false;
  }
  sp->samples_per_pixel = static_cast<uint8_t>(td->td_samplesperpixel);
  if (td->td_samplesperpixel == 1) {
    sp->samples_per_pixel_per_plane = 1;
    sp->sampling_hor = sp->sampling_ver = 1;
  } else if (td->td_samplesperpixel == 3) {
    // Interleaved data has all three components in one scan; separate planes have one scan of one
    // component each.
    sp->samples_per_pixel_per_plane = td->td_planarconfig == PLANARCONFIG_CONTIG ? 3 : 1;
  } else {
    TIFFErrorExt(tif->tif_clientdata, module, "SamplesPerPixel %d not supported for this compression scheme",
                 td->td_samplesperpixel);
    return false;
  }
  if (sp->segment_length < sp->image_length) {
    // Height of one MCU row in lines. Strips that end inside an MCU row could not be joined by
    // restart markers.
    const uint32_t unit = 8u * sp->sampling_ver;
    if (sp->segment_length % unit != 0) {
      TIFFErrorExt(tif->tif_clientdata, module, "Incompatible vertical subsampling and image strip/tile length");
      return false;
    }
    // Every strip or tile starts at a restart boundary; an interval that does not fit 16 bits is refused.
    const uint32_t mcus = sp->segment_length / unit *
                          ((sp->segment_width + 8u * sp->sampling_hor - 1) / (8u * sp->sampling_hor));
    if (mcus > 65535) {
      TIFFErrorExt(tif->tif_clientdata, module, "Restart interval of %u MCUs does not fit JPEG's 16 bits", mcus);
      return false;
    }
    sp->restart_interval = static_cast<uint16_t>(mcus);
  }
  // The scan reader stores component ids from this offset, so a value left by an earlier session
  // has to be cleared first.
  sp->plane_sample_offset = 0;
  if (!read_header_markers(sp)) return false;
  // The cursor now stands on the first compressed byte; every session on plane 0 starts from here.
  sp->sos_end = position(sp);
  sp->sos_end_valid = true;
  sp->readheader_done = true;
  return true;
}

// ---- brisa session ----

void report_exit(j_common_ptr cinfo) {
  auto *tif = static_cast<TIFF *>(cinfo->client_data);
  OJPEGState *sp = state(tif);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  TIFFErrorExt(tif->tif_clientdata, "brisa", "%s", buffer);
  std::longjmp(sp->error_jump, 1);
}

// Warnings from the library go to the warning handler, and decoding continues.
void report_message(j_common_ptr cinfo) {
  auto *tif = static_cast<TIFF *>(cinfo->client_data);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  TIFFWarningExt(tif->tif_clientdata, "brisa", "%s", buffer);
}

// For errors the codec itself finds inside a source callback. It may be called only while a
// guarded() call is active, because it jumps there.
[[noreturn]] void unwind(OJPEGState *sp, const char *text) {
  TIFFErrorExt(sp->handle->tif_clientdata, "brisa", "%s", text);
  std::longjmp(sp->error_jump, 1);
}

OJPEGState *state_of(j_decompress_ptr d) { return state(static_cast<TIFF *>(d->client_data)); }

// Writes the low bytes of v big-endian and moves p past them: 0x003F00 in 3 bytes gives 00 3F 00,
// zeros included.
void put(uint8_t *&p, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) *p++ = static_cast<uint8_t>(v >> (8 * i));
}

// Hands brisa the next piece of the stream the codec makes.
int fill_input_buffer(j_decompress_ptr d) {
  OJPEGState *sp = state_of(d);
  // A state with nothing to send, such as an empty table slot or a restart interval of 0, leaves
  // no bytes, and the loop goes on to the next state. Returning with zero bytes would leave brisa
  // without the data it asked for.
  for (;;) {
    uint8_t *p = sp->out_buffer;
    const Segment *table = nullptr;
    const int s = sp->out_state;
    const uint32_t c = sp->samples_per_pixel_per_plane;
    // Only the plane's own components are written, so each separate plane looks like a
    // one-component image.
    const uint32_t first = sp->plane_sample_offset;
    if (s == OUT_SOI) {
      put(p, 0xFFD8, 2);
      sp->out_state++;
    } else if (s >= OUT_QTABLE0 && s < OUT_DRI) {
      table = s < OUT_DCTABLE0   ? &sp->qtables[s - OUT_QTABLE0]
              : s < OUT_ACTABLE0 ? &sp->dctables[s - OUT_DCTABLE0]
                                 : &sp->actables[s - OUT_ACTABLE0];
      sp->out_state++;
    } else if (s == OUT_DRI) {
      if (sp->restart_interval != 0) {
        put(p, 0xFFDD0004u, 4);
        put(p, sp->restart_interval, 2);
      }
      sp->out_state++;
    } else if (s == OUT_SOF) {
      put(p, 0xFF, 1);
      put(p, sp->sof_marker, 1);
      put(p, 8 + 3 * c, 2);
      put(p, 8, 1);
      put(p, sp->sof_height & 0xFFFF, 2);
      put(p, sp->sof_width & 0xFFFF, 2);
      put(p, c, 1);
      for (uint32_t i = 0; i < c; i++) {
        put(p, sp->sof_ids[first + i], 1);
        put(p, sp->sof_sampling[first + i], 1);
        put(p, sp->sof_qtables[first + i], 1);
      }
      sp->out_state++;
    } else if (s == OUT_SOS) {
      put(p, 0xFFDA, 2);
      put(p, 6 + 2 * c, 2);
      put(p, c, 1);
      for (uint32_t i = 0; i < c; i++) {
        put(p, sp->sos_ids[first + i], 1);
        put(p, sp->sos_tables[first + i], 1);
      }
      put(p, 0x003F00, 3);
      sp->out_state++;
    } else if (s == OUT_COMPRESSED) {
      // Brisa asks again only when the previous bytes are used up, so refilling in_buffer here
      // does not overwrite data still in use.
      if (sp->in_togo == 0 && !fill(sp)) unwind(sp, "Premature end of JPEG data");
      d->src->next_input_byte = sp->in_cur;
      d->src->bytes_in_buffer = sp->in_togo;
      // The whole buffer now belongs to brisa; marking it empty makes the next call refill it.
      sp->in_cur += sp->in_togo;
      sp->in_togo = 0;
      // At the end of a region, a strip with another one after it is followed by a restart marker,
      // and the last one by the end marker. After the interchange data no marker is added, as the
      // first strip may continue right behind its headers.
      if (sp->in_file_togo == 0) {
        if (sp->in_source == InSource::Segments && sp->in_next_segment < sp->segment_end) sp->out_state = OUT_RST;
        else if (sp->in_source != InSource::Interchange) sp->out_state = OUT_EOI;
      }
      return 1;
    } else if (s == OUT_RST) {
      put(p, 0xFF, 1);
      put(p, 0xD0u + sp->next_restart_index, 1);
      // Restart markers count D0 to D7 and then start over.
      sp->next_restart_index = (sp->next_restart_index + 1) & 7;
      sp->out_state = OUT_COMPRESSED;
    } else {
      // The state does not change, so every further request gets another end marker.
      put(p, 0xFFD9, 2);
    }
    // Tables are handed over in place, without a copy, so the slots must not be replaced or freed
    // while a session may still read them.
    if (table != nullptr && table->bytes != nullptr) {
      d->src->next_input_byte = table->bytes;
      d->src->bytes_in_buffer = table->size;
      return 1;
    }
    if (p != sp->out_buffer) {
      d->src->next_input_byte = sp->out_buffer;
      d->src->bytes_in_buffer = static_cast<size_t>(p - sp->out_buffer);
      return 1;
    }
  }
}

// The generated stream has no segments to skip, and a restart marker out of step means damaged
// data, so both callbacks give up through unwind().
void skip_input_data(j_decompress_ptr d, int32_t) { unwind(state_of(d), "Unexpected error"); }
int resync_to_restart(j_decompress_ptr d, int) { unwind(state_of(d), "Unexpected error"); }
void no_source_action(j_decompress_ptr) {}

// Drops the decompressor and its image pool, planes included. The tables, the frame and the start
// position stay for the next session, and calling it without a session is harmless.
void end_session(OJPEGState *sp) {
  if (sp->session) jpeg_destroy(reinterpret_cast<j_common_ptr>(&sp->decompressor));
  sp->session = false;
  sp->session_broken = false;
}

// Gives error_jump to the guard, so that report_exit() and unwind() have a place to land. Calls
// into brisa that decode or allocate go through here and return false on an error.
bool guarded(OJPEGState *sp, auto call) { return tagimage::brisa_guarded(sp->error_jump, call); }

// Starts decoding plane s from its first compressed byte and chooses between scanline and raw
// output. If it fails after the decompressor was created, session stays true, so a later
// end_session() still destroys it.
bool start_session(OJPEGState *sp, uint16_t s) {
  static const char module[] = "OJPEGWriteHeaderInfo";
  TIFF *tif = sp->handle;
  const TIFFDirectory *td = &tif->tif_dir;
  sp->plane_sample_offset = static_cast<uint8_t>(s);
  sp->write_sample = s;
  // Segments are numbered across planes: with 10 strips per plane, plane 2 begins at segment 20.
  sp->write_segment = s * td->td_stripsperimage;
  sp->lines_delivered = 0;
  if (s == 0) {
    // The first plane's data may begin inside the interchange stream, so it resumes at the
    // position noted after the headers.
    restore(sp, sp->sos_end);
    sp->segment_end = td->td_planarconfig == PLANARCONFIG_SEPARATE ? td->td_stripsperimage : td->td_nstrips;
  } else {
    // A later plane is its own strips, with the headers the tags gave.
    restore(sp, {InSource::Segments, sp->write_segment, 0, 0});
    sp->segment_end = sp->write_segment + td->td_stripsperimage;
  }
  sp->out_state = OUT_SOI;
  sp->next_restart_index = 0;
  // The error manager and client_data must be in place before the create call, because
  // report_exit() needs both if that call fails.
  jpeg_std_error(&sp->error_manager);
  sp->error_manager.error_exit = report_exit;
  sp->error_manager.output_message = report_message;
  std::memset(&sp->decompressor, 0, sizeof sp->decompressor);
  sp->decompressor.err = &sp->error_manager;
  sp->decompressor.client_data = tif;
  jpeg_decompress *d = &sp->decompressor;
  if (!guarded(sp, [d] { jpeg_CreateDecompress(d, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress)); })) return false;
  sp->session = true;
  // The source starts empty, so the first read goes to fill_input_buffer() and gets the start
  // marker.
  sp->source = {nullptr, 0, no_source_action, fill_input_buffer, skip_input_data, resync_to_restart, no_source_action};
  d->src = &sp->source;
  int r = 0;
  if (!guarded(sp, [d, &r] { r = jpeg_read_header(d, 1); }) || r != JPEG_HEADER_OK) return false;
  const uint32_t c = sp->samples_per_pixel_per_plane;
  // Raw output is needed only when chroma is subsampled and callers expect TIFF's clumps; one
  // component, 1x1 sampling or forced upsampling gives plain rows.
  sp->scanline_mode = sp->force_desubsampling || c == 1 || (sp->sampling_hor == 1 && sp->sampling_ver == 1);
  // Equal colour spaces turn colour conversion off, so samples come out as stored. This has to
  // stand between reading the header and starting decompression.
  d->jpeg_color_space = JCS_UNKNOWN;
  d->out_color_space = JCS_UNKNOWN;
  if (!sp->scanline_mode) {
    d->raw_data_out = 1;
    d->fancy_upsampling = 0;
  }
  if (!guarded(sp, [d] { jpeg_start_decompress(d); })) return false;
  if (sp->scanline_mode) {
    sp->bytes_per_line = c * sp->segment_width;
    sp->lines_per_segment = sp->segment_length;
    const uint32_t wide = d->output_width * static_cast<uint32_t>(d->output_components);
    // The stream may be wider than the strip, so rows are decoded here and cut to size by
    // decode_line(). The buffer only grows and is reused by later sessions.
    if (wide > sp->row_buffer_size) {
      void *grown = _TIFFrealloc(sp->row_buffer, static_cast<int32_t>(wide));
      if (grown == nullptr) {
        TIFFErrorExt(tif->tif_clientdata, module, "Out of memory");
        return false;
      }
      sp->row_buffer = static_cast<uint8_t *>(grown);
      sp->row_buffer_size = wide;
    }
    return true;
  }
  // Raw style: the stream must hold the clumps' sampling exactly, in factors TIFF allows.
  jpeg_component_info *comp = d->comp_info;
  // decode_line() builds clumps from these factors and indexes the planes with them, so a stream
  // with other factors must stop here.
  if (d->num_components != 3 || !valid_factor(sp->sampling_hor) || !valid_factor(sp->sampling_ver) ||
      comp[0].h_samp_factor != sp->sampling_hor || comp[0].v_samp_factor != sp->sampling_ver ||
      comp[1].h_samp_factor != 1 || comp[1].v_samp_factor != 1 || comp[2].h_samp_factor != 1 ||
      comp[2].v_samp_factor != 1) {
    TIFFErrorExt(tif->tif_clientdata, module, "JPEG compressed data indicates unexpected subsampling values");
    return false;
  }
  for (int ci = 0; ci < 3; ci++) {
    JSAMPARRAY a = nullptr;
    const JDIMENSION w = comp[ci].width_in_blocks * static_cast<JDIMENSION>(comp[ci].dct_h_scaled_size);
    // One iMCU row: with 2x2 sampling and 8x8 blocks that is 16 luma rows and 8 rows of each
    // chroma component.
    const JDIMENSION h = static_cast<JDIMENSION>(comp[ci].v_samp_factor * comp[ci].dct_v_scaled_size);
    if (!guarded(sp,
                 [d, w, h, &a] { a = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, w, h); }))
      return false;
    sp->planes[ci] = a;
  }
  sp->clumps_per_line = (sp->segment_width + sp->sampling_hor - 1) / sp->sampling_hor;
  // The stream may be narrower than the strip: only the clumps its planes hold are filled.
  const uint32_t luma_clumps = comp[0].width_in_blocks * static_cast<uint32_t>(comp[0].dct_h_scaled_size) /
                               sp->sampling_hor;
  const uint32_t chroma_clumps = std::min(comp[1].width_in_blocks * static_cast<uint32_t>(comp[1].dct_h_scaled_size),
                                          comp[2].width_in_blocks * static_cast<uint32_t>(comp[2].dct_h_scaled_size));
  sp->clumps_per_line = std::min({sp->clumps_per_line, luma_clumps, chroma_clumps});
  // The line size follows the strip's full width, even if the stream fills fewer clumps. At width
  // 101 with 2x2 sampling there are 51 clumps of 6 bytes, four luma and two chroma, which makes
  // 306.
  sp->bytes_per_line = (sp->segment_width + sp->sampling_hor - 1) / sp->sampling_hor *
                       (sp->sampling_hor * sp->sampling_ver + 2u);
  // In raw style a line is a row of clumps, so 16 rows with a vertical factor of 2 are 8 lines.
  sp->lines_per_segment = (sp->segment_length + sp->sampling_ver - 1) / sp->sampling_ver;
  // Marks the planes as empty, so the first decode_line() reads an iMCU row.
  sp->plane_row = DCTSIZE;
  return true;
}

// One output line (a row or a clump line) into `out`, which holds bytes_per_line bytes.
bool decode_line(OJPEGState *sp, uint8_t *out) {
  jpeg_decompress *d = &sp->decompressor;
  if (sp->scanline_mode) {
    JSAMPROW row = sp->row_buffer;
    JDIMENSION got = 0;
    if (!guarded(sp, [d, &row, &got] { got = jpeg_read_scanlines(d, &row, 1); }) || got != 1) return false;
    const uint32_t wide = d->output_width * static_cast<uint32_t>(d->output_components);
    // If the stream is narrower than the strip, the end of out keeps what the caller had there.
    std::memcpy(out, sp->row_buffer, wide < sp->bytes_per_line ? wide : sp->bytes_per_line);
    return true;
  }
  if (sp->plane_row == DCTSIZE) {
    // Raw reads deliver a whole iMCU row or nothing, so the request is 8 lines times the vertical
    // factor. The result then serves 8 calls.
    const JDIMENSION rows = static_cast<JDIMENSION>(DCTSIZE * sp->sampling_ver);
    JDIMENSION got = 0;
    if (!guarded(sp, [sp, d, rows, &got] { got = jpeg_read_raw_data(d, sp->planes, rows); }) || got != rows)
      return false;
    sp->plane_row = 0;
  }
  const uint32_t h = sp->sampling_hor, v = sp->sampling_ver, step = h * v + 2;
  for (uint32_t n = 0; n < sp->clumps_per_line; n++) {
    uint8_t *clump = out + n * step;
    // A clump is h by v luma samples, row by row, then one sample of each chroma component. With
    // 2x2 sampling, clump 5 at plane_row 3 takes luma rows 6 and 7, columns 10 and 11.
    for (uint32_t y = 0; y < v; y++) std::memcpy(clump + y * h, sp->planes[0][sp->plane_row * v + y] + n * h, h);
    clump[h * v] = sp->planes[1][sp->plane_row][n];
    clump[h * v + 1] = sp->planes[2][sp->plane_row][n];
  }
  sp->plane_row++;
  return true;
}

// Lines of segment n: the last strip of a plane may be shorter.
uint32_t lines_of(OJPEGState *sp, uint32_t n) {
  TIFF *tif = sp->handle;
  const TIFFDirectory *td = &tif->tif_dir;
  if (isTiled(tif) || td->td_stripsperimage == 0) return sp->lines_per_segment;
  // The remainder gives the strip's place within its plane. For 100 rows in strips of 16, strip 6
  // starts at row 96 and has 4 rows, or 2 clump lines at a vertical factor of 2.
  const uint32_t first_row = (n % td->td_stripsperimage) * sp->segment_length;
  const uint32_t rows = td->td_imagelength > first_row ? td->td_imagelength - first_row : 0;
  const uint32_t r = rows < sp->segment_length ? rows : sp->segment_length;
  return sp->scanline_mode ? r : (r + sp->sampling_ver - 1) / sp->sampling_ver;
}

// Moves the session to the start of segment m, skipping what lies between.
bool advance_to(OJPEGState *sp, uint32_t m) {
  // The plane is one continuous stream, so segments in between have to be decoded and thrown away.
  // If 10 of 16 lines were read, the other 6 are decoded into scratch before the next segment
  // begins.
  while (sp->write_segment < m) {
    const uint32_t lines = lines_of(sp, sp->write_segment);
    if (sp->lines_delivered < lines) {
      uint8_t *scratch = static_cast<uint8_t *>(_TIFFmalloc(static_cast<int32_t>(sp->bytes_per_line)));
      if (scratch == nullptr) {
        TIFFErrorExt(sp->handle->tif_clientdata, "OJPEGPreDecodeSkipScanlines", "Out of memory");
        return false;
      }
      bool ok = true;
      for (; ok && sp->lines_delivered < lines; sp->lines_delivered++) ok = decode_line(sp, scratch);
      _TIFFfree(scratch);
      if (!ok) return false;
    }
    sp->write_segment++;
    sp->lines_delivered = 0;
  }
  return true;
}

// ---- codec slots ----

int ojpeg_setup_decode(TIFF *tif) {
  TIFFWarningExt(tif->tif_clientdata, "OJPEGSetupDecode",
                 "Depreciated and troublesome old-style JPEG compression mode, please convert to new-style JPEG "
                 "compression and notify vendor of writing software");
  // The headers are read now, so data without any is refused before a reader sets a buffer aside for it.
  OJPEGState *sp = state(tif);
  // The probe comes first because reading the headers depends on the sampling factors it settles.
  if (!sp->subsampling_probed) probe_sampling(sp);
  return sp->readheader_done || read_header_info(sp) ? 1 : 0;
}

// Brings the session to the start of the current strip or tile, starting one if needed. Reading
// segments in rising order keeps one session going; going back decodes the plane again from its
// beginning.
int ojpeg_pre_decode(TIFF *tif, uint16_t s) {
  OJPEGState *sp = state(tif);
  if (!sp->subsampling_probed) probe_sampling(sp);
  if (!sp->readheader_done && !read_header_info(sp)) return 0;
  // Planes after the first have no headers of their own in the stream, so they need a baseline
  // frame and tables for every component, which only the table tags provide.
  if (s != 0 && (tif->tif_dir.td_planarconfig != PLANARCONFIG_SEPARATE || sp->interchange_offset != 0 ||
                 sp->sof_marker != 0xC0 || sp->qtable_count == 0)) {
    TIFFErrorExt(tif->tif_clientdata, "OJPEGPreDecode",
                 "Separate planes are read only with tables from the JPEG table tags");
    return 0;
  }
  const uint32_t m = isTiled(tif) ? tif->tif_curtile : tif->tif_curstrip;
  // Another plane, an earlier segment or a broken session starts again from the plane's first data.
  if (sp->session && (sp->session_broken || sp->write_sample != s || m < sp->write_segment ||
                      (m == sp->write_segment && sp->lines_delivered > 0)))
    end_session(sp);
  if (!sp->session) {
    if (!start_session(sp, s)) {
      sp->session_broken = true;
      return 0;
    }
  }
  if (!advance_to(sp, m)) {
    sp->session_broken = true;
    return 0;
  }
  return 1;
}

// Delivers whole lines from where the session stands; ojpeg_pre_decode() must have positioned it.
// A call may take one line or a whole strip, as lines_delivered carries over between calls.
int ojpeg_decode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t) {
  OJPEGState *sp = state(tif);
  const char *module = sp->scanline_mode ? "OJPEGDecodeScanlines" : "OJPEGDecodeRaw";
  if (!sp->session || sp->session_broken) {
    TIFFErrorExt(tif->tif_clientdata, module, "Old-style JPEG strip or tile is not started");
    return 0;
  }
  // In raw style a line is a clump line covering several rows, so a buffer has to be a multiple of
  // that size, not of a pixel row.
  if (sp->bytes_per_line == 0 || static_cast<uint32_t>(cc) % sp->bytes_per_line != 0) {
    TIFFErrorExt(tif->tif_clientdata, module, "Fractional scanline not read");
    return 0;
  }
  const uint32_t lines = lines_of(sp, sp->write_segment);
  for (uint32_t n = static_cast<uint32_t>(cc) / sp->bytes_per_line; n > 0; n--, buf += sp->bytes_per_line) {
    // Past the segment's lines the stream has nothing for this strip.
    if (sp->lines_delivered >= lines || !decode_line(sp, buf)) {
      // Asking for more lines than the segment has fails but leaves the session usable for the
      // next segment. A decoding error marks it broken, which forces a restart.
      sp->session_broken = sp->lines_delivered < lines;
      return 0;
    }
    sp->lines_delivered++;
  }
  return 1;
}

int ojpeg_refuse(TIFF *tif, const char *module) {
  TIFFErrorExt(tif->tif_clientdata, module, "OJPEG encoding not supported; use new-style JPEG compression instead");
  return 0;
}
int ojpeg_setup_encode(TIFF *tif) { return ojpeg_refuse(tif, "OJPEGSetupEncode"); }
int ojpeg_pre_encode(TIFF *tif, uint16_t) { return ojpeg_refuse(tif, "OJPEGPreEncode"); }
int ojpeg_post_encode(TIFF *tif) { return ojpeg_refuse(tif, "OJPEGPostEncode"); }
int ojpeg_encode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return ojpeg_refuse(tif, "OJPEGEncode"); }

// ---- tags ----

int set_offsets(TIFF *tif, va_list ap, uint32_t *offsets, uint8_t *count, const char *text) {
  const uint32_t n = va_arg(ap, uint32_t);
  const uint32_t *values = va_arg(ap, const uint32_t *);
  if (n == 0) return 1;
  if (n > 3) {
    TIFFErrorExt(tif->tif_clientdata, "OJPEGVSetField", "%s", text);
    return 0;
  }
  *count = static_cast<uint8_t>(n);
  std::memcpy(offsets, values, n * sizeof *offsets);
  return 1;
}

int ojpeg_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  OJPEGState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_JPEGIFOFFSET: sp->interchange_offset = va_arg(ap, uint32_t); break;
    case TIFFTAG_JPEGIFBYTECOUNT: sp->interchange_length = va_arg(ap, uint32_t); break;
    case TIFFTAG_YCBCRSUBSAMPLING:
      sp->subsampling_tag_set = true;
      // Values narrower than int arrive as int in a variable argument list, so they are read as
      // int and then cut down.
      sp->sampling_hor = static_cast<uint8_t>(va_arg(ap, int));
      sp->sampling_ver = static_cast<uint8_t>(va_arg(ap, int));
      // The directory gets the same values, so code that reads it directly sees the tag too.
      tif->tif_dir.td_ycbcrsubsampling[0] = sp->sampling_hor;
      tif->tif_dir.td_ycbcrsubsampling[1] = sp->sampling_ver;
      break;
    case TIFFTAG_JPEGQTABLES:
      if (!set_offsets(tif, ap, sp->qtable_offsets, &sp->qtable_count, "JpegQTables tag has incorrect count")) return 0;
      break;
    case TIFFTAG_JPEGDCTABLES:
      if (!set_offsets(tif, ap, sp->dctable_offsets, &sp->dctable_count, "JpegDcTables tag has incorrect count"))
        return 0;
      break;
    case TIFFTAG_JPEGACTABLES:
      if (!set_offsets(tif, ap, sp->actable_offsets, &sp->actable_count, "JpegAcTables tag has incorrect count"))
        return 0;
      break;
    case TIFFTAG_JPEGPROC: sp->proc_value = static_cast<uint8_t>(va_arg(ap, int)); break;
    case TIFFTAG_JPEGRESTARTINTERVAL: sp->restart_interval = static_cast<uint16_t>(va_arg(ap, int)); break;
    // Tags the codec does not know go to the method that was installed before it, and the
    // bookkeeping below is skipped for them.
    default: return (*sp->vsetparent)(tif, tag, ap);
  }
  const TIFFFieldInfo *fip = TIFFFieldWithTag(tif, tag);
  if (fip == nullptr) return 0;
  TIFFSetFieldBit(tif, fip->field_bit);
  tif->tif_flags |= TIFF_DIRTYDIRECT;
  return 1;
}

int ojpeg_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  OJPEGState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_JPEGIFOFFSET: *va_arg(ap, uint32_t *) = sp->interchange_offset; return 1;
    case TIFFTAG_JPEGIFBYTECOUNT: *va_arg(ap, uint32_t *) = sp->interchange_length; return 1;
    case TIFFTAG_YCBCRSUBSAMPLING:
      // Asking for the subsampling may read the file: callers get the factors found in the JPEG
      // data, which can differ from the tag.
      if (!sp->subsampling_probed) probe_sampling(sp);
      *va_arg(ap, uint16_t *) = sp->sampling_hor;
      *va_arg(ap, uint16_t *) = sp->sampling_ver;
      return 1;
    // The pointer returned for the table offsets leads into the codec's state, not to a copy; the
    // caller must not free it.
    case TIFFTAG_JPEGQTABLES:
      *va_arg(ap, uint32_t *) = sp->qtable_count;
      *va_arg(ap, const uint32_t **) = sp->qtable_offsets;
      return 1;
    case TIFFTAG_JPEGDCTABLES:
      *va_arg(ap, uint32_t *) = sp->dctable_count;
      *va_arg(ap, const uint32_t **) = sp->dctable_offsets;
      return 1;
    case TIFFTAG_JPEGACTABLES:
      *va_arg(ap, uint32_t *) = sp->actable_count;
      *va_arg(ap, const uint32_t **) = sp->actable_offsets;
      return 1;
    case TIFFTAG_JPEGPROC: *va_arg(ap, uint16_t *) = sp->proc_value; return 1;
    case TIFFTAG_JPEGRESTARTINTERVAL: *va_arg(ap, uint16_t *) = sp->restart_interval; return 1;
    default: return (*sp->vgetparent)(tif, tag, ap);
  }
}

void print_offsets(FILE *fd, const char *name, const uint32_t *offsets, uint8_t count) {
  std::fprintf(fd, "  %s:", name);
  for (uint8_t i = 0; i < count; i++) std::fprintf(fd, " %lu", static_cast<unsigned long>(offsets[i]));
  std::fprintf(fd, "\n");
}

void ojpeg_printdir(TIFF *tif, FILE *fd, long) {
  OJPEGState *sp = state(tif);
  // Only tags marked as set are printed, so default values do not show up as if the file had given
  // them.
  if (TIFFFieldSet(tif, FIELD_JPEGIFOFFSET))
    std::fprintf(fd, "  JpegInterchangeFormat: %lu\n", static_cast<unsigned long>(sp->interchange_offset));
  if (TIFFFieldSet(tif, FIELD_JPEGIFBYTECOUNT))
    std::fprintf(fd, "  JpegInterchangeFormatLength: %lu\n", static_cast<unsigned long>(sp->interchange_length));
  if (TIFFFieldSet(tif, FIELD_JPEGQTABLES)) print_offsets(fd, "JpegQTables", sp->qtable_offsets, sp->qtable_count);
  if (TIFFFieldSet(tif, FIELD_JPEGDCTABLES)) print_offsets(fd, "JpegDcTables", sp->dctable_offsets, sp->dctable_count);
  if (TIFFFieldSet(tif, FIELD_JPEGACTABLES)) print_offsets(fd, "JpegAcTables", sp->actable_offsets, sp->actable_count);
  if (TIFFFieldSet(tif, FIELD_JPEGPROC)) std::fprintf(fd, "  JpegProc: %u\n", sp->proc_value);
  if (TIFFFieldSet(tif, FIELD_JPEGRESTARTINTERVAL))
    std::fprintf(fd, "  JpegRestartInterval: %u\n", sp->restart_interval);
}

void ojpeg_cleanup(TIFF *tif) {
  OJPEGState *sp = state(tif);
  // Nothing was allocated if the state is missing.
  if (sp == nullptr) return;
  for (int i = 0; i < 4; i++) {
    _TIFFfree(sp->qtables[i].bytes);
    _TIFFfree(sp->dctables[i].bytes);
    _TIFFfree(sp->actables[i].bytes);
  }
  // The decompressor lies inside the state, so it has to be destroyed before the state is
  // released.
  end_session(sp);
  _TIFFfree(sp->row_buffer);
  tagimage::release_jpeg_state(tif, sp);
}

}  // namespace

extern "C" int TIFFInitOJPEG(TIFF *tif, int) {
  auto *sp = tagimage::new_jpeg_state<OJPEGState>(tif, ojpeg_field_info, "TIFFInitOJPEG", "Old JPEG", "OJPEG");
  if (sp == nullptr) return 0;
  sp->handle = tif;
  sp->proc_value = 1;
  // TIFF's default subsampling is 2x2 when the tag is absent.
  sp->sampling_hor = 2;
  sp->sampling_ver = 2;
  // The standard set method, before the codec's is hooked: the tag is not marked as the file's.
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  // From here on state() works; the hooks installed below depend on it.
  tif->tif_data = sp;
  tif->tif_setupdecode = ojpeg_setup_decode;
  tif->tif_predecode = ojpeg_pre_decode;
  tif->tif_decoderow = ojpeg_decode;
  tif->tif_decodestrip = ojpeg_decode;
  tif->tif_decodetile = ojpeg_decode;
  tif->tif_setupencode = ojpeg_setup_encode;
  tif->tif_preencode = ojpeg_pre_encode;
  tif->tif_postencode = ojpeg_post_encode;
  tif->tif_encoderow = ojpeg_encode;
  tif->tif_encodestrip = ojpeg_encode;
  tif->tif_encodetile = ojpeg_encode;
  tif->tif_cleanup = ojpeg_cleanup;
  // Each previous method is saved before it is replaced; in the other order the codec's method
  // would save itself and unknown tags would recurse without end.
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = ojpeg_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = ojpeg_vsetfield;
  sp->printdir_parent = tif->tif_tagmethods.printdir;
  tif->tif_tagmethods.printdir = ojpeg_printdir;
  // The codec reads the file itself: the data layer must not read raw strips for it.
  tif->tif_flags |= TIFF_NOREADRAW;
  return 1;
}
