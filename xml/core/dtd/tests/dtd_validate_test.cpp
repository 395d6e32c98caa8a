// DTD validation of trees: a table of validity cases with their codes and messages, IDs and references,
// push validation sequences, the mended faults, value syntax and normalisation, and allocation failures.
#include <stdlib.h>

#include <cstring>

#include "dtd_fixture.h"

using namespace dtdtest;

namespace {

constexpr int E = XML_ELEMENT_TYPE_ELEMENT;
constexpr int M = XML_ELEMENT_TYPE_MIXED;
constexpr int EMPTY = XML_ELEMENT_TYPE_EMPTY;
constexpr int ANY = XML_ELEMENT_TYPE_ANY;

// Swallows what a context would send to its error callback. The recorder does not depend on that
// callback, so the reports are still collected while this one is installed.
void quiet(void *, const char *, ...) {}

// The codes are the complete list of reports in the order they come, so an extra or missing report
// fails the case. A message is given only where validation is expected to fail.
struct ValidityCase {
  const char *what;
  std::vector<Decl> decls;
  N root;
  int expected;
  std::vector<int> codes;
  const char *message;  // one report that must be among them, or none
};

std::vector<ValidityCase> validity_cases() {
  // Some cases turn on detail. Blank text between a and b is accepted in element content, while
  // other text is listed as CDATA. A wrong fixed value gives two reports, 500 and 502. In the
  // reference list "a  b" the double space yields no empty name: a is found, and only b is
  // reported.
  return {
      {"element content accepted",
       {element("r", E, "(a , b)"), element("a", EMPTY), element("b", EMPTY)},
       N{"r", {}, {N{"a"}, T("  "), N{"b"}}},
       1,
       {},
       nullptr},
      {"element content refused",
       {element("r", E, "(a , b)"), element("a", EMPTY), element("b", EMPTY), element("c", EMPTY)},
       N{"r", {}, {N{"a"}, N{"c"}}},
       0,
       {504},
       "Element r content does not follow the DTD, expecting (a , b), got (a c)\n"},
      {"text in element content",
       {element("r", E, "(a)"), element("a", EMPTY)},
       N{"r", {}, {T("x"), N{"a"}}},
       0,
       {504},
       "Element r content does not follow the DTD, expecting (a), got (CDATA a)\n"},
      {"EMPTY with content",
       {element("r", EMPTY)},
       N{"r", {}, {T("x")}},
       0,
       {528},
       "Element r was declared EMPTY this one has content\n"},
      {"ANY", {element("r", ANY), element("a", EMPTY)}, N{"r", {}, {N{"a"}, T("t")}}, 1, {}, nullptr},
      {"PCDATA only",
       {element("r", M, "(#PCDATA)"), element("a", EMPTY)},
       N{"r", {}, {T("t"), N{"a"}}},
       0,
       {529},
       "Element r was declared #PCDATA but contains non text nodes\n"},
      {"mixed",
       {element("r", M, "(#PCDATA | a)*"), element("a", EMPTY), element("b", EMPTY)},
       N{"r", {}, {T("t"), N{"a"}, N{"b"}}},
       0,
       {515},
       "Element b is not declared in r list of possible children\n"},
      {"undeclared element", {element("r", ANY)}, N{"r", {}, {N{"z"}}}, 0, {534}, "No declaration for element z\n"},
      {"root name",
       {element("r", ANY), element("b", ANY)},
       N{"b"},
       0,
       {531},
       "root and DTD name do not match 'b' and 'r'\n"},
      {"undeclared attribute",
       {element("r", ANY)},
       N{"r", {{"x", "1"}}},
       0,
       {533},
       "No declaration for attribute x of element r\n"},
      {"required",
       {element("r", ANY), attlist("r", "x", XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_REQUIRED)},
       N{"r"},
       0,
       {518},
       "Element r does not carry attribute x\n"},
      {"fixed",
       {element("r", ANY), attlist("r", "v", XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_FIXED, "x")},
       N{"r", {{"v", "y"}}},
       0,
       {500, 502},
       "Value for attribute v of r must be \"x\"\n"},
      {"enumeration",
       {element("r", ANY), attlist("r", "v", XML_ATTRIBUTE_ENUMERATION, XML_ATTRIBUTE_IMPLIED, "", {"a", "b"})},
       N{"r", {{"v", "c"}}},
       0,
       {502},
       "Value \"c\" for attribute v of r is not among the enumerated set\n"},
      {"NMTOKEN syntax",
       {element("r", ANY), attlist("r", "v", XML_ATTRIBUTE_NMTOKEN, XML_ATTRIBUTE_IMPLIED)},
       N{"r", {{"v", "a b"}}},
       0,
       {502},
       "Syntax of value for attribute v of r is not valid\n"},
      {"duplicate ID",
       {element("r", ANY), element("a", EMPTY), attlist("a", "id", XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED)},
       N{"r", {}, {N{"a", {{"id", "x"}}}, N{"a", {{"id", "x"}}}}},
       0,
       {513},
       "ID x already defined\n"},
      {"IDREF to unknown",
       {element("r", ANY), element("a", EMPTY), attlist("a", "id", XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED),
        attlist("a", "ref", XML_ATTRIBUTE_IDREF, XML_ATTRIBUTE_IMPLIED)},
       N{"r", {}, {N{"a", {{"id", "x"}}}, N{"a", {{"ref", "y"}}}}},
       0,
       {536},
       "IDREF attribute ref references an unknown ID \"y\"\n"},
      {"IDREFS with one unknown",
       {element("r", ANY), element("a", EMPTY), attlist("a", "id", XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED),
        attlist("a", "refs", XML_ATTRIBUTE_IDREFS, XML_ATTRIBUTE_IMPLIED)},
       N{"r", {}, {N{"a", {{"id", "a"}}}, N{"a", {{"refs", "a  b"}}}}},
       0,
       {536},
       "IDREFS attribute refs references an unknown ID \"b\"\n"},
      {"IDREF found",
       {element("r", ANY), element("a", EMPTY), attlist("a", "id", XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED),
        attlist("a", "ref", XML_ATTRIBUTE_IDREF, XML_ATTRIBUTE_IMPLIED)},
       N{"r", {}, {N{"a", {{"ref", "x"}}}, N{"a", {{"id", "x"}}}}},
       1,
       {},
       nullptr},
      {"ENTITY of wrong type",
       {element("r", ANY), attlist("r", "e", XML_ATTRIBUTE_ENTITY, XML_ATTRIBUTE_IMPLIED), parsed("txt")},
       N{"r", {{"e", "txt"}}},
       0,
       {511},
       "ENTITY attribute e reference an entity \"txt\" of wrong type\n"},
      {"ENTITY unknown",
       {element("r", ANY), attlist("r", "e", XML_ATTRIBUTE_ENTITY, XML_ATTRIBUTE_IMPLIED)},
       N{"r", {{"e", "nothing"}}},
       0,
       {535},
       "ENTITY attribute e reference an unknown entity \"nothing\"\n"},
      {"ENTITIES",
       {element("r", ANY), attlist("r", "e", XML_ATTRIBUTE_ENTITIES, XML_ATTRIBUTE_IMPLIED), notation("gif"),
        unparsed("pic", "gif"), parsed("txt")},
       N{"r", {{"e", "pic txt gone"}}},
       0,
       {511, 535},
       "ENTITIES attribute e reference an unknown entity \"gone\"\n"},
      {"unparsed entity with undeclared notation",
       {element("r", ANY), unparsed("pic", "jpeg")},
       N{"r"},
       0,
       {537},
       "NOTATION jpeg is not declared\n"},
      {"NOTATION attribute",
       {element("r", ANY), notation("gif"), notation("png"),
        attlist("r", "n", XML_ATTRIBUTE_NOTATION, XML_ATTRIBUTE_IMPLIED, "", {"gif"})},
       N{"r", {{"n", "png"}}},
       0,
       {527},
       "Value \"png\" for attribute n of r is not among the enumerated notations\n"},
      {"undeclared NOTATION value",
       {element("r", ANY), notation("gif"),
        attlist("r", "n", XML_ATTRIBUTE_NOTATION, XML_ATTRIBUTE_IMPLIED, "", {"gif"})},
       N{"r", {{"n", "bmp"}}},
       0,
       {537, 527, 537},
       "Value \"bmp\" for attribute n of r is not a declared Notation\n"},
      {"NOTATION on EMPTY",
       {element("r", EMPTY), notation("gif"),
        attlist("r", "n", XML_ATTRIBUTE_NOTATION, XML_ATTRIBUTE_IMPLIED, "", {"gif"})},
       N{"r"},
       0,
       {510},
       "NOTATION attribute n declared for EMPTY element r\n"},
      {"non-deterministic model is not valid",
       {element("r", E, "((a , b) | (a , c))"), element("a", EMPTY), element("b", EMPTY), element("c", EMPTY)},
       N{"r", {}, {N{"a"}, N{"b"}}},
       0,
       {505},
       "Content model of r is not determinist: ((a , b) | (a , c))\n"},
  };
}

TEST(DtdValidate, ValidityTable) {
  for (const ValidityCase &c : validity_cases()) {
    // The document type is named r in each case, so the case whose root is b fails on the name
    // alone, although b is declared.
    xmlDocPtr doc = make_doc(c.decls, c.root, "r");
    Reports reports;
    xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
    ctxt->errorCallback = quiet;
    int got = xmlValidateDocument(ctxt, doc);
    // The checks do not stop the test, so one failing row still frees its document and the later
    // rows still run. The row's description is printed to tell them apart.
    EXPECT_EQ(got, c.expected) << c.what << "\n" << reports.dump();
    EXPECT_EQ(reports.codes(), c.codes) << c.what << "\n" << reports.dump();
    if (c.message != nullptr) {
      EXPECT_TRUE(reports.has(c.message)) << c.what << "\n" << reports.dump();
    }
    xmlFreeValidCtxt(ctxt);
    xmlFreeDoc(doc);
  }
}

TEST(DtdValidate, RootNames) {
  struct Case {
    const char *doctype;
    const char *prefix;
    const char *root;
    int expected;
  } cases[] = {{"p:doc", "p", "doc", 1}, {"HTML", nullptr, "html", 1}, {"a", nullptr, "b", 0}, {"a", nullptr, "a", 1}};
  // The document type name may carry a prefix: p:doc matches a root doc whose namespace prefix is
  // p. HTML is accepted for html although the case differs, whereas a and b do not match.
  for (const Case &c : cases) {
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlCreateIntSubset(doc, X(c.doctype), nullptr, nullptr);
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(c.root), nullptr);
    xmlDocSetRootElement(doc, root);
    if (c.prefix != nullptr) xmlSetNs(root, xmlNewNs(root, X("urn:p"), X(c.prefix)));
    Reports reports;
    EXPECT_EQ(xmlValidateRoot(nullptr, doc), c.expected) << c.doctype;
    if (c.expected == 0) {
      EXPECT_EQ(reports.codes(), std::vector<int>{531});
    }
    xmlFreeDoc(doc);
  }
  Reports reports;
  // A document with no root and no DTD fails in both calls. The null context is allowed, and the
  // reports still arrive.
  xmlDocPtr empty = xmlNewDoc(X("1.0"));
  EXPECT_EQ(xmlValidateRoot(nullptr, empty), 0);
  EXPECT_TRUE(reports.has("no root element\n"));
  EXPECT_EQ(xmlValidateDocument(nullptr, empty), 0);
  EXPECT_TRUE(reports.has("no DTD found!\n"));
  xmlFreeDoc(empty);
}

