// The declaration store: content models built, copied, printed and dumped; element, attribute-list and
// notation declarations with their placeholders, chains and reports; table copies; model compilation.
#include <cstring>

#include "dtd_fixture.h"

using namespace dtdtest;

namespace {

// The text is turned into a std::string before the buffer is freed, because the content pointer
// belongs to the buffer and dies with it.
std::string dump_element(xmlElementPtr elem) {
  xmlBufferPtr buf = xmlBufferCreate();
  xmlDumpElementDecl(buf, elem);
  std::string ret = S(xmlBufferContent(buf));
  xmlBufferFree(buf);
  return ret;
}

// Members are initialised in declaration order, so doc must stay above dtd, which is created
// inside it. Only the document is freed: the internal subset, its declarations and an external
// subset linked to the document go with it, so a test must not free those itself.
struct DocWithDtd {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlDtdPtr dtd = xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  ~DocWithDtd() { xmlFreeDoc(doc); }
};

TEST(DtdStore, ModelsDumpInTheirWrittenForm) {
  struct Case {
    int type;
    const char *model;
    const char *name;
    const char *expected;
  } cases[] = {
      {XML_ELEMENT_TYPE_ELEMENT, "(a , (b | c)* , d?)", "e", "<!ELEMENT e (a , (b | c)* , d?)>\n"},
      {XML_ELEMENT_TYPE_ELEMENT, "(a | b | c)+", "e", "<!ELEMENT e (a | b | c)+>\n"},
      {XML_ELEMENT_TYPE_ELEMENT, "((a , b) | (c , d))", "e", "<!ELEMENT e ((a , b) | (c , d))>\n"},
      {XML_ELEMENT_TYPE_ELEMENT, "(a , (b , c)?)", "e", "<!ELEMENT e (a , (b , c)?)>\n"},
      {XML_ELEMENT_TYPE_ELEMENT, "(x:a , b*)", "e", "<!ELEMENT e (x:a , b*)>\n"},
      {XML_ELEMENT_TYPE_MIXED, "(#PCDATA | a | b)*", "e", "<!ELEMENT e (#PCDATA | a | b)*>\n"},
      {XML_ELEMENT_TYPE_MIXED, "(#PCDATA)", "e", "<!ELEMENT e (#PCDATA)>\n"},
      {XML_ELEMENT_TYPE_ANY, nullptr, "p:e", "<!ELEMENT p:e ANY>\n"},
      {XML_ELEMENT_TYPE_EMPTY, nullptr, "e", "<!ELEMENT e EMPTY>\n"},
  };
  // Each case gets a fresh document, since declaring e a second time in the same DTD would be
  // refused as a redefinition.
  for (const Case &c : cases) {
    DocWithDtd d;
    // ANY and EMPTY take no content tree, so their cases carry no model and pass nullptr, both to
    // the declaration and to the free call below.
    xmlElementContentPtr content = c.model != nullptr ? model(d.doc, c.model) : nullptr;
    xmlElementPtr elem = xmlAddElementDecl(nullptr, d.dtd, X(c.name), c.type, content);
    // The caller's tree is released before the declaration is dumped, so the dump can only come
    // out right if the declaration holds its own copy.
    xmlFreeDocElementContent(d.doc, content);
    ASSERT_NE(elem, nullptr) << c.expected;
    EXPECT_EQ(dump_element(elem), c.expected);
    EXPECT_EQ(elem->parent, d.dtd);
    // A new declaration is also linked as the last child of the DTD, besides being stored in the
    // element table. The cast works because declarations and nodes share their leading fields.
    EXPECT_EQ(reinterpret_cast<xmlNodePtr>(elem), d.dtd->last);
  }
}

TEST(DtdStore, PrefixedElementIsStoredUnderLocalNameAndPrefix) {
  DocWithDtd d;
  // The name is split at the colon into e and p. The lookup finds it with the two parts given
  // separately or with the joined p:e, but not with e alone, because the prefix is part of the
  // key.
  xmlElementPtr elem = xmlAddElementDecl(nullptr, d.dtd, X("p:e"), XML_ELEMENT_TYPE_ANY, nullptr);
  ASSERT_NE(elem, nullptr);
  EXPECT_EQ(S(elem->name), "e");
  EXPECT_EQ(S(elem->prefix), "p");
  EXPECT_EQ(xmlGetDtdQElementDesc(d.dtd, X("e"), X("p")), elem);
  EXPECT_EQ(xmlGetDtdElementDesc(d.dtd, X("p:e")), elem);
  EXPECT_EQ(xmlGetDtdElementDesc(d.dtd, X("e")), nullptr);
}

TEST(DtdStore, SnprintfStopsWithEllipsisWhenShortOfRoom) {
  DocWithDtd d;
  xmlElementContentPtr content = model(d.doc, "(a , b)");
  char buf[60];
  // Text is appended after what the buffer already holds. With 20 characters in 60 bytes, 40 are
  // left; the 7 characters of (a , b) would fit, yet an ellipsis is expected, so the printer wants
  // a larger reserve than the model itself needs.
  memset(buf, 'x', 20);
  buf[20] = 0;
  xmlSnprintfElementContent(buf, sizeof(buf), content, 1);
  EXPECT_EQ(std::string(buf), std::string(20, 'x') + " ...");
  // When the existing text already ends in a dot no ellipsis is added, so the 20 characters come
  // back unchanged. This keeps repeated calls on a full buffer from piling up dots.
  memset(buf, 'x', 19);
  buf[19] = '.';
  buf[20] = 0;
  xmlSnprintfElementContent(buf, sizeof(buf), content, 1);
  EXPECT_EQ(std::string(buf), std::string(19, 'x') + ".");
  // The buffer must start as an empty string, because the printer looks for the end of the
  // existing text first.
  char big[5000] = "";
  xmlSnprintfElementContent(big, sizeof(big), content, 1);
  EXPECT_STREQ(big, "(a , b)");
  xmlFreeDocElementContent(d.doc, content);
}

TEST(DtdStore, ContentConstructorsCheckNameAgainstKind) {
  Reports reports;
  // A name that does not fit the kind is reported but a node is still returned: a sequence given a
  // name here, an element given none below. An unknown kind such as 7 yields no node at all, so
  // two nodes have to be freed at the end.
  xmlElementContentPtr a = xmlNewElementContent(X("a"), XML_ELEMENT_CONTENT_SEQ);
  EXPECT_NE(a, nullptr);
  xmlElementContentPtr b = xmlNewElementContent(nullptr, XML_ELEMENT_CONTENT_ELEMENT);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(xmlNewElementContent(nullptr, 7), nullptr);
  EXPECT_TRUE(reports.has("xmlNewElementContent : name != NULL !\n")) << reports.dump();
  EXPECT_TRUE(reports.has("xmlNewElementContent : name == NULL !\n"));
  EXPECT_TRUE(reports.has("Internal: ELEMENT content corrupted invalid type\n"));
  xmlFreeElementContent(a);
  xmlFreeElementContent(b);
}

TEST(DtdStore, CopiesAreDeepAndParentLinked) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  // With a dictionary on the document, names are interned there instead of being allocated one by
  // one. Both trees must therefore be freed with the document passed in, and before xmlFreeDoc
  // lets go of the dictionary.
  doc->dict = xmlDictCreate();
  xmlElementContentPtr content = model(doc, "(a , (p:b | c)* , d?)");
  xmlElementContentPtr copy = xmlCopyDocElementContent(doc, content);
  // Comparing the printed forms covers names, prefixes, operators and occurrence marks in one go.
  // Parent links do not show in print, so they are checked separately below, and the root of a
  // copy has none.
  char one[200] = "", two[200] = "";
  xmlSnprintfElementContent(one, sizeof(one), content, 1);
  xmlSnprintfElementContent(two, sizeof(two), copy, 1);
  EXPECT_STREQ(one, two);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(copy->first->parent, copy);
  EXPECT_EQ(copy->second->parent, copy);
  EXPECT_TRUE(xmlDictOwns(doc->dict, copy->first->name));
  xmlFreeDocElementContent(doc, content);
  xmlFreeDocElementContent(doc, copy);
  xmlFreeDoc(doc);
}

