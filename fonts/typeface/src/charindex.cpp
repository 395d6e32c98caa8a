// Character to glyph through a quillet face: its Unicode map, else a symbol map, where symbol fonts keep
// their characters at 0xF000 and up.
#include "typeface.h"

namespace {

constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kEncodingSymbol = 0;
constexpr uint32_t kSymbolBase = 0xF000;

GY_CharMap *symbol_map(GY_Face *face) {
  for (int i = 0; i < face->num_charmaps; i++) {
    GY_CharMap *m = face->charmaps[i];
    if (m->platform_id == kPlatformWindows && m->encoding_id == kEncodingSymbol) return m;
  }
  return nullptr;
}

}  // namespace

extern "C" unsigned int TfQuilletCharIndex(GY_Face *face, uint32_t ucs4) {
  if (face == nullptr) return 0;
  if ((face->charmap == nullptr || face->charmap->encoding != GY_ENCODING_UNICODE) &&
      GY_Select_Charmap(face, GY_ENCODING_UNICODE) != 0) {
    GY_CharMap *symbol = symbol_map(face);
    if (symbol == nullptr || GY_Set_Charmap(face, symbol) != 0) return 0;
    unsigned int glyph = GY_Get_Char_Index(face, ucs4);
    if (glyph == 0 && ucs4 < 0x100) glyph = GY_Get_Char_Index(face, kSymbolBase + ucs4);
    return glyph;
  }
  return GY_Get_Char_Index(face, ucs4);
}
