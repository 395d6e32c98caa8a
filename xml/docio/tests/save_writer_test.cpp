// The XML serialiser through save contexts: element forms, formatting and indentation, escaping in
// each output form, declarations and DOCTYPEs, the XHTML switch, and the repaired character rules.
#include <string>

#include "docio_test.h"
#include "quorle/globals.h"
#include "quorle/save.h"

namespace {

using namespace docio_test;

// Owns the document it holds: the destructor frees it, so nodes taken from it are usable only
// while the Doc lives and no second Doc may hold the same pointer.
struct Doc {
  xmlDocPtr doc;
  // The length is passed explicitly, so the text may hold zero bytes, as saved UTF-16 does. A
  // failed parse leaves doc null, which the tests check before they use it.
  explicit Doc(const std::string &text, int options = 0)
      : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "t.xml", nullptr, options)) {}
  // Takes over a document parsed elsewhere, which is then freed with the Doc.
  explicit Doc(xmlDocPtr d) : doc(d) {}
  ~Doc() { xmlFreeDoc(doc); }
  xmlNodePtr root() const { return xmlDocGetRootElement(doc); }
};

// Runs one whole save into memory and returns the bytes. It checks with EXPECT rather than ASSERT,
// because ASSERT returns without a value and cannot be used in a function that returns a string.
std::string save(xmlDocPtr doc, const char *encoding, int options) {
  xmlBufferPtr buf = xmlBufferCreate();
  // Doubling keeps the number of reallocations low when the output is large, as it is for the tree
  // of 100000 levels further down.
  xmlBufferSetAllocationScheme(buf, XML_BUFFER_ALLOC_DOUBLE);
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, encoding, options);
  EXPECT_NE(ctxt, nullptr);
  EXPECT_EQ(xmlSaveDoc(ctxt, doc), 0);
  // The context may hold output back until it is closed, so the buffer is read only after this
  // call. The buffer itself stays the caller's and is freed separately.
  xmlSaveClose(ctxt);
  // The length comes from used, not from a terminating zero, because every ASCII character in
  // UTF-16 output carries a zero byte.
  std::string out(reinterpret_cast<const char *>(buf->content), buf->used);
  xmlBufferFree(buf);
  return out;
}