TEST(DtdStore, DeepAndLongModelsStayBounded) {
  // A chain of 20000 members and a nesting far beyond the depth limit: nothing recurses without bound.
  xmlElementContentPtr chain = xmlNewElementContent(X("last"), XML_ELEMENT_CONTENT_ELEMENT);
  // Each round puts the chain so far on the right of a new sequence, the shape of a plain list:
  // two rounds give (a , (a , last)). The depth is all on the second side.
  for (int i = 0; i < 20000; i++) {
    xmlElementContentPtr seq = xmlNewElementContent(nullptr, XML_ELEMENT_CONTENT_SEQ);
    seq->first = xmlNewElementContent(X("a"), XML_ELEMENT_CONTENT_ELEMENT);
    seq->second = chain;
    chain = seq;
  }
  xmlElementContentPtr deep = xmlNewElementContent(X("x"), XML_ELEMENT_CONTENT_ELEMENT);
  // Here the nesting grows on the first side, and each level is an optional group of its own: two
  // rounds give ((x , y)? , y)?, with nothing that could be printed as one flat list.
  for (int i = 0; i < 200000; i++) {
    xmlElementContentPtr seq = xmlNewElementContent(nullptr, XML_ELEMENT_CONTENT_SEQ);
    seq->occurrence = XML_ELEMENT_CONTENT_OPT;
    seq->first = deep;
    seq->second = xmlNewElementContent(X("y"), XML_ELEMENT_CONTENT_ELEMENT);
    deep = seq;
  }
  Reports reports;
  DocWithDtd d;
  xmlElementPtr longElem = xmlAddElementDecl(nullptr, d.dtd, X("long"), XML_ELEMENT_TYPE_ELEMENT, chain);
  ASSERT_NE(longElem, nullptr);
  xmlBufferPtr buf = xmlBufferCreate();
  xmlDumpElementDecl(buf, longElem);
  // Each of the 20000 members prints as a name and a separator, 4 characters, which makes 80000;
  // the last name, the brackets and the declaration around them take the length above that.
  EXPECT_GT(xmlBufferLength(buf), 80000);
  xmlBufferFree(buf);
  char small[5000] = "";
  // The model is far longer than 5000 bytes, so the print has to be cut short and still end with a
  // terminator inside the buffer.
  xmlSnprintfElementContent(small, sizeof(small), chain, 1);
  EXPECT_LT(strlen(small), sizeof(small));
  // Too deep to copy: refused with a report, no crash.
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("deep"), XML_ELEMENT_TYPE_ELEMENT, deep), nullptr);
  EXPECT_FALSE(reports.all.empty());
  xmlValidCtxt ctxt{};
  EXPECT_EQ(xmlValidBuildContentModel(&ctxt, longElem), 1);
  // Both trees still belong to the test, whether the declaration was accepted, as for chain, or
  // refused, as for deep.
  xmlFreeElementContent(chain);
  xmlFreeElementContent(deep);
}

