// Document type declarations, markup declarations, entity references and expansion, read end to end
// through the tree-building reader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "quorle.h"

namespace {

// The two lists grow together in report order, so codes[i] and messages[i] describe the same error
// as long as both are cleared together. Several tests clear only codes between rounds; a test that
// reads messages by position has to clear both.
struct Errors {
  std::vector<int> codes;
  std::vector<std::string> messages;
  // Looks at every recorded code, not just the first or last, so a test can ask for one error
  // without caring which others came before or after it.
  bool has(int code) const {
    for (int c : codes)
      if (c == code) return true;
    return false;
  }
};

// ctx is the Errors object registered with xmlSetStructuredErrorFunc. A null message is stored as
// an empty string, because building a std::string from a null pointer is undefined and skipping it
// would put the two lists out of step.
void record_error(void *ctx, xmlErrorPtr err) {
  static_cast<Errors *>(ctx)->codes.push_back(err->code);
  static_cast<Errors *>(ctx)->messages.push_back(err->message != nullptr ? err->message : "");
}

// Documents the recording loader serves, by the last part of the name asked for.
std::map<std::string, std::string> served;
// Names in the order they were asked for, including those the loader had nothing to serve for, so
// a test can compare the exact sequence of fetches.
std::vector<std::string> fetched;

// Gives what follows the last slash, so "dir/ext.dtd" becomes "ext.dtd", a name without a slash is
// returned whole, and null becomes an empty string. The keys of served therefore don't depend on
// the directory a name was resolved against.
std::string base_name(const char *url) {
  std::string s = url == nullptr ? "" : url;
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Records the request before looking it up, so a miss is still seen in fetched, and then returns
// null for it. The text is handed over as a C string without a length, so a served document ends
// at its first NUL byte.
xmlParserInputPtr recording_loader(const char *URL, const char *, xmlParserCtxtPtr ctxt) {
  std::string name = base_name(URL);
  fetched.push_back(name);
  auto it = served.find(name);
  if (it == served.end()) return nullptr;
  return xmlNewStringInputStream(ctxt, BAD_CAST it->second.c_str());
}

// Points error reporting and entity loading at this test's own state for as long as it runs. The
// error function holds the address of the errors member, so TearDown must detach it before the
// fixture is destroyed. served and fetched live outside the fixture and are emptied in SetUp, or
// one test would see the documents and requests of the one before.
class DtdParse : public ::testing::Test {
 protected:
  Errors errors;
  xmlExternalEntityLoader saved_loader = nullptr;
  void SetUp() override {
    xmlSetStructuredErrorFunc(&errors, record_error);
    saved_loader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(recording_loader);
    served.clear();
    fetched.clear();
  }
  void TearDown() override {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetExternalEntityLoader(saved_loader);
  }
  // Parses text held in memory under the name mem.xml and hands the tree to the caller, who must
  // free it. A null result means the document was refused; the reasons are then in errors.
  xmlDocPtr read(const std::string &text, int options = 0) {
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), "mem.xml", nullptr, options);
  }
};

// Writes a content model with parentheses around each pair, which makes the shape of the binary
// tree visible: a three-way choice a|b|c, stored as a and a nested pair, comes out as (a|(b|c)). A
// null model, as EMPTY and ANY elements have, gives an empty string.
std::string model(const xmlElementContent *c) {
  if (c == nullptr) return "";
  static const char occ[] = " ?*+";
  std::string s;
  switch (c->kind) {
    case XML_ELEMENT_CONTENT_PCDATA: s = "#PCDATA"; break;
    case XML_ELEMENT_CONTENT_ELEMENT: s = reinterpret_cast<const char *>(c->name); break;
    default: s = "(" + model(c->first) + (c->kind == XML_ELEMENT_CONTENT_SEQ ? "," : "|") + model(c->second) + ")";
  }
  // The table is indexed by the occurrence less one, so it relies on the enumerators running in
  // the order once, optional, any number, one or more. Once adds no mark.
  if (c->occurrence > XML_ELEMENT_CONTENT_ONCE) s += occ[c->occurrence - 1];
  return s;
}

// xmlNodeGetContent returns a string the caller has to free, so it is copied into a std::string
// first. Null content reads as empty text.
std::string text_of(xmlNodePtr n) {
  xmlChar *s = xmlNodeGetContent(n);
  std::string r = s == nullptr ? "" : reinterpret_cast<const char *>(s);
  xmlFree(s);
  return r;
}

