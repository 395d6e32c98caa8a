// The stand-in's text half: a LOGFONTW matched through the font finder its library supplies (face name,
// weight, italic) and opened with quillet, one engine per font. Every call realises the font through the DC's world
// transform: the engine is sized to the device size along each axis and given what remains of the transform (a
// rotation, a shear, a flip), so text and glyph queries answer for the glyphs as they land on the device.
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "gdi_font_finder.h"
#include "gdi_objects.h"

namespace {

// A linear map in glyph space (y up): x' = xx x + xy y, y' = yx x + yy y.
struct linear_t {
  double xx, xy, yx, yy;
};

linear_t multiply(const linear_t &a, const linear_t &b) {  // a after b
  return {a.xx * b.xx + a.xy * b.yx, a.xx * b.xy + a.xy * b.yy, a.yx * b.xx + a.yy * b.yx, a.yx * b.xy + a.yy * b.yy};
}

// A glyph as ExtTextOutW last drew it, kept for the next time it lands the same way on the device.
struct drawn_glyph_t {
  bool used;
  uint32_t index;  // with the size, transform, offset and mode: the key
  long size_x, size_y;
  GY_Matrix rest;
  GY_Vector delta;
  int mode;
  int left, top;  // the bitmap's corner from the pen's whole pixel, y down
  uint32_t width, rows;
  bool stripes;  // three coverages a pixel
  uint8_t *coverage;
  GY_Vector advance;
};

constexpr uint32_t drawn_glyph_slots = 128;

// Fonts a process added from memory, found by family name before the font finder is asked.
struct memory_font_t {
  uint8_t *data;
  long size;
  char family[4 * LF_FACESIZE + 1];
  int references;  // the list's, while added, and each font's opened from it; under memory_fonts_lock
  memory_font_t *next;
};

pthread_mutex_t memory_fonts_lock = PTHREAD_MUTEX_INITIALIZER;
memory_font_t *memory_fonts = nullptr;

void release_memory_font(memory_font_t *resource) {
  pthread_mutex_lock(&memory_fonts_lock);
  const bool last = --resource->references == 0;
  pthread_mutex_unlock(&memory_fonts_lock);
  if (!last) return;
  free(resource->data);
  free(resource);
}

struct font_t {
  gdi_object header;
  memory_font_t *resource;  // the memory font the face reads, or null
  LOGFONTW logfont;
  GY_Library *library;
  GY_Face *face;
  double em, width;  // logical units per em, down and across
  // The size the engine was last given, in 26.6 pixels, so that asking again costs nothing.
  long size_x, size_y;
  drawn_glyph_t *drawn;  // drawn_glyph_slots of them, made on the first ExtTextOutW
};

// A font as one call uses it: the engine sized and transformed, and the device pixels per logical unit of
// the font's height.
struct realised_t {
  font_t *font;
  double device_per_logical;
  int32_t load_flags;
  int render_mode;
  GY_Matrix rest;  // what the engine was given beyond the size
  GY_Vector delta;
};

constexpr double max_pixels_per_em = 16384;
constexpr double max_device_coordinate = 1 << 24;
constexpr int64_t max_glyph_pixels = int64_t{1} << 26;

double fixed_value(FIXED f) { return f.value + f.fract / 65536.0; }

font_t *font_of(HDC dc) {
  HFONT font = gdi_dc_font(dc);
  if (font == nullptr || font->kind != kind_font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<font_t *>(font);
}

// The strike of a bitmap font nearest in height to a size (26.6), as GDI makes bitmap fonts.
int32_t nearest_strike(const GY_Face *face, long size_y) {
  int32_t best = 0;
  for (int32_t i = 1; i < face->num_fixed_sizes; i++)
    if (labs(face->available_sizes[i].y_ppem - size_y) < labs(face->available_sizes[best].y_ppem - size_y)) best = i;
  return best;
}

// The font sized for the DC's world transform followed by the matrix (null: identity), with the glyph origin
// moved by delta (26.6, y up) on the device.
bool realise(HDC dc, const MAT2 *matrix, GY_Vector delta, realised_t *out) {
  font_t *font = font_of(dc);
  if (font == nullptr) return false;
  const XFORM t = gdi_dc_transform(dc);
  // Logical y grows downwards, glyph y upwards: the world transform seen from glyph space.
  const linear_t world = {t.eM11, -t.eM21, -t.eM12, t.eM22};
  linear_t m = world;
  if (matrix != nullptr)
    m = multiply(
        {fixed_value(matrix->eM11), fixed_value(matrix->eM21), fixed_value(matrix->eM12), fixed_value(matrix->eM22)},
        world);
  const linear_t em_to_device = multiply(m, {font->width, 0, 0, font->em});
  const double ppem_x = hypot(em_to_device.xx, em_to_device.yx), ppem_y = hypot(em_to_device.xy, em_to_device.yy);
  if (!(ppem_x >= 1.0 / 64 && ppem_y >= 1.0 / 64 && ppem_x <= max_pixels_per_em && ppem_y <= max_pixels_per_em)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const bool scalable = font->face->face_flags & GY_FACE_FLAG_SCALABLE;
  const long size_x = lround(ppem_x * 64), size_y = lround(ppem_y * 64);
  if (size_x != font->size_x || size_y != font->size_y) {
    const GY_Error error = scalable ? GY_Set_Char_Size(font->face, size_x, size_y, 0, 0)
                                    : GY_Select_Size(font->face, nearest_strike(font->face, size_y));
    if (error != 0) {
      font->size_x = font->size_y = 0;
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    font->size_x = size_x, font->size_y = size_y;
  }
  // What the size leaves of the transform: the direction of each axis.
  auto fixed = [](double v) { return static_cast<GY_Fixed>(lround(v * 65536)); };  // each within [-1, 1]
  const GY_Matrix rest = {fixed(em_to_device.xx / ppem_x), fixed(em_to_device.xy / ppem_y),
                          fixed(em_to_device.yx / ppem_x), fixed(em_to_device.yy / ppem_y)};
  GY_Set_Transform(font->face, scalable ? &rest : nullptr, &delta);
  out->font = font;
  out->rest = scalable ? rest : GY_Matrix{0x10000, 0, 0, 0x10000};
  out->delta = delta;
  out->device_per_logical = hypot(world.xy, world.yy);
  const BYTE quality = font->logfont.lfQuality;
  out->render_mode = quality == NONANTIALIASED_QUALITY ? GY_RENDER_MODE_MONO
                     : quality == CLEARTYPE_QUALITY    ? GY_RENDER_MODE_LCD
                                                       : GY_RENDER_MODE_NORMAL;
  out->load_flags = quality == NONANTIALIASED_QUALITY ? GY_LOAD_TARGET(GY_RENDER_MODE_MONO) : GY_LOAD_DEFAULT;
  return true;
}

bool load(const realised_t &r, UINT glyph, bool is_index) {
  const uint32_t index = is_index ? glyph : gdi_font_finder.char_index(r.font->face, glyph);
  if (GY_Load_Glyph(r.font->face, index, r.load_flags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool render(GY_GlyphSlot *slot, int mode) {
  if (slot->format != GY_GLYPH_FORMAT_OUTLINE) return true;
  // A glyph of more pixels than the budget (a damaged one, most likely) is not rendered: it draws nothing.
  GY_BBox box;
  GY_Outline_Get_CBox(&slot->outline, &box);
  const int64_t width = (int64_t{box.xMax} - box.xMin) / 64 + 1, height = (int64_t{box.yMax} - box.yMin) / 64 + 1;
  if (width * height > max_glyph_pixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (GY_Render_Glyph(slot, mode) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

// The black box and cell increments of the loaded glyph on the device.
void glyph_metrics(const GY_GlyphSlot *slot, GLYPHMETRICS *gm) {
  long left, top, right, bottom;
  if (slot->format == GY_GLYPH_FORMAT_OUTLINE) {
    GY_BBox box;
    GY_Outline_Get_CBox(&slot->outline, &box);
    left = box.xMin >> 6, bottom = box.yMin >> 6, right = (box.xMax + 63) >> 6, top = (box.yMax + 63) >> 6;
  } else {
    left = slot->bitmap_left, top = slot->bitmap_top;
    right = left + static_cast<long>(slot->bitmap.width), bottom = top - static_cast<long>(slot->bitmap.rows);
  }
  gm->gmBlackBoxX = right > left ? static_cast<UINT>(right - left) : 1;
  gm->gmBlackBoxY = top > bottom ? static_cast<UINT>(top - bottom) : 1;
  gm->gmptGlyphOrigin = {static_cast<LONG>(left), static_cast<LONG>(top)};
  // The increments are shorts: larger advances are held at their limits.
  auto increment = [](long pixels) { return static_cast<short>(std::clamp<long>(pixels, SHRT_MIN, SHRT_MAX)); };
  gm->gmCellIncX = increment((slot->advance.x + 32) >> 6);
  gm->gmCellIncY = increment(-((slot->advance.y + 32) >> 6));
}

// Native outline data written to a growing buffer: one polygon per contour, lines gathered into one curve.
struct native_writer_t {
  uint8_t *data;
  size_t size, room;
  size_t polygon;  // offset of the open polygon's header, or SIZE_MAX
  size_t curve;  // offset of the open line curve, or SIZE_MAX
  bool failed;
};

// 26.6 to 16.16, held to what FIXED can say.
FIXED fixed_of(GY_Pos v) {
  const int64_t scaled = std::clamp<int64_t>(int64_t{v} * 1024, INT32_MIN, INT32_MAX);
  return {static_cast<WORD>(scaled & 0xFFFF), static_cast<short>(scaled >> 16)};
}

POINTFX point_fx(const GY_Vector *v) { return {fixed_of(v->x), fixed_of(v->y)}; }

void *grow(native_writer_t *w, size_t bytes) {
  if (w->failed) return nullptr;
  if (w->size + bytes > w->room) {
    size_t room = w->room != 0 ? w->room * 2 : 256;
    while (room < w->size + bytes) room *= 2;
    auto *data = static_cast<uint8_t *>(realloc(w->data, room));
    if (data == nullptr) {
      w->failed = true;
      return nullptr;
    }
    w->data = data, w->room = room;
  }
  void *at = w->data + w->size;
  w->size += bytes;
  return at;
}

void close_polygon(native_writer_t *w) {
  if (w->polygon == SIZE_MAX || w->failed) return;
  auto *header = reinterpret_cast<TTPOLYGONHEADER *>(w->data + w->polygon);
  header->cb = static_cast<DWORD>(w->size - w->polygon);
  w->polygon = w->curve = SIZE_MAX;
}

void add_curve(native_writer_t *w, WORD type, const GY_Vector *const *points, int count) {
  if (w->polygon == SIZE_MAX) return;  // no contour was opened
  if (type == TT_PRIM_LINE && w->curve != SIZE_MAX) {
    // Another point on the open line curve.
    const size_t curve = w->curve;
    auto *point = static_cast<POINTFX *>(grow(w, sizeof(POINTFX)));
    if (point == nullptr) return;
    *point = point_fx(points[0]);
    reinterpret_cast<TTPOLYCURVE *>(w->data + curve)->cpfx++;
    return;
  }
  const size_t at = w->size;
  if (grow(w, offsetof(TTPOLYCURVE, apfx) + sizeof(POINTFX) * static_cast<size_t>(count)) == nullptr) return;
  auto *curve = reinterpret_cast<TTPOLYCURVE *>(w->data + at);
  curve->wType = type;
  curve->cpfx = static_cast<WORD>(count);
  for (int i = 0; i < count; i++) curve->apfx[i] = point_fx(points[i]);
  w->curve = type == TT_PRIM_LINE ? at : SIZE_MAX;
}

int native_move(const GY_Vector *to, void *user) {
  auto *w = static_cast<native_writer_t *>(user);
  close_polygon(w);
  const size_t at = w->size;
  auto *header = static_cast<TTPOLYGONHEADER *>(grow(w, sizeof(TTPOLYGONHEADER)));
  if (header == nullptr) return 1;
  header->dwType = TT_POLYGON_TYPE;
  header->pfxStart = point_fx(to);
  w->polygon = at;
  return 0;
}

int native_line(const GY_Vector *to, void *user) {
  auto *w = static_cast<native_writer_t *>(user);
  add_curve(w, TT_PRIM_LINE, &to, 1);
  return w->failed;
}

int native_conic(const GY_Vector *control, const GY_Vector *to, void *user) {
  auto *w = static_cast<native_writer_t *>(user);
  const GY_Vector *points[] = {control, to};
  add_curve(w, TT_PRIM_QSPLINE, points, 2);
  return w->failed;
}

int native_cubic(const GY_Vector *c1, const GY_Vector *c2, const GY_Vector *to, void *user) {
  auto *w = static_cast<native_writer_t *>(user);
  const GY_Vector *points[] = {c1, c2, to};
  add_curve(w, TT_PRIM_CSPLINE, points, 3);
  return w->failed;
}

DWORD native_outline(const GY_GlyphSlot *slot, DWORD size, void *buffer) {
  if (slot->format != GY_GLYPH_FORMAT_OUTLINE) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a bitmap glyph has no outline
    return GDI_ERROR;
  }
  native_writer_t w = {nullptr, 0, 0, SIZE_MAX, SIZE_MAX, false};
  static const GY_Outline_Funcs funcs = {native_move, native_line, native_conic, native_cubic, 0, 0};
  const bool decomposed = GY_Outline_Decompose(&slot->outline, &funcs, &w) == 0;
  close_polygon(&w);
  DWORD result = static_cast<DWORD>(w.size);
  if (w.failed) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    result = GDI_ERROR;
  } else if (!decomposed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    result = GDI_ERROR;
  } else if (buffer != nullptr) {
    if (size < w.size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      result = GDI_ERROR;
    } else if (w.size != 0) {
      memcpy(buffer, w.data, w.size);
    }
  }
  free(w.data);
  return result;
}

// The coverage (0 to 255) of a rendered bitmap's pixel, for one of its stripes on LCD bitmaps.
int coverage_at(const GY_Bitmap &bitmap, uint32_t row, uint32_t col) {
  const uint8_t *line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == GY_PIXEL_MODE_MONO) return ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255;
  return line[col];
}

// The glyph rendered as the realised font draws it, from the font's store or made now; null on failure.
const drawn_glyph_t *drawn_glyph(const realised_t &r, uint32_t index) {
  font_t *font = r.font;
  if (font->drawn == nullptr) {
    font->drawn = static_cast<drawn_glyph_t *>(calloc(drawn_glyph_slots, sizeof(drawn_glyph_t)));
    if (font->drawn == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  const uint32_t hash = index * 2654435761u ^ static_cast<uint32_t>(font->size_y) * 40503u ^
                        static_cast<uint32_t>(r.delta.x) * 97u ^ static_cast<uint32_t>(r.delta.y) * 131u ^
                        static_cast<uint32_t>(r.rest.xy);
  drawn_glyph_t &g = font->drawn[(hash >> 7) % drawn_glyph_slots];
  if (g.used && g.index == index && g.size_x == font->size_x && g.size_y == font->size_y && g.mode == r.render_mode &&
      memcmp(&g.rest, &r.rest, sizeof g.rest) == 0 && g.delta.x == r.delta.x && g.delta.y == r.delta.y)
    return &g;
  if (GY_Load_Glyph(font->face, index, r.load_flags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GY_GlyphSlot *slot = font->face->glyph;
  if (!render(slot, r.render_mode)) return nullptr;
  const GY_Bitmap &bitmap = slot->bitmap;
  const bool stripes = bitmap.pixel_mode == GY_PIXEL_MODE_LCD;
  const uint32_t width = stripes ? bitmap.width / 3 : bitmap.width, channels = stripes ? 3 : 1;
  const size_t bytes = static_cast<size_t>(width) * bitmap.rows * channels;
  auto *coverage = static_cast<uint8_t *>(malloc(bytes > 0 ? bytes : 1));
  if (coverage == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t row_bytes = static_cast<size_t>(width) * channels;
  for (uint32_t row = 0; row < bitmap.rows; row++) {
    uint8_t *to = coverage + row * row_bytes;
    if (bitmap.pixel_mode == GY_PIXEL_MODE_MONO)
      for (uint32_t i = 0; i < row_bytes; i++) to[i] = static_cast<uint8_t>(coverage_at(bitmap, row, i));
    else memcpy(to, bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, row_bytes);
  }
  free(g.coverage);
  g = {true,        index,         font->size_x,      font->size_y,      r.rest,
       r.delta,     r.render_mode, slot->bitmap_left, -slot->bitmap_top, width,
       bitmap.rows, stripes,       coverage,          slot->advance};
  return &g;
}

// GDI's pitch flags: TMPF_FIXED_PITCH set means variable pitch.
BYTE pitch_and_family(const GY_Face *face) {
  BYTE flags = 0;
  if (!(face->face_flags & GY_FACE_FLAG_FIXED_WIDTH)) flags |= TMPF_FIXED_PITCH;
  if (face->face_flags & GY_FACE_FLAG_SCALABLE) flags |= TMPF_VECTOR;
  if ((face->face_flags & (GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_SFNT)) == (GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_SFNT))
    flags |= TMPF_TRUETYPE;
  return flags;
}

// The face name as UTF-8 (the names the font finder knows are Latin).
void face_name_utf8(const LOGFONTW &lf, char *out, size_t room) {
  size_t n = 0;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0 && n + 4 < room; i++) {
    const unsigned c = lf.lfFaceName[i];
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<char>(0xC0 | c >> 6);
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c >= 0xE000) {
      out[n++] = static_cast<char>(0xE0 | c >> 12);
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[n] = 0;
}

// A memory font of the family, with a reference for the caller; null when none was added.
memory_font_t *find_memory_font(const char *family) {
  pthread_mutex_lock(&memory_fonts_lock);
  memory_font_t *found = memory_fonts;
  while (found != nullptr && strcasecmp(found->family, family) != 0) found = found->next;
  if (found != nullptr) found->references++;
  pthread_mutex_unlock(&memory_fonts_lock);
  return found;
}

// The face the LOGFONTW matches; false with the reason in *error (no memory, or no such font).
bool open_match(const LOGFONTW &lf, GY_Library *library, GY_Face **face, memory_font_t **resource, DWORD *error) {
  *error = ERROR_INVALID_PARAMETER;
  char family[4 * LF_FACESIZE + 1];
  face_name_utf8(lf, family, sizeof family);
  *resource = family[0] != 0 ? find_memory_font(family) : nullptr;
  if (*resource != nullptr) {
    const int failed = GY_New_Memory_Face(library, (*resource)->data, (*resource)->size, 0, face);
    if (failed == 0) return true;
    if (failed == GY_Err_Out_Of_Memory) *error = ERROR_NOT_ENOUGH_MEMORY;
    release_memory_font(*resource);
    *resource = nullptr;
    return false;
  }
  int index = 0;
  bool out_of_memory = false;
  char *file = gdi_font_finder.match(family, lf.lfWeight >= 600, lf.lfItalic != 0, &index, &out_of_memory);
  const int failed = file != nullptr ? GY_New_Face(library, file, index, face) : 0;
  free(file);
  if ((file == nullptr && out_of_memory) || failed == GY_Err_Out_Of_Memory) *error = ERROR_NOT_ENOUGH_MEMORY;
  return file != nullptr && failed == 0;
}

}  // namespace

extern "C" {

void gdi_font_destroy(HFONT object) {
  auto *font = reinterpret_cast<font_t *>(object);
  if (font->drawn != nullptr)
    for (uint32_t i = 0; i < drawn_glyph_slots; i++) free(font->drawn[i].coverage);
  free(font->drawn);
  GY_Done_Face(font->face);
  GY_Done_Quillet(font->library);
  if (font->resource != nullptr) release_memory_font(font->resource);
  free(font);
}

HANDLE AddFontMemResourceEx(void *data, DWORD size, void *, DWORD *count) {
  if (data == nullptr || size == 0 || count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *resource = static_cast<memory_font_t *>(calloc(1, sizeof(memory_font_t)));
  uint8_t *copy = static_cast<uint8_t *>(malloc(size));
  GY_Library *library = nullptr;
  if (resource == nullptr || copy == nullptr || GY_Init_Quillet(&library) != 0) {
    free(resource);
    free(copy);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  memcpy(copy, data, size);
  // The first face names the family; a file the engine cannot open adds nothing.
  GY_Face *face = nullptr;
  const bool opened = GY_New_Memory_Face(library, copy, static_cast<long>(size), 0, &face) == 0;
  if (opened) {
    const char *family = face->family_name != nullptr ? face->family_name : "";
    snprintf(resource->family, sizeof resource->family, "%s", family);
    *count = static_cast<DWORD>(face->num_faces > 0 ? face->num_faces : 1);
    GY_Done_Face(face);
  }
  GY_Done_Quillet(library);
  if (!opened) {
    free(resource);
    free(copy);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  resource->data = copy;
  resource->size = static_cast<long>(size);
  resource->references = 1;
  pthread_mutex_lock(&memory_fonts_lock);
  resource->next = memory_fonts;
  memory_fonts = resource;
  pthread_mutex_unlock(&memory_fonts_lock);
  return resource;
}

BOOL RemoveFontMemResourceEx(HANDLE handle) {
  pthread_mutex_lock(&memory_fonts_lock);
  memory_font_t **at = &memory_fonts;
  while (*at != nullptr && *at != handle) at = &(*at)->next;
  memory_font_t *found = *at;
  if (found != nullptr) *at = found->next;
  pthread_mutex_unlock(&memory_fonts_lock);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Fonts made from it keep reading it until they go.
  release_memory_font(found);
  return TRUE;
}

HFONT CreateFontIndirectW(const LOGFONTW *logfont) {
  if (logfont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *font = static_cast<font_t *>(calloc(1, sizeof(font_t)));
  if (font == nullptr || GY_Init_Quillet(&font->library) != 0) {
    free(font);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  font->header.kind = kind_font;
  font->logfont = *logfont;
  DWORD error;
  if (!open_match(*logfont, font->library, &font->face, &font->resource, &error)) {
    GY_Done_Quillet(font->library);
    free(font);
    SetLastError(error);
    return nullptr;
  }
  // A negative height is the em; a positive one the cell (ascender to descender).
  const GY_Face *face = font->face;
  double em = logfont->lfHeight < 0 ? -static_cast<double>(logfont->lfHeight) : logfont->lfHeight;
  if (logfont->lfHeight > 0 && face->units_per_EM != 0 && face->ascender - face->descender > 0)
    em = em * face->units_per_EM / (face->ascender - face->descender);
  font->em = em > 0 ? em : 12;
  font->width = logfont->lfWidth > 0 ? logfont->lfWidth : font->em;
  return &font->header;
}

int GetObjectW(HGDIOBJ object, int size, void *out) {
  if (object == nullptr || object->kind != kind_font || size < static_cast<int>(sizeof(LOGFONTW)) || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  memcpy(out, &reinterpret_cast<font_t *>(object)->logfont, sizeof(LOGFONTW));
  return sizeof(LOGFONTW);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW *tm) {
  realised_t r;
  if (tm == nullptr || !realise(dc, nullptr, {0, 0}, &r)) return FALSE;
  const GY_Face *face = r.font->face;
  const GY_Size_Metrics &m = face->size->metrics;
  // Device pixels, whole as the device has them, back in logical units.
  const double k = 1 / r.device_per_logical;
  auto logical = [k](long pixels) { return static_cast<LONG>(lround(static_cast<double>(pixels) * k)); };
  memset(tm, 0, sizeof *tm);
  const long ascent = (m.ascender + 63) >> 6, descent = (-m.descender + 63) >> 6;
  tm->tmAscent = logical(ascent);
  tm->tmDescent = logical(descent);
  tm->tmHeight = logical(ascent + descent);
  tm->tmInternalLeading = tm->tmHeight - logical(m.y_ppem);
  const long line = m.height >> 6;
  tm->tmExternalLeading = line > ascent + descent ? logical(line - ascent - descent) : 0;
  tm->tmMaxCharWidth = logical((m.max_advance + 63) >> 6);
  tm->tmAveCharWidth = tm->tmMaxCharWidth / 2;
  tm->tmWeight = r.font->logfont.lfWeight;
  tm->tmItalic = r.font->logfont.lfItalic;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmLastChar = 0xFFFF;
  tm->tmPitchAndFamily = pitch_and_family(face);
  return TRUE;
}

UINT GetOutlineTextMetricsW(HDC dc, UINT size, OUTLINETEXTMETRICW *otm) {
  font_t *font = font_of(dc);
  if (font == nullptr) return 0;
  const GY_Face *face = font->face;
  if (!(face->face_flags & GY_FACE_FLAG_SCALABLE) || face->units_per_EM == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a bitmap font has no outline metrics
    return 0;
  }
  if (otm == nullptr) return sizeof(OUTLINETEXTMETRICW);
  if (size < sizeof(OUTLINETEXTMETRICW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  OUTLINETEXTMETRICW out = {};
  out.otmSize = sizeof out;
  out.otmEMSquare = face->units_per_EM;
  // Design values at the font's logical size.
  const double k = font->em / face->units_per_EM;
  auto logical = [k](long units) { return static_cast<int>(lround(static_cast<double>(units) * k)); };
  out.otmAscent = logical(face->ascender);
  out.otmDescent = logical(face->descender);
  out.otmLineGap = static_cast<UINT>(logical(face->height - face->ascender + face->descender));
  out.otmrcFontBox = {logical(face->bbox.xMin), logical(face->bbox.yMax), logical(face->bbox.xMax),
                      logical(face->bbox.yMin)};
  out.otmMacAscent = out.otmAscent;
  out.otmMacDescent = out.otmDescent;
  out.otmsUnderscoreSize = logical(face->underline_thickness);
  out.otmsUnderscorePosition = logical(face->underline_position);
  out.otmsCharSlopeRise = 1;
  // The text metrics from the design, unhinted: the outline metrics hold at any size the font is made at.
  TEXTMETRICW &tm = out.otmTextMetrics;
  tm.tmAscent = logical(face->ascender);
  tm.tmDescent = logical(-face->descender);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - static_cast<LONG>(lround(font->em));
  tm.tmExternalLeading = std::max(0, logical(face->height) - tm.tmHeight);
  tm.tmMaxCharWidth = logical(face->max_advance_width);
  tm.tmAveCharWidth = tm.tmMaxCharWidth / 2;
  tm.tmWeight = font->logfont.lfWeight;
  tm.tmItalic = font->logfont.lfItalic;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmLastChar = 0xFFFF;
  tm.tmPitchAndFamily = pitch_and_family(face);
  memcpy(otm, &out, sizeof out);
  return sizeof out;
}

DWORD GetFontUnicodeRanges(HDC dc, GLYPHSET *set) {
  font_t *font = font_of(dc);
  if (font == nullptr) return 0;
  // Two passes over the map of UTF-16 units: the first counts the ranges, the second fills them.
  DWORD ranges = 0, glyphs = 0;
  const DWORD capacity = set != nullptr && set->cbThis >= offsetof(GLYPHSET, ranges)
                             ? static_cast<DWORD>((set->cbThis - offsetof(GLYPHSET, ranges)) / sizeof(WCRANGE))
                             : 0;
  uint32_t index = 0, previous = 0;
  bool open = false;
  for (uint32_t c = GY_Get_First_Char(font->face, &index); index != 0 && c <= 0xFFFF;
       c = GY_Get_Next_Char(font->face, c, &index)) {
    if (!open || c != previous + 1) {
      ranges++;
      if (set != nullptr && ranges <= capacity) set->ranges[ranges - 1] = {static_cast<WCHAR>(c), 0};
      open = true;
    }
    if (set != nullptr && ranges <= capacity) set->ranges[ranges - 1].cGlyphs++;
    glyphs++;
    previous = c;
  }
  const DWORD needed = static_cast<DWORD>(offsetof(GLYPHSET, ranges) + sizeof(WCRANGE) * (ranges > 0 ? ranges : 1));
  if (set == nullptr) return needed;
  if (ranges > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  set->flAccel = 0;
  set->cGlyphsSupported = glyphs;
  set->cRanges = ranges;
  set->cbThis = needed;
  return needed;
}

DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD *indices, DWORD flags) {
  font_t *font = font_of(dc);
  if (font == nullptr || text == nullptr || indices == nullptr || count < 0) return GDI_ERROR;
  const WORD missing = (flags & GGI_MARK_NONEXISTING_GLYPHS) ? 0xFFFF : 0;
  for (int i = 0; i < count; i++) {
    uint32_t c = text[i];
    const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    const unsigned index = gdi_font_finder.char_index(font->face, c);
    // GDI's indices are 16 bits: a glyph beyond them is missing here.
    indices[i] = index == 0 || index > 0xFFFE ? missing : static_cast<WORD>(index);
    if (pair) indices[++i] = missing;
  }
  return static_cast<DWORD>(count);
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int *widths) {
  realised_t r;
  if (widths == nullptr || first > last || !realise(dc, nullptr, {0, 0}, &r)) return FALSE;
  for (UINT c = first; c <= last; c++) {
    if (!load(r, c, false)) return FALSE;
    widths[c - first] = static_cast<int>(
        lround(hypot(r.font->face->glyph->advance.x, r.font->face->glyph->advance.y) / 64 / r.device_per_logical));
  }
  return TRUE;
}

DWORD GetGlyphOutlineW(HDC dc, UINT glyph, UINT format, GLYPHMETRICS *gm, DWORD size, void *buffer,
                       const MAT2 *matrix) {
  const UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX);
  if (gm == nullptr || matrix == nullptr || (kind != GGO_METRICS && kind != GGO_NATIVE && kind != GGO_GRAY8_BITMAP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  realised_t r;
  if (!realise(dc, matrix, {0, 0}, &r)) return GDI_ERROR;
  // Native outlines are the outlines, whatever strikes the font has at this size.
  if (kind == GGO_NATIVE) r.load_flags |= GY_LOAD_NO_BITMAP;
  if (!load(r, glyph, format & GGO_GLYPH_INDEX)) return GDI_ERROR;
  GY_GlyphSlot *slot = r.font->face->glyph;
  glyph_metrics(slot, gm);
  if (kind == GGO_METRICS) return 0;
  if (kind == GGO_NATIVE) return native_outline(slot, size, buffer);
  if (!render(slot, GY_RENDER_MODE_NORMAL)) return GDI_ERROR;
  const GY_Bitmap &bitmap = slot->bitmap;
  gm->gmBlackBoxX = bitmap.width != 0 ? bitmap.width : 1;
  gm->gmBlackBoxY = bitmap.rows != 0 ? bitmap.rows : 1;
  gm->gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
  const DWORD pitch = (gm->gmBlackBoxX + 3) & ~3u, needed = pitch * gm->gmBlackBoxY;
  if (buffer == nullptr) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return GDI_ERROR;
  }
  auto *out = static_cast<uint8_t *>(buffer);
  memset(out, 0, needed);
  for (uint32_t y = 0; y < bitmap.rows; y++)
    for (uint32_t x = 0; x < bitmap.width; x++)
      out[y * pitch + x] = static_cast<uint8_t>((coverage_at(bitmap, y, x) * 64 + 127) / 255);  // 65 levels
  return needed;
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, void *buffer, DWORD size) {
  font_t *font = font_of(dc);
  if (font == nullptr) return GDI_ERROR;
  // Table tags arrive as their bytes in file order, read as a little-endian DWORD.
  const uint32_t tag = table == 0 ? 0
                                  : (table & 0xFF) << 24 | (table & 0xFF00) << 8 | (table >> 8 & 0xFF00) | table >> 24;
  unsigned long length = buffer != nullptr ? size : 0;
  if (GY_Load_Sfnt_Table(font->face, tag, static_cast<long>(offset), static_cast<uint8_t *>(buffer), &length) != 0)
    return GDI_ERROR;
  return static_cast<DWORD>(length);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *, LPCWSTR text, UINT count, const int *dx) {
  if (font_of(dc) == nullptr || (count > 0 && text == nullptr)) return FALSE;
  // A printer keeps the call in its journal and has nothing to draw on.
  if (gdi_printer_text(dc, x, y, options, text, count, dx)) return TRUE;
  const XFORM t = gdi_dc_transform(dc);
  const double det = static_cast<double>(t.eM11) * t.eM22 - static_cast<double>(t.eM12) * t.eM21;
  double pen_x = x, pen_y = y;  // logical, on the baseline
  for (UINT i = 0; i < count; i++) {
    // The pen on the device, its whole pixel and the rest as the glyph's offset (y up).
    const double device_x = pen_x * t.eM11 + pen_y * t.eM21 + t.eDx, device_y = pen_x * t.eM12 + pen_y * t.eM22 + t.eDy;
    const double whole_x = floor(device_x), whole_y = floor(device_y);
    if (!(fabs(whole_x) < max_device_coordinate && fabs(whole_y) < max_device_coordinate)) {
      SetLastError(ERROR_INVALID_PARAMETER);  // far beyond any bitmap
      return FALSE;
    }
    realised_t r;
    const GY_Vector offset = {static_cast<GY_Pos>(lround((device_x - whole_x) * 64)),
                              -static_cast<GY_Pos>(lround((device_y - whole_y) * 64))};
    if (!realise(dc, nullptr, offset, &r)) return FALSE;
    const uint32_t index = (options & ETO_GLYPH_INDEX) ? text[i] : gdi_font_finder.char_index(r.font->face, text[i]);
    const drawn_glyph_t *g = drawn_glyph(r, index);
    // A glyph the font cannot give draws nothing, as on the system; only running out of memory fails.
    if (g == nullptr && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return FALSE;
    static const drawn_glyph_t nothing = {};
    if (g == nullptr) g = &nothing;
    const GY_Vector advance = g->advance;
    // Only the part of the glyph on the DC's bitmap.
    const int left = static_cast<int>(whole_x) + g->left, top = static_cast<int>(whole_y) + g->top;
    const RECT bounds = gdi_dc_bounds(dc);
    const int64_t first_col = std::max<int64_t>(0, int64_t{bounds.left} - left);
    const int64_t last_col = std::min<int64_t>(g->width, int64_t{bounds.right} - left);
    const int64_t first_row = std::max<int64_t>(0, int64_t{bounds.top} - top);
    const int64_t last_row = std::min<int64_t>(g->rows, int64_t{bounds.bottom} - top);
    const int channels = g->stripes ? 3 : 1;
    for (int64_t row = first_row; row < last_row; row++)
      for (int64_t col = first_col; col < last_col; col++) {
        const uint8_t *coverage = g->coverage + (row * g->width + col) * channels;
        const int red = coverage[0], green = coverage[channels == 3 ? 1 : 0], blue = coverage[channels - 1];
        if ((red | green | blue) != 0)
          gdi_dc_blend_text(dc, left + static_cast<int>(col), top + static_cast<int>(row), red, green, blue);
      }
    if (dx != nullptr) {
      pen_x += (options & ETO_PDY) ? dx[2 * i] : dx[i];
      if (options & ETO_PDY) pen_y += dx[2 * i + 1];
    } else if (det != 0) {
      // The glyph's own advance, from the device back to logical units.
      const double ax = advance.x / 64.0, ay = -advance.y / 64.0;
      pen_x += (ax * t.eM22 - ay * t.eM21) / det;
      pen_y += (ay * t.eM11 - ax * t.eM12) / det;
    }
  }
  return TRUE;
}

}  // extern "C"
