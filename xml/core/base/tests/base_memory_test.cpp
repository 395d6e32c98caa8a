// The allocator setters and the debug allocator's accounting, breakpoint and refusal messages.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "capture.h"
#include "quorle/memory.h"

namespace {

// Checks that the allocator hooks can be swapped and restored, and that the debug allocator
// accounts for its blocks. The hooks and the debug counters are shared by the whole process, so
// tests save the old functions or take a baseline and compare differences. Several tests reach 48
// bytes in front of a block to read or damage its header, so they depend on that header's exact
// layout. Messages are read through a capture of the generic error channel.
void *fake_malloc(size_t n) { return malloc(n); }

TEST(AllocatorSetup, MissingFunctionChangesNothing) {
  xmlFreeFunc f0;
  xmlMallocFunc m0, a0;
  xmlReallocFunc r0;
  xmlStrdupFunc s0;
  xmlGcMemGet(&f0, &m0, &a0, &r0, &s0);
  // A single null function rejects the whole set, so the malloc that is valid here must not be
  // installed either.
  EXPECT_EQ(xmlMemSetup(nullptr, fake_malloc, realloc, s0), -1);
  EXPECT_EQ(xmlGcMemSetup(free, fake_malloc, nullptr, realloc, s0), -1);
  EXPECT_EQ(xmlMalloc, m0);
  EXPECT_EQ(xmlMallocAtomic, a0);
  EXPECT_EQ(xmlMemGet(nullptr, nullptr, nullptr, nullptr), 0);

  ASSERT_EQ(xmlMemSetup(f0, fake_malloc, r0, s0), 0);
  EXPECT_EQ(xmlMalloc, fake_malloc);
  // The setter without an atomic argument uses its one malloc for both hooks, which is why
  // restoring needs the longer setter with m0 and a0 apart.
  EXPECT_EQ(xmlMallocAtomic, fake_malloc);
  ASSERT_EQ(xmlGcMemSetup(f0, m0, a0, r0, s0), 0);
  EXPECT_EQ(xmlMalloc, m0);
}

TEST(DebugAllocator, CountsLiveBlocksAndKeepsTheMaximum) {
  int used0 = xmlMemUsed(), blocks0 = xmlMemBlocks();
  void *a = xmlMemMalloc(10);
  char *b = xmlMemoryStrdup("abc");
  ASSERT_NE(a, nullptr);
  ASSERT_STREQ(b, "abc");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
  // 10 bytes plus 4 for "abc" with its terminator; header bytes are not counted.
  EXPECT_EQ(xmlMemUsed() - used0, 14);
  EXPECT_EQ(xmlMemBlocks() - blocks0, 2);
  void *c = xmlMemRealloc(a, 100);
  ASSERT_NE(c, nullptr);
  // The reallocation replaces the 10 bytes with 100, so 100 + 4 remain and the number of blocks is
  // unchanged.
  EXPECT_EQ(xmlMemUsed() - used0, 104);
  xmlMemFree(c);
  xmlMemFree(b);
  xmlMemFree(nullptr);
  EXPECT_EQ(xmlMemUsed(), used0);
  EXPECT_EQ(xmlMemBlocks(), blocks0);
  char shown[200] = {};
  // The stream gets one byte less than the array, so the last zero stays and the text is
  // terminated.
  FILE *f = fmemopen(shown, sizeof(shown) - 1, "w");
  xmlMemShow(f, 0);
  fclose(f);
  EXPECT_NE(std::string(shown).find("MEMORY ALLOCATED : "), std::string::npos);
}

TEST(DebugAllocator, RefusesBlocksWithoutTheLiveTag) {
  GenericCapture capture;
  int used0 = xmlMemUsed();
  auto *p = static_cast<unsigned char *>(xmlMemMalloc(16));
  ASSERT_NE(p, nullptr);
  uint32_t saved;
  // The tag is the header's first word, right in front of the header's padding.
  unsigned char *header = p - 48;
  memcpy(&saved, header, sizeof(saved));
  memset(header, 0, sizeof(saved));
  xmlMemFree(p);
  EXPECT_NE(capture.text.find("Memory tag error occurs :"), std::string::npos);
  EXPECT_NE(capture.text.find("xmlMemFree("), std::string::npos);
  // A refused reallocation leaves the block alone: the 16 bytes still count as used, and p must
  // still be freed once its tag is back.
  EXPECT_EQ(xmlMemRealloc(p, 32), nullptr);
  EXPECT_EQ(xmlMemUsed(), used0 + 16);
  memcpy(header, &saved, sizeof(saved));
  xmlMemFree(p);
  EXPECT_EQ(xmlMemUsed(), used0);

  capture.text.clear();
  xmlMemFree(reinterpret_cast<void *>(~uintptr_t{0}));
  EXPECT_NE(capture.text.find("trying to free pointer from freed area\n"), std::string::npos);
}

// The debug header sits 48 bytes before the caller's block: tag, kind, then the sequence number.
uint32_t block_number(void *p) {
  uint32_t number;
  memcpy(&number, static_cast<unsigned char *>(p) - 48 + 8, sizeof(number));
  return number;
}

TEST(DebugAllocator, BreakpointFromTheEnvironmentCountsAllocationsNotReallocations) {
  GenericCapture capture;
  void *probe = xmlMemMalloc(1);
  // The probe has number n, so a gets n + 1, b gets n + 2 and c gets n + 3, the block to stop at.
  // This relies on the numbering carrying on across the cleanup below.
  uint32_t next = block_number(probe) + 3;
  // The breakpoint variable is read during initialisation, and a second initialisation is refused
  // with -1, so the allocator has to be cleaned up first.
  xmlCleanupMemory();
  setenv("XML_MEM_BREAKPOINT", std::to_string(next).c_str(), 1);
  ASSERT_EQ(xmlInitMemory(), 0);
  EXPECT_EQ(xmlInitMemory(), -1);
  unsetenv("XML_MEM_BREAKPOINT");
  void *a = xmlMemMalloc(1);
  char *b = xmlMemoryStrdup("x");
  EXPECT_EQ(capture.text, "");
  void *c = xmlMallocAtomicLoc(4, "here", 1);
  std::string expected = "xmlMallocBreakpoint reached on block " + std::to_string(next) + "\n";
  EXPECT_EQ(capture.text, expected);
  capture.text.clear();
  // The block keeps its number when it is resized, so the same breakpoint is reported again
  // instead of a new number being used up.
  c = xmlMemRealloc(c, 64);
  EXPECT_EQ(capture.text, expected);
  capture.text.clear();
  xmlMemFree(a);
  xmlMemFree(b);
  xmlMemFree(probe);
  xmlMemFree(c);
  // Four blocks are freed but the message appears once, for c alone.
  EXPECT_EQ(capture.text, expected);
  xmlCleanupMemory();
  xmlInitMemory();
}

TEST(DebugAllocator, DisplayWritesTheListingLine) {
  char shown[200] = {};
  FILE *f = fmemopen(shown, sizeof(shown) - 1, "w");
  xmlMemDisplayLast(f, 0);
  xmlMemDisplay(f);
  fclose(f);
  EXPECT_STREQ(shown, "Memory list not compiled (MEM_LIST not defined !)\n");
}

}  // namespace
