// Text on one core onto a 512x512 ARGB32 image in DejaVu Sans: cached 14-pixel grey glyphs through
// canvas_show_glyphs and canvas_show_text, canvas_text_extents, glyphs loaded and rendered afresh (new sizes
// each round, grey and subpixel), glyphs of a user font drawn afresh by their callback, and
// canvas_scaled_font_create on an MRU hit from one and from 4 threads.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "canvas-gy.h"
#include "canvas.h"
#include "suite_bench.h"
#include "test_fonts.h"

namespace {

// Times text drawing and font lookup, and reports each figure as a rate: the work in one call
// divided by the seconds per call. The user font is measured first because it needs no font file;
// without DejaVu Sans the run ends there. The cached measurements share one context and its
// settings, while the miss measurements build their own context for each face and antialiasing
// mode. The last part calls the same font lookup from the main thread, then from four threads at
// once.
canvas_font_face_t *dejavu(const std::string &path) {
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path.c_str());
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  return face;
}

// The caller destroys the result. Hinting is off for both modes, and the subpixel order is set
// only where it is used.
canvas_font_options_t *options_for(canvas_antialias_t antialias) {
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_antialias(options, antialias);
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  if (antialias == CANVAS_ANTIALIAS_SUBPIXEL)
    canvas_font_options_set_subpixel_order(options, CANVAS_SUBPIXEL_ORDER_RGB);
  return options;
}

// Glyphs a second when every glyph of a line is new: each round a new size, so nothing is cached.
double misses_per_second(canvas_font_face_t *face, canvas_antialias_t antialias) {
  canvas_font_options_t *options = options_for(antialias);
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 512, 512);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_font_face(cr, face);
  canvas_set_font_options(cr, options);
  const char *text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Must match the text: 26 + 26 + 10 different characters, one glyph each.
  const int glyphs_per_round = 62;
  int round = 0;
  double seconds = suite_bench::seconds_per_call([&] {
    // Sizes run from 14 up to just under 15 in steps of 1/4096, so the second round is at about
    // 14.00024. They repeat after 4096 rounds, by which time the early fonts must have left the
    // cache for a round to count as a miss.
    canvas_set_font_size(cr, 14 + (round++ % 4096) / 4096.0);  // a new scaled font each time
    // canvas_show_text moves the current point past the text, so each round has to go back to the
    // start.
    canvas_move_to(cr, 4, 200);
    canvas_show_text(cr, text);
  });
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  canvas_font_options_destroy(options);
  return glyphs_per_round / seconds;
}

