// PNG files and streams: any surface written as PNG and PNG read into a new image surface, over netimage.
// The codec reports errors by long-jumping to the record's jump buffer, so the two functions that arm it
// hold no object with a destructor and keep what they change after setjmp in volatile locals.
#include <setjmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image_surface.h"
#include "netimage.h"
#include "suite/regular_file.h"
#include "surface.h"

namespace {

constexpr char codec_version[] = "1.2.40";

// What the codec callbacks report back, handed to the codec as its error and memory pointer. The first
// failure stored is the one reported.
struct png_outcome {
  canvas_status_t status;
  canvas_status_t codec_failure;  // what a codec error means in this direction: read or write error
  bool out_of_memory;  // an allocation of the codec failed
};

void store(png_outcome *outcome, canvas_status_t status) {
  if (outcome->status == CANVAS_STATUS_SUCCESS) outcome->status = _canvas_error(status);
}

png_voidp codec_malloc(png_structp codec, png_uint_32 size) {
  void *block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) static_cast<png_outcome *>(png_get_mem_ptr(codec))->out_of_memory = true;
  return block;
}

void codec_free(png_structp, png_voidp block) { std::free(block); }

// Never returns: the codec's jump buffer takes it back to the function that armed it.
[[noreturn]] void codec_error(png_structp codec, png_const_charp) {
  auto *outcome = static_cast<png_outcome *>(png_get_error_ptr(codec));
  store(outcome, outcome->out_of_memory ? CANVAS_STATUS_NO_MEMORY : outcome->codec_failure);
  longjmp(png_jmpbuf(codec), 1);
}

// A warning leaves the image readable or writable; it is no failure.
void codec_warning(png_structp, png_const_charp) {}

void fail(png_structp codec, canvas_status_t status) {
  store(static_cast<png_outcome *>(png_get_error_ptr(codec)), status);
  png_error(codec, nullptr);
}

void file_read(png_structp codec, png_bytep data, png_size_t length) {
  FILE *file = static_cast<FILE *>(png_get_io_ptr(codec));
  while (length > 0) {
    size_t got = std::fread(data, 1, length, file);
    if (got == 0) fail(codec, CANVAS_STATUS_READ_ERROR);
    data += got;
    length -= got;
  }
}

void file_write(png_structp codec, png_bytep data, png_size_t length) {
  FILE *file = static_cast<FILE *>(png_get_io_ptr(codec));
  while (length > 0) {
    size_t put = std::fwrite(data, 1, length, file);
    if (put == 0 && std::ferror(file)) fail(codec, CANVAS_STATUS_WRITE_ERROR);
    data += put;
    length -= put;
  }
}

struct read_closure {
  canvas_read_func_t read;
  void *closure;
};

struct write_closure {
  canvas_write_func_t write;
  void *closure;
};

void stream_read(png_structp codec, png_bytep data, png_size_t length) {
  auto *stream = static_cast<read_closure *>(png_get_io_ptr(codec));
  canvas_status_t status = stream->read(stream->closure, data, static_cast<unsigned int>(length));
  if (status != CANVAS_STATUS_SUCCESS) fail(codec, status);
}

void stream_write(png_structp codec, png_bytep data, png_size_t length) {
  auto *stream = static_cast<write_closure *>(png_get_io_ptr(codec));
  canvas_status_t status = stream->write(stream->closure, data, static_cast<unsigned int>(length));
  if (status != CANVAS_STATUS_SUCCESS) fail(codec, status);
}

void flush_nothing(png_structp) {}

uint32_t load_pixel(const png_byte *p) {
  uint32_t pixel;
  std::memcpy(&pixel, p, sizeof pixel);
  return pixel;
}

void store_pixel(png_byte *p, uint32_t pixel) { std::memcpy(p, &pixel, sizeof pixel); }

// (c * 255 + a / 2) / a for every alpha a and component c <= 255, so that a row costs no divisions.
struct unpremultiply_table {
  uint8_t straight[256][256];
  constexpr unpremultiply_table() : straight() {
    for (uint32_t a = 1; a < 256; a++)
      for (uint32_t c = 0; c < 256; c++) {
        uint32_t v = (c * 255 + a / 2) / a;
        straight[a][c] = static_cast<uint8_t>(v);
      }
  }
};
constexpr unpremultiply_table unpremultiplied;

