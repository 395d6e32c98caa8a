// sorvane's metadata editors on a 100 MB file: an edit that fits the padding (simple iterator and chain) in
// microseconds and in bytes written, and a rewrite through the temporary file against `cp` of the same file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flac_writer.h"
#include "sorvane.h"
#include "suite_bench.h"

namespace {

namespace tf = testsupport::flac;
using clock_type = std::chrono::steady_clock;

constexpr size_t kFileBytes = 100u << 20;

// Bytes this process has handed to write() so far.
uint64_t bytes_written() {
  FILE *f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return 0;
  char line[128];
  unsigned long long v = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "wchar: %llu", &v) == 1) break;
  std::fclose(f);
  return v;
}

double since(clock_type::time_point start) { return std::chrono::duration<double>(clock_type::now() - start).count(); }

// A real header (STREAMINFO, a comment, 8 KiB of padding) in front of 100 MB that stands for the audio.
void make_file(const std::string &path) {
  tf::params p;
  p.metadata = {tf::vorbis_comment("bench", {"TITLE=one"}), tf::padding(8192)};
  const tf::stream s = tf::write(p, tf::test_signal(2, 4096, 16, 1));
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
  std::vector<uint8_t> chunk(1 << 20);
  uint32_t x = 5;
  for (auto &b : chunk) x = x * 1664525u + 1013904223u, b = static_cast<uint8_t>(x >> 24);
  for (size_t done = s.bytes.size(); done < kFileBytes; done += chunk.size())
    std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
}

// The comment block's text toggles between two lengths, so that every edit changes the padding's size.
void toggle_title(FLAC__StreamMetadata *comment, unsigned round) {
  const char *text = round % 2 ? "TITLE=a somewhat longer title" : "TITLE=one";
  FLAC__StreamMetadata_VorbisComment_Entry e{static_cast<FLAC__uint32>(strlen(text)),
                                             reinterpret_cast<FLAC__byte *>(const_cast<char *>(text))};
  FLAC__metadata_object_vorbiscomment_replace_comment(comment, e, true, true);
}

// Runs an edit many times and reports its time and the bytes it wrote.
template <class Edit> void measure_edit(const char *name, Edit &&edit) {
  constexpr unsigned kEdits = 200;
  double seconds = 0;
  uint64_t written = 0;
  for (unsigned round = 0; round < kEdits; ++round) {
    const uint64_t before = bytes_written();
    const auto start = clock_type::now();
    if (!edit(round)) std::fprintf(stderr, "%s failed\n", name);
    seconds += since(start);
    written += bytes_written() - before;
  }
  char label[128];
  std::snprintf(label, sizeof label, "sorvane %s, 100 MB file", name);
  suite_bench::report(label, seconds / kEdits * 1e6, "us");
  std::snprintf(label, sizeof label, "sorvane %s: bytes written", name);
  suite_bench::report(label, static_cast<double>(written) / kEdits, "bytes");
}

void in_place(const std::string &path) {
  measure_edit("simple iterator edit in place", [&](unsigned round) {
    FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
    FLAC__metadata_simple_iterator_init(it, path.c_str(), false, false);
    FLAC__metadata_simple_iterator_next(it);
    FLAC__StreamMetadata *comment = FLAC__metadata_simple_iterator_get_block(it);
    toggle_title(comment, round);
    const bool ok = FLAC__metadata_simple_iterator_set_block(it, comment, true);
    FLAC__metadata_object_delete(comment);
    FLAC__metadata_simple_iterator_delete(it);
    return ok;
  });
  measure_edit("chain edit in place", [&](unsigned round) {
    FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
    FLAC__metadata_chain_read(chain, path.c_str());
    FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(it, chain);
    FLAC__metadata_iterator_next(it);
    toggle_title(FLAC__metadata_iterator_get_block(it), round);
    const bool ok = !FLAC__metadata_chain_check_if_tempfile_needed(chain, true) &&
                    FLAC__metadata_chain_write(chain, true, false);
    FLAC__metadata_iterator_delete(it);
    FLAC__metadata_chain_delete(chain);
    return ok;
  });
}

// The best time of a shell command over some rounds; `made` is removed after each.
double best_seconds_of(const std::string &command, const std::string &made, unsigned rounds) {
  double best = 1e300;
  for (unsigned round = 0; round < rounds; ++round) {
    const auto start = clock_type::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "%s failed\n", command.c_str());
    best = std::min(best, since(start));
    unlink(made.c_str());
  }
  return best;
}

// A block that outgrows the padding makes the chain write a new file; cp copies the same file.
void rewrite(const std::string &path) {
  constexpr unsigned kRounds = 4;
  double best = 1e300;
  for (unsigned round = 0; round < kRounds; ++round) {
    FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
    FLAC__metadata_chain_read(chain, path.c_str());
    FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(it, chain);
    FLAC__metadata_iterator_next(it);
    if (round % 2 == 0) {
      FLAC__StreamMetadata *app = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
      std::vector<FLAC__byte> data(20000, 0x42);
      FLAC__metadata_object_application_set_data(app, data.data(), static_cast<unsigned>(data.size()), true);
      FLAC__metadata_iterator_insert_block_after(it, app);
    } else {
      FLAC__metadata_iterator_next(it);
      FLAC__metadata_iterator_delete_block(it, false);
    }
    const auto start = clock_type::now();
    if (!FLAC__metadata_chain_write(chain, false, false)) std::fprintf(stderr, "rewrite failed\n");
    const double t = since(start);
    if (t < best) best = t;
    FLAC__metadata_iterator_delete(it);
    FLAC__metadata_chain_delete(chain);
  }
  const double mb = static_cast<double>(kFileBytes) / 1e6;
  suite_bench::report("sorvane chain rewrite of a 100 MB file", mb / best, "MB/s");

  // The rewrite syncs its new file before putting it in place; cp followed by sync of the copy is the
  // comparison with the same durability.
  const std::string copy = path + ".cp";
  const std::string cp = "cp '" + path + "' '" + copy + "'";
  const double cp_best = best_seconds_of(cp, copy, kRounds);
  const double synced_best = best_seconds_of(cp + " && sync '" + copy + "'", copy, kRounds);
  suite_bench::report("cp of the same 100 MB file", mb / cp_best, "MB/s");
  suite_bench::report("sorvane chain rewrite against cp", 100.0 * cp_best / best, "%");
  suite_bench::report("cp and sync of the same 100 MB file", mb / synced_best, "MB/s");
  suite_bench::report("sorvane chain rewrite against cp and sync", 100.0 * synced_best / best, "%");
}

}  // namespace

int main() {
  const char *tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp ? tmp : "/tmp") + "/sorvane_metadata_bench_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/big.flac";
  make_file(path);
  in_place(path);
  rewrite(path);
  unlink(path.c_str());
  rmdir(dir.c_str());
  return 0;
}
