// Documents with their expected events or error, fed whole, byte by byte and cut at every offset; encodings;
// positions; running out of memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_hook.h"
#include "pushparse.h"

namespace {

// The events of a parse as one string: "(name a=v" starts, ")name" ends, "'text'" character data; then
// "!code" when it failed.
struct Recorder {
  std::string events;
  static void start(void *user, const XML_Char *name, const XML_Char **atts) {
    auto *r = static_cast<Recorder *>(user);
    r->events += "(" + std::string(name);
    for (int i = 0; atts[i] != nullptr; i += 2) r->events += " " + std::string(atts[i]) + "=" + atts[i + 1];
  }
  static void end(void *user, const XML_Char *name) {
    static_cast<Recorder *>(user)->events += ")" + std::string(name);
  }
  static void text(void *user, const XML_Char *s, int len) {
    static_cast<Recorder *>(user)->events += "'" + std::string(s, size_t(len)) + "'";
  }
};

// Parses `doc` in pieces of `piece` bytes (0: whole), the last call final.
std::string parse(const std::string &doc, size_t piece, const char *encoding = nullptr) {
  XML_Parser p = XML_ParserCreate(encoding);
  EXPECT_NE(p, nullptr);
  Recorder r;
  XML_SetUserData(p, &r);
  XML_SetElementHandler(p, Recorder::start, Recorder::end);
  XML_SetCharacterDataHandler(p, Recorder::text);
  bool ok = true;
  if (piece == 0) {
    ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
  } else {
    for (size_t at = 0; ok && at < doc.size(); at += piece) {
      size_t n = std::min(piece, doc.size() - at);
      ok = XML_Parse(p, doc.data() + at, int(n), 0) == XML_STATUS_OK;
    }
    if (ok) ok = XML_Parse(p, nullptr, 0, 1) == XML_STATUS_OK;
  }
  if (!ok) r.events += "!" + std::to_string(XML_GetErrorCode(p));
  XML_ParserFree(p);
  return r.events;
}

// Two cuts: the first `cut` bytes, then the rest.
std::string parse_cut(const std::string &doc, size_t cut) {
  XML_Parser p = XML_ParserCreate(nullptr);
  Recorder r;
  XML_SetUserData(p, &r);
  XML_SetElementHandler(p, Recorder::start, Recorder::end);
  XML_SetCharacterDataHandler(p, Recorder::text);
  bool ok = XML_Parse(p, doc.data(), int(cut), 0) == XML_STATUS_OK &&
            XML_Parse(p, doc.data() + cut, int(doc.size() - cut), 1) == XML_STATUS_OK;
  if (!ok) r.events += "!" + std::to_string(XML_GetErrorCode(p));
  XML_ParserFree(p);
  return r.events;
}

std::string err(XML_Error e) { return "!" + std::to_string(e); }

struct Case {
  const char *doc;
  std::string expected;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      // Well-formed.
      {"<a/>", "(a)a"},
      {"<a></a>", "(a)a"},
      {"<?xml version=\"1.0\"?><a>x</a>", "(a'x')a"},
      {"<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<a/>\n", "(a)a"},
      {"<a x=\"1\" y='2'><b z = \"&lt;&amp;&gt;\"/></a>", "(a x=1 y=2(b z=<&>)b)a"},
      {"<a>1<b>2</b>3</a>", "(a'1'(b'2')b'3')a"},
      {"<a>&lt;&gt;&amp;&apos;&quot;</a>", "(a'<>&'\"')a"},
      {"<a>&#65;&#x42;&#x10000;&#0000067;</a>",
       "(a'AB\xF0\x90\x80\x80"
       "C')a"},
      {"<a>x<!-- c -->y<?pi data?>z<![CDATA[<&]]>]]]</a>", "(a'xyz<&]]]')a"},
      {"<a v='a&#9;b\tc\nd&#10;'/>", "(a v=a\tb c d\n)a"},
      {"<a>\r\n\r</a>", "(a'\n\n')a"},
      {"<!DOCTYPE a><a/>", "(a)a"},
      {"<!DOCTYPE a SYSTEM \"a.dtd\" [<!ELEMENT a (#PCDATA)><!ATTLIST a x CDATA '>'><!-- ] --><?p ]?>%pe;]><a/>",
       "(a)a"},
      {"<!DOCTYPE a PUBLIC 'p' 's'><a/>", "(a)a"},
      {"<!-- before --><?pi?>\n<a/><!-- after --><?pi after?> \n", "(a)a"},
      {"<\xC3\xA9l\xC3\xA9ment \xE4\xB8\xAD=\"\xE2\x82\xAC\"/>",
       "(\xC3\xA9l\xC3\xA9ment \xE4\xB8\xAD=\xE2\x82\xAC)\xC3\xA9l\xC3\xA9ment"},
      {"<a:b xmlns:a='u' a:c='d'/>", "(a:b xmlns:a=u a:c=d)a:b"},
      {"\xEF\xBB\xBF<a/>", "(a)a"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", "(a'\xC3\xA9')a"},
      {"<?xml version='1.1'?><a/>", "(a)a"},
      // Tags.
      {"", err(XML_ERROR_NO_ELEMENTS)},
      {"   ", err(XML_ERROR_NO_ELEMENTS)},
      {"<a>", err(XML_ERROR_UNCLOSED_ELEMENT)},
      {"<a", err(XML_ERROR_UNCLOSED_TOKEN)},
      {"<a></b>", err(XML_ERROR_TAG_MISMATCH)},
      {"<a><b></a></b>", err(XML_ERROR_TAG_MISMATCH)},
      {"<a/><b/>", err(XML_ERROR_JUNK_AFTER_DOC_ELEMENT)},
      {"<a/>x", err(XML_ERROR_JUNK_AFTER_DOC_ELEMENT)},
      {"x<a/>", err(XML_ERROR_SYNTAX)},
      {"</a>", err(XML_ERROR_SYNTAX)},
      {"<1a/>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a b/>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a b=c/>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a b='1'c='2'/>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a b='<'/>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a b='1' b='2'/>", err(XML_ERROR_DUPLICATE_ATTRIBUTE)},
      {"<a / >", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>]]></a>", err(XML_ERROR_INVALID_TOKEN)},
      // References.
      {"<a>&foo;</a>", err(XML_ERROR_UNDEFINED_ENTITY)},
      {"<a b='&foo;'/>", err(XML_ERROR_UNDEFINED_ENTITY)},
      {"<a>&amp</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>&#0;</a>", err(XML_ERROR_BAD_CHAR_REF)},
      {"<a>&#xD800;</a>", err(XML_ERROR_BAD_CHAR_REF)},
      {"<a>&#x110000;</a>", err(XML_ERROR_BAD_CHAR_REF)},
      {"<a>&#99999999999999999999;</a>", err(XML_ERROR_BAD_CHAR_REF)},
      {"<a>&#;</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>&#x;</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>& amp;</a>", err(XML_ERROR_INVALID_TOKEN)},
      // Comments, CDATA, processing instructions, declarations.
      {"<a><!-- a -- b --></a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a><!-- a ---></a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a><!-- a </a>", err(XML_ERROR_UNCLOSED_TOKEN)},
      {"<a><![CDATA[ x </a>", err(XML_ERROR_UNCLOSED_CDATA_SECTION)},
      {"<![CDATA[x]]><a/>", err(XML_ERROR_SYNTAX)},
      {"<a><!DOCTYPE a></a>", err(XML_ERROR_SYNTAX)},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", err(XML_ERROR_SYNTAX)},
      {"<a/><!DOCTYPE a>", err(XML_ERROR_SYNTAX)},
      {"<a><?xml version='1.0'?></a>", err(XML_ERROR_MISPLACED_XML_PI)},
      {" <?xml version='1.0'?><a/>", err(XML_ERROR_MISPLACED_XML_PI)},
      {"<a><?XmL x?></a>", err(XML_ERROR_MISPLACED_XML_PI)},
      {"<a><?pi", err(XML_ERROR_UNCLOSED_TOKEN)},
      {"<a><? pi?></a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<?xml?><a/>", err(XML_ERROR_XML_DECL)},
      {"<?xml ?><a/>", err(XML_ERROR_XML_DECL)},
      {"<?xml encoding='UTF-8'?><a/>", err(XML_ERROR_XML_DECL)},
      {"<?xml version='2.0'?><a/>", err(XML_ERROR_XML_DECL)},
      {"<?xml encoding='UTF-8' version='1.0'?><a/>", err(XML_ERROR_XML_DECL)},
      {"<?xml version='1.0' standalone='maybe'?><a/>", err(XML_ERROR_XML_DECL)},
      {"<?xml version='1.0' encoding='EBCDIC'?><a/>", err(XML_ERROR_UNKNOWN_ENCODING)},
      {"<?xml version='1.0' encoding='UTF-16'?><a/>", err(XML_ERROR_INCORRECT_ENCODING)},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>", err(XML_ERROR_INCORRECT_ENCODING)},
      // Characters.
      {"<a>\x01</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>\xC3</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>\xC0\x80</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>\xED\xA0\x80</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a>\xEF\xBF\xBE</a>", err(XML_ERROR_INVALID_TOKEN)},
      {"<a/>\xE2\x82", err(XML_ERROR_PARTIAL_CHAR)},
      {"<?xml version='1.0' encoding='US-ASCII'?><a>\xE9</a>", err(XML_ERROR_INVALID_TOKEN)},
  };
  return all;
}

