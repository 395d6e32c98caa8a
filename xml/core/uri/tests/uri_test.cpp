// URI references: parsing, writing back, escaping, normalisation, resolution and relative forms.
#include <gtest/gtest.h>

#include <string>

#include "alloc_hook.h"
#include "quorle/memory.h"
#include "quorle/uri.h"
#include "uri_internal.h"

namespace {

// Checks the URI library by value, mostly through tables that pair an input with the text or
// verdict expected. Strings the library returns go through take(), which copies and frees them,
// while record fields go through field(), which only reads them because the record still owns
// them; both turn null into "(null)" so that it can be compared. One table is given to both
// xmlParseURI and uri_is_reference, which ties the check without a record to the parser's
// verdicts.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Takes ownership of s, so a library result can be compared in one expression without leaking. A
// null result shows up as a mismatch with "(null)" instead of reaching std::string, which must not
// be built from a null pointer.
std::string take(xmlChar *s) {
  std::string out = s != nullptr ? reinterpret_cast<char *>(s) : "(null)";
  xmlFree(s);
  return out;
}

std::string field(const char *s) { return s != nullptr ? s : "(null)"; }

TEST(Uri, ParsesComponentsAndWritesThemBack) {
  xmlURIPtr uri = xmlParseURI("s://h:8080/a/b?q=1#f");
  ASSERT_NE(uri, nullptr);
  EXPECT_EQ(field(uri->scheme), "s");
  EXPECT_EQ(field(uri->server), "h");
  EXPECT_EQ(uri->port, 8080);
  EXPECT_EQ(field(uri->path), "/a/b");
  EXPECT_EQ(field(uri->query), "q=1");
  EXPECT_EQ(field(uri->rawQuery), "q=1");
  EXPECT_EQ(field(uri->fragment), "f");
  EXPECT_EQ(take(xmlSaveUri(uri)), "s://h:8080/a/b?q=1#f");
  xmlFreeURI(uri);
}

TEST(Uri, ParseTable) {
  struct Case {
    const char *text;
    bool ok;
    const char *server, *path, *saved;
  } cases[] = {
      {"s://h?x", true, "h", "", "s://h?x"},
      {"s://[::1]:80/", true, "[::1]", "/", "s://[::1]:80/"},
      {"s://u:p@h/x", true, "h", "/x", "s://u:p@h/x"},
      {"a:b:c", true, nullptr, "b:c", "a://b%3Ac"},
      {"file:///etc/x", true, nullptr, "/etc/x", "file:///etc/x"},
      {"it's/ok", true, nullptr, "it's/ok", "it's/ok"},
      {"s://h/a%20b%2F", true, "h", "/a b/", "s://h/a%20b/"},
      {"s://h:/x", false, nullptr, nullptr, nullptr},
      {"s://[::1", false, nullptr, nullptr, nullptr},
      {":x", false, nullptr, nullptr, nullptr},
      {"s://h:65536/", false, nullptr, nullptr, nullptr},
      {"s://h:99999999999999999999/", false, nullptr, nullptr, nullptr},
      {"a b", false, nullptr, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    xmlURIPtr uri = xmlParseURI(c.text);
    EXPECT_EQ(uri != nullptr, c.ok) << c.text;
    // Rejected text gives no record, so the null columns of the failing rows are not looked at.
    if (uri == nullptr) continue;
    EXPECT_EQ(field(uri->server), field(c.server)) << c.text;
    EXPECT_EQ(field(uri->path), field(c.path)) << c.text;
    EXPECT_EQ(take(xmlSaveUri(uri)), c.saved) << c.text;
    xmlFreeURI(uri);
  }
  // A raw flag of 1 keeps the escapes as written: the path stays "/a%20b" where the plain parse
  // would hold "/a b".
  xmlURIPtr raw = xmlParseURIRaw("s://h/a%20b", 1);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(field(raw->path), "/a%20b");
  xmlFreeURI(raw);
  EXPECT_EQ(xmlParseURI(nullptr), nullptr);
  EXPECT_EQ(xmlParseURIReference(nullptr, "x"), -1);
}

TEST(Uri, AReusedRecordKeepsNothingOfTheLastReference) {
  xmlURIPtr uri = xmlCreateURI();
  ASSERT_NE(uri, nullptr);
  ASSERT_EQ(xmlParseURIReference(uri, "s://u@h:80/a?q#f"), 0);
  // The second reference has neither user, port, query nor fragment, so whatever the first one set
  // would show up in the fields or in the saved text.
  ASSERT_EQ(xmlParseURIReference(uri, "t://g/b"), 0);
  EXPECT_EQ(uri->port, 0);
  EXPECT_EQ(field(uri->user), "(null)");
  EXPECT_EQ(take(xmlSaveUri(uri)), "t://g/b");
  ASSERT_EQ(xmlParseURIReference(uri, "s://h:80/"), 0);
  // Unacceptable text returns 1, as distinct from the -1 given for a null record, and the failed
  // parse also clears the server and port left by the call before it.
  EXPECT_EQ(xmlParseURIReference(uri, "a b"), 1);
  EXPECT_EQ(uri->port, 0);
  EXPECT_EQ(field(uri->server), "(null)");
  xmlFreeURI(uri);
}

// The rows sit on the edges of the grammar: port 65535 passes and 65536 fails, "%4a" is an escape
// while "%4" and "%zz" are not, and square brackets are refused in a query but accepted in a
// fragment.
TEST(Uri, CheckWithoutARecordJudgesAsTheParserAndAllocatesNothing) {
  const struct {
    const char *text;
    bool ok;
  } cases[] = {
      {"s://u:p@h:80/a/b?q=1#f", true},
      {"s://[::1]:8/", true},
      {"s://[::1", false},
      {"s://h:", false},
      {"s://h:65536/", false},
      {"s://h:65535", true},
      {"s://u@h@i", false},
      {"a:b:c", true},
      {"a/b:c", true},
      {"./a:b", true},
      {":x", false},
      {"1a:b", false},
      {"a+b.c-d:e", true},
      {"%41%4a", true},
      {"%4", false},
      {"%zz", false},
      {"?q[1]", false},
      {"#f[1]", true},
      {"#f#g", false},
      {"a b", false},
      {"a{b}", false},
      {"a\\b", false},
      {"///", true},
      {"", true},
      {"//", true},
      {"/", true},
      {"?", true},
      {"#", true},
      {"a\x7f", false},
      {"\xc3\xa9", false},
      {"it's/ok!$&()*+,;=~_", true},
      {"s:/%2F/", true},
  };
  for (const auto &c : cases) {
    xmlURIPtr parsed = xmlParseURI(c.text);
    EXPECT_EQ(parsed != nullptr, c.ok) << c.text;
    EXPECT_EQ(quorle::uri_is_reference(c.text), c.ok) << c.text;
    xmlFreeURI(parsed);
  }
  // The counter is read only after the loop above, since xmlParseURI allocates its records;
  // between the two readings only uri_is_reference runs, including its call on null.
  const uint64_t before = alloc_hook::allocations();
  for (const auto &c : cases) quorle::uri_is_reference(c.text);
  EXPECT_FALSE(quorle::uri_is_reference(nullptr));
  EXPECT_EQ(alloc_hook::allocations() - before, 0u);
}

// A relative path replaces what follows the last slash of the base path, so "../../g" starts from
// "/b/c/", climbs two levels and gives "/g". "?y" keeps the base path and replaces the query, and
// "#f" keeps both.
TEST(Uri, ResolvesAgainstABase) {
  const char *base = "s://a/b/c/d;p?q";
  struct Case {
    const char *ref, *out;
  } cases[] = {
      {"g", "s://a/b/c/g"},
      {"../../g", "s://a/g"},
      {"?y", "s://a/b/c/d;p?y"},
      {"#f", "s://a/b/c/d;p?q#f"},
      {"/g", "s://a/g"},
      {"//g", "s://g"},
      {"x:y", "x:y"},
      {"./g/", "s://a/b/c/g/"},
      {"", "s://a/b/c/d;p?q"},
  };
  for (const auto &c : cases) EXPECT_EQ(take(xmlBuildURI(X(c.ref), X(base))), c.out) << c.ref;
  // An empty reference yields the base without its fragment, and with no base the reference comes
  // back as it is.
  EXPECT_EQ(take(xmlBuildURI(X(""), X("s://a/b#f"))), "s://a/b");
  EXPECT_EQ(take(xmlBuildURI(X("g"), nullptr)), "g");
  EXPECT_EQ(xmlBuildURI(nullptr, X(base)), nullptr);
}

TEST(Uri, RelativeForms) {
  EXPECT_EQ(take(xmlBuildRelativeURI(X("s://a/b/c/d"), X("s://a/b/x"))), "c/d");
  EXPECT_EQ(take(xmlBuildRelativeURI(X("/a/b"), X("/c/d"))), "../../a/b");
  // With different servers no relative path can lead from one to the other, so the whole target is
  // returned.
  EXPECT_EQ(take(xmlBuildRelativeURI(X("s://x/y"), X("s://z/y"))), "s://x/y");
  EXPECT_EQ(take(xmlBuildRelativeURI(X("s://a/b"), X("s://a/b"))), "");
  EXPECT_EQ(xmlBuildRelativeURI(X(""), X("s://a")), nullptr);
}

// In "/a/./b//c/../d/." the dots and the doubled slash vanish, ".." cancels "c", and the final "."
// leaves its slash behind. A leading ".." is dropped from "/../../x" but kept in "../a", where the
// directory above is unknown.
TEST(Uri, NormalisesPaths) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"/a/./b//c/../d/.", "/a/b/d/"},
               {"/../../x", "/x"},
               {"../a", "../a"},
               {"a/b/../..", ""},
               {"/..", ""},
               {"a/./b", "a/b"}};
  for (const auto &c : cases) {
    // The path is rewritten in place, so each literal is first copied into a writable array; a new
    // row has to fit in 64 bytes with its terminator.
    char buf[64];
    snprintf(buf, sizeof(buf), "%s", c.in);
    EXPECT_EQ(xmlNormalizeURIPath(buf), 0);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  EXPECT_EQ(xmlNormalizeURIPath(nullptr), -1);
}

