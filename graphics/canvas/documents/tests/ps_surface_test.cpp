/*
 * Draws small scenes on a PostScript surface that streams into memory, then checks the text that
 * came out. A scene is a callback: draw runs it and finishes the surface, while sink_write gathers
 * the bytes. From there checked parses the document into a ps_summary of header, pages and tokens,
 * and document hands back the raw bytes for searching. Options such as EPS mode or a level limit
 * go in through a setup callback, which runs before the drawing context exists. Some tests also
 * change process-wide state (an environment variable, a file size limit, a signal handler, failing
 * allocations) and have to put it back for the tests after them.
 */
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "canvas.h"
#include "canvas_ps.h"
#include "support/document_fixtures.h"
#include "support/ps_reader.h"
#include "support/quillet_face.h"
#include "support/sfnt_tables.h"

namespace {

using canvas_test::ps_summary;

// Receives the surface's output. The writes field counts accepted calls only, so it stops growing
// once a failure begins.
struct sink {
  std::string bytes;
  int writes = 0;
  // How many writes to accept before failing; a negative value means writes do not fail.
  int fail_at = -1;
};

canvas_status_t sink_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *s = static_cast<sink *>(closure);
  // With fail_at 1 the first call is stored and raises writes to 1; the second finds 1 >= 1 and
  // fails. As writes then stays at 1, each later call fails as well.
  if (s->fail_at >= 0 && s->writes >= s->fail_at) return CANVAS_STATUS_WRITE_ERROR;
  ++s->writes;
  s->bytes.append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

using scene = std::function<void(canvas_context_t *, canvas_surface_t *)>;

// Draws the scene on a PostScript surface; `setup` runs on the surface before any drawing. Returns the
// surface's status after finishing.
canvas_status_t draw(sink &s, double width, double height, const scene &paint, const scene &setup = nullptr) {
  // The surface keeps a bare pointer to the sink, so the sink must outlive it. That holds because
  // the surface is finished and destroyed before this function returns.
  canvas_surface_t *surface = canvas_ps_surface_create_for_stream(sink_write, &s, width, height);
  // No context exists yet, so setup gets null as its first argument and may use only the surface.
  if (setup) setup(nullptr, surface);
  canvas_context_t *cr = canvas_create(surface);
  paint(cr, surface);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  // Finishing still writes output and can fail, so the status is read after it, and before destroy
  // gives up the reference. A context's own status is not returned; a scene that cares has to
  // check it itself.
  canvas_status_t status = canvas_surface_status(surface);
  canvas_surface_destroy(surface);
  return status;
}

// A drawn document that passes the DSC checks.
ps_summary checked(const scene &paint, const scene &setup = nullptr, double width = 100, double height = 100) {
  // The checks here are EXPECTs, so a bad document is reported but the summary is still returned.
  // Callers therefore assert a vector's size before indexing into it.
  sink s;
  EXPECT_EQ(draw(s, width, height, paint, setup), CANVAS_STATUS_SUCCESS);
  ps_summary summary;
  std::string error;
  EXPECT_TRUE(canvas_test::ps_check_document(s.bytes, summary, &error)) << error << "\n" << s.bytes;
  return summary;
}

// Skips the structural check and returns the raw bytes, for tests that look for exact PostScript
// text. The page is fixed at 100 by 100, which the expected strings rely on.
std::string document(const scene &paint, const scene &setup = nullptr) {
  sink s;
  EXPECT_EQ(draw(s, 100, 100, paint, setup), CANVAS_STATUS_SUCCESS);
  return s.bytes;
}

// Does not touch the surface argument, so callers may pass null for it. In y-down coordinates the
// box covers y 10 to 30, which on a 100-high page is 70 to 90 in PostScript space.
void red_box(canvas_context_t *cr, canvas_surface_t *) {
  canvas_set_source_rgb(cr, 1, 0, 0);
  canvas_rectangle(cr, 10, 10, 30, 20);
  canvas_fill(cr);
}

// The scene ends only its first page; the second is completed when draw finishes the surface,
// giving two pages from one show page call.
TEST(PsSurface, HeaderPagesAndTrailer) {
  ps_summary doc = checked(
      [](canvas_context_t *cr, canvas_surface_t *surface) {
        red_box(cr, surface);
        canvas_surface_show_page(surface);
        red_box(cr, surface);
      },
      nullptr, 200.5, 100);
  EXPECT_EQ(doc.first_line, "%!PS-Adobe-3.0");
  EXPECT_EQ(doc.pages, 2);
  EXPECT_EQ(doc.header["Pages"], "2");
  // The width of 200.5 is rounded up to 201, so the integer box still covers the whole page.
  EXPECT_EQ(doc.header["BoundingBox"], "0 0 201 100");
  EXPECT_EQ(doc.header["LanguageLevel"], "2");
  EXPECT_EQ(doc.header["Creator"], std::string("canvas ") + canvas_version_string());
  EXPECT_EQ(doc.header["DocumentData"], "Clean7Bit");
  ASSERT_EQ(doc.page_boxes.size(), 2u);
  EXPECT_EQ(doc.page_boxes[0], "0 0 201 100");
}

// The EPS page box is the ink box of what was drawn, y flipped to PostScript's bottom-up space.
TEST(PsSurface, EpsBoundingBoxIsTheInkBox) {
  struct drawing {
    double x, y, w, h;
    const char *box;
  };
  // Edges round outwards after the flip. In the last row x runs from 40.2 to 40.7, giving 40 and
  // 41. Its y runs from 60.7 to 80.8, which flips to 19.2 and 39.3 on the 100-high page, giving 19
  // and 40.
  const drawing table[] = {
      {10, 5, 10.5, 2, "10 93 21 95"},
      {0, 0, 100, 100, "0 0 100 100"},
      {40.2, 60.7, 0.5, 20.1, "40 19 41 40"},
  };
  for (const drawing &d : table) {
    ps_summary doc = checked(
        [&](canvas_context_t *cr, canvas_surface_t *) {
          canvas_rectangle(cr, d.x, d.y, d.w, d.h);
          canvas_fill(cr);
        },
        [](canvas_context_t *, canvas_surface_t *surface) { canvas_ps_surface_set_eps(surface, 1); });
    EXPECT_EQ(doc.first_line, "%!PS-Adobe-3.0 EPSF-3.0");
    EXPECT_EQ(doc.header["BoundingBox"], d.box);
    ASSERT_EQ(doc.page_boxes.size(), 1u);
    EXPECT_EQ(doc.page_boxes[0], d.box);
  }
}

TEST(PsSurface, EpsWrapsTheDocumentInSaveAndRestore) {
  std::string ps = document(red_box, [](canvas_context_t *, canvas_surface_t *surface) {
    canvas_ps_surface_set_eps(surface, 1);
    EXPECT_TRUE(canvas_ps_surface_get_eps(surface));
  });
  EXPECT_NE(ps.find("/canvas_eps_state save def\n"), std::string::npos);
  // The restore has to come directly before the end-of-file line, so that nothing the document
  // does to the interpreter's state outlasts it.
  EXPECT_NE(ps.find("canvas_eps_state restore\n%%EOF\n"), std::string::npos);
  EXPECT_EQ(ps.find("languagelevel where"), std::string::npos);
}

// An EPS file is one page: pages begun after it are painted into nothing, whether the first ended by show
// page or by copy page, and the file keeps the first page's drawing and box.
TEST(PsSurface, EpsKeepsOnlyItsFirstPage) {
  // Both functions take just the context, so one loop can run the same scene with either way of
  // ending the first page.
  const struct {
    const char *name;
    void (*end_page)(canvas_context_t *);
  } rows[] = {{"show page", canvas_show_page}, {"copy page", canvas_copy_page}};
  for (const auto &r : rows) {
    sink s;
    ASSERT_EQ(draw(
                  s, 100, 100,
                  [&](canvas_context_t *cr, canvas_surface_t *) {
                    red_box(cr, nullptr);
                    r.end_page(cr);
                    canvas_set_source_rgb(cr, 0, 0, 1);
                    canvas_rectangle(cr, 60, 70, 20, 20);
                    canvas_fill(cr);
                    // Ends a second page, so that the small box below falls on a third one and
                    // more than one surplus page is tried.
                    canvas_show_page(cr);
                    canvas_rectangle(cr, 5, 5, 2, 2);
                    canvas_fill(cr);
                    // Drawing past the first page is dropped without an error, so the context must
                    // still be in good order here.
                    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << r.name;
                  },
                  [](canvas_context_t *, canvas_surface_t *surface) { canvas_ps_surface_set_eps(surface, 1); }),
              CANVAS_STATUS_SUCCESS)
        << r.name;
    ps_summary doc;
    std::string error;
    ASSERT_TRUE(canvas_test::ps_check_document(s.bytes, doc, &error)) << error;
    EXPECT_EQ(doc.pages, 1) << r.name;
    EXPECT_EQ(doc.header["Pages"], "1") << r.name;
    EXPECT_EQ(doc.header["BoundingBox"], "10 70 40 90") << r.name;  // the red box alone, y up
    // This is the colour of the box on the second page; finding it would mean that page's drawing
    // had leaked into the file.
    EXPECT_EQ(s.bytes.find("0 0 1 rg"), std::string::npos) << r.name;
    // The first and last occurrence being the same position means the word does not occur twice.
    EXPECT_EQ(s.bytes.find("showpage"), s.bytes.rfind("showpage")) << r.name;
  }
}

// The gradient runs across the full page width, x 0 to 100, while the box shows 10 to 90 of it.
// The middle stop makes two colour intervals, which GradientDecidesTheLanguageLevel relies on.
void gradient_box(canvas_context_t *cr, canvas_surface_t *) {
  canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 100, 0);
  canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
  canvas_pattern_add_color_stop_rgb(g, 0.5, 0, 1, 0);
  canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
  canvas_set_source(cr, g);
  canvas_rectangle(cr, 10, 10, 80, 80);
  canvas_fill(cr);
  canvas_pattern_destroy(g);
}

