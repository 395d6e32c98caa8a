// The calls of particular font formats, each answered by the face's driver through its service.
#include "gy_base.h"

namespace {

// A null face gives a null service here, so callers test one pointer for both a missing face and a
// driver that lacks the service.
const GY_Service_BDF *bdf_service(GY_Face *face) {
  return face ? static_cast<const GY_Service_BDF *>(gy_face_get_service(face, GY_SERVICE_ID_BDF)) : nullptr;
}

const GY_Service_PfrMetrics *pfr_service(GY_Face *face) {
  return face ? static_cast<const GY_Service_PfrMetrics *>(gy_face_get_service(face, GY_SERVICE_ID_PFR_METRICS))
              : nullptr;
}

}  // namespace

extern "C" {

GY_Error GY_Get_BDF_Charset_ID(GY_Face *face, const char **acharset_encoding, const char **acharset_registry) {
  // The service writes into these locals, so both outputs are set even when the call fails, to
  // null unless the service filled them in. Either output pointer may be null if the caller
  // doesn't want that string.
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
  // The type is reset before any lookup, so a call that fails for want of a service or a name
  // still leaves a defined property.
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

GY_Error GY_Get_PFR_Metrics(GY_Face *face, uint32_t *aoutline_resolution, uint32_t *ametrics_resolution,
                            GY_Fixed *ametrics_x_scale, GY_Fixed *ametrics_y_scale) {
  const GY_Service_PfrMetrics *service = pfr_service(face);
  // Only the table is tested, not its entries: a driver that offers this service has to fill in
  // get_metrics, get_kerning and get_advance.
  if (!service) return GY_Err_Invalid_Argument;
  return service->get_metrics(face, aoutline_resolution, ametrics_resolution, ametrics_x_scale, ametrics_y_scale);
}

GY_Error GY_Get_PFR_Kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *avector) {
  // The output must be known to exist before it is zeroed. A face without the service then returns
  // an error together with a zero vector.
  if (!avector) return GY_Err_Invalid_Argument;
  *avector = GY_Vector{0, 0};
  const GY_Service_PfrMetrics *service = pfr_service(face);
  if (!service) return GY_Err_Invalid_Argument;
  return service->get_kerning(face, left, right, avector);
}

GY_Error GY_Get_PFR_Advance(GY_Face *face, uint32_t glyph_index, GY_Pos *aadvance) {
  // Same order as for kerning: check the output, zero it, then look for the service.
  if (!aadvance) return GY_Err_Invalid_Argument;
  *aadvance = 0;
  const GY_Service_PfrMetrics *service = pfr_service(face);
  if (!service) return GY_Err_Invalid_Argument;
  return service->get_advance(face, glyph_index, aadvance);
}

}  // extern "C"