TEST_F(DtdParse, InternalSubsetDeclarationsAreStored) {
  xmlDocPtr doc = read(
      "<!DOCTYPE d [\n"
      "<!ELEMENT d (a|b*|c?)*>\n"
      "<!ELEMENT a (x?|y|z)+>\n"
      "<!ELEMENT b (y|z?)+>\n"
      "<!ELEMENT c (#PCDATA|a|b)*>\n"
      "<!ELEMENT x EMPTY>\n"
      "<!ELEMENT y ANY>\n"
      "<!ELEMENT z (x,(y|x),x*)>\n"
      "<!ATTLIST d i ID #IMPLIED r IDREFS \"  p   q  \" e (u|v|u) 'v' f CDATA #FIXED ' a  b '>\n"
      "<!NOTATION n PUBLIC \"pub\">\n"
      "<!ENTITY g \"text\">\n"
      "<!ENTITY % p \"&#37;q;\">\n"
      "<!-- comment --><?pi data?>\n"
      "]><d/>");
  ASSERT_NE(doc, nullptr);
  xmlDtdPtr dtd = doc->internalSubset;
  ASSERT_NE(dtd, nullptr);
  // The expected models are not always what was written. In (a|b*|c?)* the marks on b and c are
  // dropped, as the outer star already allows them to repeat or be absent, and (y|z?)+ becomes
  // (y|z)* because an optional branch lets the group match nothing. The three-way (x?|y|z)+ keeps
  // its marks.
  struct {
    const char *name;
    int type;
    const char *model;
  } const elements[] = {
      {"d", XML_ELEMENT_TYPE_ELEMENT, "(a|(b|c))*"},
      {"a", XML_ELEMENT_TYPE_ELEMENT, "(x?|(y|z))+"},
      {"b", XML_ELEMENT_TYPE_ELEMENT, "(y|z)*"},
      {"c", XML_ELEMENT_TYPE_MIXED, "(#PCDATA|(a|b))*"},
      {"x", XML_ELEMENT_TYPE_EMPTY, ""},
      {"y", XML_ELEMENT_TYPE_ANY, ""},
      {"z", XML_ELEMENT_TYPE_ELEMENT, "(x,((y|x),x*))"},
  };
  for (const auto &e : elements) {
    xmlElementPtr decl = xmlGetDtdElementDesc(dtd, BAD_CAST e.name);
    ASSERT_NE(decl, nullptr) << e.name;
    EXPECT_EQ(decl->elementType, e.type) << e.name;
    EXPECT_EQ(model(decl->content), e.model) << e.name;
  }
  // Defaults of types other than CDATA have their white space trimmed and collapsed, so the IDREFS
  // value "  p   q  " is stored as "p q", while the CDATA default keeps its leading, trailing and
  // double spaces.
  struct {
    const char *name;
    int type;
    int kind;
    const char *value;
  } const attrs[] = {
      {"i", XML_ATTRIBUTE_ID, XML_ATTRIBUTE_IMPLIED, nullptr},
      {"r", XML_ATTRIBUTE_IDREFS, XML_ATTRIBUTE_NONE, "p q"},
      {"e", XML_ATTRIBUTE_ENUMERATION, XML_ATTRIBUTE_NONE, "v"},
      {"f", XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_FIXED, " a  b "},
  };
  for (const auto &a : attrs) {
    xmlAttributePtr decl = xmlGetDtdAttrDesc(dtd, BAD_CAST "d", BAD_CAST a.name);
    ASSERT_NE(decl, nullptr) << a.name;
    EXPECT_EQ(decl->attributeType, a.type) << a.name;
    EXPECT_EQ(decl->defaultKind, a.kind) << a.name;
    if (a.value == nullptr) EXPECT_EQ(decl->defaultValue, nullptr);
    else EXPECT_STREQ(reinterpret_cast<const char *>(decl->defaultValue), a.value) << a.name;
  }
  EXPECT_TRUE(errors.has(541));  // the repeated enumeration token
  xmlNotationPtr n = xmlGetDtdNotationDesc(dtd, BAD_CAST "n");
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(n->publicId), "pub");
  EXPECT_EQ(n->systemId, nullptr);
  xmlEntityPtr g = xmlGetDocEntity(doc, BAD_CAST "g");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(g->content), "text");
  // Character references in an entity's value are expanded when it is declared, but the result is
  // not scanned again. The stored text is therefore %q; itself, and the undeclared q is not looked
  // up because p is never used.
  xmlEntityPtr p = xmlGetParameterEntity(doc, BAD_CAST "p");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(p->content), "%q;");
  xmlFreeDoc(doc);
}