// A gradient needs a level 3 shading; kept to level 2 it becomes a fallback image.
TEST(PsSurface, GradientDecidesTheLanguageLevel) {
  // The scene is drawn twice, because checked returns only the parsed summary and the searches
  // below need the raw bytes.
  ps_summary level3 = checked(gradient_box);
  EXPECT_EQ(level3.header["LanguageLevel"], "3");
  std::string ps3 = document(gradient_box);
  EXPECT_NE(ps3.find("/ShadingType 2"), std::string::npos);
  // Type 2 is an axial shading. Three stops need two interpolations, from 0 to 0.5 and from 0.5 to
  // 1, and a type 3 function stitches those together.
  EXPECT_NE(ps3.find("/FunctionType 3"), std::string::npos);
  // Expects a comparison with 3 that opens a procedure naming a font: the branch an interpreter
  // below level 3 would take.
  EXPECT_NE(ps3.find("3 lt { /Helvetica"), std::string::npos);

  auto level2 = [](canvas_context_t *, canvas_surface_t *surface) {
    canvas_ps_surface_restrict_to_level(surface, CANVAS_PS_LEVEL_2);
  };
  ps_summary doc2 = checked(gradient_box, level2);
  EXPECT_EQ(doc2.header["LanguageLevel"], "2");
  std::string ps2 = document(gradient_box, level2);
  EXPECT_EQ(ps2.find("/ShadingType"), std::string::npos);
  EXPECT_NE(ps2.find("% Fallback Image: "), std::string::npos);
  // The test sets no resolution, so this is the surface's own default for fallback images.
  EXPECT_NE(ps2.find("res=300dpi"), std::string::npos);
}

// A gradient under an operator PostScript has not is drawn as an image, which level 2 draws.
TEST(PsSurface, GradientAsAnImageKeepsLevel2) {
  ps_summary doc = checked([](canvas_context_t *cr, canvas_surface_t *surface) {
    // gradient_box sets just a source and a path, so the operator chosen here still applies to its
    // fill.
    canvas_set_operator(cr, CANVAS_OPERATOR_ADD);
    gradient_box(cr, surface);
  });
  EXPECT_EQ(doc.header["LanguageLevel"], "2");
}

// One period is 25 wide, so the 100-wide page gives a domain of -4 to 4, which is 8 copies of the
// function. Stitching 8 functions takes 7 inner bounds, and the loop "-3 1 3" yields exactly
// those: -3, -2, -1, 0, 1, 2, 3.
TEST(PsSurface, RepeatingGradientRepeatsItsFunction) {
  std::string ps = document([](canvas_context_t *cr, canvas_surface_t *) {
    canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 25, 0);
    canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    canvas_pattern_set_extend(g, CANVAS_EXTEND_REPEAT);
    canvas_set_source(cr, g);
    canvas_paint(cr);
    canvas_pattern_destroy(g);
  });
  // 100 points over periods of 25: four each way.
  EXPECT_NE(ps.find("   /Domain [ -4 4 ]\n   /Functions [ 8 {CanvasFunction} repeat ]\n   /Bounds [ -3 1 3 {} for ]\n"),
            std::string::npos)
      << ps;
}