TEST(Uri, EscapingAndPaths) {
  // The second argument lists characters to leave alone, here the slash. Escaping works byte by
  // byte, so the two UTF-8 bytes of the accented letter become two escapes.
  EXPECT_EQ(take(xmlURIEscapeStr(X("a b/c\xC3\xA9"), X("/"))), "a%20b/c%C3%A9");
  EXPECT_EQ(take(xmlURIEscapeStr(X(""), X("/"))), "");
  // A length of 0 means up to the terminator, and a null target asks for a new string that the
  // caller frees. "%4g" is copied unchanged because g is not a hexadecimal digit.
  char *un = xmlURIUnescapeString("%41%4g", 0, nullptr);
  EXPECT_STREQ(un, "A%4g");
  xmlFree(un);
  EXPECT_EQ(take(xmlURIEscape(X("s://h/a?x{y}#z|"))), "s://h/a?x{y}#z%7C");
  EXPECT_EQ(xmlURIEscape(X("s://h/a b")), nullptr);
  EXPECT_EQ(take(xmlCanonicPath(X("//server/share/x.xml"))), "/server/share/x.xml");
  EXPECT_EQ(take(xmlCanonicPath(X("a b.xml"))), "a b.xml");
  // The drive letter turns the path into a file URI, with slashes turned round and the space
  // escaped, whereas the plain "a b.xml" above keeps its space.
  EXPECT_EQ(take(xmlCanonicPath(X("C:\\dir\\a b.xml"))), "file:///C:/dir/a%20b.xml");
  EXPECT_EQ(take(xmlCanonicPath(X("dir\\a.xml"))), "dir/a.xml");
  EXPECT_EQ(take(xmlPathToURI(X("a b.xml"))), "a%20b.xml");
  EXPECT_EQ(xmlPathToURI(nullptr), nullptr);
}

}  // namespace
