// The GDI stand-in over plain pixel buffers: bitmaps, memory and screen device contexts with their clip
// regions, saved states and world transforms, the copying and filling calls, and the error texts.
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>

#include "gdi_dc.h"

// The msimg32 object of this type is never read for its content. Its address is the handle:
// LoadLibraryW hands it out and GetProcAddress compares against it.
struct gdi_module {
  int unused;
};

using namespace gdi;

namespace {

// Kept per thread, so a failure in one thread doesn't overwrite the code another is about to read.
// The calls here set it on failure and don't clear it on success, so a caller looks at it after a
// call has reported failure.
thread_local DWORD last_error = ERROR_SUCCESS;

constexpr int screen_width = 1024, screen_height = 768;
bitmap_t screen_bitmap;  // the virtual screen's pixels, made on first GetDC(NULL)
// Doubles as the sign that the screen was made: GetDC tests it after its one-time set-up. The
// pixels then stay for the life of the process, shared by the DCs that GetDC gives.
uint8_t *screen_bits = nullptr;
// The stock objects are statics, not heap blocks. The true here is the stock flag, at which
// DeleteObject reports success without freeing anything.
brush_t stock_white = {{kind_brush}, RGB(255, 255, 255), true, nullptr};
brush_t stock_black = {{kind_brush}, RGB(0, 0, 0), true, nullptr};
pen_t stock_pen = {{kind_pen}, 0, 1, RGB(0, 0, 0)};  // what a DC holds before a pen is selected
gdi_module msimg32 = {0};

// Sets the thread's code and returns FALSE, so a failing call can end in one expression. Functions
// that return a pointer or another error value write "return fail(code), nullptr": the comma drops
// the FALSE and keeps the side effect.
BOOL fail(DWORD code) {
  last_error = code;
  return FALSE;
}

// The block comes back zeroed, and the rest of the code leans on that: a new DC has no clip, no
// saved states, no printer and null pen, brush and font, and a new region has a count of 0. It
// runs no constructors, so the types made with it must be usable as plain zeroed memory.
template <class T> T *allocate() {
  void *block = calloc(1, sizeof(T));
  if (block == nullptr) last_error = ERROR_NOT_ENOUGH_MEMORY;
  return static_cast<T *>(block);
}

// Builds the new list before it frees the old one. On failure dst is therefore unchanged, and
// copying a region onto itself works. dst->rects must be null or a malloc'd block, as it is freed
// here. An empty source leaves dst with a null list and a count of 0.
bool region_copy(region_t *dst, const region_t &src) {
  RECT *rects = nullptr;
  if (src.count > 0) {
    rects = static_cast<RECT *>(malloc(sizeof(RECT) * static_cast<size_t>(src.count)));
    if (rects == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    memcpy(rects, src.rects, sizeof(RECT) * static_cast<size_t>(src.count));
  }
  free(dst->rects);
  dst->rects = rects;
  dst->count = src.count;
  return true;
}

// Writes into storage the caller has already allocated, with room for at least one rectangle. An
// empty or inverted rectangle becomes a count of 0 and the storage stays, to be freed with the
// region.
void region_set_rect(region_t *r, const RECT &rect) {
  if (rect.left >= rect.right || rect.top >= rect.bottom) {
    r->count = 0;
    return;
  }
  r->rects[0] = rect;
  r->count = 1;
}

// Rectangles are half open, so ones that just touch don't overlap: 0..10 and 10..20 give left 10,
// right 10 and false. out is written even when the answer is false. Each side of out depends on
// the same side of a and b alone, which lets out be the same object as a.
bool intersect(RECT *out, const RECT &a, const RECT &b) {
  out->left = a.left > b.left ? a.left : b.left;
  out->top = a.top > b.top ? a.top : b.top;
  out->right = a.right < b.right ? a.right : b.right;
  out->bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return out->left < out->right && out->top < out->bottom;
}

// One more or one fewer DC or saved state holds the bitmap.
void count_selection(bitmap_t *b, int change) {
  // Shared bitmaps, the screen and the stock pixel, sit in many DCs at once and perhaps on several
  // threads, so they are not counted. For others the count is what stops SelectObject from putting
  // them in a second DC and DeleteObject from freeing them while in use.
  if (!b->shared) b->selections += change;
}

RECT bitmap_rect(const bitmap_t *b) { return RECT{0, 0, b != nullptr ? b->width : 0, b != nullptr ? b->height : 0}; }

// Tests the bitmap's bounds before the clip, so a true answer also means the pixel can be read or
// written without another check. A clip region may reach beyond the bitmap, which makes the first
// test necessary even with a clip. A clip with no rectangles lets nothing through, unlike having
// no clip.
bool inside_clip(const dc_t *dc, int x, int y) {
  const bitmap_t *b = dc->state.bitmap;
  if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
  if (!dc->state.has_clip) return true;
  for (int i = 0; i < dc->state.clip.count; i++) {
    const RECT &r = dc->state.clip.rects[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

// Pixels as 0xAARRGGBB; 8-bit and 1-bit bitmaps go through their palettes (alpha from the grey level).
uint32_t read_pixel(const bitmap_t *b, int x, int y) {
  const uint8_t *row = b->bits + static_cast<ptrdiff_t>(y) * b->stride;
  if (b->bpp == 32) return reinterpret_cast<const uint32_t *>(row)[x];
  // In 1-bit rows the leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted
  // down by 7 - 2 = 5.
  int index = b->bpp == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
  // An index beyond a short palette is read as entry 0 instead of running past the entries that
  // were given.
  const RGBQUAD &q = b->palette[index < b->palette_size ? index : 0];
  return static_cast<uint32_t>(q.rgbRed) << 24 | static_cast<uint32_t>(q.rgbRed) << 16 |
         static_cast<uint32_t>(q.rgbGreen) << 8 | q.rgbBlue;
}

void write_pixel(bitmap_t *b, int x, int y, uint32_t argb) {
  uint8_t *row = b->bits + static_cast<ptrdiff_t>(y) * b->stride;
  if (b->bpp == 32) {
    reinterpret_cast<uint32_t *>(row)[x] = argb;
    return;
  }
  // The nearest palette entry by green, as grey palettes are what this stand-in is given.
  const int level = (argb >> 8) & 0xFF;
  // On equal distance the lower index wins. With black at 0 and white at 1, a green of 127 is 127
  // and 128 away and picks black; 128 picks white.
  int best = 0, best_distance = 1 << 30;
  for (int i = 0; i < b->palette_size; i++) {
    int d = abs(b->palette[i].rgbGreen - level);
    if (d < best_distance) best = i, best_distance = d;
  }
  if (b->bpp == 8) {
    row[x] = static_cast<uint8_t>(best);
  } else {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    // Eight pixels share the byte, so the other seven bits are kept. Any index but 0 sets the bit.
    row[x >> 3] = best ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
  }
}

constexpr double max_device_coordinate = 1 << 30;

// A logical rectangle on the device, its sizes' signs kept (a flipping scale makes them negative). Blits and
// fills take world transforms that keep the axes, scales and translations; turned or sheared ones they refuse.
struct device_area_t {
  int x, y, width, height;
};

// Both edges are mapped and rounded, and the size is their difference, so rectangles that meet in
// logical units also meet on the device. At scale 1.5, x = 1 with width 1 covers 1.5 to 3, rounded
// to 2..3; its neighbour at x = 2 covers 3 to 4.5, rounded to 3..5. Rounding the widths themselves
// would leave gaps or overlaps.
bool to_device(const dc_t *dc, int x, int y, int width, int height, device_area_t *out) {
  const XFORM &t = dc->state.xform;
  if (t.eM12 != 0 || t.eM21 != 0) return fail(ERROR_INVALID_PARAMETER);
  const double x0 = x * static_cast<double>(t.eM11) + t.eDx, y0 = y * static_cast<double>(t.eM22) + t.eDy;
  // The width is widened to double before the sum, since x + width could overflow an int.
  const double x1 = (x + static_cast<double>(width)) * t.eM11 + t.eDx;
  const double y1 = (y + static_cast<double>(height)) * t.eM22 + t.eDy;
  // The bound keeps the casts to int in range. It is written as a negated "less than" so that a
  // NaN from the transform is refused too, as every comparison with NaN is false.
  for (double v : {x0, y0, x1, y1})
    if (!(fabs(v) < max_device_coordinate)) return fail(ERROR_INVALID_PARAMETER);
  out->x = static_cast<int>(lround(x0));
  out->y = static_cast<int>(lround(y0));
  out->width = static_cast<int>(lround(x1)) - out->x;
  out->height = static_cast<int>(lround(y1)) - out->y;
  return true;
}

// The same with the sizes made positive: the area a fill covers.
bool to_device_box(const dc_t *dc, int x, int y, int width, int height, device_area_t *out) {
  if (!to_device(dc, x, y, width, height, out)) return false;
  // A negative width means that x is the right edge, so x moves back by it first. Under a scale of
  // -1 with eDx 100, x = 10 and width 5 map to 90 and -5, which become 85 and 5.
  if (out->width < 0) out->x += out->width, out->width = -out->width;
  if (out->height < 0) out->y += out->height, out->height = -out->height;
  return true;
}

bitmap_t *new_bitmap(int width, int height, int bpp, const RGBQUAD *palette, int palette_size) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return fail(ERROR_INVALID_PARAMETER), nullptr;
  // Rows are padded to whole 32-bit words, as DIB rows are: 33 pixels at 1 bit need (33 + 31) / 32
  // = 2 words, 8 bytes. The product is taken in 64 bits, and the size limits above keep the stride
  // within an int for the depths used here.
  const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
  auto *b = allocate<bitmap_t>();
  if (b == nullptr) return nullptr;
  // Zeroed pixels make a new bitmap transparent black at 32 bits, or palette entry 0 at lower
  // depths.
  b->bits = static_cast<uint8_t *>(calloc(static_cast<size_t>(stride), static_cast<size_t>(height)));
  if (b->bits == nullptr) {
    free(b);
    return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  b->header.kind = kind_bitmap;
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->stride = static_cast<int>(stride);
  b->palette_size = palette_size;
  if (palette_size > 0) memcpy(b->palette, palette, sizeof(RGBQUAD) * static_cast<size_t>(palette_size));
  return b;
}

bitmap_t *stock_bitmap() {
  // What a fresh memory DC holds: one monochrome pixel.
  static bitmap_t one = [] {
    // Static storage that every fresh memory DC points at. The shared flag set below keeps
    // DeleteObject from passing it to free.
    static uint8_t bits[4];
    bitmap_t b{};
    b.header.kind = kind_bitmap;
    b.width = b.height = 1;
    b.bpp = 1;
    b.stride = 4;
    b.bits = bits;
    b.palette_size = 2;
    b.palette[1] = {255, 255, 255, 0};
    b.shared = true;
    return b;
  }();
  return &one;
}

// Doesn't count the bitmap as selected. That is right only because both callers pass a shared one,
// the screen or the stock pixel; a caller passing an ordinary bitmap would have to call
// count_selection, or DeleteDC would take off a selection never added.
dc_t *new_dc(bitmap_t *bitmap, bool screen) {
  auto *dc = allocate<dc_t>();
  if (dc == nullptr) return nullptr;
  dc->header.kind = kind_dc;
  dc->state.mode = GM_COMPATIBLE;
  dc->state.xform = {1, 0, 0, 1, 0, 0};
  dc->state.bitmap = bitmap;
  dc->screen = screen;
  return dc;
}

}  // namespace

extern "C" {

DWORD GetLastError(void) { return last_error; }

void SetLastError(DWORD code) { last_error = code; }

// Fills in the text plus CR, LF and a terminator, and returns the length without the terminator.
// "The handle is invalid." has 22 characters, so it needs room for 25 units and returns 24. A code
// not in the table gives 0.
DWORD FormatMessageW(DWORD flags, const void *, DWORD message, DWORD, LPWSTR buffer, DWORD size, void *) {
  const char *text = message == ERROR_SUCCESS          ? "The operation completed successfully."
                     : message == ERROR_INVALID_HANDLE ? "The handle is invalid."
                     : message == ERROR_NOT_ENOUGH_MEMORY
                         ? "Not enough memory resources are available to process this command."
                     : message == ERROR_INVALID_PARAMETER   ? "The parameter is incorrect."
                     : message == ERROR_INSUFFICIENT_BUFFER ? "The data area passed to a system call is too small."
                                                            : nullptr;
  if (text == nullptr || buffer == nullptr) return 0;
  const size_t length = strlen(text);
  WCHAR *out = buffer;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // With this flag, buffer is really the address of a pointer that receives the new block. The
    // caller releases it through LocalFree, which is plain free and so matches this malloc.
    out = static_cast<WCHAR *>(malloc((length + 3) * sizeof(WCHAR)));
    if (out == nullptr) return 0;
    *reinterpret_cast<WCHAR **>(buffer) = out;
  } else if (size < length + 3) {
    last_error = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  for (size_t i = 0; i < length; i++) out[i] = static_cast<WCHAR>(text[i]);
  out[length] = u'\r';
  out[length + 1] = u'\n';
  out[length + 2] = 0;
  return static_cast<DWORD>(length + 2);
}

void *LocalFree(void *memory) {
  free(memory);
  return nullptr;
}

BOOL GetVersionExA(OSVERSIONINFOA *info) {
  if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = 2;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

// Compares without regard to ASCII case and includes the terminator, so the whole name must match:
// "MSIMG32" is found, while "msimg32.dll" fails at the dot. The first difference ends the loop, so
// a shorter name isn't read past its end.
HMODULE LoadLibraryW(LPCWSTR name) {
  static const WCHAR wanted[] = u"msimg32";
  if (name == nullptr) return nullptr;
  for (size_t i = 0;; i++) {
    WCHAR a = name[i] >= u'A' && name[i] <= u'Z' ? static_cast<WCHAR>(name[i] + 32) : name[i];
    if (a != wanted[i]) {
      last_error = 126;  // the module could not be found
      return nullptr;
    }
    if (a == 0) return &msimg32;
  }
}

BOOL StandInAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, BLENDFUNCTION blend);

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == &msimg32 && name != nullptr && strcmp(name, "AlphaBlend") == 0)
    return reinterpret_cast<FARPROC>(StandInAlphaBlend);
  last_error = 127;  // the procedure could not be found
  return nullptr;
}

HDC GetDC(HWND window) {
  if (window != nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  static pthread_once_t screen_once = PTHREAD_ONCE_INIT;
  // Runs once whichever thread comes first; others wait until it is done. The struct is copied
  // into the static screen_bitmap, which takes over the pixel block, so only the heap struct is
  // freed.
  pthread_once(&screen_once, [] {
    bitmap_t *b = new_bitmap(screen_width, screen_height, 32, nullptr, 0);
    if (b == nullptr) return;
    screen_bitmap = *b;
    screen_bitmap.shared = true;
    screen_bits = b->bits;
    free(b);
  });
  // Reports the error again on purpose: the set-up may have failed on another thread, whose last
  // error this one can't see.
  if (screen_bits == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  dc_t *dc = new_dc(&screen_bitmap, true);
  return dc != nullptr ? &dc->header : nullptr;
}

// Each GetDC makes a DC of its own, so giving one back deletes it; the shared screen pixels stay.
// A memory DC is refused here and goes to DeleteDC.
int ReleaseDC(HWND, HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || !dc->screen) return fail(ERROR_INVALID_HANDLE);
  return DeleteDC(object);
}

HDC CreateCompatibleDC(HDC reference) {
  if (reference != nullptr && as<dc_t>(reference, kind_dc) == nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  dc_t *dc = new_dc(stock_bitmap(), false);
  return dc != nullptr ? &dc->header : nullptr;
}

// Gives up the selections of the current state and of each saved state, since a bitmap left
// counted could never be deleted afterwards. Selected objects themselves stay alive and belong to
// the caller. The printer part is released while the DC is still valid.
BOOL DeleteDC(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  count_selection(dc->state.bitmap, -1);
  free(dc->state.clip.rects);
  for (int i = 0; i < dc->num_saved; i++) {
    count_selection(dc->saved[i].bitmap, -1);
    free(dc->saved[i].clip.rects);
  }
  if (dc->printer != nullptr) printer_release(dc);
  free(dc);
  return TRUE;
}

// The address put in *bits is the bitmap's own block, not a copy: drawing and the caller see the
// same memory, and it goes when DeleteObject frees the bitmap. With a palette, info must be
// followed by as many colours as palette_size comes to.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, UINT usage, void **bits, HANDLE, DWORD) {
  if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biPlanes != 1)
    return fail(ERROR_INVALID_PARAMETER), nullptr;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  const int bpp = h.biBitCount;
  // Only top-down rows: canvas's images run downwards.
  if ((bpp != 32 && bpp != 8 && bpp != 1) || h.biHeight >= 0) return fail(ERROR_INVALID_PARAMETER), nullptr;
  int palette_size = 0;
  if (bpp <= 8)
    palette_size = h.biClrUsed != 0 && h.biClrUsed <= (1u << bpp) ? static_cast<int>(h.biClrUsed) : 1 << bpp;
  // biHeight is negative for top-down rows, so the sign is turned here; new_bitmap takes positive
  // sizes. For 8 bits, a biClrUsed of 16 gives 16 entries, while 0 or 300 gives the full 256.
  bitmap_t *b = new_bitmap(h.biWidth, -h.biHeight, bpp, info->bmiColors, palette_size);
  if (b == nullptr) return nullptr;
  if (bits != nullptr) *bits = b->bits;
  return &b->header;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (as<dc_t>(dc, kind_dc) == nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  bitmap_t *b = new_bitmap(width, height, 32, nullptr, 0);
  return b != nullptr ? &b->header : nullptr;
}

XFORM gdi_dc_transform(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  return dc != nullptr ? dc->state.xform : XFORM{1, 0, 0, 1, 0, 0};
}

// An invalid handle gives an empty rectangle, just as gdi_dc_transform gives the identity, so
// neither needs an error path in its caller.
RECT gdi_dc_bounds(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  return bitmap_rect(dc != nullptr ? dc->state.bitmap : nullptr);
}

// Mixes the text colour into one device pixel, with a coverage for each channel from 0 to 255,
// clamped. Plain grey text passes the same value three times. The clip is tested here, so callers
// needn't do it.
void gdi_dc_blend_text(HDC object, int x, int y, int red, int green, int blue) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || dc->printer != nullptr || (red | green | blue) == 0 || !inside_clip(dc, x, y)) return;
  const COLORREF c = dc->state.text_color;
  // A COLORREF has red in its low byte and the pixels have blue there, so red and blue change
  // places.
  const uint32_t color = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  const uint32_t d = read_pixel(dc->state.bitmap, x, y);
  const int coverage[3] = {blue, green, red};  // by channel, from the low byte
  // The destination's top byte is carried over: text changes the colours but not the alpha.
  uint32_t out = d & 0xFF000000u;
  for (int i = 0; i < 3; i++) {
    const uint32_t a = static_cast<uint32_t>(coverage[i] < 0 ? 0 : coverage[i] > 255 ? 255 : coverage[i]);
    const uint32_t sc = (color >> (8 * i)) & 0xFF, dc_ = (d >> (8 * i)) & 0xFF;
    // Adding 127 rounds to the nearest value, and the ends are exact: coverage 255 gives the text
    // colour, 0 the old pixel. Black over 255 at coverage 128 gives (0 + 255 * 127 + 127) / 255 =
    // 127.
    out |= ((sc * a + dc_ * (255 - a) + 127) / 255) << (8 * i);
  }
  write_pixel(dc->state.bitmap, x, y, out);
}

COLORREF SetTextColor(HDC object, COLORREF color) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), 0xFFFFFFFFu;
  journal(object, "SetTextColor %s", colour_text(color).text);
  COLORREF old = dc->state.text_color;
  dc->state.text_color = color;
  return old;
}

