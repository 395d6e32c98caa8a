// The calls of particular font formats, each answered by the face's driver through its service.
#include "gy_base.h"

namespace {

const GY_Service_BDF *bdf_service(GY_Face *face) {
  return face ? static_cast<const GY_Service_BDF *>(gy_face_get_service(face, GY_SERVICE_ID_BDF)) : nullptr;
}

}  // namespace

extern "C" {

GY_Error GY_Get_BDF_Charset_ID(GY_Face *face, const char **acharset_encoding, const char **acharset_registry) {
  const char *encoding = nullptr, *registry = nullptr;
  const GY_Service_BDF *service = bdf_service(face);
  GY_Error error = service && service->get_charset_id ? service->get_charset_id(face, &encoding, &registry)
                                                      : GY_Err_Invalid_Argument;
  if (acharset_encoding) *acharset_encoding = encoding;
  if (acharset_registry) *acharset_registry = registry;
  return error;
}

GY_Error GY_Get_BDF_Property(GY_Face *face, const char *prop_name, GY_BDF_Property *aproperty) {
  if (!aproperty) return GY_Err_Invalid_Argument;
  aproperty->type = GY_BDF_PROPERTY_TYPE_NONE;
  const GY_Service_BDF *service = bdf_service(face);
  if (!service || !service->get_property || !prop_name) return GY_Err_Invalid_Argument;
  return service->get_property(face, prop_name, aproperty);
}

GY_Error GY_Get_WinFNT_Header(GY_Face *face, GY_WinFNT_Header *aheader) {
  auto *service = face ? static_cast<const GY_Service_WinFnt *>(gy_face_get_service(face, GY_SERVICE_ID_WINFNT))
                       : nullptr;
  if (!service || !service->get_header || !aheader) return GY_Err_Invalid_Argument;
  return service->get_header(face, aheader);
}

}  // extern "C"
