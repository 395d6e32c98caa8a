// Fuzz target: an expression from outside compiled and evaluated over a small document with
// namespaces, IDs, every node kind and a registered variable, then evaluated again as a truth value.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "quorle.h"

namespace {

const char DOC[] =
    "<!DOCTYPE r [<!ATTLIST e id ID #IMPLIED>]>"
    "<r xmlns:p='urn:p' xml:lang='en'><a n='1'>x</a><a n='2' b='y'>yy</a><a n='3'><![CDATA[cd]]></a>"
    "<p:c p:q='v'/><e id='i1'/><e id='i2'>t<f/></e><!--com--><?pi data?></r>";

void quiet(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, quiet);
  static xmlDocPtr doc = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
  std::string text(reinterpret_cast<const char *>(data), size);
  auto *expr = reinterpret_cast<const xmlChar *>(text.c_str());
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(ctx, BAD_CAST "p", BAD_CAST "urn:p");
  xmlXPathRegisterVariable(ctx, BAD_CAST "v", xmlXPathNewFloat(2));
  if (size > 0 && data[0] & 1) xmlXPathContextSetCache(ctx, 1, -1, 0);
  ctx->node = xmlDocGetRootElement(doc);
  xmlXPathFreeObject(xmlXPathEval(expr, ctx));
  if (xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, expr)) {
    ctx->node = reinterpret_cast<xmlNodePtr>(doc);
    xmlXPathFreeObject(xmlXPathCompiledEval(comp, ctx));
    xmlXPathCompiledEvalToBoolean(comp, ctx);
    xmlXPathFreeCompExpr(comp);
  }
  xmlXPathFreeContext(ctx);
  return 0;
}