TEST(DtdValidate, ExternalSubsetLoadsOnlyWhenAsked) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlCreateIntSubset(doc, X("r"), nullptr, X("http://example.invalid/never.dtd"));
  declare(doc, doc->internalSubset, {element("r", EMPTY)});
  xmlDocSetRootElement(doc, xmlNewDocNode(doc, nullptr, X("r"), nullptr));
  Reports reports;
  // Without options asking for it nothing is fetched: the internal subset alone is checked.
  EXPECT_EQ(xmlValidateDocument(nullptr, doc), 1) << reports.dump();
  // Asked for, a network identifier is still refused under XML_PARSE_NO_NETWORK.
  doc->parseOptions = XML_PARSE_LOAD_DTD | XML_PARSE_NO_NETWORK;
  EXPECT_EQ(xmlValidateDocument(nullptr, doc), 0);
  EXPECT_TRUE(reports.has("Could not load the external subset \"http://example.invalid/never.dtd\"\n"))
      << reports.dump();
  // The recorder has been open since before the first validation, so a single 517 proves two
  // things: the first run reported nothing, and the second stopped at the failed load without
  // adding reports about content.
  EXPECT_EQ(reports.codes(), std::vector<int>{517});
  xmlFreeDoc(doc);
}

TEST(DtdValidate, StandaloneChecks) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  // The standalone flag claims that no outside declaration affects the document. Both declarations
  // are placed in the external subset, so any effect they have on the content breaks that claim.
  doc->standalone = 1;
  xmlCreateIntSubset(doc, X("r"), nullptr, X("ext.dtd"));
  xmlDtdPtr ext = xmlNewDtd(nullptr, X("r"), nullptr, X("ext.dtd"));
  ext->doc = doc;
  doc->externalSubset = ext;
  declare(
      doc, ext,
      {element("r", E, "(a)*"), element("a", EMPTY), attlist("a", "t", XML_ATTRIBUTE_NMTOKENS, XML_ATTRIBUTE_IMPLIED)});
  // The blank text fits the model (a)*, but only the external declaration says that r has element
  // content and the blanks carry no meaning. That is what the standalone check reports.
  xmlNodePtr root = build(doc, N{"r", {}, {T(" "), N{"a"}}});
  xmlDocSetRootElement(doc, root);
  Reports reports;
  EXPECT_EQ(xmlValidateDocument(nullptr, doc), 0);
  EXPECT_TRUE(reports.has("standalone: r declared in the external subset contains white spaces nodes\n"))
      << reports.dump();
  xmlValidCtxt ctxt{};
  ctxt.valid = 1;
  // The first child of the root is the blank text, so its next sibling is the element a. Blanks at
  // both ends are dropped and inner runs shrink to one space, giving "a b"; since the value
  // changed, the context turns invalid. The caller frees the result.
  xmlChar *norm = xmlValidCtxtNormalizeAttributeValue(&ctxt, doc, root->children->next, X("t"), X("  a   b  "));
  EXPECT_EQ(S(norm), "a b");
  xmlFree(norm);
  EXPECT_EQ(ctxt.valid, 0);
  EXPECT_TRUE(reports.has("standalone: t on a value had to be normalized based on external subset declaration\n"));
  xmlFreeDoc(doc);
}

