// The option scanner over a table of argument vectors (what it returns, how it permutes, what it says),
// argument matching, and the backup types chosen from words.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "toolbase.h"

namespace {

// Runs the option scanners over argument vectors and compares a printable record of each scan with
// the expected one. A helper calls the scanner the mode selects until it returns -1, collecting
// the results, the permuted vector, the final index and the error output. The short-option scanner
// keeps its state in globals, while the two long-option ones take it in a struct, so the helper
// resets both before each scan. The remaining tests call the word matching functions and the
// backup type lookup directly.
enum class Mode { posix, longopts, long_only };

// Written by the scanner through the table entry for "quiet", not by the tests.
int verbose_flag = 0;

// Order matters, as expected results name entries by index. "color" and "colour" agree in
// everything but name, so "--col" resolves to the first, index 2, while "verbose" and "version"
// return different values and make "--ver" ambiguous. The zeroed entry ends the table.
const struct option kLong[] = {{"verbose", no_argument, nullptr, 'v'},     {"version", no_argument, nullptr, 'V'},
                               {"color", optional_argument, nullptr, 'c'}, {"colour", optional_argument, nullptr, 'c'},
                               {"file", required_argument, nullptr, 'f'},  {"quiet", no_argument, &verbose_flag, 7},
                               {"xray", no_argument, nullptr, 'X'},        {nullptr, 0, nullptr, 0}};

// The cases initialise this by position, so the field order must stay as it is.
struct Outcome {
  std::string events;  // one word per result: the option, "=optarg" when set
  std::string argv;  // the vector afterwards
  int optind;
  std::string err;
};

// Takes the words by value because the scanner needs writable strings; permuting moves only the
// pointers in argv. The strings must outlive the scan, as optarg points into them.
Outcome scan(Mode mode, std::vector<std::string> words, const char *optstring) {
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  // The closing null follows the C convention for argv and is not counted in argc.
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  Outcome o;
  getopt_data d = {};
  d.optind = 1;
  d.opterr = 1;
  // Zero makes the scanner start afresh, dropping its place in the previous vector and reading
  // POSIXLY_CORRECT again.
  rpl_optind = 0;
  rpl_opterr = 1;
  o.err = captured_stderr([&] {
    // The cap ends the loop even if a scanner never returns -1; the surplus events then fail the
    // comparison.
    for (int guard = 0; guard < 20; guard++) {
      // Reset for each call, so an index from an earlier long option is not attached to a short
      // one.
      int longind = -1;
      int r;
      const char *optarg;
      if (mode == Mode::posix) {
        r = rpl_getopt(argc, argv.data(), optstring);
        optarg = rpl_optarg;
      } else {
        r = mode == Mode::longopts ? _getopt_long_r(argc, argv.data(), optstring, kLong, &longind, &d)
                                   : _getopt_long_only_r(argc, argv.data(), optstring, kLong, &longind, &d);
        optarg = d.optarg;
      }
      if (r == -1) break;
      if (!o.events.empty()) o.events += ' ';
      // Results that are not printable are written as numbers: 0 for an option that sets a flag, 1
      // for an operand returned in order. An operand "a" thus becomes "1=a".
      o.events += isprint(r) ? std::string(1, static_cast<char>(r)) : std::to_string(r);
      if (optarg != nullptr) o.events += "=" + std::string(optarg);
      if (longind >= 0) o.events += "#" + std::to_string(longind);
    }
  });
  o.optind = mode == Mode::posix ? rpl_optind : d.optind;
  for (int i = 0; i < argc; i++) o.argv += (i ? " " : "") + std::string(argv[static_cast<size_t>(i)]);
  return o;
}

}  // namespace

