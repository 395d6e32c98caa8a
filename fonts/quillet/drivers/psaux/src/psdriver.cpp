// The pieces the PostScript-based drivers share.
#include "psdriver.h"

namespace {

// 1.0 in 16.16, the diagonal of an identity matrix.
constexpr GY_Fixed kOne = 0x10000;

// The scale is 16.16: 0x8000 turns 700 into 350.
inline GY_Pos scale_coordinate(GY_Pos value, GY_Fixed scale) { return static_cast<GY_Pos>(GY_MulFix(value, scale)); }

// Looked up by name at every call and not kept, so callers must cope with null when the hinter is
// not registered.
GY_Module *pshinter_module(GY_Face *face) { return GY_Get_Module(face->driver->root.library, "pshinter"); }

// Folds three cases (no module, no interface, no getter) into one null, so the size functions
// below have a single pointer to test.
const PSH_Globals_Funcs *globals_funcs(GY_Size *size, const PSHinter_Interface *pshinter) {
  GY_Module *module = pshinter_module(size->face);
  if (!module || !pshinter || !pshinter->get_globals_funcs) return nullptr;
  return pshinter->get_globals_funcs(module);
}

}  // namespace

// The style in a full name after its family name, spaces and hyphens passed on either side: "Regular"
// when the full name is used up, null when it departs from the family name.
const char *ps_style_from_names(const char *full, const char *family) {
  // With "Foo Bar-Bold" and "FooBar" the space is passed in the full name, the hyphen is passed
  // once the family is used up, and "Bold" is returned. Equal characters are tested first, so a
  // space present in both names advances both.
  while (*full) {
    if (*full == *family) {
      ++full;
      ++family;
    } else if (*full == ' ' || *full == '-') {
      ++full;
    } else if (*family == ' ' || *family == '-') {
      ++family;
    } else {
      // Family characters still unmatched mean the names differ; otherwise the rest of the full
      // name is the style.
      return *family ? nullptr : full;
    }
  }
  return "Regular";
}

