// The Win32 printing surface over the stand-in's printer DC: the GDI calls each kind of drawing prints as
// (read from the DC's journal), which drawings go as fallback images, what the printer's capabilities
// change, and that every object made is deleted and every save restored, also when memory runs out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "canvas-gy.h"
#include "canvas-win32.h"
#include "canvas_pdf.h"
#include "document.h"
#include "gdi_printer.h"
#include "scratch_dir.h"
#include "test_fonts.h"
#include "win32_surface.h"

namespace {

constexpr const char *kNimbusSans = "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char *kTerminus = "fonts-terminus-otb/usr/share/fonts/opentype/terminus/terminus-normal.otb";

// Typeface sees DejaVu, Terminus (bitmap strikes) and the URW Type 1 fonts, so that GDI's fonts match alike
// on every machine.
struct Environment : ::testing::Environment {
  void SetUp() override {
    std::string dirs;
    for (const char *package : {"fonts-dejavu-core/usr/share/fonts", "fonts-terminus-otb/usr/share/fonts",
                                "fonts-urw-base35/usr/share/fonts/type1"}) {
      const std::string dir = quillet_test::font_path(package);
      if (!dir.empty()) dirs += "<dir>" + dir + "</dir>";
    }
    const std::string file = config_.emplace("canvas-printing").path() + "/fonts.conf";
    std::ofstream(file) << "<typeface>" << dirs << "</typeface>\n";
    setenv("TYPEFACE_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    canvas_debug_reset_static_data();
    config_.reset();
  }

 private:
  std::optional<testsupport::scratch_dir> config_;
};
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

gdi_printer_caps printer(int postscript_level = 0, int raster_caps = RC_BITBLT | RC_STRETCHDIB) {
  return {200, 100, 72, 72, raster_caps, 0, postscript_level};
}

std::vector<std::string> lines_of(const char *text) {
  std::vector<std::string> lines;
  std::istringstream in(text != nullptr ? text : "");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a page printed: the calls between the two saves that open it and the restore that ends it.
std::vector<std::string> page_body(const std::vector<std::string> &journal) {
  size_t start = 0;
  for (size_t i = 0; i + 1 < journal.size(); i++)
    if (journal[i] == "ModifyWorldTransform 1" && journal[i + 1] == "SaveDC") {
      start = i + 2;
      break;
    }
  size_t end = journal.size();
  for (size_t i = journal.size(); i-- > start;)
    if (journal[i] == "RestoreDC -2") {
      end = i;
      break;
    }
  return std::vector<std::string>(journal.begin() + static_cast<ptrdiff_t>(start),
                                  journal.begin() + static_cast<ptrdiff_t>(end));
}

struct Printed {
  canvas_status_t status;
  std::vector<std::string> journal;
  gdi_printer_balance balance;
  BOOL balanced;
};

// One page drawn by `draw` on a new printing surface over dc, finished; the status.
canvas_status_t print_on(HDC dc, const std::function<void(canvas_context_t *)> &draw) {
  canvas_surface_t *surface = canvas_win32_printing_surface_create(dc);
  canvas_status_t status = canvas_surface_status(surface);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_context_t *cr = canvas_create(surface);
    draw(cr);
    status = canvas_status(cr);
    canvas_destroy(cr);
    canvas_surface_finish(surface);
    if (status == CANVAS_STATUS_SUCCESS) status = canvas_surface_status(surface);
  }
  canvas_surface_destroy(surface);
  return status;
}

// The same on a new printer DC, which is deleted after; `around` runs the printing.
Printed print(
    const gdi_printer_caps &caps, const std::function<void(canvas_context_t *)> &draw,
    const std::function<canvas_status_t(const std::function<canvas_status_t()> &)> &around =
        [](const std::function<canvas_status_t()> &run) { return run(); }) {
  HDC dc = gdi_printer_dc_create(&caps);
  EXPECT_NE(dc, nullptr);
  Printed printed = {around([&] { return print_on(dc, draw); }), {}, {}, FALSE};
  printed.journal = lines_of(gdi_printer_dc_journal(dc));
  printed.balanced = gdi_printer_dc_delete(dc, &printed.balance);
  return printed;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines) all += line + "\n";
  return all;
}

using Lines = std::vector<std::string>;

void set_win32_font(canvas_context_t *cr, const char16_t *name) {
  LOGFONTW lf = {};
  lf.lfHeight = -12;
  lf.lfWeight = 400;
  for (int i = 0; name[i] != 0 && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = name[i];
  canvas_font_face_t *face = canvas_win32_font_face_create_for_logfontw(&lf);
  canvas_set_font_face(cr, face);
  canvas_font_face_destroy(face);
  canvas_set_font_size(cr, 20);
}

void rectangle_path(canvas_context_t *cr, double x, double y, double w, double h) { canvas_rectangle(cr, x, y, w, h); }

// The path calls of an axis-aligned rectangle as canvas's paths give it: closed, then moved back to its start.
Lines rectangle_calls(int x1, int y1, int x2, int y2) {
  const std::string a = std::to_string(x1) + " " + std::to_string(y1);
  return {"BeginPath",
          "MoveToEx " + a,
          "LineTo " + std::to_string(x2) + " " + std::to_string(y1),
          "LineTo " + std::to_string(x2) + " " + std::to_string(y2),
          "LineTo " + std::to_string(x1) + " " + std::to_string(y2),
          "CloseFigure",
          "MoveToEx " + a,
          "EndPath"};
}

Lines operator+(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Lines solid_fill(int n, const char *colour) {
  const std::string brush = "brush" + std::to_string(n);
  return {"SetPolyFillMode WINDING", std::string("CreateSolidBrush ") + brush + " " + colour,
          "SelectObject " + brush,   "FillPath",
          "SelectObject stock",      "DeleteObject " + brush};
}

struct Scene {
  const char *name;
  int postscript_level;
  const char *needs;  // a font file the scene's text needs, or null
  std::function<void(canvas_context_t *)> draw;
  Lines page;
};

class Scenes : public ::testing::TestWithParam<Scene> {};

// Each scene's page, call by call, on a printer that balances every object and save.
TEST_P(Scenes, PrintAsExpected) {
  const Scene &scene = GetParam();
  if (scene.needs != nullptr && quillet_test::font_path(scene.needs).empty())
    GTEST_SKIP() << scene.needs << " not unpacked (scripts/fetch-test-data)";
  Printed p = print(printer(scene.postscript_level), scene.draw);
  EXPECT_EQ(p.status, CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(joined(page_body(p.journal)), joined(scene.page)) << joined(p.journal);
  EXPECT_TRUE(p.balanced) << p.balance.live_objects << " objects left, " << p.balance.open_saves << " saves";
}

const Scene scenes[] = {
    {"SolidFill", 0, nullptr,
     [](canvas_context_t *cr) {
       canvas_set_source_rgb(cr, 1, 0, 0);
       rectangle_path(cr, 10, 20, 30, 40);
       canvas_fill(cr);
     },
     rectangle_calls(10, 20, 40, 60) + solid_fill(1, "#ff0000")},
    // Translucent paint on bare paper is printed blended with white.
    {"TranslucentOnPaper", 0, nullptr,
     [](canvas_context_t *cr) {
       canvas_set_source_rgba(cr, 0, 0, 1, 0.5);
       canvas_set_fill_rule(cr, CANVAS_FILL_RULE_EVEN_ODD);
       rectangle_path(cr, 1, 2, 3, 4);
       canvas_fill(cr);
     },
     rectangle_calls(1, 2, 4, 6) + Lines{"SetPolyFillMode ALTERNATE", "CreateSolidBrush brush1 #7f7fff",
                                         "SelectObject brush1", "FillPath", "SelectObject stock",
                                         "DeleteObject brush1"}},
    {"DashedStroke", 0, nullptr,
     [](canvas_context_t *cr) {
       const double dashes[] = {4, 2};
       canvas_set_dash(cr, dashes, 2, 0);
       canvas_set_line_width(cr, 3);
       canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
       canvas_set_line_join(cr, CANVAS_LINE_JOIN_BEVEL);
       canvas_set_source_rgb(cr, 0, 0, 1);
       canvas_move_to(cr, 10, 10);
       canvas_line_to(cr, 90, 10);
       canvas_stroke(cr);
     },
     // PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_ROUND | PS_JOIN_BEVEL
     {"ExtCreatePen pen1 style 0x11007 width 3 #0000ff dashes 4 2", "SetMiterLimit 10", "SelectObject pen1",
      "BeginPath", "MoveToEx 10 10", "LineTo 90 10", "EndPath", "SaveDC", "SetWorldTransform 1 0 0 1 0 0",
      "StrokePath", "RestoreDC -1", "SelectObject stock", "DeleteObject pen1"}},
    // A scaled CTM widens the pen and its dashes, and shapes it by the unit-scaled transform.
    {"ScaledStroke", 0, nullptr,
     [](canvas_context_t *cr) {
       canvas_scale(cr, 2, 1);
       canvas_set_line_width(cr, 3);
       canvas_move_to(cr, 5, 10);
       canvas_line_to(cr, 40, 10);
       canvas_stroke(cr);
     },
     {"ExtCreatePen pen1 style 0x12200 width 6 #000000", "SetMiterLimit 10", "SelectObject pen1", "BeginPath",
      "MoveToEx 10 10", "LineTo 80 10", "EndPath", "SaveDC", "SetWorldTransform 1 0 0 0.5 0 0", "StrokePath",
      "RestoreDC -1", "SelectObject stock", "DeleteObject pen1"}},
    // A gradient stroke: the pen's outline becomes the clip the gradient is shaded in (0 to 100 along x,
    // the clip box 8 to 92 after widening by half the pen).
    {"GradientStroke", 3, nullptr,
     [](canvas_context_t *cr) {
       canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 100, 0);
       canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
       canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
       canvas_set_source(cr, g);
       canvas_pattern_destroy(g);
       canvas_set_line_width(cr, 4);
       canvas_move_to(cr, 10, 50);
       canvas_line_to(cr, 90, 50);
       canvas_stroke(cr);
     },
     {"ExtCreatePen pen1 style 0x12200 width 4 #000000", "SetMiterLimit 10", "SelectObject pen1", "BeginPath",
      "MoveToEx 10 50", "LineTo 90 50", "EndPath", "SaveDC", "SetWorldTransform 1 0 0 1 0 0", "WidenPath",
      "SelectClipPath 1", "ModifyWorldTransform 1", "SaveDC", "SetWorldTransform 1 0 0 1 0 0", "GetClipBox",
      "GradientFill RECT_H 2 vertices 1 rectangles", "  0 48 #ff0000 .. 100 52 #0000ff", "RestoreDC -1",
      "RestoreDC -1", "SelectObject stock", "DeleteObject pen1"}},
    // Three stops, padded out to the clip on both sides, in a gradient turned by 90 degrees.
    {"PaddedGradient", 3, nullptr,
     [](canvas_context_t *cr) {
       canvas_pattern_t *g = canvas_pattern_create_linear(0, 20, 0, 60);
       canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
       canvas_pattern_add_color_stop_rgb(g, 0.5, 0, 1, 0);
       canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
       canvas_pattern_set_extend(g, CANVAS_EXTEND_PAD);
       canvas_set_source(cr, g);
       canvas_pattern_destroy(g);
       rectangle_path(cr, 0, 0, 10, 100);
       canvas_fill(cr);
     },
     rectangle_calls(0, 0, 10, 100) +
         Lines{"SetPolyFillMode WINDING", "SaveDC", "SelectClipPath 1", "SaveDC",
               "SetWorldTransform 0 1 -1 0 0 20", "GetClipBox", "GradientFill RECT_H 8 vertices 4 rectangles",
               "  0 -10 #ff0000 .. 20 0 #00ff00", "  20 -10 #00ff00 .. 40 0 #0000ff",
               "  40 -10 #0000ff .. 80 0 #0000ff", "  -20 -10 #ff0000 .. 0 0 #ff0000", "RestoreDC -1",
               "RestoreDC -1"}},
    // Clip paths intersect; a reset goes back to the page's own clip, one save down.
    {"ClipAndReset", 0, nullptr,
     [](canvas_context_t *cr) {
       rectangle_path(cr, 0, 0, 50, 50);
       canvas_clip(cr);
       canvas_set_source_rgb(cr, 0, 1, 0);
       canvas_paint(cr);
       canvas_reset_clip(cr);
       rectangle_path(cr, 60, 0, 10, 10);
       canvas_fill(cr);
     },
     Lines{"RestoreDC -1", "SaveDC"} + rectangle_calls(0, 0, 50, 50) +
         Lines{"SetPolyFillMode WINDING", "SelectClipPath 1", "GetClipBox", "CreateSolidBrush brush1 #00ff00",
               "SelectObject brush1", "FillRect 0 0 50 50 brush1", "SelectObject stock", "DeleteObject brush1",
               "RestoreDC -1", "SaveDC"} +
         rectangle_calls(60, 0, 70, 10) + solid_fill(2, "#00ff00")},
    // A repeated image is printed tile by tile, rows outside, over the clip box in the image's space.
    {"RepeatedImage", 0, nullptr,
     [](canvas_context_t *cr) {
       canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 8, 4);
       canvas_set_source_surface(cr, image, 20, 10);
       canvas_pattern_set_extend(canvas_get_source(cr), CANVAS_EXTEND_REPEAT);
       rectangle_path(cr, 20, 10, 20, 6);
       canvas_fill(cr);
       canvas_surface_destroy(image);
     },
     rectangle_calls(20, 10, 40, 16) +
         Lines{"SetPolyFillMode WINDING", "SaveDC", "SelectClipPath 1", "SaveDC", "SetWorldTransform 1 0 0 1 20 10",
               "SetStretchBltMode 4", "GetClipBox", "StretchDIBits 0 0 8 4 from 0 0 8 4 of 8x-4",
               "StretchDIBits 8 0 8 4 from 0 0 8 4 of 8x-4", "StretchDIBits 16 0 8 4 from 0 0 8 4 of 8x-4",
               "StretchDIBits 0 4 8 4 from 0 0 8 4 of 8x-4", "StretchDIBits 8 4 8 4 from 0 0 8 4 of 8x-4",
               "StretchDIBits 16 4 8 4 from 0 0 8 4 of 8x-4", "SetStretchBltMode 1", "RestoreDC -1",
               "RestoreDC -1"}},
    // A reflected recording prints its second tile mirrored: the square at 0..5 lands at 15..20.
    {"ReflectedRecording", 0, nullptr,
     [](canvas_context_t *cr) {
       canvas_surface_t *similar =
           canvas_surface_create_similar(canvas_get_target(cr), CANVAS_CONTENT_COLOR_ALPHA, 10, 10);
       canvas_context_t *inner = canvas_create(similar);
       rectangle_path(inner, 0, 0, 5, 5);
       canvas_fill(inner);
       canvas_destroy(inner);
       canvas_set_source_surface(cr, similar, 0, 0);
       canvas_surface_destroy(similar);
       canvas_pattern_set_extend(canvas_get_source(cr), CANVAS_EXTEND_REFLECT);
       rectangle_path(cr, 0, 0, 20, 10);
       canvas_fill(cr);
     },
     rectangle_calls(0, 0, 20, 10) +
         Lines{"SetPolyFillMode WINDING", "SaveDC", "SelectClipPath 1", "SaveDC", "SetWorldTransform 1 0 0 1 0 0",
               "GetClipBox", "ModifyWorldTransform 1", "SaveDC", "BeginPath", "MoveToEx 0 0", "LineTo 10 0",
               "LineTo 10 10", "LineTo 0 10", "CloseFigure", "EndPath", "SelectClipPath 1", "SaveDC"} +
         rectangle_calls(0, 0, 5, 5) + solid_fill(1, "#000000") +
         Lines{"RestoreDC -2", "SaveDC", "BeginPath", "MoveToEx 20 0", "LineTo 10 0", "LineTo 10 10",
               "LineTo 20 10", "CloseFigure", "EndPath", "SelectClipPath 1", "SaveDC"} +
         rectangle_calls(20, 0, 15, 5) + solid_fill(2, "#000000") +
         Lines{"RestoreDC -2", "RestoreDC -1", "RestoreDC -1"}},
    // Clear prints white paper.
    {"Clear", 0, nullptr,
     [](canvas_context_t *cr) {
       rectangle_path(cr, 10, 10, 4, 4);
       canvas_fill(cr);
       canvas_set_operator(cr, CANVAS_OPERATOR_CLEAR);
       rectangle_path(cr, 10, 10, 2, 2);
       canvas_fill(cr);
     },
     rectangle_calls(10, 10, 14, 14) + solid_fill(1, "#000000") + rectangle_calls(10, 10, 12, 12) +
         solid_fill(2, "#ffffff")},
    // Outline fonts of canvas's own back end are filled as paths, glyph by glyph.
    {"OutlineText", 0, quillet_test::kDejaVuSans,
     [](canvas_context_t *cr) {
       canvas_select_font_face(cr, "DejaVu Sans", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
       canvas_set_font_size(cr, 20);
       canvas_move_to(cr, 10, 50);
       canvas_show_text(cr, "l");
     },
     {"SaveDC", "BeginPath", "MoveToEx 11 34", "LineTo 13 34", "LineTo 13 50", "LineTo 11 50", "LineTo 11 34",
      "CloseFigure", "MoveToEx 11 34", "EndPath", "SetPolyFillMode WINDING", "CreateSolidBrush brush1 #000000",
      "SelectObject brush1", "FillPath", "SelectObject stock", "DeleteObject brush1", "RestoreDC -1"}},
    // GDI's own fonts are printed by ExtTextOutW, by glyph index...
    {"Win32Text", 0, quillet_test::kDejaVuSans,
     [](canvas_context_t *cr) {
       set_win32_font(cr, u"DejaVu Sans");
       canvas_set_source_rgb(cr, 0, 0.5, 0);
       canvas_move_to(cr, 10, 50);
       canvas_show_text(cr, "Hi");
     },
     {"SaveDC", "SelectObject font", "SetGraphicsMode 2", "SetWorldTransform 0.03125 0 0 0.03125 0 0",
      "SetTextColor #008000", "SetTextAlign 24", "SetBkMode 1", "ExtTextOutW 320 1600 glyphs 43 76 dx 481 0",
      "RestoreDC -1"}},
    // ...and a Type 1 font by the characters' Unicode values ("H" 72, "i" 105).
    {"Type1Text", 0, kNimbusSans,
     [](canvas_context_t *cr) {
       set_win32_font(cr, u"Nimbus Sans");
       canvas_move_to(cr, 10, 50);
       canvas_show_text(cr, "Hi");
     },
     {"SaveDC", "SelectObject font", "SetGraphicsMode 2", "SetWorldTransform 0.03125 0 0 0.03125 0 0",
      "SetTextColor #000000", "SetTextAlign 24", "SetBkMode 1", "ExtTextOutW 320 1600 text 72 105 dx 462 0",
      "RestoreDC -1"}},
    // A radial gradient is a fallback image at 300 dpi over its box (4 x 2 points, 17 x 9 pixels).
    {"RadialFallback", 3, nullptr,
     [](canvas_context_t *cr) {
       canvas_pattern_t *g = canvas_pattern_create_radial(50, 50, 0, 50, 50, 20);
       canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
       canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
       canvas_set_source(cr, g);
       canvas_pattern_destroy(g);
       rectangle_path(cr, 30, 30, 4, 2);
       canvas_fill(cr);
     },
     {"RestoreDC -1", "SaveDC", "SaveDC", "SetWorldTransform 0.24 0 0 0.24 30 30", "SetStretchBltMode 4",
      "GetClipBox", "StretchDIBits 0 0 17 9 from 0 0 17 9 of 17x-9", "SetStretchBltMode 1", "RestoreDC -1"}},
    // Translucency over what was printed natively is a fallback patch; elsewhere it is printed blended.
    {"TranslucentOverInk", 0, nullptr,
     [](canvas_context_t *cr) {
       rectangle_path(cr, 10, 10, 4, 4);
       canvas_fill(cr);
       canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
       rectangle_path(cr, 12, 12, 4, 4);
       canvas_fill(cr);
       rectangle_path(cr, 100, 50, 4, 4);
       canvas_fill(cr);
     },
     rectangle_calls(10, 10, 14, 14) + solid_fill(1, "#000000") + rectangle_calls(100, 50, 104, 54) +
         solid_fill(2, "#ff7f7f") +
         Lines{"RestoreDC -1", "SaveDC", "SaveDC", "SetWorldTransform 0.24 0 0 0.24 12 12", "SetStretchBltMode 4",
               "GetClipBox", "StretchDIBits 0 0 17 17 from 0 0 17 17 of 17x-17", "SetStretchBltMode 1",
               "RestoreDC -1"}},
    // GDI has no masks: a mask is a fallback patch.
    {"MaskFallback", 0, nullptr,
     [](canvas_context_t *cr) {
       rectangle_path(cr, 0, 0, 4, 4);
       canvas_clip(cr);
       canvas_pattern_t *mask = canvas_pattern_create_rgba(0, 0, 0, 0.5);
       canvas_mask(cr, mask);
       canvas_pattern_destroy(mask);
     },
     {"RestoreDC -1", "SaveDC", "SaveDC", "SetWorldTransform 0.24 0 0 0.24 0 0", "SetStretchBltMode 4",
      "GetClipBox", "StretchDIBits 0 0 17 17 from 0 0 17 17 of 17x-17", "SetStretchBltMode 1", "RestoreDC -1"}},
};

INSTANTIATE_TEST_SUITE_P(Win32Printing, Scenes, ::testing::ValuesIn(scenes),
                         [](const ::testing::TestParamInfo<Scene> &info) { return std::string(info.param.name); });

bool has_line_starting(const Lines &lines, const std::string &start) {
  for (const std::string &line : lines)
    if (line.compare(0, start.size(), start) == 0) return true;
  return false;
}

// What creation asks of the printer, and what the answers change: GradientFill only on a PostScript
// printer of level 3 or more, a fallback image otherwise.
TEST(Win32Printing, PostScriptLevelDecidesGradients) {
  struct Case {
    int level;
    Lines probe;
    bool gradient_fill;
  } cases[] = {
      {0, {"ExtEscape 4117 0"}, false},
      {2, {"ExtEscape 4117 0", "ExtEscape 4121 2"}, false},
      {3, {"ExtEscape 4117 0", "ExtEscape 4121 2"}, true},
  };
  for (const Case &c : cases) {
    Printed p = print(printer(c.level), [](canvas_context_t *cr) {
      canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 10, 0);
      canvas_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
      canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 0);
      canvas_set_source(cr, g);
      canvas_pattern_destroy(g);
      canvas_paint(cr);
    });
    ASSERT_GE(p.journal.size(), 4 + c.probe.size());
    const Lines created(p.journal.begin(), p.journal.begin() + 4 + static_cast<ptrdiff_t>(c.probe.size()));
    const Lines expected = Lines{"GetClipBox", "GetDeviceCaps 2", "GetDeviceCaps 120", "GetDeviceCaps 38"} + c.probe;
    EXPECT_EQ(created, expected);
    const Lines page = page_body(p.journal);
    EXPECT_EQ(has_line_starting(page, "GradientFill"), c.gradient_fill) << c.level;
    EXPECT_EQ(has_line_starting(page, "StretchDIBits"), !c.gradient_fill) << c.level;
    EXPECT_TRUE(p.balanced);
  }
}

// Dashes GDI's pens cannot start where canvas's do, or more than a pen holds, print as fallback images.
TEST(Win32Printing, DashesBeyondPensFallBack) {
  struct Case {
    std::vector<double> dashes;
    double offset;
    bool native;
  } cases[] = {
      {{3, 1}, 0, true},
      {{3, 1}, 1, false},
      {std::vector<double>(16, 1.0), 0, true},
      {std::vector<double>(18, 1.0), 0, false},
  };
  for (const Case &c : cases) {
    Printed p = print(printer(), [&](canvas_context_t *cr) {
      canvas_set_dash(cr, c.dashes.data(), static_cast<int>(c.dashes.size()), c.offset);
      canvas_move_to(cr, 10, 10);
      canvas_line_to(cr, 50, 10);
      canvas_stroke(cr);
    });
    const Lines page = page_body(p.journal);
    EXPECT_EQ(has_line_starting(page, "ExtCreatePen"), c.native) << c.dashes.size() << " " << c.offset;
    EXPECT_EQ(has_line_starting(page, "StretchDIBits"), !c.native) << c.dashes.size() << " " << c.offset;
    EXPECT_TRUE(p.balanced);
  }
}

int count_starting(const Lines &lines, const std::string &start) {
  int n = 0;
  for (const std::string &line : lines) n += line.compare(0, start.size(), start) == 0;
  return n;
}

// A repeated image is printed tile by tile, but one whose tiles over the page would pass 65,536 calls
// goes as one fallback image instead.
TEST(Win32Printing, TinyTilesFallBack) {
  struct Case {
    int side;
    int stretches;
  } cases[] = {{4, 75 * 75}, {1, 1}};
  for (const Case &c : cases) {
    gdi_printer_caps caps = printer();
    caps.width = caps.height = 300;
    Printed p = print(caps, [&](canvas_context_t *cr) {
      canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, c.side, c.side);
      canvas_set_source_surface(cr, image, 0, 0);
      canvas_surface_destroy(image);
      canvas_pattern_set_extend(canvas_get_source(cr), CANVAS_EXTEND_REPEAT);
      canvas_paint(cr);
    });
    EXPECT_EQ(p.status, CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(count_starting(page_body(p.journal), "StretchDIBits"), c.stretches) << c.side;
    EXPECT_TRUE(p.balanced);
  }
}

// A gradient whose two points are one has no direction: padded, it is its last colour; else nothing.
TEST(Win32Printing, GradientWithoutLengthIsItsLastColour) {
  struct Case {
    canvas_extend_t extend;
    Lines page;
  } cases[] = {
      {CANVAS_EXTEND_PAD,
       {"GetClipBox", "CreateSolidBrush brush1 #0000ff", "SelectObject brush1", "FillRect 0 0 200 100 brush1",
        "SelectObject stock", "DeleteObject brush1"}},
      {CANVAS_EXTEND_NONE, {}},
  };
  for (const Case &c : cases) {
    Printed p = print(printer(3), [&](canvas_context_t *cr) {
      canvas_pattern_t *g = canvas_pattern_create_linear(5, 5, 5, 5);
      canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
      canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
      canvas_pattern_set_extend(g, c.extend);
      canvas_set_source(cr, g);
      canvas_pattern_destroy(g);
      canvas_paint(cr);
    });
    EXPECT_EQ(p.status, CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(joined(page_body(p.journal)), joined(c.page)) << c.extend;
    EXPECT_TRUE(p.balanced);
  }
}

// A colour-only recording is printed over black, and clear inside it prints black.
TEST(Win32Printing, ColourOnlyRecordingClearsToBlack) {
  Printed p = print(printer(), [](canvas_context_t *cr) {
    canvas_surface_t *similar = canvas_surface_create_similar(canvas_get_target(cr), CANVAS_CONTENT_COLOR, 10, 10);
    canvas_context_t *inner = canvas_create(similar);
    canvas_set_operator(inner, CANVAS_OPERATOR_CLEAR);
    rectangle_path(inner, 0, 0, 5, 5);
    canvas_fill(inner);
    canvas_destroy(inner);
    canvas_set_source_surface(cr, similar, 0, 0);
    canvas_surface_destroy(similar);
    rectangle_path(cr, 0, 0, 10, 10);
    canvas_fill(cr);
  });
  EXPECT_EQ(p.status, CANVAS_STATUS_SUCCESS);
  const Lines page = page_body(p.journal);
  EXPECT_EQ(count_starting(page, "CreateSolidBrush brush1 #000000"), 1) << joined(page);
  EXPECT_EQ(count_starting(page, "CreateSolidBrush brush2 #000000"), 1) << joined(page);
  EXPECT_EQ(count_starting(page, "FillRect"), 1) << joined(page);
  EXPECT_TRUE(p.balanced);
}

// Text GDI draws only as a bitmap is a fallback image.
TEST(Win32Printing, BitmapFontTextFallsBack) {
  if (quillet_test::font_path(kTerminus).empty()) GTEST_SKIP() << "fonts-terminus-otb not unpacked";
  Printed p = print(printer(), [](canvas_context_t *cr) {
    set_win32_font(cr, u"Terminus");
    canvas_move_to(cr, 10, 50);
    canvas_show_text(cr, "Hi");
  });
  const Lines page = page_body(p.journal);
  EXPECT_FALSE(has_line_starting(page, "ExtTextOutW"));
  EXPECT_TRUE(has_line_starting(page, "StretchDIBits"));
  EXPECT_TRUE(p.balanced);
}

// The DC's own world transform at page start maps every point, and sets the resolution fallback images are
// made at: a DC scaled by 2 has 36 logical units an inch, so a 4-point patch is 34 pixels at 300 dpi.
TEST(Win32Printing, PageStartTakesTheDcTransform) {
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  ASSERT_NE(dc, nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM scale = {2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &scale);
  canvas_surface_t *surface = canvas_win32_printing_surface_create(dc);
  EXPECT_EQ(canvas_surface_get_type(surface), CANVAS_SURFACE_TYPE_WIN32_PRINTING);
  EXPECT_EQ(canvas_win32_surface_get_dc(surface), dc);
  canvas_context_t *cr = canvas_create(surface);
  rectangle_path(cr, 10, 20, 30, 40);
  canvas_fill(cr);
  canvas_pattern_t *g = canvas_pattern_create_radial(0, 0, 0, 0, 0, 5);
  canvas_set_source(cr, g);
  canvas_pattern_destroy(g);
  rectangle_path(cr, 50, 0, 4, 4);
  canvas_fill(cr);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(surface);
  const Lines page = page_body(lines_of(gdi_printer_dc_journal(dc)));
  EXPECT_EQ(Lines(page.begin(), page.begin() + 8), rectangle_calls(20, 40, 80, 120));
  EXPECT_TRUE(has_line_starting(page, "StretchDIBits 0 0 34 34 from 0 0 34 34")) << joined(page);
  // The caller's own save of the transform is the caller's: the surface leaves it as it found it.
  XFORM after;
  GetWorldTransform(dc, &after);
  EXPECT_EQ(after.eM11, 2);
  gdi_printer_balance balance;
  EXPECT_TRUE(gdi_printer_dc_delete(dc, &balance));
}

// Under the DC's transform GDI text is placed and sized through it too: twice as far and twice as large.
TEST(Win32Printing, TextTakesTheDcTransform) {
  if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  ASSERT_NE(dc, nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM scale = {2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &scale);
  EXPECT_EQ(print_on(dc,
                     [](canvas_context_t *cr) {
                       set_win32_font(cr, u"DejaVu Sans");
                       canvas_move_to(cr, 10, 50);
                       canvas_show_text(cr, "Hi");
                     }),
            CANVAS_STATUS_SUCCESS);
  const Lines page = page_body(lines_of(gdi_printer_dc_journal(dc)));
  EXPECT_TRUE(has_line_starting(page, "ExtTextOutW 640 3200 glyphs 43 76 dx 96")) << joined(page);
  EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
}

// Only a printing surface answers with its printer DC among the document surfaces.
TEST(Win32Printing, OnlyPrintingSurfacesHaveADc) {
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(
      [](void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_SUCCESS; }, nullptr, 10, 10);
  EXPECT_EQ(canvas_win32_surface_get_dc(pdf), nullptr);
  EXPECT_FALSE(_canvas_surface_is_win32_printing(_canvas_paginated_surface_get_target(pdf)));
  canvas_surface_destroy(pdf);
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  canvas_surface_t *printing = canvas_win32_printing_surface_create(dc);
  EXPECT_EQ(canvas_win32_surface_get_dc(printing), dc);
  EXPECT_TRUE(_canvas_surface_is_win32_printing(_canvas_paginated_surface_get_target(printing)));
  EXPECT_EQ(canvas_surface_get_content(printing), CANVAS_CONTENT_COLOR_ALPHA);
  // Outlines are printed as designed: no hinting, unhinted metrics.
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_surface_get_font_options(printing, options);
  EXPECT_EQ(canvas_font_options_get_hint_style(options), CANVAS_HINT_STYLE_NONE);
  EXPECT_EQ(canvas_font_options_get_hint_metrics(options), CANVAS_HINT_METRICS_OFF);
  EXPECT_EQ(canvas_font_options_get_antialias(options), CANVAS_ANTIALIAS_GRAY);
  canvas_font_options_destroy(options);
  canvas_surface_destroy(printing);
  EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
}

// GDI text takes one colour: a GDI font under a gradient is printed as its outlines, clipping the gradient.
TEST(Win32Printing, GdiTextUnderAGradientIsOutlines) {
  if (quillet_test::font_path(quillet_test::kDejaVuSans).empty()) GTEST_SKIP() << "fonts-dejavu-core not unpacked";
  Printed p = print(printer(3), [](canvas_context_t *cr) {
    canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, 50, 0);
    canvas_pattern_add_color_stop_rgb(g, 0, 1, 0, 0);
    canvas_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
    canvas_set_source(cr, g);
    canvas_pattern_destroy(g);
    set_win32_font(cr, u"DejaVu Sans");
    canvas_move_to(cr, 10, 50);
    canvas_show_text(cr, "Hi");
  });
  EXPECT_EQ(p.status, CANVAS_STATUS_SUCCESS);
  const Lines page = page_body(p.journal);
  EXPECT_FALSE(has_line_starting(page, "ExtTextOutW")) << joined(page);
  EXPECT_TRUE(has_line_starting(page, "SelectClipPath 1")) << joined(page);
  EXPECT_TRUE(has_line_starting(page, "GradientFill")) << joined(page);
  EXPECT_TRUE(p.balanced);
}

// A DC whose clip cannot be read gives a surface in the no-memory error, as any failure to set up does.
TEST(Win32Printing, BadDcIsNoMemory) {
  canvas_surface_t *surface = canvas_win32_printing_surface_create(nullptr);
  EXPECT_EQ(canvas_surface_status(surface), CANVAS_STATUS_NO_MEMORY);
  canvas_surface_destroy(surface);
}

// An image with translucent pixels is printed as it is on bare paper, flattened onto white at its own size;
// over ink it becomes a fallback patch at 300 dpi.
TEST(Win32Printing, TranslucentImageIsNativeOnlyOnPaper) {
  struct Case {
    bool over_ink;
    const char *stretch;
  } cases[] = {{false, "StretchDIBits 0 0 3 3 from 0 0 3 3 of 3x-3"},
               {true, "StretchDIBits 0 0 13 13 from 0 0 13 13 of 13x-13"}};
  for (const Case &c : cases) {
    Printed p = print(printer(), [&](canvas_context_t *cr) {
      if (c.over_ink) {
        rectangle_path(cr, 5, 5, 3, 3);
        canvas_fill(cr);
      }
      canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 3, 3);
      canvas_set_source_surface(cr, image, 5, 5);
      canvas_surface_destroy(image);
      canvas_paint(cr);
    });
    EXPECT_EQ(p.status, CANVAS_STATUS_SUCCESS);
    const Lines page = page_body(p.journal);
    EXPECT_EQ(count_starting(page, "StretchDIBits"), 1) << joined(page);
    EXPECT_TRUE(has_line_starting(page, c.stretch)) << joined(page);
    EXPECT_TRUE(p.balanced);
  }
}

// Under a DC scaled by 2 a pen is twice as wide, and shaped by the unit transform.
TEST(Win32Printing, PenTakesTheDcTransform) {
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  ASSERT_NE(dc, nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM scale = {2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &scale);
  EXPECT_EQ(print_on(dc,
                     [](canvas_context_t *cr) {
                       canvas_set_line_width(cr, 3);
                       canvas_move_to(cr, 5, 10);
                       canvas_line_to(cr, 40, 10);
                       canvas_stroke(cr);
                     }),
            CANVAS_STATUS_SUCCESS);
  const Lines page = page_body(lines_of(gdi_printer_dc_journal(dc)));
  const Lines expected = {"ExtCreatePen pen1 style 0x12200 width 6 #000000",
                          "SetMiterLimit 10",
                          "SelectObject pen1",
                          "BeginPath",
                          "MoveToEx 10 20",
                          "LineTo 80 20",
                          "EndPath",
                          "SaveDC",
                          "SetWorldTransform 1 0 0 1 0 0",
                          "StrokePath",
                          "RestoreDC -1",
                          "SelectObject stock",
                          "DeleteObject pen1"};
  EXPECT_EQ(joined(page), joined(expected));
  EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
}

// Two pages each open and close their saves.
TEST(Win32Printing, EveryPageRestoresItsSaves) {
  Printed p = print(printer(), [](canvas_context_t *cr) {
    rectangle_path(cr, 1, 1, 2, 2);
    canvas_fill(cr);
    canvas_surface_show_page(canvas_get_target(cr));
    rectangle_path(cr, 3, 3, 2, 2);
    canvas_fill(cr);
  });
  int saves = 0, page_ends = 0;
  for (const std::string &line : p.journal) {
    saves += line == "SaveDC";
    page_ends += line == "RestoreDC -2";
  }
  EXPECT_EQ(page_ends, 2);
  EXPECT_EQ(saves, 4);
  EXPECT_TRUE(p.balanced);
}

// Whatever allocation fails, the page ends in success or no memory, and the printer gets back every object
// and save.
TEST(Win32Printing, AllocationFailureAnywhereIsNoMemoryOnly) {
  const bool fonts = !quillet_test::font_path(quillet_test::kDejaVuSans).empty();
  auto draw = [fonts](canvas_context_t *cr) {
    const double dashes[] = {2, 1};
    canvas_set_dash(cr, dashes, 2, 0);
    canvas_move_to(cr, 1, 1);
    canvas_line_to(cr, 20, 1);
    canvas_stroke(cr);
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 3, 3);
    canvas_set_source_surface(cr, image, 5, 5);
    canvas_surface_destroy(image);
    canvas_paint(cr);
    canvas_pattern_t *g = canvas_pattern_create_radial(0, 0, 0, 0, 0, 5);
    canvas_set_source(cr, g);
    canvas_pattern_destroy(g);
    rectangle_path(cr, 30, 30, 3, 3);
    canvas_fill(cr);
    if (fonts) {
      set_win32_font(cr, u"DejaVu Sans");
      canvas_move_to(cr, 10, 50);
      canvas_show_text(cr, "Hi");
      canvas_select_font_face(cr, "DejaVu Sans", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
      canvas_show_text(cr, "o");
    }
  };
  // Fonts and caches come in on the first run; the count is of a run with them warm.
  print(printer(3), draw);
  const uint64_t before = alloc_hook::allocations();
  EXPECT_EQ(print(printer(3), draw).status, CANVAS_STATUS_SUCCESS);
  const uint64_t total = alloc_hook::allocations() - before;
  ASSERT_GT(total, 10u);
  for (uint64_t n = 1; n <= total; n++) {
    Printed p = print(printer(3), draw,
                      [n](const std::function<canvas_status_t()> &run) { return alloc_hook::failing_at(n, run); });
    EXPECT_TRUE(p.status == CANVAS_STATUS_SUCCESS || p.status == CANVAS_STATUS_NO_MEMORY)
        << "allocation " << n << ": " << canvas_status_to_string(p.status);
    EXPECT_TRUE(p.balanced) << "allocation " << n << ": " << p.balance.live_objects << " objects, "
                            << p.balance.open_saves << " saves";
  }
}

// The stand-in's own checks, which the tests above rely on.
TEST(PrinterStandIn, DeletionTellsWhatWasLeft) {
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  HBRUSH kept = CreateSolidBrush(RGB(1, 2, 3));
  HBRUSH freed = CreateSolidBrush(RGB(4, 5, 6));
  DeleteObject(freed);
  SaveDC(dc);
  SaveDC(dc);
  RestoreDC(dc, -1);
  gdi_printer_balance balance;
  EXPECT_FALSE(gdi_printer_dc_delete(dc, &balance));
  EXPECT_EQ(balance.live_objects, 1);
  EXPECT_EQ(balance.open_saves, 1);
  DeleteObject(kept);
}

TEST(PrinterStandIn, SelectedPenCannotBeDeleted) {
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  const LOGBRUSH brush = {BS_SOLID, RGB(0, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC, 2, &brush, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, pen);
  EXPECT_FALSE(DeleteObject(pen));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(pen));
  const Lines journal = lines_of(gdi_printer_dc_journal(dc));
  EXPECT_TRUE(has_line_starting(journal, "DeleteObject pen1 (still selected)"));
  gdi_printer_balance balance;
  EXPECT_TRUE(gdi_printer_dc_delete(dc, &balance));
}

TEST(PrinterStandIn, EscapesAnswerTheLevel) {
  for (int level : {0, 2, 3}) {
    gdi_printer_caps caps = printer(level);
    HDC dc = gdi_printer_dc_create(&caps);
    const int identify = PSIDENT_GDICENTRIC, feature = FEATURESETTING_PSLEVEL;
    int answer = 0;
    const int identified = ExtEscape(dc, POSTSCRIPT_IDENTIFY, sizeof identify,
                                     reinterpret_cast<const char *>(&identify), 0, nullptr);
    const int asked = ExtEscape(dc, GET_PS_FEATURESETTING, sizeof feature, reinterpret_cast<const char *>(&feature),
                                sizeof answer, reinterpret_cast<char *>(&answer));
    EXPECT_EQ(identified > 0, level > 0);
    EXPECT_EQ(asked > 0 ? answer : 0, level);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 72);
    EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
  }
}

// A clip path clips to its device box; a widened one to the box grown by half the pen; paths are used up.
TEST(PrinterStandIn, ClipPathIsItsBox) {
  gdi_printer_caps caps = printer();
  HDC dc = gdi_printer_dc_create(&caps);
  const LOGBRUSH brush = {BS_SOLID, RGB(0, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC, 6, &brush, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, pen);
  EXPECT_TRUE(BeginPath(dc));
  EXPECT_TRUE(MoveToEx(dc, 20, 30, nullptr));
  EXPECT_TRUE(LineTo(dc, 60, 30));
  EXPECT_TRUE(EndPath(dc));
  EXPECT_TRUE(WidenPath(dc));
  EXPECT_TRUE(SelectClipPath(dc, RGN_AND));
  EXPECT_FALSE(FillPath(dc));  // used up
  RECT box;
  EXPECT_NE(GetClipBox(dc, &box), ERROR);
  EXPECT_EQ(box.left, 17);
  EXPECT_EQ(box.top, 27);
  EXPECT_EQ(box.right, 63);
  EXPECT_EQ(box.bottom, 33);
  EXPECT_FALSE(LineTo(dc, 1, 1));  // outside a path bracket
  SelectObject(dc, old);
  DeleteObject(pen);
  EXPECT_TRUE(gdi_printer_dc_delete(dc, nullptr));
}

}  // namespace
