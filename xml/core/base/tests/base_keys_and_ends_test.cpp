// Two- and three-key hash entries with their scans, lists used from both ends, and entity tables
// copied, dumped and freed as a program holding declarations would.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "quorle/buffer.h"
#include "quorle/entities.h"
#include "quorle/hash.h"
#include "quorle/list.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"

namespace {

// Exercises hash tables with two- and three-part keys, lists worked from both ends, and entity
// tables. The hash tests start from filled_table(), whose six entries carry the addresses of
// payloads in the order of keys, and gather scan results in a form that does not depend on
// visiting order. The list tests read contents through backwards(), last element first, and see
// deallocations through record_drop(). Entity tables are compared by their dumped lines. The
// counters released and dropped are shared by the tests, which clear them before counting.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// A null string becomes "(none)", so a missing key can be stored in a std::string and still
// differs from an empty one.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(none)"; }

using key3 = std::tuple<std::string, std::string, std::string>;

// Attribute declarations are keyed (attribute, element, prefix): a typical three-key table.
const char *const keys[][3] = {{"id", "book", nullptr},    {"id", "chapter", nullptr}, {"lang", "book", "xml"},
                               {"lang", "chapter", "xml"}, {"href", "link", "xlink"},  {"id", "link", nullptr}};
// Only the addresses matter; the values are never read.
int payloads[6];

// The rows share words on purpose: "id" occurs three times and "book" twice, so a match on part of
// a key would return the wrong payload.
xmlHashTablePtr filled_table() {
  xmlHashTablePtr t = xmlHashCreate(4);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(0, xmlHashAddEntry3(t, X(keys[i][0]), X(keys[i][1]), X(keys[i][2]), &payloads[i]));
  return t;
}

int released;
void count_release(void *, xmlChar *) { released++; }

// A null argument matches any value in that position. The callback is a plain function pointer and
// cannot capture, so the result set travels through the data argument.
std::set<key3> scanned(xmlHashTablePtr t, const char *n1, const char *n2, const char *n3) {
  std::set<key3> out;
  xmlHashScanFull3(
      t, X(n1), X(n2), X(n3),
      [](void *payload, void *data, const xmlChar *a, const xmlChar *b, const xmlChar *c) {
        EXPECT_NE(nullptr, payload);
        static_cast<std::set<key3> *>(data)->insert({S(a), S(b), S(c)});
      },
      &out);
  return out;
}

}  // namespace

TEST(HashKeys, ThreeKeyEntriesAreFoundOnlyByAllThree) {
  xmlHashTablePtr t = filled_table();
  for (int i = 0; i < 6; i++) EXPECT_EQ(&payloads[i], xmlHashLookup3(t, X(keys[i][0]), X(keys[i][1]), X(keys[i][2])));
  // The stored entry has no third key, so asking for "xml" misses; the next line is the reverse
  // case.
  EXPECT_EQ(nullptr, xmlHashLookup3(t, X("id"), X("book"), X("xml")));
  EXPECT_EQ(nullptr, xmlHashLookup3(t, X("lang"), X("book"), nullptr));
  // An entry with two keys is the three-key entry whose third is none.
  EXPECT_EQ(&payloads[0], xmlHashLookup2(t, X("id"), X("book")));
  EXPECT_EQ(-1, xmlHashAddEntry3(t, X("lang"), X("book"), X("xml"), &payloads[0]));
  EXPECT_EQ(-1, xmlHashAddEntry2(t, X("id"), X("book"), &payloads[1]));
  // Qualified look-ups split a stored "prefix:name" text without joining.
  xmlHashAddEntry3(t, X("x:lang"), X("h:p"), X("q"), &payloads[2]);
  EXPECT_EQ(&payloads[2], xmlHashQLookup3(t, X("x"), X("lang"), X("h"), X("p"), nullptr, X("q")));
  // Without the prefix "h" the second key is just "p", which is not the stored "h:p".
  EXPECT_EQ(nullptr, xmlHashQLookup3(t, X("x"), X("lang"), nullptr, X("p"), nullptr, X("q")));
  // A null first name finds nothing, even though the other two keys match.
  EXPECT_EQ(nullptr, xmlHashQLookup3(t, nullptr, nullptr, X("h"), X("p"), nullptr, X("q")));
  // Six rows plus the qualified entry; the two refused adds left nothing behind.
  EXPECT_EQ(7, xmlHashSize(t));
  xmlHashFree(t, nullptr);
}

