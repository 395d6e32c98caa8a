// The PCF driver: opening (with the gzip and Unix-compress retries), the face fields from the properties,
// the character map, glyph bitmaps in the slot's own bit order, and the property service.
#include "pcf.h"

namespace {

// The casts here and in property_of hold because bitmap is the first member of PCF_Face, and
// because the driver class at the end has each face allocated with sizeof(PCF_Face).
PCF_Face *pcf_face(GY_Face *face) { return reinterpret_cast<PCF_Face *>(face); }

// Size properties stored as strings are taken as absent.
GY_BitmapProperty property_of(GY_BitmapFace *face, const char *name) {
  PCF_Property *prop = pcf_find_property(reinterpret_cast<PCF_Face *>(face), name);
  if (!prop) return {};
  if (prop->is_string) return {prop->value.atom, false, 0};
  return {nullptr, true, prop->value.l};
}

// Also runs between the two attempts of PCF_Face_Init. At that point comp_source is still null, so
// the caller's stream stays in place and only the half-read tables go.
void PCF_Face_Done(GY_Face *root) {
  PCF_Face *face = pcf_face(root);
  pcf_free_font(face);
  gy_bitmap_face_done(&face->bitmap);
  if (face->comp_source) {
    GY_Stream_Close(&face->comp_stream);
    // comp_stream is a member of the face itself, so root->stream must go back to the source
    // before the face's memory is released.
    root->stream = face->comp_source;
    face->comp_source = nullptr;
  }
}

GY_Error set_up_face(PCF_Face *face) {
  const PCF_Accel &accel = face->accel;
  GY_BitmapStrikeMetrics strike{accel.font_ascent, accel.font_descent, accel.maxbounds.character_width};
  GY_Error error = gy_bitmap_face_set_up(&face->bitmap, property_of, strike, 0, accel.constant_width);
  if (error) return error;
  // Index 0 is an extra glyph in front of the stored ones: three metrics give four glyphs, and
  // stored glyph 2 is loaded as index 3.
  face->bitmap.root.num_glyphs = static_cast<int32_t>(face->nmetrics + 1);
  GY_BitmapEncodingTable table{face->nencodings, face->encodings};
  return gy_bitmap_new_charmap(&face->bitmap, &table);
}

GY_Error PCF_Face_Init(GY_Stream *stream, GY_Face *root, int32_t, int32_t, GY_Parameter *) {
  PCF_Face *face = pcf_face(root);
  // Running out of memory is said as such; any other failure means the data is no PCF font.
  GY_Error error = pcf_load_font(stream, face);
  if (error) {
    PCF_Face_Done(root);
    if (error == GY_Err_Out_Of_Memory) return error;
    error = GY_Stream_OpenGzip(&face->comp_stream, stream);
    // Compress is tried only when the data is not gzip. A library without gzip support, or out of
    // memory, ends the attempt here.
    if (error && error != GY_Err_Unimplemented_Feature && error != GY_Err_Out_Of_Memory)
      error = GY_Stream_OpenLZW(&face->comp_stream, stream);
    if (error) return error == GY_Err_Out_Of_Memory ? error : GY_Err_Unknown_File_Format;
    // Set before the second load, because read_toc takes a non-null comp_source as the sign that
    // the stream's size cannot bound the table count.
    face->comp_source = stream;
    root->stream = &face->comp_stream;
    if ((error = pcf_load_font(root->stream, face)))
      return error == GY_Err_Out_Of_Memory || gy_stream_out_of_memory(root->stream) ? GY_Err_Out_Of_Memory
                                                                                    : GY_Err_Unknown_File_Format;
  }
  return set_up_face(face);
}

// Swaps the nibbles, then the bit pairs, then the single bits: 0x16 becomes 0x61, 0x94 and at last
// 0x68.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The stored bits to the slot's order: most significant bit first, bytes in reading order.
void normalise_bits(uint8_t *bytes, unsigned long count, uint32_t format) {
  if (!pcf_bit_order_msb(format))
    for (unsigned long i = 0; i < count; ++i) bytes[i] = reverse_bits(bytes[i]);
  // With equal bit and byte order the bytes already stand in reading order. Otherwise each scan
  // unit is turned round, so that with a unit of 4 the bytes A B C D become D C B A. A unit of one
  // byte has nothing to swap, and a unit of 8 keeps its stored order.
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
  if (!face || glyph_index >= static_cast<uint32_t>(face->bitmap.root.num_glyphs) || !face->nmetrics)
    return GY_Err_Invalid_Argument;
  const PCF_Metric &metric = face->metrics[glyph_index ? glyph_index - 1 : 0];
  long rows = long(metric.ascent) + metric.descent, width = long(metric.right_side_bearing) - metric.left_side_bearing;
  if (rows < 0 || width < 0) return GY_Err_Invalid_File_Format;
  long pitch;
  // Rows are rounded up to the font's padding: 38 pixels take 5, 6, 8 or 8 bytes for a padding of
  // 1, 2, 4 or 8.
  switch (pcf_glyph_pad(face->bitmaps_format)) {
    case 1: pitch = (width + 7) >> 3; break;
    case 2: pitch = ((width + 15) >> 4) * 2; break;
    case 4: pitch = ((width + 31) >> 5) * 4; break;
    default: pitch = ((width + 63) >> 6) * 8; break;
  }
  GY_BitmapGlyph box{width, rows, metric.left_side_bearing, metric.ascent, metric.character_width};
  gy_bitmap_set_slot_bitmap(slot, box, pitch, 1);
  unsigned long bytes = static_cast<unsigned long>(pitch * rows);
  GY_Stream *stream = face->bitmap.root.stream;
  // Testing bits against the size first keeps the subtraction from wrapping. An empty box needs no
  // stored bits and loads even when their position is unknown.
  if (bytes && (!metric.bits || metric.bits > stream->size || bytes > stream->size - metric.bits))
    return GY_Err_Invalid_Stream_Operation;
  GY_Error error = gy_glyphslot_alloc_bitmap(slot, bytes);
  if (error) return error;
  if (bytes) {
    if ((error = GY_Stream_ReadAt(stream, metric.bits, slot->bitmap.buffer, bytes))) return error;
    normalise_bits(slot->bitmap.buffer, bytes, face->bitmaps_format);
  }
  // Both heights are 32-bit values straight from the file, so they are added in 64 bits.
  gy_bitmap_set_slot_metrics(slot, box, gy_bitmap_26_6(int64_t(face->accel.font_ascent) + face->accel.font_descent));
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error pcf_get_bdf_property(GY_Face *root, const char *name, GY_BDF_Property *out) {
  // An atom handed out points into the face's own property, so it is valid only until the face is
  // closed.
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

const GY_Service_BDF pcf_service_bdf = {gy_bitmap_get_charset_id, pcf_get_bdf_property};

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
    gy_bitmap_size_request,
    gy_bitmap_size_select,
};
