// The HTML serialiser: element, attribute and text rules, formatting, the META charset lookup and
// update, the converters of the dumps, the XML serialiser's HTML path, and real pages written and read
// back to the same tree.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "html_support.h"
#include "quorle/html_tree.h"
#include "quorle/save.h"
#include "tree_compare.h"

namespace {

using namespace docio_test;

xmlDocPtr read_html(const std::string &page, const char *encoding = nullptr) {
  return htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, encoding, HTML_PARSE_NOERROR);
}

std::string node_html(xmlDocPtr doc, xmlNodePtr node) {
  xmlBufferPtr buf = xmlBufferCreate();
  EXPECT_GE(htmlNodeDump(buf, doc, node), 0);
  std::string s(reinterpret_cast<const char *>(buf->content), buf->used);
  xmlBufferFree(buf);
  return s;
}

xmlNodePtr body_of(xmlDocPtr doc) {
  for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next)
    if (xmlStrEqual(n->name, X("body"))) return n;
  return nullptr;
}

std::string memory_dump(xmlDocPtr doc, int format = 1) {
  xmlChar *text = nullptr;
  int size = 0;
  htmlDocDumpMemoryFormat(doc, &text, &size, format);
  std::string s = text != nullptr ? std::string(reinterpret_cast<char *>(text), static_cast<size_t>(size)) : "(null)";
  xmlFree(text);
  return s;
}

TEST(HtmlSerialise, NodeRules) {
  struct Case {
    const char *page;
    const char *body;  // the body element as written
  } cases[] = {
      {"<img src=a.png><p></p><ul><li></li></ul>", "<body>\n<img src=\"a.png\"><p></p>\n<ul><li></ul>\n</body>"},
      {"<div>a&lt;b &amp;&amp; c</div>", "<body><div>a&lt;b &amp;&amp; c</div></body>"},
      {"<select><option selected=selected>x</select>", "<body><select><option selected>x</option></select></body>"},
      {"<a href=' x y.html' title='a b'>l</a>", "<body><a href=\"x%20y.html\" title=\"a b\">l</a></body>"},
      {"<a name='n m'>l</a><p name='n m'>", "<body>\n<a name=\"n%20m\">l</a><p name=\"n m\"></p>\n</body>"},
      {"<p><?php echo 1 ?></p>", "<body><p><?php echo 1 ?></p></body>"},
      // An empty li keeps its end tag where text follows, which would otherwise be read into it.
      {"<ul><li></li>t<li></li><li></li></ul>", "<body><ul>\n<li></li>t<li>\n<li>\n</ul></body>"},
      {"<ul><li>a</li><li>b</li></ul>", "<body><ul>\n<li>a</li>\n<li>b</li>\n</ul></body>"},
      {"<p><b>x</b><span>y</span></p>", "<body><p><b>x</b><span>y</span></p></body>"},
      {"<pre><b>x</b><i>y</i></pre>", "<body><pre><b>x</b><i>y</i></pre></body>"},
      {"<p title='\"q\"'>&amp;&lt;\xC3\xA9</p>", "<body><p title='\"q\"'>&amp;&lt;\xC3\xA9</p></body>"},
  };
  for (const Case &c : cases) {
    xmlDocPtr doc = read_html(c.page, "UTF-8");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(node_html(doc, body_of(doc)), c.body) << c.page;
    xmlFreeDoc(doc);
  }
  // A CDATA section in an HTML tree is bare text; an empty body or html keeps its end tag.
  xmlDocPtr doc = htmlNewDocNoDtD(nullptr, nullptr);
  xmlNodePtr html = xmlNewDocNode(doc, nullptr, X("html"), nullptr);
  xmlDocSetRootElement(doc, html);
  xmlNodePtr body = xmlNewChild(html, nullptr, X("body"), nullptr);
  EXPECT_EQ(node_html(doc, html), "<html><body></body></html>");
  xmlAddChild(body, xmlNewCDataBlock(doc, X("a<b"), 3));
  EXPECT_EQ(node_html(doc, body), "<body>a<b</body>");
  // Script content is written as it is.
  xmlNodePtr script = xmlNewChild(body, nullptr, X("script"), nullptr);
  xmlAddChild(script, xmlNewDocText(doc, X("a<b && c")));
  EXPECT_EQ(node_html(doc, script), "<script>a<b && c</script>");
  EXPECT_EQ(htmlNodeDump(nullptr, doc, body), -1);
  xmlFreeDoc(doc);
}