TEST(HashKeys, UpdateReplacesOrAddsAndRemoveTakesTheExactKey) {
  xmlHashTablePtr t = filled_table();
  int fresh = 0, again = 0;
  released = 0;
  // The key exists, so the old payload goes through the deallocator and the count becomes 1.
  EXPECT_EQ(0, xmlHashUpdateEntry3(t, X("href"), X("link"), X("xlink"), &fresh, count_release));
  EXPECT_EQ(1, released);
  EXPECT_EQ(&fresh, xmlHashLookup3(t, X("href"), X("link"), X("xlink")));
  // A new key is simply added: there is no old payload to release, so the count stays at 1.
  EXPECT_EQ(0, xmlHashUpdateEntry3(t, X("src"), X("img"), nullptr, &again, count_release));
  EXPECT_EQ(1, released);
  EXPECT_EQ(7, xmlHashSize(t));

  // A two-key update reaches the three-key entry whose third key is null.
  EXPECT_EQ(0, xmlHashUpdateEntry2(t, X("id"), X("chapter"), &again, count_release));
  EXPECT_EQ(2, released);
  EXPECT_EQ(&again, xmlHashLookup3(t, X("id"), X("chapter"), nullptr));
  EXPECT_EQ(0, xmlHashUpdateEntry2(t, X("name"), X("meta"), &fresh, nullptr));
  EXPECT_EQ(&fresh, xmlHashLookup2(t, X("name"), X("meta")));
  // Six rows plus ("src", "img") and ("name", "meta").
  EXPECT_EQ(8, xmlHashSize(t));

  // In a removal null means "no third key", not "any" as it does in a scan, so nothing matches and
  // nothing is released.
  EXPECT_EQ(-1, xmlHashRemoveEntry3(t, X("lang"), X("book"), nullptr, count_release));
  EXPECT_EQ(0, xmlHashRemoveEntry3(t, X("lang"), X("book"), X("xml"), count_release));
  EXPECT_EQ(3, released);
  EXPECT_EQ(nullptr, xmlHashLookup3(t, X("lang"), X("book"), X("xml")));
  // The neighbour that shares "lang" and "xml" is untouched.
  EXPECT_EQ(&payloads[3], xmlHashLookup3(t, X("lang"), X("chapter"), X("xml")));
  EXPECT_EQ(0, xmlHashRemoveEntry2(t, X("id"), X("book"), nullptr));
  EXPECT_EQ(-1, xmlHashRemoveEntry2(t, X("id"), X("book"), nullptr));
  EXPECT_EQ(-1, xmlHashRemoveEntry2(t, nullptr, X("book"), nullptr));
  // Eight entries less the two removed; the failed removals changed nothing.
  EXPECT_EQ(6, xmlHashSize(t));
  xmlHashFree(t, nullptr);
}

