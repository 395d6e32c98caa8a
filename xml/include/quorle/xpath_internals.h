/* The XPath interface for extension functions and other code that works inside an evaluation: the
   value stack and its typed pops, error reporting, registration of namespaces, functions and
   variables, node-set primitives and algebra, the axis walkers, the operators and the core functions. */
#ifndef QUORLE_XPATH_INTERNALS_H
#define QUORLE_XPATH_INTERNALS_H

#include "quorle/xpath.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The message of each xmlXPathError, indexed by number. */
QUORLE_EXPORT extern const char *const xmlXPathErrorMessages[];

/* Errors. */
QUORLE_EXPORT void xmlXPathErr(xmlXPathParserContextPtr ctxt, int error);
/* The file and line are plain arguments, so the reporting code passes its own position, usually
   __FILE__ and __LINE__. */
QUORLE_EXPORT void xmlXPatherror(xmlXPathParserContextPtr ctxt, const char *file, int line, int no);

/* Namespaces, functions and variables. */
QUORLE_EXPORT int xmlXPathRegisterNs(xmlXPathContextPtr ctxt, const xmlChar *prefix, const xmlChar *ns_uri);
/* An unprefixed name in an XPath 1.0 expression belongs to no namespace, even if the document
   declares a default one. Such elements match only through a prefix registered for their URI. */
QUORLE_EXPORT const xmlChar *xmlXPathNsLookup(xmlXPathContextPtr ctxt, const xmlChar *prefix);
QUORLE_EXPORT void xmlXPathRegisteredNsCleanup(xmlXPathContextPtr ctxt);
QUORLE_EXPORT int xmlXPathRegisterFunc(xmlXPathContextPtr ctxt, const xmlChar *name, xmlXPathFunction f);
/* The URI and the local name identify the function, not the prefix written in the expression, so
   different prefixes bound to one URI reach the same function. */
QUORLE_EXPORT int xmlXPathRegisterFuncNS(xmlXPathContextPtr ctxt, const xmlChar *name, const xmlChar *ns_uri,
                                         xmlXPathFunction f);
/* funcCtxt is the untyped pointer meant for the first parameter of the lookup callback, so it has
   to stay valid as long as the callback is registered. */
QUORLE_EXPORT void xmlXPathRegisterFuncLookup(xmlXPathContextPtr ctxt, xmlXPathFuncLookupFunc f, void *funcCtxt);
QUORLE_EXPORT xmlXPathFunction xmlXPathFunctionLookup(xmlXPathContextPtr ctxt, const xmlChar *name);
QUORLE_EXPORT xmlXPathFunction xmlXPathFunctionLookupNS(xmlXPathContextPtr ctxt, const xmlChar *name,
                                                        const xmlChar *ns_uri);
QUORLE_EXPORT void xmlXPathRegisteredFuncsCleanup(xmlXPathContextPtr ctxt);
QUORLE_EXPORT int xmlXPathRegisterVariable(xmlXPathContextPtr ctxt, const xmlChar *name, xmlXPathObjectPtr value);
QUORLE_EXPORT int xmlXPathRegisterVariableNS(xmlXPathContextPtr ctxt, const xmlChar *name, const xmlChar *ns_uri,
                                             xmlXPathObjectPtr value);
QUORLE_EXPORT void xmlXPathRegisterVariableLookup(xmlXPathContextPtr ctxt, xmlXPathVariableLookupFunc f, void *data);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathVariableLookup(xmlXPathContextPtr ctxt, const xmlChar *name);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathVariableLookupNS(xmlXPathContextPtr ctxt, const xmlChar *name,
                                                         const xmlChar *ns_uri);
QUORLE_EXPORT void xmlXPathRegisteredVariablesCleanup(xmlXPathContextPtr ctxt);
QUORLE_EXPORT void xmlXPathRegisterAllFunctions(xmlXPathContextPtr ctxt);

