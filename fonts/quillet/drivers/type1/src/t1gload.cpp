// Type 1 glyph loading: a glyph's charstring run by psaux's decoder, the outline moved through the font
// matrix and scaled, and the metrics; advances alone through a metrics-only decoder.
#include "type1.h"

namespace {

constexpr GY_Fixed kOne = 0x10000;
// The operators a glyph runs on average, at most, before its width in the pass over every glyph at open.
constexpr uint64_t kOperatorsToAWidth = 4;

// A decoder for advances only: no slot, no points.
GY_Error metrics_decoder(T1_Face *face, T1_Decoder *decoder) {
  GY_Error error = t1_decoder_init(decoder, &face->root, nullptr, nullptr, face->type1.glyph_names, face->blend, false,
                                   GY_RENDER_MODE_NORMAL, T1_Parse_Glyph);
  if (error) return error;
  decoder->builder.metrics_only = true;
  decoder->builder.load_points = false;
  decoder->num_subrs = static_cast<uint32_t>(face->type1.num_subrs);
  decoder->subrs = face->type1.subrs;
  decoder->subrs_len = face->type1.subrs_len;
  decoder->buildchar = face->buildchar;
  decoder->len_buildchar = face->len_buildchar;
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

GY_Error T1_Parse_Glyph(T1_Decoder *decoder, uint32_t glyph_index) {
  auto *face = reinterpret_cast<T1_Face *>(decoder->builder.face);
  T1_Font &font = face->type1;
  if (glyph_index >= static_cast<uint32_t>(font.num_glyphs)) return GY_Err_Invalid_Argument;
  decoder->font_matrix = font.font_matrix;
  decoder->font_offset = font.font_offset;
  decoder->random_value = face->random_counter++;
  return t1_decoder_parse_charstrings(decoder, font.charstrings[glyph_index],
                                      static_cast<unsigned long>(font.charstrings_len[glyph_index]));
}

// Every glyph's width at open. A glyph gives its width with its first operator, so the pass has one glyph's
// budget of operators and a few a glyph more: glyphs that call subroutines before their widths would
// otherwise make the open cost each glyph's whole budget. Beyond it the pass fails (the face keeps its box's
// width).
GY_Error T1_Compute_Max_Advance(T1_Face *face, GY_Fixed *max_advance) {
  *max_advance = 0;
  T1_Decoder decoder;
  GY_Error error = metrics_decoder(face, &decoder);
  if (error) return error;
  const uint64_t budget = T1_MAX_GLYPH_OPERATORS + kOperatorsToAWidth * uint64_t(face->type1.num_glyphs);
  uint64_t spent = 0;
  for (int32_t g = 0; g < face->type1.num_glyphs; ++g) {
    decoder.builder.left_bearing = decoder.builder.advance = GY_Vector{0, 0};
    if (T1_Parse_Glyph(&decoder, static_cast<uint32_t>(g)) == GY_Err_Ok && decoder.builder.advance.x > *max_advance)
      *max_advance = decoder.builder.advance.x;
    spent += decoder.operators_run;
    if (spent > budget) return GY_Err_Syntax_Error;
  }
  return GY_Err_Ok;
}

GY_Error T1_Get_Advances(GY_Face *root, uint32_t first, uint32_t count, int32_t load_flags, GY_Fixed *advances) {
  auto *face = reinterpret_cast<T1_Face *>(root);
  if (load_flags & GY_LOAD_VERTICAL_LAYOUT) {
    for (uint32_t i = 0; i < count; ++i) advances[i] = 0;
    return GY_Err_Ok;
  }
  T1_Decoder decoder;
  GY_Error error = metrics_decoder(face, &decoder);
  if (error) return error;
  for (uint32_t i = 0; i < count; ++i) {
    decoder.builder.left_bearing = decoder.builder.advance = GY_Vector{0, 0};
    error = T1_Parse_Glyph(&decoder, first + i);
    advances[i] = error ? 0 : GY_RoundFix(decoder.builder.advance.x) >> 16;
  }
  return GY_Err_Ok;
}

GY_Error T1_Load_Glyph(GY_GlyphSlot *root, GY_Size *size, uint32_t glyph_index, int32_t load_flags) {
  if (!root) return GY_Err_Invalid_Slot_Handle;
  auto *slot = reinterpret_cast<T1_GlyphSlot *>(root);
  auto *face = reinterpret_cast<T1_Face *>(root->face);
  T1_Font &font = face->type1;
  if (size && size->face != root->face) return GY_Err_Invalid_Face_Handle;
  if (glyph_index >= static_cast<uint32_t>(font.num_glyphs)) return GY_Err_Invalid_Argument;
  if (load_flags & GY_LOAD_NO_RECURSE) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING;
  if (!size) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING;
  slot->x_scale = size ? size->metrics.x_scale : kOne;
  slot->y_scale = size ? size->metrics.y_scale : kOne;
  root->outline.n_points = root->outline.n_contours = 0;
  bool hinting = !(load_flags & (GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING));
  slot->hint = hinting;
  slot->scaled = !(load_flags & GY_LOAD_NO_SCALE);
  root->format = GY_GLYPH_FORMAT_OUTLINE;

  T1_Decoder decoder;
  GY_Error error = t1_decoder_init(&decoder, &face->root, size, root, font.glyph_names, face->blend, hinting,
                                   GY_LOAD_TARGET_MODE(load_flags), T1_Parse_Glyph);
  if (error) return error;
  decoder.builder.no_recurse = (load_flags & GY_LOAD_NO_RECURSE) != 0;
  decoder.num_subrs = static_cast<uint32_t>(font.num_subrs);
  decoder.subrs = font.subrs;
  decoder.subrs_len = font.subrs_len;
  decoder.buildchar = face->buildchar;
  decoder.len_buildchar = face->len_buildchar;
  error = T1_Parse_Glyph(&decoder, glyph_index);
  t1_decoder_done(&decoder);
  if (error) return error;

  GY_Pos vertical = (font.font_bbox.yMax - font.font_bbox.yMin) >> 16;
  ps_finish_glyph(root, size, &decoder.builder, font.font_matrix, font.font_offset, vertical, slot->x_scale,
                  slot->y_scale, load_flags, hinting);
  root->control_data = font.charstrings[glyph_index];
  root->control_len = font.charstrings_len[glyph_index];
  return GY_Err_Ok;
}

}  // extern "C"
