// Per-thread defaults, thread defaults, and the locks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/threads.h"

namespace {

// Checks that the main thread works on the process-wide settings while other threads get their own
// copies, filled from separate thread defaults, and that the locks can be taken and released. The
// xmlThrDef functions change only those thread defaults and return the previous value, so a test
// that changes one has to put it back for the tests that follow.
TEST(Globals, MainThreadUsesTheProcessVariablesOthersTheirOwnCopy) {
  ASSERT_EQ(xmlIsMainThread(), 1);
  EXPECT_EQ(__xmlDefaultBufferSize(), &xmlDefaultBufferSize);
  int old = xmlThrDefDefaultBufferSize(777);
  EXPECT_EQ(old, 4096);
  int *other_addr = nullptr;
  int other_value = 0, other_main = -1;
  std::thread t([&] {
    other_addr = __xmlDefaultBufferSize();
    other_value = *other_addr;
    other_main = xmlIsMainThread();
    *__xmlKeepBlanksDefaultValue() = 0;
  });
  t.join();
  EXPECT_NE(other_addr, &xmlDefaultBufferSize);
  EXPECT_EQ(other_value, 777);
  EXPECT_EQ(other_main, 0);
  // 777 went to the thread defaults only; the main thread's variable keeps 4096.
  EXPECT_EQ(xmlDefaultBufferSize, 4096);
  // The other thread wrote 0 to its own copy, so the value here is still 1.
  EXPECT_EQ(xmlKeepBlanksDefaultValue, 1);
  EXPECT_EQ(xmlThrDefDefaultBufferSize(4096), 777);
  EXPECT_EQ(xmlThrDefKeepBlanksDefaultValue(0), 1);
  EXPECT_EQ(xmlKeepBlanksDefaultValue, 1);
  xmlThrDefKeepBlanksDefaultValue(1);
}

TEST(Globals, ThreadRecordIsFilledFromTheThreadDefaults) {
  xmlGlobalState state = {};
  xmlInitializeGlobalState(&state);
  // This holds only while no earlier test leaves a changed thread default behind.
  EXPECT_EQ(state.xmlDefaultBufferSize, 4096);
  EXPECT_EQ(state.xmlBufferAllocScheme, XML_BUFFER_ALLOC_EXACT);
  EXPECT_STREQ(state.xmlParserVersion, "20703");
  EXPECT_STREQ(state.xmlTreeIndentString, "  ");
  EXPECT_EQ(state.xmlGenericError, xmlGenericErrorDefaultFunc);
  EXPECT_EQ(state.xmlGetWarningsDefaultValue, 1);
}

TEST(Globals, ManyThreadsComeAndGo) {
  // Eight threads may increment this at once, so it is atomic; 4 rounds of 8 give 32.
  std::atomic<int> ok{0};
  for (int round = 0; round < 4; round++) {
    std::thread pool[8];
    for (auto &t : pool)
      t = std::thread([&] {
        if (xmlGetGlobalState() != nullptr && *__xmlGetWarningsDefaultValue() == 1) ok++;
        // The thread's last error holds allocated texts; ending the thread must release them.
        xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
        __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_TREE, 7, XML_ERR_ERROR, "file", 1,
                        "extra", nullptr, nullptr, 0, 0, "thread error %d", 1);
      });
    for (auto &t : pool) t.join();
  }
  EXPECT_EQ(ok.load(), 32);
  // Each error was recorded in its own thread, never in the main one.
  EXPECT_EQ(xmlGetLastError(), nullptr);
}

TEST(Locks, RecursiveMutexIsFreeOnceEveryHoldIsReleased) {
  xmlRMutexPtr m = xmlNewRMutex();
  ASSERT_NE(m, nullptr);
  xmlRMutexLock(m);
  xmlRMutexLock(m);
  xmlRMutexUnlock(m);
  xmlRMutexUnlock(m);
  bool got = false;
  std::thread t([&] {
    // If one of the two holds were still in place, this would block and the join would never
    // return.
    xmlRMutexLock(m);
    got = true;
    xmlRMutexUnlock(m);
  });
  t.join();
  EXPECT_TRUE(got);
  xmlFreeRMutex(m);
  xmlMutexPtr plain = xmlNewMutex();
  xmlMutexLock(plain);
  xmlMutexUnlock(plain);
  xmlFreeMutex(plain);
  // The null calls must simply return.
  xmlMutexLock(nullptr);
  xmlFreeRMutex(nullptr);
  xmlLockLibrary();
  xmlUnlockLibrary();
  __xmlGlobalInitMutexLock();
  __xmlGlobalInitMutexUnlock();
}

}  // namespace
