// Fuzz target: the sequential reader over arbitrary bytes, with a set of read transformations chosen by
// the first byte, and the chunks after the image read too.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netimage.h"

namespace {

// A view of the fuzzer's bytes that owns nothing; pos never passes size.
struct Input {
  const uint8_t *data;
  size_t size, pos;
};

void read_fn(png_structp png, png_bytep out, png_size_t length) {
  auto *in = static_cast<Input *>(png_get_io_ptr(png));
  // Compares with what is left instead of adding to pos, so a huge length cannot wrap around.
  if (length > in->size - in->pos) png_error(png, "end of input");
  std::memcpy(out, in->data + in->pos, length);
  in->pos += length;
}

void quiet(png_structp, png_const_charp) {}
void fail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

// Runs after png_read_info, because the sBIT lookup needs the parsed chunks, and before
// png_read_update_info, which fixes the row layout.
void apply(png_structp png, png_infop info, uint8_t choice) {
  static png_color_16 bg = {0, 40, 80, 120, 60};
  if (choice & 0x01) png_set_expand(png);
  if (choice & 0x02) png_set_strip_16(png);
  if (choice & 0x04) png_set_gray_to_rgb(png);
  if (choice & 0x08) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  if (choice & 0x10) png_set_packing(png);
  if (choice & 0x20) png_set_background(png, &bg, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  if (choice & 0x40) png_set_gamma(png, 2.2, 0.45455);
  if (choice & 0x80) {
    // Negative weights ask for the default red and green shares.
    png_set_rgb_to_gray(png, 1, -1, -1);
    png_set_swap(png);
    png_set_invert_alpha(png);
    png_color_8p sig;
    // sig is set only when the file has an sBIT chunk, so the shift depends on the result.
    if (png_get_sBIT(png, info, &sig)) png_set_shift(png, sig);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  Input in{data + 1, size - 1, 0};
  uint8_t choice = data[0];
  std::vector<uint8_t> row;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  // A second record, so that chunks found after the image do not mix with those from before it.
  png_infop end = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    return 0;
  }
  png_set_read_fn(png, &in, read_fn);
  png_set_user_limits(png, 4096, 4096);
  // Bit 0x40 also turns on gamma in apply. An empty list with count 0 makes the setting apply to
  // unknown chunks in general.
  png_set_keep_unknown_chunks(png, (choice & 0x40) ? PNG_HANDLE_CHUNK_ALWAYS : PNG_HANDLE_CHUNK_AS_DEFAULT, nullptr, 0);
  png_read_info(png, info);
  apply(png, info, choice);
  // Gives 7 for an Adam7 image and 1 otherwise, and must be asked before the row layout is fixed.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rb = png_get_rowbytes(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  // Bounds the decoding work rather than memory, since only a single row is held.
  if ((uint64_t)rb * height > (64u << 20)) {
    png_destroy_read_struct(&png, &info, &end);
    return 0;
  }
  // Keeps at least one byte so that data() gives a real pointer.
  row.resize(rb ? rb : 1);
  // Every pass calls for the full height, and each row overwrites the one before because the
  // pixels are not kept.
  for (int p = 0; p < passes; ++p)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, end);
  png_destroy_read_struct(&png, &info, &end);
  return 0;
}
