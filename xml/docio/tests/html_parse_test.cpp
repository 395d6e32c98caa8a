// The HTML parser's tree-building rules and tokenizer cases, each parsed whole, pushed one byte per call
// and pushed in random pieces: the same tree and the same reports every way.
#include <string>
#include <vector>

#include "html_support.h"

namespace {

using namespace docio_test;

const std::string kDefaultDoctype =
    "DOCTYPE(html,-//W3C//DTD HTML 4.0 Transitional//EN,http://www.w3.org/TR/REC-html40/loose.dtd),";

struct Case {
  const char *page;
  const char *tree;  // after the default DOCTYPE
  std::vector<int> codes;
  int options = 0;
};

const Case kCases[] = {
    // Implied html, head, body and p.
    {"<p>one<p>two", "html(body(p(\"one\"),p(\"two\")))", {}},
    {"<title>T</title><div>x</div>", "html(head(title(\"T\")),body(div(\"x\")))", {}},
    {"text", "html(body(p(\"text\")))", {}},
    {"<title>T</title>text", "html(head(title(\"T\")),body(p(\"text\")))", {}},
    // Auto-close lists.
    {"<table><tr><td>a<td>b</table>", "html(body(table(tr(td(\"a\"),td(\"b\")))))", {}},
    {"<li>a<li>b", "html(body(li(\"a\"),li(\"b\")))", {}},
    {"<dl><dt>a<dd>b<dt>c</dl>", "html(body(dl(dt(\"a\"),dd(\"b\"),dt(\"c\"))))", {}},
    {"<select><option>a<option>b</select>", "html(body(select(option(\"a\"),option(\"b\"))))", {}},
    {"<a href=x>1<a href=y>2</a>", "html(body(a[href=x](\"1\"),a[href=y](\"2\")))", {}},
    // End-tag priorities and the mismatch reports.
    {"<div><b>x</div>", "html(body(div(b(\"x\"))))", {76}},
    {"<div><table><tr><td>x</div>y</td></tr></table></div>", "html(body(div(table(tr(td(\"xy\"))))))", {76}},
    {"<table><tr><td>a</table>b", "html(body(table(tr(td(\"a\"))),\"b\"))", {}},
    {"<p>a<b>b</p>c", "html(body(p(\"a\",b(\"b\")),\"c\"))", {76}},
    {"<p>a</span>b", "html(body(p(\"ab\")))", {76}},
    // Misplaced html, head and body.
    {"<body><body>x</body></body>", "html(body(\"x\"))", {800}},
    {"<p>x<html>y", "html(body(p(\"xy\")))", {800}},
    {"<p>x<head>y", "html(body(p(\"x\"),\"y\"))", {800}},  // head closes p first
    // Ignorable blanks.
    {"<ul> <li>a</li> <li>b</ul>", "html(body(ul(li(\"a\"),\" \",li(\"b\"))))", {}},
    {"<p><b>x</b> <i>y</i></p>", "html(body(p(b(\"x\"),\" \",i(\"y\"))))", {}},
    {"<p>x</p>\n</body>\n</html>\n", "html(body(p(\"x\"),\"\n\"))", {}},
    // References.
    {"<p>&amp;&foo;&#x41;&#65;&#0;&lt;x</p>", "html(body(p(\"&&foo;AA<x\")))", {9}},
    {"<p>&#99999999999999999999;x</p>", "html(body(p(\"x\")))", {9}},
    {"<p>&#x110000;&#xD800;&#65</p>", "html(body(p(\"A\")))", {9, 9, 7}},
    {"<p>a & b &c d</p>", "html(body(p(\"a & b &c d\")))", {68, 23}},
    // Attributes.
    {"<input CHECKED type=checkbox value='a&amp;b' name=\"x\">",
     "html(body(input[checked=checked][type=checkbox][value=a&b][name=x]()))",
     {}},
    {"<p a=1 a=2 B=C>x", "html(body(p[a=1][b=C](\"x\")))", {42}},
    {"<p a=>x", "html(body(p[a=](\"x\")))", {41}},
    {"<a title=\"x>y\" alt='1>2'>z</a>", "html(body(a[title=x>y][alt=1>2](\"z\")))", {}},
    // Script and style content.
    {"<script>if (a<b && c) x=1;</script><p>x", "html(head(script(CDATA{if (a<b && c) x=1;})),body(p(\"x\")))", {}},
    {"<script>x='</b>';</script>", "html(head(script(CDATA{x='';})))", {76}},
    {"<script>x='</b>';</SCRIPT>", "html(head(script(CDATA{x='</b>';})))", {76}, HTML_PARSE_RECOVER},
    {"<style>p > b { x: '&amp;' }</style>", "html(head(style(CDATA{p > b { x: '&amp;' }})))", {}},
    // Comments and processing instructions.
    {"<p>a<!-- c -->b<!---->", "html(body(p(\"a\",<!-- c -->,\"b\",<!---->)))", {}},
    {"<p>x<!-- never", "html(body(p(\"x\")))", {45}},
    {"<?php echo 1 ?><p>x", "<?php echo 1 ?\?>,html(body(p(\"x\")))", {}},
    {"<p><?pi?>x", "html(body(p(<?pi ?\?>,\"x\")))", {65}},
    // Tags that do not end or do not start.
    {"<p>a<>b", "html(body(p(\"ab\")))", {68}},
    {"<p>a</ >b", "html(body(p(\"a >b\")))", {}},
    {"<p>a<b c=\"d", "html(body(p(\"a\",b[c=d]())))", {40, 73}},
    {"<blink>x</blink>", "html(body(blink(\"x\")))", {801}},
    // The META switch and the ISO-8859-1 default.
    {"<html><head><meta http-equiv='Content-Type' content='text/html; charset=ISO-8859-1'></head><body>\xE9</body>"
     "</html>",
     "html(head(meta[http-equiv=Content-Type][content=text/html; charset=ISO-8859-1]()),body(\"\xC3\xA9\"))",
     {}},
    {"<p>\xC3\xA9</p>", "html(body(p(\"\xC3\x83\xC2\xA9\")))", {}},
    {"<meta http-equiv=content-type content='text/html; charset=UTF-8'><p>\xC3\xA9\xFF\xE9</p>",
     "html(head(meta[http-equiv=content-type][content=text/html; "
     "charset=UTF-8]()),body(p(\"\xC3\xA9\xC3\xBF\xC3\xA9\")))",
     {81}},
};

TEST(HtmlParse, TreeBuildingCasesEveryWay) {
  for (const Case &c : kCases) {
    std::string expected = kDefaultDoctype + c.tree;
    for (Feed feed : {Feed::Whole, Feed::ByteByByte, Feed::RandomPieces}) {
      for (unsigned seed : {1u, 2u, 3u}) {
        if (feed != Feed::RandomPieces && seed > 1) continue;
        Parsed p = parse_html(c.page, feed, c.options, seed);
        EXPECT_EQ(p.tree, expected) << c.page << " feed " << static_cast<int>(feed);
        EXPECT_EQ(p.codes, c.codes) << c.page << " feed " << static_cast<int>(feed);
      }
    }
  }
}

}  // namespace

