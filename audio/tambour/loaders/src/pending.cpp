// The records of the formats whose readers are not built yet. Each recognises nothing, so loading falls through
// to the next format; each moves into a source of its own when its reader lands.
#include "tambour.h"

namespace {

int recognises_nothing() { return 0; }
int loads_nothing(int) { return 0; }
char *no_title() { return nullptr; }

constexpr Tambour_Loader pending(const char *type, const char *version) {
  return Tambour_Loader{nullptr, type, version, nullptr, recognises_nothing, loads_nothing, nullptr, no_title};
}

}  // namespace

extern "C" {

Tambour_Loader load_669 = pending("669", "669 (Composer 669, Unis 669)");
Tambour_Loader load_amf = pending("AMF", "AMF (DSMI Advanced Module Format)");
Tambour_Loader load_asy = pending("AMF", "AMF (ASYLUM Music Format V1.0)");
Tambour_Loader load_dsm = pending("DSM", "DSM (DSIK internal format)");
Tambour_Loader load_far = pending("FAR", "FAR (Farandole Composer)");
Tambour_Loader load_gdm = pending("GDM", "GDM (General DigiMusic)");
Tambour_Loader load_imf = pending("IMF", "IMF (Imago Orpheus)");

}  // extern "C"