TEST_F(DtdParse, MalformedDeclarationsGiveTheirCodes) {
  // Each document must be refused and report its code somewhere among the errors. Some rows break
  // a rule of the internal subset only: a parameter-entity reference may stand between
  // declarations there, but not inside one or inside an entity value.
  struct {
    const char *doc;
    int code;
  } const cases[] = {
      {"<!DOCTYPE>", 68},
      {"<!DOCTYPE d [<!ELEMENT e (a,b|c)>]><d/>", 66},
      {"<!DOCTYPE d [<!ELEMENT e (#PCDATA|a)>]><d/>", 52},
      {"<!DOCTYPE d [<!ELEMENT e %m;>]><d/>", 21},
      {"<!DOCTYPE d [<!ATTLIST e a IDX #IMPLIED>]><d/>", 65},
      {"<!DOCTYPE d [<!ENTITY % p \"%q;\">]><d/>", 88},
      {"<!DOCTYPE d [<!ENTITY x SYSTEM \"a.xml#frag\">]><d/>", 92},
      {"<!DOCTYPE d [<!ENTITY e \"a&b\">]><d/>", 87},
      {"<!DOCTYPE d [<!ELEMENT d ANY>", 61},
      {"<!DOCTYPE d [%undeclared;]><d/>", 26},
      {"<!DOCTYPE d [<!ENTITY e \"x\" ]><d/>", 37},
      {"<!DOCTYPE d [<!ELEMENT d ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((a)))]><d/>",
       89},
  };
  for (const auto &c : cases) {
    // Without this a code left by an earlier row could satisfy the check of a later one.
    errors.codes.clear();
    xmlDocPtr doc = read(c.doc);
    EXPECT_EQ(doc, nullptr) << c.doc;
    EXPECT_TRUE(errors.has(c.code)) << c.doc;
    xmlFreeDoc(doc);
  }
}

TEST_F(DtdParse, EntityReferencesAreExpandedOrKept) {
  // f expands to e twice, and each e gives a b element holding x&y followed by t. After those come
  // < from the predefined entity, A and B from the character references, and nothing from empty,
  // which makes "x&ytx&yt<AB" with two b elements under the root.
  const std::string text =
      "<!DOCTYPE d [<!ENTITY e \"<b>x&amp;y</b>t\"><!ENTITY f \"&e;&e;\"><!ENTITY empty \"\">]>"
      "<d>&f;&lt;&#65;&#x42;&empty;</d>";
  xmlDocPtr doc = read(text, XML_PARSE_SUBST_ENTITIES);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_EQ(text_of(root), "x&ytx&yt<AB");
  int elements = 0, refs = 0;
  for (xmlNodePtr n = root->children; n != nullptr; n = n->next) {
    elements += n->type == XML_ELEMENT_NODE;
    refs += n->type == XML_ENTITY_REF_NODE;
  }
  EXPECT_EQ(elements, 2);
  EXPECT_EQ(refs, 0);
  xmlFreeDoc(doc);

  // Without substitution the same text keeps a reference node for f as the root's first child, yet
  // its text content is still read through the entity and comes out the same. The codes are not
  // cleared between the two reads, so the last check covers both.
  doc = read(text);
  ASSERT_NE(doc, nullptr);
  root = xmlDocGetRootElement(doc);
  ASSERT_NE(root->children, nullptr);
  EXPECT_EQ(root->children->type, XML_ENTITY_REF_NODE);
  EXPECT_STREQ(reinterpret_cast<const char *>(root->children->name), "f");
  EXPECT_EQ(text_of(root), "x&ytx&yt<AB");
  xmlFreeDoc(doc);
  EXPECT_TRUE(errors.codes.empty());
}

TEST_F(DtdParse, EntityReferencesInAttributeValues) {
  xmlDocPtr doc = read(
      "<!DOCTYPE d [<!ENTITY e \"v w\"><!ENTITY x SYSTEM \"x.xml\"><!ENTITY l \"&#60;\">]>"
      "<d a=\"1&e;2\"/>",
      XML_PARSE_SUBST_ENTITIES);
  ASSERT_NE(doc, nullptr);
  xmlChar *v = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "a");
  EXPECT_STREQ(reinterpret_cast<const char *>(v), "1v w2");
  xmlFree(v);
  xmlFreeDoc(doc);
  // Substitution expands the references inside an entity's text too, white space becoming spaces.
  doc = read("<!DOCTYPE d [<!ENTITY in \"i&#x9;j\"><!ENTITY out \"[&in;&lt;&in;]\">]><d a=\"&out;&out;\"/>",
             XML_PARSE_SUBST_ENTITIES);
  ASSERT_NE(doc, nullptr);
  v = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "a");
  // The tab's character reference is expanded when the entity is declared, so the entity's text
  // holds a real tab, which attribute normalization then turns into a space. One out is "[i j<i
  // j]", and the value refers to it twice. The < is allowed because it comes from &lt;.
  EXPECT_STREQ(reinterpret_cast<const char *>(v), "[i j<i j][i j<i j]");
  xmlFree(v);
  xmlFreeDoc(doc);
  // These are read without options, so the rules hold for references that are kept too. An
  // attribute may not refer to an external entity, nor to one whose text holds a literal <,
  // whether directly or through another entity. The text v&#38;w is stored as v&w, whose bare
  // ampersand is malformed when the entity is used, and the last pair refer to each other.
  struct {
    const char *doc;
    int code;
  } const bad[] = {
      {"<!DOCTYPE d [<!ENTITY x SYSTEM \"x.xml\">]><d a=\"&x;\"/>", 29},
      {"<!DOCTYPE d [<!ENTITY l \"&#60;\">]><d a=\"&l;\"/>", 38},
      {"<!DOCTYPE d [<!ENTITY l \"&#60;\"><!ENTITY m \"&l;\">]><d a=\"&m;\"/>", 38},
      {"<!DOCTYPE d [<!ENTITY e \"v&#38;w\">]><d a=\"&e;\"/>", 23},
      {"<!DOCTYPE d [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><d a=\"&a;\"/>", 89},
  };
  for (const auto &c : bad) {
    errors.codes.clear();
    doc = read(c.doc);
    EXPECT_EQ(doc, nullptr);
    EXPECT_TRUE(errors.has(c.code)) << c.doc;
    xmlFreeDoc(doc);
  }
}

