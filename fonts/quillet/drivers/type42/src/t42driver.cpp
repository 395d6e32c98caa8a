// The "type42" driver: faces whose names, encodings and PostScript information come from the wrapper and
// whose metrics and glyphs come from the inner TrueType face. Glyph indices are positions in /CharStrings
// everywhere: a load turns a position into the TrueType glyph its entry names.
#include <cstdlib>

#include "type42.h"

namespace {

// The cast depends on the T1_Face, and the GY_Face at its root, standing first in T42_Face.
T42_Face *t42_face(GY_Face *face) { return reinterpret_cast<T42_Face *>(face); }
// Gives the class stored by T42_Driver_Init, so that a load can call the TrueType driver's
// load_glyph without going through the library's public loader.
const GY_Driver_Class *tt_class(GY_Face *face) { return reinterpret_cast<T42_Driver *>(face->driver)->ttclazz; }

// Looks up the TrueType driver once, when this module is added, so that driver has to be in the
// library already.
GY_Error T42_Driver_Init(GY_Module *module) {
  GY_Module *truetype = GY_Get_Module(module->library, "truetype");
  // Without the TrueType driver no Type 42 face could be drawn: the driver is not added.
  if (!truetype || !(truetype->clazz->module_flags & GY_MODULE_FONT_DRIVER)) return GY_Err_Unimplemented_Feature;
  reinterpret_cast<T42_Driver *>(module)->ttclazz = reinterpret_cast<GY_Driver *>(truetype)->clazz;
  return GY_Err_Ok;
}

void T42_Driver_Done(GY_Module *) {}

// Opening has two stages: T42_Open_Face parses the wrapper and fills the Type 1 record and
// ttf_data, then ttf_data is opened as a TrueType face. A failure in the second stage leaves the
// parsed data in the face, and T42_Face_Done can release it with or without an inner face.
GY_Error T42_Face_Init(GY_Stream *, GY_Face *root, int32_t face_index, int32_t num_params, GY_Parameter *params) {
  T42_Face *face = t42_face(root);
  GY_Library *library = root->driver->root.library;
  root->num_faces = 1;
  face->t1.psnames = static_cast<const GY_Service_PsCMaps *>(
      gy_module_get_service(&root->driver->root, GY_SERVICE_ID_POSTSCRIPT_CMAPS));
  face->t1.psaux = static_cast<const PSAux_Interface *>(GY_Get_Module_Interface(library, "psaux"));
  GY_Error error = T42_Open_Face(face);
  // A negative index is a probe: num_faces is set and the wrapper has been parsed, but no inner
  // face is opened. The size and slot functions below therefore test ttf_face for null.
  if (error || face_index < 0) return error;
  // A wrapper holds one face, so index 0 alone opens. The test comes after the parse, so a file of
  // another format is reported as such whatever index was asked for.
  if (face_index > 0) return GY_Err_Invalid_Argument;

  T1_Font &font = face->t1.type1;
  const PsFontInfo &info = font.font_info;
  root->num_glyphs = font.num_glyphs;
  root->face_index = 0;
  root->face_flags |= GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_GLYPH_NAMES;
  ps_face_set_names(root, info, font.font_name, "Regular");

  // GY_OPEN_DRIVER with the driver named below keeps other drivers from being tried on the joined
  // data. The inner face reads ttf_data in place, so the block must outlive it.
  GY_Open_Args args{};
  args.flags = GY_OPEN_MEMORY | GY_OPEN_DRIVER;
  args.memory_base = face->ttf_data;
  args.memory_size = long(face->ttf_size);
  args.driver = GY_Get_Module(library, "truetype");
  if (num_params) {
    args.flags |= GY_OPEN_PARAMS;
    args.num_params = num_params;
    args.params = params;
  }
  if ((error = GY_Open_Face(library, &args, 0, &face->ttf_face))) return error;
  GY_Face *inner = face->ttf_face;
  // The size that came with the inner face is not needed: each T42_Size makes an inner size of its
  // own.
  GY_Done_Size(inner->size);
  // The font-unit metrics are the inner face's, since the outlines come from there. The wrapper's
  // /FontBBox does not reach the face's bbox.
  root->bbox = inner->bbox;
  root->units_per_EM = inner->units_per_EM;
  root->ascender = inner->ascender;
  root->descender = inner->descender;
  root->height = inner->height;
  root->max_advance_width = inner->max_advance_width;
  root->max_advance_height = inner->max_advance_height;
  // The underline values come from /FontInfo in the wrapper, not from the inner face.
  root->underline_position = info.underline_position;
  root->underline_thickness = static_cast<int16_t>(info.underline_thickness);
  if (inner->style_flags & GY_STYLE_FLAG_BOLD) root->style_flags |= GY_STYLE_FLAG_BOLD;
  if (inner->face_flags & GY_FACE_FLAG_VERTICAL) root->face_flags |= GY_FACE_FLAG_VERTICAL;
  t1_add_charmaps(&face->t1);
  return GY_Err_Ok;
}

// The inner face is closed before T42_Done_Font frees ttf_data, because it reads from that block.
// With the order reversed, closing it could touch freed memory.
void T42_Face_Done(GY_Face *root) {
  T42_Face *face = t42_face(root);
  if (face->ttf_face) GY_Done_Face(face->ttf_face);
  face->ttf_face = nullptr;
  T42_Done_Font(face);
  root->family_name = root->style_name = nullptr;  // borrowed
}

// ---- Sizes and slots ----

GY_Error T42_Size_Init(GY_Size *root) {
  auto *size = reinterpret_cast<T42_Size *>(root);
  GY_Face *inner = t42_face(root->face)->ttf_face;
  if (!inner) return GY_Err_Ok;  // a probe
  // Each outer size owns one inner size, so several sizes of one face keep separate scales.
  GY_Error error = GY_New_Size(inner, &size->ttsize);
  if (!error) error = GY_Activate_Size(size->ttsize);
  return error;
}

// The inner size is finished only while the inner face still lists it. One that the face has
// already dropped would otherwise be freed twice.
void T42_Size_Done(GY_Size *root) {
  auto *size = reinterpret_cast<T42_Size *>(root);
  GY_Face *inner = t42_face(root->face)->ttf_face;
  if (size->ttsize && inner && GY_List_Find(&inner->sizes_list, size->ttsize)) GY_Done_Size(size->ttsize);
  size->ttsize = nullptr;
}

// GY_Request_Size acts on the inner face's active size, so this size's own is activated first.
// With sizes of 12 and 16 px on one face, a request on the first would otherwise rescale whichever
// was active last. The resulting metrics are copied out, because callers read them from the outer
// size.
GY_Error T42_Size_Request(GY_Size *root, GY_Size_Request *request) {
  auto *size = reinterpret_cast<T42_Size *>(root);
  GY_Face *inner = t42_face(root->face)->ttf_face;
  // After a probe there is no inner size to scale.
  if (!size->ttsize) return GY_Err_Invalid_Size_Handle;
  GY_Error error = GY_Activate_Size(size->ttsize);
  if (!error) error = GY_Request_Size(inner, request);
  if (!error) root->metrics = size->ttsize->metrics;
  return error;
}

// Follows the same steps as T42_Size_Request, with a strike of the inner face in place of a
// requested scale.
GY_Error T42_Size_Select(GY_Size *root, uint32_t strike_index) {
  auto *size = reinterpret_cast<T42_Size *>(root);
  GY_Face *inner = t42_face(root->face)->ttf_face;
  if (!size->ttsize) return GY_Err_Invalid_Size_Handle;
  GY_Error error = GY_Activate_Size(size->ttsize);
  if (!error) error = GY_Select_Size(inner, static_cast<int32_t>(strike_index));
  if (!error) root->metrics = size->ttsize->metrics;
  return error;
}

GY_Error T42_GlyphSlot_Init(GY_GlyphSlot *root) {
  auto *slot = reinterpret_cast<T42_GlyphSlot *>(root);
  GY_Face *inner = t42_face(root->face)->ttf_face;
  if (!inner) return GY_Err_Ok;  // a probe opened no inner face
  // The outer face has no glyph slot yet while its first one is being set up, which is how the
  // first is told from later ones. Later slots get an inner slot of their own, so loading into one
  // leaves the glyph in another alone.
  if (!root->face->glyph) {
    slot->ttslot = inner->glyph;  // the face's first slot uses the inner face's own
    return GY_Err_Ok;
  }
  return GY_New_GlyphSlot(inner, &slot->ttslot);
}

// A borrowed inner slot and a separately made one are finished the same way. The cleared pointer
// makes T42_GlyphSlot_Load refuse the slot from then on.
void T42_GlyphSlot_Done(GY_GlyphSlot *root) {
  auto *slot = reinterpret_cast<T42_GlyphSlot *>(root);
  GY_Done_GlyphSlot(slot->ttslot);
  slot->ttslot = nullptr;
}

GY_Error T42_GlyphSlot_Load(GY_GlyphSlot *root, GY_Size *size, uint32_t glyph_index, int32_t load_flags) {
  auto *slot = reinterpret_cast<T42_GlyphSlot *>(root);
  T42_Face *face = t42_face(root->face);
  const T1_Font &font = face->t1.type1;
  // The index is checked against the number of /CharStrings entries, which may differ from the
  // glyph count of the inner font.
  if (glyph_index >= static_cast<uint32_t>(font.num_glyphs) || !slot->ttslot) return GY_Err_Invalid_Argument;
  // The entry of the glyph's position holds the TrueType glyph number.
  const uint8_t *entry = font.charstrings[glyph_index];
  // Entries are kept as zero-terminated text and converted at each load: `/A 36 def' at position 5
  // leaves "36" there, so loading glyph 5 loads TrueType glyph 36.
  const uint8_t *end = entry + std::strlen(reinterpret_cast<const char *>(entry));
  int32_t tt_index = PS_Conv_ToInt(&entry, end);
  if (tt_index < 0) return GY_Err_Invalid_Argument;

  GY_GlyphSlot *inner = slot->ttslot;
  // Calling the driver class directly skips the clearing the library does before a load, so what
  // the last glyph left is cleared here. The bitmap buffer is freed before its descriptor is
  // overwritten, or its address would be lost.
  gy_glyphslot_free_bitmap(inner);
  inner->metrics = GY_Glyph_Metrics{};
  inner->outline.n_points = inner->outline.n_contours = 0;
  inner->bitmap = GY_Bitmap{};
  inner->bitmap_left = inner->bitmap_top = 0;
  inner->num_subglyphs = 0;
  inner->subglyphs = nullptr;
  inner->control_data = nullptr;
  inner->control_len = 0;
  inner->format = 0;
  inner->linearHoriAdvance = inner->linearVertAdvance = 0;
  // A load without a size stays one for the inner driver too.
  GY_Size *ttsize = size ? reinterpret_cast<T42_Size *>(size)->ttsize : nullptr;
  // GY_LOAD_NO_BITMAP is added to the caller's flags, so embedded bitmaps are not used in place of
  // outlines.
  GY_Error error =
      tt_class(root->face)->load_glyph(inner, ttsize, static_cast<uint32_t>(tt_index), load_flags | GY_LOAD_NO_BITMAP);
  if (error) return error;
  root->metrics = inner->metrics;
  root->linearHoriAdvance = inner->linearHoriAdvance;
  root->linearVertAdvance = inner->linearVertAdvance;
  root->format = inner->format;
  // Only the descriptor is copied: the points stay in the inner slot's memory and hold until the
  // next load into it. Without the owner flag, releasing the outer outline leaves those arrays
  // alone.
  root->outline = inner->outline;
  root->outline.flags &= ~GY_OUTLINE_OWNER;  // the inner slot's
  root->bitmap = inner->bitmap;
  root->bitmap_left = inner->bitmap_left;
  root->bitmap_top = inner->bitmap_top;
  root->num_subglyphs = inner->num_subglyphs;
  root->subglyphs = inner->subglyphs;
  root->control_data = inner->control_data;
  root->control_len = inner->control_len;
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error t42_get_glyph_name(GY_Face *face, uint32_t glyph_index, char *buffer, uint32_t buffer_max) {
  const T1_Font &font = t42_face(face)->t1.type1;
  if (glyph_index >= static_cast<uint32_t>(font.num_glyphs)) return GY_Err_Invalid_Argument;
  gy_mem_strcpyn(buffer, font.glyph_names[glyph_index], buffer_max);
  return GY_Err_Ok;
}

// Searches the names in order, so the first of two equal names wins. The 0 returned for an unknown
// name is also the position of .notdef, which t42_parse_charstrings moves there.
uint32_t t42_get_name_index(GY_Face *face, const char *glyph_name) {
  const T1_Font &font = t42_face(face)->t1.type1;
  for (int32_t n = 0; n < font.num_glyphs; ++n)
    if (font.glyph_names[n] && std::strcmp(font.glyph_names[n], glyph_name) == 0) return static_cast<uint32_t>(n);
  return 0;
}

const char *t42_get_ps_font_name(GY_Face *face) { return t42_face(face)->t1.type1.font_name; }

// Copies the record, but the strings it points to stay the face's and are freed by T42_Done_Font.
GY_Error t42_ps_get_font_info(GY_Face *face, void *out) {
  *static_cast<PsFontInfo *>(out) = t42_face(face)->t1.type1.font_info;
  return GY_Err_Ok;
}

GY_Error t42_ps_get_font_extra(GY_Face *face, void *out) {
  *static_cast<PsFontExtra *>(out) = t42_face(face)->t1.type1.font_extra;
  return GY_Err_Ok;
}

// Each glyph is stored from a named /CharStrings entry, so names are there for every face of this
// driver.
int32_t t42_ps_has_glyph_names(GY_Face *) { return 1; }

GY_Error t42_ps_get_font_private(GY_Face *face, void *out) {
  *static_cast<PsPrivate *>(out) = t42_face(face)->t1.type1.private_dict;
  return GY_Err_Ok;
}

const GY_Service_GlyphDict t42_service_glyph_dict = {t42_get_glyph_name, t42_get_name_index};
const GY_Service_PsFontName t42_service_ps_font_name = {t42_get_ps_font_name};
const GY_Service_PsInfo t42_service_ps_info = {t42_ps_get_font_info, t42_ps_get_font_extra, t42_ps_has_glyph_names,
                                               t42_ps_get_font_private};

// The null identifier ends the list. The format name is given as a plain string where the other
// services give a table of functions.
const GY_ServiceDesc t42_services[] = {
    {GY_SERVICE_ID_GLYPH_DICT, &t42_service_glyph_dict},
    {GY_SERVICE_ID_POSTSCRIPT_FONT_NAME, &t42_service_ps_font_name},
    {GY_SERVICE_ID_POSTSCRIPT_INFO, &t42_service_ps_info},
    {GY_SERVICE_ID_XF86_NAME, "Type 42"},
    {nullptr, nullptr},
};

const void *T42_Get_Interface(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(t42_services, service_id);
}

}  // namespace

// The entries are positional and must follow the order of GY_Driver_Class. The three object sizes
// cover the derived structs, whose extra members the functions above reach by casting. Hinting is
// declared because the inner TrueType driver can do it, and the null entries are operations this
// driver does not supply.
extern "C" const GY_Driver_Class gy_t42_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_SCALABLE | GY_MODULE_DRIVER_HAS_HINTER, sizeof(T42_Driver), "type42",
     0x10000, 0x20000, nullptr, T42_Driver_Init, T42_Driver_Done, T42_Get_Interface},
    sizeof(T42_Face),
    sizeof(T42_Size),
    sizeof(T42_GlyphSlot),
    T42_Face_Init,
    T42_Face_Done,
    T42_Size_Init,
    T42_Size_Done,
    T42_GlyphSlot_Init,
    T42_GlyphSlot_Done,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    T42_GlyphSlot_Load,
    nullptr,
    nullptr,
    nullptr,
    T42_Size_Request,
    T42_Size_Select,
};
