// Fuzz target: the progressive reader over arbitrary bytes pushed in pieces whose sizes come from the
// first byte, with expansion and interlace handling requested at the info callback.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netimage.h"

namespace {

// Reached by the callbacks through the progressive pointer. choice is set before the first push;
// on_info fills in the rest, which on_row then relies on.
struct State {
  std::vector<uint8_t> image;
  size_t row_bytes = 0;
  png_uint_32 height = 0;
  uint8_t choice = 0;
};

void quiet(png_structp, png_const_charp) {}
// Must not return, since the codec does not expect to go on after an error. It jumps to the setjmp
// in the entry point.
void fail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

void on_info(png_structp png, png_infop info) {
  auto *st = static_cast<State *>(png_get_progressive_ptr(png));
  if (st->choice & 1) png_set_expand(png);
  if (st->choice & 2) png_set_strip_16(png);
  if (st->choice & 4) png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  st->row_bytes = png_get_rowbytes(png, info);
  st->height = png_get_image_height(png, info);
  // The product is taken in 64 bits so it cannot wrap, and it is checked before the allocation.
  // 4096x4096 8-bit RGBA is exactly 64 MiB and passes; the 16-bit form does not.
  if ((uint64_t)st->row_bytes * st->height > (64u << 20)) png_error(png, "too large for the fuzzer");
  st->image.assign(st->row_bytes * st->height, 0);
}

void on_row(png_structp png, png_bytep row, png_uint_32 number, int) {
  auto *st = static_cast<State *>(png_get_progressive_ptr(png));
  if (row && number < st->height) png_progressive_combine_row(png, st->image.data() + number * st->row_bytes, row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  State st;
  st.choice = data[0];
  // The upper five bits give a piece of 1 to 32 bytes. 0x2B gives pieces of 6, and its low bits
  // ask for expansion and 16-bit stripping.
  size_t piece = (data[0] >> 3) + 1;
  // png_process_data takes a mutable pointer, while the fuzzer's input is const. A one-byte input
  // leaves this empty and the loop does not run.
  std::vector<uint8_t> copy(data + 1, data + size);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_user_limits(png, 4096, 4096);
  png_set_progressive_read_fn(png, &st, on_info, on_row, nullptr);
  for (size_t at = 0; at < copy.size(); at += piece)
    png_process_data(png, info, copy.data() + at, copy.size() - at < piece ? copy.size() - at : piece);
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}