TEST(DtdStore, ElementDeclarationRules) {
  DocWithDtd d;
  Reports reports;
  // One tree serves the refused calls and the accepted one, which works because a refused
  // declaration neither frees nor keeps it.
  xmlElementContentPtr content = model(d.doc, "(a)");
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_EMPTY, content), nullptr);
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_ANY, content), nullptr);
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_MIXED, nullptr), nullptr);
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_ELEMENT, nullptr), nullptr);
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("e"), 9, nullptr), nullptr);
  EXPECT_NE(xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_ELEMENT, content), nullptr);
  // A second declaration of e is refused even though its type differs from the first; the first
  // one stands.
  EXPECT_EQ(xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_ANY, nullptr), nullptr);
  xmlFreeDocElementContent(d.doc, content);
  // There are seven calls and six reports, in call order: the one accepted declaration is silent.
  // The sizes are compared first so that the loop never indexes past the recorded reports.
  std::vector<std::string> expected = {
      "xmlAddElementDecl: content != NULL for EMPTY\n",  "xmlAddElementDecl: content != NULL for ANY\n",
      "xmlAddElementDecl: content == NULL for MIXED\n",  "xmlAddElementDecl: content == NULL for ELEMENT\n",
      "Internal: ELEMENT decl corrupted invalid type\n", "Redefinition of element e\n"};
  ASSERT_EQ(reports.all.size(), expected.size()) << reports.dump();
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(reports.all[i].message, expected[i]);
  EXPECT_EQ(reports.all.back().code, 509);
  // The caller's tree is never claimed, and no mark is left in it.
  EXPECT_EQ(xmlIsMixedElement(d.doc, X("e")), 0);
}

