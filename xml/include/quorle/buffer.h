/* xmlBuffer: the growable, zero-terminated byte string of the tree, the I/O layer and the writers. */
#ifndef QUORLE_BUFFER_H
#define QUORLE_BUFFER_H

#include <stdio.h>

#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The numbers are written out because they are part of the binary interface: callers compiled
   against this header have them built in, so existing values must not be changed. */
typedef enum {
  XML_BUFFER_ALLOC_DOUBLE = 0,
  XML_BUFFER_ALLOC_EXACT = 1,
  XML_BUFFER_ALLOC_IMMUTABLE = 2,
  XML_BUFFER_ALLOC_IO = 3
} xmlBufferAllocationScheme;

typedef struct _xmlBuffer xmlBuffer;
typedef xmlBuffer *xmlBufferPtr;
/* The members are public and callers read content and used directly, so their order and types
   cannot change without recompiling those callers. */
struct _xmlBuffer {
  xmlChar *content;
  /* The length in bytes without the terminating zero, so a string built from content and used has
     no extra byte at its end. */
  unsigned int used;
  unsigned int size;
  xmlBufferAllocationScheme scheme;
  xmlChar *allocStart;
};

QUORLE_EXPORT xmlBufferPtr xmlBufferCreate(void);
QUORLE_EXPORT xmlBufferPtr xmlBufferCreateSize(size_t size);
QUORLE_EXPORT xmlBufferPtr xmlBufferCreateStatic(void *mem, size_t size);
QUORLE_EXPORT void xmlBufferFree(xmlBufferPtr buf);
QUORLE_EXPORT void xmlBufferEmpty(xmlBufferPtr buf);
QUORLE_EXPORT const xmlChar *xmlBufferContent(const xmlBuffer *buf);
QUORLE_EXPORT int xmlBufferLength(const xmlBuffer *buf);
QUORLE_EXPORT void xmlBufferSetAllocationScheme(xmlBufferPtr buf, xmlBufferAllocationScheme scheme);
/* This getter and the setter below take no buffer: they deal with a default scheme, while
   xmlBufferSetAllocationScheme changes one given buffer. */
QUORLE_EXPORT xmlBufferAllocationScheme xmlGetBufferAllocationScheme(void);
QUORLE_EXPORT void xmlSetBufferAllocationScheme(xmlBufferAllocationScheme scheme);

QUORLE_EXPORT int xmlBufferResize(xmlBufferPtr buf, unsigned int size);
QUORLE_EXPORT int xmlBufferGrow(xmlBufferPtr buf, unsigned int len);
QUORLE_EXPORT int xmlBufferShrink(xmlBufferPtr buf, unsigned int len);

/* The length is a signed int, so a size_t has to be checked or cast before it is passed. */
QUORLE_EXPORT int xmlBufferAdd(xmlBufferPtr buf, const xmlChar *str, int len);
QUORLE_EXPORT int xmlBufferAddHead(xmlBufferPtr buf, const xmlChar *str, int len);
QUORLE_EXPORT int xmlBufferCat(xmlBufferPtr buf, const xmlChar *str);
/* Takes plain char, which spares string literals the cast that xmlBufferCat would need. */
QUORLE_EXPORT int xmlBufferCCat(xmlBufferPtr buf, const char *str);
QUORLE_EXPORT void xmlBufferWriteCHAR(xmlBufferPtr buf, const xmlChar *string);
QUORLE_EXPORT void xmlBufferWriteChar(xmlBufferPtr buf, const char *string);
QUORLE_EXPORT void xmlBufferWriteQuotedString(xmlBufferPtr buf, const xmlChar *string);
QUORLE_EXPORT int xmlBufferDump(FILE *file, xmlBufferPtr buf);

#ifdef __cplusplus
}
#endif

#endif
