// Validity as the XML Recommendation defines it, one small document per check with a valid and an
// invalid twin: attribute values normalised before they are checked, defaults that count only where an
// element takes them, names under the parser's edition rules, and the standalone document declaration.
// Also the attributes DTD defaults add to the tree, and long enumerations checked in time linear in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "enumerations.h"
#include "quorle.h"

namespace {

std::map<std::string, std::string> served;

struct Twin {
  const char *what;
  std::string valid, invalid;
  int code;  // reported for the invalid twin
};

xmlParserInputPtr serve(const char *url, const char *, xmlParserCtxtPtr ctxt) {
  std::string name = url == nullptr ? "" : url;
  name = name.substr(name.rfind('/') + 1);
  auto it = served.find(name);
  if (it == served.end()) return nullptr;
  return xmlNewStringInputStream(ctxt, BAD_CAST it->second.c_str());
}

struct Codes {
  std::vector<int> all;
  static void sink(void *ctx, xmlErrorPtr err) { static_cast<Codes *>(ctx)->all.push_back(err->code); }
  bool has(int code) const {
    for (int c : all)
      if (c == code) return true;
    return false;
  }
};

class Validity : public ::testing::Test {
 protected:
  Codes codes;
  xmlExternalEntityLoader saved = nullptr;
  void SetUp() override {
    saved = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(serve);
    xmlSetStructuredErrorFunc(&codes, Codes::sink);
    served.clear();
  }
  void TearDown() override {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetExternalEntityLoader(saved);
  }
  // Whether a validating read finds the document valid; the codes reported are kept.
  bool valid(const std::string &text, int options = 0) {
    codes.all.clear();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "doc.xml", nullptr,
                                      options | XML_PARSE_VALIDATE);
    bool ret = doc != nullptr && ctxt->valid == 1;
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return ret;
  }
  void expect_twins(const std::vector<Twin> &twins, int options = 0) {
    for (const Twin &t : twins) {
      SCOPED_TRACE(t.what);
      EXPECT_TRUE(valid(t.valid, options)) << t.valid;
      EXPECT_FALSE(valid(t.invalid, options)) << t.invalid;
      EXPECT_TRUE(codes.has(t.code)) << t.invalid;
    }
  }
  // Whether validating the tree after a plain read finds it valid.
  bool valid_after_reading(const std::string &text, int options = 0) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, options);
    if (doc == nullptr) return false;
    xmlValidCtxtPtr vctxt = xmlNewValidCtxt();
    bool ret = xmlValidateDocument(vctxt, doc) == 1;
    xmlFreeValidCtxt(vctxt);
    xmlFreeDoc(doc);
    return ret;
  }
};

const std::string ID_DTD =
    "<!DOCTYPE doc [<!ELEMENT doc (e*)><!ELEMENT e EMPTY>"
    "<!ATTLIST e id ID #IMPLIED r IDREF #IMPLIED rs IDREFS #IMPLIED>"
    "<!ENTITY white '&#9;x&#10;'><!ENTITY lines '\r\ny'>]>";

TEST_F(Validity, TokenisedValuesAreNormalisedBeforeTheyAreChecked) {
  // White space of an entity's replacement text and of the value itself reads as spaces, which the
  // tokenised types then drop; a character reference to a tab stays a tab.
  std::vector<Twin> twins = {
      {"ID from an entity with a tab and a line feed", ID_DTD + "<doc><e id='&white; '/></doc>",
       ID_DTD + "<doc><e id='&#9;x'/></doc>", 502},
      {"IDREF and IDREFS with line breaks",
       ID_DTD + "<doc><e id='x'/><e id='y'/><e r='\n x\r\n' rs=' &white;  &lines; '/></doc>",
       ID_DTD + "<doc><e id='x'/><e rs='x&#10;x'/></doc>", 502},
  };
  expect_twins(twins);
  expect_twins(twins, XML_PARSE_SUBST_ENTITIES);
}

TEST_F(Validity, SpacesFromCharacterReferencesCollapse) {
  std::string dtd = "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc t NMTOKENS #IMPLIED c CDATA #IMPLIED>]>";
  for (int options : {0, int{XML_PARSE_SUBST_ENTITIES}}) {
    std::string text = dtd + "<doc t='  A  &#x20;  B ' c=' A &#x20; '/>";
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, options);
    ASSERT_NE(doc, nullptr);
    xmlChar *t = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "t");
    xmlChar *c = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "c");
    EXPECT_STREQ(reinterpret_cast<const char *>(t), "A B");
    EXPECT_STREQ(reinterpret_cast<const char *>(c), " A   ");
    xmlFree(t);
    xmlFree(c);
    xmlFreeDoc(doc);
  }
}

