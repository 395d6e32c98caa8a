// The PCF driver: opening (with the gzip and Unix-compress retries), the face fields from the properties,
// the character map, glyph bitmaps in the slot's own bit order, and the property service.
#include "pcf.h"

namespace {

PCF_Face *pcf_face(GY_Face *face) { return reinterpret_cast<PCF_Face *>(face); }

const char *string_of(PCF_Face *face, const char *name) {
  PCF_Property *prop = pcf_find_property(face, name);
  return prop && prop->is_string ? prop->value.atom : nullptr;
}

// Size properties stored as strings are taken as absent.
bool number_of(PCF_Face *face, const char *name, int64_t *value) {
  PCF_Property *prop = pcf_find_property(face, name);
  if (!prop || prop->is_string) return false;
  *value = prop->value.l;
  return true;
}

const GY_CMap_Class pcf_cmap_class = {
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

void PCF_Face_Done(GY_Face *root) {
  PCF_Face *face = pcf_face(root);
  GY_Memory *memory = root->memory;
  pcf_free_font(face);
  gy_mem_free(memory, root->family_name);
  gy_mem_free(memory, root->style_name);
  root->family_name = root->style_name = nullptr;
  gy_mem_free(memory, root->available_sizes);
  root->available_sizes = nullptr;
  root->num_fixed_sizes = 0;
  gy_mem_free(memory, face->charset_encoding);
  gy_mem_free(memory, face->charset_registry);
  face->charset_encoding = face->charset_registry = nullptr;
  if (face->comp_source) {
    GY_Stream_Close(&face->comp_stream);
    root->stream = face->comp_source;
    face->comp_source = nullptr;
  }
}

GY_Error set_up_face(PCF_Face *face) {
  GY_Face *root = &face->root;
  GY_Error error;
  root->face_flags |= GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_FAST_GLYPHS;
  if (face->accel.constant_width) root->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
  GY_BitmapFontProperties props{};
  props.slant = string_of(face, "SLANT");
  props.weight_name = string_of(face, "WEIGHT_NAME");
  props.setwidth_name = string_of(face, "SETWIDTH_NAME");
  props.add_style_name = string_of(face, "ADD_STYLE_NAME");
  props.family_name = string_of(face, "FAMILY_NAME");
  props.has_average_width = number_of(face, "AVERAGE_WIDTH", &props.average_width);
  props.has_point_size = number_of(face, "POINT_SIZE", &props.point_size);
  props.has_pixel_size = number_of(face, "PIXEL_SIZE", &props.pixel_size);
  props.has_resolution_x = number_of(face, "RESOLUTION_X", &props.resolution_x);
  props.has_resolution_y = number_of(face, "RESOLUTION_Y", &props.resolution_y);
  if ((error = gy_bitmap_set_face_fields(root, props, face->accel.font_ascent, face->accel.font_descent, 0)))
    return error;
  root->num_glyphs = static_cast<int32_t>(face->nmetrics + 1);
  const char *registry = string_of(face, "CHARSET_REGISTRY");
  const char *encoding = string_of(face, "CHARSET_ENCODING");
  if (registry && encoding) {
    face->charset_registry = gy_mem_strdup(root->memory, registry, &error);
    if (!error) face->charset_encoding = gy_mem_strdup(root->memory, encoding, &error);
    if (error) return error;
  }
  GY_BitmapEncodingTable table{face->nencodings, face->encodings};
  return gy_bitmap_new_charmap(root, &pcf_cmap_class, &table, face->charset_registry, face->charset_encoding);
}

GY_Error PCF_Face_Init(GY_Stream *stream, GY_Face *root, int32_t, int32_t, GY_Parameter *) {
  PCF_Face *face = pcf_face(root);
  if (pcf_load_font(stream, face)) {
    PCF_Face_Done(root);
    GY_Error error = GY_Stream_OpenGzip(&face->comp_stream, stream);
    if (error == GY_Err_Unimplemented_Feature) return GY_Err_Unknown_File_Format;
    if (error && GY_Stream_OpenLZW(&face->comp_stream, stream)) return GY_Err_Unknown_File_Format;
    face->comp_source = stream;
    root->stream = &face->comp_stream;
    if (pcf_load_font(root->stream, face)) return GY_Err_Unknown_File_Format;
  }
  return set_up_face(face);
}

GY_Error PCF_Size_Select(GY_Size *size, uint32_t strike_index) {
  GY_Error error = GY_Select_Metrics(size->face, strike_index);
  if (error) return error;
  const PCF_Accel &accel = pcf_face(size->face)->accel;
  size->metrics.ascender = gy_bitmap_26_6(accel.font_ascent);
  size->metrics.descender = gy_bitmap_26_6(-int64_t(accel.font_descent));
  size->metrics.max_advance = accel.maxbounds.character_width * 64;
  return GY_Err_Ok;
}

GY_Error PCF_Size_Request(GY_Size *size, GY_Size_Request *request) {
  const PCF_Accel &accel = pcf_face(size->face)->accel;
  GY_Error error = gy_bitmap_check_request(size, request, long(accel.font_ascent) + accel.font_descent);
  return error ? error : PCF_Size_Select(size, 0);
}

uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The stored bits to the slot's order: most significant bit first, bytes in reading order.
void normalise_bits(uint8_t *bytes, unsigned long count, uint32_t format) {
  if (!pcf_bit_order_msb(format))
    for (unsigned long i = 0; i < count; ++i) bytes[i] = reverse_bits(bytes[i]);
  if (pcf_bit_order_msb(format) == pcf_byte_order_msb(format)) return;
  uint32_t unit = pcf_scan_unit(format);
  if (unit != 2 && unit != 4) return;
  for (unsigned long i = 0; i + unit <= count; i += unit)
    for (uint32_t a = 0, b = unit - 1; a < b; ++a, --b) {
      uint8_t t = bytes[i + a];
      bytes[i + a] = bytes[i + b];
      bytes[i + b] = t;
    }
}

GY_Error PCF_Glyph_Load(GY_GlyphSlot *slot, GY_Size *, uint32_t glyph_index, int32_t) {
  PCF_Face *face = pcf_face(slot->face);
  // Glyph 0 shows the first metric, which a font without metrics lacks.
  if (!face || glyph_index >= static_cast<uint32_t>(face->root.num_glyphs) || !face->nmetrics)
    return GY_Err_Invalid_Argument;
  const PCF_Metric &metric = face->metrics[glyph_index ? glyph_index - 1 : 0];
  long rows = long(metric.ascent) + metric.descent, width = long(metric.right_side_bearing) - metric.left_side_bearing;
  if (rows < 0 || width < 0) return GY_Err_Invalid_File_Format;
  long pitch;
  switch (pcf_glyph_pad(face->bitmaps_format)) {
    case 1: pitch = (width + 7) >> 3; break;
    case 2: pitch = ((width + 15) >> 4) * 2; break;
    case 4: pitch = ((width + 31) >> 5) * 4; break;
    default: pitch = ((width + 63) >> 6) * 8; break;
  }
  GY_Bitmap &bitmap = slot->bitmap;
  bitmap.rows = static_cast<uint32_t>(rows);
  bitmap.width = static_cast<uint32_t>(width);
  bitmap.pitch = static_cast<int32_t>(pitch);
  bitmap.pixel_mode = GY_PIXEL_MODE_MONO;
  bitmap.num_grays = 1;
  unsigned long bytes = static_cast<unsigned long>(pitch * rows);
  GY_Stream *stream = face->root.stream;
  if (bytes && (!metric.bits || metric.bits > stream->size || bytes > stream->size - metric.bits))
    return GY_Err_Invalid_Stream_Operation;
  GY_Error error = gy_glyphslot_alloc_bitmap(slot, bytes);
  if (error) return error;
  if (bytes) {
    if ((error = GY_Stream_ReadAt(stream, metric.bits, bitmap.buffer, bytes))) return error;
    normalise_bits(bitmap.buffer, bytes, face->bitmaps_format);
  }
  slot->format = GY_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = metric.left_side_bearing;
  slot->bitmap_top = metric.ascent;
  GY_Glyph_Metrics &m = slot->metrics;
  m.width = static_cast<GY_Pos>(width * 64);
  m.height = static_cast<GY_Pos>(rows * 64);
  m.horiBearingX = metric.left_side_bearing * 64;
  m.horiBearingY = metric.ascent * 64;
  m.horiAdvance = metric.character_width * 64;
  gy_synthesize_vertical_metrics(&m, gy_bitmap_26_6(int64_t(face->accel.font_ascent) + face->accel.font_descent));
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error pcf_get_charset_id(GY_Face *root, const char **encoding, const char **registry) {
  *encoding = pcf_face(root)->charset_encoding;
  *registry = pcf_face(root)->charset_registry;
  return GY_Err_Ok;
}

GY_Error pcf_get_bdf_property(GY_Face *root, const char *name, GY_BDF_Property *out) {
  PCF_Property *prop = pcf_find_property(pcf_face(root), name);
  if (!prop) return GY_Err_Invalid_Argument;
  if (prop->is_string) {
    out->type = GY_BDF_PROPERTY_TYPE_ATOM;
    out->u.atom = prop->value.atom;
  } else {
    out->type = GY_BDF_PROPERTY_TYPE_INTEGER;
    out->u.integer = prop->value.l;
  }
  return GY_Err_Ok;
}

const GY_Service_BDF pcf_service_bdf = {pcf_get_charset_id, pcf_get_bdf_property};

const GY_ServiceDesc pcf_services[] = {
    {GY_SERVICE_ID_BDF, &pcf_service_bdf},
    {GY_SERVICE_ID_XF86_NAME, "PCF"},
    {nullptr, nullptr},
};

const void *pcf_driver_requester(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(pcf_services, service_id);
}

}  // namespace

extern "C" const GY_Driver_Class gy_pcf_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_NO_OUTLINES, sizeof(GY_Driver), "pcf", 0x10000, 0x20000, nullptr, nullptr,
     nullptr, pcf_driver_requester},
    sizeof(PCF_Face),
    sizeof(GY_Size),
    sizeof(GY_GlyphSlot),
    PCF_Face_Init,
    PCF_Face_Done,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    PCF_Glyph_Load,
    nullptr,
    nullptr,
    nullptr,
    PCF_Size_Request,
    PCF_Size_Select,
};
