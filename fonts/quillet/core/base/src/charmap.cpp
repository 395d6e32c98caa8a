// Character maps: creation for drivers, selection (UCS-4 maps preferred for Unicode), and the lookups.
#include "gy_base.h"

namespace {

// Platform 3 (Windows) with encoding 10 and platform 0 (Unicode) with encoding 4 or 6 mark maps
// that reach past U+FFFF.
bool is_ucs4(const GY_CharMap *cmap) {
  return (cmap->platform_id == 3 && cmap->encoding_id == 10) ||
         (cmap->platform_id == 0 && (cmap->encoding_id == 4 || cmap->encoding_id == 6));
}

}  // namespace

extern "C" {

// The record is completed before the face sees it, so a failure at any step leaves the face's
// array and count as they were. On success the face owns the map; acmap may be null and only
// borrows it.
GY_Error GY_CMap_New(const GY_CMap_Class *clazz, void *init_data, const GY_CharMap *description, GY_CharMap **acmap) {
  if (acmap) *acmap = nullptr;
  if (!clazz || !description || !description->face) return GY_Err_Invalid_Argument;
  GY_Face *face = description->face;
  GY_Memory *memory = face->memory;
  // A class may ask for a larger record to keep its own fields behind the base ones, but never
  // gets less than a GY_CharMap.
  long size = clazz->size < static_cast<int32_t>(sizeof(GY_CharMap)) ? sizeof(GY_CharMap) : clazz->size;
  GY_Error error;
  auto *cmap = static_cast<GY_CharMap *>(gy_mem_alloc(memory, size, &error));
  if (error) return error;
  cmap->face = face;
  cmap->encoding = description->encoding;
  cmap->platform_id = description->platform_id;
  cmap->encoding_id = description->encoding_id;
  cmap->clazz = clazz;
  // init runs after the base fields are filled and can read cmap->face. If it fails, done is not
  // called, so init has to release whatever it took.
  if (clazz->init && (error = clazz->init(cmap, init_data))) {
    gy_mem_free(memory, cmap);
    return error;
  }
  GY_CharMap **grown = gy_renew_array(memory, face->charmaps, face->num_charmaps, face->num_charmaps + 1, &error);
  if (error) {
    // Here init has succeeded, so done must undo it before the record goes.
    if (clazz->done) clazz->done(cmap);
    gy_mem_free(memory, cmap);
    return error;
  }
  face->charmaps = grown;
  face->charmaps[face->num_charmaps++] = cmap;
  if (acmap) *acmap = cmap;
  return GY_Err_Ok;
}

// The first map of the encoding wins, except that for Unicode the scan goes on until a UCS-4 map
// turns up. With maps 3/1 and then 3/10, found is first 3/1 and then 3/10. On failure the current
// map stays selected.
GY_Error GY_Select_Charmap(GY_Face *face, uint32_t encoding) {
  if (!face) return GY_Err_Invalid_Face_Handle;
  if (encoding == GY_ENCODING_NONE) return GY_Err_Invalid_Argument;
  GY_CharMap *found = nullptr;
  for (int i = 0; i < face->num_charmaps; ++i) {
    GY_CharMap *cmap = face->charmaps[i];
    if (cmap->encoding != encoding) continue;
    if (encoding == GY_ENCODING_UNICODE && is_ucs4(cmap)) {
      found = cmap;
      break;
    }
    if (!found) found = cmap;
  }
  if (!found) return GY_Err_Invalid_Argument;
  face->charmap = found;
  return GY_Err_Ok;
}

GY_Error GY_Set_Charmap(GY_Face *face, GY_CharMap *charmap) {
  if (!face) return GY_Err_Invalid_Face_Handle;
  if (face->num_charmaps == 0) return GY_Err_Invalid_CharMap_Handle;
  for (int i = 0; i < face->num_charmaps; ++i)
    if (face->charmaps[i] == charmap) {
      face->charmap = charmap;
      return GY_Err_Ok;
    }
  return GY_Err_Invalid_Argument;
}

int32_t GY_Get_Charmap_Index(GY_CharMap *charmap) {
  if (!charmap || !charmap->face) return -1;
  for (int i = 0; i < charmap->face->num_charmaps; ++i)
    if (charmap->face->charmaps[i] == charmap) return i;
  return -1;
}

// A glyph index the face does not have becomes 0, the missing glyph: with 100 glyphs, index 99
// passes and 100 gives 0.
uint32_t GY_Get_Char_Index(GY_Face *face, uint32_t charcode) {
  if (!face || !face->charmap || !face->charmap->clazz) return 0;
  uint32_t glyph = face->charmap->clazz->char_index(face->charmap, charcode);
  return glyph < static_cast<uint32_t>(face->num_glyphs) ? glyph : 0;
}

uint32_t GY_Get_Next_Char(GY_Face *face, uint32_t char_code, uint32_t *agindex) {
  uint32_t glyph = 0, code = char_code;
  if (face && face->charmap && face->charmap->clazz) {
    // char_next moves code forward itself, so a repeat continues after an entry whose glyph is out
    // of range. Glyph 0 ends the walk.
    do {
      glyph = face->charmap->clazz->char_next(face->charmap, &code);
    } while (glyph != 0 && glyph >= static_cast<uint32_t>(face->num_glyphs));
  }
  if (glyph == 0) code = 0;
  if (agindex) *agindex = glyph;
  return code;
}

// Code 0 is looked up on its own because the walk only continues from the code it is given. A
// return of 0 is thus a real character when *agindex is not 0.
uint32_t GY_Get_First_Char(GY_Face *face, uint32_t *agindex) {
  uint32_t glyph = GY_Get_Char_Index(face, 0);
  if (glyph) {
    if (agindex) *agindex = glyph;
    return 0;
  }
  return GY_Get_Next_Char(face, 0, agindex);
}

// The result 0 also stands for no service or a failed query, so it cannot be told from a language
// of 0.
uint32_t GY_Get_CMap_Language_ID(GY_CharMap *charmap) {
  if (!charmap || !charmap->face) return 0;
  auto *service = static_cast<const GY_Service_TTCMaps *>(gy_face_get_service(charmap->face, GY_SERVICE_ID_TT_CMAP));
  GY_CMapInfo info{};
  if (!service || service->get_cmap_info(charmap, &info)) return 0;
  return info.language;
}

int32_t GY_Get_CMap_Format(GY_CharMap *charmap) {
  if (!charmap || !charmap->face) return -1;
  auto *service = static_cast<const GY_Service_TTCMaps *>(gy_face_get_service(charmap->face, GY_SERVICE_ID_TT_CMAP));
  GY_CMapInfo info{};
  if (!service || service->get_cmap_info(charmap, &info)) return -1;
  return info.format;
}

}  // extern "C"
