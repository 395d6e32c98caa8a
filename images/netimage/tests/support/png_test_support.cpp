// Test-side helpers for netimage: encode and decode with errors caught, and independent reference code
// (CRC-32, chunk parsing, inflate through squeeze, unfiltering, de-interlacing) written from the format.
#include "support/png_test_support.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "squeeze.h"

namespace nitest {

// Adam7 interlacing: first column and column step of each of the seven passes. Pixel k of a pass
// row belongs at column start + k * step of the image.
static const int pass_start[7] = {0, 4, 0, 2, 0, 1, 0}, pass_inc[7] = {8, 8, 4, 4, 2, 2, 1};
// The same for rows. Pass 2, for instance, begins at row 4 and steps by 8.
static const int pass_ystart[7] = {0, 0, 4, 0, 2, 0, 1}, pass_yinc[7] = {8, 8, 8, 4, 4, 2, 2};

// Gray and palette images both fall to the default, as a palette pixel is a single index.
int Image::channels() const {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Rounds up to whole bytes: 13 pixels of 4 bits are 52 bits, hence 7 bytes. The width is widened
// first so that the product does not wrap at 32 bits.
static size_t bytes_for(uint32_t width, int pixel_bits) { return (static_cast<size_t>(width) * pixel_bits + 7) / 8; }

// Counts samples alone; the filter byte in front of each stored row is added where raw data is
// sized.
size_t Image::row_bytes() const { return bytes_for(width, bit_depth * channels()); }

// Depends on nothing but its arguments, so a failing case can be repeated from its sizes and seed.
Image make_image(uint32_t width, uint32_t height, int bit_depth, int color_type, int interlace, uint32_t seed) {
  Image img;
  img.width = width;
  img.height = height;
  img.bit_depth = bit_depth;
  img.color_type = color_type;
  img.interlace = interlace;
  img.pixels.resize(img.row_bytes() * height);
  // The arithmetic is unsigned, so it wraps by definition and gives the same sequence on each
  // platform.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    state = state * 1103515245u + 12345u;
    // smooth runs with some noise so every filter has something to win on
    img.pixels[i] = static_cast<uint8_t>((i * 3 + (state >> 28)) & 0xff);
  }
  // bits past the last pixel of a row carry nothing, so they are left zero as a decoder leaves them
  size_t used_bits = static_cast<size_t>(width) * bit_depth * img.channels();
  // With 9 one-bit pixels, 9 % 8 = 1 and 0xff00 >> 1 ends in 0x80, which keeps the one used bit of
  // the last byte. Rows that end on a byte boundary are skipped, since there the mask would come
  // out as zero and wipe a whole byte.
  if (used_bits % 8)
    for (uint32_t y = 0; y < height; ++y)
      img.pixels[y * img.row_bytes() + img.row_bytes() - 1] &= uint8_t(0xff00 >> (used_bits % 8));
  return img;
}

namespace {

// Serves as both the I/O pointer and the error pointer. outcome has to be set before the library
// record is created, because the message handlers write through it without a check.
struct IoState {
  const std::vector<uint8_t> *in = nullptr;
  size_t pos = 0;
  std::vector<uint8_t> *out = nullptr;
  Outcome *outcome = nullptr;
};

// The library expects an error handler not to return, so the message is stored first and control
// then jumps to the setjmp in encode or one of the decoders.
void on_error(png_structp png_ptr, png_const_charp message) {
  auto *st = static_cast<IoState *>(png_get_error_ptr(png_ptr));
  st->outcome->error = message ? message : "(null)";
  longjmp(png_jmpbuf(png_ptr), 1);
}

// Unlike the error handler this one returns, and the operation goes on.
void on_warning(png_structp png_ptr, png_const_charp message) {
  auto *st = static_cast<IoState *>(png_get_error_ptr(png_ptr));
  st->outcome->warnings.push_back(message ? message : "(null)");
}

void read_fn(png_structp png_ptr, png_bytep data, png_size_t length) {
  auto *st = static_cast<IoState *>(png_get_io_ptr(png_ptr));
  // png_error does not come back, so the copy below never runs past the input, and a truncated
  // file ends as an ordinary failed outcome.
  if (st->pos + length > st->in->size()) png_error(png_ptr, "test: read past end");
  std::memcpy(data, st->in->data() + st->pos, length);
  st->pos += length;
}

void write_fn(png_structp png_ptr, png_bytep data, png_size_t length) {
  auto *st = static_cast<IoState *>(png_get_io_ptr(png_ptr));
  st->out->insert(st->out->end(), data, data + length);
}

void flush_fn(png_structp) {}

}  // namespace

// Returns the finished file, or an empty vector on failure with the reason in outcome. A null
// outcome is allowed and replaced by a local one, so the handlers have somewhere to write.
std::vector<uint8_t> encode(const Image &image, int filter_mask, Outcome *outcome, const Setup &setup,
                            AllocStats *alloc) {
  std::vector<uint8_t> out;
  Outcome local;
  IoState st;
  st.out = &out;
  st.outcome = outcome ? outcome : &local;
  // This and the other locals with destructors are declared before setjmp, so a jump back skips
  // none of their destructors.
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<uint8_t *>(image.pixels.data()) + y * image.row_bytes();
  png_color palette[256];
  // The red value alone tells the entries apart, so a wrong index shows as a wrong colour. Blue
  // wraps at a byte: entry 40 gets 280 - 256 = 24.
  for (int i = 0; i < 256; ++i)
    palette[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
  // Without alloc the library gets null functions and uses its own allocator; with it, alloc
  // becomes the memory pointer that the counting functions fetch.
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &st, on_error, on_warning, alloc,
                                              alloc ? counting_malloc : nullptr, alloc ? counting_free : nullptr);
  if (!png) {
    st.outcome->error = "no write record";
    return out;
  }
  png_infop info = png_create_info_struct(png);
  // Errors raised from here on land in this branch. The bytes written so far are dropped, so a
  // caller does not get half a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  // Placed after setjmp because png_error jumps there; raised any earlier it would have no valid
  // target.
  if (!info) png_error(png, "test: no info record");
  png_set_write_fn(png, &st, write_fn, flush_fn);
  if (filter_mask >= 0) png_set_filter(png, 0, filter_mask);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type, image.interlace, 0, 0);
  // 1 << bit_depth entries cover each index a pixel of that depth can hold. The call precedes
  // setup so that a caller can put in a palette of its own.
  if (image.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 1 << image.bit_depth);
  // Must come before png_write_info, which writes the chunks that precede the image data.
  if (setup) setup(png, info);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Set at the very end, so ok means that all steps succeeded.
  st.outcome->ok = true;
  return out;
}

