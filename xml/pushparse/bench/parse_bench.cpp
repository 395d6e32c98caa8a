// Parsing speed on a 10 MB document shaped like a font configuration (elements with attributes, short
// texts, comments), pushed in 64 KiB chunks with all callbacks installed.
#include <chrono>
#include <cstdio>
#include <string>

#include "pushparse.h"

namespace {

// The handlers share one long through the user data: start adds one per element and text adds the
// bytes of each run.
void start(void *user, const XML_Char *, const XML_Char **) { ++*static_cast<long *>(user); }
void end(void *, const XML_Char *) {}
void text(void *user, const XML_Char *, int len) { *static_cast<long *>(user) += len; }

// The size is tested before each entry, so the result passes the requested bytes by at most one
// entry plus the closing tag.
std::string document(size_t bytes) {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE typeface SYSTEM \"typeface.dtd\">\n<typeface>\n";
  for (int i = 0; doc.size() < bytes; i++) {
    doc += "  <!-- family " + std::to_string(i) + " -->\n  <alias binding=\"same\">\n    <family>Family " +
           std::to_string(i) + "</family>\n    <prefer><family>DejaVu Sans</family><family>Liberation &amp; Co" +
           "</family></prefer>\n    <default><family>sans-serif</family></default>\n  </alias>\n"
           "  <dir prefix=\"xdg\">fonts/&#x41;" +
           std::to_string(i) + "</dir>\n";
  }
  return doc + "</typeface>\n";
}

}  // namespace

int main() {
  const std::string doc = document(10u << 20);
  // Larger than a round can take, so the first round replaces it; the fastest of the five then
  // counts, which filters out rounds slowed by other work.
  double best = 1e30;
  for (int round = 0; round < 5; round++) {
    long count = 0;
    // The timed span takes in creating and freeing the parser but not building the document.
    auto t0 = std::chrono::steady_clock::now();
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &count);
    XML_SetElementHandler(p, start, end);
    XML_SetCharacterDataHandler(p, text);
    const size_t chunk = 65536;
    for (size_t at = 0; at < doc.size(); at += chunk) {
      size_t n = doc.size() - at < chunk ? doc.size() - at : chunk;
      if (XML_Parse(p, doc.data() + at, int(n), 0) != XML_STATUS_OK) return 1;
    }
    // An empty final call ends the document, so the loop need not know its last chunk.
    if (XML_Parse(p, nullptr, 0, 1) != XML_STATUS_OK) return 1;
    XML_ParserFree(p);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  // A megabyte is 1e6 bytes here while the document has at least 10485760, so 0.1 s prints about
  // 104.9.
  std::printf("pushparse_config_10MB\t%.1f\tMB/s\n", double(doc.size()) / best / 1e6);
  return 0;
}