/* Parser contexts and the value stack. */
QUORLE_EXPORT xmlXPathParserContextPtr xmlXPathNewParserContext(const xmlChar *str, xmlXPathContextPtr ctxt);
QUORLE_EXPORT void xmlXPathFreeParserContext(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT int valuePush(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr value);
/* Values come off in reverse order of the arguments: for substring("abc", 2) the first pop yields
   2 and the second "abc". */
QUORLE_EXPORT xmlXPathObjectPtr valuePop(xmlXPathParserContextPtr ctxt);
/* A return of 0 is also the ordinary false result, so the value alone cannot tell a caller that
   the pop failed. */
QUORLE_EXPORT int xmlXPathPopBoolean(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT double xmlXPathPopNumber(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT xmlChar *xmlXPathPopString(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathPopNodeSet(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT void *xmlXPathPopExternal(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT void xmlXPathRoot(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT int xmlXPathEvaluatePredicateResult(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr res);
/* XPath reserves comment, text, processing-instruction and node: followed by a parenthesis they
   are node tests and not function calls, so a parser has to ask this before treating a name as a
   function. */
QUORLE_EXPORT int xmlXPathIsNodeType(const xmlChar *name);
QUORLE_EXPORT void xmlXPathEvalExpr(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT xmlChar *xmlXPathParseName(xmlXPathParserContextPtr ctxt);
/* An NCName contains no colon, so for x:a it covers just the prefix x; the colon and the local
   part remain to be parsed. */
QUORLE_EXPORT xmlChar *xmlXPathParseNCName(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT double xmlXPathStringEvalNumber(const xmlChar *str);

/* Node-set primitives. */
QUORLE_EXPORT xmlNodePtr xmlXPathNodeSetDupNs(xmlNodePtr node, xmlNsPtr ns);
QUORLE_EXPORT void xmlXPathNodeSetFreeNs(xmlNsPtr ns);
QUORLE_EXPORT int xmlXPathNodeSetAdd(xmlNodeSetPtr cur, xmlNodePtr val);
QUORLE_EXPORT int xmlXPathNodeSetAddUnique(xmlNodeSetPtr cur, xmlNodePtr val);
/* Takes the element along with the namespace because one declaration is in scope on many elements,
   and in XPath each of them has a namespace node of its own. */
QUORLE_EXPORT int xmlXPathNodeSetAddNs(xmlNodeSetPtr cur, xmlNodePtr node, xmlNsPtr ns);
/* The merged set is the return value, so continue with that pointer rather than assuming that val1
   still stands for the result. */
QUORLE_EXPORT xmlNodeSetPtr xmlXPathNodeSetMerge(xmlNodeSetPtr val1, xmlNodeSetPtr val2);
QUORLE_EXPORT void xmlXPathNodeSetDel(xmlNodeSetPtr cur, xmlNodePtr val);
/* Here val is a position in the nodes array, counted from 0, whereas xmlXPathNodeSetDel takes the
   node itself. */
QUORLE_EXPORT void xmlXPathNodeSetRemove(xmlNodeSetPtr cur, int val);
QUORLE_EXPORT int xmlXPathNodeSetContains(xmlNodeSetPtr cur, xmlNodePtr val);
QUORLE_EXPORT void xmlXPathNodeSetSort(xmlNodeSetPtr set);

/* Node-set algebra. */
QUORLE_EXPORT xmlNodeSetPtr xmlXPathDistinctSorted(xmlNodeSetPtr nodes);
/* The Sorted variants in this group rely on their input being in document order, which a node set
   does not guarantee; xmlXPathNodeSetSort establishes it. */
QUORLE_EXPORT xmlNodeSetPtr xmlXPathDistinct(xmlNodeSetPtr nodes);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathIntersection(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);
/* Unlike intersection, the order of arguments matters: {a,b,c} less {b,c,d} is {a}, while the
   reverse is {d}. */
QUORLE_EXPORT xmlNodeSetPtr xmlXPathDifference(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);
QUORLE_EXPORT int xmlXPathHasSameNodes(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathNodeLeadingSorted(xmlNodeSetPtr nodes, xmlNodePtr node);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathNodeLeading(xmlNodeSetPtr nodes, xmlNodePtr node);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathLeadingSorted(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);
/* Keeps the nodes of the first set that precede the first node of the second. With a, b, c, d in
   document order, {a,b,d} against {c} leaves {a,b}; the trailing counterpart leaves {d}. */
QUORLE_EXPORT xmlNodeSetPtr xmlXPathLeading(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathNodeTrailingSorted(xmlNodeSetPtr nodes, xmlNodePtr node);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathNodeTrailing(xmlNodeSetPtr nodes, xmlNodePtr node);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathTrailingSorted(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);
QUORLE_EXPORT xmlNodeSetPtr xmlXPathTrailing(xmlNodeSetPtr nodes1, xmlNodeSetPtr nodes2);

/* Axes: each returns the node after cur on its axis from the context node (the first for null). */
QUORLE_EXPORT xmlNodePtr xmlXPathNextSelf(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
/* To walk an axis, pass null first and then each returned node in turn; the context must keep the
   same context node throughout, since the axis is measured from it. */
QUORLE_EXPORT xmlNodePtr xmlXPathNextChild(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
/* Goes depth first, in document order: below a root with children b and d, where b contains c, the
   walk gives b, c, d. */
QUORLE_EXPORT xmlNodePtr xmlXPathNextDescendant(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextDescendantOrSelf(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextParent(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextAncestor(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextAncestorOrSelf(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextFollowingSibling(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextPrecedingSibling(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
/* The following axis leaves out descendants of the context node, although they come later in the
   document. */
QUORLE_EXPORT xmlNodePtr xmlXPathNextFollowing(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
/* The preceding axis leaves out ancestors, although they start earlier in the document, and it is
   numbered from the nearest node backwards. */
QUORLE_EXPORT xmlNodePtr xmlXPathNextPreceding(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
QUORLE_EXPORT xmlNodePtr xmlXPathNextNamespace(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);
/* In XPath attributes are not children of their element, so the child and descendant walks do not
   meet them. */
QUORLE_EXPORT xmlNodePtr xmlXPathNextAttribute(xmlXPathParserContextPtr ctxt, xmlNodePtr cur);

/* Operators: on the value stack. */
QUORLE_EXPORT int xmlXPathEqualValues(xmlXPathParserContextPtr ctxt);
/* Not the negation of xmlXPathEqualValues once node sets are involved, since XPath asks whether
   some node satisfies the comparison. A set with values 1 and 2 is both equal and unequal to 1,
   and an empty set is neither. */
QUORLE_EXPORT int xmlXPathNotEqualValues(xmlXPathParserContextPtr ctxt);
/* Two flags cover four operators: inf picks less over greater, and strict excludes equality, so
   inf 1 with strict 0 is <=. */
QUORLE_EXPORT int xmlXPathCompareValues(xmlXPathParserContextPtr ctxt, int inf, int strict);
QUORLE_EXPORT void xmlXPathValueFlipSign(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT void xmlXPathAddValues(xmlXPathParserContextPtr ctxt);
/* Order matters here: the right operand was pushed last and is on top, so 7 - 2 finds 2 first and
   7 beneath it. */
QUORLE_EXPORT void xmlXPathSubValues(xmlXPathParserContextPtr ctxt);
QUORLE_EXPORT void xmlXPathMultValues(xmlXPathParserContextPtr ctxt);
/* XPath division is floating point and raises no error for zero: 1 div 0 is Infinity and 0 div 0
   is NaN. */
QUORLE_EXPORT void xmlXPathDivValues(xmlXPathParserContextPtr ctxt);
/* The XPath remainder takes the sign of the left operand: -5 mod 2 is -1 and 5 mod -2 is 1. */
QUORLE_EXPORT void xmlXPathModValues(xmlXPathParserContextPtr ctxt);

/* The core function library. */
QUORLE_EXPORT void xmlXPathLastFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathPositionFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathCountFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathIdFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* XPath makes the argument optional here, as for the other name functions; with nargs 0 the
   context node is used. */
QUORLE_EXPORT void xmlXPathLocalNameFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathNamespaceURIFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathNameFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathStringFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* XPath counts characters and not bytes, so an accented letter stored as two UTF-8 bytes counts
   once. */
QUORLE_EXPORT void xmlXPathStringLengthFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathConcatFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathContainsFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathStartsWithFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* Positions count from 1: substring("12345", 2, 3) is "234". XPath rounds fractional arguments
   first. */
QUORLE_EXPORT void xmlXPathSubstringFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathSubstringBeforeFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* For "a=b" and "=" the result is "b", and the before counterpart gives "a". Both give an empty
   string when the separator does not occur. */
QUORLE_EXPORT void xmlXPathSubstringAfterFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathNormalizeFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* Characters of the second argument without a partner in the third are removed: translate("cab",
   "abc", "AB") is "AB". */
QUORLE_EXPORT void xmlXPathTranslateFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathNotFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathTrueFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathFalseFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* XPath uses the nearest xml:lang on the context node or an ancestor, ignores case, and lets en
   match en-US. */
QUORLE_EXPORT void xmlXPathLangFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathNumberFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* An empty set sums to 0, while a single node whose text is no number turns the whole sum into
   NaN. */
QUORLE_EXPORT void xmlXPathSumFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathFloorFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathCeilingFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* XPath rounds halves towards positive infinity, unlike the C function round: 2.5 gives 3, but
   -2.5 gives -2. */
QUORLE_EXPORT void xmlXPathRoundFunction(xmlXPathParserContextPtr ctxt, int nargs);
QUORLE_EXPORT void xmlXPathBooleanFunction(xmlXPathParserContextPtr ctxt, int nargs);
/* Not one of the XPath 1.0 core functions, so expressions that use it do not carry over to other
   XPath 1.0 engines. */
QUORLE_EXPORT void xmlXPathEscapeUriFunction(xmlXPathParserContextPtr ctxt, int nargs);

#ifdef __cplusplus
}
#endif

#endif