UINT SetTextAlign(HDC object, UINT align) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), 0xFFFFFFFFu;
  journal(object, "SetTextAlign %u", align);
  UINT old = dc->state.text_align;
  dc->state.text_align = align;
  return old;
}

int SetBkMode(HDC object, int mode) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || mode != TRANSPARENT) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "SetBkMode %d", mode);
  int old = dc->state.bk_mode;
  dc->state.bk_mode = mode;
  return old != 0 ? old : 2;  // OPAQUE before
}

HFONT gdi_dc_font(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  return dc != nullptr ? dc->state.font : nullptr;
}

// The kind of the object decides which slot it goes into, and the previous holder of that slot is
// returned so the caller can put it back. Pens, brushes and fonts are stored without counting;
// bitmaps follow stricter rules below.
HGDIOBJ SelectObject(HDC object, HGDIOBJ selected) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  char name[32];
  if (dc != nullptr && dc->printer != nullptr) journal(object, "SelectObject %s", object_name(selected, name));
  if (dc != nullptr && selected != nullptr && selected->kind == kind_pen) {
    HGDIOBJ old = dc->state.pen;
    dc->state.pen = selected;
    // A DC that never had a pen returns the stock pen instead of null, as callers may take null
    // for failure. The same goes for the white brush below.
    return old != nullptr ? old : &stock_pen.header;
  }
  if (dc != nullptr && selected != nullptr && selected->kind == kind_font) {
    HFONT old = dc->state.font;
    dc->state.font = selected;
    return old;
  }
  if (dc != nullptr && selected != nullptr && selected->kind == kind_brush) {
    HBRUSH old = dc->state.brush;
    dc->state.brush = selected;
    return old != nullptr ? old : &stock_white.header;
  }
  bitmap_t *b = as<bitmap_t>(selected, kind_bitmap);
  if (dc == nullptr || dc->screen || dc->printer != nullptr || b == nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  // A bitmap may be in one DC at a time. Choosing the one already current is allowed, but one held
  // by just a saved state of this same DC is refused, since that state counts as a selection too.
  if (b->selections > 0 && b != dc->state.bitmap) return fail(ERROR_INVALID_PARAMETER), nullptr;
  bitmap_t *old = dc->state.bitmap;
  // One off, one on: selecting the current bitmap again leaves its count as it was.
  count_selection(old, -1);
  count_selection(b, 1);
  dc->state.bitmap = b;
  return &old->header;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object_deleting(object)) return fail(ERROR_INVALID_PARAMETER);
  if (pen_t *pen = as<pen_t>(object, kind_pen)) {
    // SelectObject may have handed out the stock pen as the old object, so it can come back here,
    // and being a static it must not reach free.
    if (pen != &stock_pen) free(pen);
    return TRUE;
  }
  if (bitmap_t *b = as<bitmap_t>(object, kind_bitmap)) {
    // Freeing pixels that a DC or saved state still points at would leave it drawing into released
    // memory. The caller first selects another bitmap or deletes the DC.
    if (b->selections > 0 || b->shared) return fail(ERROR_INVALID_PARAMETER);
    free(b->bits);
    free(b);
    return TRUE;
  }
  if (region_t *r = as<region_t>(object, kind_region)) {
    free(r->rects);
    free(r);
    return TRUE;
  }
  if (object != nullptr && object->kind == kind_font) {
    gdi_font_destroy(object);
    return TRUE;
  }
  if (brush_t *brush = as<brush_t>(object, kind_brush)) {
    if (brush->stock) return TRUE;
    if (brush->pattern != nullptr) {
      // The pattern is the brush's private copy, made in CreatePatternBrush and reachable through
      // no handle, so it goes with the brush.
      free(brush->pattern->bits);
      free(brush->pattern);
    }
    free(brush);
    return TRUE;
  }
  return fail(ERROR_INVALID_HANDLE);
}