// A case expecting an error ("!code") matches the events before it, whatever they are.
bool matches(const std::string &events, const std::string &expected) {
  if (expected[0] != '!') return events == expected;
  return events.size() >= expected.size() &&
         events.compare(events.size() - expected.size(), expected.size(), expected) == 0 &&
         events.find('!') == events.size() - expected.size();
}

TEST(PushParse, DocumentsWholeAndByteByByte) {
  for (const Case &c : cases()) {
    std::string whole = parse(c.doc, 0);
    EXPECT_TRUE(matches(whole, c.expected)) << c.doc << " gave " << whole;
    EXPECT_EQ(parse(c.doc, 1), whole) << c.doc;
  }
}

TEST(PushParse, EveryCutGivesTheSameEvents) {
  for (const Case &c : cases()) {
    std::string doc = c.doc;
    std::string whole = parse(doc, 0);
    for (size_t cut = 0; cut <= doc.size(); cut++) ASSERT_EQ(parse_cut(doc, cut), whole) << doc << " @" << cut;
  }
}

// A document cut short at every byte: never a crash, always an error once the cut falls inside the root.
TEST(PushParse, TruncationAtEveryByteIsAnError) {
  const std::string doc =
      "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE t [<!ENTITY e 'x'>]>\n"
      "<t a='&amp;\xE2\x82\xAC'><u>text &#x41;<![CDATA[c]]><!--c--><?p i?></u></t>";
  for (size_t n = 0; n < doc.size(); n++) {
    std::string events = parse(doc.substr(0, n), 0);
    EXPECT_NE(events.find('!'), std::string::npos) << n;
  }
  EXPECT_EQ(parse(doc, 0), "(t a=&\xE2\x82\xAC(u'text Ac')u)t");
}

