// Dictionaries: one entry per text whichever lookup made it, sub-dictionaries, ownership, growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_internal.h"
#include "quorle/dict.h"
#include "quorle/parser.h"
#include "quorle/tree.h"

namespace {

// Interns texts by different routes and compares the returned pointers, not the characters, since
// pointer identity is what the dictionary promises. The routes are a whole text, a longer buffer
// cut at a length, and a prefix with a local name. The checks are repeated after thousands of
// insertions, because growth must neither move nor duplicate an entry. Entry counts and memory
// footprints then show that repeated lookups add nothing and that memory follows the number of
// texts.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

TEST(Dict, EqualTextsGiveOnePointerWhicheverLookupMadeThem) {
  xmlDictPtr dict = xmlDictCreate();
  ASSERT_NE(dict, nullptr);
  const xmlChar *q = xmlDictQLookup(dict, X("a"), X("b"));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(q), "a:b");
  EXPECT_EQ(xmlDictLookup(dict, X("a:b"), -1), q);
  // The length 3 cuts the buffer to "a:b", so the text need not be terminated there.
  EXPECT_EQ(xmlDictLookup(dict, X("a:bcd"), 3), q);
  EXPECT_EQ(xmlDictQLookup(dict, X("a"), X("b")), q);
  // The reverse order of the case above: the plain text is stored first and the split lookup has
  // to find it.
  const xmlChar *plain = xmlDictLookup(dict, X("xmlns:longprefixname"), -1);
  EXPECT_EQ(xmlDictQLookup(dict, X("xmlns"), X("longprefixname")), plain);
  EXPECT_EQ(xmlDictQLookup(dict, nullptr, X("b")), xmlDictLookup(dict, X("b"), -1));
  EXPECT_EQ(xmlDictOwns(dict, q), 1);
  // The literal has the same characters but its own address, so it does not belong to the
  // dictionary.
  EXPECT_EQ(xmlDictOwns(dict, X("a:b")), 0);
  EXPECT_EQ(xmlDictOwns(nullptr, q), -1);
  EXPECT_EQ(xmlDictExists(dict, X("a:b"), -1), q);
  // Asking whether a text exists must not store it; "zz" is absent from the size checked at the
  // end.
  EXPECT_EQ(xmlDictExists(dict, X("zz"), -1), nullptr);
  // Same pointers also after growth switched the key.
  std::string names[3000];
  for (int i = 0; i < 3000; i++) {
    names[i] = "n" + std::to_string(i);
    ASSERT_NE(xmlDictLookup(dict, X(names[i].c_str()), -1), nullptr);
  }
  EXPECT_EQ(xmlDictQLookup(dict, X("a"), X("b")), q);
  EXPECT_EQ(xmlDictLookup(dict, X("a:b"), -1), q);
  const xmlChar *q2 = xmlDictQLookup(dict, X("p"), X("q"));
  EXPECT_EQ(xmlDictLookup(dict, X("p:q"), -1), q2);
  // The four besides the numbered names are "a:b", "xmlns:longprefixname", "b" and "p:q".
  EXPECT_EQ(xmlDictSize(dict), 3000 + 4);
  xmlDictFree(dict);
}

TEST(Dict, GrownDictionaryMeetsSplitAndPlainTextsOfEveryLength) {
  xmlDictPtr dict = xmlDictCreate();
  ASSERT_NE(dict, nullptr);
  for (int i = 0; i < 3000; i++) ASSERT_NE(xmlDictLookup(dict, X(("g" + std::to_string(i)).c_str()), -1), nullptr);
  const std::string text = "abcdefghijklmnopqrstu";
  for (size_t len = 2; len <= text.size(); len++) {
    std::string whole = text.substr(0, len);
    // Found again through a longer buffer cut at len, and through every prefix and local name split.
    const xmlChar *plain = xmlDictLookup(dict, X(text.c_str()), static_cast<int>(len));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(xmlDictLookup(dict, X(whole.c_str()), -1), plain) << whole;
    // The bounds keep both sides of the colon non-empty. Length 2 has no such split, and length 3
    // has only cut 1, which gives "a:c".
    for (size_t cut = 1; cut + 1 < len; cut++) {
      std::string joined = whole;
      // The colon replaces a letter, so the joined text keeps the length under test.
      joined[cut] = ':';
      const xmlChar *q = xmlDictQLookup(dict, X(joined.substr(0, cut).c_str()), X(joined.substr(cut + 1).c_str()));
      EXPECT_EQ(xmlDictLookup(dict, X(joined.c_str()), -1), q) << joined;
    }
  }
  xmlDictFree(dict);
}

TEST(Dict, HundredsOfThousandsOfTextsEachKeepOnePointer) {
  // The dictionary goes on growing, so that so many texts are found without long chains.
  constexpr int kTexts = 300000;
  xmlDictPtr dict = xmlDictCreate();
  ASSERT_NE(dict, nullptr);
  std::vector<const xmlChar *> first(kTexts);
  // The string passed in dies with the statement, so the stored pointers are of use only because
  // the dictionary keeps its own copy.
  for (int i = 0; i < kTexts; i++) first[i] = xmlDictLookup(dict, X(("urn:" + std::to_string(i)).c_str()), -1);
  for (int i = 0; i < kTexts; i += 7)
    ASSERT_EQ(xmlDictLookup(dict, X(("urn:" + std::to_string(i)).c_str()), -1), first[i]);
  // The second round of lookups must have added nothing.
  EXPECT_EQ(xmlDictSize(dict), kTexts);
  xmlDictFree(dict);
}

