// Location sets: the container of XPointer points and ranges, which owns its locations and drops a
// range equal to one it already holds.
#include "xpointer/xpointer_internal.h"

using quorle::xpath::alloc_zeroed;

namespace {

// Keeps a growable array of location pointers whose live entries fill slots 0 to locationCount - 1
// without gaps. Adding hands a location over to the set, removing hands it back unfreed, and
// freeing the set frees what is still in it. Wrapping puts the set's pointer, not a copy, into an
// XPath value.
constexpr int FIRST_CAPACITY = 10;

// Points never compare equal here, so a set can hold two separate points with the same node and
// offset.
bool same_range(const xmlXPathObject *a, const xmlXPathObject *b) {
  return a->type == XPATH_RANGE && b->type == XPATH_RANGE && a->user == b->user && a->index == b->index &&
         a->user2 == b->user2 && a->index2 == b->index2;
}

void remove_slot(xmlLocationSetPtr set, int index) {
  // The count drops first so that the loop's read of i + 1 stops at the old last entry. Removing
  // index 0 of 3 moves slots 1 and 2 down and nulls slot 2.
  set->locationCount--;
  for (int i = index; i < set->locationCount; i++) set->locations[i] = set->locations[i + 1];
  set->locations[set->locationCount] = nullptr;
}

}  // namespace

void xmlXPtrErrMemory(const char *extra) {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPOINTER, XML_ERR_NO_MEMORY, XML_ERR_ERROR,
                  nullptr, 0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
}

extern "C" {

xmlLocationSetPtr xmlXPtrLocationSetCreate(xmlXPathObjectPtr val) {
  auto *ret = alloc_zeroed<xmlLocationSet>();
  if (ret == nullptr) {
    xmlXPtrErrMemory("allocating locationset");
    return nullptr;
  }
  // An empty set has no array and capacity 0; the first add allocates it.
  if (val == nullptr) return ret;
  ret->locations = alloc_zeroed<xmlXPathObjectPtr>(FIRST_CAPACITY);
  if (ret->locations == nullptr) {
    xmlXPtrErrMemory("allocating locationset");
    xmlFree(ret);
    return nullptr;
  }
  ret->locationCapacity = FIRST_CAPACITY;
  ret->locations[ret->locationCount++] = val;
  return ret;
}

void xmlXPtrLocationSetAdd(xmlLocationSetPtr cur, xmlXPathObjectPtr val) {
  if (cur == nullptr || val == nullptr) return;
  for (int i = 0; i < cur->locationCount; i++) {
    // This test must precede same_range: a range already in the set equals itself and would be
    // freed while the set still points to it.
    if (cur->locations[i] == val) return;
    if (same_range(cur->locations[i], val)) {
      xmlXPathFreeObject(val);
      return;
    }
  }
  if (cur->locationCount >= cur->locationCapacity) {
    // Capacity goes from 0 to 10, then 20, 40 and so on.
    int capacity = cur->locationCapacity == 0 ? FIRST_CAPACITY : cur->locationCapacity * 2;
    void *grown = cur->locationCapacity <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(cur->locations, static_cast<size_t>(capacity),
                                                     sizeof(xmlXPathObjectPtr))
                      : nullptr;
    if (grown == nullptr) {
      // The set takes every location it is given: one it cannot hold is freed, like a duplicate.
      xmlXPtrErrMemory("adding location to set");
      xmlXPathFreeObject(val);
      return;
    }
    cur->locations = static_cast<xmlXPathObjectPtr *>(grown);
    // Reallocation leaves the new tail unset, so it is zeroed to keep unused slots null.
    memset(cur->locations + cur->locationCapacity, 0,
           static_cast<size_t>(capacity - cur->locationCapacity) * sizeof(xmlXPathObjectPtr));
    cur->locationCapacity = capacity;
  }
  cur->locations[cur->locationCount++] = val;
}

xmlLocationSetPtr xmlXPtrLocationSetMerge(xmlLocationSetPtr val1, xmlLocationSetPtr val2) {
  if (val1 == nullptr) return nullptr;
  if (val2 == nullptr) return val1;
  // Each location ends up owned by val1 or freed as a duplicate; val2 itself is neither emptied
  // nor freed.
  for (int i = 0; i < val2->locationCount; i++) xmlXPtrLocationSetAdd(val1, val2->locations[i]);
  return val1;
}

void xmlXPtrLocationSetDel(xmlLocationSetPtr cur, xmlXPathObjectPtr val) {
  if (cur == nullptr || val == nullptr) return;
  for (int i = 0; i < cur->locationCount; i++) {
    // The match is by pointer, so an equal range in another object is not removed.
    if (cur->locations[i] == val) {
      remove_slot(cur, i);
      return;
    }
  }
}

void xmlXPtrLocationSetRemove(xmlLocationSetPtr cur, int val) {
  if (cur == nullptr || val < 0 || val >= cur->locationCount) return;
  remove_slot(cur, val);
}

void xmlXPtrFreeLocationSet(xmlLocationSetPtr obj) {
  if (obj == nullptr) return;
  for (int i = 0; i < obj->locationCount; i++) xmlXPathFreeObject(obj->locations[i]);
  xmlFree(obj->locations);
  xmlFree(obj);
}

xmlXPathObjectPtr xmlXPtrWrapLocationSet(xmlLocationSetPtr val) {
  auto *ret = alloc_zeroed<xmlXPathObject>();
  if (ret == nullptr) {
    xmlXPtrErrMemory("allocating locationset");
    return nullptr;
  }
  ret->type = XPATH_LOCATIONSET;
  // On success the value refers to this same set; on the failure above the set stays with the
  // caller, who has to free it.
  ret->user = val;
  return ret;
}

}  // extern "C"