HGDIOBJ GetStockObject(int which) {
  if (which == WHITE_BRUSH) return &stock_white.header;
  if (which == BLACK_BRUSH) return &stock_black.header;
  return nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto *brush = allocate<brush_t>();
  if (brush == nullptr) return nullptr;
  brush->header.kind = kind_brush;
  brush->color = color;
  object_created(&brush->header, "CreateSolidBrush", colour_text(color).text);
  return &brush->header;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  bitmap_t *from = as<bitmap_t>(bitmap, kind_bitmap);
  if (from == nullptr) return fail(ERROR_INVALID_HANDLE), nullptr;
  // The brush keeps a copy: the bitmap may go while the brush lives.
  auto *brush = allocate<brush_t>();
  if (brush == nullptr) return nullptr;
  brush->pattern = new_bitmap(from->width, from->height, from->bpp, from->palette, from->palette_size);
  if (brush->pattern == nullptr) {
    free(brush);
    return nullptr;
  }
  // One block copy is enough because new_bitmap derives the same stride from the same width and
  // depth.
  memcpy(brush->pattern->bits, from->bits, static_cast<size_t>(from->stride) * static_cast<size_t>(from->height));
  brush->header.kind = kind_brush;
  object_created(&brush->header, "CreatePatternBrush", "");
  return &brush->header;
}