TEST(HashKeys, ScansVisitEveryEntryMatchingTheGivenKeys) {
  xmlHashTablePtr t = filled_table();
  struct scan_case {
    const char *n1, *n2, *n3;
    std::set<key3> want;
  };
  // Null in the query columns is a wildcard, while "(none)" in the expected sets is a key the
  // entry really lacks. For example, "book" alone finds one entry without a prefix and one with
  // "xml".
  const scan_case cases[] = {
      {"id", nullptr, nullptr, {{"id", "book", "(none)"}, {"id", "chapter", "(none)"}, {"id", "link", "(none)"}}},
      {nullptr, "book", nullptr, {{"id", "book", "(none)"}, {"lang", "book", "xml"}}},
      {nullptr, nullptr, "xml", {{"lang", "book", "xml"}, {"lang", "chapter", "xml"}}},
      {"href", "link", "xlink", {{"href", "link", "xlink"}}},
      {"nothing", nullptr, nullptr, {}},
  };
  for (const auto &c : cases) {
    // Names the case in a failure message, since all of them share one check.
    SCOPED_TRACE(testing::Message() << S(X(c.n1)) << "," << S(X(c.n2)) << "," << S(X(c.n3)));
    EXPECT_EQ(c.want, scanned(t, c.n1, c.n2, c.n3));
  }
  EXPECT_EQ(6u, scanned(t, nullptr, nullptr, nullptr).size());

  // The short scanner gets each payload with the user data.
  std::vector<int *> seen;
  xmlHashScan3(
      t, X("lang"), nullptr, nullptr,
      [](void *payload, void *data, xmlChar *) {
        static_cast<std::vector<int *> *>(data)->push_back(static_cast<int *>(payload));
      },
      &seen);
  // The visiting order is not fixed, so the pointers are sorted before comparing; they point into
  // one array, which gives them a defined order.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ((std::vector<int *>{&payloads[2], &payloads[3]}), seen);
  // With a null table the callback must never run.
  xmlHashScan3(
      nullptr, nullptr, nullptr, nullptr, [](void *, void *, xmlChar *) { ADD_FAILURE(); }, nullptr);
  xmlHashFree(t, nullptr);
}

namespace {

// Yields 1, 0 or -1 from two comparisons; a subtraction could overflow for ints far apart.
int cmp_int(const void *x, const void *y) {
  int a = *static_cast<const int *>(x), b = *static_cast<const int *>(y);
  return (a > b) - (a < b);
}

// Returns the contents from last to first. The walker returns 1 to go on, and it casts away const
// because the walk passes user data as const while the vector has to be filled.
std::vector<int> backwards(xmlListPtr l) {
  std::vector<int> out;
  xmlListReverseWalk(
      l,
      [](const void *data, const void *user) {
        static_cast<std::vector<int> *>(const_cast<void *>(user))->push_back(*static_cast<const int *>(data));
        return 1;
      },
      &out);
  return out;
}

std::vector<int> dropped;
// Receives the link rather than the data, so it fetches the value itself. It frees nothing, as the
// elements are local ints of the tests.
void record_drop(xmlLinkPtr link) { dropped.push_back(*static_cast<int *>(xmlLinkGetData(link))); }

}  // namespace

TEST(ListEnds, PushAndPopAtBothEndsAsAQueue) {
  int v[] = {10, 20, 30, 40};
  dropped.clear();
  xmlListPtr l = xmlListCreate(record_drop, cmp_int);
  EXPECT_EQ(xmlListFront(l), xmlListEnd(l));  // the sentinel when empty
  EXPECT_EQ(nullptr, xmlLinkGetData(xmlListEnd(l)));
  // Pushing ignores the order: 30 20 10 40.
  EXPECT_EQ(1, xmlListPushFront(l, &v[0]));
  EXPECT_EQ(1, xmlListPushFront(l, &v[1]));
  EXPECT_EQ(1, xmlListPushFront(l, &v[2]));
  EXPECT_EQ(1, xmlListPushBack(l, &v[3]));
  // Read from the back, 30 20 10 40 gives 40 10 20 30.
  EXPECT_EQ((std::vector<int>{40, 10, 20, 30}), backwards(l));
  EXPECT_EQ(&v[2], xmlLinkGetData(xmlListFront(l)));
  EXPECT_EQ(&v[3], xmlLinkGetData(xmlListEnd(l)));

  xmlListPopFront(l);
  xmlListPopBack(l);
  // Popping hands each removed element to the deallocator, first the front one and then the back
  // one.
  EXPECT_EQ((std::vector<int>{30, 40}), dropped);
  EXPECT_EQ((std::vector<int>{10, 20}), backwards(l));
  xmlListPopBack(l);
  xmlListPopBack(l);
  xmlListPopBack(l);  // empty: nothing
  xmlListPopFront(l);
  EXPECT_EQ(1, xmlListEmpty(l));
  // Two pops met an empty list and must not have called the deallocator again.
  EXPECT_EQ(4u, dropped.size());
  // On a null list a push returns 0, the end is null and the pops do nothing.
  EXPECT_EQ(0, xmlListPushFront(nullptr, &v[0]));
  EXPECT_EQ(nullptr, xmlListEnd(nullptr));
  xmlListPopFront(nullptr);
  xmlListPopBack(nullptr);
  xmlListDelete(l);
}

