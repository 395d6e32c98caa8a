// The fallback fonts: every glyph of a subset drawn from its outline path into Type 1 or Type 2 charstrings.
// The Type 1 form is wrapped in a whole font program (clear-text header, eexec-encrypted private part, the
// trailer of zeros); the Type 2 form is handed to the CFF writer as bare charstrings.
#include "type1_fallback.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output_stream.h"
#include "type1_program.h"

namespace {

// Each Type 1 charstring starts with this many filler bytes before encryption. The value has to
// agree with the "/lenIV 4" that write_private puts in the program, because a reader drops that
// many decoded bytes.
constexpr int kLenIV = 4;

// Room left in the header for the FontBBox numbers, which are known only once every glyph is drawn.
constexpr int kFontBBoxRoom = 50;
// The kind decides three things: how a large number is stored, how a glyph's charstring begins,
// and whether a sub-path is closed by a command.
enum class charstring_kind { type1 = 0, type2 = 1 };

// A metric or box value cut toward zero to a whole unit, held in the int range (a font may say anything).
int32_t whole_units(double v) {
  // Only NaN differs from itself. It is caught first, and the limits next, because converting a
  // NaN or an out-of-range double to an integer is undefined. In range, 512.7 gives 512 and -12.7
  // gives -12.
  if (!(v == v)) return 0;
  if (v <= INT32_MIN) return INT32_MIN;
  if (v >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The line, curve, move and endchar codes are the same in both formats, so the path callbacks need
// no separate versions. The closepath and escape codes are written for Type 1 only.
enum : uint8_t {
  kRLineTo = 5,
  kRRCurveTo = 8,
  kClosePath = 9,
  kEscape = 12,
  kEndChar = 14,
  kRMoveTo = 21,
  kSbw = 7,  // escaped
};

// One path element's charstring bytes; the longest, a curve, is six five-byte numbers and a command.
struct charstring_piece {
  uint8_t bytes[32];
  unsigned int length = 0;

  // The shortest form each format has; beyond +-1131 Type 1 takes a 32-bit integer, Type 2 a 16.16 value.
  void number(int64_t wide, charstring_kind kind) {
    // Held to 32 bits because the callers pass differences of 64-bit coordinates, which can be
    // wider than any number a charstring stores.
    int32_t value = wide < INT32_MIN ? INT32_MIN : wide > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wide);
    if (value >= -107 && value <= 107) {
      // One byte: -107 becomes 32 and 107 becomes 246, so the values below 32 stay free for
      // commands.
      put(value + 139);
    } else if (value >= 108 && value <= 1131) {
      // Two bytes: 500 leaves 392 after subtracting 108, which gives 248 and 136. A reader gets
      // back (248 - 247) * 256 + 136 + 108 = 500.
      put((value - 108) / 256 + 247);
      put((value - 108) % 256);
    } else if (value >= -1131 && value <= -108) {
      // The mirror of the positive form with its own range of first bytes: -500 gives 252 and 136.
      put((-value - 108) / 256 + 251);
      put((-value - 108) % 256);
    } else {
      // Shifting is done on the unsigned copy, so the bits of a negative number move predictably.
      // For Type 2 the integer goes into the upper half of the 16.16 value: 2000 is stored as 07
      // D0 00 00 after the 255, but as 00 00 07 D0 for Type 1.
      auto bits = static_cast<uint32_t>(value);
      if (kind == charstring_kind::type2) bits <<= 16;
      put(255);
      for (int shift = 24; shift >= 0; shift -= 8) put(static_cast<int>((bits >> shift) & 0xff));
    }
  }
  void command(uint8_t op) { put(op); }
  void escaped(uint8_t op) {
    put(kEscape);
    put(op);
  }
  canvas_status_t append_to(canvas_array_t *charstring) const {
    return _canvas_array_append_multiple(charstring, bytes, static_cast<int>(length));
  }

 private:
  // Nothing here checks the bound, so a piece must hold no more than one path element or one glyph
  // prologue. The curve takes at most 31 of the 32 bytes, and the four numbers of sbw with its
  // two-byte command at most 22.
  void put(int byte) { bytes[length++] = static_cast<uint8_t>(byte); }
};

// The state of one glyph's path walk. A move is written only when a segment follows it, so that the move
// the path makes after each close, and any run of moves, cost nothing.
struct charstring_path {
  canvas_array_t *charstring;
  // The point a charstring reader would have reached after the bytes written so far. Coordinates
  // are stored as differences from it, so it may change only together with what is written.
  int64_t current_x, current_y;  // wide, so that no difference of two points overflows
  charstring_kind kind;
  bool move_pending;
  int64_t move_x, move_y;
};

// Appends the step from the current point to this one. The absolute coordinates are floored before
// they are subtracted, so rounding does not add up: points at 10.6 and 21.2 become 10 and 21,
// hence steps of 10 and 11, where flooring each step of 10.6 would end at 20.
void point_to(charstring_path *path, charstring_piece &piece, const canvas_point_t *point) {
  int64_t x = _canvas_fixed_integer_floor(point->x), y = _canvas_fixed_integer_floor(point->y);
  piece.number(x - path->current_x, path->kind);
  piece.number(y - path->current_y, path->kind);
  // Advanced after each point, since rrcurveto measures each of its three points from the one
  // before it and not from the start of the curve.
  path->current_x = x;
  path->current_y = y;
}

// Called by the line and curve callbacks before they compute their own steps, because it shifts
// the current point. The step runs from the last point written, so replaced moves leave no trace:
// from (100, 0), moves to (300, 0) and then (50, 20) come out as the single move -50 20.
canvas_status_t write_pending_move(charstring_path *path) {
  if (!path->move_pending) return CANVAS_STATUS_SUCCESS;
  path->move_pending = false;
  charstring_piece piece;
  piece.number(path->move_x - path->current_x, path->kind);
  piece.number(path->move_y - path->current_y, path->kind);
  piece.command(kRMoveTo);
  path->current_x = path->move_x;
  path->current_y = path->move_y;
  return piece.append_to(path->charstring);
}

canvas_status_t charstring_move_to(void *closure, const canvas_point_t *point) {
  auto *path = static_cast<charstring_path *>(closure);
  path->move_pending = true;
  // Only the target is recorded. The current point stays where it is, as the step is worked out
  // when the move is written.
  path->move_x = _canvas_fixed_integer_floor(point->x);
  path->move_y = _canvas_fixed_integer_floor(point->y);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t charstring_line_to(void *closure, const canvas_point_t *point) {
  auto *path = static_cast<charstring_path *>(closure);
  canvas_status_t status = write_pending_move(path);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  charstring_piece piece;
  point_to(path, piece, point);
  piece.command(kRLineTo);
  return piece.append_to(path->charstring);
}

canvas_status_t charstring_curve_to(void *closure, const canvas_point_t *p1, const canvas_point_t *p2,
                                    const canvas_point_t *p3) {
  auto *path = static_cast<charstring_path *>(closure);
  canvas_status_t status = write_pending_move(path);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  charstring_piece piece;
  point_to(path, piece, p1);
  point_to(path, piece, p2);
  point_to(path, piece, p3);
  piece.command(kRRCurveTo);
  return piece.append_to(path->charstring);
}

// Type 2 closes every sub-path by itself; a sub-path of a move alone has nothing to close.
canvas_status_t charstring_close_path(void *closure) {
  auto *path = static_cast<charstring_path *>(closure);
  // The current point is left alone on closing: a Type 1 closepath does not move it, so the next
  // move is still measured from the last point drawn.
  if (path->kind == charstring_kind::type2 || path->move_pending) return CANVAS_STATUS_SUCCESS;
  charstring_piece piece;
  piece.command(kClosePath);
  return piece.append_to(path->charstring);
}

// The subset's face at 1000 units per em with y up, unhinted, and what is learnt while its glyphs are drawn.
struct outline_font {
  // Borrowed from the caller and not released here, unlike the scaled font and the widths, which
  // belong to this struct until the widths are handed to a result.
  canvas_scaled_font_subset_t *subset;
  canvas_scaled_font_t *scaled_font;
  int32_t *widths;  // one per subset glyph
  // In glyph units and not yet cut to whole numbers. They are set by glyph 0 and widened by later
  // ones, and stay 0 for a subset without glyphs.
  double x_min, y_min, x_max, y_max;
};

// The fields are cleared first, so outline_font_fini can and must be called even when this fails.
canvas_status_t outline_font_init(outline_font *font, canvas_scaled_font_subset_t *subset) {
  *font = {subset, nullptr, nullptr, 0, 0, 0, 0};
  // At least one element is requested, because calloc may return null for a size of zero and that
  // would be taken for a lack of memory.
  font->widths = static_cast<int32_t *>(std::calloc(subset->num_glyphs != 0 ? subset->num_glyphs : 1, sizeof(int32_t)));
  if (font->widths == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_matrix_t font_matrix, identity;
  // With the identity as the other matrix, an em is 1000 units and metrics come out in 1/1000 em.
  // The negative y scale turns the downward y axis of the drawing surface into the upward one of
  // charstrings.
  canvas_matrix_init_scale(&font_matrix, 1000, -1000);
  canvas_matrix_init_identity(&identity);
  canvas_font_options_t options;
  _canvas_font_options_init_default(&options);
  // Hinting would fit the outlines and advances to a grid at this one size, while the charstrings
  // are scaled to any size later.
  canvas_font_options_set_hint_style(&options, CANVAS_HINT_STYLE_NONE);
  canvas_font_options_set_hint_metrics(&options, CANVAS_HINT_METRICS_OFF);
  font->scaled_font = canvas_scaled_font_create(canvas_scaled_font_get_font_face(subset->scaled_font), &font_matrix,
                                                &identity, &options);
  return font->scaled_font->status;
}

// Copes with a half-finished init and with widths that a result has taken over: freeing null does
// nothing, and the cleared pointers make a second call harmless.
void outline_font_fini(outline_font *font) {
  if (font->scaled_font != nullptr) canvas_scaled_font_destroy(font->scaled_font);
  std::free(font->widths);
  font->scaled_font = nullptr;
  font->widths = nullptr;
}

// Appends subset glyph `index`'s charstring (without lenIV bytes or encryption); the font's cache is frozen.
canvas_int_status_t draw_charstring(outline_font *font, unsigned int index, charstring_kind kind,
                                    canvas_array_t *charstring) {
  canvas_scaled_glyph_t *glyph = nullptr;
  unsigned long glyph_index = font->subset->glyphs[index];
  canvas_int_status_t status = _canvas_scaled_glyph_lookup(
      font->scaled_font, glyph_index, CANVAS_SCALED_GLYPH_INFO_METRICS | CANVAS_SCALED_GLYPH_INFO_PATH, &glyph);
  bool draw = true;
  // Only glyph 0 of the font may lack an outline. For another glyph the unsupported status is
  // returned, which ends the whole subset.
  if (status == CANVAS_INT_STATUS_UNSUPPORTED && glyph_index == 0) {
    // A .notdef without outline is an empty glyph.
    status = _canvas_scaled_glyph_lookup(font->scaled_font, glyph_index, CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph);
    draw = false;
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;

  const canvas_text_extents_t &m = glyph->metrics;
  // The box begins at the bearing and extends by its width and height. As y points up, the y
  // bearing is the lower edge.
  double x_max = m.x_bearing + m.width, y_max = m.y_bearing + m.height;
  // The first glyph sets the box instead of widening the zeros, which would pull the origin into
  // it. This relies on the glyphs being drawn in order from 0, as both callers do.
  if (index == 0) {
    font->x_min = m.x_bearing;
    font->y_min = m.y_bearing;
    font->x_max = x_max;
    font->y_max = y_max;
  } else {
    if (m.x_bearing < font->x_min) font->x_min = m.x_bearing;
    if (m.y_bearing < font->y_min) font->y_min = m.y_bearing;
    if (x_max > font->x_max) font->x_max = x_max;
    if (y_max > font->y_max) font->y_max = y_max;
  }
  // Cut in the same way as the advance put in the charstring below, so the width table and the
  // glyph program agree.
  font->widths[index] = whole_units(m.x_advance);

  charstring_path path = {charstring, 0, 0, kind, false, 0, 0};
  charstring_piece start;
  if (kind == charstring_kind::type1) {
    // sbw puts a reader's current point at the side bearing, so the walk starts there as well.
    // With a bearing of 50, a first point at x 80 needs a step of 30; in Type 2, which starts at
    // the origin, it needs 80.
    path.current_x = whole_units(m.x_bearing);
    path.current_y = whole_units(m.y_bearing);
    start.number(path.current_x, kind);
    start.number(path.current_y, kind);
    start.number(whole_units(m.x_advance), kind);
    start.number(whole_units(m.y_advance), kind);
    start.escaped(kSbw);
  } else {
    // No command follows the advance. It waits on the stack as the extra leading operand that the
    // first move, or endchar in an empty glyph, takes as the width.
    start.number(whole_units(m.x_advance), kind);
  }
  status = start.append_to(charstring);
  if (status == CANVAS_STATUS_SUCCESS && draw)
    status = _canvas_path_fixed_interpret(glyph->path, CANVAS_DIRECTION_FORWARD, charstring_move_to, charstring_line_to,
                                          charstring_curve_to, charstring_close_path, &path);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // An undrawn glyph ends up as its prologue and endchar alone, which is still a complete
  // charstring.
  charstring_piece end;
  end.command(kEndChar);
  return end.append_to(charstring);
}

// The cache is frozen for one glyph at a time, so that a large subset does not keep every glyph's outline.
canvas_int_status_t create_charstring(outline_font *font, unsigned int index, charstring_kind kind,
                                      canvas_array_t *charstring) {
  // The drawing is a separate function so that its early returns all come back here and the thaw
  // matches the freeze.
  _canvas_scaled_font_freeze_cache(font->scaled_font);
  canvas_int_status_t status = draw_charstring(font, index, kind, charstring);
  _canvas_scaled_font_thaw_cache(font->scaled_font);
  return status;
}

// ---- the Type 1 program ----

struct type1_font {
  outline_font outlines;
  canvas_type1_buffer_t contents;  // the program as written so far
  canvas_output_stream_t *output;  // appends to contents
  unsigned long header_size, data_size, trailer_size;
  long bbox_position;  // where the FontBBox room begins
  bool hex_encode;
};

canvas_status_t type1_font_init(type1_font *font, canvas_scaled_font_subset_t *subset, bool hex_encode) {
  *font = {};
  font->hex_encode = hex_encode;
  // The stream keeps the address of contents, so the struct must stay in place, neither moved nor
  // copied, while the stream exists.
  font->output = _canvas_output_stream_create(_canvas_type1_buffer_write, nullptr, &font->contents);
  canvas_status_t status = _canvas_output_stream_get_status(font->output);
  if (status == CANVAS_STATUS_SUCCESS) status = outline_font_init(&font->outlines, subset);
  return status;
}

// The stream goes before the buffer it writes to. The data pointer is null if the buffer was
// handed over, and then only the rest is released.
void type1_font_fini(type1_font *font) {
  if (font->output != nullptr) _canvas_output_stream_destroy(font->output);
  outline_font_fini(&font->outlines);
  std::free(font->contents.data);
}

// Subset glyph i's name in the program: the collector's names when every one of them is a plain PostScript
// name, else .notdef and g<i>, which cannot clash.
size_t glyph_name(const canvas_scaled_font_subset_t *subset, bool use_names, unsigned int i, char *buffer,
                  size_t size) {
  // The result is the length without the closing null. Glyph 12 without a usable name gives "g12"
  // and 3. The header and the private part must pass the same use_names, or the encoding would
  // refer to names missing from CharStrings.
  int n = use_names ? std::snprintf(buffer, size, "%s", subset->glyph_names[i])
          : i == 0  ? std::snprintf(buffer, size, ".notdef")
                    : std::snprintf(buffer, size, "g%u", i);
  return static_cast<size_t>(n);
}

bool names_are_usable(const canvas_scaled_font_subset_t *subset) {
  if (subset->glyph_names == nullptr) return false;
  // One unusable name rejects them all. In a mixture, a collector's name "g3" for glyph 1 could
  // meet the generated "g3" of glyph 3.
  for (unsigned int i = 0; i < subset->num_glyphs; ++i)
    if (!_canvas_postscript_name_is_regular(subset->glyph_names[i])) return false;
  return true;
}

void write_header(type1_font *font, const char *name, bool use_names) {
  canvas_output_stream_t *out = font->output;
  const canvas_scaled_font_subset_t *subset = font->outlines.subset;
  _canvas_output_stream_printf(out,
                               "%%!FontType1-1.1 %s 1.0\n"
                               "11 dict begin\n"
                               "/FontName /%s def\n"
                               "/PaintType 0 def\n"
                               "/FontType 1 def\n"
                               "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n",
                               name, name);
  _canvas_output_stream_printf(out, "/FontBBox {");
  // Remembered as an offset into the buffer, so that fallback_init can write the box over the
  // spaces later. The header is clear text, so this changes nothing in the encrypted part.
  font->bbox_position = _canvas_output_stream_get_position(out);
  _canvas_output_stream_printf(out, "%*s", kFontBBoxRoom, "");
  _canvas_output_stream_printf(out,
                               "} readonly def\n"
                               "/Encoding 256 array\n"
                               "0 1 255 {1 index exch /.notdef put} for\n");
  char glyph[kPostscriptNameMax + 1];
  // Character code i selects subset glyph i. Glyph 0 is left out, as the loop in the program text
  // has already filled the array with .notdef.
  for (unsigned int i = 1; i < subset->num_glyphs; ++i) {
    glyph_name(subset, use_names, i, glyph, sizeof glyph);
    _canvas_type1_write_encoding_entry(out, i, glyph);
  }
  _canvas_output_stream_printf(out,
                               "readonly def\n"
                               "currentdict end\n"
                               "currentfile eexec\n");
}

// Writes the encrypted part and draws the glyphs on the way, so the widths and the font box are
// complete only after it has returned.
canvas_int_status_t write_private(type1_font *font, bool use_names) {
  canvas_type1_eexec_t eexec;
  canvas_int_status_t status = _canvas_type1_eexec_init(&eexec, font->output, font->hex_encode);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *encrypted = eexec.stream;
  // The four leading spaces are the plain bytes every eexec section starts with; 5839 is the password the
  // format prescribes.
  _canvas_output_stream_printf(encrypted,
                               "    dup /Private 9 dict dup begin\n"
                               "/RD {string currentfile exch readstring pop} executeonly def\n"
                               "/ND {noaccess def} executeonly def\n"
                               "/NP {noaccess put} executeonly def\n"
                               "/BlueValues [] def\n"
                               "/MinFeature {16 16} def\n"
                               "/lenIV 4 def\n"
                               "/password 5839 def\n");
  const canvas_scaled_font_subset_t *subset = font->outlines.subset;
  // At this point the stack holds the font dictionary twice, then /Private and its dictionary, so
  // "2 index" fetches the font dictionary as the place for CharStrings.
  _canvas_output_stream_printf(encrypted, "2 index /CharStrings %u dict dup begin\n", subset->num_glyphs + 1);

  canvas_array_t charstring;
  _canvas_array_init(&charstring, 1);
  status = _canvas_array_grow_by(&charstring, 1024);
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    // One array serves all the glyphs; it is emptied for each and keeps its storage.
    _canvas_array_truncate(&charstring, 0);
    static const uint8_t zeros[kLenIV] = {};
    status = _canvas_array_append_multiple(&charstring, zeros, kLenIV);
    if (status == CANVAS_STATUS_SUCCESS)
      status = create_charstring(&font->outlines, i, charstring_kind::type1, &charstring);
    if (status != CANVAS_STATUS_SUCCESS) break;
    // Counts the four leading bytes too, since RD must read them with the rest: 20 bytes of
    // charstring are announced as 24.
    auto length = static_cast<unsigned int>(_canvas_array_num_elements(&charstring));
    // "/name length RD ", the charstring, " ND"
    char prefix[kPostscriptNameMax + 32];
    // Builds, for example, "/g12 24 RD ". The space overwrites the null that glyph_name leaves,
    // and to_chars writes none. Slash, space, up to ten digits and " RD " take 16 of the 32 bytes
    // kept beyond the longest name.
    size_t used = 0;
    prefix[used++] = '/';
    used += glyph_name(subset, use_names, i, prefix + used, kPostscriptNameMax + 1);
    prefix[used++] = ' ';
    used = static_cast<size_t>(std::to_chars(prefix + used, prefix + sizeof prefix, length).ptr - prefix);
    // Exactly one space may follow RD: the PostScript scanner consumes it, and the next byte
    // already belongs to the charstring.
    std::memcpy(prefix + used, " RD ", 4);
    _canvas_output_stream_write(encrypted, prefix, static_cast<unsigned int>(used + 4));
    _canvas_type1_eexec_write_charstring(&eexec, static_cast<const uint8_t *>(_canvas_array_index(&charstring, 0)),
                                         length);
    _canvas_output_stream_write(encrypted, " ND\n", 4);
  }
  _canvas_array_fini(&charstring);

  // The two "end"s close CharStrings and Private, and the two "put"s then store them in the font
  // dictionary in that reverse order. The mark left on the stack is what the trailer's cleartomark
  // removes.
  _canvas_output_stream_printf(encrypted,
                               "end\n"
                               "end\n"
                               "readonly put\n"
                               "noaccess put\n"
                               "dup /FontName get exch definefont pop\n"
                               "mark currentfile closefile\n");
  // Read while the eexec state is still live, before it is finished on the next line.
  bool line_open = eexec.hex_encode && eexec.hex_column != 0;
  // Finished even if a glyph failed, so the encrypting stream is not left open. The glyph's error
  // is then the one reported.
  canvas_status_t closed = _canvas_type1_eexec_fini(&eexec);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // A hexadecimal part ends its last line, so that the trailer starts on one of its own.
  if (line_open) _canvas_output_stream_write(font->output, "\n", 1);
  // The single writes above are not checked, so a failed one shows up here in the status of the
  // stream.
  return closed != CANVAS_STATUS_SUCCESS ? closed : _canvas_output_stream_get_status(font->output);
}

void write_trailer(type1_font *font) {
  _canvas_type1_write_zeros(font->output);
  _canvas_output_stream_printf(font->output, "cleartomark\n");
}

// Builds the program front to back, then fills in the font box and moves the buffers to the
// result. The result is written only on success; on failure everything allocated here is released.
canvas_int_status_t fallback_init(canvas_type1_subset_t *result, const char *name, canvas_scaled_font_subset_t *subset,
                                  bool hex_encode) {
  char *font_name = _canvas_postscript_name_create(name, subset);
  if (font_name == nullptr) return CANVAS_STATUS_NO_MEMORY;
  type1_font font;
  canvas_int_status_t status = type1_font_init(&font, subset, hex_encode);
  bool use_names = names_are_usable(subset);
  if (status == CANVAS_STATUS_SUCCESS) {
    write_header(&font, font_name, use_names);
    // The three lengths are differences of stream positions, so each must be taken right after its
    // part. Positions of 600, 5600 and 6150 give a header of 600, data of 5000 and a trailer of
    // 550.
    font.header_size = static_cast<unsigned long>(_canvas_output_stream_get_position(font.output));
    status = write_private(&font, use_names);
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    long position = _canvas_output_stream_get_position(font.output);
    font.data_size = static_cast<unsigned long>(position) - font.header_size;
    write_trailer(&font);
    font.trailer_size = static_cast<unsigned long>(_canvas_output_stream_get_position(font.output) - position);
    status = _canvas_output_stream_get_status(font.output);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    type1_font_fini(&font);
    std::free(font_name);
    return status;
  }
  char *data = font.contents.data;
  // Cleared so that type1_font_fini does not free the buffer the result now owns; the widths below
  // are handed over in the same way.
  font.contents.data = nullptr;
  const outline_font &o = font.outlines;
  char box[kFontBBoxRoom + 1];
  // Four numbers of at most 11 characters and three spaces make 47, which fits the room of 50.
  // Only the printed characters are copied, without the null: "-12 -200 980 850" replaces 16
  // spaces, and the other 34 remain as blanks inside the braces.
  int printed = std::snprintf(box, sizeof box, "%d %d %d %d", whole_units(o.x_min), whole_units(o.y_min),
                              whole_units(o.x_max), whole_units(o.y_max));
  std::memcpy(data + font.bbox_position, box, static_cast<size_t>(printed));

  *result = {};
  result->base_font = font_name;
  result->widths = font.outlines.widths;
  font.outlines.widths = nullptr;
  result->x_min = whole_units(o.x_min);
  result->y_min = whole_units(o.y_min);
  result->x_max = whole_units(o.x_max);
  result->y_max = whole_units(o.y_max);
  // Ascent and descent come from the box of the glyphs in this subset, not from values the font
  // declares.
  result->ascent = result->y_max;
  result->descent = result->y_min;
  result->data = data;
  result->header_length = font.header_size;
  result->data_length = font.data_size;
  result->trailer_length = font.trailer_size;
  type1_font_fini(&font);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_int_status_t _canvas_type1_fallback_init_binary(canvas_type1_subset_t *type_subset, const char *name,
                                                       canvas_scaled_font_subset_t *font_subset) {
  return fallback_init(type_subset, name, font_subset, false);
}

// Differs from the binary form only in the eexec part, which is written as hexadecimal digits and
// closed with a line end if needed.
canvas_int_status_t _canvas_type1_fallback_init_hex(canvas_type1_subset_t *type_subset, const char *name,
                                                    canvas_scaled_font_subset_t *font_subset) {
  return fallback_init(type_subset, name, font_subset, true);
}

canvas_int_status_t _canvas_type2_charstrings_init(canvas_type2_charstrings_t *type2_subset,
                                                   canvas_scaled_font_subset_t *font_subset) {
  outline_font font;
  canvas_int_status_t status = outline_font_init(&font, font_subset);
  canvas_array_t charstrings;
  // Set up before the status is looked at, so the cleanup below can run whichever step failed. Its
  // elements are themselves byte arrays.
  _canvas_array_init(&charstrings, sizeof(canvas_array_t));
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_array_grow_by(&charstrings, font_subset->num_glyphs);
  if (status == CANVAS_STATUS_SUCCESS) {
    for (unsigned int i = 0; i < font_subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
      canvas_array_t charstring;
      _canvas_array_init(&charstring, 1);
      status = _canvas_array_grow_by(&charstring, 32);
      if (status == CANVAS_STATUS_SUCCESS) status = create_charstring(&font, i, charstring_kind::type2, &charstring);
      if (status == CANVAS_STATUS_SUCCESS) status = _canvas_array_append(&charstrings, &charstring);
      // After a successful append the outer array holds the glyph's bytes, so the local one is
      // released only when it did not get that far.
      if (status != CANVAS_STATUS_SUCCESS) _canvas_array_fini(&charstring);
    }
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    // Releasing the outer array does not release the byte arrays stored in it, so the glyphs
    // finished before the failure are freed one by one first.
    for (int i = 0; i < _canvas_array_num_elements(&charstrings); ++i)
      _canvas_array_fini(static_cast<canvas_array_t *>(_canvas_array_index(&charstrings, static_cast<unsigned>(i))));
    _canvas_array_fini(&charstrings);
    outline_font_fini(&font);
    return status;
  }
  *type2_subset = {};
  type2_subset->widths = font.widths;
  font.widths = nullptr;
  type2_subset->x_min = whole_units(font.x_min);
  type2_subset->y_min = whole_units(font.y_min);
  type2_subset->x_max = whole_units(font.x_max);
  type2_subset->y_max = whole_units(font.y_max);
  type2_subset->ascent = type2_subset->y_max;
  type2_subset->descent = type2_subset->y_min;
  // The outer array and the glyph arrays in it pass to the caller here, so neither is released on
  // this path. The call that follows frees just the scaled font, as the widths were already taken.
  type2_subset->charstrings = charstrings;
  outline_font_fini(&font);
  return CANVAS_STATUS_SUCCESS;
}

// Meant for a struct that a successful init has filled. The glyph arrays go first, because they
// can be reached only through the outer one.
void _canvas_type2_charstrings_fini(canvas_type2_charstrings_t *type2_subset) {
  for (int i = 0; i < _canvas_array_num_elements(&type2_subset->charstrings); ++i)
    _canvas_array_fini(
        static_cast<canvas_array_t *>(_canvas_array_index(&type2_subset->charstrings, static_cast<unsigned>(i))));
  _canvas_array_fini(&type2_subset->charstrings);
  std::free(type2_subset->widths);
  type2_subset->widths = nullptr;
}
