// What the compiler, the collector and the evaluator share: the compiled-expression record's building
// blocks, the compile and evaluation entry points used inside the library, and the nesting bound.
#pragma once

#include "values/values_internal.h"

// Deepest nesting of an expression's tree that compiles: parentheses, predicates, arguments, operator
// and union chains and location steps all add to it. Evaluation and the dumps recurse once per level.
constexpr int XPATH_MAX_NESTING = 5000;

xmlXPathCompExprPtr xmlXPathNewCompExpr();
int xmlXPathCompExprAdd(xmlXPathCompExprPtr comp, int ch1, int ch2, xmlXPathOp op, int value, int value2, int value3,
                        void *value4, void *value5);
void xmlXPathCompileExpr(xmlXPathParserContextPtr ctxt, int sort);
// Decodes the character at the cursor: 0 with length 0 after error 20 or 21.
int xmlXPathCurrentChar(xmlXPathParserContextPtr ctxt, int *len);
xmlXPathCompExprPtr xmlXPathTryStreamCompile(xmlXPathContextPtr ctxt, const xmlChar *str);
void xmlXPathRewriteDOSExpression(xmlXPathCompExprPtr comp, xmlXPathStepOpPtr op);

// The streaming form's evaluation: a node set in *result, or a truth value; -1 when the pattern
// cannot be walked.
int xmlXPathRunStreamEval(xmlXPathContextPtr ctxt, xmlPattern *comp, xmlXPathObjectPtr *result, int toBool);

// Pops and releases the values above obj, then pops obj itself; false when obj is not on the stack.
bool unwind_to(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr obj);

// Puts node into the one-node set of a predicate loop, made on first use: the set refers to the node
// itself, never to a namespace copy of its own, and must be emptied before it is released.
bool xmlXPathSetSingleNode(xmlXPathContextPtr ctxt, xmlXPathObjectPtr *obj, xmlNodePtr node);

// The evaluator.
int xmlXPathCompOpEval(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op);
int xmlXPathCompOpEvalToBoolean(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, int isPredicate);
int xmlXPathRunEval(xmlXPathParserContextPtr ctxt, int toBool);

// The collector of one location step, in plain, first-node, last-node or boolean-only mode.
int xmlXPathNodeCollectAndTest(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodePtr *first, xmlNodePtr *last,
                               int toBool);

// Whether the plain collection of a step is one walk of the root's subtree: a rewritten child step
// whose predicates ignore positions. Its result comes out in document order, sorted already.
bool xmlXPathIsOneWalkStep(xmlXPathCompExprPtr comp, const xmlXPathStepOp *op);

// The attribute name of a [@name] test (a plain attribute step from the context node, no prefix, no
// predicates), or null for any other expression.
const xmlChar *xmlXPathAttributeTestName(xmlXPathCompExprPtr comp, const xmlXPathStepOp *op);

// Name equality: the same dictionary entry, or the same text. Inline, as node tests compare names
// at every node they visit and names are short.
inline bool xmlXPathSameName(const xmlChar *a, const xmlChar *b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

// Whether the element carries an attribute of that name in no namespace or the default one. Inline,
// as the one walk asks it of every element the step's name test passes.
inline bool xmlXPathHasPlainAttribute(const xmlNode *node, const xmlChar *name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  for (const xmlAttr *attr = node->attributes; attr != nullptr; attr = attr->next)
    if (xmlXPathSameName(attr->name, name) && (attr->ns == nullptr || attr->ns->prefix == nullptr)) return true;
  return false;
}

// The internal walkers of the collector.
xmlNodePtr xmlXPathNextChildElement(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
xmlNodePtr xmlXPathNextDescendantOrSelfElemParent(xmlNodePtr cur, xmlNodePtr contextNode);
xmlNodePtr xmlXPathNextPrecedingInternal(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
int xmlXPathCompOpEvalPredicate(xmlXPathParserContextPtr ctxt, xmlXPathStepOpPtr op, xmlNodeSetPtr set, int contextSize,
                                int hasNsNodes);