TEST(DtdValidate, ValueSyntaxAndNormalisation) {
  struct Case {
    int type;
    const char *value;
    int ok;
  } cases[] = {
      {XML_ATTRIBUTE_IDREFS, "a b", 1},        {XML_ATTRIBUTE_IDREFS, "a b ", 0},
      {XML_ATTRIBUTE_IDREFS, " a", 0},         {XML_ATTRIBUTE_NMTOKENS, "\t\ta b  ", 1},
      {XML_ATTRIBUTE_NMTOKEN, "1x", 1},        {XML_ATTRIBUTE_ID, "1x", 0},
      {XML_ATTRIBUTE_ID, "x:y.z-1", 1},        {XML_ATTRIBUTE_ID, "", 0},
      {XML_ATTRIBUTE_CDATA, "any thing", 1},   {XML_ATTRIBUTE_ENTITY, "\xC3\xA9t\xC3\xA9", 1},
      {XML_ATTRIBUTE_ENTITY, "\xC3", 0},       {XML_ATTRIBUTE_ENUMERATION, "a", 1},
      {XML_ATTRIBUTE_NMTOKEN, "a\xCC\x80", 1},
  };
  // Lists of names allow no blank at either end, while lists of tokens do. A token may begin with
  // a digit, an ID may not: 1x passes as NMTOKEN and fails as ID. The lone byte C3 is an
  // incomplete UTF-8 sequence and is refused, while CC 80 is a combining mark that may follow the
  // first letter.
  for (const Case &c : cases) EXPECT_EQ(xmlValidateAttributeValue(c.type, X(c.value)), c.ok) << c.value;
  EXPECT_EQ(xmlValidateNameValue(X("_a")), 1);
  EXPECT_EQ(xmlValidateNamesValue(X("a  b")), 1);
  // A hyphen cannot start a name but is a complete token by itself.
  EXPECT_EQ(xmlValidateNmtokenValue(X("-")), 1);
  EXPECT_EQ(xmlValidateNmtokensValue(X("a b ")), 1);

  xmlDocPtr doc = make_doc({element("r", ANY), attlist("r", "t", XML_ATTRIBUTE_NMTOKENS, XML_ATTRIBUTE_IMPLIED),
                            attlist("r", "c", XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_IMPLIED)},
                           N{"r"});
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlChar *norm = xmlValidNormalizeAttributeValue(doc, root, X("t"), X("  a   b  "));
  EXPECT_EQ(S(norm), "a b");
  xmlFree(norm);
  // A null result means there is nothing to normalise: CDATA values keep their blanks, and an
  // undeclared attribute has no type to go by. Callers must then keep using the original value.
  EXPECT_EQ(xmlValidNormalizeAttributeValue(doc, root, X("c"), X("  a   b  ")), nullptr);
  EXPECT_EQ(xmlValidNormalizeAttributeValue(doc, root, X("unknown"), X(" a")), nullptr);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, AttributeDeclarationChecks) {
  xmlDocPtr doc = make_doc({element("r", ANY)}, N{"r"});
  xmlDtdPtr dtd = doc->internalSubset;
  Reports reports;
  // Storing the declaration succeeds, because adding it does not enforce the rule that an ID may
  // have no default. The separate declaration check below does.
  xmlAttributePtr fixed_id = xmlAddAttributeDecl(nullptr, dtd, X("r"), X("a"), nullptr, XML_ATTRIBUTE_ID,
                                                 XML_ATTRIBUTE_FIXED, X("x"), nullptr);
  EXPECT_EQ(xmlValidateAttributeDecl(nullptr, doc, fixed_id), 0);
  EXPECT_TRUE(reports.has("ID attribute a of r is not valid must be #IMPLIED or #REQUIRED\n")) << reports.dump();
  xmlAttributePtr second = xmlAddAttributeDecl(nullptr, dtd, X("r"), X("b"), nullptr, XML_ATTRIBUTE_ID,
                                               XML_ATTRIBUTE_IMPLIED, nullptr, nullptr);
  // Adding a second ID attribute already gives reports of its own, so the list is cleared to leave
  // just those of the check that follows.
  reports.all.clear();
  EXPECT_EQ(xmlValidateAttributeDecl(nullptr, doc, second), 1);
  EXPECT_TRUE(reports.has("Element r has 2 ID attribute defined in the internal subset : b\n")) << reports.dump();
  xmlEnumerationPtr values = xmlCreateEnumeration(X("p"));
  // The default q passes as a token but is not in the set, which holds only p. That is found when
  // the declaration is checked, not when it is added.
  xmlAttributePtr en = xmlAddAttributeDecl(nullptr, dtd, X("r"), X("e"), nullptr, XML_ATTRIBUTE_ENUMERATION,
                                           XML_ATTRIBUTE_NONE, X("q"), values);
  EXPECT_EQ(xmlValidateAttributeDecl(nullptr, doc, en), 0);
  EXPECT_TRUE(reports.has("Default value \"q\" for attribute e of r is not among the enumerated set\n"));
  xmlFreeDoc(doc);
}

