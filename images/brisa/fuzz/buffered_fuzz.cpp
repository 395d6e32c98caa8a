// Buffered-image decoding through a source that suspends whenever its window is used up and is fed a
// few bytes at a time, one output pass per scan.
#include <cstddef>
#include <cstdint>

#include "brisa.h"
#include "fuzz_support.h"

using namespace brisa_fuzz;

namespace {

// Decodes in buffered-image mode while the input arrives in pieces of 1 to 61 bytes, so that the
// decoder can suspend at many different points. The field end counts the input bytes released so
// far: feed moves it forward and widens the decoder's window, skip can move it past bytes the
// decoder never sees, and fill refuses until it reaches size, then serves an EOI marker. The
// target wraps suspendable calls in retry, which feeds and calls again. pub has to stay the first
// member, because cinfo->src is cast back to Source.
struct Source {
  jpeg_source_mgr pub;
  const uint8_t *data;
  size_t size, end;
  bool at_eof;
};
// Returning 0 tells the decoder to suspend, and the window is left untouched so that its unread
// bytes are still there at the next call. Once at_eof is set the window points at the static
// marker, no longer into data.
int fill(j_decompress_ptr cinfo) {
  Source *s = reinterpret_cast<Source *>(cinfo->src);
  if (s->end < s->size) return 0;
  static const JOCTET eoi[2] = {0xFF, 0xD9};
  s->pub.next_input_byte = eoi;
  s->pub.bytes_in_buffer = 2;
  s->at_eof = true;
  return 1;
}
void feed(Source *s) {
  if (s->at_eof || s->end >= s->size) return;
  // The piece size follows from the position, so a given input always splits the same way: 1, 2,
  // 4, 8, 16, 32, then 1 + 63 % 61 = 3 bytes if nothing is skipped.
  size_t n = 1 + s->end % 61;
  if (n > s->size - s->end) n = s->size - s->end;
  // A window with unread bytes ends exactly at data + end, so adding to its length is enough. An
  // empty one may point elsewhere and is set again.
  if (s->pub.bytes_in_buffer == 0) s->pub.next_input_byte = s->data + s->end;
  s->pub.bytes_in_buffer += n;
  s->end += n;
}
void skip(j_decompress_ptr cinfo, int32_t n) {
  Source *s = reinterpret_cast<Source *>(cinfo->src);
  while (n > 0) {
    if (s->pub.bytes_in_buffer == 0) {
      // With the window empty, unreleased bytes are dropped by moving end. Skipping 100 with 10 in
      // the window and 30 unreleased takes those 40 first, then the last 60 from 30 fills of the
      // two-byte marker.
      if (s->end < s->size) {
        size_t k = (size_t)n < s->size - s->end ? (size_t)n : s->size - s->end;
        s->end += k;
        n -= (int32_t)k;
        s->pub.next_input_byte = s->data + s->end;
        continue;
      }
      fill(cinfo);
    }
    size_t k = (size_t)n < s->pub.bytes_in_buffer ? (size_t)n : s->pub.bytes_in_buffer;
    s->pub.next_input_byte += k;
    s->pub.bytes_in_buffer -= k;
    n -= (int32_t)k;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Guard *guard = new Guard;
  jpeg_decompress *cinfo = new jpeg_decompress;
  Source *src = new Source{};
  JSAMPLE *volatile row = nullptr;  // set after setjmp, read after a jump
  cinfo->err = guard_errors(guard);
  if (setjmp(guard->jump) == 0) {
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMemoryCap;
    src->pub.init_source = source_init;
    src->pub.fill_input_buffer = fill;
    src->pub.skip_input_data = skip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = source_term;
    src->data = data;
    src->size = size;
    cinfo->src = &src->pub;
    // Bounded loops: a suspended call is retried only while input can still arrive.
    auto retry = [&](auto call) {
      // Until the end marker is served, a failed call releases more input or, with all of it
      // released, lets the next fill serve the marker. After that a call that keeps failing is
      // given up, so the loop ends.
      for (int guard_count = 0; !call(); guard_count++) {
        if (src->at_eof && guard_count > 4) return false;
        feed(src);
      }
      return true;
    };
    if (retry([&] { return jpeg_read_header(cinfo, 1) != JPEG_SUSPENDED; }) &&
        (uint64_t)cinfo->image_width * cinfo->image_height <= 1000000) {
      cinfo->buffered_image = 1;
      cinfo->quantize_colors = size % 5 == 0;
      cinfo->enable_1pass_quant = 1;
      cinfo->enable_2pass_quant = size % 10 == 0;
      if (retry([&] { return jpeg_start_decompress(cinfo) != 0; })) {
        row = new JSAMPLE[(size_t)cinfo->output_width * cinfo->output_components + 16];
        JSAMPROW rows[1] = {row};
        // A pass shows the scan that input has reached by then. The limit of 64 bounds the work on
        // files with very many scans.
        for (int pass = 0; pass < 64 && !jpeg_input_complete(cinfo); pass++) {
          if (jpeg_consume_input(cinfo) == JPEG_SUSPENDED) feed(src);
          if (!retry([&] { return jpeg_start_output(cinfo, cinfo->input_scan_number) != 0; })) break;
          while (cinfo->output_scanline < cinfo->output_height) {
            if (jpeg_read_scanlines(cinfo, rows, 1) == 0) {
              // Feeding does nothing after the end marker, so without this exit a pass that yields
              // no row would loop forever.
              if (src->at_eof) break;
              feed(src);
            }
          }
          if (!retry([&] { return jpeg_finish_output(cinfo) != 0; })) break;
        }
        retry([&] { return jpeg_finish_decompress(cinfo) != 0; });
      }
    }
  }
  jpeg_destroy_decompress(cinfo);
  delete[] row;
  delete src;
  delete cinfo;
  delete guard;
  return 0;
}
