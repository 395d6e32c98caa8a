// The streaming form of XPath expressions: simple child and descendant paths over element names are
// compiled as patterns and answered by one document walk, without building step results.
#include "eval/eval_internal.h"
#include "quorle/pattern.h"

namespace {

// Depth used for patterns that reach any depth.
constexpr int UNBOUNDED_DEPTH = 10000;

// Only texts without predicates, calls, attributes and explicit axes or double colons qualify; a
// prefix needs the caller's in-scope declarations to resolve it.
bool may_stream(xmlXPathContextPtr ctxt, const xmlChar *str) {
  if (xmlStrchr(str, '[') != nullptr || xmlStrchr(str, '(') != nullptr || xmlStrchr(str, '@') != nullptr) return false;
  const xmlChar *colon = xmlStrchr(str, ':');
  if (colon == nullptr) return true;
  return ctxt != nullptr && ctxt->namespaces != nullptr && ctxt->namespaceCount > 0 && colon[1] != ':';
}

bool can_hold_elements(int type) {
  return type == XML_ELEMENT_NODE || type == XML_DOCUMENT_NODE || type == XML_DOCUMENT_FRAGMENT_NODE ||
         type == XML_HTML_DOCUMENT_NODE || type == XML_DOCB_DOCUMENT_NODE;
}

bool is_walked_leaf(int type) {
  return type == XML_TEXT_NODE || type == XML_CDATA_SECTION_NODE || type == XML_COMMENT_NODE || type == XML_PI_NODE;
}

}  // namespace

xmlXPathCompExprPtr xmlXPathTryStreamCompile(xmlXPathContextPtr ctxt, const xmlChar *str) {
  if (str == nullptr || !may_stream(ctxt, str)) return nullptr;
  xmlDictPtr dict = ctxt != nullptr ? ctxt->dict : nullptr;
  const xmlChar **namespaces = nullptr;
  if (ctxt != nullptr && ctxt->namespaces != nullptr && ctxt->namespaceCount > 0) {
    namespaces = static_cast<const xmlChar **>(
        quorle::xpath::alloc_array(2 * static_cast<size_t>(ctxt->namespaceCount) + 2, sizeof(xmlChar *)));
    if (namespaces == nullptr) {
      xmlXPathErrMemory(ctxt, "allocating namespaces array\n");
      return nullptr;
    }
    int j = 0;
    for (int i = 0; i < ctxt->namespaceCount; i++) {
      xmlNsPtr ns = ctxt->namespaces[i];
      namespaces[j++] = ns != nullptr ? ns->href : nullptr;
      namespaces[j++] = ns != nullptr ? ns->prefix : nullptr;
    }
    namespaces[j++] = nullptr;
    namespaces[j] = nullptr;
  }
  xmlPatternPtr stream = xmlPatterncompile(str, dict, XML_PATTERN_XPATH, namespaces);
  xmlFree(namespaces);
  if (stream == nullptr) return nullptr;
  if (xmlPatternStreamable(stream) != 1) {
    xmlFreePatternList(stream);
    return nullptr;
  }
  xmlXPathCompExprPtr comp = xmlXPathNewCompExpr();
  if (comp == nullptr) {
    xmlXPathErrMemory(ctxt, "allocating streamable expression\n");
    xmlFreePatternList(stream);
    return nullptr;
  }
  comp->streamPattern = stream;
  comp->dict = dict;
  if (dict != nullptr) xmlDictReference(dict);
  return comp;
}

int xmlXPathRunStreamEval(xmlXPathContextPtr ctxt, xmlPatternPtr comp, xmlXPathObjectPtr *result, int toBool) {
  int max_depth = xmlPatternMaxDepth(comp);
  if (max_depth == -1) return -1;
  if (max_depth == -2) max_depth = UNBOUNDED_DEPTH;
  int min_depth = xmlPatternMinDepth(comp);
  if (min_depth == -1) return -1;
  int from_root = xmlPatternFromRoot(comp);
  if (from_root < 0) return -1;

  if (!toBool) {
    if (result == nullptr) return -1;
    *result = xmlXPathCacheNewNodeSet(ctxt, nullptr);
    if (*result == nullptr) return -1;
  }
  if (min_depth == 0) {
    if (toBool) return 1;
    if (xmlXPathNodeSetAddUnique((*result)->nodeSet, from_root ? reinterpret_cast<xmlNodePtr>(ctxt->doc) : ctxt->node) <
        0)
      return -1;
  }
  if (max_depth == 0) return 0;

  xmlNodePtr root;
  xmlNodePtr limit = nullptr;
  if (from_root) {
    root = reinterpret_cast<xmlNodePtr>(ctxt->doc);
  } else {
    root = ctxt->node;
    if (root == nullptr || !can_hold_elements(root->type)) return 0;
    limit = root;
  }
  if (root == nullptr) return 0;

  xmlStreamCtxtPtr patstream = xmlPatternGetStreamCtxt(comp);
  if (patstream == nullptr) return 0;
  bool any_node = xmlStreamWantsAnyNode(patstream) == 1;
  int status = 0;
  // A match: true in boolean mode, else the node joins the result; -1 when it cannot be added.
  auto matched = [&](xmlNodePtr node) {
    if (toBool) {
      status = 1;
      return true;
    }
    if (xmlXPathNodeSetAddUnique((*result)->nodeSet, node) < 0) {
      status = -1;
      return true;
    }
    return false;
  };
  if (from_root && xmlStreamPush(patstream, nullptr, nullptr) == 1 && matched(root)) {
    xmlFreeStreamCtxt(patstream);
    return status;
  }

  int depth = 1;
  xmlNodePtr cur = root->children;
  while (cur != nullptr && cur->type == XML_DTD_NODE) cur = cur->next;
  while (cur != nullptr) {
    bool pushed = false;
    int ret = 0;
    if (cur->type == XML_ELEMENT_NODE) {
      ret = xmlStreamPush(patstream, cur->name, cur->ns != nullptr ? cur->ns->href : nullptr);
      pushed = true;
    } else if (any_node && is_walked_leaf(cur->type)) {
      ret = xmlStreamPushNode(patstream, nullptr, nullptr, cur->type);
      pushed = true;
    }
    if (ret == 1 && matched(cur)) break;
    // Elements below the deepest level the pattern can match are not entered; nor are entity
    // declarations.
    if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr && depth < max_depth &&
        cur->children->type != XML_ENTITY_DECL) {
      depth++;
      cur = cur->children;
      continue;
    }
    if (pushed) xmlStreamPop(patstream);
    // On to the next sibling, climbing out of (and popping) the elements whose children are done.
    for (;;) {
      if (cur == limit) {
        cur = nullptr;
        break;
      }
      xmlNodePtr next = cur->next;
      while (next != nullptr && next->type == XML_DTD_NODE) next = next->next;
      if (next != nullptr) {
        cur = next;
        break;
      }
      cur = cur->parent;
      depth--;
      if (cur == nullptr || cur == root || cur == limit) {
        cur = nullptr;
        break;
      }
      xmlStreamPop(patstream);
    }
  }
  xmlFreeStreamCtxt(patstream);
  return status;
}
