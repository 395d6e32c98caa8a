// The XPath records that callers read or fill, pinned to their layout on 64-bit targets.
#include <stddef.h>

#include "eval/eval_internal.h"
#include "quorle/xpointer.h"

namespace {

// True where pointers take 8 bytes and int takes 4; the width of long plays no part. Each
// assertion below has the form !LP64 || layout, so on any other target it passes without comparing
// offsets.
constexpr bool LP64 = sizeof(void *) == 8 && sizeof(int) == 4;

// Count and capacity fill the first 8 bytes, so the array pointer follows without padding. The
// sizeof term also catches a field added at the end, which no offset would reveal.
static_assert(!LP64 || (offsetof(xmlNodeSet, nodeCount) == 0 && offsetof(xmlNodeSet, nodeCapacity) == 4 &&
                        offsetof(xmlNodeSet, nodes) == 8 && sizeof(xmlNodeSet) == 16));
static_assert(!LP64 ||
              (offsetof(xmlLocationSet, locationCount) == 0 && offsetof(xmlLocationSet, locationCapacity) == 4 &&
               offsetof(xmlLocationSet, locations) == 8 && sizeof(xmlLocationSet) == 16));
// All nine fields start on a multiple of 8, so inserting, widening or reordering one moves a later
// offset and stops the build.
static_assert(!LP64 || (offsetof(xmlXPathObject, type) == 0 && offsetof(xmlXPathObject, nodeSet) == 8 &&
                        offsetof(xmlXPathObject, boolValue) == 16 && offsetof(xmlXPathObject, numberValue) == 24 &&
                        offsetof(xmlXPathObject, stringValue) == 32 && offsetof(xmlXPathObject, user) == 40 &&
                        offsetof(xmlXPathObject, index) == 48 && offsetof(xmlXPathObject, user2) == 56 &&
                        offsetof(xmlXPathObject, index2) == 64 && sizeof(xmlXPathObject) == 72));
// Not every field is named: the bytes from 16 to 24, for instance, are pinned only through the
// offsets on either side. contextSize and proximityPosition share one 8-byte word, at 104 and 108.
static_assert(!LP64 ||
              (offsetof(xmlXPathContext, doc) == 0 && offsetof(xmlXPathContext, node) == 8 &&
               offsetof(xmlXPathContext, varTable) == 24 && offsetof(xmlXPathContext, funcTable) == 56 &&
               offsetof(xmlXPathContext, namespaces) == 80 && offsetof(xmlXPathContext, namespaceCount) == 88 &&
               offsetof(xmlXPathContext, user) == 96 && offsetof(xmlXPathContext, contextSize) == 104 &&
               offsetof(xmlXPathContext, proximityPosition) == 108 && offsetof(xmlXPathContext, xpointer) == 112 &&
               offsetof(xmlXPathContext, here) == 120 && offsetof(xmlXPathContext, origin) == 128 &&
               offsetof(xmlXPathContext, nsTable) == 136 && offsetof(xmlXPathContext, varLookupFunc) == 144 &&
               offsetof(xmlXPathContext, functionName) == 168 && offsetof(xmlXPathContext, funcLookupFunc) == 184 &&
               offsetof(xmlXPathContext, tmpNamespaces) == 200 && offsetof(xmlXPathContext, userData) == 216 &&
               offsetof(xmlXPathContext, errorFunc) == 224 && offsetof(xmlXPathContext, lastError) == 232));
// lastError is embedded by value at 232, so these offsets are written relative to sizeof(xmlError)
// and follow it when it changes. Were it 88 bytes, debugNode would have to sit at 320 and cache at
// 344. The total size is not checked, so a field added after cache passes.
static_assert(!LP64 || (offsetof(xmlXPathContext, debugNode) == 232 + sizeof(xmlError) &&
                        offsetof(xmlXPathContext, dict) == 240 + sizeof(xmlError) &&
                        offsetof(xmlXPathContext, flags) == 248 + sizeof(xmlError) &&
                        offsetof(xmlXPathContext, cache) == 256 + sizeof(xmlError)));
// valueCount and valueCapacity must stay adjacent 4-byte fields, which puts valueStack at 48.
// There is no sizeof term here either, so nothing after ancestor is pinned.
static_assert(!LP64 ||
              (offsetof(xmlXPathParserContext, cursor) == 0 && offsetof(xmlXPathParserContext, start) == 8 &&
               offsetof(xmlXPathParserContext, error) == 16 && offsetof(xmlXPathParserContext, context) == 24 &&
               offsetof(xmlXPathParserContext, value) == 32 && offsetof(xmlXPathParserContext, valueCount) == 40 &&
               offsetof(xmlXPathParserContext, valueCapacity) == 44 &&
               offsetof(xmlXPathParserContext, valueStack) == 48 && offsetof(xmlXPathParserContext, comp) == 56 &&
               offsetof(xmlXPathParserContext, xpointerMode) == 64 && offsetof(xmlXPathParserContext, ancestor) == 72));
// Six 4-byte fields fill bytes 0 to 23, so refA starts at 24 without padding. The size matters as
// much as the offsets, since it is the stride of an array of steps: element 3 starts at byte 192.
static_assert(!LP64 || (offsetof(xmlXPathStepOp, op) == 0 && offsetof(xmlXPathStepOp, firstChild) == 4 &&
                        offsetof(xmlXPathStepOp, secondChild) == 8 && offsetof(xmlXPathStepOp, intA) == 12 &&
                        offsetof(xmlXPathStepOp, intB) == 16 && offsetof(xmlXPathStepOp, intC) == 20 &&
                        offsetof(xmlXPathStepOp, refA) == 24 && offsetof(xmlXPathStepOp, refB) == 32 &&
                        offsetof(xmlXPathStepOp, cacheFunc) == 40 && offsetof(xmlXPathStepOp, cacheUri) == 48 &&
                        offsetof(xmlXPathStepOp, rewriteKind) == 56 && sizeof(xmlXPathStepOp) == 64));
// streamPattern at 40 in a 48-byte record leaves no room for a field after it.
static_assert(!LP64 || (offsetof(xmlXPathCompExpr, stepCount) == 0 && offsetof(xmlXPathCompExpr, stepCapacity) == 4 &&
                        offsetof(xmlXPathCompExpr, steps) == 8 && offsetof(xmlXPathCompExpr, rootStep) == 16 &&
                        offsetof(xmlXPathCompExpr, text) == 24 && offsetof(xmlXPathCompExpr, dict) == 32 &&
                        offsetof(xmlXPathCompExpr, streamPattern) == 40 && sizeof(xmlXPathCompExpr) == 48));

}  // namespace
