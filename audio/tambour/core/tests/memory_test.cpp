// The allocation family, the option atoms and the thread-support latch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tambour.h"

namespace {

TEST(Memory, BlocksAreAlignedAndZeroFilledAndKeepTheirContents) {
  // The sizes fall on both sides of the 16-byte boundary, from a single byte to just past 64 KiB.
  for (size_t size : {1u, 3u, 16u, 17u, 1000u, 65537u}) {
    auto *b = static_cast<uint8_t *>(Tambour_malloc(size));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u) << size;
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(b[i], 0) << size;
    // A non-zero fill lets the checks after realloc tell copied bytes from freshly zeroed ones.
    std::memset(b, 0x5A, size);
    auto *g = static_cast<uint8_t *>(Tambour_realloc(b, size * 3));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 16, 0u);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(g[i], 0x5A);
    // Shrinking to one byte must keep that byte.
    auto *s = static_cast<uint8_t *>(Tambour_realloc(g, 1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0x5A);
    Tambour_free(s);
  }
  auto *z = static_cast<uint8_t *>(Tambour_realloc(nullptr, 10));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(z[i], 0);
  Tambour_free(z);
  Tambour_free(nullptr);
  auto *c = static_cast<uint8_t *>(Tambour_calloc(7, 9));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  Tambour_free(c);
  // The product does not fit in size_t, so the request must be refused, not wrapped. In the next
  // one, adding even 16 bytes for alignment would wrap round to a tiny block.
  EXPECT_EQ(Tambour_calloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(Tambour_malloc(SIZE_MAX - 4), nullptr);
}

// A bare word counts only when implicit is set, and then yields its own name. Neither the tail of
// a word (focus in globalfocus) nor its beginning (buf in buffer) matches.
TEST(Options, AtomsAreFoundOnlyAtTheStartOfAnItem) {
  struct {
    const char *name, *options;
    int implicit;
    const char *want;  // null: no atom
  } cases[] = {
      {"buffer", "buffer=14,globalfocus", 0, "14"},
      {"globalfocus", "buffer=14,globalfocus", 1, "globalfocus"},
      {"globalfocus", "buffer=14,globalfocus", 0, nullptr},
      {"focus", "buffer=14,globalfocus", 1, nullptr},
      {"file", "file=", 0, ""},
      {"file", "file=a.wav,buffer=3", 0, "a.wav"},
      {"buffer", "file=a.wav,buffer=3", 0, "3"},
      {"buf", "buffer=3", 1, nullptr},
      {"x", nullptr, 1, nullptr},
  };
  for (auto &c : cases) {
    char *atom = MD_GetAtom(c.name, c.options, c.implicit);
    if (c.want == nullptr) {
      EXPECT_EQ(atom, nullptr) << c.name << " in " << (c.options ? c.options : "null");
    } else {
      ASSERT_NE(atom, nullptr) << c.name;
      EXPECT_STREQ(atom, c.want);
    }
    // The caller owns the returned text; a null result may be freed as well.
    Tambour_free(atom);
  }
}

TEST(Threads, TheMutexesAreMadeOnceAndLockRecursively) {
  int first = Tambour_InitThreads();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(Tambour_InitThreads(), first);
  // Owned and recursive: locking calls after Tambour_Lock on the same thread go through.
  Tambour_Lock();
  EXPECT_EQ(Tambour_Active(), 0);
  // With a lock that is not recursive this call could hang instead of failing an expectation.
  Tambour_RegisterAllLoaders();
  Tambour_Unlock();
}

}  // namespace