TEST(DtdValidate, ElementDeclarationDuplicates) {
  // The name a appears twice in the mixed model. The declaration can still be stored and looked
  // up; only the declaration check refuses it.
  xmlDocPtr doc = make_doc({element("r", M, "(#PCDATA | a | b | a)*")}, N{"r"});
  Reports reports;
  EXPECT_EQ(xmlValidateElementDecl(nullptr, doc, xmlGetDtdElementDesc(doc->internalSubset, X("r"))), 0);
  EXPECT_TRUE(reports.has("Definition of r has duplicate references of a\n")) << reports.dump();
  xmlFreeDoc(doc);
}

TEST(DtdValidate, IdsInDocumentsWithoutAndWithDtd) {
  xmlDocPtr plain = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(plain, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(plain, root);
  // The xml prefix is predefined, so the search finds its namespace although the document declares
  // none. It is needed to build a true xml:id, which is an ID even without a DTD, while a plain id
  // is not.
  xmlNsPtr xmlns = xmlSearchNs(plain, root, X("xml"));
  xmlAttrPtr xmlid = xmlNewNsProp(root, xmlns, X("id"), X("a"));
  xmlAttrPtr id = xmlNewProp(root, X("id"), X("b"));
  EXPECT_EQ(xmlIsID(plain, root, xmlid), 1);
  EXPECT_EQ(xmlIsID(plain, root, id), 0);
  xmlFreeDoc(plain);

  xmlDocPtr doc = make_doc({element("r", ANY), element("a", ANY), element("img", ANY)}, N{"r"});
  // The type is switched so that the HTML rules decide: a name attribute is an ID on the element
  // a, and also when no element is passed, but not on img.
  doc->type = XML_HTML_DOCUMENT_NODE;
  xmlNodePtr a = xmlNewDocNode(doc, nullptr, X("a"), nullptr);
  xmlNodePtr img = xmlNewDocNode(doc, nullptr, X("img"), nullptr);
  xmlAttrPtr aname = xmlNewProp(a, X("name"), X("n1"));
  xmlAttrPtr iname = xmlNewProp(img, X("name"), X("n2"));
  EXPECT_EQ(xmlIsID(doc, a, aname), 1);
  EXPECT_EQ(xmlIsID(doc, nullptr, aname), 1);
  EXPECT_EQ(xmlIsID(doc, img, iname), 0);
  // The document was built as XML and gets its own type back before being freed. The two elements
  // were never linked into the tree, so they are freed by hand, and before the document they point
  // to.
  doc->type = XML_DOCUMENT_NODE;
  xmlFreeNode(a);
  xmlFreeNode(img);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, IdTableRegistrationAndRemoval) {
  // Both attributes have the value v on purpose, so that they compete for the same entry in the ID
  // table.
  xmlDocPtr doc = make_doc({element("r", ANY)}, N{"r", {{"x", "v"}, {"y", "v"}}});
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlAttrPtr x = root->attributes;
  xmlAttrPtr y = x->next;
  Reports reports;
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  ASSERT_NE(xmlAddID(nullptr, doc, X("v"), x), nullptr);
  EXPECT_EQ(x->attrType, XML_ATTRIBUTE_ID);
  // The second registration of v fails and the first stays. Without a context it fails silently;
  // with one, as below, it is reported as 513.
  EXPECT_EQ(xmlAddID(nullptr, doc, X("v"), y), nullptr);
  EXPECT_TRUE(reports.all.empty());
  ctxt->errorCallback = quiet;
  EXPECT_EQ(xmlAddID(ctxt, doc, X("v"), y), nullptr);
  EXPECT_EQ(reports.codes(), std::vector<int>{513});
  EXPECT_EQ(xmlGetID(doc, X("v")), x);
  // The entry for v belongs to x, so asking to remove y must fail and leave x registered. Matching
  // by value alone would delete the wrong entry.
  EXPECT_EQ(xmlRemoveID(doc, y), -1);
  EXPECT_EQ(xmlGetID(doc, X("v")), x);
  EXPECT_EQ(xmlRemoveID(doc, x), 0);
  EXPECT_EQ(xmlGetID(doc, X("v")), nullptr);
  // Removal also clears the ID type that registration had set on the attribute.
  EXPECT_EQ(x->attrType, 0);
  // Registered by name while push validation has an element open: the lookup answers the document.
  ASSERT_EQ(xmlValidatePushElement(ctxt, doc, root, X("r")), 1);
  ASSERT_NE(xmlAddID(ctxt, doc, X("w"), y), nullptr);
  // While an element is open the entry holds the attribute's name, not a pointer to it. The lookup
  // then returns the document, cast to an attribute pointer, as a sign that the ID exists; it must
  // not be read as an attribute.
  EXPECT_EQ(xmlGetID(doc, X("w")), reinterpret_cast<xmlAttrPtr>(doc));
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, root, X("r")), 1);
  xmlFreeValidCtxt(ctxt);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, ReferenceListsLeaveWithTheirKey) {
  // Two attributes refer to the same value t, so their records share one list under that key, and
  // removing one must not disturb the other.
  xmlDocPtr doc = make_doc({element("r", ANY), attlist("r", "ref", XML_ATTRIBUTE_IDREF, XML_ATTRIBUTE_IMPLIED),
                            attlist("r", "ref2", XML_ATTRIBUTE_IDREF, XML_ATTRIBUTE_IMPLIED)},
                           N{"r", {{"ref", "t"}, {"ref2", "t"}}});
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlAttrPtr ref = root->attributes;
  xmlAttrPtr ref2 = ref->next;
  EXPECT_EQ(xmlIsRef(doc, root, ref), 1);
  ASSERT_NE(xmlAddRef(nullptr, doc, X("t"), ref), nullptr);
  ASSERT_NE(xmlAddRef(nullptr, doc, X("t"), ref2), nullptr);
  EXPECT_EQ(xmlListSize(xmlGetRefs(doc, X("t"))), 2);
  // The record removed is the one of the attribute asked for.
  EXPECT_EQ(xmlRemoveRef(doc, ref2), 0);
  ASSERT_EQ(xmlListSize(xmlGetRefs(doc, X("t"))), 1);
  EXPECT_EQ(static_cast<xmlRefPtr>(xmlLinkGetData(xmlListFront(xmlGetRefs(doc, X("t")))))->attribute, ref);
  EXPECT_EQ(xmlRemoveRef(doc, ref), 0);
  // When the last record goes, the list goes too, so the lookup answers null rather than an empty
  // list.
  EXPECT_EQ(xmlGetRefs(doc, X("t")), nullptr);
  // A later reference with the same value is recorded again.
  ASSERT_NE(xmlAddRef(nullptr, doc, X("t"), ref), nullptr);
  EXPECT_EQ(xmlListSize(xmlGetRefs(doc, X("t"))), 1);
  // A record whose attribute's value changed since is still found and removed.
  xmlNodeSetContent(reinterpret_cast<xmlNodePtr>(ref), X("changed"));
  // The record was filed under t but the attribute now reads "changed", so looking under the
  // current value would miss it. Removal has to find it by the attribute itself.
  EXPECT_EQ(xmlRemoveRef(doc, ref), 0);
  EXPECT_EQ(xmlGetRefs(doc, X("t")), nullptr);
  // With no record left, a further removal answers -1.
  EXPECT_EQ(xmlRemoveRef(doc, ref), -1);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, ReferenceOfARemovedAttributeDoesNotDangle) {
  xmlDocPtr doc = make_doc({element("r", ANY), attlist("r", "ref", XML_ATTRIBUTE_IDREF, XML_ATTRIBUTE_IMPLIED)},
                           N{"r", {{"ref", "gone"}}});
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlAttrPtr ref = root->attributes;
  ASSERT_NE(xmlAddRef(nullptr, doc, X("gone"), ref), nullptr);
  // Recording the reference marks the attribute as an IDREF. The attribute is freed next, and its
  // record has to leave the table at that moment.
  EXPECT_EQ(ref->attrType, XML_ATTRIBUTE_IDREF);
  // Freeing the attribute drops its reference record, so the final check reads no freed memory.
  xmlRemoveProp(ref);
  EXPECT_EQ(xmlGetRefs(doc, X("gone")), nullptr);
  xmlValidCtxt ctxt{};
  // The final check goes through the recorded references and looks for their IDs. With the record
  // gone nothing is left to resolve, so the document passes even though no ID "gone" exists.
  EXPECT_EQ(xmlValidateDocumentFinal(&ctxt, doc), 1);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, NotationUseWithoutContextIsNotBlindlyValid) {
  xmlDocPtr doc = make_doc({element("r", ANY), notation("gif")}, N{"r"});
  Reports reports;
  // A null context silences the report but not the verdict: the declared gif gives 1 and the
  // undeclared png gives 0 with nothing recorded. An empty context is enough to get the report.
  EXPECT_EQ(xmlValidateNotationUse(nullptr, doc, X("gif")), 1);
  EXPECT_EQ(xmlValidateNotationUse(nullptr, doc, X("png")), 0);
  EXPECT_TRUE(reports.all.empty());
  xmlValidCtxt ctxt{};
  EXPECT_EQ(xmlValidateNotationUse(&ctxt, doc, X("png")), 0);
  EXPECT_TRUE(reports.has("NOTATION png is not declared\n"));
  xmlFreeDoc(doc);
}

