// Content operators: paths, clips, fills, strokes and glyph runs as PDF content-stream text. Nothing here
// allocates per path segment or per glyph: the word-wrap stream lives on the stack and glyphs collect in
// the record's fixed buffer.
#include "pdf_operators.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "suite/checked.h"
#include "utf8.h"

// ---- the word-wrap stream ----

namespace {

// The C locale's white space: the output must not depend on the process's locale.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes that end a word outside a hex string, as a table: the scan for them is the stream's inner loop.
struct word_end_table {
  bool ends[256];
  constexpr word_end_table() : ends() {
    for (int c = 0; c < 256; ++c) ends[c] = is_space(static_cast<unsigned char>(c)) || c == '<';
  }
};
constexpr word_end_table kWordEnds;

canvas_status_t word_wrap_stream_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<canvas_word_wrap_stream_t *>(base);
  // The state lives in locals for the loop: writes to the target could otherwise touch it, as far as the
  // compiler knows, and every byte would reload it.
  const int max_column = stream->max_column;
  int column = stream->column;
  bool last_write_was_space = stream->last_write_was_space;
  bool in_hexstring = stream->in_hexstring;
  bool empty_hexstring = stream->empty_hexstring;
  canvas_output_stream_t *output = stream->output;
  // What leaves is what came in with line breaks put between: the target gets the runs between breaks
  // straight from the caller's bytes.
  const unsigned char *run = data;
  auto break_line = [&] {
    _canvas_output_stream_write(output, run, static_cast<unsigned int>(data - run));
    _canvas_output_stream_write(output, "\n", 1);
    run = data;
    column = 0;
  };
  while (length > 0) {
    unsigned char c = *data;
    unsigned int taken = 1;
    if (c == '<') {
      in_hexstring = true;
      empty_hexstring = true;
      last_write_was_space = false;
      ++column;
    } else if (c == '>') {
      in_hexstring = false;
      last_write_was_space = false;
      ++column;
    } else if (is_space(c)) {
      if (c == '\n' || c == '\r') {
        column = 0;
      } else {
        if (column >= max_column) break_line();
        ++column;
      }
      last_write_was_space = true;
    } else {
      unsigned int word = 0;
      if (in_hexstring) {
        int room = max_column - column;
        if (room < 0) room = 0;
        unsigned int limit = static_cast<unsigned int>(room > 1 ? room : 1) + 1;
        while (word < length && word < limit && data[word] != '>') ++word;
      } else {
        while (word < length && !kWordEnds.ends[data[word]]) ++word;
      }
      bool breakable = last_write_was_space || (in_hexstring && !empty_hexstring);
      if (column + static_cast<int>(word) >= max_column && breakable) break_line();
      column += static_cast<int>(word);
      last_write_was_space = false;
      if (in_hexstring) empty_hexstring = false;
      taken = word;
    }
    data += taken;
    length -= taken;
  }
  _canvas_output_stream_write(output, run, static_cast<unsigned int>(data - run));
  stream->column = column;
  stream->last_write_was_space = last_write_was_space;
  stream->in_hexstring = in_hexstring;
  stream->empty_hexstring = empty_hexstring;
  return _canvas_output_stream_get_status(output);
}

canvas_status_t word_wrap_stream_close(canvas_output_stream_t *base) {
  return _canvas_output_stream_get_status(reinterpret_cast<canvas_word_wrap_stream_t *>(base)->output);
}

}  // namespace

void _canvas_word_wrap_stream_init(canvas_word_wrap_stream_t *stream, canvas_output_stream_t *output, int max_column) {
  _canvas_output_stream_init(&stream->base, word_wrap_stream_write, word_wrap_stream_close);
  stream->output = output;
  stream->max_column = max_column;
  stream->column = 0;
  stream->last_write_was_space = false;
  stream->in_hexstring = false;
  stream->empty_hexstring = true;
  // A target already in error absorbs everything; the wrapper says so from the start.
  stream->base.status = _canvas_output_stream_get_status(output);
}

// ---- paths ----

namespace {

// Rounds to the nearest integer, ties to even, for |v| below 2^51: adding 1.5 * 2^52 leaves no bits below
// the point, and the sum rounds as nearbyint does in the default mode, without a library call per number
// (IEEE arithmetic, as the suite builds: no fast-math).
double round_half_even(double v) {
  constexpr double kShift = 6755399441055744.0;
  return (v + kShift) - kShift;
}

}  // namespace

