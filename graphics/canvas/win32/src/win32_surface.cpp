// The Win32 display surface: drawing onto a GDI device context. A DIB surface draws with the image back end
// on the DIB's own pixels; a caller's device context or a DDB is drawn through a DIB copy of the area, which
// goes back with BitBlt. GDI failures print their system text and count as out of memory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clip.h"
#include "document.h"
#include "pattern.h"
#include "region.h"
#include "surface_ops.h"
#include "win32_surface.h"

namespace {

// No type check is made, so callers must already know the back end. The cast also needs base to
// stay the first member: &surface->base goes out as the public handle and comes back here as a
// plain pointer.
canvas_win32_surface_t *win32_of(void *surface) { return static_cast<canvas_win32_surface_t *>(surface); }

canvas_surface_t *create_similar(void *abstract_surface, canvas_content_t content, int width, int height);

}  // namespace

canvas_status_t _canvas_win32_print_gdi_error(const char *context) {
  // The error code is read before anything else, since a later system call may overwrite it. For
  // the same reason callers report a failure before they release their objects.
  const DWORD code = GetLastError();
  WCHAR *text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    std::fprintf(stderr, "%s: Unknown GDI error\n", context);
  } else {
    std::fprintf(stderr, "%s: ", context);
    // The system text is UTF-16 and goes out as plain ASCII, so a unit of 0x80 or above prints as
    // a question mark. FormatMessageW allocated the buffer, hence LocalFree and not free.
    for (DWORD i = 0; i < length; i++) std::fputc(text[i] < 0x80 ? static_cast<char>(text[i]) : '?', stderr);
    LocalFree(text);
  }
  return _canvas_error(CANVAS_STATUS_NO_MEMORY);
}

uint32_t _canvas_win32_flags_for_dc(HDC dc) {
  // A raster display is taken to do everything and its capability bits are not queried. Other
  // devices, such as printers, get a flag for each ability they report, and the drawing code below
  // picks its GDI call from these flags.
  if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY)
    return CANVAS_WIN32_SURFACE_IS_DISPLAY | CANVAS_WIN32_SURFACE_CAN_BITBLT | CANVAS_WIN32_SURFACE_CAN_ALPHABLEND |
           CANVAS_WIN32_SURFACE_CAN_STRETCHBLT | CANVAS_WIN32_SURFACE_CAN_STRETCHDIB;
  uint32_t flags = 0;
  if (GetDeviceCaps(dc, SHADEBLENDCAPS) != 0) flags |= CANVAS_WIN32_SURFACE_CAN_ALPHABLEND;
  const int caps = GetDeviceCaps(dc, RASTERCAPS);
  if (caps & RC_BITBLT) flags |= CANVAS_WIN32_SURFACE_CAN_BITBLT;
  if (caps & RC_STRETCHBLT) flags |= CANVAS_WIN32_SURFACE_CAN_STRETCHBLT;
  if (caps & RC_STRETCHDIB) flags |= CANVAS_WIN32_SURFACE_CAN_STRETCHDIB;
  return flags;
}

