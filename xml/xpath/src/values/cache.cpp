// The object cache of a context: spent value records are kept per kind in small stacks and handed
// out again by the cached constructors, so that an evaluation allocates few records. Node-set records
// keep their emptied arrays of up to 40 slots.
#include "quorle/xpointer.h"
#include "values/values_internal.h"

using quorle::xpath::alloc_zeroed;

namespace {

// Applies to each of the five lists in a new cache, and again when xmlXPathContextSetCache is
// given a negative value.
constexpr int DEFAULT_LIMIT = 100;
constexpr int LIST_START = 10;
// A released node set with a larger array is freed instead of kept, so one big result does not
// hold its memory for the life of the cache.
constexpr int MAX_KEPT_NODESET_CAPACITY = 40;

// Appends item and doubles a full array, so a list started at 10 slots grows to 20, then 40. The
// argument initial matters only while there is no array yet. On -1 the count and the stored items
// are unchanged and item still belongs to the caller.
int pointer_list_add_size(xmlPointerList *list, void *item, int initial) {
  if (list->items == nullptr) {
    if (initial < 1) initial = 1;
    list->items = static_cast<void **>(quorle::xpath::alloc_array(static_cast<size_t>(initial), sizeof(void *)));
    if (list->items == nullptr) {
      xmlXPathErrMemory(nullptr, "xmlPointerListCreate: allocating item\n");
      return -1;
    }
    list->count = 0;
    list->capacity = initial;
  } else if (list->count >= list->capacity) {
    // Doubling a capacity above INT32_MAX / 2 would overflow int, so that case takes the same path
    // as a failed reallocation.
    void **items = list->capacity <= INT32_MAX / 2
                       ? static_cast<void **>(quorle::xpath::realloc_array(
                             list->items, static_cast<size_t>(list->capacity) * 2, sizeof(void *)))
                       : nullptr;
    if (items == nullptr) {
      // The list keeps its array and the records in it, so nothing is lost; the new one is not kept.
      xmlXPathErrMemory(nullptr, "xmlPointerListCreate: re-allocating item\n");
      return -1;
    }
    list->items = items;
    list->capacity *= 2;
  }
  list->items[list->count++] = item;
  return 0;
}

xmlPointerList *pointer_list_create() {
  auto *list = alloc_zeroed<xmlPointerList>();
  if (list == nullptr) {
    xmlXPathErrMemory(nullptr, "xmlPointerListCreate: allocating item\n");
    return nullptr;
  }
  // Adding a null placeholder makes the first array get allocated here, with LIST_START slots;
  // resetting count afterwards drops the placeholder and keeps the array.
  if (pointer_list_add_size(list, nullptr, LIST_START) < 0) {
    xmlFree(list);
    return nullptr;
  }
  list->count = 0;
  return list;
}

// Frees a list with its records. For node sets only the array and the struct are freed, because
// xmlXPathReleaseObject has already cleared the sets of the records it stores.
void free_object_list(xmlPointerList *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; i++) {
    auto *obj = static_cast<xmlXPathObjectPtr>(list->items[i]);
    if (obj == nullptr) continue;
    if (obj->nodeSet != nullptr) {
      xmlFree(obj->nodeSet->nodes);
      xmlFree(obj->nodeSet);
    }
    xmlFree(obj);
  }
  xmlFree(list->items);
  xmlFree(list);
}

xmlXPathObjectCache *cache_of(xmlXPathContextPtr ctxt) { return ctxt != nullptr ? ctxt->cache : nullptr; }

// Takes the last record of a list, or null when it holds none.
xmlXPathObjectPtr take(xmlPointerList *list) {
  if (list == nullptr || list->count <= 0) return nullptr;
  // Last in, first out. The record leaves the list here, so the caller owns it and must hand it on
  // or free it.
  return static_cast<xmlXPathObjectPtr>(list->items[--list->count]);
}

