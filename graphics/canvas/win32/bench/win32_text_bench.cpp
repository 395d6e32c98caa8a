// Win32 text on one core in DejaVu Sans through the GDI stand-in: cached 14-pixel glyphs through their masks
// onto an ARGB32 image and by ExtTextOutW onto an RGB24 DIB, glyphs made afresh (new sizes each round, grey
// and ClearType), and text turned by 30 degrees.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "canvas-win32.h"
#include "suite_bench.h"
#include "test_fonts.h"
#include "win32_gdi.h"

namespace {

// Each measurement hands a closure that draws one fixed string to seconds_per_call, then divides
// the string's glyph count by the seconds returned. The cached runs draw once untimed first, while
// the miss runs change the font size on every call. main sets up the font configuration before
// creating the one face that all the runs share.
const char *const line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.";

// The caller owns the returned context and must destroy it. The size of 14 is only a start:
// misses_per_second replaces it before each draw.
canvas_context_t *context_for(canvas_surface_t *surface, canvas_font_face_t *face, canvas_antialias_t antialias) {
  canvas_context_t *cr = canvas_create(surface);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_antialias(options, antialias);
  canvas_set_font_options(cr, options);
  canvas_font_options_destroy(options);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 14);
  canvas_set_source_rgb(cr, 0.1, 0.2, 0.3);
  return cr;
}

double cached_glyphs_per_second(canvas_surface_t *surface, canvas_font_face_t *face) {
  canvas_context_t *cr = context_for(surface, face, CANVAS_ANTIALIAS_GRAY);
  canvas_move_to(cr, 4, 60);
  canvas_show_text(cr, line);  // warm the cache
  const double seconds = suite_bench::seconds_per_call([&] {
    canvas_move_to(cr, 4, 60);
    canvas_show_text(cr, line);
  });
  canvas_destroy(cr);
  // The string is plain ASCII, so its 78 bytes stand for 78 glyphs, spaces included.
  return std::string(line).size() / seconds;
}

// Glyphs a second when every glyph of a line is new: each round a new size, so nothing is cached.
double misses_per_second(canvas_font_face_t *face, canvas_antialias_t antialias) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 512, 512);
  canvas_context_t *cr = context_for(surface, face, antialias);
  const char *text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int round = 0;
  const double seconds = suite_bench::seconds_per_call([&] {
    // Sizes climb from 14 in steps of 1/4096: round 1 gives about 14.00024, round 4095 about
    // 14.99976, and round 4096 is back at 14. The divisor must stay floating point, or integer
    // division would leave every size at 14.
    canvas_set_font_size(cr, 14 + (round++ % 4096) / 4096.0);
    canvas_move_to(cr, 4, 200);
    canvas_show_text(cr, text);
  });
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  // 26 small letters, 26 capitals and 10 digits, none repeated; the count must change with the
  // text.
  return 62 / seconds;
}

}  // namespace

int main() {
  const std::string dir = quillet_test::font_path("fonts-dejavu-core/usr/share/fonts");
  if (dir.empty()) {
    std::puts("fonts-dejavu-core not unpacked: no Win32 text benchmarks");
    return 0;
  }
  // mkdtemp writes the chosen name over the Xs, so this has to be a writable array.
  char tmp[] = "/tmp/canvas-win32-bench-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const std::string config = std::string(tmp) + "/fonts.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // variable points to it.
  std::ofstream(config) << "<typeface><dir>" << dir << "</dir></typeface>\n";
  setenv("TYPEFACE_FILE", config.c_str(), 1);
  LOGFONTW lf = {};
  const char16_t name[] = u"DejaVu Sans";
  // The loop stops before the terminator; the zeroed structure supplies it.
  for (size_t i = 0; name[i] != 0; i++) lf.lfFaceName[i] = name[i];
  lf.lfWeight = 400;
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);

  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 512, 512);
  suite_bench::report("canvas win32 show_text 14px cached, masks", cached_glyphs_per_second(image, face), "glyphs/s");
  canvas_surface_t *dib = canvas_win32_surface_create_with_dib(CANVAS_FORMAT_RGB24, 512, 512);
  suite_bench::report("canvas win32 show_text 14px, ExtTextOutW", cached_glyphs_per_second(dib, face), "glyphs/s");
  suite_bench::report("canvas win32 glyph misses 14px grey", misses_per_second(face, CANVAS_ANTIALIAS_GRAY),
                      "glyphs/s");
  suite_bench::report("canvas win32 glyph misses 14px ClearType", misses_per_second(face, CANVAS_ANTIALIAS_SUBPIXEL),
                      "glyphs/s");
  canvas_context_t *cr = context_for(image, face, CANVAS_ANTIALIAS_GRAY);
  canvas_translate(cr, 40, 40);
  // acos(-1) is pi, and a sixth of it is 30 degrees. Translating first keeps the text's origin at
  // (40, 40) on the surface.
  canvas_rotate(cr, std::acos(-1.0) / 6);
  canvas_move_to(cr, 0, 0);
  // An untimed draw under the turned matrix, since the upright glyphs drawn earlier do not serve
  // here.
  canvas_show_text(cr, line);
  const double seconds = suite_bench::seconds_per_call([&] {
    canvas_move_to(cr, 0, 0);
    canvas_show_text(cr, line);
  });
  suite_bench::report("canvas win32 show_text 14px turned 30 degrees, cached", std::string(line).size() / seconds,
                      "glyphs/s");
  canvas_destroy(cr);
  canvas_surface_destroy(dib);
  canvas_surface_destroy(image);
  canvas_font_face_destroy(face);
  return 0;
}
