// What the URI parser offers the rest of the toolkit besides xmlURI records.
#pragma once

namespace quorle {

// Whether xmlParseURI would accept the text, judged by the same grammar with no record: nothing is
// copied or allocated, for callers that keep none of the parts (the anyURI datatype).
bool uri_is_reference(const char *text);

}  // namespace quorle