BOOL SetBrushOrgEx(HDC object, int x, int y, POINT *old) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (old != nullptr) *old = dc->state.brush_origin;
  // Kept in device pixels and not passed through the world transform; brush_pixel subtracts it to
  // find the tile's phase.
  dc->state.brush_origin = {x, y};
  return TRUE;
}

int SetStretchBltMode(HDC object, int mode) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "SetStretchBltMode %d", mode);
  // The zero of a fresh DC means the mode was never set, and is reported as the default mode, so
  // that 0 remains the sign of failure.
  const int old = dc->state.stretch_mode != 0 ? dc->state.stretch_mode : BLACKONWHITE;
  dc->state.stretch_mode = mode;
  return old;
}

int GetDeviceCaps(HDC object, int index) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return 0;
  if (dc->printer != nullptr) return printer_caps(dc, index);
  // Sizes and depth are those of the bitmap now selected, so a fresh memory DC answers 1 by 1 at 1
  // bit until a real bitmap goes in.
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return dc->state.bitmap->width;
    case VERTRES: return dc->state.bitmap->height;
    case BITSPIXEL: return dc->state.bitmap->bpp;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

BOOL GdiFlush(void) { return TRUE; }

// Joins the clip's rectangles into one box on the device, or takes the bitmap's bounds when there
// is no clip, then maps the box back to logical units.
int GetClipBox(HDC object, RECT *rect) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || rect == nullptr) return fail(ERROR_INVALID_HANDLE), ERROR;
  journal(object, "GetClipBox");
  const int n = dc->state.has_clip ? dc->state.clip.count : 1;
  RECT bounds = {0, 0, 0, 0};
  if (!dc->state.has_clip) {
    bounds = bitmap_rect(dc->state.bitmap);
  } else {
    for (int i = 0; i < n; i++) {
      const RECT &r = dc->state.clip.rects[i];
      if (i == 0) bounds = r;
      bounds = {r.left < bounds.left ? r.left : bounds.left, r.top < bounds.top ? r.top : bounds.top,
                r.right > bounds.right ? r.right : bounds.right, r.bottom > bounds.bottom ? r.bottom : bounds.bottom};
    }
  }
  // Logical coordinates: the bounds of the device box taken back through the world transform.
  const XFORM &t = dc->state.xform;
  const double det = static_cast<double>(t.eM11) * t.eM22 - static_cast<double>(t.eM12) * t.eM21;
  // A transform that flattens the plane has no inverse, and the division below would fail.
  if (det == 0) return fail(ERROR_INVALID_PARAMETER), ERROR;
  double low_x = HUGE_VAL, low_y = HUGE_VAL, high_x = -HUGE_VAL, high_y = -HUGE_VAL;
  // Under a rotation any of the four corners can be the extreme one, so each is mapped back and
  // the lowest and highest values are kept. Rounding goes outwards so the box never loses a partly
  // covered unit: at scale 2, a device edge at 101 comes back as 50.5 and is given as 51.
  for (const POINT &corner : {POINT{bounds.left, bounds.top}, POINT{bounds.right, bounds.top},
                              POINT{bounds.left, bounds.bottom}, POINT{bounds.right, bounds.bottom}}) {
    const double dx = corner.x - t.eDx, dy = corner.y - t.eDy;
    const double lx = (dx * t.eM22 - dy * t.eM21) / det, ly = (dy * t.eM11 - dx * t.eM12) / det;
    low_x = fmin(low_x, lx), low_y = fmin(low_y, ly), high_x = fmax(high_x, lx), high_y = fmax(high_y, ly);
  }
  *rect = {static_cast<LONG>(floor(low_x)), static_cast<LONG>(floor(low_y)), static_cast<LONG>(ceil(high_x)),
           static_cast<LONG>(ceil(high_y))};
  if (n == 0 || bounds.left >= bounds.right) return NULLREGION;
  return n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto *r = allocate<region_t>();
  if (r == nullptr) return nullptr;
  r->header.kind = kind_region;
  r->rects = static_cast<RECT *>(malloc(sizeof(RECT)));
  if (r->rects == nullptr) {
    free(r);
    return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  // Corners may come in either order. Equal ones give an empty region, which is still a valid
  // object. The journal text below keeps the arguments as the caller wrote them.
  region_set_rect(r, RECT{left < right ? left : right, top < bottom ? top : bottom, left < right ? right : left,
                          top < bottom ? bottom : top});
  char detail[64];
  snprintf(detail, sizeof detail, "%d %d %d %d", left, top, right, bottom);
  object_created(&r->header, "CreateRectRgn", detail);
  return &r->header;
}