TEST(ListEnds, BackwardSearchFindsTheLastEqualElement) {
  // Three equal values at distinct addresses: the backward search and removal take the last one.
  int v[] = {5, 7, 5, 9, 5};
  // Without a deallocator, removing a link leaves the array element alone.
  xmlListPtr l = xmlListCreate(nullptr, cmp_int);
  // Pushing to the back keeps the array order 5 7 5 9 5, where an ordered insert would bring the
  // equal values together.
  for (int &x : v) xmlListPushBack(l, &x);
  // These are separate variables, so a hit comes from cmp_int and not from equal addresses.
  int five = 5, six = 6;
  EXPECT_EQ(&v[4], xmlListReverseSearch(l, &five));
  EXPECT_EQ(&v[0], xmlListSearch(l, &five));
  EXPECT_EQ(nullptr, xmlListReverseSearch(l, &six));
  EXPECT_EQ(1, xmlListRemoveLast(l, &five));
  // With v[4] gone, the last 5 is now the one at v[2].
  EXPECT_EQ(&v[2], xmlListReverseSearch(l, &five));
  EXPECT_EQ(0, xmlListRemoveLast(l, &six));
  // The list is now 5 7 5 9, read from its end.
  EXPECT_EQ((std::vector<int>{9, 5, 7, 5}), backwards(l));
  EXPECT_EQ(nullptr, xmlListReverseSearch(nullptr, &five));
  EXPECT_EQ(0, xmlListRemoveLast(nullptr, &five));

  // The walk stops when the walker says so.
  int visited = 0;
  // The walker counts its calls and returns 1 only while the count is below 2: the first call goes
  // on, the second stops the walk with two of the four elements unvisited.
  xmlListReverseWalk(
      l, [](const void *, const void *user) { return ++*static_cast<int *>(const_cast<void *>(user)) < 2 ? 1 : 0; },
      &visited);
  EXPECT_EQ(2, visited);
  xmlListDelete(l);
}

TEST(ListEnds, ClearEmptiesThroughTheDeallocatorAndTheListStaysUsable) {
  int v[] = {1, 2, 3};
  dropped.clear();
  xmlListPtr l = xmlListCreate(record_drop, cmp_int);
  for (int &x : v) xmlListInsert(l, &x);
  xmlListClear(l);
  // Clearing releases the elements from front to back.
  EXPECT_EQ((std::vector<int>{1, 2, 3}), dropped);
  EXPECT_EQ(0, xmlListSize(l));
  EXPECT_EQ(xmlListFront(l), xmlListEnd(l));
  xmlListPushBack(l, &v[1]);
  EXPECT_EQ((std::vector<int>{2}), backwards(l));
  xmlListClear(nullptr);
  xmlListDelete(l);
  // Three elements were dropped by the clear and one by the delete.
  EXPECT_EQ(4u, dropped.size());
}