// Translucent colours are blended with the white page: PostScript paints opaquely.
TEST(PsSurface, ColoursAsGrayOrRgbBlendedWithThePage) {
  struct colour {
    double r, g, b, a;
    const char *written;
  };
  // Half-transparent red over white keeps red at 1 and lifts green and blue to 0 * 0.5 + 1 * 0.5 =
  // 0.5. Where the three components are equal, as with 0.25, the shorter gray operator is
  // expected.
  const colour table[] = {
      {1, 0, 0, 0.5, "1 0.5 0.5 rg\n"},
      {0.25, 0.25, 0.25, 1, "0.25 g\n"},
      {0, 0, 1, 1, "0 0 1 rg\n"},
  };
  for (const colour &c : table) {
    std::string ps = document([&](canvas_context_t *cr, canvas_surface_t *) {
      canvas_set_source_rgba(cr, c.r, c.g, c.b, c.a);
      canvas_rectangle(cr, 10, 10, 20, 20);
      canvas_fill(cr);
    });
    EXPECT_NE(ps.find(c.written), std::string::npos) << c.written;
  }
}

// Makes an image whose pixels differ by position, so swapped rows, columns or channels show up in
// a comparison. The caller owns the result and must destroy it. Keep w at 13 or less and h at 9 or
// less: beyond that x * 20 or y * 30 passes 255 and spills into the next channel.
canvas_surface_t *test_image(int w, int h, bool with_holes) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, w, h);
  unsigned char *data = canvas_image_surface_get_data(image);
  int stride = canvas_image_surface_get_stride(image);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Holes lie on diagonals, starting with pixel 0,0: in row 0 they are at x = 0, 3, 6 and so
      // on, in row 1 at x = 2, 5, 8.
      bool hole = with_holes && (x + y) % 3 == 0;
      // A pixel is either zero or fully opaque, so it reads the same whether or not its colours
      // are premultiplied by alpha.
      uint32_t pixel = hole ? 0
                            : 0xff000000u | static_cast<uint32_t>(x * 20) << 16 | static_cast<uint32_t>(y * 30) << 8 |
                                  static_cast<uint32_t>((x * y) & 0xff);
      // Rows are stride bytes apart, which may be more than 4 * w, so the address is built from
      // the stride and not from the width.
      std::memcpy(data + y * stride + 4 * x, &pixel, 4);
    }
  // The pixels were written straight into memory, so the surface has to be told that its contents
  // changed.
  canvas_surface_mark_dirty(image);
  return image;
}

// The "image" data decoded by the test-side ASCII85 and LZW decoders is the pixels, row by row.
TEST(PsSurface, ImageDataDecodesToThePixels) {
  const int w = 9, h = 7;
  canvas_surface_t *image = test_image(w, h, false);
  ps_summary doc = checked([&](canvas_context_t *cr, canvas_surface_t *) {
    // The offset only moves the image on the page; the data compared below must not depend on it.
    canvas_set_source_surface(cr, image, 10, 20);
    canvas_paint(cr);
  });
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(canvas_test::ps_image_data(doc, 0, pixels));
  // Three bytes a pixel with no row padding: 9 * 7 * 3 = 189.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 3));
  const unsigned char *data = canvas_image_surface_get_data(image);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, data + y * canvas_image_surface_get_stride(image) + 4 * x, 4);
      const unsigned char *rgb = &pixels[(y * w + x) * 3];
      EXPECT_EQ(rgb[0], (pixel >> 16) & 0xff);
      EXPECT_EQ(rgb[1], (pixel >> 8) & 0xff);
      EXPECT_EQ(rgb[2], pixel & 0xff);
    }
  // An opaque image needs no mask, so it does not raise the document to level 3.
  EXPECT_EQ(doc.header["LanguageLevel"], "2");
  canvas_surface_destroy(image);
}

// Pixels either fully shown or fully hidden: a one-bit mask at level 3, flattened over white at level 2.
TEST(PsSurface, BilevelImageGetsAMaskAtLevel3Only) {
  const int w = 10, h = 4;
  canvas_surface_t *image = test_image(w, h, true);
  // Shared by all four drawings below, so the level 2 and level 3 results come from the same
  // scene.
  auto paint = [&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
  };
  ps_summary doc3 = checked(paint);
  EXPECT_EQ(doc3.header["LanguageLevel"], "3");
  std::vector<unsigned char> data;
  ASSERT_TRUE(canvas_test::ps_image_data(doc3, 0, data));
  // Each row holds its mask bits, padded to whole bytes, followed by its colours. For w = 10 that
  // is 2 mask bytes and 30 colour bytes, 32 a row and 128 in all.
  const size_t mask_row = (w + 7) / 8, row = mask_row + 3 * w;
  ASSERT_EQ(data.size(), row * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Mask bits run from the highest bit down. Pixel 9 is in byte 1 of its row, shifted by 7 - 1
      // = 6. A set bit means the pixel is painted.
      bool shown = (data[y * row + x / 8] >> (7 - x % 8)) & 1;
      EXPECT_EQ(shown, (x + y) % 3 != 0) << x << "," << y;
    }
  EXPECT_NE(document(paint).find("/ImageType 3 def"), std::string::npos);

  auto level2 = [](canvas_context_t *, canvas_surface_t *surface) {
    canvas_ps_surface_restrict_to_level(surface, CANVAS_PS_LEVEL_2);
  };
  ps_summary doc2 = checked(paint, level2);
  EXPECT_EQ(doc2.header["LanguageLevel"], "2");
  ASSERT_TRUE(canvas_test::ps_image_data(doc2, 0, data));
  // The vector is reused from the level 3 part, so this size also shows that the old contents were
  // replaced. Without a mask the rows are colours only: 3 * 10 * 4 = 120 bytes.
  ASSERT_EQ(data.size(), static_cast<size_t>(3 * w * h));
  EXPECT_EQ(data[0], 255);  // the hole at 0,0 shows the white page
  EXPECT_EQ(document(paint, level2).find("/ImageType 3 def"), std::string::npos);
  canvas_surface_destroy(image);
}