namespace {

// One tag with a hundred thousand attributes, every tenth name given twice: each repeat is reported
// once and dropped, the first value kept, in time linear in the tag (every pair of names was compared).
TEST(HtmlParse, ManyAttributesOfOneTag) {
  const int kNames = 100000;
  std::string page = "<p";
  for (int i = 0; i < kNames; i++) {
    page += " a" + std::to_string(i) + "=" + std::to_string(i);
    if (i % 10 == 0) page += " a" + std::to_string(i) + "=again";
  }
  page += ">x</p>";
  docio_test::ErrorLog log;
  xmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, nullptr, HTML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(log.count(XML_ERR_ATTRIBUTE_REDEFINED), kNames / 10);
  xmlNodePtr p = xmlDocGetRootElement(doc)->children->children;
  ASSERT_STREQ(reinterpret_cast<const char *>(p->name), "p");
  int count = 0;
  bool first_values = true;
  for (xmlAttrPtr a = p->attributes; a != nullptr; a = a->next, count++) {
    xmlChar *value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
    first_values = first_values && std::string(reinterpret_cast<const char *>(a->name)) ==
                                       "a" + std::string(reinterpret_cast<const char *>(value));
    xmlFree(value);
  }
  EXPECT_EQ(count, kNames);
  EXPECT_TRUE(first_values);
  xmlFreeDoc(doc);
}

}  // namespace

namespace {

// The tree of an HTML parse keeps its names in the parser's dictionary, which the document holds; a
// subtree moved to a document without one, or with another, takes copies and outlives the page.
TEST(HtmlParse, TreeSharesTheParserDictionary) {
  const std::string page = "<div class=c><p>one<o:p>two</o:p><p>  </div>";
  for (bool own_dictionary : {false, true}) {
    xmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, nullptr,
                                   HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->dict, nullptr);
    xmlNodePtr div = xmlDocGetRootElement(doc)->children->children;
    ASSERT_STREQ(reinterpret_cast<const char *>(div->name), "div");
    EXPECT_EQ(xmlDictOwns(doc->dict, div->name), 1);
    EXPECT_EQ(xmlDictOwns(doc->dict, div->attributes->name), 1);

    xmlDocPtr other = xmlNewDoc(BAD_CAST "1.0");
    if (own_dictionary) other->dict = xmlDictCreate();
    xmlUnlinkNode(div);
    xmlDocSetRootElement(other, div);
    xmlFreeDoc(doc);
    xmlChar *text = xmlNodeGetContent(div);
    EXPECT_STREQ(reinterpret_cast<const char *>(text), "onetwo  ");
    xmlFree(text);
    EXPECT_STREQ(reinterpret_cast<const char *>(div->children->next->name), "p");
    xmlFreeDoc(other);
  }
}

}  // namespace
