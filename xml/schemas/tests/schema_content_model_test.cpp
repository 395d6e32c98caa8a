// Content models compiled into automata: each accepts exactly the child sequences its particle
// allows (occurrence bounds, choices, all groups, wildcards, substitution groups), and an
// ambiguous model is refused as not deterministic (3070).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/hash.h"
#include "quorle/parser.h"
#include "quorle/regexp.h"
#include "quorle/schemas.h"

namespace {

std::vector<int> codes;
std::vector<std::string> messages;  // with the code in front
void record(void *, xmlErrorPtr e) {
  codes.push_back(e->code);
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

// What goes to the generic handler, where errors outside the parser context are reported.
std::string generic;
void recordGeneric(void *, const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  generic += text;
}

xmlSchemaPtr compile(const std::string &body) {
  const std::string text = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>" + body + "</xs:schema>";
  codes.clear();
  messages.clear();
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  return schema;
}

// Children as "name" or "name|namespace", separated by spaces.
bool accepts(xmlRegexpPtr model, const std::string &children) {
  xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(model, nullptr, nullptr);
  bool ok = true;
  size_t pos = 0;
  while (ok && pos < children.size()) {
    size_t end = children.find(' ', pos);
    if (end == std::string::npos) end = children.size();
    std::string item = children.substr(pos, end - pos);
    pos = end + 1;
    size_t bar = item.find('|');
    std::string name = item.substr(0, bar), ns = bar == std::string::npos ? "" : item.substr(bar + 1);
    ok = xmlRegExecPushString2(exec, BAD_CAST name.c_str(), ns.empty() ? nullptr : BAD_CAST ns.c_str(), nullptr) >= 0;
  }
  if (ok) ok = xmlRegExecPushString(exec, nullptr, nullptr) == 1;
  xmlRegFreeExecCtxt(exec);
  return ok;
}

TEST(SchemaContentModel, AutomataAcceptWhatTheParticlesAllow) {
  struct Case {
    const char *content;  // of the complex type c
    std::vector<const char *> accepted, refused;
  } cases[] = {
      {"<xs:sequence><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:sequence>",
       {"a", "a b"},
       {"", "b", "a b b"}},
      {"<xs:sequence minOccurs='0' maxOccurs='5'><xs:element name='a'/></xs:sequence>",
       {"", "a", "a a a a a"},
       {"a a a a a a", "b"}},
      {"<xs:sequence><xs:element name='a' minOccurs='2' maxOccurs='unbounded'/></xs:sequence>",
       {"a a", "a a a a a a a"},
       {"", "a"}},
      {"<xs:sequence maxOccurs='unbounded'><xs:element name='a'/><xs:element name='b'/></xs:sequence>",
       {"a b", "a b a b"},
       {"", "a", "a b a"}},
      {"<xs:choice maxOccurs='3'><xs:element name='a'/><xs:element name='b'/></xs:choice>",
       {"a", "b a b"},
       {"", "a b a b"}},
      {"<xs:choice minOccurs='0'><xs:element name='a'/><xs:element name='b'/></xs:choice>", {"", "a", "b"}, {"a b"}},
      // Repeated alternatives under a repeated choice: one way to each next child, so deterministic.
      {"<xs:choice maxOccurs='unbounded'><xs:element name='a' maxOccurs='unbounded'/>"
       "<xs:element name='b' maxOccurs='unbounded'/></xs:choice>",
       {"a", "b", "a a b a b b"},
       {"", "c", "a c"}},
      {"<xs:choice minOccurs='0' maxOccurs='unbounded'><xs:element name='a' maxOccurs='unbounded'/>"
       "<xs:element name='b'/></xs:choice>",
       {"", "a a", "b b a"},
       {"c"}},
      {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:all>",
       {"a", "b a", "a b"},
       {"", "b", "a a"}},
      {"<xs:all minOccurs='0'><xs:element name='a'/></xs:all>", {"", "a"}, {"a a"}},
      {"<xs:all><xs:element name='a' minOccurs='0' maxOccurs='0'/></xs:all>", {""}, {"a"}},
      // A counted group around one unbounded element: deterministic, and the same language.
      {"<xs:sequence><xs:sequence maxOccurs='100'><xs:element name='a' maxOccurs='unbounded'/></xs:sequence>"
       "<xs:element name='b'/></xs:sequence>",
       {"a b", "a a a a b"},
       {"b", "a", "a b a"}},
      {"<xs:choice minOccurs='2' maxOccurs='3'><xs:element name='a' minOccurs='2' maxOccurs='unbounded'/>"
       "</xs:choice>",
       {"a a a a", "a a a a a a a"},
       {"", "a a", "a a a"}},
      {"<xs:sequence minOccurs='0' maxOccurs='3'><xs:element name='a' minOccurs='2' maxOccurs='unbounded'/>"
       "</xs:sequence>",
       {"", "a a", "a a a a a"},
       {"a"}},
      // A counted group around optional or repeated particles: each child still has one particle.
      {"<xs:sequence maxOccurs='2'><xs:sequence minOccurs='0'><xs:element name='a'/><xs:element name='b'/>"
       "</xs:sequence><xs:sequence minOccurs='0'><xs:element name='b'/><xs:element name='c'/></xs:sequence>"
       "</xs:sequence>",
       {"", "a b", "b c", "a b b c", "a b a b", "a b b c b c"},
       {"a", "a b a b a b", "b c b c b c"}},
      {"<xs:sequence maxOccurs='2'><xs:sequence><xs:element name='a' minOccurs='0'/></xs:sequence>"
       "<xs:sequence><xs:element name='b' minOccurs='0'/></xs:sequence></xs:sequence>",
       {"", "a", "b", "b a", "a b a b"},
       {"a b a b a", "b b b"}},
      {"<xs:choice maxOccurs='3'><xs:sequence maxOccurs='4'><xs:element name='a' maxOccurs='unbounded'/>"
       "</xs:sequence><xs:element name='b'/></xs:choice>",
       {"a", "a a a a a b", "b b b", "b a a b"},
       {"", "b b b b"}},
      {"<xs:choice maxOccurs='10'><xs:any namespace='##other' processContents='lax'/><xs:any namespace='##local'/>"
       "</xs:choice>",
       {"x|urn:q", "x y|urn:r x"},
       {""}},
      {"<xs:sequence><xs:any maxOccurs='2'/></xs:sequence>", {"x|urn:q", "x y|urn:r"}, {"", "x y z"}},
      {"<xs:sequence><xs:any namespace='urn:q' processContents='lax'/></xs:sequence>", {"x|urn:q"}, {"x", "x|urn:r"}},
      {"<xs:sequence><xs:element ref='h' maxOccurs='2'/></xs:sequence>", {"h", "m", "m h"}, {"", "x", "m m m"}},
  };
  for (const Case &k : cases) {
    xmlSchemaPtr schema = compile(
        "<xs:element name='h'/><xs:element name='m' substitutionGroup='h'/>"
        "<xs:complexType name='c'>" +
        std::string(k.content) + "</xs:complexType>");
    ASSERT_NE(schema, nullptr) << k.content << " " << (codes.empty() ? 0 : codes[0]);
    auto *type = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "c"));
    ASSERT_NE(type->contModel, nullptr) << k.content;
    for (const char *children : k.accepted)
      EXPECT_TRUE(accepts(type->contModel, children)) << k.content << ": " << children;
    for (const char *children : k.refused)
      EXPECT_FALSE(accepts(type->contModel, children)) << k.content << ": " << children;
    xmlSchemaFree(schema);
  }
}

