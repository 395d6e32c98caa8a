/* XPath 1.0: values and node sets, evaluation contexts with their namespace, function and variable
   registrations, the value stack of one evaluation, compiled expressions, and the entry points that
   compile and evaluate expressions. */
#ifndef QUORLE_XPATH_H
#define QUORLE_XPATH_H

#include <stdio.h>

#include "quorle/dict.h"
#include "quorle/errors.h"
#include "quorle/hash.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The special doubles; written once by xmlXPathInit, which the library's initialisation calls. */
QUORLE_EXPORT extern double xmlXPathNAN;
QUORLE_EXPORT extern double xmlXPathPINF;
QUORLE_EXPORT extern double xmlXPathNINF;

QUORLE_EXPORT void xmlXPathInit(void);
/* NaN compares unequal to everything, itself included, so val == xmlXPathNAN is false even when
   val is NaN; a test has to go through a call like this one. */
QUORLE_EXPORT int xmlXPathIsNaN(double val);
QUORLE_EXPORT int xmlXPathIsInf(double val);

/* Error numbers of the XPath domain: reported as 1200 + the number. */
typedef enum {
  /* Only this value is written out; the rest count up by one, which makes XPATH_EXPR_ERROR 7,
     reported as 1207. A number inserted in the middle shifts all later ones, and the message table
     indexed by them has to shift along. */
  XPATH_EXPRESSION_OK = 0,
  XPATH_NUMBER_ERROR,
  XPATH_UNFINISHED_LITERAL_ERROR,
  XPATH_START_LITERAL_ERROR,
  XPATH_VARIABLE_REF_ERROR,
  XPATH_UNDEF_VARIABLE_ERROR,
  XPATH_INVALID_PREDICATE_ERROR,
  XPATH_EXPR_ERROR,
  XPATH_UNCLOSED_ERROR,
  XPATH_UNKNOWN_FUNC_ERROR,
  XPATH_INVALID_OPERAND,
  XPATH_INVALID_TYPE,
  XPATH_INVALID_ARITY,
  XPATH_INVALID_CTXT_SIZE,
  XPATH_INVALID_CTXT_POSITION,
  XPATH_MEMORY_ERROR,
  XPTR_SYNTAX_ERROR,
  XPTR_RESOURCE_ERROR,
  XPTR_SUB_RESOURCE_ERROR,
  XPATH_UNDEF_PREFIX_ERROR,
  XPATH_ENCODING_ERROR,
  XPATH_INVALID_CHAR_ERROR,
  XPATH_INVALID_CTXT,
  /* The last number, 23. The message table is declared without a size, so this is the bound to
     check an index against. */
  XPATH_UNKNOWN_ERROR
} xmlXPathError;

/* The first error number of the domain as the error layer reports it. */
#define XML_XPATH_ERROR_BASE 1200

typedef struct _xmlNodeSet xmlNodeSet;
typedef xmlNodeSet *xmlNodeSetPtr;
/* A set of nodes; in document order only once sorted or when built in order. Namespace nodes are
   private xmlNs copies whose next field points at the owning element. */
struct _xmlNodeSet {
  int nodeCount;
  int nodeCapacity;
  /* A namespace entry is an xmlNs stored behind an xmlNodePtr, so check the type before reading
     other node fields. Its next field leads to an element and must not be followed as a namespace
     list. */
  xmlNodePtr *nodes;
};

typedef enum {
  XPATH_UNDEFINED = 0,
  XPATH_NODESET = 1,
  XPATH_BOOLEAN = 2,
  XPATH_NUMBER = 3,
  XPATH_STRING = 4,
  XPATH_POINT = 5,
  XPATH_RANGE = 6,
  XPATH_LOCATIONSET = 7,
  XPATH_USERS = 8,
  XPATH_XSLT_TREE = 9
} xmlXPathObjectType;

typedef struct _xmlXPathObject xmlXPathObject;
typedef xmlXPathObject *xmlXPathObjectPtr;
struct _xmlXPathObject {
  /* Tells which of the value fields below is meaningful. They are separate members and not a
     union, so reading the wrong one compiles and quietly yields an unrelated value. */
  xmlXPathObjectType type;
  xmlNodeSetPtr nodeSet;
  int boolValue;
  /* XPath 1.0 has no integer type, so counts and positions are doubles too, exact for whole
     numbers up to 2 to the power 53. */
  double numberValue;
  xmlChar *stringValue;
  void *user;
  int index;
  void *user2;
  int index2;
};

