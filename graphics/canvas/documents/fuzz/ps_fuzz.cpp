// Fuzzer-chosen drawing (document_commands.h) on a PostScript surface, written into memory through its
// temporary file. The run must end without a fault or a leak; a document that succeeded must be framed as a
// PostScript file, from its header line to its end-of-file comment.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas.h"
#include "canvas_ps.h"
#include "document_commands.h"

namespace {

canvas_status_t keep(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  document_fuzz::reader in{data, size};
  document_fuzz::set_size = canvas_ps_surface_set_size;
  std::string bytes;
  canvas_surface_t *ps = canvas_ps_surface_create_for_stream(keep, &bytes, in.byte() % 80 + 1, in.byte() % 80 + 1);
  canvas_surface_set_fallback_resolution(ps, 36, 36);
  canvas_ps_surface_set_eps(ps, in.byte() % 2);
  canvas_ps_surface_restrict_to_level(ps, static_cast<canvas_ps_level_t>(in.byte() % 3));
  // A comment of fuzzer bytes, which may well be refused.
  char comment[8] = {'%'};
  for (int i = 1; i < 7; i++) comment[i] = static_cast<char>(in.byte());
  canvas_ps_surface_dsc_comment(ps, comment);
  canvas_font_face_t *face = document_fuzz::bar_font();
  canvas_context_t *cr = canvas_create(ps);
  for (int n = 0; in.more() && n < 200; n++) document_fuzz::one_command(cr, ps, in, face, 0);
  canvas_destroy(cr);
  canvas_font_face_destroy(face);
  canvas_surface_finish(ps);
  const canvas_status_t status = canvas_surface_status(ps);
  canvas_surface_destroy(ps);
  if (status == CANVAS_STATUS_SUCCESS && (bytes.compare(0, 14, "%!PS-Adobe-3.0") != 0 || bytes.size() < 6 ||
                                          bytes.compare(bytes.size() - 6, 6, "%%EOF\n") != 0))
    std::abort();
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_STATUS_NO_MEMORY && status != CANVAS_STATUS_INVALID_MATRIX &&
      status != CANVAS_STATUS_INVALID_DSC_COMMENT)
    std::abort();
  return 0;
}
