// What the files of the tree validator share: the bound of the definition walk and small helpers
// on texts, nodes and definitions.
#ifndef QUORLE_RELAXNG_VALIDATE_SHARED_H
#define QUORLE_RELAXNG_VALIDATE_SHARED_H

#include "relaxng/validator.h"

namespace quorle::relaxng {

inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Bound of the definition walk, which recurses with the instance's depth and the grammar's nesting.
inline constexpr int kMaxWalkDepth = 3000;

inline bool isSpace(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool isBlank(const xmlChar *s) {
  for (; s != nullptr && *s != 0; s++)
    if (!isSpace(*s)) return false;
  return true;
}

inline const xmlChar *nsOf(const xmlNode *node) {
  return node->ns != nullptr && node->ns->href != nullptr ? node->ns->href : X("");
}

// References and defines of one member lead straight to where their walk goes.
inline xmlRelaxNGDefinePtr reachedFrom(xmlRelaxNGDefinePtr def) {
  return def->reached != nullptr ? def->reached : throughReferences(def);
}

// Patterns whose walk is that of their members in turn.
inline bool isSequence(const xmlRelaxNGDefine *def) {
  return def->type == kGroup || def->type == kDefine || def->type == kNoop || def->type == kStart;
}

// What the content of an optional or a repetition starts with, found once when the grammar was
// compiled.
inline xmlRelaxNGDefinePtr leadOf(xmlRelaxNGDefinePtr def) {
  return (def->dflags & kMarkLeadKnown) ? def->lead : contentLead(def);
}

}  // namespace quorle::relaxng

#endif
