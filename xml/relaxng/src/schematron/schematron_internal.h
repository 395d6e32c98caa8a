// The records of a compiled Schematron schema, shared by its parser and its validator.
#ifndef QUORLE_SCHEMATRON_INTERNAL_H
#define QUORLE_SCHEMATRON_INTERNAL_H

#include "quorle/dict.h"
#include "quorle/pattern.h"
#include "quorle/schematron.h"
#include "quorle/xpath.h"

namespace quorle::schematron {

inline constexpr const char *kIsoNs = "http://purl.oclc.org/dsdl/schematron";
inline constexpr const char *kOldNs = "http://www.ascc.net/xml/schematron";

enum TestKind : int { kAssert = 1, kReport = 2 };

// True for an element of either Schematron namespace with that local name (any name when null).
bool isSchematron(const xmlNode *node, const char *name);

}  // namespace quorle::schematron

struct xmlSchematronTest {
  xmlSchematronTest *next;
  int type;  // quorle::schematron::TestKind
  xmlNodePtr node;
  xmlChar *test;
  xmlXPathCompExprPtr comp;
  xmlChar *report;
};

struct xmlSchematronRule {
  xmlSchematronRule *next;  // in the schema's list of every rule
  xmlSchematronRule *patnext;  // in its pattern
  xmlNodePtr node;
  xmlChar *context;
  xmlSchematronTest *tests;
  xmlPatternPtr pattern;  // none when the context did not compile
  xmlChar *report;
};

struct xmlSchematronPattern {
  xmlSchematronPattern *next;
  xmlSchematronRule *rules;
  xmlChar *name;  // none for a pattern with neither id nor name
};

struct _xmlSchematron {
  int preserve;
  xmlDocPtr doc;
  void *_private;
  xmlDictPtr dict;
  const xmlChar *title;
  int nbNs;
  int nbPattern;
  xmlSchematronPattern *patterns;
  xmlSchematronRule *rules;
  int nbNamespaces;
  const xmlChar **namespaces;  // (URI, prefix) pairs, then a pair of none
};

#endif
