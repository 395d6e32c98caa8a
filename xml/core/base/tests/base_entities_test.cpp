// Entity declarations, lookups, the declaration writer and the two escapers.
#include <gtest/gtest.h>

#include <string>

#include "quorle/buffer.h"
#include "quorle/dict.h"
#include "quorle/entities.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/tree.h"

namespace {

// Builds small documents and entities through the public calls, then checks which entity a lookup
// returns or what text the writer and escapers produce. Errors are provoked on purpose, so a guard
// object silences the handler while the tests read the last recorded error. Results are compared
// as exact strings, and those handed over by the escapers are freed on the way.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Takes over the string and frees it once copied. Null becomes "(null)", so a failed call shows up
// as a plain mismatch.
std::string take(xmlChar *s) {
  std::string out = s != nullptr ? reinterpret_cast<char *>(s) : "(null)";
  xmlFree(s);
  return out;
}

// The handler is global, so the destructor puts back the default and clears the last error, even
// when an assertion leaves the test early.
struct Quiet {
  Quiet() {
    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  }
  ~Quiet() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlResetLastError();
  }
};

TEST(Entities, DeclarationAndLookup) {
  Quiet quiet;
  EXPECT_EQ(xmlGetDocEntity(nullptr, X("amp")), &xmlEntityAmp);
  EXPECT_EQ(xmlGetPredefinedEntity(X("apos")), &xmlEntityApos);
  EXPECT_EQ(xmlGetPredefinedEntity(X("ampx")), nullptr);
  EXPECT_EQ(xmlAddDocEntity(nullptr, X("e"), 1, nullptr, nullptr, X("v")), nullptr);
  EXPECT_EQ(xmlGetLastError()->code, 521);
  xmlDocPtr doc = xmlNewDoc(nullptr);
  // The document exists now but has no internal subset to hold the declaration, which is a
  // different error from having no document.
  EXPECT_EQ(xmlAddDocEntity(doc, X("e"), 1, nullptr, nullptr, X("v")), nullptr);
  EXPECT_EQ(xmlGetLastError()->code, 522);
  xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  xmlNewDtd(doc, X("r"), nullptr, X("ext.dtd"));
  xmlEntityPtr lt = xmlAddDocEntity(doc, X("lt"), 1, nullptr, nullptr, X("LT"));
  ASSERT_NE(lt, nullptr);
  // The document's own declaration is found ahead of the predefined entity of that name.
  EXPECT_EQ(xmlGetDocEntity(doc, X("lt")), lt);
  EXPECT_EQ(xmlAddDocEntity(doc, X("lt"), 1, nullptr, nullptr, X("again")), nullptr);
  // Parameter entities are kept apart from general ones, so the name "lt" is free here although it
  // was refused just above.
  xmlEntityPtr pe = xmlAddDocEntity(doc, X("lt"), 4, nullptr, nullptr, X("pe"));
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(xmlGetParameterEntity(doc, X("lt")), pe);
  xmlEntityPtr ext = xmlAddDtdEntity(doc, X("only"), 1, nullptr, nullptr, X("x"));
  EXPECT_EQ(xmlGetDocEntity(doc, X("only")), ext);
  doc->standalone = 1;
  // A standalone document ignores the external subset in this lookup, while asking for that subset
  // directly still finds the entity.
  EXPECT_EQ(xmlGetDocEntity(doc, X("only")), nullptr);
  EXPECT_EQ(xmlGetDtdEntity(doc, X("only")), ext);
  int children = 0;
  for (xmlNodePtr c = doc->internalSubset->children; c != nullptr; c = c->next) children++;
  // Only "lt" and its parameter namesake count: the repeated declaration was refused, and "only"
  // went to the external subset.
  EXPECT_EQ(children, 2);
  // Unlinking also removes the entity from lookup, so the predefined one shows again. The node no
  // longer belongs to the document and has to be freed separately.
  xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(lt));
  EXPECT_EQ(xmlGetDocEntity(doc, X("lt")), &xmlEntityLt);
  xmlFreeNode(reinterpret_cast<xmlNodePtr>(lt));
  xmlFreeDoc(doc);
}

