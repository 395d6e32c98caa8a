// The hash table's lookup at 100,000 keys, fuzzy comparison of two 40-byte strings, line breaking of
// UTF-8 prose, HTML output of ASCII text, and styled terminal output against a plain descriptor stream.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "suite_bench.h"
#include "toolbase.h"

namespace {

// A stream of the class model that only counts what it is given.
struct counting_ostream {
  // Must stay the first field: the stream calls read the operation table through an ostream_t that
  // points at this record.
  const void *vtable;
  size_t bytes;
};
// The data is never read, so the cost of a real destination stays out of the HTML figure.
void count_write(ostream_t s, const void *, size_t len) { reinterpret_cast<counting_ostream *>(s)->bytes += len; }
void count_flush(ostream_t) {}
void count_free(ostream_t) {}
const typeinfo_t counting_typeinfo = {"counting_ostream"};
// Runs from the class up to its root and ends in null. The table's length of 3 counts that null,
// and type tests index back from it: a type count of 3 looks at entry 3 - 3 = 0, this class
// itself.
const typeinfo_t *const counting_superclasses[3] = {&counting_typeinfo, &ostream_typeinfo, nullptr};
const ostream_implementation counting_vtable = {counting_superclasses, 3,           sizeof(counting_ostream),
                                                count_write,           count_flush, count_free};

}  // namespace

