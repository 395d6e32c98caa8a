// Memory-backed callbacks and whole-file decoding for the lossyfile tests.
#include "support/memory_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testfile {
namespace {

// Serves a byte vector to the decoder through stdio-style callbacks, decodes whole files in two
// kinds of loop, and locates and reseals Ogg pages. The callbacks share one memory_source: reads
// and seeks move its position, while its counters record what the decoder did. That source is
// passed by pointer, so it must outlive the ov_file opened over it. A span from page_spans tells
// reseal_page which bytes to checksum again after an edit.
size_t mem_read(void *ptr, size_t size, size_t nmemb, void *source) {
  auto *src = static_cast<memory_source *>(source);
  ++src->reads;
  if (src->fail_reads) {
    errno = EIO;
    return 0;
  }
  const int64_t left = static_cast<int64_t>(src->bytes.size()) - src->pos;
  int64_t want = static_cast<int64_t>(size * nmemb);
  // Rounds the cap down to whole items: with size 4 and max_read 10, want becomes 8. A size of 0
  // makes want 0, so the division is not reached.
  if (src->max_read > 0 && want > src->max_read)
    want = src->max_read / static_cast<int64_t>(size) * static_cast<int64_t>(size);
  // A seek may leave pos past the end, making left negative; that reads as 0 bytes.
  const int64_t n = left < want ? (left < 0 ? 0 : left) : want;
  if (n > 0) std::memcpy(ptr, src->bytes.data() + src->pos, static_cast<size_t>(n));
  src->pos += n;
  src->bytes_read += n;
  return size ? static_cast<size_t>(n) / size : 0;
}

int mem_seek(void *source, int64_t offset, int whence) {
  auto *src = static_cast<memory_source *>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? src->pos : static_cast<int64_t>(src->bytes.size());
  if (base + offset < 0) return -1;
  src->pos = base + offset;
  return 0;
}

int mem_close(void *source) {
  ++static_cast<memory_source *>(source)->closes;
  return 0;
}

int64_t mem_tell(void *source) { return static_cast<memory_source *>(source)->pos; }

}  // namespace

ov_io_callbacks memory_callbacks(bool seekable) {
  if (seekable) return {mem_read, mem_seek, mem_close, mem_tell};
  return {mem_read, nullptr, mem_close, nullptr};
}

int open_memory(ov_file *vf, memory_source *src, bool seekable) {
  return ov_open_callbacks(src, vf, nullptr, 0, memory_callbacks(seekable));
}

decoded read_all(ov_file *vf, int chunk) {
  decoded d;
  std::vector<char> buf(static_cast<size_t>(chunk));
  for (int guard = 0; guard < 10000000; ++guard) {
    int link = -1;
    const int32_t n = ov_read(vf, buf.data(), chunk, 0, 2, 1, &link);
    // Tested before the exit below, so a gap is counted and decoding goes on.
    if (n == OV_GAP) {
      ++d.gaps;
      continue;
    }
    if (n <= 0) {
      d.result = n;
      break;
    }
    const auto *s = reinterpret_cast<const int16_t *>(buf.data());
    d.samples.insert(d.samples.end(), s, s + n / 2);
    // Only a change of link is recorded: calls on links 0, 0, 1, 0 give 0, 1, 0.
    if (d.links.empty() || d.links.back() != link) d.links.push_back(link);
  }
  return d;
}

loop_result usual_loop(ov_file *vf, size_t file_bytes, bool floats) {
  loop_result r;
  // For 2700 bytes this is 116, so the 117th negative answer stops the loop.
  const int64_t most_errors = static_cast<int64_t>(file_bytes / 27) + 16;
  char buf[4096];
  for (;;) {
    float **pcm = nullptr;
    const int32_t n = floats ? ov_read_float(vf, &pcm, 1024, nullptr) : ov_read(vf, buf, sizeof buf, 0, 2, 1, nullptr);
    if (n == 0) {
      r.ended = true;
      return r;
    }
    if (n > 0) {
      const vorbis_info *vi = ov_info(vf, -1);
      // ov_read_float counts samples per channel, ov_read counts bytes: 4096 bytes of stereo are
      // 1024 samples.
      r.samples += floats ? n : n / (2 * (vi != nullptr && vi->channels > 0 ? vi->channels : 1));
      continue;
    }
    if (r.errors++ == 0) r.first_error = n;
    if (r.errors > most_errors) return r;
  }
}

std::vector<page_span> page_spans(const std::vector<uint8_t> &bytes) {
  std::vector<page_span> spans;
  ogg_sync oy;
  ogg_sync_init(&oy);
  char *buf = ogg_sync_buffer(&oy, static_cast<int32_t>(bytes.size()));
  std::memcpy(buf, bytes.data(), bytes.size());
  ogg_sync_wrote(&oy, static_cast<int32_t>(bytes.size()));
  ogg_page og;
  int32_t n;
  size_t at = 0;
  while ((n = ogg_sync_pageseek(&oy, &og)) != 0) {
    if (n > 0) spans.push_back({at, size_t(og.header_len), size_t(og.body_len)});
    // A negative n is the number of bytes skipped to reach a page, so offsets stay true after
    // junk.
    at += static_cast<size_t>(n < 0 ? -n : n);
  }
  ogg_sync_clear(&oy);
  return spans;
}

void reseal_page(std::vector<uint8_t> &bytes, const page_span &span) {
  // The page points into bytes itself, so the new checksum lands in the caller's vector.
  ogg_page og{bytes.data() + span.offset, int32_t(span.header_len), bytes.data() + span.offset + span.header_len,
              int32_t(span.body_len)};
  ogg_page_checksum_set(&og);
}

}  // namespace testfile