TEST(Options, ArgumentVectors) {
  // The variable would stop the scan at the first operand and so break the cases that expect
  // permutation.
  unsetenv("POSIXLY_CORRECT");
  struct Case {
    Mode mode;
    std::vector<std::string> argv;
    const char *optstring;
    // Holds events, vector, index and error text. In the first case the scanner returns x, moves
    // "a" behind "-x" and stops at index 2, where the operands begin. A leading "+" in the option
    // string stops at the first operand, "-" returns operands as option 1, and ":" reports a
    // missing argument as ':' without a message. "W;" makes "-W name" work like "--name".
    Outcome want;
  } cases[] = {
      {Mode::longopts, {"p", "a", "-x", "b"}, "x", {"x", "p -x a b", 2, ""}},
      {Mode::posix, {"p", "a", "-x", "b"}, "x", {"", "p a -x b", 1, ""}},
      {Mode::longopts, {"p", "a", "b", "-x", "c", "-y", "d"}, "xy", {"x y", "p -x -y a b c d", 3, ""}},
      {Mode::longopts, {"p", "-x", "--", "-y"}, "xy", {"x", "p -x -- -y", 3, ""}},
      {Mode::longopts, {"p", "a", "--", "-y"}, "xy", {"", "p -- a -y", 2, ""}},
      {Mode::longopts, {"p", "-", "-x"}, "x", {"x", "p -x -", 2, ""}},
      {Mode::longopts, {"p", "-ab", "-cfoo", "-c", "bar"}, "abc:", {"a b c=foo c=bar", "p -ab -cfoo -c bar", 5, ""}},
      {Mode::longopts, {"p", "-afoo", "-a", "foo"}, "a::", {"a=foo a", "p -afoo -a foo", 3, ""}},
      {Mode::longopts, {"p", "a", "-x"}, "-x", {"1=a x", "p a -x", 3, ""}},
      {Mode::longopts, {"p", "a", "-x"}, "+x", {"", "p a -x", 1, ""}},
      {Mode::longopts, {"p", "-a"}, ":a:", {":", "p -a", 2, ""}},
      {Mode::longopts, {"p", "-a"}, "a:", {"?", "p -a", 2, "p: option requires an argument -- a\n"}},
      {Mode::longopts, {"p", "-q"}, "x", {"?", "p -q", 2, "p: invalid option -- q\n"}},
      {Mode::posix, {"p", "-q"}, "x", {"?", "p -q", 2, "p: illegal option -- q\n"}},
      {Mode::longopts, {"p", "--ver"}, "", {"?", "p --ver", 2, "p: option `--ver' is ambiguous\n"}},
      {Mode::longopts, {"p", "--verb"}, "", {"v#0", "p --verb", 2, ""}},
      {Mode::longopts, {"p", "--col"}, "", {"c#2", "p --col", 2, ""}},
      {Mode::longopts, {"p", "--colour=red"}, "", {"c=red#3", "p --colour=red", 2, ""}},
      {Mode::longopts,
       {"p", "--verbose=1"},
       "",
       {"?", "p --verbose=1", 2, "p: option `--verbose' doesn't allow an argument\n"}},
      {Mode::longopts, {"p", "--file", "x", "--file=y"}, "", {"f=x#4 f=y#4", "p --file x --file=y", 4, ""}},
      {Mode::longopts, {"p", "--file"}, "", {"?", "p --file", 2, "p: option `--file' requires an argument\n"}},
      {Mode::longopts, {"p", "--file"}, ":", {":", "p --file", 2, ""}},
      {Mode::longopts, {"p", "--quiet"}, "", {"0#5", "p --quiet", 2, ""}},
      {Mode::longopts, {"p", "--nope=3"}, "", {"?", "p --nope=3", 2, "p: unrecognized option `--nope=3'\n"}},
      {Mode::long_only, {"p", "-verbose", "-x"}, "x", {"v#0 x", "p -verbose -x", 3, ""}},
      {Mode::long_only, {"p", "-xv"}, "xv", {"x v", "p -xv", 2, ""}},
      {Mode::long_only, {"p", "-ver"}, "", {"?", "p -ver", 2, "p: option `-ver' is ambiguous\n"}},
      {Mode::long_only, {"p", "-col"}, "", {"?", "p -col", 2, "p: option `-col' is ambiguous\n"}},
      {Mode::long_only, {"p", "-nope"}, "x", {"?", "p -nope", 2, "p: unrecognized option `-nope'\n"}},
      {Mode::long_only, {"p", "-xray=1"}, "", {"?", "p -xray=1", 2, "p: option `-xray' doesn't allow an argument\n"}},
      {Mode::longopts, {"p", "-W", "verbose", "a"}, "W;", {"v#0", "p -W verbose a", 3, ""}},
      {Mode::longopts, {"p", "-Wfile=z"}, "W;", {"f=z#4", "p -Wfile=z", 2, ""}},
      {Mode::longopts, {"p", "-Wfoo", "a"}, "W;", {"W=foo", "p -Wfoo a", 2, ""}},
      {Mode::longopts, {"p", "-W", "ver", "a"}, "W;", {"?", "p -W ver a", 3, "p: option `-W ver' is ambiguous\n"}},
      {Mode::longopts, {"p", "-W"}, "W;", {"?", "p -W", 2, "p: option requires an argument -- W\n"}},
      {Mode::longopts,
       {"p", "-W", "verbose=2"},
       "W;",
       {"?", "p -W verbose=2", 3, "p: option `-W verbose' doesn't allow an argument\n"}},
  };
  for (const auto &c : cases) {
    Outcome got = scan(c.mode, c.argv, c.optstring);
    SCOPED_TRACE(c.want.argv + " / " + c.optstring);
    EXPECT_EQ(got.events, c.want.events);
    EXPECT_EQ(got.argv, c.want.argv);
    EXPECT_EQ(got.optind, c.want.optind);
    EXPECT_EQ(got.err, c.want.err);
  }
  // The "--quiet" case returned 0 and stored the table's 7 here instead.
  EXPECT_EQ(verbose_flag, 7);
}