TEST(SchemaContentModel, AmbiguousModelsAreRefused) {
  const char *models[] = {
      ("<xs:choice><xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence><xs:sequence>"
       "<xs:element name='a'/><xs:element name='c'/></xs:sequence></xs:choice>"),
      "<xs:sequence><xs:element name='a' minOccurs='0'/><xs:element name='a'/></xs:sequence>",
      // Two particles of one declaration.
      "<xs:all><xs:element ref='h'/><xs:element ref='h'/></xs:all>",
  };
  for (const char *model : models) {
    xmlSchemaPtr schema = compile(std::string("<xs:element name='h'/><xs:complexType name='c'>") + model +
                                  "</xs:complexType>");
    EXPECT_EQ(schema, nullptr) << model;
    xmlSchemaFree(schema);
    EXPECT_EQ(codes, std::vector<int>{3070}) << model;
  }
}

// Element Declarations Consistent: one name in one content model, one type.
TEST(SchemaContentModel, ElementsOfOneNameShareTheirType) {
  struct Case {
    const char *content;
    bool compiles;
  } cases[] = {
      {"<xs:sequence><xs:element name='a' type='xs:string'/><xs:element name='a' type='xs:int'/></xs:sequence>", false},
      {"<xs:sequence><xs:element name='a' type='xs:string'/><xs:choice><xs:element name='b'/>"
       "<xs:element name='a' type='xs:string'/></xs:choice></xs:sequence>",
       true},
      {"<xs:sequence><xs:element ref='g'/><xs:element name='b'/><xs:element ref='g'/></xs:sequence>", true},
      {"<xs:sequence><xs:element name='a'><xs:simpleType><xs:restriction base='xs:int'/></xs:simpleType>"
       "</xs:element><xs:element name='b'/><xs:element name='a' type='xs:int'/></xs:sequence>",
       false},
  };
  for (const Case &k : cases) {
    xmlSchemaPtr schema = compile("<xs:element name='g'/><xs:complexType name='c'>" + std::string(k.content) +
                                  "</xs:complexType>");
    EXPECT_EQ(schema != nullptr, k.compiles) << k.content;
    if (!k.compiles) {
      EXPECT_EQ(codes, std::vector<int>{3070}) << k.content;
    }
    xmlSchemaFree(schema);
  }
}