// Flattening over the page keeps the image's own pixels: its device offset places it, and is not applied
// to its pixels a second time.
TEST(PsSurface, FlattenedImageWithADeviceOffsetKeepsItsPixels) {
  const int w = 10, h = 4;
  canvas_surface_t *image = test_image(w, h, true);
  // The offset is set before the image becomes a source. Were it applied to the pixels too, they
  // would be shifted by 3 and 2 and the comparison below would fail.
  canvas_surface_set_device_offset(image, 3, 2);
  ps_summary doc = checked(
      [&](canvas_context_t *cr, canvas_surface_t *) {
        canvas_set_source_surface(cr, image, 20, 30);
        canvas_paint(cr);
      },
      [](canvas_context_t *, canvas_surface_t *surface) {
        canvas_ps_surface_restrict_to_level(surface, CANVAS_PS_LEVEL_2);
      });
  std::vector<unsigned char> data;
  ASSERT_TRUE(canvas_test::ps_image_data(doc, 0, data));
  ASSERT_EQ(data.size(), static_cast<size_t>(3 * w * h));
  const unsigned char *pixels = canvas_image_surface_get_data(image);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, pixels + y * canvas_image_surface_get_stride(image) + 4 * x, 4);
      const unsigned char *rgb = &data[(y * w + x) * 3];
      // Opaque pixels have 0xff in the alpha byte, so a value of zero identifies a hole even where
      // a visible pixel is black.
      if (pixel == 0) {
        // The bitwise AND of the three channels is 255 only if each one is 255, so a single check
        // covers the whole white pixel.
        EXPECT_EQ(rgb[0] & rgb[1] & rgb[2], 255) << x << "," << y;  // a hole shows the white page
      } else {
        EXPECT_EQ(rgb[0], (pixel >> 16) & 0xff) << x << "," << y;
        EXPECT_EQ(rgb[1], (pixel >> 8) & 0xff) << x << "," << y;
        EXPECT_EQ(rgb[2], pixel & 0xff) << x << "," << y;
      }
    }
  canvas_surface_destroy(image);
}

// A repeated image is a tiling pattern whose procedure reads its data from strings, so it can run again.
TEST(PsSurface, RepeatedImageIsATilingPattern) {
  canvas_surface_t *image = test_image(6, 6, false);
  ps_summary doc = checked([&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_pattern_t *p = canvas_pattern_create_for_surface(image);
    canvas_pattern_set_extend(p, CANVAS_EXTEND_REPEAT);
    canvas_set_source(cr, p);
    canvas_rectangle(cr, 0, 0, 50, 50);
    canvas_fill(cr);
    canvas_pattern_destroy(p);
  });
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(canvas_test::ps_image_data(doc, 0, pixels));
  // The data holds one 6 by 6 tile, 108 bytes, although the filled area is 50 by 50: the
  // repetition is left to the interpreter.
  EXPECT_EQ(pixels.size(), 6u * 6u * 3u);
  bool tiling = false;
  // Looks for the key directly followed by its value; type 1 is a tiling pattern and type 2 a
  // shading. Writing the bound as i + 1 < size avoids unsigned wrap-around when there are no
  // tokens.
  for (size_t i = 0; i + 1 < doc.tokens.size(); ++i)
    tiling |= doc.tokens[i].text == "PatternType" && doc.tokens[i + 1].text == "1";
  EXPECT_TRUE(tiling);
  canvas_surface_destroy(image);
}

// A group painted as a whole is its recording replayed in place, clipped to itself.
TEST(PsSurface, RecordingReplayedInPlace) {
  ps_summary doc = checked([](canvas_context_t *cr, canvas_surface_t *) {
    canvas_push_group(cr);
    canvas_rectangle(cr, 0, 0, 10, 10);
    canvas_clip(cr);
    canvas_set_source_rgb(cr, 0, 1, 0);
    canvas_paint(cr);
    // Without the reset, the blue box at 20,20 would lie outside the 10 by 10 clip and vanish.
    canvas_reset_clip(cr);
    canvas_set_source_rgb(cr, 0, 0, 1);
    canvas_rectangle(cr, 20, 20, 10, 10);
    canvas_fill(cr);
    canvas_pop_group_to_source(cr);
    canvas_paint(cr);
  });
  int images = 0;
  // Counts only name tokens, so the word inside a string is not mistaken for the operator. No
  // image operator at all means the group was not turned into pixels.
  for (const auto &t : doc.tokens) images += t.kind == canvas_test::ps_token::name && t.text == "image";
  EXPECT_EQ(images, 0);
}

// Inside a colour-only recording translucent colours are blended over black, as its pixels have no alpha.
TEST(PsSurface, ColourOnlyRecordingBlendsOverBlack) {
  std::string ps = document([](canvas_context_t *cr, canvas_surface_t *) {
    canvas_push_group_with_content(cr, CANVAS_CONTENT_COLOR);
    canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
    canvas_rectangle(cr, 10, 10, 20, 20);
    canvas_fill(cr);
    canvas_pop_group_to_source(cr);
    canvas_paint(cr);
  });
  // Red at half alpha over black is 0.5 0 0; over the white page the same colour would be 1 0.5
  // 0.5.
  EXPECT_NE(ps.find("0.5 0 0 rg\n"), std::string::npos) << ps;
  // The recording starts out black, so a black fill of its whole 100 by 100 area is expected as
  // well.
  EXPECT_NE(ps.find("  0 g 0 0 100 100 rectfill\n"), std::string::npos);
}

// Both centres lie at y = 50, so the table gives only their x positions and the radii. The native
// flag says whether a shading is expected instead of a fallback image.
struct radial_case {
  double x1, r1, x2, r2;
  bool native;
};

// Shadings draw radial gradients only when one circle holds the other.
TEST(PsSurface, RadialGradientsOfNestedCirclesAreShadings) {
  // One circle holds the other when the distance between centres plus the smaller radius does not
  // exceed the larger. In the second row 10 + 5 is within 40. In the third the centres are 60
  // apart with radii 5 and 10, so the circles are separate.
  const radial_case table[] = {{50, 0, 50, 40, true}, {40, 5, 50, 40, true}, {20, 5, 80, 10, false}};
  for (const radial_case &c : table) {
    std::string ps = document([&](canvas_context_t *cr, canvas_surface_t *) {
      canvas_pattern_t *g = canvas_pattern_create_radial(c.x1, 50, c.r1, c.x2, 50, c.r2);
      canvas_pattern_add_color_stop_rgb(g, 0, 1, 1, 0);
      canvas_pattern_add_color_stop_rgb(g, 1, 0, 0.5, 0);
      canvas_set_source(cr, g);
      canvas_paint(cr);
      canvas_pattern_destroy(g);
    });
    // Type 3 is the radial shading. This check and the next are opposites, so a gradient drawn
    // both ways, or neither, fails.
    EXPECT_EQ(ps.find("/ShadingType 3") != std::string::npos, c.native) << c.x1;
    EXPECT_EQ(ps.find("% Fallback Image") != std::string::npos, !c.native) << c.x1;
  }
}