namespace {

// The zeroed memory matters: a null dc, bitmap, image or region means "not held", and the failure
// paths and finish decide from that what to release. A failure is recorded here, so callers pass
// the status on without raising it again.
canvas_win32_surface_t *allocate(canvas_format_t format) {
  auto *surface = static_cast<canvas_win32_surface_t *>(std::calloc(1, sizeof(canvas_win32_surface_t)));
  if (surface == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  _canvas_surface_init(&surface->base, &_canvas_win32_surface_backend, _canvas_content_from_format(format));
  surface->format = format;
  return surface;
}

// A world transform is set aside while clips are read or set: clip rectangles are in device units.
struct untransformed {
  HDC dc;
  // True when the device context is in GM_ADVANCED, the mode in which a world transform can be
  // set. When it is false, saved is left unfilled and the destructor must not use it.
  bool advanced;
  XFORM saved;
  explicit untransformed(HDC hdc) : dc(hdc), advanced(GetGraphicsMode(hdc) == GM_ADVANCED) {
    if (!advanced) return;
    GetWorldTransform(dc, &saved);
    const XFORM identity = {1, 0, 0, 1, 0, 0};
    SetWorldTransform(dc, &identity);
  }
  // Runs on every way out of the enclosing scope, so the early returns in the clip functions also
  // put the caller's transform back.
  ~untransformed() {
    if (advanced) SetWorldTransform(dc, &saved);
  }
};

}  // namespace

// Records the clip the caller's device context came with, so that restore_initial_clip can bring
// it back later. A simple or empty clip is kept as its box in clip_rect; a complex one needs a
// region object, which the surface then owns. Both error returns leave initial_clip_rgn null, so
// the caller may free the surface without deleting a region.
canvas_status_t _canvas_win32_save_initial_clip(HDC dc, canvas_win32_surface_t *surface) {
  untransformed scope(dc);
  RECT box;
  const int kind = GetClipBox(dc, &box);
  if (kind == ERROR) return _canvas_win32_print_gdi_error("canvas_win32_surface_create");
  surface->clip_rect = {box.left, box.top, static_cast<uint32_t>(box.right - box.left),
                        static_cast<uint32_t>(box.bottom - box.top)};
  surface->had_simple_clip = false;
  surface->initial_clip_rgn = nullptr;
  if (kind == COMPLEXREGION) {
    // GetClipRgn fills in an existing region and does not create one, so an empty region is made
    // first to receive the answer.
    surface->initial_clip_rgn = CreateRectRgn(0, 0, 0, 0);
    if (surface->initial_clip_rgn == nullptr) return _canvas_win32_print_gdi_error("canvas_win32_surface_create");
    // GetClipRgn gives 1 when it copied a region, 0 when the context has none and -1 on error. In
    // the last two cases the placeholder is dropped, and null then stands for "no region".
    if (GetClipRgn(dc, surface->initial_clip_rgn) <= 0) {
      DeleteObject(surface->initial_clip_rgn);
      surface->initial_clip_rgn = nullptr;
    }
  } else {
    surface->had_simple_clip = true;
  }
  return CANVAS_STATUS_SUCCESS;
}

namespace {

void restore_initial_clip(canvas_win32_surface_t *surface) {
  untransformed scope(surface->dc);
  // Selecting a region replaces the current clip, and selecting null removes it, so whatever
  // set_clip_region added is gone after this line. A simple initial clip has a null region and is
  // put back as a rectangle just below. A DIB surface has neither, and ends up unclipped.
  SelectClipRgn(surface->dc, surface->initial_clip_rgn);
  if (surface->had_simple_clip) {
    const canvas_rectangle_int_t &r = surface->clip_rect;
    IntersectClipRect(surface->dc, r.x, r.y, r.x + static_cast<int>(r.width), r.y + static_cast<int>(r.height));
  }
}

// A surface on a DIB of its own, the image surface over its pixels.
canvas_surface_t *create_for_dc(HDC reference, canvas_format_t format, int width, int height) {
  if (!_canvas_format_is_valid(format))
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_FORMAT));
  // A side past the limit counts as out of memory, not as a bad size. The check comes before the
  // arithmetic below, so the negated height and the stride are worked out from bounded values.
  if (width < 0 || height < 0 || width > CANVAS_IMAGE_MAX_SIDE || height > CANVAS_IMAGE_MAX_SIDE)
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  struct {
    BITMAPINFOHEADER header;
    // Room for the largest palette, the 256 entries of an 8-bit DIB. A1 fills two of them and the
    // 32-bit formats none.
    RGBQUAD colors[256];
  } info = {};
  int bpp = 32, colors = 0;
  if (format == CANVAS_FORMAT_A8) bpp = 8, colors = 256;
  if (format == CANVAS_FORMAT_A1) bpp = 1, colors = 2;
  // The negative height asks for top-down rows, so that row 0 of the bits is the top row, as the
  // image surface over them expects. An empty side becomes 1 because GDI makes no empty DIB; the
  // surface's extents still keep the 0.
  info.header = {40,
                 width == 0 ? 1 : width,
                 height == 0 ? -1 : -height,
                 1,
                 static_cast<WORD>(bpp),
                 BI_RGB,
                 0,
                 2834,
                 2834,
                 static_cast<DWORD>(colors),
                 0};
  // The palette turns alpha into grey: entry 200 of an A8 surface is (200, 200, 200), while A1 has
  // black at 0 and white at 255. The stored index stays the alpha value that the image code reads.
  for (int i = 0; i < colors; i++) {
    const BYTE v = format == CANVAS_FORMAT_A1 ? static_cast<BYTE>(i * 255) : static_cast<BYTE>(i);
    info.colors[i] = {v, v, v, 0};
  }
  canvas_win32_surface_t *surface = allocate(format);
  if (surface == nullptr) return _canvas_surface_create_in_error(CANVAS_STATUS_NO_MEMORY);
  void *bits = nullptr;
  surface->dc = CreateCompatibleDC(reference);
  if (surface->dc != nullptr)
    surface->bitmap = CreateDIBSection(surface->dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits,
                                       nullptr, 0);
  if (surface->bitmap != nullptr) {
    surface->is_dib = true;
    GdiFlush();
    // A bitmap can be drawn on through a device context only while it is selected there. The
    // bitmap that was selected before is kept, because it has to go back before ours is deleted.
    surface->saved_dc_bitmap = SelectObject(surface->dc, surface->bitmap);
  }
  // One test covers three failures: no device context, no bitmap, or a failed selection each leave
  // saved_dc_bitmap null. The error is printed first and the cleanup follows, so that DeleteObject
  // and DeleteDC can't change the code being reported.
  if (surface->saved_dc_bitmap == nullptr) {
    canvas_status_t status = _canvas_win32_print_gdi_error("_create_dc_and_bitmap");
    if (surface->bitmap != nullptr) DeleteObject(surface->bitmap);
    if (surface->dc != nullptr) DeleteDC(surface->dc);
    std::free(surface);
    return _canvas_surface_create_in_error(status);
  }
  // The stride must match the 4-byte row alignment GDI gives a DIB. For A8, width 5 gives (5 + 3)
  // & ~3 = 8 bytes. For A1, width 33 gives (64 / 32) * 4 = 8 bytes, while width 32 still fits in
  // 4.
  const int stride = format == CANVAS_FORMAT_A8   ? (width + 3) & ~3
                     : format == CANVAS_FORMAT_A1 ? ((width + 31) / 32) * 4
                                                  : 4 * width;
  surface->flags = _canvas_win32_flags_for_dc(surface->dc);
  // The image surface is a view: the pixels belong to the DIB section and go away with the bitmap.
  // The image must therefore be destroyed before the bitmap, which is the order finish follows.
  surface->image = canvas_image_surface_create_for_data(static_cast<unsigned char *>(bits), format, width, height,
                                                        stride);
  canvas_status_t status = canvas_surface_status(surface->image);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_t *error = surface->image;
    // The old bitmap is selected back first, since a bitmap should not be deleted while a device
    // context holds it. The failed image is itself an error surface, so it is returned as the
    // result.
    SelectObject(surface->dc, surface->saved_dc_bitmap);
    DeleteObject(surface->bitmap);
    DeleteDC(surface->dc);
    std::free(surface);
    return error;
  }
  surface->extents = surface->clip_rect = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  return &surface->base;
}

// Valid only when the surface has an image, that is, when it sits on a DIB. Callers test
// surface->image first or pass a copy from get_subimage.
canvas_image_surface_t *image_of(canvas_win32_surface_t *surface) {
  return reinterpret_cast<canvas_image_surface_t *>(surface->image);
}

