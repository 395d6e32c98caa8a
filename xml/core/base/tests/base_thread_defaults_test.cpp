// The defaults a program sets for threads it starts later: each setter answers the previous default, a
// new thread's copy starts from it, and the main thread's own value is left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "quorle/globals.h"
#include "quorle/parser.h"

namespace {

// Runs f on a new thread and returns its result.
template <typename T> T on_new_thread(const std::function<T()> &f) {
  // The lambda writes to a local by reference, which holds because join waits for the thread
  // before the result is returned. A returned pointer must not point into storage that ends with
  // the thread.
  T result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

int generic_calls;
// The variadic signature is the one the generic error channel calls; the context carries the
// address of the counter.
void count_generic(void *ctx, const char *, ...) { ++*static_cast<int *>(ctx); }

// One row of the table below. The setter changes the default for later threads and answers the old
// one, while the getter gives the address of the calling thread's own value. The two sample values
// must differ, or a setter without effect would pass.
struct int_default {
  const char *name;
  int (*set)(int);
  int *(*get)();
  int initial, other;
};

}  // namespace

TEST(ThreadDefaults, EachIntegerDefaultReachesNewThreads) {
  xmlInitParser();
  const int_default defaults[] = {
      {"default buffer size", xmlThrDefDefaultBufferSize, __xmlDefaultBufferSize, 4096, 8192},
      {"warnings", xmlThrDefGetWarningsDefaultValue, __xmlGetWarningsDefaultValue, 1, 0},
      {"keep blanks", xmlThrDefKeepBlanksDefaultValue, __xmlKeepBlanksDefaultValue, 1, 0},
      {"indent", xmlThrDefIndentTreeOutput, __xmlIndentTreeOutput, 1, 0},
      {"no empty tags", xmlThrDefSaveNoEmptyTags, __xmlSaveNoEmptyTags, 0, 1},
      {"substitute entities", xmlThrDefSubstituteEntitiesDefaultValue, __xmlSubstituteEntitiesDefaultValue, 0, 1},
      {"validity", xmlThrDefDoValidityCheckingDefaultValue, __xmlDoValidityCheckingDefaultValue, 0, 1},
      {"external DTD", xmlThrDefLoadExtDtdDefaultValue, __xmlLoadExtDtdDefaultValue, 0, 1},
      {"pedantic", xmlThrDefPedanticParserDefaultValue, __xmlPedanticParserDefaultValue, 0, 1},
      {"line numbers", xmlThrDefLineNumbersDefaultValue, __xmlLineNumbersDefaultValue, 0, 1},
      {"debug entities", xmlThrDefParserDebugEntities, __xmlParserDebugEntities, 0, 1},
  };
  // For the buffer size, setting 8192 answers 4096, a new thread then reads 8192, the main thread
  // keeps what it had, and setting 4096 answers 8192. Each row puts its default back, because the
  // defaults outlive the test and the first check expects the initial value.
  for (const auto &d : defaults) {
    SCOPED_TRACE(d.name);
    const int mine = *d.get();
    EXPECT_EQ(d.initial, d.set(d.other));
    EXPECT_EQ(d.other, on_new_thread<int>([&] { return *d.get(); }));
    EXPECT_EQ(mine, *d.get());
    EXPECT_EQ(d.other, d.set(d.initial));
    EXPECT_EQ(d.initial, on_new_thread<int>([&] { return *d.get(); }));
  }
}

TEST(ThreadDefaults, TextSchemeAndCallbackDefaults) {
  xmlInitParser();
  // Static storage keeps the text valid while it is the default. The setter stores the pointer
  // itself, which the address comparison below confirms.
  static const char tab[] = "\t";
  EXPECT_STREQ("  ", xmlThrDefTreeIndentString(tab));
  EXPECT_STREQ("\t", on_new_thread<const char *>([] { return *__xmlTreeIndentString(); }));
  EXPECT_EQ(tab, xmlThrDefTreeIndentString("  "));

  // The old scheme is kept so that it can be put back after the new thread has seen the value 2.
  const xmlBufferAllocationScheme scheme = xmlThrDefBufferAllocScheme(static_cast<xmlBufferAllocationScheme>(2));
  EXPECT_EQ(1, static_cast<int>(scheme));
  EXPECT_EQ(2, on_new_thread<int>([] { return static_cast<int>(*__xmlBufferAllocScheme()); }));
  xmlThrDefBufferAllocScheme(scheme);

  // Node callbacks and I/O factories.
  xmlRegisterNodeFunc reg = [](xmlNodePtr) {};
  xmlDeregisterNodeFunc dereg = [](xmlNodePtr) {};
  // Null as the previous callback means that none was set; the same null is passed later to remove
  // these.
  EXPECT_EQ(nullptr, xmlThrDefRegisterNodeDefault(reg));
  EXPECT_EQ(nullptr, xmlThrDefDeregisterNodeDefault(dereg));
  EXPECT_EQ(reg, on_new_thread<xmlRegisterNodeFunc>([] { return *__xmlRegisterNodeDefaultValue(); }));
  EXPECT_EQ(dereg, on_new_thread<xmlDeregisterNodeFunc>([] { return *__xmlDeregisterNodeDefaultValue(); }));
  EXPECT_EQ(reg, xmlThrDefRegisterNodeDefault(nullptr));
  EXPECT_EQ(dereg, xmlThrDefDeregisterNodeDefault(nullptr));

  // Without a factory of the caller's, the built-in one is the previous.
  xmlParserInputBufferCreateFilenameFunc in_builtin = xmlThrDefParserInputBufferCreateFilenameDefault(nullptr);
  EXPECT_EQ(__xmlParserInputBufferCreateFilename, in_builtin);
  xmlOutputBufferCreateFilenameFunc out_builtin = xmlThrDefOutputBufferCreateFilenameDefault(nullptr);
  EXPECT_EQ(__xmlOutputBufferCreateFilename, out_builtin);

  // Error handlers: a new thread reports through the thread defaults.
  generic_calls = 0;
  xmlThrDefSetGenericErrorFunc(&generic_calls, count_generic);
  // The new thread looks up both handler and context through its own accessors, so the one call
  // raises the counter only if the pair arrived together.
  on_new_thread<int>([] {
    (*__xmlGenericError())(*__xmlGenericErrorContext(), "from a thread\n");
    return 0;
  });
  // A plain int is enough for the counter, since the thread was joined before it is read.
  EXPECT_EQ(1, generic_calls);
  xmlThrDefSetGenericErrorFunc(nullptr, nullptr);
  xmlStructuredErrorFunc structured = [](void *, xmlErrorPtr) {};
  xmlThrDefSetStructuredErrorFunc(nullptr, structured);
  // The handler is only compared by address and not called, so its empty body does not matter.
  EXPECT_EQ(structured, on_new_thread<xmlStructuredErrorFunc>([] { return *__xmlStructuredError(); }));
  xmlThrDefSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(ThreadDefaults, FixedValuesOfEveryThread) {
  xmlInitParser();
  EXPECT_STREQ("20703", *__xmlParserVersion());
  // The text is compared after its thread has ended, so the version must not be stored in that
  // thread's own data.
  EXPECT_STREQ("20703", on_new_thread<const char *>([] { return *__xmlParserVersion(); }));
  EXPECT_EQ(0, *__oldXMLWDcompatibility());
  EXPECT_NE(nullptr, __docbDefaultSAXHandler());
}
