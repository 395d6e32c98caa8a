// A font file through the Win32 font back end over the GDI stand-in, added from memory and found by its
// family name. The first byte picks antialiasing, hint style and hint metrics, the second the size and a
// turn; the rest is the font. Every glyph (up to 64) is measured, outlined and drawn through masks and by
// ExtTextOutW; damaged fonts give errors or empty glyphs, never a crash, hang or leak.
#include <cstdint>
#include <vector>

#include "canvas-gy.h"
#include "canvas-win32.h"
#include "win32_gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  std::vector<uint8_t> font(data + 2, data + size);
  DWORD count = 0;
  HANDLE added = AddFontMemResourceEx(font.data(), static_cast<DWORD>(font.size()), nullptr, &count);
  if (added == nullptr) return 0;
  // The family to ask GDI for: the file's own name.
  GY_Library *library;
  GY_Face *face = nullptr;
  LOGFONTW lf = {};
  lf.lfWeight = 400;
  bool named = false;
  if (GY_Init_Quillet(&library) == 0) {
    if (GY_New_Memory_Face(library, font.data(), static_cast<long>(font.size()), 0, &face) == 0) {
      const char *family = face->family_name;
      for (int i = 0; family != nullptr && family[i] != 0 && i < LF_FACESIZE - 1; i++)
        lf.lfFaceName[i] = static_cast<unsigned char>(family[i]);
      named = lf.lfFaceName[0] != 0;
      GY_Done_Face(face);
    }
    GY_Done_Quillet(library);
  }
  if (named) {
    canvas_font_face_t *win32 = canvas_win32_font_face_create_for_logfontw(&lf);
    canvas_font_options_t *options = canvas_font_options_create();
    canvas_font_options_set_antialias(options, static_cast<canvas_antialias_t>(data[0] & 3));
    canvas_font_options_set_hint_style(options, static_cast<canvas_hint_style_t>((data[0] >> 2) % 5));
    canvas_font_options_set_hint_metrics(options, (data[0] & 0x80) ? CANVAS_HINT_METRICS_ON : CANVAS_HINT_METRICS_OFF);
    canvas_surface_t *targets[] = {canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 64, 64),
                                   canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, 64, 64)};
    for (canvas_surface_t *target : targets) {
      canvas_context_t *cr = canvas_create(target);
      canvas_set_font_face(cr, win32);
      canvas_set_font_size(cr, 1 + data[1] % 48);
      canvas_set_font_options(cr, options);
      if (data[1] & 0x80) canvas_rotate(cr, 0.3);
      for (unsigned long i = 0; i < 64; i++) {
        canvas_glyph_t glyph = {i, 8, 40};
        canvas_text_extents_t extents;
        canvas_glyph_extents(cr, &glyph, 1, &extents);
        canvas_show_glyphs(cr, &glyph, 1);
        canvas_glyph_path(cr, &glyph, 1);
        canvas_new_path(cr);
      }
      canvas_show_text(cr, "Ab\xc3\xa9 z\xf0\x9d\x90\x80");
      canvas_destroy(cr);
      canvas_surface_destroy(target);
    }
    canvas_font_options_destroy(options);
    canvas_font_face_destroy(win32);
  }
  canvas_debug_reset_static_data();
  RemoveFontMemResourceEx(added);
  return 0;
}