TEST(HtmlSerialise, MetaLookupAndUpdate) {
  xmlDocPtr doc = read_html(
      "<html><head><meta http-equiv='content-type' content='text/html; Charset = ISO-8859-1'><title>t</title>"
      "</head><body>\xC3\xA9</body></html>",
      "UTF-8");
  EXPECT_STREQ(reinterpret_cast<const char *>(htmlGetMetaEncoding(doc)), "ISO-8859-1");
  EXPECT_EQ(htmlSetMetaEncoding(doc, X("UTF-8")), 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(htmlGetMetaEncoding(doc)), "UTF-8");
  EXPECT_EQ(dump(xmlDocGetRootElement(doc)->children),
            "head(meta[http-equiv=Content-Type][content=text/html; charset=UTF-8](),title(\"t\")),body(\"\xC3\xA9\")");
  EXPECT_EQ(htmlSetMetaEncoding(doc, nullptr), 0);
  EXPECT_EQ(htmlGetMetaEncoding(doc), nullptr);
  xmlFreeDoc(doc);

  // A META without charset answers null even when a later one has one.
  doc = read_html(
      "<head><meta http-equiv=Content-Type content=text/html><meta http-equiv=Content-Type "
      "content='text/html; charset=UTF-8'></head>");
  EXPECT_EQ(htmlGetMetaEncoding(doc), nullptr);
  xmlFreeDoc(doc);
  // An empty head gets the META as its child.
  doc = htmlNewDocNoDtD(nullptr, nullptr);
  xmlNodePtr html = xmlNewDocNode(doc, nullptr, X("html"), nullptr);
  xmlDocSetRootElement(doc, html);
  xmlNewChild(html, nullptr, X("head"), nullptr);
  EXPECT_EQ(htmlSetMetaEncoding(doc, X("ISO-8859-1")), 0);
  EXPECT_EQ(dump(html), "html(head(meta[http-equiv=Content-Type][content=text/html; charset=ISO-8859-1]()))");
  xmlFreeDoc(doc);
  EXPECT_EQ(htmlSetMetaEncoding(nullptr, nullptr), -1);
}

TEST(HtmlSerialise, ConvertersOfTheDumps) {
  // Without META: entity names, or decimal references for characters that have none.
  xmlDocPtr doc = read_html("<html><head><title>t</title></head><body><p>\xC3\xA9\xE2\x82\xAC\xC4\x80</p>", "UTF-8");
  xmlFree(const_cast<xmlChar *>(doc->encoding));  // a page whose encoding nothing declared
  doc->encoding = nullptr;
  std::string path = std::string(TEST_BINARY_DIR) + "/html_serialise.html";
  ASSERT_GT(htmlSaveFile(path.c_str(), doc), 0);
  std::string saved = read_file(path);
  EXPECT_NE(saved.find("<p>&eacute;&euro;&#256;</p>"), std::string::npos) << saved;
  EXPECT_NE(memory_dump(doc).find("<p>&eacute;&euro;&#256;</p>"), std::string::npos);
  // With an encoding: the META is set to it and the bytes are in it.
  ASSERT_GT(htmlSaveFileFormat(path.c_str(), doc, "ISO-8859-1", 1), 0);
  saved = read_file(path);
  EXPECT_NE(saved.find("content=\"text/html; charset=ISO-8859-1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<p>\xE9&#8364;&#256;</p>"), std::string::npos) << saved;
  EXPECT_STREQ(reinterpret_cast<const char *>(htmlGetMetaEncoding(doc)), "ISO-8859-1");
  EXPECT_EQ(htmlSaveFileFormat(path.c_str(), doc, "no-such-encoding", 1), -1);
  EXPECT_EQ(htmlSaveFile(nullptr, doc), -1);
  unlink(path.c_str());
  xmlFreeDoc(doc);
}

TEST(HtmlSerialise, SaveContextsChooseTheSerialiser) {
  auto save = [](xmlDocPtr doc, int options) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, nullptr, options);
    EXPECT_EQ(xmlSaveDoc(ctxt, doc), 0);
    xmlSaveClose(ctxt);
    std::string s(reinterpret_cast<const char *>(buf->content), buf->used);
    xmlBufferFree(buf);
    return s;
  };
  xmlDocPtr html = read_html("<p>a<br>\xC3\xA9", "UTF-8");
  std::string as_html = save(html, 0);
  EXPECT_EQ(as_html.find("<?xml"), std::string::npos);
  EXPECT_NE(as_html.find("<p>a<br>\xC3\xA9</p>"), std::string::npos) << as_html;  // the page's own UTF-8
  std::string as_xml = save(html, XML_SAVE_AS_XML);
  EXPECT_EQ(as_xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\""), 0u) << as_xml;
  EXPECT_NE(as_xml.find("<p>a<br/>\xC3\xA9</p>"), std::string::npos) << as_xml;
  // Without an encoding: the "HTML" converter writes entity names.
  xmlFree(const_cast<xmlChar *>(html->encoding));
  html->encoding = nullptr;
  as_html = save(html, 0);
  EXPECT_NE(as_html.find("<p>a<br>&eacute;</p>"), std::string::npos) << as_html;
  xmlFreeDoc(html);
  xmlDocPtr xml = xmlReadMemory("<r><br/></r>", 12, nullptr, nullptr, 0);
  EXPECT_EQ(save(xml, XML_SAVE_AS_HTML), "<r><br></r>\n");
  xmlFreeDoc(xml);
}

// Every page of libsdl1.2-dev's documentation, written and read again, gives the same tree: unformatted
// exactly (a boolean attribute whose value is not its own name keeps its value; a carriage return from a
// character reference stays one), formatted but for the blank text the formatting adds.
TEST(HtmlSerialise, RealPagesReadBackToTheSameTree) {
  const std::string dir = "/usr/share/doc/libsdl1.2-dev/docs/html";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "libsdl1.2-dev's documentation is not installed";
  int pages = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".html") continue;
    xmlDocPtr doc = read_html(read_file(entry.path()));
    ASSERT_NE(doc, nullptr);
    for (int format : {0, 1}) {
      std::string written = memory_dump(doc, format);
      xmlDocPtr again = read_html(written);
      CompareOptions compare;
      compare.skipBlankText = format == 1;
      EXPECT_EQ(compare_docs(doc, again, compare), "") << entry.path() << " format " << format;
      xmlFreeDoc(again);
    }
    xmlFreeDoc(doc);
    pages++;
  }
  EXPECT_GT(pages, 100);
}

}  // namespace
