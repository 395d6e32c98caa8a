// Fuzzer-chosen drawing (document_commands.h) on a PDF surface, written into memory. The run must end
// without a fault or a leak; a document that succeeded must be framed as a PDF file, from its header to its
// end-of-file marker.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas.h"
#include "canvas_pdf.h"
#include "document_commands.h"

namespace {

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  document_fuzz::reader in{data, size};
  document_fuzz::set_size = canvas_pdf_surface_set_size;
  std::string bytes;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(keep, &bytes, in.byte() % 80 + 1, in.byte() % 80 + 1);
  canvas_surface_set_fallback_resolution(pdf, 36, 36);
  canvas_font_face_t *face = document_fuzz::bar_font();
  canvas_context_t *cr = canvas_create(pdf);
  for (int n = 0; in.more() && n < 200; n++) document_fuzz::one_command(cr, pdf, in, face, 0);
  canvas_destroy(cr);
  canvas_font_face_destroy(face);
  canvas_surface_finish(pdf);
  const canvas_status_t status = canvas_surface_status(pdf);
  canvas_surface_destroy(pdf);
  if (status == CANVAS_STATUS_SUCCESS && (bytes.compare(0, 9, "%PDF-1.4\n") != 0 || bytes.size() < 6 ||
                                          bytes.compare(bytes.size() - 6, 6, "%%EOF\n") != 0))
    std::abort();
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_STATUS_NO_MEMORY && status != CANVAS_STATUS_INVALID_MATRIX)
    std::abort();
  return 0;
}