// A member typed by a member type of the head's union derives validly from the head's type.
TEST(SchemaContentModel, SubstitutionGroupMembersOfAUnionsMemberType) {
  const std::string head =
      "<xs:simpleType name='u'><xs:union memberTypes='xs:int xs:date'/></xs:simpleType>"
      "<xs:element name='h' type='u'/>";
  for (auto [member, compiles] : {std::pair{"xs:int", true}, {"xs:short", true}, {"xs:string", false}}) {
    xmlSchemaPtr schema = compile(head + "<xs:element name='m' substitutionGroup='h' type='" + member + "'/>");
    EXPECT_EQ(schema != nullptr, compiles) << member;
    xmlSchemaFree(schema);
  }
}

TEST(SchemaContentModel, SubstitutionGroupsAndAbstractHeads) {
  xmlSchemaPtr schema = compile(
      "<xs:element name='h' abstract='true'/><xs:element name='m' substitutionGroup='h'/>"
      "<xs:element name='n' substitutionGroup='m'/><xs:element name='b' block='substitution'/>"
      "<xs:element name='bm' substitutionGroup='b'/><xs:complexType name='c'><xs:sequence>"
      "<xs:element ref='h'/><xs:element ref='b'/></xs:sequence></xs:complexType>");
  ASSERT_NE(schema, nullptr);
  auto *type = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "c"));
  EXPECT_TRUE(accepts(type->contModel, "m b"));
  EXPECT_TRUE(accepts(type->contModel, "n b"));
  EXPECT_FALSE(accepts(type->contModel, "m bm"));
  xmlSchemaFree(schema);
  // Each declaration of the cycle is reported.
  schema = compile("<xs:element name='a' substitutionGroup='b'/><xs:element name='b' substitutionGroup='a'/>");
  EXPECT_EQ(schema, nullptr);
  xmlSchemaFree(schema);
  EXPECT_EQ(codes, (std::vector<int>{3049, 3049}));
}

// Types extending one another, each adding one element: every content model repeats its base's, so
// the models together would grow with the square of the chain. Chains of 1,000 and 5,000 compile and
// their last models check; groups whose expansion doubles at each of 40 levels are refused with 3069
// for the limit they meet instead of exhausting memory.
std::string chain(int steps) {
  std::string body = "<xs:complexType name='t0'><xs:sequence><xs:element name='e0'/></xs:sequence></xs:complexType>";
  for (int i = 1; i < steps; i++) {
    const std::string n = std::to_string(i);
    body += "<xs:complexType name='t" + n + "'><xs:complexContent><xs:extension base='t" + std::to_string(i - 1) +
            "'><xs:sequence><xs:element name='e" + n +
            "'/></xs:sequence></xs:extension></xs:complexContent>"
            "</xs:complexType>";
  }
  return body + "<xs:element name='root' type='t" + std::to_string(steps - 1) + "'/>";
}

// A sequence of optional elements of distinct names e0..e(n-1) in the complex type of r, on a line of
// its own (the third).
std::string optionalSequence(int n) {
  std::string s = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>\n<xs:element name='r'>\n<xs:complexType>";
  s += "<xs:sequence>";
  for (int i = 0; i < n; i++) s += "<xs:element name='e" + std::to_string(i) + "' minOccurs='0'/>";
  return s + "</xs:sequence></xs:complexType>\n</xs:element></xs:schema>";
}

