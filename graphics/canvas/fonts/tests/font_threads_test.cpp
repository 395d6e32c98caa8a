// Threads drawing and measuring text in many fonts and sizes at once: the map, the holdovers, glyph caches,
// engine faces closed under other threads and the stroke font. Each thread's pictures equal a lone run's.
#include <atomic>
#include <thread>
#include <vector>

#include "gy_private.h"
#include "support/font_fixtures.h"

using namespace canvas_font_test;

namespace {

// One typeface configuration and one set of canvas caches serve the tests of the whole binary, so
// a test can meet fonts that an earlier one left in the map.
struct Environment : ::testing::Environment {
  void SetUp() override { use_typeface_config(test_font_config()); }
  void TearDown() override { canvas_debug_reset_static_data(); }
};
// googletest takes ownership of the object and deletes it. The variable is there so that
// registration happens during static initialisation, before the tests start.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// draw() has the count 7 written into both its loop and its modulus, so a name added here is not
// drawn until both change.
const char *const families[] = {"DejaVu Sans",      "DejaVu Serif",    "DejaVu Sans Mono", "Liberation Sans",
                                "Liberation Serif", "Liberation Mono", "Nothing At All"};

// Text in every family at a few sizes; the image's bytes summed up.
uint64_t draw(int seed) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 160, 120);
  canvas_context_t *cr = canvas_create(surface);
  // Six rounds pair each slant 0 to 2 with each weight 0 and 1 once: (0,0), (1,1), (2,0), (0,1),
  // (1,0), (2,1).
  for (int round = 0; round < 6; round++) {
    for (int f = 0; f < 7; f++) {
      // The seed rotates the families, so that threads ask for different ones at the same moment:
      // with seed 1 the first row uses families[1] and the last wraps round to families[0].
      canvas_select_font_face(cr, families[(f + seed) % 7], static_cast<canvas_font_slant_t>(round % 3),
                              static_cast<canvas_font_weight_t>(round % 2));
      canvas_set_font_size(cr, 8 + 3 * ((round + f) % 5));
      canvas_move_to(cr, 2 + f, 15 + 15 * f);
      canvas_show_text(cr, "Quick wafting zephyrs 0123");
      canvas_text_extents_t extents;
      canvas_text_extents(cr, "vex", &extents);
    }
  }
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  uint64_t sum = 0;
  const unsigned char *data = canvas_image_surface_get_data(surface);
  // The order of the bytes counts, not just their values: 1, 2 sums to 33 and 2, 1 to 63. The sum
  // wraps modulo 2^64, and the 120 must stay equal to the image's height.
  for (int i = 0; i < 120 * canvas_image_surface_get_stride(surface); i++) sum = sum * 31 + data[i];
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  return sum;
}