int _canvas_pdf_format_coordinate(char *buffer, size_t size, double d) {
  // The general formatter prints the exact binary value rounded to three decimals, ties to even. So does
  // rounding d * 1000 to the nearest integer, ties to even, unless the product's own rounding could have
  // moved it across a half: near a half, and for values whose product is not exact to well below 1e-6,
  // the general formatter decides. An exact product (a 24.8 value's fourth decimal often ties) rounds as it
  // is, ties to even.
  constexpr double kLimit = 2147483648.0;  // |d * 1000| below 2^31: the product's error is below 5e-7
  double scaled = d * 1000.0;
  if (!(std::fabs(scaled) < kLimit)) return _canvas_format_double(buffer, size, d, true);
  double rounded = round_half_even(scaled);
  if (std::fabs(std::fabs(scaled - rounded) - 0.5) < 1e-6 && std::fma(d, 1000.0, -scaled) != 0.0)
    return _canvas_format_double(buffer, size, d, true);
  auto thousandths = static_cast<uint64_t>(std::fabs(rounded));
  char digits[24];
  int n = 0;
  uint64_t whole = thousandths / 1000;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  int length = 0;
  if (d < 0) buffer[length++] = '-';  // as the general formatter, which prints a sign for any negative value
  while (n > 0) buffer[length++] = digits[--n];
  unsigned fraction = static_cast<unsigned>(thousandths % 1000);
  if (fraction != 0) {
    buffer[length++] = '.';
    char three[3] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                     static_cast<char>('0' + fraction % 10)};
    int keep = three[2] != '0' ? 3 : three[1] != '0' ? 2 : 1;
    for (int i = 0; i < keep; ++i) buffer[length++] = three[i];
  }
  buffer[length] = '\0';
  return length;
}

namespace {

// A move-to is written when something follows it, so no sub-path ends in a bare "m" (the core's paths
// carry one after every close-path); a path of nothing but moves still writes its last one.
struct path_info {
  canvas_output_stream_t *output;
  const canvas_matrix_t *path_transform;
  canvas_line_cap_t line_cap;
  canvas_point_t last_move_to_point;
  bool has_sub_path;
  bool move_pending;
  bool wrote_anything;
};

// canvas_matrix_transform_point's arithmetic, here without a call through the exported table per point.
void transformed(const path_info *info, const canvas_point_t *point, double *x, double *y) {
  const canvas_matrix_t &m = *info->path_transform;
  const double px = _canvas_fixed_to_double(point->x), py = _canvas_fixed_to_double(point->y);
  *x = (m.xx * px + m.xy * py) + m.x0;
  *y = (m.yx * px + m.yy * py) + m.y0;
}

// One path element as "x y ... op ", written in one piece: paths are most of a page's bytes.
void write_element(path_info *info, const canvas_point_t *points, int count, char op) {
  char line[8 * 512];
  int used = 0;
  for (int i = 0; i < count; ++i) {
    double x, y;
    transformed(info, &points[i], &x, &y);
    used += _canvas_pdf_format_coordinate(line + used, sizeof line - static_cast<size_t>(used),
                                          _canvas_output_number(x));
    line[used++] = ' ';
    used += _canvas_pdf_format_coordinate(line + used, sizeof line - static_cast<size_t>(used),
                                          _canvas_output_number(y));
    line[used++] = ' ';
  }
  line[used++] = op;
  line[used++] = ' ';
  _canvas_output_stream_write(info->output, line, static_cast<unsigned int>(used));
}

void write_pending_move(path_info *info) {
  if (!info->move_pending) return;
  write_element(info, &info->last_move_to_point, 1, 'm');
  info->move_pending = false;
  info->wrote_anything = true;
}

canvas_status_t path_move_to(void *closure, const canvas_point_t *point) {
  auto *info = static_cast<path_info *>(closure);
  info->last_move_to_point = *point;
  info->has_sub_path = false;
  info->move_pending = true;
  return CANVAS_STATUS_SUCCESS;
}

// Under butt and square caps a sub-path that never leaves its start draws nothing, and some readers draw a
// dot for it anyway: such segments are left out.
bool drops_degenerate(const path_info *info) { return info->line_cap != CANVAS_LINE_CAP_ROUND; }

canvas_status_t path_line_to(void *closure, const canvas_point_t *point) {
  auto *info = static_cast<path_info *>(closure);
  if (drops_degenerate(info) && !info->has_sub_path && *point == info->last_move_to_point) return CANVAS_STATUS_SUCCESS;
  info->has_sub_path = true;
  write_pending_move(info);
  write_element(info, point, 1, 'l');
  return _canvas_output_stream_get_status(info->output);
}

canvas_status_t path_curve_to(void *closure, const canvas_point_t *b, const canvas_point_t *c,
                              const canvas_point_t *d) {
  auto *info = static_cast<path_info *>(closure);
  info->has_sub_path = true;
  write_pending_move(info);
  const canvas_point_t points[3] = {*b, *c, *d};
  write_element(info, points, 3, 'c');
  return _canvas_output_stream_get_status(info->output);
}

canvas_status_t path_close_path(void *closure) {
  auto *info = static_cast<path_info *>(closure);
  if (drops_degenerate(info) && !info->has_sub_path) return CANVAS_STATUS_SUCCESS;
  write_pending_move(info);
  _canvas_output_stream_write(info->output, "h\n", 2);
  return _canvas_output_stream_get_status(info->output);
}

// The rectangle shortcut gives the drawn figure only while the matrix keeps the axes.
bool keeps_axes(const canvas_matrix_t *m) { return m->xy == 0.0 && m->yx == 0.0; }

}  // namespace

