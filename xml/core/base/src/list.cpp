// Doubly linked list of data pointers around a sentinel, kept in comparator order by the sorted
// operations and usable as a queue or stack through the push and pop operations.
#include "quorle/list.h"
#include "base_internal.h"
#include "quorle/memory.h"

// Each list is a ring of separately allocated links closed by a sentinel, so linking and unlinking
// need no special case for an empty list or for either end. Sorted operations find their place
// with lower_search or higher_search, which stop at the first link that settles the comparison and
// so rely on comparator order. The push operations and xmlListReverse ignore that order;
// xmlListSort brings it back. The list stores data pointers without copying what they point to.
struct _xmlLink {
  struct _xmlLink *next;
  struct _xmlLink *prev;
  void *data;
};

// The sentinel lives in the list's own block, so that a list is one allocation.
struct _xmlList {
  xmlLink sentinel;
  // Gets the link, not its data, and may be null. The link itself is freed by unlink_link, so the
  // deallocator must release only what the data needs.
  xmlListDeallocator linkDeallocator;
  xmlListDataCompare linkCompare;
};

namespace {

int compare_addresses(const void *a, const void *b) {
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

// The neighbours are joined before the deallocator runs, so the list is already whole without lk
// at that point. lk must be a real link, not the sentinel, which is part of the list's own block.
void unlink_link(xmlListPtr l, xmlLinkPtr lk) {
  lk->prev->next = lk->next;
  lk->next->prev = lk->prev;
  if (l->linkDeallocator != nullptr) l->linkDeallocator(lk);
  xmlFree(lk);
}

// Stops at the first link not less than data, or at the sentinel if there is none. In 1, 3, 3, 5 a
// search for 3 gives the first 3, for 4 gives 5, and for 6 gives the sentinel.
xmlLinkPtr lower_search(xmlListPtr l, void *data) {
  xmlLinkPtr lk = l->sentinel.next;
  while (lk != &l->sentinel && l->linkCompare(lk->data, data) < 0) lk = lk->next;
  return lk;
}

// Mirror of lower_search from the back: the last link not greater than data. In 1, 3, 3, 5 a
// search for 3 gives the second 3, and for 0 the sentinel.
xmlLinkPtr higher_search(xmlListPtr l, void *data) {
  xmlLinkPtr lk = l->sentinel.prev;
  while (lk != &l->sentinel && l->linkCompare(lk->data, data) > 0) lk = lk->prev;
  return lk;
}

xmlLinkPtr search(xmlListPtr l, void *data) {
  xmlLinkPtr lk = lower_search(l, data);
  // The sentinel has to be ruled out first, since its null data must not reach the comparator.
  return (lk != &l->sentinel && l->linkCompare(lk->data, data) == 0) ? lk : nullptr;
}

xmlLinkPtr reverse_search(xmlListPtr l, void *data) {
  xmlLinkPtr lk = higher_search(l, data);
  return (lk != &l->sentinel && l->linkCompare(lk->data, data) == 0) ? lk : nullptr;
}

// next and prev stay unset until link_after fills them in.
xmlLinkPtr new_link(void *data) {
  auto *lk = static_cast<xmlLinkPtr>(xmlMalloc(sizeof(xmlLink)));
  if (lk == nullptr) {
    QUORLE_GENERIC_ERROR("Cannot initialize memory for new link");
    return nullptr;
  }
  lk->data = data;
  return lk;
}

// Passing the sentinel as at puts lk in front, passing sentinel.prev puts it at the back. at->next
// is overwritten last because the two lines before it still need the old successor.
void link_after(xmlLinkPtr at, xmlLinkPtr lk) {
  lk->prev = at;
  lk->next = at->next;
  at->next->prev = lk;
  at->next = lk;
}

}  // namespace

extern "C" {

xmlListPtr xmlListCreate(xmlListDeallocator deallocator, xmlListDataCompare compare) {
  auto *l = static_cast<xmlListPtr>(xmlMalloc(sizeof(xmlList)));
  if (l == nullptr) {
    QUORLE_GENERIC_ERROR("Cannot initialize memory for list");
    return nullptr;
  }
  l->sentinel.next = &l->sentinel;
  l->sentinel.prev = &l->sentinel;
  l->sentinel.data = nullptr;
  l->linkDeallocator = deallocator;
  l->linkCompare = compare != nullptr ? compare : compare_addresses;
  return l;
}

void xmlListDelete(xmlListPtr l) {
  if (l == nullptr) return;
  xmlListClear(l);
  xmlFree(l);
}

void xmlListClear(xmlListPtr l) {
  if (l == nullptr) return;
  while (l->sentinel.next != &l->sentinel) unlink_link(l, l->sentinel.next);
}

void *xmlListSearch(xmlListPtr l, void *data) {
  if (l == nullptr) return nullptr;
  xmlLinkPtr lk = search(l, data);
  return lk != nullptr ? lk->data : nullptr;
}

void *xmlListReverseSearch(xmlListPtr l, void *data) {
  if (l == nullptr) return nullptr;
  xmlLinkPtr lk = reverse_search(l, data);
  return lk != nullptr ? lk->data : nullptr;
}

// Goes in before any equal elements, while xmlListAppend goes in after them. Both return 0 on
// success and 1 on failure, the reverse of the push functions. A failed allocation leaves the list
// unchanged.
int xmlListInsert(xmlListPtr l, void *data) {
  if (l == nullptr) return 1;
  xmlLinkPtr at = lower_search(l, data);
  xmlLinkPtr lk = new_link(data);
  if (lk == nullptr) return 1;
  link_after(at->prev, lk);
  return 0;
}

int xmlListAppend(xmlListPtr l, void *data) {
  if (l == nullptr) return 1;
  xmlLinkPtr at = higher_search(l, data);
  xmlLinkPtr lk = new_link(data);
  if (lk == nullptr) return 1;
  link_after(at, lk);
  return 0;
}

int xmlListRemoveFirst(xmlListPtr l, void *data) {
  if (l == nullptr) return 0;
  xmlLinkPtr lk = search(l, data);
  if (lk == nullptr) return 0;
  unlink_link(l, lk);
  return 1;
}

int xmlListRemoveLast(xmlListPtr l, void *data) {
  if (l == nullptr) return 0;
  xmlLinkPtr lk = reverse_search(l, data);
  if (lk == nullptr) return 0;
  unlink_link(l, lk);
  return 1;
}

// Each round searches again from the front and takes one equal element, until none is found.
int xmlListRemoveAll(xmlListPtr l, void *data) {
  int count = 0;
  if (l == nullptr) return 0;
  while (xmlListRemoveFirst(l, data)) count++;
  return count;
}

int xmlListEmpty(xmlListPtr l) {
  if (l == nullptr) return -1;
  return l->sentinel.next == &l->sentinel;
}

// On an empty list this and xmlListEnd return the sentinel, not null; xmlLinkGetData then gives
// its null data.
xmlLinkPtr xmlListFront(xmlListPtr l) { return l == nullptr ? nullptr : l->sentinel.next; }
xmlLinkPtr xmlListEnd(xmlListPtr l) { return l == nullptr ? nullptr : l->sentinel.prev; }

int xmlListSize(xmlListPtr l) {
  if (l == nullptr) return -1;
  int count = 0;
  for (xmlLinkPtr lk = l->sentinel.next; lk != &l->sentinel; lk = lk->next) count++;
  return count;
}

void xmlListPopFront(xmlListPtr l) {
  // Comparing with 0 covers both exceptions: an empty list gives 1 and a null list gives -1.
  if (xmlListEmpty(l) == 0) unlink_link(l, l->sentinel.next);
}

void xmlListPopBack(xmlListPtr l) {
  if (xmlListEmpty(l) == 0) unlink_link(l, l->sentinel.prev);
}

int xmlListPushFront(xmlListPtr l, void *data) {
  if (l == nullptr) return 0;
  xmlLinkPtr lk = new_link(data);
  if (lk == nullptr) return 0;
  link_after(&l->sentinel, lk);
  return 1;
}

int xmlListPushBack(xmlListPtr l, void *data) {
  if (l == nullptr) return 0;
  xmlLinkPtr lk = new_link(data);
  if (lk == nullptr) return 0;
  link_after(l->sentinel.prev, lk);
  return 1;
}

void *xmlLinkGetData(xmlLinkPtr lk) { return lk == nullptr ? nullptr : lk->data; }

// Swaps next and prev in every link, the sentinel included, which also exchanges front and back.
// The loop tests at the end because it starts on the sentinel. A sorted list is left in descending
// order, which the sorted operations cannot search.
void xmlListReverse(xmlListPtr l) {
  if (l == nullptr) return;
  xmlLinkPtr lk = &l->sentinel;
  do {
    xmlLinkPtr next = lk->next;
    lk->next = lk->prev;
    lk->prev = next;
    lk = next;
  } while (lk != &l->sentinel);
}

// An insertion sort done twice: xmlListDup inserts each element into a sorted copy, and the merge
// inserts them back. Each pass puts an element before its equals and so reverses them, and two
// passes restore their original order.
void xmlListSort(xmlListPtr l) {
  if (l == nullptr || xmlListEmpty(l)) return;
  xmlListPtr copy = xmlListDup(l);
  if (copy == nullptr) return;
  xmlListDeallocator deallocator = l->linkDeallocator;
  // The copy shares the data pointers, so clearing must free the links without releasing the data.
  l->linkDeallocator = nullptr;
  xmlListClear(l);
  l->linkDeallocator = deallocator;
  xmlListMerge(l, copy);
  xmlListDelete(copy);
}

void xmlListWalk(xmlListPtr l, xmlListWalker walker, const void *user) {
  if (l == nullptr || walker == nullptr) return;
  // A walker returning 0 ends the walk. The next link is read after the call, so the walker must
  // not remove the current one.
  for (xmlLinkPtr lk = l->sentinel.next; lk != &l->sentinel; lk = lk->next)
    if (walker(lk->data, user) == 0) break;
}

void xmlListReverseWalk(xmlListPtr l, xmlListWalker walker, const void *user) {
  if (l == nullptr || walker == nullptr) return;
  for (xmlLinkPtr lk = l->sentinel.prev; lk != &l->sentinel; lk = lk->prev)
    if (walker(lk->data, user) == 0) break;
}

// On failure the destination keeps what was inserted so far and stays valid for its owner.
int xmlListCopy(xmlListPtr cur, const xmlListPtr old) {
  if (cur == nullptr || old == nullptr) return 1;
  // Inserting one at a time sorts by cur's comparator, whatever the order of old; equal elements
  // come out reversed.
  for (xmlLinkPtr lk = old->sentinel.next; lk != &old->sentinel; lk = lk->next)
    if (xmlListInsert(cur, lk->data) != 0) return 1;
  return 0;
}

void xmlListMerge(xmlListPtr l1, xmlListPtr l2) {
  // The source is emptied only when every element reached the destination.
  if (xmlListCopy(l1, l2) == 0) xmlListClear(l2);
}

xmlListPtr xmlListDup(const xmlListPtr old) {
  if (old == nullptr) return nullptr;
  // The duplicate gets no deallocator, because its data still belongs to the old list.
  xmlListPtr cur = xmlListCreate(nullptr, old->linkCompare);
  if (cur == nullptr) return nullptr;
  if (xmlListCopy(cur, old) != 0) {
    xmlListDelete(cur);
    return nullptr;
  }
  return cur;
}

}  // extern "C"
