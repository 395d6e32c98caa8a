// The faults the parser guards against: allocation failure at every point of a parse, stopping from
// a callback, nesting depth with and without XML_PARSE_HUGE, inputs that end without slack, and an
// encoding named by the caller holding over detection and the declaration.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "failing_alloc.h"
#include "recorder.h"

using namespace parser_test;

namespace {

// e3 has a value the parser owns (it had a reference to replace) before a declaration whose name is longer
// than any pool the dictionary has yet: a failure to store it must let the value go.
const std::string OOM_DOC =
    "<?xml version='1.0'?><!--c--><r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='x&amp;y'><?pi x?>"
    "<e3 k='v&amp;w' xmlns:q='urn:" + std::string(20000, 'q') + "'/>"
    "<p:e>text &#xE9; <![CDATA[cd]]></p:e><e2 k=\"v\"/></r>";

TEST(Faults, AllocationFailureFailsTheParse) {
  Recorder reference;
  ASSERT_EQ(pull(OOM_DOC, reference), 0);
  FailingAllocation hooks;
  bool pull_mode = true;
  for (int pass = 0; pass < 2; pass++, pull_mode = false) {
    for (long n = 0;; n++) {
      hooks.arm(n);
      Recorder rec;
      int ret = pull_mode ? pull(OOM_DOC, rec) : push(OOM_DOC, rec, {5, 7, 11, 13});
      hooks.disarm();
      if (!failed) {
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(rec.events, reference.events);
        EXPECT_GT(n, 20);
        break;
      }
      // A parse that lost an allocation never passes for a complete, well-formed one.
      EXPECT_NE(ret, 0) << "failure at allocation " << n << (pull_mode ? " pull" : " push");
      ASSERT_LT(n, 5000);
    }
  }
}

void stop_at_start(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                   const xmlChar **) {
  xmlStopParser(*static_cast<xmlParserCtxtPtr *>(ctx));
}

TEST(Faults, StopParserFromACallback) {
  xmlSAXHandler h{};
  h.initialized = XML_SAX2_MAGIC;
  h.startElementNs = stop_at_start;
  for (int mode = 0; mode < 3; mode++) {
    const char *doc = "<a><b>text</b></a>";
    xmlParserCtxtPtr ctxt = nullptr;
    if (mode == 2) {
      ctxt = xmlCreatePushParserCtxt(&h, &ctxt, nullptr, 0, nullptr);
      ASSERT_NE(ctxt, nullptr);
      ctxt->userData = &ctxt;
      xmlParseChunk(ctxt, doc, static_cast<int>(strlen(doc)), 1);
    } else {
      ctxt = mode == 0 ? xmlCreateMemoryParserCtxt(doc, static_cast<int>(strlen(doc))) : xmlNewParserCtxt();
      ASSERT_NE(ctxt, nullptr);
      if (mode == 1) {
        xmlParserInputPtr in = xmlNewStringInputStream(ctxt, reinterpret_cast<const xmlChar *>(doc));
        ASSERT_GE(inputPush(ctxt, in), 0);
      }
      xmlFree(ctxt->saxHandler);
      ctxt->saxHandler = &h;
      ctxt->userData = &ctxt;
      EXPECT_EQ(xmlParseDocument(ctxt), 0);
      ctxt->saxHandler = nullptr;
    }
    EXPECT_EQ(ctxt->state, XML_PARSER_END);
    // Releasing the context releases every input it owns and nothing else (ASan checks both).
    xmlFreeParserCtxt(ctxt);
  }
}

std::string nested(int depth) {
  std::string doc;
  for (int i = 0; i < depth; i++) doc += "<e>";
  for (int i = 0; i < depth; i++) doc += "</e>";
  return doc;
}

TEST(Faults, NestingDepth) {
  struct {
    int depth;
    int options;
    bool ok;
  } cases[] = {{257, 0, true}, {258, 0, false}, {2000, XML_PARSE_HUGE, true}, {200000, XML_PARSE_HUGE, false}};
  for (auto &c : cases) {
    Recorder r;
    EXPECT_EQ(pull(nested(c.depth), r, c.options) == 0, c.ok) << c.depth;
    if (!c.ok) {
      EXPECT_TRUE(r.has_error(XML_ERR_INTERNAL_ERROR)) << c.depth;
    }
    Recorder p;
    std::string doc = nested(c.depth);
    xmlSAXHandler h = recording_handler();
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&h, &p, nullptr, 0, nullptr);
    ASSERT_NE(ctxt, nullptr);
    xmlCtxtUseOptions(ctxt, c.options);
    EXPECT_EQ(xmlParseChunk(ctxt, doc.data(), static_cast<int>(doc.size()), 1) == 0, c.ok) << "push " << c.depth;
    xmlFreeParserCtxt(ctxt);
  }
}