// Appends and adds instead of assigning, because decode calls it twice, for the chunks before the
// image data and for those after it.
static void collect_texts(png_structp png, png_infop info, Decoded *d) {
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png, info, &text, &count);
  for (int i = 0; i < count; ++i) d->texts.push_back(std::string(text[i].key) + "=" + text[i].text);
  png_sPLT_tp palettes = nullptr;
  d->palettes += png_get_sPLT(png, info, &palettes);
  png_unknown_chunkp unknowns = nullptr;
  d->unknowns += png_get_unknown_chunks(png, info, &unknowns);
}

// Call it after png_read_update_info; the values then describe the rows as transformed, which is
// what the pixel buffer is sized by.
static void take_layout(png_structp png, png_infop info, Decoded *d) {
  d->width = png_get_image_width(png, info);
  d->height = png_get_image_height(png, info);
  d->bit_depth = png_get_bit_depth(png, info);
  d->color_type = png_get_color_type(png, info);
  d->channels = png_get_channels(png, info);
  d->row_bytes = png_get_rowbytes(png, info);
}

// before runs ahead of the first read, for settings that affect how chunks are handled; setup runs
// once the header is known, for transformations. On an error the result comes back with ok unset
// and may be partly filled.
Decoded decode(const std::vector<uint8_t> &file, const Setup &setup, AllocStats *alloc, const Setup &before) {
  Decoded d;
  IoState st;
  st.in = &file;
  st.outcome = &d.outcome;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &st, on_error, on_warning, alloc,
                                             alloc ? counting_malloc : nullptr, alloc ? counting_free : nullptr);
  if (!png) {
    d.outcome.error = "no read record";
    return d;
  }
  png_infop info = png_create_info_struct(png);
  png_infop end_info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end_info);
    return d;
  }
  if (!info || !end_info) png_error(png, "test: no info record");
  png_set_read_fn(png, &st, read_fn);
  if (before) before(png, info);
  png_read_info(png, info);
  if (setup) setup(png, info);
  // Makes the requested transformations count in the reported layout. Taking the layout earlier
  // could size the buffer for the untransformed rows and let the reader write past it.
  png_read_update_info(png, info);
  take_layout(png, info, &d);
  d.pixels.assign(d.row_bytes * d.height, 0);
  rows.resize(d.height);
  // The row pointers lead into d.pixels, so that vector must not be resized until the image has
  // been read.
  for (uint32_t y = 0; y < d.height; ++y) rows[y] = d.pixels.data() + y * d.row_bytes;
  // Reads all passes of an interlaced image into the same rows.
  png_read_image(png, rows.data());
  png_read_end(png, end_info);
  collect_texts(png, info, &d);
  collect_texts(png, end_info, &d);
  d.valid = png_get_valid(png, info, 0xffffffffu);
  png_destroy_read_struct(&png, &info, &end_info);
  d.outcome.ok = true;
  return d;
}

