// The AFM parser. The text is read in lines and columns; keys are matched by prefix against the AFM
// keywords, so an abbreviated key stands for the first keyword it begins. Counts in the file size the
// kerning arrays only after the remaining text is known to hold that many lines.
#include <algorithm>
#include <cstring>

#include "afm.h"

namespace {

// The keywords in byte order; a token is its position, AFM_TOKEN_UNKNOWN when none matches.
constexpr const char *kKeys[] = {
    "Ascender",
    "AxisLabel",
    "AxisType",
    "B",
    "BlendAxisTypes",
    "BlendDesignMap",
    "BlendDesignPositions",
    "C",
    "CC",
    "CH",
    "CapHeight",
    "CharWidth",
    "CharacterSet",
    "Characters",
    "Descender",
    "EncodingScheme",
    "EndAxis",
    "EndCharMetrics",
    "EndComposites",
    "EndDirection",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "EscChar",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsBaseFont",
    "IsCIDFont",
    "IsFixedPitch",
    "IsFixedV",
    "ItalicAngle",
    "KP",
    "KPH",
    "KPX",
    "KPY",
    "L",
    "MappingScheme",
    "MetricsSets",
    "N",
    "Notice",
    "PCC",
    "StartAxis",
    "StartCharMetrics",
    "StartComposites",
    "StartDirection",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartKernPairs0",
    "StartKernPairs1",
    "StartTrackKern",
    "StdHW",
    "StdVW",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "VV",
    "VVector",
    "Version",
    "W",
    "W0",
    "W0X",
    "W0Y",
    "W1",
    "W1X",
    "W1Y",
    "WX",
    "WY",
    "Weight",
    "WeightVector",
    "XHeight",
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
// The token values below are positions written by hand, so adding or removing a keyword shifts
// those after it; this stops the build until the enum is looked at again.
static_assert(kKeyCount == 74);

// Only keywords the parser acts on have a name. Enumerators without a value continue from the one
// above: ENDFONTMETRICS is 20, so ENDKERNDATA is 21, the index of "EndKernData" in kKeys. UNKNOWN
// lies outside the table's 0 to 73.
enum AfmToken : int {
  AFM_TOKEN_ASCENDER = 0,
  AFM_TOKEN_DESCENDER = 14,
  AFM_TOKEN_ENDCHARMETRICS = 17,
  AFM_TOKEN_ENDFONTMETRICS = 20,
  AFM_TOKEN_ENDKERNDATA,
  AFM_TOKEN_ENDKERNPAIRS,
  AFM_TOKEN_ENDTRACKKERN,
  AFM_TOKEN_FONTBBOX = 26,
  AFM_TOKEN_ISCIDFONT = 30,
  AFM_TOKEN_KP = 34,
  AFM_TOKEN_KPH,
  AFM_TOKEN_KPX,
  AFM_TOKEN_KPY,
  AFM_TOKEN_METRICSSETS = 40,
  AFM_TOKEN_STARTCHARMETRICS = 45,
  AFM_TOKEN_STARTKERNDATA = 49,
  AFM_TOKEN_STARTKERNPAIRS,
  AFM_TOKEN_STARTKERNPAIRS0,
  AFM_TOKEN_STARTKERNPAIRS1,
  AFM_TOKEN_STARTTRACKKERN,
  AFM_TOKEN_TRACKKERN = 56,
  AFM_TOKEN_UNKNOWN = 75,
};

// The shortest lines a count can stand for ("KP a b 0", "TrackKern 0 0 0 0 0").
constexpr long kShortestPairLine = 8, kShortestTrackLine = 19;

enum AfmValueType {
  AFM_VALUE_STRING,
  AFM_VALUE_NAME,
  AFM_VALUE_FIXED,
  AFM_VALUE_INTEGER,
  AFM_VALUE_BOOL,
  AFM_VALUE_INDEX
};
constexpr int kMaxValues = 5;

// The caller sets type before read_vals, which then fills the matching union member; the other
// members must not be read.
struct AfmValue {
  AfmValueType type;
  union {
    char *s;
    GY_Fixed f;
    int32_t i;
    bool b;
    uint32_t index;
  } u;
};

// Ctrl-Z ends the text as the limit does, even when more bytes follow it.
constexpr uint8_t kCtrlZ = 0x1A;
bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool is_line_end(uint8_t c) { return c == '\r' || c == '\n'; }

// The status a separator at p sets; p may be the limit.
AFM_Stream_Status separator_status(const AFM_Stream *s, const uint8_t *p) {
  // The limit is tested first, so the byte at p is read only when it exists.
  if (p >= s->limit || *p == kCtrlZ) return AFM_STREAM_EOF;
  if (is_line_end(*p)) return AFM_STREAM_EOL;
  if (*p == ';') return AFM_STREAM_EOC;
  return AFM_STREAM_NORMAL;
}

// Skips blanks; false (and the status) at a line end, column end or the end of the file.
bool skip_blanks(AFM_Stream *s, bool column_ends) {
  while (s->cursor < s->limit && is_blank(*s->cursor)) ++s->cursor;
  AFM_Stream_Status status = separator_status(s, s->cursor);
  // With column_ends false a semicolon counts as ordinary text, and the cursor stays on it.
  if (status == AFM_STREAM_NORMAL || (status == AFM_STREAM_EOC && !column_ends)) return true;
  s->status = status;
  // A separator is stepped over once its status is recorded. At the end of the file the cursor
  // stays put, so later reads meet the same end again.
  if (status != AFM_STREAM_EOF) ++s->cursor;
  return false;
}

// Returns the next word of the current column, or null when the column, line or file has no more.
// The pointer leads into the text itself, with no terminating zero, and the length is at least 1.
// The ordered status tests count on NORMAL, EOC, EOL and EOF rising in that order.
const uint8_t *read_one(AFM_Stream *s, unsigned long *length) {
  if (s->status >= AFM_STREAM_EOC || !skip_blanks(s, true)) return nullptr;
  const uint8_t *start = s->cursor;
  while (s->cursor < s->limit && !is_blank(*s->cursor) && separator_status(s, s->cursor) == AFM_STREAM_NORMAL)
    ++s->cursor;
  *length = static_cast<unsigned long>(s->cursor - start);
  // The separator after the word decides whether another read may follow: in "KP a b 5" the blank
  // after b leaves NORMAL, while the line end after 5 sets EOL and makes the next read_one return
  // null.
  s->status = separator_status(s, s->cursor);
  if (s->status != AFM_STREAM_EOF) ++s->cursor;
  return start;
}

const uint8_t *read_string(AFM_Stream *s, unsigned long *length) {
  if (s->status >= AFM_STREAM_EOL || !skip_blanks(s, false)) return nullptr;
  const uint8_t *start = s->cursor;
  while (s->cursor < s->limit && *s->cursor != kCtrlZ && !is_line_end(*s->cursor)) ++s->cursor;
  *length = static_cast<unsigned long>(s->cursor - start);
  s->status = separator_status(s, s->cursor);
  if (s->status != AFM_STREAM_EOF) ++s->cursor;
  return start;
}

// Moves to the next line that has a word and returns that word, or null at the end of the file.
// What the previous reader left of its line is dropped first, so callers need not consume every
// value.
const uint8_t *next_key(AFM_Stream *s, unsigned long *length) {
  for (;;) {
    // At EOL the cursor is already on a new line, and skipping here would lose that line.
    if (s->status < AFM_STREAM_EOL) {
      while (s->cursor < s->limit && *s->cursor != kCtrlZ && !is_line_end(*s->cursor)) ++s->cursor;
      s->status = separator_status(s, s->cursor);
      if (s->status != AFM_STREAM_EOF) ++s->cursor;
    }
    if (s->status == AFM_STREAM_EOF) return nullptr;
    // Without this reset read_one would refuse to read, as the status still tells of the line
    // before.
    s->status = AFM_STREAM_NORMAL;
    if (const uint8_t *key = read_one(s, length)) return key;
    // No key but no end either: the line was blank, as is the one between the \r and \n of a CRLF
    // ending, or it began with a semicolon. The loop goes on to the next.
    if (s->status == AFM_STREAM_EOF) return nullptr;
  }
}

// The key must not be empty, as its first byte picks the group of keywords to search. "EndKern"
// gives EndKernData, the first keyword it begins, while "KPXY" is longer than each K keyword and
// gives UNKNOWN.
int tokenize(const uint8_t *key, unsigned long length) {
  int n = 0;
  while (n < kKeyCount && static_cast<uint8_t>(kKeys[n][0]) != key[0]) ++n;
  for (; n < kKeyCount && static_cast<uint8_t>(kKeys[n][0]) == key[0]; ++n)
    if (std::strlen(kKeys[n]) >= length && std::memcmp(kKeys[n], key, length) == 0) return n;
  return AFM_TOKEN_UNKNOWN;
}

// Fills vals in order, each by its preset type, and returns how many were read. It stops at the
// end of the column or line, so a short line gives a smaller count and never takes values from the
// next one; entries past the count stay unset.
int read_vals(AFM_Parser *parser, AfmValue *vals, int n) {
  if (n <= 0 || n > kMaxValues) return 0;
  AFM_Stream *s = parser->stream;
  int read = 0;
  for (; read < n; ++read) {
    AfmValue &v = vals[read];
    unsigned long length;
    const uint8_t *p = v.type == AFM_VALUE_STRING ? read_string(s, &length) : read_one(s, &length);
    if (!p) break;
    const uint8_t *end = p + length;
    switch (v.type) {
      case AFM_VALUE_STRING:
      case AFM_VALUE_NAME: {
        GY_Error error = GY_Err_Ok;
        char *copy = gy_new_array<char>(parser->memory, static_cast<long>(length) + 1, &error);
        if (!error) {
          std::memcpy(copy, p, length);
          copy[length] = 0;
          v.u.s = copy;
        }
        break;
      }
      case AFM_VALUE_FIXED: v.u.f = PS_Conv_ToFixed(&p, end, 0); break;
      case AFM_VALUE_INTEGER: v.u.i = PS_Conv_ToInt(&p, end); break;
      // Only the exact word "true" counts; any other word reads as false.
      case AFM_VALUE_BOOL: v.u.b = length == 4 && std::memcmp(p, "true", 4) == 0; break;
      case AFM_VALUE_INDEX:
        // Without a lookup callback each name becomes index 0.
        v.u.index = parser->get_index ? parser->get_index(reinterpret_cast<const char *>(p), length, parser->user_data)
                                      : 0;
        break;
    }
  }
  return read;
}

// Fails when the line holds no further word, so a section keyword without its count is a syntax
// error.
GY_Error read_int(AFM_Parser *parser, int32_t *value) {
  AfmValue v{AFM_VALUE_INTEGER, {}};
  if (read_vals(parser, &v, 1) != 1) return GY_Err_Syntax_Error;
  *value = v.u.i;
  return GY_Err_Ok;
}

// A section count, bounded by the lines the rest of the text can hold, and its array.
template <class T>
GY_Error start_section(AFM_Parser *parser, long shortest_line, T **array, uint32_t *count, uint32_t *stored) {
  int32_t n;
  if (read_int(parser, &n) || n < 0) return GY_Err_Syntax_Error;
  const AFM_Stream *s = parser->stream;
  // The count comes from the file, so it is checked before it sizes an allocation. Each line takes
  // its shortest length plus a line end, the last may lack the end, and one extra is tolerated:
  // with 26 bytes left and pairs of at least 8, 27 / 9 + 1 allows up to 4.
  if (n > (s->limit - s->cursor + 1) / (shortest_line + 1) + 1) return GY_Err_Syntax_Error;
  // A repeated section replaces the one before.
  gy_mem_free(parser->memory, *array);
  *array = nullptr;
  *stored = 0;
  *count = static_cast<uint32_t>(n);
  // An empty section keeps a null array and a capacity of 0, so a first entry line in it is
  // refused.
  if (n == 0) return GY_Err_Ok;
  GY_Error error = GY_Err_Ok;
  *array = gy_new_array<T>(parser->memory, n, &error);
  return error;
}

// Reads entries up to an end keyword. NumTrackKern stays 0 until then and is set to the entries
// found, which may be fewer than declared; more than declared is an error.
GY_Error parse_track_kern(AFM_Parser *parser) {
  AFM_FontInfo *fi = parser->FontInfo;
  uint32_t capacity;
  if (GY_Error error = start_section(parser, kShortestTrackLine, &fi->TrackKerns, &capacity, &fi->NumTrackKern))
    return error;
  uint32_t n = 0;
  unsigned long length;
  while (const uint8_t *key = next_key(parser->stream, &length)) {
    switch (tokenize(key, length)) {
      case AFM_TOKEN_TRACKKERN: {
        // The declared count sized the array, so this test keeps the write below inside it.
        if (n >= capacity) return GY_Err_Syntax_Error;
        AfmValue v[5] = {{AFM_VALUE_INTEGER, {}},
                         {AFM_VALUE_FIXED, {}},
                         {AFM_VALUE_FIXED, {}},
                         {AFM_VALUE_FIXED, {}},
                         {AFM_VALUE_FIXED, {}}};
        if (read_vals(parser, v, 5) != 5) return GY_Err_Syntax_Error;
        AFM_TrackKern &tk = fi->TrackKerns[n++];
        tk.degree = v[0].u.i;
        tk.min_ptsize = v[1].u.f;
        tk.min_kern = v[2].u.f;
        tk.max_ptsize = v[3].u.f;
        tk.max_kern = v[4].u.f;
        // A negative degree stands for tighter setting, so a positive minimum kern is negated:
        // degree -1 with 0.5 becomes -0.5. The maximum kern is kept as read.
        if (tk.degree < 0 && tk.min_kern > 0) tk.min_kern = -tk.min_kern;
        break;
      }
      case AFM_TOKEN_ENDTRACKKERN:
      case AFM_TOKEN_ENDKERNDATA:
      case AFM_TOKEN_ENDFONTMETRICS: fi->NumTrackKern = n; return GY_Err_Ok;
      // Lines with unrecognised keys, such as "Comment", are skipped, but a known keyword that
      // does not belong in this section fails the parse.
      case AFM_TOKEN_UNKNOWN: break;
      default: return GY_Err_Syntax_Error;
    }
  }
  return GY_Err_Syntax_Error;
}

// Orders pairs by first index, then second, as long as both fit in 16 bits: (3, 5) gives 0x30005,
// which sorts before (4, 0) at 0x40000.
uint32_t pair_key(const AFM_KernPair &p) { return (p.index1 << 16) + p.index2; }

// Works like parse_track_kern, with the pairs sorted at the end. KPH is a known keyword without a
// case here, so it ends in a syntax error.
GY_Error parse_kern_pairs(AFM_Parser *parser) {
  AFM_FontInfo *fi = parser->FontInfo;
  uint32_t capacity;
  if (GY_Error error = start_section(parser, kShortestPairLine, &fi->KernPairs, &capacity, &fi->NumKernPair))
    return error;
  uint32_t n = 0;
  unsigned long length;
  while (const uint8_t *key = next_key(parser->stream, &length)) {
    int token = tokenize(key, length);
    switch (token) {
      case AFM_TOKEN_KP:
      case AFM_TOKEN_KPX:
      case AFM_TOKEN_KPY: {
        if (n >= capacity) return GY_Err_Syntax_Error;
        AfmValue v[4] = {
            {AFM_VALUE_INDEX, {}}, {AFM_VALUE_INDEX, {}}, {AFM_VALUE_INTEGER, {}}, {AFM_VALUE_INTEGER, {}}};
        // Asks for four values although only KP uses the fourth; three are enough for each form.
        int r = read_vals(parser, v, 4);
        if (r < 3) return GY_Err_Syntax_Error;
        AFM_KernPair &kp = fi->KernPairs[n++];
        kp.index1 = v[0].u.index;
        kp.index2 = v[1].u.index;
        // "KPX A V -30" gives x -30 and y 0, "KPY A V -30" gives x 0 and y -30, and "KP A V -30
        // 10" gives x -30 and y 10. Without a fourth value KP leaves y at 0, and v[3] is not
        // touched.
        kp.x = token == AFM_TOKEN_KPY ? 0 : v[2].u.i;
        kp.y = token == AFM_TOKEN_KPY ? v[2].u.i : token == AFM_TOKEN_KP && r == 4 ? v[3].u.i : 0;
        break;
      }
      case AFM_TOKEN_ENDKERNPAIRS:
      case AFM_TOKEN_ENDKERNDATA:
      case AFM_TOKEN_ENDFONTMETRICS:
        fi->NumKernPair = n;
        // Sorting waits until all pairs are in, and covers only the n filled entries, not the
        // whole capacity. Pairs with equal keys all stay, in no particular order among themselves.
        std::sort(fi->KernPairs, fi->KernPairs + n,
                  [](const AFM_KernPair &a, const AFM_KernPair &b) { return pair_key(a) < pair_key(b); });
        return GY_Err_Ok;
      case AFM_TOKEN_UNKNOWN: break;
      default: return GY_Err_Syntax_Error;
    }
  }
  return GY_Err_Syntax_Error;
}

// Hands each section to its own parser, which consumes lines through its end keyword before this
// loop goes on. Sections may come in either order, and a repeated one replaces the earlier result.
GY_Error parse_kern_data(AFM_Parser *parser) {
  unsigned long length;
  while (const uint8_t *key = next_key(parser->stream, &length)) {
    GY_Error error = GY_Err_Ok;
    switch (tokenize(key, length)) {
      case AFM_TOKEN_STARTTRACKKERN: error = parse_track_kern(parser); break;
      case AFM_TOKEN_STARTKERNPAIRS:
      case AFM_TOKEN_STARTKERNPAIRS0: error = parse_kern_pairs(parser); break;
      case AFM_TOKEN_ENDKERNDATA:
      case AFM_TOKEN_ENDFONTMETRICS: return GY_Err_Ok;
      case AFM_TOKEN_UNKNOWN: break;
      default: return GY_Err_Syntax_Error;
    }
    if (error) return error;
  }
  return GY_Err_Syntax_Error;
}

GY_Error skip_char_metrics(AFM_Parser *parser) {
  int32_t count;
  if (read_int(parser, &count)) return GY_Err_Syntax_Error;
  unsigned long length;
  // The counted lines are passed over without looking at their keys. The count needs no upper
  // bound, since running out of text ends the loop; a negative one skips nothing.
  for (int32_t i = 0; i < count; ++i)
    if (!next_key(parser->stream, &length)) return GY_Err_Syntax_Error;
  // Further lines are tolerated until an end keyword shows up.
  while (const uint8_t *key = next_key(parser->stream, &length)) {
    int token = tokenize(key, length);
    if (token == AFM_TOKEN_ENDCHARMETRICS || token == AFM_TOKEN_ENDFONTMETRICS) return GY_Err_Ok;
  }
  return GY_Err_Syntax_Error;
}

// Reads the global values and goes into the sections it knows; other keys are ignored here, unlike
// in the kerning sections, where a misplaced known keyword is an error.
GY_Error parse_body(AFM_Parser *parser) {
  AFM_FontInfo *fi = parser->FontInfo;
  unsigned long length;
  const uint8_t *key = next_key(parser->stream, &length);
  // The first key must be the full keyword, with no abbreviation accepted, since it is what
  // identifies the format.
  if (!key || length != 16 || std::memcmp(key, "StartFontMetrics", 16) != 0) return GY_Err_Unknown_File_Format;
  // The result when the text runs out or a global value is missing: an error until the character
  // metrics have been passed, success after that, with the values read so far kept.
  GY_Error pending = GY_Err_Syntax_Error;
  while ((key = next_key(parser->stream, &length))) {
    switch (tokenize(key, length)) {
      case AFM_TOKEN_METRICSSETS: {
        int32_t sets;
        if (read_int(parser, &sets)) return pending;
        // Value 1 means metrics for writing direction 1 only, which is not handled; 0 and 2 both
        // include direction 0.
        if (sets != 0 && sets != 2) return GY_Err_Unimplemented_Feature;
        break;
      }
      case AFM_TOKEN_ISCIDFONT: {
        AfmValue v{AFM_VALUE_BOOL, {}};
        if (read_vals(parser, &v, 1) != 1) return pending;
        fi->IsCIDFont = v.u.b;
        break;
      }
      case AFM_TOKEN_FONTBBOX: {
        AfmValue v[4] = {{AFM_VALUE_FIXED, {}}, {AFM_VALUE_FIXED, {}}, {AFM_VALUE_FIXED, {}}, {AFM_VALUE_FIXED, {}}};
        if (read_vals(parser, v, 4) != 4) return pending;
        // Copied only once all four are read, so a short line leaves the box unchanged.
        for (int i = 0; i < 4; ++i) fi->FontBBox[i] = v[i].u.f;
        break;
      }
      case AFM_TOKEN_ASCENDER:
      case AFM_TOKEN_DESCENDER: {
        AfmValue v{AFM_VALUE_FIXED, {}};
        if (read_vals(parser, &v, 1) != 1) return pending;
        (tokenize(key, length) == AFM_TOKEN_ASCENDER ? fi->Ascender : fi->Descender) = v.u.f;
        break;
      }
      case AFM_TOKEN_STARTCHARMETRICS:
        if (GY_Error error = skip_char_metrics(parser)) return error;
        pending = GY_Err_Ok;
        break;
      // The kerning result is final: nothing after the kerning data is read, so global values
      // placed there have no effect.
      case AFM_TOKEN_STARTKERNDATA: return parse_kern_data(parser);
      case AFM_TOKEN_ENDFONTMETRICS: return GY_Err_Ok;
      default: break;
    }
  }
  return pending;
}

}  // namespace

extern "C" {

// Prepares the parser without copying the text, which must stay in place until parsing is over.
// FontInfo is cleared here, so the caller sets it, and get_index if names are to be resolved,
// after this call and before afm_parser_parse.
GY_Error afm_parser_init(AFM_Parser *parser, GY_Memory *memory, const uint8_t *base, const uint8_t *limit) {
  GY_Error error = GY_Err_Ok;
  parser->memory = memory;
  parser->FontInfo = nullptr;
  parser->get_index = nullptr;
  parser->user_data = nullptr;
  parser->stream = gy_new_array<AFM_Stream>(memory, 1, &error);
  if (error) return error;
  *parser->stream = AFM_Stream{base, base, limit, AFM_STREAM_EOL};
  return GY_Err_Ok;
}

// Frees the stream only; the kerning arrays stay with the owner of FontInfo.
void afm_parser_done(AFM_Parser *parser) {
  gy_mem_free(parser->memory, parser->stream);
  parser->stream = nullptr;
}

// The kerning pointers in FontInfo must be null or come from the same allocator, as they are freed
// on failure and when a section starts.
GY_Error afm_parser_parse(AFM_Parser *parser) {
  AFM_FontInfo *fi = parser->FontInfo;
  if (!fi) return GY_Err_Invalid_Argument;
  GY_Error error = parse_body(parser);
  // A section may fail with its array allocated and partly filled, so both arrays are dropped and
  // the counts cleared. The bounding box, ascender and descender keep what was read before the
  // error.
  if (error) {
    gy_mem_free(parser->memory, fi->TrackKerns);
    gy_mem_free(parser->memory, fi->KernPairs);
    fi->TrackKerns = nullptr;
    fi->KernPairs = nullptr;
    fi->NumTrackKern = fi->NumKernPair = 0;
    fi->IsCIDFont = false;
  }
  return error;
}

const AFM_Parser_Funcs afm_parser_funcs = {afm_parser_init, afm_parser_done, afm_parser_parse};

}  // extern "C"