// Puts a record into a list that has room (a missing list is created and always takes it); false when
// there is no room or the list cannot take it.
bool keep(xmlPointerList **list, int limit, xmlXPathObjectPtr obj) {
  if (*list == nullptr) {
    *list = pointer_list_create();
    if (*list == nullptr) return false;
  } else if ((*list)->count >= limit) {
    // With a limit of 100 the 101st record is refused and stays with the caller. With a limit of 0
    // a list that already exists takes nothing, even when it is empty.
    return false;
  }
  return pointer_list_add_size(*list, obj, 0) == 0;
}

// A record from the kind's own list, or else from the records without payload.
xmlXPathObjectPtr take_record(xmlXPathObjectCache *cache, xmlPointerList *own) {
  // Records in miscList were wiped to zero and carry no payload, so they can become any kind; the
  // caller only sets the type and the value.
  if (xmlXPathObjectPtr obj = take(own)) return obj;
  return take(cache->miscList);
}

// For a record that is in no list. It frees the node set but no string, so a string must have been
// freed before.
void free_record(xmlXPathObjectPtr obj) {
  if (obj->nodeSet != nullptr) xmlXPathFreeNodeSet(obj->nodeSet);
  xmlFree(obj);
}

}  // namespace

// Turns the cache off and frees it when active is 0, otherwise creates it if needed. Only options
// == 0 changes the limits, all five at once: value 20 gives 20, value -1 gives 100. Lowering a
// limit does not drop records already stored; it only stops further ones from being added. Returns
// -1 for a null context or a failed allocation.
extern "C" int xmlXPathContextSetCache(xmlXPathContextPtr ctxt, int active, int value, int options) {
  if (ctxt == nullptr) return -1;
  if (active == 0) {
    xmlXPathFreeCache(ctxt->cache);
    // Must be null from here on, since cache_of uses this pointer to choose between cached and
    // plain allocation.
    ctxt->cache = nullptr;
    return 0;
  }
  if (ctxt->cache == nullptr) {
    auto *cache = alloc_zeroed<xmlXPathObjectCache>();
    if (cache == nullptr) {
      xmlXPathErrMemory(nullptr, "creating object cache\n");
      return -1;
    }
    cache->nodeSetLimit = cache->stringLimit = cache->booleanLimit = cache->numberLimit = cache->miscLimit =
        DEFAULT_LIMIT;
    ctxt->cache = cache;
  }
  if (options == 0) {
    int limit = value < 0 ? DEFAULT_LIMIT : value;
    xmlXPathObjectCache *cache = ctxt->cache;
    cache->nodeSetLimit = cache->stringLimit = cache->booleanLimit = cache->numberLimit = cache->miscLimit = limit;
  }
  return 0;
}

void xmlXPathFreeCache(xmlXPathObjectCache *cache) {
  if (cache == nullptr) return;
  free_object_list(cache->nodeSetList);
  free_object_list(cache->stringList);
  free_object_list(cache->booleanList);
  free_object_list(cache->numberList);
  free_object_list(cache->miscList);
  xmlFree(cache);
}

