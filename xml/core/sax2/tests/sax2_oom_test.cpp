// Allocation failure at every point of a run of callbacks: nothing crashes or leaks, and a run that
// lost memory ends with the context marked as not well formed and callbacks stopped, so that the
// partial tree is never taken for a whole one.
#include <stdlib.h>
#include <string.h>

#include "sax2_fixture.h"

using namespace sax2_test;

namespace {

// Swaps the library's allocator hooks for ones that start refusing at a chosen request, then
// repeats the same work with that point moved one request later until a run meets no refusal.
// countdown is the number of requests still granted: -1 grants everything and 0 refuses
// everything, while refused counts the refusals. Each test first records the tree of an
// undisturbed run as the measure for the others. The original hooks are saved first and put back
// at the end.
long countdown = -1;
long refused = 0;
// The countdown stays at 0 once it gets there: starting from 3, three requests succeed and the
// fourth and all later ones fail until the test resets it.
void *failing_malloc(size_t n) {
  if (countdown == 0) {
    refused++;
    return nullptr;
  }
  if (countdown > 0) countdown--;
  return malloc(n);
}
// Draws on the same countdown as failing_malloc. A refusal leaves the old block alone, so the
// caller still owns p, as with realloc itself.
void *failing_realloc(void *p, size_t n) {
  if (countdown == 0) {
    refused++;
    return nullptr;
  }
  if (countdown > 0) countdown--;
  return realloc(p, n);
}
// Copies through xmlStrdup, so the copy's memory is requested from the installed hooks and counts
// as well.
char *failing_strdup(const char *s) { return reinterpret_cast<char *>(xmlStrdup(X(s))); }

// The callbacks a small document produces, made only while callbacks are enabled, as the parser does.
void workload(xmlParserCtxtPtr ctxt) {
  // When memory is refused the lookup gives null, and that null goes into the callbacks and arrays
  // as it is.
  auto d = [&](const char *s) { return xmlDictLookup(ctxt->dict, X(s), -1); };
  auto on = [&] { return ctxt->disableSax == 0; };
  // The value ends in a quote that is not part of it. Attributes below pass a start and an end
  // pointer, so value and value + 2 delimit "v1".
  static const char value[] = "v1\"";
  static const char text[] = "some text that is long enough to be copied";
  if (on()) xmlSAX2StartDocument(ctxt);
  if (on()) xmlSAX2InternalSubset(ctxt, X("r"), nullptr, X("r.dtd"));
  // While this is 1 the declarations and the comment go to the internal subset; it returns to 0
  // before the processing instruction, which belongs to the document.
  ctxt->inSubset = 1;
  if (on()) xmlSAX2EntityDecl(ctxt, d("e"), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "ent");
  if (on()) xmlSAX2EntityDecl(ctxt, d("x"), XML_EXTERNAL_GENERAL_PARSED_ENTITY, nullptr, X("x.xml"), nullptr);
  if (on()) xmlSAX2Comment(ctxt, X("in dtd"));
  ctxt->inSubset = 0;
  if (on()) xmlSAX2ProcessingInstruction(ctxt, X("pi"), X("data"));
  // Prefix and URI pairs: a null prefix for the default namespace, then p. The call passes 2, the
  // number of pairs.
  const xmlChar *ns[] = {nullptr, d("urn:d"), d("p"), d("urn:p")};
  // Five entries per attribute: local name, prefix, URI, start and end of the value. Fifteen
  // entries make the 3 attributes passed below.
  const xmlChar *atts[] = {d("a"),
                           d("p"),
                           d("urn:p"),
                           X(value),
                           X(value) + 2,
                           d("lang"),
                           d("xml"),
                           d("http://www.w3.org/XML/1998/namespace"),
                           X(value),
                           X(value) + 2,
                           d("id"),
                           d("xml"),
                           d("http://www.w3.org/XML/1998/namespace"),
                           X(value),
                           X(value) + 2};
  if (on()) xmlSAX2StartElementNs(ctxt, d("r"), nullptr, d("urn:d"), 2, ns, 3, 0, atts);
  // Long and short pieces arrive in turn for the same open element, so text that already exists
  // has to grow: three rounds of 42 and 2 characters give 132.
  for (int i = 0; i < 3; i++) {
    if (on()) xmlSAX2Characters(ctxt, X(text), static_cast<int>(sizeof text - 1));
    if (on()) xmlSAX2Characters(ctxt, X("ab"), 2);
  }
  if (on()) xmlSAX2StartElementNs(ctxt, d("c"), d("q"), d("urn:q"), 0, nullptr, 0, 0, nullptr);
  if (on()) xmlSAX2Characters(ctxt, X("\n  "), 3);
  if (on()) xmlSAX2Reference(ctxt, d("e"));
  if (on()) xmlSAX2CDataBlock(ctxt, X("cdata"), 5);
  if (on()) xmlSAX2CDataBlock(ctxt, X("more"), 4);
  if (on()) xmlSAX2EndElementNs(ctxt, nullptr, nullptr, nullptr);
  // Version-1 attributes are name and value pairs closed by a null pair. The xmlns:s pair declares
  // the prefix that s:one and s:b use in the same call.
  const xmlChar *v1[] = {X("xmlns:s"), X("urn:s"), X("s:b"), X("1"), X("c"), X("2"), nullptr, nullptr};
  if (on()) xmlSAX2StartElement(ctxt, X("s:one"), v1);
  if (on()) xmlSAX2Characters(ctxt, X("t"), 1);
  if (on()) xmlSAX2EndElement(ctxt, X("s:one"));
  if (on()) xmlSAX2Comment(ctxt, X("end"));
  if (on()) xmlSAX2EndElementNs(ctxt, nullptr, nullptr, nullptr);
  if (on()) xmlSAX2EndDocument(ctxt);
}

TEST(AllocationFailure, ARunThatLosesMemoryIsNeverWellFormed) {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  ErrorLog log;

  xmlParserCtxtPtr clean = new_context();
  ASSERT_NE(clean, nullptr);
  workload(clean);
  ASSERT_EQ(clean->wellFormed, 1);
  const std::string expected = dump_doc(clean->document);
  free_context(clean);

  xmlGcMemSetup(free, failing_malloc, failing_malloc, failing_realloc, failing_strdup);
  int failed_runs = 0;
  for (long n = 0;; n++) {
    // The context is made while countdown is -1, so only requests made by the workload are counted
    // and refused.
    xmlParserCtxtPtr ctxt = new_context();
    ASSERT_NE(ctxt, nullptr);
    refused = 0;
    countdown = n;
    workload(ctxt);
    // Granting memory again before the dump and the release keeps these from failing or adding to
    // refused.
    countdown = -1;
    bool lost = refused > 0;
    std::string got = dump_doc(ctxt->document);
    // A run may survive a refusal, but then its tree has to equal the undisturbed one. Otherwise
    // callbacks must have been stopped.
    if (ctxt->wellFormed) {
      EXPECT_EQ(got, expected) << "failure at allocation " << n;
    } else {
      EXPECT_EQ(ctxt->disableSax, 1) << n;
      failed_runs++;
    }
    free_context(ctxt);
    // No refusal means that n covers every request of the workload, so a larger n would only
    // repeat this run.
    if (!lost) break;
  }
  xmlGcMemSetup(f, m, ma, r, s);
  // Guards against a test that checks nothing: if the hooks were never reached, the loop would end
  // at n = 0.
  EXPECT_GT(failed_runs, 50);
}

TEST(AllocationFailure, ReadingNeverReturnsAPartialTree) {
  xmlFreeFunc f;
  xmlMallocFunc m, ma;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlGcMemGet(&f, &m, &ma, &r, &s);
  ErrorLog log;
  const std::string xml =
      "<?xml version='1.0'?><!DOCTYPE r><!--c--><r xmlns='urn:d' xmlns:p='urn:p' p:a='1' b='x&amp;y'>"
      "text &lt; more<p:c xml:lang='en'>inner</p:c><![CDATA[cdata]]><?pi data?>tail</r>";
  for (int options : {0, static_cast<int>(XML_PARSE_SAX1), static_cast<int>(XML_PARSE_NO_DICT)}) {
    // One context for every run, made before allocations may fail; its handler reports only through
    // the structured channel.
    xmlParserCtxtPtr ctxt = new_context();
    ASSERT_NE(ctxt, nullptr);
    // Reads again and again with the same context, so every read also has to recover from the
    // state a failed one left behind.
    auto read = [&] {
      return xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), "oom.xml", nullptr, options);
    };
    xmlDocPtr clean = read();
    ASSERT_NE(clean, nullptr);
    const std::string expected = dump_doc(clean);
    xmlFreeDoc(clean);
    xmlGcMemSetup(free, failing_malloc, failing_malloc, failing_realloc, failing_strdup);
    long n = 0;
    for (;; n++) {
      refused = 0;
      countdown = n;
      xmlDocPtr doc = read();
      countdown = -1;
      // Null is an accepted outcome of a failed read; a document that does come back must be
      // complete.
      if (doc != nullptr) {
        EXPECT_EQ(dump_doc(doc), expected) << "options " << options << ", failure at " << n;
      }
      xmlFreeDoc(doc);
      if (refused == 0) break;
    }
    xmlGcMemSetup(f, m, ma, r, s);
    EXPECT_GT(n, 20) << "options " << options;
    xmlFreeParserCtxt(ctxt);
  }
}

}  // namespace