int GetClipRgn(HDC object, HRGN region) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  region_t *r = as<region_t>(region, kind_region);
  if (dc == nullptr || r == nullptr) return fail(ERROR_INVALID_HANDLE), -1;
  char name[32];
  if (dc->printer != nullptr) journal(object, "GetClipRgn %s", object_name(region, name));
  // Returns 0 with region untouched. An empty clip is a different case: it returns 1 and makes
  // region empty, which lets a caller tell "draw anywhere" from "draw nothing".
  if (!dc->state.has_clip) return 0;
  return region_copy(r, dc->state.clip) ? 1 : -1;
}

// The region is copied, so the caller may change or delete it at once. Its rectangles are device
// pixels and skip the world transform, unlike those of IntersectClipRect.
int SelectClipRgn(HDC object, HRGN region) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), ERROR;
  char name[32];
  if (dc->printer != nullptr) journal(object, "SelectClipRgn %s", object_name(region, name));
  if (region == nullptr) {
    dc->state.has_clip = false;
    // has_clip is what lifts the restriction; the list's memory stays with the DC until the next
    // copy or its deletion.
    dc->state.clip.count = 0;
    return SIMPLEREGION;
  }
  region_t *r = as<region_t>(region, kind_region);
  if (r == nullptr) return fail(ERROR_INVALID_HANDLE), ERROR;
  if (!region_copy(&dc->state.clip, *r)) return ERROR;
  dc->state.has_clip = true;
  return r->count == 0 ? NULLREGION : r->count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN ExtCreateRegion(const XFORM *xform, DWORD size, const RGNDATA *data) {
  // The header size is checked before it is subtracted, as the unsigned difference would wrap.
  // Dividing the remaining bytes by the rectangle size, instead of multiplying nCount, keeps a
  // huge count from overflowing past the test.
  if (xform != nullptr || data == nullptr || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES ||
      data->rdh.nCount > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT))
    return fail(ERROR_INVALID_PARAMETER), nullptr;
  auto *r = allocate<region_t>();
  if (r == nullptr) return nullptr;
  r->header.kind = kind_region;
  // Room for at least one, because malloc(0) may return null and would look like a lack of memory.
  // CombineRgn and ExtSelectClipRgn do the same.
  r->rects = static_cast<RECT *>(malloc(sizeof(RECT) * (data->rdh.nCount > 0 ? data->rdh.nCount : 1)));
  if (r->rects == nullptr) {
    free(r);
    return fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  // Empty rectangles say nothing; the rest are the caller's to keep apart.
  for (DWORD i = 0; i < data->rdh.nCount; i++) {
    RECT rect;
    memcpy(&rect, data->Buffer + sizeof(RECT) * i, sizeof rect);
    if (rect.left < rect.right && rect.top < rect.bottom) r->rects[r->count++] = rect;
  }
  char detail[32];
  snprintf(detail, sizeof detail, "%d rectangles", r->count);
  object_created(&r->header, "ExtCreateRegion", detail);
  return &r->header;
}

// Narrows the clip by a region in device pixels. RGN_COPY is passed on to SelectClipRgn, where a
// null region removes the clip; with RGN_AND a null region is an error. With no clip yet, the
// region simply becomes the clip.
int ExtSelectClipRgn(HDC object, HRGN region, int mode) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), ERROR;
  char name[32];
  if (dc->printer != nullptr) journal(object, "ExtSelectClipRgn %s %d", object_name(region, name), mode);
  if (mode == RGN_COPY) return SelectClipRgn(object, region);
  region_t *r = as<region_t>(region, kind_region);
  if (r == nullptr || mode != RGN_AND) return fail(ERROR_INVALID_PARAMETER), ERROR;
  if (!dc->state.has_clip) return SelectClipRgn(object, region);
  // Each pair's overlap: two lists of disjoint rectangles meet in disjoint rectangles.
  const region_t &clip = dc->state.clip;
  const size_t most = static_cast<size_t>(clip.count) * static_cast<size_t>(r->count);
  auto *rects = static_cast<RECT *>(malloc(sizeof(RECT) * (most > 0 ? most : 1)));
  if (rects == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY), ERROR;
  // intersect writes to rects[n] even on a miss, and n moves on only for a real overlap, so the
  // next pair overwrites the miss. Clip 0..10 and region 5..20 on both axes leave 5..10.
  int n = 0;
  for (int i = 0; i < clip.count; i++)
    for (int j = 0; j < r->count; j++)
      if (intersect(&rects[n], clip.rects[i], r->rects[j])) n++;
  free(dc->state.clip.rects);
  dc->state.clip.rects = rects;
  dc->state.clip.count = n;
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int IntersectClipRect(HDC object, int left, int top, int right, int bottom) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE), ERROR;
  journal(object, "IntersectClipRect %d %d %d %d", left, top, right, bottom);
  device_area_t area;
  // The rectangle is logical, so it goes through the transform first. The box form is used so that
  // a flipping scale or swapped corners still give a proper rectangle.
  if (!to_device_box(dc, left, top, right - left, bottom - top, &area)) return ERROR;
  return intersect_clip_device(dc, {area.x, area.y, area.x + area.width, area.y + area.height});
}

}  // extern "C"