// Native premultiplied 0xAARRGGBB to PNG's straight R, G, B, A bytes.
void unpremultiply_row(png_structp, png_row_infop row_info, png_bytep data) {
  for (png_uint_32 i = 0; i + 4 <= row_info->rowbytes; i += 4) {
    png_byte *b = data + i;
    uint32_t pixel = load_pixel(b);
    uint32_t alpha = pixel >> 24;
    // Alpha 0 reads row 0 of the table, all zeros.
    const uint8_t *straight = unpremultiplied.straight[alpha];
    b[0] = straight[(pixel >> 16) & 0xff];
    b[1] = straight[(pixel >> 8) & 0xff];
    b[2] = straight[pixel & 0xff];
    b[3] = static_cast<png_byte>(alpha);
  }
}

void xrgb_to_rgbx_row(png_structp, png_row_infop row_info, png_bytep data) {
  for (png_uint_32 i = 0; i + 4 <= row_info->rowbytes; i += 4) {
    png_byte *b = data + i;
    uint32_t pixel = load_pixel(b);
    b[0] = static_cast<png_byte>(pixel >> 16);
    b[1] = static_cast<png_byte>(pixel >> 8);
    b[2] = static_cast<png_byte>(pixel);
    b[3] = 0;
  }
}

// m(a, c) = (t + (t >> 8)) >> 8 with t = a * c + 128, for every alpha and component.
struct premultiply_table {
  uint8_t multiplied[256][256];
  constexpr premultiply_table() : multiplied() {
    for (uint32_t a = 0; a < 256; a++)
      for (uint32_t c = 0; c < 256; c++) {
        uint32_t t = a * c + 128;
        multiplied[a][c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
      }
  }
};
constexpr premultiply_table premultiplied;

// PNG's straight R, G, B, A bytes to native premultiplied 0xAARRGGBB. Alpha 0 gives 0 and alpha 255 keeps
// the components, as the table does for them.
void premultiply_row(png_structp, png_row_infop row_info, png_bytep data) {
  for (png_uint_32 i = 0; i + 4 <= row_info->rowbytes; i += 4) {
    png_byte *b = data + i;
    const uint8_t *m = premultiplied.multiplied[b[3]];
    store_pixel(b, uint32_t{b[3]} << 24 | uint32_t{m[b[0]]} << 16 | uint32_t{m[b[1]]} << 8 | m[b[2]]);
  }
}

void rgbx_to_xrgb_row(png_structp, png_row_infop row_info, png_bytep data) {
  for (png_uint_32 i = 0; i + 4 <= row_info->rowbytes; i += 4) {
    png_byte *b = data + i;
    store_pixel(b, 0xff000000u | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2]);
  }
}

// The codec takes row transforms only before its row set-up, when the delivered colour type is not known
// yet: the row itself says which conversion it needs.
void to_native_row(png_structp codec, png_row_infop row_info, png_bytep data) {
  if (row_info->color_type & PNG_COLOR_MASK_ALPHA) premultiply_row(codec, row_info, data);
  else rgbx_to_xrgb_row(codec, row_info, data);
}

// One pointer per row; null when the count is too large or memory runs out.
png_bytep *row_pointers(unsigned char *data, int height, int stride) {
  if (height >= 268435455) return nullptr;
  auto *rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
  if (rows == nullptr) return nullptr;
  for (int i = 0; i < height; i++) rows[i] = data + static_cast<ptrdiff_t>(i) * stride;
  return rows;
}

struct png_layout {
  int depth;
  int color_type;
  png_user_transform_fn transform;  // after the header: the rows' conversion to PNG bytes
  bool strip_filler;
  bool pack_swapped;
};

bool layout_for(canvas_format_t format, png_layout *layout) {
  switch (format) {
    case CANVAS_FORMAT_ARGB32: *layout = {8, PNG_COLOR_TYPE_RGB_ALPHA, unpremultiply_row, false, false}; return true;
    case CANVAS_FORMAT_RGB24: *layout = {8, PNG_COLOR_TYPE_RGB, xrgb_to_rgbx_row, true, false}; return true;
    case CANVAS_FORMAT_A8: *layout = {8, PNG_COLOR_TYPE_GRAY, nullptr, false, false}; return true;
    // A1 keeps the first pixel in the lowest bit.
    case CANVAS_FORMAT_A1: *layout = {1, PNG_COLOR_TYPE_GRAY, nullptr, false, true}; return true;
  }
  return false;
}

