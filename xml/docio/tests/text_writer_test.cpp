// The streaming writer: the text each call sequence gives, namespace declarations, indentation, base64 and
// hexadecimal output, the document and tree outputs, and the content refused because it would end the
// construct it goes into.
#include <string>
#include <vector>

#include "docio_test.h"
#include "quorle/xmlwriter.h"

namespace {

using namespace docio_test;

// A writer into memory; text() frees the writer and returns everything it wrote.
struct MemWriter {
  // Members are initialised in the order they are declared, so buf has to stay above w, whose
  // initialiser takes it.
  xmlBufferPtr buf = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buf);
  // The writer goes before the buffer it writes into. After text() w is null, so this relies on
  // xmlFreeTextWriter accepting a null writer.
  ~MemWriter() {
    xmlFreeTextWriter(w);
    xmlBufferFree(buf);
  }
  std::string text() {
    // The free comes before the read so that output the writer still holds has reached buf by
    // then. No further call may be made on w after text().
    xmlFreeTextWriter(w);
    // Without the reset the destructor would free the same writer a second time.
    w = nullptr;
    return std::string(reinterpret_cast<const char *>(buf->content), buf->used);
  }
};

TEST(TextWriter, ElementsAttributesAndEscaping) {
  {
    MemWriter m;
    xmlTextWriterStartElement(m.w, X("a"));
    xmlTextWriterWriteAttribute(m.w, X("x"), X("1<2 \"q\""));
    // Nothing was written inside the element, so its end collapses into the start tag as "/>".
    xmlTextWriterEndElement(m.w);
    EXPECT_EQ(m.text(), "<a x=\"1&lt;2 &quot;q&quot;\"/>");
  }
  {
    MemWriter m;
    xmlTextWriterStartElement(m.w, X("a"));
    // Unlike xmlTextWriterEndElement, this writes a separate end tag even when the element is
    // empty.
    xmlTextWriterFullEndElement(m.w);
    EXPECT_EQ(m.text(), "<a></a>");
  }
  {
    MemWriter m;
    xmlTextWriterStartElement(m.w, X("a"));
    xmlTextWriterWriteString(m.w, X("a<b&c"));
    xmlTextWriterEndElement(m.w);
    // The same string goes through five constructs. Text is escaped both inside the element and
    // after it has closed, while the comment, the processing instruction and the CDATA section
    // take it unchanged.
    xmlTextWriterWriteString(m.w, X("a<b&c"));
    xmlTextWriterWriteComment(m.w, X("a<b&c"));
    xmlTextWriterWritePI(m.w, X("p"), X("a<b&c"));
    xmlTextWriterWriteCDATA(m.w, X("a<b&c"));
    EXPECT_EQ(m.text(), "<a>a&lt;b&amp;c</a>a<b&c<!--a<b&c--><?p a<b&c?><![CDATA[a<b&c]]>");
  }
  {
    // Without a declared encoding a non-ASCII attribute character becomes a reference; in content it does not.
    MemWriter m;
    xmlTextWriterStartElement(m.w, X("a"));
    xmlTextWriterWriteAttribute(m.w, X("x"), X("\xC3\xA9"));
    xmlTextWriterWriteString(m.w, X("\xC3\xA9"));
    xmlTextWriterEndElement(m.w);
    EXPECT_EQ(m.text(), "<a x=\"&#xE9;\">\xC3\xA9</a>");
  }
  {
    MemWriter m;
    // Null content makes the call return -1 after the start tag has begun, so the element stays
    // open and the caller still has to end it. That end is what turns "<e" into "<e/>".
    EXPECT_EQ(xmlTextWriterWriteElement(m.w, X("e"), nullptr), -1);
    xmlTextWriterEndElement(m.w);
    EXPECT_EQ(m.text(), "<e/>");
  }
}