typedef struct _xmlXPathContext xmlXPathContext;
typedef xmlXPathContext *xmlXPathContextPtr;
/* Declared ahead of its struct because the function type below already needs the pointer. */
typedef struct _xmlXPathParserContext xmlXPathParserContext;
typedef xmlXPathParserContext *xmlXPathParserContextPtr;
typedef struct _xmlXPathCompExpr xmlXPathCompExpr;
typedef xmlXPathCompExpr *xmlXPathCompExprPtr;
typedef struct _xmlXPathObjectCache xmlXPathObjectCache;
typedef struct _xmlPattern xmlPattern;

/* An XPath function: its arguments are on the value stack, the last on top; it pops them and pushes
   one result. */
typedef void (*xmlXPathFunction)(xmlXPathParserContextPtr ctxt, int nargs);
/* The first argument is an untyped pointer for the callback's own data, so the callback has to
   cast it back to the type that was registered. The name arrives split from its namespace URI. */
typedef xmlXPathObjectPtr (*xmlXPathVariableLookupFunc)(void *ctxt, const xmlChar *name, const xmlChar *ns_uri);
typedef xmlXPathFunction (*xmlXPathFuncLookupFunc)(void *ctxt, const xmlChar *name, const xmlChar *ns_uri);

/* Compile flags of a context. */
#define XML_XPATH_CHECKNS (1 << 0)
/* The two flags are separate bits, so both together are 1 | 2 = 3. */
#define XML_XPATH_NOVAR (1 << 1)

struct _xmlXPathContext {
  xmlDocPtr doc;
  xmlNodePtr node;
  /* The reserved members take up space in a struct whose layout callers compile in; dropping one
     would move every member after it and break code built against this header. */
  int reserved0[2];
  xmlHashTablePtr varTable;
  int reserved1[2];
  void *reserved2;
  int reserved3[2];
  xmlHashTablePtr funcTable;
  int reserved4[2];
  void *reserved5;
  xmlNsPtr *namespaces;
  int namespaceCount;
  void *user;
  /* What last() refers to. For the third of five nodes under test, the size is 5 and the position
     below is 3. */
  int contextSize;
  /* Counts from 1 in XPath, not from 0, along the direction of the axis being walked. */
  int proximityPosition;
  int xpointer;
  xmlNodePtr here;
  xmlNodePtr origin;
  xmlHashTablePtr nsTable;
  xmlXPathVariableLookupFunc varLookupFunc;
  void *varLookupData;
  void *reserved6;
  const xmlChar *functionName;
  const xmlChar *functionUri;
  xmlXPathFuncLookupFunc funcLookupFunc;
  void *funcLookupData;
  xmlNsPtr *tmpNamespaces;
  int tmpNamespaceCount;
  void *userData;
  xmlStructuredErrorFunc errorFunc;
  /* Embedded by value, so the size of xmlError is part of this struct's layout and shifts the
     members that follow. */
  xmlError lastError;
  xmlNodePtr debugNode;
  xmlDictPtr dict;
  int flags;
  xmlXPathObjectCache *cache;
};

/* The state of a single evaluation: the place in the expression text, the pending error and the
   value stack. Longer-lived settings such as registrations are reached through the context
   pointer. */
struct _xmlXPathParserContext {
  const xmlChar *cursor;
  const xmlChar *start;
  int error;
  xmlXPathContextPtr context;
  xmlXPathObjectPtr value;
  int valueCount;
  int valueCapacity;
  xmlXPathObjectPtr *valueStack;
  xmlXPathCompExprPtr comp;
  int xpointerMode;
  xmlNodePtr ancestor;
};

