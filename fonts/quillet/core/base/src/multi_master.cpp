// The multiple-master calls: each forwards to the face driver's "multi-masters" service.
#include "gy_base.h"

namespace {
// Passes multiple-master and variation requests on to the face's driver. The calls that need the
// driver fetch its service table through one helper, which accepts a null face, then check the
// face, the arguments and the particular entry before calling it. A null face gives an invalid
// face handle; a missing service or entry gives an invalid argument, the same as a bad pointer. No
// state is kept here.
const GY_Service_MultiMasters *mm_service(GY_Face *face) {
  return face ? static_cast<const GY_Service_MultiMasters *>(gy_face_get_service(face, GY_SERVICE_ID_MULTI_MASTERS))
              : nullptr;
}
}  // namespace

extern "C" {

GY_Error GY_Get_Multi_Master(GY_Face *face, GY_Multi_Master *amaster) {
  const GY_Service_MultiMasters *service = mm_service(face);
  if (!face) return GY_Err_Invalid_Face_Handle;
  if (!amaster || !service || !service->get_mm) return GY_Err_Invalid_Argument;
  return service->get_mm(face, amaster);
}

// The result is set to null before the service is looked at, so a face without variations leaves
// the caller a null pointer that GY_Done_MM_Var accepts.
GY_Error GY_Get_MM_Var(GY_Face *face, GY_MM_Var **amaster) {
  const GY_Service_MultiMasters *service = mm_service(face);
  if (!face) return GY_Err_Invalid_Face_Handle;
  if (!amaster) return GY_Err_Invalid_Argument;
  *amaster = nullptr;
  if (!service || !service->get_mm_var) return GY_Err_Invalid_Argument;
  return service->get_mm_var(face, amaster);
}

// Frees a single block through the face's memory, so the driver's get_mm_var has to return its
// whole description as one allocation from there.
void GY_Done_MM_Var(GY_Face *face, GY_MM_Var *amaster) {
  if (face) gy_mem_free(face->memory, amaster);
}

GY_Error GY_Set_MM_Design_Coordinates(GY_Face *face, uint32_t num_coords, const long *coords) {
  const GY_Service_MultiMasters *service = mm_service(face);
  if (!face) return GY_Err_Invalid_Face_Handle;
  // A null array is accepted when the count is 0; what an empty list means is left to the driver.
  if ((num_coords && !coords) || !service || !service->set_mm_design) return GY_Err_Invalid_Argument;
  return service->set_mm_design(face, num_coords, coords);
}

GY_Error GY_Set_MM_Blend_Coordinates(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords) {
  const GY_Service_MultiMasters *service = mm_service(face);
  if (!face) return GY_Err_Invalid_Face_Handle;
  if ((num_coords && !coords) || !service || !service->set_mm_blend) return GY_Err_Invalid_Argument;
  return service->set_mm_blend(face, num_coords, coords);
}

GY_Error GY_Set_Var_Design_Coordinates(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords) {
  const GY_Service_MultiMasters *service = mm_service(face);
  if (!face) return GY_Err_Invalid_Face_Handle;
  if ((num_coords && !coords) || !service || !service->set_var_design) return GY_Err_Invalid_Argument;
  return service->set_var_design(face, num_coords, coords);
}

}  // extern "C"