TEST(DtdValidate, PushValidationSequences) {
  xmlDocPtr doc = make_doc({element("r", E, "(a , b)"), element("a", EMPTY), element("b", M, "(#PCDATA)"),
                            element("m", M, "(#PCDATA | a)*")},
                           N{"r"});
  xmlNodePtr r = xmlDocGetRootElement(doc);
  // The push calls are told what opens and closes, so these elements can stay outside the tree.
  // They are therefore freed by hand at the end.
  xmlNodePtr a = xmlNewDocNode(doc, nullptr, X("a"), nullptr);
  xmlNodePtr b = xmlNewDocNode(doc, nullptr, X("b"), nullptr);
  xmlNodePtr m = xmlNewDocNode(doc, nullptr, X("m"), nullptr);
  Reports reports;
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();

  // Too few children.
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, r, X("r")), 1);
  // Blank text is no fault in element content, while the x pushed later is.
  EXPECT_EQ(xmlValidatePushCData(ctxt, X("  "), 2), 1);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, a, X("a")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, a, X("a")), 1);
  EXPECT_EQ(xmlValidatePushCData(ctxt, X("x"), 1), 0);
  // Only a has been seen, so r still waits for b when it closes.
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, r, X("r")), 0);
  EXPECT_TRUE(reports.has("Element r content does not follow the DTD, Text not allowed\n")) << reports.dump();
  EXPECT_TRUE(reports.has("Element r content does not follow the DTD, Expecting more child\n"));
  // A failed pop also removes its state, so the same context can be used for the next sequence.
  EXPECT_EQ(ctxt->stateCount, 0);

  // A misplaced child, and the end after it still counts as invalid.
  reports.all.clear();
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, r, X("r")), 1);
  // The model wants a first. The push answers 0 but still opens b, so the matching pop is needed;
  // it answers 1 because b itself is in order.
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, b, X("b")), 0);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, b, X("b")), 1);
  // The earlier fault is remembered for r: closing it answers 0 again, without a second report.
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, r, X("r")), 0);
  EXPECT_EQ(reports.codes(), std::vector<int>{504});
  EXPECT_TRUE(reports.has("Element r content does not follow the DTD, Misplaced b\n"));

  // A complete sequence, EMPTY and mixed parents.
  reports.all.clear();
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, r, X("r")), 1);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, a, X("a")), 1);
  // The element a is declared EMPTY, so the text and the child b each give a 528. They are faults
  // of a and do not advance the model of r.
  EXPECT_EQ(xmlValidatePushCData(ctxt, X("t"), 1), 0);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, b, X("b")), 0);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, b, X("b")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, a, X("a")), 1);
  // This b is accepted as the second child of r, because the earlier one was pushed inside a.
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, b, X("b")), 1);
  EXPECT_EQ(xmlValidatePushCData(ctxt, X("text"), 4), 1);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, m, X("m")), 0);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, a, X("a")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, a, X("a")), 1);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, b, X("b")), 0);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, b, X("b")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, m, X("m")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, b, X("b")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, r, X("r")), 1);
  // The codes in order: text in a, b in a, m inside the text-only b, and b inside m, whose list
  // names just a.
  std::vector<int> expected = {528, 528, 529, 515};
  EXPECT_EQ(reports.codes(), expected) << reports.dump();
  EXPECT_TRUE(reports.has("Element m is not declared in b list of possible children\n") ||
              reports.has("Element b was declared #PCDATA but contains non text nodes\n"));
  EXPECT_TRUE(reports.has("Element b is not declared in m list of possible children\n"));
  // Nothing is open any more, and a pop on an empty stack answers 1.
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, r, X("r")), 1);

  // Many open elements grow the state stack.
  for (int i = 0; i < 100; i++) xmlValidatePushElement(ctxt, doc, a, X("a"));
  EXPECT_EQ(ctxt->stateCount, 100);
  xmlFreeValidCtxt(ctxt);
  xmlFreeNode(a);
  xmlFreeNode(b);
  xmlFreeNode(m);
  xmlFreeDoc(doc);
}

