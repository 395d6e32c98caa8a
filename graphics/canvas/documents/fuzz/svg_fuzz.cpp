// Fuzzer-chosen drawing (document_commands.h) on an SVG surface of either version, written into memory; the
// page-size command changes the version instead, which SVG has no call for. The run must end without a fault
// or a leak; a document that succeeded must be framed as an SVG file, from its XML declaration to the end of
// its root element.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas.h"
#include "canvas_svg.h"
#include "document_commands.h"

namespace {

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

void change_version(canvas_surface_t *surface, double width, double) {
  canvas_svg_surface_restrict_to_version(surface,
                                         static_cast<int>(width) % 2 ? CANVAS_SVG_VERSION_1_2 : CANVAS_SVG_VERSION_1_1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  document_fuzz::reader in{data, size};
  document_fuzz::set_size = change_version;
  std::string bytes;
  canvas_surface_t *svg = canvas_svg_surface_create_for_stream(keep, &bytes, in.byte() % 80 + 1, in.byte() % 80 + 1);
  canvas_surface_set_fallback_resolution(svg, 36, 36);
  canvas_svg_surface_restrict_to_version(svg, in.byte() % 2 ? CANVAS_SVG_VERSION_1_2 : CANVAS_SVG_VERSION_1_1);
  canvas_font_face_t *face = document_fuzz::bar_font();
  canvas_context_t *cr = canvas_create(svg);
  for (int n = 0; in.more() && n < 200; n++) document_fuzz::one_command(cr, svg, in, face, 0);
  canvas_destroy(cr);
  canvas_font_face_destroy(face);
  canvas_surface_finish(svg);
  const canvas_status_t status = canvas_surface_status(svg);
  canvas_surface_destroy(svg);
  static const char head[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ";
  static const char tail[] = "</svg>\n";
  if (status == CANVAS_STATUS_SUCCESS &&
      (bytes.compare(0, sizeof head - 1, head) != 0 || bytes.size() < sizeof tail - 1 ||
       bytes.compare(bytes.size() - (sizeof tail - 1), sizeof tail - 1, tail) != 0))
    std::abort();
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_STATUS_NO_MEMORY && status != CANVAS_STATUS_INVALID_MATRIX)
    std::abort();
  return 0;
}
