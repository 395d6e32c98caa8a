// Loading a CFF font program: the header, the INDEXes, the selected font's dictionaries and subroutines,
// the CharStrings, the CID font dictionaries with FDSelect, the charset and the encoding.
#include <initializer_list>

#include "cff.h"
#include "psnames_tables.h"

namespace {

constexpr uint16_t kMaxSid = 64999;  // SIDs from 65000 are not strings
// An offset of 0, 1 or 2 in the dictionary names a predefined charset. A larger one is a real
// position in the font, so charset_read tells the two apart by comparing with
// kExpertSubsetCharset.
constexpr uint32_t kISOAdobeCharset = 0, kExpertCharset = 1, kExpertSubsetCharset = 2;

// Big-endian, with size from 1 to 4: the bytes 01 2C give 300.
uint32_t read_offset_bytes(const uint8_t *p, uint8_t size) {
  uint32_t value = 0;
  for (uint8_t i = 0; i < size; ++i) value = value << 8 | p[i];
  return value;
}

// The offset of an element, from the table when it was read, else from the stream.
GY_Error element_offset(CFF_Index *index, uint32_t element, uint32_t *offset) {
  if (index->offsets) {
    *offset = index->offsets[element];
    return GY_Err_Ok;
  }
  // The offset table starts three bytes into the INDEX, after the two-byte count and the one-byte
  // offset size. With off_size 2, element 5 is read at start + 13.
  uint8_t bytes[4];
  GY_Error error = GY_Stream_ReadAt(index->stream, index->start + 3ul + uint64_t(element) * index->off_size, bytes,
                                    index->off_size);
  *offset = error ? 0 : read_offset_bytes(bytes, index->off_size);
  return error;
}

// Resetting the struct drops the freed pointers, so cff_font_program_done can run this again on a
// charset that charset_load has already cleared after a failure.
void charset_done(CFF_Charset *charset, GY_Memory *memory) {
  gy_mem_free(memory, charset->sids);
  gy_mem_free(memory, charset->cids);
  *charset = CFF_Charset{};
}

// The predefined charsets of the standard.
const uint16_t *predefined_charset(uint32_t offset, uint32_t *count) {
  switch (offset) {
    case kISOAdobeCharset: *count = 229; return psnames_tables::kISOAdobeCharset;
    case kExpertCharset: *count = 166; return psnames_tables::kExpertCharset;
    default: *count = 87; return psnames_tables::kExpertSubsetCharset;
  }
}

// A CID-keyed font's charset holds CIDs, which run to 65535; string ids stop at 64999.
GY_Error charset_read(CFF_Charset *charset, uint32_t num_glyphs, GY_Stream *stream, unsigned long base, uint32_t offset,
                      bool cid_keyed, bool with_cids, GY_Memory *memory) {
  GY_Error error = GY_Err_Ok;
  const uint32_t highest = cid_keyed ? 0xFFFF : kMaxSid;
  charset->offset = offset;
  if (offset > kExpertSubsetCharset) {
    charset->offset = static_cast<uint32_t>(base + offset);
    if ((error = GY_Stream_Seek(stream, base + offset))) return error;
    charset->format = GY_Stream_ReadChar(stream, &error);
    if (error) return error;
    charset->sids = gy_new_array<uint16_t>(memory, num_glyphs, &error);
    if (error) return error;
    charset->sids[0] = 0;
    switch (charset->format) {
      case 0:
        // Glyph 0 is not stored in the font, so the array holds num_glyphs - 1 entries. A font
        // with one glyph has nothing to read here.
        if (num_glyphs > 1) {
          if ((error = GY_Stream_EnterFrame(stream, 2ul * (num_glyphs - 1)))) return error;
          for (uint32_t j = 1; j < num_glyphs; ++j) {
            uint16_t sid = GY_Stream_GetShort(stream);
            charset->sids[j] = sid <= highest ? sid : 0;
          }
          GY_Stream_ExitFrame(stream);
        }
        break;
      case 1:
      case 2:
        // Ranges carry no count of their own: reading goes on until each glyph has an id. A range
        // covers left + 1 ids, so first 34 with left 25 gives 34 to 59 to 26 glyphs. Each pass
        // fills at least one entry, which makes the loop end.
        for (uint32_t j = 1; j < num_glyphs;) {
          uint32_t first = GY_Stream_ReadShort(stream, &error);
          if (error) return error;
          uint32_t left = charset->format == 2 ? GY_Stream_ReadShort(stream, &error)
                                               : GY_Stream_ReadChar(stream, &error);
          if (error) return error;
          if (first > highest) return GY_Err_Invalid_File_Format;
          // Cuts a range at the highest id: for string ids, first 64990 with left 20 becomes left
          // 9, ending at 64999. Without it the sum could pass 65535 and wrap in the 16-bit cast.
          if (first + left > highest) left = highest - first;
          for (uint32_t k = 0; k <= left && j < num_glyphs; ++k) charset->sids[j++] = static_cast<uint16_t>(first + k);
        }
        break;
      default: return GY_Err_Invalid_File_Format;
    }
  } else {
    uint32_t count;
    const uint16_t *table = predefined_charset(offset, &count);
    // A predefined charset cannot name more glyphs than its table has: 229 glyphs fit ISOAdobe,
    // 230 are refused. The check also keeps the copy below within the table.
    if (num_glyphs > count) return GY_Err_Invalid_File_Format;
    // The table is copied, not pointed to, so that charset_done can free sids whichever way it was
    // filled.
    charset->sids = gy_new_array<uint16_t>(memory, num_glyphs, &error);
    if (error) return error;
    std::memcpy(charset->sids, table, num_glyphs * sizeof(uint16_t));
  }
  return with_cids ? cff_charset_compute_cids(charset, num_glyphs, memory) : GY_Err_Ok;
}

// A charset that fails to load is cleared.
GY_Error charset_load(CFF_Charset *charset, uint32_t num_glyphs, GY_Stream *stream, unsigned long base, uint32_t offset,
                      bool cid_keyed, bool with_cids, GY_Memory *memory) {
  GY_Error error = charset_read(charset, num_glyphs, stream, base, offset, cid_keyed, with_cids, memory);
  if (error) charset_done(charset, memory);
  return error;
}

// Fills two tables indexed by character code: codes gives the glyph, sids its string id. The
// charset must be loaded first, since the ids come from it. Offsets 0 and 1 choose predefined
// encodings, larger ones a table in the font.
GY_Error encoding_load(CFF_Encoding *encoding, CFF_Charset *charset, uint32_t num_glyphs, GY_Stream *stream,
                       unsigned long base, uint32_t offset, GY_Memory *memory) {
  GY_Error error = GY_Err_Ok;
  if (!charset->sids) return GY_Err_Invalid_File_Format;
  std::memset(encoding->sids, 0, sizeof encoding->sids);
  std::memset(encoding->codes, 0, sizeof encoding->codes);
  encoding->offset = offset;
  if (offset > 1) {
    encoding->offset = static_cast<uint32_t>(base + offset);
    if ((error = GY_Stream_Seek(stream, base + offset))) return error;
    encoding->format = GY_Stream_ReadChar(stream, &error);
    if (error) return error;
    uint32_t count = GY_Stream_ReadChar(stream, &error);
    if (error) return error;
    // The low seven bits choose the layout and the top bit announces supplements: 0x81 means
    // ranges followed by supplements.
    switch (encoding->format & 0x7F) {
      case 0: {
        if ((error = GY_Stream_EnterFrame(stream, count))) return error;
        // The j-th code belongs to glyph j, as glyph 0 has no entry. Codes for glyphs the font
        // lacks are read and dropped. If a code occurs twice, the later glyph replaces the
        // earlier.
        for (uint32_t j = 1; j <= count; ++j) {
          uint8_t code = GY_Stream_GetChar(stream);
          if (j < num_glyphs) {
            encoding->codes[code] = static_cast<uint16_t>(j);
            encoding->sids[code] = charset->sids[j];
          }
        }
        GY_Stream_ExitFrame(stream);
        encoding->count = count + 1;
        break;
      }
      case 1: {
        // The glyph number runs on across ranges while each range sets its own code. Ranges (65,
        // left 2) and (97, left 1) give codes 65 to 67 to glyphs 1 to 3, and 97 and 98 to glyphs 4
        // and 5.
        uint32_t glyph = 1;
        encoding->count = 0;
        for (uint32_t j = 0; j < count; ++j) {
          uint32_t code = GY_Stream_ReadChar(stream, &error);
          if (error) return error;
          uint32_t left = GY_Stream_ReadChar(stream, &error);
          if (error) return error;
          if (left + 1 > encoding->count) encoding->count = left + 1;
          // code is wider than a byte, so a range running past 255 does not wrap round to code 0.
          // The test below drops those codes, yet glyph still advances.
          for (uint32_t k = 0; k <= left; ++k, ++code, ++glyph)
            if (glyph < num_glyphs && code < 256) {
              encoding->codes[code] = static_cast<uint16_t>(glyph);
              encoding->sids[code] = charset->sids[glyph];
            }
        }
        if (encoding->count > 256) encoding->count = 256;
        break;
      }
      default: return GY_Err_Invalid_File_Format;
    }
    if (encoding->format & 0x80) {
      uint32_t supplements = GY_Stream_ReadChar(stream, &error);
      if (error) return error;
      // A supplement gives a further code to a glyph found by its string id, so one glyph can have
      // several codes. When glyphs share the id, the lowest one is taken.
      for (uint32_t j = 0; j < supplements; ++j) {
        uint8_t code = GY_Stream_ReadChar(stream, &error);
        if (error) return error;
        uint16_t sid = GY_Stream_ReadShort(stream, &error);
        if (error) return error;
        encoding->sids[code] = sid;
        for (uint32_t g = 0; g < num_glyphs; ++g)
          if (charset->sids[g] == sid) {
            encoding->codes[code] = static_cast<uint16_t>(g);
            break;
          }
      }
    }
    return GY_Err_Ok;
  }
  const uint16_t *table = offset == 0 ? psnames_tables::kStandardEncoding : psnames_tables::kExpertEncoding;
  // The predefined tables map codes to string ids, so the inverse map from id to glyph is needed
  // here even when charset_load was not asked for it.
  if ((error = cff_charset_compute_cids(charset, num_glyphs, memory))) return error;
  encoding->count = 0;
  for (uint32_t code = 0; code < 256; ++code) {
    uint16_t sid = table[code];
    // Ids above the highest in the charset lie outside cids and count as glyph 0, which leaves the
    // code unmapped.
    uint16_t glyph = sid < charset->max_cid ? charset->cids[sid] : 0;
    if (glyph) {
      encoding->sids[code] = sid;
      encoding->codes[code] = glyph;
      // Ends as one more than the highest mapped code: if that is 65, count is 66.
      encoding->count = code + 1;
    }
  }
  return GY_Err_Ok;
}

GY_Error fd_select_load(CFF_FDSelect *select, uint32_t num_glyphs, GY_Stream *stream, unsigned long position) {
  GY_Error error;
  if ((error = GY_Stream_Seek(stream, position))) return error;
  select->format = GY_Stream_ReadChar(stream, &error);
  if (error) return error;
  // A count of 0 marks the range cache of cff_fd_select_get as empty.
  select->cache_count = 0;
  switch (select->format) {
    case 0: select->data_size = num_glyphs; break;
    case 3: {
      uint32_t ranges = GY_Stream_ReadShort(stream, &error);
      if (error) return error;
      // Three bytes for each range, a first glyph and a dictionary number, plus the two-byte
      // sentinel: 4 ranges take 14 bytes. The range count itself is already read and stays out of
      // the data.
      select->data_size = 3 * ranges + 2;
      break;
    }
    default: return GY_Err_Invalid_File_Format;
  }
  // The frame stays held for later lookups until cff_font_program_done releases it.
  return GY_Stream_ExtractFrame(stream, select->data_size, &select->data);
}

// local_subrs points into the bytes of local_subrs_index, so the two are given up together.
void subfont_done(GY_Memory *memory, CFF_SubFont *subfont) {
  cff_index_done(&subfont->local_subrs_index);
  gy_mem_free(memory, subfont->local_subrs);
  subfont->local_subrs = nullptr;
}

// Serves both the top dictionary and each entry of a CID font's dictionary array. On failure, what
// was loaded stays in font for subfont_done to release.
GY_Error subfont_load(CFF_SubFont *font, CFF_Index *index, uint32_t element, GY_Stream *stream, unsigned long base) {
  CFF_Top_Dict *top = &font->font_dict;
  *top = CFF_Top_Dict{};
  // A dictionary leaves out operators that have their default value, so the defaults must be in
  // place before parsing. These are 16.16 fixed-point numbers, as is the matrix, where 0x10000 is
  // 1.0.
  top->underline_position = -100 * 65536;
  top->underline_thickness = 50 * 65536;
  top->charstring_type = 2;
  top->font_matrix = GY_Matrix{0x10000, 0, 0, 0x10000};
  top->cid_count = 8720;
  // 0 is a valid string id, so absence needs its own mark. cid_registry depends on it too: any
  // other value there makes the font CID-keyed.
  for (uint32_t *sid : {&top->version, &top->notice, &top->copyright, &top->full_name, &top->family_name, &top->weight,
                        &top->embedded_postscript, &top->cid_registry, &top->cid_ordering, &top->cid_font_name})
    *sid = CFF_NO_STRING;

  CFF_Parser parser;
  cff_parser_init(&parser, CFF_CODE_TOPDICT, top);
  const uint8_t *bytes;
  unsigned long length;
  GY_Error error = cff_index_access_element(index, element, &bytes, &length);
  if (error) return error;
  error = cff_parser_run(&parser, bytes, bytes + length);
  // The element is given back before the parse result is tested, so a failed parse does not keep
  // its frame.
  cff_index_forget_element(index, &bytes);
  if (error) return error;
  if (top->cid_registry != CFF_NO_STRING) return GY_Err_Ok;  // a CID-keyed top font has no private dictionary

  if (top->private_offset && top->private_size) {
    CFF_Private *priv = &font->private_dict;
    *priv = CFF_Private{};
    priv->blue_shift = 7;
    priv->blue_fuzz = 1;
    priv->lenIV = -1;
    priv->expansion_factor = 3932;  // 0.06
    priv->blue_scale = 2596864;  // 39.625: 0.039625 x 1000
    cff_parser_init(&parser, CFF_CODE_PRIVATE, priv);
    if ((error = GY_Stream_Seek(stream, base + top->private_offset)) ||
        (error = GY_Stream_ExtractFrame(stream, top->private_size, &bytes)))
      return error;
    error = cff_parser_run(&parser, bytes, bytes + top->private_size);
    GY_Stream_ReleaseFrame(stream, &bytes);
    if (error) return error;
    priv->num_blue_values &= ~1;  // pairs only
  }
  // Also reached without a private dictionary. The field is then as the caller left it, so the
  // subfont must come in zeroed.
  if (font->private_dict.local_subrs_offset) {
    // This offset counts from the private dictionary, not from the font: with private_offset 2000
    // and an offset of 60, the INDEX is at base + 2060. Its data is loaded because the pointer
    // table refers to it.
    if ((error = GY_Stream_Seek(stream, base + top->private_offset + font->private_dict.local_subrs_offset)) ||
        (error = cff_index_init(&font->local_subrs_index, stream, true)) ||
        (error = cff_index_get_pointers(&font->local_subrs_index, &font->local_subrs)))
      return error;
    font->num_local_subrs = font->local_subrs_index.count;
  }
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

// Learns the extent of an INDEX without reading its whole offset table. With load false, the
// stream ends just past the INDEX, where the next one may begin.
GY_Error cff_index_init(CFF_Index *index, GY_Stream *stream, bool load) {
  *index = CFF_Index{};
  index->stream = stream;
  index->start = static_cast<uint32_t>(GY_Stream_Pos(stream));
  GY_Error error;
  index->count = GY_Stream_ReadShort(stream, &error);
  // An empty INDEX is the count alone, with no offset size, so the stream already stands behind
  // it.
  if (error || index->count == 0) return error;
  index->off_size = GY_Stream_ReadChar(stream, &error);
  if (error) return error;
  if (index->off_size < 1 || index->off_size > 4) return GY_Err_Invalid_Table;
  uint8_t last[4];
  // The table has count + 1 offsets, so skipping count of them reaches the last, which gives the
  // data size. With count 3 and off_size 2, six bytes are skipped, and a last offset of 41 means
  // 40 bytes of data.
  if ((error = GY_Stream_Skip(stream, static_cast<long>(index->count * index->off_size))) ||
      (error = GY_Stream_Read(stream, last, index->off_size)))
    return error;
  uint32_t offset = read_offset_bytes(last, index->off_size);
  // Offsets are counted from 1, so 0 cannot mark the end, and subtracting 1 from it would wrap.
  if (offset == 0) return GY_Err_Invalid_Table;
  index->data_size = offset - 1;
  index->data_offset = static_cast<uint32_t>(GY_Stream_Pos(stream));
  if (load) return GY_Stream_ExtractFrame(stream, index->data_size, &index->bytes);
  return GY_Stream_Skip(stream, static_cast<long>(index->data_size));
}

void cff_index_done(CFF_Index *index) {
  // Without a stream the INDEX was not initialized and holds nothing. The memory for the offsets
  // is also reached through the stream.
  if (index->stream) {
    GY_Memory *memory = index->stream->memory;
    if (index->bytes) GY_Stream_ReleaseFrame(index->stream, &index->bytes);
    gy_mem_free(memory, index->offsets);
  }
  *index = CFF_Index{};
}

// Keeps the offset table in memory so that element_offset need not go to the stream. A repeated
// call or an empty INDEX does nothing, and offsets is set only once the whole table is read.
GY_Error cff_index_read_offsets(CFF_Index *index) {
  if (index->offsets || index->count == 0) return GY_Err_Ok;
  GY_Stream *stream = index->stream;
  GY_Error error;
  auto *offsets = gy_new_array<uint32_t>(stream->memory, long(index->count) + 1, &error);
  if (error) return error;
  const uint8_t *bytes;
  unsigned long size = (index->count + 1ul) * index->off_size;
  if ((error = GY_Stream_Seek(stream, index->start + 3ul)) || (error = GY_Stream_ExtractFrame(stream, size, &bytes))) {
    gy_mem_free(stream->memory, offsets);
    return error;
  }
  for (uint32_t i = 0; i <= index->count; ++i)
    offsets[i] = read_offset_bytes(bytes + i * index->off_size, index->off_size);
  GY_Stream_ReleaseFrame(stream, &bytes);
  index->offsets = offsets;
  return GY_Err_Ok;
}

// Lends the bytes of an element, which the caller hands back with cff_index_forget_element. An
// element out of range is an error; an empty one succeeds with a null pointer and length 0.
GY_Error cff_index_access_element(CFF_Index *index, uint32_t element, const uint8_t **pbytes, unsigned long *plength) {
  *pbytes = nullptr;
  *plength = 0;
  if (element >= index->count) return GY_Err_Invalid_Argument;
  uint32_t start, end = 0;
  GY_Error error = element_offset(index, element, &start);
  if (error || start == 0) return error;
  // A zero offset is passed over in search of the end. With offsets 1, 0, 9 element 0 has 8 bytes,
  // and element 1, whose own start is 0, is empty.
  for (uint32_t next = element + 1; next <= index->count && end == 0; ++next)
    if ((error = element_offset(index, next, &end))) return error;
  // An end beyond the data would reach into whatever follows the INDEX: such an element is empty.
  if (end <= start || end - 1 > index->data_size) return GY_Err_Ok;
  unsigned long length = end - start;
  // Loaded data is lent directly, less 1 because offsets count from 1. Otherwise a frame is
  // extracted for this element alone.
  if (index->bytes) {
    *pbytes = index->bytes + start - 1;
    *plength = length;
    return GY_Err_Ok;
  }
  if ((error = GY_Stream_Seek(index->stream, index->data_offset + (start - 1ul))) ||
      (error = GY_Stream_ExtractFrame(index->stream, length, pbytes)))
    return error;
  *plength = length;
  return GY_Err_Ok;
}

void cff_index_forget_element(CFF_Index *index, const uint8_t **pbytes) {
  // With loaded data the pointer lies inside the INDEX's own bytes and must not be released here.
  if (!index->bytes && *pbytes) GY_Stream_ReleaseFrame(index->stream, pbytes);
  *pbytes = nullptr;
}

// Builds count + 1 pointers, so element i runs from entry i to entry i + 1. The INDEX must have
// been initialized with load true, and the table is usable until cff_index_done. An empty INDEX
// gives a null table.
GY_Error cff_index_get_pointers(CFF_Index *index, const uint8_t ***ptable) {
  *ptable = nullptr;
  if (index->count == 0) return GY_Err_Ok;
  GY_Error error = cff_index_read_offsets(index);
  if (error) return error;
  GY_Memory *memory = index->stream->memory;
  auto *table = gy_new_array<const uint8_t *>(memory, long(index->count) + 1, &error);
  if (error) return error;
  // An offset of 0, one going back or one beyond the data repeats the previous one. An offset just past the
  // data is where the last element ends, and where empty elements before it begin.
  uint32_t previous = 1;
  for (uint32_t i = 0; i <= index->count; ++i) {
    uint32_t o = index->offsets[i];
    // Keeps the pointers from going backwards, so no length is negative. With 10 bytes of data,
    // offsets 1, 5, 0, 11 become 1, 5, 5, 11: element 1 is empty and element 2 has 6 bytes.
    if (o != 0 && o >= previous && o - 1 <= index->data_size) previous = o;
    table[i] = index->bytes + previous - 1;
  }
  *ptable = table;
  return GY_Err_Ok;
}

// Returns a zero-terminated copy that the caller frees. An element that cannot be read gives null
// with no error set, so a missing name does not fail the load; a failed allocation does.
char *cff_index_get_name(CFF_Index *index, uint32_t element, GY_Error *error) {
  *error = GY_Err_Ok;
  const uint8_t *bytes;
  unsigned long length;
  if (cff_index_access_element(index, element, &bytes, &length)) return nullptr;
  auto *name = static_cast<char *>(gy_mem_alloc(index->stream->memory, static_cast<long>(length) + 1, error));
  if (name) {
    // An empty element has a null pointer, which must not reach memcpy; the result is then an
    // empty string.
    if (length) std::memcpy(name, bytes, length);
    name[length] = 0;
  }
  cff_index_forget_element(index, &bytes);
  return name;
}

char *cff_index_get_sid_string(CFF_Index *index, uint32_t sid, const GY_Service_PsCMaps *psnames, GY_Error *error) {
  *error = GY_Err_Ok;
  if (sid == CFF_NO_STRING) return nullptr;
  // Ids 0 to 390 are the standard strings and the font's own follow: id 400 is element 9 of the
  // string INDEX.
  if (sid > 390) return cff_index_get_name(index, sid - 391, error);
  if (!psnames || !index->stream) return nullptr;
  return gy_mem_strdup(index->stream->memory, psnames->adobe_std_strings(sid), error);
}

uint8_t cff_fd_select_get(CFF_FDSelect *select, uint32_t glyph_index) {
  if (select->format == 0) return glyph_index < select->data_size ? select->data[glyph_index] : 0;
  if (select->format != 3) return 0;
  // One unsigned comparison tests both ends of the cached range. For glyphs 100 to 149, glyph 99
  // wraps to a huge number and misses, as does 150, whose difference equals the count of 50.
  if (select->cache_count && glyph_index - select->cache_first < select->cache_count) return select->cache_fd;
  const uint8_t *p = select->data;
  // Recovers the range count from the size set by fd_select_load: 14 bytes give 4 ranges.
  uint32_t ranges = (select->data_size - 2) / 3;
  uint32_t first = gy_peek_u16(p);
  // Glyphs before the first range, like those at or past the sentinel, get dictionary 0.
  if (glyph_index < first) return 0;
  for (uint32_t i = 0; i < ranges; ++i, p += 3) {
    uint32_t limit = gy_peek_u16(p + 3);  // the next range's first glyph, or the sentinel
    if (glyph_index < limit) {
      select->cache_first = first;
      select->cache_count = limit - first;
      select->cache_fd = p[2];
      return p[2];
    }
    first = limit;
  }
  return 0;
}

// Inverts sids into a map from id to glyph, sized by the highest id: sids 0, 34, 36 need 37
// entries, with cids[34] = 1 and cids[36] = 2. An existing map is kept.
GY_Error cff_charset_compute_cids(CFF_Charset *charset, uint32_t num_glyphs, GY_Memory *memory) {
  if (charset->cids || !charset->sids) return GY_Err_Ok;
  uint32_t highest = 0;
  for (uint32_t g = 0; g < num_glyphs; ++g)
    if (charset->sids[g] > highest) highest = charset->sids[g];
  GY_Error error;
  charset->cids = gy_new_array<uint16_t>(memory, long(highest) + 1, &error);
  if (error) return error;
  // From the last glyph down, so the lowest glyph of a shared SID wins.
  for (uint32_t g = num_glyphs; g-- > 0;) charset->cids[charset->sids[g]] = static_cast<uint16_t>(g);
  // One past the highest id, so a lookup must test that its id is below max_cid.
  charset->max_cid = highest + 1;
  charset->num_glyphs = num_glyphs;
  return GY_Err_Ok;
}

GY_Error cff_font_program_load(GY_Stream *stream, int32_t face_index, CFF_Font *font, bool pure_cff) {
  GY_Memory *memory = stream->memory;
  // Set before anything can fail, because cff_font_program_done needs both to release a partly
  // loaded font.
  font->stream = stream;
  font->memory = memory;
  // The font may start anywhere in the stream; the offsets in its dictionaries are counted from
  // here.
  unsigned long base = GY_Stream_Pos(stream);
  GY_Error error;
  uint8_t header[4];
  if ((error = GY_Stream_Read(stream, header, 4))) return error;
  font->version_major = header[0];
  font->version_minor = header[1];
  font->header_size = header[2];
  font->absolute_offsize = header[3];
  if (font->version_major != 1 || font->header_size < 4 || font->absolute_offsize > 4)
    return GY_Err_Unknown_File_Format;
  // The header may be longer than the four bytes read. The four INDEXes then follow one another,
  // so their order is fixed. Only the global subroutines are loaded, as pointers into them are
  // kept.
  if ((error = GY_Stream_Skip(stream, font->header_size - 4)) ||
      (error = cff_index_init(&font->name_index, stream, false)) ||
      (error = cff_index_init(&font->font_dict_index, stream, false)) ||
      (error = cff_index_init(&font->string_index, stream, false)) ||
      (error = cff_index_init(&font->global_subrs_index, stream, true)))
    return error;
  font->num_faces = font->name_index.count;
  // A negative index asks just for the number of faces, which is known by now.
  if (face_index < 0) return GY_Err_Ok;
  if (static_cast<uint32_t>(face_index) >= font->num_faces) return GY_Err_Invalid_Argument;

  CFF_SubFont *top = &font->top_font;
  if ((error = subfont_load(top, &font->font_dict_index, static_cast<uint32_t>(face_index), stream, base)))
    return error;
  CFF_Top_Dict *dict = &top->font_dict;
  if (dict->charstrings_offset == 0) return GY_Err_Unknown_File_Format;
  if ((error = GY_Stream_Seek(stream, base + dict->charstrings_offset)) ||
      (error = cff_index_init(&font->charstrings_index, stream, false)) ||
      (error = cff_index_read_offsets(&font->charstrings_index)))
    return error;

  if (dict->cid_registry != CFF_NO_STRING) {
    CFF_Index fd_index{};
    if ((error = GY_Stream_Seek(stream, base + dict->cid_fd_array_offset)) ||
        (error = cff_index_init(&fd_index, stream, false))) {
      cff_index_done(&fd_index);
      return error;
    }
    if (fd_index.count <= CFF_MAX_CID_FONTS) {
      font->subfont_array = gy_new_array<CFF_SubFont>(memory, fd_index.count, &error);
      for (uint32_t i = 0; !error && i < fd_index.count; ++i) {
        font->subfonts[i] = font->subfont_array + i;
        // Counted before loading, so that a subfont failing halfway is still released by
        // cff_font_program_done.
        font->num_subfonts = i + 1;
        error = subfont_load(font->subfonts[i], &fd_index, i, stream, base);
      }
      if (!error)
        error = fd_select_load(&font->fd_select, font->charstrings_index.count, stream,
                               base + dict->cid_fd_select_offset);
    }
    // The dictionaries are parsed by now and keep no pointer into this INDEX, so it is released on
    // success and failure alike.
    cff_index_done(&fd_index);
    if (error) return error;
  }

  font->num_global_subrs = font->global_subrs_index.count;
  font->num_glyphs = font->charstrings_index.count;
  if ((error = cff_index_get_pointers(&font->global_subrs_index, &font->global_subrs))) return error;
  // charset_read writes entry 0 and so needs at least one glyph.
  if (font->num_glyphs > 0) {
    bool cid = dict->cid_registry != CFF_NO_STRING;
    if ((error = charset_load(&font->charset, font->num_glyphs, stream, base, dict->charset_offset, cid,
                              cid && pure_cff, memory)))
      return error;
    // A CID-keyed font has no encoding. For others this follows the charset, whose ids it uses.
    if (!cid && (error = encoding_load(&font->encoding, &font->charset, font->num_glyphs, stream, base,
                                       dict->encoding_offset, memory)))
      return error;
  }
  font->font_name = cff_index_get_name(&font->name_index, static_cast<uint32_t>(face_index), &error);
  return error;
}

// Releases whatever a complete or failed load left behind. The stream must still be usable, as
// frames are returned to it.
void cff_font_program_done(CFF_Font *font) {
  GY_Memory *memory = font->memory;
  if (!memory) return;
  cff_index_done(&font->global_subrs_index);
  cff_index_done(&font->string_index);
  cff_index_done(&font->font_dict_index);
  cff_index_done(&font->name_index);
  cff_index_done(&font->charstrings_index);
  // The subfonts live inside subfont_array, so their contents go before the array does.
  for (uint32_t i = 0; i < font->num_subfonts; ++i) subfont_done(memory, font->subfonts[i]);
  gy_mem_free(memory, font->subfont_array);
  // The code tables are arrays within the struct, so there is nothing to free.
  font->encoding = CFF_Encoding{};
  charset_done(&font->charset, memory);
  subfont_done(memory, &font->top_font);
  if (font->fd_select.data) GY_Stream_ReleaseFrame(font->stream, &font->fd_select.data);
  if (font->font_info) {
    PsFontInfo *info = font->font_info;
    for (char *text : {info->version, info->notice, info->full_name, info->family_name, info->weight})
      gy_mem_free(memory, text);
    gy_mem_free(memory, info);
  }
  gy_mem_free(memory, font->registry);
  gy_mem_free(memory, font->ordering);
  gy_mem_free(memory, font->global_subrs);
  gy_mem_free(memory, font->font_name);
}

}  // extern "C"
