// The "t1cid" driver: CID-keyed Type 1 faces (glyph index and CID are one number; no character maps, no
// glyph names), sizes tied to the PostScript hinter through font dictionary 0, and the services behind the
// PostScript information and CID calls.
#include "t1cid.h"

namespace {

// The cast holds because the generic face is the first part of CID_Face, the member the loader
// reaches as face->root.
CID_Face *cid_face(GY_Face *face) { return reinterpret_cast<CID_Face *>(face); }

// Opens the font with cid_face_open and then fills the generic face from the parsed CID_FaceInfo.
// A negative face_index is a probe: it returns after the header, text and keywords have been read,
// with no glyph data set up.
GY_Error cid_face_init(GY_Stream *stream, GY_Face *root, int32_t face_index, int32_t, GY_Parameter *) {
  CID_Face *face = cid_face(root);
  GY_Library *library = root->driver->root.library;
  // Set before the open, so that a probe with a negative index still reports the number of faces.
  root->num_faces = 1;
  if (!face->psaux) face->psaux = static_cast<const PSAux_Interface *>(GY_Get_Module_Interface(library, "psaux"));
  if (!face->pshinter)
    face->pshinter = static_cast<const PSHinter_Interface *>(GY_Get_Module_Interface(library, "pshinter"));
  GY_Error error = GY_Stream_Seek(stream, 0);
  if (!error) error = cid_face_open(face, face_index);
  // The probe leaves here, before the root's glyph count, names and metrics are filled in.
  if (error || face_index < 0) return error;
  // The resource holds one face, so any index above 0 is refused even though the open went well.
  // What was loaded stays on the face until cid_face_release.
  if (face_index > 0) return GY_Err_Invalid_Argument;

  CID_FaceInfo &cid = face->cid;
  const PsFontInfo &info = cid.font_info;
  root->num_glyphs = static_cast<int32_t>(cid.cid_count);
  root->face_index = 0;
  root->face_flags |= GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_HINTER;
  ps_face_set_names(root, info, cid.cid_font_name, "Regular");
  // The match is exact: "Bold" and "Black" set the flag, while "Demi" or "bold" do not.
  if (info.weight && (std::strcmp(info.weight, "Bold") == 0 || std::strcmp(info.weight, "Black") == 0))
    root->style_flags |= GY_STYLE_FLAG_BOLD;
  ps_face_set_metrics(root, cid.font_bbox, info);
  return GY_Err_Ok;
}

// The names on the root point at strings owned by the CID information, which cid_face_release
// frees, so they are cleared here and must not be freed a second time.
void cid_face_done(GY_Face *root) {
  cid_face_release(cid_face(root));
  root->family_name = root->style_name = nullptr;  // borrowed
}

// The hinter's globals come from font dictionary 0, whatever dictionary a glyph uses.
GY_Error cid_size_init(GY_Size *size) {
  CID_Face *face = cid_face(size->face);
  const CID_FaceInfo &cid = face->cid;
  // A font without an FDArray has no private dictionary to give, and null is passed in its place.
  return ps_size_init(size, face->pshinter, cid.num_dicts ? &cid.font_dicts[0].private_dict : nullptr);
}

void cid_size_done(GY_Size *size) { ps_size_done(size, cid_face(size->face)->pshinter); }

GY_Error cid_size_request(GY_Size *size, GY_Size_Request *request) {
  return ps_size_request(size, cid_face(size->face)->pshinter, request);
}

GY_Error cid_slot_init(GY_GlyphSlot *slot) { return ps_slot_init(slot, cid_face(slot->face)->pshinter); }

void cid_slot_done(GY_GlyphSlot *slot) { ps_slot_done(slot, cid_face(slot->face)->pshinter); }

// ---- Services ----

const char *cid_get_postscript_name(GY_Face *face) {
  const char *name = cid_face(face)->cid.cid_font_name;
  // A name stored with its PostScript slash is returned from the second character, so "/Foo" gives
  // "Foo". The result points into the face's own string and lives as long as the face does; a null
  // name is returned as null.
  return name && name[0] == '/' ? name + 1 : name;
}

// The structure is copied but its strings are not: they still belong to the face and end with it.
GY_Error cid_ps_get_font_info(GY_Face *face, void *out) {
  *static_cast<PsFontInfo *>(out) = cid_face(face)->cid.font_info;
  return GY_Err_Ok;
}

GY_Error cid_ps_get_font_extra(GY_Face *face, void *out) {
  *static_cast<PsFontExtra *>(out) = cid_face(face)->font_extra;
  return GY_Err_Ok;
}

// Each output pointer may be null when the caller does not want that value. The strings handed out
// remain the face's property.
GY_Error cid_get_ros(GY_Face *face, const char **registry, const char **ordering, int32_t *supplement) {
  const CID_FaceInfo &cid = cid_face(face)->cid;
  if (registry) *registry = cid.registry;
  if (ordering) *ordering = cid.ordering;
  if (supplement) *supplement = cid.supplement;
  return GY_Err_Ok;
}

GY_Error cid_get_is_cid(GY_Face *, uint8_t *is_cid) {
  *is_cid = 1;
  return GY_Err_Ok;
}

// The identity matches cid_load_glyph, which uses the glyph index directly as the position in the
// CIDMap.
GY_Error cid_get_cid_from_glyph_index(GY_Face *, uint32_t glyph_index, uint32_t *cid) {
  *cid = glyph_index;
  return GY_Err_Ok;
}

const GY_Service_PsFontName cid_service_ps_name = {cid_get_postscript_name};
// The last two entries of this service have no implementation in this driver and stay null.
const GY_Service_PsInfo cid_service_ps_info = {cid_ps_get_font_info, cid_ps_get_font_extra, nullptr, nullptr};
const GY_Service_CID cid_service_cid_info = {cid_get_ros, cid_get_is_cid, cid_get_cid_from_glyph_index};

// The list carries no length, so the entry with a null identifier must stay last.
const GY_ServiceDesc cid_services[] = {
    {GY_SERVICE_ID_XF86_NAME, "CID Type 1"},
    {GY_SERVICE_ID_POSTSCRIPT_FONT_NAME, &cid_service_ps_name},
    {GY_SERVICE_ID_POSTSCRIPT_INFO, &cid_service_ps_info},
    {GY_SERVICE_ID_CID, &cid_service_cid_info},
    {nullptr, nullptr},
};

const void *cid_get_interface(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(cid_services, service_id);
}

GY_Error cid_driver_init(GY_Module *) { return GY_Err_Ok; }
void cid_driver_done(GY_Module *) {}

}  // namespace

// The three sizes tell the library how large a face, size and slot to allocate. Faces and slots
// need this driver's larger records, because cid_face and cid_slot_load_glyph cast the generic
// pointers to them; sizes use the plain GY_Size.
extern "C" const GY_Driver_Class gy_t1cid_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_SCALABLE | GY_MODULE_DRIVER_HAS_HINTER, sizeof(GY_Driver), "t1cid",
     0x10000, 0x20000, nullptr, cid_driver_init, cid_driver_done, cid_get_interface},
    sizeof(CID_Face),
    sizeof(GY_Size),
    sizeof(CID_GlyphSlot),
    cid_face_init,
    cid_face_done,
    cid_size_init,
    cid_size_done,
    cid_slot_init,
    cid_slot_done,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    cid_slot_load_glyph,
    nullptr,
    nullptr,
    nullptr,
    cid_size_request,
    nullptr,
};