/* Compiled expressions: a flat array of steps linked by index, children stored before their parent. */
typedef enum {
  XPATH_OP_END = 0,
  XPATH_OP_AND,
  XPATH_OP_OR,
  XPATH_OP_EQUAL,
  XPATH_OP_CMP,
  XPATH_OP_PLUS,
  XPATH_OP_MULT,
  XPATH_OP_UNION,
  XPATH_OP_ROOT,
  XPATH_OP_NODE,
  XPATH_OP_RESET,
  XPATH_OP_COLLECT,
  XPATH_OP_ELEM,
  XPATH_OP_VARIABLE,
  XPATH_OP_FUNCTION,
  XPATH_OP_ARG,
  XPATH_OP_PREDICATE,
  XPATH_OP_FILTER,
  XPATH_OP_SORT,
  XPATH_OP_RANGETO
} xmlXPathOp;

typedef enum {
  /* Numbering starts at 1, so a zeroed field names no axis. The ancestor and preceding axes count
     positions backwards from the context node, which is why ancestor::*[1] is the parent. */
  AXIS_ANCESTOR = 1,
  AXIS_ANCESTOR_OR_SELF,
  AXIS_ATTRIBUTE,
  AXIS_CHILD,
  AXIS_DESCENDANT,
  AXIS_DESCENDANT_OR_SELF,
  AXIS_FOLLOWING,
  AXIS_FOLLOWING_SIBLING,
  AXIS_NAMESPACE,
  AXIS_PARENT,
  AXIS_PRECEDING,
  AXIS_PRECEDING_SIBLING,
  AXIS_SELF
} xmlXPathAxisVal;

typedef enum {
  NODE_TEST_NONE = 0,
  NODE_TEST_TYPE = 1,
  NODE_TEST_PI = 2,
  NODE_TEST_ALL = 3,
  NODE_TEST_NS = 4,
  NODE_TEST_NAME = 5
} xmlXPathTestVal;

typedef enum {
  NODE_TYPE_NODE = 0,
  /* Taken from the tree's own node type constants, so a node's type can be compared with the test
     directly; the value 0 above stands for a node of whatever type. */
  NODE_TYPE_COMMENT = XML_COMMENT_NODE,
  NODE_TYPE_TEXT = XML_TEXT_NODE,
  NODE_TYPE_PI = XML_PI_NODE
} xmlXPathTypeVal;

typedef struct _xmlXPathStepOp xmlXPathStepOp;
typedef xmlXPathStepOp *xmlXPathStepOpPtr;
struct _xmlXPathStepOp {
  xmlXPathOp op;
  /* Both children are indexes into the steps array, not pointers, so they survive the array being
     moved when it grows. As children are stored first, an addition at step 7 may refer to steps 3
     and 6 but not to 8. */
  int firstChild;
  int secondChild;
  int intA;
  int intB;
  int intC;
  /* Untyped, so what it points at depends on the operation; check op before casting. */
  void *refA;
  void *refB;
  xmlXPathFunction cacheFunc;
  void *cacheUri;
  int rewriteKind;
};

struct _xmlXPathCompExpr {
  int stepCount;
  int stepCapacity;
  xmlXPathStepOp *steps;
  /* Evaluation begins here and not at step 0, because the topmost operation is stored after its
     operands. */
  int rootStep;
  xmlChar *text;
  xmlDictPtr dict;
  xmlPattern *streamPattern;
};

