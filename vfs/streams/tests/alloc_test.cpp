// The synchronous paths of memory, buffered and filter streams allocate nothing per call once warmed up.
// Allocations are counted per thread: through the sanitizer's allocation hooks where a sanitizer owns malloc,
// by standing in for malloc otherwise.
#include <cstdlib>

#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Measures heap allocations on the calling thread while stream calls run repeatedly, and requires
// none. Either the sanitizer's hook or the replacement malloc, calloc and realloc call count_one,
// which adds to a thread-local counter only while the counting flag is up.
// allocations_per_1000_calls raises that flag around its measured loop. The first test shows that
// the counter reacts at all, since a dead counter would let the other tests pass. Those run
// stacked memory, filter, buffered and data streams over one shared payload, rewinding the memory
// stream as they go.
thread_local bool counting = false;
// Initialized from constants, so an allocation made before the program's constructors run can
// already touch both variables.
thread_local long allocations = 0;

// Runs inside malloc, so it must not allocate: that would call it again without end.
void count_one() {
  if (counting) allocations++;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                         void (*free_hook)(const volatile void *));

namespace {
void malloc_hook(const volatile void *, size_t) { count_one(); }
void free_hook(const volatile void *) {}
// Installed during static initialization, before a test can run. A zero result means the hooks
// were refused, and the first test then fails.
const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook) != 0;
}  // namespace
#else
// The C library's own entry points. The replacements below must go through these, as calling
// malloc from malloc would recurse.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

// Being defined in the program, this also receives the allocations GLib makes. The blocks still
// come from the C library's heap, so free needs no replacement.
extern "C" void *malloc(size_t size) {
  count_one();
  return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
  count_one();
  return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
  count_one();
  return __libc_realloc(p, size);
}

namespace {
const bool hooks_installed = true;
}  // namespace
#endif

namespace {

// Runs fn a few times to warm up, then counts the allocations of many more calls.
template <class F> long allocations_per_1000_calls(F &&fn) {
  // The warm-up absorbs one-time allocations such as lazy type registration and first-use setup.
  for (int i = 0; i < 10; i++) fn();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 1000; i++) fn();
  // Lowered before returning, so that the test framework's own allocations stay out of the count.
  counting = false;
  return allocations;
}

constexpr size_t BIG = 1 << 20;

// Shared by the tests and kept for the life of the process. The memory input stream gets no
// destroy function for it, so the vector remains the owner.
std::vector<uint8_t> &payload() {
  static std::vector<uint8_t> bytes(BIG, 'x');
  return bytes;
}

TEST(Allocations, TheCounterSeesAllocations) {
  ASSERT_TRUE(hooks_installed);
  // At least 1000 rather than exactly, as the claim is only that each g_malloc is seen.
  EXPECT_GE(allocations_per_1000_calls([] { g_free(g_malloc(16)); }), 1000);
}

TEST(Allocations, NoneInSynchronousReads) {
  Ref<GCancellable> cancellable(g_cancellable_new());
  Ref<GInputStream> memory(g_memory_input_stream_new_from_data(payload().data(), BIG, nullptr));
  Ref<GInputStream> filter(
      G_INPUT_STREAM(g_object_new(G_TYPE_FILTER_INPUT_STREAM, "base-stream", memory.get(), nullptr)));
  Ref<GInputStream> buffered(g_buffered_input_stream_new(filter));
  Ref<GInputStream> data(G_INPUT_STREAM(g_data_input_stream_new(buffered)));
  char buffer[256];
  // Goes back to the start once more than 524,288 of the 1,048,576 bytes are used, so the reads
  // keep finding data instead of measuring the end of the stream. Only the base moves; bytes
  // buffered above it stay, which is harmless because the contents are not checked.
  auto rewind = [&] {
    if (g_seekable_tell(G_SEEKABLE(memory.get())) > static_cast<goffset>(BIG / 2)) {
      g_seekable_seek(G_SEEKABLE(memory.get()), 0, G_SEEK_SET, nullptr, nullptr);
    }
  };

  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_input_stream_read(memory, buffer, sizeof buffer, nullptr, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              // Repeats the read with a cancellable, since checking for cancellation is a path of
              // its own.
              g_input_stream_read(memory, buffer, sizeof buffer, cancellable, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_input_stream_read(filter, buffer, sizeof buffer, cancellable, nullptr);
              g_input_stream_skip(filter, 10, nullptr, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_input_stream_read(buffered, buffer, 10, nullptr, nullptr);
              g_input_stream_read(buffered, buffer, sizeof buffer, cancellable, nullptr);
              g_buffered_input_stream_read_byte(G_BUFFERED_INPUT_STREAM(buffered.get()), nullptr, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_data_input_stream_read_uint32(G_DATA_INPUT_STREAM(data.get()), nullptr, nullptr);
            }),
            0);
}

TEST(Allocations, NoneInSynchronousWrites) {
  Ref<GCancellable> cancellable(g_cancellable_new());
  Ref<GOutputStream> memory(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Ref<GOutputStream> filter(
      G_OUTPUT_STREAM(g_object_new(G_TYPE_FILTER_OUTPUT_STREAM, "base-stream", memory.get(), nullptr)));
  Ref<GOutputStream> buffered(g_buffered_output_stream_new(filter));
  Ref<GOutputStream> data(G_OUTPUT_STREAM(g_data_output_stream_new(buffered)));
  // Grown once; afterwards writes land in the same block.
  ASSERT_TRUE(g_output_stream_write_all(memory, payload().data(), BIG, nullptr, nullptr, nullptr));
  // The write above leaves the position at the end of the block, so the first call seeks to 0.
  // From then on writes stay inside the block and g_realloc is not needed.
  auto rewind = [&] {
    if (g_seekable_tell(G_SEEKABLE(memory.get())) > static_cast<goffset>(BIG / 2))
      g_seekable_seek(G_SEEKABLE(memory.get()), 0, G_SEEK_SET, nullptr, nullptr);
  };

  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_output_stream_write(memory, payload().data(), 256, cancellable, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_output_stream_write_all(filter, payload().data(), 256, nullptr, cancellable, nullptr);
              g_output_stream_flush(filter, nullptr, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              // The 1010 calls pass 303,000 bytes, so the measurement covers the buffer being
              // written out as well as being filled.
              g_output_stream_write_all(buffered, payload().data(), 300, nullptr, nullptr, nullptr);
            }),
            0);
  EXPECT_EQ(allocations_per_1000_calls([&] {
              rewind();
              g_data_output_stream_put_uint64(G_DATA_OUTPUT_STREAM(data.get()), 42, cancellable, nullptr);
            }),
            0);
}

}  // namespace