// The source operator replaces what lies beneath: the image is flattened over the page colour, which is
// painted first, and never masked.
TEST(PsSurface, SourceOperatorFlattensTheImage) {
  // The image has holes and the level is not restricted, so under the default operator it would
  // get the level 3 mask. The operator alone accounts for the difference.
  canvas_surface_t *image = test_image(10, 4, true);
  std::string ps = document([&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_operator(cr, CANVAS_OPERATOR_SOURCE);
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
  });
  EXPECT_EQ(ps.find("/ImageType 3 def"), std::string::npos);
  EXPECT_NE(ps.find("1 g 0 0 100 100 rectfill\n"), std::string::npos);
  canvas_surface_destroy(image);
}

// Image data in a pattern procedure is read from strings, each below the PostScript string limit.
TEST(PsSurface, LongImageDataIsSplitIntoStrings) {
  // 160 * 160 * 3 is 76800 bytes, more than one PostScript string can hold, provided that
  // compression does not shrink it.
  const int side = 160;
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, side, side);
  unsigned char *data = canvas_image_surface_get_data(image);
  // A fixed seed gives the same noise on each run, and noise leaves LZW nothing to compress. The
  // unsigned multiplication wraps by definition; the top byte is used because the high bits of
  // such a generator vary best.
  uint64_t seed = 12345;
  for (int i = 0; i < side * canvas_image_surface_get_stride(image); ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    data[i] = static_cast<unsigned char>(seed >> 56);
  }
  canvas_surface_mark_dirty(image);
  ps_summary doc = checked([&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_pattern_t *p = canvas_pattern_create_for_surface(image);
    // Like repeat, reflect turns the image into a pattern, and that is what sends its data through
    // strings.
    canvas_pattern_set_extend(p, CANVAS_EXTEND_REFLECT);
    canvas_set_source(cr, p);
    canvas_rectangle(cr, 0, 0, 90, 90);
    canvas_fill(cr);
    canvas_pattern_destroy(p);
  });
  size_t strings = 0;
  // Only strings over 1000 characters count as image data, which keeps short strings elsewhere in
  // the document out of the tally.
  for (size_t i = 1; i < doc.tokens.size(); ++i)
    if (doc.tokens[i].kind == canvas_test::ps_token::string && doc.tokens[i].text.size() > 1000) {
      ++strings;
      EXPECT_LT(doc.tokens[i].text.size(), 65535u);
    }
  EXPECT_GE(strings, 2u);
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(canvas_test::ps_image_data(doc, 0, pixels));
  // Only the tile itself is stored; mirrored copies made for the reflection would enlarge the
  // data.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(side * side * 3));
  EXPECT_EQ(pixels[3 * 5 + 1], data[4 * 5 + 1]);  // green of pixel 5: B G R X in memory
  canvas_surface_destroy(image);
}

TEST(PsSurface, ClipsAndResetsStayBalanced) {
  ps_summary doc = checked([](canvas_context_t *cr, canvas_surface_t *) {
    // Each pass clips, paints, drops the clip and fills a box at 5,5. In the second and third pass
    // the clip starts at 10,10 and 20,20, so that box is visible only if the reset really took
    // effect. Apart from the page count, the judgement is left to the parse in checked.
    for (int i = 0; i < 3; ++i) {
      canvas_rectangle(cr, 10 * i, 10 * i, 50, 50);
      canvas_clip(cr);
      canvas_set_source_rgb(cr, 0.1 * i, 0, 0);
      canvas_paint(cr);
      canvas_reset_clip(cr);
      canvas_rectangle(cr, 5, 5, 5, 5);
      canvas_fill(cr);
    }
  });
  EXPECT_EQ(doc.pages, 1);
}

struct dsc_case {
  const char *comment;
  canvas_status_t status;
};

// A comment is one line: a line feed in a title would end it and run the rest as PostScript.
TEST(PsSurface, DscCommentsAreRefusedUnlessOnePrintableLine) {
  // The limit is 255 characters including the percent sign: 1 + 254 just fits and 1 + 255 is one
  // too many. Both strings are named variables because the table keeps pointers into them, which
  // must stay valid through the loop.
  const std::string long_comment = "%" + std::string(255, 'x');
  const std::string just_fits = "%" + std::string(254, 'x');
  const dsc_case table[] = {
      {"%%Title: Report", CANVAS_STATUS_SUCCESS},
      {just_fits.c_str(), CANVAS_STATUS_SUCCESS},
      {"%%Title: x\nshowpage", CANVAS_STATUS_INVALID_DSC_COMMENT},
      {"%%Title: x\rerasepage", CANVAS_STATUS_INVALID_DSC_COMMENT},
      {"%%Title: tab\there", CANVAS_STATUS_INVALID_DSC_COMMENT},
      {"%%Title: \x7f", CANVAS_STATUS_INVALID_DSC_COMMENT},
      {"Title: no percent", CANVAS_STATUS_INVALID_DSC_COMMENT},
      {long_comment.c_str(), CANVAS_STATUS_INVALID_DSC_COMMENT},
      {nullptr, CANVAS_STATUS_NULL_POINTER},
  };
  for (const dsc_case &c : table) {
    sink s;
    // The comment is added during setup, before any section has begun, so an accepted one belongs
    // in the header.
    canvas_status_t status = draw(s, 50, 50, red_box, [&](canvas_context_t *, canvas_surface_t *surface) {
      canvas_ps_surface_dsc_comment(surface, c.comment);
    });
    EXPECT_EQ(status, c.status) << (c.comment ? c.comment : "null");
    if (c.status == CANVAS_STATUS_SUCCESS) {
      // An accepted comment must appear unchanged as the last header line, directly before the end
      // of the comments.
      EXPECT_NE(s.bytes.find(std::string(c.comment) + "\n%%EndComments\n"), std::string::npos);
    } else {
      // After a refusal the surface is in error, so there must be no completed page followed by a
      // trailer, nor the word that came after the carriage return in the table.
      EXPECT_EQ(s.bytes.find("showpage\n%%Trailer"), std::string::npos);
      EXPECT_EQ(s.bytes.find("erasepage"), std::string::npos);
    }
  }
}