// Element text of every length around the writer's stack buffer, with each escaped byte at the start, the
// end and in between, gives the escaped bytes exactly; empty text still closes the start tag.
TEST(TextWriter, ElementTextEscapingAtEveryLength) {
  // Element text escapes the double quote and the carriage return too. A literal carriage return
  // would come back from a parser as a line feed.
  const std::string specials = "<>&\"\r";
  for (size_t length :
       {size_t(0), size_t(1), size_t(7), size_t(400), size_t(2040), size_t(2048), size_t(2049), size_t(5000)}) {
    for (char special : specials) {
      std::string text, want;
      for (size_t i = 0; i < length; i++) {
        // For length 400 the special character lands at 0, 5, 102, 199, 296, 393 and 399. For
        // length 1 the first and last positions coincide. The filler is lowercase letters, which
        // need no escaping.
        const char c = i == 0 || i + 1 == length || i % 97 == 5 ? special : char('a' + i % 26);
        text += c;
        switch (c) {
          case '<': want += "&lt;"; break;
          case '>': want += "&gt;"; break;
          case '&': want += "&amp;"; break;
          case '"': want += "&quot;"; break;
          case '\r': want += "&#13;"; break;
          default: want += c;
        }
      }
      MemWriter m;
      xmlTextWriterStartElement(m.w, X("t"));
      EXPECT_GE(xmlTextWriterWriteString(m.w, X(text.c_str())), 0);
      xmlTextWriterEndElement(m.w);
      // The special character is shown as a number because a carriage return would garble the
      // failure message.
      EXPECT_EQ(m.text(), "<t>" + want + "</t>") << length << " " << int(special);
    }
  }
}

TEST(TextWriter, NamespaceDeclarations) {
  {
    MemWriter m;
    xmlTextWriterStartElementNS(m.w, X("p"), X("e"), X("u1"));
    // Declarations wait until the start tag is finished, so they follow the attributes. The
    // attribute's prefix q is declared ahead of the element's own prefix p.
    xmlTextWriterWriteAttributeNS(m.w, X("q"), X("x"), X("u2"), X("v"));
    xmlTextWriterEndElement(m.w);
    EXPECT_EQ(m.text(), "<p:e q:x=\"v\" xmlns:q=\"u2\" xmlns:p=\"u1\"/>");
  }
  {
    MemWriter m;
    xmlTextWriterStartElement(m.w, X("e"));
    EXPECT_GE(xmlTextWriterWriteAttributeNS(m.w, X("q"), X("x"), X("u"), X("1")), 0);
    // The same prefix with the same URI is accepted again and still gives a single xmlns:q.
    EXPECT_GE(xmlTextWriterWriteAttributeNS(m.w, X("q"), X("y"), X("u"), X("2")), 0);
    // One start tag cannot bind q to two URIs, so the call fails and leaves nothing of the
    // attribute in the output.
    EXPECT_EQ(xmlTextWriterWriteAttributeNS(m.w, X("q"), X("z"), X("other"), X("3")), -1);
    // The child declares q again although its parent already binds it to the same URI: the writer
    // does not look at enclosing elements to drop a declaration.
    xmlTextWriterStartElementNS(m.w, X("q"), X("c"), X("u"));
    xmlTextWriterEndDocument(m.w);
    EXPECT_EQ(m.text(), "<e q:x=\"1\" q:y=\"2\" xmlns:q=\"u\"><q:c xmlns:q=\"u\"/></e>\n");
  }
  {
    // A namespaced attribute refused in element content leaves no declaration for the next start tag.
    MemWriter m;
    xmlTextWriterStartElement(m.w, X("e"));
    xmlTextWriterWriteString(m.w, X("t"));
    EXPECT_EQ(xmlTextWriterWriteAttributeNS(m.w, X("p"), X("x"), X("u1"), X("1")), -1);
    xmlTextWriterStartElement(m.w, X("c"));
    // This doubles as the check on the refused call: had p still been tied to u1, binding it to u2
    // here would fail, as q does with "other" in the block above.
    EXPECT_GE(xmlTextWriterWriteAttributeNS(m.w, X("p"), X("y"), X("u2"), X("2")), 0);
    xmlTextWriterEndDocument(m.w);
    EXPECT_EQ(m.text(), "<e>t<c p:y=\"2\" xmlns:p=\"u2\"/></e>\n");
  }
  {
    // After an end with nothing open, requests are no longer recorded.
    MemWriter m;
    EXPECT_EQ(xmlTextWriterEndElement(m.w), -1);
    xmlTextWriterStartElementNS(m.w, X("p"), X("e"), X("u"));
    xmlTextWriterEndElement(m.w);
    EXPECT_EQ(m.text(), "<p:e/>");
  }
}

