// Push parsing gives the events of pull parsing whatever the chunking: split at every offset, and
// fed byte by byte; the encoding is still detected when the first chunk is shorter than four bytes.
#include <gtest/gtest.h>

#include <string>

#include "parser_internal.h"
#include "recorder.h"

using namespace parser_test;

namespace {

std::string utf16le(const std::string &ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::vector<std::string> corpus() {
  std::string long_text(700, 'x');
  std::string long_cdata;
  for (int i = 0; i < 200; i++) long_cdata += "ab\xC3\xA9";
  return {
      "<a/>",
      "<?xml version='1.0' encoding='UTF-8'?>\n<!-- head -->\n<?pi data?>\n<r a='1' b=\"x>y\">t</r>\n<!-- tail -->",
      "<r xmlns='urn:d' xmlns:p='urn:p'><p:c p:k='v'>\xE2\x82\xAC text &amp; &#x41;&#66;</p:c><e/></r>",
      "<r>line\r\nnext\rlast\r\n</r>",
      "<r>" + long_text + "<b>" + long_text + "</b></r>",
      "<r><![CDATA[" + long_cdata + "]]><![CDATA[]]></r>",
      "<!DOCTYPE r [<!ENTITY e 'v'> <!-- ] -->]><r/>",
      "<!DOCTYPE r SYSTEM 'a>[b' [<!ENTITY e \"a'>]b\"> <?pi ]> ?><!-- ]> - -> --><!ATTLIST r a CDATA 'x>y'>]>"
      "<r a='1>2' b=\"'>\"/>",
      "<r>  <a>  </a>  <b/>  </r>  ",
      "<r><a></b></r>",
      "<r>text",
      utf16le("<?xml version='1.0' encoding='UTF-16'?><r>\xE9</r>"),
  };
}

// After a fatal error a push parse makes no end-of-document call, and a truncated document is
// reported as unfinished rather than as an open element; events and refusal must agree.
std::string describe(const Recorder &r) {
  if (r.errors.empty()) return r.events + " ok";
  std::string events = r.events;
  const std::string end = "</doc>";
  if (events.size() >= end.size() && events.compare(events.size() - end.size(), end.size(), end) == 0)
    events.resize(events.size() - end.size());
  return events + " refused";
}

TEST(Push, EqualsPullAtEverySplit) {
  for (const std::string &doc : corpus()) {
    Recorder pulled;
    pull(doc, pulled);
    std::string want = describe(pulled);
    for (size_t i = 0; i <= doc.size(); i++) {
      Recorder at_creation;
      push(doc, at_creation, {i});
      EXPECT_EQ(describe(at_creation), want) << "first chunk " << i << " of " << doc;
      Recorder later;
      push(doc, later, {0, i});
      EXPECT_EQ(describe(later), want) << "split at " << i << " of " << doc;
    }
  }
}

TEST(Push, EqualsPullByteByByte) {
  for (const std::string &doc : corpus()) {
    Recorder pulled, pushed;
    pull(doc, pulled);
    push(doc, pushed, std::vector<size_t>(doc.size(), 1));
    EXPECT_EQ(describe(pushed), describe(pulled)) << doc;
  }
}

// The look-ahead that waits for the end of a start tag or a document type declaration resumes where it
// stopped: a construct arriving in small pieces (one byte, one network segment) is scanned once, so the
// bytes it examines double with the construct. The events are those of the whole parse.
TEST(Push, LookAheadOverLongMarkupGrowsWithIt) {
  struct Construct {
    const char *name;
    std::string (*make)(int n);
  };
  const Construct constructs[] = {
      {"attributes",
       [](int n) {
         std::string s = "<r";
         for (int i = 0; i < n; i++) s += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
         return s + "/>";
       }},
      {"name", [](int n) { return "<" + std::string(static_cast<size_t>(n) * 10, 'n') + "/>"; }},
      {"quoted value", [](int n) { return "<r a='" + std::string(static_cast<size_t>(n) * 10, '>') + "'/>"; }},
      {"internal subset",
       [](int n) {
         std::string s = "<!DOCTYPE r [";
         for (int i = 0; i < n; i++) s += "<!ENTITY e" + std::to_string(i) + " 'v>'><!-- ]> --><?p ]>?>";
         return s + "]><r/>";
       }},
  };
  struct Feed {
    size_t piece;
    int first;  // construct size of the series' first document
  };
  for (const Feed feed : {Feed{1, 500}, Feed{1448, 8000}}) {
    for (const Construct &c : constructs) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(feed.piece));
      uint64_t previous = 0;
      for (int n = feed.first; n <= 8 * feed.first; n *= 2) {
        std::string doc = c.make(n);
        Recorder pulled, pushed;
        pull(doc, pulled);
        uint64_t before = quorle::parser::push_lookahead_bytes();
        push(doc, pushed, std::vector<size_t>(doc.size() / feed.piece + 1, feed.piece));
        uint64_t examined = quorle::parser::push_lookahead_bytes() - before;
        EXPECT_EQ(describe(pushed), describe(pulled));
        EXPECT_LE(examined, 2 * doc.size()) << n;
        if (previous != 0) {
          EXPECT_GT(static_cast<double>(examined) / static_cast<double>(previous), 1.6) << n;
          EXPECT_LT(static_cast<double>(examined) / static_cast<double>(previous), 2.5) << n;
        }
        previous = examined;
      }
    }
  }
}

TEST(Push, EncodingDetectedAfterShortFirstChunks) {
  std::string doc = utf16le("<?xml version='1.0'?><r>\xE9</r>");
  for (size_t first = 1; first <= 3; first++) {
    Recorder r;
    EXPECT_EQ(push(doc, r, {first, 1, 1, 1}), 0) << first;
    EXPECT_EQ(r.events, "<doc>S(-:r{-})T[\xC3\xA9]E(-:r)</doc>") << first;
  }
}

TEST(Push, TerminationReportsUnfinishedDocument) {
  Recorder r;
  EXPECT_EQ(push("<a><b>", r, {6}), XML_ERR_DOCUMENT_END);
  EXPECT_TRUE(r.has_error(XML_ERR_DOCUMENT_END));
  EXPECT_NE(r.events.find("</doc>"), std::string::npos);
}

TEST(Push, AfterAFatalErrorChunksAreRefused) {
  xmlSAXHandler h = recording_handler();
  Recorder r;
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&h, &r, nullptr, 0, nullptr);
  ASSERT_NE(ctxt, nullptr);
  EXPECT_EQ(xmlParseChunk(ctxt, "<a></b>", 7, 0), XML_ERR_TAG_NAME_MISMATCH);
  size_t seen = r.events.size();
  EXPECT_EQ(xmlParseChunk(ctxt, "<c/>", 4, 1), XML_ERR_TAG_NAME_MISMATCH);
  EXPECT_EQ(r.events.size(), seen);
  xmlFreeParserCtxt(ctxt);
  EXPECT_EQ(xmlParseChunk(nullptr, "<a/>", 4, 1), XML_ERR_INTERNAL_ERROR);
}

}  // namespace