// A choice of more names than an automaton is built for is checked child by child, in whole trees and
// while pushing: nothing is compiled, and only the document's own faults are reported.
TEST(DtdValidate, LargeChoicesAreCheckedWithoutAnAutomaton) {
  // Builds n0 | n1 | ... | n4999, the separator going before each name but the first.
  std::string names;
  for (int i = 0; i < 5000; i++) names += (i == 0 ? "n" : " | n") + std::to_string(i);
  const std::vector<Decl> decls = {element("r", E, "(" + names + ")*"), element("one", E, "(" + names + ")"),
                                   element("n7", EMPTY), element("n4999", EMPTY), element("x", EMPTY)};
  // The same choice is used repeated in r and once in one. So r may be empty, while one needs
  // exactly one child and fails with none or two. The element x is declared but not in the choice,
  // which makes its place in r the only fault.
  struct Case {
    N root;
    int valid;
  } const cases[] = {
      {N{"r", {}, {N{"n7"}, T("  "), N{"n4999"}, N{"n7"}}}, 1},
      {N{"r"}, 1},
      {N{"r", {}, {N{"n7"}, N{"x"}}}, 0},
      {N{"r", {}, {N{"n7"}, T("text")}}, 0},
      {N{"one", {}, {N{"n4999"}}}, 1},
      {N{"one"}, 0},
      {N{"one", {}, {N{"n7"}, N{"n7"}}}, 0},
  };
  for (const Case &c : cases) {
    Reports reports;
    xmlDocPtr doc = make_doc(decls, c.root);
    xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
    EXPECT_EQ(xmlValidateDocument(ctxt, doc), c.valid) << c.root.name << " " << reports.dump();
    // An invalid tree gives exactly one report, with the content code 504, so nothing is said
    // about the size of the model.
    EXPECT_EQ(reports.all.size(), c.valid ? 0u : 1u) << reports.dump();
    if (!c.valid && !reports.all.empty()) {
      EXPECT_EQ(reports.all[0].code, 504);
    }
    xmlFreeValidCtxt(ctxt);
    xmlFreeDoc(doc);
  }

  xmlDocPtr doc = make_doc(decls, N{"r"});
  xmlNodePtr r = xmlDocGetRootElement(doc);
  xmlNodePtr one = xmlNewDocNode(doc, nullptr, X("one"), nullptr);
  xmlNodePtr n7 = xmlNewDocNode(doc, nullptr, X("n7"), nullptr);
  xmlNodePtr x = xmlNewDocNode(doc, nullptr, X("x"), nullptr);
  Reports reports;
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, r, X("r")), 1);
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, n7, X("n7")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, n7, X("n7")), 1);
  // The stray x is reported when it is pushed. Its own pop is fine, and closing r answers 0
  // without repeating the report.
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, x, X("x")), 0);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, x, X("x")), 1);
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, r, X("r")), 0);
  EXPECT_TRUE(reports.has("Element r content does not follow the DTD, Misplaced x\n")) << reports.dump();
  EXPECT_EQ(xmlValidatePushElement(ctxt, doc, one, X("one")), 1);
  // No child was seen in one, which needs a single name, so the fault shows when the element
  // closes. Together with the misplaced x that makes two reports.
  EXPECT_EQ(xmlValidatePopElement(ctxt, doc, one, X("one")), 0);
  EXPECT_TRUE(reports.has("Element one content does not follow the DTD, Expecting more child\n"));
  EXPECT_EQ(reports.all.size(), 2u) << reports.dump();
  xmlFreeValidCtxt(ctxt);
  xmlFreeNode(one);
  xmlFreeNode(n7);
  xmlFreeNode(x);
  xmlFreeDoc(doc);

  // A choice as large whose members are groups is refused once per check, without trying to compile it.
  std::string groups;
  // Builds (n0 , x) | (n1 , x) | ..., so the members are sequences and a child by child comparison
  // with a list of names no longer works.
  for (int i = 0; i < 5000; i++) groups += (i == 0 ? "(n" : " | (n") + std::to_string(i) + " , x)";
  doc = make_doc({element("g", E, "(" + groups + ")"), element("n7", EMPTY), element("x", EMPTY)},
                 N{"g", {}, {N{"n7"}, N{"x"}}});
  reports.all.clear();
  ctxt = xmlNewValidCtxt();
  // The children n7 and x do fit the model, but as it cannot be compiled the document still counts
  // as invalid.
  EXPECT_EQ(xmlValidateDocument(ctxt, doc), 0);
  EXPECT_EQ(reports.all.size(), 1u) << reports.dump();
  EXPECT_TRUE(reports.has("Failed to build content model regexp for g\n")) << reports.dump();
  xmlFreeValidCtxt(ctxt);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, WholeDocumentChecksContentEvenWithOpenPushStates) {
  xmlDocPtr doc = make_doc({element("r", EMPTY)}, N{"r", {}, {T("x")}});
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  Reports reports;
  // The element is opened and deliberately left open, so the context holds a push state when the
  // whole document is checked. That state must not make the tree check skip the content of r.
  xmlValidatePushElement(ctxt, doc, xmlDocGetRootElement(doc), X("r"));
  EXPECT_EQ(xmlValidateDocument(ctxt, doc), 0);
  EXPECT_TRUE(reports.has("Element r was declared EMPTY this one has content\n")) << reports.dump();
  xmlFreeValidCtxt(ctxt);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, ValidElementsBetweenSiblings) {
  xmlDocPtr doc = make_doc({element("r", E, "(a | b)*"), element("a", EMPTY), element("b", EMPTY)},
                           N{"r", {}, {N{"a"}, N{"b"}}});
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const xmlChar *names[10];
  // Asks which elements could stand between a and b. The model (a | b)* allows either, so both
  // names come back.
  int n = xmlValidGetValidElements(root->children, root->children->next, names, 10);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(S(names[0]) + S(names[1]), "ab");
  // The question must leave the tree as it was: b directly follows a again and is still the last
  // child.
  EXPECT_EQ(root->children->next, root->last);
  EXPECT_EQ(xmlValidGetValidElements(nullptr, nullptr, names, 10), -1);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, EntityReferencesInContentAreEntered) {
  xmlDocPtr doc = make_doc({element("r", E, "(a , b)"), element("a", EMPTY), element("b", EMPTY)}, N{"r"});
  xmlEntityPtr ent = xmlAddDocEntity(doc, X("ab"), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, X("<a/><b/>"));
  ASSERT_NE(ent, nullptr);
  xmlNodePtr a = xmlNewDocNode(doc, nullptr, X("a"), nullptr);
  xmlNodePtr b = xmlNewDocNode(doc, nullptr, X("b"), nullptr);
  // The entity's replacement nodes are attached by hand, in the place where parsing would put
  // them. Setting ownsChildren makes the entity responsible for freeing them.
  xmlAddChild(reinterpret_cast<xmlNodePtr>(ent), a);
  xmlAddChild(reinterpret_cast<xmlNodePtr>(ent), b);
  ent->ownsChildren = 1;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // The root holds only this reference and no element of its own, so (a , b) can match only if
  // validation steps into the entity's children.
  xmlAddChild(root, xmlNewReference(doc, X("&ab;")));
  Reports reports;
  xmlValidCtxt ctxt{};
  EXPECT_EQ(xmlValidateOneElement(&ctxt, doc, root), 1) << reports.dump();
  // Entering a reference needs a stack to find the way back. It must be gone afterwards, as this
  // context is a local variable and no free call follows for it.
  EXPECT_EQ(ctxt.nodeStack, nullptr);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, DeepTreesAndSeparateDtds) {
  // A nesting far deeper than any stack would allow recursion for.
  xmlDocPtr doc = make_doc({element("r", ANY)}, N{"r"});
  xmlNodePtr cur = xmlDocGetRootElement(doc);
  // Each new element becomes the parent of the next, which gives a single line of 100000 nested
  // elements below the root.
  for (int i = 0; i < 100000; i++) cur = xmlNewChild(cur, nullptr, X("r"), nullptr);
  Reports reports;
  EXPECT_EQ(xmlValidateDocument(nullptr, doc), 1) << reports.dump();

  // Against a separate DTD, with both subsets restored afterwards.
  xmlDtdPtr other = xmlNewDtd(nullptr, X("r"), nullptr, nullptr);
  other->doc = doc;
  declare(doc, other, {element("r", EMPTY)});
  xmlDtdPtr internal = doc->internalSubset;
  // In the separate DTD r is EMPTY, so the same tree that was just valid now fails. The DTD is put
  // in place of the document's own for the check alone.
  EXPECT_EQ(xmlValidateDtd(nullptr, doc, other), 0);
  EXPECT_TRUE(reports.has("Element r was declared EMPTY this one has content\n"));
  EXPECT_EQ(doc->internalSubset, internal);
  EXPECT_EQ(doc->externalSubset, nullptr);
  // The DTD was never handed to the document, so the test frees it.
  xmlFreeDtd(other);
  xmlFreeDoc(doc);
}