TEST(TextWriter, Indentation) {
  // Both runs make the same calls, so the two expected strings differ in white space alone.
  auto run = [](int indent) {
    MemWriter m;
    xmlTextWriterSetIndent(m.w, indent);
    xmlTextWriterStartDocument(m.w, nullptr, nullptr, nullptr);
    xmlTextWriterStartElement(m.w, X("a"));
    xmlTextWriterStartElement(m.w, X("b"));
    xmlTextWriterWriteString(m.w, X("x"));
    xmlTextWriterEndElement(m.w);
    xmlTextWriterStartElement(m.w, X("c"));
    xmlTextWriterEndElement(m.w);
    xmlTextWriterEndElement(m.w);
    // Each result ends in a single line feed. With indentation the end of the root element
    // supplies it, and without indentation it comes from ending the document.
    xmlTextWriterEndDocument(m.w);
    return m.text();
  };
  // An element that holds text keeps its end tag on the same line, so no white space is added to
  // "x". The default indent is one space a level.
  EXPECT_EQ(run(1), "<?xml version=\"1.0\"?>\n<a>\n <b>x</b>\n <c/>\n</a>\n");
  EXPECT_EQ(run(0), "<?xml version=\"1.0\"?>\n<a><b>x</b><c/></a>\n");

  MemWriter m;
  xmlTextWriterSetIndent(m.w, 1);
  // The string is repeated once per level: b at depth 1 gets "--" and c at depth 2 gets "----".
  xmlTextWriterSetIndentString(m.w, X("--"));
  xmlTextWriterStartElement(m.w, X("a"));
  xmlTextWriterStartElement(m.w, X("b"));
  xmlTextWriterStartElement(m.w, X("c"));
  // Freeing the writer closes no element. The last start tag even lacks its ">", because that is
  // written when something follows or the element ends.
  EXPECT_EQ(m.text(), "<a>\n--<b>\n----<c");
}

TEST(TextWriter, Base64AndHex) {
  auto base64 = [](const std::string &data) {
    MemWriter m;
    // The two numbers are the start offset and the byte count, so the data may contain zero bytes.
    xmlTextWriterWriteBase64(m.w, data.data(), 0, static_cast<int>(data.size()));
    return m.text();
  };
  EXPECT_EQ(base64("a"), "YQ==");
  EXPECT_EQ(base64("ab"), "YWI=");
  EXPECT_EQ(base64("abc"), "YWJj");
  // 54 bytes are 18 groups of three, giving 72 digits, which is exactly one full line. No line
  // break follows when nothing comes after it.
  EXPECT_EQ(base64(std::string(54, 'x')).size(), 72u);
  std::string lines = base64(std::string(57, 'x'));
  // 57 bytes give 76 digits. The break after the 72nd adds two characters, which makes 78.
  ASSERT_EQ(lines.size(), 78u);
  EXPECT_EQ(lines.substr(72, 2), "\r\n");

  MemWriter m;
  // The zero byte shows that the length argument decides where the data ends, and that small
  // values keep both digits. The cast is needed because 0xAB does not fit a signed char without
  // narrowing.
  const char bytes[] = {0x00, static_cast<char>(0xAB)};
  xmlTextWriterStartElement(m.w, X("h"));
  xmlTextWriterWriteBinHex(m.w, bytes, 0, 2);
  xmlTextWriterEndElement(m.w);
  EXPECT_EQ(m.text(), "<h>00AB</h>");
}