// Writes the image through the codec; the codec's long jumps land in the clean-up. The outcome lives in the
// caller, outside what the jump may leave stale.
void write_image(canvas_image_surface_t *image, png_rw_fn write, void *io, png_outcome *outcome) {
  png_layout layout;
  if (!layout_for(image->format, &layout)) return store(outcome, CANVAS_STATUS_INVALID_FORMAT);
  png_bytep *rows = row_pointers(image->data, image->height, image->stride);
  if (rows == nullptr) return store(outcome, CANVAS_STATUS_NO_MEMORY);
  png_structp volatile codec = png_create_write_struct_2(codec_version, outcome, codec_error, codec_warning, outcome,
                                                         codec_malloc, codec_free);
  if (codec == nullptr) {
    std::free(rows);
    return store(outcome, CANVAS_STATUS_NO_MEMORY);
  }
  png_infop volatile info = png_create_info_struct(codec);
  if (info == nullptr) {
    store(outcome, CANVAS_STATUS_NO_MEMORY);
  } else if (setjmp(png_jmpbuf(codec)) == 0) {
    png_set_write_fn(codec, io, write, flush_nothing);
    png_set_IHDR(codec, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
                 layout.depth, layout.color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 white;
    white.index = 0;
    white.red = white.green = white.blue = white.gray = static_cast<png_uint_16>((1 << layout.depth) - 1);
    png_set_bKGD(codec, info, &white);
    png_write_info(codec, info);
    if (layout.pack_swapped) png_set_packswap(codec);
    if (layout.transform != nullptr) png_set_write_user_transform_fn(codec, layout.transform);
    if (layout.strip_filler) png_set_filler(codec, 0, PNG_FILLER_AFTER);
    png_write_image(codec, rows);
    png_write_end(codec, info);
  }
  png_structp done = codec;
  png_infop done_info = info;
  png_destroy_write_struct(&done, &done_info);
  std::free(rows);
}

canvas_status_t write_surface(canvas_surface_t *surface, png_rw_fn write, void *io) {
  canvas_image_surface_t *image;
  void *extra;
  canvas_int_status_t status = _canvas_surface_acquire_source_image(surface, &image, &extra);
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) return _canvas_error(CANVAS_STATUS_WRONG_SURFACE_TYPE);
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  // The header cannot hold an empty image: refused before the codec is made.
  png_outcome outcome = {CANVAS_STATUS_SUCCESS, CANVAS_STATUS_WRITE_ERROR, false};
  if (image->width == 0 || image->height == 0) store(&outcome, CANVAS_STATUS_WRITE_ERROR);
  else write_image(image, write, io, &outcome);
  _canvas_surface_release_source_image(surface, image, extra);
  return outcome.status;
}

// The error a surface refuses writing with, or success.
canvas_status_t writable(canvas_surface_t *surface) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished) return _canvas_error(CANVAS_STATUS_SURFACE_FINISHED);
  return CANVAS_STATUS_SUCCESS;
}

