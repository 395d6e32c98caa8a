// Replays a forged canvas_path_t: the input's first bytes give the record's status and element count (which
// may disagree with the data), the rest is its data elements as raw 16-byte units. Appending must refuse
// what is malformed with the documented status and draw the rest; copies of the result come back whole.
#include <cstdint>
#include <cstring>
#include <vector>

#include "canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t units = (size - 2) / sizeof(canvas_path_data_t);
  std::vector<canvas_path_data_t> elements(units);
  if (units > 0) std::memcpy(elements.data(), data + 2, units * sizeof(canvas_path_data_t));
  canvas_path_t path;
  const int status = data[0] % 40;  // beyond 31 as well: unknown statuses
  std::memcpy(&path.status, &status, sizeof status);
  path.data = (data[1] & 0x80) != 0 ? nullptr : elements.data();
  path.num_data = static_cast<int>(units) - (data[1] & 3);  // may claim fewer elements than are there, or -3

  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_A8, 16, 16);
  canvas_context_t *cr = canvas_create(surface);
  canvas_append_path(cr, &path);
  canvas_path_t *copy = canvas_copy_path(cr);
  canvas_path_t *flat = canvas_copy_path_flat(cr);
  canvas_fill_preserve(cr);
  canvas_stroke(cr);
  canvas_new_path(cr);
  canvas_append_path(cr, copy);
  canvas_append_path(cr, flat);
  canvas_path_destroy(copy);
  canvas_path_destroy(flat);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  return 0;
}
