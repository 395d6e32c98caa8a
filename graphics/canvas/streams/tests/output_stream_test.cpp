/*
 * Checks the streams through a recording sink that keeps each write as its own string and can
 * refuse writes from a chosen one on. Number formatting is compared with fixed texts and with
 * snprintf over special and pseudo-random values, which works only while the "C" locale is set.
 * Other tests cover the printf conversions, how output is split into writes, sticky errors, the
 * shared error records and the memory, null and file streams. The locale test changes the whole
 * process and therefore puts "C" back before it ends.
 */
#include <locale.h>
#include <unistd.h>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comma_locale.h"
#include "output_stream.h"

namespace {

// Records every write the stream makes, and fails from the n-th on when asked.
struct sink {
  // One entry for each accepted call, so a test can check where the output was split as well as
  // its text.
  std::vector<std::string> writes;
  // Index of the first write to refuse; negative means none is refused.
  int fail_at = -1;
  int closes = 0;
  std::string all() const {
    std::string s;
    for (const auto &w : writes) s += w;
    return s;
  }
};

canvas_status_t sink_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *s = static_cast<sink *>(closure);
  // A refused write is not recorded, so the count stays at fail_at and all later writes are
  // refused too.
  if (s->fail_at >= 0 && static_cast<int>(s->writes.size()) >= s->fail_at) return CANVAS_STATUS_WRITE_ERROR;
  s->writes.emplace_back(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t sink_close(void *closure) {
  ++static_cast<sink *>(closure)->closes;
  return CANVAS_STATUS_SUCCESS;
}

// Also checks on each call that the returned length agrees with the terminator in the buffer.
std::string format(double d, bool limited) {
  char buffer[512];
  int n = _canvas_format_double(buffer, sizeof buffer, d, limited);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

// The rows hold the rule changes: six or three decimals, extra ones below 0.1, and whole numbers
// that keep their zeros. -0.0 loses its sign, while -4e-19, which only rounds to zero, keeps it.
TEST(OutputStream, FormatsNumbersAsTheDocumentsWantThem) {
  struct row {
    double value;
    bool limited;
    const char *text;
  } rows[] = {
      {1.0, false, "1"},
      {100.0, false, "100"},
      {0.5, false, "0.5"},
      {2.0 / 3, false, "0.666667"},
      {2.0 / 3, true, "0.667"},
      {0.0123456789, false, "0.0123457"},
      {0.05, false, "0.05"},
      {0.000001, false, "0.000001"},
      {-0.0, false, "0"},
      {-0.0, true, "0"},
      {1e-13, false, "0.0000000000001"},
      {4e-19, false, "0"},
      {-4e-19, false, "-0"},
      {-2.5, false, "-2.5"},
      {-0.05, false, "-0.05"},
      {0.1, false, "0.1"},
      {0.09999999, false, "0.1"},  // seven decimals below 0.1 round it up
      {123456.78901251, false, "123456.789013"},
      {1e20, false, "100000000000000000000"},
      {0.0004, true, "0"},
      {-0.0004, true, "-0"},
      {12.3456, true, "12.346"},
      {1e22, false, "10000000000000000000000"},
  };
  for (const auto &r : rows) EXPECT_EQ(format(r.value, r.limited), r.text) << r.value;
}

TEST(OutputStream, NumbersMatchTheCLibraryUnderTheCLocale) {
  // printf is locale-bound, so it is the reference only while the "C" locale is in force.
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    // A xorshift step from a fixed nonzero seed, so each run tests the same values and a failure
    // can be repeated.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Scales from 10^-10 to 10^5, which covers both sides of the 0.1 limit.
    double magnitude = std::pow(10.0, static_cast<int>(x % 16) - 10);
    // The top 53 bits divided by 2^53 give a value in [0, 1); taking away 0.5 yields both signs.
    double d = (static_cast<double>(x >> 11) / 9007199254740992.0 - 0.5) * magnitude;
    char expect[512];
    if (std::fabs(d) >= 0.1) {
      std::snprintf(expect, sizeof expect, "%f", d);
    } else {
      // Finds the number of decimals as the formatter does, but from printed text: count the zeros
      // after the point, then print again with six more decimals unless that reaches 18.
      std::snprintf(expect, sizeof expect, "%.18f", d);
      const char *p = std::strchr(expect, '.') + 1;
      int zeros = 0;
      while (p[zeros] == '0') ++zeros;
      if (zeros + 6 < 18) std::snprintf(expect, sizeof expect, "%.*f", zeros + 6, d);
    }
    std::string e = expect;
    while (e.back() == '0') e.pop_back();
    // The loop above stops at the point when all decimals were zeros, and the point then goes as
    // well.
    if (e.back() == '.') e.pop_back();
    ASSERT_EQ(format(d, false), e) << d;
  }
}

// The C library's text for the formatter's rules, while the "C" locale is in force.
std::string reference(double d, bool limited) {
  char expect[512];
  if (limited) {
    // With limited precision there are three decimals at any magnitude, so no zeros are counted.
    std::snprintf(expect, sizeof expect, "%.3f", d);
  } else if (std::fabs(d) >= 0.1) {
    std::snprintf(expect, sizeof expect, "%f", d);
  } else {
    std::snprintf(expect, sizeof expect, "%.18f", d);
    const char *p = std::strchr(expect, '.') + 1;
    int zeros = 0;
    while (p[zeros] == '0') ++zeros;
    if (zeros + 6 < 18) std::snprintf(expect, sizeof expect, "%.*f", zeros + 6, d);
  }
  std::string e = expect;
  // Infinity is printed without a point and must be left as it is.
  if (e.find('.') != std::string::npos) {
    while (e.back() == '0') e.pop_back();
    if (e.back() == '.') e.pop_back();
  }
  // Only a true zero loses its sign; a tiny negative value that rounds to zero still reads "-0",
  // as in the formatter.
  return e == "-0" && d == 0.0 ? "0" : e;
}

// 0.1875 is such a tie at three decimals: 187.5 goes up to the even 188. 4294967295.75 is still
// handled by the integer path, while 4294967296.0 is the first value left to to_chars. The
// subnormals check shifts far wider than 128 bits.
TEST(OutputStream, NumbersRoundLikeTheCLibraryAtTiesAndLimits) {
  // Exact binary ties at the last decimal kept round to even; the integer path ends at 2^32.
  const double values[] = {0.1171875,
                           0.1171865,
                           0.0078125,
                           0.0625,
                           0.1875,
                           1.0625,
                           2.5e-7,
                           0.5e-6,
                           1.5e-6,
                           4294967295.5,
                           4294967295.75,
                           4294967296.0,
                           4294967296.25,
                           1e15 + 0.125,
                           123456789.0000005,
                           6.8e-21,
                           5e-324,
                           1e-300,
                           0.099999995,
                           0.0999999999999999999,
                           9.5367431640625e-7,
                           3.0517578125e-5,
                           1.0 / 3,
                           2.0 / 3,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()};
  // Both signs are run because rounding works on the magnitude and must give mirrored results.
  for (double v : values)
    for (double d : {v, -v})
      for (bool limited : {false, true}) EXPECT_EQ(format(d, limited), reference(d, limited)) << d << limited;
}

TEST(OutputStream, NumbersMatchTheCLibraryOverEveryMagnitude) {
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 100000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Powers from 2^-72 to 2^37, halved at most by the factor below, reach from values that vanish
    // at 18 decimals to some beyond 2^32, where the formatter changes method.
    double magnitude = std::pow(2.0, static_cast<int>(x % 110) - 72);
    double d = (static_cast<double>(x >> 11) / 9007199254740992.0 - 0.5) * magnitude;
    // Takes one bit of the random state, so both precisions are mixed over the magnitudes.
    bool limited = (x >> 7) & 1;
    ASSERT_EQ(format(d, limited), reference(d, limited)) << d << limited;
  }
}

TEST(OutputStream, CommaLocaleStillWritesPoints) {
  testsupport::comma_locale made;
  if (!made.ok()) GTEST_SKIP() << "localedef cannot make " << testsupport::comma_locale::name << " here";
  // setlocale rather than newlocale: the C library's newlocale leaks its copy of LOCPATH.
  setenv("LOCPATH", made.folder().c_str(), 1);
  const char *set = setlocale(LC_ALL, testsupport::comma_locale::name);
  // Removed before the check below, because a failing ASSERT leaves the function at once and
  // LOCPATH would stay set.
  unsetenv("LOCPATH");
  ASSERT_NE(set, nullptr) << "the generated locale does not load";
  // Shows that the comma is really in force; without it the test could pass under a locale that
  // writes points anyway.
  EXPECT_STREQ(localeconv()->decimal_point, ",");
  sink s;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
  _canvas_output_stream_printf(stream, "%f %g %f", 0.5, 2.0 / 3, 0.0123456789);
  EXPECT_EQ(_canvas_output_stream_destroy(stream), CANVAS_STATUS_SUCCESS);
  // The locale belongs to the process, and the tests that use snprintf as their reference need "C"
  // again.
  setlocale(LC_ALL, "C");
  EXPECT_EQ(s.all(), "0.5 0.667 0.0123457");
}

// Every row is a captureless lambda, since a variadic call with its own argument types cannot be
// stored as data. The comma expression only supplies the string that the function type returns.
TEST(OutputStream, PrintfConversions) {
  struct row {
    std::string (*run)(canvas_output_stream_t *);
    const char *text;
  } rows[] = {
      {[](canvas_output_stream_t *s) { return (_canvas_output_stream_printf(s, "%d %u", -7, 7u), std::string()); },
       "-7 7"},
      {[](canvas_output_stream_t *s) {
         // The number has 13 digits and the width is 10: a width pads but never cuts.
         return (_canvas_output_stream_printf(s, "%010ld", 1234567890123l), std::string());
       },
       "1234567890123"},
      {[](canvas_output_stream_t *s) { return (_canvas_output_stream_printf(s, "%010ld", 42l), std::string()); },
       "0000000042"},
      {[](canvas_output_stream_t *s) {
         // The first argument, 5, is the width for "*", and 3 is the value it pads.
         return (_canvas_output_stream_printf(s, "%*d|%x|%X|%o", 5, 3, 255, 255, 8), std::string());
       },
       "    3|ff|FF|10"},
      {[](canvas_output_stream_t *s) { return (_canvas_output_stream_printf(s, "%s-%c%%", "ab", 'z'), std::string()); },
       "ab-z%"},
      {[](canvas_output_stream_t *s) {
         // Text after a conversion shares the buffer with its result, and a whole number prints
         // without a point.
         return (_canvas_output_stream_printf(s, "%f %f l\n", 10.25, -3.0), std::string());
       },
       "10.25 -3 l\n"},
  };
  for (const auto &r : rows) {
    sink s;
    canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
    r.run(stream);
    // The position counts bytes after formatting, not the length of the format.
    EXPECT_EQ(_canvas_output_stream_get_position(stream), static_cast<long>(std::strlen(r.text)));
    _canvas_output_stream_destroy(stream);
    EXPECT_EQ(s.all(), r.text);
  }
}

// The limits matter most: INT_MIN and LONG_MIN have no positive counterpart, and negative values
// under u, o, x and X must show their bit pattern at the right width.
TEST(OutputStream, PlainIntegerConversionsMatchTheCLibrary) {
  const long values[] = {0, 1, -1, 9, 10, 255, -256, 1000000, INT_MAX, INT_MIN, LONG_MAX, LONG_MIN};
  for (long v : values) {
    // Narrowing gives the int conversions values of their own: with a 64-bit long, LONG_MAX
    // becomes -1 and LONG_MIN becomes 0.
    auto i = static_cast<int>(v);
    char expect[256];
    // The same format and arguments go to both sides, so any difference comes from the stream's
    // own conversions.
    std::snprintf(expect, sizeof expect, "%d %u %o %x %X|%ld %lu %lo %lx %lX", i, static_cast<unsigned>(i),
                  static_cast<unsigned>(i), static_cast<unsigned>(i), static_cast<unsigned>(i), v,
                  static_cast<unsigned long>(v), static_cast<unsigned long>(v), static_cast<unsigned long>(v),
                  static_cast<unsigned long>(v));
    sink s;
    canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
    _canvas_output_stream_printf(stream, "%d %u %o %x %X|%ld %lu %lo %lx %lX", i, static_cast<unsigned>(i),
                                 static_cast<unsigned>(i), static_cast<unsigned>(i), static_cast<unsigned>(i), v,
                                 static_cast<unsigned long>(v), static_cast<unsigned long>(v),
                                 static_cast<unsigned long>(v), static_cast<unsigned long>(v));
    _canvas_output_stream_destroy(stream);
    EXPECT_EQ(s.all(), expect) << v;
  }
}

// The 512-byte buffer fills once, and the remaining 88 letters go out when "%d" needs the buffer.
// The result "12" stays there and is joined by ";", which makes the third write.
TEST(OutputStream, PrintfWritesInCollectedPieces) {
  sink s;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
  std::string fmt(600, 'a');
  fmt += "%d;";
  _canvas_output_stream_printf(stream, fmt.c_str(), 12);
  _canvas_output_stream_destroy(stream);
  ASSERT_EQ(s.writes.size(), 3u);
  EXPECT_EQ(s.writes[0], std::string(512, 'a'));
  EXPECT_EQ(s.writes[1], std::string(88, 'a'));
  EXPECT_EQ(s.writes[2], "12;");
}

// The sizes sit around the break: 38 bytes fill one line with no newline after it, 39 start a
// second line, and 77 need two breaks.
TEST(OutputStream, HexStringsBreakAfter76Digits) {
  const std::string line(76, '7');
  struct row {
    unsigned int bytes;
    std::string text;
  } rows[] = {
      {0, ""}, {1, "77"}, {38, line}, {39, line + "\n77"}, {77, line + "\n" + line + "\n77"},
  };
  for (const auto &r : rows) {
    sink s;
    canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
    std::string data(r.bytes, '\x77');
    _canvas_output_stream_write_hex_string(stream, data.data(), r.bytes);
    _canvas_output_stream_destroy(stream);
    EXPECT_EQ(s.all(), r.text) << r.bytes;
  }
  sink s;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
  // 0f shows that a leading zero digit is kept, and the bytes above 0x7f would go wrong if they
  // were read as signed.
  _canvas_output_stream_write_hex_string(stream, "\x0f\xa0\xff", 3);
  _canvas_output_stream_destroy(stream);
  // Each byte is a separate write of two digits.
  EXPECT_EQ(s.writes, (std::vector<std::string>{"0f", "a0", "ff"}));
}

TEST(OutputStream, StatusIsStickyAndPositionCountsFailedWrites) {
  sink s;
  // The first write is accepted and the second refused.
  s.fail_at = 1;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, sink_close, &s);
  _canvas_output_stream_write(stream, "abc", 3);
  // An empty write is dropped before it reaches the sink; otherwise it would use up the refusal
  // meant for the next one.
  _canvas_output_stream_write(stream, "", 0);
  EXPECT_EQ(_canvas_output_stream_get_position(stream), 3);
  _canvas_output_stream_write(stream, "defg", 4);
  EXPECT_EQ(_canvas_output_stream_get_status(stream), CANVAS_STATUS_WRITE_ERROR);
  // The 4 refused bytes are counted as well: 3 + 4 = 7.
  EXPECT_EQ(_canvas_output_stream_get_position(stream), 7);
  _canvas_output_stream_write(stream, "hi", 2);
  _canvas_output_stream_write(stream, "", 0);
  _canvas_output_stream_printf(stream, "%d", 5);
  // Once the status is an error, neither raw nor formatted output moves the position.
  EXPECT_EQ(_canvas_output_stream_get_position(stream), 7);
  EXPECT_EQ(_canvas_output_stream_close(stream), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(_canvas_output_stream_close(stream), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(_canvas_output_stream_destroy(stream), CANVAS_STATUS_WRITE_ERROR);
  // Two closes and a destroy ran the callback once, and it ran although the stream had failed.
  EXPECT_EQ(s.closes, 1);
  EXPECT_EQ(s.all(), "abc");
}

// Produces the same document again and again, failing one write later each time, so that every
// point where an error can arise is tried once.
TEST(OutputStream, FailingOnEveryWriteOfADocument) {
  auto document = [](canvas_output_stream_t *stream) {
    for (int i = 0; i < 40; ++i) _canvas_output_stream_printf(stream, "%f %f m %d 0 obj\n", i * 0.5, -i / 3.0, i);
    _canvas_output_stream_write_hex_string(stream, "\x01\x02\x03", 3);
  };
  // This run without failures only finds out how many writes there are.
  sink whole;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &whole);
  document(stream);
  ASSERT_EQ(_canvas_output_stream_destroy(stream), CANVAS_STATUS_SUCCESS);
  for (int n = 0; n < static_cast<int>(whole.writes.size()); ++n) {
    sink s;
    s.fail_at = n;
    stream = _canvas_output_stream_create(sink_write, sink_close, &s);
    document(stream);
    EXPECT_EQ(_canvas_output_stream_destroy(stream), CANVAS_STATUS_WRITE_ERROR) << n;
    // Exactly the writes before the refused one arrived, so nothing was sent after the error.
    EXPECT_EQ(s.writes.size(), static_cast<size_t>(n));
    EXPECT_EQ(s.closes, 1);
  }
}

// Covers both ways to be in error: the two shared records, which survive a destroy, and a heap
// record for any other status. Several rows hold the same shared record, so each relies on earlier
// rows having left it unchanged.
TEST(OutputStream, NilAndErrorStreams) {
  struct row {
    canvas_output_stream_t *stream;
    canvas_status_t status;
    bool freed;
  } rows[] = {
      {_canvas_output_stream_create_in_error(CANVAS_STATUS_NO_MEMORY), CANVAS_STATUS_NO_MEMORY, false},
      {_canvas_output_stream_create_in_error(CANVAS_STATUS_WRITE_ERROR), CANVAS_STATUS_WRITE_ERROR, false},
      {_canvas_output_stream_create_in_error(CANVAS_STATUS_INVALID_INDEX), CANVAS_STATUS_INVALID_INDEX, true},
      {_canvas_output_stream_create_for_file(nullptr), CANVAS_STATUS_WRITE_ERROR, false},
      {_canvas_output_stream_create_for_filename("/nonexistent-dir/x.pdf"), CANVAS_STATUS_WRITE_ERROR, false},
  };
  for (const auto &r : rows) {
    // Exactly the rows not marked as freed must be shared records.
    EXPECT_EQ(r.stream == &_canvas_output_stream_nil || r.stream == &_canvas_output_stream_nil_write_error, !r.freed);
    // The write function is null in these records, so this would crash if the status were not
    // checked first.
    _canvas_output_stream_write(r.stream, "abc", 3);
    _canvas_output_stream_printf(r.stream, "%d", 1);
    EXPECT_EQ(_canvas_output_stream_get_position(r.stream), 0);
    EXPECT_EQ(_canvas_output_stream_close(r.stream), r.status);
    EXPECT_EQ(_canvas_output_stream_destroy(r.stream), r.status);
  }
  EXPECT_EQ(_canvas_output_stream_nil.status, CANVAS_STATUS_NO_MEMORY);
}

TEST(OutputStream, MemoryNullAndFileKinds) {
  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  _canvas_output_stream_printf(memory, "%s %d", "obj", 12);
  EXPECT_EQ(_canvas_memory_stream_length(memory), 6u);
  sink s;
  canvas_output_stream_t *dest = _canvas_output_stream_create(sink_write, nullptr, &s);
  _canvas_memory_stream_copy(memory, dest);
  // The copy hands over the whole content in a single write, however it was collected.
  EXPECT_EQ(s.writes, std::vector<std::string>{"obj 12"});
  // This record has no array behind it; the copy looks at the status first and passes the error on
  // to dest.
  canvas_output_stream_t *failed = _canvas_output_stream_create_in_error(CANVAS_STATUS_INVALID_INDEX);
  _canvas_memory_stream_copy(failed, dest);
  EXPECT_EQ(_canvas_output_stream_get_status(dest), CANVAS_STATUS_INVALID_INDEX);
  _canvas_output_stream_destroy(failed);
  _canvas_output_stream_destroy(dest);
  EXPECT_EQ(_canvas_output_stream_destroy(memory), CANVAS_STATUS_SUCCESS);

  canvas_output_stream_t *null = _canvas_null_stream_create();
  _canvas_output_stream_printf(null, "%f", 1.5);
  // "1.5" is counted although it goes nowhere.
  EXPECT_EQ(_canvas_output_stream_get_position(null), 3);
  EXPECT_EQ(_canvas_output_stream_destroy(null), CANVAS_STATUS_SUCCESS);

  // mkstemp replaces the X's in place, so the name has to be a writable array.
  char name[] = "/tmp/canvas-stream-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // Only the name is needed, as the stream opens the file itself.
  close(fd);
  canvas_output_stream_t *file = _canvas_output_stream_create_for_filename(name);
  _canvas_output_stream_printf(file, "%%PDF-1.4\n");
  // Destroying a stream made from a filename flushes and closes its file, so the bytes can be read
  // back below.
  EXPECT_EQ(_canvas_output_stream_destroy(file), CANVAS_STATUS_SUCCESS);
  FILE *f = std::fopen(name, "rb");
  // Filled with zeros, so the 9 bytes read are followed by a terminator for the string comparison.
  char text[32] = {};
  ASSERT_EQ(std::fread(text, 1, sizeof text, f), 9u);
  EXPECT_STREQ(text, "%PDF-1.4\n");
  canvas_output_stream_t *caller = _canvas_output_stream_create_for_file(f);
  EXPECT_EQ(_canvas_output_stream_destroy(caller), CANVAS_STATUS_SUCCESS);  // only flushes: f stays open
  EXPECT_EQ(std::fclose(f), 0);
  unlink(name);
  // On Linux each write to this device fails for lack of space. Three bytes fit in the stdio
  // buffer, so the error appears only when destroy flushes. Where the device cannot be opened the
  // check is left out.
  if (FILE *dev_full = std::fopen("/dev/full", "wb")) {
    canvas_output_stream_t *full = _canvas_output_stream_create_for_file(dev_full);
    _canvas_output_stream_printf(full, "%s", "abc");
    EXPECT_EQ(_canvas_output_stream_destroy(full), CANVAS_STATUS_WRITE_ERROR);
    // The stream only flushed the file, so closing it is still up to the test.
    std::fclose(dev_full);
  }
}

}  // namespace
