// Sorted lists: insertion order, searches, removal, sort, reverse, walks, and copies that fail.
#include <gtest/gtest.h>

#include <vector>

#include "quorle/list.h"
#include "quorle/memory.h"

namespace {

// Exercises the linked list through its public calls, with int addresses as the stored data. The
// comparator orders the ints behind those addresses, and a walk turns a list back into a vector so
// that its order can be compared. The first two tests cover sorted insertion, pushing, sorting and
// release of links, and the last swaps the library's malloc for one that fails on a countdown.
// Counter and countdown are globals that a test must set before it relies on them.
int cmp_int(const void *x, const void *y) {
  int a = *static_cast<const int *>(x), b = *static_cast<const int *>(y);
  return (a > b) - (a < b);
}

std::vector<int> contents(xmlListPtr l) {
  std::vector<int> out;
  xmlListWalk(
      l,
      [](const void *data, const void *user) {
        // Returning 1 keeps the walk going; a 0 here would end it after the first element.
        static_cast<std::vector<int> *>(const_cast<void *>(user))->push_back(*static_cast<const int *>(data));
        return 1;
      },
      &out);
  return out;
}

TEST(List, SortedInsertionSearchAndRemoval) {
  int v[] = {3, 1, 2};
  xmlListPtr l = xmlListCreate(nullptr, cmp_int);
  for (int &x : v) EXPECT_EQ(xmlListInsert(l, &x), 0);
  EXPECT_EQ(contents(l), (std::vector<int>{1, 2, 3}));
  int two = 2, nine = 9;
  // The list holds addresses, so the search answers the stored element (&v[2], whose value is 2)
  // and not the key passed in.
  EXPECT_EQ(xmlListSearch(l, &two), &v[2]);
  EXPECT_EQ(xmlListSearch(l, &nine), nullptr);
  EXPECT_EQ(xmlListRemoveFirst(l, &two), 1);
  EXPECT_EQ(xmlListSize(l), 2);
  xmlListReverse(l);
  EXPECT_EQ(contents(l), (std::vector<int>{3, 1}));
  xmlListDelete(l);
  EXPECT_EQ(xmlListSize(nullptr), -1);
  EXPECT_EQ(xmlListSearch(nullptr, &two), nullptr);
  // The two calls report failure in opposite ways: insertion answers 0 on success and 1 on
  // failure, while pushing answers 1 on success and 0 on failure.
  EXPECT_EQ(xmlListInsert(nullptr, &two), 1);
  EXPECT_EQ(xmlListPushBack(nullptr, &two), 0);
}

int deallocated = 0;
void count_links(xmlLinkPtr) { deallocated++; }

TEST(List, PushSortDuplicatesAndWalkStop) {
  int v[] = {3, 1, 2};
  deallocated = 0;
  xmlListPtr l = xmlListCreate(count_links, cmp_int);
  for (int &x : v) EXPECT_EQ(xmlListPushBack(l, &x), 1);
  xmlListSort(l);
  EXPECT_EQ(contents(l), (std::vector<int>{1, 2, 3}));
  // Sorting must not release links through the deallocator, or the count would be above 0 before
  // the list is deleted.
  EXPECT_EQ(deallocated, 0);
  int visits = 0;
  xmlListWalk(
      l,
      [](const void *, const void *user) {
        ++*static_cast<int *>(const_cast<void *>(user));
        return 0;
      },
      &visits);
  EXPECT_EQ(visits, 1);
  xmlListDelete(l);
  EXPECT_EQ(deallocated, 3);

  xmlListPtr d = xmlListCreate(nullptr, nullptr);
  EXPECT_EQ(xmlLinkGetData(xmlListFront(d)), nullptr);
  // The same address goes in twice, so both entries match under the list's default comparison and
  // duplicates are kept.
  xmlListInsert(d, &v[0]);
  xmlListInsert(d, &v[0]);
  EXPECT_EQ(xmlListRemoveAll(d, &v[0]), 2);
  EXPECT_EQ(xmlListEmpty(d), 1);
  xmlListDelete(d);
}

int fail_after = -1;
// A negative count never fails, 0 fails at once, and n > 0 lets n allocations through before
// failing.
void *failing_malloc(size_t n) {
  if (fail_after == 0) return nullptr;
  if (fail_after > 0) fail_after--;
  return malloc(n);
}

TEST(List, FailedCopyLeavesTheDestinationValid) {
  int v[] = {1, 2, 3, 4};
  xmlListPtr src = xmlListCreate(nullptr, cmp_int);
  for (int &x : v) xmlListPushBack(src, &x);
  xmlListPtr dst = xmlListCreate(nullptr, cmp_int);
  xmlFreeFunc f;
  xmlMallocFunc m;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlMemGet(&f, &m, &r, &s);
  xmlMemSetup(f, failing_malloc, r, s);
  // The copy gets two links and fails on the third. The later merge, allowed one allocation, adds
  // one more, which gives the size of 3 checked below.
  fail_after = 2;
  EXPECT_EQ(xmlListCopy(dst, src), 1);
  fail_after = 0;
  EXPECT_EQ(xmlListDup(src), nullptr);
  fail_after = 1;
  xmlListMerge(dst, src);
  fail_after = -1;
  xmlMemSetup(f, m, r, s);
  // dst is still a live list, and the failed merge left the source whole.
  EXPECT_EQ(xmlListSize(dst), 3);
  EXPECT_EQ(xmlListSize(src), 4);
  xmlListMerge(dst, src);
  EXPECT_EQ(xmlListSize(dst), 7);
  EXPECT_EQ(xmlListSize(src), 0);
  xmlListDelete(dst);
  xmlListDelete(src);
}

}  // namespace
