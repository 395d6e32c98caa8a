// The HTML tables against HTML 4.01's own DTDs and entity sets (Debian's w3c-sgml-lib), and the lookup,
// auto-close and status functions over them.
#include <filesystem>
#include <regex>
#include <string>

#include "docio_test.h"
#include "html/html_internal.h"
#include "quorle/html_parser.h"
#include "quorle/html_tree.h"

namespace {

using namespace docio_test;

// Reads declarations out of the DTD and entity files with regular expressions and looks up each
// name found, then tries the lookup, auto-close, status and conversion functions on hand-picked
// inputs. The two tests that need the files skip themselves when this directory is absent; the
// others run without it. The tests share nothing but this path and the small helpers.
const std::string kDtdDir = std::string(TEST_DATA_DIR) +
                            "/w3c-sgml-lib/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-html401-19991224/";

// Turns each run of blanks into one space and drops those at both ends, so "  a \n b " becomes "a
// b". Descriptions wrapped over several lines in the entity files can then be compared with the
// one-line desc of a row.
std::string collapse(const std::string &s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(HtmlTables, EntitiesMatchTheEntitySets) {
  if (!std::filesystem::exists(kDtdDir)) GTEST_SKIP() << "w3c-sgml-lib is not unpacked";
  // Group 1 is the name, 2 the decimal code and 3 the description. The lazy [\s\S]*? crosses line
  // ends but stops at the first -->, so one match cannot swallow the next declaration.
  std::regex decl(R"(<!ENTITY\s+(\w+)\s+CDATA\s+"&#(\d+);"\s*--([\s\S]*?)-->)");
  int seen = 0;
  for (const char *set : {"HTMLlat1.ent", "HTMLsymbol.ent", "HTMLspecial.ent"}) {
    std::string text = read_file(kDtdDir + set);
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
      std::string name = (*it)[1];
      unsigned value = static_cast<unsigned>(std::stoul((*it)[2]));
      const htmlEntityDesc *e = htmlEntityLookup(X(name.c_str()));
      ASSERT_NE(e, nullptr) << name;
      EXPECT_EQ(e->value, value) << name;
      EXPECT_EQ(collapse((*it)[3]), e->desc) << name;
      // The way back from the code must give the same name, which also requires that no two names
      // in the sets share a code.
      const htmlEntityDesc *back = htmlEntityValueLookup(value);
      ASSERT_NE(back, nullptr) << name;
      EXPECT_STREQ(back->name, name.c_str());
      seen++;
    }
  }
  // Without this count, a pattern that matched nothing would let the loop pass unnoticed.
  EXPECT_EQ(seen, 252);
  // apos is not in the HTML 4 sets, so the loop above never reaches it. Comparing pointers shows
  // that both lookups return the same row.
  const htmlEntityDesc *apos = htmlEntityLookup(X("apos"));
  ASSERT_NE(apos, nullptr);
  EXPECT_EQ(apos->value, 39u);
  EXPECT_EQ(htmlEntityValueLookup(39), apos);
}

TEST(HtmlTables, EntityLookupEdges) {
  // Case is significant in entity names: 201 and 233 are the capital and small letter, and neither
  // an all-capitals spelling nor a prefix matches.
  EXPECT_EQ(htmlEntityLookup(X("Eacute"))->value, 201u);
  EXPECT_EQ(htmlEntityLookup(X("eacute"))->value, 233u);
  EXPECT_EQ(htmlEntityLookup(X("EACUTE")), nullptr);
  EXPECT_EQ(htmlEntityLookup(X("eacut")), nullptr);
  EXPECT_EQ(htmlEntityLookup(nullptr), nullptr);
  EXPECT_STREQ(htmlEntityValueLookup(160)->name, "nbsp");
  EXPECT_STREQ(htmlEntityValueLookup(8364)->name, "euro");
  EXPECT_EQ(htmlEntityValueLookup(128), nullptr);
  EXPECT_EQ(htmlEntityValueLookup(0x10FFFF), nullptr);
}

TEST(HtmlTables, ElementRowsMatchTheDtds) {
  if (!std::filesystem::exists(kDtdDir)) GTEST_SKIP() << "w3c-sgml-lib is not unpacked";
  // Groups 2 and 3 are the start and end tag markers, O meaning the tag may be omitted, and group
  // 4 is the first word of the content. Only declarations of a single element name match; those
  // for a parenthesised group or a parameter entity are passed over.
  std::regex decl(R"(<!ELEMENT\s+([A-Z0-9]+)\s+([-O])\s+([-O])\s+(\S+))");
  int empties = 0;
  for (const char *dtd : {"strict.dtd", "loose.dtd", "frameset.dtd"}) {
    std::string text = read_file(kDtdDir + dtd);
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
      std::string name = (*it)[1];
      const htmlElemDesc *row = htmlTagLookup(X(name.c_str()));
      ASSERT_NE(row, nullptr) << name;
      if ((*it)[4] == "EMPTY") {
        EXPECT_EQ(row->empty, 1) << name;
        EXPECT_EQ(row->endTag, 2) << name;
        // An element declared EMPTY in several of the DTDs is counted once for each.
        empties++;
      }
      if ((*it)[2] == "O" && (*it)[3] == "O") {
        EXPECT_EQ(row->startTag, 1) << name;
      }
    }
  }
  EXPECT_GT(empties, 10);
}

TEST(HtmlTables, LookupsAutoCloseAndStatus) {
  const htmlElemDesc *table = htmlTagLookup(X("TABLE"));
  ASSERT_NE(table, nullptr);
  // Unlike entity names, tag names are found in any case, and the same row comes back.
  EXPECT_EQ(table, htmlTagLookup(X("Table")));
  EXPECT_EQ(htmlTagLookup(X("blink")), nullptr);
  EXPECT_STREQ(htmlTagLookup(X("a"))->desc, "anchor ");

  // closes tells whether a newtag start tag ends an open old element. A ul leaves an open li
  // alone, which is what lets lists nest.
  struct Case {
    const char *newtag, *old;
    bool closes;
  } cases[] = {{"p", "p", true},           {"li", "li", true},           {"ul", "li", false},
               {"tr", "th", true},         {"tr", "td", true},           {"tr", "tr", true},
               {"option", "option", true}, {"optgroup", "option", true}, {"optgroup", "optgroup", false},
               {"blink", "p", false}};
  for (const Case &c : cases)
    EXPECT_EQ(quorle::html::check_auto_close(X(c.newtag), X(c.old)), c.closes) << c.newtag << " " << c.old;

  // htmlAutoCloseTag asks whether a start tag of the element's own name would close `name`.
  xmlDocPtr doc = htmlNewDocNoDtD(nullptr, nullptr);
  xmlNodePtr ul = xmlNewDocNode(doc, nullptr, X("ul"), nullptr);
  xmlDocSetRootElement(doc, ul);
  xmlNodePtr li = xmlNewChild(ul, nullptr, X("li"), nullptr);
  EXPECT_EQ(htmlAutoCloseTag(doc, X("p"), li), 1);  // an li start tag closes a p
  EXPECT_EQ(htmlAutoCloseTag(doc, X("li"), li), 0);  // its own name
  EXPECT_EQ(htmlAutoCloseTag(doc, X("p"), ul), 1);  // ul closes p too
  EXPECT_EQ(htmlAutoCloseTag(doc, X("b"), ul), 0);
  EXPECT_EQ(htmlAutoCloseTag(doc, X("b"), nullptr), 1);
  EXPECT_EQ(htmlIsAutoClosed(doc, ul), 0);
  // p belongs to doc but is never linked into its tree, so it has no parent; the status check
  // further down relies on that.
  xmlNodePtr p = xmlNewDocNode(doc, nullptr, X("p"), nullptr);
  xmlNodePtr table_node = xmlNewChild(p, nullptr, X("table"), nullptr);
  EXPECT_EQ(htmlIsAutoClosed(doc, p), 1);  // a table start tag closes p
  (void)table_node;

  const htmlElemDesc *a = htmlTagLookup(X("a")), *img = htmlTagLookup(X("img"));
  EXPECT_EQ(htmlAttrAllowed(a, X("href"), 0), HTML_VALID);
  // The last argument admits deprecated attributes: target on a is invalid with 0 and deprecated
  // with 1.
  EXPECT_EQ(htmlAttrAllowed(a, X("target"), 0), HTML_INVALID);
  EXPECT_EQ(htmlAttrAllowed(a, X("target"), 1), HTML_DEPRECATED);
  EXPECT_EQ(htmlAttrAllowed(a, X("onreset"), 1), HTML_INVALID);
  EXPECT_EQ(htmlAttrAllowed(img, X("src"), 0), HTML_REQUIRED);
  EXPECT_EQ(htmlAttrAllowed(img, X("alt"), 0), HTML_REQUIRED);
  EXPECT_EQ(htmlAttrAllowed(nullptr, X("alt"), 0), HTML_INVALID);
  const htmlElemDesc *body = htmlTagLookup(X("body")), *ulrow = htmlTagLookup(X("ul"));
  EXPECT_EQ(htmlElementStatusHere(body, htmlTagLookup(X("center"))), HTML_DEPRECATED);
  EXPECT_EQ(htmlElementStatusHere(ulrow, htmlTagLookup(X("li"))), HTML_VALID);
  EXPECT_EQ(htmlElementStatusHere(ulrow, htmlTagLookup(X("div"))), HTML_INVALID);
  EXPECT_EQ(htmlElementStatusHere(nullptr, ulrow), HTML_INVALID);
  EXPECT_EQ(htmlIsScriptAttribute(X("onreset")), 1);
  EXPECT_EQ(htmlIsScriptAttribute(X("href")), 0);
  EXPECT_EQ(htmlIsScriptAttribute(nullptr), 0);
  const htmlElemDesc *fieldset = htmlTagLookup(X("fieldset"));
  EXPECT_EQ(htmlElementAllowedHere(fieldset, X("legend")), 1);
  // subelts ends with a null pointer. Everything a div may contain must also be allowed in a
  // fieldset, besides legend.
  for (const char **n = htmlTagLookup(X("div"))->subelts; *n != nullptr; n++)
    EXPECT_EQ(htmlElementAllowedHere(fieldset, X(*n)), 1) << *n;
  EXPECT_EQ(htmlElementAllowedHere(fieldset, X("size")), 0);
  EXPECT_EQ(htmlIsBooleanAttr(X("CHECKED")), 1);
  EXPECT_EQ(htmlIsBooleanAttr(X("href")), 0);

  // Node status: the parent decides; a node without parent is invalid.
  EXPECT_EQ(htmlNodeStatus(li, 0), HTML_VALID);
  EXPECT_EQ(htmlNodeStatus(li, 1), HTML_VALID);
  EXPECT_EQ(htmlNodeStatus(p, 0), HTML_INVALID);
  // The attribute belongs to li and is freed with the document.
  xmlAttrPtr href = xmlNewProp(li, X("class"), X("x"));
  EXPECT_EQ(htmlNodeStatus(reinterpret_cast<xmlNodePtr>(href), 0), HTML_VALID);
  EXPECT_EQ(htmlNodeStatus(nullptr, 0), HTML_INVALID);
  // Freeing the document would not reach the unlinked p, so it is released separately, along with
  // its table child.
  xmlFreeNode(p);
  xmlFreeDoc(doc);
}

}  // namespace