// A user font's glyph: a stroked bowl and stem and a filled dot, the ink measured by the font.
canvas_status_t draw_user_glyph(canvas_scaled_font_t *, unsigned long index, canvas_context_t *cr,
                                canvas_text_extents_t *extents) {
  // Lengths are in font units, where 1 is the font size: at 14 pixels this line is 0.08 * 14 =
  // 1.12 pixels wide.
  canvas_set_line_width(cr, 0.08);
  // The radius depends on the glyph index, from 0.2 to 0.263, so neighbouring characters get
  // different outlines. The move_to below starts a new subpath, and one stroke then draws bowl and
  // stem together.
  canvas_arc(cr, 0.3, -0.25, 0.2 + 0.001 * (index % 64), 0, 6.283);
  canvas_move_to(cr, 0.5, -0.7);
  canvas_line_to(cr, 0.5, 0);
  canvas_stroke(cr);
  canvas_rectangle(cr, 0.45, -0.9, 0.1, 0.1);
  canvas_fill(cr);
  extents->x_advance = 0.6;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

int main() {
  canvas_font_face_t *user = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(user, draw_user_glyph);
  suite_bench::report("canvas user font glyph misses 14px grey", misses_per_second(user, CANVAS_ANTIALIAS_GRAY),
                      "glyphs/s");
  canvas_font_face_destroy(user);

  const std::string path = quillet_test::font_path(quillet_test::kDejaVuSans);
  // A missing font is not a failure: the user-font figure is already out and the exit code stays
  // 0.
  if (path.empty()) {
    std::puts("fonts-dejavu-core not unpacked: no text benchmarks");
    return 0;
  }
  canvas_font_face_t *face = dejavu(path);
  canvas_font_options_t *grey = options_for(CANVAS_ANTIALIAS_GRAY);
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 512, 512);
  canvas_context_t *cr = canvas_create(surface);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 14);
  canvas_set_font_options(cr, grey);
  canvas_set_source_rgb(cr, 0.1, 0.2, 0.3);

  const std::string line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.";
  // A null array and a zero count leave the allocation to the conversion, so the glyphs are
  // released with canvas_glyph_free below. They carry their own positions and can be drawn again
  // and again without a move_to.
  canvas_glyph_t *glyphs = nullptr;
  int count = 0;
  canvas_scaled_font_text_to_glyphs(canvas_get_scaled_font(cr), 4, 30, line.c_str(), -1, &glyphs, &count, nullptr,
                                    nullptr, nullptr);
  canvas_show_glyphs(cr, glyphs, count);  // warm the cache
  suite_bench::report("canvas show_glyphs 14px cached",
                      count / suite_bench::seconds_per_call([&] { canvas_show_glyphs(cr, glyphs, count); }),
                      "glyphs/s");
  // The byte count stands for the glyph count, which holds because the line is plain ASCII with
  // one glyph for each character.
  suite_bench::report("canvas show_text 14px cached", line.size() / suite_bench::seconds_per_call([&] {
                                                        canvas_move_to(cr, 4, 60);
                                                        canvas_show_text(cr, line.c_str());
                                                      }),
                      "glyphs/s");
  canvas_text_extents_t extents;
  suite_bench::report("canvas text_extents", line.size() / suite_bench::seconds_per_call([&] {
                                               canvas_text_extents(cr, line.c_str(), &extents);
                                               suite_bench::keep(extents);
                                             }),
                      "chars/s");
  canvas_glyph_free(glyphs);

  suite_bench::report("canvas glyph misses 14px grey", misses_per_second(face, CANVAS_ANTIALIAS_GRAY), "glyphs/s");
  suite_bench::report("canvas glyph misses 14px subpixel", misses_per_second(face, CANVAS_ANTIALIAS_SUBPIXEL),
                      "glyphs/s");

  canvas_matrix_t font_matrix, ctm;
  canvas_matrix_init_scale(&font_matrix, 14, 14);
  canvas_matrix_init_identity(&ctm);
  // Face, matrices and options are the same on every call, so after the first one the font should
  // be found, not built. The lambda only reads what it captures, which lets the threads below
  // share it.
  auto hits = [&] {
    return 1 / suite_bench::seconds_per_call(
                   [&] { canvas_scaled_font_destroy(canvas_scaled_font_create(face, &font_matrix, &ctm, grey)); });
  };
  suite_bench::report("canvas scaled_font_create MRU hit", hits(), "creates/s");
  // Sized before the threads start: each writes only its own element, so no lock is needed, but
  // the vector must not be resized while they run.
  std::vector<double> rates(4);
  std::vector<std::thread> pool;
  // `t` is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < 4; t++) pool.emplace_back([&, t] { rates[t] = hits(); });
  // The rates may be read, and the face and options destroyed, only after every thread is done.
  for (auto &thread : pool) thread.join();
  // The figure is one thread's rate, not the sum: rates of 5, 4, 6 and 3 report 3.
  double slowest = rates[0];
  for (double r : rates) slowest = r < slowest ? r : slowest;
  suite_bench::report("canvas scaled_font_create MRU hit, 4 threads (slowest)", slowest, "creates/s");

  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  canvas_font_options_destroy(grey);
  canvas_font_face_destroy(face);
  return 0;
}