// A DIB copy of part of the surface; white where the device's pixels cannot be read.
canvas_status_t get_subimage(canvas_win32_surface_t *surface, int x, int y, int width, int height,
                             canvas_win32_surface_t **local_out) {
  // The copy takes the surface's format, and its pixel (0, 0) stands for (x, y) of the surface. On
  // success the caller owns it and must destroy it; on failure local_out is left unset.
  canvas_surface_t *local = create_for_dc(surface->dc, surface->format, width, height);
  canvas_status_t status = canvas_surface_status(local);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  auto *copy = win32_of(local);
  // BitBlt is skipped when the device does not claim it, and a BitBlt that fails is treated the
  // same way. Neither case is an error: the caller gets a white copy to draw on.
  if (!(surface->flags & CANVAS_WIN32_SURFACE_CAN_BITBLT) ||
      !BitBlt(copy->dc, 0, 0, width, height, surface->dc, x, y, SRCCOPY)) {
    RECT all = {0, 0, width, height};
    FillRect(copy->dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  *local_out = copy;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t finish(void *abstract_surface) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  canvas_surface_destroy(surface->image);
  surface->image = nullptr;
  // A bitmap marks a device context that the surface made itself, DIB or DDB, so both are deleted.
  // Without one the context is the caller's: it is not deleted, and just gets back the clip it
  // came with.
  if (surface->bitmap != nullptr) {
    SelectObject(surface->dc, surface->saved_dc_bitmap);
    DeleteObject(surface->bitmap);
    DeleteDC(surface->dc);
  } else {
    restore_initial_clip(surface);
  }
  if (surface->initial_clip_rgn != nullptr) DeleteObject(surface->initial_clip_rgn);
  surface->initial_clip_rgn = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

// Hands out pixels that can be read as an image. extra tells the two cases apart: null means the
// surface's own image, which the release must leave alone, and non-null is a temporary copy that
// the release destroys.
canvas_status_t acquire_source_image(void *abstract_surface, canvas_image_surface_t **image_out, void **extra) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  if (surface->image != nullptr) {
    *image_out = image_of(surface);
    *extra = nullptr;
    return CANVAS_STATUS_SUCCESS;
  }
  canvas_win32_surface_t *local;
  canvas_status_t status = get_subimage(surface, 0, 0, static_cast<int>(surface->extents.width),
                                        static_cast<int>(surface->extents.height), &local);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *image_out = image_of(local);
  *extra = local;
  return CANVAS_STATUS_SUCCESS;
}

void release_source_image(void *, canvas_image_surface_t *, void *extra) {
  if (extra != nullptr) canvas_surface_destroy(static_cast<canvas_surface_t *>(extra));
}

// Gives the drawing code an image to write on and, in image_rect, the place of that image on the
// surface. A DIB lends its whole image at (0, 0). Other surfaces get a copy of the part of
// interest inside the clip box, and release_dest_image must follow to write it back and free it.
canvas_status_t acquire_dest_image(void *abstract_surface, canvas_rectangle_int_t *interest,
                                   canvas_image_surface_t **image_out, canvas_rectangle_int_t *image_rect,
                                   void **extra) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  if (surface->image != nullptr) {
    // GDI queues its calls. Drawing still in the queue has to reach the DIB before the image code
    // touches the same pixels directly, or the two would land in the wrong order.
    GdiFlush();
    *image_out = image_of(surface);
    *image_rect = {0, 0, surface->extents.width, surface->extents.height};
    *extra = nullptr;
    return CANVAS_STATUS_SUCCESS;
  }
  RECT box;
  if (GetClipBox(surface->dc, &box) == ERROR)
    return _canvas_win32_print_gdi_error("_canvas_win32_surface_acquire_dest_image");
  canvas_rectangle_int_t area = {box.left, box.top, static_cast<uint32_t>(box.right - box.left),
                                 static_cast<uint32_t>(box.bottom - box.top)};
  // With a clip box from 0 to 100 and an interest starting at 80 and 50 wide, area becomes 80 to
  // 100. An empty overlap returns an internal status through the public type; callers must test
  // for it before treating the result as an error, and have nothing to release.
  if (!_canvas_rectangle_intersect(&area, interest))
    return static_cast<canvas_status_t>(CANVAS_INT_STATUS_NOTHING_TO_DO);
  canvas_win32_surface_t *local;
  canvas_status_t status = get_subimage(surface, area.x, area.y, static_cast<int>(area.width),
                                        static_cast<int>(area.height), &local);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *image_out = image_of(local);
  *image_rect = area;
  *extra = local;
  return CANVAS_STATUS_SUCCESS;
}

// The copy goes back; a failed copy is latched on the surface rather than dropped.
void release_dest_image(void *abstract_surface, canvas_rectangle_int_t *, canvas_image_surface_t *,
                        canvas_rectangle_int_t *image_rect, void *extra) {
  // A null extra means the drawing went straight to the DIB's pixels, so there is nothing to copy
  // back or free.
  if (extra == nullptr) return;
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  auto *local = static_cast<canvas_win32_surface_t *>(extra);
  if (!BitBlt(surface->dc, image_rect->x, image_rect->y, static_cast<int>(image_rect->width),
              static_cast<int>(image_rect->height), local->dc, 0, 0, SRCCOPY))
    _canvas_surface_set_error(&surface->base,
                              _canvas_win32_print_gdi_error("_canvas_win32_surface_release_dest_image"));
  canvas_surface_destroy(&local->base);
}

// Gives null when the library or the entry point can't be found; composite_inner then answers
// unsupported and blending goes to the image route. The module is not unloaded, since the pointer
// is kept for the life of the process.
gdi_alpha_blend_t alpha_blend() {
  // Looked up once; concurrent first uses find the same entry point.
  static const gdi_alpha_blend_t entry = reinterpret_cast<gdi_alpha_blend_t>(
      GetProcAddress(LoadLibraryW(u"msimg32"), "AlphaBlend"));
  return entry;
}

// Where a GDI blit reads from: a Win32 surface, or an image surface's pixels through StretchDIBits.
struct blit_source {
  // Of this pointer and the next, composite_with_gdi sets exactly one before the struct is used.
  // win32 is read through its device context, image through its raw pixels.
  canvas_win32_surface_t *win32;  // or null
  canvas_image_surface_t *image;  // or null
  canvas_format_t format;
  int width, height;
};

// One rectangle copied or blended by GDI, unscaled; unsupported where GDI cannot do it exactly.
canvas_int_status_t composite_inner(const blit_source &src, canvas_win32_surface_t *dst, int src_x, int src_y,
                                    int dst_x, int dst_y, int width, int height, int alpha, bool blend) {
  if (src.image != nullptr) {
    // StretchDIBits copies and has no alpha, so an image source can't be blended here.
    if (blend) return CANVAS_INT_STATUS_UNSUPPORTED;
    // Top-down rows, read as they lie.
    BITMAPINFO info = {};
    info.bmiHeader = {40, src.image->width, -src.image->height, 1, 32, BI_RGB, 0, 2834, 2834, 0, 0};
    if (StretchDIBits(dst->dc, dst_x, dst_y, width, height, src_x, src_y, width, height, src.image->data, &info,
                      DIB_RGB_COLORS, SRCCOPY) == 0)
      return _canvas_win32_print_gdi_error("_canvas_win32_surface_composite(StretchDIBits)");
    return CANVAS_STATUS_SUCCESS;
  }
  // A plain copy prefers BitBlt and falls back to StretchBlt with equal source and target sizes,
  // for a device that offers only that. If the device has neither, the caller is told unsupported
  // and nothing has been drawn.
  if (!blend) {
    if (dst->flags & CANVAS_WIN32_SURFACE_CAN_BITBLT) {
      if (!BitBlt(dst->dc, dst_x, dst_y, width, height, src.win32->dc, src_x, src_y, SRCCOPY))
        return _canvas_win32_print_gdi_error("_canvas_win32_surface_composite(BitBlt)");
      return CANVAS_STATUS_SUCCESS;
    }
    if (dst->flags & CANVAS_WIN32_SURFACE_CAN_STRETCHBLT) {
      // The stretch mode belongs to the device context, which may be the caller's, so the old one
      // is put back whether or not the blit worked.
      const int old_mode = SetStretchBltMode(dst->dc, HALFTONE);
      const BOOL done = StretchBlt(dst->dc, dst_x, dst_y, width, height, src.win32->dc, src_x, src_y, width, height,
                                   SRCCOPY);
      SetStretchBltMode(dst->dc, old_mode);
      if (!done) return _canvas_win32_print_gdi_error("StretchBlt");
      return CANVAS_STATUS_SUCCESS;
    }
    return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  gdi_alpha_blend_t blend_call = alpha_blend();
  if (blend_call == nullptr || !(dst->flags & CANVAS_WIN32_SURFACE_CAN_ALPHABLEND) ||
      (src.format == CANVAS_FORMAT_RGB24 && dst->format == CANVAS_FORMAT_ARGB32))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  // Two alphas can apply at once: the constant one from the mask, and, for an ARGB32 source, the
  // one in each pixel, which AlphaBlend expects to be premultiplied. An RGB24 source is blended by
  // the constant alone.
  const BLENDFUNCTION function = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha),
                                  static_cast<BYTE>(src.format == CANVAS_FORMAT_ARGB32 ? AC_SRC_ALPHA : 0)};
  if (!blend_call(dst->dc, dst_x, dst_y, width, height, src.win32->dc, src_x, src_y, width, height, function))
    return _canvas_win32_print_gdi_error("_canvas_win32_surface_composite(AlphaBlend)");
  return CANVAS_STATUS_SUCCESS;
}