TEST(Entities, DumpedDeclarations) {
  xmlBufferPtr buf = xmlBufferCreate();
  xmlEntityPtr in = xmlNewEntity(nullptr, X("e"), 1, nullptr, nullptr, X("a\"b%c"));
  xmlDumpEntityDecl(buf, in);
  xmlEntityPtr un = xmlNewEntity(nullptr, X("u"), 3, X("P"), X("S"), X("n"));
  xmlDumpEntityDecl(buf, un);
  // The quote would end the literal and the percent sign would start a parameter reference, so
  // both are written as references; 0x25 is the percent sign.
  EXPECT_STREQ(reinterpret_cast<const char *>(xmlBufferContent(buf)),
               "<!ENTITY e \"a&quot;b&#x25;c\">\n<!ENTITY u PUBLIC \"P\" \"S\" NDATA n>\n");
  xmlFreeNode(reinterpret_cast<xmlNodePtr>(in));
  xmlFreeNode(reinterpret_cast<xmlNodePtr>(un));
  xmlBufferFree(buf);
}

TEST(Entities, EscapingForContent) {
  Quiet quiet;
  xmlDocPtr doc = xmlNewDoc(nullptr);
  // Covers markup characters, decoded UTF-8 written as hexadecimal references (C3 A9 is 0xE9), a
  // carriage return that is kept as a reference and a control character that is dropped.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\xC3\xA9", "&#xE9;"},
      {"x\ry\x0Bz", "x&#13;yz"},
      {"\xF0\x9F\x98\x80", "&#x1F600;"},
  };
  for (const auto &c : cases) EXPECT_EQ(take(xmlEncodeEntitiesReentrant(doc, X(c.in))), c.out) << c.in;
  // A lead byte whose continuation is missing is one bad byte, and the terminator is never passed.
  EXPECT_EQ(take(xmlEncodeEntitiesReentrant(doc, X("\xE2\x82"))), "&#226;\x82");
  // The document had no encoding; meeting the bad byte has set one.
  EXPECT_STREQ(reinterpret_cast<const char *>(doc->encoding), "ISO-8859-1");
  xmlFreeDoc(doc);
  // A fresh document for each bad input, since the previous one now carries an encoding.
  doc = xmlNewDoc(nullptr);
  // The literal is split because "A" would otherwise be read as another digit of the hexadecimal
  // escape.
  EXPECT_EQ(take(xmlEncodeEntitiesReentrant(doc, X("\xE9"
                                                   "A"))),
            "&#233;A");
  EXPECT_EQ(xmlGetLastError()->code, 5032);
  xmlFreeDoc(doc);
  doc = xmlNewDoc(nullptr);
  EXPECT_EQ(take(xmlEncodeEntitiesReentrant(doc, X("\xE2\x28\x41"))), "&#226;(A");
  EXPECT_EQ(xmlGetLastError()->code, 5032);
  xmlFreeDoc(doc);
  doc = xmlNewDoc(nullptr);
  // These bytes are well formed but decode to 0xD800, a surrogate and no XML character. The lead
  // byte becomes a reference (0xED is 237) and the rest is copied as it stands.
  EXPECT_EQ(take(xmlEncodeEntitiesReentrant(doc, X("\xED\xA0\x80"))), "&#237;\xA0\x80");
  EXPECT_EQ(xmlGetLastError()->code, 9);
  xmlFreeDoc(doc);
  // The output is five times as long as the input, 4750 bytes for 950, so it has to outgrow any
  // size guessed from the input.
  std::string amps(950, '&'), expected;
  for (int i = 0; i < 950; i++) expected += "&amp;";
  EXPECT_EQ(take(xmlEncodeEntitiesReentrant(nullptr, X(amps.c_str()))), expected);
  EXPECT_EQ(xmlEncodeEntitiesReentrant(nullptr, nullptr), nullptr);
}

TEST(Entities, EscapingSpecialCharacters) {
  // Differs from the content escaper in that the double quote is escaped and the control character
  // kept; the apostrophe stays as it is.
  EXPECT_EQ(take(xmlEncodeSpecialChars(nullptr, X("<\"&'>\r\x0B"))), "&lt;&quot;&amp;'&gt;&#13;\x0B");
  EXPECT_EQ(xmlEncodeSpecialChars(nullptr, nullptr), nullptr);
}

}  // namespace