TEST(Options, StateAndPosixlyCorrect) {
  Outcome o = scan(Mode::longopts, {"p", "--verbose=1"}, "");
  EXPECT_EQ(o.events, "?");
  getopt_data d = {};
  d.optind = 1;
  std::vector<std::string> words = {"p", "--verbose=1"};
  char *argv[] = {words[0].data(), words[1].data(), nullptr};
  // Silences the message but not the error: the call still returns '?', with optopt set to the
  // value of the offending table entry, 'v'.
  d.opterr = 0;
  EXPECT_EQ(_getopt_long_r(2, argv, "", kLong, nullptr, &d), '?');
  EXPECT_EQ(d.optopt, 'v');
  // With argc 0 there is nothing to scan, so the result is -1 whatever argv holds.
  EXPECT_EQ(_getopt_long_r(0, argv, "", kLong, nullptr, &d), -1);

  // Must be set before the scan, which reads it when it starts on a fresh state.
  setenv("POSIXLY_CORRECT", "1", 1);
  o = scan(Mode::longopts, {"p", "a", "-x"}, "x");
  EXPECT_EQ(o.events, "") << "operands stop the scan";
  // The environment is shared by the whole process, so later tests would otherwise inherit the
  // setting.
  unsetenv("POSIXLY_CORRECT");
}

TEST(Options, ArgumentMatching) {
  const char *styles[] = {"shell", "shell-always", nullptr};
  // "sh" begins both words, and without values to compare they count as different choices, hence
  // -2 for ambiguous.
  EXPECT_EQ(argmatch("sh", styles, nullptr, 0), -2);
  const int same[] = {1, 1};
  // Both words now carry the value 1, so the ambiguity does no harm and the first index is
  // returned.
  EXPECT_EQ(argmatch("sh", styles, reinterpret_cast<const char *>(same), sizeof(int)), 0);
  // An exact match wins although "shell" also begins "shell-always".
  EXPECT_EQ(argmatch("shell", styles, nullptr, 0), 0);
  EXPECT_EQ(argmatch("shell-a", styles, nullptr, 0), 1);
  EXPECT_EQ(argmatch("bash", styles, nullptr, 0), -1);

  const char *words[] = {"none", "off", "t", "existing", nullptr};
  // Runs parallel to words. Neighbours with equal values are printed on one line as synonyms, as
  // "none" and "off" are with 0.
  const int values[] = {0, 0, 1, 2};
  const char *vals = reinterpret_cast<const char *>(values);
  EXPECT_EQ(captured_stderr([&] { argmatch_valid(words, vals, sizeof(int)); }),
            "Valid arguments are:\n  - `none', `off'\n  - `t'\n  - `existing'\n");
  int two = 2;
  // The reverse lookup compares sizeof(int) bytes at a time: 2 is found at index 3, which gives
  // "existing".
  EXPECT_STREQ(argmatch_to_argument(reinterpret_cast<const char *>(&two), words, vals, sizeof(int)), "existing");
  int nine = 9;
  EXPECT_EQ(argmatch_to_argument(reinterpret_cast<const char *>(&nine), words, vals, sizeof(int)), nullptr);

  set_program_name("prog");
  std::string err = captured_stderr(
      [&] { EXPECT_EQ(__xargmatch_internal("--mode", "x", words, vals, sizeof(int), [] {}), -1); });
  EXPECT_EQ(err,
            "prog: invalid argument `x' for `--mode'\nValid arguments are:\n  - `none', `off'\n  - `t'\n"
            "  - `existing'\n");
}

TEST(Options, BackupTypes) {
  // An abbreviation is enough when it fits one type: 1 is simple, 2 existing and 3 numbered
  // backups.
  EXPECT_EQ(get_version("ctx", "nu"), 3);
  EXPECT_EQ(get_version("ctx", "never"), 1);
  EXPECT_EQ(get_version("ctx", ""), 2);
  EXPECT_EQ(get_version("ctx", nullptr), 2);
  setenv("VERSION_CONTROL", "simple", 1);
  // The variable is consulted only when no word is given; in the next call the explicit "t"
  // overrides it.
  EXPECT_EQ(xget_version("ctx", nullptr), 1);
  EXPECT_EQ(xget_version("ctx", "t"), 3);
  unsetenv("VERSION_CONTROL");
  EXPECT_EQ(xget_version("ctx", ""), 2);
  set_program_name("prog");
  // "n" begins words of different types, such as "never" (1) and "nu" (3), so the call prints the
  // list and exits with 1, in a child process.
  EXPECT_EXIT(get_version("ctx", "n"), testing::ExitedWithCode(1),
              "prog: ambiguous argument `n' for `ctx'\nValid arguments are:\n  - `none', `off'\n");
}