// A repeated Win32 source that needs no blending, tiled by GDI in one call with a pattern brush.
canvas_int_status_t tile_with_brush(const blit_source &src, canvas_win32_surface_t *dst, int start_x, int start_y,
                                    int dst_x, int dst_y, int width, int height) {
  HBRUSH brush = CreatePatternBrush(src.win32->bitmap);
  if (brush == nullptr) return _canvas_win32_print_gdi_error("_canvas_win32_surface_composite(CreatePatternBrush)");
  POINT old_origin;
  // The brush origin decides which source pixel falls on dst_x. With start_x 3 and dst_x 10 the
  // origin is 7, so target column 10 shows source column 3 and the pattern repeats from there.
  SetBrushOrgEx(dst->dc, dst_x - start_x, dst_y - start_y, &old_origin);
  HGDIOBJ old_brush = SelectObject(dst->dc, brush);
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  if (!PatBlt(dst->dc, dst_x, dst_y, width, height, PATCOPY))
    status = _canvas_win32_print_gdi_error("_canvas_win32_surface_composite(PatBlt)");
  SetBrushOrgEx(dst->dc, old_origin.x, old_origin.y, nullptr);
  // The brush has to be out of the device context before it is deleted, and the caller's origin
  // and brush come back even when PatBlt failed.
  SelectObject(dst->dc, old_brush);
  DeleteObject(brush);
  return status;
}