// Each position of a sequence of optional elements is followed by the rest of the sequence: the
// model keeps a way to the next position rather than copies of every later one, so it grows as the
// sequence does, and a sequence so long that its automaton meets its bound is refused for that
// limit, with the type and its line.
TEST(SchemaContentModel, SequencesOfOptionalElementsCompileInLinearSize) {
  for (int n : {700, 750, 1000, 2000}) {
    const std::string text = optionalSequence(n);
    messages.clear();
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
    xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(ctxt);
    xmlSchemaFreeParserCtxt(ctxt);
    ASSERT_NE(schema, nullptr) << n << ": " << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty()) << n;
    auto *r = static_cast<xmlSchemaElementPtr>(xmlHashLookup(schema->elemDecl, BAD_CAST "r"));
    ASSERT_NE(r, nullptr);
    xmlRegexpPtr model = r->subtypes->contModel;
    const std::string last = "e" + std::to_string(n - 1);
    std::string all;
    for (int i = 0; i < n; i++) all += (i ? " e" : "e") + std::to_string(i);
    struct Case {
      std::string children;
      bool accepted;
    } cases[] = {{"", true},       {"e0 " + last, true},  {last, true},     {all, true},  {"e5 e600", true},
                 {"e1 e0", false}, {last + " e0", false}, {"e3 e3", false}, {"x", false}, {all + " e0", false}};
    for (const Case &k : cases)
      EXPECT_EQ(accepts(model, k.children), k.accepted) << n << ": " << k.children.substr(0, 40);
    // A child out of place names the elements that may come, as in any model.
    const std::string instance = "<r><e5/><e3/></r>";
    xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0);
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    messages.clear();
    EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 1871);
    EXPECT_EQ(messages, std::vector<std::string>{"1871 Element 'e3': This element is not expected. Expected is one of "
                                                 "( e6, e7, e8, e9, e10, e11, e12, e13, e14, e15 ).\n"});
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
  }
  // Two transitions an element as it is built: past 131,072 elements the automaton's bound is met.
  const std::string text = optionalSequence(140000);
  std::vector<int> lines;
  messages.clear();
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaSetParserStructuredErrors(
      ctxt,
      [](void *data, xmlErrorPtr e) {
        static_cast<std::vector<int> *>(data)->push_back(e->line);
        record(nullptr, e);
      },
      &lines);
  xmlSetGenericErrorFunc(nullptr, recordGeneric);
  generic.clear();
  EXPECT_EQ(xmlSchemaParse(ctxt), nullptr);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSchemaFreeParserCtxt(ctxt);
  EXPECT_EQ(messages, std::vector<std::string>{"3069 local complex type: The content model is too large to be built: "
                                               "its automaton passes the limit of 262144 transitions.\n"});
  EXPECT_EQ(lines, std::vector<int>{3});
  EXPECT_EQ(generic.find("Memory allocation failed"), std::string::npos) << generic;
}

// A group holds every declaration below its head, through abstract members and members that
// block substitution themselves; the head's own block empties only its own group.
TEST(SchemaContentModel, SubstitutionGroupsReachThroughTheirMembers) {
  xmlSchemaPtr schema = compile(
      "<xs:element name='n' substitutionGroup='m'/><xs:element name='h'/>"
      "<xs:element name='m' abstract='true' substitutionGroup='h'/>"
      "<xs:element name='z' substitutionGroup='y'/><xs:element name='y' block='substitution' substitutionGroup='x'/>"
      "<xs:element name='x'/><xs:complexType name='c'><xs:sequence><xs:element ref='h'/><xs:element ref='x'/>"
      "<xs:element ref='y'/></xs:sequence></xs:complexType>");
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0]);
  auto *type = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "c"));
  struct Case {
    const char *children;
    bool accepted;
  } cases[] = {{"h x y", true}, {"n x y", true},  {"m x y", false}, {"h y y", true},
               {"h z y", true}, {"h x z", false}, {"n z y", true}};
  for (const Case &k : cases) EXPECT_EQ(accepts(type->contModel, k.children), k.accepted) << k.children;
  xmlSchemaFree(schema);
}