TEST(DtdStore, AttributeListBeforeElementMakesAPlaceholder) {
  DocWithDtd d;
  // No element e exists yet, so the attribute needs something to hang on: an entry of undefined
  // type is made in the element table. It has no parent, since it is not a child of the DTD.
  xmlAttributePtr a = xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X("a"), nullptr, XML_ATTRIBUTE_CDATA,
                                          XML_ATTRIBUTE_IMPLIED, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  xmlElementPtr placeholder = xmlGetDtdElementDesc(d.dtd, X("e"));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->elementType, XML_ELEMENT_TYPE_UNDEFINED);
  EXPECT_EQ(placeholder->parent, nullptr);
  {
    // This recorder lives only for the dump. A placeholder writes nothing and is reported as
    // having an invalid type.
    Reports reports;
    xmlBufferPtr buf = xmlBufferCreate();
    xmlDumpElementTable(buf, static_cast<xmlElementTablePtr>(d.dtd->elementTable));
    EXPECT_EQ(xmlBufferLength(buf), 0);
    xmlBufferFree(buf);
    EXPECT_TRUE(reports.has("Internal: ELEMENT struct corrupted invalid type\n"));
  }
  xmlElementPtr elem = xmlAddElementDecl(nullptr, d.dtd, X("e"), XML_ELEMENT_TYPE_EMPTY, nullptr);
  ASSERT_NE(elem, nullptr);
  // The real declaration takes over the attribute list collected by the placeholder, pointer and
  // all, so attributes declared earlier are not lost.
  EXPECT_EQ(elem->attributes, a);
  // The answer has three values: 1 for the EMPTY element here, 0 for element content as in the
  // test above, and -1 for a name without a declaration.
  EXPECT_EQ(xmlIsMixedElement(d.doc, X("e")), 1);
  EXPECT_EQ(xmlIsMixedElement(d.doc, X("nothing")), -1);
}

TEST(DtdStore, AttributeChainOrderAndNamespaceDeclarationsFirst) {
  DocWithDtd d;
  for (const char *name : {"a", "b", "c"})
    xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X(name), nullptr, XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_IMPLIED, nullptr,
                        nullptr);
  xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X("xmlns"), nullptr, XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_IMPLIED, nullptr,
                      nullptr);
  // The expected order shows how the chain grows: a, then a b, then a c b, as a later ordinary
  // attribute goes in right after the first one. The xmlns declaration goes to the front although
  // it was declared last.
  std::string chain;
  for (xmlAttributePtr cur = xmlGetDtdElementDesc(d.dtd, X("e"))->attributes; cur != nullptr; cur = cur->nextOfElement)
    chain += S(cur->name) + " ";
  EXPECT_EQ(chain, "xmlns a c b ");
}

TEST(DtdStore, AttributeDeclarationReports) {
  DocWithDtd d;
  xmlValidCtxt ctxt{};
  // The flag starts at 1 so that a drop to 0 can be seen.
  ctxt.valid = 1;
  Reports reports;
  // Invalid default: reported, dropped, the declaration kept.
  xmlAttributePtr bad = xmlAddAttributeDecl(&ctxt, d.dtd, X("e"), X("n"), nullptr, XML_ATTRIBUTE_NMTOKEN,
                                            XML_ATTRIBUTE_NONE, X("not a token"), nullptr);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->defaultValue, nullptr);
  EXPECT_EQ(ctxt.valid, 0);
  // Twice: a warning and none.
  EXPECT_EQ(xmlAddAttributeDecl(&ctxt, d.dtd, X("e"), X("n"), nullptr, XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_IMPLIED,
                                nullptr, xmlCreateEnumeration(X("v"))),
            nullptr);
  EXPECT_EQ(xmlAddAttributeDecl(&ctxt, d.dtd, X("e"), X("n"), nullptr, 11, XML_ATTRIBUTE_IMPLIED, nullptr, nullptr),
            nullptr);
  // The first ID attribute is silent, the second gives two reports and the third gives one. The
  // messages are compared letter by letter, so their spelling is part of the expectation.
  for (const char *id : {"id1", "id2", "id3"})
    xmlAddAttributeDecl(&ctxt, d.dtd, X("f"), X(id), nullptr, XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED, nullptr,
                        nullptr);
  std::vector<std::pair<int, std::string>> expected = {
      {500, "Attribute e of n: invalid default value\n"},
      {501, "Attribute n of element e: already defined\n"},
      {1, "Internal: ATTRIBUTE struct corrupted invalid type\n"},
      {520, "Element f has too may ID attributes defined : id2\n"},
      {520, "Element f has too many ID attributes defined : id2\n"},
      {520, "Element f has too may ID attributes defined : id3\n"},
  };
  ASSERT_EQ(reports.all.size(), expected.size()) << reports.dump();
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(reports.all[i].code, expected[i].first);
    EXPECT_EQ(reports.all[i].message, expected[i].second);
  }
  EXPECT_EQ(reports.all[1].level, XML_ERR_WARNING);
}

