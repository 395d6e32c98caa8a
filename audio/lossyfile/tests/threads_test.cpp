// Files decoded on several threads at once: each decoder is used by one thread, and what the library
// shares between them (its window and transform tables, made on first use) must be safe to reach from
// all. Every file is decoded by two threads, which must agree sample for sample. The ThreadSanitizer
// build of the tests (scripts/test --mode tsan) checks that nothing is shared without a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/memory_source.h"
#include "vorbis_writer.h"

namespace {

constexpr int kFiles = 4;

testsupport::vorbis_stream_params stream(int channels, int rate, int64_t frames, int short_block, int long_block) {
  testsupport::vorbis_stream_params p;
  p.channels = channels;
  p.rate = rate;
  p.frames = frames;
  p.short_block = short_block;
  p.long_block = long_block;
  p.pattern = testsupport::block_pattern::mixed;
  p.seed = static_cast<uint32_t>(frames);
  return p;
}

TEST(DecodeThreads, FilesDecodedOnManyThreadsAtOnceAgree) {
  // The writer is not for threads: the files are made first.
  const testsupport::vorbis_stream_params params[kFiles] = {
      stream(1, 22050, 30000, 256, 2048), stream(2, 44100, 40000, 128, 1024), stream(3, 48000, 20000, 512, 4096),
      stream(2, 32000, 25000, 64, 8192)};
  std::vector<uint8_t> files[kFiles];
  for (int i = 0; i < kFiles; i++) files[i] = testsupport::write_vorbis_file(params[i]);

  testfile::decoded results[2 * kFiles];
  std::atomic<int> waiting{2 * kFiles};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kFiles; t++) {
    threads.emplace_back([&, t] {
      testfile::memory_source src;
      src.bytes = files[t % kFiles];
      waiting--;
      while (waiting.load() > 0) std::this_thread::yield();
      ov_file vf;
      if (testfile::open_memory(&vf, &src, t < kFiles) != 0) return;
      results[t] = testfile::read_all(&vf);
      ov_clear(&vf);
    });
  }
  for (std::thread &t : threads) t.join();
  for (int i = 0; i < kFiles; i++) {
    EXPECT_EQ(results[i].result, 0) << i;
    EXPECT_EQ(results[i].samples.size(), static_cast<size_t>(params[i].frames * params[i].channels)) << i;
    EXPECT_EQ(results[i].samples, results[i + kFiles].samples) << i;
  }
}

}  // namespace
