// The BDF driver: one face with one strike from the parsed font, its character map, glyph bitmaps shown
// in place, and the property service.
#include "bdf.h"

namespace {

// The cast relies on the root record lying at the very start of BDF_Face, inside its first member
// bitmap, so that both pointers hold the same address.
BDF_Face *bdf_face(GY_Face *face) { return reinterpret_cast<BDF_Face *>(face); }

// Properties held as atoms are strings; integers and cardinals numbers.
GY_BitmapProperty property_of(GY_BitmapFace *face, const char *name) {
  // The same layout rule applies here: bitmap is the first member of BDF_Face.
  BDF_Property *prop = bdf_get_font_property(reinterpret_cast<BDF_Face *>(face)->bdffont, name);
  if (!prop) return {};
  if (prop->format == BDF_ATOM) return {prop->value.atom, false, 0};
  // Widening to 64 bits keeps both kinds exact: a cardinal of 4294967295 stays positive, and an
  // integer of -1 stays -1.
  return {nullptr, true, prop->format == BDF_INTEGER ? int64_t(prop->value.l) : int64_t(prop->value.ul)};
}

// Also called by BDF_Face_Init when set-up fails half way, so it must cope with a face whose
// encodings were never allocated. The parsed font goes first, and the generic part of the face
// last.
void BDF_Face_Done(GY_Face *root) {
  BDF_Face *face = bdf_face(root);
  bdf_free_font(face->bdffont);
  face->bdffont = nullptr;
  gy_mem_free(root->memory, face->encodings);
  face->encodings = nullptr;
  face->num_encodings = 0;
  gy_bitmap_face_done(&face->bitmap);
}

// Needs face->bdffont already loaded. Errors are returned without clean-up here, since the caller
// tears the whole face down.
GY_Error set_up_face(BDF_Face *face) {
  GY_Face *root = &face->bitmap.root;
  BDF_Font *font = face->bdffont;
  GY_Error error;
  const char *spacing = property_of(&face->bitmap, "SPACING").atom;
  // Just the first letter counts, in either case: "C" or "mono" makes the face fixed width, "P" or
  // a missing property does not.
  bool fixed_width = spacing && (*spacing == 'C' || *spacing == 'c' || *spacing == 'M' || *spacing == 'm');
  GY_BitmapStrikeMetrics strike{font->font_ascent, font->font_descent, font->bbx.width};
  if ((error = gy_bitmap_face_set_up(&face->bitmap, property_of, strike, -1, fixed_width))) return error;

  // One more than the encoded glyphs, because index 0 stands for the default glyph and index g for
  // glyphs[g - 1]: 95 encoded glyphs give 96. Unencoded glyphs are not counted and cannot be
  // reached by index.
  root->num_glyphs = static_cast<int32_t>(font->glyphs_used + 1);
  face->encodings = gy_new_array<GY_BitmapEncoding>(root->memory, font->glyphs_used, &error);
  if (error) return error;
  face->num_encodings = font->glyphs_used;
  for (uint32_t n = 0; n < font->glyphs_used; ++n) {
    // The 16-bit index cannot overflow: the parser admits encodings 0 to 65535 and each of them
    // once, so n is at most 65535. The entries follow the parser's sort, in ascending order of
    // encoding.
    face->encodings[n] = {static_cast<uint32_t>(font->glyphs[n].encoding), static_cast<uint16_t>(n)};
    // Without a DEFAULT_CHAR property default_char is -1, which matches no encoded glyph, and
    // default_glyph is left as it was.
    if (font->glyphs[n].encoding == font->default_char) face->default_glyph = n;
  }

  GY_BitmapEncodingTable table{face->num_encodings, face->encodings};
  // A face with a charset registry gets its character map from the shared bitmap code; otherwise
  // one is made here and selected at once.
  if (face->bitmap.charset_registry) return gy_bitmap_new_charmap(&face->bitmap, &table);
  GY_CharMap description{root, GY_ENCODING_ADOBE_STANDARD, 7, 0, nullptr};
  GY_CharMap *cmap;
  if ((error = GY_CMap_New(&gy_bitmap_cmap_class, &table, &description, &cmap))) return error;
  root->charmap = cmap;
  return GY_Err_Ok;
}

GY_Error BDF_Face_Init(GY_Stream *stream, GY_Face *root, int32_t, int32_t, GY_Parameter *) {
  BDF_Face *face = bdf_face(root);
  GY_Error error = bdf_load_font(stream, root->memory, &face->bdffont);
  // Data that never gets as far as a STARTFONT line is reported as another format, while a BDF
  // font that breaks later keeps its own error. On either path the loader has freed its font and
  // left bdffont null.
  if (error == BDF_Err_Missing_Startfont) return GY_Err_Unknown_File_Format;
  if (error) return error;
  if ((error = set_up_face(face))) BDF_Face_Done(root);
  return error;
}

GY_Error BDF_Glyph_Load(GY_GlyphSlot *slot, GY_Size *, uint32_t glyph_index, int32_t) {
  BDF_Face *face = bdf_face(slot->face);
  BDF_Font *font = face ? face->bdffont : nullptr;
  if (!font || glyph_index >= static_cast<uint32_t>(face->bitmap.root.num_glyphs)) return GY_Err_Invalid_Argument;
  // Glyph 0 is the default glyph, which a font without glyphs lacks.
  uint32_t n = glyph_index ? glyph_index - 1 : face->default_glyph;
  // This also catches index 0 in a font without encoded glyphs, where num_glyphs is 1 but there is
  // nothing to show.
  if (n >= font->glyphs_used) return GY_Err_Invalid_Argument;
  BDF_Glyph &glyph = font->glyphs[n];
  GY_BitmapGlyph box{glyph.bbx.width, glyph.bbx.height, glyph.bbx.x_offset, glyph.bbx.ascent, glyph.dwidth};
  gy_bitmap_set_slot_bitmap(slot, box, static_cast<long>(glyph.bpr), font->bpp);
  // The slot is given the font's own bitmap memory, which lives until bdf_free_font.
  gy_glyphslot_set_bitmap(slot, glyph.bitmap);
  // The line height is passed in 64ths of a pixel: a font box 16 pixels high gives 1024.
  gy_bitmap_set_slot_metrics(slot, box, font->bbx.height * 64);
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error bdf_get_bdf_property(GY_Face *root, const char *name, GY_BDF_Property *out) {
  // For an unknown name out stays untouched. An atom is handed out as the font's own string, valid
  // while the font lives, and is null when the property was empty.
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

const GY_Service_BDF bdf_service_bdf = {gy_bitmap_get_charset_id, bdf_get_bdf_property};

const GY_ServiceDesc bdf_services[] = {
    {GY_SERVICE_ID_BDF, &bdf_service_bdf},
    {GY_SERVICE_ID_XF86_NAME, "BDF"},
    {nullptr, nullptr},
};

const void *bdf_driver_requester(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(bdf_services, service_id);
}

}  // namespace

// The face size given here is that of BDF_Face, not of GY_Face, as bdf_face and the functions
// above use the fields beyond the root record.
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
    gy_bitmap_size_request,
    gy_bitmap_size_select,
};
