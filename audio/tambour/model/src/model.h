// What the loader framework shares inside the library: the release of a module's contents.
#pragma once

#include "tambour.h"

namespace tambour {

// Releases everything the record holds and clears it; the record itself stays (it may be `of`).
void release_module_contents(Tambour_Module *module);

}  // namespace tambour