// The table grows with the texts it holds, not with the length of one unlucky chain: doubling the texts
// about doubles what the dictionary holds, looked up directly or interned by a parse.
TEST(Dict, SizeGrowsWithTheTexts) {
  // For n = 2 this builds "<r><a0/><a1/></r>", so each element brings one new name.
  auto names = [](int n) {
    std::string doc = "<r>";
    for (int i = 0; i < n; i++) doc += "<a" + std::to_string(i) + "/>";
    return doc + "</r>";
  };
  size_t previous_direct = 0, previous_parsed = 0;
  // Four rounds: 25000, 50000, 100000 and 200000 texts.
  for (int n = 25000; n <= 200000; n *= 2) {
    SCOPED_TRACE(n);
    xmlDictPtr dict = xmlDictCreate();
    ASSERT_NE(dict, nullptr);
    for (int i = 0; i < n; i++) ASSERT_NE(xmlDictLookup(dict, X(("a" + std::to_string(i)).c_str()), -1), nullptr);
    size_t direct = quorle::dict_footprint(dict);
    xmlDictFree(dict);
    std::string doc = names(n);
    xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0);
    ASSERT_NE(parsed, nullptr);
    ASSERT_NE(parsed->dict, nullptr);
    EXPECT_EQ(xmlDictSize(parsed->dict), n + 4);  // the names, r, and the parser's xml, xmlns and namespace name
    // Must be read before the document is freed, which gives up its hold on the dictionary.
    size_t held = quorle::dict_footprint(parsed->dict);
    xmlFreeDoc(parsed);
    // An upper bound of 128 bytes per text, so 3200000 bytes for the first round.
    EXPECT_LT(direct, static_cast<size_t>(n) * 128);
    EXPECT_LT(held, static_cast<size_t>(n) * 128);
    // The first round has nothing to compare with. Later ones allow 1.5 to 2.6 around the expected
    // factor of 2, as a table that grows in steps does not double exactly.
    if (previous_direct != 0) {
      EXPECT_GT(static_cast<double>(direct) / static_cast<double>(previous_direct), 1.5);
      EXPECT_LT(static_cast<double>(direct) / static_cast<double>(previous_direct), 2.6);
      EXPECT_GT(static_cast<double>(held) / static_cast<double>(previous_parsed), 1.5);
      EXPECT_LT(static_cast<double>(held) / static_cast<double>(previous_parsed), 2.6);
    }
    previous_direct = direct;
    previous_parsed = held;
  }
}

TEST(Dict, SubDictionarySeesTheParentAndKeepsItAlive) {
  xmlDictPtr parent = xmlDictCreate();
  const xmlChar *p = xmlDictLookup(parent, X("shared"), -1);
  xmlDictPtr child = xmlDictCreateSub(parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(xmlDictLookup(child, X("shared"), -1), p);
  // The child's size includes the parent's entries, so 1 shows that the shared text was not stored
  // a second time.
  EXPECT_EQ(xmlDictSize(child), 1);
  const xmlChar *own = xmlDictLookup(child, X("own"), -1);
  EXPECT_EQ(xmlDictSize(child), 2);
  // Ownership is seen from child to parent only: the child answers for the parent's text, but the
  // parent knows nothing of the child's.
  EXPECT_EQ(xmlDictOwns(child, p), 1);
  EXPECT_EQ(xmlDictOwns(parent, own), 0);
  // Gives up only the test's own reference. The child still holds one, so the parent's text must
  // remain reachable.
  xmlDictFree(parent);
  EXPECT_STREQ(reinterpret_cast<const char *>(xmlDictLookup(child, X("shared"), -1)), "shared");
  xmlDictFree(child);
}

TEST(Dict, BadArgumentsAndLongTexts) {
  EXPECT_EQ(xmlDictLookup(nullptr, X("a"), -1), nullptr);
  xmlDictPtr dict = xmlDictCreate();
  EXPECT_EQ(xmlDictLookup(dict, nullptr, -1), nullptr);
  EXPECT_EQ(xmlDictQLookup(dict, X("a"), nullptr), nullptr);
  EXPECT_EQ(xmlDictReference(nullptr), -1);
  EXPECT_EQ(xmlDictSize(nullptr), -1);
  std::string big(5000, 'x');
  const xmlChar *b = xmlDictLookup(dict, X(big.c_str()), -1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(b)), big);
  EXPECT_EQ(xmlDictLookup(dict, X(big.c_str()), 5000), b);
  // Takes a second reference, which is why the dictionary is freed twice below.
  EXPECT_EQ(xmlDictReference(dict), 0);
  xmlDictFree(dict);
  xmlDictFree(dict);
}

}  // namespace
