// gzip files: the bytes written, reading back with members, pass-through and errors, positions, the
// character and line calls, and damaged files read through gzread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "squeeze.h"
#include "support/deflate_driver.h"
#include "support/reference_inflate.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

// Writes gzip files through the gz calls, checks their raw bytes, and reads them back through
// gzread. Most tests put a file in the build directory, named by a tag and the process id and
// removed when the helper goes out of scope. The write helper closes its handle before it loads
// the bytes, because the trailer is written at close; a test can then change those bytes, put them
// back under the same path and read them again. Other tests hold the handle themselves to look at
// positions, counters and error codes, and two of them use a full device and a pipe instead.
struct temp_file {
  std::string path;
  explicit temp_file(const char *tag) {
    path = std::string(TEST_BINARY_DIR) + "/gzfile_" + tag + "_" + std::to_string(getpid());
  }
  ~temp_file() { std::remove(path.c_str()); }
  void put(const bytes &data) const {
    // Truncates what was there, so a test can reuse one path for many contents. A failing ASSERT
    // leaves this method but not the test that called it.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) {
      ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    }
    std::fclose(f);
  }
  bytes get() const {
    bytes out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    // An int, since a char-sized variable could not tell a 0xFF byte from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
  }
};

// Sends the data in one gzwrite, or none when empty, and requires a clean close. The result is the
// packed file, not the data.
bytes write_gz(const temp_file &t, const bytes &data, const char *mode = "wb") {
  gzhandle *h = gzopen(t.path.c_str(), mode);
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return {};
  if (!data.empty()) {
    EXPECT_EQ(gzwrite(h, data.data(), static_cast<uint32_t>(data.size())), static_cast<int>(data.size()));
  }
  EXPECT_EQ(gzclose(h), STATUS_OK);
  return t.get();
}

// Reads everything; the last result of gzread goes to `last` (0 at a clean end, -1 on error).
bytes read_gz(const std::string &path, int &last, int chunk = 1000) {
  bytes out;
  // Stays -2 when the file cannot be opened, which keeps that case apart from a read error (-1)
  // and a clean end (0).
  last = -2;
  gzhandle *h = gzopen(path.c_str(), "rb");
  if (h == nullptr) return out;
  std::vector<uint8_t> buf(static_cast<size_t>(chunk));
  // The limit keeps a gzread that never reports an end from hanging the test; `last` is then still
  // positive, which callers see as neither end nor error.
  for (int guard = 0; guard < 1000000; guard++) {
    last = gzread(h, buf.data(), static_cast<uint32_t>(buf.size()));
    if (last <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + last);
  }
  gzclose(h);
  return out;
}

TEST(GzFile, WritesTheFixedHeaderDataAndTrailer) {
  temp_file t("hello");
  const bytes file = write_gz(t, {'h', 'e', 'l', 'l', 'o'});
  // Ten header bytes and eight trailer bytes are the least that the slices below need.
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(bytes(file.begin(), file.begin() + 10), (bytes{0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B}));
  // The trailer is the CRC-32 of the text, 0x3610A686, and then the length 5, both low byte first.
  EXPECT_EQ(bytes(file.end() - 8, file.end()), (bytes{0x86, 0xA6, 0x10, 0x36, 0x05, 0, 0, 0}));
  auto raw = reference::inflate_raw(file.data() + 10, file.size() - 18);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->data, (bytes{'h', 'e', 'l', 'l', 'o'}));
  // The deflate data must fill the space between header and trailer exactly, with no bytes in
  // between.
  EXPECT_EQ(raw->consumed, file.size() - 18);
  int last;
  EXPECT_EQ(read_gz(t.path, last), (bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(last, 0);
}

TEST(GzFile, ModeLetters) {
  temp_file t("mode");
  const bytes text = text_like(20000);
  // The digit sets the level and the h asks for Huffman coding alone, which is why the decoder
  // below must find no match distances.
  const bytes file = write_gz(t, text, "wb9h");
  EXPECT_EQ(file[8], 0);  // XFL stays 0 whatever the level
  auto decoded = reference::inflate_gzip(file.data(), file.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data, text);
  EXPECT_TRUE(decoded->distances.empty());

  EXPECT_EQ(gzopen(t.path.c_str(), "xb"), nullptr);
  EXPECT_EQ(gzopen(nullptr, "rb"), nullptr);
  EXPECT_EQ(gzopen(t.path.c_str(), nullptr), nullptr);
  EXPECT_EQ(gzdopen(-1, "rb"), nullptr);
  gzhandle *h = gzopen(t.path.c_str(), "rb7");  // a digit in a read mode is ignored
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gzclose(h), STATUS_OK);
  // A mode text far longer than the runtime's copy is cut, not overrun.
  std::string long_mode = "r" + std::string(300, 'b');
  h = gzopen(t.path.c_str(), long_mode.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gzclose(h), STATUS_OK);
  // The path runs through a regular file as if it were a directory, so the open is bound to fail.
  EXPECT_EQ(gzopen((t.path + "/missing/x").c_str(), "rb"), nullptr);
}