TEST(PsSurface, DscCommentsGoToHeaderSetupAndTheNextPage) {
  ps_summary doc = checked(
      [](canvas_context_t *cr, canvas_surface_t *surface) {
        red_box(cr, surface);
        canvas_surface_show_page(surface);
        // No section call is needed here: once a page has been shown, a comment goes to the setup
        // of the page that follows.
        canvas_ps_surface_dsc_comment(surface, "%%IncludeFeature: *PageSize A5");
        red_box(cr, surface);
      },
      [](canvas_context_t *, canvas_surface_t *surface) {
        canvas_ps_surface_dsc_comment(surface, "%%Title: Two pages");
        // A comment lands in whichever section is open when it is made. The order is header, then
        // setup, then page setup, so moving a begin call changes where the comments after it end
        // up.
        canvas_ps_surface_dsc_begin_setup(surface);
        canvas_ps_surface_dsc_comment(surface, "%%IncludeFeature: *MediaColor White");
        canvas_ps_surface_dsc_begin_page_setup(surface);
        canvas_ps_surface_dsc_comment(surface, "%%IncludeFeature: *PageSize A4");
      });
  EXPECT_EQ(doc.header["Title"], "Two pages");
  EXPECT_EQ(doc.setup_lines, std::vector<std::string>{"%%IncludeFeature: *MediaColor White"});
  ASSERT_EQ(doc.page_setup_lines.size(), 2u);
  EXPECT_EQ(doc.page_setup_lines[0], std::vector<std::string>{"%%IncludeFeature: *PageSize A4"});
  EXPECT_EQ(doc.page_setup_lines[1], std::vector<std::string>{"%%IncludeFeature: *PageSize A5"});
}

TEST(PsSurface, ExportsOnOtherSurfacesSetTheTypeMismatch) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  // An image surface is passed on purpose: the call must record an error on that surface, and the
  // getter then answers false.
  canvas_ps_surface_set_eps(image, 1);
  EXPECT_EQ(canvas_surface_status(image), CANVAS_STATUS_WRONG_SURFACE_TYPE);
  EXPECT_FALSE(canvas_ps_surface_get_eps(image));
  canvas_surface_destroy(image);

  const canvas_ps_level_t *levels = nullptr;
  int count = 0;
  // The array is lent by the library; the test reads it and does not free it.
  canvas_ps_get_levels(&levels, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(levels[0], CANVAS_PS_LEVEL_2);
  EXPECT_EQ(levels[1], CANVAS_PS_LEVEL_3);
  // Both out parameters may be null; the call has to return without storing anything.
  canvas_ps_get_levels(nullptr, nullptr);
  EXPECT_STREQ(canvas_ps_level_to_string(CANVAS_PS_LEVEL_2), "PS Level 2");
  EXPECT_STREQ(canvas_ps_level_to_string(CANVAS_PS_LEVEL_3), "PS Level 3");
  // A value outside the two known levels gives null, so callers must check before printing the
  // result.
  EXPECT_EQ(canvas_ps_level_to_string(static_cast<canvas_ps_level_t>(2)), nullptr);
}

TEST(PsSurface, SetSizeChangesTheFollowingPages) {
  ps_summary doc = checked([](canvas_context_t *cr, canvas_surface_t *surface) {
    red_box(cr, surface);
    canvas_surface_show_page(surface);
    // The size is changed after the first page has been shown, so that page keeps its 100 by 100
    // box.
    canvas_ps_surface_set_size(surface, 300, 50);
    red_box(cr, surface);
  });
  ASSERT_EQ(doc.page_boxes.size(), 2u);
  EXPECT_EQ(doc.page_boxes[0], "0 0 100 100");
  EXPECT_EQ(doc.page_boxes[1], "0 0 300 50");
  // The document box covers all pages: the width comes from the second page, 300, and the height
  // from the first, 100.
  EXPECT_EQ(doc.header["BoundingBox"], "0 0 300 100");
}

// Saves SOURCE_DATE_EPOCH before a test and restores it afterwards. The environment belongs to the
// whole process, so a leftover value would change the dates in documents drawn by later tests.
class SourceDateEpoch : public testing::Test {
 protected:
  void SetUp() override {
    const char *old = std::getenv("SOURCE_DATE_EPOCH");
    had_ = old != nullptr;
    // The text is copied, since the pointer from getenv may not survive the setenv calls in the
    // test. The separate flag tells a variable that was unset from one that was empty.
    if (had_) old_ = old;
  }
  void TearDown() override {
    if (had_) {
      setenv("SOURCE_DATE_EPOCH", old_.c_str(), 1);
    } else {
      unsetenv("SOURCE_DATE_EPOCH");
    }
  }
  bool had_ = false;
  std::string old_;
};

// A fixed date gives the same bytes every time: reproducible builds and tests.
TEST_F(SourceDateEpoch, GivesIdenticalDocuments) {
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const std::string first = document(gradient_box);
  const std::string second = document(gradient_box);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("%%CreationDate: Tue Nov 14 22:13:20 2023\n"), std::string::npos);
  setenv("SOURCE_DATE_EPOCH", "86400", 1);
  // 86400 seconds is exactly one day after the epoch in UTC. A one-digit day is padded with a
  // space, hence the two blanks before the 2.
  EXPECT_NE(document(red_box).find("%%CreationDate: Fri Jan  2 00:00:00 1970\n"), std::string::npos);
  // Not a plain number: the current time, which still has ctime's shape.
  setenv("SOURCE_DATE_EPOCH", "12x", 1);
  ps_summary doc = checked(red_box);
  // "Tue Nov 14 22:13:20 2023" has 24 characters; the line feed that ctime appends is not part of
  // the value.
  EXPECT_EQ(doc.header["CreationDate"].size(), 24u) << doc.header["CreationDate"];
}

TEST(PsSurface, TextFontsAreDefinedBeforeThePages) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  ps_summary doc = checked([&](canvas_context_t *cr, canvas_surface_t *surface) {
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 12);
    canvas_move_to(cr, 10, 50);
    canvas_show_text(cr, "Hello, PostScript");
    // The same face is used again on the next page, so the text of both pages draws on fonts
    // defined ahead of them.
    canvas_surface_show_page(surface);
    canvas_move_to(cr, 10, 50);
    canvas_show_text(cr, "page 2");
  });
  EXPECT_FALSE(doc.fonts_used.empty());
  EXPECT_FALSE(doc.fonts_defined.empty());
  canvas_font_face_destroy(face);
}

