// The shared foundation: byte order, checked sizes, the owner and the growable array over an allocator that
// can be made to refuse, the CPU-feature answer of a build without the x86 kernels, and the folders found
// beside a loaded file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "suite/byte_order.h"
#include "suite/checked.h"
#include "suite/cpu.h"
#include "suite/heap.h"
#include "suite/installed.h"

namespace {

TEST(ByteOrder, LoadsAndStoresAtAnyAlignment) {
  const uint8_t bytes[] = {0xff, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(suite::load_le16(bytes + 1), 0x0201u);
  EXPECT_EQ(suite::load_be16(bytes + 1), 0x0102u);
  EXPECT_EQ(suite::load_le32(bytes + 1), 0x04030201u);
  EXPECT_EQ(suite::load_be32(bytes + 1), 0x01020304u);
  EXPECT_EQ(suite::load_le64(bytes + 1), 0x0807060504030201ull);
  EXPECT_EQ(suite::load_be64(bytes + 1), 0x0102030405060708ull);
  uint8_t out[9] = {};
  suite::store_be32(out + 1, 0x01020304u);
  suite::store_le16(out + 5, 0x0605u);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[4], 4);
  EXPECT_EQ(out[5], 5);
  EXPECT_EQ(out[6], 6);
  suite::store_le64(out + 1, 0x0807060504030201ull);
  EXPECT_EQ(suite::load_be64(out + 1), 0x0102030405060708ull);
}

TEST(Checked, OverflowIsReportedNotWrapped) {
  size_t out = 0;
  EXPECT_TRUE(suite::checked_mul(size_t{1} << 20, size_t{1} << 20, out));
  EXPECT_EQ(out, size_t{1} << 40);
  EXPECT_FALSE(suite::checked_mul(SIZE_MAX / 2 + 1, size_t{2}, out));
  EXPECT_FALSE(suite::checked_add(SIZE_MAX, 1, out));
  uint32_t narrow = 0;
  EXPECT_FALSE(suite::checked_mul(uint64_t{1} << 32, 1, narrow));
  int32_t small = 0;
  EXPECT_TRUE(suite::checked_add(-1, 0u, small)) << "the true sum, not a wrapped one, is what must fit";
  EXPECT_EQ(small, -1);
  EXPECT_TRUE(suite::block_size(3, 8, 16, out));
  EXPECT_EQ(out, 40u);
  EXPECT_FALSE(suite::block_size(SIZE_MAX / 8 + 1, 8, 0, out));
  EXPECT_FALSE(suite::block_size(SIZE_MAX / 8, 8, 16, out));
}

// An allocator that counts its blocks and refuses once its budget of allocations is spent.
struct budget_heap {
  int *left;
  int *live;
  void *allocate(size_t bytes) noexcept {
    if (*left == 0) return nullptr;
    --*left;
    ++*live;
    return std::malloc(bytes);
  }
  void release(void *p) noexcept {
    if (p != nullptr) --*live;
    std::free(p);
  }
};

TEST(Owner, ReleasesThroughItsAllocator) {
  int left = 2, live = 0;
  budget_heap heap{&left, &live};
  {
    auto a = suite::owner<uint32_t, budget_heap>::allocate_zeroed(heap, 4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a[3], 0u);
    auto b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(live, 1);
    auto c = suite::owner<uint32_t, budget_heap>::allocate(heap, SIZE_MAX / 2);
    EXPECT_FALSE(c) << "a size that overflows never reaches the allocator";
    EXPECT_EQ(left, 1);
    auto d = suite::owner<uint32_t, budget_heap>::allocate(heap);
    auto e = suite::owner<uint32_t, budget_heap>::allocate(heap);
    EXPECT_TRUE(d);
    EXPECT_FALSE(e);
    uint32_t *kept = d.release();
    heap.release(kept);
  }
  EXPECT_EQ(live, 0);
}

TEST(Growable, FailedGrowthKeepsTheContents) {
  int left = 1, live = 0;
  budget_heap heap{&left, &live};
  {
    suite::growable<int, budget_heap> a(heap);
    for (int i = 0; i < 8; i++) ASSERT_TRUE(a.push_back(i));
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_FALSE(a.push_back(8));
    EXPECT_FALSE(a.resize(100));
    EXPECT_FALSE(a.reserve(SIZE_MAX / 2));
    ASSERT_EQ(a.size(), 8u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(a[i], i);
    left = 1;
    EXPECT_TRUE(a.resize(20, 7));
    EXPECT_EQ(a[19], 7);
    EXPECT_EQ(a[7], 7);
    EXPECT_EQ(a[6], 6);
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

// Growing one item at a time by resize costs allocations logarithmic in the size, as push_back does: the
// count over sizes that double grows by about one per step, never with the size itself.
TEST(Growable, ResizeOneAtATimeGrowsGeometrically) {
  for (size_t n : {size_t{1000}, size_t{2000}, size_t{4000}, size_t{8000}}) {
    int left = 1 << 30, live = 0;
    budget_heap heap{&left, &live};
    suite::growable<uint32_t, budget_heap> a(heap);
    for (size_t i = 1; i <= n; i++) ASSERT_TRUE(a.resize(i, static_cast<uint32_t>(i)));
    const int allocations = (1 << 30) - left;
    EXPECT_LE(allocations, 4 + 13 + static_cast<int>(n / 8000)) << n << " items";  // log2(8000) < 13
    for (size_t i = 0; i < n; i++) ASSERT_EQ(a[i], i + 1);
  }
}

// An allocator that refuses blocks above a size.
struct size_limited_heap {
  size_t limit;
  void *allocate(size_t bytes) noexcept { return bytes <= limit ? std::malloc(bytes) : nullptr; }
  void release(void *p) noexcept { std::free(p); }
};

// Where the doubled block is refused but the exact one fits, resize still succeeds.
TEST(Growable, ResizeFallsBackToTheExactSize) {
  suite::growable<uint8_t, size_limited_heap> a(size_limited_heap{20});
  ASSERT_TRUE(a.resize(16, 1));
  ASSERT_TRUE(a.resize(20, 2));
  EXPECT_EQ(a[15], 1);
  EXPECT_EQ(a[19], 2);
  EXPECT_FALSE(a.resize(21));
  EXPECT_EQ(a.size(), 20u);
}

TEST(Cpu, NoVectorFeatureWithoutTheX86Kernels) {
  if (SUITE_X86_SIMD) GTEST_SKIP() << "this build carries the x86 kernels";
  EXPECT_FALSE(suite::cpu::has(suite::cpu::feature::sse2));
  EXPECT_FALSE(suite::cpu::has(suite::cpu::feature::avx2));
  EXPECT_FALSE(suite::cpu::has(suite::cpu::feature::lzcnt));
}

// This test's own code lies in the executable, whose folder the kernel names independently of dladdr.
std::string executable_folder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string name(path, static_cast<size_t>(n));
  return name.substr(0, name.rfind('/') + 1);
}

TEST(Installed, FolderRelativeToTheLoadedFile) {
  struct Case {
    const char *relative;
    size_t size;
    bool found;
    std::string expected;
  };
  const std::string here = executable_folder();
  ASSERT_FALSE(here.empty());
  const Case cases[] = {
      {"../share/suite", 4096, true, here + "../share/suite"},
      {"", 4096, true, here},
      {"/opt/data/suite", 4096, true, "/opt/data/suite"},
      {"/opt/data/suite", 16, true, "/opt/data/suite"},
      {"/opt/data/suite", 15, false, ""},
      // Exactly one byte short for the terminator.
      {"../x", here.size() + 4, false, ""},
      {"../x", here.size() + 5, true, here + "../x"},
  };
  for (const Case &c : cases) {
    char out[4096];
    ASSERT_LE(c.size, sizeof out);
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(suite::installed_folder(reinterpret_cast<const void *>(&executable_folder), c.relative, out, c.size),
              c.found)
        << c.relative << " in " << c.size;
    EXPECT_EQ(std::string(out), c.expected) << c.relative << " in " << c.size;
  }
}

TEST(Installed, NoFolderForAnAddressOfNoLoadedFile) {
  char out[64] = "untouched";
  EXPECT_FALSE(suite::installed_folder(nullptr, "../share", out, sizeof out));
  EXPECT_STREQ(out, "");
}

}  // namespace