TEST(SchemaContentModel, LongExtensionChains) {
  for (int steps : {1000, 5000}) {
    xmlSchemaPtr schema = compile(chain(steps));
    ASSERT_NE(schema, nullptr) << steps;
    EXPECT_TRUE(codes.empty());
    const std::string name = "t" + std::to_string(steps - 1);
    auto *last = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST name.c_str()));
    ASSERT_NE(last, nullptr);
    std::string all, gap;
    for (int i = 0; i < steps; i++) {
      all += (i ? " e" : "e") + std::to_string(i);
      if (i != 150) gap += (i ? " e" : "e") + std::to_string(i);
    }
    EXPECT_TRUE(accepts(last->contModel, all)) << steps;
    EXPECT_FALSE(accepts(last->contModel, gap)) << steps;
    xmlSchemaFree(schema);
  }
  xmlSchemaPtr schema = nullptr;

  std::string doubling = "<xs:group name='g0'><xs:sequence><xs:element name='e'/></xs:sequence></xs:group>";
  for (int i = 1; i <= 40; i++) {
    const std::string before = "<xs:group ref='g" + std::to_string(i - 1) + "'/>";
    doubling += "<xs:group name='g" + std::to_string(i) + "'><xs:sequence>" + before + before +
                "</xs:sequence></xs:group>";
  }
  doubling += "<xs:complexType name='c'><xs:group ref='g40'/></xs:complexType>";
  // The doubling groups pass the automaton's transition bound: a refusal of a model too large,
  // reported as such and not as a lack of memory.
  struct Case {
    std::string body;
    const char *refused;  // the type whose model is refused
  } cases[] = {{doubling, "c"}};
  xmlSetGenericErrorFunc(nullptr, recordGeneric);
  for (const Case &k : cases) {
    generic.clear();
    schema = compile(k.body);
    EXPECT_EQ(schema, nullptr);
    xmlSchemaFree(schema);
    EXPECT_EQ(messages, (std::vector<std::string>{std::string("3069 complex type '") + k.refused +
                                                  "': The content model is too large to be built: its automaton "
                                                  "passes the limit of 262144 transitions.\n"}));
    EXPECT_EQ(generic.find("Memory allocation failed"), std::string::npos) << generic;
  }
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

// The types of a chain validate their own content, whichever is met first and however (declared
// or named by xsi:type), with the answers and codes of any content model.
TEST(SchemaContentModel, EveryTypeOfAChainValidatesItsOwnContent) {
  xmlSchemaPtr schema = compile(chain(6) + "<xs:element name='x' type='t0'/>");
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0]);
  const std::string xsi = " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type=";
  struct Case {
    std::string instance;
    int expected;  // 0 or the first code reported
  } cases[] = {
      {"<x xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t3'><e0/><e1/><e2/><e3/></x>", 0},
      {"<x" + xsi + "'t3'><e0/><e1/><e2/></x>", 1871},
      {"<x" + xsi + "'t3'><e0/><e1/><e2/><e3/><e4/></x>", 1871},
      {"<x" + xsi + "'t2'><e0/><e2/></x>", 1871},
      {"<x/>", 1871},
      {"<x><e0/></x>", 0},
      {"<x><e1/></x>", 1871},
      {"<root><e0/><e1/><e2/><e3/><e4/><e5/></root>", 0},
      {"<x" + xsi + "'t4'><e0/><e1/><e2/><e3/><e4/></x>", 0},
  };
  for (const Case &k : cases) {
    xmlDocPtr doc = xmlReadMemory(k.instance.data(), static_cast<int>(k.instance.size()), "i.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr) << k.instance;
    codes.clear();
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    const int ret = xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    EXPECT_EQ(ret, k.expected) << k.instance;
    EXPECT_EQ(codes.empty() ? 0 : codes[0], k.expected) << k.instance;
  }
  xmlSchemaFree(schema);
}

// A chain whose types are ambiguous reports each of them in its turn, as any other types.
TEST(SchemaContentModel, AmbiguousTypesOfAChainAreEachReported) {
  const std::string extend =
      "<xs:complexType name='t1'><xs:complexContent><xs:extension base='t0'><xs:sequence>"
      "<xs:element name='a'/></xs:sequence></xs:extension></xs:complexContent>"
      "</xs:complexType><xs:complexType name='t2'><xs:complexContent><xs:extension "
      "base='t1'><xs:sequence><xs:element name='b'/></xs:sequence></xs:extension>"
      "</xs:complexContent></xs:complexType>";
  struct Case {
    const char *base;  // t0's content
    std::vector<std::string> reported;  // the types refused as not deterministic, in order
  } cases[] = {
      {"<xs:sequence><xs:element name='a' minOccurs='0'/></xs:sequence>", {"t1", "t2"}},
      {"<xs:sequence><xs:element name='a' minOccurs='0'/><xs:element name='a' minOccurs='0'/></xs:sequence>",
       {"t0", "t1", "t2"}},
      {"<xs:sequence><xs:element name='c'/></xs:sequence>", {}},
  };
  for (const Case &k : cases) {
    xmlSchemaPtr schema = compile("<xs:complexType name='t0'>" + std::string(k.base) + "</xs:complexType>" + extend);
    xmlSchemaFree(schema);
    std::vector<std::string> expected;
    for (const std::string &t : k.reported)
      expected.push_back("3070 complex type '" + t + "': The content model is not determinist.\n");
    EXPECT_EQ(messages, expected) << k.base;
  }
}

}  // namespace
