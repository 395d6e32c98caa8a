// Every allocation failure while a grammar is loaded and checked and while documents are validated
// is survived: no crash and no leak, and the answer is the full one or the documented failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"

namespace {

long allowance = -1;  // allocations left before they fail; -1 never fails

void *failingMalloc(size_t size) {
  if (allowance == 0) return nullptr;
  if (allowance > 0) allowance--;
  return malloc(size);
}

void *failingRealloc(void *mem, size_t size) {
  if (allowance == 0) return nullptr;
  if (allowance > 0) allowance--;
  return realloc(mem, size);
}

char *failingStrdup(const char *s) {
  size_t n = strlen(s) + 1;
  char *copy = static_cast<char *>(failingMalloc(n));
  if (copy != nullptr) memcpy(copy, s, n);
  return copy;
}

void ignoreError(void *, xmlErrorPtr) {}
void ignoreGeneric(void *, const char *, ...) {}

// Interleave, attribute groups and shared defines reach the overlap checks' lists and visited sets;
// the instances reach interning, the memos, lists and gathered text.
const char kGrammar[] =
    "<grammar xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'>"
    "<start><element name='doc'><attribute name='id'><data type='ID'/></attribute>"
    "<optional><attribute name='n'><list><oneOrMore><data type='int'/></oneOrMore></list></attribute></optional>"
    "<interleave><ref name='a'/><zeroOrMore><ref name='b'/></zeroOrMore></interleave></element></start>"
    "<define name='a'><element name='a'><choice><value>x y</value><data type='token'/></choice></element></define>"
    "<define name='b'><element><anyName><except><name>a</name></except></anyName><text/></element></define>"
    "</grammar>";

struct Instance {
  const char *text;
  int verdict;
};
const Instance kInstances[] = {
    {"<doc id='d' n='1 2 3'><b>t<!--c-->u</b><a> x  y </a><c/></doc>", 0},
    {"<doc id='d' n='1 z'><a>x</a></doc>", 1},
    {"<doc id='d'><b/></doc>", 1},
};

class RelaxNGOom : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registries are built before allocations fail: a type missing from them is another matter.
    xmlRelaxNGInitTypes();
    xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, ignoreError);
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    xmlGcMemGet(&free_, &malloc_, &mallocAtomic_, &realloc_, &strdup_);
    xmlGcMemSetup(free, failingMalloc, failingMalloc, failingRealloc, failingStrdup);
  }
  void TearDown() override {
    allowance = -1;
    xmlGcMemSetup(free_, malloc_, mallocAtomic_, realloc_, strdup_);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  xmlFreeFunc free_ = nullptr;
  xmlMallocFunc malloc_ = nullptr, mallocAtomic_ = nullptr;
  xmlReallocFunc realloc_ = nullptr;
  xmlStrdupFunc strdup_ = nullptr;
};

xmlRelaxNGPtr parse() {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(kGrammar, static_cast<int>(strlen(kGrammar)));
  if (ctxt == nullptr) return nullptr;
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignoreError, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

TEST_F(RelaxNGOom, LoadingSurvivesEveryFailure) {
  bool completed = false;
  for (long n = 0; n < 20000 && !completed; n++) {
    allowance = n;
    xmlRelaxNGPtr schema = parse();
    allowance = -1;
    completed = schema != nullptr;
    xmlRelaxNGFree(schema);
  }
  EXPECT_TRUE(completed);
}

TEST_F(RelaxNGOom, ValidationSurvivesEveryFailure) {
  xmlRelaxNGPtr schema = parse();
  ASSERT_NE(schema, nullptr);
  for (const Instance &in : kInstances) {
    xmlDocPtr doc = xmlReadMemory(in.text, static_cast<int>(strlen(in.text)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    bool completed = false;
    for (long n = 0; n < 20000 && !completed; n++) {
      xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
      if (v != nullptr) {
        xmlRelaxNGSetValidStructuredErrors(v, ignoreError, nullptr);
        allowance = n;
        int ret = xmlRelaxNGValidateDoc(v, doc);
        bool allocationFailed = allowance == 0;
        allowance = -1;
        // A failed allocation fails its step, which makes the document invalid, or ends the run.
        EXPECT_TRUE(ret == in.verdict || ret == 1 || ret == -1) << in.text << " failing at " << n;
        completed = !allocationFailed;
        if (completed) {
          EXPECT_EQ(ret, in.verdict) << in.text;
        }
        // A context that ran out of memory judges the next document as a fresh one does.
        EXPECT_EQ(xmlRelaxNGValidateDoc(v, doc), in.verdict) << in.text << " after failing at " << n;
        xmlRelaxNGFreeValidCtxt(v);
      }
    }
    EXPECT_TRUE(completed) << in.text;
    xmlFreeDoc(doc);
  }
  xmlRelaxNGFree(schema);
}

// The progressive calls over one document's elements, as a reader makes them; the answers are
// not judged, only that every failure is survived.
void drive(xmlRelaxNGValidCtxtPtr v, xmlDocPtr doc, xmlNodePtr element) {
  int ret = xmlRelaxNGValidatePushElement(v, doc, element);
  if (ret == 0) {
    xmlRelaxNGValidateFullElement(v, doc, element);
    return;
  }
  for (xmlNodePtr c = element->children; c != nullptr; c = c->next) {
    if (c->type == XML_TEXT_NODE) xmlRelaxNGValidatePushCData(v, c->content, 0);
    if (c->type == XML_ELEMENT_NODE) drive(v, doc, c);
  }
  xmlRelaxNGValidatePopElement(v, doc, element);
}

TEST_F(RelaxNGOom, ProgressiveValidationSurvivesEveryFailure) {
  xmlRelaxNGPtr schema = parse();
  ASSERT_NE(schema, nullptr);
  for (const Instance &in : kInstances) {
    xmlDocPtr doc = xmlReadMemory(in.text, static_cast<int>(strlen(in.text)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    bool completed = false;
    for (long n = 0; n < 20000 && !completed; n++) {
      xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
      if (v == nullptr) continue;
      xmlRelaxNGSetValidStructuredErrors(v, ignoreError, nullptr);
      allowance = n;
      drive(v, doc, xmlDocGetRootElement(doc));
      completed = allowance != 0;
      allowance = -1;
      xmlRelaxNGFreeValidCtxt(v);
    }
    EXPECT_TRUE(completed) << in.text;
    xmlFreeDoc(doc);
  }
  xmlRelaxNGFree(schema);
}

}  // namespace
