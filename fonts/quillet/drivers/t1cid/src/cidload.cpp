// Opening a CIDFont resource: the header checked, the data section found after StartData (searched in
// pieces of the stream, confirmed by a token walk), the PostScript text walked through the keyword table
// with font dictionaries counted by their %ADOBeginFontDict comments, the hexadecimal data converted, and
// every dictionary's subroutines read and decrypted. Counts and offsets are bounded by the stream first.
#include <cstddef>

#include "t1cid.h"

namespace {

constexpr char kHeader[] = "%!PS-Adobe-3.0 Resource-CIDFont";
// The length of the text above without its closing null, as the header is compared as raw bytes.
constexpr size_t kHeaderLength = 31;
constexpr char kBeginFontDict[] = "%ADOBeginFontDict";
constexpr long kBeginFontDictLength = 17;
constexpr int32_t kMaxKeywordLength = 21;
constexpr uint16_t kCharstringSeed = 4330;
constexpr int32_t kMaxMapBytes = 4;  // map entries are read into 32 bits

// The state of one open. It lives on cid_face_open's stack, while whatever must outlast the open
// is stored on the face.
struct CID_Loader {
  PS_Parser root;  // first: the keyword readers get the parser
  CID_Face *face;
  int32_t num_dict;  // the current font dictionary, -1 before the first
  long binary_length;  // bytes after conversion of a (Hex) data section; 0 for binary data
};

// Valid only for the parser embedded in a CID_Loader. A bare copy, such as the one confirm_mark
// walks with, must not be passed here.
CID_Loader *loader_of(PS_Parser *parser) { return reinterpret_cast<CID_Loader *>(parser); }

// Null before the first dictionary comment, when more comments were met than FDArray announced,
// and when there is no array. Callers must test for it.
CID_FaceDict *current_dict(CID_Loader *loader) {
  CID_FaceInfo &cid = loader->face->cid;
  if (loader->num_dict < 0 || loader->num_dict >= cid.num_dicts || !cid.font_dicts) return nullptr;
  return &cid.font_dicts[loader->num_dict];
}

// Allocates the font dictionaries. A repeated FDArray or a count of 0 changes nothing, so a
// dictionary array already being filled is never replaced.
void parse_fd_array(void *, PS_Parser *parser) {
  CID_Loader *loader = loader_of(parser);
  CID_FaceInfo &cid = loader->face->cid;
  int32_t count = ps_parser_to_int(parser);
  // Each dictionary is announced by a comment of its own in the text that follows.
  if (count < 0 || count > (parser->limit - parser->cursor) / kBeginFontDictLength + 1) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  if (cid.font_dicts || count == 0) return;
  GY_Error error;
  cid.font_dicts = gy_new_array<CID_FaceDict>(parser->memory, count, &error);
  // Without them the dictionaries' keywords would look misplaced: the open ends for want of memory.
  if (error) {
    parser->error = error;
    return;
  }
  // Set after the allocation has succeeded, so a positive num_dicts implies that the array exists.
  cid.num_dicts = count;
  // The Type 1 default, which stands unless the dictionary's own lenIV keyword replaces it.
  for (int32_t n = 0; n < count; ++n) cid.font_dicts[n].private_dict.lenIV = 4;
}

// Reads six numbers scaled by 1000, so the usual 0.001 becomes 1.0 in 16.16. The fourth number
// sets the units per em, and the matrix is then divided by its magnitude. With 0.0005 the scale is
// 0x8000: the em becomes 2000 units and a first element of 0.0005 becomes 0x10000.
void parse_font_matrix(void *, PS_Parser *parser) {
  CID_Loader *loader = loader_of(parser);
  CID_FaceDict *dict = current_dict(loader);
  if (!dict) return;
  GY_Fixed temp[6] = {};
  ps_parser_to_fixed_array(parser, 6, temp, 3);
  // The scale's magnitude in a wider type: the most negative 16.16 value has none in 32 bits.
  const long scale = static_cast<long>(gy_magnitude(temp[3]));
  // Written to the face and not to the dictionary, so the last FontMatrix read decides the value
  // for the whole font.
  loader->face->root.units_per_EM = static_cast<uint16_t>(GY_DivFix(1000, scale));
  if (scale != 0x10000 && scale != 0) {
    for (int i : {0, 1, 2, 4, 5}) temp[i] = static_cast<GY_Fixed>(GY_DivFix(temp[i], scale));
    // The element divided by its own magnitude is exactly 1.0; setting it directly avoids rounding
    // and keeps the sign.
    temp[3] = temp[3] < 0 ? -0x10000 : 0x10000;
  }
  // PostScript lists the matrix by columns, hence the second and third numbers change places. The
  // offsets drop their fraction and become whole units.
  dict->font_matrix = GY_Matrix{temp[0], temp[2], temp[1], temp[3]};
  dict->font_offset = GY_Vector{temp[4] >> 16, temp[5] >> 16};
}

// The value is stored twice: in the dictionary, and in the private dictionary that is handed on to
// the hinter.
void parse_expansion_factor(void *, PS_Parser *parser) {
  CID_FaceDict *dict = current_dict(loader_of(parser));
  if (!dict) return;
  dict->expansion_factor = ps_parser_to_fixed(parser, 0);
  dict->private_dict.expansion_factor = dict->expansion_factor;
}

// The size is the member's width in bytes and must agree with its declaration, since the generic
// reader writes through an offset. Strings, keys and the bounding box give 0.
#define CID_FIELD(name, loc, type, record, member, size) \
  { name, loc, type, nullptr, offsetof(record, member), size, 0, 0, 0 }
// Elements are 2 bytes wide. max bounds how many are stored, and counter is the offset of the
// member receiving their number, or 0 where none is named.
#define CID_ARRAY(name, member, max, counter) \
  { name, PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, nullptr, offsetof(PsPrivate, member), 2, max, counter, 0 }
#define CID_CALLBACK(name, reader) \
  { name, PS_LOC_FONT_DICT, PS_FIELD_CALLBACK, reader, 0, 0, 0, 0, 0 }

// Offsets count from the object load_keyword picks for the location, so location and record type
// have to match: a PsPrivate member listed under PS_LOC_FONT_DICT would be written into the wrong
// structure. The entry with a null name ends the table.
const PS_Field cid_field_records[] = {
    CID_FIELD("CIDFontName", PS_LOC_CID_INFO, PS_FIELD_KEY, CID_FaceInfo, cid_font_name, 0),
    CID_FIELD("CIDFontVersion", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, cid_version, 4),
    CID_FIELD("CIDFontType", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, cid_font_type, 4),
    CID_FIELD("Registry", PS_LOC_CID_INFO, PS_FIELD_STRING, CID_FaceInfo, registry, 0),
    CID_FIELD("Ordering", PS_LOC_CID_INFO, PS_FIELD_STRING, CID_FaceInfo, ordering, 0),
    CID_FIELD("Supplement", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, supplement, 4),
    CID_FIELD("UIDBase", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, uid_base, 4),
    CID_FIELD("CIDMapOffset", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, cidmap_offset, 4),
    CID_FIELD("FDBytes", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, fd_bytes, 4),
    CID_FIELD("GDBytes", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, gd_bytes, 4),
    CID_FIELD("CIDCount", PS_LOC_CID_INFO, PS_FIELD_INTEGER, CID_FaceInfo, cid_count, 4),
    CID_FIELD("version", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, version, 0),
    CID_FIELD("Notice", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, notice, 0),
    CID_FIELD("FullName", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, full_name, 0),
    CID_FIELD("FamilyName", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, family_name, 0),
    CID_FIELD("Weight", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, weight, 0),
    CID_FIELD("ItalicAngle", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, italic_angle, 4),
    CID_FIELD("isFixedPitch", PS_LOC_FONT_INFO, PS_FIELD_BOOL, PsFontInfo, is_fixed_pitch, 1),
    CID_FIELD("UnderlinePosition", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, underline_position, 2),
    CID_FIELD("UnderlineThickness", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, underline_thickness, 2),
    CID_FIELD("FSType", PS_LOC_FONT_EXTRA, PS_FIELD_INTEGER, PsFontExtra, fs_type, 2),
    CID_FIELD("PaintType", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, CID_FaceDict, paint_type, 1),
    CID_FIELD("FontType", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, CID_FaceDict, font_type, 1),
    CID_FIELD("SubrMapOffset", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, CID_FaceDict, subrmap_offset, 4),
    CID_FIELD("SDBytes", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, CID_FaceDict, sd_bytes, 4),
    CID_FIELD("SubrCount", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, CID_FaceDict, num_subrs, 4),
    CID_FIELD("lenBuildCharArray", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, CID_FaceDict, len_buildchar, 4),
    CID_FIELD("ForceBoldThreshold", PS_LOC_FONT_DICT, PS_FIELD_FIXED, CID_FaceDict, forcebold_threshold, 4),
    CID_FIELD("StrokeWidth", PS_LOC_FONT_DICT, PS_FIELD_FIXED, CID_FaceDict, stroke_width, 4),
    CID_FIELD("UniqueID", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, unique_id, 4),
    CID_FIELD("lenIV", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, lenIV, 4),
    CID_FIELD("LanguageGroup", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, language_group, 4),
    CID_FIELD("password", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, password, 4),
    CID_FIELD("BlueShift", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, blue_shift, 4),
    CID_FIELD("BlueFuzz", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, blue_fuzz, 4),
    CID_FIELD("BlueScale", PS_LOC_PRIVATE, PS_FIELD_FIXED_1000, PsPrivate, blue_scale, 4),
    CID_ARRAY("BlueValues", blue_values, 14, offsetof(PsPrivate, num_blue_values)),
    CID_ARRAY("OtherBlues", other_blues, 10, offsetof(PsPrivate, num_other_blues)),
    CID_ARRAY("FamilyBlues", family_blues, 14, offsetof(PsPrivate, num_family_blues)),
    CID_ARRAY("FamilyOtherBlues", family_other_blues, 10, offsetof(PsPrivate, num_family_other_blues)),
    CID_ARRAY("StdHW", standard_width, 1, 0),
    CID_ARRAY("StdVW", standard_height, 1, 0),
    CID_ARRAY("MinFeature", min_feature, 2, 0),
    CID_ARRAY("StemSnapH", snap_widths, 12, offsetof(PsPrivate, num_snap_widths)),
    CID_ARRAY("StemSnapV", snap_heights, 12, offsetof(PsPrivate, num_snap_heights)),
    CID_FIELD("ForceBold", PS_LOC_PRIVATE, PS_FIELD_BOOL, PsPrivate, force_bold, 1),
    CID_FIELD("FontBBox", PS_LOC_BBOX, PS_FIELD_BBOX, GY_BBox, xMin, 0),
    CID_CALLBACK("FDArray", parse_fd_array),
    CID_CALLBACK("FontMatrix", parse_font_matrix),
    CID_CALLBACK("ExpansionFactor", parse_expansion_factor),
    {nullptr, PS_LOC_CID_INFO, PS_FIELD_NONE, nullptr, 0, 0, 0, 0, 0},
};

// Picks the structure the field's offset refers to and lets the shared reader store the value
// there. Dictionary and private keywords need an open font dictionary, and one appearing before
// the first is a syntax error.
GY_Error load_keyword(CID_Loader *loader, const PS_Field *field) {
  CID_Face *face = loader->face;
  void *object = nullptr;
  switch (field->location) {
    case PS_LOC_CID_INFO: object = &face->cid; break;
    case PS_LOC_FONT_INFO: object = &face->cid.font_info; break;
    case PS_LOC_FONT_EXTRA: object = &face->font_extra; break;
    case PS_LOC_BBOX: object = &face->cid.font_bbox; break;
    default:
      // Callbacks are exempt because they find their target through the loader, and FDArray has to
      // run before any dictionary exists.
      if (field->type != PS_FIELD_CALLBACK) {
        CID_FaceDict *dict = current_dict(loader);
        if (!dict) return GY_Err_Syntax_Error;
        object = field->location == PS_LOC_PRIVATE ? static_cast<void *>(&dict->private_dict) : dict;
      }
      break;
  }
  void *objects[1] = {object};
  return ps_run_keyword(&loader->root, field, face, objects, 0);
}

// Steps through the text token by token and acts on names found in the keyword table. The value of
// an unknown name is passed over as ordinary tokens. The cursor must be at the start of the text,
// where cid_face_open leaves it.
GY_Error parse_dict(CID_Loader *loader) {
  PS_Parser *parser = &loader->root;
  const uint8_t *limit = parser->limit;
  while (parser->cursor < limit) {
    // Remembered before the skip, because the skip passes over comments too and the dictionary
    // comments have to be searched for in that stretch.
    const uint8_t *before = parser->cursor;
    ps_parser_skip_spaces(parser);
    // The comments just passed may open font dictionaries.
    if (loader->face->cid.num_dicts > 0)
      for (const uint8_t *p = before; parser->cursor - p >= kBeginFontDictLength; ++p)
        if (*p == '%' && std::memcmp(p, kBeginFontDict, kBeginFontDictLength) == 0) ++loader->num_dict;
    if (parser->cursor >= limit) break;
    const uint8_t *cur = parser->cursor;
    ps_parser_skip_PS_token(parser);
    if (parser->error) return parser->error;
    // Names alone can be keywords. At least 3 bytes must be left, enough for the slash, a letter
    // and something after it.
    if (*cur != '/' || limit - cur < 3) continue;
    const uint8_t *name = cur + 1;
    long length = parser->cursor - name;
    // A name that reaches the end of the text has no value to read, and longer names than the
    // limit are not looked up.
    if (length <= 0 || length > kMaxKeywordLength || parser->cursor >= limit) continue;
    if (const PS_Field *field = ps_find_field(cid_field_records, name, length))
      if (GY_Error error = load_keyword(loader, field)) return error;
  }
  return GY_Err_Ok;
}

// Finds the data mark at or after `from': the position after `StartData ' or `/sfnts '; error 2 when none.
GY_Error find_mark(GY_Stream *stream, unsigned long from, unsigned long *mark, bool *sfnts) {
  // kKeep is the length of "StartData " with its separator, the longer of the two marks. That many
  // bytes are carried into the next round, so a mark split between two reads is still found.
  constexpr unsigned long kPiece = 256, kKeep = 10;
  uint8_t buffer[kPiece + kKeep];
  unsigned long kept = 0, pos = from;  // buffer[0] is at stream position pos - kept
  GY_Error error;
  if ((error = GY_Stream_Seek(stream, from))) return error;
  for (;;) {
    unsigned long want = kPiece + kKeep - kept;
    unsigned long got = GY_Stream_TryRead(stream, buffer + kept, want);
    if (got == 0) return GY_Err_Unknown_File_Format;
    unsigned long have = kept + got;
    // The stream position of buffer[0]. Starting from 31, the first full read takes 266 bytes and
    // scans 256 positions; the last 10 move to the front and the next base is 287, so no position
    // is skipped.
    unsigned long base = pos - kept;
    pos += got;
    bool last = pos >= stream->size;
    // The tail is left for the next round, where more bytes follow it. On the last piece nothing
    // follows, so all of it is scanned.
    unsigned long scan = last ? have : have - kKeep;
    for (unsigned long p = 0; p < scan; ++p) {
      if (buffer[p] == 'S' && have - p >= 10 && std::memcmp(buffer + p, "StartData", 9) == 0) {
        *mark = base + p + 10;
        *sfnts = false;
        return GY_Err_Ok;
      }
      if (buffer[p] == '/' && have - p >= 7 && std::memcmp(buffer + p, "/sfnts", 6) == 0) {
        *mark = base + p + 7;
        *sfnts = true;
        return GY_Err_Ok;
      }
    }
    if (last) return GY_Err_Unknown_File_Format;
    // Moves the unscanned tail to the front of the buffer, where the next read continues right
    // behind it.
    std::memmove(buffer, buffer + have - kKeep, kKeep);
    kept = kKeep;
  }
}

// The test on start covers the zeroed tokens confirm_mark holds until it has walked two of them.
bool starts_with(const PS_Token &token, const char *word) {
  size_t n = std::strlen(word);
  return token.start && static_cast<size_t>(token.limit - token.start) >= n && std::memcmp(token.start, word, n) == 0;
}

// Demands equal length as well, so "StartDataX" is not taken for "StartData".
bool is_token(const PS_Token &token, const char *word) {
  return starts_with(token, word) && static_cast<size_t>(token.limit - token.start) == std::strlen(word);
}

// Walks the text's tokens: 0 with the binary length when StartData is reached, 2 for the /sfnts layout,
// -1 when neither is.
int confirm_mark(CID_Loader *loader, GY_Error *error) {
  // Works on a copy, which leaves the loader's own cursor at the start of the text for parse_dict.
  // The walk is needed because find_mark compares bare bytes and may stop at the word inside a
  // comment or a string, which is not a token of its own.
  PS_Parser walk = loader->root;
  walk.cursor = walk.base;
  // The two tokens before the current one, the older first. In "(Hex) 1234 StartData" they are
  // "(Hex)" and "1234".
  PS_Token previous[2] = {};
  *error = GY_Err_Ok;
  while (walk.cursor < walk.limit) {
    PS_Token token;
    ps_parser_skip_spaces(&walk);
    if (walk.cursor >= walk.limit) break;
    token.start = walk.cursor;
    ps_parser_skip_PS_token(&walk);
    if (walk.error) {
      *error = walk.error;
      return -1;
    }
    token.limit = walk.cursor;
    if (is_token(token, "StartData")) {
      // Any other word in that place leaves binary_length at 0, which cid_face_open takes to mean
      // binary data.
      if (starts_with(previous[0], "(Hex)")) {
        const uint8_t *cur = previous[1].start;
        loader->binary_length = PS_Conv_Strtol(&cur, previous[1].limit, 10);
        if (loader->binary_length <= 0) *error = GY_Err_Invalid_File_Format;
      }
      return 0;
    }
    if (is_token(token, "/sfnts")) return 2;
    previous[0] = previous[1];
    previous[1] = token;
  }
  return -1;
}

int hex_nibble(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns hexadecimal text from start onwards into length bytes owned by the face. White space is
// ignored, and input that ends or closes with '>' before length bytes are filled is a syntax
// error.
GY_Error read_hex_data(CID_Face *face, GY_Stream *stream, unsigned long start, long length) {
  // Two digits make a byte, so with 100 bytes left in the stream no more than 51 can be asked for.
  // Checking first keeps a false length from causing a huge allocation.
  if (static_cast<unsigned long>(length) > (stream->size - start) / 2 + 1) return GY_Err_Invalid_File_Format;
  GY_Error error;
  face->binary_data = static_cast<uint8_t *>(gy_mem_qalloc(face->root.memory, length, &error));
  if (error) return error;
  if ((error = GY_Stream_Seek(stream, start))) return error;
  long filled = 0;
  // The first digit of a pair, or -1 when none is waiting. It is kept outside the loop because a
  // pair may be split between two pieces.
  int high = -1;
  uint8_t piece[256];
  while (filled < length) {
    unsigned long got = GY_Stream_TryRead(stream, piece, sizeof piece);
    if (got == 0) return GY_Err_Syntax_Error;
    for (unsigned long i = 0; i < got && filled < length; ++i) {
      uint8_t c = piece[i];
      if (ps_is_space(c)) continue;
      // The closing '>' counts as a digit 0, which completes an odd last digit: "A>" gives 0xA0.
      int v = c == '>' ? 0 : hex_nibble(c);
      if (v < 0) return GY_Err_Syntax_Error;
      if (high < 0) {
        high = v;
      } else {
        // For "4A" high is 4 and v is 10, giving 0x4A.
        face->binary_data[filled++] = static_cast<uint8_t>(high << 4 | v);
        high = -1;
      }
      if (c == '>') {
        if (high >= 0) face->binary_data[filled++] = static_cast<uint8_t>(high << 4);
        if (filled < length) return GY_Err_Syntax_Error;
      }
    }
  }
  return GY_Err_Ok;
}

// Big-endian. The callers' limit of 4 bytes keeps the value within 32 bits.
uint32_t read_offset(const uint8_t *p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Needs num_dicts to be intact, so it must run before the CID information is cleared. Entries not
// filled yet must hold null.
void free_subrs(CID_Face *face) {
  GY_Memory *memory = face->root.memory;
  if (!face->subrs) return;
  for (int32_t n = 0; n < face->cid.num_dicts; ++n) {
    CID_Subrs &subrs = face->subrs[n];
    // code[0] is the start of the one block holding all of the dictionary's subroutines. The other
    // pointers lead into it and are not freed themselves.
    if (subrs.code) gy_mem_free(memory, subrs.code[0]);
    gy_mem_free(memory, subrs.code);
  }
  gy_mem_free(memory, face->subrs);
  // Lets a later call return at once: read_subrs cleans up through this function on failure, and
  // cid_face_release calls it again.
  face->subrs = nullptr;
}

// For each dictionary it reads the offset map, checks it, loads the subroutines as one block,
// points code[i] at their starts and decrypts them in place. The offsets array is shared by all
// dictionaries and freed at the end; any error drops every dictionary's subroutines.
GY_Error read_subrs(CID_Face *face) {
  CID_FaceInfo &cid = face->cid;
  GY_Memory *memory = face->root.memory;
  GY_Stream *stream = face->cid_stream;
  GY_Error error;
  face->subrs = gy_new_array<CID_Subrs>(memory, cid.num_dicts, &error);
  if (error) return error;
  uint32_t *offsets = nullptr;
  long max_offsets = 0;
  for (int32_t n = 0; n < cid.num_dicts && !error; ++n) {
    CID_FaceDict &dict = cid.font_dicts[n];
    CID_Subrs &subrs = face->subrs[n];
    if (dict.num_subrs == 0) continue;
    int32_t sd = dict.sd_bytes;
    // One offset more than there are subroutines, the last marking the end. Computed in 64 bits so
    // that a large count cannot wrap and pass the test below.
    uint64_t map_size = (uint64_t(dict.num_subrs) + 1) * uint64_t(sd);
    if (sd < 1 || sd > kMaxMapBytes || cid.data_offset + uint64_t(dict.subrmap_offset) + map_size > stream->size) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    long count = long(dict.num_subrs) + 1;
    if (count > max_offsets) {
      // Rounded up to a multiple of 4, so 10 offsets allocate 12.
      long grown = (count + 3) & ~3L;
      // Kept apart from offsets until the call has succeeded, so the old array can still be freed
      // after a failure.
      uint32_t *larger = gy_renew_array(memory, offsets, max_offsets, grown, &error);
      if (error) break;
      offsets = larger;
      max_offsets = grown;
    }
    const uint8_t *map;
    if ((error = GY_Stream_Seek(stream, cid.data_offset + dict.subrmap_offset)) ||
        (error = GY_Stream_ExtractFrame(stream, static_cast<unsigned long>(map_size), &map)))
      break;
    for (long i = 0; i < count; ++i) offsets[i] = read_offset(map + i * sd, sd);
    // Released before the offsets are checked, so none of the exits below has to do it.
    GY_Stream_ReleaseFrame(stream, &map);
    // Offsets must grow and stay inside the data, so that nothing is read or decrypted outside the block.
    for (long i = 1; i < count && !error; ++i)
      if (offsets[i] < offsets[i - 1]) error = GY_Err_Invalid_File_Format;
    if (error) break;
    // Cannot be negative now that the offsets are known not to fall. Checking the end of this
    // block therefore covers every subroutine in it.
    uint64_t block_size = uint64_t(offsets[count - 1]) - offsets[0];
    if (cid.data_offset + uint64_t(offsets[0]) + block_size > stream->size) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    subrs.code = gy_new_array<uint8_t *>(memory, count, &error);
    if (error) break;
    // An empty block still asks for 1 byte, so code[0] points at real memory.
    auto *block = static_cast<uint8_t *>(gy_mem_qalloc(memory, block_size ? long(block_size) : 1, &error));
    if (error) break;
    subrs.code[0] = block;
    if ((error = GY_Stream_ReadAt(stream, cid.data_offset + offsets[0], block, static_cast<unsigned long>(block_size))))
      break;
    // Offsets 100, 104 and 110 give block, block + 4 and block + 10. The last pointer is the end
    // of the block and supplies the length of the final subroutine.
    for (long i = 1; i < count; ++i) subrs.code[i] = block + (offsets[i] - offsets[0]);
    subrs.num_subrs = dict.num_subrs;
    // Decryption restarts from the seed for each subroutine. The leading lenIV bytes remain in
    // place, and cid_load_glyph passes lenIV to the decoder along with the pointers. A negative
    // lenIV means plain data.
    if (dict.private_dict.lenIV >= 0)
      for (uint32_t i = 0; i < dict.num_subrs; ++i)
        t1_decrypt(subrs.code[i], static_cast<unsigned long>(subrs.code[i + 1] - subrs.code[i]), kCharstringSeed);
  }
  gy_mem_free(memory, offsets);
  if (error) free_subrs(face);
  return error;
}

}  // namespace

extern "C" {

// Expects the stream at the start of the resource. Header, data mark, keywords, data stream and
// subroutines follow in that order, as each step relies on the one before. After an error,
// whatever was allocated stays on the face for cid_face_release.
GY_Error cid_face_open(CID_Face *face, int32_t face_index) {
  GY_Stream *stream = face->root.stream;
  GY_Memory *memory = face->root.memory;
  CID_Loader loader;
  std::memset(&loader, 0, sizeof loader);
  loader.face = face;
  loader.num_dict = -1;
  ps_parser_init(&loader.root, nullptr, nullptr, memory);

  unsigned long start = GY_Stream_Pos(stream);
  uint8_t header[kHeaderLength];
  // A failed read counts as an unknown format too, which covers files shorter than the header.
  if (GY_Stream_Read(stream, header, kHeaderLength) || std::memcmp(header, kHeader, kHeaderLength) != 0)
    return GY_Err_Unknown_File_Format;

  GY_Error error;
  const uint8_t *text = nullptr;
  unsigned long search = start + kHeaderLength, mark = 0;
  for (;;) {
    bool sfnts;
    if ((error = find_mark(stream, search, &mark, &sfnts))) return error;
    // find_mark has moved the stream, so it goes back to the start before the text up to and
    // including the mark is mapped.
    if ((error = GY_Stream_Seek(stream, start)) || (error = GY_Stream_ExtractFrame(stream, mark - start, &text)))
      return error;
    ps_parser_init(&loader.root, text, text + (mark - start), memory);
    int found = confirm_mark(&loader, &error);
    if (error) break;
    if (found == 2) {
      error = GY_Err_Unknown_File_Format;
      break;
    }
    if (found == 0) break;
    // The mark was not a token of its own. The frame is given back and the search goes on behind
    // it; the next round maps the text from the start again.
    GY_Stream_ReleaseFrame(stream, &text);
    search = mark;
  }
  if (!error) error = parse_dict(&loader);
  CID_FaceInfo &cid = face->cid;
  if (!error && face_index >= 0) {
    // The CIDMap and the data must lie in the stream before anything is read from them.
    uint64_t entry = uint64_t(cid.fd_bytes) + uint64_t(cid.gd_bytes);
    // FDBytes may be 0, which selects dictionary 0 for all glyphs, but GDBytes needs at least 1.
    // The upper limits also keep two entries within the 16-byte buffer of cid_load_glyph.
    if (cid.fd_bytes < 0 || cid.gd_bytes < 1 || cid.fd_bytes > kMaxMapBytes || cid.gd_bytes > kMaxMapBytes)
      error = GY_Err_Invalid_File_Format;
    if (!error && loader.binary_length) {
      error = read_hex_data(face, stream, mark, loader.binary_length);
      if (!error) {
        face->cid_stream = static_cast<GY_Stream *>(gy_mem_alloc(memory, sizeof(GY_Stream), &error));
        if (!error)
          GY_Stream_OpenMemory(face->cid_stream, face->binary_data, static_cast<unsigned long>(loader.binary_length));
        // The converted data is a stream of its own that begins with the data section, so offsets
        // count from 0. Binary data stays in the file, and its offsets count from the mark.
        cid.data_offset = 0;
      }
    } else if (!error) {
      face->cid_stream = static_cast<GY_Stream *>(gy_mem_alloc(memory, sizeof(GY_Stream), &error));
      // The stream record is copied so that both kinds of data leave a cid_stream that is freed in
      // the same way. Releasing it frees the record alone and does not close the font's stream.
      if (!error) *face->cid_stream = *stream;
      cid.data_offset = mark;
    }
    // One entry more than there are glyphs, because the end of the last glyph comes from the entry
    // after it. With 100 CIDs and 4-byte entries the map needs 404 bytes.
    if (!error &&
        cid.data_offset + uint64_t(cid.cidmap_offset) + (uint64_t(cid.cid_count) + 1) * entry > face->cid_stream->size)
      error = GY_Err_Invalid_File_Format;
    if (!error) error = read_subrs(face);
  }
  // Held until here because the parser reads directly from this frame. The exits that break out of
  // the loop come through here as well.
  GY_Stream_ReleaseFrame(stream, &text);
  return error;
}

void cid_face_release(CID_Face *face) {
  GY_Memory *memory = face->root.memory;
  // First, as it counts by num_dicts, which the reset of the CID information below sets to 0.
  free_subrs(face);
  CID_FaceInfo &cid = face->cid;
  PsFontInfo &info = cid.font_info;
  for (char *text : {info.version, info.notice, info.full_name, info.family_name, info.weight})
    gy_mem_free(memory, text);
  gy_mem_free(memory, cid.font_dicts);
  gy_mem_free(memory, cid.cid_font_name);
  gy_mem_free(memory, cid.registry);
  gy_mem_free(memory, cid.ordering);
  gy_mem_free(memory, face->binary_data);
  gy_mem_free(memory, face->cid_stream);
  gy_mem_free(memory, face->charstring_buffer);
  face->charstring_buffer = nullptr;
  face->charstring_capacity = 0;
  // Clears the pointers just freed together with the counts, so nothing on the face refers to
  // released memory.
  cid = CID_FaceInfo{};
  face->binary_data = nullptr;
  face->cid_stream = nullptr;
}

}  // extern "C"
