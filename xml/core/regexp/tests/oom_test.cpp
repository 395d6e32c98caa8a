// Every allocation failure on the way through compiling, matching, building automata, pushing
// tokens and content expressions is survived: no crash, no leak, and either a result or none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "error_capture.h"
#include "quorle/automata.h"
#include "quorle/memory.h"
#include "quorle/regexp.h"

namespace {

// Replaces the library's allocator with one that runs dry after a set number of requests, then
// repeats each scenario with one more request allowed until it succeeds. The counter is a global
// shared by the hooks and sweep. Once it reaches 0 every further request fails, so a round tests
// the whole error path after the first failure. Each scenario returns true only for a complete,
// correct run and must free what it obtained in either case.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

long allowance = -1;  // allocations left before they fail; -1 never fails

void *failingMalloc(size_t size) {
  if (allowance == 0) return nullptr;
  if (allowance > 0) allowance--;
  return malloc(size);
}

// On refusal the old block is left untouched, as realloc itself does, so the caller still owns it.
void *failingRealloc(void *mem, size_t size) {
  if (allowance == 0) return nullptr;
  if (allowance > 0) allowance--;
  return realloc(mem, size);
}

// Goes through failingMalloc, so a copied string uses up one allowed request too.
char *failingStrdup(const char *s) {
  size_t n = strlen(s) + 1;
  char *copy = static_cast<char *>(failingMalloc(n));
  if (copy != nullptr) memcpy(copy, s, n);
  return copy;
}

class OomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old hooks must be saved before they are replaced, as TearDown puts them back.
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    xmlMemSetup(free, failingMalloc, failingRealloc, failingStrdup);
  }
  void TearDown() override {
    allowance = -1;
    xmlMemSetup(free_, malloc_, realloc_, strdup_);
  }

  // Runs work with 0, 1, 2, ... allocations allowed until it completes without a failure.
  template <typename F> void sweep(F work) {
    // Keeps the expected error reports away from the default handlers during all rounds. Its
    // vector does not allocate through the hooks, so it uses none of the allowance.
    ErrorCapture capture;
    for (long n = 0; n < 5000; n++) {
      allowance = n;
      bool done = work();
      // Lifted before anything else runs, so that only work meets failures.
      allowance = -1;
      if (done) {
        // Allocations happen along the way, so the early rounds must have failed.
        EXPECT_GT(n, 3);
        return;
      }
    }
    ADD_FAILURE() << "never completed";
  }

  xmlFreeFunc free_;
  xmlMallocFunc malloc_;
  xmlReallocFunc realloc_;
  xmlStrdupFunc strdup_;
};

TEST_F(OomTest, CompileAndMatch) {
  for (const char *pattern : {"(ab){2,3}[a-z-[aeiou]]+\\p{Lu}?", "(a|b)*c|\\d{3}", "[^\\s]+(x|y{0,2})*"}) {
    sweep([&] {
      xmlRegexpPtr re = xmlRegexpCompile(X(pattern));
      if (re == nullptr) return false;
      int ret = xmlRegexpExec(re, X("ababbcdfA"));
      xmlRegexpIsDeterminist(re);
      xmlRegFreeRegexp(re);
      // Match and no match both count as completion; only a negative result means that the run
      // failed.
      return ret >= 0;
    });
  }
}

TEST_F(OomTest, AutomataAndPush) {
  sweep([&] {
    xmlAutomataPtr am = xmlNewAutomata();
    if (am == nullptr) return false;
    xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
    xmlAutomataStatePtr a = xmlAutomataNewTransition(am, s, nullptr, X("a"), nullptr);
    xmlAutomataStatePtr b = xmlAutomataNewTransition2(am, a, nullptr, X("b"), X("ns"), nullptr);
    xmlAutomataNewTransition(am, a, b, X("a"), nullptr);
    xmlAutomataNewEpsilon(am, b, s);
    xmlAutomataNewCounter(am, 0, 3);
    xmlAutomataSetFinalState(am, b);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    if (re == nullptr) return false;
    bool done = false;
    xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
    if (exec != nullptr) {
      // The path is s to a on "a", a to b on "b" with "ns", back to s by the epsilon, then "a" and
      // "a" to b again. The null token ends the input in the final state, giving 1. A negative
      // result stops further pushes.
      int ret = xmlRegExecPushString(exec, X("a"), nullptr);
      if (ret >= 0) ret = xmlRegExecPushString2(exec, X("b"), X("ns"), nullptr);
      if (ret >= 0) ret = xmlRegExecPushString(exec, X("a"), nullptr);
      if (ret >= 0) ret = xmlRegExecPushString(exec, X("a"), nullptr);
      if (ret >= 0) ret = xmlRegExecPushString(exec, nullptr, nullptr);
      done = ret == 1;
      xmlRegFreeExecCtxt(exec);
    }
    xmlRegFreeRegexp(re);
    return done;
  });
}

TEST_F(OomTest, ContentExpressions) {
  sweep([&] {
    xmlExpCtxtPtr ctxt = xmlExpNewCtxt(0, nullptr);
    if (ctxt == nullptr) return false;
    xmlExpNodePtr e = xmlExpParse(ctxt, "(a|b)*,c{1,3}");
    xmlExpNodePtr s = xmlExpParse(ctxt, "a,b,c,c");
    int ret = -1;
    // Either parse may have failed, so both nodes are checked first; ret stays -1 and the round
    // counts as incomplete.
    if (e != nullptr && s != nullptr) ret = xmlExpSubsume(ctxt, e, s);
    xmlExpFree(ctxt, e);
    xmlExpFree(ctxt, s);
    xmlExpFreeCtxt(ctxt);
    return ret == 1;
  });
}

}  // namespace