TEST_F(DtdParse, AttributeDefaultsAndValidationWhileParsing) {
  const std::string dtd = "<!DOCTYPE d [<!ELEMENT d (e)*><!ELEMENT e EMPTY><!ATTLIST e k CDATA 'dflt'>]>";
  xmlDocPtr doc = read(dtd + "<d><e/></d>", XML_PARSE_DEFAULT_ATTRS);
  ASSERT_NE(doc, nullptr);
  xmlChar *v = xmlGetProp(xmlDocGetRootElement(doc)->children, BAD_CAST "k");
  EXPECT_STREQ(reinterpret_cast<const char *>(v), "dflt");
  xmlFree(v);
  xmlFreeDoc(doc);

  // One context serves both reads, so the second also shows that valid is set anew for each
  // document. Validity errors are not fatal: the bad document, with text inside an EMPTY element
  // and an undeclared f, still yields a tree, and only valid tells the two apart.
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  const std::string good = dtd + "<d><e/><e/></d>";
  doc = xmlCtxtReadMemory(ctxt, good.data(), static_cast<int>(good.size()), "mem.xml", nullptr, XML_PARSE_VALIDATE);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ctxt->valid, 1);
  xmlFreeDoc(doc);
  const std::string bad = dtd + "<d><e>text</e><f/></d>";
  doc = xmlCtxtReadMemory(ctxt, bad.data(), static_cast<int>(bad.size()), "mem.xml", nullptr, XML_PARSE_VALIDATE);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ctxt->valid, 0);
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
}

// Declares e0 as text_len letters and each later entity as fanout references to the one before, so
// the last expands to text_len times fanout to the power levels - 1. With 10, 10 and 3, e9 stands
// for 3 * 10^9 characters. The result ends in ]>, ready for the root element to be appended.
std::string nested_entities(int levels, int fanout, int text_len) {
  std::string s = "<!DOCTYPE d [<!ENTITY e0 \"" + std::string(static_cast<size_t>(text_len), 'x') + "\">";
  for (int i = 1; i < levels; i++) {
    s += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < fanout; j++) s += "&e" + std::to_string(i - 1) + ";";
    s += "\">";
  }
  return s + "]>";
}

TEST_F(DtdParse, AmplificationIsRefused) {
  std::string many_refs(10000 * 4, ' ');
  many_refs.clear();
  // Ten thousand references to a 20,000-character entity ask for 200 million characters from about
  // 60,000 of input, without any nesting.
  for (int i = 0; i < 10000; i++) many_refs += "&e0;";
  const std::string big = nested_entities(1, 1, 20000);
  // The documents fail in different ways. The ten-level ones grow exponentially and the flat ones
  // by sheer repetition, while the 22-level chains expand to only three characters and are refused
  // for their depth. Both content and attribute values are covered, with references expanded and
  // kept.
  struct {
    std::string doc;
    int options;
  } const cases[] = {
      {nested_entities(10, 10, 3) + "<d>&e9;</d>", XML_PARSE_SUBST_ENTITIES},
      {nested_entities(10, 10, 3) + "<d>&e9;</d>", 0},
      {nested_entities(10, 10, 3) + "<d a='&e9;'/>", XML_PARSE_SUBST_ENTITIES},
      {nested_entities(10, 10, 3) + "<d a='&e9;'/>", 0},
      {nested_entities(22, 1, 3) + "<d>&e21;</d>", XML_PARSE_SUBST_ENTITIES},
      {nested_entities(22, 1, 3) + "<d a='&e21;'/>", 0},
      {big + "<d>" + many_refs + "</d>", XML_PARSE_SUBST_ENTITIES},
      {big + "<d a='" + many_refs + "'/>", XML_PARSE_SUBST_ENTITIES},
      // References kept in an attribute are copies too, made whenever the value is read.
      {big + "<d a='" + many_refs + "'/>", 0},
      {big + "<d>" + many_refs + "</d>", 0},
  };
  for (const auto &c : cases) {
    errors.codes.clear();
    xmlDocPtr doc = read(c.doc, c.options);
    EXPECT_EQ(doc, nullptr) << c.doc.substr(0, 80);
    EXPECT_TRUE(errors.has(89)) << c.doc.substr(0, 80);
    xmlFreeDoc(doc);
  }
}

