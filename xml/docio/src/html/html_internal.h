// What the HTML tables, parser and serialiser share inside quorle.
#pragma once

#include <stddef.h>

#include "quorle/html_parser.h"
#include "quorle/html_tree.h"

namespace quorle::html {

// Null-terminated name lists.
extern const char *const kNoContentElements[];
extern const char *const kAllowPCData[];
extern const char *const kScriptAttributes[];
extern const char *const kBooleanAttrs[];
// Whether name is in the list, compared exactly; false for a null list or name.
bool in_list(const char *const *list, const xmlChar *name);

// Whether a start tag named newtag closes an open element named oldtag.
bool check_auto_close(const xmlChar *newtag, const xmlChar *oldtag);
// The priority of an end tag: it may close open elements above its own while theirs is not higher.
int end_priority(const xmlChar *name);

const htmlEntityDesc *entity_by_value(unsigned int value);
// The entity whose name is the length bytes at name, case mattering.
const htmlEntityDesc *entity_by_name(const xmlChar *name, size_t length);

}  // namespace quorle::html