// A TrueType face becomes a Type 42 font: its sfnts strings, each below the string limit and ended by a pad
// byte, join into a TrueType file whose directory and checksums hold, and whose glyph i (code i) has the
// outline and advance of the source glyph shown i-th.
TEST(PsSurface, TrueTypeTextIsAType42Font) {
  const std::string path = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  // The letters of "Hello" without repeats, in the order first shown. They take codes 1 to 4, so H
  // is 1, e is 2, l is 3 and o is 4; the second l reuses code 3.
  const std::string distinct = "Helo";
  ps_summary doc = checked([&](canvas_context_t *cr, canvas_surface_t *) {
    canvas_set_font_face(cr, face);
    canvas_set_font_size(cr, 12);
    canvas_move_to(cr, 10, 50);
    canvas_show_text(cr, "Hello");
  });
  canvas_font_face_destroy(face);
  const auto &tokens = doc.tokens;
  // Moves to the sfnts name that is followed by an opening bracket. If there is none, the scan
  // stops at the last token and the assertion below reports it.
  size_t at = 0;
  while (at + 1 < tokens.size() && !(tokens[at].text == "sfnts" && tokens[at + 1].text == "[")) ++at;
  ASSERT_LT(at + 1, tokens.size()) << "no sfnts array";
  std::vector<uint8_t> font;
  // Steps over the name and the bracket, then takes hexadecimal strings until a token of another
  // kind ends the array.
  for (at += 2; at < tokens.size() && tokens[at].kind == canvas_test::ps_token::hex_string; ++at) {
    const std::string &piece = tokens[at].text;
    ASSERT_FALSE(piece.empty());
    EXPECT_LT(piece.size(), 65535u);
    EXPECT_EQ(piece.back(), '\0');
    // The last byte is the padding that a Type 42 string carries and is not font data, so it is
    // dropped before joining. The pieces were asserted non-empty above, so end() - 1 is valid.
    font.insert(font.end(), piece.begin(), piece.end() - 1);
  }
  EXPECT_EQ(tokens[at].text, "]");
  sfnt_test::read_checked(font);
  canvas_doc_test::quillet_face source(path), embedded(font);
  ASSERT_TRUE(source.ok());
  ASSERT_TRUE(embedded.ok()) << "quillet refuses the Type 42 data";
  for (size_t i = 0; i < distinct.size(); ++i) {
    // The source glyph is found through its character map, while the embedded one is loaded
    // directly by index. Distinct letter i has index i + 1, as glyph 0 is the missing-glyph slot.
    const uint32_t glyph = GY_Get_Char_Index(source.get(), static_cast<unsigned char>(distinct[i]));
    EXPECT_EQ(embedded.load(static_cast<uint32_t>(i + 1)), source.load(glyph)) << distinct[i];
  }
  EXPECT_EQ(doc.fonts_defined.size(), 1u);
}

// A Type 1 face is embedded as a Type 1 program with a hexadecimal eexec part (PostScript reads no binary
// from a Clean7Bit document), named as the content selects it; quillet reads the program back with the
// source's glyphs under codes 1, 2, ...
// A Type 1 face gives a subset of its own program; a CFF face, which neither that nor Type 42 takes, the
// Type 1 program canvas draws from its outlines.
class PsType1 : public testing::TestWithParam<const char *> {};

TEST_P(PsType1, TextIsAType1ProgramWithHexEexec) {
  const std::string path = canvas_doc_test::font_path(GetParam());
  SKIP_WITHOUT_FONTS(path.empty());
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  // The five characters all differ, so the character at position i has code i + 1 without any
  // removal of repeats.
  const std::string distinct = "Type1";
  sink s;
  ASSERT_EQ(draw(s, 100, 100,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 12);
                   canvas_move_to(cr, 10, 50);
                   canvas_show_text(cr, distinct.c_str());
                 }),
            CANVAS_STATUS_SUCCESS);
  canvas_font_face_destroy(face);
  ps_summary doc;
  std::string error;
  ASSERT_TRUE(canvas_test::ps_check_document(s.bytes, doc, &error)) << error;
  ASSERT_EQ(doc.fonts_defined.size(), 1u);
  // The program is the first thing after the prolog (and the setup, which this document has none of).
  const std::string after_prolog = "%%EndProlog\n";
  ASSERT_NE(s.bytes.find(after_prolog + "%!"), std::string::npos);
  const size_t begin = s.bytes.find(after_prolog) + after_prolog.size();
  const size_t end = s.bytes.find("cleartomark", begin);
  ASSERT_NE(end, std::string::npos);
  // Cuts out the program from its "%!" line through the cleartomark line, including the line feed,
  // so that it can be opened as a font by itself.
  const std::string program = s.bytes.substr(begin, end + std::strlen("cleartomark\n") - begin);
  // The name inside the program must be the one the document defines; otherwise selecting the font
  // would not find it.
  EXPECT_NE(program.find("/FontName /" + doc.fonts_defined[0] + " def"), std::string::npos);
  // "eexec", one white-space character, then the cipher in hexadecimal up to the trailer of zeros.
  const size_t eexec = program.find("currentfile eexec");
  ASSERT_NE(eexec, std::string::npos);
  // "currentfile eexec" is 17 characters long, so offset 17 is the separator and the cipher starts
  // at 18.
  EXPECT_NE(std::string(" \t\r\n").find(program.at(eexec + 17)), std::string::npos);
  // A Type 1 program closes its encrypted part with lines of 64 zeros; the first such run marks
  // where the cipher stops.
  const size_t zeros = program.find(std::string(64, '0'), eexec);
  ASSERT_NE(zeros, std::string::npos);
  const std::string cipher = program.substr(eexec + 18, zeros - eexec - 18);
  EXPECT_EQ(cipher.find_first_not_of("0123456789abcdefABCDEF\r\n"), std::string::npos);
  // An empty cipher would pass the digit check above, so a minimum length is required too.
  EXPECT_GT(cipher.size(), 100u);

  canvas_doc_test::quillet_face source(path), embedded(std::vector<uint8_t>(program.begin(), program.end()));
  ASSERT_TRUE(source.ok());
  ASSERT_TRUE(embedded.ok()) << "quillet refuses the Type 1 program";
  // Codes 1, 2 and so on mean something only in the program's own encoding, so that character map
  // must be selected before the lookups below.
  ASSERT_EQ(GY_Select_Charmap(embedded.get(), GY_ENCODING_ADOBE_CUSTOM), 0);
  for (size_t i = 0; i < distinct.size(); ++i) {
    const auto want = source.load(GY_Get_Char_Index(source.get(), static_cast<unsigned char>(distinct[i])));
    const auto got = embedded.load(GY_Get_Char_Index(embedded.get(), static_cast<uint32_t>(i + 1)));
    ASSERT_TRUE(want.loaded && got.loaded) << distinct[i];
    // This is looser than the exact comparison for Type 42 fonts. A program drawn afresh from
    // outlines need not match point for point, so the advance may be off by one unit and only the
    // number of contours is compared.
    EXPECT_NEAR(got.advance, want.advance, 1) << distinct[i];
    EXPECT_EQ(got.contours.size(), want.contours.size()) << distinct[i];
  }
}

