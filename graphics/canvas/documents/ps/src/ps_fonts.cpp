// Fonts of a PostScript document, written before the page bodies under the names the content selects
// (f-<font id>-<subset id>): outline subsets as a subset of the font's own Type 1 program, as Type 42 fonts
// over TrueType data, or as Type 1 fonts built from the outlines; bitmap and user-font subsets, and outline
// subsets no other way can embed, as Type 3 fonts whose glyph procedures the Type 3 glyph surface writes.
#include <cstdio>
#include <cstdlib>

#include "font_subsetters.h"
#include "ps_surface.h"
#include "scaled_font_subsets.h"
#include "type1_program.h"
#include "type3_glyph_surface.h"

namespace {

// The subset's glyph names, or none (g<index> stands in); an error other than unsupported is returned.
canvas_status_t name_glyphs(canvas_scaled_font_subset_t *subset) {
  canvas_status_t status = _canvas_scaled_font_subset_create_glyph_names(subset);
  if (status == static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED)) return CANVAS_STATUS_SUCCESS;
  return status;
}

// "/name" of glyph i, made of regular characters whatever the font's own names hold.
canvas_status_t emit_glyph_name(canvas_output_stream_t *out, const canvas_scaled_font_subset_t *subset,
                                unsigned int i) {
  const char *name = subset->glyph_names != nullptr ? subset->glyph_names[i] : nullptr;
  if (name == nullptr || name[0] == '\0') {
    _canvas_output_stream_printf(out, "/g%u", i);
    return _canvas_output_stream_get_status(out);
  }
  char *regular = _canvas_postscript_name_create(name, subset);
  if (regular == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  _canvas_output_stream_printf(out, "/%s", regular);
  std::free(regular);
  return _canvas_output_stream_get_status(out);
}

// Type 1 programs come complete: clear text, the hexadecimal eexec part and the trailer of zeros.
canvas_status_t emit_type1(canvas_output_stream_t *out, const canvas_type1_subset_t *type1) {
  const unsigned long length = type1->header_length + type1->data_length + type1->trailer_length;
  if (length > 0xffffffffUL) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  _canvas_output_stream_write(out, type1->data, static_cast<unsigned int>(length));
  _canvas_output_stream_printf(out, "\n");
  return _canvas_output_stream_get_status(out);
}

void emit_hex_piece(canvas_output_stream_t *out, const unsigned char *data, unsigned long begin, unsigned long end) {
  _canvas_output_stream_printf(out, "<");
  _canvas_output_stream_write_hex_string(out, reinterpret_cast<const char *>(data + begin),
                                         static_cast<unsigned int>(end - begin));
  // Every string of an sfnts array ends with a pad byte.
  _canvas_output_stream_printf(out, "00>\n");
}

canvas_status_t emit_type42(canvas_output_stream_t *out, canvas_scaled_font_subset_t *subset,
                            const canvas_truetype_subset_t *truetype) {
  _canvas_output_stream_printf(out,
                               "11 dict begin\n"
                               "/FontType 42 def\n"
                               "/FontName /f-%u-%u def\n"
                               "/PaintType 0 def\n"
                               "/FontMatrix [ 1 0 0 1 0 0 ] def\n"
                               "/FontBBox [ 0 0 0 0 ] def\n"
                               "/Encoding 256 array def\n"
                               "0 1 255 { Encoding exch /.notdef put } for\n",
                               subset->font_id, subset->subset_id);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  for (unsigned int i = 1; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    _canvas_output_stream_printf(out, "Encoding %u ", i);
    status = emit_glyph_name(out, subset, i);
    _canvas_output_stream_printf(out, " put\n");
  }
  _canvas_output_stream_printf(out, "/CharStrings %u dict dup begin\n/.notdef 0 def\n", subset->num_glyphs);
  for (unsigned int i = 1; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    status = emit_glyph_name(out, subset, i);
    _canvas_output_stream_printf(out, " %u def\n", i);
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(out, "end readonly def\n/sfnts [\n");
  // Split where the subsetter says, so that no string passes the PostScript limit.
  unsigned long begin = 0;
  for (unsigned long i = 0; i < truetype->num_string_offsets; ++i) {
    unsigned long end = truetype->string_offsets[i];
    if (end <= begin || end > truetype->data_length) continue;
    emit_hex_piece(out, truetype->data, begin, end);
    begin = end;
  }
  emit_hex_piece(out, truetype->data, begin, truetype->data_length);
  _canvas_output_stream_printf(out, "] def\nFontName currentdict end definefont pop\n");
  return _canvas_output_stream_get_status(out);
}

// Glyph procedures drawn by the Type 3 glyph surface; each carries its width in its "d1".
canvas_status_t emit_type3(canvas_ps_surface_t *surface, canvas_scaled_font_subset_t *subset) {
  if (subset->num_glyphs == 0) return CANVAS_STATUS_SUCCESS;
  canvas_output_stream_t *out = surface->final_stream;
  _canvas_output_stream_printf(out,
                               "8 dict begin\n"
                               "/FontType 3 def\n"
                               "/FontMatrix [1 0 0 1 0 0] def\n"
                               "/Encoding 256 array def\n"
                               "0 1 255 { Encoding exch /.notdef put } for\n");
  canvas_surface_t *glyphs = _canvas_type3_glyph_surface_create(subset->scaled_font, out, _canvas_ps_emit_imagemask,
                                                                surface->font_subsets);
  canvas_status_t status = canvas_surface_status(glyphs);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(glyphs);
    return status;
  }
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    _canvas_output_stream_printf(out, "Encoding %u ", i);
    status = emit_glyph_name(out, subset, i);
    _canvas_output_stream_printf(out, " put\n");
  }
  _canvas_output_stream_printf(out, "/Glyphs [\n");
  canvas_type3_glyph_box_t font_box = {0, 0, 0, 0};
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    _canvas_output_stream_printf(out, "    { %% %u\n", i);
    canvas_type3_glyph_box_t box;
    double width;
    status = _canvas_type3_glyph_surface_emit_glyph(glyphs, out, subset->glyphs[i], &box, &width);
    if (status != CANVAS_STATUS_SUCCESS) break;
    _canvas_output_stream_printf(out, "    }\n");
    if (i == 0) {
      font_box = box;
    } else {
      _canvas_type3_glyph_box_add(&font_box, box);
    }
  }
  canvas_surface_destroy(glyphs);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The glyph boxes are in glyph space, y up, as the font box wants them.
  _canvas_output_stream_printf(out,
                               "] def\n"
                               "/FontBBox [%f %f %f %f] def\n"
                               "/BuildChar {\n"
                               "  exch /Glyphs get\n"
                               "  exch get\n"
                               "  10 dict begin exec end\n"
                               "} bind def\n"
                               "currentdict\n"
                               "end\n"
                               "/f-%u-%u exch definefont pop\n",
                               font_box.x1, font_box.y1, font_box.x2, font_box.y2, subset->font_id, subset->subset_id);
  return _canvas_output_stream_get_status(out);
}