// Reads a PNG through the codec into a new image surface (null on failure, the reason in the outcome); the
// codec's long jumps land in the clean-up.
canvas_surface_t *decode(png_rw_fn read, void *io, png_outcome *outcome) {
  png_structp volatile codec = png_create_read_struct_2(codec_version, outcome, codec_error, codec_warning, outcome,
                                                        codec_malloc, codec_free);
  if (codec == nullptr) {
    store(outcome, CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  png_infop volatile info = png_create_info_struct(codec);
  unsigned char *volatile pixels = nullptr;
  png_bytep *volatile rows = nullptr;
  canvas_surface_t *volatile surface = nullptr;
  if (info == nullptr) {
    store(outcome, CANVAS_STATUS_NO_MEMORY);
  } else if (setjmp(png_jmpbuf(codec)) == 0) {
    png_set_read_fn(codec, io, read);
    png_read_info(codec, info);
    png_uint_32 width, height;
    int depth, color_type, interlace;
    png_get_IHDR(codec, info, &width, &height, &depth, &color_type, &interlace, nullptr, nullptr);

    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(codec);
    if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(codec);
    if (png_get_valid(codec, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(codec);
    if (depth == 16) png_set_strip_16(codec);
    if (depth < 8) png_set_packing(codec);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(codec);
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(codec);
    png_set_filler(codec, 0xff, PNG_FILLER_AFTER);
    png_set_read_user_transform_fn(codec, to_native_row);
    png_read_update_info(codec, info);
    png_get_IHDR(codec, info, &width, &height, &depth, &color_type, &interlace, nullptr, nullptr);

    canvas_format_t format = CANVAS_FORMAT_ARGB32;
    if (depth != 8 || (color_type != PNG_COLOR_TYPE_RGB && color_type != PNG_COLOR_TYPE_RGB_ALPHA)) {
      store(outcome, CANVAS_STATUS_READ_ERROR);
    } else if (width > CANVAS_IMAGE_MAX_SIDE || height > CANVAS_IMAGE_MAX_SIDE) {
      // The image surface would refuse it; refuse before taking the memory.
      store(outcome, CANVAS_STATUS_NO_MEMORY);
    } else {
      format = color_type == PNG_COLOR_TYPE_RGB_ALPHA ? CANVAS_FORMAT_ARGB32 : CANVAS_FORMAT_RGB24;
      int w = static_cast<int>(width), h = static_cast<int>(height);
      int stride = canvas_format_stride_for_width(format, w);
      if (stride < 0) {
        store(outcome, CANVAS_STATUS_INVALID_STRIDE);
      } else {
        uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(h);
        if (bytes != 0 && bytes < (uint64_t{1} << 31)) pixels = static_cast<unsigned char *>(std::malloc(bytes));
        if (pixels != nullptr) rows = row_pointers(pixels, h, stride);
        if (rows == nullptr) {
          store(outcome, CANVAS_STATUS_NO_MEMORY);
        } else {
          png_read_image(codec, rows);
          png_read_end(codec, info);
          surface = canvas_image_surface_create_for_data(pixels, format, w, h, stride);
          if (canvas_surface_status(surface) == CANVAS_STATUS_SUCCESS) {
            _canvas_image_surface_assume_ownership_of_data(reinterpret_cast<canvas_image_surface_t *>(surface));
            pixels = nullptr;
          }
        }
      }
    }
  }
  png_structp done = codec;
  png_infop done_info = info;
  png_destroy_read_struct(&done, &done_info, nullptr);
  std::free(rows);
  std::free(pixels);
  if (outcome->status == CANVAS_STATUS_SUCCESS && surface != nullptr &&
      canvas_surface_status(surface) == CANVAS_STATUS_SUCCESS)
    return surface;
  if (surface != nullptr) store(outcome, canvas_surface_status(surface));
  canvas_surface_destroy(surface);
  return nullptr;
}

canvas_surface_t *read_image(png_rw_fn read, void *io) {
  png_outcome outcome = {CANVAS_STATUS_SUCCESS, CANVAS_STATUS_READ_ERROR, false};
  canvas_surface_t *surface = decode(read, io, &outcome);
  return surface != nullptr ? surface : _canvas_surface_create_in_error(outcome.status);
}

}  // namespace

extern "C" canvas_status_t canvas_surface_write_to_png(canvas_surface_t *surface, const char *filename) {
  canvas_status_t status = writable(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  FILE *file = std::fopen(filename, "wb");
  if (file == nullptr) return _canvas_error(errno == ENOMEM ? CANVAS_STATUS_NO_MEMORY : CANVAS_STATUS_WRITE_ERROR);
  status = write_surface(surface, file_write, file);
  if (std::fclose(file) != 0 && status == CANVAS_STATUS_SUCCESS) status = _canvas_error(CANVAS_STATUS_WRITE_ERROR);
  return status;
}

extern "C" canvas_status_t canvas_surface_write_to_png_stream(canvas_surface_t *surface, canvas_write_func_t write_func,
                                                              void *closure) {
  canvas_status_t status = writable(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  write_closure stream = {write_func, closure};
  return write_surface(surface, stream_write, &stream);
}

extern "C" canvas_surface_t *canvas_image_surface_create_from_png(const char *filename) {
  FILE *file = suite::fopen_regular_file(filename, "rb");
  if (file == nullptr) {
    canvas_status_t status = errno == ENOENT   ? CANVAS_STATUS_FILE_NOT_FOUND
                             : errno == ENOMEM ? CANVAS_STATUS_NO_MEMORY
                                               : CANVAS_STATUS_READ_ERROR;
    return _canvas_surface_create_in_error(_canvas_error(status));
  }
  canvas_surface_t *surface = read_image(file_read, file);
  std::fclose(file);
  return surface;
}

extern "C" canvas_surface_t *canvas_image_surface_create_from_png_stream(canvas_read_func_t read_func, void *closure) {
  read_closure stream = {read_func, closure};
  return read_image(stream_read, &stream);
}
