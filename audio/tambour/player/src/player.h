// The player state the control calls and the tick share.
#pragma once

#include "tambour.h"

namespace tambour {

// Song voices the module was prepared with: ticks and queries never go past its voice array.
int module_voice_count(const Tambour_Module *module);
// Speed, tempo, volume and position back to their starting values.
void reset_song(Tambour_Module *module);

}  // namespace tambour