// The ways in order of preference, each tried only when the one before answers unsupported; the outlines
// as a Type 3 font last, so that no page selects a font that is not defined.
canvas_status_t emit_unscaled_font_subset(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *surface = static_cast<canvas_ps_surface_t *>(closure);
  canvas_status_t status = name_glyphs(subset);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = surface->final_stream;
  char name[64];
  std::snprintf(name, sizeof name, "f-%u-%u", subset->font_id, subset->subset_id);

  canvas_type1_subset_t type1 = {};
  canvas_int_status_t tried = _canvas_type1_subset_init(&type1, name, subset, true);
  if (tried == CANVAS_STATUS_SUCCESS) {
    status = emit_type1(out, &type1);
    _canvas_type1_subset_fini(&type1);
    return status;
  }
  if (tried != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(tried);

  canvas_truetype_subset_t truetype = {};
  tried = _canvas_truetype_subset_init(&truetype, subset);
  if (tried == CANVAS_STATUS_SUCCESS) {
    status = emit_type42(out, subset, &truetype);
    _canvas_truetype_subset_fini(&truetype);
    return status;
  }
  if (tried != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(tried);

  tried = _canvas_type1_fallback_init_hex(&type1, name, subset);
  if (tried == CANVAS_STATUS_SUCCESS) {
    status = emit_type1(out, &type1);
    _canvas_type1_fallback_fini(&type1);
    return status;
  }
  if (tried != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(tried);
  return emit_type3(surface, subset);
}

canvas_status_t emit_scaled_font_subset(canvas_scaled_font_subset_t *subset, void *closure) {
  canvas_status_t status = name_glyphs(subset);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return emit_type3(static_cast<canvas_ps_surface_t *>(closure), subset);
}

// Collects every font the user glyphs themselves show, before any font is written.
canvas_status_t analyze_user_font_subset(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *surface = static_cast<canvas_ps_surface_t *>(closure);
  canvas_output_stream_t *null = _canvas_null_stream_create();
  canvas_surface_t *glyphs = _canvas_type3_glyph_surface_create(subset->scaled_font, null, _canvas_ps_emit_imagemask,
                                                                surface->font_subsets);
  canvas_status_t status = canvas_surface_status(glyphs);
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i)
    status = _canvas_type3_glyph_surface_analyze_glyph(glyphs, subset->glyphs[i]);
  canvas_surface_destroy(glyphs);
  canvas_status_t closed = _canvas_output_stream_destroy(null);
  return status != CANVAS_STATUS_SUCCESS ? status : closed;
}

}  // namespace

canvas_status_t _canvas_ps_surface_emit_fonts(canvas_ps_surface_t *surface) {
  canvas_scaled_font_subsets_t *subsets = surface->font_subsets;
  canvas_status_t status = _canvas_scaled_font_subsets_foreach_user(subsets, analyze_user_font_subset, surface);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_subsets_foreach_unscaled(subsets, emit_unscaled_font_subset, surface);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_subsets_foreach_scaled(subsets, emit_scaled_font_subset, surface);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_subsets_foreach_user(subsets, emit_scaled_font_subset, surface);
  return status;
}