// A source drawn by GDI exactly: unscaled at whole pixels, not repeated or repeated, copied or alpha blended
// with over or source. Anything else answers unsupported, for the image route.
canvas_int_status_t composite_with_gdi(canvas_operator_t op, const canvas_pattern_t *source,
                                       const canvas_pattern_t *mask, canvas_win32_surface_t *dst, int src_x, int src_y,
                                       int dst_x, int dst_y, unsigned int width, unsigned int height) {
  // From here the checks run from cheap to specific, and nothing is drawn until they have passed.
  // An unsupported answer from them leaves the target untouched, so composite can safely draw the
  // same area with the image back end.
  if (!(dst->flags & (CANVAS_WIN32_SURFACE_CAN_BITBLT | CANVAS_WIN32_SURFACE_CAN_ALPHABLEND |
                      CANVAS_WIN32_SURFACE_CAN_STRETCHBLT | CANVAS_WIN32_SURFACE_CAN_STRETCHDIB)))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  if (source->type != CANVAS_PATTERN_TYPE_SURFACE ||
      (source->extend != CANVAS_EXTEND_NONE && source->extend != CANVAS_EXTEND_REPEAT))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  const bool repeat = source->extend == CANVAS_EXTEND_REPEAT;
  int alpha = 255;
  if (mask != nullptr) {
    if (mask->type != CANVAS_PATTERN_TYPE_SOLID) return CANVAS_INT_STATUS_UNSUPPORTED;
    // GDI takes one 8-bit alpha for the whole blit, so only a solid mask can be expressed. Its
    // 16-bit alpha is cut to the high byte: 0x8000 becomes 128 and 0xFFFF becomes 255.
    alpha = reinterpret_cast<const canvas_solid_pattern_t *>(mask)->color.alpha_short >> 8;
  }
  canvas_surface_t *src_surface = reinterpret_cast<const canvas_surface_pattern_t *>(source)->surface;
  blit_source src = {};
  if (_canvas_surface_is_image(src_surface) && (dst->flags & CANVAS_WIN32_SURFACE_CAN_STRETCHDIB)) {
    auto *image = reinterpret_cast<canvas_image_surface_t *>(src_surface);
    // StretchDIBits is told a width but no stride, and works out 4 * width for 32-bit rows. An
    // image with padding after its rows would come out skewed, so it is refused.
    if (image->format != CANVAS_FORMAT_RGB24 || dst->format != CANVAS_FORMAT_RGB24 || alpha != 255 ||
        (op != CANVAS_OPERATOR_SOURCE && op != CANVAS_OPERATOR_OVER) || image->stride != 4 * image->width)
      return CANVAS_INT_STATUS_UNSUPPORTED;
    src = {nullptr, image, image->format, image->width, image->height};
  } else if (_canvas_surface_is_win32(src_surface)) {
    canvas_win32_surface_t *win32 = win32_of(src_surface);
    src = {win32, nullptr, win32->format, static_cast<int>(win32->extents.width),
           static_cast<int>(win32->extents.height)};
  } else {
    return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  const canvas_matrix_t &m = source->matrix;
  if (m.yx != 0 || m.xy != 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (m.xx == 0 || m.yy == 0) return CANVAS_STATUS_SUCCESS;
  if (m.xx != 1 || m.yy != 1) return CANVAS_INT_STATUS_UNSUPPORTED;
  // The offset must be whole pixels, as 24.8 fixed point sees it.
  const canvas_fixed_t fx = _canvas_fixed_from_double(m.x0), fy = _canvas_fixed_from_double(m.y0);
  constexpr canvas_fixed_t fraction = (1 << CANVAS_FIXED_FRAC_BITS) - 1;
  // An offset of 2.5 is 640 in 24.8, and 640 & 255 = 128, so it is refused. An offset of 2.001
  // becomes 512, has no fraction left and counts as 2.
  if ((fx & fraction) != 0 || (fy & fraction) != 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  // The sums are made in 64 bits, as a large pattern offset added to src_x could overflow an int.
  // The values are narrowed to int only after the range checks or the modulo below.
  int64_t sx = int64_t{src_x} + _canvas_fixed_integer_part(fx), sy = int64_t{src_y} + _canvas_fixed_integer_part(fy);
  int64_t w = width, h = height;
  const int ew = src.width, eh = src.height;
  if (ew <= 0 || eh <= 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!repeat) {
    // The area misses the source completely. Over then changes nothing and is done, while source
    // would have to clear the target, which is left to the image route.
    if (sx >= ew || sy >= eh || sx + w <= 0 || sy + h <= 0)
      return op == CANVAS_OPERATOR_OVER ? canvas_int_status_t{CANVAS_STATUS_SUCCESS} : CANVAS_INT_STATUS_UNSUPPORTED;
    // A start left of or above the source would mean shifting the target as well, so this case is
    // not attempted here.
    if (sx < 0 || sy < 0) return CANVAS_INT_STATUS_UNSUPPORTED;
    // Cut at the source's far edges: over leaves the rest as it is, source would have to clear it.
    if ((sx + w > ew || sy + h > eh) && op != CANVAS_OPERATOR_OVER) return CANVAS_INT_STATUS_UNSUPPORTED;
    // With a source 100 wide, sx 80 and w 50, the width is cut to 20. The target origin needs no
    // change, because the cut is at the far edge.
    w = std::min<int64_t>(w, ew - sx), h = std::min<int64_t>(h, eh - sy);
  }
  const bool same = src.format == dst->format;
  const bool argb_onto_rgb = src.format == CANVAS_FORMAT_ARGB32 && dst->format == CANVAS_FORMAT_RGB24;
  bool blend;
  if (op == CANVAS_OPERATOR_OVER) {
    if (alpha == 0) return CANVAS_STATUS_SUCCESS;
    // Over with an RGB24 source at full alpha covers the target completely, so it becomes the
    // cheaper plain copy. The same source with alpha 128 still needs AlphaBlend, as does ARGB32 at
    // any alpha other than 0.
    if (same) blend = !(alpha == 255 && src.format == CANVAS_FORMAT_RGB24);
    else if (argb_onto_rgb) blend = true;
    else return CANVAS_INT_STATUS_UNSUPPORTED;
  } else if (op == CANVAS_OPERATOR_SOURCE && alpha == 255 && (same || argb_onto_rgb)) {
    blend = false;
  } else {
    return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  if (same && src.format != CANVAS_FORMAT_RGB24 && src.format != CANVAS_FORMAT_ARGB32)
    return CANVAS_INT_STATUS_UNSUPPORTED;  // GDI knows no alpha-only pixels
  GdiFlush();
  if (!repeat) {
    // Whatever GDI fails at here, the image route draws instead.
    canvas_int_status_t status = composite_inner(src, dst, static_cast<int>(sx), static_cast<int>(sy), dst_x, dst_y,
                                                 static_cast<int>(w), static_cast<int>(h), alpha, blend);
    return status == CANVAS_STATUS_SUCCESS ? status : CANVAS_INT_STATUS_UNSUPPORTED;
  }
  // C++ keeps the sign in a remainder, so the width is added before the second modulo. With ew 10,
  // sx -3 gives (-3 + 10) % 10 = 7, and sx 23 gives 3. The start always lies inside the source.
  const int start_x = static_cast<int>(((sx % ew) + ew) % ew), start_y = static_cast<int>(((sy % eh) + eh) % eh);
  // The image back end tiles an image onto an image better than GDI would.
  if ((src.image != nullptr || (src.win32 != nullptr && src.win32->image != nullptr)) && dst->image != nullptr)
    return CANVAS_INT_STATUS_UNSUPPORTED;
  if (src.win32 == nullptr || src.win32->bitmap == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  // Tiling by brush needs one PatBlt whatever the size of the area. Blending has no brush form, so
  // it goes on to the loop below, one AlphaBlend call per piece.
  if (!blend)
    return tile_with_brush(src, dst, start_x, start_y, dst_x, dst_y, static_cast<int>(w), static_cast<int>(h));
  constexpr int64_t max_tiles = 5;
  // Beyond five source sizes in either direction the number of separate blends grows too large,
  // and the image route takes over. With a source 10 wide, a width of 50 is still tiled here and
  // 51 is not.
  if (w > max_tiles * ew || h > max_tiles * eh) return CANVAS_INT_STATUS_UNSUPPORTED;
  bool first = true;
  for (int64_t done_y = 0; done_y < h;) {
    const int piece_y = static_cast<int>((start_y + done_y) % eh);
    const int piece_h = static_cast<int>(std::min<int64_t>(eh - piece_y, h - done_y));
    for (int64_t done_x = 0; done_x < w;) {
      // Pieces end at the source's edge. With ew 10, start_x 7 and w 25 the widths are 3, 10, 10
      // and 2: the first begins at column 7, the others at column 0.
      const int piece_x = static_cast<int>((start_x + done_x) % ew);
      const int piece_w = static_cast<int>(std::min<int64_t>(ew - piece_x, w - done_x));
      canvas_int_status_t status = composite_inner(src, dst, piece_x, piece_y, dst_x + static_cast<int>(done_x),
                                                   dst_y + static_cast<int>(done_y), piece_w, piece_h, alpha, blend);
      // A first piece GDI cannot draw leaves everything to the image route; later failures are reported.
      if (status != CANVAS_STATUS_SUCCESS) return first ? CANVAS_INT_STATUS_UNSUPPORTED : status;
      // From here part of the area has been blended. Falling back to the image route would blend
      // those pixels a second time, which is why later failures are returned as they are.
      first = false;
      done_x += piece_w;
    }
    done_y += piece_h;
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t composite(canvas_operator_t op, const canvas_pattern_t *source, const canvas_pattern_t *mask,
                              void *abstract_dst, int src_x, int src_y, int mask_x, int mask_y, int dst_x, int dst_y,
                              unsigned int width, unsigned int height) {
  canvas_win32_surface_t *dst = win32_of(abstract_dst);
  canvas_int_status_t status = composite_with_gdi(op, source, mask, dst, src_x, src_y, dst_x, dst_y, width, height);
  // Success and real errors both end here; only unsupported goes on to the image route.
  if (status != CANVAS_INT_STATUS_UNSUPPORTED) return status;
  // The image route: a DIB draws on its own pixels, anything else on a DIB copy of the area.
  if (dst->image != nullptr) {
    GdiFlush();
    return _canvas_image_surface_backend.composite(op, source, mask, dst->image, src_x, src_y, mask_x, mask_y, dst_x,
                                                   dst_y, width, height);
  }
  canvas_rectangle_int_t interest = {dst_x, dst_y, width, height}, area;
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  status = acquire_dest_image(dst, &interest, &image, &area, &extra);
  // An area wholly outside the clip box has nothing visible to draw, so the composite counts as
  // done.
  if (status == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Only the part inside the clip box was copied: composite that part, in the copy's coordinates.
  const int dx = area.x - dst_x, dy = area.y - dst_y;
  // With dst_x 10 and a clip box that starts at 30, dx is 20: the source and mask are read 20
  // pixels further in, and the result lands at column 0 of the copy, which is column 30 of the
  // surface.
  status = _canvas_image_surface_backend.composite(op, source, mask, image, src_x + dx, src_y + dy, mask_x + dx,
                                                   mask_y + dy, 0, 0, area.width, area.height);
  // Called even when the composite failed, since this is also what frees the copy. A failure to
  // write back does not show in the returned status; it is set on the surface.
  release_dest_image(dst, &interest, image, &area, extra);
  return status;
}

enum class gdi_fill { nothing, clear, colour, other };

// What GDI can do exactly for an RGB24 surface, by operator and by the colour being opaque, transparent or
// neither.
gdi_fill gdi_fill_for(canvas_operator_t op, const canvas_color_t &color) {
  // The column is chosen by the high byte of the alpha: 0xFF is opaque (0), 0x00 is transparent
  // (1) and the rest is 2. An alpha of 0x8000 gives 2, and 0x00FF still counts as transparent.
  const int kind = color.alpha_short >= 0xFF00 ? 0 : color.alpha_short < 0x100 ? 1 : 2;
  // The rows are indexed by the operator's value, so their order must follow the enum. The entries
  // hold only where the target's alpha is 1. Out is source times (1 - 1), hence clear; xor leaves
  // target times (1 - source alpha), hence clear for an opaque colour and nothing for a
  // transparent one. Mixes that need the old pixels are marked other.
  static const gdi_fill table[14][3] = {
      {gdi_fill::clear, gdi_fill::clear, gdi_fill::clear},  // clear
      {gdi_fill::colour, gdi_fill::colour, gdi_fill::colour},  // source
      {gdi_fill::colour, gdi_fill::nothing, gdi_fill::other},  // over
      {gdi_fill::colour, gdi_fill::colour, gdi_fill::colour},  // in
      {gdi_fill::clear, gdi_fill::clear, gdi_fill::clear},  // out
      {gdi_fill::colour, gdi_fill::nothing, gdi_fill::other},  // atop
      {gdi_fill::nothing, gdi_fill::nothing, gdi_fill::nothing},  // dest
      {gdi_fill::nothing, gdi_fill::nothing, gdi_fill::nothing},  // dest over
      {gdi_fill::nothing, gdi_fill::clear, gdi_fill::other},  // dest in
      {gdi_fill::clear, gdi_fill::nothing, gdi_fill::other},  // dest out
      {gdi_fill::nothing, gdi_fill::clear, gdi_fill::other},  // dest atop
      {gdi_fill::clear, gdi_fill::nothing, gdi_fill::other},  // xor
      {gdi_fill::other, gdi_fill::nothing, gdi_fill::other},  // add
      {gdi_fill::nothing, gdi_fill::nothing, gdi_fill::nothing},  // saturate
  };
  // An operator outside the table goes to the image back end, not to a read past the array.
  return op >= 0 && op < 14 ? table[op][kind] : gdi_fill::other;
}

canvas_int_status_t fill_rectangles(void *abstract_surface, canvas_operator_t op, const canvas_color_t *color,
                                    canvas_rectangle_int_t *rects, int num_rects) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  // A GDI brush carries no alpha, so formats with an alpha channel skip the table and are filled
  // by the image back end.
  const gdi_fill fill = surface->format == CANVAS_FORMAT_RGB24 ? gdi_fill_for(op, *color) : gdi_fill::other;
  if (fill == gdi_fill::nothing) return CANVAS_STATUS_SUCCESS;
  if (fill != gdi_fill::other) {
    const COLORREF c = fill == gdi_fill::clear
                           ? RGB(0, 0, 0)
                           : RGB(color->red_short >> 8, color->green_short >> 8, color->blue_short >> 8);
    HBRUSH brush = CreateSolidBrush(c);
    if (brush == nullptr) return _canvas_win32_print_gdi_error("_canvas_win32_surface_fill_rectangles");
    GdiFlush();
    canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
    for (int i = 0; i < num_rects && status == CANVAS_STATUS_SUCCESS; i++) {
      const RECT r = {rects[i].x, rects[i].y, rects[i].x + static_cast<LONG>(rects[i].width),
                      rects[i].y + static_cast<LONG>(rects[i].height)};
      // The rectangles are filled through the device context, so the clip set by set_clip_region
      // applies. The first failure ends the loop, but the brush is still deleted below.
      if (!FillRect(surface->dc, &r, brush))
        status = _canvas_win32_print_gdi_error("_canvas_win32_surface_fill_rectangles");
    }
    DeleteObject(brush);
    return status;
  }
  if (surface->image != nullptr) {
    GdiFlush();
    return _canvas_image_surface_backend.fill_rectangles(surface->image, op, color, rects, num_rects);
  }
  // Each rectangle on a DIB copy of the device's pixels there, copied back: exact for every operator.
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  for (int i = 0; i < num_rects && status == CANVAS_STATUS_SUCCESS; i++) {
    canvas_rectangle_int_t area = rects[i];
    canvas_image_surface_t *image = nullptr;
    void *extra = nullptr;
    status = acquire_dest_image(surface, &rects[i], &image, &area, &extra);
    if (status == CANVAS_INT_STATUS_NOTHING_TO_DO) {
      // A rectangle outside the clip box is no error. The status is reset so that the loop goes on
      // to the rectangles after it.
      status = CANVAS_STATUS_SUCCESS;
      continue;
    }
    if (status != CANVAS_STATUS_SUCCESS) break;
    // The rectangle is moved into the copy's coordinates but keeps its full size. If it starts at
    // 5 and the clip box at 10, its local x is -5, and what lies before column 0 falls outside the
    // copy.
    canvas_rectangle_int_t local = {rects[i].x - area.x, rects[i].y - area.y, rects[i].width, rects[i].height};
    status = _canvas_image_surface_backend.fill_rectangles(image, op, color, &local, 1);
    release_dest_image(surface, &rects[i], image, &area, extra);
  }
  return status;
}

canvas_int_status_t set_clip_region(void *abstract_surface, canvas_region_t *region) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  // A DIB surface can be drawn on by the image code or by GDI, so both the image and the device
  // context must carry the same clip. The image comes first: if it fails, the device context still
  // has its old clip.
  if (surface->image != nullptr) {
    canvas_status_t status = _canvas_surface_set_clip_region(
        surface->image, region, region != nullptr ? _canvas_surface_allocate_clip_serial(surface->image) : 0);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  // Each clip is built afresh from the initial one. Without this the intersections below would
  // pile up, and a new clip could only shrink the last. For a null region this is the whole job.
  restore_initial_clip(surface);
  if (region == nullptr) return CANVAS_STATUS_SUCCESS;
  canvas_rectangle_int_t extents;
  _canvas_region_get_extents(region, &extents);
  int count = 0;
  canvas_box_int_t *boxes = nullptr;
  canvas_status_t status = _canvas_region_get_boxes(region, &count, &boxes);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Starts after restore_initial_clip, whose own scope has ended by then, so the transform saved
  // here is the caller's real one and not the identity.
  untransformed scope(surface->dc);
  const canvas_rectangle_int_t &whole = surface->extents;
  if (count == 1 && boxes[0].p1.x == 0 && boxes[0].p1.y == 0 && boxes[0].p2.x == static_cast<int>(whole.width) &&
      boxes[0].p2.y == static_cast<int>(whole.height)) {
    // The whole surface: one rectangle, under the clip the caller gave.
    if (IntersectClipRect(surface->dc, 0, 0, boxes[0].p2.x, boxes[0].p2.y) == ERROR)
      status = _canvas_win32_print_gdi_error("_canvas_win32_surface_set_clip_region");
    _canvas_region_boxes_fini(region, boxes);
    return status;
  }
  // The boxes as region data, met with the clip the device context has (the caller's, restored above).
  const size_t size = sizeof(RGNDATAHEADER) + sizeof(RECT) * static_cast<size_t>(count);
  // One block holds the header and the rectangles behind it. With 3 boxes that is 32 + 3 * 16 = 80
  // bytes. The boxes must be given back on this failure path too.
  auto *data = static_cast<RGNDATA *>(std::malloc(size));
  if (data == nullptr) {
    _canvas_region_boxes_fini(region, boxes);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  data->rdh = {sizeof(RGNDATAHEADER),
               RDH_RECTANGLES,
               static_cast<DWORD>(count),
               static_cast<DWORD>(sizeof(RECT) * static_cast<size_t>(count)),
               {extents.x, extents.y, extents.x + static_cast<LONG>(extents.width),
                extents.y + static_cast<LONG>(extents.height)}};
  for (int i = 0; i < count; i++) {
    const RECT rect = {boxes[i].p1.x, boxes[i].p1.y, boxes[i].p2.x, boxes[i].p2.y};
    // Buffer is a plain char array, so each RECT is copied in as bytes and not written through a
    // cast pointer.
    std::memcpy(data->Buffer + sizeof(RECT) * static_cast<size_t>(i), &rect, sizeof rect);
  }
  _canvas_region_boxes_fini(region, boxes);
  HRGN gdi_region = ExtCreateRegion(nullptr, static_cast<DWORD>(size), data);
  std::free(data);
  if (gdi_region == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // RGN_AND keeps the result inside the initial clip. GDI selects a copy of the region, so ours is
  // deleted straight after, whether or not this worked.
  if (ExtSelectClipRgn(surface->dc, gdi_region, RGN_AND) == ERROR)
    status = _canvas_win32_print_gdi_error("_canvas_win32_surface_set_clip_region");
  DeleteObject(gdi_region);
  return status;
}

canvas_int_status_t get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  *rectangle = win32_of(abstract_surface)->extents;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t flush(void *abstract_surface) { return _canvas_surface_reset_clip(&win32_of(abstract_surface)->base); }

// Opaque text in a Win32 font drawn by GDI itself: the only case GDI draws exactly as the masks would.
canvas_int_status_t show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                int *remaining_glyphs) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  // GDI clips to the region already set on the device context, but can't apply a clip that is held
  // as a mask surface. Such text is refused here.
  const canvas_clip_t *clip = surface->base.clip;
  if (!_canvas_scaled_font_is_win32(scaled_font) || !_canvas_pattern_is_opaque_solid(source) ||
      (op != CANVAS_OPERATOR_SOURCE && op != CANVAS_OPERATOR_OVER) || surface->format != CANVAS_FORMAT_RGB24 ||
      (clip != nullptr && clip->surface != nullptr))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  // GDI takes 16-bit indices: text with a glyph beyond is left to the masks.
  for (int i = 0; i < num_glyphs; i++)
    if (glyphs[i].index > 0xFFFF) return CANVAS_INT_STATUS_UNSUPPORTED;
  const auto *solid = reinterpret_cast<const canvas_solid_pattern_t *>(source);
  const COLORREF color = RGB(solid->color.red_short >> 8, solid->color.green_short >> 8, solid->color.blue_short >> 8);
  GdiFlush();
  if (_canvas_win32_scaled_font_draw_glyphs(scaled_font, surface->dc, color, glyphs, num_glyphs, false) !=
      CANVAS_STATUS_SUCCESS)
    return CANVAS_INT_STATUS_UNSUPPORTED;
  *remaining_glyphs = 0;
  return CANVAS_STATUS_SUCCESS;
}

// Sharing the back end is not enough: the two surfaces must also draw on the same device context.
bool is_similar(void *a, void *b, canvas_content_t) {
  return static_cast<canvas_surface_t *>(b)->backend == &_canvas_win32_surface_backend &&
         win32_of(a)->dc == win32_of(b)->dc;
}

canvas_status_t reset(void *abstract_surface) {
  // Clearing the clip to null leaves the device context with the clip it had when the surface was
  // made.
  return static_cast<canvas_status_t>(set_clip_region(abstract_surface, nullptr));
}

canvas_surface_t *create_similar(void *abstract_surface, canvas_content_t content, int width, int height) {
  canvas_win32_surface_t *surface = win32_of(abstract_surface);
  const canvas_format_t format = _canvas_format_from_content(content);
  // Colour alone on a device can stay device-dependent; alpha needs a DIB.
  if (!surface->is_dib && !(content & CANVAS_CONTENT_ALPHA)) {
    canvas_surface_t *ddb = canvas_win32_surface_create_with_ddb(surface->dc, CANVAS_FORMAT_RGB24, width, height);
    // A failed DDB is not reported to the caller: the DIB below is tried in its place, also
    // compatible with this surface's device context.
    if (canvas_surface_status(ddb) == CANVAS_STATUS_SUCCESS) return ddb;
  }
  return create_for_dc(surface->dc, format, width, height);
}

// A similar surface holding a copy of part of another, which keeps its offset.
canvas_int_status_t clone_similar(void *abstract_surface, canvas_surface_t *src, int src_x, int src_y, int width,
                                  int height, int *clone_offset_x, int *clone_offset_y, canvas_surface_t **clone_out) {
  canvas_surface_t *clone = create_similar(abstract_surface, src->content, width, height);
  canvas_status_t status = canvas_surface_status(clone);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_surface_pattern_t pattern;
  _canvas_pattern_init_for_surface(&pattern, src);
  // Source replaces the clone's undefined starting pixels. The area at (src_x, src_y) lands at (0,
  // 0) of the clone, and the offsets returned below let the caller map between the two.
  status = _canvas_surface_composite(CANVAS_OPERATOR_SOURCE, &pattern.base, nullptr, clone, src_x, src_y, 0, 0, 0, 0,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height));
  _canvas_pattern_fini(&pattern.base);
  // On failure the clone is destroyed and none of the three outputs is written.
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(clone);
    return status;
  }
  *clone_offset_x = src_x;
  *clone_offset_y = src_y;
  *clone_out = clone;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// The entries are matched by position, so they must stay in the order of the struct's members. The
// table's address also serves as the type tag: is_similar and the two public getters compare
// against it before they cast.
const canvas_surface_backend_t _canvas_win32_surface_backend = {
    CANVAS_SURFACE_TYPE_WIN32,
    create_similar,
    finish,
    acquire_source_image,
    release_source_image,
    acquire_dest_image,
    release_dest_image,
    clone_similar,
    composite,
    fill_rectangles,
    nullptr,  // composite_trapezoids
    nullptr,  // copy_page
    nullptr,  // show_page
    set_clip_region,
    nullptr,  // intersect_clip_path
    get_extents,
    nullptr,  // old_show_glyphs
    nullptr,  // get_font_options
    flush,
    nullptr,  // mark_dirty_rectangle
    nullptr,  // scaled_font_fini
    nullptr,  // scaled_glyph_fini
    nullptr,  // paint
    nullptr,  // mask
    nullptr,  // stroke
    nullptr,  // fill
    show_glyphs,
    nullptr,  // snapshot
    is_similar,
    reset,
    nullptr,  // fill_stroke
    nullptr,  // create_solid_pattern_surface
    nullptr,  // has_show_text_glyphs
    nullptr,  // show_text_glyphs
};

extern "C" canvas_surface_t *canvas_win32_surface_create(HDC hdc) {
  canvas_win32_surface_t *surface = allocate(CANVAS_FORMAT_RGB24);
  if (surface == nullptr) return _canvas_surface_create_in_error(CANVAS_STATUS_NO_MEMORY);
  // No image or bitmap is attached yet and no region is held after a failure, so plain free is
  // enough. The device context stays the caller's.
  if (_canvas_win32_save_initial_clip(hdc, surface) != CANVAS_STATUS_SUCCESS) {
    std::free(surface);
    return _canvas_surface_create_in_error(CANVAS_STATUS_NO_MEMORY);
  }
  surface->dc = hdc;
  // The drawable area is the clip box found at creation, not the full size of the device. bitmap
  // stays null, which is how finish knows that it does not own the context.
  surface->extents = surface->clip_rect;
  surface->flags = _canvas_win32_flags_for_dc(hdc);
  return &surface->base;
}

extern "C" canvas_surface_t *canvas_win32_surface_create_with_dib(canvas_format_t format, int width, int height) {
  // With a null reference, CreateCompatibleDC makes a memory context compatible with the screen.
  return create_for_dc(nullptr, format, width, height);
}

extern "C" canvas_surface_t *canvas_win32_surface_create_with_ddb(HDC hdc, canvas_format_t format, int width,
                                                                  int height) {
  if (format != CANVAS_FORMAT_RGB24)
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_FORMAT));
  if (width < 0 || height < 0 || width > CANVAS_IMAGE_MAX_SIDE || height > CANVAS_IMAGE_MAX_SIDE)
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  HDC screen = nullptr;
  // screen is set only when the context was fetched here, so that the release at the end does not
  // touch one that the caller passed in.
  if (hdc == nullptr) hdc = screen = GetDC(nullptr);
  canvas_surface_t *result = nullptr;
  HDC dc = hdc != nullptr ? CreateCompatibleDC(hdc) : nullptr;
  // The bitmap is made to match hdc and not the new dc. A fresh memory context holds a one-colour
  // bitmap, and a bitmap compatible with it would be monochrome.
  HBITMAP bitmap = dc != nullptr ? CreateCompatibleBitmap(hdc, width == 0 ? 1 : width, height == 0 ? 1 : height)
                                 : nullptr;
  HGDIOBJ saved = bitmap != nullptr ? SelectObject(dc, bitmap) : nullptr;
  // As in create_for_dc, a null saved stands for a failure at any of the three steps, and the
  // error is printed before the cleanup calls.
  if (saved == nullptr) {
    canvas_status_t status = _canvas_win32_print_gdi_error("_canvas_win32_surface_create_with_ddb");
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
    result = _canvas_surface_create_in_error(status);
  } else {
    result = canvas_win32_surface_create(dc);
    if (canvas_surface_status(result) == CANVAS_STATUS_SUCCESS) {
      canvas_win32_surface_t *surface = win32_of(result);
      // The surface was created as if dc were a caller's; storing the bitmap hands it the
      // ownership, and finish will now delete both. Until then they belong to this function, which
      // is why the failure branch below releases them itself.
      surface->bitmap = bitmap;
      surface->saved_dc_bitmap = saved;
      // Replaces the clip box read from the context. For a side of 0 that box would show the
      // 1-pixel bitmap, while the surface must report 0.
      surface->extents = surface->clip_rect = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    } else {
      SelectObject(dc, saved);
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
  }
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return result;
}

// The context stays owned by the surface or its creator, so the caller must not delete it.
// Surfaces of other kinds give null.
extern "C" HDC canvas_win32_surface_get_dc(canvas_surface_t *surface) {
  if (surface->backend == &_canvas_win32_surface_backend) return win32_of(surface)->dc;
  // A printing surface is handed out in its paginated wrapper.
  if (_canvas_surface_is_paginated(surface)) {
    canvas_surface_t *target = _canvas_paginated_surface_get_target(surface);
    if (target != nullptr && _canvas_surface_is_win32_printing(target)) return win32_of(target)->dc;
  }
  return nullptr;
}

extern "C" canvas_surface_t *canvas_win32_surface_get_image(canvas_surface_t *surface) {
  // Null for a surface on a caller's context or a DDB, as only a DIB has an image. No reference is
  // added, so the pointer is good only as long as the surface is.
  return surface->backend == &_canvas_win32_surface_backend ? win32_of(surface)->image : nullptr;
}