canvas_status_t _canvas_pdf_operators_emit_path(canvas_output_stream_t *stream, const canvas_path_fixed_t *path,
                                                const canvas_matrix_t *path_transform, canvas_line_cap_t line_cap) {
  canvas_word_wrap_stream_t word_wrap;
  _canvas_word_wrap_stream_init(&word_wrap, stream, CANVAS_PDF_WORD_WRAP_COLUMNS);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  canvas_box_t box;
  if (keeps_axes(path_transform) && _canvas_path_fixed_is_rectangle(path, &box)) {
    double x1 = _canvas_fixed_to_double(box.p1.x), y1 = _canvas_fixed_to_double(box.p1.y);
    double x2 = _canvas_fixed_to_double(box.p2.x), y2 = _canvas_fixed_to_double(box.p2.y);
    canvas_matrix_transform_point(path_transform, &x1, &y1);
    canvas_matrix_transform_point(path_transform, &x2, &y2);
    _canvas_output_stream_printf(&word_wrap.base, "%g %g %g %g re ", x1, y1, x2 - x1, y2 - y1);
  } else {
    path_info info{&word_wrap.base, path_transform, line_cap, {0, 0}, false, false, false};
    status = _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, path_move_to, path_line_to, path_curve_to,
                                          path_close_path, &info);
    if (status == CANVAS_STATUS_SUCCESS && !info.wrote_anything) write_pending_move(&info);
  }
  canvas_status_t close_status = _canvas_output_stream_close(&word_wrap.base);
  return status != CANVAS_STATUS_SUCCESS ? status : close_status;
}

// ---- the record ----

void _canvas_pdf_operators_init(canvas_pdf_operators_t *pdf_operators, canvas_output_stream_t *stream,
                                const canvas_matrix_t *canvas_to_pdf, canvas_scaled_font_subsets_t *font_subsets) {
  pdf_operators->stream = stream;
  pdf_operators->canvas_to_pdf = *canvas_to_pdf;
  pdf_operators->font_subsets = font_subsets;
  pdf_operators->use_font_subset = nullptr;
  pdf_operators->use_font_subset_closure = nullptr;
  pdf_operators->in_text_object = false;
  pdf_operators->is_new_text_object = false;
  pdf_operators->font_id = 0;
  pdf_operators->subset_id = 0;
  canvas_matrix_init_identity(&pdf_operators->text_matrix);
  canvas_matrix_init_identity(&pdf_operators->canvas_to_text);
  canvas_matrix_init_identity(&pdf_operators->font_matrix_inverse);
  pdf_operators->cur_x = 0;
  pdf_operators->cur_y = 0;
  pdf_operators->run_x = 0;
  pdf_operators->hex_width = 2;
  pdf_operators->num_glyphs = 0;
  pdf_operators->has_line_style = false;
  pdf_operators->line_width = 0;
  pdf_operators->line_cap = CANVAS_LINE_CAP_BUTT;
  pdf_operators->line_join = CANVAS_LINE_JOIN_MITER;
  pdf_operators->miter_limit = 0;
  pdf_operators->has_dashes = false;
}

canvas_status_t _canvas_pdf_operators_fini(canvas_pdf_operators_t *pdf_operators) {
  return _canvas_pdf_operators_flush(pdf_operators);
}

void _canvas_pdf_operators_set_font_subsets_callback(canvas_pdf_operators_t *pdf_operators,
                                                     canvas_pdf_operators_use_font_subset_t use_font_subset,
                                                     void *closure) {
  pdf_operators->use_font_subset = use_font_subset;
  pdf_operators->use_font_subset_closure = closure;
}

void _canvas_pdf_operators_set_stream(canvas_pdf_operators_t *pdf_operators, canvas_output_stream_t *stream) {
  pdf_operators->stream = stream;
  pdf_operators->has_line_style = false;
}

