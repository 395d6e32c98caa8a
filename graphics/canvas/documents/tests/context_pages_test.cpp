// Pages ended through the context (canvas_show_page, canvas_copy_page) in PDF and PostScript documents:
// the page count, and each page's filled rectangles with their colours read back from the operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "canvas.h"
#include "canvas_pdf.h"
#include "canvas_ps.h"
#include "support/pdf_reader.h"
#include "support/ps_reader.h"

namespace {

constexpr double page_width = 120, page_height = 100;

canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

struct box {
  double x, y, w, h, r, g, b;
};

void fill(canvas_context_t *cr, const box &b) {
  canvas_set_source_rgb(cr, b.r, b.g, b.b);
  canvas_rectangle(cr, b.x, b.y, b.w, b.h);
  canvas_fill(cr);
}

constexpr box red = {10, 10, 30, 20, 1, 0, 0}, blue = {50, 40, 20, 30, 0, 0, 1}, green = {5, 60, 40, 10, 0, 1, 0};

// A page's rectangles as "r g b: x y w h" in the canvas's own space (y down from the top of the page).
using page_t = std::multiset<std::string>;

std::string describe(const box &b) {
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g: %g %g %g %g", b.r, b.g, b.b, b.x, b.y, b.w, b.h);
  return text;
}

// Operators and their numbers, as both document kinds write them: "r g b rg" and "x y w h re" in a space
// whose y goes up from the bottom of the page.
struct painted {
  page_t page;
  double colour[3] = {0, 0, 0};
  void operation(const std::string &op, const std::vector<double> &v) {
    if (op == "rg" && v.size() == 3) std::copy(v.begin(), v.end(), colour);
    if (op == "re" && v.size() == 4) {
      const double top = std::max(v[1], v[1] + v[3]);
      page.insert(describe({v[0], page_height - top, v[2], std::abs(v[3]), colour[0], colour[1], colour[2]}));
    }
  }
};

std::string document_of(canvas_surface_t *(*create)(canvas_write_func_t, void *, double, double),
                        void (*draw)(canvas_context_t *)) {
  std::string bytes;
  canvas_surface_t *surface = create(append, &bytes, page_width, page_height);
  canvas_context_t *cr = canvas_create(surface);
  draw(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  return bytes;
}

std::vector<page_t> pdf_pages(const std::string &bytes) {
  canvas_test::pdf_file file;
  EXPECT_TRUE(file.parse(bytes)) << file.error;
  std::vector<page_t> out;
  for (const canvas_test::pdf_object *page : file.pages()) {
    std::string content;
    EXPECT_TRUE(file.decode(*file.resolve(page->get("Contents")), content));
    std::vector<canvas_test::pdf_operation> ops;
    EXPECT_TRUE(canvas_test::pdf_parse_content(content, ops));
    painted p;
    for (const auto &op : ops) {
      std::vector<double> v;
      for (const auto &operand : op.operands) v.push_back(operand.value);
      p.operation(op.op, v);
    }
    out.push_back(p.page);
  }
  return out;
}

std::vector<page_t> ps_pages(const std::string &bytes) {
  canvas_test::ps_summary summary;
  std::string error;
  EXPECT_TRUE(canvas_test::ps_check_document(bytes, summary, &error)) << error;
  std::vector<page_t> out;
  for (size_t at = bytes.find("\n%%Page: "); at != std::string::npos;) {
    const size_t next = bytes.find("\n%%Page: ", at + 1);
    const size_t end = std::min(next, bytes.find("\n%%Trailer", at));
    std::vector<canvas_test::ps_token> tokens;
    EXPECT_TRUE(canvas_test::ps_tokenize(bytes.substr(at, end - at), tokens, &error)) << error;
    painted p;
    std::vector<double> numbers;
    for (const auto &t : tokens) {
      if (t.kind == canvas_test::ps_token::number) {
        numbers.push_back(std::atof(t.text.c_str()));
        continue;
      }
      if (t.kind == canvas_test::ps_token::name) p.operation(t.text, numbers);
      numbers.clear();
    }
    out.push_back(p.page);
    at = next;
  }
  EXPECT_EQ(summary.pages, static_cast<int>(out.size()));
  return out;
}

const struct {
  const char *name;
  canvas_surface_t *(*create)(canvas_write_func_t, void *, double, double);
  std::vector<page_t> (*pages)(const std::string &);
} documents[] = {
    {"PDF", canvas_pdf_surface_create_for_stream, pdf_pages},
    {"PostScript", canvas_ps_surface_create_for_stream, ps_pages},
};

const struct {
  const char *name;
  void (*draw)(canvas_context_t *);
  std::vector<page_t> pages;
} sequences[] = {
    {"show page, then one more page drawn",
     [](canvas_context_t *cr) {
       fill(cr, red);
       canvas_show_page(cr);
       fill(cr, blue);
     },
     {{describe(red)}, {describe(blue)}}},
    {"copy page keeps the drawing on the next page",
     [](canvas_context_t *cr) {
       fill(cr, red);
       canvas_copy_page(cr);
       fill(cr, blue);
       canvas_show_page(cr);
       fill(cr, green);
       canvas_show_page(cr);
     },
     {{describe(red)}, {describe(red), describe(blue)}, {describe(green)}}},
    {"copy page twice repeats the page",
     [](canvas_context_t *cr) {
       fill(cr, green);
       canvas_copy_page(cr);
       canvas_copy_page(cr);
     },
     {{describe(green)}, {describe(green)}, {describe(green)}}},
    // A page ended by show page is not followed by an empty one when the document is finished.
    {"show page last adds no blank page",
     [](canvas_context_t *cr) {
       fill(cr, red);
       canvas_show_page(cr);
     },
     {{describe(red)}}},
};

TEST(ContextPages, PageCountsAndContents) {
  for (const auto &d : documents)
    for (const auto &s : sequences)
      EXPECT_EQ(d.pages(document_of(d.create, s.draw)), s.pages) << d.name << ": " << s.name;
}

// After the document is finished, ending a page through the context reports the surface's refusal.
TEST(ContextPages, AFinishedDocumentRefusesPages) {
  for (const auto &d : documents) {
    for (void (*call)(canvas_context_t *) : {canvas_show_page, canvas_copy_page}) {
      std::string bytes;
      canvas_surface_t *surface = d.create(append, &bytes, page_width, page_height);
      canvas_context_t *cr = canvas_create(surface);
      canvas_surface_finish(surface);
      call(cr);
      EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SURFACE_FINISHED) << d.name;
      canvas_destroy(cr);
      canvas_surface_destroy(surface);
    }
  }
}

}  // namespace