std::string utf16(const std::string &ascii, bool big_endian, bool mark) {
  std::string out;
  if (mark) out += big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (big_endian) out += '\0';
    out += c;
    if (!big_endian) out += '\0';
  }
  return out;
}

TEST(PushParse, Encodings) {
  const std::string doc = "<?xml version='1.0' encoding='UTF-16'?><a b='c'>d</a>";
  for (bool big : {true, false}) {
    std::string bytes = utf16(doc, big, true);
    EXPECT_EQ(parse(bytes, 0), "(a b=c'd')a");
    EXPECT_EQ(parse(bytes, 1), "(a b=c'd')a");
    // A surrogate pair cut across chunks.
    std::string pair = utf16("<a>", big, true) +
                       (big ? std::string("\xD8\x3D\xDE\x00", 4) : std::string("\x3D\xD8\x00\xDE", 4)) +
                       utf16("</a>", big, false);
    EXPECT_EQ(parse(pair, 1), "(a'\xF0\x9F\x98\x80')a");
    // A lone low surrogate and an odd byte count.
    std::string lone = utf16("<a>", big, true) + (big ? std::string("\xDC\x00", 2) : std::string("\x00\xDC", 2)) +
                       utf16("</a>", big, false);
    EXPECT_EQ(parse(lone, 0), "(a" + err(XML_ERROR_INVALID_TOKEN));
    EXPECT_EQ(parse(utf16("<a/>", big, true) + "x", 0), "(a)a" + err(XML_ERROR_PARTIAL_CHAR));
  }
  // The declaration contradicting a UTF-16 mark.
  EXPECT_EQ(parse(utf16("<?xml version='1.0' encoding='UTF-8'?><a/>", false, true), 0),
            err(XML_ERROR_INCORRECT_ENCODING));
  // UTF-16 without a mark is not detected.
  EXPECT_EQ(parse(utf16("<a/>", false, false), 0), err(XML_ERROR_INVALID_TOKEN));
  // The caller's encoding wins over the declaration.
  EXPECT_EQ(parse("<?xml version='1.0' encoding='UTF-8'?><a>\xE9</a>", 0, "ISO-8859-1"), "(a'\xC3\xA9')a");
  EXPECT_EQ(parse(utf16("<a/>", false, false), 0, "UTF-16LE"), "(a)a");
  EXPECT_EQ(XML_ParserCreate("KOI8-R"), nullptr);
}

