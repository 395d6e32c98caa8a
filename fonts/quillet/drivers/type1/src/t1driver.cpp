// The "type1" driver: faces opened from PFA and PFB programs, their names, metrics and character maps,
// sizes and slots tied to the PostScript hinter when it is registered, and the services behind the glyph
// name, PostScript information, kerning and multiple-master calls.
#include "type1.h"

namespace {

// Connects the library's generic face, size and slot calls to the Type 1 code. gy_t1_driver_class
// lists the functions; they get generic objects and cast them, which holds because the Type 1
// records begin with the generic ones. Opening runs T1_Open_Face first and then fills the root
// face from the parsed font. The name and information services later read that same font record,
// and closing frees it. The hinter interface found at open is handed on to the size and slot
// helpers.
T1_Face *t1_face(GY_Face *face) { return reinterpret_cast<T1_Face *>(face); }

GY_Error T1_Face_Init(GY_Stream *, GY_Face *root, int32_t face_index, int32_t, GY_Parameter *) {
  T1_Face *face = t1_face(root);
  GY_Library *library = root->driver->root.library;
  root->num_faces = 1;
  // Either interface can be missing: t1_add_charmaps tests psaux and psnames and adds no character
  // map without both.
  face->psnames = static_cast<const GY_Service_PsCMaps *>(
      gy_module_get_service(&root->driver->root, GY_SERVICE_ID_POSTSCRIPT_CMAPS));
  face->psaux = static_cast<const PSAux_Interface *>(GY_Get_Module_Interface(library, "psaux"));
  face->pshinter = static_cast<const PSHinter_Interface *>(GY_Get_Module_Interface(library, "pshinter"));

  GY_Error error = T1_Open_Face(face);
  // A negative index stops here, with num_faces set and the font parsed but the rest of the root
  // face not filled in.
  if (error || face_index < 0) return error;
  if (face_index > 0) return GY_Err_Invalid_Argument;

  T1_Font &font = face->type1;
  const PsFontInfo &info = font.font_info;
  root->num_glyphs = font.num_glyphs;
  root->face_index = 0;
  root->face_flags |= GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_GLYPH_NAMES | GY_FACE_FLAG_HINTER;
  if (face->blend) root->face_flags |= GY_FACE_FLAG_MULTIPLE_MASTERS;
  ps_face_set_names(root, info, font.font_name, info.weight ? info.weight : "Regular");
  // Just these two spellings count; a weight of `Demi' or `SemiBold' leaves the style flags alone.
  if (info.weight && (std::strcmp(info.weight, "Bold") == 0 || std::strcmp(info.weight, "Black") == 0))
    root->style_flags |= GY_STYLE_FLAG_BOLD;

  root->num_fixed_sizes = 0;
  root->available_sizes = nullptr;
  ps_face_set_metrics(root, font.font_bbox, info);
  // A first value, kept when the pass over the glyph widths below fails. It reads root->bbox, so
  // it has to follow ps_face_set_metrics.
  root->max_advance_width = static_cast<int16_t>(root->bbox.xMax);
  GY_Fixed max_advance;
  if (T1_Compute_Max_Advance(face, &max_advance) == GY_Err_Ok)
    root->max_advance_width = static_cast<int16_t>(GY_RoundFix(max_advance) >> 16);
  root->max_advance_height = root->height;
  t1_add_charmaps(face);
  return GY_Err_Ok;
}

// afm_data is released here because T1_Done_Font does not touch it. The two root names point at
// strings which that call frees, so they are cleared and not freed again.
void T1_Face_Done(GY_Face *root) {
  T1_Face *face = t1_face(root);
  T1_Done_Metrics(root->memory, face->afm_data);
  face->afm_data = nullptr;
  T1_Done_Font(face);
  root->family_name = root->style_name = nullptr;  // borrowed from the font's strings
}

// ---- Sizes and slots ----

GY_Error T1_Size_Init(GY_Size *size) {
  T1_Face *face = t1_face(size->face);
  return ps_size_init(size, face->pshinter, &face->type1.private_dict);
}

void T1_Size_Done(GY_Size *size) { ps_size_done(size, t1_face(size->face)->pshinter); }

GY_Error T1_Size_Request(GY_Size *size, GY_Size_Request *request) {
  return ps_size_request(size, t1_face(size->face)->pshinter, request);
}

GY_Error T1_GlyphSlot_Init(GY_GlyphSlot *slot) { return ps_slot_init(slot, t1_face(slot->face)->pshinter); }

void T1_GlyphSlot_Done(GY_GlyphSlot *slot) { ps_slot_done(slot, t1_face(slot->face)->pshinter); }

// ---- Services ----

const char *t1_get_ps_name(GY_Face *face) { return t1_face(face)->type1.font_name; }

GY_Error t1_get_glyph_name(GY_Face *root, uint32_t glyph_index, char *buffer, uint32_t buffer_max) {
  const T1_Font &font = t1_face(root)->type1;
  if (glyph_index >= static_cast<uint32_t>(font.num_glyphs)) return GY_Err_Invalid_Argument;
  gy_mem_strcpyn(buffer, font.glyph_names[glyph_index], buffer_max);
  return GY_Err_Ok;
}

// Names are compared one by one and the first match wins. The 0 for a name not found is also the
// index of .notdef, which parse_charstrings puts at glyph 0, so a caller cannot tell the two
// apart.
uint32_t t1_get_name_index(GY_Face *root, const char *glyph_name) {
  const T1_Font &font = t1_face(root)->type1;
  for (int32_t n = 0; n < font.num_glyphs; ++n) {
    const char *name = font.glyph_names[n];
    if (name && std::strcmp(name, glyph_name) == 0) return static_cast<uint32_t>(n);
  }
  return 0;
}

// out must point at a PsFontInfo. The record is copied but its strings are not, so the pointers
// stay good until T1_Done_Font frees them.
GY_Error t1_ps_get_font_info(GY_Face *face, void *out) {
  *static_cast<PsFontInfo *>(out) = t1_face(face)->type1.font_info;
  return GY_Err_Ok;
}

GY_Error t1_ps_get_font_extra(GY_Face *face, void *out) {
  *static_cast<PsFontExtra *>(out) = t1_face(face)->type1.font_extra;
  return GY_Err_Ok;
}

int32_t t1_ps_has_glyph_names(GY_Face *) { return 1; }

GY_Error t1_ps_get_font_private(GY_Face *face, void *out) {
  *static_cast<PsPrivate *>(out) = t1_face(face)->type1.private_dict;
  return GY_Err_Ok;
}

const GY_Service_PsFontName t1_service_ps_name = {t1_get_ps_name};
const GY_Service_GlyphDict t1_service_glyph_dict = {t1_get_glyph_name, t1_get_name_index};
const GY_Service_PsInfo t1_service_ps_info = {t1_ps_get_font_info, t1_ps_get_font_extra, t1_ps_has_glyph_names,
                                              t1_ps_get_font_private};
const GY_Service_Kerning t1_service_kerning = {T1_Get_Track_Kerning};

const GY_ServiceDesc t1_services[] = {
    {GY_SERVICE_ID_POSTSCRIPT_FONT_NAME, &t1_service_ps_name},
    {GY_SERVICE_ID_GLYPH_DICT, &t1_service_glyph_dict},
    {GY_SERVICE_ID_XF86_NAME, "Type 1"},
    {GY_SERVICE_ID_POSTSCRIPT_INFO, &t1_service_ps_info},
    {GY_SERVICE_ID_KERNING, &t1_service_kerning},
    {GY_SERVICE_ID_MULTI_MASTERS, &t1_service_multi_masters},
    {nullptr, nullptr},
};

const void *Get_Interface(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(t1_services, service_id);
}

GY_Error T1_Driver_Init(GY_Module *) { return GY_Err_Ok; }
void T1_Driver_Done(GY_Module *) {}

}  // namespace

