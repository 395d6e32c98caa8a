// The tools' lists as the catalog programs use them: string lists kept unique and joined, messages put in
// front, lists of lists searched in order, fuzzy look-ups that find the nearest msgid, domains sorted by
// msgid, the search directories saved and restored, names read from a file, and the charsets that need care.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "catalogtools.h"

namespace {

std::vector<std::string> items(const string_list_ty *slp) {
  return std::vector<std::string>(slp->item, slp->item + slp->nitems);
}

TEST(StringLists, UniqueMembersAndConcatenation) {
  string_list_ty *l = string_list_alloc();
  for (const char *s : {"b", "a", "b", "c", "a"}) string_list_append_unique(l, s);
  EXPECT_EQ(items(l), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(string_list_member(l, "c"));
  EXPECT_FALSE(string_list_member(l, "d"));
  char *joined = string_list_concat(l);
  EXPECT_STREQ(joined, "bac");
  free(joined);
  char *taken = string_list_concat_destroy(l);  // the list's contents go with it
  EXPECT_STREQ(taken, "bac");
  free(taken);
  free(l);
}

// A message owns its context, msgid and msgstr: they are handed over as copies.
message_ty *msg(const char *msgid, const char *msgstr, const char *msgctxt = nullptr) {
  const filepos_ty pos{"test.po", 1};
  return message_alloc(msgctxt != nullptr ? strdup(msgctxt) : nullptr, strdup(msgid), nullptr, strdup(msgstr),
                       strlen(msgstr) + 1, &pos);
}

TEST(MessageLists, PrependListsOfListsAndFuzzySearch) {
  message_list_ty *a = message_list_alloc(true), *b = message_list_alloc(false);
  message_list_append(a, msg("open file", "Datei öffnen"));
  message_list_prepend(a, msg("save", "speichern"));
  ASSERT_EQ(a->nitems, 2u);
  EXPECT_STREQ(a->item[0]->msgid, "save") << "prepended in front";
  EXPECT_EQ(message_list_search(a, nullptr, "save"), a->item[0]) << "and found through the hash table";
  message_list_append(b, msg("close", "schließen"));
  message_list_append(b, msg("save", "sichern", "menu"));

  message_list_list_ty *ll = message_list_list_alloc();
  message_list_list_append(ll, a);
  message_list_list_ty *more = message_list_list_alloc();
  message_list_list_append(more, b);
  message_list_list_append_list(ll, more);
  ASSERT_EQ(ll->nitems, 2u);
  EXPECT_EQ(message_list_list_search(ll, nullptr, "close"), b->item[0]);
  EXPECT_EQ(message_list_list_search(ll, "menu", "save"), b->item[1]) << "the context tells them apart";
  EXPECT_EQ(message_list_list_search(ll, nullptr, "missing"), nullptr);

  // Fuzzy: the most similar msgid with a translation, when it is similar enough.
  EXPECT_GT(fuzzy_search_goal_function(a->item[1], nullptr, "open files"),
            fuzzy_search_goal_function(a->item[0], nullptr, "open files"));
  EXPECT_EQ(message_list_search_fuzzy(a, nullptr, "open files"), a->item[1]);
  EXPECT_EQ(message_list_search_fuzzy(a, nullptr, "zzzzzzzzzzzz"), nullptr);

  message_list_list_free(more, 2);  // the list of lists only
  message_list_list_free(ll, 0);  // with every list and message
}

TEST(Domains, SortedByMsgidWithTheHeaderFirst) {
  msgdomain_list_ty *mdlp = msgdomain_list_alloc(true);
  message_list_ty *ml = msgdomain_list_sublist(mdlp, MESSAGE_DOMAIN_DEFAULT, true);
  for (const char *id : {"pear", "", "apple", "fig"}) message_list_append(ml, msg(id, "x"));
  msgdomain_list_sort_by_msgid(mdlp);
  std::vector<std::string> order;
  for (size_t i = 0; i < ml->nitems; ++i) order.push_back(ml->item[i]->msgid);
  EXPECT_EQ(order, (std::vector<std::string>{"", "apple", "fig", "pear"}));
  EXPECT_TRUE(is_ascii_msgdomain_list(mdlp));
  message_list_append(ml, msg("caf\xC3\xA9", "x"));
  EXPECT_FALSE(is_ascii_msgdomain_list(mdlp));
  msgdomain_list_free(mdlp);
}

TEST(SearchDirectories, SavedResetAndRestored) {
  dir_list_append("/first");
  dir_list_append("/second");
  EXPECT_STREQ(dir_list_nth(0), "/first");
  EXPECT_STREQ(dir_list_nth(1), "/second");
  EXPECT_EQ(dir_list_nth(2), nullptr);
  void *saved = dir_list_save_reset();
  EXPECT_STREQ(dir_list_nth(0), ".") << "an empty list searches the current directory";
  dir_list_append("/other");
  const char *dot = dir_list_nth(0), *other = dir_list_nth(1);
  EXPECT_STREQ(other, "/other") << "after the current directory the look-up put there";
  dir_list_append("/other");
  EXPECT_EQ(dir_list_nth(2), nullptr) << "a directory already present is not added again";
  dir_list_restore(saved);
  EXPECT_STREQ(dir_list_nth(1), "/second");
  // The names handed out from the dropped list stay valid for whoever holds them, and are theirs to free.
  EXPECT_STREQ(other, "/other");
  free(const_cast<char *>(dot));
  free(const_cast<char *>(other));
}

// Trailing blanks go, leading ones stay; empty lines, "#" lines and repeated names are left out.
TEST(NamesFile, OneNamePerLine) {
  const std::string path = testing::TempDir() + "catalogtools_names_" + std::to_string(getpid());
  std::ofstream(path) << "alpha\n  beta \t\r\n\n# a remark\ngamma\nalpha\n";
  string_list_ty *names = read_names_from_file(path.c_str());
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(items(names), (std::vector<std::string>{"alpha", "  beta", "gamma"}));
  string_list_free(names);
  unlink(path.c_str());
}

TEST(Charsets, WeirdOnesAreThoseWhoseBytesMayLookLikeAscii) {
  for (const char *weird : {"BIG5", "BIG5-HKSCS", "GBK", "GB18030", "SHIFT_JIS", "JOHAB"})
    EXPECT_TRUE(po_is_charset_weird(po_charset_canonicalize(weird))) << weird;
  for (const char *plain : {"UTF-8", "ISO-8859-1", "EUC-JP", "KOI8-R"})
    EXPECT_FALSE(po_is_charset_weird(po_charset_canonicalize(plain))) << plain;
}

}  // namespace
