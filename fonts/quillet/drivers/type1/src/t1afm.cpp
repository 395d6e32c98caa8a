// Metrics files attached to a Type 1 face: AFM through psaux's parser or, failing that, a Windows PFM; the
// kern pairs they give (sorted by glyph pair) and the AFM's track kerning.
#include <cstdlib>

#include "type1.h"

namespace {

// For indices below 65536 the key orders pairs by first glyph, then by second: (1, 2) gives
// 0x10002. Sorting and lookup must share this key.
uint32_t pair_key(uint32_t first, uint32_t second) { return (first << 16) + second; }

// Compares instead of subtracting, since the difference of two 32-bit keys need not fit an int.
int compare_kern_pairs(const void *a, const void *b) {
  auto *pa = static_cast<const AFM_KernPair *>(a);
  auto *pb = static_cast<const AFM_KernPair *>(b);
  uint32_t ka = pair_key(pa->index1, pa->index2), kb = pair_key(pb->index1, pb->index2);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// The name comes with a length and is not assumed to end in a zero byte, hence the strlen test
// before memcmp. The first glyph of that name wins; 0 is returned when none matches.
uint32_t t1_get_index(const char *name, unsigned long length, void *user_data) {
  auto *font = static_cast<T1_Font *>(user_data);
  if (length > 0xFFFF) return 0;
  for (int32_t n = 0; n < font->num_glyphs; ++n) {
    const char *glyph_name = font->glyph_names[n];
    if (glyph_name && glyph_name[0] == name[0] && std::strlen(glyph_name) == length &&
        std::memcmp(glyph_name, name, length) == 0)
      return static_cast<uint32_t>(n);
  }
  return 0;
}

inline uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A PFM has no distinct signature, so the test is that its size field, at byte 2, equals the real
// size. More than 6 bytes must be there before that field is read.
bool looks_like_pfm(const uint8_t *data, unsigned long size) {
  return size > 6 && data[1] <= 3 && le32(data + 2) == size;
}

// Fills info with the PFM's kern pairs. A file that has no kern table succeeds with no pairs,
// while offsets or counts that run past the end give an unknown format error.
GY_Error read_pfm(T1_Face *face, const uint8_t *data, unsigned long size, AFM_FontInfo *info) {
  constexpr unsigned long kWidthTableLength = 99, kExtensionBase = 117, kExtensionSize = 18, kKernOffset = 14;
  if (size < 101) return GY_Err_Unknown_File_Format;
  // The extension's place depends on the 16-bit width table length at byte 99, which is why 101
  // bytes are required first.
  unsigned long extension = kExtensionBase + le16(data + kWidthTableLength);
  if (extension + 2 > size) return GY_Err_Unknown_File_Format;
  uint16_t extension_size = le16(data + extension);
  if (extension_size < kExtensionSize || extension + kExtensionSize > size) return GY_Err_Ok;
  uint32_t kern_table = le32(data + extension + kKernOffset);
  if (kern_table == 0) return GY_Err_Ok;
  // Subtracting from size, after checking that the offset is within it, keeps a huge offset from
  // wrapping round in a sum.
  if (kern_table > size || size - kern_table < 2) return GY_Err_Unknown_File_Format;
  uint32_t count = le16(data + kern_table);
  // Each pair takes 4 bytes after the 2 byte count. With size 1000 and the table at 900, (1000 -
  // 900 - 2) / 4 allows 24 pairs. This bounds the allocation as well as the reads.
  if ((size - kern_table - 2) / 4 < count) return GY_Err_Unknown_File_Format;
  if (count == 0) return GY_Err_Ok;

  GY_Face *root = &face->root;
  GY_Error error;
  info->KernPairs = gy_new_array<AFM_KernPair>(root->memory, count, &error);
  if (error) return error;
  info->NumKernPair = count;
  // Character codes through the font's own encoding when there is a map of it.
  GY_CharMap *previous = root->charmap;
  for (int32_t i = 0; i < root->num_charmaps; ++i)
    if (root->charmaps[i]->platform_id == 7) {
      error = GY_Set_Charmap(root, root->charmaps[i]);
      break;
    }
  if (!error) {
    const uint8_t *p = data + kern_table + 2;
    for (uint32_t i = 0; i < count; ++i, p += 4) {
      AFM_KernPair &pair = info->KernPairs[i];
      pair.index1 = GY_Get_Char_Index(root, p[0]);
      pair.index2 = GY_Get_Char_Index(root, p[1]);
      // The amount is signed: bytes CE FF read as 0xFFCE, which is -50.
      pair.x = static_cast<int16_t>(le16(p + 2));
      pair.y = 0;
    }
  }
  // The charmap was switched only for the lookups, so the caller's selection is put back before
  // either return.
  if (previous) root->charmap = previous;
  if (error) {
    gy_mem_free(root->memory, info->KernPairs);
    info->KernPairs = nullptr;
    info->NumKernPair = 0;
    return error;
  }
  // The file's order is by character code, but T1_Get_Kerning does a binary search by glyph index.
  std::qsort(info->KernPairs, count, sizeof(AFM_KernPair), compare_kern_pairs);
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

void T1_Done_Metrics(GY_Memory *memory, AFM_FontInfo *info) {
  if (!info) return;
  gy_mem_free(memory, info->KernPairs);
  gy_mem_free(memory, info->TrackKerns);
  gy_mem_free(memory, info);
}

// Tries the data as AFM, then as PFM, and updates the face only after one succeeds. From its
// allocation on, info is either handed to the face or freed on each path out.
GY_Error T1_Read_Metrics(GY_Face *root, GY_Stream *stream) {
  auto *face = reinterpret_cast<T1_Face *>(root);
  GY_Memory *memory = root->memory;
  GY_Error error;
  auto *info = static_cast<AFM_FontInfo *>(gy_mem_alloc(memory, sizeof(AFM_FontInfo), &error));
  if (error) return error;
  const uint8_t *data = nullptr;
  unsigned long size = stream->size;
  if ((error = GY_Stream_Seek(stream, 0)) || (error = GY_Stream_ExtractFrame(stream, size, &data))) {
    T1_Done_Metrics(memory, info);
    return error;
  }
  // Starts from the face's own box, in 16.16, because read_pfm sets none; copying the box back
  // below then leaves it unchanged.
  const GY_BBox &box = face->type1.font_bbox;
  info->FontBBox[0] = box.xMin;
  info->FontBBox[1] = box.yMin;
  info->FontBBox[2] = box.xMax;
  info->FontBBox[3] = box.yMax;
  info->Ascender = box.yMax;
  info->Descender = box.yMin;

  // This initial value lets the PFM attempt run even when there is no AFM parser.
  error = GY_Err_Unknown_File_Format;
  const PSAux_Interface *psaux = face->psaux;
  if (psaux && psaux->afm_parser_funcs) {
    AFM_Parser parser;
    error = psaux->afm_parser_funcs->init(&parser, memory, data, data + size);
    if (!error) {
      parser.FontInfo = info;
      parser.get_index = t1_get_index;
      parser.user_data = &face->type1;
      error = psaux->afm_parser_funcs->parse(&parser);
      psaux->afm_parser_funcs->done(&parser);
    }
  }
  // Only an unknown format leads to the PFM attempt; any other AFM error is returned as it is.
  if (error == GY_Err_Unknown_File_Format && looks_like_pfm(data, size)) error = read_pfm(face, data, size, info);
  // Both readers work straight on the frame's bytes, so it is released only after them.
  GY_Stream_ReleaseFrame(stream, &data);
  if (error) {
    T1_Done_Metrics(memory, info);
    return error;
  }

  GY_BBox &font_box = face->type1.font_bbox;
  font_box = GY_BBox{info->FontBBox[0], info->FontBBox[1], info->FontBBox[2], info->FontBBox[3]};
  root->bbox.xMin = font_box.xMin >> 16;
  root->bbox.yMin = font_box.yMin >> 16;
  // Minimums round down and maximums round up, so the whole-unit box still encloses the outline
  // box: 10.5 becomes 10 as a minimum and 11 as a maximum. The 64-bit sum avoids overflow near the
  // top of the range.
  root->bbox.xMax = static_cast<GY_Pos>((int64_t(font_box.xMax) + 0xFFFF) >> 16);
  root->bbox.yMax = static_cast<GY_Pos>((int64_t(font_box.yMax) + 0xFFFF) >> 16);
  // Some foundries' metrics files give 0 for both: only a line with its ascender above its descender
  // replaces the font's own, which programs lay lines out with.
  if (info->Ascender > info->Descender) {
    root->ascender = static_cast<int16_t>(GY_RoundFix(info->Ascender) >> 16);
    root->descender = static_cast<int16_t>(GY_RoundFix(info->Descender) >> 16);
  }
  // Kern pairs decide whether info is kept. With them it replaces the face's earlier metrics,
  // which are freed first; without them it is freed and the earlier metrics stay.
  if (info->NumKernPair) {
    T1_Done_Metrics(memory, face->afm_data);
    face->afm_data = info;
    root->face_flags |= GY_FACE_FLAG_KERNING;
  } else {
    T1_Done_Metrics(memory, info);
  }
  return GY_Err_Ok;
}

// A face with no metrics, or a pair that is not listed, yields a zero vector and success.
GY_Error T1_Get_Kerning(GY_Face *root, uint32_t left, uint32_t right, GY_Vector *kerning) {
  auto *face = reinterpret_cast<T1_Face *>(root);
  *kerning = GY_Vector{0, 0};
  const AFM_FontInfo *info = face->afm_data;
  if (!info) return GY_Err_Ok;
  uint32_t key = pair_key(left, right);
  uint32_t lo = 0, hi = info->NumKernPair;
  // The range searched is lo up to but not including hi, so an empty table ends at once.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    const AFM_KernPair &pair = info->KernPairs[mid];
    uint32_t k = pair_key(pair.index1, pair.index2);
    if (k == key) {
      *kerning = GY_Vector{pair.x, pair.y};
      break;
    }
    if (k < key) lo = mid + 1;
    else hi = mid;
  }
  return GY_Err_Ok;
}

GY_Error T1_Get_Track_Kerning(GY_Face *root, GY_Fixed point_size, int32_t degree, GY_Fixed *kerning) {
  const AFM_FontInfo *info = reinterpret_cast<T1_Face *>(root)->afm_data;
  if (!info) return GY_Err_Invalid_Argument;
  for (uint32_t i = 0; i < info->NumTrackKern; ++i) {
    const AFM_TrackKern &track = info->TrackKerns[i];
    if (track.degree != degree) continue;
    // Sizes outside the track's range take the kern of the nearer end; those inside are
    // interpolated. For 6 to 36 points and kerns 0 to -3, size 16 gives 0 + 10 * -3 / 30 = -1.
    if (point_size < track.min_ptsize) *kerning = track.min_kern;
    else if (point_size > track.max_ptsize) *kerning = track.max_kern;
    else
      *kerning = static_cast<GY_Fixed>(track.min_kern + GY_MulDiv(point_size - track.min_ptsize,
                                                                  track.max_kern - track.min_kern,
                                                                  track.max_ptsize - track.min_ptsize));
  }
  return GY_Err_Ok;
}

}  // extern "C"
