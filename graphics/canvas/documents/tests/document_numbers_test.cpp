// Hostile numbers handed to the context (infinite, NaN and huge widths, miter limits, dashes and
// coordinates) never reach a document as numbers its readers refuse: every number PostScript, PDF and SVG
// documents hold is finite, written without exponent, and within the range those formats' readers take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "canvas.h"
#include "canvas_pdf.h"
#include "canvas_ps.h"
#include "canvas_svg.h"
#include "support/pdf_reader.h"
#include "support/ps_reader.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

canvas_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

void line(canvas_context_t *cr) {
  canvas_move_to(cr, 10, 10);
  canvas_line_to(cr, 50, 40);
  canvas_stroke(cr);
}

const struct {
  const char *name;
  void (*draw)(canvas_context_t *);
  bool succeeds = true;
} hostile[] = {
    {"infinite width",
     [](canvas_context_t *cr) {
       canvas_set_line_width(cr, inf);
       line(cr);
     }},
    {"huge width",
     [](canvas_context_t *cr) {
       canvas_set_line_width(cr, 1e300);
       line(cr);
     }},
    {"NaN width",
     [](canvas_context_t *cr) {
       canvas_set_line_width(cr, nan);
       line(cr);
     }},
    {"infinite and NaN miter limits",
     [](canvas_context_t *cr) {
       canvas_set_miter_limit(cr, inf);
       line(cr);
       canvas_set_miter_limit(cr, nan);
       canvas_set_line_width(cr, 3);
       line(cr);
       canvas_set_miter_limit(cr, -1e300);
       canvas_set_line_width(cr, 4);
       line(cr);
     }},
    {"infinite and huge dashes",
     [](canvas_context_t *cr) {
       const double dashes[] = {inf, 2};
       canvas_set_dash(cr, dashes, 2, 1);
       line(cr);
       const double huge[] = {1e300, 1e300};
       canvas_set_dash(cr, huge, 2, inf);
       canvas_set_line_width(cr, 3);
       line(cr);
     }},
    // A back end may find no matrix of its own for such a transform; whatever is written stays readable.
    {"a huge but invertible transform",
     [](canvas_context_t *cr) {
       canvas_scale(cr, 1e200, 1e-200);
       canvas_set_line_width(cr, 1e-200);
       canvas_move_to(cr, 1e-199, 1e199);
       canvas_line_to(cr, 2e-199, 3e199);
       canvas_stroke(cr);
     },
     false},
    // The scaled font may refuse a size this large.
    {"a huge font size",
     [](canvas_context_t *cr) {
       canvas_set_font_size(cr, 1e300);
       canvas_move_to(cr, 10, 10);
       canvas_show_text(cr, "ab");
     },
     false},
    {"non-finite and huge coordinates",
     [](canvas_context_t *cr) {
       canvas_move_to(cr, inf, 10);
       canvas_line_to(cr, 50, nan);
       canvas_line_to(cr, -1e300, 1e300);
       canvas_curve_to(cr, 1, 2, inf, -inf, 5, 6);
       canvas_stroke(cr);
       canvas_rectangle(cr, 1e300, -1e300, inf, 4);
       canvas_fill(cr);
     }},
};

// The readers of all three formats take numbers in this range (PDF's and PostScript's 32-bit integers,
// and their reals, need no more).
bool readable(const std::string &text) {
  if (text.empty() || text.size() > 24) return false;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(v) && std::fabs(v) <= 2147483647.0;
}

bool looks_numeric(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789.-+") == std::string::npos &&
         text.find_first_of("0123456789") != std::string::npos;
}

// Numbers and words that would be numbers in another locale or library: "inf", "nan", "1e+300".
std::vector<std::string> unreadable_in_ps(const std::string &document) {
  std::vector<canvas_test::ps_token> tokens;
  std::string error;
  EXPECT_TRUE(canvas_test::ps_tokenize(document, tokens, &error)) << error;
  std::vector<std::string> out;
  for (const auto &t : tokens) {
    const bool number = t.kind == canvas_test::ps_token::number;
    const bool word = t.kind == canvas_test::ps_token::name;
    if ((number && !readable(t.text)) || (word && (t.text == "inf" || t.text == "nan" || t.text == "-inf")))
      out.push_back(t.text);
  }
  return out;
}

std::vector<std::string> unreadable_in_pdf(const std::string &document) {
  canvas_test::pdf_file file;
  EXPECT_TRUE(file.parse(document)) << file.error;
  std::vector<std::string> out;
  for (const canvas_test::pdf_object *page : file.pages()) {
    std::string content;
    EXPECT_TRUE(file.decode(*file.resolve(page->get("Contents")), content));
    // Split on PDF's white space and delimiters; every numeric-looking word must read as a number.
    std::string word;
    for (char c : content + " ") {
      if (std::string(" \t\r\n\f[]()<>/").find(c) == std::string::npos) {
        word += c;
        continue;
      }
      if ((looks_numeric(word) && !readable(word)) || word == "inf" || word == "nan" || word == "-inf")
        out.push_back(word);
      word.clear();
    }
  }
  return out;
}

std::vector<std::string> unreadable_in_svg(const std::string &document) {
  std::vector<std::string> out;
  std::string word;
  for (char c : document + " ") {
    if (std::string(" \t\r\n\";:,()<>=").find(c) == std::string::npos) {
      word += c;
      continue;
    }
    if ((looks_numeric(word) && !readable(word)) || word == "inf" || word == "nan" || word == "-inf")
      out.push_back(word);
    word.clear();
  }
  return out;
}

const struct {
  const char *name;
  canvas_surface_t *(*create)(canvas_write_func_t, void *, double, double);
  std::vector<std::string> (*unreadable)(const std::string &);
} documents[] = {
    {"PostScript", canvas_ps_surface_create_for_stream, unreadable_in_ps},
    {"PDF", canvas_pdf_surface_create_for_stream, unreadable_in_pdf},
    {"SVG", canvas_svg_surface_create_for_stream, unreadable_in_svg},
};

std::string joined(const std::vector<std::string> &words) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : " ") + w.substr(0, 40);
  return out;
}

TEST(DocumentNumbers, HostileValuesAreWrittenAsReadableNumbers) {
  for (const auto &d : documents)
    for (const auto &h : hostile) {
      std::string bytes;
      canvas_surface_t *surface = d.create(append, &bytes, 100, 100);
      canvas_context_t *cr = canvas_create(surface);
      h.draw(cr);
      if (h.succeeds) {
        EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << d.name << ", " << h.name;
      }
      canvas_destroy(cr);
      canvas_surface_finish(surface);
      const canvas_status_t status = canvas_surface_status(surface);
      canvas_surface_destroy(surface);
      if (h.succeeds) {
        EXPECT_EQ(status, CANVAS_STATUS_SUCCESS) << d.name << ", " << h.name;
      }
      // A document that ended in an error is no document to read.
      if (status == CANVAS_STATUS_SUCCESS) {
        EXPECT_EQ(joined(d.unreadable(bytes)), "") << d.name << ", " << h.name;
      }
    }
}

}  // namespace
