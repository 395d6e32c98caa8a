// Compression parameters drawn from the input (image size, sampling factors, a scan script, restarts,
// methods, quality, smoothing, scaling) on a generated image; the output must decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "brisa.h"
#include "fuzz_support.h"

using namespace brisa_fuzz;

namespace {

// Turns the input into compression settings, encodes a computed image with them and reads the
// result back as coefficients. Bytes hands out one input byte at a time and gives 0 once they are
// used up, so a short input still yields a full set of parameters. Meaning depends on the order of
// the next calls, so adding or moving one changes what a saved input tests. An error while
// compressing just ends the run; once stage is 1, an error aborts.
struct Bytes {
  const uint8_t *p;
  size_t n, i;
  int next() { return i < n ? p[i++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in{data, size, 0};
  Guard *guard = new Guard;
  jpeg_compress *c = new jpeg_compress;
  jpeg_decompress *d = new jpeg_decompress;
  Output *dest = new Output{};
  jpeg_source_mgr *src = new jpeg_source_mgr;
  jpeg_scan_entry *script = new jpeg_scan_entry[16];
  dest->capacity = 4096;
  dest->data = (JOCTET *)malloc(dest->capacity);
  JSAMPLE *volatile row = nullptr;  // set after setjmp, read after a jump
  c->err = d->err = guard_errors(guard);
  // The destroy calls skip an object whose mem is null. This matters when the first create call
  // jumps out and the second object was never set up.
  c->mem = d->mem = nullptr;
  volatile int stage = 0;
  if (setjmp(guard->jump) == 0) {
    jpeg_create_compress(c);
    jpeg_create_decompress(d);
    // One byte gives the low eight bits and the lowest bit of another gives the ninth, so each
    // side is 1 to 512.
    c->image_width = 1 + (unsigned)(in.next() | (in.next() & 1) << 8);
    c->image_height = 1 + (unsigned)(in.next() | (in.next() & 1) << 8);
    static const int spaces[] = {JCS_GRAYSCALE, JCS_RGB, JCS_YCbCr, JCS_CMYK, JCS_YCCK, JCS_UNKNOWN};
    // Component counts match the entries of spaces by position, so both tables must change
    // together.
    static const int comps[] = {1, 3, 3, 4, 4, 2};
    int sp = in.next() % 6;
    c->in_color_space = spaces[sp];
    c->input_components = comps[sp];
    jpeg_set_defaults(c);
    if (in.next() & 1) jpeg_set_colorspace(c, spaces[in.next() % 6]);
    for (int ci = 0; ci < c->num_components; ci++) {
      int f = in.next();
      if (f & 0x80) {
        // Both factors come out as 1 to 4. For f = 0x86, h is 1 + 2 = 3 and v is 1 + 1 = 2.
        c->comp_info[ci].h_samp_factor = 1 + (f & 3);
        c->comp_info[ci].v_samp_factor = 1 + ((f >> 2) & 3);
      }
    }
    // Each bit of this byte switches one setting, and several settings draw a further byte only
    // when their bit is set, which shifts the meaning of the bytes after it.
    int flags = in.next();
    jpeg_set_quality(c, in.next() % 101, flags & 1);
    c->optimize_coding = (flags >> 1) & 1;
    c->arith_code = (flags >> 2) & 1;
    c->dct_method = in.next() % 3;
    c->smoothing_factor = (flags & 8) ? in.next() % 101 : 0;
    c->fancy_downsampling = (flags >> 4) & 1;
    // Small intervals, or (top bit set) large ones on both sides of the 16 bits a DRI segment holds.
    unsigned interval = (unsigned)in.next();
    // 0x05 gives 5, 0xBF gives 63 << 10 = 64512, which still fits 16 bits, and 0xC0 gives 65536,
    // which does not.
    c->restart_interval = (flags & 32) ? (interval & 0x80 ? (interval & 0x7F) << 10 : interval) : 0;
    c->restart_in_rows = (flags & 64) ? in.next() % 4 : 0;
    c->scale_num = 1 + in.next() % 16;
    c->scale_denom = 8;
    if (flags & 128) {
      int nscans = 1 + in.next() % 16;
      for (int s = 0; s < nscans; s++) {
        // The values are not made consistent: Ss may exceed Se, and a component index may reach 4.
        // The number of scans is at most 16, the size of the script array.
        script[s].comps_in_scan = 1 + in.next() % 4;
        for (int k = 0; k < 4; k++) script[s].component_index[k] = in.next() % 5;
        script[s].Ss = in.next() % 64;
        script[s].Se = in.next() % 64;
        script[s].Ah = in.next() % 12;
        script[s].Al = in.next() % 12;
      }
      c->scan_script = script;
      c->num_scans = nscans;
    } else if (in.next() & 1) {
      jpeg_simple_progression(c);
    }
    use_output(c, dest);
    jpeg_start_compress(c, 1);
    // If starting the compression fails, row is still null and the delete at the end does nothing.
    row = new JSAMPLE[(size_t)c->image_width * c->input_components];
    JSAMPROW rows[1] = {row};
    while (c->next_scanline < c->image_height) {
      for (size_t i = 0; i < (size_t)c->image_width * c->input_components; i++)
        row[i] = (JSAMPLE)(i * 7 + c->next_scanline * 3 + (i % 5) * 40);
      jpeg_write_scanlines(c, rows, 1);
    }
    jpeg_finish_compress(c);
    // What was written must decode.
    stage = 1;
    use_memory_source(d, src, dest->data, dest->size);
    jpeg_read_header(d, 1);
    jpeg_read_coefficients(d);
    jpeg_finish_decompress(d);
  } else if (stage == 1) {
    abort();
  }
  jpeg_destroy_compress(c);
  jpeg_destroy_decompress(d);
  // The buffer may have moved while growing. The current pointer is kept in dest, so this frees
  // the right block after a jump too.
  free(dest->data);
  delete[] row;
  delete[] script;
  delete src;
  delete dest;
  delete c;
  delete d;
  delete guard;
  return 0;
}