void _canvas_pdf_operators_set_canvas_to_pdf_matrix(canvas_pdf_operators_t *pdf_operators,
                                                    const canvas_matrix_t *canvas_to_pdf) {
  pdf_operators->canvas_to_pdf = *canvas_to_pdf;
  pdf_operators->has_line_style = false;
}

void _canvas_pdf_operators_reset(canvas_pdf_operators_t *pdf_operators) { pdf_operators->has_line_style = false; }

// ---- glyph runs ----

namespace {

constexpr double kGlyphPositionTolerance = 0.001;  // text-space units: one TJ thousandth
constexpr double kMaxGlyphRunGap = 10;  // text-space units along the baseline before a new Td pays off

// The glyph index as `width` lower-case hex digits (more when it needs them, as "%0*x" would).
void write_glyph_index(canvas_output_stream_t *out, unsigned int index, int width) {
  static const char hex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = hex[index & 0xf];
    index >>= 4;
  } while (index != 0);
  char text[8];
  int length = 0;
  for (int pad = width - n; pad > 0; --pad) text[length++] = '0';
  while (n > 0) text[length++] = digits[--n];
  _canvas_output_stream_write(out, text, static_cast<unsigned int>(length));
}

canvas_status_t flush_glyphs(canvas_pdf_operators_t *ops) {
  if (ops->num_glyphs == 0) return _canvas_output_stream_get_status(ops->stream);
  canvas_word_wrap_stream_t word_wrap;
  _canvas_word_wrap_stream_init(&word_wrap, ops->stream, CANVAS_PDF_WORD_WRAP_COLUMNS);
  canvas_output_stream_t *out = &word_wrap.base;

  bool natural = true;
  double x = ops->cur_x;
  for (int i = 0; i < ops->num_glyphs; ++i) {
    if (std::fabs(ops->glyphs[i].x_position - x) > kGlyphPositionTolerance) {
      natural = false;
      break;
    }
    x += ops->glyphs[i].x_advance;
  }
  if (natural) {
    _canvas_output_stream_write(out, "<", 1);
    for (int i = 0; i < ops->num_glyphs; ++i) {
      write_glyph_index(out, ops->glyphs[i].glyph_index, ops->hex_width);
      ops->cur_x += ops->glyphs[i].x_advance;
    }
    _canvas_output_stream_write(out, ">Tj\n", 4);
  } else {
    _canvas_output_stream_write(out, "[", 1);
    bool in_string = false;
    for (int i = 0; i < ops->num_glyphs; ++i) {
      if (ops->glyphs[i].x_position != ops->cur_x) {
        // Adjustments are thousandths of a text-space unit, as every font is selected at size 1.
        int32_t delta = _canvas_lround((ops->glyphs[i].x_position - ops->cur_x) * -1000.0);
        if (delta != 0) {
          _canvas_output_stream_printf(out, in_string ? ">%d" : "%d", delta);
          in_string = false;
          ops->cur_x += delta / -1000.0;
        }
      }
      if (!in_string) _canvas_output_stream_write(out, "<", 1);
      in_string = true;
      write_glyph_index(out, ops->glyphs[i].glyph_index, ops->hex_width);
      ops->cur_x += ops->glyphs[i].x_advance;
    }
    _canvas_output_stream_write(out, ">]TJ\n", 5);
  }
  ops->num_glyphs = 0;
  ops->run_x = ops->cur_x;
  return _canvas_output_stream_close(out);
}

canvas_status_t end_text(canvas_pdf_operators_t *ops) {
  if (!ops->in_text_object) return _canvas_output_stream_get_status(ops->stream);
  canvas_status_t status = flush_glyphs(ops);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_write(ops->stream, "ET\n", 3);
  ops->in_text_object = false;
  return _canvas_output_stream_get_status(ops->stream);
}

// The inverse of the text matrix, which is invertible whenever one was set.
void update_canvas_to_text(canvas_pdf_operators_t *ops) {
  canvas_matrix_t inverse = ops->text_matrix;
  if (canvas_matrix_invert(&inverse) != CANVAS_STATUS_SUCCESS) return;
  canvas_matrix_multiply(&ops->canvas_to_text, &ops->canvas_to_pdf, &inverse);
}

canvas_status_t set_text_matrix(canvas_pdf_operators_t *ops, const canvas_matrix_t *matrix, bool *singular) {
  *singular = !_canvas_matrix_is_invertible(matrix);
  if (*singular) return CANVAS_STATUS_SUCCESS;
  ops->text_matrix = *matrix;
  ops->cur_x = 0;
  ops->cur_y = 0;
  ops->run_x = 0;
  _canvas_output_stream_printf(ops->stream, "%f %f %f %f %f %f Tm\n", matrix->xx, matrix->yx, matrix->xy, matrix->yy,
                               matrix->x0, matrix->y0);
  update_canvas_to_text(ops);
  return _canvas_output_stream_get_status(ops->stream);
}

