/* The library-wide defaults: one process copy used by the main thread, one xmlGlobalState per other
   thread, the __xml accessors that pick the calling thread's copy, and the thread-default setters. */
#ifndef QUORLE_GLOBALS_H
#define QUORLE_GLOBALS_H

#include "quorle/buffer.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/sax_handler.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlNode xmlNode;
typedef xmlNode *xmlNodePtr;
typedef struct _xmlParserInputBuffer xmlParserInputBuffer;
typedef xmlParserInputBuffer *xmlParserInputBufferPtr;
typedef struct _xmlOutputBuffer xmlOutputBuffer;
typedef xmlOutputBuffer *xmlOutputBufferPtr;
typedef struct _xmlCharEncodingHandler xmlCharEncodingHandler;
typedef xmlCharEncodingHandler *xmlCharEncodingHandlerPtr;

typedef void (*xmlRegisterNodeFunc)(xmlNodePtr node);
typedef void (*xmlDeregisterNodeFunc)(xmlNodePtr node);
/* The encoding is an xmlCharEncoding value. */
typedef xmlParserInputBufferPtr (*xmlParserInputBufferCreateFilenameFunc)(const char *URI, int enc);
typedef xmlOutputBufferPtr (*xmlOutputBufferCreateFilenameFunc)(const char *URI, xmlCharEncodingHandlerPtr encoder,
                                                                int compression);

typedef struct _xmlGlobalState xmlGlobalState;
typedef xmlGlobalState *xmlGlobalStatePtr;
struct _xmlGlobalState {
  const char *xmlParserVersion;
  xmlSAXLocator xmlDefaultSAXLocator;
  xmlSAXHandlerV1 xmlDefaultSAXHandler;
  xmlSAXHandlerV1 docbDefaultSAXHandler;
  xmlSAXHandlerV1 htmlDefaultSAXHandler;
  xmlFreeFunc xmlFree;
  xmlMallocFunc xmlMalloc;
  xmlStrdupFunc xmlMemStrdup;
  xmlReallocFunc xmlRealloc;
  xmlGenericErrorFunc xmlGenericError;
  xmlStructuredErrorFunc xmlStructuredError;
  void *xmlGenericErrorContext;
  int oldXMLWDcompatibility;
  xmlBufferAllocationScheme xmlBufferAllocScheme;
  int xmlDefaultBufferSize;
  int xmlSubstituteEntitiesDefaultValue;
  int xmlDoValidityCheckingDefaultValue;
  int xmlGetWarningsDefaultValue;
  int xmlKeepBlanksDefaultValue;
  int xmlLineNumbersDefaultValue;
  int xmlLoadExtDtdDefaultValue;
  int xmlParserDebugEntities;
  int xmlPedanticParserDefaultValue;
  int xmlSaveNoEmptyTags;
  int xmlIndentTreeOutput;
  const char *xmlTreeIndentString;
  xmlRegisterNodeFunc xmlRegisterNodeDefaultValue;
  xmlDeregisterNodeFunc xmlDeregisterNodeDefaultValue;
  xmlMallocFunc xmlMallocAtomic;
  xmlError xmlLastError;
  xmlParserInputBufferCreateFilenameFunc xmlParserInputBufferCreateFilenameValue;
  xmlOutputBufferCreateFilenameFunc xmlOutputBufferCreateFilenameValue;
};

/* The main thread's copies. Library code reaches a default only through its accessor below. */
QUORLE_EXPORT extern const char *xmlParserVersion;
QUORLE_EXPORT extern xmlSAXLocator xmlDefaultSAXLocator;
QUORLE_EXPORT extern xmlSAXHandlerV1 xmlDefaultSAXHandler;
QUORLE_EXPORT extern xmlSAXHandlerV1 htmlDefaultSAXHandler;
QUORLE_EXPORT extern xmlSAXHandlerV1 docbDefaultSAXHandler;
QUORLE_EXPORT extern xmlGenericErrorFunc xmlGenericError;
QUORLE_EXPORT extern xmlStructuredErrorFunc xmlStructuredError;
QUORLE_EXPORT extern void *xmlGenericErrorContext;
QUORLE_EXPORT extern int oldXMLWDcompatibility;
QUORLE_EXPORT extern xmlBufferAllocationScheme xmlBufferAllocScheme;
QUORLE_EXPORT extern int xmlDefaultBufferSize;
QUORLE_EXPORT extern int xmlSubstituteEntitiesDefaultValue;
QUORLE_EXPORT extern int xmlDoValidityCheckingDefaultValue;
QUORLE_EXPORT extern int xmlGetWarningsDefaultValue;
QUORLE_EXPORT extern int xmlKeepBlanksDefaultValue;
QUORLE_EXPORT extern int xmlLineNumbersDefaultValue;
QUORLE_EXPORT extern int xmlLoadExtDtdDefaultValue;
QUORLE_EXPORT extern int xmlParserDebugEntities;
QUORLE_EXPORT extern int xmlPedanticParserDefaultValue;
QUORLE_EXPORT extern int xmlSaveNoEmptyTags;
QUORLE_EXPORT extern int xmlIndentTreeOutput;
QUORLE_EXPORT extern const char *xmlTreeIndentString;
QUORLE_EXPORT extern xmlRegisterNodeFunc xmlRegisterNodeDefaultValue;
QUORLE_EXPORT extern xmlDeregisterNodeFunc xmlDeregisterNodeDefaultValue;
QUORLE_EXPORT extern xmlParserInputBufferCreateFilenameFunc xmlParserInputBufferCreateFilenameValue;
QUORLE_EXPORT extern xmlOutputBufferCreateFilenameFunc xmlOutputBufferCreateFilenameValue;
QUORLE_EXPORT extern xmlError xmlLastError;