// A document that ends exactly at the end of a readable page: reading past it faults.
TEST(Faults, InputEndingAtAPageBoundaryIsNotOverrun) {
  long page = sysconf(_SC_PAGESIZE);
  auto *mem = static_cast<char *>(
      mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, static_cast<size_t>(page), PROT_NONE), 0);
  const char *docs[] = {"<a>text", "<a b='x", "<a>&#x41", "<a><!-- x", "<a>\xC3", "<?xml version='1.0"};
  for (const char *d : docs) {
    size_t n = strlen(d);
    char *doc = mem + page - n;
    memcpy(doc, d, n);
    Recorder r;
    EXPECT_NE(pull(std::string(doc, n), r), 0) << d;
    xmlDocPtr tree = xmlReadMemory(doc, static_cast<int>(n), nullptr, nullptr, 0);
    EXPECT_EQ(tree, nullptr) << d;
    Recorder p;
    EXPECT_NE(push(std::string(doc, n), p, {1, 2, 3}), 0) << d;
  }
  munmap(mem, static_cast<size_t>(2 * page));
}

TEST(Faults, CallerEncodingHoldsOverDeclaration) {
  // UTF-8 bytes under a Latin-1 declaration: the caller's UTF-8 wins.
  const char *doc = "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>";
  Recorder r;
  xmlSAXHandler h = recording_handler();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = &h;
  ctxt->userData = &r;
  xmlDocPtr d = xmlCtxtReadMemory(ctxt, doc, static_cast<int>(strlen(doc)), nullptr, "UTF-8", 0);
  xmlFreeDoc(d);
  r.flush();
  EXPECT_EQ(r.events, "<doc>S(-:a{-})T[\xC3\xA9]E(-:a)</doc>");
  EXPECT_TRUE(r.errors.empty());
  // Without the caller's name the declaration decodes the same bytes as two Latin-1 characters.
  Recorder q;
  EXPECT_EQ(pull(doc, q), 0);
  EXPECT_EQ(q.events, "<doc>S(-:a{-})T[\xC3\x83\xC2\xA9]E(-:a)</doc>");
  ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
}

TEST(Faults, CallerEncodingHoldsOverDetection) {
  // A UTF-16 byte-order mark would be detected; the caller says Latin-1, so the bytes are Latin-1.
  const std::string doc("\xFF\xFE<a/>", 6);
  xmlSAXHandler h = recording_handler();
  Recorder r;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = &h;
  ctxt->userData = &r;
  xmlDocPtr d = xmlCtxtReadMemory(ctxt, doc.data(), static_cast<int>(doc.size()), nullptr, "ISO-8859-1", 0);
  xmlFreeDoc(d);
  r.flush();
  EXPECT_TRUE(r.has_error(XML_ERR_DOCUMENT_EMPTY));
  ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
}

}  // namespace

namespace {

// Latin-2 is decoded as Latin-2 (through a converter), never byte for byte as Latin-1.
TEST(Faults, Latin2IsNotReadAsLatin1) {
  Recorder r;
  int ret = pull("<?xml version='1.0' encoding='ISO-8859-2'?><a>\xB1</a>", r);
  if (ret == 0) {
    EXPECT_EQ(r.events, "<doc>S(-:a{-})T[\xC4\x85]E(-:a)</doc>");
  } else {
    EXPECT_TRUE(r.has_error(XML_ERR_UNSUPPORTED_ENCODING));
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  // Without an input there is nothing to switch; the handler looked up is released.
  EXPECT_EQ(xmlSwitchEncoding(ctxt, CHAR_ENC_UCS4LE), -1);
  EXPECT_EQ(xmlSwitchEncoding(ctxt, CHAR_ENC_ERROR), -1);
  xmlFreeParserCtxt(ctxt);
}

}  // namespace
