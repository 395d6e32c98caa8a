// The auto-hinter's per-face globals: the script byte of every glyph, found once from the Unicode
// characters that map to it (earlier scripts and ranges win), and the metrics slots of the scripts.
#include "afglobal.h"

extern "C" {

// Gives each glyph of a face one script byte and keeps the per-script metrics that go with it.
// af_face_globals_new walks the class list in order, and each class's ranges in order, through the
// face's Unicode charmap. The first range to reach a glyph claims it, digits are then marked with
// a separate bit, and glyphs still unclaimed get the default script. The byte is an index into the
// class list, and the metrics slots use the same index, so af_face_globals_free can pair each
// record with its class.
const AF_Script_UniRangeRec af_latin_uniranges[] = {{0x20, 0x7F},     {0xA0, 0xFF},       {0x100, 0x17F},
                                                    {0x180, 0x24F},   {0x250, 0x2AF},     {0x2B0, 0x2FF},
                                                    {0x300, 0x36F},   {0x370, 0x3FF},     {0x400, 0x4FF},
                                                    {0x500, 0x52F},   {0x1D00, 0x1D7F},   {0x1D80, 0x1DBF},
                                                    {0x1DC0, 0x1DFF}, {0x1E00, 0x1EFF},   {0x1F00, 0x1FFF},
                                                    {0x2000, 0x206F}, {0x2070, 0x209F},   {0x20A0, 0x20CF},
                                                    {0x2150, 0x218F}, {0x2460, 0x24FF},   {0x2C60, 0x2C7F},
                                                    {0x2DE0, 0x2DFF}, {0xA640, 0xA69F},   {0xA720, 0xA7FF},
                                                    {0xFB00, 0xFB06}, {0x1D400, 0x1D7FF}, {0, 0}};

const AF_Script_UniRangeRec af_cjk_uniranges[] = {{0x2E80, 0x2EFF},   {0x2F00, 0x2FDF},   {0x3000, 0x303F},
                                                  {0x3040, 0x309F},   {0x30A0, 0x30FF},   {0x3100, 0x312F},
                                                  {0x3130, 0x318F},   {0x31A0, 0x31BF},   {0x31C0, 0x31EF},
                                                  {0x31F0, 0x31FF},   {0x3200, 0x32FF},   {0x3300, 0x33FF},
                                                  {0x3400, 0x4DBF},   {0x4DC0, 0x4DFF},   {0x4E00, 0x9FFF},
                                                  {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFFEF},
                                                  {0x20000, 0x2A6DF}, {0x2F800, 0x2FA1F}, {0, 0}};

const AF_Script_UniRangeRec af_indic_uniranges[] = {{0x900, 0xDFF}, {0, 0}};

// One allocation holds the record and, right behind it, one byte per glyph. The class list is kept
// by pointer, so it must outlive the globals. On failure *aglobals stays null.
GY_Error af_face_globals_new(GY_Face *face, const AF_ScriptClassRec *const *classes, AF_FaceGlobalsRec **aglobals) {
  *aglobals = nullptr;
  GY_Error error;
  int32_t count = face->num_glyphs > 0 ? face->num_glyphs : 0;
  auto *globals = static_cast<AF_FaceGlobalsRec *>(
      gy_mem_alloc(face->memory, long(sizeof(AF_FaceGlobalsRec)) + count, &error));
  if (error) return error;
  globals->face = face;
  globals->glyph_count = count;
  globals->glyph_scripts = reinterpret_cast<uint8_t *>(globals + 1);
  globals->classes = classes;
  uint8_t *scripts = globals->glyph_scripts;
  std::memset(scripts, AF_SCRIPT_LIST_NONE, size_t(count));

  GY_CharMap *old_charmap = face->charmap;
  if (GY_Select_Charmap(face, GY_ENCODING_UNICODE) == GY_Err_Ok) {
    // The first claim wins: a glyph mapped from both a class 0 range and a class 1 range keeps 0.
    // Glyph 0 and indices at or above the count are passed over, which also keeps writes inside
    // the array.
    auto give = [&](uint32_t glyph, uint8_t index) {
      if (glyph != 0 && glyph < uint32_t(count) && scripts[glyph] == AF_SCRIPT_LIST_NONE) scripts[glyph] = index;
    };
    for (uint8_t index = 0; classes[index]; ++index) {
      const AF_Script_UniRangeRec *range = classes[index]->script_uni_ranges;
      for (; range && range->first != 0; ++range) {
        // The range's first code is looked up directly because GY_Get_Next_Char looks only beyond
        // the code it is given.
        uint32_t code = range->first, glyph = GY_Get_Char_Index(face, code);
        give(glyph, index);
        for (;;) {
          code = GY_Get_Next_Char(face, code, &glyph);
          if (glyph == 0 || code > range->last) break;
          give(glyph, index);
        }
      }
    }
    // Digits are marked after all claims, since the extra bit would make an unclaimed byte differ
    // from AF_SCRIPT_LIST_NONE and block a claim. An unclaimed digit becomes 0xFF here and 0x82
    // after the loop below.
    for (uint32_t code = '0'; code <= '9'; ++code) {
      uint32_t glyph = GY_Get_Char_Index(face, code);
      if (glyph != 0 && glyph < uint32_t(count)) scripts[glyph] |= AF_DIGIT;
    }
  }
  // A digit whose glyph no range reached keeps its mark over the default script.
  for (int32_t g = 0; g < count; ++g)
    if ((scripts[g] & ~AF_DIGIT) == AF_SCRIPT_LIST_NONE)
      scripts[g] = uint8_t((scripts[g] & AF_DIGIT) | AF_SCRIPT_LIST_DEFAULT);
  GY_Set_Charmap(face, old_charmap);
  af_glyph_hints_init(&globals->hints, face->memory);
  // The hints own no arrays yet, so on failure the single block is all there is to free.
  if ((error = GY_GlyphLoader_New(face->memory, &globals->gloader))) {
    gy_mem_free(face->memory, globals);
    return error;
  }
  *aglobals = globals;
  return GY_Err_Ok;
}

// Accepts null. The face must still be alive, as its memory handle is read from it, and each
// class's done hook runs before its record is freed.
void af_face_globals_free(AF_FaceGlobalsRec *globals) {
  if (!globals) return;
  GY_Memory *memory = globals->face->memory;
  for (int i = 0; i < AF_SCRIPT_MAX; ++i) {
    AF_ScriptMetricsRec *metrics = globals->metrics[i];
    if (!metrics) continue;
    const AF_ScriptClassRec *clazz = globals->classes[i];
    if (clazz && clazz->script_metrics_done) clazz->script_metrics_done(metrics);
    gy_mem_free(memory, metrics);
  }
  af_glyph_hints_done(&globals->hints);
  if (globals->gloader) GY_GlyphLoader_Done(globals->gloader);
  gy_mem_free(memory, globals);
}

}  // extern "C"
