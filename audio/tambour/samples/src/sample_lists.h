// The sample registration lists, shared with the loader framework, which discards them when a load fails
// after registering its samples.
#pragma once

#include "tambour.h"

namespace tambour {

void discard_sample_registrations();

}  // namespace tambour
