// Test helpers: reports captured through the diagnostic hooks, and catalogs read from text.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "catalogtools.h"

namespace cttest {

// Collects diagnostics in memory and moves catalogs between PO text and message lists. While a
// capture exists, the two diagnostic hooks append to one shared list, which count and all then
// search. Creating a capture empties that list, so results must be examined before the next one
// starts. A list from read_text belongs to the caller, who releases it with msgdomain_list_free.
struct report {
  int severity;
  std::string file;
  size_t line;
  size_t column;
  std::string text;
};

inline std::vector<report> &reports() {
  static std::vector<report> r;
  return r;
}

inline void capture_xerror(int severity, const message_ty *, const char *filename, size_t lineno, size_t column, int,
                           const char *text) {
  reports().push_back({severity, filename != nullptr ? filename : "", lineno, column, text});
}

inline void capture_xerror2(int severity, const message_ty *, const char *filename1, size_t lineno1, size_t column1,
                            int, const char *text1, const message_ty *, const char *, size_t, size_t, int,
                            const char *text2) {
  // Both texts go into one report, so count can match either half; the position of the second
  // message is dropped.
  reports().push_back(
      {severity, filename1 != nullptr ? filename1 : "", lineno1, column1, std::string(text1) + " | " + text2});
}

// Captures reports for its lifetime.
struct capture {
  capture() {
    reports().clear();
    po_xerror = capture_xerror;
    po_xerror2 = capture_xerror2;
    // The highest unsigned value keeps a text with many errors from reaching the parser's error
    // limit.
    gram_max_allowed_errors = ~0u;
    error_message_count = 0;
  }
  ~capture() {
    // Fixed defaults are put back, not the values found at construction. A capture nested in
    // another would therefore end the outer one's capturing too.
    po_xerror = textmode_xerror;
    po_xerror2 = textmode_xerror2;
    gram_max_allowed_errors = 20;
  }
  size_t count(const std::string &text) const {
    size_t n = 0;
    for (const report &r : reports())
      if (r.text.find(text) != std::string::npos) n++;
    return n;
  }
  std::string all() const {
    std::string s;
    for (const report &r : reports()) s += std::to_string(r.line) + ": " + r.text + "\n";
    return s;
  }
};

inline msgdomain_list_ty *read_text(const std::string &text, const char *name = "test.po") {
  FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  // An empty text is read from /dev/null, since fmemopen may refuse a size of zero.
  if (text.empty()) fp = fopen("/dev/null", "r");
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, name, name, &input_format_po);
  fclose(fp);
  return mdlp;
}

// The catalog as PO text.
inline std::string write_text(msgdomain_list_ty *mdlp, size_t width = 79) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&buf, &size);
  ostream_t stream = reinterpret_cast<ostream_t>(file_ostream_create(fp));
  msgdomain_list_print_po(mdlp, stream, width, false);
  ostream_free(stream);
  // The buffer and its size are final only once the memory stream is closed, so the copy is made
  // after this.
  fclose(fp);
  std::string result(buf, size);
  free(buf);
  return result;
}

// Gives the list of the first domain, still owned by the catalog. If there is a header entry, it
// comes first in the test catalogs.
inline message_list_ty *messages(msgdomain_list_ty *mdlp) { return mdlp->item[0]->messages; }

}  // namespace cttest
