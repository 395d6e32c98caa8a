// Reading a 12 MB PO file of 100,000 entries (comments, references, flags, plurals, contexts) with
// po_file_read_v3, in UTF-8 and ISO-8859-1, with the memory it takes; writing it back at 79 columns; format
// checks of C message pairs; exact and fuzzy lookups; one entry of 100,000 references read and round-tripped;
// memcpy of the same bytes for scale.
#include <stddef.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "catalogaccess.h"
#include "lingo.h"
#define SUITE_BENCH_COUNT_HEAP
#include "suite_bench.h"

namespace {

// Both callbacks drop what they are told, so no time measured here goes into printing diagnostics.
void quiet(int, po_message_t, const char *, size_t, size_t, int, const char *) {}
void quiet2(int, po_message_t, const char *, size_t, size_t, int, const char *, po_message_t, const char *, size_t,
            size_t, int, const char *) {}
const struct po_xerror_handler kQuiet = {quiet, quiet2};
void logger(const char *, ...) {}

// About 120 bytes an entry, as in real catalogs: every entry has a source reference; some have translator
// and extracted comments, flags (c-format, fuzzy), a context, plural forms or a translation on several lines.
std::string make_catalog(bool latin1) {
  // The header entry has an empty msgid. Its charset must name the encoding of the accented bytes
  // below, and its nplurals=2 must match the two msgstr forms of the plural entries.
  std::string s = std::string(
                      "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: bench 1\\n\"\n\"Content-Type: text/plain; "
                      "charset=") +
                  (latin1 ? "ISO-8859-1" : "UTF-8") + "\\n\"\n\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n";
  // The same words in either encoding: 11 bytes in ISO-8859-1 and 15 in UTF-8, where each of the
  // four accented letters takes two.
  const char *accented = latin1 ? "\xe9t\xe9 \xe0 for\xeat" : "\xc3\xa9t\xc3\xa9 \xc3\xa0 for\xc3\xaat";
  for (int i = 0; i < 100000; ++i) {
    // The number goes into every msgid, which keeps the entries distinct; a repeated msgid in the
    // same context would be a duplicate definition.
    std::string n = std::to_string(i);
    if (i % 4 == 0) s += "# note " + n + "\n";
    if (i % 4 == 1) s += "#. tip " + n + "\n";
    s += "#: src/mod" + std::to_string(i % 97) + ".c:" + std::to_string(i % 5000) + "\n";
    // Multiples of 30 also divide by 3 and by 10, so they have to be tested first. Entry 30 gets
    // both flags, entry 3 only c-format and entry 10 only fuzzy.
    if (i % 30 == 0) s += "#, fuzzy, c-format\n";
    else if (i % 3 == 0) s += "#, c-format\n";
    else if (i % 10 == 0) s += "#, fuzzy\n";
    if (i % 7 == 0) s += "msgctxt \"menu " + n + "\"\n";
    if (i % 5 == 0) {
      s += "msgid \"%d file in " + n + "\"\nmsgid_plural \"%d files in " + n + "\"\nmsgstr[0] \"%d fichier " +
           accented + " " + n + "\"\nmsgstr[1] \"%d fichiers " + accented + " " + n + "\"\n\n";
    } else if (i % 5 == 1) {
      s += "msgid \"Open file " + n + "\"\nmsgstr \"\"\n\"Ouvrir fichier " + n + "\\n\"\n\"" + accented + "\"\n\n";
    } else {
      s += "msgid \"Open file " + n + "\"\nmsgstr \"Ouvrir fichier " + accented + " " + n + "\"\n\n";
    }
  }
  return s;
}

// CPU time of the whole process, all its threads together. Only the difference between two calls
// is of use.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The file exists, closed and complete, from construction until the object goes out of scope, so
// the object must outlive each read or write of its path. The process id and the tag keep parallel
// runs and files of one run apart. Empty contents just reserve a path to write to.
struct temp_file {
  std::string path;
  explicit temp_file(const std::string &contents, const char *tag) {
    path = "/tmp/catalogaccess_po_bench_" + std::string(tag) + "_" + std::to_string(getpid()) + ".po";
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
  }
  ~temp_file() { unlink(path.c_str()); }
};

void bench_read(const char *name, const std::string &text, const char *tag) {
  temp_file f(text, tag);
  // Each read timed alone (freeing the catalog is not reading it): the best and the median of the rounds, and
  // the best by the process's CPU time, which on a loaded machine leaves out the time others held the CPU.
  std::vector<double> rounds, cpu_rounds;
  for (int r = 0; r < 9; ++r) {
    auto start = std::chrono::steady_clock::now();
    // The CPU clock is started after the wall clock and read before it, so the CPU interval lies
    // inside the wall interval.
    double cpu_start = cpu_seconds();
    po_file_t file = po_file_read_v3(f.path.c_str(), &kQuiet);
    cpu_rounds.push_back(cpu_seconds() - cpu_start);
    rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    po_file_free(file);
  }
  std::sort(rounds.begin(), rounds.end());
  std::sort(cpu_rounds.begin(), cpu_rounds.end());
  double bytes = static_cast<double>(text.size());
  std::string label = std::string("catalogaccess po_file_read_v3, ") + name + ", best of 9";
  // The times are sorted upwards, so the front is the fastest round. 12,000,000 bytes in 0.1 s
  // come out as 120 MB/s.
  suite_bench::report(label.c_str(), bytes / rounds.front() / 1e6, "MB/s");
  label = std::string("catalogaccess po_file_read_v3, ") + name + ", median of 9";
  // Index 4 is the middle of nine sorted rounds, with four on either side.
  suite_bench::report(label.c_str(), bytes / rounds[4] / 1e6, "MB/s");
  label = std::string("catalogaccess po_file_read_v3, ") + name + ", best of 9 by CPU time";
  suite_bench::report(label.c_str(), bytes / cpu_rounds.front() / 1e6, "MB/s");

  // Declared outside the lambda so that the catalog is still alive when the heap use is taken,
  // which is what the kept figure counts. The write below uses the same catalog, and it is freed
  // at the end.
  po_file_t file = nullptr;
  const suite_bench::heap_use heap = suite_bench::heap_of([&] { file = po_file_read_v3(f.path.c_str(), &kQuiet); });
  label = std::string("catalogaccess peak heap of the read / file size, ") + name;
  suite_bench::report(label.c_str(), static_cast<double>(heap.peak) / static_cast<double>(text.size()), "x");
  label = std::string("catalogaccess catalog kept / file size, ") + name;
  suite_bench::report(label.c_str(), static_cast<double>(heap.kept) / static_cast<double>(text.size()), "x");
  // The write is measured once, for the UTF-8 catalog. Making a std::string of the tag compares
  // its characters and not the pointers.
  if (std::string(tag) == "utf8") {
    temp_file out("", "out");
    // The rate is based on the size of the file that was read, not on the bytes written.
    suite_bench::report_throughput("catalogaccess po_file_write_v2, 79 columns", static_cast<double>(text.size()),
                                   [&] { po_file_write_v2(file, out.path.c_str(), &kQuiet); });
  }
  po_file_free(file);
}

// One entry whose one reference line names 100,000 places: reading it, and a round trip (read, write, read the
// written file, write), where the references come back on many lines.
void bench_references() {
  constexpr int kCount = 100000;
  std::string text = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n#:";
  // No line break is added between the places, so all of them stay on the single "#:" line that
  // the header text ends with.
  for (int i = 0; i < kCount; ++i) text += " f.c:" + std::to_string(i);
  text += "\nmsgid \"x\"\nmsgstr \"y\"\n";
  temp_file f(text, "refs");
  temp_file out("", "refs_out"), again("", "refs_again");
  const char *label = "catalogaccess po_file_read_v3, one entry of 100,000 references";
  // Unlike in bench_read, freeing the catalog is part of this time.
  double s = suite_bench::seconds_per_call([&] { po_file_free(po_file_read_v3(f.path.c_str(), &kQuiet)); }, 0.3, 3);
  suite_bench::report(label, s * 1e3, "ms");
  s = suite_bench::seconds_per_call(
      [&] {
        po_file_t file = po_file_read_v3(f.path.c_str(), &kQuiet);
        po_file_write_v2(file, out.path.c_str(), &kQuiet);
        po_file_free(file);
        // The second read takes the file just written, so it meets the references as the writer
        // laid them out. The second write has its own path and leaves that input alone.
        file = po_file_read_v3(out.path.c_str(), &kQuiet);
        po_file_write_v2(file, again.path.c_str(), &kQuiet);
        po_file_free(file);
      },
      0.3, 3);
  suite_bench::report("catalogaccess read, write, read, write of one entry of 100,000 references", s * 1e3, "ms");
}

}  // namespace