// 4,000 attributes with defaults declared for e, then n empty e: a few bytes each that the DTD multiplies.
std::string many_defaults(int n) {
  std::string s = "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ATTLIST e";
  for (int i = 0; i < 4000; i++) s += " a" + std::to_string(i) + " CDATA \"v" + std::to_string(i) + "\"";
  s += ">]><r>";
  for (int i = 0; i < n; i++) s += "<e/>";
  return s + "</r>";
}

// Defaulted attributes count against the limit entity expansion has: a document they grow tenfold is
// refused without XML_PARSE_HUGE, whichever way asks for them, with a message that says why, and what the
// refusal costs does not grow with the document.
TEST_F(DtdParse, DefaultedAttributesCountAgainstTheAmplificationLimit) {
  // The final 0 names no option that asks for defaults, and the same refusal is expected of it.
  const int ways[] = {XML_PARSE_DEFAULT_ATTRS, XML_PARSE_VALIDATE, XML_PARSE_DEFAULT_ATTRS | XML_PARSE_SAX1, 0};
  for (int options : ways) {
    for (int n = 100; n <= 800; n *= 2) {
      SCOPED_TRACE("options " + std::to_string(options) + ", " + std::to_string(n) + " elements");
      errors.codes.clear();
      errors.messages.clear();
      std::string text = many_defaults(n);
      // The text is built before this reading, so the difference counts only what parsing asked
      // for.
      uint64_t before = alloc_hook::bytes_requested();
      xmlDocPtr doc = read(text, options);
      uint64_t bytes = alloc_hook::bytes_requested() - before;
      EXPECT_EQ(doc, nullptr);
      xmlFreeDoc(doc);
      ASSERT_TRUE(errors.has(XML_ERR_ENTITY_LOOP));
      const std::string &message = errors.messages.back();
      EXPECT_NE(message.find("XML_PARSE_HUGE"), std::string::npos) << message;
      EXPECT_EQ(message.find("loop"), std::string::npos) << message;
      // The bound is the same for every n, although 800 elements would need 3.2 million defaulted
      // attributes and 100 only 400,000. It fails if the parser builds the defaults first and
      // counts them afterwards.
      EXPECT_LT(bytes, uint64_t{64} << 20);
    }
  }
  // The streaming reader parses through the same path.
  errors.codes.clear();
  std::string text = many_defaults(400);
  xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "mem.xml", nullptr,
                                               XML_PARSE_DEFAULT_ATTRS);
  ASSERT_NE(reader, nullptr);
  int ret;
  // The reader returns 1 for each node, 0 at the normal end and -1 on failure, so the value that
  // stops the loop tells a refusal from a finished document.
  while ((ret = xmlTextReaderRead(reader)) == 1) {
  }
  EXPECT_EQ(ret, -1);
  EXPECT_TRUE(errors.has(XML_ERR_ENTITY_LOOP));
  xmlFreeTextReader(reader);
  // The option lifts the limit: every default is there.
  xmlDocPtr doc = read(many_defaults(30), XML_PARSE_DEFAULT_ATTRS | XML_PARSE_HUGE);
  ASSERT_NE(doc, nullptr);
  // The elements are written without attributes, so everything counted on the last one came from
  // the DTD.
  int count = 0;
  for (xmlAttrPtr a = xmlDocGetRootElement(doc)->last->attributes; a != nullptr; a = a->next) count++;
  EXPECT_EQ(count, 4000);
  xmlFreeDoc(doc);
  // A default value whose references expand past the limit is refused for amplification, not as a loop.
  errors.codes.clear();
  errors.messages.clear();
  // Here e5 stands for 100 * 10^5, or ten million, characters. The default value is refused
  // although the root never writes the attribute.
  std::string dtd = nested_entities(6, 10, 100);
  dtd.resize(dtd.size() - 2);  // reopens the subset
  doc = read(dtd + "<!ATTLIST d a CDATA \"&e5;\">]><d/>");
  EXPECT_EQ(doc, nullptr);
  ASSERT_TRUE(errors.has(XML_ERR_ENTITY_LOOP));
  EXPECT_EQ(errors.messages[0].find("loop"), std::string::npos) << errors.messages[0];
  xmlFreeDoc(doc);
}

// Below the limit a document's defaults cost what they add: doubling the elements doubles the bytes.
TEST_F(DtdParse, DefaultedAttributesBelowTheLimitCostWhatTheyAdd) {
  auto document = [](int n) {
    std::string s = "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ATTLIST e a CDATA 'v' b CDATA 'w'>]><r>";
    for (int i = 0; i < n; i++) s += "<e/>";
    return s + "</r>";
  };
  // Zero marks the first round, which has nothing to be compared with.
  uint64_t previous = 0;
  for (int n = 2000; n <= 16000; n *= 2) {
    std::string text = document(n);
    uint64_t before = alloc_hook::bytes_requested();
    xmlDocPtr doc = read(text, XML_PARSE_DEFAULT_ATTRS);
    uint64_t bytes = alloc_hook::bytes_requested() - before;
    ASSERT_NE(doc, nullptr) << n;
    EXPECT_EQ(xmlDocGetRootElement(doc)->last->attributes->next != nullptr, true);
    xmlFreeDoc(doc);
    if (previous != 0) {
      // Proportional cost gives a ratio near 2 and quadratic cost one near 4. The band leaves room
      // for the part that does not depend on the number of elements.
      EXPECT_GT(static_cast<double>(bytes) / static_cast<double>(previous), 1.6) << n;
      EXPECT_LT(static_cast<double>(bytes) / static_cast<double>(previous), 2.5) << n;
    }
    previous = bytes;
  }
}