TEST(SaveWriter, DocumentForms) {
  struct Case {
    const char *input;
    // With no encoding here and none in the document, the output is ASCII and other characters
    // become hexadecimal references: the bytes C3 A9 give &#xE9;. With a name given, only what
    // that encoding cannot hold is a reference, in decimal: U+1F600 in ISO-8859-1 gives &#128512;.
    const char *encoding;
    // Leaving out the declaration also matters for the characters: the ISO-8859-1 document keeps
    // its byte E9 when the declaration names the encoding, but gives &#xE9; when the declaration
    // is dropped.
    int options;
    // The exact output, including the newline that ends a saved document.
    const char *expected;
  } cases[] = {
      {"<a/>", nullptr, 0, "<?xml version=\"1.0\"?>\n<a/>\n"},
      {"<a/>", nullptr, XML_SAVE_NO_EMPTY, "<?xml version=\"1.0\"?>\n<a></a>\n"},
      {"<a/>", nullptr, XML_SAVE_NO_DECL, "<a/>\n"},
      {"<?xml version='1.1' standalone='yes'?><a/>", nullptr, 0, "<?xml version=\"1.1\" standalone=\"yes\"?>\n<a/>\n"},
      {"<?xml version='1.0' standalone='no'?><a/>", nullptr, 0, "<?xml version=\"1.0\" standalone=\"no\"?>\n<a/>\n"},
      {"<r><a>t<b/></a><c/></r>", nullptr, XML_SAVE_FORMAT,
       "<?xml version=\"1.0\"?>\n<r>\n  <a>t<b/></a>\n  <c/>\n</r>\n"},
      {"<r><a><![CDATA[x]]></a><?p d?><!--c--></r>", nullptr, XML_SAVE_FORMAT,
       "<?xml version=\"1.0\"?>\n<r>\n  <a><![CDATA[x]]></a>\n  <?p d?>\n  <!--c-->\n</r>\n"},
      {"<a>x]]&gt;y</a>", nullptr, 0, "<?xml version=\"1.0\"?>\n<a>x]]&gt;y</a>\n"},
      {"<a><![CDATA[x]]]]><![CDATA[>y]]></a>", nullptr, 0,
       "<?xml version=\"1.0\"?>\n<a><![CDATA[x]]]]><![CDATA[>y]]></a>\n"},
      {"<a>\xC3\xA9&#13;&lt;&amp;\"'</a>", nullptr, 0, "<?xml version=\"1.0\"?>\n<a>&#xE9;&#xD;&lt;&amp;\"'</a>\n"},
      {"<a>\xC3\xA9&#13;</a>", "UTF-8", 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xC3\xA9&#13;</a>\n"},
      {"<a>\xC3\xA9\xF0\x9F\x98\x80</a>", "ISO-8859-1", 0,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9&#128512;</a>\n"},
      {"<a>\xF0\x9F\x98\x80</a>", nullptr, 0, "<?xml version=\"1.0\"?>\n<a>&#x1F600;</a>\n"},
      {"<a v='&#9;&#10;&#13;\"&apos;&lt;&gt;&amp;\xC3\xA9'/>", nullptr, 0,
       "<?xml version=\"1.0\"?>\n<a v=\"&#9;&#10;&#13;&quot;'&lt;&gt;&amp;&#xE9;\"/>\n"},
      {"<a v='\xC3\xA9'/>", "UTF-8", 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a v=\"\xC3\xA9\"/>\n"},
      {"<!DOCTYPE a PUBLIC 'p' ''><a/>", nullptr, 0, "<?xml version=\"1.0\"?>\n<!DOCTYPE a PUBLIC \"p\" \"\">\n<a/>\n"},
      {"<!DOCTYPE a SYSTEM 's'><a/>", nullptr, 0, "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"s\">\n<a/>\n"},
      {"<!DOCTYPE a [<!ELEMENT a EMPTY><!ENTITY e 'v'>]><a/>", nullptr, XML_SAVE_FORMAT,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ELEMENT a EMPTY>\n<!ENTITY e \"v\">\n]>\n<a/>\n"},
      {"<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>", nullptr, 0,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY e \"v\">\n]>\n<a>&e;</a>\n"},
      {"<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1'><b xml:lang='en'/></p:a>", nullptr, 0,
       "<?xml version=\"1.0\"?>\n<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\"><b xml:lang=\"en\"/></p:a>\n"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", nullptr, XML_SAVE_NO_DECL, "<a>&#xE9;</a>\n"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", nullptr, 0,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n"},
  };
  for (const Case &c : cases) {
    // Parsed afresh for each row and freed at the end of the pass, so no row sees a tree that an
    // earlier save has touched.
    Doc d(c.input);
    ASSERT_NE(d.doc, nullptr) << c.input;
    EXPECT_EQ(save(d.doc, c.encoding, c.options), c.expected) << c.input;
  }
}

TEST(SaveWriter, NoEmptyTagsGlobalAndFormatEverywhere) {
  Doc d("<r><a>t<b/></a></r>");
  // The switch is global, so its old value is kept and put back for the code that runs later.
  int old = xmlSaveNoEmptyTags;
  xmlSaveNoEmptyTags = 1;
  // The global acts like XML_SAVE_NO_EMPTY although the option is not passed. It must be set
  // before save() is called, which creates the context and writes in one go.
  EXPECT_EQ(save(d.doc, nullptr, XML_SAVE_NO_DECL), "<r><a>t<b></b></a></r>\n");
  xmlSaveNoEmptyTags = old;
  // A format value other than 1 formats mixed content too.
  xmlBufferPtr buf = xmlBufferCreate();
  // Level 0 and format 2. Under XML_SAVE_FORMAT the same element would stay on one line, as
  // <a>t<b/></a>, because it mixes text with elements.
  EXPECT_GT(xmlNodeDump(buf, d.doc, d.root(), 0, 2), 0);
  // The text is put on a line of its own without indentation, since only markup is indented. A
  // node dump has no newline at the end, unlike a saved document.
  EXPECT_EQ(S(buf->content), "<r>\n  <a>\nt\n    <b/>\n  </a>\n</r>");
  xmlBufferFree(buf);
}

TEST(SaveWriter, IndentationLimits) {
  std::string nested, closing;
  // Both parts grow in one statement through the comma operator. The result is 35 elements, one
  // inside the other, at depths 0 to 34.
  for (int i = 0; i < 35; i++) nested += "<e>", closing = "</e>" + closing;
  Doc d(nested + closing);
  std::string out = save(d.doc, nullptr, XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
  // Two spaces a level reach 60 at depth 30. Depth 34 would need 68, but the elements from depth
  // 30 down all get 60.
  EXPECT_NE(out.find("\n" + std::string(60, ' ') + "<e>"), std::string::npos);
  // A run of 61 spaces anywhere would mean that the limit was passed.
  EXPECT_EQ(out.find(std::string(61, ' ')), std::string::npos);

  const char *old = xmlTreeIndentString;
  std::string long_indent(61, '.');
  // The global points into long_indent, which therefore has to live until another string is set.
  // At 61 bytes the string is one longer than the 60 the writer indents by, and no indentation
  // comes out at all; the line breaks stay.
  xmlTreeIndentString = long_indent.c_str();
  Doc small("<r><a/></r>");
  EXPECT_EQ(save(small.doc, nullptr, XML_SAVE_FORMAT | XML_SAVE_NO_DECL), "<r>\n<a/>\n</r>\n");
  xmlTreeIndentString = "\t";
  EXPECT_EQ(save(small.doc, nullptr, XML_SAVE_FORMAT | XML_SAVE_NO_DECL), "<r>\n\t<a/>\n</r>\n");
  xmlTreeIndentString = old;
  int indent = xmlIndentTreeOutput;
  // Switches off the indentation but not the line breaks, so the result equals the one for the
  // overlong string.
  xmlIndentTreeOutput = 0;
  EXPECT_EQ(save(small.doc, nullptr, XML_SAVE_FORMAT | XML_SAVE_NO_DECL), "<r>\n<a/>\n</r>\n");
  xmlIndentTreeOutput = indent;
}

// Builds through the API what no parser would deliver: a CDATA section containing its own end
// mark, and characters that XML forbids. The output must parse again in each encoding.
TEST(SaveWriter, ApiTreesStayWellFormed) {
  ErrorLog log;
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  // The 8 bytes hold the end mark twice. The writer splits each mark after its brackets, giving
  // three sections with the contents a]], >b]] and >.
  xmlAddChild(root, xmlNewCDataBlock(doc, X("a]]>b]]>"), 8));
  xmlAddChild(root, xmlNewDocText(doc, X("x\x01y\x1F"
                                         "z\xEF\xBF\xBEw")));
  // The byte 02 is dropped, whereas the tab is legal and is written as &#9;.
  xmlNewProp(root, X("v"), X("<&>\"\t\x02q"));
  xmlAddChild(root, xmlNewDocComment(doc, X("c\x03")));
  // U+10FFFD is a legal character of four bytes, so it must survive the filter that removes
  // U+FFFE. The comment before it keeps this text apart from the first text node.
  xmlAddChild(root, xmlNewDocText(doc, X("\xF4\x8F\xBF\xBD")));
  for (const char *encoding : {(const char *)nullptr, "UTF-8", "ISO-8859-1", "UTF-16"}) {
    // Cleared on each pass, so that the count below belongs to a single write.
    log.entries.clear();
    std::string out = save(doc, encoding, 0);
    if (encoding == nullptr) {
      EXPECT_EQ(
          out,
          "<?xml version=\"1.0\"?>\n<r v=\"&lt;&amp;&gt;&quot;&#9;q\"><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"
          "xyzw<!--c-->&#x10FFFD;</r>\n");
    }
    // One report for each dropped character: 01, 1F and U+FFFE in the text, 02 in the attribute
    // and 03 in the comment. The number must not depend on the encoding.
    EXPECT_EQ(log.count(1401), 5) << (encoding != nullptr ? encoding : "none");
    // Only the output without an encoding is compared literally. The others are proved by parsing
    // them again.
    Doc back(out);
    ASSERT_NE(back.doc, nullptr) << out;
    xmlChar *v = xmlGetProp(back.root(), X("v"));
    // The tab comes back only because it was written as a reference; a literal tab in an attribute
    // value is read as a space.
    EXPECT_EQ(S(v), "<&>\"\tq");
    xmlFree(v);
  }
  xmlFreeDoc(doc);
}

TEST(SaveWriter, BadUtf8IsWrittenAsByteReferences) {
  ErrorLog log;
  Doc d("<r/>");
  // Built through the API: the tree holds bytes that are not UTF-8.
  for (const char *name : {"a", "b"}) {
    // The dash is a placeholder that makes the API create a text child, whose content is then
    // replaced.
    xmlAttrPtr attr = xmlNewProp(d.root(), X(name), X("-"));
    // The old string is freed and the new one made with the library's own allocator, because
    // xmlFreeDoc will free the replacement.
    xmlFree(attr->children->content);
    // The first value ends in a lead byte with nothing after it. The second starts with a stray
    // continuation byte and holds a three-byte sequence cut off after two bytes.
    attr->children->content = xmlStrdup(X(*name == 'a' ? "x\xC3" : "\xA9y\xE2\x82z"));
  }
  xmlAddChild(d.root(), xmlNewDocText(d.doc, X("t\xFFu")));
  EXPECT_EQ(save(d.doc, nullptr, XML_SAVE_NO_DECL), "<r a=\"x&#xC3;\" b=\"&#xA9;y&#xE2;&#x82;z\">t&#xFF;u</r>\n");
  // One report for each bad byte: C3, A9, E2, 82 and FF. The two bytes of the cut sequence count
  // separately.
  EXPECT_EQ(log.count(1400), 5);
  EXPECT_EQ(d.doc->encoding, nullptr);  // the document is never changed by a write
  // With a document encoding the bytes of a complete sequence are copied for the converter.
  d.doc->encoding = xmlStrdup(X("UTF-8"));
  // Naming an encoding must not let broken bytes through: the output is the same as without one.
  EXPECT_EQ(save(d.doc, nullptr, XML_SAVE_NO_DECL), "<r a=\"x&#xC3;\" b=\"&#xA9;y&#xE2;&#x82;z\">t&#xFF;u</r>\n");
  EXPECT_EQ(S(d.doc->encoding), "UTF-8");
}

TEST(SaveWriter, XhtmlDetectionAndOptions) {
  const std::string transitional =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html><body><p/><br/></body></html>";
  Doc d(transitional);
  std::string xhtml = save(d.doc, nullptr, XML_SAVE_NO_DECL);
  // An empty p gets an end tag because it may have content, while br, which never has any, gets
  // the short form with a space before the slash.
  EXPECT_NE(xhtml.find("<p></p><br />"), std::string::npos) << xhtml;
  // XML_SAVE_NO_XHTML overrides what the DOCTYPE says, but it loses to XML_SAVE_XHTML when both
  // are given, as the next save shows.
  std::string plain = save(d.doc, nullptr, XML_SAVE_NO_DECL | XML_SAVE_NO_XHTML);
  EXPECT_NE(plain.find("<p/><br/>"), std::string::npos) << plain;
  std::string forced = save(d.doc, nullptr, XML_SAVE_NO_DECL | XML_SAVE_NO_XHTML | XML_SAVE_XHTML);
  EXPECT_NE(forced.find("<p></p><br />"), std::string::npos) << forced;
  Doc other("<!DOCTYPE html><html><p/></html>");
  EXPECT_EQ(save(other.doc, nullptr, XML_SAVE_NO_DECL), "<!DOCTYPE html>\n<html><p/></html>\n");
  // Without either identifier there is nothing to judge, which is -1 and not 0. One known
  // identifier alone is enough for 1, and the public one is compared with regard to case.
  EXPECT_EQ(xmlIsXHTML(nullptr, nullptr), -1);
  EXPECT_EQ(xmlIsXHTML(X("http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"), nullptr), 1);
  EXPECT_EQ(xmlIsXHTML(nullptr, X("-//W3C//DTD XHTML 1.0 Frameset//EN")), 1);
  EXPECT_EQ(xmlIsXHTML(nullptr, X("-//w3c//dtd xhtml 1.0 frameset//en")), 0);
}

TEST(SaveWriter, ContextsOverEveryOutput) {
  Doc d("<a>\xC3\xA9</a>");
  ErrorLog log;
  xmlBufferPtr unused = xmlBufferCreate();
  // An unknown encoding gives no context, so there is nothing to close; the buffer remains the
  // test's to free.
  EXPECT_EQ(xmlSaveToBuffer(unused, "no-such-encoding", 0), nullptr);
  xmlBufferFree(unused);
  EXPECT_EQ(log.count(1403), 1);
  EXPECT_EQ(xmlSaveToFd(-1, nullptr, 0), nullptr);
  EXPECT_EQ(xmlSaveToIO(nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(xmlSaveDoc(nullptr, d.doc), -1);
  EXPECT_EQ(xmlSaveTree(nullptr, d.root()), -1);
  EXPECT_EQ(xmlSaveFlush(nullptr), -1);
  EXPECT_EQ(xmlSaveClose(nullptr), -1);
  EXPECT_EQ(xmlSaveSetEscape(nullptr, nullptr), -1);

  std::string collected;
  // The write callback returns n to say that it took everything. The close callback is null
  // because the string needs no closing.
  xmlSaveCtxtPtr io = xmlSaveToIO(
      [](void *c, const char *b, int n) {
        static_cast<std::string *>(c)->append(b, static_cast<size_t>(n));
        return n;
      },
      nullptr, &collected, "UTF-16", 0);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(xmlSaveDoc(io, d.doc), 0);
  // A second write through the same context, appended to the first. It adds the bare element
  // without a declaration or a final newline.
  EXPECT_EQ(xmlSaveTree(io, d.root()), 0);
  // Closing comes before any look at the collected bytes, since output may still be waiting in the
  // context.
  EXPECT_GT(xmlSaveClose(io), 0);
  // UTF-16 with its byte-order mark, both writes through one converter.
  ASSERT_GT(collected.size(), 4u);
  // The sum accepts the mark in either byte order, FF FE or FE FF.
  EXPECT_EQ(static_cast<unsigned char>(collected[0]) + static_cast<unsigned char>(collected[1]), 0xFF + 0xFE);
  // Cuts off the second write so that one document remains: its 8 characters take 16 bytes in
  // UTF-16. The number holds only if the second write brings no byte-order mark of its own.
  Doc back(xmlReadMemory(collected.data(), static_cast<int>(collected.size() - 16), nullptr, nullptr, 0));
  ASSERT_NE(back.doc, nullptr);
  xmlChar *content = xmlNodeGetContent(back.root());
  EXPECT_EQ(S(content), "\xC3\xA9");
  xmlFree(content);

  std::string path = std::string(TEST_BINARY_DIR) + "/save_ctxt.xml";
  xmlSaveCtxtPtr file = xmlSaveToFilename(path.c_str(), "ISO-8859-1", XML_SAVE_FORMAT);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(xmlSaveDoc(file, d.doc), 0);
  xmlSaveClose(file);
  EXPECT_EQ(read_file(path), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n");
  // An escape set by the caller replaces the ASCII-only one.
  xmlBufferPtr buf = xmlBufferCreate();
  xmlSaveCtxtPtr custom = xmlSaveToBuffer(buf, nullptr, XML_SAVE_NO_DECL);
  // Copies as many bytes as both sides allow and puts a question mark in place of C3. Setting both
  // lengths to n reports that input and output advanced equally.
  xmlSaveSetEscape(custom, [](unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
    int n = *inlen < *outlen ? *inlen : *outlen;
    for (int i = 0; i < n; i++) out[i] = in[i] == 0xC3 ? '?' : in[i];
    *outlen = *inlen = n;
    return 0;
  });
  xmlSaveTree(custom, d.root());
  xmlSaveClose(custom);
  // A9 passes through untouched, which shows that the built-in escaping no longer runs.
  EXPECT_EQ(S(buf->content), "<a>?\xA9</a>");
  xmlBufferFree(buf);
}

// A writer that called itself for each level could exhaust the stack at this depth, so each of the
// output forms has to walk the tree in a loop.
TEST(SaveWriter, DeepTreesNeedNoStackPerLevel) {
  constexpr int kDepth = 100000;
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr parent = xmlNewDocNode(doc, nullptr, X("d"), nullptr);
  xmlDocSetRootElement(doc, parent);
  // Starts at 1 because the root is the first level. Each new child becomes the next parent, which
  // makes a single chain.
  for (int i = 1; i < kDepth; i++) parent = xmlNewChild(parent, nullptr, X("d"), nullptr);
  // Text in the innermost element keeps it from being written as an empty tag, so the opening tags
  // number exactly kDepth in each form.
  xmlNodeAddContent(parent, X("x"));
  for (int options : {0, int{XML_SAVE_FORMAT}, int{XML_SAVE_XHTML}, int{XML_SAVE_AS_HTML}}) {
    std::string out = save(doc, nullptr, options | XML_SAVE_NO_DECL);
    size_t opens = 0;
    for (size_t p = out.find("<d>"); p != std::string::npos; p = out.find("<d>", p + 1)) opens++;
    EXPECT_EQ(opens, static_cast<size_t>(kDepth));
    // Five characters: the last end tag and the newline of the document.
    EXPECT_EQ(out.substr(out.size() - 5), "</d>\n") << options;
  }
  xmlFreeDoc(doc);
}

}  // namespace
