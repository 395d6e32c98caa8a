// Reads the input as a PNG stream into an image surface and writes what it got back out. A damaged file
// must end in CANVAS_STATUS_READ_ERROR (or no-memory for a refused size), never a crash, hang or leak.
#include <cstdint>
#include <cstring>

#include "canvas.h"

namespace {

struct source {
  const uint8_t *data;
  size_t size, at;
};

canvas_status_t take(void *closure, unsigned char *data, unsigned int length) {
  auto *in = static_cast<source *>(closure);
  if (length > in->size - in->at) return CANVAS_STATUS_READ_ERROR;
  std::memcpy(data, in->data + in->at, length);
  in->at += length;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t discard(void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_SUCCESS; }

// The header's declared size, so that the fuzzer spends its time on damage rather than on huge images.
bool small_enough(const uint8_t *data, size_t size) {
  if (size < 24) return true;
  auto be32 = [](const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; };
  return uint64_t{be32(data + 16)} * be32(data + 20) <= (1u << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!small_enough(data, size)) return 0;
  source in{data, size, 0};
  canvas_surface_t *surface = canvas_image_surface_create_from_png_stream(take, &in);
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_STATUS_READ_ERROR && status != CANVAS_STATUS_NO_MEMORY)
    __builtin_trap();
  if (status == CANVAS_STATUS_SUCCESS && canvas_surface_write_to_png_stream(surface, discard, nullptr) != 0)
    __builtin_trap();
  canvas_surface_destroy(surface);
  return 0;
}
