// Input and output buffers over memory, files and gzip files; the callback registries; file names; the
// I/O error reporter; and the external entity loader seen through a recording loader.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <squeeze.h>

#include "quorle.h"
#include "quorle/parser.h"

namespace {

namespace fs = std::filesystem;

void silence(void *, const char *, ...) {}

// Gives 0 when no error is recorded, so a test can compare codes without checking for null.
int last_code() {
  xmlErrorPtr e = xmlGetLastError();
  return e != nullptr ? e->code : 0;
}

std::string last_message() {
  xmlErrorPtr e = xmlGetLastError();
  return e != nullptr && e->message != nullptr ? e->message : "";
}

std::string last_str1() {
  xmlErrorPtr e = xmlGetLastError();
  return e != nullptr && e->str1 != nullptr ? e->str1 : "";
}

// Takes the length from the buffer's used count rather than from a terminator, so zero bytes in
// the content survive the comparison.
std::string decoded(const xmlParserInputBuffer *in) {
  return std::string(reinterpret_cast<const char *>(in->decoded->content), in->decoded->used);
}

// Repeats the alphabet from "a", so a shorter pattern is a prefix of a longer one. Tests rely on
// this to check a partial read: the first 4004 bytes of pattern(10000) equal pattern(4004).
std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

class Io : public ::testing::Test {
 protected:
  void SetUp() override {
    xmlSetGenericErrorFunc(nullptr, silence);
    // The tables are process-wide and the default registration does nothing once the flag is up,
    // so both are emptied first. Each test then starts with exactly the default rows.
    xmlCleanupInputCallbacks();
    xmlCleanupOutputCallbacks();
    xmlRegisterDefaultInputCallbacks();
    xmlRegisterDefaultOutputCallbacks();
    xmlResetLastError();
    // The process id keeps test processes that run side by side out of each other's files. Tests
    // within one process reuse the name, which works because TearDown removes the directory.
    dir_ = fs::path(TEST_BINARY_DIR) / ("io_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    xmlCleanupInputCallbacks();
    xmlCleanupOutputCallbacks();
    // Passing null puts the library's default error handler back in place of the silent one.
    xmlSetGenericErrorFunc(nullptr, nullptr);
  }
  std::string write_file(const std::string &name, const std::string &content) {
    std::string path = (dir_ / name).string();
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string write_gzip(const std::string &name, const std::string &content) {
    std::string path = (dir_ / name).string();
    gzhandle *gz = gzopen(path.c_str(), "wb6");
    EXPECT_NE(gz, nullptr);
    EXPECT_EQ(gzwrite(gz, content.data(), static_cast<uint32_t>(content.size())), static_cast<int>(content.size()));
    // Closing writes out the pending compressed data and the gzip trailer; until then the file
    // can't be read back whole.
    EXPECT_EQ(gzclose(gz), 0);
    return path;
  }
  // Grows until nothing more arrives. An error (-1) ends the loop as the end of input (0) does, so
  // a failed read shows up as text that is too short. The buffer stays the caller's to free.
  static std::string read_all(xmlParserInputBufferPtr in) {
    while (xmlParserInputBufferGrow(in, 4000) > 0) {
    }
    return decoded(in);
  }
  fs::path dir_;
};

TEST_F(Io, FileAndGzipInputs) {
  // With its tags the text is 9011 bytes, more than the 4000 asked for in one grow, so reading it
  // back takes several rounds.
  const std::string text = "<doc>" + pattern(9000) + "</doc>";
  struct Case {
    std::string path;
    int compressed;
  } cases[] = {
      {write_file("plain.xml", text), 0},
      {write_gzip("packed.xml.gz", text), 1},
      {"file://" + write_file("url.xml", text), 0},  // the path keeps its leading "/"
      {"file://localhost" + write_file("host.xml", text), 0},
  };
  for (const Case &c : cases) {
    xmlParserInputBufferPtr in = xmlParserInputBufferCreateFilename(c.path.c_str(), CHAR_ENC_NONE);
    ASSERT_NE(in, nullptr) << c.path;
    EXPECT_EQ(in->compressed, c.compressed) << c.path;
    EXPECT_EQ(read_all(in), text) << c.path;
    EXPECT_EQ(xmlParserInputBufferGrow(in, 100), 0);  // at the end: no more reads
    xmlFreeParserInputBuffer(in);
  }
  EXPECT_EQ(xmlParserInputBufferCreateFilename((dir_ / "missing.xml").c_str(), CHAR_ENC_NONE), nullptr);
  // Network names have rows in the default table, yet opening one gives no buffer. The reserved
  // "invalid" domain keeps the result independent of any real host.
  EXPECT_EQ(xmlParserInputBufferCreateFilename("http://example.invalid/doc.xml", CHAR_ENC_NONE), nullptr);
  EXPECT_EQ(xmlParserInputBufferCreateFilename("ftp://example.invalid/doc.xml", CHAR_ENC_NONE), nullptr);
  EXPECT_EQ(xmlParserInputBufferCreateFilename(nullptr, CHAR_ENC_NONE), nullptr);
}

TEST_F(Io, GrowReadsInBatches) {
  std::string path = write_file("big.xml", pattern(10000));
  xmlParserInputBufferPtr in = xmlParserInputBufferCreateFilename(path.c_str(), CHAR_ENC_NONE);
  ASSERT_NE(in, nullptr);
  // A request for exactly 4 bytes is honoured as it stands, while the request for 10 that follows
  // is raised to a batch of 4000. Together they leave 4004 bytes in the buffer.
  EXPECT_EQ(xmlParserInputBufferGrow(in, 4), 4);
  EXPECT_EQ(xmlParserInputBufferGrow(in, 10), 4000);
  EXPECT_EQ(decoded(in), pattern(4004));
  // The content stays zero-terminated just past its used length, even after a partial read.
  EXPECT_EQ(in->decoded->content[in->decoded->used], 0);
  xmlFreeParserInputBuffer(in);
}

// A decoder installed once the file is read to its end (as an encoding switch does after the first
// line) still decodes the bytes left waiting: the end of input is no reason to drop them.
TEST_F(Io, BytesLeftUndecodedAtTheEndAreDecoded) {
  std::string text = pattern(300);
  std::string utf16;
  // Each ASCII letter followed by a zero byte is its UTF-16LE form, so the 300 letters become 600
  // bytes.
  for (char c : text) utf16 += std::string{c, '\0'};
  std::string path = write_file("utf16.xml", utf16);
  xmlParserInputBufferPtr in = xmlParserInputBufferCreateFilename(path.c_str(), CHAR_ENC_NONE);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(xmlParserInputBufferGrow(in, 4000), static_cast<int>(utf16.size()));
  in->decoder = xmlGetCharEncodingHandler(CHAR_ENC_UTF16LE);
  // The switch is made by hand: the bytes read so far become the raw input and an empty buffer
  // takes the decoded text. Ownership moves with the pointers, so nothing is copied or freed here.
  in->rawBytes = in->decoded;
  in->decoded = xmlBufferCreate();
  // The first-line conversion yields 90 characters and so uses 180 of the 600 raw bytes. The other
  // 420 wait in rawBytes, and the next grow has to turn them into 210 characters though the file
  // has no more to give.
  ASSERT_EQ(xmlCharEncFirstLine(in->decoder, in->decoded, in->rawBytes), 90);
  EXPECT_EQ(xmlParserInputBufferGrow(in, 4000), 210);
  EXPECT_EQ(decoded(in), text);
  EXPECT_EQ(xmlParserInputBufferGrow(in, 4000), 0);
  xmlFreeParserInputBuffer(in);
}

TEST_F(Io, DecodingInputWithSplitSurrogatesAndBadBytes) {
  // U+1D11E in UTF-16BE, read by a callback that delivers one byte at a time.
  struct Source {
    std::string bytes;
    // The eight bytes are "<" in two, a surrogate pair in four and ">" in two. The length is
    // passed explicitly because the first byte is zero.
    size_t pos;
  } src{std::string("\x00<\xD8\x34\xDD\x1E\x00>", 8), 0};
  auto read = [](void *ctx, char *buf, int len) -> int {
    auto *s = static_cast<Source *>(ctx);
    if (s->pos >= s->bytes.size() || len < 1) return 0;
    // One byte per call splits each code unit, and the pair itself, across reads, so the decoder
    // has to hold incomplete input until the rest comes.
    buf[0] = s->bytes[s->pos++];
    return 1;
  };
  xmlParserInputBufferPtr in = xmlParserInputBufferCreateIO(read, nullptr, &src, CHAR_ENC_UTF16BE);
  ASSERT_NE(in, nullptr);
  // The grow runs before the position is tested, so the round that delivers the last byte also
  // decodes it before the loop ends.
  while (xmlParserInputBufferGrow(in, 4000) >= 0 && src.pos < src.bytes.size()) {
  }
  EXPECT_EQ(decoded(in), "<\xF0\x9D\x84\x9E>");
  // The count is of raw bytes, not decoded ones: the eight UTF-16 bytes became six bytes of UTF-8.
  EXPECT_EQ(in->rawConsumed, 8u);
  xmlFreeParserInputBuffer(in);

  in = xmlAllocParserInputBuffer(CHAR_ENC_UTF16LE);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(xmlParserInputBufferPush(in, 4, "<\x00\x00\xDC"), 1);  // lone low surrogate after "<"
  // The bad unit does not fail the push that brings it, which still reports the one character
  // decoded before it; the failure comes with the following push.
  EXPECT_EQ(xmlParserInputBufferPush(in, 2, ">\x00"), -1);
  EXPECT_EQ(last_code(), 1544);
  EXPECT_EQ(in->ioError, 1544);  // sticky
  // Once ioError is set, further reading fails, and the text decoded before the error stays
  // available.
  EXPECT_EQ(xmlParserInputBufferGrow(in, 10), -1);
  EXPECT_EQ(decoded(in), "<");
  xmlFreeParserInputBuffer(in);
}

TEST_F(Io, MemoryAndStaticInputs) {
  xmlParserInputBufferPtr mem = xmlParserInputBufferCreateMem("<a/>", 4, CHAR_ENC_NONE);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(decoded(mem), "<a/>");
  // With the content already in place and no source behind it, a read reports the end, 0, rather
  // than an error.
  EXPECT_EQ(xmlParserInputBufferRead(mem, 100), 0);
  xmlFreeParserInputBuffer(mem);
  static const char kStatic[] = "<b/>";
  xmlParserInputBufferPtr st = xmlParserInputBufferCreateStatic(kStatic, 4, CHAR_ENC_NONE);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->decoded->content, reinterpret_cast<const xmlChar *>(kStatic));  // no copy
  EXPECT_EQ(xmlParserInputBufferRead(st, 100), 0);
  xmlFreeParserInputBuffer(st);
  // A zero length, null memory, a negative descriptor and a missing read callback are each refused
  // with null, so there is no buffer to free.
  EXPECT_EQ(xmlParserInputBufferCreateMem("x", 0, CHAR_ENC_NONE), nullptr);
  EXPECT_EQ(xmlParserInputBufferCreateStatic(nullptr, 3, CHAR_ENC_NONE), nullptr);
  EXPECT_EQ(xmlParserInputBufferCreateFd(-1, CHAR_ENC_NONE), nullptr);
  EXPECT_EQ(xmlParserInputBufferCreateIO(nullptr, nullptr, nullptr, CHAR_ENC_NONE), nullptr);

  xmlParserInputBufferPtr none = xmlAllocParserInputBuffer(CHAR_ENC_NONE);
  // Unlike a read on a memory buffer, a direct grow with no read callback is an error and records
  // a code.
  EXPECT_EQ(xmlParserInputBufferGrow(none, 10), -1);
  EXPECT_EQ(last_code(), 1547);
  xmlFreeParserInputBuffer(none);
}

TEST_F(Io, CallerStreamsStayOpen) {
  std::string path = write_file("stream.xml", "<s/>");
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  xmlParserInputBufferPtr in = xmlParserInputBufferCreateFile(f, CHAR_ENC_NONE);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_all(in), "<s/>");
  xmlFreeParserInputBuffer(in);
  // Freeing the input buffer must not close a stream the caller passed in. The seek would have no
  // valid stream to work on otherwise, and the caller still does the closing.
  EXPECT_EQ(fseek(f, 0, SEEK_SET), 0);  // still open
  fclose(f);
  EXPECT_EQ(xmlFileOpen("-"), stdin);
  EXPECT_EQ(xmlFileClose(stdin), 0);
}

TEST_F(Io, FileNames) {
  std::string spaced = write_file("with space.xml", "x");
  std::string escaped = (dir_ / "with%20space.xml").string();
  // The name is tried literally first and no file is called that, so the open succeeds through the
  // "%20" read as a space.
  void *f = xmlFileOpen(escaped.c_str());  // second attempt, unescaped
  ASSERT_NE(f, nullptr);
  xmlFileClose(f);
  write_file("a", "x");
  // "%00" would cut the name to the existing file "a": refused rather than truncated.
  std::string zero = (dir_ / "a%00.xml").string();
  EXPECT_EQ(xmlFileOpen(zero.c_str()), nullptr);
  EXPECT_EQ(xmlParserInputBufferCreateFilename(zero.c_str(), CHAR_ENC_NONE), nullptr);
  xmlOutputBufferPtr out = xmlOutputBufferCreateFilename((dir_ / "b%00.xml").c_str(), nullptr, 0);
  ASSERT_NE(out, nullptr);
  xmlOutputBufferClose(out);
  EXPECT_TRUE(fs::exists(dir_ / "b%00.xml"));  // written under the name as given, not as "b"
  EXPECT_FALSE(fs::exists(dir_ / "b"));

  // The results tell three cases apart: 2 for a directory, 1 for another existing file, and 0 for
  // a name that is missing or null.
  EXPECT_EQ(xmlCheckFilename(dir_.c_str()), 2);
  EXPECT_EQ(xmlCheckFilename(spaced.c_str()), 1);
  EXPECT_EQ(xmlCheckFilename((dir_ / "nope").c_str()), 0);
  EXPECT_EQ(xmlCheckFilename(nullptr), 0);

  struct Case {
    const char *name;
    const char *dir;
  } cases[] = {{"/doc.xml", "/"}, {"a\\b\\c.xml", "a\\b"}, {"x/y/z.xml", "x/y"}};
  for (const Case &c : cases) {
    char *d = xmlParserGetDirectory(c.name);
    EXPECT_STREQ(d, c.dir);
    xmlFree(d);
  }
  // A name with no separator yields the current directory. The result is allocated, so the caller
  // releases it with xmlFree.
  char *cwd = xmlParserGetDirectory("doc.xml");
  EXPECT_EQ(std::string(cwd), fs::current_path().string());
  xmlFree(cwd);
}

TEST_F(Io, CallbackRegistry) {
  xmlCleanupInputCallbacks();
  // Static, so that the lambdas can use it without a capture; one with a capture would not convert
  // to the plain function pointer the registry takes.
  static std::vector<std::string> calls;
  calls.clear();
  auto match_all = [](const char *) { return 1; };
  auto open_first = [](const char *) -> void * {
    calls.push_back("first");
    // Any non-null pointer serves as an open context. The vector's own address is used so that the
    // buffer's context can be recognised below.
    return &calls;
  };
  auto open_second = [](const char *) -> void * {
    calls.push_back("second");
    return nullptr;
  };
  auto read = [](void *, char *, int) { return 0; };
  auto close = [](void *) {
    calls.push_back("close");
    return 0;
  };
  EXPECT_EQ(xmlRegisterInputCallbacks(match_all, open_first, read, close), 0);
  EXPECT_EQ(xmlRegisterInputCallbacks(match_all, open_second, read, close), 1);
  xmlRegisterDefaultInputCallbacks();  // the caller registered first: no defaults
  std::string path = write_file("real.xml", "<r/>");
  xmlParserInputBufferPtr in = xmlParserInputBufferCreateFilename(path.c_str(), CHAR_ENC_NONE);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->context, &calls);
  xmlFreeParserInputBuffer(in);
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "first", "close"}));  // newest first, failing open skipped
  EXPECT_EQ(xmlPopInputCallbacks(), 1);
  EXPECT_EQ(xmlPopInputCallbacks(), 0);
  // A pop returns the number of rows left, hence 1 and then 0; with the table empty it returns -1.
  EXPECT_EQ(xmlPopInputCallbacks(), -1);
  // The table is empty again, so the rows take indexes 0 to 14 in order. That fills its 15 slots,
  // and the next registration is refused.
  for (int i = 0; i < 15; i++) EXPECT_EQ(xmlRegisterInputCallbacks(match_all, open_first, read, close), i);
  EXPECT_EQ(xmlRegisterInputCallbacks(match_all, open_first, read, close), -1);
  for (int i = 0; i < 13; i++) EXPECT_GE(xmlRegisterOutputCallbacks(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(xmlRegisterOutputCallbacks(nullptr, nullptr, nullptr, nullptr), -1);  // two defaults + 13
}

TEST_F(Io, OutputBuffersAccumulateAndFlush) {
  struct Sink {
    std::string bytes;
    int calls = 0;
    bool fail = false;
  };
  auto write = [](void *ctx, const char *buf, int len) -> int {
    auto *s = static_cast<Sink *>(ctx);
    // Counting the calls is what lets the tests tell buffered data from data passed on, and see
    // whether a failed sink is tried again.
    s->calls++;
    if (s->fail) return -1;
    s->bytes.append(buf, static_cast<size_t>(len));
    return len;
  };
  Sink sink;
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(write, nullptr, &sink, nullptr);
  ASSERT_NE(out, nullptr);
  // A short write stays in the buffer: it returns 0 and the callback isn't called. Closing flushes
  // it and returns the total, 10.
  EXPECT_EQ(xmlOutputBufferWrite(out, 10, "0123456789"), 0);
  EXPECT_EQ(sink.calls, 0);
  EXPECT_EQ(xmlOutputBufferClose(out), 10);
  EXPECT_EQ(sink.bytes, "0123456789");

  Sink big;
  out = xmlOutputBufferCreateIO(write, nullptr, &big, nullptr);
  std::string text = pattern(40000);
  EXPECT_EQ(xmlOutputBufferWrite(out, static_cast<int>(text.size()), text.data()), 40000);
  // The 40000 bytes go out as 16000, 16000 and 8000, all before the close.
  EXPECT_EQ(big.calls, 3);  // chunks of 16000
  EXPECT_EQ(xmlOutputBufferClose(out), 40000);
  EXPECT_EQ(big.bytes, text);

  Sink utf16;
  out = xmlOutputBufferCreateIO(write, nullptr, &utf16, xmlFindCharEncodingHandler("UTF-16"));
  xmlOutputBufferWriteString(out, "a");
  // Two bytes of byte order mark and two for the letter make 4: the total counts encoded bytes,
  // not the characters given.
  EXPECT_EQ(xmlOutputBufferClose(out), 4);
  EXPECT_EQ(utf16.bytes, std::string("\xFF\xFE"
                                     "a\x00",
                                     4));

  Sink failing;
  failing.fail = true;
  out = xmlOutputBufferCreateIO(write, nullptr, &failing, nullptr);
  EXPECT_EQ(xmlOutputBufferWrite(out, static_cast<int>(text.size()), text.data()), -1);
  EXPECT_EQ(last_code(), 1546);
  EXPECT_EQ(last_message(), "write error");
  // The first failure sticks to the buffer. Later writes, a flush and the close all report -1
  // without going back to the callback, so its call count stays at 1.
  EXPECT_EQ(xmlOutputBufferWrite(out, 1, "x"), -1);
  EXPECT_EQ(xmlOutputBufferFlush(out), -1);
  EXPECT_EQ(failing.calls, 1);
  EXPECT_EQ(xmlOutputBufferClose(out), -1);

  Sink escaped;
  out = xmlOutputBufferCreateIO(write, nullptr, &escaped, nullptr);
  EXPECT_GE(xmlOutputBufferWriteEscape(out, reinterpret_cast<const xmlChar *>("a < b & c\r"), nullptr), 0);
  xmlOutputBufferClose(out);
  // With no escaping function given, the default one is used. It also writes the carriage return
  // as a character reference, since a parser would otherwise normalise it to a line feed.
  EXPECT_EQ(escaped.bytes, "a &lt; b &amp; c&#13;");

  xmlBufferPtr target = xmlBufferCreate();
  out = xmlOutputBufferCreateBuffer(target, xmlFindCharEncodingHandler("ISO-8859-1"));
  xmlOutputBufferWriteString(out, "\xC3\xA9\xE2\x82\xAC");
  // The first character fits ISO-8859-1 in one byte. The euro sign doesn't, so it becomes the
  // seven-character reference "&#8364;", making 8 in all.
  EXPECT_EQ(xmlOutputBufferClose(out), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(target->content), target->used), "\xE9&#8364;");
  // The buffer belongs to the caller and outlives the close, which is why its content could be
  // checked after it.
  xmlBufferFree(target);
  EXPECT_EQ(xmlOutputBufferCreateIO(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(xmlOutputBufferClose(nullptr), -1);
}

TEST_F(Io, OutputToFilesAndGzipFiles) {
  const std::string text = "<doc>" + pattern(5000) + "</doc>";
  std::string plain = (dir_ / "out.xml").string(), packed = (dir_ / "out.xml.gz").string();
  // Level 0 writes a plain file and level 6 a gzip one. Reading each back through the input side
  // checks that both directions agree on the format and the compressed mark.
  for (const auto &[path, level] : {std::pair{plain, 0}, std::pair{packed, 6}}) {
    xmlOutputBufferPtr out = xmlOutputBufferCreateFilename(path.c_str(), nullptr, level);
    ASSERT_NE(out, nullptr);
    EXPECT_GE(xmlOutputBufferWrite(out, static_cast<int>(text.size()), text.data()), 0);
    EXPECT_GE(xmlOutputBufferClose(out), 0);
    xmlParserInputBufferPtr in = xmlParserInputBufferCreateFilename(path.c_str(), CHAR_ENC_NONE);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->compressed, level > 0 ? 1 : 0);
    EXPECT_EQ(read_all(in), text);
    xmlFreeParserInputBuffer(in);
  }
  // Missing directories on the way are not created; the open fails instead.
  EXPECT_EQ(xmlOutputBufferCreateFilename((dir_ / "no/such/dir.xml").c_str(), nullptr, 0), nullptr);
  xmlOutputBufferPtr http = xmlOutputBufferCreateFilename("http://example.invalid/up.xml", nullptr, 0);
  ASSERT_NE(http, nullptr);  // collected in memory; the upload itself declines at close
  EXPECT_GE(xmlOutputBufferWrite(http, 5, "<a/>\n"), 0);
  EXPECT_EQ(xmlOutputBufferClose(http), -1);
}

TEST_F(Io, ErrorReporter) {
  // With code 0 the reporter derives the code from errno, so errno has to be set right before the
  // call.
  errno = ENOENT;
  __xmlIOErr(XML_FROM_IO, 0, "some/file.xml");
  EXPECT_EQ(last_code(), 1524);
  EXPECT_EQ(last_message(), "No such file or directory");
  EXPECT_EQ(last_str1(), "some/file.xml");
  // A code with no message of its own is kept as given and gets the general text.
  __xmlIOErr(XML_FROM_IO, 1600, nullptr);
  EXPECT_EQ(last_code(), 1600);
  EXPECT_EQ(last_message(), "Unknown IO error");
  __xmlIOErr(XML_FROM_FTP, 1543, "ftp://x/");
  EXPECT_EQ(xmlGetLastError()->domain, XML_FROM_FTP);
  // Here the extra string becomes part of the message; for the missing file above it was kept in
  // str1 beside the system's text.
  EXPECT_EQ(last_message(), "Attempt to load network entity ftp://x/");
  errno = EOPNOTSUPP;
  xmlIOErr(0, nullptr);
  // This errno value is reported under the general code 1500.
  EXPECT_EQ(last_code(), 1500);
}

// "(null)" stands for a null argument, so the tests can tell it from an empty string.
struct Recorded {
  std::string url;
  std::string id;
  int calls = 0;
};
Recorded recorded;

xmlParserInputPtr recording_loader(const char *URL, const char *ID, xmlParserCtxtPtr) {
  recorded.calls++;
  recorded.url = URL != nullptr ? URL : "(null)";
  recorded.id = ID != nullptr ? ID : "(null)";
  // Loading nothing leaves no input to free, and the tests look at the arguments alone.
  return nullptr;
}

TEST_F(Io, ExternalEntityLoader) {
  xmlExternalEntityLoader original = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(recording_loader);
  std::string cwd = fs::current_path().string();
  // The relative name must refer to the test's own directory. The old directory has to be put
  // back, because it is shared by the whole process.
  fs::current_path(dir_);
  write_file("local.dtd", "");
  struct Case {
    const char *url;
    std::string expected;
  } cases[] = {
      {"local.dtd", "local.dtd"},  // existing: unchanged
      {nullptr, "(null)"},
  };
  for (const Case &c : cases) {
    recorded = {};
    EXPECT_EQ(xmlLoadExternalEntity(c.url, "-//pub", nullptr), nullptr);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.url, c.expected);
    EXPECT_EQ(recorded.id, "-//pub");
  }
  recorded = {};
  xmlLoadExternalEntity("missing file.dtd", nullptr, nullptr);
  xmlChar *canonic = xmlCanonicPath(reinterpret_cast<const xmlChar *>("missing file.dtd"));
  // Compared with what xmlCanonicPath returns rather than with a fixed string, so the test holds
  // whatever escaping that function applies to the space.
  EXPECT_EQ(recorded.url, reinterpret_cast<char *>(canonic));  // the canonical form
  xmlFree(canonic);
  fs::current_path(cwd);
  // The loader is process-wide, so the recording one must not stay behind. From here on the
  // default loader is called directly through the saved pointer.
  xmlSetExternalEntityLoader(original);

  // The default loader under the no-network option.
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  ctxt->options = XML_PARSE_NO_NETWORK | XML_PARSE_RECOVER;
  xmlResetLastError();
  // The upper-case scheme shows that a network name is recognised whatever its case.
  EXPECT_EQ(original("HTTP://example.invalid/doc.dtd", nullptr, ctxt), nullptr);
  EXPECT_EQ(last_code(), 1543);
  EXPECT_EQ(last_message(), "Attempt to load network entity HTTP://example.invalid/doc.dtd");
  // The context's options come back unchanged from a refused load, including the one that caused
  // the refusal.
  EXPECT_EQ(ctxt->options, XML_PARSE_NO_NETWORK | XML_PARSE_RECOVER);
  EXPECT_EQ(xmlNoNetExternalEntityLoader("ftp://example.invalid/e", nullptr, nullptr), nullptr);
  EXPECT_EQ(last_code(), 1543);

  xmlResetLastError();
  EXPECT_EQ(original(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(last_code(), 1549);
  EXPECT_EQ(last_message(), "failed to load external entity \"NULL\"\n");
  EXPECT_EQ(xmlGetLastError()->level, XML_ERR_ERROR);  // no context: error level
  ctxt->options = 0;
  EXPECT_EQ(original(nullptr, "-//id", ctxt), nullptr);
  EXPECT_EQ(last_message(), "failed to load external entity \"-//id\"\n");
  EXPECT_EQ(xmlGetLastError()->level, XML_ERR_WARNING);  // not validating: a warning
  // The same missing entity is a warning while the context isn't validating and an error once it
  // is.
  ctxt->validate = 1;
  EXPECT_EQ(original(nullptr, "-//id", ctxt), nullptr);
  EXPECT_EQ(xmlGetLastError()->level, XML_ERR_ERROR);
  ctxt->options = XML_PARSE_NO_NETWORK;  // local files still load
  std::string local = write_file("entity.ent", "<e>text</e>");
  xmlParserInputPtr input = original(local.c_str(), nullptr, ctxt);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->buf->compressed, 0);
  xmlFreeInputStream(input);
  xmlFreeParserCtxt(ctxt);
}

// One budget shared by the three functions below. With 2, the first two allocations succeed and
// the third fails; the counter keeps falling below zero, so all later ones fail too.
int allocations_left;
void *failing_malloc(size_t n) { return allocations_left-- > 0 ? malloc(n) : nullptr; }
void *failing_realloc(void *p, size_t n) { return allocations_left-- > 0 ? realloc(p, n) : nullptr; }
char *failing_strdup(const char *s) { return allocations_left-- > 0 ? strdup(s) : nullptr; }

// Every allocation failure on the way through an input and an output buffer is reported as a failure
// and leaks nothing.
TEST_F(Io, AllocationFailures) {
  // Done before the failing allocator goes in, so that setting up the encoding handlers neither
  // uses the budget nor fails halfway.
  xmlInitCharEncodingHandlers();
  xmlFreeFunc free_fn;
  xmlMallocFunc malloc_fn;
  xmlReallocFunc realloc_fn;
  xmlStrdupFunc strdup_fn;
  xmlMemGet(&free_fn, &malloc_fn, &realloc_fn, &strdup_fn);
  const std::string text = pattern(20000);
  std::string utf16;
  for (char c : text) utf16 += std::string{c, '\0'};
  bool completed = false;
  // Each round allows one more allocation than the last, so the failure moves step by step along
  // the path until a round gets through whole.
  for (int budget = 0; !completed; budget++) {
    // Stops the test if no budget is ever enough. It runs while the ordinary allocators are in
    // place, so leaving here does not strand the failing ones.
    ASSERT_LT(budget, 200);
    allocations_left = budget;
    xmlMemSetup(free, failing_malloc, failing_realloc, failing_strdup);
    bool ok = false;
    if (xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(CHAR_ENC_UTF16LE)) {
      ok = xmlParserInputBufferPush(in, static_cast<int>(utf16.size()), utf16.data()) == static_cast<int>(text.size());
      if (ok) {
        EXPECT_EQ(decoded(in), text);
      }
      xmlFreeParserInputBuffer(in);
    }
    // The output half runs even when the input half failed, so its own failure paths are exercised
    // with whatever budget remains.
    xmlBufferPtr target = xmlBufferCreate();
    xmlOutputBufferPtr out = target != nullptr
                                 ? xmlOutputBufferCreateBuffer(target, xmlFindCharEncodingHandler("UTF-16"))
                                 : nullptr;
    if (out != nullptr) {
      int wrote = xmlOutputBufferWrite(out, static_cast<int>(text.size()), text.data());
      int closed = xmlOutputBufferClose(out);
      if (ok && wrote >= 0 && closed >= 0) {
        // Success needs both halves and the exact size: a byte order mark of 2 and two bytes for
        // each of the 20000 letters, 40002 in all.
        completed = target->used == 2 + utf16.size();
      }
    }
    if (target != nullptr) xmlBufferFree(target);
    // Restored in each round, after the buffers made under the failing allocators have been freed.
    xmlMemSetup(free_fn, malloc_fn, realloc_fn, strdup_fn);
  }
}

}  // namespace