// Moves the text line to (x, y) in the stream's space with the same linear part.
canvas_status_t move_text_line(canvas_pdf_operators_t *ops, double x, double y) {
  canvas_matrix_t moved = ops->text_matrix;
  moved.x0 = x;
  moved.y0 = y;
  canvas_matrix_t old_inverse = ops->text_matrix;
  if (canvas_matrix_invert(&old_inverse) != CANVAS_STATUS_SUCCESS) return CANVAS_STATUS_SUCCESS;
  canvas_matrix_t translate;
  canvas_matrix_multiply(&translate, &moved, &old_inverse);
  double tx = std::fabs(translate.x0) < 1e-6 ? 0.0 : translate.x0;
  double ty = std::fabs(translate.y0) < 1e-6 ? 0.0 : translate.y0;
  _canvas_output_stream_printf(ops->stream, "%f %f Td\n", tx, ty);
  ops->text_matrix = moved;
  ops->cur_x = 0;
  ops->cur_y = 0;
  ops->run_x = 0;
  update_canvas_to_text(ops);
  return _canvas_output_stream_get_status(ops->stream);
}

canvas_status_t emit_glyph(canvas_pdf_operators_t *ops, const canvas_glyph_t *glyph,
                           const canvas_scaled_font_subsets_glyph_t *subset_glyph) {
  canvas_status_t status;
  if (ops->is_new_text_object || subset_glyph->font_id != ops->font_id || subset_glyph->subset_id != ops->subset_id) {
    status = flush_glyphs(ops);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_output_stream_printf(ops->stream, "/f-%d-%d 1 Tf\n", subset_glyph->font_id, subset_glyph->subset_id);
    if (ops->use_font_subset != nullptr) {
      status = ops->use_font_subset(subset_glyph->font_id, subset_glyph->subset_id, ops->use_font_subset_closure);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
    ops->font_id = subset_glyph->font_id;
    ops->subset_id = subset_glyph->subset_id;
    ops->is_new_text_object = false;
    ops->hex_width = subset_glyph->is_composite ? 4 : 2;
  }

  // The gap is measured from the end of the buffered run, so a long run at natural advances stays one string.
  double x = glyph->x, y = glyph->y;
  canvas_matrix_transform_point(&ops->canvas_to_text, &x, &y);
  if (std::fabs(x - ops->run_x) > kMaxGlyphRunGap || std::fabs(y - ops->cur_y) > kGlyphPositionTolerance) {
    status = flush_glyphs(ops);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    double px = glyph->x, py = glyph->y;
    canvas_matrix_transform_point(&ops->canvas_to_pdf, &px, &py);
    status = move_text_line(ops, px, py);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    x = 0;
  }

  double x_advance = subset_glyph->x_advance, y_advance = subset_glyph->y_advance;
  if (subset_glyph->is_scaled) canvas_matrix_transform_distance(&ops->font_matrix_inverse, &x_advance, &y_advance);

  ops->glyphs[ops->num_glyphs++] = {subset_glyph->subset_glyph_index, x, x_advance};
  ops->run_x = x + x_advance;
  if (ops->num_glyphs == CANVAS_PDF_OPERATORS_MAX_GLYPHS_PER_RUN) return flush_glyphs(ops);
  return _canvas_output_stream_get_status(ops->stream);
}

// A cluster whose text the subset cannot carry goes out as marked content with its text as replacement.
canvas_status_t emit_cluster(canvas_pdf_operators_t *ops, const char *utf8, int utf8_len, const canvas_glyph_t *glyphs,
                             int num_glyphs, bool backward, canvas_scaled_font_t *scaled_font) {
  canvas_scaled_font_subsets_glyph_t subset_glyph;
  canvas_status_t status;
  if (num_glyphs == 1 && utf8_len != 0) {
    status = _canvas_scaled_font_subsets_map_glyph(ops->font_subsets, scaled_font, glyphs[0].index, utf8, utf8_len,
                                                   &subset_glyph);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    if (utf8_len < 0 || subset_glyph.utf8_is_mapped) return emit_glyph(ops, &glyphs[0], &subset_glyph);
  }

  uint16_t *utf16 = nullptr;
  int utf16_len = 0;
  if (utf8_len > 0) {
    status = _canvas_utf8_to_utf16(utf8, utf8_len, &utf16, &utf16_len);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  status = flush_glyphs(ops);
  if (status == CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_printf(ops->stream, "/Span << /ActualText <feff");
    for (int i = 0; i < utf16_len; ++i) _canvas_output_stream_printf(ops->stream, "%04x", utf16[i]);
    _canvas_output_stream_printf(ops->stream, "> >> BDC\n");
  }
  std::free(utf16);
  for (int i = 0; i < num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    const canvas_glyph_t *glyph = backward ? &glyphs[num_glyphs - 1 - i] : &glyphs[i];
    status = _canvas_scaled_font_subsets_map_glyph(ops->font_subsets, scaled_font, glyph->index, nullptr, -1,
                                                   &subset_glyph);
    if (status == CANVAS_STATUS_SUCCESS) status = emit_glyph(ops, glyph, &subset_glyph);
  }
  if (status == CANVAS_STATUS_SUCCESS) status = flush_glyphs(ops);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_write(ops->stream, "EMC\n", 4);
  return _canvas_output_stream_get_status(ops->stream);
}

}  // namespace

canvas_status_t _canvas_pdf_operators_flush(canvas_pdf_operators_t *pdf_operators) { return end_text(pdf_operators); }

canvas_int_status_t _canvas_pdf_operators_show_text_glyphs(canvas_pdf_operators_t *ops, const char *utf8, int utf8_len,
                                                           const canvas_glyph_t *glyphs, int num_glyphs,
                                                           const canvas_text_cluster_t *clusters, int num_clusters,
                                                           canvas_text_cluster_flags_t cluster_flags,
                                                           canvas_scaled_font_t *scaled_font) {
  if (scaled_font->status != CANVAS_STATUS_SUCCESS) return scaled_font->status;
  // Glyphs are selected by their subsets: without a collector there is no way to name them.
  if (ops->font_subsets == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (num_glyphs <= 0) return _canvas_output_stream_get_status(ops->stream);
  canvas_matrix_t font_matrix_inverse = scaled_font->font_matrix;
  if (!_canvas_matrix_is_invertible(&font_matrix_inverse)) return CANVAS_STATUS_SUCCESS;
  canvas_matrix_invert(&font_matrix_inverse);
  ops->font_matrix_inverse = font_matrix_inverse;

  if (!ops->in_text_object) {
    _canvas_output_stream_write(ops->stream, "BT\n", 3);
    ops->in_text_object = true;
    ops->is_new_text_object = true;
    ops->num_glyphs = 0;
  }

  // Text space is the font's scale with y pointing up on both sides.
  const canvas_matrix_t &s = scaled_font->scale;
  canvas_matrix_t text_matrix;
  canvas_matrix_init(&text_matrix, s.xx, -s.yx, -s.xy, s.yy, 0, 0);
  if (ops->is_new_text_object || text_matrix.xx != ops->text_matrix.xx || text_matrix.xy != ops->text_matrix.xy ||
      text_matrix.yx != ops->text_matrix.yx || text_matrix.yy != ops->text_matrix.yy) {
    canvas_status_t status = flush_glyphs(ops);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    double x = glyphs[0].x, y = glyphs[0].y;
    canvas_matrix_transform_point(&ops->canvas_to_pdf, &x, &y);
    text_matrix.x0 = x;
    text_matrix.y0 = y;
    bool singular = false;
    status = set_text_matrix(ops, &text_matrix, &singular);
    if (singular || status != CANVAS_STATUS_SUCCESS) return status;
  }

  bool backward = (cluster_flags & CANVAS_TEXT_CLUSTER_FLAG_BACKWARD) != 0;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if (num_clusters <= 0 || clusters == nullptr) {
    for (int i = 0; i < num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i)
      status = emit_cluster(ops, nullptr, -1, &glyphs[i], 1, false, scaled_font);
    return status;
  }
  // The clusters tile the text forwards and the glyphs forwards, or from the end for backward clusters;
  // one that would run past either is refused before anything of it is written.
  int text_length = utf8_len < 0 ? 0 : utf8_len;
  int text_at = 0, glyph_at = backward ? num_glyphs : 0;
  for (int i = 0; i < num_clusters && status == CANVAS_STATUS_SUCCESS; ++i) {
    int n = clusters[i].num_glyphs, bytes = clusters[i].num_bytes;
    int glyphs_left = backward ? glyph_at : num_glyphs - glyph_at;
    if (n < 0 || bytes < 0 || n > glyphs_left || bytes > text_length - text_at || (bytes > 0 && utf8 == nullptr))
      return _canvas_error(CANVAS_STATUS_INVALID_CLUSTERS);
    const canvas_glyph_t *cluster_glyphs;
    if (backward) {
      glyph_at -= n;
      cluster_glyphs = &glyphs[glyph_at];
    } else {
      cluster_glyphs = &glyphs[glyph_at];
      glyph_at += n;
    }
    status = emit_cluster(ops, utf8 + text_at, bytes, cluster_glyphs, n, backward, scaled_font);
    text_at += bytes;
  }
  return status;
}

// ---- painting ----

namespace {

// A fill ends most paths of a page: written as it is, not through the formatter.
void write_fill_operator(canvas_output_stream_t *stream, canvas_fill_rule_t fill_rule) {
  if (fill_rule == CANVAS_FILL_RULE_EVEN_ODD) _canvas_output_stream_write(stream, "f*\n", 3);
  else _canvas_output_stream_write(stream, "f\n", 2);
}

int known_or_zero(int value) { return value >= 0 && value <= 2 ? value : 0; }

// The dash array as written: butt-capped zero-length dashes draw nothing and are folded into their
// neighbours, an odd count repeats. `dash` is either the style's own array or `*owned`, a private copy.
struct dash_pattern {
  const double *dash;
  unsigned int count;
  double offset;
  double *owned;
};

canvas_int_status_t normalise_dashes(const canvas_stroke_style_t *style, dash_pattern *out) {
  *out = {style->dash, style->num_dashes, style->dash_offset, nullptr};
  if (style->num_dashes == 0 || style->line_cap != CANVAS_LINE_CAP_BUTT) return CANVAS_STATUS_SUCCESS;

  unsigned int count = style->num_dashes;
  if (count % 2 == 1 && !suite::checked_mul(count, 2u, count)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto private_copy = [&]() -> bool {
    if (out->owned != nullptr) return true;
    size_t bytes = 0;
    if (!suite::checked_mul(static_cast<size_t>(count), sizeof(double), bytes)) return false;
    out->owned = static_cast<double *>(std::malloc(bytes));
    if (out->owned == nullptr) return false;
    for (unsigned int i = 0; i < count; ++i) out->owned[i] = style->dash[i % style->num_dashes];
    out->dash = out->owned;
    return true;
  };
  if (count != style->num_dashes && !private_copy()) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  out->count = count;

  unsigned int i = 0;
  while (i < out->count) {
    if (out->dash[i] != 0.0) {
      i += 2;
      continue;
    }
    if (!private_copy()) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    double *dash = out->owned;
    if (i == 0) {
      if (out->count == 2) {
        std::free(out->owned);
        out->owned = nullptr;
        return CANVAS_INT_STATUS_NOTHING_TO_DO;
      }
      // Rotate the last on/off pair to the front; the offset keeps the pattern where it was.
      double on = dash[out->count - 2], off = dash[out->count - 1];
      std::memmove(dash + 2, dash, (out->count - 2) * sizeof(double));
      dash[0] = on;
      dash[1] = off;
      out->offset += on + off;
      i = 2;
    }
    // The off-length before the zero dash absorbs the one after it.
    dash[i - 1] += dash[i + 1];
    std::memmove(dash + i, dash + i + 2, (out->count - i - 2) * sizeof(double));
    out->count -= 2;
    // The pair that moved into position i is looked at next; a fold at 2 may have exposed a zero at 0.
    if (i == 2) i = 0;
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t emit_stroke_style(canvas_pdf_operators_t *ops, const canvas_stroke_style_t *style, double scale) {
  dash_pattern dashes;
  canvas_int_status_t status = normalise_dashes(style, &dashes);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = ops->stream;

  // The cache holds what was written, so a width under another scale is written again.
  double width = _canvas_output_length(style->line_width * scale, 0);
  if (!ops->has_line_style || ops->line_width != width) {
    _canvas_output_stream_printf(out, "%f w\n", width);
    ops->line_width = width;
  }
  if (!ops->has_line_style || ops->line_cap != style->line_cap) {
    _canvas_output_stream_printf(out, "%d J\n", known_or_zero(style->line_cap));
    ops->line_cap = style->line_cap;
  }
  if (!ops->has_line_style || ops->line_join != style->line_join) {
    _canvas_output_stream_printf(out, "%d j\n", known_or_zero(style->line_join));
    ops->line_join = style->line_join;
  }
  if (dashes.count > 0) {
    _canvas_output_stream_write(out, "[", 1);
    for (unsigned int i = 0; i < dashes.count; ++i)
      _canvas_output_stream_printf(out, " %f", _canvas_output_length(dashes.dash[i] * scale, 0));
    _canvas_output_stream_printf(out, "] %f d\n", _canvas_output_length(dashes.offset * scale, 0));
    ops->has_dashes = true;
  } else if (!ops->has_line_style || ops->has_dashes) {
    _canvas_output_stream_write(out, "[] 0.0 d\n", 9);
    ops->has_dashes = false;
  }
  std::free(dashes.owned);
  if (!ops->has_line_style || ops->miter_limit != style->miter_limit) {
    _canvas_output_stream_printf(out, "%f M ", _canvas_output_miter_limit(style->miter_limit));
    ops->miter_limit = style->miter_limit;
  }
  ops->has_line_style = true;
  return _canvas_output_stream_get_status(out);
}

bool keeps_pen(const canvas_matrix_t *m) {
  return std::fabs(m->xx) == 1.0 && std::fabs(m->yy) == 1.0 && m->xy == 0.0 && m->yx == 0.0;
}

canvas_int_status_t emit_stroke(canvas_pdf_operators_t *ops, const canvas_path_fixed_t *path,
                                const canvas_stroke_style_t *style, const canvas_matrix_t *ctm,
                                const char *paint_operator) {
  canvas_status_t status = end_text(ops);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  // The pen needs no "cm" only when neither the CTM nor the canvas-to-PDF matrix changes its size or
  // shape: under a scaling canvas-to-PDF matrix (a Type 3 glyph's) the width must scale with the path.
  bool has_ctm = !(keeps_pen(ctm) && keeps_pen(&ops->canvas_to_pdf));
  canvas_matrix_t path_matrix = ops->canvas_to_pdf;
  canvas_matrix_t m;
  double scale = 1.0;
  if (has_ctm) {
    // The pen's shape goes into "cm"; the path keeps numbers near unit size.
    m = *ctm;
    m.x0 = 0;
    m.y0 = 0;
    scale = std::fmax(std::fmax(std::fabs(m.xx), std::fabs(m.xy)), std::fmax(std::fabs(m.yx), std::fabs(m.yy)));
    m.xx /= scale;
    m.yx /= scale;
    m.xy /= scale;
    m.yy /= scale;
    path_matrix = m;
    status = canvas_matrix_invert(&path_matrix);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    canvas_matrix_multiply(&m, &m, &ops->canvas_to_pdf);
  }

  canvas_int_status_t style_status = emit_stroke_style(ops, style, scale);
  if (style_status == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;
  if (style_status != CANVAS_STATUS_SUCCESS) return style_status;

  if (has_ctm)
    _canvas_output_stream_printf(ops->stream, "q %f %f %f %f %f %f cm\n", m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
  status = _canvas_pdf_operators_emit_path(ops->stream, path, &path_matrix, style->line_cap);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(ops->stream, "%s%s\n", paint_operator, has_ctm ? " Q" : "");
  return _canvas_output_stream_get_status(ops->stream);
}

}  // namespace

canvas_int_status_t _canvas_pdf_operators_clip(canvas_pdf_operators_t *ops, const canvas_path_fixed_t *path,
                                               canvas_fill_rule_t fill_rule) {
  if (!path->has_current_point) {
    // An empty clip still has to clip everything away.
    _canvas_output_stream_write(ops->stream, "0 0 m ", 6);
  } else {
    canvas_status_t status = _canvas_pdf_operators_emit_path(ops->stream, path, &ops->canvas_to_pdf,
                                                             CANVAS_LINE_CAP_ROUND);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  _canvas_output_stream_printf(ops->stream, "%s n\n", fill_rule == CANVAS_FILL_RULE_EVEN_ODD ? "W*" : "W");
  return _canvas_output_stream_get_status(ops->stream);
}

canvas_int_status_t _canvas_pdf_operators_fill(canvas_pdf_operators_t *ops, const canvas_path_fixed_t *path,
                                               canvas_fill_rule_t fill_rule) {
  canvas_status_t status = end_text(ops);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = _canvas_pdf_operators_emit_path(ops->stream, path, &ops->canvas_to_pdf, CANVAS_LINE_CAP_ROUND);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  write_fill_operator(ops->stream, fill_rule);
  return _canvas_output_stream_get_status(ops->stream);
}

canvas_int_status_t _canvas_pdf_operators_stroke(canvas_pdf_operators_t *ops, const canvas_path_fixed_t *path,
                                                 const canvas_stroke_style_t *style, const canvas_matrix_t *ctm,
                                                 const canvas_matrix_t *) {
  return emit_stroke(ops, path, style, ctm, "S");
}

canvas_int_status_t _canvas_pdf_operators_fill_stroke(canvas_pdf_operators_t *ops, const canvas_path_fixed_t *path,
                                                      canvas_fill_rule_t fill_rule, const canvas_stroke_style_t *style,
                                                      const canvas_matrix_t *ctm, const canvas_matrix_t *) {
  return emit_stroke(ops, path, style, ctm, fill_rule == CANVAS_FILL_RULE_EVEN_ODD ? "B*" : "B");
}