TEST(DtdValidate, ReportsOfAnEmbeddedContextCarryTheParserContext) {
  xmlDocPtr doc = make_doc({element("r", ANY)}, N{"r"});
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  ASSERT_NE(parser, nullptr);
  Reports reports;
  // This context is the one embedded in the parser context, so the parser can be found from it and
  // is named in the error record.
  EXPECT_EQ(xmlValidateNotationUse(&parser->validCtxt, doc, X("png")), 0);
  ASSERT_NE(xmlGetLastError(), nullptr);
  EXPECT_EQ(xmlGetLastError()->ctxt, parser);
  EXPECT_EQ(xmlGetLastError()->domain, XML_FROM_VALID);
  xmlValidCtxt free_standing{};
  // A context of its own that merely points to the parser and carries the marker is not embedded
  // in one. The report must then name no parser, since working out an address from it would give a
  // wrong pointer.
  free_standing.userData = parser;
  free_standing.parserMarker = XML_CTXT_FINISH_DTD_0;
  EXPECT_EQ(xmlValidateNotationUse(&free_standing, doc, X("png")), 0);
  EXPECT_EQ(xmlGetLastError()->ctxt, nullptr);
  xmlFreeParserCtxt(parser);
  xmlFreeDoc(doc);
}

// Allocation failures at every step of a validation workload: reported, never a crash or a leak.
long countdown = -1;
// The counter is shared by the three hooks. A negative value means no limit; a positive one is the
// number of allocations still granted. With 3, three calls succeed and each one after them fails
// until the counter is set again.
void *failing_malloc(size_t n) {
  if (countdown == 0) return nullptr;
  if (countdown > 0) countdown--;
  return malloc(n);
}
// A refused call returns null without touching the old block, as realloc itself does, so the
// caller still has to free that block.
void *failing_realloc(void *p, size_t n) {
  if (countdown == 0) return nullptr;
  if (countdown > 0) countdown--;
  return realloc(p, n);
}
char *failing_strdup(const char *s) {
  if (countdown == 0) return nullptr;
  if (countdown > 0) countdown--;
  return strdup(s);
}