namespace {

// Two pointers lead into this: the error handlers get io, the row callbacks get the whole. ended
// separates a complete file from input that merely ran out.
struct PushState {
  IoState io;
  Decoded *d = nullptr;
  const Setup *setup = nullptr;
  bool ended = false;
};

// Called when the header chunks are in, and follows the order of decode: setup, update, layout,
// then the buffer. The setup function may be empty and is tested before the call.
void push_info(png_structp png, png_infop info) {
  auto *ps = static_cast<PushState *>(png_get_progressive_ptr(png));
  if (*ps->setup) (*ps->setup)(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  take_layout(png, info, ps->d);
  ps->d->pixels.assign(ps->d->row_bytes * ps->d->height, 0);
}

void push_row(png_structp png, png_bytep row, png_uint_32 row_number, int) {
  auto *ps = static_cast<PushState *>(png_get_progressive_ptr(png));
  // A null row means the current pass brings nothing for this line, and what earlier passes stored
  // has to stay.
  if (!row || row_number >= ps->d->height) return;
  // Merges just the pixels of the current pass into the stored line. A plain copy would overwrite
  // pixels that earlier passes had placed.
  png_progressive_combine_row(png, ps->d->pixels.data() + row_number * ps->d->row_bytes, row);
}

void push_end(png_structp png, png_infop) {
  auto *ps = static_cast<PushState *>(png_get_progressive_ptr(png));
  ps->ended = true;
}

}  // namespace

// splits holds ascending offsets into the file, so {5, 12} on 20 bytes gives pushes of 5, 7 and 8.
// An offset that goes backwards or lies past the end is ignored.
Decoded decode_progressive_split(const std::vector<uint8_t> &file, const std::vector<size_t> &splits,
                                 const Setup &setup, AllocStats *alloc) {
  Decoded d;
  PushState ps;
  ps.io.outcome = &d.outcome;
  ps.d = &d;
  ps.setup = &setup;
  // The push function takes a non-const pointer, so it is given a private copy of the caller's
  // data.
  std::vector<uint8_t> copy(file);
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ps.io, on_error, on_warning, alloc,
                                             alloc ? counting_malloc : nullptr, alloc ? counting_free : nullptr);
  if (!png) {
    d.outcome.error = "no read record";
    return d;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
  }
  if (!info) png_error(png, "test: no info record");
  png_set_progressive_read_fn(png, &ps, push_info, push_row, push_end);
  size_t at = 0;
  for (size_t split : splits) {
    if (split < at || split > copy.size()) continue;
    png_process_data(png, info, copy.data() + at, split - at);
    at = split;
  }
  // The remainder, which is empty when the last split was the end of the file.
  png_process_data(png, info, copy.data() + at, copy.size() - at);
  // The push reader has a single info record, so one call gathers the texts from both sides of the
  // image data.
  collect_texts(png, info, &d);
  d.valid = png_get_valid(png, info, 0xffffffffu);
  png_destroy_read_struct(&png, &info, nullptr);
  // A truncated file raises no error here, as the reader simply waits for more; the missing end
  // callback is what makes it a failure.
  d.outcome.ok = ps.ended;
  if (!ps.ended) d.outcome.error = "no end callback";
  return d;
}