int main() {
  std::string utf8 = make_catalog(false);
  std::string latin1 = make_catalog(true);
  std::vector<char> copy(utf8.size());
  suite_bench::report_throughput("memcpy of the same bytes", static_cast<double>(utf8.size()), [&] {
    memcpy(copy.data(), utf8.data(), utf8.size());
    // Using a byte of the copy keeps the compiler from dropping the memcpy as unused work.
    suite_bench::keep(copy[0]);
  });
  suite_bench::report("catalog file size, UTF-8", static_cast<double>(utf8.size()) / 1e6, "MB");
  bench_read("UTF-8, 100,000 entries", utf8, "utf8");
  bench_read("ISO-8859-1, 100,000 entries", latin1, "latin1");
  bench_references();

  // The braces set every slot to zero, and only the slot of the language under test is then set to
  // yes. The Python pairs below do the same with slot 3.
  enum is_format formats[NFORMATS] = {};
  formats[0] = yes;
  const char msgid[] = "Cannot open %s: %d files, %5.2f%% done";
  const char msgstr[] = "Impossible d'ouvrir %s : %d fichiers, %5.2f%% fait";
  double s = suite_bench::seconds_per_call([&] {
    // sizeof counts the closing nul as part of the length, and gives the text's size only because
    // msgstr is an array; with a pointer it would be the pointer's size. The null second argument
    // means there is no plural.
    suite_bench::keep(check_msgid_msgstr_format(msgid, nullptr, msgstr, sizeof msgstr, formats, nullptr, 0, logger));
  });
  // Seconds per pair turned into millions of pairs a second: 0.0000002 s gives 5.
  suite_bench::report("check_msgid_msgstr_format, C pairs", 1.0 / s / 1e6, "M pairs/s");
  enum is_format python[NFORMATS] = {};
  python[3] = yes;
  const char py_msgid[] = "%(count)d files in %(dir)s, %(ratio).1f%% done";
  const char py_msgstr[] = "%(count)d fichiers dans %(dir)s, %(ratio).1f%% fait";
  s = suite_bench::seconds_per_call([&] {
    suite_bench::keep(
        check_msgid_msgstr_format(py_msgid, nullptr, py_msgstr, sizeof py_msgstr, python, nullptr, 0, logger));
  });
  suite_bench::report("check_msgid_msgstr_format, Python pairs", 1.0 / s / 1e6, "M pairs/s");

  message_list_ty *mlp = message_list_alloc(true);
  std::vector<std::string> ids;
  filepos_ty pos = {"bench.po", 1};
  for (int i = 0; i < 10000; ++i) {
    ids.push_back("The quick brown fox number " + std::to_string(i * 7919) + " jumps");
    // The list gets heap copies of its own, while ids keeps the keys for the lookups below. The
    // length 11 is the ten letters of "translated" and the nul.
    message_list_append(mlp,
                        message_alloc(nullptr, xstrdup(ids.back().c_str()), nullptr, xstrdup("translated"), 11, &pos));
  }
  // Kept outside the lambda so that each batch goes on where the last one stopped. Ten batches of
  // 1,000 pass over all 10,000 keys, and every lookup is a hit.
  size_t i = 0;
  s = suite_bench::seconds_per_call([&] {
    for (int k = 0; k < 1000; ++k) {
      suite_bench::keep(message_list_search(mlp, nullptr, ids[i].c_str()));
      if (++i == ids.size()) i = 0;
    }
  });
  // One call makes 1,000 lookups, so s / 1000 * 1e9 is s * 1e6: a batch of 0.0001 s means 100 ns a
  // lookup.
  suite_bench::report("message_list_search, hashed, 10,000 messages", s * 1e6, "ns");
  s = suite_bench::seconds_per_call(
      [&] { suite_bench::keep(message_list_search_fuzzy(mlp, nullptr, "The quick brown fox nmber 12345 jumps")); }, 0.5,
      3);
  suite_bench::report("message_list_search_fuzzy, 10,000 messages", s * 1e3, "ms");
  message_list_free(mlp, 0);
  return 0;
}
