// Helpers the base services share with the rest of the XML core: the generic message channel,
// the reporters for out-of-memory conditions, and checked size arithmetic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quorle/dict.h"
#include "quorle/errors.h"
#include "quorle/globals.h"

// Prints on the calling thread's generic error handler with its context.
#define QUORLE_GENERIC_ERROR(...) (*__xmlGenericError())(*__xmlGenericErrorContext(), __VA_ARGS__)

namespace quorle {

// Out-of-memory report of a domain: code 2, level fatal, "Memory allocation failed : <extra>".
void err_memory(int domain, const char *extra);
// The parser's out-of-memory report without a context, used by the string copies.
inline void parser_err_memory() { err_memory(XML_FROM_PARSER, nullptr); }

// The bytes a dictionary holds (its bucket array, chained entries and string pools), for tests of its size.
size_t dict_footprint(const xmlDict *dict);

// Destroys an entity declaration with everything it owns (texts, and its node list when it owns it).
void free_entity(struct _xmlEntity *entity);

// a + b when it fits in an int32 byte count; -1 otherwise. Every growth computation goes through it.
inline int64_t checked_add(int64_t a, int64_t b) {
  int64_t r = a + b;
  return (a < 0 || b < 0 || r > INT32_MAX) ? -1 : r;
}

// The file a node came from, a new copy: the included file's href inside content XInclude brought in
// with its markers kept, the document's URL otherwise.
char *inclusion_file(struct _xmlNode *node);
// Nodes the calling thread's error reports have passed so far looking for an XInclude start marker
// (the suite's tests count them).
uint64_t inclusion_walk_steps();
// Called before a node of a document is unlinked, freed or turned into an XInclude marker: the file
// an error names for a node after it may change.
void inclusion_tree_edited(const struct _xmlNode *node);

}  // namespace quorle
