// Speed of the PNG codec on 1024x1024 images: sequential decoding (RGBA 8-bit, interlaced, 16-bit,
// palette with expansion), encoding with the default filter choice at the default compression level and at
// level 1 (where the writer's own work shows most), and progressive reading in 4 KB pushes.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netimage.h"
#include "suite_bench.h"

namespace {

// Both width and height. encode and decode build their row tables with this many entries, so a
// file passed to decode has to be exactly this tall.
const uint32_t SIDE = 1024;

// In-memory stream behind the codec's I/O callbacks. Writing appends to bytes and leaves pos
// alone; reading moves pos forward through bytes.
struct Buffer {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

void write_fn(png_structp png, png_bytep data, png_size_t n) {
  auto *b = static_cast<Buffer *>(png_get_io_ptr(png));
  b->bytes.insert(b->bytes.end(), data, data + n);
}
// The output is already in memory, so a flush has nothing to do.
void flush_fn(png_structp) {}
void read_fn(png_structp png, png_bytep data, png_size_t n) {
  auto *b = static_cast<Buffer *>(png_get_io_ptr(png));
  // png_error leaves by longjmp to the setjmp in decode, so the copy below runs only when n bytes
  // remain.
  if (b->pos + n > b->bytes.size()) png_error(png, "short");
  std::memcpy(data, b->bytes.data() + b->pos, n);
  b->pos += n;
}

// A photo-like test card: smooth gradients with a little noise.
std::vector<uint8_t> make_pixels(int channels, int depth) {
  // Gives 1 byte per sample for depth 8 and 2 for depth 16. A depth below 8 would give 0, so
  // callers stay with these two.
  size_t sample = depth / 8;
  std::vector<uint8_t> px(size_t(SIDE) * SIDE * channels * sample);
  // The seed is fixed, so the pixels are the same from run to run and results can be compared.
  uint32_t noise = 1;
  for (uint32_t y = 0; y < SIDE; ++y)
    for (uint32_t x = 0; x < SIDE; ++x)
      for (int c = 0; c < channels; ++c) {
        // Linear congruential step that relies on unsigned wraparound. The next line takes the top
        // three bits because the low bits of such a generator repeat quickly.
        noise = noise * 1103515245u + 12345u;
        // Each channel gets its own slopes. With x = 10, y = 20 and c = 1 the gradient is 10 * 2 +
        // 20 * 2 = 60, and the noise adds 0 to 3.
        unsigned v = (x * (c + 1) + y * (3 - c % 3) + ((noise >> 29) & 3)) & 0xffff;
        uint8_t *p = &px[((size_t(y) * SIDE + x) * channels + c) * sample];
        if (sample == 2) {
          // PNG stores the high byte first. It climbs one step per four values of v: v = 1000
          // gives the bytes 250 and 232.
          p[0] = uint8_t(v >> 2);
          p[1] = uint8_t(v);
        } else {
          // Only the low 8 bits stay, so the gradient wraps: 260 is stored as 4.
          p[0] = uint8_t(v);
        }
      }
  return px;
}

// Marks that no level was asked for; encode then leaves the writer's own setting untouched.
const int DEFAULT_LEVEL = -1;

// Returns the finished PNG, or an empty vector if the codec raises an error. px must hold SIDE
// equal rows laid out as color_type and depth say, because the row size is worked out from its
// length.
std::vector<uint8_t> encode(const std::vector<uint8_t> &px, int color_type, int depth, int interlace,
                            int level = DEFAULT_LEVEL) {
  Buffer out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(SIDE);
  // For 8-bit RGBA this is 4194304 / 1024 = 4096 bytes.
  size_t rb = px.size() / SIDE;
  for (uint32_t y = 0; y < SIDE; ++y) rows[y] = const_cast<uint8_t *>(px.data()) + y * rb;
  png_color palette[256];
  // The blue value wraps at 256: entry 100 becomes (100, 155, 44).
  for (int i = 0; i < 256; ++i) palette[i] = png_color{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, write_fn, flush_fn);
  png_set_IHDR(png, info, SIDE, SIDE, depth, color_type, interlace, 0, 0);
  // PLTE has to precede the image data, so the palette must be in the info record before
  // png_write_info runs.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 256);
  if (level != DEFAULT_LEVEL) png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.bytes;
}

// Shared by both decoders and kept between calls, so repeated decodes of one size do not allocate
// it again.
std::vector<uint8_t> out_rows;

// Leaves the pixels in out_rows. An error ends the call quietly, with no result to tell the
// caller.
void decode(const std::vector<uint8_t> &file, bool expand) {
  Buffer in;
  in.bytes = file;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(SIDE);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &in, read_fn);
  png_read_info(png, info);
  // Must come before png_read_update_info, which settles the transformed row size used below.
  if (expand) png_set_expand(png);
  png_read_update_info(png, info);
  // An expanded palette row takes 1024 * 3 = 3072 bytes, against 1024 in the file.
  size_t rb = png_get_rowbytes(png, info);
  out_rows.resize(rb * SIDE);
  for (uint32_t y = 0; y < SIDE; ++y) rows[y] = out_rows.data() + y * rb;
  // Gets the whole row table at once, so interlaced files need no pass loop here.
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// Carries the row size from push_info to push_row through the progressive pointer.
struct Push {
  size_t rb = 0;
};

void push_info(png_structp png, png_infop info) {
  auto *p = static_cast<Push *>(png_get_progressive_ptr(png));
  png_read_update_info(png, info);
  p->rb = png_get_rowbytes(png, info);
  out_rows.resize(p->rb * SIDE);
}
void push_row(png_structp png, png_bytep row, png_uint_32 n, int) {
  auto *p = static_cast<Push *>(png_get_progressive_ptr(png));
  // A null row means the current interlace pass brings nothing new for it, so the stored pixels
  // stay.
  if (row) png_progressive_combine_row(png, out_rows.data() + n * p->rb, row);
}

void decode_progressive(std::vector<uint8_t> &file, size_t piece) {
  Push state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_progressive_read_fn(png, &state, push_info, push_row, nullptr);
  // The last push carries the remainder: 10000 bytes in pieces of 4096 go in as 4096, 4096 and
  // 1808.
  for (size_t at = 0; at < file.size(); at += piece)
    png_process_data(png, info, file.data() + at, file.size() - at < piece ? file.size() - at : piece);
  png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace

int main() {
  std::vector<uint8_t> rgba8 = make_pixels(4, 8);
  std::vector<uint8_t> rgba16 = make_pixels(4, 16);
  // One byte per pixel, used as a palette index. The palette has 256 entries, so no index can fall
  // outside it.
  std::vector<uint8_t> index8 = make_pixels(1, 8);
  std::vector<uint8_t> file = encode(rgba8, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0);
  std::vector<uint8_t> file_interlaced = encode(rgba8, PNG_COLOR_TYPE_RGB_ALPHA, 8, 1);
  std::vector<uint8_t> file16 = encode(rgba16, PNG_COLOR_TYPE_RGB_ALPHA, 16, 0);
  std::vector<uint8_t> file_palette = encode(index8, PNG_COLOR_TYPE_PALETTE, 8, 0);
  // Rates count raw pixel bytes (4194304 here), not compressed file bytes.
  double raw8 = double(rgba8.size());

  suite_bench::report_throughput("netimage_decode_rgba8_1024", raw8, [&] { decode(file, false); });
  suite_bench::report_throughput("netimage_decode_rgba8_interlaced_1024", raw8,
                                 [&] { decode(file_interlaced, false); });
  suite_bench::report_throughput("netimage_decode_rgba16_1024", double(rgba16.size()), [&] { decode(file16, false); });
  // Counts the expanded output, three bytes per pixel, because the palette carries no
  // transparency.
  suite_bench::report_throughput("netimage_decode_palette_expand_1024", double(SIDE) * SIDE * 3,
                                 [&] { decode(file_palette, true); });
  suite_bench::report_throughput("netimage_encode_rgba8_default_filters_1024", raw8, [&] {
    std::vector<uint8_t> f = encode(rgba8, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0);
    suite_bench::keep(f);
  });
  suite_bench::report_throughput("netimage_encode_rgba8_default_filters_level1_1024", raw8, [&] {
    std::vector<uint8_t> f = encode(rgba8, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 1);
    suite_bench::keep(f);
  });
  double seq = suite_bench::seconds_per_call([&] { decode(file, false); });
  double prog = suite_bench::seconds_per_call([&] { decode_progressive(file, 4096); });
  // Divides by 1e6 for decimal megabytes: 0.02 s per call gives about 209.7 MB/s.
  suite_bench::report("netimage_progressive_4k_rgba8_1024", raw8 / prog / 1e6, "MB/s");
  // Above 1 means that pushing the file in pieces takes longer than reading it in sequence.
  suite_bench::report("netimage_progressive_over_sequential_time", prog / seq, "ratio");
  suite_bench::report("netimage_rgba8_file_size", double(file.size()), "bytes");
  return 0;
}
