// The streaming reader as a program walks a namespaced document: names and namespaces of elements and
// attributes, the standalone flag, the reader reused over a file, a descriptor and callbacks, and the
// locator handed to an error handler.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "docio_test.h"
#include "quorle/xmlreader.h"

using namespace docio_test;

namespace {

// An array rather than a pointer, so that sizeof gives its length. It has a prefixed and a default
// namespace, and an element with one prefixed and one plain attribute.
const char DOC[] =
    "<?xml version='1.0' standalone='yes'?>\n"
    "<p:root xmlns:p='urn:p' xmlns='urn:d'><item p:k='v' plain='w'>t</item></p:root>";

// Copies the string before freeing it, for the reader calls whose result belongs to the caller.
// Null turns into a visible word, so that a missing prefix or namespace can be compared like any
// other value.
std::string take(xmlChar *s) {
  std::string out = s != nullptr ? reinterpret_cast<char *>(s) : "(null)";
  xmlFree(s);
  return out;
}

// name|local|prefix|uri of every element and attribute, in reading order.
std::vector<std::string> walk(xmlTextReaderPtr r) {
  std::vector<std::string> out;
  while (xmlTextReaderRead(r) == 1) {
    // Type 1 is the start of an element. Texts and end elements are passed over.
    if (xmlTextReaderNodeType(r) != 1) continue;
    // Describes whatever the reader stands on, so the same code serves the element and then its
    // attributes.
    auto describe = [&] {
      out.push_back(take(xmlTextReaderName(r)) + "|" + take(xmlTextReaderLocalName(r)) + "|" +
                    take(xmlTextReaderPrefix(r)) + "|" + take(xmlTextReaderNamespaceUri(r)));
    };
    describe();
    while (xmlTextReaderMoveToNextAttribute(r) == 1) describe();
    // Puts the reader back on the element after its last attribute, before reading goes on.
    xmlTextReaderMoveToElement(r);
  }
  return out;
}

// The default namespace applies to item but not to its attribute plain, which has none. The
// declarations themselves are reported as attributes in the xmlns namespace, and the default one
// has no prefix.
const std::vector<std::string> expected = {
    "p:root|root|p|urn:p",
    "xmlns:p|p|xmlns|http://www.w3.org/2000/xmlns/",
    "xmlns|xmlns|(null)|http://www.w3.org/2000/xmlns/",
    "item|item|(null)|urn:d",
    "p:k|k|p|urn:p",
    "plain|plain|(null)|(null)",
};

// A text together with the place reached in it, handed to the reader as the context of its
// callbacks.
struct source {
  std::string text;
  size_t at = 0;
  static int read(void *ctx, char *buffer, int len) {
    auto *s = static_cast<source *>(ctx);
    // At the end of the text the smaller number is 0, and returning 0 tells the reader that the
    // input is over.
    const size_t n = std::min(static_cast<size_t>(len), s->text.size() - s->at);
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  }
  // There is nothing to release, because the test owns the text; 0 reports success.
  static int close(void *) { return 0; }
};

}  // namespace

TEST(TextReaderCalls, NamesAndNamespacesOfElementsAndAttributes) {
  // The length leaves out the terminating zero, which is not part of the document.
  xmlTextReaderPtr r = xmlReaderForMemory(DOC, sizeof DOC - 1, "names.xml", nullptr, 0);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(expected, walk(r));
  // Asked after the walk, when the declaration has long been read.
  EXPECT_EQ(1, xmlTextReaderStandalone(r));
  xmlFreeTextReader(r);
  EXPECT_EQ(-1, xmlTextReaderStandalone(nullptr));
  EXPECT_EQ(nullptr, xmlTextReaderName(nullptr));
}

TEST(TextReaderCalls, OneReaderOverAFileADescriptorAndCallbacks) {
  // The process number keeps test programs that run at the same time from sharing a file.
  const std::string path = std::string(TEST_BINARY_DIR) + "/reader_calls_" + std::to_string(getpid()) + ".xml";
  { std::ofstream(path) << DOC; }
  const std::string plain = "<a xmlns='urn:x'><b/></a>";
  // This first source is never read. It only gives a reader that can be pointed at the others.
  xmlTextReaderPtr r = xmlReaderForMemory(plain.data(), static_cast<int>(plain.size()), "first.xml", nullptr, 0);
  ASSERT_NE(nullptr, r);

  // Each new source must give the full list again, so nothing of the previous document may remain
  // in the reader.
  ASSERT_EQ(0, xmlReaderNewFile(r, path.c_str(), nullptr, 0));
  EXPECT_EQ(expected, walk(r));

  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, xmlReaderNewFd(r, fd, "fd.xml", nullptr, 0));
  EXPECT_EQ(expected, walk(r));
  // Closed only after the walk, since the reader takes its data from the descriptor as it goes.
  close(fd);

  // Has to outlive the walk, because the reader keeps only its address.
  source src{DOC};
  ASSERT_EQ(0, xmlReaderNewIO(r, source::read, source::close, &src, "io.xml", nullptr, 0));
  EXPECT_EQ(expected, walk(r));
  // A descriptor of -1 and a missing read callback are refused with a result instead of a crash.
  EXPECT_EQ(-1, xmlReaderNewFd(r, -1, nullptr, nullptr, 0));
  EXPECT_EQ(-1, xmlReaderNewIO(r, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  xmlFreeTextReader(r);
  unlink(path.c_str());
}

TEST(TextReaderCalls, TheLocatorNamesTheDocumentInError) {
  const char broken[] = "<a>\n<b></a>";
  xmlTextReaderPtr r = xmlReaderForMemory(broken, sizeof broken - 1, "file:///tmp/broken.xml", nullptr, 0);
  struct seen_t {
    std::string base;
    int line = 0, calls = 0;
  } seen;
  xmlTextReaderSetErrorHandler(
      r,
      [](void *arg, const char *, xmlParserSeverities, xmlTextReaderLocatorPtr locator) {
        auto *s = static_cast<seen_t *>(arg);
        // Keeps the first report only, because one mistake can lead to further messages with other
        // positions.
        if (s->calls++ == 0) {
          s->base = take(xmlTextReaderLocatorBaseURI(locator));
          s->line = xmlTextReaderLocatorLineNumber(locator);
        }
      },
      &seen);
  // Reading is what triggers the reports, so the loop runs until the reader stops.
  while (xmlTextReaderRead(r) == 1) {
  }
  EXPECT_GT(seen.calls, 0);
  EXPECT_EQ("file:///tmp/broken.xml", seen.base);
  EXPECT_EQ(2, seen.line);
  xmlFreeTextReader(r);
  EXPECT_EQ(nullptr, xmlTextReaderLocatorBaseURI(nullptr));
}