int gdi::intersect_clip_device(dc_t *dc, const RECT &cut) {
  if (!dc->state.has_clip) {
    // A DC without a clip is treated as clipped to its whole bitmap. This region lives on the
    // stack and borrows a local rectangle; region_copy makes the DC's own copy, so there is
    // nothing here to free.
    region_t whole = {{kind_region}, 1, nullptr};
    RECT all = bitmap_rect(dc->state.bitmap);
    whole.rects = &all;
    if (!region_copy(&dc->state.clip, whole)) return ERROR;
    dc->state.has_clip = true;
  }
  // Cuts the list in place. n never passes i, so no rectangle is overwritten before it has been
  // read, and those left empty are dropped. has_clip stays set when none remain, so nothing is
  // drawn from then on.
  int n = 0;
  for (int i = 0; i < dc->state.clip.count; i++)
    if (intersect(&dc->state.clip.rects[n], dc->state.clip.rects[i], cut)) n++;
  dc->state.clip.count = n;
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

extern "C" {

int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode) {
  region_t *d = as<region_t>(destination, kind_region), *x = as<region_t>(a, kind_region),
           *y = as<region_t>(b, kind_region);
  if (d == nullptr || x == nullptr || y == nullptr || mode != RGN_OR) return fail(ERROR_INVALID_PARAMETER), ERROR;
  // The union of two disjoint rectangle lists; overlapping inputs are the caller's to avoid.
  const int count = x->count + y->count;
  auto *rects = static_cast<RECT *>(malloc(sizeof(RECT) * static_cast<size_t>(count > 0 ? count : 1)));
  if (rects == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY), ERROR;
  memcpy(rects, x->rects, sizeof(RECT) * static_cast<size_t>(x->count));
  memcpy(rects + x->count, y->rects, sizeof(RECT) * static_cast<size_t>(y->count));
  // The old list goes only after both inputs have been copied, so the destination may also be one
  // of the inputs, which is the usual way to collect rectangles one by one.
  free(d->rects);
  d->rects = rects;
  d->count = count;
  return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA *data) {
  region_t *r = as<region_t>(region, kind_region);
  if (r == nullptr) return fail(ERROR_INVALID_HANDLE), 0;
  // Counted from the header and the rectangles, not from sizeof(RGNDATA), which includes its
  // one-byte Buffer and padding. Callers ask once with null for this size and again with a buffer.
  const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + sizeof(RECT) * static_cast<size_t>(r->count));
  if (data == nullptr) return needed;
  if (size < needed) return fail(ERROR_INSUFFICIENT_BUFFER), 0;
  RECT bounds = {0, 0, 0, 0};
  for (int i = 0; i < r->count; i++) {
    const RECT &q = r->rects[i];
    if (i == 0) bounds = q;
    bounds = {q.left < bounds.left ? q.left : bounds.left, q.top < bounds.top ? q.top : bounds.top,
              q.right > bounds.right ? q.right : bounds.right, q.bottom > bounds.bottom ? q.bottom : bounds.bottom};
  }
  data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(r->count),
               static_cast<DWORD>(needed - sizeof(RGNDATAHEADER)), bounds};
  memcpy(data->Buffer, r->rects, sizeof(RECT) * static_cast<size_t>(r->count));
  return needed;
}

int SaveDC(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  journal(object, "SaveDC");
  if (dc->num_saved == max_saved) return fail(ERROR_NOT_ENOUGH_MEMORY);
  dc_state_t &copy = dc->saved[dc->num_saved];
  copy = dc->state;
  // The struct copy above also copied the pointer to the live clip list. It is cleared first,
  // because region_copy frees the old list of its destination and would free the one still in use.
  copy.clip.rects = nullptr;
  if (!region_copy(&copy.clip, dc->state.clip)) return 0;
  // The saved state holds the bitmap as well, so it can't be deleted before the state is restored
  // or dropped. The number returned is the level RestoreDC takes, counted from 1.
  count_selection(copy.bitmap, 1);
  return ++dc->num_saved;
}

BOOL RestoreDC(HDC object, int saved) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr) return fail(ERROR_INVALID_HANDLE);
  journal(object, "RestoreDC %d", saved);
  // Negative numbers count back from the newest state: with three saved, -1 means level 3 and -2
  // means level 2. Zero is refused by the check below.
  const int level = saved < 0 ? dc->num_saved + saved + 1 : saved;
  if (level < 1 || level > dc->num_saved) return fail(ERROR_INVALID_PARAMETER);
  // States above the wanted level are thrown away, each giving back its bitmap and clip list.
  while (dc->num_saved > level) {
    dc->num_saved--;
    count_selection(dc->saved[dc->num_saved].bitmap, -1);
    free(dc->saved[dc->num_saved].clip.rects);
  }
  dc->num_saved--;
  count_selection(dc->state.bitmap, -1);
  free(dc->state.clip.rects);
  // The saved state moves over whole: its clip list and its bitmap selection now belong to the
  // current state, so neither is copied, counted or freed again. The slot is past num_saved and is
  // overwritten by the next SaveDC.
  dc->state = dc->saved[dc->num_saved];
  return TRUE;
}

int GetGraphicsMode(HDC object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  return dc != nullptr ? dc->state.mode : 0;
}

int SetGraphicsMode(HDC object, int mode) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "SetGraphicsMode %d", mode);
  int old = dc->state.mode;
  dc->state.mode = mode;
  return old;
}

BOOL GetWorldTransform(HDC object, XFORM *xform) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || xform == nullptr) return fail(ERROR_INVALID_HANDLE);
  journal(object, "GetWorldTransform");
  *xform = dc->state.xform;
  return TRUE;
}

BOOL SetWorldTransform(HDC object, const XFORM *xform) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  // World transforms need GM_ADVANCED, and a new DC starts in GM_COMPATIBLE, so SetGraphicsMode
  // comes first.
  if (dc == nullptr || xform == nullptr || dc->state.mode != GM_ADVANCED) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "SetWorldTransform %g %g %g %g %g %g", xform->eM11, xform->eM12, xform->eM21, xform->eM22, xform->eDx,
          xform->eDy);
  dc->state.xform = *xform;
  return TRUE;
}

BOOL ModifyWorldTransform(HDC object, const XFORM *xform, DWORD mode) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || dc->state.mode != GM_ADVANCED) return fail(ERROR_INVALID_PARAMETER);
  journal(object, "ModifyWorldTransform %lu", static_cast<unsigned long>(mode));
  if (mode == MWT_IDENTITY) {
    dc->state.xform = {1, 0, 0, 1, 0, 0};
    return TRUE;
  }
  if (xform == nullptr || (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY)) return fail(ERROR_INVALID_PARAMETER);
  // Left: the given transform applies first; right: after the current one.
  const XFORM &a = mode == MWT_LEFTMULTIPLY ? *xform : dc->state.xform;
  const XFORM &b = mode == MWT_LEFTMULTIPLY ? dc->state.xform : *xform;
  // a or b refers to the very transform being assigned. The braces build a complete new XFORM
  // before the assignment, so no product sees a half-changed one. With a current scale of 2 and a
  // given shift of 10, left gives eDx = 10 * 2 = 20, right gives 10.
  dc->state.xform = {a.eM11 * b.eM11 + a.eM12 * b.eM21,       a.eM11 * b.eM12 + a.eM12 * b.eM22,
                     a.eM21 * b.eM11 + a.eM22 * b.eM21,       a.eM21 * b.eM12 + a.eM22 * b.eM22,
                     a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
  return TRUE;
}

