/* Layout checks of the parser records that other code reads and allocates (x86-64 Linux). */
#include <cstddef>

#include "quorle/parser.h"

// A mismatch stops the build, so a field that was added, resized or moved is noticed before
// separately compiled code reads the wrong bytes.
static_assert(sizeof(xmlParserInput) == 96);
// Offsets catch what sizes cannot: swapping two fields of equal size keeps the total at 96 but
// moves them.
static_assert(offsetof(xmlParserInput, consumed) == 60);
static_assert(offsetof(xmlParserInput, freeBase) == 64);
static_assert(offsetof(xmlParserInput, id) == 92);
static_assert(sizeof(xmlParserNodeInfo) == 24);
static_assert(sizeof(xmlParserNodeInfoSeq) == 16);
static_assert(sizeof(xmlValidCtxt) == 112);
static_assert(sizeof(xmlParserCtxt) == 688);
static_assert(offsetof(xmlParserCtxt, wellFormed) == 24);
static_assert(offsetof(xmlParserCtxt, replaceEntities) == 28);
static_assert(offsetof(xmlParserCtxt, validCtxt) == 152);
static_assert(offsetof(xmlParserCtxt, state) == 264);
static_assert(offsetof(xmlParserCtxt, dict) == 440);
static_assert(offsetof(xmlParserCtxt, nsWellFormed) == 544);
static_assert(offsetof(xmlParserCtxt, lastError) == 584);
static_assert(offsetof(xmlParserCtxt, entitySize) == 680);