TEST(FontThreads, TextInManyFontsDrawsAsAlone) {
  if (font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  constexpr int threads = 4;
  std::vector<uint64_t> alone(threads), together(threads);
  for (int t = 0; t < threads; t++) alone[t] = draw(t);
  std::vector<std::thread> pool;
  // t is captured by value because the loop goes on changing it. Each thread writes its own
  // element of together, so no lock is needed, and the joins make the sums visible to the
  // comparison.
  for (int t = 0; t < threads; t++) pool.emplace_back([&, t] { together[t] = draw(t); });
  for (auto &thread : pool) thread.join();
  EXPECT_EQ(alone, together);
  EXPECT_LE(_canvas_gy_open_face_count(), CANVAS_GY_MAX_OPEN_FACES);
}

TEST(FontThreads, OneKeyFromManyThreadsIsOneFont) {
  canvas_font_face_t *face = canvas_toy_font_face_create("Liberation Sans", CANVAS_FONT_SLANT_NORMAL,
                                                         CANVAS_FONT_WEIGHT_NORMAL);
  canvas_font_options_t *options = canvas_font_options_create();
  std::vector<canvas_scaled_font_t *> got(8);
  std::vector<std::thread> pool;
  for (int t = 0; t < 8; t++)
    pool.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) canvas_scaled_font_destroy(scaled(face, 13, options));
      // This reference outlives the thread, so all eight are held at once and equal pointers mean
      // one shared font, not memory used a second time.
      got[t] = scaled(face, 13, options);
    });
  for (auto &thread : pool) thread.join();
  for (canvas_scaled_font_t *font : got) {
    EXPECT_EQ(font, got[0]);
    canvas_scaled_font_destroy(font);
  }
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(FontThreads, ThreadsGiveTheirFontsBackWhenTheyEnd) {
  canvas_font_face_t *face = canvas_toy_font_face_create("DejaVu Sans", CANVAS_FONT_SLANT_NORMAL,
                                                         CANVAS_FONT_WEIGHT_NORMAL);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *font = scaled(face, 11, options);
  const unsigned before = canvas_scaled_font_get_reference_count(font);
  EXPECT_EQ(before, 2u);  // ours and the map's most recent one
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; t++)
    pool.emplace_back([&] {
      for (int i = 0; i < 500; i++) {
        canvas_scaled_font_t *again = scaled(face, 11, options);
        EXPECT_EQ(again, font);
        // The thread's own references on the font are not the caller's.
        EXPECT_GE(canvas_scaled_font_get_reference_count(again), before + 1);
        canvas_scaled_font_destroy(again);
      }
    });
  for (auto &thread : pool) thread.join();
  // Back to 2 after the joins: a reference that a thread took for itself and kept past its end
  // would leave the count higher.
  EXPECT_EQ(canvas_scaled_font_get_reference_count(font), before);
  canvas_scaled_font_destroy(font);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

// Atomic because the callback may run on any drawing thread. The counts start at zero and are not
// reset, so the check for exactly 1 holds only while a single test uses user_glyph.
std::atomic<int> user_renders[64];

canvas_status_t user_glyph(canvas_scaled_font_t *, unsigned long index, canvas_context_t *cr,
                           canvas_text_extents_t *extents) {
  user_renders[index % 64]++;
  canvas_set_line_width(cr, 0.1);
  canvas_move_to(cr, 0.1, 0);
  // The slant depends on the index, from upright for 0 to 0.63 across for 63, so glyphs mixed up
  // between threads change the picture.
  canvas_line_to(cr, 0.1 + 0.01 * (index % 64), -0.7);
  canvas_stroke(cr);
  extents->x_advance = 0.7;
  return CANVAS_STATUS_SUCCESS;
}

// One user font drawn from many threads: each glyph is recorded once, and every picture equals a lone run's.
TEST(FontThreads, AUserFontDrawsEachGlyphOnceAcrossThreads) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(face, user_glyph);
  auto picture = [face] {
    canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_A8, 400, 40);
    canvas_context_t *cr = canvas_create(surface);
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 20);
    canvas_glyph_t glyphs[64];
    // Glyphs stand 6 pixels apart, so the last starts at 2 + 6 * 63 = 380 on the 400 pixel wide
    // image.
    for (int i = 0; i < 64; i++) glyphs[i] = {static_cast<unsigned long>(i), 2 + 6.0 * i, 30};
    canvas_show_glyphs(cr, glyphs, 64);
    canvas_glyph_path(cr, glyphs, 64);
    canvas_fill(cr);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    uint64_t sum = 0;
    const unsigned char *data = canvas_image_surface_get_data(surface);
    for (int i = 0; i < 40 * canvas_image_surface_get_stride(surface); i++) sum = sum * 31 + data[i];
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
    return sum;
  };
  std::vector<uint64_t> together(4);
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; t++) pool.emplace_back([&, t] { together[t] = picture(); });
  for (auto &thread : pool) thread.join();
  // The lone run comes after the threads. Run first, it would record all the glyphs and leave the
  // threads nothing to race for.
  const uint64_t alone = picture();
  for (uint64_t sum : together) EXPECT_EQ(sum, alone);
  for (int i = 0; i < 64; i++) EXPECT_EQ(user_renders[i].load(), 1) << i;
  canvas_font_face_destroy(face);
}

}  // namespace