// One typeface in two formats, so the same test covers both the subset program and the one built
// from outlines.
INSTANTIATE_TEST_SUITE_P(
    Faces, PsType1,
    testing::Values("fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                    "fonts-urw-base35/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"));

TEST(PsSurface, UserFontGlyphsAreType3Procedures) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(
      face, [](canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr, canvas_text_extents_t *extents) {
        // Each glyph is a bar whose height depends on its index: glyph 1 is 0.2 high, glyph 2 is
        // 0.3 and glyph 3 is 0.4. The negative y puts the bar above the baseline, as y points
        // down.
        canvas_rectangle(cr, 0, -0.1 * (glyph % 8 + 1), 0.5, 0.1 * (glyph % 8 + 1));
        canvas_fill(cr);
        extents->x_advance = 0.6;
        return CANVAS_STATUS_SUCCESS;
      });
  sink s;
  ASSERT_EQ(draw(s, 100, 100,
                 [&](canvas_context_t *cr, canvas_surface_t *) {
                   canvas_set_font_face(cr, face);
                   canvas_set_font_size(cr, 20);
                   // Each entry is a glyph index and its position. As the positions are given, the
                   // 0.6 advance from the callback does not place these glyphs.
                   canvas_glyph_t run[3] = {{1, 10, 50}, {2, 25, 50}, {3, 40, 50}};
                   canvas_show_glyphs(cr, run, 3);
                 }),
            CANVAS_STATUS_SUCCESS);
  ps_summary doc;
  std::string error;
  ASSERT_TRUE(canvas_test::ps_check_document(s.bytes, doc, &error)) << error;
  EXPECT_NE(s.bytes.find("/FontType 3 def"), std::string::npos);
  EXPECT_NE(s.bytes.find("    { % 2\n"), std::string::npos);
  EXPECT_NE(s.bytes.find(" d1\n"), std::string::npos);
  EXPECT_FALSE(doc.fonts_used.empty());
  canvas_font_face_destroy(face);
}

TEST(PsSurface, WriteErrorIsReportedByFinish) {
  // Fails the first, the second and the sixth write. The last case holds only while the document
  // takes at least six writes.
  for (int fail_at : {0, 1, 5}) {
    sink s;
    s.fail_at = fail_at;
    EXPECT_EQ(draw(s, 100, 100, gradient_box), CANVAS_STATUS_WRITE_ERROR) << fail_at;
  }
}

// Every allocation of a one-page document failing in turn: no memory, never a crash or a leak.
// Page bodies that the temporary file cannot hold (here: a file size limit) fail the finish with the
// temp-file error, and no body is copied.
TEST(PsSurface, TemporaryFileFailureIsTheTempFileError) {
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when a file passes its limit. Ignoring it makes the write
  // return an error instead, so it must be ignored before the limit is lowered.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  sink s;
  canvas_status_t status = draw(s, 100, 100, [](canvas_context_t *cr, canvas_surface_t *) {
    // Even at three bytes a rectangle, 2000 of them exceed the 4096-byte limit. The sink lives in
    // memory, so the limit does not affect it.
    for (int i = 0; i < 2000; ++i) {
      canvas_set_source_rgb(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0);
      canvas_rectangle(cr, i % 90, i % 80, 5.5, 3.25);
      canvas_fill(cr);
    }
  });
  // Restored before the checks, so that a failing one can still write its report to a file. No
  // ASSERT stands between lowering and restoring the limit, as its early return would leave the
  // limit in place.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status, CANVAS_STATUS_TEMP_FILE_ERROR);
  EXPECT_EQ(s.bytes.find("%%Page: 1 1"), std::string::npos);
}

// Each font takes another way: a TrueType face a Type 42 font, a Type 1 face a Type 1 program.
class PsAllocation : public testing::TestWithParam<const char *> {};

// Counts the allocations of one successful drawing, then repeats the drawing once for each of
// them, making the n-th fail. The image, gradient and face are made outside the counted region, so
// only the drawing itself is tested.
TEST_P(PsAllocation, FailureAtEveryAllocation) {
  canvas_surface_t *image = test_image(5, 5, true);
  canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 100, 0);
  canvas_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
  canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 1);
  canvas_font_face_t *face = nullptr;
  const std::string path = canvas_doc_test::font_path(GetParam());
  if (!path.empty()) face = canvas_doc_test::face_for_file(path);
  // Stored as a scene so that draw can bind it by reference. A bare lambda would be converted on
  // each call, and that conversion could allocate inside the counted region.
  const scene scene_of = [&](canvas_context_t *cr, canvas_surface_t *surface) {
    canvas_ps_surface_dsc_comment(surface, "%%Title: one page");
    canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
    canvas_rectangle(cr, 10, 10, 20, 20);
    canvas_fill(cr);
    canvas_set_source(cr, gradient);
    canvas_rectangle(cr, 40, 10, 50, 20);
    canvas_fill(cr);
    canvas_set_source_surface(cr, image, 0, 0);
    canvas_paint(cr);
    // Without the font file the text is left out and the rest of the scene is still tested, rather
    // than the whole test being skipped.
    if (face != nullptr) {
      canvas_set_source_rgb(cr, 0, 0, 0);
      canvas_set_font_face(cr, face);
      canvas_set_font_size(cr, 12);
      canvas_move_to(cr, 10, 60);
      canvas_show_text(cr, "Hi");
    }
  };
  sink whole;
  // Room for 1 MiB up front keeps the sink's string from growing while allocations are counted or
  // made to fail; otherwise the failure could hit the test's own buffer.
  whole.bytes.reserve(1 << 20);
  uint64_t before = alloc_hook::allocations();
  ASSERT_EQ(draw(whole, 100, 100, scene_of), CANVAS_STATUS_SUCCESS);
  uint64_t used = alloc_hook::allocations() - before;
  const scene wrapped = scene_of;
  int failures = 0;
  // Collects everything printed to standard error during the loop, because a failed allocation
  // must be reported by status and not by a message.
  testing::internal::CaptureStderr();
  for (uint64_t n = 1; n <= used; ++n) {
    sink s;
    s.bytes.reserve(1 << 20);
    canvas_status_t status = alloc_hook::failing_at(n, [&] { return draw(s, 100, 100, wrapped); });
    // Success is accepted too, as a run may not reach its n-th allocation or may manage without
    // it. Any other status means the shortage was reported as something else.
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    failures += status == CANVAS_STATUS_NO_MEMORY;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // At least one run must report the shortage; if none did, the loop would have proved nothing.
  EXPECT_GT(failures, 0);
  canvas_pattern_destroy(gradient);
  if (face != nullptr) canvas_font_face_destroy(face);
  canvas_surface_destroy(image);
}

INSTANTIATE_TEST_SUITE_P(Fonts, PsAllocation,
                         testing::Values(quillet_test::kDejaVuSans,
                                         "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"));

}  // namespace
