// What the file drivers share: the block every update renders and the option that names their file.
#pragma once

#include <cstdint>

#include "tambour.h"

namespace tambour {

constexpr uint32_t driver_block_bytes = 32768;

// Takes the "file" option into `name` (a Tambour_malloc text, replaced and freed as options come).
void take_file_option(char *&name, const char *options);

}  // namespace tambour