TEST_F(DtdParse, BenignNestingIsAccepted) {
  // Each document stays well below the limits: a chain of 15 levels, three references of 10 * 5^3
  // = 1,250 characters each, and 1,000 characters used once in an attribute and once in content.
  const std::string docs[] = {
      nested_entities(15, 1, 3) + "<d>&e14;&e14;</d>",
      nested_entities(4, 5, 10) + "<d>&e3;&e3;&e3;</d>",
      nested_entities(3, 10, 10) + "<d a='&e2;'>&e2;</d>",
  };
  for (const auto &d : docs) {
    errors.codes.clear();
    xmlDocPtr doc = read(d, XML_PARSE_SUBST_ENTITIES);
    EXPECT_NE(doc, nullptr) << d;
    EXPECT_TRUE(errors.codes.empty()) << d;
    xmlFreeDoc(doc);
  }
  // XML_PARSE_HUGE raises the depth limit but does not remove it: a chain of 600 entities is still
  // refused, while the one of 400 below is read.
  xmlDocPtr doc = read(nested_entities(600, 1, 3) + "<d>&e599;</d>", XML_PARSE_SUBST_ENTITIES | XML_PARSE_HUGE);
  EXPECT_EQ(doc, nullptr);
  xmlFreeDoc(doc);
  doc = read(nested_entities(400, 1, 3) + "<d>&e399;</d>", XML_PARSE_SUBST_ENTITIES | XML_PARSE_HUGE);
  EXPECT_NE(doc, nullptr);
  xmlFreeDoc(doc);
}

TEST_F(DtdParse, ParameterEntityLoopsAreReported) {
  // &#37; is a percent sign, so the declarations store references to a and b without following
  // them. The loop begins only when %a; is used between declarations.
  const char *const docs[] = {
      "<!DOCTYPE d [<!ENTITY % a \"&#37;a;\"> %a;]><d/>",
      "<!DOCTYPE d [<!ENTITY % a \"&#37;b;\"><!ENTITY % b \"&#37;a;\"> %a;]><d/>",
  };
  for (const char *d : docs) {
    errors.codes.clear();
    xmlDocPtr doc = read(d);
    EXPECT_EQ(doc, nullptr) << d;
    EXPECT_TRUE(errors.has(89)) << d;
    xmlFreeDoc(doc);
  }
  // The same loop placed in the external subset, which is read only because XML_PARSE_LOAD_DTD is
  // given.
  served["loop.dtd"] = "<!ENTITY % a '&#37;b;'><!ENTITY % b '&#37;a;'> %a;";
  errors.codes.clear();
  xmlDocPtr doc = read("<!DOCTYPE d SYSTEM \"loop.dtd\"><d/>", XML_PARSE_LOAD_DTD);
  EXPECT_EQ(doc, nullptr);
  EXPECT_TRUE(errors.has(89));
  xmlFreeDoc(doc);
}

TEST_F(DtdParse, ParameterEntitiesBetweenDeclarations) {
  xmlDocPtr doc = read("<!DOCTYPE d [<!ENTITY % decl \"<!ELEMENT d ANY>\"> %decl; ]><d/>");
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(xmlGetDtdElementDesc(doc->internalSubset, BAD_CAST "d"), nullptr);
  xmlFreeDoc(doc);
}

// In the external subset a parameter-entity reference stands for its text with a space on either side,
// wherever it appears between the tokens of a declaration.
TEST_F(DtdParse, ParameterEntitiesInsideExternalDeclarations) {
  // All four declare k on d with the default v. The second and fourth have no white space around
  // the reference and parse only because of the added spaces. In the third, e3 is built from two
  // references inside an entity value, which join without spaces, so its text is exactly d.
  const char *const dtds[] = {
      "<!ENTITY % e 'd'><!ELEMENT d EMPTY><!ATTLIST %e; k CDATA 'v'>",
      "<!ENTITY % e 'd'><!ELEMENT d EMPTY><!ATTLIST%e;k CDATA 'v'>",
      "<!ENTITY % e1 'd'><!ENTITY % e2 ''><!ENTITY % e3 '%e1;%e2;'><!ELEMENT d EMPTY><!ATTLIST %e3; k CDATA 'v'>",
      "<!ENTITY % t 'CDATA'><!ELEMENT d EMPTY><!ATTLIST d k%t;'v'>",
  };
  for (const char *dtd : dtds) {
    served["pe.dtd"] = dtd;
    errors.codes.clear();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    ASSERT_NE(ctxt, nullptr);
    const std::string text = "<!DOCTYPE d SYSTEM 'pe.dtd'><d/>";
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "mem.xml", nullptr,
                                      XML_PARSE_VALIDATE | XML_PARSE_DEFAULT_ATTRS);
    ASSERT_NE(doc, nullptr) << dtd;
    EXPECT_EQ(ctxt->valid, 1) << dtd;
    EXPECT_TRUE(errors.codes.empty()) << dtd;
    xmlChar *v = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "k");
    EXPECT_STREQ(reinterpret_cast<const char *>(v), "v") << dtd;
    xmlFree(v);
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
  }
}