// RFC 4648 decoding written here, skipping line breaks: the writer's output must give back its bytes.
std::string decode_base64(const std::string &text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Old bits are never cleared: they drift upwards and the 0xFF mask drops them. With "YWI=" the
  // values are 24, 22 and 8. After 22 there are 12 bits held, giving 97 ('a') and leaving 4. After
  // 8 there are 10, giving 98 ('b'), and the last 2 are discarded.
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    // Padding ends the data, and the leftover bits below a full byte are dropped.
    if (c == '=') break;
    const size_t v = alphabet.find(c);
    // A marker is returned instead of an error, so a bad digit shows up as a failed comparison in
    // the caller.
    if (v == std::string::npos) return "(not base64)";
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

TEST(TextWriter, Base64DecodesToItsBytes) {
  std::string data;
  // 37 is odd, so the low byte runs through all 256 values before repeating, and 1000 bytes
  // contain each one at least three times. As 1000 is one more than a multiple of 3, the output
  // also ends in padding.
  for (int i = 0; i < 1000; i++) data.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  MemWriter m;
  xmlTextWriterWriteBase64(m.w, data.data(), 0, static_cast<int>(data.size()));
  EXPECT_EQ(decode_base64(m.text()), data);
}

TEST(TextWriter, DeclarationsAndStates) {
  {
    MemWriter m;
    EXPECT_GE(xmlTextWriterStartDocument(m.w, nullptr, nullptr, nullptr), 0);
    // With nothing open a second declaration is accepted and written. The refusal below comes once
    // an element is open.
    EXPECT_GE(xmlTextWriterStartDocument(m.w, "1.1", nullptr, "yes"), 0);
    xmlTextWriterStartElement(m.w, X("a"));
    {
      ErrorLog log;
      EXPECT_EQ(xmlTextWriterStartDocument(m.w, nullptr, nullptr, nullptr), -1);
      EXPECT_EQ(xmlTextWriterStartElement(m.w, X("")), -1);
      // Two calls were refused but one error was recorded, so a return of -1 does not imply a
      // report.
      ASSERT_EQ(log.entries.size(), 1u);
      EXPECT_EQ(log.entries[0].domain, XML_FROM_WRITER);
    }
    xmlTextWriterStartComment(m.w);
    // Ending the document closes what is still open from the inside out: first the comment, then
    // the element.
    xmlTextWriterEndDocument(m.w);
    EXPECT_EQ(m.text(), "<?xml version=\"1.0\"?>\n<?xml version=\"1.1\" standalone=\"yes\"?>\n<a><!----></a>\n");
  }
  {
    ErrorLog log;
    MemWriter m;
    // An unknown encoding is refused before any output, as the expected text further down starts
    // with the processing instruction.
    EXPECT_EQ(xmlTextWriterStartDocument(m.w, nullptr, "no-such-encoding", nullptr), -1);
    // The target "xml" is reserved in any mix of upper and lower case. A longer name that merely
    // starts with it, as in the next call, is allowed.
    EXPECT_EQ(xmlTextWriterStartPI(m.w, X("XmL")), -1);
    EXPECT_GE(xmlTextWriterStartPI(m.w, X("xml-stylesheet")), 0);
    EXPECT_EQ(xmlTextWriterStartElement(m.w, X("e")), -1);
    xmlTextWriterEndPI(m.w);
    // With no processing instruction open this returns 0, whereas xmlTextWriterEndElement with
    // nothing open returns -1.
    EXPECT_EQ(xmlTextWriterEndPI(m.w), 0);
    xmlTextWriterStartCDATA(m.w);
    EXPECT_EQ(xmlTextWriterStartCDATA(m.w), -1);
    xmlTextWriterEndCDATA(m.w);
    xmlTextWriterStartElement(m.w, X("a"));
    xmlTextWriterStartAttribute(m.w, X("t"));
    EXPECT_EQ(xmlTextWriterStartComment(m.w), -1);
    // The attribute is still open here, so ending the document writes its closing quote before it
    // closes the element.
    xmlTextWriterEndDocument(m.w);
    EXPECT_EQ(m.text(), "<?xml-stylesheet?><![CDATA[]]><a t=\"\"/>\n");
    // Five calls above return -1 and three of them are reported.
    EXPECT_EQ(log.entries.size(), 3u);
  }
  {
    MemWriter m;
    xmlTextWriterStartDocument(m.w, nullptr, "ISO-8859-1", nullptr);
    // Callers pass UTF-8 whatever the declared encoding is. The writer converts on output, so the
    // two bytes C3 A9 become the single byte E9.
    xmlTextWriterWriteElement(m.w, X("a"), X("\xC3\xA9"));
    EXPECT_EQ(m.text(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>");
  }
}

TEST(TextWriter, ConstructEndingContentIsRefused) {
  // The call member is a plain function pointer, so the lambdas in the table cannot capture
  // anything. The written member is the whole output after the refused call, which shows how much
  // got through.
  struct Case {
    const char *what;
    int (*call)(xmlTextWriterPtr);
    const char *written;
  } cases[] = {
      {"comment with --", [](xmlTextWriterPtr w) { return xmlTextWriterWriteComment(w, X("a--b")); }, ""},
      {"comment ending in -", [](xmlTextWriterPtr w) { return xmlTextWriterWriteComment(w, X("a-")); }, ""},
      {"PI data with ?>", [](xmlTextWriterPtr w) { return xmlTextWriterWritePI(w, X("p"), X("a?>b")); }, ""},
      {"element name", [](xmlTextWriterPtr w) { return xmlTextWriterStartElement(w, X("a b")); }, ""},
      {"element name with markup", [](xmlTextWriterPtr w) { return xmlTextWriterWriteElement(w, X("a><x"), X("")); },
       ""},
      {"PI target", [](xmlTextWriterPtr w) { return xmlTextWriterStartPI(w, X("1p")); }, ""},
      {"attribute name",
       [](xmlTextWriterPtr w) {
         // The element is opened first and ended after the refused call, so "<e/>" shows that no
         // part of the bad name reached the start tag. The result is kept in rc because the end
         // call has its own.
         xmlTextWriterStartElement(w, X("e"));
         int rc = xmlTextWriterWriteAttribute(w, X("x=\"1\" y"), X(""));
         xmlTextWriterEndElement(w);
         return rc;
       },
       "<e/>"},
      {"comment text inside an open comment",
       [](xmlTextWriterPtr w) {
         // The refused text leaves the comment open and usable, so ending it gives an empty
         // comment.
         xmlTextWriterStartComment(w);
         int rc = xmlTextWriterWriteString(w, X("-->"));
         xmlTextWriterEndComment(w);
         return rc;
       },
       "<!---->"},
  };
  for (const Case &c : cases) {
    MemWriter m;
    EXPECT_EQ(c.call(m.w), -1) << c.what;
    EXPECT_EQ(m.text(), c.written) << c.what;
  }
  {
    MemWriter m;
    // Raw output skips the content checks: the "--" refused in a comment above passes here. The
    // caller answers for the text being well formed.
    xmlTextWriterWriteRaw(m.w, X("<!-- a--b -->"));
    EXPECT_EQ(m.text(), "<!-- a--b -->");
  }
}

TEST(TextWriter, CdataEndIsSplit) {
  MemWriter m;
  xmlTextWriterStartElement(m.w, X("e"));
  // Each "]]>" is cut after its brackets: "]]" ends one section and ">" starts the next. Two
  // occurrences therefore give three sections, the last holding only ">".
  xmlTextWriterWriteCDATA(m.w, X("a]]>b]]>"));
  xmlTextWriterEndElement(m.w);
  std::string out = m.text();
  EXPECT_EQ(out, "<e><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]></e>");
  // Parsing the output back shows that the adjacent sections join into the original text with
  // nothing lost or added.
  xmlDocPtr doc = xmlReadMemory(out.data(), static_cast<int>(out.size()), "t.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc));
  EXPECT_EQ(S(content), "a]]>b]]>");
  xmlFree(content);
  xmlFreeDoc(doc);
}

TEST(TextWriter, Formatted) {
  MemWriter m;
  xmlTextWriterStartElement(m.w, X("e"));
  EXPECT_EQ(xmlTextWriterWriteFormatAttribute(m.w, X("n"), "%d-%s", 42, "x"), 0);
  // The formatted result is 2002 characters long and must arrive uncut.
  std::string big(2000, 'y');
  xmlTextWriterWriteFormatString(m.w, "%s|%s", big.c_str(), "z");
  // A null format is refused without disturbing the open element, which is ended normally
  // afterwards.
  EXPECT_EQ(xmlTextWriterWriteFormatString(m.w, nullptr), -1);
  xmlTextWriterEndElement(m.w);
  EXPECT_EQ(m.text(), "<e n=\"42-x\">" + big + "|z</e>");
}

TEST(TextWriter, DocumentAndTreeOutputs) {
  xmlDocPtr doc = nullptr;
  // The document is handed over through the pointer and outlives the writer, so the caller has to
  // release it with xmlFreeDoc.
  xmlTextWriterPtr w = xmlNewTextWriterDoc(&doc, 0);
  ASSERT_NE(w, nullptr);
  xmlTextWriterStartDocument(w, nullptr, nullptr, nullptr);
  xmlTextWriterStartElement(w, X("root"));
  xmlTextWriterWriteAttribute(w, X("a"), X("1&2"));
  xmlTextWriterWriteElement(w, X("child"), X("t<"));
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(S(root->name), "root");
  xmlChar *a = xmlGetProp(root, X("a"));
  // The value comes back as it was given: any escaping on the way into the tree has been undone.
  EXPECT_EQ(S(a), "1&2");
  xmlFree(a);
  ASSERT_NE(root->children, nullptr);
  xmlChar *t = xmlNodeGetContent(root->children);
  EXPECT_EQ(S(t), "t<");
  xmlFree(t);

  // A tree writer below the root adds its top-level elements as the root's last children.
  w = xmlNewTextWriterTree(doc, root, 0);
  ASSERT_NE(w, nullptr);
  xmlTextWriterWriteElement(w, X("added"), X("x"));
  // Freeing a tree writer leaves the document alone. It is still read below and then freed by the
  // test.
  xmlFreeTextWriter(w);
  ASSERT_NE(root->last, nullptr);
  EXPECT_EQ(S(root->last->name), "added");
  xmlFreeDoc(doc);

  // Without a place for it, the document goes with the writer.
  w = xmlNewTextWriterDoc(nullptr, 0);
  xmlTextWriterWriteElement(w, X("r"), X("x"));
  xmlFreeTextWriter(w);
}

}  // namespace

namespace {

using namespace docio_test;

TEST(TextWriterDTD, Declarations) {
  // The "[" of the internal subset is written when the first declaration arrives, so a DTD without
  // declarations has no brackets, as in the first case of the table below.
  auto run = [](int indent) {
    MemWriter m;
    xmlTextWriterSetIndent(m.w, indent);
    xmlTextWriterStartDTD(m.w, X("doc"), X("p"), X("s"));
    xmlTextWriterWriteDTDElement(m.w, X("e"), X("(#PCDATA)"));
    xmlTextWriterEndDTD(m.w);
    return m.text();
  };
  EXPECT_EQ(run(0), "<!DOCTYPE doc PUBLIC \"p\" \"s\" [<!ELEMENT e (#PCDATA)>]>");
  // With indentation each identifier gets its own line, and seven spaces put the system identifier
  // under the public one, the width of "PUBLIC" and a space.
  EXPECT_EQ(run(1), "<!DOCTYPE doc\nPUBLIC \"p\"\n       \"s\" [\n <!ELEMENT e (#PCDATA)>\n]>\n");

  // A nonzero second argument makes a parameter entity, written with "%". When an entity is given
  // both a system identifier and a value, the identifier wins and the value does not appear. The
  // expected text also serves as the failure message.
  struct Case {
    int (*call)(xmlTextWriterPtr);
    const char *expected;
  } cases[] = {
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTD(w, X("d"), nullptr, X("s"), nullptr); },
       "<!DOCTYPE d SYSTEM \"s\">"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTD(w, X("d"), nullptr, nullptr, X("<!ENTITY a 'b'>")); },
       "<!DOCTYPE d [<!ENTITY a 'b'>]>"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDInternalEntity(w, 0, X("ent"), X("v")); },
       "<!ENTITY ent \"v\">"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDInternalEntity(w, 1, X("ent"), X("v")); },
       "<!ENTITY % ent \"v\">"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDExternalEntity(w, 0, X("x"), nullptr, X("s"), X("n")); },
       "<!ENTITY x SYSTEM \"s\" NDATA n>"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDEntity(w, 0, X("x"), nullptr, X("s"), nullptr, X("v")); },
       "<!ENTITY x SYSTEM \"s\">"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDNotation(w, X("n"), X("p"), nullptr); },
       "<!NOTATION n PUBLIC \"p\">"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDNotation(w, X("n"), nullptr, X("s")); },
       "<!NOTATION n SYSTEM \"s\">"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDNotation(w, X("n"), nullptr, nullptr); }, "<!NOTATION n>"},
      {[](xmlTextWriterPtr w) { return xmlTextWriterWriteFormatDTDElement(w, X("e"), "(%s|%s)*", "a", "b"); },
       "<!ELEMENT e (a|b)*>"},
      {[](xmlTextWriterPtr w) {
         xmlTextWriterStartDTD(w, X("d"), nullptr, nullptr);
         xmlTextWriterStartDTDElement(w, X("e"));
         // The element declaration is still open, so ending the DTD first closes it with ">" and
         // then closes the subset.
         return xmlTextWriterEndDTD(w);
       },
       "<!DOCTYPE d [<!ELEMENT e>]>"},
  };
  for (const Case &c : cases) {
    MemWriter m;
    EXPECT_GE(c.call(m.w), 0) << c.expected;
    EXPECT_EQ(m.text(), c.expected);
  }
}