TEST_F(Validity, AnEntityDefaultCountsWhereItIsTaken) {
  std::string dtd =
      "<!DOCTYPE doc [<!ELEMENT doc (e*)><!ELEMENT e EMPTY><!NOTATION n SYSTEM 'n'>"
      "<!ENTITY pic SYSTEM 'pic.gif' NDATA n><!ATTLIST e src ENTITY 'missing' all ENTITIES 'pic gone'>]>";
  std::vector<Twin> twins = {
      {"ENTITY", dtd + "<doc><e src='pic' all='pic'/></doc>", dtd + "<doc><e all='pic'/></doc>", 535},
      {"ENTITIES", dtd + "<doc><e src='pic' all='pic pic'/></doc>", dtd + "<doc><e src='pic'/></doc>", 535},
  };
  expect_twins(twins);
  expect_twins(twins, XML_PARSE_DEFAULT_ATTRS);
}

TEST_F(Validity, NamesFollowTheParsersEditionRules) {
  // U+017F is a name character of the fifth edition only.
  std::string dtd =
      "<!DOCTYPE doc [<!ELEMENT doc (e*)><!ELEMENT e EMPTY><!NOTATION n SYSTEM 'n'>"
      "<!ENTITY egg\xC5\xBF SYSTEM 'u' NDATA n>"
      "<!ATTLIST e id ID #IMPLIED r IDREF #IMPLIED t NMTOKEN #IMPLIED u ENTITY #IMPLIED>]>";
  std::string text = dtd + "<doc><e id='egg\xC5\xBF'/><e r='egg\xC5\xBF' t='\xC5\xBF' u='egg\xC5\xBF'/></doc>";
  EXPECT_TRUE(valid(text));
  EXPECT_TRUE(valid_after_reading(text));
  // Values are checked as they stand, not escaped as markup would be.
  EXPECT_TRUE(valid_after_reading(dtd + "<doc><e t='a&#xE9;b'/></doc>"));
  std::string older = "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc id ID #IMPLIED>]><doc id='egg\xC5\xBF'/>";
  EXPECT_TRUE(valid(older));
  EXPECT_FALSE(valid(older, XML_PARSE_FOURTH_EDITION));
}

// The standalone document declaration: external markup (the external subset, or a parameter entity,
// external or internal) may supply nothing such a document depends on. The same markup declared in
// the internal subset itself, or a document that does not lean on it, is valid.
TEST_F(Validity, AStandaloneDocumentDependsOnNoExternalMarkup) {
  const std::string yes = "<?xml version='1.0' standalone='yes'?>";
  struct Case {
    const char *what;
    std::string decls;  // declarations, placed in turn in each kind of external markup
    std::string valid;  // a document body that does not depend on them
    std::string invalid;  // one that does
    int code;
  };
  const Case cases[] = {
      {"a defaulted attribute", "<!ELEMENT doc EMPTY><!ATTLIST doc a CDATA 'd'>", "<doc a='given'/>", "<doc/>", 538},
      {"a referenced entity", "<!ELEMENT doc (#PCDATA)><!ENTITY t 'text'>", "<doc>text</doc>", "<doc>&t;</doc>", 103},
      {"a value that normalisation changes", "<!ELEMENT doc EMPTY><!ATTLIST doc a NMTOKENS #IMPLIED>", "<doc a='x y'/>",
       "<doc a=' x  y'/>", 530},
      {"white space in element content", "<!ELEMENT doc (c)><!ELEMENT c EMPTY>", "<doc><c/></doc>", "<doc> <c/> </doc>",
       532},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    served["ext.dtd"] = c.decls;
    served["decls.ent"] = c.decls;
    const std::string kinds[][2] = {
        {"external subset", "<!DOCTYPE doc SYSTEM 'ext.dtd'>"},
        {"external parameter entity", "<!DOCTYPE doc [<!ENTITY % d SYSTEM 'decls.ent'> %d;]>"},
        {"internal parameter entity", "<!DOCTYPE doc [<!ENTITY % d \"" + c.decls + "\"> %d;]>"},
    };
    for (const auto &[kind, doctype] : kinds) {
      SCOPED_TRACE(kind);
      EXPECT_TRUE(valid(yes + doctype + c.valid, XML_PARSE_DEFAULT_ATTRS));
      EXPECT_FALSE(valid(yes + doctype + c.invalid, XML_PARSE_DEFAULT_ATTRS));
      EXPECT_TRUE(codes.has(c.code));
      // Without the declaration, or declared in the document's own subset, nothing is held against it.
      EXPECT_TRUE(valid("<?xml version='1.0' standalone='no'?>" + doctype + c.invalid));
      EXPECT_TRUE(valid(yes + "<!DOCTYPE doc [" + c.decls + "]>" + c.invalid));
    }
  }
}

TEST_F(Validity, StandaloneChecksAreMadeOnlyWhenValidating) {
  served["decls.ent"] = "<!ELEMENT doc EMPTY><!ATTLIST doc a CDATA 'd' n NMTOKENS #IMPLIED>";
  std::string text =
      "<?xml version='1.0' standalone='yes'?><!DOCTYPE doc [<!ENTITY % d SYSTEM 'decls.ent'> %d;]>"
      "<doc n=' x '/>";
  codes.all.clear();
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, XML_PARSE_LOAD_DTD);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(codes.all.empty());
  xmlFreeDoc(doc);
}