// A model that is not deterministic cannot check the content: the document is not valid, and the
// validator does not backtrack through it.
TEST_F(DtdParse, NonDeterministicModelLeavesTheDocumentInvalid) {
  // Each a could match either branch of its pair and any of the three groups, and the required b
  // never comes. A matcher that tried the alternatives in turn would go through a number of paths
  // exponential in the 40 elements before failing.
  std::string text = "<!DOCTYPE r [<!ELEMENT r ((a|a)*,(a|a)*,(a|a)*,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r>";
  for (int i = 0; i < 40; i++) text += "<a/>";
  text += "</r>";
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "mem.xml", nullptr,
                                    XML_PARSE_VALIDATE);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ctxt->valid, 0);
  EXPECT_TRUE(errors.has(505));
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
}

TEST_F(DtdParse, FetchesHappenOnlyWhenAsked) {
  // The ]]> after the nested INCLUDE closes only that inner section, so the declaration of ignored
  // still lies within the IGNORE section. g is declared in pe.ent, which makes its declaration
  // reachable only through two earlier fetches.
  served["ext.dtd"] =
      "<!ENTITY % pe SYSTEM 'pe.ent'>%pe;"
      "<![IGNORE[ <![INCLUDE[ ]]> <!ELEMENT ignored ANY> ]]>"
      "<![ INCLUDE [<!ELEMENT d ANY><!ATTLIST d k CDATA 'fromext'>]]>";
  served["pe.ent"] = "<!ENTITY g SYSTEM 'g.ent'>";
  served["g.ent"] = "<x>general</x>";
  const std::string text = "<!DOCTYPE d SYSTEM \"ext.dtd\"><d>&g;</d>";
  // Substitution alone fetches nothing, since without the external subset g has no known
  // declaration. Loading the DTD alone stops before g.ent because the reference is kept.
  // Validation needs the content of g as well, so it fetches all three. Where g stays undeclared
  // the document is still read, as the unread subset might have declared it.
  struct {
    int options;
    std::vector<std::string> fetches;
  } const cases[] = {
      {0, {}},
      {XML_PARSE_NO_NETWORK, {}},
      {XML_PARSE_LOAD_DTD, {"ext.dtd", "pe.ent"}},
      {XML_PARSE_DEFAULT_ATTRS, {"ext.dtd", "pe.ent"}},
      {XML_PARSE_SUBST_ENTITIES, {}},
      {XML_PARSE_LOAD_DTD | XML_PARSE_SUBST_ENTITIES, {"ext.dtd", "pe.ent", "g.ent"}},
      {XML_PARSE_VALIDATE, {"ext.dtd", "pe.ent", "g.ent"}},
  };
  for (const auto &c : cases) {
    fetched.clear();
    xmlDocPtr doc = read(text, c.options);
    ASSERT_NE(doc, nullptr) << c.options;
    EXPECT_EQ(fetched, c.fetches) << c.options;
    if (c.options & (XML_PARSE_LOAD_DTD | XML_PARSE_VALIDATE)) {
      ASSERT_NE(doc->externalSubset, nullptr);
      EXPECT_EQ(xmlGetDtdElementDesc(doc->externalSubset, BAD_CAST "ignored"), nullptr);
      EXPECT_NE(xmlGetDtdElementDesc(doc->externalSubset, BAD_CAST "d"), nullptr);
    }
    if (c.options == (XML_PARSE_LOAD_DTD | XML_PARSE_SUBST_ENTITIES)) {
      EXPECT_EQ(text_of(xmlDocGetRootElement(doc)), "general");
    }
    xmlFreeDoc(doc);
  }
}

TEST_F(DtdParse, UnclosedIgnoreSectionIsFatal) {
  // The section reaches the end of the file without its ]]>. An error in the external subset
  // refuses the whole document, but only when an option has it loaded.
  served["open.dtd"] = "<![IGNORE[ <!ELEMENT d ANY>";
  xmlDocPtr doc = read("<!DOCTYPE d SYSTEM \"open.dtd\"><d/>", XML_PARSE_LOAD_DTD);
  EXPECT_EQ(doc, nullptr);
  EXPECT_TRUE(errors.has(59));
  xmlFreeDoc(doc);
}

