// Small helpers of the document input/output tests: string views of xmlChar, files, the errors a
// call reports, and the valid documents of the W3C conformance suite.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "real_files.h"

namespace docio_test {

inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
inline std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects every structured error raised while it lives, silencing the default printing.
struct ErrorLog {
  struct Entry {
    int domain, code;
    std::string message, str1;
  };
  std::vector<Entry> entries;
  ErrorLog() {
    xmlSetStructuredErrorFunc(this, [](void *self, xmlErrorPtr e) {
      static_cast<ErrorLog *>(self)->entries.push_back(
          {e->domain, e->code, e->message != nullptr ? e->message : "", e->str1 != nullptr ? e->str1 : ""});
    });
  }
  ~ErrorLog() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlResetLastError();
  }
  int count(int code) const {
    int n = 0;
    for (const Entry &e : entries) n += e.code == code;
    return n;
  }
  std::vector<int> codes() const {
    std::vector<int> c;
    for (const Entry &e : entries) c.push_back(e.code);
    return c;
  }
};

// Real documents of Debian's documentation packages (scripts/test-data.txt), empty when they are not
// unpacked: GNOME's user guides, Mallard pages and their shared XML (the untranslated guides, or those of
// every language), and the Debian reference's XHTML pages, which are read as XML and as HTML.
inline std::vector<std::string> user_guide_pages(bool every_language) {
  const std::string help = std::string(TEST_DATA_DIR) + "/gnome-user-docs/usr/share/help/";
  std::vector<std::string> pages;
  std::error_code ec;
  for (const auto &lang : std::filesystem::directory_iterator(help, ec)) {
    if (!every_language && lang.path().filename() != "C") continue;
    for (const char *extension : {".page", ".xml"}) {
      std::vector<std::string> found = testfiles::files_under(lang.path().string(), extension, true);
      pages.insert(pages.end(), found.begin(), found.end());
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

inline std::vector<std::string> debian_reference_pages() {
  return testfiles::files_under(std::string(TEST_DATA_DIR) + "/debian-reference-en/usr/share/debian-reference",
                                ".html");
}

// The valid and invalid (well-formed) cases of the conformance suite that need no outside entities.
inline std::vector<std::string> conformance_documents() {
  std::vector<std::string> files;
  const std::string corpus = std::string(TEST_SHARED_DIR) + "/corpora/xmlconf/";
  if (!std::filesystem::exists(corpus)) return files;
  struct Ctx {
    std::vector<std::string> *files;
    std::string base;
  };
  for (const char *dir : {"xmltest/", "oasis/"}) {
    std::string base = corpus + dir;
    std::string catalog = read_file(base + (std::string(dir) == "xmltest/" ? "xmltest.xml" : "oasis.xml"));
    Ctx ctx{&files, base};
    xmlSAXHandler h{};
    h.initialized = XML_SAX2_MAGIC;
    h.startElementNs = [](void *c, const xmlChar *local, const xmlChar *, const xmlChar *, int, const xmlChar **, int n,
                          int, const xmlChar **attrs) {
      if (!xmlStrEqual(local, X("TEST"))) return;
      std::string type, entities, uri;
      for (int i = 0; i < n; i++) {
        const xmlChar **a = attrs + 5 * i;
        std::string v(reinterpret_cast<const char *>(a[3]), static_cast<size_t>(a[4] - a[3]));
        if (xmlStrEqual(a[0], X("TYPE"))) type = v;
        if (xmlStrEqual(a[0], X("ENTITIES"))) entities = v;
        if (xmlStrEqual(a[0], X("URI"))) uri = v;
      }
      auto *ctx = static_cast<Ctx *>(c);
      if ((type == "valid" || type == "invalid") && (entities.empty() || entities == "none"))
        ctx->files->push_back(ctx->base + uri);
    };
    xmlSAXUserParseMemory(&h, &ctx, catalog.data(), static_cast<int>(catalog.size()));
  }
  return files;
}

}  // namespace docio_test
