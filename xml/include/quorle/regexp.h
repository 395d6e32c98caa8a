/* XML Schema regular expressions: compiling a pattern, matching whole texts, running a compiled
   automaton token by token (push mode), and the content-expression algebra over token sequences. */
#ifndef QUORLE_REGEXP_H
#define QUORLE_REGEXP_H

#include <stdio.h>

#include "quorle/buffer.h"
#include "quorle/dict.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlRegexp xmlRegexp;
typedef xmlRegexp *xmlRegexpPtr;

typedef struct _xmlRegExecCtxt xmlRegExecCtxt;
typedef xmlRegExecCtxt *xmlRegExecCtxtPtr;

QUORLE_EXPORT xmlRegexpPtr xmlRegexpCompile(const xmlChar *regexp);
QUORLE_EXPORT void xmlRegFreeRegexp(xmlRegexpPtr regexp);
QUORLE_EXPORT int xmlRegexpExec(xmlRegexpPtr comp, const xmlChar *value);
QUORLE_EXPORT void xmlRegexpPrint(FILE *output, xmlRegexpPtr regexp);
QUORLE_EXPORT int xmlRegexpIsDeterminist(xmlRegexpPtr comp);

/* Called for every transition taken in push mode: the context's callback data, the token, the
   data of the transition and the data passed with the push. */
typedef void (*xmlRegExecCallback)(void *data, const xmlChar *token, void *transdata, void *inputdata);

QUORLE_EXPORT xmlRegExecCtxtPtr xmlRegNewExecCtxt(xmlRegexpPtr comp, xmlRegExecCallback callback, void *data);
QUORLE_EXPORT void xmlRegFreeExecCtxt(xmlRegExecCtxtPtr exec);
QUORLE_EXPORT int xmlRegExecPushString(xmlRegExecCtxtPtr exec, const xmlChar *value, void *data);
QUORLE_EXPORT int xmlRegExecPushString2(xmlRegExecCtxtPtr exec, const xmlChar *value, const xmlChar *value2,
                                        void *data);
QUORLE_EXPORT int xmlRegExecNextValues(xmlRegExecCtxtPtr exec, int *nbval, int *nbneg, xmlChar **values, int *terminal);
QUORLE_EXPORT int xmlRegExecErrInfo(xmlRegExecCtxtPtr exec, const xmlChar **string, int *nbval, int *nbneg,
                                    xmlChar **values, int *terminal);

/* Content expressions: hash-consed, reference-counted expressions over token sequences. */
typedef struct _xmlExpCtxt xmlExpCtxt;
typedef xmlExpCtxt *xmlExpCtxtPtr;

typedef struct _xmlExpNode xmlExpNode;
typedef xmlExpNode *xmlExpNodePtr;

typedef enum {
  XML_EXP_EMPTY = 0,
  XML_EXP_FORBID = 1,
  XML_EXP_ATOM = 2,
  XML_EXP_SEQ = 3,
  XML_EXP_OR = 4,
  XML_EXP_COUNT = 5
} xmlExpNodeType;

/* The two nodes shared by every context: "matches nothing" and "matches only the empty sequence". */
QUORLE_EXPORT extern xmlExpNodePtr const forbiddenExp;
QUORLE_EXPORT extern xmlExpNodePtr const emptyExp;

QUORLE_EXPORT xmlExpCtxtPtr xmlExpNewCtxt(int maxNodes, xmlDictPtr dict);
QUORLE_EXPORT void xmlExpFreeCtxt(xmlExpCtxtPtr ctxt);
QUORLE_EXPORT int xmlExpCtxtNbNodes(xmlExpCtxtPtr ctxt);
QUORLE_EXPORT int xmlExpCtxtNbCons(xmlExpCtxtPtr ctxt);
QUORLE_EXPORT void xmlExpFree(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr);
QUORLE_EXPORT void xmlExpRef(xmlExpNodePtr expr);
QUORLE_EXPORT xmlExpNodePtr xmlExpParse(xmlExpCtxtPtr ctxt, const char *expr);
QUORLE_EXPORT xmlExpNodePtr xmlExpNewAtom(xmlExpCtxtPtr ctxt, const xmlChar *name, int len);
QUORLE_EXPORT xmlExpNodePtr xmlExpNewOr(xmlExpCtxtPtr ctxt, xmlExpNodePtr left, xmlExpNodePtr right);
QUORLE_EXPORT xmlExpNodePtr xmlExpNewSeq(xmlExpCtxtPtr ctxt, xmlExpNodePtr left, xmlExpNodePtr right);
QUORLE_EXPORT xmlExpNodePtr xmlExpNewRange(xmlExpCtxtPtr ctxt, xmlExpNodePtr subset, int min, int max);
QUORLE_EXPORT int xmlExpIsNillable(xmlExpNodePtr expr);
QUORLE_EXPORT int xmlExpMaxToken(xmlExpNodePtr expr);
QUORLE_EXPORT int xmlExpGetLanguage(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, const xmlChar **langList, int len);
QUORLE_EXPORT int xmlExpGetStart(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, const xmlChar **tokList, int len);
QUORLE_EXPORT xmlExpNodePtr xmlExpStringDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, const xmlChar *str, int len);
QUORLE_EXPORT xmlExpNodePtr xmlExpExpDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, xmlExpNodePtr sub);
QUORLE_EXPORT int xmlExpSubsume(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, xmlExpNodePtr sub);
QUORLE_EXPORT void xmlExpDump(xmlBufferPtr buf, xmlExpNodePtr expr);

#ifdef __cplusplus
}
#endif

#endif