// An encoding declaration ending at the very end of the window searched for it reads the same in any chunks.
TEST(PushParse, DeclarationAtTheEdgeOfTheWindow) {
  std::string decl = "<?xml version='1.0' encoding='ISO-8859-1'";
  decl += std::string(1023 - decl.size(), ' ') + "?>";
  std::string doc = decl + "<a>\xE9</a>";
  EXPECT_EQ(parse(doc, 0), "(a'\xC3\xA9')a");
  for (size_t piece : {1, 4, 1000, 1024}) EXPECT_EQ(parse(doc, piece), "(a'\xC3\xA9')a") << piece;
}

// Long constructs in one-byte chunks: each is read again only when the bytes that could end it arrive, and
// then only from where the last search stopped, so this stays linear (read from the start at every byte, it
// would take hours).
TEST(PushParse, LongConstructsInSmallChunks) {
  const std::string long_text(300000, 'x');
  std::string closers;
  while (closers.size() < 300000) closers += "]>->?";
  std::string attributes, attribute_events;
  for (int n = 0; attributes.size() < 300000; n++) {
    attributes += " a" + std::to_string(n) + "='>'";
    attribute_events += " a" + std::to_string(n) + "=>";
  }
  struct Case {
    std::string doc, expected;
  };
  const Case cases[] = {
      {"<a><!--" + long_text + "--></a>", "(a)a"},
      {"<a><![CDATA[" + long_text + "]]></a>", "(a'" + long_text + "')a"},
      {"<a v='" + long_text + "'/>", "(a v=" + long_text + ")a"},
      {"<a><?pi " + long_text + "?></a>", "(a)a"},
      {"<!DOCTYPE a [<!ENTITY e '" + long_text + "'>]><a/>", "(a)a"},
      {"<a>" + long_text + "</a>", "(a'" + long_text + "')a"},
      // Every byte of these could end the construct, yet only the new bytes are searched again.
      {"<a><!--" + closers + "--></a>", "(a)a"},
      {"<a><![CDATA[" + closers + "]]></a>", "(a'" + closers + "')a"},
      {"<a><?pi " + closers + "?></a>", "(a)a"},
      {"<a v='" + closers + "'/>", "(a v=" + closers + ")a"},
      {"<a" + attributes + "/>", "(a" + attribute_events + ")a"},
  };
  for (const Case &c : cases) {
    std::string got = parse(c.doc, 1);
    EXPECT_TRUE(got == c.expected) << c.doc.substr(0, 20) << " gave " << got.substr(0, 20) << "..."
                                   << got.substr(got.size() > 20 ? got.size() - 20 : 0);
  }
  // A construct split just before its end still reports as soon as its last byte arrives.
  XML_Parser p = XML_ParserCreate(nullptr);
  Recorder r;
  XML_SetUserData(p, &r);
  XML_SetElementHandler(p, Recorder::start, Recorder::end);
  ASSERT_EQ(XML_Parse(p, "<root><a", 8, 0), XML_STATUS_OK);
  EXPECT_EQ(r.events, "(root");
  ASSERT_EQ(XML_Parse(p, ">", 1, 0), XML_STATUS_OK);
  EXPECT_EQ(r.events, "(root(a");
  XML_ParserFree(p);
}

// An internal subset of about `size` bytes: declarations, comments, instructions and parameter-entity
// references, with '>' inside literals and comments, then a root element.
std::string large_doctype(size_t size) {
  std::string doc = "<!DOCTYPE a [\n";
  for (int n = 0; doc.size() < size; n++) {
    std::string k = std::to_string(n);
    doc += "<!ENTITY e" + k + " 'v>" + k + "'>\n<!-- c" + k + " > -->\n<?pi " + k + "?>\n%pe" + k + ";\n<!ATTLIST a b" +
           k + " CDATA \"x>\">\n";
  }
  return doc + "]>\n<a>t</a>";
}

// A long internal subset fed in pieces is read on from where the last piece stopped: from its start again at
// every piece, the 8 MB in 4 KB pieces would take minutes and the byte-by-byte one would not end.
TEST(PushParse, LongInternalSubsetInPieces) {
  struct Case {
    size_t size, piece;
  };
  const Case cases[] = {{8u << 20, 4096}, {1536u << 10, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.piece);
    EXPECT_EQ(parse(large_doctype(c.size), c.piece), "(a't')a");
  }
}

