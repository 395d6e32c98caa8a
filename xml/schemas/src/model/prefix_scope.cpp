// Namespace bindings moved from element to element of a schema document: the answer is the tree
// search's (the nearest declaration wins, and on one element the first; an ancestor's own namespace
// counts after its declarations), in steps that grow with the distance moved, not with the number of
// declarations in scope.
#include "model/prefix_scope.h"

#include <cstdint>

#include "model/parser_context.h"
#include "quorle/strings.h"

namespace quorle::schemas {

namespace {

bool stopsSearch(xmlElementType type) {
  return type == XML_ENTITY_REF_NODE || type == XML_ENTITY_NODE || type == XML_ENTITY_DECL;
}

// The bucket of the element's document: the one being parsed, or else the main one (fixup asks).
xmlSchemaBucket *documentBucket(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element) {
  const xmlSchemaConstructionCtxt *con = ctxt->constructor;
  if (con == nullptr) return nullptr;
  if (con->bucket != nullptr && con->bucket->doc == element->doc) return con->bucket;
  if (con->mainBucket != nullptr && con->mainBucket->doc == element->doc) return con->mainBucket;
  return nullptr;
}

}  // namespace

bool PrefixScope::find(xmlNodePtr element, const xmlChar *prefix, xmlNsPtr *found, unsigned long *steps) {
  if (!moveTo(element, steps)) return false;
  const int index = top(prefix);
  *found = index >= 0 ? bindings_[static_cast<size_t>(index)].ns : nullptr;
  return true;
}

// Leaves the elements of the path that are not ancestors of the element, then enters those between.
bool PrefixScope::moveTo(xmlNodePtr element, unsigned long *steps) {
  climb_.clear();
  int common = -1;
  for (xmlNodePtr cur = element; cur != nullptr; cur = cur->parent) {
    (*steps)++;
    if (stopsSearch(cur->type)) return false;
    if (cur->type != XML_ELEMENT_NODE) continue;
    const int depth = depths_.find(cur);
    if (depth >= 0 && static_cast<size_t>(depth) < path_.size() && path_[static_cast<size_t>(depth)].element == cur) {
      common = depth;
      break;
    }
    if (!climb_.push_back(cur)) {
      reset();
      return false;
    }
  }
  const auto keep = static_cast<size_t>(common + 1);
  if (keep < path_.size()) {
    unbindDownTo(path_[keep].mark, steps);
    path_.truncate(keep);
    if (keep != 0) unbindDownTo(path_.back().inner, steps);
  }
  for (size_t i = climb_.size(); i > 0; i--)
    if (!enter(climb_[i - 1], steps)) {
      reset();
      return false;
    }
  return true;
}

// Below the current element its own namespace counts too; then come the child's declarations.
bool PrefixScope::enter(xmlNodePtr element, unsigned long *steps) {
  const auto level = static_cast<int>(path_.size());
  if (level != 0 && path_.back().element->ns != nullptr && !bind(path_.back().element->ns, level - 1, steps))
    return false;
  Level entered{element, bindings_.size(), 0};
  for (xmlNsPtr ns = element->nsDecls; ns != nullptr; ns = ns->next)
    if (!bind(ns, level, steps)) return false;
  entered.inner = bindings_.size();
  return path_.push_back(entered) && depths_.insert(element, level) >= 0;
}

// A declaration without a name binds nothing, and a prefix already bound on the element keeps its first.
bool PrefixScope::bind(xmlNsPtr ns, int level, unsigned long *steps) {
  (*steps)++;
  if (ns->href == nullptr) return true;
  const int below = top(ns->prefix);
  if (below >= 0 && bindings_[static_cast<size_t>(below)].level == level) return true;
  if (!bindings_.push_back({ns, below, level})) return false;
  if (setTop(ns->prefix, static_cast<int>(bindings_.size() - 1))) return true;
  bindings_.pop_back();
  return false;
}

void PrefixScope::unbindDownTo(size_t count, unsigned long *steps) {
  while (bindings_.size() > count) {
    (*steps)++;
    const Binding &last = bindings_.back();
    setTop(last.ns->prefix, last.below);  // the prefix is in the table already: no allocation
    bindings_.pop_back();
  }
}

int PrefixScope::top(const xmlChar *prefix) const {
  if (prefix == nullptr) return defaultTop_;
  const auto stored = reinterpret_cast<uintptr_t>(xmlHashLookup(tops_, prefix));
  return static_cast<int>(stored) - 1;
}

bool PrefixScope::setTop(const xmlChar *prefix, int index) {
  if (prefix == nullptr) {
    defaultTop_ = index;
    return true;
  }
  if (tops_ == nullptr) tops_ = xmlHashCreate(0);
  void *stored = reinterpret_cast<void *>(static_cast<uintptr_t>(index + 1));
  return tops_ != nullptr && xmlHashUpdateEntry(tops_, prefix, stored, nullptr) == 0;
}

// After running out of memory: nothing is entered, and the next question starts from the root.
void PrefixScope::reset() {
  bindings_.clear();
  path_.clear();
  xmlHashFree(tops_, nullptr);
  tops_ = nullptr;
  defaultTop_ = -1;
}

xmlNsPtr searchNamespace(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const xmlChar *prefix) {
  if (element == nullptr) return nullptr;
  xmlSchemaBucket *bucket = documentBucket(ctxt, element);
  const bool predefined = prefix != nullptr && xmlStrEqual(prefix, BAD_CAST "xml");
  if (bucket == nullptr || element->type != XML_ELEMENT_NODE || predefined)
    return xmlSearchNs(element->doc, element, prefix);
  if (bucket->prefixes == nullptr) bucket->prefixes = suite::create<PrefixScope>();
  xmlNsPtr found = nullptr;
  if (bucket->prefixes != nullptr && bucket->prefixes->find(element, prefix, &found, &ctxt->nsSearchSteps))
    return found;
  return xmlSearchNs(element->doc, element, prefix);
}

}  // namespace quorle::schemas