TEST(GzFile, PlainFilesPassThrough) {
  temp_file t("plain");
  // A gzip file starts with 0x1F 0x8B. The last two cases come close, with the first byte alone
  // and with a wrong second byte, and must be passed through with no byte lost to the check.
  const struct {
    bytes data;
  } cases[] = {{{}}, {{'x'}}, {{'p', 'l', 'a', 'i', 'n', '\n'}}, {{0x1F}}, {{0x1F, 0x8C, 1, 2}}};
  for (const auto &c : cases) {
    t.put(c.data);
    gzhandle *h = gzopen(t.path.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    // Asked before any read, so gzdirect has to look at the start of the file itself without using
    // up what it sees.
    EXPECT_EQ(gzdirect(h), 1);
    bytes buf(100);
    int n = gzread(h, buf.data(), 100);
    ASSERT_EQ(n, static_cast<int>(c.data.size()));
    buf.resize(static_cast<size_t>(n));
    EXPECT_EQ(buf, c.data);
    EXPECT_EQ(gzread(h, buf.data(), 1), 0);
    EXPECT_EQ(gzeof(h), 1);
    EXPECT_EQ(gzclose(h), STATUS_OK);
  }
}

TEST(GzFile, MembersFollowOneAnotherAndGarbageAfterThemIsIgnored) {
  temp_file a("member_a"), b("member_b");
  const bytes one = text_like(30000, 1), two = mixed(50000, 2);
  bytes file = write_gz(a, one);
  bytes second = write_gz(b, two);
  file.insert(file.end(), second.begin(), second.end());
  file.insert(file.end(), {'t', 'r', 'a', 'i', 'l'});
  a.put(file);
  int last;
  bytes both = one;
  both.insert(both.end(), two.begin(), two.end());
  // 777 does not divide 30000, so the 39th read, covering offsets 29526 to 30302, spans the border
  // between the two members and must come back without a break.
  EXPECT_EQ(read_gz(a.path, last, 777), both);
  EXPECT_EQ(last, 0);
}

TEST(GzFile, BadCrcDeliversTheDataThenFails) {
  temp_file t("crc");
  const bytes text = text_like(3000);
  bytes file = write_gz(t, text);
  // The CRC is the first half of the eight-byte trailer, so the data themselves stay intact.
  file[file.size() - 8] ^= 1;
  t.put(file);
  gzhandle *h = gzopen(t.path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  bytes buf(10000);
  // The check fails while this call is still under way, but the 3000 bytes already decoded are
  // handed over first. The error shows on the next read and again at close.
  EXPECT_EQ(gzread(h, buf.data(), 10000), 3000);
  EXPECT_EQ(gzread(h, buf.data(), 10000), -1);
  int code = 0;
  EXPECT_EQ(std::string(gzerror(h, &code)), t.path + ": data error");
  EXPECT_EQ(code, STATUS_DATA_ERROR);
  EXPECT_EQ(gzclose(h), STATUS_DATA_ERROR);
}

// A member cut at any byte is an error, never a clean end; so is any corruption that the checks see.
TEST(GzFile, DamagedFilesAreErrors) {
  temp_file t("damaged");
  const bytes text = mixed(6000, 4);
  const bytes file = write_gz(t, text);
  // Starts at 2 because a file of no bytes or just 0x1F counts as plain and would end cleanly.
  // From two bytes on the gzip mark is complete, and a missing rest is an error.
  for (size_t cut = 2; cut < file.size(); cut++) {
    t.put(bytes(file.begin(), file.begin() + static_cast<long>(cut)));
    int last;
    bytes got = read_gz(t.path, last, 4096);
    ASSERT_EQ(last, -1) << "cut at " << cut;
    // What came out before the error must be a true beginning of the text.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), text.begin())) << cut;
  }
  lcg r(9);
  for (size_t pos = 0; pos < file.size(); pos += 1 + r.below(5)) {
    bytes bad = file;
    // The mask runs from 1 to 255, so the byte really changes. The fixed seed makes the damage the
    // same on every run.
    bad[pos] ^= static_cast<uint8_t>(1 + r.below(255));
    t.put(bad);
    int last;
    bytes got = read_gz(t.path, last, 3000);
    // The ten header bytes are left out, as damage there can go unnoticed or, in the first two,
    // turn the file into a plain one; so are the last four, the length. Elsewhere a clean end must
    // mean the right text.
    if (last == 0 && pos >= 10 && pos < file.size() - 4) {
      EXPECT_EQ(got, text) << "undetected damage at " << pos;
    }
  }
}

TEST(GzFile, PushBack) {
  temp_file t("unget");
  write_gz(t, {'a', 'b'});
  gzhandle *h = gzopen(t.path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gzgetc(h), 'a');
  EXPECT_EQ(gzungetc('z', h), 'z');
  // There is room for one pushed-back character, so a second is refused until the first has been
  // read.
  EXPECT_EQ(gzungetc('y', h), -1);
  EXPECT_EQ(gzgetc(h), 'z');
  EXPECT_EQ(gzgetc(h), 'b');
  EXPECT_EQ(gzgetc(h), -1);
  EXPECT_EQ(gzeof(h), 1);
  // Pushing back works even after the end has been reached. The call returns the value it was
  // given but keeps the low byte, so 0x141 is read as 0x41.
  EXPECT_EQ(gzungetc(0x141, h), 0x141);
  uint8_t c = 0;
  EXPECT_EQ(gzread(h, &c, 1), 1);
  EXPECT_EQ(c, 0x41);
  EXPECT_EQ(gzread(h, &c, 1), 0);
  EXPECT_EQ(gzungetc(-1, h), -1);
  EXPECT_EQ(gzclose(h), STATUS_OK);
  EXPECT_EQ(gzungetc('a', nullptr), -1);
}

TEST(GzFile, Seeking) {
  temp_file t("seek");
  gzhandle *w = gzopen(t.path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gzputs(w, "head"), 4);
  // A forward seek while writing fills the gap with zero bytes, 4 + 20000 = 20004; the read below
  // finds one at offset 4. Going backwards or measuring from the end is refused.
  EXPECT_EQ(gzseek(w, 20000, SEEK_CUR), 20004);
  EXPECT_EQ(gzseek(w, 10, SEEK_SET), -1);
  EXPECT_EQ(gzseek(w, 0, SEEK_END), -1);
  EXPECT_EQ(gzputc(w, 'T'), 'T');
  EXPECT_EQ(gztell(w), 20005);
  EXPECT_EQ(gzclose(w), STATUS_OK);

  gzhandle *h = gzopen(t.path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gzseek(h, 20004, SEEK_SET), 20004);
  EXPECT_EQ(gzgetc(h), 'T');
  EXPECT_EQ(gzseek(h, 2, SEEK_SET), 2);  // backwards: rewinds and reads again
  EXPECT_EQ(gzgetc(h), 'a');
  EXPECT_EQ(gzgetc(h), 'd');
  EXPECT_EQ(gzgetc(h), 0);
  EXPECT_EQ(gztell(h), 5);
  // From position 5 this would land at -5. The failed seeks leave the handle usable, as the rewind
  // shows.
  EXPECT_EQ(gzseek(h, -10, SEEK_CUR), -1);
  EXPECT_EQ(gzseek(h, 0, SEEK_END), -1);
  EXPECT_EQ(gzrewind(h), 0);
  EXPECT_EQ(gzgetc(h), 'h');
  EXPECT_EQ(gzclose(h), STATUS_OK);
}

TEST(GzFile, FormattedTextAndLines) {
  temp_file t("lines");
  gzhandle *w = gzopen(t.path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  std::string big(5000, 'q'), fits(4095, 'r');
  // The formatted text has to fit a fixed limit: 5000 characters give 0 and write nothing, while
  // 4095 go through. The seek to 4095 further down relies on the first call having left no trace
  // in the file.
  EXPECT_EQ(gzprintf(w, "%s", big.c_str()), 0);
  EXPECT_EQ(gzprintf(w, "%s", fits.c_str()), 4095);
  EXPECT_EQ(gzprintf(w, "abc\n%s", "xyz"), 7);
  EXPECT_EQ(gzprintf(nullptr, "x"), STATUS_STREAM_ERROR);
  EXPECT_EQ(gzclose(w), STATUS_OK);

  gzhandle *h = gzopen(t.path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gzprintf(h, "x"), STATUS_STREAM_ERROR);
  EXPECT_EQ(gzwrite(h, "x", 1), STATUS_STREAM_ERROR);
  EXPECT_EQ(gzseek(h, 4095, SEEK_SET), 4095);
  char line[10];
  // A size of 1 leaves room for the terminator alone, so the result is empty and no character is
  // taken. The next call still gets the whole line, with its newline kept.
  EXPECT_STREQ(gzgets(h, line, 1), "");
  EXPECT_STREQ(gzgets(h, line, 10), "abc\n");
  EXPECT_STREQ(gzgets(h, line, 10), "xyz");
  EXPECT_EQ(gzgets(h, line, 10), nullptr);
  EXPECT_EQ(gzgets(h, nullptr, 10), nullptr);
  EXPECT_EQ(gzclose(h), STATUS_OK);
  EXPECT_EQ(gzread(nullptr, line, 1), STATUS_STREAM_ERROR);
  EXPECT_EQ(gzwrite(nullptr, line, 1), STATUS_STREAM_ERROR);
  EXPECT_EQ(gzclose(nullptr), STATUS_STREAM_ERROR);
  int code = 0;
  EXPECT_STREQ(gzerror(nullptr, &code), "stream error");
  EXPECT_EQ(code, STATUS_STREAM_ERROR);
}

TEST(GzFile, FlushAndParameterChangesMidFile) {
  temp_file t("params");
  const bytes a = text_like(40000, 11), b = random_bytes(30000, 12);
  gzhandle *w = gzopen(t.path.c_str(), "wb6");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gzwrite(w, a.data(), static_cast<uint32_t>(a.size())), static_cast<int>(a.size()));
  EXPECT_EQ(gzsetparams(w, 1, STRATEGY_DEFAULT), STATUS_OK);
  // Two flushes in a row with nothing between them both succeed here, although a repeated flush on
  // a bare deflate stream gives a buffer error.
  EXPECT_EQ(gzflush(w, FLUSH_SYNC), STATUS_OK);
  EXPECT_EQ(gzflush(w, FLUSH_SYNC), STATUS_OK);
  // The rest of the file is stored uncompressed, yet it stays one member: the reference decoder
  // must read both parts as a single stream.
  EXPECT_EQ(gzsetparams(w, 0, STRATEGY_DEFAULT), STATUS_OK);
  EXPECT_EQ(gzwrite(w, b.data(), static_cast<uint32_t>(b.size())), static_cast<int>(b.size()));
  EXPECT_EQ(gzclose(w), STATUS_OK);
  bytes file = t.get();
  auto decoded = reference::inflate_gzip(file.data(), file.size());
  ASSERT_TRUE(decoded);
  bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(decoded->data, both);
}

// Writes that fail reach gzerror with the runtime's text, count and checksum only what was taken, and the
// failed trailer shows in gzclose's result.
TEST(GzFile, WriteErrorsAreReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Writes to this device fail for lack of space. Level 0 does not shrink the data, so 200000
  // bytes have to reach the device during gzwrite and the error appears there instead of at close.
  gzhandle *h = gzopen("/dev/full", "wb0");
  ASSERT_NE(h, nullptr);
  const bytes data = random_bytes(200000, 13);
  int n = gzwrite(h, data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_GE(n, 0);
  EXPECT_LT(n, static_cast<int>(data.size()));
  // The checksum must cover the n bytes reported as taken and no more, so that count and CRC stay
  // in step after a failure.
  EXPECT_EQ(h->running_crc, reference::crc32(data.data(), static_cast<size_t>(n)));
  int code = 0;
  const std::string text = gzerror(h, &code);
  EXPECT_EQ(code, STATUS_FILE_ERROR);
  EXPECT_EQ(text, std::string("/dev/full: ") + std::strerror(ENOSPC));
  EXPECT_EQ(gzclose(h), STATUS_FILE_ERROR);

  // Nothing but the trailer left to write: the failed flush at close is still reported.
  h = gzopen("/dev/full", "wb");
  ASSERT_NE(h, nullptr);
  // One character stays in the buffer, so the call succeeds and the device is first written to at
  // close.
  EXPECT_EQ(gzputc(h, 'x'), 'x');
  EXPECT_EQ(gzclose(h), STATUS_FILE_ERROR);
}

TEST(GzFile, CountsPastTwoGibibytesDoNotWrap) {
  temp_file t("counts");
  const bytes data = text_like(5000, 14);
  gzhandle *w = gzopen(t.path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  w->in_count = INT32_MAX - 10;  // as if 2 GiB had gone before
  EXPECT_EQ(gzwrite(w, data.data(), static_cast<uint32_t>(data.size())), static_cast<int>(data.size()));
  // Adding 5000 would pass the largest 32-bit value, so the counter stops there. The return value
  // of gzwrite is unaffected.
  EXPECT_EQ(w->in_count, INT32_MAX);
  EXPECT_EQ(gzclose(w), STATUS_OK);
  bytes file = t.get();
  auto decoded = reference::inflate_gzip(file.data(), file.size());
  ASSERT_TRUE(decoded);  // the trailer length is the true count modulo 2^32
  EXPECT_EQ(decoded->data, data);

  gzhandle *h = gzopen(t.path.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  // The same rule for reading: three more bytes fit the counter, it then stays at its top, and the
  // read still returns 5000.
  h->out_count = INT32_MAX - 3;
  bytes buf(data.size());
  EXPECT_EQ(gzread(h, buf.data(), static_cast<uint32_t>(buf.size())), static_cast<int>(data.size()));
  EXPECT_EQ(h->out_count, INT32_MAX);
  EXPECT_EQ(gzclose(h), STATUS_OK);
}

TEST(GzFile, ReadsFromAPipe) {
  temp_file t("pipe");
  const bytes text = text_like(8000, 15);
  const bytes file = write_gz(t, text);
  // The file is written to the pipe before anyone reads, so it must fit the pipe's buffer, 64 KiB
  // by default on Linux, or the write would block for ever.
  ASSERT_LT(file.size(), 60000u);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
  // With the write end closed the reader meets an end of file; otherwise gzread would wait for
  // more.
  close(fds[1]);
  gzhandle *h = gzdopen(fds[0], "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(h->path_text), "<fd:" + std::to_string(fds[0]) + ">");
  bytes buf(text.size() + 10);
  EXPECT_EQ(gzread(h, buf.data(), static_cast<uint32_t>(buf.size())), static_cast<int>(text.size()));
  buf.resize(text.size());
  EXPECT_EQ(buf, text);
  EXPECT_EQ(gzclose(h), STATUS_OK);
}

}  // namespace
