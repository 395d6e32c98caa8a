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
      {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:all>",
       {"a", "b a", "a b"},
       {"", "b", "a a"}},
      {"<xs:all minOccurs='0'><xs:element name='a'/></xs:all>", {"", "a"}, {"a a"}},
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
      "<xs:choice><xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence><xs:sequence>"
      "<xs:element name='a'/><xs:element name='c'/></xs:sequence></xs:choice>",
      "<xs:sequence><xs:element name='a' minOccurs='0'/><xs:element name='a'/></xs:sequence>",
  };
  for (const char *model : models) {
    xmlSchemaPtr schema = compile(std::string("<xs:complexType name='c'>") + model + "</xs:complexType>");
    EXPECT_EQ(schema, nullptr) << model;
    xmlSchemaFree(schema);
    EXPECT_EQ(codes, std::vector<int>{3070}) << model;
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
// the models together grow with the square of the chain. A chain of 1,000 compiles and its models
// check; one of 5,000 is refused with 3069 instead of exhausting memory, and so are groups whose
// expansion doubles at each of 40 levels.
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

TEST(SchemaContentModel, LongExtensionChains) {
  xmlSchemaPtr schema = compile(chain(1000));
  ASSERT_NE(schema, nullptr);
  EXPECT_TRUE(codes.empty());
  auto *last = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "t999"));
  ASSERT_NE(last, nullptr);
  std::string all, gap;
  for (int i = 0; i < 1000; i++) {
    all += (i ? " e" : "e") + std::to_string(i);
    if (i != 150) gap += (i ? " e" : "e") + std::to_string(i);
  }
  EXPECT_TRUE(accepts(last->contModel, all));
  EXPECT_FALSE(accepts(last->contModel, gap));
  xmlSchemaFree(schema);

  std::string doubling = "<xs:group name='g0'><xs:sequence><xs:element name='e'/></xs:sequence></xs:group>";
  for (int i = 1; i <= 40; i++) {
    const std::string before = "<xs:group ref='g" + std::to_string(i - 1) + "'/>";
    doubling += "<xs:group name='g" + std::to_string(i) + "'><xs:sequence>" + before + before +
                "</xs:sequence></xs:group>";
  }
  doubling += "<xs:complexType name='c'><xs:group ref='g40'/></xs:complexType>";
  // The chain passes the schema's own particle budget, the doubling groups the automaton's transition
  // bound first: both are refusals of a model too large, reported as such and not as a lack of memory.
  struct Case {
    std::string body;
    const char *refused;  // the type whose model is refused
  } cases[] = {{chain(5000), "t1154"}, {doubling, "c"}};
  xmlSetGenericErrorFunc(nullptr, recordGeneric);
  for (const Case &k : cases) {
    generic.clear();
    schema = compile(k.body);
    EXPECT_EQ(schema, nullptr);
    xmlSchemaFree(schema);
    EXPECT_EQ(messages,
              (std::vector<std::string>{std::string("3069 complex type '") + k.refused +
                                            "': The content models of the schema are too large to be built.\n",
                                        "3069 Internal error: xmlSchemaParse, An internal error occured.\n"}));
    EXPECT_EQ(generic.find("Memory allocation failed"), std::string::npos) << generic;
  }
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

}  // namespace
