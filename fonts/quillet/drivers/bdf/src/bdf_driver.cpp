// The BDF driver: one face with one strike from the parsed font, its character map, glyph bitmaps shown
// in place, and the property service.
#include "bdf.h"

namespace {

BDF_Face *bdf_face(GY_Face *face) { return reinterpret_cast<BDF_Face *>(face); }

const char *atom_of(BDF_Font *font, const char *name) {
  BDF_Property *prop = bdf_get_font_property(font, name);
  return prop && prop->format == BDF_ATOM ? prop->value.atom : nullptr;
}

// A numeric property's value, when the font has it as a number.
bool number_of(BDF_Font *font, const char *name, int64_t *value) {
  BDF_Property *prop = bdf_get_font_property(font, name);
  if (!prop || prop->format == BDF_ATOM) return false;
  *value = prop->format == BDF_INTEGER ? int64_t(prop->value.l) : int64_t(prop->value.ul);
  return true;
}

const GY_CMap_Class bdf_cmap_class = {
    sizeof(GY_BitmapCMap),
    gy_bitmap_cmap_init,
    gy_bitmap_cmap_done,
    gy_bitmap_cmap_char_index,
    gy_bitmap_cmap_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

void BDF_Face_Done(GY_Face *root) {
  BDF_Face *face = bdf_face(root);
  GY_Memory *memory = root->memory;
  bdf_free_font(face->bdffont);
  face->bdffont = nullptr;
  gy_mem_free(memory, face->encodings);
  face->encodings = nullptr;
  face->num_encodings = 0;
  gy_mem_free(memory, face->charset_encoding);
  gy_mem_free(memory, face->charset_registry);
  face->charset_encoding = face->charset_registry = nullptr;
  gy_mem_free(memory, root->family_name);
  gy_mem_free(memory, root->style_name);
  root->family_name = root->style_name = nullptr;
  gy_mem_free(memory, root->available_sizes);
  root->available_sizes = nullptr;
  root->num_fixed_sizes = 0;
}

GY_Error set_up_face(BDF_Face *face) {
  GY_Face *root = &face->root;
  BDF_Font *font = face->bdffont;
  GY_Memory *memory = root->memory;
  GY_Error error;
  root->face_flags |= GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_FAST_GLYPHS;
  const char *spacing = atom_of(font, "SPACING");
  if (spacing && (*spacing == 'C' || *spacing == 'c' || *spacing == 'M' || *spacing == 'm'))
    root->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;

  GY_BitmapFontProperties props{};
  props.slant = atom_of(font, "SLANT");
  props.weight_name = atom_of(font, "WEIGHT_NAME");
  props.setwidth_name = atom_of(font, "SETWIDTH_NAME");
  props.add_style_name = atom_of(font, "ADD_STYLE_NAME");
  props.family_name = atom_of(font, "FAMILY_NAME");
  props.has_average_width = number_of(font, "AVERAGE_WIDTH", &props.average_width);
  props.has_point_size = number_of(font, "POINT_SIZE", &props.point_size);
  props.has_pixel_size = number_of(font, "PIXEL_SIZE", &props.pixel_size);
  props.has_resolution_x = number_of(font, "RESOLUTION_X", &props.resolution_x);
  props.has_resolution_y = number_of(font, "RESOLUTION_Y", &props.resolution_y);
  if ((error = gy_bitmap_set_face_fields(root, props, font->font_ascent, font->font_descent, -1))) return error;

  root->num_glyphs = static_cast<int32_t>(font->glyphs_used + 1);
  face->encodings = gy_new_array<GY_BitmapEncoding>(memory, font->glyphs_used, &error);
  if (error) return error;
  face->num_encodings = font->glyphs_used;
  for (uint32_t n = 0; n < font->glyphs_used; ++n) {
    face->encodings[n] = {static_cast<uint32_t>(font->glyphs[n].encoding), static_cast<uint16_t>(n)};
    if (font->glyphs[n].encoding == font->default_char) face->default_glyph = n;
  }

  GY_BitmapEncodingTable table{face->num_encodings, face->encodings};
  const char *registry = atom_of(font, "CHARSET_REGISTRY");
  const char *encoding = atom_of(font, "CHARSET_ENCODING");
  if (registry && encoding) {
    face->charset_registry = gy_mem_strdup(memory, registry, &error);
    if (!error) face->charset_encoding = gy_mem_strdup(memory, encoding, &error);
    if (error) return error;
    return gy_bitmap_new_charmap(root, &bdf_cmap_class, &table, registry, encoding);
  }
  GY_CharMap description{root, GY_ENCODING_ADOBE_STANDARD, 7, 0, nullptr};
  GY_CharMap *cmap;
  if ((error = GY_CMap_New(&bdf_cmap_class, &table, &description, &cmap))) return error;
  root->charmap = cmap;
  return GY_Err_Ok;
}

GY_Error BDF_Face_Init(GY_Stream *stream, GY_Face *root, int32_t, int32_t, GY_Parameter *) {
  BDF_Face *face = bdf_face(root);
  GY_Error error = bdf_load_font(stream, root->memory, &face->bdffont);
  if (error == BDF_Err_Missing_Startfont) return GY_Err_Unknown_File_Format;
  if (error) return error;
  if ((error = set_up_face(face))) BDF_Face_Done(root);
  return error;
}

GY_Error BDF_Size_Select(GY_Size *size, uint32_t strike_index) {
  GY_Error error = GY_Select_Metrics(size->face, strike_index);
  if (error) return error;
  BDF_Font *font = bdf_face(size->face)->bdffont;
  size->metrics.ascender = gy_bitmap_26_6(font->font_ascent);
  size->metrics.descender = gy_bitmap_26_6(-int64_t(font->font_descent));
  size->metrics.max_advance = font->bbx.width * 64;
  return GY_Err_Ok;
}

GY_Error BDF_Size_Request(GY_Size *size, GY_Size_Request *request) {
  BDF_Font *font = bdf_face(size->face)->bdffont;
  GY_Error error = gy_bitmap_check_request(size, request, long(font->font_ascent) + font->font_descent);
  return error ? error : BDF_Size_Select(size, 0);
}

GY_Error BDF_Glyph_Load(GY_GlyphSlot *slot, GY_Size *, uint32_t glyph_index, int32_t) {
  BDF_Face *face = bdf_face(slot->face);
  BDF_Font *font = face ? face->bdffont : nullptr;
  if (!font || glyph_index >= static_cast<uint32_t>(face->root.num_glyphs)) return GY_Err_Invalid_Argument;
  // Glyph 0 is the default glyph, which a font without glyphs lacks.
  uint32_t n = glyph_index ? glyph_index - 1 : face->default_glyph;
  if (n >= font->glyphs_used) return GY_Err_Invalid_Argument;
  BDF_Glyph &glyph = font->glyphs[n];
  GY_Bitmap &bitmap = slot->bitmap;
  bitmap.rows = glyph.bbx.height;
  bitmap.width = glyph.bbx.width;
  bitmap.pitch = static_cast<int32_t>(glyph.bpr);
  switch (font->bpp) {
    case 1:
      bitmap.pixel_mode = GY_PIXEL_MODE_MONO;
      bitmap.num_grays = 1;
      break;
    case 2:
      bitmap.pixel_mode = GY_PIXEL_MODE_GRAY2;
      bitmap.num_grays = 4;
      break;
    case 4:
      bitmap.pixel_mode = GY_PIXEL_MODE_GRAY4;
      bitmap.num_grays = 16;
      break;
    case 8:
      bitmap.pixel_mode = GY_PIXEL_MODE_GRAY;
      bitmap.num_grays = 256;
      break;
    default:
      bitmap.pixel_mode = GY_PIXEL_MODE_NONE;
      bitmap.num_grays = 0;
      break;
  }
  gy_glyphslot_set_bitmap(slot, glyph.bitmap);
  slot->format = GY_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = glyph.bbx.x_offset;
  slot->bitmap_top = glyph.bbx.ascent;
  GY_Glyph_Metrics &m = slot->metrics;
  m.width = glyph.bbx.width * 64;
  m.height = glyph.bbx.height * 64;
  m.horiBearingX = glyph.bbx.x_offset * 64;
  m.horiBearingY = glyph.bbx.ascent * 64;
  m.horiAdvance = glyph.dwidth * 64;
  gy_synthesize_vertical_metrics(&m, font->bbx.height * 64);
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error bdf_get_charset_id(GY_Face *root, const char **encoding, const char **registry) {
  *encoding = bdf_face(root)->charset_encoding;
  *registry = bdf_face(root)->charset_registry;
  return GY_Err_Ok;
}

GY_Error bdf_get_bdf_property(GY_Face *root, const char *name, GY_BDF_Property *out) {
  BDF_Property *prop = bdf_get_font_property(bdf_face(root)->bdffont, name);
  if (!prop) return GY_Err_Invalid_Argument;
  switch (prop->format) {
    case BDF_ATOM:
      out->type = GY_BDF_PROPERTY_TYPE_ATOM;
      out->u.atom = prop->value.atom;
      break;
    case BDF_INTEGER:
      out->type = GY_BDF_PROPERTY_TYPE_INTEGER;
      out->u.integer = prop->value.l;
      break;
    case BDF_CARDINAL:
      out->type = GY_BDF_PROPERTY_TYPE_CARDINAL;
      out->u.cardinal = prop->value.ul;
      break;
  }
  return GY_Err_Ok;
}

const GY_Service_BDF bdf_service_bdf = {bdf_get_charset_id, bdf_get_bdf_property};

const GY_ServiceDesc bdf_services[] = {
    {GY_SERVICE_ID_BDF, &bdf_service_bdf},
    {GY_SERVICE_ID_XF86_NAME, "BDF"},
    {nullptr, nullptr},
};

const void *bdf_driver_requester(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(bdf_services, service_id);
}

}  // namespace

extern "C" const GY_Driver_Class gy_bdf_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_NO_OUTLINES, sizeof(GY_Driver), "bdf", 0x10000, 0x20000, nullptr, nullptr,
     nullptr, bdf_driver_requester},
    sizeof(BDF_Face),
    sizeof(GY_Size),
    sizeof(GY_GlyphSlot),
    BDF_Face_Init,
    BDF_Face_Done,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    BDF_Glyph_Load,
    nullptr,
    nullptr,
    nullptr,
    BDF_Size_Request,
    BDF_Size_Select,
};