TEST(TextWriterDTD, RefusedForms) {
  ErrorLog log;
  // How much a refused call leaves behind depends on when the check comes. A missing system
  // identifier is found after "<!DOCTYPE d" has been written, whereas a bad name or a quote in an
  // identifier is found before any output.
  struct Case {
    const char *what;
    int (*call)(xmlTextWriterPtr);
    const char *written;
  } cases[] = {
      {"public id without system id",
       [](xmlTextWriterPtr w) { return xmlTextWriterStartDTD(w, X("d"), X("p"), nullptr); }, "<!DOCTYPE d"},
      {"DTD inside an element",
       [](xmlTextWriterPtr w) {
         // The refused DTD does not even finish the pending start tag, so the output stays at
         // "<e".
         xmlTextWriterStartElement(w, X("e"));
         return xmlTextWriterStartDTD(w, X("d"), nullptr, nullptr);
       },
       "<e"},
      {"notation for a parameter entity",
       [](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDExternalEntity(w, 1, X("x"), nullptr, X("s"), X("n")); },
       ""},
      {"indented notation with nothing open",
       [](xmlTextWriterPtr w) {
         // Without indentation the same notation call succeeds, as the declarations test shows.
         xmlTextWriterSetIndent(w, 1);
         return xmlTextWriterWriteDTDNotation(w, X("n"), nullptr, nullptr);
       },
       ""},
      {"DTD name", [](xmlTextWriterPtr w) { return xmlTextWriterStartDTD(w, X("d [<!x"), nullptr, nullptr); }, ""},
      {"system id with the quote",
       [](xmlTextWriterPtr w) { return xmlTextWriterStartDTD(w, X("d"), nullptr, X("s\" [<!ENTITY")); }, ""},
      {"entity value with the quote",
       [](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDInternalEntity(w, 0, X("e"), X("v\"><x")); }, ""},
      {"entity value written with the quote",
       [](xmlTextWriterPtr w) {
         // The value is checked before its opening quote is written, so the output stops after the
         // entity's name.
         xmlTextWriterStartDTDEntity(w, 0, X("e"));
         return xmlTextWriterWriteString(w, X("a\"b"));
       },
       "<!ENTITY e"},
      {"notation public id with the quote",
       [](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDNotation(w, X("n"), X("p\"x"), nullptr); }, ""},
      {"element declaration name",
       [](xmlTextWriterPtr w) { return xmlTextWriterWriteDTDElement(w, X("a>"), X("ANY")); }, ""},
  };
  for (const Case &c : cases) {
    MemWriter m;
    EXPECT_EQ(c.call(m.w), -1) << c.what;
    EXPECT_EQ(m.text(), c.written) << c.what;
  }
  MemWriter m;
  xmlTextWriterStartElement(m.w, X("r"));
  xmlTextWriterEndElement(m.w);
  // A DTD is accepted after the root element has closed: what counts is whether something is still
  // open, not what was written earlier.
  EXPECT_GE(xmlTextWriterStartDTD(m.w, X("d"), nullptr, nullptr), 0);
  EXPECT_EQ(xmlTextWriterStartComment(m.w), -1);
  // A fresh writer is needed because m still has its DTD open. Ending a DTD that was never started
  // returns 0.
  MemWriter none;
  EXPECT_EQ(xmlTextWriterEndDTD(none.w), 0);
}

}  // namespace