/* Values. */
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewNodeSet(xmlNodePtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewNodeSetList(xmlNodeSetPtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathWrapNodeSet(xmlNodeSetPtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewValueTree(xmlNodePtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewString(const xmlChar *val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewCString(const char *val);
/* The parameter is not const, unlike that of xmlXPathNewString, so a string literal, which may be
   neither written nor freed, does not belong here. */
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathWrapString(xmlChar *val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathWrapCString(char *val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewBoolean(int val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathNewFloat(double val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathWrapExternal(void *val);
QUORLE_EXPORT void xmlXPathFreeObject(xmlXPathObjectPtr obj);
QUORLE_EXPORT void xmlXPathFreeNodeSetList(xmlXPathObjectPtr obj);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathObjectCopy(xmlXPathObjectPtr val);

/* Node sets. */
QUORLE_EXPORT xmlNodeSetPtr xmlXPathNodeSetCreate(xmlNodePtr val);
QUORLE_EXPORT void xmlXPathFreeNodeSet(xmlNodeSetPtr obj);
QUORLE_EXPORT int xmlXPathCmpNodes(xmlNodePtr node1, xmlNodePtr node2);
QUORLE_EXPORT int xmlXPathOrderDocElems(xmlDocPtr doc);

/* Conversions. */
QUORLE_EXPORT double xmlXPathCastBooleanToNumber(int val);
QUORLE_EXPORT xmlChar *xmlXPathCastBooleanToString(int val);
/* In XPath zero and NaN are false and every other number is true, negative ones included. */
QUORLE_EXPORT int xmlXPathCastNumberToBoolean(double val);
QUORLE_EXPORT xmlChar *xmlXPathCastNumberToString(double val);
/* XPath looks only at the length: an empty string is false, while "false" and "0" are both true. */
QUORLE_EXPORT int xmlXPathCastStringToBoolean(const xmlChar *val);
/* Text that is no number, such as "abc", gives NaN in XPath and not an error. */
QUORLE_EXPORT double xmlXPathCastStringToNumber(const xmlChar *val);
QUORLE_EXPORT xmlChar *xmlXPathCastNodeToString(xmlNodePtr node);
QUORLE_EXPORT double xmlXPathCastNodeToNumber(xmlNodePtr node);
QUORLE_EXPORT int xmlXPathCastNodeSetToBoolean(xmlNodeSetPtr ns);
/* XPath takes the string of the node that is first in document order and ignores the others; an
   empty set gives an empty string. */
QUORLE_EXPORT xmlChar *xmlXPathCastNodeSetToString(xmlNodeSetPtr ns);
QUORLE_EXPORT double xmlXPathCastNodeSetToNumber(xmlNodeSetPtr ns);
QUORLE_EXPORT int xmlXPathCastToBoolean(xmlXPathObjectPtr val);
QUORLE_EXPORT double xmlXPathCastToNumber(xmlXPathObjectPtr val);
QUORLE_EXPORT xmlChar *xmlXPathCastToString(xmlXPathObjectPtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathConvertBoolean(xmlXPathObjectPtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathConvertNumber(xmlXPathObjectPtr val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathConvertString(xmlXPathObjectPtr val);

/* Contexts. */
QUORLE_EXPORT xmlXPathContextPtr xmlXPathNewContext(xmlDocPtr doc);
QUORLE_EXPORT void xmlXPathFreeContext(xmlXPathContextPtr ctxt);
QUORLE_EXPORT int xmlXPathContextSetCache(xmlXPathContextPtr ctxt, int active, int value, int options);

/* Compiling and evaluating. */
QUORLE_EXPORT xmlXPathCompExprPtr xmlXPathCompile(const xmlChar *str);
QUORLE_EXPORT xmlXPathCompExprPtr xmlXPathCtxtCompile(xmlXPathContextPtr ctxt, const xmlChar *str);
QUORLE_EXPORT void xmlXPathFreeCompExpr(xmlXPathCompExprPtr comp);
/* Compilation is kept apart from evaluation, so one compiled expression can be evaluated
   repeatedly without parsing its text again. */
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathCompiledEval(xmlXPathCompExprPtr comp, xmlXPathContextPtr ctx);
QUORLE_EXPORT int xmlXPathCompiledEvalToBoolean(xmlXPathCompExprPtr comp, xmlXPathContextPtr ctxt);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathEval(const xmlChar *str, xmlXPathContextPtr ctx);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPathEvalExpression(const xmlChar *str, xmlXPathContextPtr ctxt);
/* XPath treats a numeric predicate as a position test: [2] holds only where the context position
   is 2. Other results are converted to a boolean. */
QUORLE_EXPORT int xmlXPathEvalPredicate(xmlXPathContextPtr ctxt, xmlXPathObjectPtr res);

/* Debug dumps of a value and of a compiled expression, indented two spaces per depth level. */
QUORLE_EXPORT void xmlXPathDebugDumpObject(FILE *output, xmlXPathObjectPtr cur, int depth);
QUORLE_EXPORT void xmlXPathDebugDumpCompExpr(FILE *output, xmlXPathCompExprPtr comp, int depth);

#ifdef __cplusplus
}
#endif

#endif
