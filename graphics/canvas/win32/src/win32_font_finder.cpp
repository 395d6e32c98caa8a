// The font finder the GDI stand-in's text half asks: typeface's configuration matches the face name, weight
// and slant, and maps characters to glyphs.
#include <stdlib.h>
#include <string.h>

#include "gdi_font_finder.h"
#include "typeface.h"

namespace {

char *match(const char *family, bool bold, bool italic, int *index, bool *out_of_memory) {
  *out_of_memory = false;
  // Every step but the match itself fails only for want of memory.
  TfPattern *pattern = TfPatternCreate();
  if (pattern == nullptr) return *out_of_memory = true, nullptr;
  bool ok = (family[0] == 0 || TfPatternAddString(pattern, TF_FAMILY, family)) &&
            TfPatternAddInteger(pattern, TF_WEIGHT, bold ? TF_WEIGHT_BOLD : TF_WEIGHT_MEDIUM) &&
            TfPatternAddInteger(pattern, TF_SLANT, italic ? TF_SLANT_ITALIC : TF_SLANT_ROMAN) &&
            TfConfigSubstitute(nullptr, pattern, TfMatchPattern);
  TfPattern *found = nullptr;
  TfResult result = TfResultOutOfMemory;
  if (ok) {
    TfDefaultSubstitute(pattern);
    found = TfFontMatch(nullptr, pattern, &result);
  }
  TfPatternDestroy(pattern);
  const char *file;
  char *copy = nullptr;
  if (found != nullptr && TfPatternGetString(found, TF_FILE, 0, &file) == TfResultMatch &&
      TfPatternGetInteger(found, TF_INDEX, 0, index) == TfResultMatch) {
    copy = strdup(file);
    if (copy == nullptr) *out_of_memory = true;
  } else if (found == nullptr && result == TfResultOutOfMemory) {
    *out_of_memory = true;
  }
  TfPatternDestroy(found);
  return copy;
}

}  // namespace

const gdi_font_finder_t gdi_font_finder = {match, TfQuilletCharIndex};
