// The bitmap-font drivers' shared face building, character maps, size requests and glyph slots.
#include "bitmap_face.h"

namespace {

// The root must stay the first member: the callbacks below receive a GY_CharMap pointer and cast
// it to this type. The table's entries must be in ascending order of code, because both lookups
// search by halving.
struct GY_BitmapCMap {
  GY_CharMap root;
  GY_BitmapEncodingTable table;
};

// The XLFD properties the face fields are made of; null for those the font lacks or holds as numbers.
struct GY_BitmapFontProperties {
  // These point at text obtained through the driver's lookup. What the face keeps is duplicated in
  // gy_bitmap_face_set_up.
  const char *slant, *weight_name, *setwidth_name, *add_style_name, *family_name;
  // A number counts only when its has_ flag is set, which tells a missing property from one given
  // as 0.
  bool has_average_width, has_point_size, has_pixel_size;
  int64_t average_width, point_size, pixel_size;
  bool has_resolution_x, has_resolution_y;
  int64_t resolution_x, resolution_y;
};

GY_BitmapFontProperties read_properties(GY_BitmapFace *face, GY_BitmapPropertyLookup lookup) {
  GY_BitmapFontProperties props{};
  auto atom = [&](const char *name) { return lookup(face, name).atom; };
  auto number = [&](const char *name, int64_t *value) {
    GY_BitmapProperty prop = lookup(face, name);
    // Written only for a numeric property, so a missing one, or one held as text, keeps the 0 from
    // the initialisation above.
    if (prop.is_number) *value = prop.number;
    return prop.is_number;
  };
  props.slant = atom("SLANT");
  props.weight_name = atom("WEIGHT_NAME");
  props.setwidth_name = atom("SETWIDTH_NAME");
  props.add_style_name = atom("ADD_STYLE_NAME");
  props.family_name = atom("FAMILY_NAME");
  props.has_average_width = number("AVERAGE_WIDTH", &props.average_width);
  props.has_point_size = number("POINT_SIZE", &props.point_size);
  props.has_pixel_size = number("PIXEL_SIZE", &props.pixel_size);
  props.has_resolution_x = number("RESOLUTION_X", &props.resolution_x);
  props.has_resolution_y = number("RESOLUTION_Y", &props.resolution_y);
  return props;
}

// Upper must be an ASCII capital; 'O' also matches 'o'. Null and empty text match nothing, so
// callers can pass a missing property directly.
bool starts_with_either(const char *text, char upper) {
  return text && (text[0] == upper || text[0] == upper - 'A' + 'a');
}

// A name starting with N or n counts as no name, so "Normal" adds no word to the style. Missing
// and empty names are dropped too.
bool usable_name(const char *text) { return text && text[0] && !starts_with_either(text, 'N'); }

// Folds ASCII letters only, independent of the locale. If one string ends before the other within
// n, its terminator differs from the other's character and the loop stops there.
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
  // The separating space goes before every word but the first. Nothing checks the room in out: the
  // caller must have reserved each word's length plus one.
  if (*length) out[(*length)++] = ' ';
  for (const char *p = word; *p; ++p) out[(*length)++] = hyphenate && *p == ' ' ? '-' : *p;
  out[*length] = 0;
}

// Copies the table structure into the charmap, so the caller's GY_BitmapEncodingTable object
// needn't outlive the call.
GY_Error bitmap_cmap_init(GY_CharMap *cmap, void *table) {
  reinterpret_cast<GY_BitmapCMap *>(cmap)->table = *static_cast<GY_BitmapEncodingTable *>(table);
  return GY_Err_Ok;
}

void bitmap_cmap_done(GY_CharMap *cmap) { reinterpret_cast<GY_BitmapCMap *>(cmap)->table = {}; }

// Binary search over entries sorted by code, with high exclusive, so an empty table skips the loop
// and returns 0.
uint32_t bitmap_cmap_char_index(GY_CharMap *cmap, uint32_t code) {
  const GY_BitmapEncodingTable &map = reinterpret_cast<GY_BitmapCMap *>(cmap)->table;
  uint32_t low = 0, high = map.count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    uint32_t at = map.encodings[mid].code;
    // Glyph numbers in the table start at 0, but face index 0 means "not found" and stands for the
    // default glyph, hence the shift: glyph 0 is index 1.
    if (at == code) return map.encodings[mid].glyph + 1u;
    if (at < code) low = mid + 1;
    else high = mid;
  }
  return 0;
}