TEST(DtdStore, InternalSubsetWinsOverExternal) {
  DocWithDtd d;
  xmlDtdPtr ext = xmlNewDtd(nullptr, X("r"), nullptr, X("ext.dtd"));
  // The subset is created without a document, so it is linked by hand in both directions. From
  // then on the document owns it and frees it.
  ext->doc = d.doc;
  d.doc->externalSubset = ext;
  ASSERT_NE(xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X("a"), nullptr, XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_IMPLIED,
                                nullptr, nullptr),
            nullptr);
  // The external declaration is dropped without regard to its different type, because the internal
  // subset already declares the attribute a of e.
  EXPECT_EQ(xmlAddAttributeDecl(nullptr, ext, X("e"), X("a"), nullptr, XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED, nullptr,
                                xmlCreateEnumeration(X("x"))),
            nullptr);
  // An element declared in the external subset takes over the internal subset's placeholder.
  xmlElementPtr elem = xmlAddElementDecl(nullptr, ext, X("e"), XML_ELEMENT_TYPE_ANY, nullptr);
  ASSERT_NE(elem, nullptr);
  EXPECT_NE(elem->attributes, nullptr);
  // The placeholder has left the internal table: its attributes now hang on the external
  // declaration, and a copy left behind would answer lookups with an undefined type.
  EXPECT_EQ(xmlGetDtdElementDesc(d.dtd, X("e")), nullptr);
}

TEST(DtdStore, NotationsDumpsAndTableCopies) {
  DocWithDtd d;
  Reports reports;
  // A notation needs a public or a system identifier. With neither, it is refused without a
  // report.
  EXPECT_EQ(xmlAddNotationDecl(nullptr, d.dtd, X("none"), nullptr, nullptr), nullptr);
  EXPECT_TRUE(reports.all.empty());
  xmlNotationPtr gif = xmlAddNotationDecl(nullptr, d.dtd, X("gif"), X("-//GIF//EN"), X("gif.exe"));
  xmlNotationPtr png = xmlAddNotationDecl(nullptr, d.dtd, X("png"), nullptr, X("png.exe"));
  ASSERT_NE(gif, nullptr);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(xmlAddNotationDecl(nullptr, d.dtd, X("gif"), nullptr, X("x")), nullptr);
  EXPECT_TRUE(reports.has("xmlAddNotationDecl: gif already defined\n"));
  EXPECT_EQ(xmlGetDtdNotationDesc(d.dtd, X("png")), png);

  xmlBufferPtr buf = xmlBufferCreate();
  xmlDumpNotationDecl(buf, gif);
  xmlDumpNotationDecl(buf, png);
  EXPECT_EQ(S(xmlBufferContent(buf)),
            "<!NOTATION gif PUBLIC \"-//GIF//EN\" \"gif.exe\" >\n<!NOTATION png SYSTEM \"png.exe\" >\n");
  // The buffer is used again for the attribute dumps, so the notation text has to be cleared
  // first.
  xmlBufferEmpty(buf);

  xmlEnumerationPtr values = xmlCreateEnumeration(X("x"));
  values->next = xmlCreateEnumeration(X("y"));
  xmlAttributePtr attr = xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X("v"), X("p"), XML_ATTRIBUTE_ENUMERATION,
                                             XML_ATTRIBUTE_FIXED, X("x"), values);
  xmlDumpAttributeDecl(buf, attr);
  xmlAttributePtr nota = xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X("n"), nullptr, XML_ATTRIBUTE_NOTATION,
                                             XML_ATTRIBUTE_REQUIRED, nullptr, xmlCreateEnumeration(X("gif")));
  xmlDumpAttributeDecl(buf, nota);
  // The default value contains double quotes, so the dump has to put it between single quotes to
  // stay well formed.
  xmlAttributePtr quoted = xmlAddAttributeDecl(nullptr, d.dtd, X("e"), X("q"), nullptr, XML_ATTRIBUTE_CDATA,
                                               XML_ATTRIBUTE_NONE, X("say \"hi\""), nullptr);
  xmlDumpAttributeDecl(buf, quoted);
  EXPECT_EQ(S(xmlBufferContent(buf)),
            "<!ATTLIST e p:v (x | y) #FIXED \"x\">\n<!ATTLIST e n NOTATION (gif) #REQUIRED>\n"
            "<!ATTLIST e q CDATA 'say \"hi\"'>\n");
  xmlBufferFree(buf);

  // The three entries are p:v, n and q. The table is keyed by attribute name, prefix and element
  // name, in that order, which is why the lookup passes v, p and e.
  xmlAttributeTablePtr attrs = xmlCopyAttributeTable(static_cast<xmlAttributeTablePtr>(d.dtd->attributeTable));
  ASSERT_NE(attrs, nullptr);
  EXPECT_EQ(xmlHashSize(attrs), 3);
  auto *copy = static_cast<xmlAttributePtr>(xmlHashLookup3(attrs, X("v"), X("p"), X("e")));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, attr);
  EXPECT_EQ(S(copy->enumeration->next->name), "y");
  EXPECT_EQ(copy->parent, nullptr);
  xmlFreeAttributeTable(attrs);
  xmlNotationTablePtr notas = xmlCopyNotationTable(static_cast<xmlNotationTablePtr>(d.dtd->notationTable));
  EXPECT_EQ(xmlHashSize(notas), 2);
  xmlFreeNotationTable(notas);
  xmlElementTablePtr elems = xmlCopyElementTable(static_cast<xmlElementTablePtr>(d.dtd->elementTable));
  // No element is declared in this test; the single entry is the placeholder that the attribute
  // lists made for e.
  EXPECT_EQ(xmlHashSize(elems), 1);
  xmlFreeElementTable(elems);
}