// Callbacks stay silent once a fatal error disabled them, the reference callback included.
TEST_F(DtdParse, NoReferenceCallbackWhileCallbacksAreDisabled) {
  struct Seen {
    int references = 0;
  } seen;
  xmlSAXHandler h{};
  xmlSAXVersion(&h, 2);
  // A lambda without captures is needed to convert to a C callback, so the counter is reached
  // through the context's privateData. The cast of ctx holds because userData is set to the
  // context itself below.
  h.reference = [](void *ctx, const xmlChar *) {
    xmlParserCtxtPtr c = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<Seen *>(c->privateData)->references++;
  };
  h.serror = nullptr;
  // The first two references are reported; the mismatched </b> is then fatal and silences the two
  // after it, which leaves 2. The unread external subset matters: without it, &undeclared; would
  // itself be a fatal error and end the callbacks too early.
  const std::string text = "<!DOCTYPE d SYSTEM 'x.dtd' [<!ENTITY e 'x'>]><d>&e;&undeclared;<a></b>&e;&undeclared;</d>";
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  ASSERT_NE(ctxt, nullptr);
  // The context's own handler is released before its pointer is replaced with h, which lives on
  // the stack. The pointer is cleared again before the context is freed, so that h is never passed
  // to the allocator.
  xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = &h;
  ctxt->userData = ctxt;
  ctxt->privateData = &seen;
  xmlParseDocument(ctxt);
  EXPECT_EQ(seen.references, 2);
  xmlFreeDoc(ctxt->document);
  ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
}

TEST_F(DtdParse, DtdParsedAlone) {
  served["alone.dtd"] = "<!ELEMENT a (b)*><!ELEMENT b EMPTY><!ENTITY e 'x'>";
  xmlDtdPtr dtd = xmlParseDTD(nullptr, BAD_CAST "alone.dtd");
  ASSERT_NE(dtd, nullptr);
  // A DTD parsed on its own belongs to no document, and neither may its declarations, since
  // nothing would keep such a pointer valid.
  EXPECT_EQ(dtd->doc, nullptr);
  EXPECT_NE(xmlGetDtdElementDesc(dtd, BAD_CAST "a"), nullptr);
  for (xmlNodePtr n = dtd->children; n != nullptr; n = n->next) EXPECT_EQ(n->doc, nullptr);
  xmlFreeDtd(dtd);
  served["broken.dtd"] = "<!ELEMENT a (b>";
  EXPECT_EQ(xmlParseDTD(nullptr, BAD_CAST "broken.dtd"), nullptr);
}

}  // namespace

namespace {

// Markup split across entities: fatal where the declaration's own rule makes it so, a validity error
// for conditional sections and attribute lists.
TEST_F(DtdParse, SplitMarkupIsReportedByItsOwnRule) {
  // All four rows report code 90, because a construct opened in one entity is closed in another.
  // An element or entity declaration split this way refuses the document; a conditional section or
  // attribute list leaves a tree that is marked invalid.
  struct {
    const char *dtd;
    bool well_formed;
  } const cases[] = {
      {"<!ENTITY % open '<!ELEMENT d ANY'> %open; >", false},
      {"<!ENTITY % open \"<!ENTITY x 'y'\"> %open; > <!ELEMENT d ANY>", false},
      {"<!ENTITY % s '<![INCLUDE['> %s; <!ELEMENT d ANY> ]]>", true},
      {"<!ELEMENT d ANY><!ENTITY % a \"<!ATTLIST d k CDATA #IMPLIED\"> %a; >", true},
  };
  for (const auto &c : cases) {
    served["split.dtd"] = c.dtd;
    errors.codes.clear();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    ASSERT_NE(ctxt, nullptr);
    const std::string text = "<!DOCTYPE d SYSTEM 'split.dtd'><d/>";
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "mem.xml", nullptr,
                                      XML_PARSE_VALIDATE);
    EXPECT_EQ(doc != nullptr, c.well_formed) << c.dtd;
    EXPECT_TRUE(errors.has(90)) << c.dtd;
    if (doc != nullptr) {
      EXPECT_EQ(ctxt->valid, 0) << c.dtd;
    }
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
  }
}

}  // namespace

namespace {

// Runs without the fixture, so the files are real ones, written to the build directory and removed
// after each case. An external parsed entity may have several top-level nodes and start with a
// text declaration, but an end tag with no start tag of its own is refused.
TEST(DtdEntityFile, ExternalParsedEntityAsDocument) {
  const std::string dir = std::string(TEST_BINARY_DIR) + "/";
  struct {
    const char *name;
    const char *text;
    bool ok;
  } const cases[] = {
      {"two.ent", "<a/><b>text</b>", true},
      {"decl.ent", "<?xml version='1.0' encoding='UTF-8'?>text<a/>", true},
      {"close.ent", "</a><b/>", false},
  };
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  for (const auto &c : cases) {
    std::string path = dir + c.name;
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(c.text, f);
    fclose(f);
    xmlDocPtr doc = xmlParseEntity(path.c_str());
    EXPECT_EQ(doc != nullptr, c.ok) << c.name;
    xmlFreeDoc(doc);
    remove(path.c_str());
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