extern "C" {

// Only an exact match of the whole name counts, and the first entry wins if a keyword is listed
// twice. At least one byte of name must be readable, because it is compared before the length.
const PS_Field *ps_find_field(const PS_Field *table, const uint8_t *name, long length) {
  for (const PS_Field *field = table; field->ident; ++field)
    if (name[0] == static_cast<uint8_t>(field->ident[0]) && std::strlen(field->ident) == size_t(length) &&
        std::memcmp(field->ident, name, static_cast<size_t>(length)) == 0)
      return field;
  return nullptr;
}

GY_Error ps_run_keyword(PS_Parser *parser, const PS_Field *field, void *face, void **objects, uint32_t max_objects) {
  if (field->type == PS_FIELD_CALLBACK) {
    // A reader returns nothing and reports through parser->error, so an error left by an earlier
    // skip has to be cleared first.
    parser->error = GY_Err_Ok;
    field->reader(face, parser);
    return parser->error;
  }
  if (field->type == PS_FIELD_INTEGER_ARRAY || field->type == PS_FIELD_FIXED_ARRAY)
    return ps_parser_load_field_table(parser, field, objects, max_objects, nullptr);
  return ps_parser_load_field(parser, field, objects, max_objects, nullptr);
}

// The face only borrows these strings, so the font's records must outlive its use of them.
void ps_face_set_names(GY_Face *face, const PsFontInfo &info, char *font_name, const char *default_style) {
  face->family_name = info.family_name;
  const char *style = nullptr;
  if (face->family_name && info.full_name) style = ps_style_from_names(info.full_name, face->family_name);
  // The fallback comes after the style search, so the full name is compared with a real family
  // name and never with the font's own name.
  if (!face->family_name) face->family_name = font_name;
  // The style may be a literal or point into the middle of the full name, so it must not be freed
  // through the face.
  face->style_name = const_cast<char *>(style ? style : default_style);
  if (info.italic_angle) face->style_flags |= GY_STYLE_FLAG_ITALIC;
  if (info.is_fixed_pitch) face->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
}

void ps_face_set_metrics(GY_Face *face, const GY_BBox &font_bbox, const PsFontInfo &info) {
  // The shift rounds towards minus infinity: -1.5 becomes -2, so the box never shrinks.
  face->bbox.xMin = font_bbox.xMin >> 16;
  face->bbox.yMin = font_bbox.yMin >> 16;
  // Adding 0xFFFF before the shift gives the ceiling, 700.25 becoming 701. The sum is made in 64
  // bits because it could overflow 32.
  face->bbox.xMax = static_cast<GY_Pos>((int64_t(font_bbox.xMax) + 0xFFFF) >> 16);
  face->bbox.yMax = static_cast<GY_Pos>((int64_t(font_bbox.yMax) + 0xFFFF) >> 16);
  if (!face->units_per_EM) face->units_per_EM = 1000;
  face->ascender = static_cast<int16_t>(face->bbox.yMax);
  face->descender = static_cast<int16_t>(face->bbox.yMin);
  // The line height is 1.2 em, 1200 for 1000 units, unless the box is taller: 900 above and 400
  // below give 1300.
  long height = long(face->units_per_EM) * 12 / 10;
  if (height < face->ascender - face->descender) height = face->ascender - face->descender;
  face->height = static_cast<int16_t>(height);
  face->underline_position = info.underline_position;
  face->underline_thickness = static_cast<int16_t>(info.underline_thickness);
}

// Without a hinter or a private dictionary this succeeds and leaves size->internal alone. The
// globals are stored only when create succeeds.
GY_Error ps_size_init(GY_Size *size, const PSHinter_Interface *pshinter, const PsPrivate *private_dict) {
  const PSH_Globals_Funcs *funcs = globals_funcs(size, pshinter);
  if (!funcs || !private_dict) return GY_Err_Ok;
  PSH_Globals globals;
  GY_Error error = funcs->create(size->face->memory, const_cast<PsPrivate *>(private_dict), &globals);
  if (!error) size->internal = globals;
  return error;
}

void ps_size_done(GY_Size *size, const PSHinter_Interface *pshinter) {
  const PSH_Globals_Funcs *funcs = globals_funcs(size, pshinter);
  if (funcs && size->internal) funcs->destroy(static_cast<PSH_Globals>(size->internal));
  // Cleared in any case, so a second call finds nothing to destroy.
  size->internal = nullptr;
}

GY_Error ps_size_request(GY_Size *size, const PSHinter_Interface *pshinter, GY_Size_Request *request) {
  // The metrics must come first: set_scale is given the x and y scales found in size->metrics
  // afterwards.
  GY_Error error = GY_Request_Metrics(size->face, request);
  if (error) return error;
  const PSH_Globals_Funcs *funcs = globals_funcs(size, pshinter);
  if (funcs && size->internal)
    funcs->set_scale(static_cast<PSH_Globals>(size->internal), size->metrics.x_scale, size->metrics.y_scale, 0, 0);
  return GY_Err_Ok;
}

namespace {

// A slot's own recorder under a copy of the hinter's Type 1 records (funcs first: glyph_hints points at it).
struct PS_SlotHints {
  PSH_T1_Hints_Funcs funcs;
  void (*done)(PS_Hints hints);
};

}  // namespace

GY_Error ps_slot_init(GY_GlyphSlot *slot, const PSHinter_Interface *pshinter) {
  GY_Module *module = pshinter_module(slot->face);
  if (!pshinter || !module || !pshinter->get_t1_funcs) return GY_Err_Ok;
  auto *shared = static_cast<const PSH_T1_Hints_Funcs *>(pshinter->get_t1_funcs(module));
  // The shared recorder is installed first and stays when the hinter cannot make separate ones. If
  // new_hints fails below, the slot still points at it, and ps_slot_done then frees nothing.
  slot->internal->glyph_hints = const_cast<PSH_T1_Hints_Funcs *>(shared);
  if (!shared || !pshinter->new_hints || !pshinter->done_hints) return GY_Err_Ok;
  GY_Error error;
  auto *own = static_cast<PS_SlotHints *>(gy_mem_alloc(slot->face->memory, sizeof(PS_SlotHints), &error));
  if (error) return error;
  // The functions are copied whole; only the hints handle is then replaced by the slot's own.
  own->funcs = *shared;
  if ((error = pshinter->new_hints(module, &own->funcs.hints))) {
    gy_mem_free(slot->face->memory, own);
    return error;
  }
  own->done = pshinter->done_hints;
  slot->internal->glyph_hints = &own->funcs;
  return GY_Err_Ok;
}

void ps_slot_done(GY_GlyphSlot *slot, const PSHinter_Interface *pshinter) {
  void *hints = slot->internal->glyph_hints;
  slot->internal->glyph_hints = nullptr;
  GY_Module *module = pshinter_module(slot->face);
  // A pointer equal to the hinter's shared record was not allocated by ps_slot_init and must not
  // be freed.
  if (!hints || !pshinter || !module || !pshinter->get_t1_funcs || hints == pshinter->get_t1_funcs(module)) return;
  auto *own = static_cast<PS_SlotHints *>(hints);
  // The recorder goes before the block, since both the handle and the function that ends it are
  // stored there.
  own->done(own->funcs.hints);
  gy_mem_free(slot->face->memory, own);
}

void ps_finish_glyph(GY_GlyphSlot *slot, GY_Size *size, const T1_Builder *builder, const GY_Matrix &matrix,
                     const GY_Vector &offset, GY_Pos vertical, GY_Fixed x_scale, GY_Fixed y_scale, int32_t load_flags,
                     bool hinting) {
  GY_Outline *outline = &slot->outline;
  // Only the ownership flag survives from the previous glyph.
  outline->flags = (outline->flags & GY_OUTLINE_OWNER) | GY_OUTLINE_REVERSE_FILL;
  GY_Glyph_Metrics &metrics = slot->metrics;
  if (load_flags & GY_LOAD_NO_RECURSE) {
    metrics.horiBearingX = GY_RoundFix(builder->left_bearing.x) >> 16;
    metrics.horiAdvance = GY_RoundFix(builder->advance.x) >> 16;
    slot->internal->glyph_matrix = matrix;
    slot->internal->glyph_delta = offset;
    slot->internal->glyph_transformed = 1;
    return;
  }
  GY_Pos advance = GY_RoundFix(builder->advance.x) >> 16;
  metrics.horiAdvance = advance;
  // The linear advances are taken here, before matrix, offset and scale, and stay in font units.
  slot->linearHoriAdvance = advance;
  metrics.vertAdvance = vertical;
  slot->linearVertAdvance = vertical;
  slot->internal->glyph_transformed = 0;
  if (size && size->metrics.y_ppem < 24) outline->flags |= GY_OUTLINE_HIGH_PRECISION;
  bool identity = matrix.xx == kOne && matrix.yy == kOne && matrix.xy == 0 && matrix.yx == 0;
  // The matrix comes before the offset, so the offset itself is not transformed.
  if (!identity) GY_Outline_Transform(outline, &matrix);
  if (offset.x || offset.y) GY_Outline_Translate(outline, offset.x, offset.y);
  if (!identity || offset.x || offset.y) {
    // The advances go through the same matrix and offset as the outline: 600 with xx at one half
    // and an offset of 10 gives 310.
    GY_Vector vector{metrics.horiAdvance, 0};
    GY_Vector_Transform(&vector, &matrix);
    metrics.horiAdvance = vector.x + offset.x;
    vector = GY_Vector{0, metrics.vertAdvance};
    GY_Vector_Transform(&vector, &matrix);
    metrics.vertAdvance = vector.y + offset.y;
  }
  if (!(load_flags & GY_LOAD_NO_SCALE)) {
    // The hinter, when there is one, has scaled the points already.
    if (!(hinting && builder->hints_funcs))
      for (int16_t i = 0; i < outline->n_points; ++i) {
        outline->points[i].x = scale_coordinate(outline->points[i].x, x_scale);
        outline->points[i].y = scale_coordinate(outline->points[i].y, y_scale);
      }
    // The advances are scaled even when the hinter has scaled the points, because they come from
    // the builder and not from the outline.
    metrics.horiAdvance = scale_coordinate(metrics.horiAdvance, x_scale);
    metrics.vertAdvance = scale_coordinate(metrics.vertAdvance, y_scale);
  }
  // Measured last, so that width, height and bearings describe the outline as it is finally
  // delivered.
  GY_BBox box;
  GY_Outline_Get_CBox(outline, &box);
  metrics.width = box.xMax - box.xMin;
  metrics.height = box.yMax - box.yMin;
  metrics.horiBearingX = box.xMin;
  metrics.horiBearingY = box.yMax;
  gy_synthesize_vertical_metrics(&metrics, metrics.vertAdvance);
}

}  // extern "C"
