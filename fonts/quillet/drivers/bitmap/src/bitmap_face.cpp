// The X11 bitmap-font drivers' shared face building, character maps and size requests.
#include "bitmap_face.h"

namespace {

bool starts_with_either(const char *text, char upper) {
  return text && (text[0] == upper || text[0] == upper - 'A' + 'a');
}

bool usable_name(const char *text) { return text && text[0] && !starts_with_either(text, 'N'); }

bool equal_ignoring_case(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Appends a word to the style name, spaces inside it turned into hyphens when asked.
void append_word(char *out, size_t *length, const char *word, bool hyphenate) {
  if (*length) out[(*length)++] = ' ';
  for (const char *p = word; *p; ++p) out[(*length)++] = hyphenate && *p == ' ' ? '-' : *p;
  out[*length] = 0;
}

}  // namespace

GY_Error gy_bitmap_cmap_init(GY_CharMap *cmap, void *table) {
  reinterpret_cast<GY_BitmapCMap *>(cmap)->table = *static_cast<GY_BitmapEncodingTable *>(table);
  return GY_Err_Ok;
}

void gy_bitmap_cmap_done(GY_CharMap *cmap) { reinterpret_cast<GY_BitmapCMap *>(cmap)->table = {}; }

uint32_t gy_bitmap_cmap_char_index(GY_CharMap *cmap, uint32_t code) {
  const GY_BitmapEncodingTable &map = reinterpret_cast<GY_BitmapCMap *>(cmap)->table;
  uint32_t low = 0, high = map.count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    uint32_t at = map.encodings[mid].code;
    if (at == code) return map.encodings[mid].glyph + 1u;
    if (at < code) low = mid + 1;
    else high = mid;
  }
  return 0;
}

uint32_t gy_bitmap_cmap_char_next(GY_CharMap *cmap, uint32_t *pcode) {
  const GY_BitmapEncodingTable &map = reinterpret_cast<GY_BitmapCMap *>(cmap)->table;
  if (*pcode == 0xFFFFFFFFu) {
    *pcode = 0;
    return 0;
  }
  uint32_t code = *pcode + 1;
  // The first entry at or above code.
  uint32_t low = 0, high = map.count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (map.encodings[mid].code < code) low = mid + 1;
    else high = mid;
  }
  if (low == map.count) {
    *pcode = 0;
    return 0;
  }
  *pcode = map.encodings[low].code;
  return map.encodings[low].glyph + 1u;
}

GY_Error gy_bitmap_new_charmap(GY_Face *face, const GY_CMap_Class *clazz, GY_BitmapEncodingTable *table,
                               const char *registry, const char *encoding) {
  bool unicode = false;
  if (registry && encoding && equal_ignoring_case(registry, "iso", 3) && std::strlen(registry) >= 3) {
    const char *rest = registry + 3;
    unicode = std::strcmp(rest, "10646") == 0 || (std::strcmp(rest, "8859") == 0 && std::strcmp(encoding, "1") == 0);
  }
  GY_CharMap description{face, unicode ? GY_ENCODING_UNICODE : GY_ENCODING_NONE, static_cast<uint16_t>(unicode ? 3 : 0),
                         static_cast<uint16_t>(unicode ? 1 : 0), nullptr};
  return GY_CMap_New(clazz, table, &description, nullptr);
}

GY_Error gy_bitmap_set_face_fields(GY_Face *face, const GY_BitmapFontProperties &props, long ascent, long descent,
                                   GY_Pos size_fallback) {
  GY_Memory *memory = face->memory;
  GY_Error error = GY_Err_Ok;
  face->num_faces = 1;
  face->face_index = 0;

  const char *slant_word = nullptr;
  if (starts_with_either(props.slant, 'O')) slant_word = "Oblique";
  else if (starts_with_either(props.slant, 'I')) slant_word = "Italic";
  if (slant_word) face->style_flags |= GY_STYLE_FLAG_ITALIC;
  bool bold = starts_with_either(props.weight_name, 'B');
  if (bold) face->style_flags |= GY_STYLE_FLAG_BOLD;
  const char *add_style = usable_name(props.add_style_name) ? props.add_style_name : nullptr;
  const char *setwidth = usable_name(props.setwidth_name) ? props.setwidth_name : nullptr;
  size_t need = sizeof "Regular" + (add_style ? std::strlen(add_style) + 1 : 0) + sizeof "Bold" + sizeof "Oblique" +
                (setwidth ? std::strlen(setwidth) + 1 : 0);
  auto *style = static_cast<char *>(gy_mem_alloc(memory, static_cast<long>(need), &error));
  if (error) return error;
  size_t length = 0;
  if (add_style) append_word(style, &length, add_style, true);
  if (bold) append_word(style, &length, "Bold", false);
  if (slant_word) append_word(style, &length, slant_word, false);
  if (setwidth) append_word(style, &length, setwidth, true);
  if (!length) std::strcpy(style, "Regular");
  face->style_name = style;

  if (props.family_name) {
    face->family_name = gy_mem_strdup(memory, props.family_name, &error);
    if (error) return error;
  }

  face->available_sizes = gy_new_array<GY_Bitmap_Size>(memory, 1, &error);
  if (error) return error;
  face->num_fixed_sizes = 1;
  GY_Bitmap_Size *strike = face->available_sizes;
  long height = ascent + descent;
  strike->height = static_cast<int16_t>(height);
  strike->width = static_cast<int16_t>(props.has_average_width ? (props.average_width + 5) / 10 : height * 2 / 3);
  // POINT_SIZE is in decipoints; the products need 64 bits.
  int64_t point_size = props.has_point_size ? (props.point_size * 460800 + 36135) / 72270
                                            : (size_fallback < 0 ? int64_t(strike->width) * 64 : size_fallback);
  strike->size = static_cast<GY_Pos>(point_size);
  int64_t y_ppem = props.has_pixel_size ? int64_t(static_cast<uint16_t>(props.pixel_size)) * 64 : 0;
  int64_t rx = props.has_resolution_x ? static_cast<uint16_t>(props.resolution_x) : 0;
  int64_t ry = props.has_resolution_y ? static_cast<uint16_t>(props.resolution_y) : 0;
  if (y_ppem == 0) {
    y_ppem = strike->size;
    if (ry) y_ppem = y_ppem * ry / 72;
  }
  strike->y_ppem = static_cast<GY_Pos>(y_ppem);
  strike->x_ppem = static_cast<GY_Pos>(rx && ry ? y_ppem * rx / ry : y_ppem);
  return GY_Err_Ok;
}

GY_Error gy_bitmap_check_request(GY_Size *size, const GY_Size_Request *request, long real_height) {
  const GY_Bitmap_Size &strike = size->face->available_sizes[0];
  long height = request->vertResolution ? (long(request->height) * request->vertResolution + 36) / 72
                                        : long(request->height);
  height = (height + 32) >> 6;
  switch (request->type) {
    case GY_SIZE_REQUEST_TYPE_NOMINAL:
      return height == ((long(strike.y_ppem) + 32) >> 6) ? GY_Err_Ok : GY_Err_Invalid_Pixel_Size;
    case GY_SIZE_REQUEST_TYPE_REAL_DIM: return height == real_height ? GY_Err_Ok : GY_Err_Invalid_Pixel_Size;
    default: return GY_Err_Unimplemented_Feature;
  }
}
