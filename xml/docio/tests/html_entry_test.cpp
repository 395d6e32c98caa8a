// The HTML read functions, contexts and options, the encoding rules, documents, deep nesting, and the
// real pages of SDL's HTML documentation read every way.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "html_support.h"
#include "quorle/globals.h"

namespace {

using namespace docio_test;

// Gives the text of the whole root element, so a title's text comes before the body's. The content
// is an allocated copy and is freed here. S turns a null into "(null)", so a caller whose document
// may lack a root has to check for that first.
std::string body_text(xmlDocPtr doc) {
  xmlChar *t = xmlNodeGetContent(xmlDocGetRootElement(doc));
  std::string s = S(t);
  xmlFree(t);
  return s;
}

TEST(HtmlEntry, EncodingRules) {
  // The expected texts are UTF-8, whatever the page was written in. The bytes C3 A9 read as
  // ISO-8859-1 are two characters, which come out as C3 83 and C2 A9; read as UTF-8 they stay one
  // character. A lone E9 in ISO-8859-1 becomes C3 A9, and C1 in KOI8-R is the Cyrillic letter
  // U+0430, D0 B0.
  struct Case {
    std::string page;
    const char *encoding;
    const char *text;
  } cases[] = {
      {"<p>\xC3\xA9</p>", nullptr, "\xC3\x83\xC2\xA9"},  // undeclared: ISO-8859-1
      {"\xEF\xBB\xBF<p>\xC3\xA9</p>", nullptr, "\xC3\xA9"},  // byte-order mark
      {"<?xml version='1.0'?><p>\xC3\xA9</p>", nullptr, "\xC3\xA9"},  // an XML declaration reads as UTF-8
      {"<p>\xC3\xA9</p>", "UTF-8", "\xC3\xA9"},  // the caller's encoding
      {"<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'><p>\xC3\xA9</p>", nullptr, "\xC3\xA9"},
      // The caller's encoding wins over a META.
      {"<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'><p>\xE9</p>", "ISO-8859-1", "\xC3\xA9"},
      {"<meta http-equiv='Content-Type' content='text/html; charset=KOI8-R'><p>\xC1</p>", nullptr, "\xD0\xB0"},
      {"<p>\xE9</p>", "no-such-encoding", "\xC3\xA9"},  // an unknown name is ignored
  };
  for (const Case &c : cases) {
    ErrorLog log;
    xmlDocPtr doc = htmlReadMemory(c.page.data(), static_cast<int>(c.page.size()), nullptr, c.encoding, 0);
    ASSERT_NE(doc, nullptr) << c.page;
    EXPECT_EQ(body_text(doc), c.text) << c.page;
    xmlFreeDoc(doc);
  }
  // A file read with an encoding name overrides the META.
  std::string path = std::string(TEST_BINARY_DIR) + "/html_entry_meta.html";
  // The lone byte E9 is not valid UTF-8, so getting C3 A9 back shows that the name given to the
  // reader was used and not the one in the META.
  FILE *f = fopen(path.c_str(), "wb");
  fputs("<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'><p>\xE9</p>", f);
  fclose(f);
  xmlDocPtr doc = htmlReadFile(path.c_str(), "ISO-8859-1", 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(body_text(doc), "\xC3\xA9");
  xmlFreeDoc(doc);
  // With no name given, only the existence of a document is checked, not its text.
  doc = htmlParseFile(path.c_str(), nullptr);
  ASSERT_NE(doc, nullptr);
  xmlFreeDoc(doc);
  unlink(path.c_str());
}

// The push parser tells the encoding from the same first bytes as the whole parse, however the page is cut.
TEST(HtmlEntry, PushTakesTheEncodingFromWhereTheWholeParseDoes) {
  // The length is explicit because the text holds zero bytes, at the first of which a plain string
  // constructor would stop: 2 bytes of byte-order mark and 8 characters of 2 bytes make 18.
  const std::string utf16le = std::string("\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0", 18);
  const std::string utf16be = std::string("\xFE\xFF\0<\0p\0>\0\xE9\0<\0/\0p\0>", 18);
  struct Case {
    std::string page;
    const char *text;  // the root's text
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><head><title>a\xC2\xA0"
       "b</title></head><body><p>\xC3\xA9</p></body></html>",
       "a\xC2\xA0"
       "b\xC3\xA9"},
      {"<?xml version='1.0'?><p>\xC3\xA9</p>", "\xC3\xA9"},
      {"\xEF\xBB\xBF<p>\xC3\xA9</p>", "\xC3\xA9"},
      {utf16le, "\xC3\xA9"},
      {utf16be, "\xC3\xA9"},
      {"<p>\xC3\xA9</p>", "\xC3\x83\xC2\xA9"},  // undeclared: ISO-8859-1
      {"<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'><p>\xC3\xA9</p>", "\xC3\xA9"},
      {"<?x", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.page);
    xmlDocPtr doc = htmlReadMemory(c.page.data(), static_cast<int>(c.page.size()), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    // A page such as "<?x" may give a document without a root, for which body_text would not
    // return an empty string.
    EXPECT_EQ(xmlDocGetRootElement(doc) != nullptr ? body_text(doc) : "", c.text);
    xmlFreeDoc(doc);
    Parsed whole = parse_html(c.page, Feed::Whole);
    // Pieces of 1 and 2 bytes split the three-byte UTF-8 mark, and 5, being odd, also cuts through
    // a UTF-16 unit. 4096 is longer than each of these pages.
    for (size_t piece : {1, 2, 5, 4096}) {
      EXPECT_EQ(parse_html(c.page, Feed::Pieces, 0, 1, piece).tree, whole.tree) << "pieces of " << piece;
    }
  }
}

TEST(HtmlEntry, OptionsAndContexts) {
  htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  // The return value holds the option bits that were not handled, so 0 means that both were taken,
  // while the DTD option below comes straight back.
  EXPECT_EQ(htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET), 0);  // no-network is handled
  EXPECT_EQ(ctxt->recovery, 1);
  EXPECT_NE(ctxt->options & HTML_PARSE_NONET, 0);
  EXPECT_EQ(htmlCtxtUseOptions(ctxt, XML_PARSE_LOAD_DTD), XML_PARSE_LOAD_DTD);
  EXPECT_EQ(htmlCtxtUseOptions(nullptr, 0), -1);
  // A context serves several reads; the documents belong to the caller.
  for (const char *page : {"<p>one", "<p>two"}) {
    xmlDocPtr doc = htmlCtxtReadDoc(ctxt, reinterpret_cast<const xmlChar *>(page), "x.html", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    // Skipping 3 characters passes over "<p>" and leaves the text, "one" or "two". Getting only
    // "two" on the second round shows that nothing of the first page stays in the context.
    EXPECT_EQ(body_text(doc), page + 3);
    EXPECT_STREQ(reinterpret_cast<const char *>(doc->url), "x.html");
    xmlFreeDoc(doc);
  }
  htmlFreeParserCtxt(ctxt);

  // No blanks: ignorable whitespace leaves the tree; it is ignorable anyway with the HTML handler.
  xmlDocPtr doc = htmlReadDoc(reinterpret_cast<const xmlChar *>("<ul> <li>a</li></ul>"), nullptr, nullptr,
                              HTML_PARSE_NOBLANKS | HTML_PARSE_NOERROR);
  // The dump puts text nodes in quotes, so a quoted single blank would be the space between the ul
  // and li tags.
  EXPECT_EQ(dump(doc).find("\" \""), std::string::npos);
  xmlFreeDoc(doc);
  // A caller who refused the network gets no network load from the file readers.
  {
    // One log covers both reads, so the count goes from 1 to 2 as the second refusal is added.
    ErrorLog refused;
    EXPECT_EQ(htmlReadFile("http://127.0.0.1:9/page.html", nullptr, HTML_PARSE_NONET), nullptr);
    EXPECT_EQ(refused.count(1543), 1);
    htmlParserCtxtPtr reused = htmlNewParserCtxt();
    EXPECT_EQ(htmlCtxtReadFile(reused, "ftp://127.0.0.1:9/page.html", nullptr, HTML_PARSE_NONET), nullptr);
    EXPECT_EQ(refused.count(1543), 2);
    htmlFreeParserCtxt(reused);
  }
  EXPECT_EQ(htmlReadMemory(nullptr, 3, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(htmlReadFd(-1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(htmlReadIO(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(htmlReadDoc(nullptr, nullptr, nullptr, 0), nullptr);
}

TEST(HtmlEntry, DocumentsAndOmittedElements) {
  // With neither a URI nor an external identifier given, the document gets the default DOCTYPE
  // below, while htmlNewDocNoDtD leaves it without children.
  xmlDocPtr doc = htmlNewDoc(nullptr, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->type, XML_HTML_DOCUMENT_NODE);
  EXPECT_EQ(dump(doc), "DOCTYPE(html,-//W3C//DTD HTML 4.0 Transitional//EN,http://www.w3.org/TR/REC-html40/loose.dtd)");
  xmlFreeDoc(doc);
  doc = htmlNewDocNoDtD(nullptr, nullptr);
  EXPECT_EQ(doc->children, nullptr);
  xmlFreeDoc(doc);

  // The setting outlives this call and returns its former value, so it is put back below;
  // otherwise later parses in the same process would also run with it off.
  int old = htmlHandleOmittedElem(0);
  EXPECT_EQ(old, 1);
  Parsed p = parse_html("text<b>x</b>", Feed::Whole);
  // The match starts with a closing bracket and a comma, so the p has to follow a finished
  // sibling. As the first child of an implied body it would read "body(p(" and not match.
  EXPECT_NE(p.tree.find("),p(\"text\",b(\"x\"))"), std::string::npos) << p.tree;
  EXPECT_EQ(htmlHandleOmittedElem(old), 0);

  // Whitespace only: the document is empty, still started and ended.
  ErrorLog log;
  doc = htmlReadDoc(reinterpret_cast<const xmlChar *>("  \n "), nullptr, nullptr, 0);
  ASSERT_NE(doc, nullptr);
  // The whole list is compared, so a second report of whatever kind fails the test.
  EXPECT_EQ(log.codes(), std::vector<int>{XML_ERR_DOCUMENT_EMPTY});
  xmlFreeDoc(doc);
}

TEST(HtmlEntry, FragmentsOfHtmlDocumentsReadWithTheHtmlRules) {
  xmlDocPtr doc = htmlReadDoc(reinterpret_cast<const xmlChar *>("<div id=d></div>"), nullptr, nullptr, 0);
  // The page has no html or body tags, so the root is the implied html, its first child the
  // implied body, and the div comes below that.
  xmlNodePtr div = xmlDocGetRootElement(doc)->children->children;
  ASSERT_TRUE(xmlStrEqual(div->name, X("div")));
  xmlNodePtr list = nullptr;
  const char fragment[] = "<p>a<p>b&eacute;<br>";
  EXPECT_EQ(xmlParseInNodeContext(div, fragment, sizeof fragment - 1, 0, &list), XML_ERR_OK);
  // No element is open where the fragment starts, so html and body are implied around it.
  EXPECT_EQ(dump(list), "html(body(p(\"a\"),p(\"b\xC3\xA9\",br())))");
  // The fragment's nodes are returned in the list and not linked under the div, so freeing the
  // document would not release them.
  xmlFreeNodeList(list);
  xmlFreeDoc(doc);
}

TEST(HtmlEntry, NodePositionsAreRecorded) {
  const char page[] = "<p>a\n<b>x</b></p>";
  htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(page, sizeof page - 1);
  // Positions are recorded during the parse, so this has to be set before htmlParseDocument runs.
  ctxt->recordInfo = 1;
  htmlParseDocument(ctxt);
  xmlNodePtr p = xmlDocGetRootElement(ctxt->document)->children->children;
  xmlNodePtr b = p->last;
  ASSERT_TRUE(xmlStrEqual(b->name, X("b")));
  const xmlParserNodeInfo *pi = xmlParserFindNodeInfo(ctxt, p), *bi = xmlParserFindNodeInfo(ctxt, b);
  ASSERT_NE(pi, nullptr);
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(pi->beginPos, 0u);
  EXPECT_EQ(pi->endPos, sizeof page - 1);
  EXPECT_EQ(bi->beginPos, 5u);
  EXPECT_EQ(bi->beginLine, 2u);
  EXPECT_EQ(bi->endPos, 13u);
  xmlFreeDoc(ctxt->document);
  htmlFreeParserCtxt(ctxt);
}

TEST(HtmlEntry, PushEdges) {
  struct Events {
    int starts = 0, ends = 0, documentEnds = 0;
  } events;
  // The callbacks not set here stay null and the events only count, so no tree is built and there
  // is no document to free.
  htmlSAXHandler sax{};
  sax.startElement = [](void *u, const xmlChar *, const xmlChar **) { static_cast<Events *>(u)->starts++; };
  sax.endElement = [](void *u, const xmlChar *) { static_cast<Events *>(u)->ends++; };
  sax.endDocument = [](void *u) { static_cast<Events *>(u)->documentEnds++; };
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, &events, nullptr, 0, nullptr, CHAR_ENC_NONE);
  const char page[] = "<div><p>a &amp";
  EXPECT_EQ(htmlParseChunk(ctxt, page, sizeof page - 1, 0), 0);
  EXPECT_EQ(events.ends, 0);  // "&amp" waits for its ";"
  // The empty last chunk says that no ";" will come. The reference is then reported as
  // unterminated, and the four open elements are closed.
  EXPECT_EQ(htmlParseChunk(ctxt, nullptr, 0, 1), XML_ERR_ENTITYREF_SEMICOL_MISSING);
  EXPECT_EQ(events.starts, 4);  // html, body, div, p
  EXPECT_EQ(events.ends, 4);
  EXPECT_EQ(events.documentEnds, 1);
  htmlFreeParserCtxt(ctxt);
  EXPECT_EQ(htmlParseChunk(nullptr, "x", 1, 0), XML_ERR_INTERNAL_ERROR);

  // Non-blank content after the root element ends the document with error 5.
  ErrorLog log;
  ctxt = htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, CHAR_ENC_NONE);
  const char after[] = "<html><p>x</p></html>\nextra";
  htmlParseChunk(ctxt, after, sizeof after - 1, 0);
  // The result of the first chunk is ignored, as the error is expected from the call that ends the
  // input.
  EXPECT_EQ(htmlParseChunk(ctxt, nullptr, 0, 1), XML_ERR_DOCUMENT_END);
  xmlFreeDoc(ctxt->document);
  htmlFreeParserCtxt(ctxt);
}

TEST(HtmlEntry, DeepNestingNeedsNoStackPerLevel) {
  // No div is ever closed in the page, so all the end events have to come from the parser at the
  // end of the input.
  constexpr int kDepth = 100000;
  std::string page;
  for (int i = 0; i < kDepth; i++) page += "<div>";
  page += "x";
  struct Events {
    int starts = 0, ends = 0;
  };
  htmlSAXHandler sax{};
  sax.startElement = [](void *u, const xmlChar *, const xmlChar **) { static_cast<Events *>(u)->starts++; };
  sax.endElement = [](void *u, const xmlChar *) { static_cast<Events *>(u)->ends++; };
  // Pull and push: every level opened and closed again.
  Events pulled;
  htmlDocPtr none = htmlSAXParseDoc(reinterpret_cast<const xmlChar *>(page.c_str()), nullptr, &sax, &pulled);
  EXPECT_EQ(none, nullptr);
  // 100000 divs and the two implied elements give 100002 starts, and as many ends.
  EXPECT_EQ(pulled.starts, kDepth + 2);  // html, body and the divs
  EXPECT_EQ(pulled.ends, kDepth + 2);
  Events pushed;
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, &pushed, nullptr, 0, nullptr, CHAR_ENC_NONE);
  // The page is 500001 bytes, so it takes 123 chunks, the last of 289 bytes. Since 4096 is not a
  // multiple of the 5 bytes of "<div>", chunk borders also fall inside tags.
  for (size_t pos = 0; pos < page.size(); pos += 4096)
    htmlParseChunk(ctxt, page.data() + pos, static_cast<int>(std::min<size_t>(4096, page.size() - pos)), 0);
  // This call ends the input; the elements still open are closed only then, so the counts are
  // checked after it.
  htmlParseChunk(ctxt, nullptr, 0, 1);
  htmlFreeParserCtxt(ctxt);
  EXPECT_EQ(pushed.starts, kDepth + 2);
  EXPECT_EQ(pushed.ends, kDepth + 2);
  // The tree builder keeps its nesting limit: the parse stops there with a report.
  ErrorLog log;
  xmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, nullptr, 0);
  // Reaching the limit still gives the caller a document, which has to be freed.
  ASSERT_NE(doc, nullptr);
  EXPECT_GT(log.count(XML_ERR_INTERNAL_ERROR), 0);
  xmlFreeDoc(doc);
}

TEST(HtmlEntry, RealPagesEveryWay) {
  const std::string dir = "/usr/share/doc/libsdl1.2-dev/docs/html";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "libsdl1.2-dev's documentation is not installed";
  int pages = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".html") continue;
    std::string page = read_file(entry.path());
    Parsed whole = parse_html(page, Feed::Whole);
    EXPECT_NE(whole.tree.find("html("), std::string::npos) << entry.path();
    EXPECT_EQ(parse_html(page, Feed::RandomPieces).tree, whole.tree) << entry.path();
    // Feeding single bytes is the slowest way, so only each tenth page gets it, beginning with the
    // first. The directory's order is unspecified, so which pages these are can differ between
    // systems.
    if (pages % 10 == 0) {
      EXPECT_EQ(parse_html(page, Feed::ByteByByte).tree, whole.tree) << entry.path();
    }
    pages++;
  }
  // Without this a directory that exists but holds few or no pages would pass with next to nothing
  // compared.
  EXPECT_GT(pages, 100);
}

}  // namespace
