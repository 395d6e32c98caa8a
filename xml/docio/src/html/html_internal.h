// What the HTML tables, parser and serialiser share inside quorle.
#pragma once

#include "quorle/html_parser.h"
#include "quorle/html_tree.h"

namespace quorle::html {

// Null-terminated name lists.
extern const char *const kNoContentElements[];
extern const char *const kAllowPCData[];
extern const char *const kScriptAttributes[];
extern const char *const kBooleanAttrs[];
// Whether name is in the list, compared exactly.
bool in_list(const char *const *list, const xmlChar *name);

}  // namespace quorle::html