// Takes ownership of obj. The payload is freed or emptied according to the type, then the record
// is offered to its own list, then to miscList, and freed if both refuse. Without a cache it goes
// to xmlXPathFreeObject. The caller must not use obj afterwards.
void xmlXPathReleaseObject(xmlXPathContextPtr ctxt, xmlXPathObjectPtr obj) {
  if (obj == nullptr) return;
  xmlXPathObjectCache *cache = cache_of(ctxt);
  if (cache == nullptr) {
    xmlXPathFreeObject(obj);
    return;
  }
  bool kept = false;
  switch (obj->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE:
      if (obj->nodeSet != nullptr) {
        // A set flag on a node set means that its tree goes too, so the set is freed by
        // xmlXPathFreeValueTree and only the bare record can be kept.
        if (obj->boolValue) {
          obj->type = XPATH_XSLT_TREE;
          xmlXPathFreeValueTree(obj->nodeSet);
          obj->nodeSet = nullptr;
        } else if (obj->nodeSet->nodeCapacity <= MAX_KEPT_NODESET_CAPACITY &&
                   keep(&cache->nodeSetList, cache->nodeSetLimit, obj)) {
          kept = true;
        } else {
          // The array is too large or the list is full. The set is freed and the pointer cleared,
          // so that the record can still enter miscList, whose users expect no payload.
          xmlXPathFreeNodeSet(obj->nodeSet);
          obj->nodeSet = nullptr;
        }
      }
      break;
    case XPATH_STRING:
      xmlFree(obj->stringValue);
      obj->stringValue = nullptr;
      kept = keep(&cache->stringList, cache->stringLimit, obj);
      break;
    case XPATH_BOOLEAN: kept = keep(&cache->booleanList, cache->booleanLimit, obj); break;
    case XPATH_NUMBER: kept = keep(&cache->numberList, cache->numberLimit, obj); break;
    case XPATH_LOCATIONSET:
      xmlXPtrFreeLocationSet(static_cast<xmlLocationSetPtr>(obj->user));
      xmlFree(obj);
      return;
    default: xmlFree(obj); return;
  }
  // Second chance for a record its own list did not take; here it has no node set left.
  if (!kept && !keep(&cache->miscList, cache->miscLimit, obj)) {
    free_record(obj);
    return;
  }
  // The record is already in a list, which stores the pointer, so wiping it here prepares it for
  // reuse. The emptied set is saved across the memset because nodeSetList records are handed out
  // with it.
  if (xmlNodeSetPtr set = obj->nodeSet) {
    xmlXPathNodeSetClear(set, 1);
    memset(obj, 0, sizeof(*obj));
    obj->nodeSet = set;
  } else {
    memset(obj, 0, sizeof(*obj));
  }
}

// Prefers a record that still has its emptied set, then a bare record with a new set, then a plain
// allocation. Null is returned when the node cannot be added or the set cannot be created.
xmlXPathObjectPtr xmlXPathCacheNewNodeSet(xmlXPathContextPtr ctxt, xmlNodePtr val) {
  if (xmlXPathObjectCache *cache = cache_of(ctxt)) {
    if (xmlXPathObjectPtr obj = take(cache->nodeSetList)) {
      obj->type = XPATH_NODESET;
      obj->boolValue = 0;
      if (val != nullptr) {
        // The set was emptied on release, so slot 0 can be written directly if a slot exists.
        // Namespace declarations and sets without an array go through xmlXPathNodeSetAddUnique.
        if (obj->nodeSet->nodeCapacity > 0 && val->type != XML_NAMESPACE_DECL) {
          obj->nodeSet->nodes[0] = val;
          obj->nodeSet->nodeCount = 1;
        } else if (xmlXPathNodeSetAddUnique(obj->nodeSet, val) < 0) {
          free_record(obj);
          return nullptr;
        }
      }
      return obj;
    }
    if (xmlXPathObjectPtr obj = take(cache->miscList)) {
      obj->nodeSet = xmlXPathNodeSetCreate(val);
      if (obj->nodeSet == nullptr) {
        // The record has already left miscList, so it would be lost if it were not freed here.
        xmlFree(obj);
        return nullptr;
      }
      obj->type = XPATH_NODESET;
      obj->boolValue = 0;
      return obj;
    }
  }
  return xmlXPathNewNodeSet(val);
}

xmlXPathObjectPtr xmlXPathCacheWrapString(xmlXPathContextPtr ctxt, xmlChar *val) {
  if (xmlXPathObjectCache *cache = cache_of(ctxt)) {
    if (xmlXPathObjectPtr obj = take_record(cache, cache->stringList)) {
      obj->type = XPATH_STRING;
      obj->stringValue = val;
      return obj;
    }
  }
  // The string is taken in every case: one that cannot be wrapped is freed.
  xmlXPathObjectPtr ret = xmlXPathWrapString(val);
  if (ret == nullptr) xmlFree(val);
  return ret;
}