// With XML_PARSE_DEFAULT_ATTRS the defaults are attribute nodes, after the element's own in the order
// of the declaration, in the namespace their prefix is bound to; declared namespace defaults bind.
TEST_F(Validity, DefaultedAttributesBecomeNodes) {
  std::string text =
      "<!DOCTYPE p:doc [<!ATTLIST p:doc xmlns:p CDATA #FIXED 'urn:p' a CDATA 'x' p:b CDATA 'y' c CDATA #IMPLIED "
      "d CDATA 'given-default'><!ATTLIST q xmlns CDATA 'urn:q' e CDATA 'z'>]><p:doc d='own'><q/></p:doc>";
  for (int options : {int{XML_PARSE_DEFAULT_ATTRS}, 0}) {
    SCOPED_TRACE(options);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, options);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_NE(root->ns, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(root->ns->href), "urn:p");
    std::string attrs;
    for (xmlAttrPtr a = root->attributes; a != nullptr; a = a->next) {
      xmlChar *v = xmlNodeListGetString(doc, a->children, 1);
      attrs += std::string(" ") +
               (a->ns != nullptr ? reinterpret_cast<const char *>(a->ns->href) + std::string("|") : "") +
               reinterpret_cast<const char *>(a->name) + "=" + reinterpret_cast<const char *>(v);
      xmlFree(v);
    }
    xmlNodePtr q = root->children;
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->ns, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(q->ns->href), "urn:q");
    if (options == XML_PARSE_DEFAULT_ATTRS) {
      EXPECT_EQ(attrs, " d=own a=x urn:p|b=y");
      ASSERT_NE(q->attributes, nullptr);
      EXPECT_STREQ(reinterpret_cast<const char *>(q->attributes->name), "e");
    } else {
      EXPECT_EQ(attrs, " d=own");
      EXPECT_EQ(q->attributes, nullptr);
    }
    xmlFreeDoc(doc);
  }
}

// An enumeration of n values and n elements using one each: reading the declaration (each value told from
// those before it) and checking the elements cost steps in proportion to n, doubling with it, for values
// found and not, enumerated and notation types alike; the verdicts are those of the short lists.
TEST_F(Validity, LongEnumerationsCostStepsInProportionToTheirLength) {
  struct Kind {
    const char *what;
    std::string (*document)(int n, bool found);
  };
  const Kind kinds[] = {
      {"enumeration",
       [](int n, bool found) {
         std::string s = "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ATTLIST e t (";
         for (int i = 0; i < n; i++) s += (i == 0 ? "v" : "|v") + std::to_string(i);
         s += ") #IMPLIED>]><r>";
         for (int i = 0; i < n; i++) s += "<e t='" + std::string(found ? "v" : "w") + std::to_string(i) + "'/>";
         return s + "</r>";
       }},
      {"notation",
       [](int n, bool found) {
         std::string s = "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e (#PCDATA)>";
         for (int i = 0; i < n; i++) s += "<!NOTATION n" + std::to_string(i) + " SYSTEM 'n'>";
         s += "<!ATTLIST e t NOTATION (";
         for (int i = 0; i < n; i++) s += (i == 0 ? "n" : "|n") + std::to_string(i);
         s += ") #IMPLIED>]><r>";
         for (int i = 0; i < n; i++) s += "<e t='" + std::string(found ? "n" : "m") + std::to_string(i) + "'/>";
         return s + "</r>";
       }},
  };
  for (const Kind &kind : kinds) {
    for (bool found : {true, false}) {
      SCOPED_TRACE(std::string(kind.what) + (found ? ", values found" : ", values not found"));
      uint64_t previous = 0;
      for (int n = 2000; n <= 16000; n *= 2) {
        std::string text = kind.document(n, found);
        uint64_t before = quorle::dtd::enumeration_steps();
        EXPECT_EQ(valid(text), found) << n;
        uint64_t steps = quorle::dtd::enumeration_steps() - before;
        EXPECT_LE(steps, 4 * static_cast<uint64_t>(n)) << n;
        if (previous != 0) {
          EXPECT_GT(static_cast<double>(steps) / static_cast<double>(previous), 1.6) << n;
          EXPECT_LT(static_cast<double>(steps) / static_cast<double>(previous), 2.5) << n;
        }
        previous = steps;
      }
    }
  }
  // A value repeated in a long list is still told, and the list keeps one of it.
  std::string dtd = "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r t (";
  for (int i = 0; i < 100; i++) dtd += "v" + std::to_string(i) + "|";
  dtd += "v50|v99) 'v99'>]><r/>";
  codes.all.clear();
  xmlDocPtr doc = xmlReadMemory(dtd.data(), static_cast<int>(dtd.size()), "doc.xml", nullptr, XML_PARSE_VALIDATE);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(std::count(codes.all.begin(), codes.all.end(), 541), 2);
  xmlAttributePtr decl = xmlGetDtdAttrDesc(doc->internalSubset, BAD_CAST "r", BAD_CAST "t");
  ASSERT_NE(decl, nullptr);
  int count = 0;
  for (xmlEnumerationPtr e = decl->enumeration; e != nullptr; e = e->next) count++;
  EXPECT_EQ(count, 100);
  xmlFreeDoc(doc);
}

}  // namespace