int SetMapMode(HDC object, int mode) {
  if (as<dc_t>(object, kind_dc) == nullptr || mode != MM_TEXT) return fail(ERROR_INVALID_PARAMETER);
  return MM_TEXT;
}

BOOL SystemParametersInfoA(UINT action, UINT, void *value, UINT) {
  if (value == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (action == SPI_GETFONTSMOOTHING) *static_cast<UINT *>(value) = TRUE;
  else if (action == SPI_GETFONTSMOOTHINGTYPE) *static_cast<UINT *>(value) = FE_FONTSMOOTHINGSTANDARD;
  else return fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

// Both rectangles go through their own DC's transform; then each destination pixel fetches its
// nearest source pixel. A destination that scales to nothing draws nothing and succeeds, while a
// source that rounds to nothing is an error.
BOOL StretchBlt(HDC dst_object, int x, int y, int width, int height, HDC src_object, int src_x, int src_y,
                int src_width, int src_height, DWORD rop) {
  dc_t *dst = as<dc_t>(dst_object, kind_dc), *src = as<dc_t>(src_object, kind_dc);
  if (dst == nullptr || src == nullptr) return fail(ERROR_INVALID_HANDLE);
  // A printer's pixels cannot be read or blitted: it has none.
  if (rop != SRCCOPY || width < 0 || height < 0 || src_width <= 0 || src_height <= 0 || dst->printer != nullptr ||
      src->printer != nullptr)
    return fail(ERROR_INVALID_PARAMETER);
  device_area_t to_area, from_area;
  if (!to_device(dst, x, y, width, height, &to_area) ||
      !to_device(src, src_x, src_y, src_width, src_height, &from_area))
    return FALSE;
  if (to_area.width < 0 || to_area.height < 0 || from_area.width <= 0 || from_area.height <= 0)
    return fail(ERROR_INVALID_PARAMETER);  // no mirrored blits
  x = to_area.x, y = to_area.y, width = to_area.width, height = to_area.height;
  src_x = from_area.x, src_y = from_area.y, src_width = from_area.width, src_height = from_area.height;
  const bitmap_t *from = src->state.bitmap;
  bitmap_t *to = dst->state.bitmap;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      if (!inside_clip(dst, x + i, y + j)) continue;
      // The product is 64-bit, as two large sizes would overflow an int. Stretching 2 pixels to 4
      // reads columns 0, 0, 1, 1.
      const int sx = src_x + static_cast<int>(int64_t{i} * src_width / width);
      const int sy = src_y + static_cast<int>(int64_t{j} * src_height / height);
      // Destination pixels whose source lies outside the bitmap keep what they had.
      if (sx < 0 || sy < 0 || sx >= from->width || sy >= from->height) continue;
      write_pixel(to, x + i, y + j, read_pixel(from, sx, sy));
    }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
  // A zero size is settled here because StretchBlt refuses an empty source, while an empty copy
  // should count as success.
  if (width == 0 || height == 0) return as<dc_t>(dst, kind_dc) != nullptr ? TRUE : fail(ERROR_INVALID_HANDLE);
  return StretchBlt(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}

int StretchDIBits(HDC dst_object, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
  dc_t *dst = as<dc_t>(dst_object, kind_dc);
  if (dst == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biBitCount != 32 ||
      rop != SRCCOPY || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0)
    return fail(ERROR_INVALID_PARAMETER);
  // Negative heights on either side turn the rows over: top-down source data, or a destination drawn upwards.
  const int rows = abs(info->bmiHeader.biHeight);
  const bool source_top_down = info->bmiHeader.biHeight < 0;
  // 32-bit rows are whole words already, so no padding is added.
  const int stride = info->bmiHeader.biWidth * 4;
  const int step_y = height < 0 ? -1 : 1;
  int dest_height = abs(height);
  const int src_step = src_height < 0 ? -1 : 1, source_rows = abs(src_height);
  if (width <= 0 || src_width <= 0 || source_rows == 0) return fail(ERROR_INVALID_PARAMETER);
  if (dst->printer != nullptr) {
    journal(dst_object, "StretchDIBits %d %d %d %d from %d %d %d %d of %dx%d", x, y, width, height, src_x, src_y,
            src_width, src_height, static_cast<int>(info->bmiHeader.biWidth),
            static_cast<int>(info->bmiHeader.biHeight));
    // Checked arguments are journaled and the full height reported as drawn, with the coordinates
    // as given and not transformed.
    return abs(height);
  }
  device_area_t area;
  if (!to_device(dst, x, y, width, dest_height, &area)) return 0;
  if (area.width <= 0 || area.height <= 0) return fail(ERROR_INVALID_PARAMETER);
  // The sizes on the device; a drawing upwards starts its first row at y as before.
  x = area.x, y = area.y, width = area.width;
  const int logical_rows = dest_height;
  dest_height = area.height;
  for (int j = 0; j < dest_height; j++)
    for (int i = 0; i < width; i++) {
      // With a negative height the rows go y, y - 1, y - 2 and so on, while the size used for
      // scaling stays positive.
      const int dx = x + i, dy = y + j * step_y;
      if (!inside_clip(dst, dx, dy)) continue;
      const int sx = src_x + static_cast<int>(int64_t{i} * src_width / width);
      int sy = src_y + src_step * static_cast<int>(int64_t{j} * source_rows / dest_height);
      if (sx < 0 || sy < 0 || sx >= info->bmiHeader.biWidth || sy >= rows) continue;
      // sy counts from the image's top row in both layouts. In bottom-up data the top row is last
      // in memory: with 3 rows, sy 0 reads memory row 2.
      const int memory_row = source_top_down ? sy : rows - 1 - sy;
      const auto *row = static_cast<const uint8_t *>(bits) + static_cast<ptrdiff_t>(memory_row) * stride;
      write_pixel(dst->state.bitmap, dx, dy, reinterpret_cast<const uint32_t *>(row)[sx]);
    }
  // The rows are reported in logical units, not the number drawn after scaling, so a caller can
  // compare the result with the height it passed.
  return logical_rows;
}

// Source over destination, with the source's colours already multiplied by its alpha, as
// AC_SRC_ALPHA expects. The constant alpha scales the source first, and what the resulting alpha
// leaves uncovered comes from the destination.
BOOL StandInAlphaBlend(HDC dst_object, int x, int y, int width, int height, HDC src_object, int src_x, int src_y,
                       int src_width, int src_height, BLENDFUNCTION blend) {
  dc_t *dst = as<dc_t>(dst_object, kind_dc), *src = as<dc_t>(src_object, kind_dc);
  if (dst == nullptr || src == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (width < 0 || height < 0 || src_width <= 0 || src_height <= 0 || blend.BlendOp != AC_SRC_OVER ||
      dst->printer != nullptr || src->printer != nullptr)
    return fail(ERROR_INVALID_PARAMETER);
  device_area_t to_area, from_area;
  if (!to_device(dst, x, y, width, height, &to_area) ||
      !to_device(src, src_x, src_y, src_width, src_height, &from_area))
    return FALSE;
  if (to_area.width < 0 || to_area.height < 0 || from_area.width <= 0 || from_area.height <= 0)
    return fail(ERROR_INVALID_PARAMETER);
  x = to_area.x, y = to_area.y, width = to_area.width, height = to_area.height;
  src_x = from_area.x, src_y = from_area.y, src_width = from_area.width, src_height = from_area.height;
  const bitmap_t *from = src->state.bitmap;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      if (!inside_clip(dst, x + i, y + j)) continue;
      const int sx = src_x + static_cast<int>(int64_t{i} * src_width / width);
      const int sy = src_y + static_cast<int>(int64_t{j} * src_height / height);
      if (sx < 0 || sy < 0 || sx >= from->width || sy >= from->height) continue;
      uint32_t s = read_pixel(from, sx, sy), d = read_pixel(dst->state.bitmap, x + i, y + j), out = 0;
      const uint32_t k = blend.SourceConstantAlpha;
      // Without AC_SRC_ALPHA the source's top byte means nothing and the constant alone is the
      // opacity; the loop below puts the constant in that channel too.
      const uint32_t sa = (blend.AlphaFormat & AC_SRC_ALPHA) ? ((s >> 24) * k + 127) / 255 : k;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sc = (((s >> shift) & 0xFF) * k + 127) / 255, dc = (d >> shift) & 0xFF;
        if (shift == 24 && !(blend.AlphaFormat & AC_SRC_ALPHA)) sc = k;
        // Opaque white at constant 128 has sc = sa = 128; over 100 it gives 128 + (100 * 127 +
        // 127) / 255 = 178. A source colour larger than its alpha can pass 255, and the mask keeps
        // the excess out of the next channel.
        out |= ((sc + (dc * (255 - sa) + 127) / 255) & 0xFF) << shift;
      }
      write_pixel(dst->state.bitmap, x + i, y + j, out);
    }
  return TRUE;
}

}  // extern "C"

