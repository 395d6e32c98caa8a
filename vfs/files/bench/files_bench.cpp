// streamio's files against the system underneath, measured in the same run: copying a cached 256 MiB file
// of random bytes to a new path against cp, a move across file systems, enumerating /usr/share against a plain
// readdir walk with a stat of every entry, reading a cached file asynchronously in a main loop against plain
// synchronous reads, one information query, and building and matching an attribute matcher.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "streamio.h"
#include "suite_bench.h"

namespace {

using suite_bench::keep;
using suite_bench::report;

constexpr size_t FILE_SIZE = 256u << 20;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The best of several timed runs of fn.
template <class F> double best_of(int runs, F &&fn) {
  double best = 1e300;
  for (int i = 0; i < runs; i++) {
    double start = now();
    fn();
    best = std::min(best, now() - start);
  }
  return best;
}

// The best time of each piece of work over several rounds, each round running every piece once, so that a
// change in the machine's load or in the kernel's writeback falls on all of them alike.
std::vector<double> best_in_turns(int rounds, const std::vector<std::function<void()>> &work) {
  std::vector<double> best(work.size(), 1e300);
  for (int r = 0; r < rounds; r++)
    for (size_t i = 0; i < work.size(); i++) {
      double start = now();
      work[i]();
      best[i] = std::min(best[i], now() - start);
    }
  return best;
}

std::string make_file(const std::string &dir) {
  std::string path = dir + "/source";
  FILE *f = fopen(path.c_str(), "wb");
  std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
  uint64_t state = 0x9e3779b97f4a7c15u;
  for (size_t written = 0; written < FILE_SIZE; written += block.size() * sizeof(uint64_t)) {
    // xorshift64: random bytes, so that no layer below can make the copy cheap by compressing or sharing them.
    for (uint64_t &word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    fwrite(block.data(), sizeof(uint64_t), block.size(), f);
  }
  fclose(f);
  // Read once so the page cache holds it.
  std::string warm = "cat '" + path + "' > /dev/null";
  if (system(warm.c_str()) != 0) abort();
  return path;
}

// What a watched copy was told: the number of reports and the last one.
struct Progress {
  long reports;
  goffset current, total;
};

void bench_copy(const std::string &dir, const std::string &source) {
  std::string target = dir + "/copy";
  GFile *from = g_file_new_for_path(source.c_str());
  GFile *to = g_file_new_for_path(target.c_str());
  double mb = FILE_SIZE / 1e6;
  long reports = 0;
  auto note = [](goffset current, goffset total, gpointer data) {
    auto *p = static_cast<Progress *>(data);
    p->reports++;
    p->current = current;
    p->total = total;
  };
  // A progress callback makes the copy report between pieces; the last report gives the whole size.
  auto copy = [&](GFileCopyFlags flags, bool watched) {
    Progress progress{};
    if (!g_file_copy(from, to, flags, nullptr, watched ? +note : nullptr, &progress, nullptr)) abort();
    if (!watched) return;
    if (progress.current != goffset(FILE_SIZE) || progress.total != goffset(FILE_SIZE)) abort();
    reports = progress.reports;
  };
  std::string cp = "cp '" + source + "' '" + target + "'";
  auto run_cp = [&] {
    if (system(cp.c_str()) != 0) abort();
  };
  // Each copy goes to a new path, as a program saving a copy does; OVERWRITE is what such programs pass.
  auto fresh = [&](std::function<void()> work) {
    return [&target, work] {
      unlink(target.c_str());
      work();
    };
  };
  std::vector<double> to_new = best_in_turns(
      4, {fresh([&] { copy(G_FILE_COPY_NONE, false); }), fresh([&] { copy(G_FILE_COPY_OVERWRITE, false); }),
          fresh([&] { copy(G_FILE_COPY_OVERWRITE, true); }), fresh(run_cp)});
  // Onto an existing target, which the copy replaces through a temporary file and cp overwrites in place.
  std::vector<double> onto = best_in_turns(
      4, {[&] { copy(G_FILE_COPY_OVERWRITE, false); }, [&] { copy(G_FILE_COPY_OVERWRITE, true); }, run_cp});
  double t_copy = to_new[0], t_overwrite = to_new[1], t_watched = to_new[2], t_cp = to_new[3];
  report("g_file_copy of a cached 256 MiB file of random bytes", mb / t_copy, "MB/s");
  report("g_file_copy of it with OVERWRITE", mb / t_overwrite, "MB/s");
  report("g_file_copy of it with OVERWRITE and progress", mb / t_watched, "MB/s");
  report("progress reports of that copy", double(reports), "calls");
  report("cp of the same file", mb / t_cp, "MB/s");
  report("g_file_copy / cp", t_cp / t_copy, "ratio");
  report("g_file_copy with OVERWRITE / cp", t_cp / t_overwrite, "ratio");
  report("g_file_copy with OVERWRITE and progress / cp", t_cp / t_watched, "ratio");
  report("g_file_copy with OVERWRITE onto an existing target / cp onto it", onto[2] / onto[0], "ratio");
  report("g_file_copy with OVERWRITE and progress onto an existing target / cp onto it", onto[2] / onto[1], "ratio");

  // A move between file systems copies and deletes.
  struct stat shm, tmp;
  if (stat("/dev/shm", &shm) == 0 && stat(dir.c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev) {
    std::string away = "/dev/shm/streamio-bench-" + std::to_string(getpid());
    GFile *shm_file = g_file_new_for_path(away.c_str());
    double t_move = best_of(3, [&] {
      if (!g_file_move(to, shm_file, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr) ||
          !g_file_move(shm_file, to, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr))
        abort();
    });
    report("g_file_move of 256 MiB to /dev/shm and back", 2 * mb / t_move, "MB/s");
    g_object_unref(shm_file);
  }
  unlink(target.c_str());
  g_object_unref(from);
  g_object_unref(to);
}

// Entries under path, counted as enumerate counts them, each stat'ed as enumerate's size attribute asks.
long plain_walk(const std::string &path) {
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr) return 0;
  long count = 0;
  while (const dirent *entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    count++;
    const std::string child = path + "/" + entry->d_name;
    struct stat st;
    if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) count += plain_walk(child);
  }
  closedir(dir);
  return count;
}

long enumerate(GFile *dir, const char *attributes) {
  GFileEnumerator *children = g_file_enumerate_children(dir, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr,
                                                        nullptr);
  if (children == nullptr) return 0;
  long count = 0;
  while (GFileInfo *info = g_file_enumerator_next_file(children, nullptr, nullptr)) {
    count++;
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
      GFile *child = g_file_get_child(dir, g_file_info_get_name(info));
      count += enumerate(child, attributes);
      g_object_unref(child);
    }
    g_object_unref(info);
  }
  g_object_unref(children);
  return count;
}

