// What the store of IDs and references offers the streaming reader, and the suite's tests.
#pragma once

#include <stdint.h>

#include "quorle/tree.h"

namespace quorle::dtd {

// Reference records the calling thread has looked at while keeping the reference table up to date.
uint64_t reference_steps();

// The references registered since the last call that point at the attributes of elem (and, with
// whole, of its descendants) are made to name their attribute instead, so that the reader may free
// the attributes and still have them checked at the document's end. Only the latest records of each
// value are looked at: the reader calls this after each element it has had validated.
void name_references(xmlDocPtr doc, xmlNodePtr elem, bool whole);

}  // namespace quorle::dtd