namespace {

// The brush's colour at a device pixel: its own for a solid brush, the pattern's from the brush origin.
uint32_t brush_pixel(const brush_t *brush, const dc_t *dc, int x, int y) {
  if (brush->pattern == nullptr) {
    const COLORREF c = brush->color;
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);  // GDI leaves the top byte 0
  }
  const bitmap_t *p = brush->pattern;
  // The remainder takes the sign of the left operand, so pixels left of or above the origin give
  // negative values. With a width of 8, one pixel left of the origin gives -1, corrected to column
  // 7.
  int px = (x - dc->state.brush_origin.x) % p->width, py = (y - dc->state.brush_origin.y) % p->height;
  if (px < 0) px += p->width;
  if (py < 0) py += p->height;
  return read_pixel(p, px, py);
}

// Takes logical edges, already in order. An empty rectangle, or one wholly off the bitmap, counts
// as painted; false means the transform was refused, with the error code already set.
bool paint_rect(dc_t *dc, const brush_t *brush, int left, int top, int right, int bottom) {
  if (left >= right || top >= bottom) return true;
  device_area_t device;
  if (!to_device_box(dc, left, top, right - left, bottom - top, &device)) return false;
  const RECT bounds = bitmap_rect(dc->state.bitmap);
  RECT area;
  const RECT wanted = {device.x, device.y, device.x + device.width, device.y + device.height};
  // Cutting to the bitmap here is what keeps the row fill below inside the pixel block, since it
  // writes without a test for each pixel.
  if (!intersect(&area, wanted, bounds)) return true;
  bitmap_t *b = dc->state.bitmap;
  if (b->bpp == 32 && brush->pattern == nullptr) {
    // A solid colour on 32-bit pixels: whole rows of each clip rectangle at once.
    const uint32_t color = brush_pixel(brush, dc, 0, 0);
    const int pieces = dc->state.has_clip ? dc->state.clip.count : 1;
    for (int i = 0; i < pieces; i++) {
      RECT piece = area;
      // Clip rectangles that overlap are just filled twice with the same colour, so the result
      // doesn't depend on their being disjoint.
      if (dc->state.has_clip && !intersect(&piece, area, dc->state.clip.rects[i])) continue;
      for (int y = piece.top; y < piece.bottom; y++) {
        auto *row = reinterpret_cast<uint32_t *>(b->bits + static_cast<ptrdiff_t>(y) * b->stride);
        std::fill(row + piece.left, row + piece.right, color);
      }
    }
    return true;
  }
  // Patterns change from pixel to pixel and lower depths need a palette lookup, so these go one
  // pixel at a time.
  for (int y = area.top; y < area.bottom; y++)
    for (int x = area.left; x < area.right; x++)
      if (inside_clip(dc, x, y)) write_pixel(b, x, y, brush_pixel(brush, dc, x, y));
  return true;
}

}  // namespace

extern "C" {

int FillRect(HDC object, const RECT *rect, HBRUSH brush_object) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  brush_t *brush = as<brush_t>(brush_object, kind_brush);
  if (dc == nullptr || brush == nullptr || rect == nullptr) return fail(ERROR_INVALID_HANDLE);
  char name[32];
  // A printer DC gets the logical rectangle in its journal and no painting. The brush is named
  // there, so the entry can be matched with the one that made it.
  if (dc->printer != nullptr) {
    journal(object, "FillRect %d %d %d %d %s", static_cast<int>(rect->left), static_cast<int>(rect->top),
            static_cast<int>(rect->right), static_cast<int>(rect->bottom), object_name(brush_object, name));
    return TRUE;
  }
  return paint_rect(dc, brush, rect->left, rect->top, rect->right, rect->bottom);
}

BOOL PatBlt(HDC object, int x, int y, int width, int height, DWORD rop) {
  dc_t *dc = as<dc_t>(object, kind_dc);
  if (dc == nullptr || dc->printer != nullptr) return fail(ERROR_INVALID_HANDLE);
  // A DC in which no brush was selected paints white, the same brush SelectObject reports as the
  // old one.
  brush_t *brush = as<brush_t>(dc->state.brush != nullptr ? dc->state.brush : &stock_white.header, kind_brush);
  if (rop != PATCOPY || brush == nullptr) return fail(ERROR_INVALID_PARAMETER);
  // Negative sizes reach back from the corner given.
  const int left = width < 0 ? x + width : x, top = height < 0 ? y + height : y;
  return paint_rect(dc, brush, left, top, left + abs(width), top + abs(height));
}

}  // extern "C"