// The document has something for most paths: an ID i, a reference list whose j is unknown, and a
// token list with extra blanks to normalise.
xmlDocPtr workload_doc() {
  return make_doc({element("r", E, "(a , b*)"), element("a", EMPTY), element("b", M, "(#PCDATA | a)*"),
                   attlist("a", "id", XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED),
                   attlist("b", "ref", XML_ATTRIBUTE_IDREFS, XML_ATTRIBUTE_IMPLIED),
                   attlist("b", "t", XML_ATTRIBUTE_NMTOKENS, XML_ATTRIBUTE_REQUIRED)},
                  N{"r", {}, {N{"a", {{"id", "i"}}}, N{"b", {{"ref", "i j"}, {"t", " x  y "}}, {T("t")}}}});
}

// Everything after building the document: validation, push validation, copies, dumps, declarations.
void workload(xmlDocPtr doc) {
  // The context may itself be null when the first allocations fail. The result is still passed on
  // to the calls that take a null context; just the push calls are kept behind the check.
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  xmlValidateDocument(ctxt, doc);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (ctxt != nullptr) {
    xmlValidatePushElement(ctxt, doc, root, X("r"));
    xmlValidatePushElement(ctxt, doc, root->children, X("a"));
    xmlValidatePopElement(ctxt, doc, root->children, X("a"));
    xmlValidatePopElement(ctxt, doc, root, X("r"));
  }
  // Under failure the result may be null, and so may the table copies below. They go to their free
  // functions unchecked, which therefore have to accept null.
  xmlChar *norm = xmlValidNormalizeAttributeValue(doc, root->last, X("t"), X(" x  y "));
  xmlFree(norm);
  xmlDtdPtr dtd = doc->internalSubset;
  xmlElementTablePtr copy = xmlCopyElementTable(static_cast<xmlElementTablePtr>(dtd->elementTable));
  xmlFreeElementTable(copy);
  xmlAttributeTablePtr acopy = xmlCopyAttributeTable(static_cast<xmlAttributeTablePtr>(dtd->attributeTable));
  xmlFreeAttributeTable(acopy);
  xmlBufferPtr buf = xmlBufferCreate();
  if (buf != nullptr) {
    xmlDumpAttributeTable(buf, static_cast<xmlAttributeTablePtr>(dtd->attributeTable));
    xmlBufferFree(buf);
  }
  xmlElementContentPtr content = xmlNewDocElementContent(doc, X("p:x"), XML_ELEMENT_CONTENT_ELEMENT);
  xmlAddElementDecl(ctxt, dtd, X("q:new"), XML_ELEMENT_TYPE_ELEMENT, content);
  // The tree stays with the caller whether or not the declaration was stored, so it is freed in
  // both cases. The enumeration passed to the attribute declaration is the opposite: it is handed
  // over.
  xmlFreeDocElementContent(doc, content);
  xmlAddAttributeDecl(ctxt, dtd, X("other"), X("v"), X("p"), XML_ATTRIBUTE_ENUMERATION, XML_ATTRIBUTE_NONE, X("a"),
                      xmlCreateEnumeration(X("a")));
  xmlAddNotationDecl(ctxt, dtd, X("n"), X("pub"), X("sys"));
  xmlFreeValidCtxt(ctxt);
}

TEST(DtdValidate, AllocationFailuresAreReportedNotFatal) {
  xmlFreeFunc f;
  xmlMallocFunc m;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlMemGet(&f, &m, &r, &s);
  // The library's one-time set-up is done under the original allocator, so its allocations are
  // neither refused nor counted as steps.
  xmlInitParser();
  Reports reports;
  long step = 0;
  for (;; step++) {
    xmlMemSetup(f, m, r, s);
    // The document is rebuilt for each step with the original hooks, because the workload adds
    // declarations to it and because a failure must hit only the workload.
    xmlDocPtr doc = workload_doc();
    // The workload may free blocks that the original hooks allocated, and the document is later
    // freed with the original function, so both sets must work on the same heap.
    xmlMemSetup(free, failing_malloc, failing_realloc, failing_strdup);
    countdown = step;
    workload(doc);
    // Grants left over mean that no call was refused. If the workload makes 80 allocations, step
    // 80 ends with the counter at 0 and goes round again, and step 81 ends with 1 left and stops.
    // The value must be read before the counter is switched off.
    bool finished = countdown > 0;
    countdown = -1;
    xmlMemSetup(f, m, r, s);
    xmlFreeDoc(doc);
    if (finished) break;  // the workload ran to its end before the failure point
  }
  // Guards against hooks that are never called: the counter would then stay at its start value and
  // the loop would stop at step 1 having tested nothing.
  EXPECT_GT(step, 50);
}

}  // namespace