xmlXPathObjectPtr xmlXPathCacheNewString(xmlXPathContextPtr ctxt, const xmlChar *val) {
  xmlXPathObjectCache *cache = cache_of(ctxt);
  bool empty = cache == nullptr || ((cache->stringList == nullptr || cache->stringList->count == 0) &&
                                    (cache->miscList == nullptr || cache->miscList->count == 0));
  // Past this point at least one of the two lists holds a record, which is why the result of
  // take_record below needs no null check.
  if (empty) return xmlXPathNewString(val);
  // The copy is made before a record is taken, so a failed copy leaves the lists as they were.
  xmlChar *copy = xmlStrdup(val != nullptr ? val : BAD_CAST "");
  if (copy == nullptr) {
    xmlXPathErrMemory(ctxt, "creating string object\n");
    return nullptr;
  }
  xmlXPathObjectPtr obj = take_record(cache, cache->stringList);
  obj->type = XPATH_STRING;
  obj->stringValue = copy;
  return obj;
}

xmlXPathObjectPtr xmlXPathCacheNewEmptyString(xmlXPathContextPtr ctxt) {
  return xmlXPathCacheNewString(ctxt, BAD_CAST "");
}

xmlXPathObjectPtr xmlXPathCacheNewBoolean(xmlXPathContextPtr ctxt, int val) {
  if (xmlXPathObjectCache *cache = cache_of(ctxt)) {
    if (xmlXPathObjectPtr obj = take_record(cache, cache->booleanList)) {
      obj->type = XPATH_BOOLEAN;
      // Stored as 0 or 1, so 7 becomes 1; equality compares two boolValue fields directly.
      obj->boolValue = val != 0;
      return obj;
    }
  }
  return xmlXPathNewBoolean(val);
}

xmlXPathObjectPtr xmlXPathCacheNewFloat(xmlXPathContextPtr ctxt, double val) {
  if (xmlXPathObjectCache *cache = cache_of(ctxt)) {
    if (xmlXPathObjectPtr obj = take_record(cache, cache->numberList)) {
      obj->type = XPATH_NUMBER;
      obj->numberValue = val;
      return obj;
    }
  }
  return xmlXPathNewFloat(val);
}

xmlXPathObjectPtr xmlXPathCacheWrapNodeSet(xmlXPathContextPtr ctxt, xmlNodeSetPtr val) {
  if (xmlXPathObjectCache *cache = cache_of(ctxt)) {
    // Only miscList is asked: a record from nodeSetList owns a set, and overwriting that pointer
    // would leak it.
    if (xmlXPathObjectPtr obj = take(cache->miscList)) {
      obj->type = XPATH_NODESET;
      obj->nodeSet = val;
      return obj;
    }
  }
  xmlXPathObjectPtr ret = xmlXPathWrapNodeSet(val);
  // The set is taken in every case, so one that cannot be wrapped is freed.
  if (ret == nullptr) xmlXPathFreeNodeSet(val);
  return ret;
}

// Takes val and returns a string record: val itself if it already is one, otherwise a new one. The
// text is built before val is released, since the release empties its payload.
xmlXPathObjectPtr xmlXPathCacheConvertString(xmlXPathContextPtr ctxt, xmlXPathObjectPtr val) {
  if (val == nullptr) return xmlXPathCacheNewEmptyString(ctxt);
  if (val->type == XPATH_STRING) return val;
  xmlChar *res = xmlXPathNonStringText(val);
  xmlXPathReleaseObject(ctxt, val);
  if (res == nullptr) return xmlXPathCacheNewEmptyString(ctxt);
  return xmlXPathCacheWrapString(ctxt, res);
}

// Leaves val with the caller. Other kinds, XPATH_XSLT_TREE among them, and contexts without a
// cache go to xmlXPathObjectCopy.
xmlXPathObjectPtr xmlXPathCacheObjectCopy(xmlXPathContextPtr ctxt, xmlXPathObjectPtr val) {
  if (val == nullptr) return nullptr;
  if (cache_of(ctxt) != nullptr) {
    switch (val->type) {
      case XPATH_NODESET: return xmlXPathCacheWrapNodeSet(ctxt, xmlXPathNodeSetMerge(nullptr, val->nodeSet));
      case XPATH_STRING: return xmlXPathCacheNewString(ctxt, val->stringValue);
      case XPATH_BOOLEAN: return xmlXPathCacheNewBoolean(ctxt, val->boolValue);
      case XPATH_NUMBER: return xmlXPathCacheNewFloat(ctxt, val->numberValue);
      default: break;
    }
  }
  return xmlXPathObjectCopy(val);
}