void bench_enumeration() {
  GFile *share = g_file_new_for_path("/usr/share");
  const struct {
    const char *attributes;
    const char *name;
  } cases[] = {{"standard::name,standard::type,standard::size", "enumerate /usr/share (name, type, size)"},
               {"standard::name,standard::type", "enumerate /usr/share (name, type)"},
               {"standard::*", "enumerate /usr/share (standard::*)"}};
  double ours = 0;
  for (const auto &c : cases) {
    long count = 0;
    double t = best_of(3, [&] { count = enumerate(share, c.attributes); });
    report(c.name, count / t, "entries/s");
    if (ours == 0) ours = count / t;
  }
  g_object_unref(share);
  // The same walk with the system's own calls: readdir and a stat of every entry, no symbolic link followed.
  long count = 0;
  double t = best_of(3, [&] { count = plain_walk("/usr/share"); });
  report("readdir walk of /usr/share with lstat", count / t, "entries/s");
  report("enumeration (name, type, size) / readdir walk", ours / (count / t), "ratio");
}

struct AsyncRead {
  GMainLoop *loop;
  GInputStream *stream;
  std::vector<char> buffer;
  size_t total;
};

void read_more(GObject *source, GAsyncResult *result, gpointer data);

void start_read(AsyncRead *state) {
  g_input_stream_read_async(state->stream, state->buffer.data(), state->buffer.size(), 0, nullptr, read_more, state);
}