namespace {

// Covers internal, external and unparsed entities. The notation is there because the NDATA
// declaration refers to it.
const char entity_doc[] =
    "<!DOCTYPE d [\n"
    "<!ENTITY plain 'some text'>\n"
    "<!ENTITY quoted \"say 'hi'\">\n"
    "<!ENTITY ext SYSTEM 'chapter.xml'>\n"
    "<!ENTITY pub PUBLIC '-//Test//Chapter' 'pub.xml'>\n"
    "<!NOTATION gif SYSTEM 'viewer'>\n"
    "<!ENTITY pic SYSTEM 'pic.gif' NDATA gif>\n"
    "]>\n<d/>";

// Table order need not be declaration order, so the dump is split into lines and compared as a
// multiset, which would still show a line written twice. The text is copied into the stream before
// the buffer is freed.
std::multiset<std::string> dumped(xmlEntitiesTablePtr table) {
  xmlBufferPtr buf = xmlBufferCreate();
  xmlDumpEntitiesTable(buf, table);
  std::istringstream in(S(xmlBufferContent(buf)));
  xmlBufferFree(buf);
  std::multiset<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

}  // namespace

TEST(EntityTables, CopiesOfADocumentsTableDumpTheSameDeclarations) {
  // The length leaves out the array's terminating zero.
  xmlDocPtr doc = xmlReadMemory(entity_doc, sizeof entity_doc - 1, "base.xml", nullptr, 0);
  ASSERT_NE(nullptr, doc);
  ASSERT_NE(nullptr, doc->internalSubset);
  auto *table = static_cast<xmlEntitiesTablePtr>(doc->internalSubset->entityTable);
  ASSERT_NE(nullptr, table);
  // Values come out in double quotes whatever the source used, and the apostrophes in "say 'hi'"
  // stay as they are. The notation is not an entity and gives no line.
  const std::multiset<std::string> want = {
      "<!ENTITY plain \"some text\">",
      "<!ENTITY quoted \"say 'hi'\">",
      "<!ENTITY ext SYSTEM \"chapter.xml\">",
      "<!ENTITY pub PUBLIC \"-//Test//Chapter\" \"pub.xml\">",
      "<!ENTITY pic SYSTEM \"pic.gif\" NDATA gif>",
  };
  EXPECT_EQ(want, dumped(table));

  xmlEntitiesTablePtr copy = xmlCopyEntitiesTable(table);
  ASSERT_NE(nullptr, copy);
  xmlFreeDoc(doc);  // the copy owns its own texts
  EXPECT_EQ(want, dumped(copy));
  auto *ext = static_cast<xmlEntityPtr>(xmlHashLookup(copy, X("ext")));
  ASSERT_NE(nullptr, ext);
  EXPECT_EQ(XML_ENTITY_DECL, ext->type);
  EXPECT_EQ(XML_EXTERNAL_GENERAL_PARSED_ENTITY, ext->entityType);
  EXPECT_EQ("chapter.xml", S(ext->SystemID));
  // A copied record is detached: it must not point to the document, which is already freed here.
  EXPECT_EQ(nullptr, ext->doc);
  EXPECT_EQ(nullptr, ext->parent);
  xmlFreeEntitiesTable(copy);
}

TEST(EntityTables, AFreshTableHoldsRecordsTheProgramMakes) {
  xmlEntitiesTablePtr table = xmlCreateEntitiesTable();
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(0, xmlHashSize(table));
  EXPECT_TRUE(dumped(table).empty());
  // Made with no document, so the records belong to nobody until they are added; the table then
  // releases them when it is freed.
  xmlEntityPtr percent = xmlNewEntity(nullptr, X("pct"), XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr,
                                      X("50% \"off\""));
  xmlEntityPtr sys = xmlNewEntity(nullptr, X("mod"), XML_EXTERNAL_PARAMETER_ENTITY, nullptr, X("mod.dtd"), nullptr);
  ASSERT_EQ(0, xmlHashAddEntry(table, percent->name, percent));
  ASSERT_EQ(0, xmlHashAddEntry(table, sys->name, sys));
  // The value holds both a percent sign and double quotes, so the dump writes them as references
  // that can stand inside a quoted parameter entity value.
  EXPECT_EQ((std::multiset<std::string>{"<!ENTITY % pct \"50&#x25; &quot;off&quot;\">",
                                        "<!ENTITY % mod SYSTEM \"mod.dtd\">"}),
            dumped(table));
  xmlEntitiesTablePtr copy = xmlCopyEntitiesTable(table);
  // The original goes first, so everything read below must belong to the copy.
  xmlFreeEntitiesTable(table);
  EXPECT_EQ(2, xmlHashSize(copy));
  auto *copied = static_cast<xmlEntityPtr>(xmlHashLookup(copy, X("pct")));
  ASSERT_NE(nullptr, copied);
  // The escaping happens only in the dump; the stored content keeps its plain characters.
  EXPECT_EQ("50% \"off\"", S(copied->content));
  xmlFreeEntitiesTable(copy);
  xmlFreeEntitiesTable(nullptr);
}
