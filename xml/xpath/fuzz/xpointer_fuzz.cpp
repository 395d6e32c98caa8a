// Fuzz target: an XPointer from outside evaluated over a small document with IDs, and the copy of
// what it selects.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "quorle.h"

namespace {

const char DOC[] =
    "<!DOCTYPE d [<!ATTLIST s id ID #IMPLIED>]>"
    "<d><s id='chap1'><t>one</t><t>two<u/><u/></t></s><p>abcbc</p><p>aaa</p><p>ab<e/>c</p>"
    "<!--c--><?p i?><q xmlns='http://x.org/ns' a='v'/></d>";

void quiet(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, quiet);
  static xmlDocPtr doc = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
  std::string text(reinterpret_cast<const char *>(data), size);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlXPathContextPtr ctx = xmlXPtrNewContext(doc, root, root->children);
  xmlXPathObjectPtr obj = xmlXPtrEval(reinterpret_cast<const xmlChar *>(text.c_str()), ctx);
  xmlFreeNodeList(xmlXPtrBuildNodeList(obj));
  xmlXPathFreeObject(obj);
  xmlXPathFreeContext(ctx);
  return 0;
}
