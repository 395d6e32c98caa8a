// The character maps of Type 1 and Type 42 faces: by the Adobe standard or expert encoding (codes to
// standard names to the font's glyph names), by the font's own encoding array, and by the Unicode values of
// the glyph names.
#include "t1decode.h"

namespace {

// Turns character codes into glyph indices, with 0 standing for no glyph, and steps from one
// mapped code to the next. The class records at the end pair an init and a done function with a
// lookup and a walk, one record per kind of map. Init fills the map from the T1_Face behind it, so
// the face's names and encoding must be loaded first and must outlive the map. The functions cast
// the GY_CharMap pointer to the variant's struct, which is why root has to stay the first member
// of each.
struct T1_CMapStd {
  GY_CharMap root;
  const uint16_t *code_to_sid;
  const char *(*sid_to_string)(uint32_t sid);
  uint32_t num_glyphs;
  const char *const *glyph_names;
};

// Covers the codes from first up to, but not including, first + count. The indices array belongs
// to the face and is indexed by the code itself, not by its distance from first.
struct T1_CMapCustom {
  GY_CharMap root;
  uint32_t first;
  uint32_t count;
  const uint16_t *indices;
};

struct T1_CMapUnicode {
  GY_CharMap root;
  GY_PsUnicodes unicodes;
};

T1_Face *face_of(GY_CharMap *cmap) { return reinterpret_cast<T1_Face *>(cmap->face); }

// Stores pointers without copying the tables and reads psnames unchecked, so the face must have
// that service before such a map is made.
void std_init(T1_CMapStd *cmap, bool expert) {
  T1_Face *face = face_of(&cmap->root);
  const GY_Service_PsCMaps *psnames = face->psnames;
  cmap->num_glyphs = static_cast<uint32_t>(face->type1.num_glyphs);
  cmap->glyph_names = face->type1.glyph_names;
  cmap->sid_to_string = psnames->adobe_std_strings;
  cmap->code_to_sid = expert ? psnames->adobe_expert_encoding : psnames->adobe_std_encoding;
}

GY_Error t1_cmap_standard_init(GY_CharMap *cmap, void *) {
  std_init(reinterpret_cast<T1_CMapStd *>(cmap), false);
  return GY_Err_Ok;
}

GY_Error t1_cmap_expert_init(GY_CharMap *cmap, void *) {
  std_init(reinterpret_cast<T1_CMapStd *>(cmap), true);
  return GY_Err_Ok;
}

void t1_cmap_std_done(GY_CharMap *root) {
  auto *cmap = reinterpret_cast<T1_CMapStd *>(root);
  cmap->num_glyphs = 0;
  cmap->glyph_names = nullptr;
  cmap->sid_to_string = nullptr;
  cmap->code_to_sid = nullptr;
}

// Goes from code to string id to standard name, then searches the font's names from glyph 0 up, so
// the first of two equal names wins. In the standard encoding code 65 gives the name A, and then
// the index of the font's glyph called A.
uint32_t t1_cmap_std_char_index(GY_CharMap *root, uint32_t code) {
  auto *cmap = reinterpret_cast<T1_CMapStd *>(root);
  if (code >= 256) return 0;
  const char *name = cmap->sid_to_string(cmap->code_to_sid[code]);
  if (!name) return 0;
  for (uint32_t n = 0; n < cmap->num_glyphs; ++n) {
    const char *glyph_name = cmap->glyph_names[n];
    if (glyph_name && glyph_name[0] == name[0] && std::strcmp(glyph_name, name) == 0) return n;
  }
  return 0;
}

uint32_t t1_cmap_std_char_next(GY_CharMap *root, uint32_t *pcode) {
  // The test of *pcode stops a wrap: for 0xFFFFFFFF, code becomes 0 and would otherwise restart
  // the walk.
  for (uint32_t code = *pcode + 1; code < 256 && *pcode < 255; ++code)
    if (uint32_t index = t1_cmap_std_char_index(root, code)) {
      *pcode = code;
      return index;
    }
  *pcode = 0;
  return 0;
}

GY_Error t1_cmap_custom_init(GY_CharMap *root, void *) {
  auto *cmap = reinterpret_cast<T1_CMapCustom *>(root);
  const T1_Encoding &encoding = face_of(root)->type1.encoding;
  cmap->first = static_cast<uint32_t>(encoding.code_first);
  // code_last is taken as exclusive: 32 and 127 give a count of 95, for codes 32 to 126.
  cmap->count = static_cast<uint32_t>(encoding.code_last - encoding.code_first);
  cmap->indices = encoding.char_index;
  return GY_Err_Ok;
}

void t1_cmap_custom_done(GY_CharMap *root) {
  auto *cmap = reinterpret_cast<T1_CMapCustom *>(root);
  cmap->indices = nullptr;
  cmap->first = cmap->count = 0;
}

uint32_t t1_cmap_custom_char_index(GY_CharMap *root, uint32_t code) {
  auto *cmap = reinterpret_cast<T1_CMapCustom *>(root);
  // The first test must come first, since the unsigned difference would wrap for a code below
  // first.
  return code >= cmap->first && code - cmap->first < cmap->count ? cmap->indices[code] : 0;
}

uint32_t t1_cmap_custom_char_next(GY_CharMap *root, uint32_t *pcode) {
  auto *cmap = reinterpret_cast<T1_CMapCustom *>(root);
  // Computed in 64 bits, so that neither the step past 0xFFFFFFFF nor first + count can wrap.
  uint64_t code = uint64_t(*pcode) + 1;
  if (code < cmap->first) code = cmap->first;
  for (; code < uint64_t(cmap->first) + cmap->count; ++code)
    if (uint32_t index = cmap->indices[code]) {
      *pcode = static_cast<uint32_t>(code);
      return index;
    }
  *pcode = 0;
  return 0;
}

const char *glyph_name_of(void *data, uint32_t index) { return static_cast<T1_Face *>(data)->type1.glyph_names[index]; }

// The service asks for each name through glyph_name_of, which gets the face back as its data
// pointer.
GY_Error t1_cmap_unicode_init(GY_CharMap *root, void *) {
  auto *cmap = reinterpret_cast<T1_CMapUnicode *>(root);
  T1_Face *face = face_of(root);
  return face->psnames->unicodes_init(root->face->memory, &cmap->unicodes,
                                      static_cast<uint32_t>(face->type1.num_glyphs), glyph_name_of, nullptr, face);
}

// This map owns the table built by its init and frees it through root->face, which must still be
// valid; the other maps borrow their tables and just drop the pointers.
void t1_cmap_unicode_done(GY_CharMap *root) {
  auto *cmap = reinterpret_cast<T1_CMapUnicode *>(root);
  gy_mem_free(root->face->memory, cmap->unicodes.maps);
  cmap->unicodes.maps = nullptr;
  cmap->unicodes.num_maps = 0;
}

uint32_t t1_cmap_unicode_char_index(GY_CharMap *root, uint32_t code) {
  return face_of(root)->psnames->unicodes_char_index(&reinterpret_cast<T1_CMapUnicode *>(root)->unicodes, code);
}

uint32_t t1_cmap_unicode_char_next(GY_CharMap *root, uint32_t *pcode) {
  return face_of(root)->psnames->unicodes_char_next(&reinterpret_cast<T1_CMapUnicode *>(root)->unicodes, pcode);
}

const GY_CMap_Class t1_cmap_standard_class_rec = {
    sizeof(T1_CMapStd),
    t1_cmap_standard_init,
    t1_cmap_std_done,
    t1_cmap_std_char_index,
    t1_cmap_std_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Differs from the standard record in its init alone, which picks the other code table.
const GY_CMap_Class t1_cmap_expert_class_rec = {
    sizeof(T1_CMapStd),
    t1_cmap_expert_init,
    t1_cmap_std_done,
    t1_cmap_std_char_index,
    t1_cmap_std_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const GY_CMap_Class t1_cmap_custom_class_rec = {
    sizeof(T1_CMapCustom),
    t1_cmap_custom_init,
    t1_cmap_custom_done,
    t1_cmap_custom_char_index,
    t1_cmap_custom_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const GY_CMap_Class t1_cmap_unicode_class_rec = {
    sizeof(T1_CMapUnicode),
    t1_cmap_unicode_init,
    t1_cmap_unicode_done,
    t1_cmap_unicode_char_index,
    t1_cmap_unicode_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" {

const T1_CMap_Classes t1_cmap_classes = {&t1_cmap_standard_class_rec, &t1_cmap_expert_class_rec,
                                         &t1_cmap_custom_class_rec, &t1_cmap_unicode_class_rec};

}  // extern "C"