extern "C" {

// Adds a Unicode map, then one for the font's own encoding. It reads encoding_type and so has to
// run after the font is parsed. A map that cannot be made is left out and does not fail the open.
void t1_add_charmaps(T1_Face *face) {
  GY_Face *root = &face->root;
  if (!face->psaux || !face->psnames) return;
  const T1_CMap_Classes *classes = face->psaux->t1_cmap_classes;
  GY_CharMap description{root, GY_ENCODING_UNICODE, 3, 1, nullptr};
  GY_CMap_New(classes->unicode, nullptr, &description, nullptr);  // a font without Unicode names has none
  const GY_CMap_Class *clazz = nullptr;
  switch (face->type1.encoding_type) {
    case T1_ENCODING_TYPE_STANDARD:
      description = GY_CharMap{root, GY_ENCODING_ADOBE_STANDARD, 7, 0, nullptr};
      clazz = classes->standard;
      break;
    case T1_ENCODING_TYPE_EXPERT:
      description = GY_CharMap{root, GY_ENCODING_ADOBE_EXPERT, 7, 1, nullptr};
      clazz = classes->expert;
      break;
    case T1_ENCODING_TYPE_ARRAY:
      description = GY_CharMap{root, GY_ENCODING_ADOBE_CUSTOM, 7, 2, nullptr};
      clazz = classes->custom;
      break;
    case T1_ENCODING_TYPE_ISOLATIN1:
      description = GY_CharMap{root, GY_ENCODING_ADOBE_LATIN_1, 7, 3, nullptr};
      // Latin-1 codes equal the first 256 Unicode values, so the Unicode class serves here too.
      clazz = classes->unicode;
      break;
    // clazz stays null, so the face has at most the Unicode map.
    case T1_ENCODING_TYPE_NONE: break;
  }
  if (clazz) GY_CMap_New(clazz, nullptr, &description, nullptr);
}

}  // extern "C"

// The sizes are those of the full Type 1 records; with sizeof(GY_Face) in place of
// sizeof(T1_Face), the cast in t1_face would reach past the object.
extern "C" const GY_Driver_Class gy_t1_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_SCALABLE | GY_MODULE_DRIVER_HAS_HINTER, sizeof(GY_Driver), "type1",
     0x10000, 0x20000, nullptr, T1_Driver_Init, T1_Driver_Done, Get_Interface},
    sizeof(T1_Face),
    sizeof(T1_Size),
    sizeof(T1_GlyphSlot),
    T1_Face_Init,
    T1_Face_Done,
    T1_Size_Init,
    T1_Size_Done,
    T1_GlyphSlot_Init,
    T1_GlyphSlot_Done,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    T1_Load_Glyph,
    T1_Get_Kerning,
    T1_Read_Metrics,
    T1_Get_Advances,
    T1_Size_Request,
    nullptr,
};
