// Real documents of Debian's documentation packages, each parsed whole and compared, as saved text, with
// its copy (xmlCopyDoc) and with the trees the push parser builds from pieces of 1, 5 and 4,096 bytes; the
// Debian reference's XHTML pages also through the HTML parser, whole and pushed. The streaming reader's
// walk of the same documents is checked in text_reader_test.cpp.
#include <string>
#include <vector>

#include "docio_test.h"
#include "quorle/html_parser.h"
#include "quorle/html_tree.h"
#include "quorle/save.h"

namespace {

using namespace docio_test;

// A missing tree becomes a marker string, so a failed push parse turns up as an ordinary text
// difference. A save that yields no text gives an empty string instead, which keeps the two apart.
std::string saved(xmlDocPtr doc) {
  if (doc == nullptr) return "(no document)";
  xmlChar *text = nullptr;
  int len = 0;
  xmlDocDumpMemory(doc, &text, &len);
  std::string out = text != nullptr ? std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(len)) : "";
  xmlFree(text);
  return out;
}

// Works as saved() does but writes through the HTML serializer, so both sides of the HTML
// comparison must come from here.
std::string saved_html(xmlDocPtr doc) {
  if (doc == nullptr) return "(no document)";
  xmlChar *text = nullptr;
  int len = 0;
  htmlDocDumpMemory(doc, &text, &len);
  std::string out = text != nullptr ? std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(len)) : "";
  xmlFree(text);
  return out;
}

// The context starts with no bytes, so the first piece also goes through xmlParseChunk. Ten bytes
// in pieces of 4 are fed as 4, 4 and 2. piece must be above 0 or the loop never advances.
xmlDocPtr pushed(const std::string &bytes, size_t piece) {
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, "doc.xml");
  if (ctxt == nullptr) return nullptr;
  for (size_t pos = 0; pos < bytes.size(); pos += piece)
    xmlParseChunk(ctxt, bytes.data() + pos, static_cast<int>(std::min(piece, bytes.size() - pos)), 0);
  // Only this empty call with the terminate flag tells the parser that the input is over;
  // constructs still waiting for more bytes are settled here.
  xmlParseChunk(ctxt, nullptr, 0, 1);
  // The tree outlives the context that built it, so the pointer is taken before the context is
  // freed, and the caller frees the tree.
  xmlDocPtr doc = ctxt->document;
  xmlFreeParserCtxt(ctxt);
  return doc;
}

xmlDocPtr pushed_html(const std::string &bytes, size_t piece) {
  // No encoding is named, just as in the htmlReadMemory call this is compared with, so both have
  // to find it from the bytes.
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, "doc.html", CHAR_ENC_NONE);
  if (ctxt == nullptr) return nullptr;
  for (size_t pos = 0; pos < bytes.size(); pos += piece)
    htmlParseChunk(ctxt, bytes.data() + pos, static_cast<int>(std::min(piece, bytes.size() - pos)), 0);
  htmlParseChunk(ctxt, nullptr, 0, 1);
  xmlDocPtr doc = ctxt->document;
  htmlFreeParserCtxt(ctxt);
  return doc;
}

xmlDocPtr whole(const std::string &bytes) {
  return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.xml", nullptr, 0);
}

TEST(RealDocuments, CopiesSaveAsTheOriginals) {
  ErrorLog quiet;
  std::vector<std::string> files = user_guide_pages(true);
  for (const std::string &page : debian_reference_pages()) files.push_back(page);
  if (files.empty()) GTEST_SKIP() << "the documentation packages are not unpacked";
  int copied = 0;
  for (const std::string &file : files) {
    xmlDocPtr doc = whole(read_file(file));
    ASSERT_NE(doc, nullptr) << file;
    // The 1 asks for a recursive copy, with the whole tree under the document and not the document
    // node alone.
    xmlDocPtr copy = xmlCopyDoc(doc, 1);
    EXPECT_NE(copy, nullptr) << file;
    if (copy != nullptr) {
      EXPECT_EQ(saved(copy), saved(doc)) << file;
      copied++;
    }
    xmlFreeDoc(copy);
    xmlFreeDoc(doc);
  }
  // copied rises only where a copy was made and compared, so a single missing copy leaves it short
  // of the file count.
  EXPECT_EQ(copied, static_cast<int>(files.size()));
}

TEST(RealDocuments, PushedInPiecesTheySaveAsWhole) {
  ErrorLog quiet;
  std::vector<std::string> files = user_guide_pages(false);
  for (const std::string &page : debian_reference_pages()) files.push_back(page);
  if (files.empty()) GTEST_SKIP() << "the documentation packages are not unpacked";
  for (const std::string &file : files) {
    std::string bytes = read_file(file);
    xmlDocPtr doc = whole(bytes);
    ASSERT_NE(doc, nullptr) << file;
    // The expected text is taken once and its tree freed, so each pushed tree is compared with a
    // string and never shares its life with the reference tree.
    std::string want = saved(doc);
    xmlFreeDoc(doc);
    // Pieces of 1 byte cut inside every multi-byte character and every tag, while 4,096 leaves
    // most tokens whole: a file of 10,000 bytes arrives as 4,096, 4,096 and 1,808.
    for (size_t piece : {1, 5, 4096}) {
      xmlDocPtr got = pushed(bytes, piece);
      EXPECT_EQ(saved(got), want) << file << " in pieces of " << piece;
      xmlFreeDoc(got);
    }
  }
}

TEST(RealDocuments, HtmlPagesPushedInPiecesReadAsWhole) {
  ErrorLog quiet;
  std::vector<std::string> pages = debian_reference_pages();
  if (pages.empty()) GTEST_SKIP() << "the Debian reference is not unpacked";
  for (const std::string &page : pages) {
    std::string bytes = read_file(page);
    // The reference must exist before any comparison, since two missing trees would both save as
    // the same marker and compare equal.
    xmlDocPtr doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.html", nullptr, 0);
    ASSERT_NE(doc, nullptr) << page;
    std::string want = saved_html(doc);
    xmlFreeDoc(doc);
    for (size_t piece : {1, 5, 4096}) {
      xmlDocPtr got = pushed_html(bytes, piece);
      EXPECT_EQ(saved_html(got), want) << page << " in pieces of " << piece;
      xmlFreeDoc(got);
    }
  }
}

}  // namespace