namespace {

// Runs one converter over the whole input with room bytes of output. Both lengths go in as sizes
// and come back as bytes written and bytes consumed, so the result is cut to what was written,
// even when ret reports an error.
std::string convert(int (*fn)(unsigned char *, int *, const unsigned char *, int *), const std::string &in, int room,
                    int *ret, int *consumed) {
  std::string out(static_cast<size_t>(room), '\0');
  int outlen = room, inlen = static_cast<int>(in.size());
  *ret = fn(reinterpret_cast<unsigned char *>(out.data()), &outlen, reinterpret_cast<const unsigned char *>(in.data()),
            &inlen);
  *consumed = inlen;
  out.resize(static_cast<size_t>(outlen));
  return out;
}

// Fixes the quote character, giving htmlEncodeEntities the four-argument shape that convert
// expects.
int encode_quot(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  return htmlEncodeEntities(out, outlen, in, inlen, '"');
}

TEST(HtmlTables, ConvertersWriteEntityNames) {
  int ret, consumed;
  // UTF8ToHtml leaves the < alone, whereas htmlEncodeEntities below escapes markup characters too.
  // U+0100 has no entity name and comes out as &#256;.
  EXPECT_EQ(convert(UTF8ToHtml, "a\xC3\xA9\xE2\x82\xAC\xC4\x80<", 100, &ret, &consumed), "a&eacute;&euro;&#256;<");
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(convert(encode_quot, "<\"&\xC3\xA9'", 100, &ret, &consumed), "&lt;&quot;&amp;&eacute;'");
  // A sequence cut by the end waits for the next call; a stray lead byte is an error.
  EXPECT_EQ(convert(UTF8ToHtml, "x\xC3", 100, &ret, &consumed), "x");
  EXPECT_EQ(ret, 0);
  // Only the x is consumed; the caller must present the remaining byte again together with its
  // continuation.
  EXPECT_EQ(consumed, 1);
  convert(UTF8ToHtml, "x\x80y", 100, &ret, &consumed);
  EXPECT_EQ(ret, -2);
  // On an error consumed stops before the offending byte, here at index 1.
  EXPECT_EQ(consumed, 1);
  convert(encode_quot, "\xC3(", 100, &ret, &consumed);
  EXPECT_EQ(ret, -2);
  // Room: a reference is written only with its length and two bytes more to spare.
  EXPECT_EQ(convert(UTF8ToHtml, "\xC3\xA9", 10, &ret, &consumed), "");
  // The reference &eacute; is 8 bytes long: room for 10 is still refused and 11 is the first size
  // accepted.
  EXPECT_EQ(convert(UTF8ToHtml, "\xC3\xA9", 11, &ret, &consumed), "&eacute;");
  int outlen = 4, inlen = 1;
  unsigned char buf[4];
  // Null input is accepted here and writes nothing, while htmlEncodeEntities below answers -1 to
  // it.
  EXPECT_EQ(UTF8ToHtml(buf, &outlen, nullptr, &inlen), 0);
  EXPECT_EQ(outlen, 0);
  EXPECT_EQ(UTF8ToHtml(nullptr, &outlen, buf, &inlen), -1);
  EXPECT_EQ(htmlEncodeEntities(buf, &outlen, nullptr, &inlen, 0), -1);
}

}  // namespace