QUORLE_EXPORT const char **__xmlParserVersion(void);
QUORLE_EXPORT xmlBufferAllocationScheme *__xmlBufferAllocScheme(void);
QUORLE_EXPORT int *__xmlDefaultBufferSize(void);
QUORLE_EXPORT int *__xmlGetWarningsDefaultValue(void);
QUORLE_EXPORT int *__xmlKeepBlanksDefaultValue(void);
QUORLE_EXPORT int *__xmlIndentTreeOutput(void);
QUORLE_EXPORT const char **__xmlTreeIndentString(void);
QUORLE_EXPORT int *__xmlSaveNoEmptyTags(void);
QUORLE_EXPORT int *__xmlSubstituteEntitiesDefaultValue(void);
QUORLE_EXPORT int *__xmlDoValidityCheckingDefaultValue(void);
QUORLE_EXPORT int *__xmlLoadExtDtdDefaultValue(void);
QUORLE_EXPORT int *__xmlPedanticParserDefaultValue(void);
QUORLE_EXPORT int *__xmlLineNumbersDefaultValue(void);
QUORLE_EXPORT int *__xmlParserDebugEntities(void);
QUORLE_EXPORT int *__oldXMLWDcompatibility(void);
QUORLE_EXPORT xmlGenericErrorFunc *__xmlGenericError(void);
QUORLE_EXPORT void **__xmlGenericErrorContext(void);
QUORLE_EXPORT xmlStructuredErrorFunc *__xmlStructuredError(void);
QUORLE_EXPORT xmlRegisterNodeFunc *__xmlRegisterNodeDefaultValue(void);
QUORLE_EXPORT xmlDeregisterNodeFunc *__xmlDeregisterNodeDefaultValue(void);
QUORLE_EXPORT xmlParserInputBufferCreateFilenameFunc *__xmlParserInputBufferCreateFilenameValue(void);
QUORLE_EXPORT xmlOutputBufferCreateFilenameFunc *__xmlOutputBufferCreateFilenameValue(void);
QUORLE_EXPORT xmlSAXHandlerV1 *__xmlDefaultSAXHandler(void);
QUORLE_EXPORT xmlSAXLocator *__xmlDefaultSAXLocator(void);
QUORLE_EXPORT xmlSAXHandlerV1 *__htmlDefaultSAXHandler(void);
QUORLE_EXPORT xmlSAXHandlerV1 *__docbDefaultSAXHandler(void);
QUORLE_EXPORT xmlError *__xmlLastError(void);

QUORLE_EXPORT xmlBufferAllocationScheme xmlThrDefBufferAllocScheme(xmlBufferAllocationScheme v);
QUORLE_EXPORT int xmlThrDefDefaultBufferSize(int v);
QUORLE_EXPORT int xmlThrDefGetWarningsDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefKeepBlanksDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefIndentTreeOutput(int v);
QUORLE_EXPORT const char *xmlThrDefTreeIndentString(const char *v);
QUORLE_EXPORT int xmlThrDefSaveNoEmptyTags(int v);
QUORLE_EXPORT int xmlThrDefSubstituteEntitiesDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefDoValidityCheckingDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefLoadExtDtdDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefPedanticParserDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefLineNumbersDefaultValue(int v);
QUORLE_EXPORT int xmlThrDefParserDebugEntities(int v);
QUORLE_EXPORT xmlRegisterNodeFunc xmlThrDefRegisterNodeDefault(xmlRegisterNodeFunc func);
QUORLE_EXPORT xmlDeregisterNodeFunc xmlThrDefDeregisterNodeDefault(xmlDeregisterNodeFunc func);
QUORLE_EXPORT xmlParserInputBufferCreateFilenameFunc
xmlThrDefParserInputBufferCreateFilenameDefault(xmlParserInputBufferCreateFilenameFunc func);
QUORLE_EXPORT xmlOutputBufferCreateFilenameFunc
xmlThrDefOutputBufferCreateFilenameDefault(xmlOutputBufferCreateFilenameFunc func);
QUORLE_EXPORT void xmlThrDefSetGenericErrorFunc(void *ctx, xmlGenericErrorFunc handler);
QUORLE_EXPORT void xmlThrDefSetStructuredErrorFunc(void *ctx, xmlStructuredErrorFunc handler);

QUORLE_EXPORT xmlRegisterNodeFunc xmlRegisterNodeDefault(xmlRegisterNodeFunc func);
QUORLE_EXPORT xmlDeregisterNodeFunc xmlDeregisterNodeDefault(xmlDeregisterNodeFunc func);

QUORLE_EXPORT xmlGlobalStatePtr xmlGetGlobalState(void);
QUORLE_EXPORT void xmlInitializeGlobalState(xmlGlobalStatePtr gs);
QUORLE_EXPORT void xmlInitGlobals(void);
QUORLE_EXPORT void xmlCleanupGlobals(void);

/* Set once any node callback is installed; node creators and destroyers consult the callbacks only then. */
QUORLE_EXPORT extern int __xmlRegisterCallbacks;

#ifdef __cplusplus
}
#endif

#endif
