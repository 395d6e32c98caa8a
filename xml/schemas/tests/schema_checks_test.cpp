// Lexical checks that keep no value: anyURI judges every text as the URI parser does, and checks
// of the string, name, list and URI types allocate nothing when no value is asked for.
#include <gtest/gtest.h>

#include <string>

#include "alloc_hook.h"
#include "quorle/schema_types.h"
#include "quorle/uri.h"

namespace {

// Asks xmlSchemaValPredefTypeNode for a verdict alone, passing neither a place for the value nor a
// node, and holds the answer against a second source. For anyURI that source is xmlParseURI; for
// the other types it is a table of expected results read together with an allocation counter. Two
// further tests cover list items of great length and the lookup of built-in types by name and
// namespace.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

xmlSchemaTypePtr builtIn(xmlSchemaValType type) { return xmlSchemaGetBuiltInType(type); }

bool uriParserAccepts(const std::string &text) {
  xmlURIPtr uri = xmlParseURI(text.c_str());
  xmlFreeURI(uri);
  // The pointer is only compared with null after the free, never followed; xmlFreeURI accepts
  // null.
  return uri != nullptr;
}

bool anyUriAccepts(const std::string &text) {
  return xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_ANYURI), X(text.c_str()), nullptr, nullptr) == 0;
}

TEST(SchemaChecks, AnyUriJudgesAsTheUriParser) {
  const char *named[] = {"http://example.org/a?b#c",
                         "http://user@host:8080/p",
                         "http://host:65536/",
                         "http://h:/",
                         "http://[::1]/x",
                         "http://[::1/x",
                         "mailto:a@b",
                         "a:b",
                         "./a:b",
                         "a/b:c",
                         ":a",
                         "%41",
                         "%4",
                         "%zz",
                         "#frag[1]",
                         "?q[1]",
                         "a#b#c",
                         "file:///tmp/x",
                         "//host",
                         "///",
                         "a b",
                         "a\x7f",
                         "urn:isbn:0-486-27557-4",
                         "1a:b",
                         "a+b:c",
                         "x:/%",
                         "x://u@h@i",
                         "x://h:1:2",
                         "{a}"};
  // No expected verdicts are written down: the two functions only have to agree, whichever way
  // they judge a text.
  for (const char *text : named) EXPECT_EQ(anyUriAccepts(text), uriParserAccepts(text)) << text;
  // Every text of up to four characters over the bytes the grammar tells apart.
  const std::string alphabet = "a1:/?#[]@%-+.!{|";
  std::string text;
  int compared = 0;
  // A lambda cannot name itself in its own initializer, so it receives itself as self. It returns
  // void because ASSERT_EQ needs a plain return.
  auto every = [&](auto &&self, size_t length) -> void {
    if (text.size() == length) {
      // A failure leaves only this innermost call, so the remaining texts are still tried and
      // compared ends up short.
      ASSERT_EQ(anyUriAccepts(text), uriParserAccepts(text)) << text;
      compared++;
      return;
    }
    for (char c : alphabet) {
      text.push_back(c);
      self(self, length);
      // Restores the prefix, so the next character takes the same position.
      text.pop_back();
    }
  };
  for (size_t length = 1; length <= 4; length++) every(every, length);
  // The alphabet has 16 characters, so lengths 1 to 4 give 16, 16*16 and so on, 69904 texts in
  // all. The count shows that none was skipped.
  EXPECT_EQ(compared, 16 + 256 + 4096 + 65536);
}

TEST(SchemaChecks, ChecksWithoutAValueAllocateNothing) {
  const struct {
    xmlSchemaValType type;
    const char *text;
    int result;
  } cases[] = {
      {XML_SCHEMAS_STRING, " any text ", 0},  {XML_SCHEMAS_TOKEN, "a token", 0},
      {XML_SCHEMAS_NMTOKEN, "name-1", 0},     {XML_SCHEMAS_NMTOKEN, "two names", 1},
      {XML_SCHEMAS_NMTOKENS, "a b  c", 0},    {XML_SCHEMAS_NAME, "a:b", 0},
      {XML_SCHEMAS_NCNAME, "ab", 0},          {XML_SCHEMAS_ID, "id1", 0},
      {XML_SCHEMAS_IDREF, "id1", 0},          {XML_SCHEMAS_IDREFS, "id1 id2", 0},
      {XML_SCHEMAS_IDREFS, "id1 2", 2},       {XML_SCHEMAS_ANYURI, "http://example.org/a%20b?q#f", 0},
      {XML_SCHEMAS_ANYURI, "http://[bad", 1},
  };
  // Types are built before counting.
  for (const auto &c : cases) ASSERT_NE(builtIn(c.type), nullptr);
  for (const auto &c : cases) {
    const uint64_t before = alloc_hook::allocations();
    // The type lookup runs inside the counted stretch, so it must not allocate either. The
    // difference is taken before the EXPECT lines, whose own allocations would otherwise count.
    int result = xmlSchemaValPredefTypeNode(builtIn(c.type), X(c.text), nullptr, nullptr);
    const uint64_t made = alloc_hook::allocations() - before;
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(made, 0u) << c.text;
  }
}

TEST(SchemaChecks, ListItemsLongerThanTheScratchRoomStillCheck) {
  const std::string longName(1000, 'n');
  EXPECT_EQ(xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_NMTOKENS), X((longName + " b").c_str()), nullptr, nullptr),
            0);
  // The bad character follows 1000 good ones, so a check that cut the item short would wrongly
  // accept it.
  EXPECT_EQ(
      xmlSchemaValPredefTypeNode(builtIn(XML_SCHEMAS_NMTOKENS), X(("a " + longName + "!").c_str()), nullptr, nullptr),
      1);
}

}  // namespace

namespace {

TEST(SchemaChecks, LookupByNameFindsEachTypeByNumber) {
  const xmlChar *xsd = X("http://www.w3.org/2001/XMLSchema");
  int found = 0;
  for (int n = XML_SCHEMAS_STRING; n <= XML_SCHEMAS_ANYSIMPLETYPE; n++) {
    xmlSchemaTypePtr type = builtIn(static_cast<xmlSchemaValType>(n));
    // Some numbers in the range may have no built-in type. The total of 46 below keeps such skips
    // from hiding a lost type.
    if (type == nullptr) continue;
    EXPECT_EQ(xmlSchemaGetPredefinedType(type->name, xsd), type) << type->name;
    // The name alone is not enough: the same name in another namespace finds nothing.
    EXPECT_EQ(xmlSchemaGetPredefinedType(type->name, X("http://example.org/other")), nullptr);
    found++;
  }
  EXPECT_EQ(found, 46);
  // A mere prefix of "string" must not match.
  EXPECT_EQ(xmlSchemaGetPredefinedType(X("strin"), xsd), nullptr);
  EXPECT_EQ(xmlSchemaGetPredefinedType(X(""), xsd), nullptr);
  EXPECT_EQ(xmlSchemaGetPredefinedType(X("string"), nullptr), nullptr);
}

}  // namespace
