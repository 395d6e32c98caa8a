// What the Scream Tracker 2 and STMIK readers share: the signature table lookup and the command set.
#pragma once

#include <cstdint>

namespace tambour {

// The index of the 8 bytes in STM_Signatures, or -1.
int stm_signature(const uint8_t *signature);
// Writes commands 0 to 12 (none, A to L) into the current row; other commands write nothing.
void stm_command(uint8_t command, uint8_t data);

}  // namespace tambour