// Finds the next mapped code strictly above *pcode, stores it there and returns its index. At the
// end both become 0.
uint32_t bitmap_cmap_char_next(GY_CharMap *cmap, uint32_t *pcode) {
  const GY_BitmapEncodingTable &map = reinterpret_cast<GY_BitmapCMap *>(cmap)->table;
  // Adding 1 to the highest code would wrap to 0 and start the iteration again from the beginning.
  if (*pcode == 0xFFFFFFFFu) {
    *pcode = 0;
    return 0;
  }
  uint32_t code = *pcode + 1;
  // The first entry at or above code.
  uint32_t low = 0, high = map.count;
  // Doesn't stop on an exact match; it narrows down to the first entry not below code. With codes
  // 65 and 66 and *pcode 65, code is 66, high drops to 1, low rises to 1, and entry 1 is the
  // answer.
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (map.encodings[mid].code < code) low = mid + 1;
    else high = mid;
  }
  // Every entry lies below code, so there is no entry at low to read.
  if (low == map.count) {
    *pcode = 0;
    return 0;
  }
  *pcode = map.encodings[low].code;
  return map.encodings[low].glyph + 1u;
}

}  // namespace

// Bitmap charmaps supply only set-up, clean-up, lookup and iteration. The size covers the whole
// GY_BitmapCMap and not just its root, because the callbacks write to the table behind it.
extern "C" const GY_CMap_Class gy_bitmap_cmap_class = {
    sizeof(GY_BitmapCMap),
    bitmap_cmap_init,
    bitmap_cmap_done,
    bitmap_cmap_char_index,
    bitmap_cmap_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Reads the charset strings that gy_bitmap_face_set_up stores, so it has to run after it; without
// them the charmap gets GY_ENCODING_NONE.
GY_Error gy_bitmap_new_charmap(GY_BitmapFace *bitmap_face, GY_BitmapEncodingTable *table) {
  GY_Face *face = &bitmap_face->root;
  const char *registry = bitmap_face->charset_registry, *encoding = bitmap_face->charset_encoding;
  bool unicode = false;
  if (registry && encoding && equal_ignoring_case(registry, "iso", 3) && std::strlen(registry) >= 3) {
    const char *rest = registry + 3;
    // ISO10646 is Unicode whatever its encoding field says. ISO8859 counts only as part 1, whose
    // codes equal the first 256 of Unicode; "ISO8859" with "2" stays without an encoding.
    unicode = std::strcmp(rest, "10646") == 0 || (std::strcmp(rest, "8859") == 0 && std::strcmp(encoding, "1") == 0);
  }
  GY_CharMap description{face, unicode ? GY_ENCODING_UNICODE : GY_ENCODING_NONE, static_cast<uint16_t>(unicode ? 3 : 0),
                         static_cast<uint16_t>(unicode ? 1 : 0), nullptr};
  return GY_CMap_New(&gy_bitmap_cmap_class, table, &description, nullptr);
}

// Fills the face fields both drivers share from the properties and strike metrics. Each allocation
// is hung on the face before the next one can fail, so after an error gy_bitmap_face_done can
// release what was built. A negative size_fallback means that the size is taken from the strike's
// width.
GY_Error gy_bitmap_face_set_up(GY_BitmapFace *bitmap_face, GY_BitmapPropertyLookup lookup,
                               const GY_BitmapStrikeMetrics &strike_metrics, GY_Pos size_fallback, bool fixed_width) {
  GY_Face *face = &bitmap_face->root;
  GY_Memory *memory = face->memory;
  GY_Error error = GY_Err_Ok;
  face->face_flags |= GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_FAST_GLYPHS;
  if (fixed_width) face->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
  bitmap_face->font_ascent = strike_metrics.font_ascent;
  bitmap_face->font_descent = strike_metrics.font_descent;
  bitmap_face->max_advance = strike_metrics.max_advance;
  GY_BitmapFontProperties props = read_properties(bitmap_face, lookup);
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
  // Each sizeof includes a terminator, which pays for the space between words. "Bold" and
  // "Oblique" are reserved even if unused, and "Regular" is always covered. For "Bold Oblique
  // Semi-Condensed" this gives 8 + 5 + 8 + 15 = 36 bytes, of which 28 are used.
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
  // Set only once the array exists, so the count never promises a strike that couldn't be
  // allocated.
  face->num_fixed_sizes = 1;
  GY_Bitmap_Size *strike = face->available_sizes;
  long height = long(strike_metrics.font_ascent) + strike_metrics.font_descent;
  strike->height = static_cast<int16_t>(height);
  // AVERAGE_WIDTH is in tenths of a pixel and rounded: 75 gives 80 / 10 = 8. Without it the width
  // is two thirds of the height, cut down, so 13 also gives 8.
  strike->width = static_cast<int16_t>(props.has_average_width ? (props.average_width + 5) / 10 : height * 2 / 3);
  // POINT_SIZE is in decipoints; the products need 64 bits.
  int64_t point_size = props.has_point_size ? (props.point_size * 460800 + 36135) / 72270
                                            : (size_fallback < 0 ? int64_t(strike->width) * 64 : size_fallback);
  // The formula turns tenths of a 72.27-per-inch point into 26.6 units of a 72-per-inch point:
  // 460800 is 64 * 7200, and 36135 is half the divisor, for rounding. 120 becomes 765.
  strike->size = static_cast<GY_Pos>(point_size);
  int64_t y_ppem = props.has_pixel_size ? int64_t(static_cast<uint16_t>(props.pixel_size)) * 64 : 0;
  int64_t rx = props.has_resolution_x ? static_cast<uint16_t>(props.resolution_x) : 0;
  int64_t ry = props.has_resolution_y ? static_cast<uint16_t>(props.resolution_y) : 0;
  // No usable PIXEL_SIZE, so the pixel size comes from the point size: 765 at a RESOLUTION_Y of 75
  // gives 765 * 75 / 72 = 796. Without a resolution, points are taken as pixels.
  if (y_ppem == 0) {
    y_ppem = strike->size;
    if (ry) y_ppem = y_ppem * ry / 72;
  }
  strike->y_ppem = static_cast<GY_Pos>(y_ppem);
  // Unequal resolutions stretch the horizontal size: 768 at 100 by 75 gives 1024. Both must be
  // nonzero, which also keeps ry from dividing by zero.
  strike->x_ppem = static_cast<GY_Pos>(rx && ry ? y_ppem * rx / ry : y_ppem);

  const char *registry = lookup(bitmap_face, "CHARSET_REGISTRY").atom;
  const char *encoding = lookup(bitmap_face, "CHARSET_ENCODING").atom;
  // The pair is kept only when both halves are present, as neither names a charset alone.
  if (registry && encoding) {
    bitmap_face->charset_registry = gy_mem_strdup(memory, registry, &error);
    // Skipped after a failed first copy, so that its error isn't overwritten by a later success.
    if (!error) bitmap_face->charset_encoding = gy_mem_strdup(memory, encoding, &error);
  }
  return error;
}

// Frees what gy_bitmap_face_set_up allocated, including after it stopped halfway, and clears each
// pointer so that nothing refers to freed memory.
void gy_bitmap_face_done(GY_BitmapFace *bitmap_face) {
  GY_Face *face = &bitmap_face->root;
  GY_Memory *memory = face->memory;
  gy_mem_free(memory, face->family_name);
  gy_mem_free(memory, face->style_name);
  face->family_name = face->style_name = nullptr;
  gy_mem_free(memory, face->available_sizes);
  face->available_sizes = nullptr;
  face->num_fixed_sizes = 0;
  gy_mem_free(memory, bitmap_face->charset_encoding);
  gy_mem_free(memory, bitmap_face->charset_registry);
  bitmap_face->charset_encoding = bitmap_face->charset_registry = nullptr;
}

GY_Error gy_bitmap_size_select(GY_Size *size, uint32_t strike_index) {
  GY_Error error = GY_Select_Metrics(size->face, strike_index);
  if (error) return error;
  const GY_BitmapFace *face = reinterpret_cast<GY_BitmapFace *>(size->face);
  // Has to follow GY_Select_Metrics, as it replaces values in the same metrics with the font's
  // own. Descent is stored as a positive count, so 2 becomes -128 here.
  size->metrics.ascender = gy_bitmap_26_6(face->font_ascent);
  size->metrics.descender = gy_bitmap_26_6(-int64_t(face->font_descent));
  size->metrics.max_advance = face->max_advance * 64;
  return GY_Err_Ok;
}

GY_Error gy_bitmap_size_request(GY_Size *size, GY_Size_Request *request) {
  const GY_BitmapFace *face = reinterpret_cast<GY_BitmapFace *>(size->face);
  GY_Error error = gy_bitmap_check_request(size, request, long(face->font_ascent) + face->font_descent);
  // There is a single strike, so an accepted request always selects index 0.
  return error ? error : gy_bitmap_size_select(size, 0);
}

// The strings still belong to the face and end with it. For a font without a charset both are null
// and the call still succeeds.
GY_Error gy_bitmap_get_charset_id(GY_Face *face, const char **encoding, const char **registry) {
  *encoding = reinterpret_cast<GY_BitmapFace *>(face)->charset_encoding;
  *registry = reinterpret_cast<GY_BitmapFace *>(face)->charset_registry;
  return GY_Err_Ok;
}

GY_Error gy_bitmap_check_request(GY_Size *size, const GY_Size_Request *request, long real_height) {
  const GY_Bitmap_Size &strike = size->face->available_sizes[0];
  // With a resolution the height is in points: 12 points at 75 dpi are (768 * 75 + 36) / 72 = 800,
  // which the next line rounds to 13 pixels.
  long height = request->vertResolution ? (long(request->height) * request->vertResolution + 36) / 72
                                        : long(request->height);
  height = (height + 32) >> 6;
  switch (request->type) {
    case GY_SIZE_REQUEST_TYPE_NOMINAL:
      // Both sides are rounded to whole pixels, so a strike of 765 accepts a request for 12. The
      // requested width plays no part.
      return height == ((long(strike.y_ppem) + 32) >> 6) ? GY_Err_Ok : GY_Err_Invalid_Pixel_Size;
    case GY_SIZE_REQUEST_TYPE_REAL_DIM: return height == real_height ? GY_Err_Ok : GY_Err_Invalid_Pixel_Size;
    default: return GY_Err_Unimplemented_Feature;
  }
}

// Describes the bitmap's layout only; setting its buffer is left to the caller, which must use the
// same pitch.
void gy_bitmap_set_slot_bitmap(GY_GlyphSlot *slot, const GY_BitmapGlyph &glyph, long pitch, unsigned bits) {
  GY_Bitmap &bitmap = slot->bitmap;
  bitmap.rows = static_cast<uint32_t>(glyph.rows);
  bitmap.width = static_cast<uint32_t>(glyph.width);
  bitmap.pitch = static_cast<int32_t>(pitch);
  // Mono bitmaps count one grey, the others every level their bits hold.
  constexpr struct {
    unsigned bits;
    uint8_t mode;
  } kModes[] = {{1, GY_PIXEL_MODE_MONO}, {2, GY_PIXEL_MODE_GRAY2}, {4, GY_PIXEL_MODE_GRAY4}, {8, GY_PIXEL_MODE_GRAY}};
  // The values for a depth the table lacks, such as 16 bits, where rows, width and pitch are still
  // filled in.
  bitmap.pixel_mode = GY_PIXEL_MODE_NONE;
  bitmap.num_grays = 0;
  for (const auto &m : kModes)
    if (m.bits == bits) {
      bitmap.pixel_mode = m.mode;
      // 2, 4 and 8 bits give 4, 16 and 256 greys.
      bitmap.num_grays = static_cast<uint16_t>(bits == 1 ? 1 : 1u << bits);
    }
}

// Glyph measures are whole pixels and the metrics are 26.6: a width of 5 becomes 320 and an
// advance of 7 becomes 448. The slot's own left and top stay in pixels.
void gy_bitmap_set_slot_metrics(GY_GlyphSlot *slot, const GY_BitmapGlyph &glyph, GY_Pos vertical_advance) {
  slot->format = GY_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = static_cast<int32_t>(glyph.left);
  slot->bitmap_top = static_cast<int32_t>(glyph.top);
  GY_Glyph_Metrics &m = slot->metrics;
  m.width = static_cast<GY_Pos>(glyph.width * 64);
  m.height = static_cast<GY_Pos>(glyph.rows * 64);
  m.horiBearingX = static_cast<GY_Pos>(glyph.left * 64);
  m.horiBearingY = static_cast<GY_Pos>(glyph.top * 64);
  m.horiAdvance = static_cast<GY_Pos>(glyph.advance * 64);
  // Comes last because it is handed the same structure, with its horizontal values already filled
  // in.
  gy_synthesize_vertical_metrics(&m, vertical_advance);
}
