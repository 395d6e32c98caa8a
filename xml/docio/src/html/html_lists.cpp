// The small name lists of HTML 4 that the parser and the serialisers consult: elements that take no
// text, the event attributes and the boolean attributes.
#include <strings.h>

#include "html_internal.h"

namespace quorle::html {

const char *const kNoContentElements[] = {"html", "head", nullptr};

const char *const kScriptAttributes[] = {"onclick",     "ondblclick", "onmousedown", "onmouseup", "onmouseover",
                                         "onmousemove", "onmouseout", "onkeypress",  "onkeydown", "onkeyup",
                                         "onload",      "onunload",   "onfocus",     "onblur",    "onsubmit",
                                         "onreset",     "onchange",   "onselect",    nullptr};
static_assert(sizeof kScriptAttributes / sizeof kScriptAttributes[0] == 19);

const char *const kBooleanAttrs[] = {"checked", "compact",  "declare", "defer",  "disabled", "ismap",    "multiple",
                                     "nohref",  "noresize", "noshade", "nowrap", "readonly", "selected", nullptr};
static_assert(sizeof kBooleanAttrs / sizeof kBooleanAttrs[0] == 14);

}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

QUORLE_EXPORT int htmlIsBooleanAttr(const xmlChar *name) {
  if (name == nullptr) return 0;
  for (const char *const *p = kBooleanAttrs; *p != nullptr; p++)
    if (strcasecmp(*p, reinterpret_cast<const char *>(name)) == 0) return 1;
  return 0;
}

QUORLE_EXPORT int htmlIsScriptAttribute(const xmlChar *name) {
  if (name == nullptr || name[0] != 'o' || name[1] != 'n') return 0;
  return in_list(kScriptAttributes, name) ? 1 : 0;
}

}  // extern "C"