TEST(DtdStore, ModelCompilationAndDeterminism) {
  DocWithDtd d;
  declare(d.doc, d.dtd,
          {element("good", XML_ELEMENT_TYPE_ELEMENT, "(a , (b | c)* , d?)"),
           element("bad", XML_ELEMENT_TYPE_ELEMENT, "((a , b) | (a , c))"), element("any", XML_ELEMENT_TYPE_ANY)});
  xmlValidCtxt ctxt{};
  ctxt.valid = 1;
  Reports reports;
  EXPECT_EQ(xmlValidBuildContentModel(&ctxt, xmlGetDtdElementDesc(d.dtd, X("good"))), 1);
  EXPECT_EQ(xmlValidBuildContentModel(&ctxt, xmlGetDtdElementDesc(d.dtd, X("any"))), 1);
  EXPECT_TRUE(reports.all.empty()) << reports.dump();
  // Both branches of the bad model start with a, so on reading an a one cannot tell which to
  // follow without looking ahead. That makes the model non-deterministic.
  EXPECT_EQ(xmlValidBuildContentModel(&ctxt, xmlGetDtdElementDesc(d.dtd, X("bad"))), 0);
  EXPECT_EQ(ctxt.valid, 0);
  ASSERT_EQ(reports.all.size(), 1u);
  EXPECT_EQ(reports.all[0].code, 505);
  EXPECT_EQ(reports.all[0].message, "Content model of bad is not determinist: ((a , b) | (a , c))\n");
  // Asking again answers from the stored model without a second report.
  EXPECT_EQ(xmlValidBuildContentModel(&ctxt, xmlGetDtdElementDesc(d.dtd, X("bad"))), 0);
  EXPECT_EQ(reports.all.size(), 1u);

  const xmlChar *names[10];
  // The count is read as well as written: names are added after those already listed, so it must
  // start at 0. The last argument is the room in the array.
  int len = 0;
  EXPECT_EQ(xmlValidGetPotentialChildren(xmlGetDtdElementDesc(d.dtd, X("good"))->content, names, &len, 10), 4);
  EXPECT_EQ(S(names[0]) + S(names[1]) + S(names[2]) + S(names[3]), "abcd");
  EXPECT_EQ(xmlValidGetPotentialChildren(nullptr, names, &len, 10), -1);
}

TEST(DtdStore, EnumerationsCopyAndFree) {
  xmlEnumerationPtr list = xmlCreateEnumeration(X("a"));
  list->next = xmlCreateEnumeration(X("b"));
  xmlEnumerationPtr copy = xmlCopyEnumeration(list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(S(copy->name) + S(copy->next->name), "ab");
  EXPECT_EQ(copy->next->next, nullptr);
  // Each list is freed by one call on its head, which follows next. The copy has its own nodes and
  // names and needs its own call.
  xmlFreeEnumeration(list);
  xmlFreeEnumeration(copy);
  EXPECT_EQ(xmlGetDtdElementDesc(nullptr, X("a")), nullptr);
  EXPECT_EQ(xmlGetDtdAttrDesc(nullptr, X("a"), X("b")), nullptr);
}

}  // namespace