int main() {
  hash_table t;
  hash_init(&t, 100);
  std::vector<std::string> keys;
  // The largest product, 99,999 * 7,919 = 791,892,081, still fits a 32-bit int.
  for (int i = 0; i < 100000; i++) keys.push_back("msgid number " + std::to_string(i * 7919));
  for (const std::string &k : keys) hash_insert_entry(&t, k.data(), k.size(), nullptr);
  // Lookups in insertion order, then in a shuffled order, which finds no two neighbours in the cache.
  std::vector<size_t> in_turn(keys.size());
  for (size_t k = 0; k < in_turn.size(); k++) in_turn[k] = k;
  std::vector<size_t> shuffled = in_turn;
  // The fixed seed repeats the same shuffle on every run with the same standard library, so
  // results stay comparable.
  std::mt19937 rng(63);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const auto &[name, order] : {std::pair{"toolbase hash_find_entry, 100,000 keys", &in_turn},
                                    std::pair{"toolbase hash_find_entry, 100,000 keys in random order", &shuffled}}) {
    // Lives outside the timed lambda, so each call goes on where the last one stopped and the
    // 100,000 keys come round after 100 calls. Starting at 0 in each call would time the same
    // 1,000 recently used keys.
    size_t i = 0;
    double s = suite_bench::seconds_per_call([&] {
      for (int k = 0; k < 1000; k++) {
        const std::string &key = keys[(*order)[i]];
        void *value;
        suite_bench::keep(hash_find_entry(&t, key.data(), key.size(), &value));
        if (++i == order->size()) i = 0;
      }
    });
    // One call makes 1,000 lookups, so seconds / 1,000 * 1e9 is s * 1e6: 0.00005 s per call is 50
    // ns per lookup.
    suite_bench::report(name, s * 1e6, "ns");
  }
  // The same shuffled lookups with the keys laid out in lookup order, as a caller's key is at hand: what is
  // left is the table's own cost, without the misses on the benchmark's strings.
  std::string laid_out;
  // Offsets and lengths rather than pointers, because laid_out may move its bytes while it grows.
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t k : shuffled) {
    // The offset is taken before the key is appended: a first key of 17 bytes gives {0, 17}, and
    // the second starts at 17.
    spans.emplace_back(laid_out.size(), keys[k].size());
    laid_out += keys[k];
  }
  size_t next = 0;
  double s = suite_bench::seconds_per_call([&] {
    for (int k = 0; k < 1000; k++) {
      void *value;
      suite_bench::keep(hash_find_entry(&t, laid_out.data() + spans[next].first, spans[next].second, &value));
      if (++next == spans.size()) next = 0;
    }
  });
  suite_bench::report("toolbase hash_find_entry, 100,000 keys in random order, keys at hand", s * 1e6, "ns");
  hash_destroy(&t);

  const char *a = "msgid \"Cannot open the file %s for reading\"";
  const char *b = "msgid \"Could not open file '%s' for writing\"";
  double f = suite_bench::seconds_per_call([&] { suite_bench::keep(fstrcmp(a, b)); });
  suite_bench::report("toolbase fstrcmp, two 40-byte strings", f * 1e6, "us");

  std::vector<uint8_t> prose = suite_bench::licence_text(1 << 20);
  // The line breaker stores one break value per input byte, so this must be as long as the text.
  std::vector<char> breaks(prose.size());
  suite_bench::report_throughput(
      "toolbase mbs_width_linebreaks, UTF-8 prose, width 79", static_cast<double>(prose.size()), [&] {
        suite_bench::keep(mbs_width_linebreaks(reinterpret_cast<const char *>(prose.data()), prose.size(), 79, 0, 0,
                                               nullptr, "UTF-8", breaks.data()));
      });

  std::string ascii;
  // Works byte by byte, so a two-byte character becomes two question marks and the length stays
  // that of prose.
  for (uint8_t c : prose) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  counting_ostream sink{&counting_vtable, 0};
  // The HTML stream does not own its destination, so sink has to outlive it.
  html_ostream_t html = html_ostream_create(reinterpret_cast<ostream_t>(&sink));
  html_ostream__begin_span(reinterpret_cast<ostream_t>(html), "msgstr");
  suite_bench::report_throughput("toolbase html_ostream, ASCII text", static_cast<double>(ascii.size()), [&] {
    ostream_write_mem(reinterpret_cast<ostream_t>(html), ascii.data(), ascii.size());
  });
  ostream_free(reinterpret_cast<ostream_t>(html));

  // PO-like lines of 72 bytes, a class change every 16 bytes, written to /dev/null: plain through a
  // buffered descriptor stream, styled through the terminal streams of an xterm.
  const char *classes[] = {"keyword", "string", "format-directive", "msgid"};
  std::vector<std::string> pieces;
  for (size_t k = 0; pieces.size() < 4096; k += 16) {
    // The modulo keeps the start at most size - 17, so 16 bytes can be taken; the text must be
    // longer than 16 bytes.
    std::string piece = ascii.substr(k % (ascii.size() - 16), 16);
    for (char &c : piece)
      if (c == '\n') c = ' ';
    // Every fifth piece ends the line: 4 * 16 + 8 = 72 bytes and the newline. Newlines from the
    // prose were blanked above so that only these end lines.
    if (pieces.size() % 5 == 4) piece = piece.substr(0, 8) + "\n";
    pieces.push_back(piece);
  }
  // Counts the text alone; escape sequences are left out, so all the MB/s figures below share one
  // numerator.
  size_t text_bytes = 0;
  for (const auto &p : pieces) text_bytes += p.size();
  int null_fd = open("/dev/null", O_WRONLY);
  // Has to come before the terminal streams are created: with TERM unset or empty they would write
  // plain text and the styled figures would mean nothing.
  setenv("TERM", "xterm-256color", 1);
  ostream_t plain = reinterpret_cast<ostream_t>(fd_ostream_create(null_fd, "/dev/null", true));
  // Bytes per second over 1e6: 59,803 bytes in 59.803 microseconds would be 1,000 MB/s.
  double plain_mb = static_cast<double>(text_bytes) / suite_bench::seconds_per_call([&] {
                      for (const auto &p : pieces) ostream_write_mem(plain, p.data(), p.size());
                    }) /
                    1e6;
  ostream_free(plain);
  suite_bench::report("toolbase fd_ostream, buffered, PO-like text", plain_mb, "MB/s");

  term_ostream_t term = term_ostream_create(null_fd, "/dev/null");
  double term_mb = static_cast<double>(text_bytes) / suite_bench::seconds_per_call([&] {
                     for (size_t k = 0; k < pieces.size(); k++) {
                       // Colours 0 to 7 stay within the 8 the terminal stream assumes. With bold
                       // on every third piece, the combinations repeat after 24 pieces.
                       term_ostream_set_color(term, static_cast<int>(k % 8));
                       term_ostream_set_weight(term, k % 3 == 0 ? WEIGHT_BOLD : WEIGHT_DEFAULT);
                       ostream_write_mem(reinterpret_cast<ostream_t>(term), pieces[k].data(), pieces[k].size());
                     }
                   }) /
                   1e6;
  ostream_free(reinterpret_cast<ostream_t>(term));
  suite_bench::report("toolbase term_ostream, attributes every 16 bytes", term_mb, "MB/s");
  // The share of the plain stream's speed that remains: 50 means half as fast.
  suite_bench::report("toolbase term_ostream against fd_ostream", 100 * term_mb / plain_mb, "%");

  // A writable array, because mkstemp replaces the X characters in place; the name is then used to
  // write, load and remove the file.
  char css_path[] = "/tmp/toolbase-bench-XXXXXX";
  close(mkstemp(css_path));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the style sheet is loaded below.
  std::ofstream(css_path) << ".keyword { font-weight: bold } .string { color: green } .format-directive { color: "
                             "magenta } .msgid { color: blue; text-decoration: underline }\n";
  term_styled_ostream_t styled = term_styled_ostream_create(null_fd, "/dev/null", css_path);
  auto styled_s = reinterpret_cast<styled_ostream_t>(styled);
  double styled_mb = static_cast<double>(text_bytes) / suite_bench::seconds_per_call([&] {
                       for (size_t k = 0; k < pieces.size(); k++) {
                         // Each class is ended before the next begins, so only four class lists
                         // occur, and each is resolved against the style sheet just once.
                         styled_ostream_begin_use_class(styled_s, classes[k % 4]);
                         ostream_write_mem(reinterpret_cast<ostream_t>(styled), pieces[k].data(), pieces[k].size());
                         styled_ostream_end_use_class(styled_s, classes[k % 4]);
                       }
                     }) /
                     1e6;
  suite_bench::report("toolbase term_styled_ostream, a class every 16 bytes", styled_mb, "MB/s");
  suite_bench::report("toolbase term_styled_ostream against fd_ostream", 100 * styled_mb / plain_mb, "%");
  // Keeps an outer class open, so the timed pair switches between the lists "msgid" and "msgid
  // keyword". No text is written, which leaves the cost of the switch alone.
  styled_ostream_begin_use_class(styled_s, "msgid");
  double pair = suite_bench::seconds_per_call([&] {
    for (int k = 0; k < 1000; k++) {
      styled_ostream_begin_use_class(styled_s, "keyword");
      styled_ostream_end_use_class(styled_s, "keyword");
    }
  });
  styled_ostream_end_use_class(styled_s, "msgid");
  suite_bench::report("toolbase term_styled_ostream, cached class begun and ended", pair * 1e6, "ns");
  // Also releases the terminal stream it owns, but not the descriptor.
  ostream_free(reinterpret_cast<ostream_t>(styled));
  unlink(css_path);
  // Closed last and only here, as the three streams that shared it never close it.
  close(null_fd);
  return 0;
}
