// The Scream Tracker 2 command set, as STM and STX files store it.
#include "stm_cells.h"

#include <cstring>

#include "tambour.h"

namespace tambour {

int stm_signature(const uint8_t *signature) {
  for (int i = 0; i < 3; ++i)
    if (std::memcmp(signature, STM_Signatures[i], 8) == 0) return i;
  return -1;
}

void stm_command(uint8_t command, uint8_t data) {
  switch (command) {
    case 0:
    case 10:
      // An empty command 0 is no arpeggio; J always is one.
      if (command == 10 || data != 0) UniPTEffect(0x0, data);
      break;
    case 1: UniPTEffect(0xF, data >> 4); break;
    case 2: UniPTEffect(0xB, data); break;
    case 3: UniPTEffect(0xD, static_cast<uint8_t>((data >> 4) * 10 + (data & 0x0F))); break;
    case 4: UniEffect(OP_S3M_D, data); break;
    case 5: UniEffect(OP_S3M_E, data); break;
    case 6: UniEffect(OP_S3M_F, data); break;
    case 7: UniPTEffect(0x3, data); break;
    case 8: UniPTEffect(0x4, data); break;
    case 9: UniEffect(OP_S3M_I, data); break;
    case 11:
      UniPTEffect(0x4, 0);
      UniEffect(OP_S3M_D, data);
      break;
    case 12:
      UniPTEffect(0x3, 0);
      UniEffect(OP_S3M_D, data);
      break;
    default: break;
  }
}

}  // namespace tambour