// Ten bytes in pieces of 4 give the splits 4 and 8 and so pushes of 4, 4 and 2. piece must be
// above zero, or the loop would not advance.
Decoded decode_progressive(const std::vector<uint8_t> &file, size_t piece, const Setup &setup) {
  std::vector<size_t> splits;
  for (size_t at = piece; at < file.size(); at += piece) splits.push_back(at);
  return decode_progressive_split(file, splits, setup);
}

// Reference code

uint32_t crc32_of(const uint8_t *data, size_t length) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

static uint32_t be32(const uint8_t *p) {
  // The casts come before the shifts; a plain int would overflow when a byte of 128 or more moves
  // to the top.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::vector<uint8_t> signature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

// True only if the signature matches, each checksum holds and IEND is the last thing in the file.
// On failure the chunks found so far remain in the vector.
bool parse_chunks(const std::vector<uint8_t> &file, std::vector<Chunk> *chunks) {
  chunks->clear();
  if (file.size() < 8 || !std::equal(file.begin(), file.begin() + 8, signature().begin())) return false;
  size_t at = 8;
  // 12 bytes is the smallest chunk: length, type and checksum with no data.
  while (at + 12 <= file.size()) {
    Chunk c;
    c.offset = at;
    uint32_t length = be32(&file[at]);
    if (at + 12 + length > file.size()) return false;
    c.type.assign(reinterpret_cast<const char *>(&file[at + 4]), 4);
    c.data.assign(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + length));
    c.crc = be32(&file[at + 8 + length]);
    // The checksum covers the type and the data but not the length, hence the start at 4 and the
    // extra 4 bytes.
    if (crc32_of(&file[at + 4], length + 4) != c.crc) return false;
    chunks->push_back(c);
    at += 12 + length;
    // Bytes behind IEND are refused, and so is a file that runs out before it.
    if (c.type == "IEND") return at == file.size();
  }
  return false;
}

// type must have at least four characters, as four are copied. Nine data bytes give a chunk of 21.
std::vector<uint8_t> build_chunk(const std::string &type, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> out(8);
  uint32_t n = static_cast<uint32_t>(data.size());
  out[0] = uint8_t(n >> 24), out[1] = uint8_t(n >> 16), out[2] = uint8_t(n >> 8), out[3] = uint8_t(n);
  std::memcpy(&out[4], type.data(), 4);
  out.insert(out.end(), data.begin(), data.end());
  // The address is taken after the insert, which may have moved the buffer.
  uint32_t crc = crc32_of(&out[4], data.size() + 4);
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(crc >> (8 * i)));
  return out;
}

// Predicts from left, above and upper left. For 10, 20 and 12 the estimate is 18, the distances
// are 8, 2 and 6, and 20 wins. Ties go to left, then above; another order would decode some rows
// wrongly.
static int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
}

