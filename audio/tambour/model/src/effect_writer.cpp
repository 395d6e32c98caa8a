// Effects written into the UNI track being built: any opcode with its operand, ProTracker effects and the
// volume column.
#include "tambour.h"

extern "C" {

void UniEffect(uint16_t opcode, uint16_t data) {
  if (opcode == 0 || opcode >= OP_LAST) return;
  UniWriteByte(static_cast<uint8_t>(opcode));
  if (unioperands[opcode] == 2) {
    UniWriteWord(data);
  } else {
    UniWriteByte(static_cast<uint8_t>(data));
  }
}

void UniPTEffect(uint8_t effect, uint8_t data) {
  if (effect > 0x0F) return;
  // An arpeggio of 0 only means something where arpeggios remember their last value.
  if (effect == 0 && data == 0 && !(of.flags & MODULE_ARP_MEMORY)) return;
  UniEffect(static_cast<uint16_t>(OP_PT_0 + effect), data);
}

void UniVolEffect(uint16_t kind, uint8_t data) {
  if (kind == 0 && data == 0) return;
  UniWriteByte(OP_VOLCOLUMN);
  UniWriteByte(static_cast<uint8_t>(kind));
  UniWriteByte(data);
}

}  // extern "C"
