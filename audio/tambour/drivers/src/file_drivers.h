// What the file drivers share: the block every update renders and the option that names their file.
#pragma once

#include <cstdint>

#include "tambour.h"

namespace tambour {

constexpr uint32_t driver_block_bytes = 32768;

// Takes the "file" option into `name` (a Tambour_malloc text, replaced and freed as options come).
void take_file_option(char *&name, const char *options);

// Opens a file driver's output for reading and writing: created owner-only, emptied, never through a symbolic
// link. Returns the descriptor, or -1 with `Tambour_errno` set to TAMBOUR_ERR_OPENING_FILE.
int open_output_file(const char *path);

}  // namespace tambour
