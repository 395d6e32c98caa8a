// Well-formedness and namespace cases with the codes the parser reports, and the events of
// well-formed documents.
#include <gtest/gtest.h>

#include "quorle/tree.h"
#include "recorder.h"

using namespace parser_test;

namespace {

// Feeds small documents to the parser and compares error codes or a textual event log with tables
// of expectations. The recorder collects both during a pull or push parse, and the tables hold
// input next to expected codes, so a new case is usually just a new row. Some tests bypass the
// recorder and install a structured error handler that appends codes to a local vector. That
// handler is removed before the vector goes out of scope.
std::string utf16be(const std::string &ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

// The code and the verdict are separate because warnings and namespace errors are reported while
// the document still counts as well formed.
struct Case {
  const char *name;
  // A std::string rather than a C string, since UTF-16 rows contain zero bytes. Those rows give
  // their length explicitly: <a/> with its mark is 2 + 4 * 2 = 10 bytes, an extra odd byte makes
  // 11 and a lone surrogate 12.
  std::string doc;
  int code;  // expected among the reported codes; 0: none reported
  bool wellformed;  // what xmlParseDocument answers
};

const Case CASES[] = {
    {"blank document", " ", XML_ERR_DOCUMENT_EMPTY, false},
    {"declaration only", "<?xml version='1.0'?>", XML_ERR_DOCUMENT_EMPTY, false},
    {"text after root", "<a/>x", XML_ERR_DOCUMENT_END, false},
    {"second root", "<a/><b/>", XML_ERR_DOCUMENT_END, false},
    {"mismatched tags", "<a></b>", XML_ERR_TAG_NAME_MISMATCH, false},
    {"truncated content", "<a><b>", XML_ERR_TAG_NOT_FINISHED, false},
    {"truncated start tag", "<a", XML_ERR_GT_REQUIRED, false},
    {"invalid element name", "<1a/>", XML_ERR_NAME_REQUIRED, false},
    {"attribute without value", "<a b></a>", XML_ERR_ATTRIBUTE_WITHOUT_VALUE, false},
    {"duplicate attribute", "<a b='1' b='2'/>", XML_ERR_ATTRIBUTE_REDEFINED, false},
    {"unquoted attribute", "<a b=1/>", XML_ERR_ATTRIBUTE_NOT_STARTED, false},
    {"lt in attribute value", "<a b='<'/>", XML_ERR_LT_IN_ATTRIBUTE, false},
    {"unterminated attribute value", "<a b='x", XML_ERR_ATTRIBUTE_NOT_FINISHED, false},
    {"cdata end in text", "<a>]]></a>", XML_ERR_MISPLACED_CDATA_END, false},
    {"zero char reference", "<a>&#0;</a>", XML_ERR_INVALID_CHAR, false},
    {"surrogate char reference", "<a>&#xD800;</a>", XML_ERR_INVALID_CHAR, false},
    {"huge char reference", "<a>&#x110000;</a>", XML_ERR_INVALID_CHAR, false},
    {"bad hex reference", "<a>&#xZZ;</a>", XML_ERR_INVALID_HEX_CHARREF, false},
    {"bad decimal reference", "<a>&#12a;</a>", XML_ERR_INVALID_DEC_CHARREF, false},
    {"undefined entity", "<a>&nope;</a>", XML_ERR_UNDECLARED_ENTITY, false},
    {"bad utf-8", "<a>\xC3\x28xyz</a>", XML_ERR_INVALID_CHAR, false},
    {"control byte", "<a>\x01</a>", XML_ERR_INVALID_CHAR, false},
    {"overlong utf-8", "<a>\xC1\x81xyz</a>", XML_ERR_INVALID_CHAR, false},
    {"unknown version", "<?xml version='2.0'?><a/>", XML_ERR_UNKNOWN_VERSION, false},
    {"version 1.1 warns", "<?xml version='1.1'?><a/>", XML_WAR_UNKNOWN_VERSION, true},
    {"missing version", "<?xml encoding='UTF-8'?><a/>", XML_ERR_VERSION_MISSING, false},
    {"bad standalone", "<?xml version='1.0' standalone='maybe'?><a/>", XML_ERR_STANDALONE_VALUE, false},
    {"unsupported encoding", "<?xml version='1.0' encoding='no-such-thing'?><a/>", XML_ERR_UNSUPPORTED_ENCODING, false},
    {"declaration not closed", "<?xml version='1.0'><a/>", XML_ERR_XMLDECL_NOT_FINISHED, false},
    {"late declaration", "<a/><?xml version='1.0'?>", XML_ERR_RESERVED_XML_NAME, false},
    {"double hyphen in comment", "<!-- a -- b --><a/>", XML_ERR_HYPHEN_IN_COMMENT, false},
    {"unterminated comment", "<a><!-- x", XML_ERR_COMMENT_NOT_FINISHED, false},
    {"unterminated cdata", "<a><![CDATA[xyz", XML_ERR_CDATA_NOT_FINISHED, false},
    {"pi without target", "<?  ?><a/>", XML_ERR_PI_NOT_STARTED, false},
    {"utf-8 byte order mark", "\xEF\xBB\xBF<a/>", 0, true},
    {"utf-16le byte order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10), 0, true},
    {"utf-16be without mark", utf16be("<?xml version='1.0'?><a>\xE9</a>"), 0, true},
    {"utf-16le odd byte at the end", std::string("\xFF\xFE<\0a\0/\0>\0\n", 11), XML_ERR_INVALID_ENCODING, false},
    {"utf-16be odd byte at the end", std::string("\xFE\xFF\0<\0a\0/\0>\n", 11), XML_ERR_INVALID_ENCODING, false},
    {"utf-16le high surrogate at the end", std::string("\xFF\xFE<\0a\0/\0>\0\x00\xD8", 12), XML_ERR_INVALID_ENCODING,
     false},
    {"unbound element prefix", "<p:a/>", XML_NS_ERR_UNDEFINED_NAMESPACE, true},
    {"unbound attribute prefix", "<a p:b='1'/>", XML_NS_ERR_UNDEFINED_NAMESPACE, true},
    {"empty prefixed namespace", "<a xmlns:p=''/>", XML_NS_ERR_XML_NAMESPACE, true},
    {"xml prefix rebound", "<a xmlns:xml='urn:x'/>", XML_NS_ERR_XML_NAMESPACE, true},
    {"xmlns prefix declared", "<a xmlns:xmlns='urn:x'/>", XML_NS_ERR_XML_NAMESPACE, true},
    {"same attribute in one namespace", "<a xmlns:p='urn:x' xmlns:q='urn:x' p:b='1' q:b='2'/>",
     XML_NS_ERR_ATTRIBUTE_REDEFINED, true},
    {"two colons", "<a:b:c xmlns:a='urn:a'/>", XML_NS_ERR_QNAME, true},
    {"prefix declared twice", "<a xmlns:p='urn:x' xmlns:p='urn:y'/>", XML_ERR_ATTRIBUTE_REDEFINED, false},
    {"colon in pi target", "<?a:b x?><a/>", XML_NS_ERR_COLON, true},
    {"doctype is skipped", "<!DOCTYPE a [<!ELEMENT a ANY> <!-- ] --> <?p ]?>]><a/>", 0, true},
    {"well formed", "<?xml version='1.0' encoding='UTF-8'?><a x='1'><b/>t&lt;&#x41;<![CDATA[<]]></a>", 0, true},
};

class WellFormed : public testing::TestWithParam<Case> {};

TEST_P(WellFormed, ReportsTheCode) {
  const Case &c = GetParam();
  Recorder r;
  int ret = pull(c.doc, r);
  // pull answers 0 for a well-formed document, which is compared with the table on its own, apart
  // from the codes.
  EXPECT_EQ(ret == 0, c.wellformed) << c.name;
  if (c.code == 0) {
    // The message, with its errors[0], is evaluated only when the expectation fails, and then the
    // list is not empty.
    EXPECT_TRUE(r.errors.empty()) << c.name << " first code " << r.errors[0];
  } else {
    EXPECT_TRUE(r.has_error(c.code)) << c.name
                                     << (r.errors.empty() ? " no error" : " first code " + std::to_string(r.errors[0]));
  }
  // The same case fed byte by byte: silent when the pull parse was, refused when it was.
  Recorder p;
  // One chunk size of 1 for each byte of the document.
  push(c.doc, p, std::vector<size_t>(c.doc.size(), 1));
  // The specific code is not compared here. Rows with a code that still count as well formed, such
  // as "version 1.1 warns", get no check of the push parse.
  if (c.code == 0) {
    EXPECT_TRUE(p.errors.empty()) << c.name;
  } else if (!c.wellformed) {
    EXPECT_FALSE(p.errors.empty()) << c.name;
  }
}

// Makes one test per table row; the row's name appears in the failure messages.
INSTANTIATE_TEST_SUITE_P(Cases, WellFormed, testing::ValuesIn(CASES));

// The duplicate and namespace checks of a start tag report the same whether the tag is small or holds
// more attributes and declarations than are looked through in place.
struct TagCase {
  const char *name;
  // Placed after the fillers in the start tag, so the checks meet these attributes last.
  std::string attributes;
  // The complete list in order of reporting, unlike Case, where one code among several is enough.
  // Empty means silence.
  std::vector<int> codes;
};

// In "namespace then prefix", p:a and q:a clash through their shared urn:x, then the second p:a
// repeats a written name, which gives two codes in that order. "prefix declared after its use" is
// silent because a declaration applies to the whole tag wherever it stands.
const TagCase TAG_CASES[] = {
    {"repeated attribute", "a='1' a='2'", {XML_ERR_ATTRIBUTE_REDEFINED}},
    {"repeated prefixed attribute", "xmlns:p='urn:x' p:a='1' p:a='2'", {XML_ERR_ATTRIBUTE_REDEFINED}},
    {"same name in one namespace", "xmlns:p='urn:x' xmlns:q='urn:x' p:a='1' q:a='2'", {XML_NS_ERR_ATTRIBUTE_REDEFINED}},
    {"namespace then prefix",
     "xmlns:p='urn:x' xmlns:q='urn:x' p:a='1' q:a='2' p:a='3'",
     {XML_NS_ERR_ATTRIBUTE_REDEFINED, XML_ERR_ATTRIBUTE_REDEFINED}},
    {"same name, other namespaces", "xmlns:p='urn:x' xmlns:q='urn:y' a='0' p:a='1' q:a='2'", {}},
    {"default namespace twice", "xmlns='urn:x' xmlns='urn:y'", {XML_ERR_ATTRIBUTE_REDEFINED}},
    {"prefix declared twice", "xmlns:p='urn:x' xmlns:p='urn:y' p:a='1'", {XML_ERR_ATTRIBUTE_REDEFINED}},
    {"prefix declared after its use", "p:a='1' xmlns:p='urn:x'", {}},
    {"undeclared prefix", "q:a='1'", {XML_NS_ERR_UNDEFINED_NAMESPACE}},
};

// The first argument is whatever pointer was registered with the handler, here the address of a
// vector.
void record_code(void *codes, xmlErrorPtr e) { static_cast<std::vector<int> *>(codes)->push_back(e->code); }

// Adds three items per step: a declaration, an attribute using it and a plain one. For i = 0 these
// are xmlns:f0, f0:v and w0. The names must not clash with the p, q, a and b of the cases, or the
// fillers would cause errors themselves.
std::string filler_attributes(int n) {
  std::string out;
  for (int i = 0; i < n; i++)
    out += " xmlns:f" + std::to_string(i) + "='urn:f" + std::to_string(i) + "' f" + std::to_string(i) + ":v='" +
           std::to_string(i) + "' w" + std::to_string(i) + "=''";
  return out;
}

TEST(StartTags, ManyAttributesAndDeclarationsReportAsFew) {
  for (const TagCase &c : TAG_CASES) {
    // 40 fillers put 120 more items in the tag; the expected codes are the same as with none.
    for (int fillers : {0, 40}) {
      Recorder r;
      // Recovery lets the parse go on after a fatal error, so a case with two codes can report
      // both.
      pull("<r" + filler_attributes(fillers) + " " + c.attributes + "/>", r, XML_PARSE_RECOVER);
      EXPECT_EQ(r.errors, c.codes) << c.name << " with " << fillers << " fillers";
    }
  }
  // The version-1 reader checks its attributes the same way.
  std::vector<int> codes;
  xmlSetStructuredErrorFunc(&codes, record_code);
  // Only the repeated a is an error; the fillers must stay silent in this reader too.
  const std::string sax1 = "<r" + filler_attributes(40) + " a='1' b='2' a='3'/>";
  xmlFreeDoc(xmlReadMemory(sax1.data(), static_cast<int>(sax1.size()), "sax1.xml", nullptr,
                           XML_PARSE_RECOVER | XML_PARSE_SAX1));
  // codes is a local variable, so the handler has to go before the function returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_EQ(codes, std::vector<int>{XML_ERR_ATTRIBUTE_REDEFINED});
}

TEST(StartTags, TensOfThousandsOfAttributesInOneTag) {
  constexpr int kCount = 20000;
  // The prefix o is declared on the parent, so its 20000 uses on e resolve through an outer
  // element.
  std::string text = "<r xmlns:o='urn:outer'><e";
  for (int i = 0; i < kCount; i++)
    text += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "' p" + std::to_string(i) + ":a='" +
            std::to_string(i) + "' o:b" + std::to_string(i) + "=''";
  text += " p5000:a='again'/></r>";
  std::vector<int> codes;
  xmlSetStructuredErrorFunc(&codes, record_code);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "many.xml", nullptr, XML_PARSE_RECOVER);
  // Removed before the assertion, which may leave the function early and would otherwise leave a
  // handler pointing at a dead vector.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(codes, std::vector<int>{XML_ERR_ATTRIBUTE_REDEFINED});
  xmlNodePtr e = xmlDocGetRootElement(doc)->children;
  int attributes = 0;
  for (xmlAttrPtr a = e->attributes; a != nullptr; a = a->next) attributes++;
  // Two attributes per step plus the repeated p5000:a, which recovery reports but keeps: 40001.
  // Declarations are not counted among them.
  EXPECT_EQ(attributes, 2 * kCount + 1);
  // The p attributes all have the local name a and differ by namespace alone, so the last one is
  // found only if the namespace is compared.
  xmlChar *value = xmlGetNsProp(e, BAD_CAST "a", BAD_CAST "urn:19999");
  EXPECT_STREQ(reinterpret_cast<const char *>(value), "19999");
  xmlFree(value);
  EXPECT_NE(xmlHasNsProp(e, BAD_CAST "b7", BAD_CAST "urn:outer"), nullptr);
  xmlFreeDoc(doc);
}

TEST(Events, NamespacesAttributesAndText) {
  Recorder r;
  ASSERT_EQ(pull("<a xmlns='urn:d' xmlns:p='urn:p' x='1' p:y='a&amp;b'><p:b>t\r\nu</p:b><c xmlns=''/></a>", r), 0);
  // The line end \r\n arrives as \n, and xmlns='' takes c out of the default namespace. The
  // ampersand in the value shows as &#38; because substitution is off.
  EXPECT_EQ(r.events,
            "<doc>S(-:a{urn:d} ns -=urn:d ns p=urn:p -:x{-}=1 p:y{urn:p}=a&#38;b)S(p:b{urn:p})T[t\nu]E(p:b)"
            "S(-:c{-} ns -=)E(-:c)E(-:a)</doc>");
}

TEST(Events, AttributeValueNormalisationAndReferences) {
  Recorder r;
  ASSERT_EQ(pull("<a v='x\ty&#10;z' w=\"&lt;&quot;\" k='a  b'/>", r, XML_PARSE_SUBST_ENTITIES), 0);
  // A literal tab becomes a space, while a newline written as &#10; is kept. The double space in k
  // stays, since undeclared attributes are not collapsed. Substitution is on, so < and the quote
  // appear as themselves.
  EXPECT_EQ(r.events, "<doc>S(-:a{-} -:v{-}=x y\nz -:w{-}=<\" -:k{-}=a  b)E(-:a)</doc>");
}

TEST(Events, EmptyCommentPiAndCdata) {
  Recorder r;
  ASSERT_EQ(pull("<!----><?t?><a><![CDATA[]]></a>", r), 0);
  // Empty constructs still cause their events: a comment without text, an instruction whose absent
  // data shows as "-" and a CDATA section of no length.
  EXPECT_EQ(r.events, "<doc>C()P(t -)S(-:a{-})D[]E(-:a)</doc>");
}

TEST(Events, CallbacksStopAfterAFatalErrorButNotInRecovery) {
  Recorder r;
  pull("<a><b></c>text</b></a>", r);
  // The wrong end tag comes before "text", so finding that word in the log tells whether callbacks
  // went on.
  EXPECT_EQ(r.events.find("text"), std::string::npos);
  Recorder q;
  pull("<a><b></c>text</b></a>", q, XML_PARSE_RECOVER);
  EXPECT_NE(q.events.find("text"), std::string::npos);
}

TEST(Options, ReturnsUntakenBits) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  // The answer holds the bits that were not taken; 0 means all were accepted.
  EXPECT_EQ(xmlCtxtUseOptions(ctxt, XML_PARSE_XINCLUDE), XML_PARSE_XINCLUDE);
  EXPECT_EQ(xmlCtxtUseOptions(ctxt, XML_PARSE_NO_ERRORS | XML_PARSE_NO_WARNINGS), 0);
  // Accepted but not stored in options, so a caller cannot read these two back from there.
  EXPECT_EQ(ctxt->options & (XML_PARSE_NO_ERRORS | XML_PARSE_NO_WARNINGS), 0);
  EXPECT_EQ(xmlCtxtUseOptions(ctxt, XML_PARSE_RECOVER), 0);
  EXPECT_EQ(ctxt->recovery, 1);
  xmlCtxtUseOptions(ctxt, 0);
  // Passing 0 switches the recovery field off while the option bit from the earlier call remains,
  // so the two can disagree; recovery is the current setting.
  EXPECT_EQ(ctxt->recovery, 0);
  EXPECT_NE(ctxt->options & XML_PARSE_RECOVER, 0);
  EXPECT_EQ(xmlCtxtUseOptions(nullptr, 0), -1);
  xmlFreeParserCtxt(ctxt);
}

TEST(Names, QualifiedNameSplitting) {
  xmlChar *prefix = nullptr;
  xmlChar *local = xmlSplitQName(nullptr, reinterpret_cast<const xmlChar *>("a:b"), &prefix);
  EXPECT_EQ(str(prefix), "a");
  EXPECT_EQ(str(local), "b");
  xmlFree(prefix);
  xmlFree(local);
  // An empty half means no split: "a:" and ":a" come back whole. prefix still holds the pointer
  // freed above, so the call must itself set it to null.
  local = xmlSplitQName(nullptr, reinterpret_cast<const xmlChar *>("a:"), &prefix);
  EXPECT_EQ(prefix, nullptr);
  EXPECT_EQ(str(local), "a:");
  xmlFree(local);
  local = xmlSplitQName(nullptr, reinterpret_cast<const xmlChar *>(":a"), &prefix);
  EXPECT_EQ(prefix, nullptr);
  EXPECT_EQ(str(local), ":a");
  xmlFree(local);
  // Two letters may stand alone or be followed by a subtag, and the i- and x- forms are taken.
  // "x-" passes with nothing after the hyphen while "en-" does not, and one or three letters are
  // refused.
  struct {
    const char *lang;
    int ok;
  } langs[] = {{"en", 1}, {"en-US", 1}, {"i-klingon", 1}, {"x-", 1}, {"eng", 0}, {"e", 0}, {"en-", 0}};
  for (auto &l : langs) EXPECT_EQ(xmlCheckLanguageID(reinterpret_cast<const xmlChar *>(l.lang)), l.ok) << l.lang;
}

TEST(Names, NonAsciiNameBeforeLineEnd) {
  Recorder r;
  // The name mixes two-byte and one-byte characters and is followed directly by \r\n, which must
  // end it as white space and not enter the name.
  ASSERT_EQ(pull("<\xC3\xA9l\xC3\xA9\r\n></\xC3\xA9l\xC3\xA9>", r), 0);
  EXPECT_EQ(r.events, "<doc>S(-:\xC3\xA9l\xC3\xA9{-})E(-:\xC3\xA9l\xC3\xA9)</doc>");
}

TEST(Characters, CopyAndCurrentChar) {
  xmlChar out[8];
  // One past the last code point, 0x10FFFF, writes nothing and returns 0; the last one itself
  // takes four bytes.
  EXPECT_EQ(xmlCopyCharMultiByte(out, 0x110000), 0);
  EXPECT_EQ(xmlCopyCharMultiByte(out, 0x10FFFF), 4);
  EXPECT_EQ(xmlCopyCharMultiByte(out, 0xE9), 2);
  // 0xE9 splits into its top bits 3 and low six bits 0x29, giving 0xC0 + 3 = 0xC3 and 0x80 + 0x29
  // = 0xA9.
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(out[1], 0xA9);
  int len = 0;
  // The three bytes carry 2, 2 and 0x2C: 0x2000 + 0x80 + 0x2C = 0x20AC. len receives the number of
  // bytes used.
  EXPECT_EQ(xmlStringCurrentChar(nullptr, reinterpret_cast<const xmlChar *>("\xE2\x82\xAC"), &len), 0x20AC);
  EXPECT_EQ(len, 3);
}

}  // namespace