// Works in place from left to right, so x[i - bpp] is already restored when it is used. prev must
// be the restored row above, or zeros for the first row. An unknown filter type gives false.
static bool unfilter(uint8_t *row, const uint8_t *prev, size_t n, size_t bpp) {
  int type = row[0];
  uint8_t *x = row + 1;
  for (size_t i = 0; i < n; ++i) {
    int a = i >= bpp ? x[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    switch (type) {
      case 0: break;
      case 1: x[i] = uint8_t(x[i] + a); break;
      case 2: x[i] = uint8_t(x[i] + b); break;
      // The sum is formed as int and keeps its ninth bit: 200 and 100 average to 150.
      case 3: x[i] = uint8_t(x[i] + ((a + b) >> 1)); break;
      case 4: x[i] = uint8_t(x[i] + paeth(a, b, c)); break;
      default: return false;
    }
  }
  return true;
}

// The leftmost pixel sits in the highest bits, so at 2 bits pixel 3 is the low end of byte 0.
static unsigned get_pixel_bits(const uint8_t *row, uint32_t x, int bits) {
  size_t bit = static_cast<size_t>(x) * bits;
  unsigned v = 0;
  for (int k = 0; k < bits; ++k) v = (v << 1) | ((row[(bit + k) / 8] >> (7 - (bit + k) % 8)) & 1u);
  return v;
}

// Sub-byte pixels are set or cleared bit by bit, leaving neighbours in the same byte alone, which
// matters because different passes fill one byte between them.
static void set_pixel_bits(uint8_t *row, uint32_t x, int bits, const uint8_t *src, uint32_t sx) {
  if (bits >= 8) {
    std::memcpy(row + static_cast<size_t>(x) * (bits / 8), src + static_cast<size_t>(sx) * (bits / 8), bits / 8);
    return;
  }
  unsigned v = get_pixel_bits(src, sx, bits);
  size_t bit = static_cast<size_t>(x) * bits;
  for (int k = bits - 1; k >= 0; --k, ++bit) {
    uint8_t m = uint8_t(0x80 >> (bit % 8));
    if ((v >> k) & 1u) row[bit / 8] |= m;
    else row[bit / 8] &= uint8_t(~m);
  }
}

// Parses, joins, inflates, unfilters and places the pixels. On failure why names the step that
// failed and out is left as it was; it is assigned only at the end.
bool reference_decode(const std::vector<uint8_t> &file, Image *out, std::string *why) {
  std::vector<Chunk> chunks;
  if (!parse_chunks(file, &chunks)) return *why = "chunk structure or CRC", false;
  if (chunks.empty() || chunks[0].type != "IHDR" || chunks[0].data.size() != 13) return *why = "IHDR", false;
  const uint8_t *h = chunks[0].data.data();
  Image img;
  img.width = be32(h);
  img.height = be32(h + 4);
  img.bit_depth = h[8];
  img.color_type = h[9];
  img.interlace = h[12];
  std::vector<uint8_t> z;
  // The IDAT chunks are joined first since together they form one zlib stream, which may be cut at
  // any byte.
  for (const Chunk &c : chunks)
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  int bits = img.bit_depth * img.channels();
  // At least 1, so packed pixels use the whole previous byte as their left neighbour.
  size_t bpp = static_cast<size_t>((bits + 7) / 8);
  size_t expected = 0;
  for (int p = 0; p < (img.interlace ? 7 : 1); ++p) {
    // Counts the pass columns inside the image, rounding up. For width 13 in pass 1 it is (13 + 7
    // - 4) / 8 = 2, columns 4 and 12; for width 1 it is 0.
    uint32_t w = img.interlace ? (img.width + pass_inc[p] - 1 - pass_start[p]) / pass_inc[p] : img.width;
    uint32_t hh = img.interlace ? (img.height + pass_yinc[p] - 1 - pass_ystart[p]) / pass_yinc[p] : img.height;
    // A pass without columns or rows stores nothing, not even filter bytes.
    if (w && hh) expected += hh * (bytes_for(w, bits) + 1);
  }
  if (z.size() < 2) return *why = "empty stream", false;
  // the announced window must cover the whole stream
  size_t window = size_t(1) << ((z[0] >> 4) + 8);
  if (window < expected && window < 32768) return *why = "zlib window smaller than the data", false;
  // The spare byte reveals a stream that holds more than expected, which would otherwise just fill
  // the buffer.
  std::vector<uint8_t> raw(expected + 1);
  z_stream_rec s;
  std::memset(&s, 0, sizeof s);
  if (inflateInit_(&s, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return *why = "inflateInit", false;
  s.in_ptr = z.data();
  s.in_left = static_cast<uint32_t>(z.size());
  s.out_ptr = raw.data();
  s.out_left = static_cast<uint32_t>(raw.size());
  // One call has to finish the stream, since all input and all output space are supplied at once.
  int ret = inflate(&s, FLUSH_FINISH);
  size_t produced = raw.size() - s.out_left;
  inflateEnd(&s);
  if (ret != STATUS_STREAM_END) return *why = "inflate result " + std::to_string(ret), false;
  if (produced != expected) return *why = "decompressed size", false;
  img.pixels.assign(img.row_bytes() * img.height, 0);
  size_t at = 0;
  for (int p = 0; p < (img.interlace ? 7 : 1); ++p) {
    uint32_t w = img.interlace ? (img.width + pass_inc[p] - 1 - pass_start[p]) / pass_inc[p] : img.width;
    uint32_t hh = img.interlace ? (img.height + pass_yinc[p] - 1 - pass_ystart[p]) / pass_yinc[p] : img.height;
    if (!w || !hh) continue;
    size_t n = bytes_for(w, bits);
    // Each pass is filtered like an image of its own, so its first row has zeros above it.
    std::vector<uint8_t> prev(n, 0);
    for (uint32_t y = 0; y < hh; ++y) {
      uint8_t *row = &raw[at];
      if (!unfilter(row, prev.data(), n, bpp)) return *why = "filter type", false;
      std::memcpy(prev.data(), row + 1, n);
      // Pass 3 steps by 4 both ways from column 2 and row 0, so its pixel (1, 1) goes to column 6,
      // row 4.
      uint32_t iy = img.interlace ? pass_ystart[p] + y * pass_yinc[p] : y;
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t ix = img.interlace ? pass_start[p] + x * pass_inc[p] : x;
        set_pixel_bits(&img.pixels[iy * img.row_bytes()], ix, bits, row + 1, x);
      }
      at += n + 1;
    }
  }
  *out = img;
  return true;
}

png_voidp counting_malloc(png_structp png_ptr, png_uint_32 size) {
  auto *stats = static_cast<AllocStats *>(png_get_mem_ptr(png_ptr));
  ++stats->calls;
  // fail_at counts from 1 and 0 turns it off. The refused request is included in calls but not in
  // live, as there is nothing to free.
  if (stats->fail_at && stats->calls == stats->fail_at) return nullptr;
  ++stats->live;
  stats->bytes += size;
  return std::malloc(size);
}

void counting_free(png_structp png_ptr, png_voidp ptr) {
  auto *stats = static_cast<AllocStats *>(png_get_mem_ptr(png_ptr));
  // Freeing null is allowed and must not lower the count, or the balance would hide a leak.
  if (ptr) --stats->live;
  std::free(ptr);
}

// Needs a Log as the error pointer, not the IoState used by on_error, and a setjmp already made by
// the caller.
void log_error(png_structp png, png_const_charp message) {
  static_cast<Log *>(png_get_error_ptr(png))->error = message ? message : "(null)";
  longjmp(png_jmpbuf(png), 1);
}

void log_warning(png_structp png, png_const_charp message) {
  static_cast<Log *>(png_get_error_ptr(png))->warnings.push_back(message ? message : "(null)");
}

}  // namespace nitest
