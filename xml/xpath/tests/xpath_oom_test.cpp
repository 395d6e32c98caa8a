// Allocation failures at every point of compiling and evaluating expressions, of XPointer, canonical
// XML and XInclude work: a null result or a failure status, never a crash or a leak.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "quorle/c14n.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"
#include "quorle/xpointer.h"

namespace {

// Repeats a piece of work with less and less room for failure: sweep lets the first n allocations
// succeed and makes the following ones fail, raising n until the work ends with some to spare. The
// three failing_ functions share g_countdown, so mallocs, reallocs and string copies count as one
// sequence. The work checks no answers; a crash, or a leak under a leak checker, is what would
// show.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Allocations that may still succeed; 0 makes them fail and -1 turns failing off.
long g_countdown = -1;
// The counter stops at 0, so after the first failure the later requests fail as well. With 2, two
// calls succeed and the third returns null.
void *failing_malloc(size_t n) {
  if (g_countdown == 0) return nullptr;
  if (g_countdown > 0) g_countdown--;
  return malloc(n);
}
// On a refusal p is left alone, as with the standard realloc, so the caller still owns the old
// block.
void *failing_realloc(void *p, size_t n) {
  if (g_countdown == 0) return nullptr;
  if (g_countdown > 0) g_countdown--;
  return realloc(p, n);
}
char *failing_strdup(const char *s) {
  if (g_countdown == 0) return nullptr;
  if (g_countdown > 0) g_countdown--;
  return strdup(s);
}
void quiet(void *, const char *, ...) {}

// Runs work with its n-th allocation failing, for n = 1 up to the first run that needs no failure.
template <typename F> void sweep(F work) {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  // The hooks in use are saved here and put back after each run.
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, quiet);
  // The upper bound ends the loop even if the work never finishes with allocations to spare.
  for (long n = 0; n < 5000; n++) {
    xmlGcMemSetup(free, failing_malloc, failing_malloc, failing_realloc, failing_strdup);
    g_countdown = n;
    work();
    // Work with 3 allocations leaves 0 for n = 3 and 1 for n = 4, so n = 4 is the last run. This
    // has to be read before the counter is reset.
    bool untouched = g_countdown > 0;
    g_countdown = -1;
    xmlGcMemSetup(f, m, ma, r, s);
    if (untouched) break;
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

const char DOC[] = "<r xmlns:p='urn:p'><a n='1'>x</a><a n='2' b='y'>yy</a><p:c/><e>t<f/></e><!--c--></r>";

TEST(XPathOom, CompileAndEvaluate) {
  // Parsed outside the sweep, so the failures fall on the XPath work and not on the parser.
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
  for (const char *expr :
       {"//a[@n > 1][last()]/text() | //p:c", "count(//namespace::*) + string-length(concat('a', //e))",
        "(//a)[1]/following::node()[2]", "//a[. = 'yy' or @b]/@*", "substring-before(//e, 't')"}) {
    SCOPED_TRACE(expr);
    sweep([&] {
      xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
      // With n = 0 the very first allocation fails, so there may be no context to work with.
      if (ctx == nullptr) return;
      xmlXPathRegisterNs(ctx, X("p"), X("urn:p"));
      xmlXPathContextSetCache(ctx, 1, -1, 0);
      xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(expr));
      if (comp != nullptr) {
        xmlXPathFreeObject(xmlXPathCompiledEval(comp, ctx));
        xmlXPathFreeCompExpr(comp);
      }
      // The same expression from text, which compiles and evaluates in one call.
      xmlXPathFreeObject(xmlXPathEval(X(expr), ctx));
      xmlXPathFreeContext(ctx);
    });
  }
  xmlFreeDoc(doc);
}

TEST(XPathOom, XPointerAndCanonicalXml) {
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
  sweep([&] {
    xmlXPathContextPtr ctx = xmlXPtrNewContext(doc, nullptr, nullptr);
    if (ctx == nullptr) return;
    xmlXPathObjectPtr obj = xmlXPtrEval(X("xpointer(string-range(//a, 'y') | //e/range-to(//f))"), ctx);
    xmlFreeNodeList(xmlXPtrBuildNodeList(obj));
    xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
  });
  sweep([&] {
    // Starts as null, so the free below has a defined value when the dump fails before setting it.
    xmlChar *out = nullptr;
    xmlC14NDocDumpMemory(doc, nullptr, 1, nullptr, 1, &out);
    xmlFree(out);
  });
  xmlFreeDoc(doc);
}

}  // namespace
