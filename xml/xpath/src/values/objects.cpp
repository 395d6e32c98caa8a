// XPath value records: the constructors of each kind and the destructors. A value owns its payload
// (the set but not its nodes, the string, the location set); with boolValue set a node-set value also
// owns the result tree its nodes are the roots of.
#include "quorle/xpointer.h"
#include "values/values_internal.h"

using quorle::xpath::alloc_zeroed;

namespace {

// Sets only the type; the constructors rely on the other fields starting as zero, notably
// boolValue, which xmlXPathFreeObject reads for node sets. A failure is reported here with the
// caller's message, so callers just pass the null on.
xmlXPathObjectPtr new_object(xmlXPathObjectType type, const char *failure) {
  auto *ret = alloc_zeroed<xmlXPathObject>();
  if (ret == nullptr) {
    xmlXPathErrMemory(nullptr, failure);
    return nullptr;
  }
  ret->type = type;
  return ret;
}

}  // namespace

extern "C" {

xmlXPathObjectPtr xmlXPathNewNodeSet(xmlNodePtr val) {
  xmlXPathObjectPtr ret = new_object(XPATH_NODESET, "creating nodeset\n");
  // A null val gives an empty set. If the set cannot be made the value is still returned with a
  // null nodeSet, so users must test that field too.
  if (ret != nullptr) ret->nodeSet = xmlXPathNodeSetCreate(val);
  return ret;
}

xmlXPathObjectPtr xmlXPathNewNodeSetList(xmlNodeSetPtr val) {
  if (val == nullptr) return nullptr;
  xmlXPathObjectPtr ret = xmlXPathNewNodeSet(nullptr);
  if (ret == nullptr) return nullptr;
  if (ret->nodeSet != nullptr && val->nodes != nullptr) {
    for (int i = 0; i < val->nodeCount; i++) {
      // The append does not look for duplicates. It returns a negative result for a null entry as
      // well as for exhausted memory, and copying ends there with the earlier nodes kept: {a,
      // null, b} yields {a}.
      if (xmlXPathNodeSetAddUnique(ret->nodeSet, val->nodes[i]) < 0) break;
    }
  }
  return ret;
}

// Adopts val without copying it. When the record cannot be allocated, val still belongs to the
// caller.
xmlXPathObjectPtr xmlXPathWrapNodeSet(xmlNodeSetPtr val) {
  xmlXPathObjectPtr ret = new_object(XPATH_NODESET, "creating node set object\n");
  if (ret != nullptr) ret->nodeSet = val;
  return ret;
}

xmlXPathObjectPtr xmlXPathNewValueTree(xmlNodePtr val) {
  xmlXPathObjectPtr ret = new_object(XPATH_XSLT_TREE, "creating result value tree\n");
  if (ret == nullptr) return nullptr;
  // This flag makes xmlXPathFreeObject release the tree along with the set; user is only a second
  // reference to the root.
  ret->boolValue = 1;
  ret->user = val;
  ret->nodeSet = xmlXPathNodeSetCreate(val);
  return ret;
}

xmlXPathObjectPtr xmlXPathNewString(const xmlChar *val) {
  xmlXPathObjectPtr ret = new_object(XPATH_STRING, "creating string object\n");
  if (ret == nullptr) return nullptr;
  // The value holds its own copy, and a null val is replaced before copying, so a returned value
  // has a non-null stringValue.
  ret->stringValue = xmlStrdup(val != nullptr ? val : BAD_CAST "");
  if (ret->stringValue == nullptr) {
    xmlFree(ret);
    xmlXPathErrMemory(nullptr, "creating string object\n");
    return nullptr;
  }
  return ret;
}

xmlXPathObjectPtr xmlXPathNewCString(const char *val) { return xmlXPathNewString(BAD_CAST val); }

// Takes val over as it is, null included. It is later released with xmlFree, so it must come from
// the matching allocator.
xmlXPathObjectPtr xmlXPathWrapString(xmlChar *val) {
  xmlXPathObjectPtr ret = new_object(XPATH_STRING, "creating string object\n");
  if (ret != nullptr) ret->stringValue = val;
  return ret;
}

xmlXPathObjectPtr xmlXPathWrapCString(char *val) { return xmlXPathWrapString(BAD_CAST val); }

xmlXPathObjectPtr xmlXPathNewBoolean(int val) {
  xmlXPathObjectPtr ret = new_object(XPATH_BOOLEAN, "creating boolean object\n");
  // Any nonzero val is stored as 1, so 5 becomes 1.
  if (ret != nullptr) ret->boolValue = val != 0;
  return ret;
}

xmlXPathObjectPtr xmlXPathNewFloat(double val) {
  xmlXPathObjectPtr ret = new_object(XPATH_NUMBER, "creating float object\n");
  if (ret != nullptr) ret->numberValue = val;
  return ret;
}

xmlXPathObjectPtr xmlXPathWrapExternal(void *val) {
  xmlXPathObjectPtr ret = new_object(XPATH_USERS, "creating user object\n");
  if (ret != nullptr) ret->user = val;
  return ret;
}

void xmlXPathFreeObject(xmlXPathObjectPtr obj) {
  if (obj == nullptr) return;
  switch (obj->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE:
      // The flag, not the type, decides whether the nodes go too: a value typed XPATH_NODESET with
      // boolValue set also loses its tree.
      if (obj->boolValue) {
        obj->type = XPATH_XSLT_TREE;
        if (obj->nodeSet != nullptr) xmlXPathFreeValueTree(obj->nodeSet);
      } else if (obj->nodeSet != nullptr) {
        xmlXPathFreeNodeSet(obj->nodeSet);
      }
      break;
    case XPATH_STRING: xmlFree(obj->stringValue); break;
    case XPATH_LOCATIONSET: xmlXPtrFreeLocationSet(static_cast<xmlLocationSetPtr>(obj->user)); break;
    // Booleans and numbers have no payload, and what an external value's user points at is left to
    // whoever supplied it.
    default: break;
  }
  xmlFree(obj);
}

// Frees the record alone; the set and its node array survive for a caller that holds them
// elsewhere.
void xmlXPathFreeNodeSetList(xmlXPathObjectPtr obj) { xmlFree(obj); }

}  // extern "C"

void xmlXPathFreeValueTree(xmlNodeSetPtr obj) {
  if (obj == nullptr) return;
  for (int i = 0; i < obj->nodeCount; i++) {
    xmlNodePtr node = obj->nodes[i];
    if (node == nullptr) continue;
    // Namespace records are not tree nodes and need their own release. xmlFreeNodeList also frees
    // the siblings that follow the node, so no entry may be a later sibling of another.
    if (node->type == XML_NAMESPACE_DECL) xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNsPtr>(node));
    else xmlFreeNodeList(node);
  }
  xmlFree(obj->nodes);
  xmlFree(obj);
}