// The same events whatever the piece size, with documents that cut constructs at every kind of place.
TEST(PushParse, SameEventsForEveryPieceSize) {
  const std::string docs[] = {
      large_doctype(20000),
      "<?xml version='1.0'?><!DOCTYPE a SYSTEM 'x.dtd' [<!ENTITY e 'x'>]><!--c--><a b='&amp;'>x&#65;<b/>"
      "<![CDATA[<>]]></a><!-- after -->",
      large_doctype(3000) + "<!--",
      "<!DOCTYPE a [<!ENTITY e 'x'> <!bad '>' ]><a/>",
  };
  for (const std::string &doc : docs) {
    std::string whole = parse(doc, 0);
    for (size_t piece : {1, 7, 4096}) EXPECT_EQ(parse(doc, piece), whole) << piece << " " << doc.substr(0, 40);
  }
}

struct Position {
  unsigned long line, column;
};

Position error_position(const std::string &doc, size_t piece) {
  XML_Parser p = XML_ParserCreate(nullptr);
  bool ok = true;
  for (size_t at = 0; ok && at < doc.size(); at += piece)
    ok = XML_Parse(p, doc.data() + at, int(std::min(piece, doc.size() - at)), 0) == XML_STATUS_OK;
  if (ok) ok = XML_Parse(p, nullptr, 0, 1) == XML_STATUS_OK;
  EXPECT_FALSE(ok);
  Position pos{XML_GetCurrentLineNumber(p), XML_GetCurrentColumnNumber(p)};
  XML_ParserFree(p);
  return pos;
}

TEST(PushParse, ErrorPositions) {
  const std::string doc = "<a>\r\n  <b>\xC3\xA9\xC3\xA9</b>\n  \xE2\x82\xAC<c></d>\n</a>";
  for (size_t piece : {size_t(1), size_t(3), size_t(1000)}) {
    Position pos = error_position(doc, piece);
    EXPECT_EQ(pos.line, 3u) << piece;
    EXPECT_EQ(pos.column, 6u) << piece;
  }
}

TEST(PushParse, CallsAfterTheEndAndBadArguments) {
  XML_Parser p = XML_ParserCreate(nullptr);
  EXPECT_EQ(XML_Parse(p, "<a/>", 4, 1), XML_STATUS_OK);
  EXPECT_EQ(XML_Parse(p, "", 0, 1), XML_STATUS_ERROR);
  EXPECT_EQ(XML_GetErrorCode(p), XML_ERROR_FINISHED);
  XML_ParserFree(p);
  p = XML_ParserCreate(nullptr);
  EXPECT_EQ(XML_Parse(p, "<a/>", -1, 1), XML_STATUS_ERROR);
  EXPECT_EQ(XML_GetErrorCode(p), XML_ERROR_INVALID_ARGUMENT);
  XML_ParserFree(p);
  for (int e = XML_ERROR_NONE; e <= XML_ERROR_INVALID_ARGUMENT; e++) EXPECT_NE(XML_ErrorString(XML_Error(e)), nullptr);
  EXPECT_EQ(XML_ErrorString(XML_Error(999)), nullptr);
  XML_ParserFree(nullptr);
}

TEST(PushParse, ManyAttributesAndDeepNesting) {
  std::string doc = "<a";
  for (int i = 0; i < 300; i++) doc += " n" + std::to_string(i) + "='v'";
  EXPECT_EQ(parse(doc + "/>", 0).substr(0, 8), "(a n0=v ");
  EXPECT_EQ(parse(doc + " n150='w'/>", 0), err(XML_ERROR_DUPLICATE_ATTRIBUTE));
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "<e>";
  for (int i = 0; i < 100000; i++) deep += "</e>";
  std::string events = parse(deep, 0);
  EXPECT_EQ(events.size(), 100000u * 4);
}

TEST(PushParse, OutOfMemoryIsReported) {
  const std::string doc = "<a x='1' y='2'><b>some text &amp; more</b><c/></a>";
  for (uint64_t n = 1; n < 40; n++) {
    XML_Parser p = alloc_hook::failing_at(n, [] { return XML_ParserCreate(nullptr); });
    if (p == nullptr) continue;
    // Callbacks that allocate nothing, so that only the parser meets the failure.
    int elements = 0;
    XML_SetUserData(p, &elements);
    XML_SetElementHandler(
        p, [](void *user, const XML_Char *, const XML_Char **) { ++*static_cast<int *>(user); }, nullptr);
    XML_Status s = alloc_hook::failing_at(n, [&] { return XML_Parse(p, doc.data(), int(doc.size()), 1); });
    if (s == XML_STATUS_ERROR) {
      EXPECT_EQ(XML_GetErrorCode(p), XML_ERROR_NO_MEMORY) << n;
    }
    XML_ParserFree(p);
  }
}

}  // namespace