void read_more(GObject *source, GAsyncResult *result, gpointer data) {
  auto *state = static_cast<AsyncRead *>(data);
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (n <= 0) {
    g_main_loop_quit(state->loop);
    return;
  }
  state->total += static_cast<size_t>(n);
  start_read(state);
}

void opened(GObject *source, GAsyncResult *result, gpointer data) {
  auto *state = static_cast<AsyncRead *>(data);
  state->stream = G_INPUT_STREAM(g_file_read_finish(G_FILE(source), result, nullptr));
  if (state->stream == nullptr) abort();
  start_read(state);
}

void bench_async_reads(const std::string &source) {
  GFile *file = g_file_new_for_path(source.c_str());
  double mb = FILE_SIZE / 1e6;
  for (size_t piece : {size_t(1) << 20, size_t(64) << 10}) {
    double t_async = best_of(3, [&] {
      AsyncRead state{g_main_loop_new(nullptr, FALSE), nullptr, std::vector<char>(piece), 0};
      g_file_read_async(file, 0, nullptr, opened, &state);
      g_main_loop_run(state.loop);
      if (state.total != FILE_SIZE) abort();
      g_object_unref(state.stream);
      g_main_loop_unref(state.loop);
    });
    double t_sync = best_of(3, [&] {
      GInputStream *in = G_INPUT_STREAM(g_file_read(file, nullptr, nullptr));
      std::vector<char> buffer(piece);
      size_t total = 0;
      gssize n;
      while ((n = g_input_stream_read(in, buffer.data(), buffer.size(), nullptr, nullptr)) > 0)
        total += static_cast<size_t>(n);
      keep(total);
      g_object_unref(in);
    });
    std::string size = piece == (size_t(1) << 20) ? "1 MiB" : "64 KiB";
    report(("async reads of a cached file in " + size + " pieces").c_str(), mb / t_async, "MB/s");
    report(("sync reads in " + size + " pieces").c_str(), mb / t_sync, "MB/s");
    report(("async / sync reads, " + size + " pieces").c_str(), t_sync / t_async, "ratio");
  }
  g_object_unref(file);
}

void bench_queries(const std::string &source) {
  GFile *file = g_file_new_for_path(source.c_str());
  double t_query = suite_bench::seconds_per_call([&] {
    GFileInfo *info = g_file_query_info(file, "standard::*", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    keep(info);
    g_object_unref(info);
  });
  report("query_info standard::*", t_query * 1e6, "us");
  double t_matcher = suite_bench::seconds_per_call([&] {
    GFileAttributeMatcher *m = g_file_attribute_matcher_new("standard::name,standard::type,time::*");
    bool a = g_file_attribute_matcher_matches(m, "standard::type");
    bool b = g_file_attribute_matcher_matches(m, "unix::mode");
    keep(a);
    keep(b);
    g_file_attribute_matcher_unref(m);
  });
  report("attribute matcher built and matched twice", t_matcher * 1e9, "ns");
  g_object_unref(file);
}

}  // namespace

int main() {
  // Under the build folder when run from the checkout (as scripts/bench does): /tmp may be a memory file
  // system, which would measure no disk's file system at all.
  struct stat build;
  std::string tmpl = (stat("build", &build) == 0 && S_ISDIR(build.st_mode) ? "build" : "/tmp") +
                     std::string("/streamio-bench-XXXXXX");
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  std::string dir = tmpl;
  std::string source = make_file(dir);
  bench_copy(dir, source);
  bench_enumeration();
  bench_async_reads(source);
  bench_queries(source);
  unlink(source.c_str());
  rmdir(dir.c_str());
  return 0;
}