namespace {

using namespace docio_test;

TEST(TextWriter, PushParserRejectionFailsTheWrite) {
  ErrorLog log;
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(ctxt, nullptr);
  xmlTextWriterPtr w = xmlNewTextWriterPushParser(ctxt, 0);
  ASSERT_NE(w, nullptr);
  // The result is not checked here, because the text may sit in the output buffer until the flush
  // hands it to the parser, which then rejects the mismatched end tag.
  xmlTextWriterWriteRaw(w, X("<a></b>"));
  EXPECT_EQ(xmlTextWriterFlush(w), -1);
  // The failure sticks: once the parser has rejected the output, later writes fail too.
  EXPECT_EQ(xmlTextWriterWriteRaw(w, X("x")), -1);
  bool reported = false;
  // The log is searched instead of checked at a fixed position, as it may also hold the parser's
  // own errors. Comparing find() with 0 requires the message to start with this text.
  for (const auto &e : log.entries)
    if (e.domain == XML_FROM_WRITER && e.message.find("xmlTextWriterWriteDocCallback : XML error") == 0)
      reported = true;
  EXPECT_TRUE(reported);
  xmlFreeTextWriter(w);
}

}  // namespace

namespace {

using namespace docio_test;

TEST(TextWriter, FileOutputAndDeclaredEncoding) {
  // The process id keeps test processes running at the same time from sharing one file.
  std::string path = ::testing::TempDir() + "/text_writer_" + std::to_string(getpid()) + ".xml";
  xmlTextWriterPtr w = xmlNewTextWriterFilename(path.c_str(), 0);
  ASSERT_NE(w, nullptr);
  xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
  xmlTextWriterStartElement(w, X("a"));
  // With UTF-8 declared the accented letter is written as it is, not as a reference. The tab still
  // becomes "&#9;", because a parser would turn a literal tab in an attribute value into a space.
  xmlTextWriterWriteAttribute(w, X("x"), X("\xC3\xA9\t"));
  xmlTextWriterEndDocument(w);
  // The file is read after this free, once buffered output has been written out.
  xmlFreeTextWriter(w);
  EXPECT_EQ(read_file(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"\xC3\xA9&#9;\"/>\n");
  std::remove(path.c_str());
  ErrorLog log;
  EXPECT_EQ(xmlNewTextWriterFilename("/nonexistent-dir/x.xml", 0), nullptr);
}

}  // namespace

#include "oom_support.h"

namespace {

using namespace docio_test;

// Takes the place of the default error printer, so that the many provoked failures do not fill the
// test output.
void quiet(void *, const char *, ...) {}

// One sequence touching every kind of construct; false as soon as a call fails.
bool write_everything(xmlTextWriterPtr w) {
  // The && chain stops at the first negative result, so no call runs after a failed one. The
  // accented letter exercises conversion to the declared encoding, and "a]]>b" the splitting of a
  // CDATA section.
  return xmlTextWriterStartDocument(w, nullptr, "ISO-8859-1", nullptr) >= 0 &&
         xmlTextWriterWriteDTD(w, X("r"), nullptr, X("r.dtd"), X("<!ENTITY e 'v'>")) >= 0 &&
         xmlTextWriterStartElementNS(w, X("p"), X("r"), X("urn:p")) >= 0 &&
         xmlTextWriterWriteAttributeNS(w, X("q"), X("a"), X("urn:q"), X("1<\xC3\xA9")) >= 0 &&
         xmlTextWriterWriteFormatElement(w, X("n"), "%d %s", 7, "x&y") >= 0 &&
         xmlTextWriterWriteComment(w, X("c")) >= 0 && xmlTextWriterWritePI(w, X("pi"), X("d")) >= 0 &&
         xmlTextWriterWriteCDATA(w, X("a]]>b")) >= 0 && xmlTextWriterWriteBase64(w, "abcd", 0, 4) >= 0 &&
         xmlTextWriterEndDocument(w) >= 0;
}

TEST(TextWriterAllocationFailure, EveryPoint) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  // Any step may fail here, even creating the buffer, so both free calls must accept null. The
  // writer is freed before the buffer is read, as in MemWriter.
  auto run = [](bool &ok) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlTextWriterPtr w = buf != nullptr ? xmlNewTextWriterMemory(buf) : nullptr;
    ok = w != nullptr && write_everything(w);
    xmlFreeTextWriter(w);
    std::string out = buf != nullptr ? std::string(reinterpret_cast<const char *>(buf->content), buf->used) : "";
    xmlBufferFree(buf);
    return out;
  };
  bool ok = false;
  // The reference output is made before allocation failures are switched on.
  const std::string expected = run(ok);
  ASSERT_TRUE(ok);
  Allocators allocators;
  allocators.fail_in_turn();
  long n = 0;
  for (;; n++) {
    refused = 0;
    // Round n makes allocation n fail, counting from 0, so successive rounds move the failure
    // through the whole sequence.
    countdown = n;
    std::string out = run(ok);
    // Switches the failure off again, so that none happens outside run().
    countdown = -1;
    // A sequence that reported success wrote the whole document.
    if (ok && refused > 0) {
      EXPECT_EQ(out, expected) << "failure at allocation " << n;
    }
    // A round without a refusal made no more than n allocations, so all the failure points have
    // been covered and the loop can end.
    if (refused == 0) break;
  }
  // If allocations did not go through the failing allocator, the loop would stop at n = 0 and the
  // test would pass without having tested anything.
  EXPECT_GT(n, 20);
  // The error handlers outlive this test, so the defaults are put back for the tests that run
  // later.
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
