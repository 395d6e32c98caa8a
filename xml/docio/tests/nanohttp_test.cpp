// The HTTP client against fake servers on 127.0.0.1: request heads, answers split across reads, gzip
// bodies, short and cut bodies, saving, redirections (their count, relative targets, other servers),
// refused requests, long heads, time-outs and proxies from the environment.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "docio_test.h"
#include "nano/nano_socket.h"
#include "net_peer.h"
#include "oom_support.h"
#include "quorle/io.h"
#include "quorle/nanohttp.h"
#include "quorle/parser.h"
#include "quorle/save.h"
#include "squeeze.h"

using namespace docio_test;
using net_peer::Server;

namespace {

// The buffer leaves 1024 bytes beyond the input, because one call with FLUSH_FINISH has to end the
// stream: data that does not shrink still needs room for the framing, and a full buffer would give
// another status than STATUS_STREAM_END.
std::string gzip(const std::string &data) {
  z_stream_rec s{};
  EXPECT_EQ(deflateInit2_(&s, 6, METHOD_DEFLATE, 31, 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  std::string out(data.size() + 1024, '\0');
  s.in_ptr = reinterpret_cast<const uint8_t *>(data.data());
  s.in_left = static_cast<uint32_t>(data.size());
  s.out_ptr = reinterpret_cast<uint8_t *>(out.data());
  s.out_left = static_cast<uint32_t>(out.size());
  EXPECT_EQ(deflate(&s, FLUSH_FINISH), STATUS_STREAM_END);
  // Cuts the zero-filled tail, so that the string's size can serve as a Content-Length and the cut
  // positions in the tests count from the real end.
  out.resize(s.out_total);
  deflateEnd(&s);
  return out;
}

// Reads until the client returns 0 or less and hands that final value back in *last: 0 for a
// complete body, -1 for a failed one. Bytes read before a failure are still returned, so a test
// can check both the partial body and the error.
std::string read_all(void *ctxt, int *last) {
  std::string body;
  char buf[1000];
  int n;
  while ((n = xmlNanoHTTPRead(ctxt, buf, sizeof buf)) > 0) body.append(buf, static_cast<size_t>(n));
  *last = n;
  return body;
}

// A server that records each request head and answers every connection with the same text.
struct Answering {
  // Guards requests, which the server's thread appends to while the test's thread may be reading
  // it.
  std::mutex lock;
  std::vector<std::string> requests;
  std::string answer;
  // Bytes for each send; 0 sends the whole answer without pauses.
  size_t piece = 0;
  // Must stay the last member. Its thread starts in its constructor and uses the members above, so
  // they have to exist first; on destruction it goes first and joins the thread before they are
  // gone.
  Server server{[this](int c, int) {
    std::string head = net_peer::read_until(c, "\r\n\r\n");
    {
      std::lock_guard<std::mutex> g(lock);
      // Recorded before the answer goes out, so a test that has seen the answer's status finds the
      // head already there.
      requests.push_back(head);
    }
    if (piece != 0) {
      net_peer::send_split(c, answer, piece);
    } else {
      net_peer::send_text(c, answer);
    }
  }};
  explicit Answering(std::string a, size_t p = 0) : answer(std::move(a)), piece(p) {}
  // Returns a copy made under the lock. An index that was not reached gives an empty string, so
  // the comparison in the test fails instead of reading past the vector.
  std::string request(size_t i) {
    std::lock_guard<std::mutex> g(lock);
    return i < requests.size() ? requests[i] : "";
  }
};

class NanoHTTP : public ::testing::Test {
 protected:
  // A proxy set in the developer's environment would take the requests away from the local
  // servers. The clean-up drops client state left by an earlier test, and 2000 ms bounds the wait
  // when an expected answer does not come.
  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("no_proxy");
    xmlNanoHTTPCleanup();
    quorle::nano::set_timeout_ms_for_tests(2000);
  }
  // Runs after a failed ASSERT too, so the 200 or 300 ms that some tests set do not reach the next
  // test.
  void TearDown() override {
    xmlNanoHTTPCleanup();
    quorle::nano::set_timeout_ms_for_tests(0);
  }
  // The process id keeps test programs that run side by side from writing the same file; within
  // one program the `what` part has to differ.
  std::string temp_name(const char *what) {
    return std::string(TEST_BINARY_DIR) + "/nanohttp_" + what + "_" + std::to_string(getpid()) + ".out";
  }
};

// The heads are compared whole, so a header added, dropped or moved in the client shows up here.
// The Host header has to name the port, since the servers do not listen on the scheme's default
// one.
TEST_F(NanoHTTP, RequestHeadsCarryPortQueryAndBodyLength) {
  Answering peer("HTTP/1.0 200 OK\r\n\r\n");
  std::string port = std::to_string(peer.server.port());
  void *c = xmlNanoHTTPOpen(peer.server.url("/dir/doc.xml?a=1&b=2").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoHTTPReturnCode(c), 200);
  xmlNanoHTTPClose(c);
  EXPECT_EQ(peer.request(0),
            "GET /dir/doc.xml?a=1&b=2 HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\nAccept-Encoding: gzip\r\n\r\n");

  // The caller owns both the type it passes and the one it gets back.
  char *given = xmlMemStrdup("text/xml"), *type = given;
  // The body is empty but not null, and the request still announces Content-Length: 0, which the
  // GET above does not.
  c = xmlNanoHTTPMethod(peer.server.url("/up").c_str(), "PUT", "", &type, "X-Extra: yes\r\n", 0);
  ASSERT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
  // The answer has no Content-Type, so the client sets the pointer to null. The string passed in
  // is now reachable only through `given`, which is why the test kept it.
  EXPECT_EQ(type, nullptr);
  xmlFree(given);
  EXPECT_EQ(peer.request(1), "PUT /up HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                                 "\r\nAccept-Encoding: gzip\r\nContent-Type: text/xml\r\nX-Extra: yes\r\n"
                                 "Content-Length: 0\r\n\r\n");
}

TEST_F(NanoHTTP, AnswerSplitAcrossReads) {
  const std::string whole_body = "<doc>" + std::string(20000, 'x') + "</doc>";
  // send_split pauses 2 ms after each piece, so the 20,011-byte body sent one byte at a time would
  // take over 40 s. The small pieces therefore get 100 pieces' worth of body: 100 bytes for 1 and
  // 700 for 7.
  for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
    // Pieces of one byte or a few, each in a read of its own, through the head and into the body.
    const std::string body = piece == 4096 ? whole_body : whole_body.substr(0, 100 * piece);
    Answering peer("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=ISO-8859-1\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n" + body,
                   piece);
    char *type = nullptr;
    void *c = xmlNanoHTTPOpen(peer.server.url("/").c_str(), &type);
    ASSERT_NE(c, nullptr) << piece;
    EXPECT_EQ(xmlNanoHTTPReturnCode(c), 200);
    // The type handed to the caller is the header's full value, while the context's accessors
    // split it: the part before the semicolon is the MIME type and the charset parameter is the
    // encoding.
    EXPECT_STREQ(type, "text/xml; charset=ISO-8859-1");
    EXPECT_STREQ(xmlNanoHTTPMimeType(c), "text/xml");
    EXPECT_STREQ(xmlNanoHTTPEncoding(c), "ISO-8859-1");
    EXPECT_STREQ(xmlNanoHTTPAuthHeader(c), "Basic realm=\"r\"");
    EXPECT_EQ(xmlNanoHTTPContentLength(c), static_cast<int>(body.size()));
    int last;
    EXPECT_EQ(read_all(c, &last), body);
    EXPECT_EQ(last, 0);
    xmlNanoHTTPClose(c);
    xmlFree(type);
  }
}

// A status line that does not parse does not fail the open: the context comes back with code 0. A
// version without a minor part and tabs as separators are accepted; a lower-case protocol name, a
// missing version and a code with a letter in it are not.
TEST_F(NanoHTTP, StatusLinesThatDoNotFitAreIgnored) {
  struct Case {
    const char *line;
    int status;
  } cases[] = {{"HTTP/1.0 404 Not Found", 404}, {"HTTP/2 301", 301},          {"HTTP/1.0 20x", 0},
               {"http/1.0 200 OK", 0},          {"HTTP/1.0\t503\tbusy", 503}, {"HTTP/ 200", 0}};
  for (const Case &k : cases) {
    Answering peer(std::string(k.line) + "\r\n\r\n");
    void *c = xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr);
    ASSERT_NE(c, nullptr) << k.line;
    EXPECT_EQ(xmlNanoHTTPReturnCode(c), k.status) << k.line;
    xmlNanoHTTPClose(c);
  }
}

TEST_F(NanoHTTP, GzipBodiesAreInflatedAndACutStreamFails) {
  std::string body;
  // Makes 78,890 bytes, so inflated data has to be carried over at least 79 reads of 1000 bytes.
  for (int i = 0; i < 5000; i++) body += "<item n=\"" + std::to_string(i) + "\"/>";
  std::string packed = gzip(body);
  {
    // There is no Content-Length, so the gzip stream has to tell where the body ends. Pieces of
    // 999 bytes cut the stream at places that have nothing to do with its structure.
    Answering peer("HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + packed, 999);
    void *c = xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    int last;
    EXPECT_EQ(read_all(c, &last), body);
    EXPECT_EQ(last, 0);
    xmlNanoHTTPClose(c);
  }
  // The cuts fall inside the gzip header, in the middle of the compressed data, and before the
  // last four bytes of the trailer. In the last case the deflate data is complete, and the missing
  // length field alone has to make the read fail.
  for (size_t cut : {size_t(5), packed.size() / 2, packed.size() - 4}) {
    // The upper-case GZIP also checks that the encoding's name is matched without regard to case.
    Answering peer("HTTP/1.0 200 OK\r\nContent-Encoding: GZIP\r\n\r\n" + packed.substr(0, cut));
    void *c = xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    int last;
    std::string got = read_all(c, &last);
    EXPECT_EQ(last, -1) << cut;
    // What came out before the failure must be a true beginning of the body; an empty string
    // passes, as the five-byte cut may give nothing.
    EXPECT_EQ(body.compare(0, got.size(), got), 0);
    // The error stays: a further read fails again instead of reporting a normal end. `last` merely
    // serves as a one-byte buffer here.
    EXPECT_EQ(xmlNanoHTTPRead(c, &last, 1), -1);
    xmlNanoHTTPClose(c);
  }
}

TEST_F(NanoHTTP, ABodyShorterThanItsLengthIsAnError) {
  Answering peer("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
  void *c = xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  int last;
  // The ten bytes that did arrive are delivered first, and the failure comes with the read after
  // them.
  EXPECT_EQ(read_all(c, &last), "0123456789");
  EXPECT_EQ(last, -1);
  xmlNanoHTTPClose(c);

  // The length is the end: bytes after it are not part of the body.
  Answering longer("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA");
  c = xmlNanoHTTPOpen(longer.server.url("/").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(read_all(c, &last), "abcd");
  EXPECT_EQ(last, 0);
  xmlNanoHTTPClose(c);
}

TEST_F(NanoHTTP, SilenceInsideAKnownLengthFailsWithinTheBound) {
  quorle::nano::set_timeout_ms_for_tests(200);
  Server peer([](int c, int) {
    net_peer::read_until(c, "\r\n\r\n");
    net_peer::send_text(c, "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nabc");
    // Keeps the connection open after 3 of the 50 bytes, so the client sees silence and not a
    // close. The server's destructor joins this thread, so the test waits for the sleep to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  });
  void *c = xmlNanoHTTPOpen(peer.url("/").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  int last;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_all(c, &last), "abc");
  EXPECT_EQ(last, -1);
  // 700 ms lies between the 200 ms time-out and the 800 ms after which the server closes, so a
  // client that merely waited for the close would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  xmlNanoHTTPClose(c);
}

TEST_F(NanoHTTP, SaveTruncatesAndReportsShortBodies) {
  // The old content is longer than anything saved below; a save that did not truncate would leave
  // a tail of z characters.
  std::string file = temp_name("save");
  { std::ofstream(file) << std::string(5000, 'z'); }
  std::string packed = gzip("hello hello hello");
  Answering peer("HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) +
                 "\r\n\r\n" + packed);
  EXPECT_EQ(xmlNanoHTTPSave(xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr), file.c_str()), 0);
  EXPECT_EQ(read_file(file), packed);  // saved as sent, not inflated

  Answering cut("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  // A short body gives -1, yet the bytes that came stay in the file. Callers have to look at the
  // result, not at whether the file exists.
  EXPECT_EQ(xmlNanoHTTPSave(xmlNanoHTTPOpen(cut.server.url("/").c_str(), nullptr), file.c_str()), -1);
  EXPECT_EQ(read_file(file), "abc");

  Answering fetched("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nfetched");
  char *type = nullptr;
  EXPECT_EQ(xmlNanoHTTPFetch(fetched.server.url("/").c_str(), file.c_str(), &type), 0);
  EXPECT_STREQ(type, "text/plain");
  xmlFree(type);
  EXPECT_EQ(read_file(file), "fetched");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  unlink(file.c_str());
  // A null context is answered with -1, so the result of an open can be passed straight in, as
  // above, and a failed open shows up in the result of the save.
  EXPECT_EQ(xmlNanoHTTPSave(nullptr, file.c_str()), -1);
}

TEST_F(NanoHTTP, SaveToDashWritesStandardOutputAndLeavesItOpen) {
  std::string file = temp_name("stdout");
  // Output still buffered for the real standard output would otherwise be flushed into the file
  // after the switch and spoil the comparison.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Checked before dup2, since a failed ASSERT leaves the test at once and must not leave standard
  // output redirected.
  ASSERT_GE(out, 0);
  dup2(out, STDOUT_FILENO);
  close(out);
  Answering peer("HTTP/1.0 200 OK\r\n\r\nto standard output");
  int result = xmlNanoHTTPSave(xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr), "-");
  // Has to be asked before the next line, because dup2 opens the descriptor again and would hide
  // that the save had closed it.
  bool still_open = fcntl(STDOUT_FILENO, F_GETFD) != -1;
  // Standard output is restored before the first EXPECT, so that failure messages reach the
  // terminal and not the file.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(still_open);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
  EXPECT_EQ(read_file(file), "to standard output");
  unlink(file.c_str());
}

// Answers /r/N with a relative redirection to /r/N+1 until N reaches 10.
struct Redirecting {
  std::mutex lock;
  std::vector<std::string> requests;
  // Declared last for the same reason as in Answering: the thread uses the lock and the vector and
  // must be joined before they go.
  Server server{[this](int c, int) {
    std::string head = net_peer::read_until(c, "\r\n\r\n");
    {
      std::lock_guard<std::mutex> g(lock);
      requests.push_back(head);
    }
    // atoi stops at the space after the number, so "GET /r/3 HTTP/1.0" gives 3 and the answer
    // points to /r/4. A minus sign is read as well, which lets a test start one step earlier at
    // /r/-1.
    int n = atoi(head.c_str() + head.find("/r/") + 3);
    if (n >= 10) {
      net_peer::send_text(c, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");
    } else {
      // The redirection has a body of its own, so a client that mixed it into the final answer
      // would read "moved" as well as "done".
      net_peer::send_text(
          c, "HTTP/1.0 302 Found\r\nLocation: /r/" + std::to_string(n + 1) + "\r\nContent-Length: 5\r\n\r\nmoved");
    }
  }};
};

TEST_F(NanoHTTP, TenRedirectionsAreFollowedAndTheEleventhRefused) {
  Redirecting peer;
  char *redir = nullptr;
  void *c = xmlNanoHTTPOpenRedir(peer.server.url("/r/0").c_str(), nullptr, &redir);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoHTTPReturnCode(c), 200);
  // The relative target keeps the port of the request.
  EXPECT_EQ(std::string(redir), peer.server.url("/r/10"));
  // The caller's string and the context's agree. The caller's is a separate one, still valid after
  // the close and freed on its own.
  EXPECT_STREQ(xmlNanoHTTPRedir(c), redir);
  int last;
  EXPECT_EQ(read_all(c, &last), "done");
  xmlNanoHTTPClose(c);
  xmlFree(redir);
  // One connection for each of /r/0 to /r/10: ten redirections and the final answer.
  EXPECT_EQ(peer.server.connections(), 11);

  // From -1 the chain reaches /r/10 only with the eleventh redirection, so the open gives no
  // context at all, not the last 302.
  EXPECT_EQ(xmlNanoHTTPOpen(peer.server.url("/r/-1").c_str(), nullptr), nullptr);
}

TEST_F(NanoHTTP, ARedirectionIsLeftAtTheEndOfItsLength) {
  // The server keeps the redirection's connection open: its length, not its end, finishes it.
  Answering target("HTTP/1.0 200 OK\r\n\r\nnew");
  std::string moved = "HTTP/1.0 301 Moved\r\nLocation: " + target.server.url("/new") +
                      "\r\nContent-Length: 5\r\n\r\nmoved";
  Server origin([&](int c, int) {
    net_peer::read_until(c, "\r\n\r\n");
    net_peer::send_text(c, moved);
    // The hold of 1500 ms is longer than the 1000 ms allowed below but shorter than the 2000 ms
    // time-out, so a client that waited for the close would still succeed, only too late, and fail
    // on the time alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  });
  auto start = std::chrono::steady_clock::now();
  void *c = xmlNanoHTTPOpen(origin.url("/old").c_str(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoHTTPReturnCode(c), 200);
  xmlNanoHTTPClose(c);
}

// A redirection status without a target is an ordinary answer: the open succeeds, the code stays
// 302 and there is no redirection URL.
TEST_F(NanoHTTP, AnswersWithoutLocationAreReturned) {
  Answering peer("HTTP/1.0 302 Found\r\n\r\n");
  void *c = xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoHTTPReturnCode(c), 302);
  EXPECT_EQ(xmlNanoHTTPRedir(c), nullptr);
  xmlNanoHTTPClose(c);
}

TEST_F(NanoHTTP, AnotherServerGetsNeitherHeadersNorBody) {
  Answering target("HTTP/1.0 200 OK\r\n\r\nthere");
  Answering origin("HTTP/1.0 307 Temporary\r\nLocation: " + target.server.url("/t") + "\r\n\r\n");
  const char *secret = "Authorization: Basic c2VjcmV0\r\n";

  void *c = xmlNanoHTTPMethod(origin.server.url("/g").c_str(), "GET", nullptr, nullptr, secret, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoHTTPReturnCode(c), 200);
  xmlNanoHTTPClose(c);
  EXPECT_NE(origin.request(0).find("Authorization"), std::string::npos);
  EXPECT_EQ(target.request(0).find("Authorization"), std::string::npos);
  EXPECT_EQ(target.request(0).rfind("GET /t HTTP/1.0\r\n", 0), 0u);

  // Any other method gets the redirection back instead of following it.
  char *given = xmlMemStrdup("text/xml"), *type = given;
  c = xmlNanoHTTPMethod(origin.server.url("/p").c_str(), "POST", "<secret/>", &type, secret, 9);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xmlNanoHTTPReturnCode(c), 307);
  // The target is reported so that the caller can decide whether to send the body there.
  EXPECT_EQ(std::string(xmlNanoHTTPRedir(c)), target.server.url("/t"));
  xmlNanoHTTPClose(c);
  xmlFree(type);
  xmlFree(given);
  // The single connection is that of the GET; the POST did not reach the target.
  EXPECT_EQ(target.server.connections(), 1);
}

TEST_F(NanoHTTP, RequestsThatWouldInjectAreRefused) {
  Answering peer("HTTP/1.0 200 OK\r\n\r\n");
  // The cases put a line break, tab or other control character where it would alter the head,
  // leave a header block without its closing CRLF or with a bare LF, or give a header line no name
  // or no colon. One holds a blank line, which would end the head and start a second request.
  struct Case {
    const char *method, *type, *headers;
  } cases[] = {
      {"GET / HTTP/1.0\r\nX-Evil: 1\r\n", nullptr, nullptr},
      {"G\tET", nullptr, nullptr},
      {"POST", "text/xml\r\nX-Evil: 1", nullptr},
      {"GET", nullptr, "X-A: 1\r\n\r\nGET /smuggled HTTP/1.0\r\n"},
      {"GET", nullptr, "X-A: 1"},
      {"GET", nullptr, "X-A: 1\n"},
      {"GET", nullptr, "no colon\r\n"},
      {"GET", nullptr, ": empty name\r\n"},
      {"GET", nullptr, "X-A: bell\a\r\n"},
  };
  for (const Case &k : cases) {
    ErrorLog log;
    char *type = k.type != nullptr ? xmlMemStrdup(k.type) : nullptr;
    void *c = xmlNanoHTTPMethod(peer.server.url("/").c_str(), k.method, nullptr, &type, k.headers, 0);
    EXPECT_EQ(c, nullptr) << k.method;
    EXPECT_EQ(log.count(2020), 1);
    xmlFree(type);
  }
  // The refusal comes before the client connects, so nothing of these requests reaches the server.
  EXPECT_EQ(peer.server.connections(), 0);
  // The counterpart: two well-formed lines pass, with a tab as white space in a value. Without it
  // a client that refused all extra headers would pass the test too.
  void *c = xmlNanoHTTPMethod(peer.server.url("/").c_str(), "GET", nullptr, nullptr, "X-A: 1\r\nX-B:\t2\r\n", 0);
  EXPECT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
}

TEST_F(NanoHTTP, HeadsOverTheLimitFail) {
  // Adds lines of 1012 bytes, 71 of them, up to 71,869 bytes. Every line is far below the cut for
  // long lines, so it is the size of the whole head that fails the open.
  std::string head = "HTTP/1.0 200 OK\r\n";
  while (head.size() < 70 * 1024) head += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  Answering peer(head + "\r\nbody");
  ErrorLog log;
  EXPECT_EQ(xmlNanoHTTPOpen(peer.server.url("/").c_str(), nullptr), nullptr);
  EXPECT_FALSE(log.entries.empty());

  // Long lines are cut at 4,095 characters; the rest is read as the next line.
  Answering cut("HTTP/1.0 200 OK\r\nX-Long: " + std::string(5000, 'l') + "\r\nContent-Type: a/b\r\n\r\n");
  void *c = xmlNanoHTTPOpen(cut.server.url("/").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  // The X-Long line has 5008 characters; the cut at 4,095 leaves 913 that are read as a line
  // without a colon. That line must be passed over, so that the Content-Type after it still
  // counts.
  EXPECT_STREQ(xmlNanoHTTPMimeType(c), "a/b");
  xmlNanoHTTPClose(c);
}

// A head that trickles in, each byte well within the bound of one wait, is given up on once the whole
// head took the bound: the client hangs up long before the server has sent it all.
TEST_F(NanoHTTP, ATricklingHeadFailsWithinTheBound) {
  quorle::nano::set_timeout_ms_for_tests(300);
  // Atomic because the server's thread writes it and the test's thread reads it.
  std::atomic<bool> all_sent{false};
  {
    // The inner block ends this server, and its destructor joins the thread, so all_sent has its
    // final value when it is checked.
    Server server([&](int c, int) {
      net_peer::read_until(c, "\r\n\r\n");
      net_peer::send_text(c, "HTTP/1.0 200 OK\r\nX-Slow: ");
      for (int i = 0; i < 20000; i++) {
        // Sending the whole line would take at least 40 s. Once the client has hung up the send
        // fails and the handler returns, which also keeps the join short.
        if (send(c, "s", 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      all_sent = true;
    });
    ErrorLog log;
    EXPECT_EQ(xmlNanoHTTPOpen(server.url("/").c_str(), nullptr), nullptr);
  }
  EXPECT_FALSE(all_sent);
}

TEST_F(NanoHTTP, OtherSchemesAndMissingHostsAreRefused) {
  ErrorLog log;
  EXPECT_EQ(xmlNanoHTTPOpen("ftp://127.0.0.1/x", nullptr), nullptr);
  EXPECT_EQ(xmlNanoHTTPOpen("http:///x", nullptr), nullptr);
  EXPECT_EQ(xmlNanoHTTPOpen(nullptr, nullptr), nullptr);
  // Three opens are refused but two entries are expected.
  EXPECT_EQ(log.count(2020), 2);
  // A port nobody listens on: refused at once, reported, no context.
  int closed_port;
  // Listening and closing at once yields a port number that the system had free, so the connection
  // is refused instead of timing out.
  close(net_peer::listen_local(&closed_port));
  size_t before = log.entries.size();
  EXPECT_EQ(xmlNanoHTTPOpen(("http://127.0.0.1:" + std::to_string(closed_port) + "/").c_str(), nullptr), nullptr);
  ASSERT_EQ(log.entries.size(), before + 1);
  EXPECT_EQ(log.entries.back().str1, "Error connecting to remote host");
  // The log's data is just some non-null memory to pass as a buffer; with a null context the call
  // has to return before writing to it.
  EXPECT_EQ(xmlNanoHTTPRead(nullptr, log.entries.data(), 1), -1);
  EXPECT_EQ(xmlNanoHTTPReturnCode(nullptr), -1);
  EXPECT_EQ(xmlNanoHTTPContentLength(nullptr), -1);
}

TEST_F(NanoHTTP, ProxiesComeFromTheEnvironment) {
  Answering proxy("HTTP/1.0 200 OK\r\n\r\nvia proxy");
  // Set after the clean-up in SetUp, so the next open finds it when it looks at the environment.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.server.port()) + "/").c_str(), 1);
  // Names under .invalid do not resolve, so an answer can only have come through the proxy.
  void *c = xmlNanoHTTPOpen("http://docs.example.invalid:8080/a?b", nullptr);
  ASSERT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
  c = xmlNanoHTTPOpen("http://docs.example.invalid/a", nullptr);
  ASSERT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
  // Through a proxy the request line carries the whole URL, while Host still names the document's
  // server and not the proxy. The port appears in both places if the URL has one, and in neither
  // in the next check.
  EXPECT_EQ(proxy.request(0).rfind("GET http://docs.example.invalid:8080/a?b HTTP/1.0\r\nHost: "
                                   "docs.example.invalid:8080\r\n",
                                   0),
            0u);
  EXPECT_EQ(proxy.request(1).rfind("GET http://docs.example.invalid/a HTTP/1.0\r\nHost: docs.example.invalid\r\n", 0),
            0u);

  // no_proxy "*" turns the proxy off; a host list does not.
  xmlNanoHTTPCleanup();
  setenv("no_proxy", "*", 1);
  Answering direct("HTTP/1.0 200 OK\r\n\r\n");
  c = xmlNanoHTTPOpen(direct.server.url("/d").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
  EXPECT_EQ(direct.request(0).rfind("GET /d HTTP/1.0", 0), 0u);
  EXPECT_EQ(proxy.server.connections(), 2);
  xmlNanoHTTPCleanup();
  setenv("no_proxy", "localhost,example.org", 1);
  c = xmlNanoHTTPOpen(direct.server.url("/e").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
  // The third connection is the request for /e: the list in no_proxy did not exempt it.
  EXPECT_EQ(proxy.server.connections(), 3);

  // A proxy of another scheme is refused and none is used.
  ErrorLog log;
  // No clean-up comes before this call, so it also has to drop the proxy that was in use until
  // now.
  xmlNanoHTTPScanProxy("ftp://127.0.0.1:21/");
  EXPECT_EQ(log.count(2020), 1);
  c = xmlNanoHTTPOpen(direct.server.url("/f").c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  xmlNanoHTTPClose(c);
  // The two are /d and /f; /e went to the proxy.
  EXPECT_EQ(direct.server.connections(), 2);
}

// Start and clean-up are flags, not a nesting count: the second start adds nothing and the second
// clean-up takes nothing away. SetUp has already cleaned up, so `before` is the count without the
// client.
TEST_F(NanoHTTP, StartAndCleanUpBalanceTheSockets) {
  int before = wsa_startup_count().load();
  xmlNanoHTTPInit();
  xmlNanoHTTPInit();
  EXPECT_EQ(wsa_startup_count().load(), before + 1);
  xmlNanoHTTPCleanup();
  xmlNanoHTTPCleanup();
  EXPECT_EQ(wsa_startup_count().load(), before);
}

TEST_F(NanoHTTP, TheParserReadsOverHTTPAndATruncatedDocumentFails) {
  const std::string doc = "<?xml version=\"1.0\"?><root>" + std::string(30000, 't') + "</root>";
  Answering whole("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(doc.size()) +
                  "\r\n\r\n" + doc);
  xmlDocPtr d = xmlReadFile(whole.server.url("/doc.xml").c_str(), nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(S(xmlDocGetRootElement(d)->name), "root");
  xmlFreeDoc(d);

  // The I/O layer's reads over HTTP end in 0 for a whole body and in -1 for one cut short of its length,
  // even where the cut leaves a whole document.
  Answering cut("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(doc.size() + 100) + "\r\n\r\n" + doc);
  for (Answering *peer : {&whole, &cut}) {
    xmlParserInputBufferPtr in = xmlParserInputBufferCreateFilename(peer->server.url("/doc.xml").c_str(),
                                                                    CHAR_ENC_NONE);
    ASSERT_NE(in, nullptr);
    int n;
    while ((n = xmlParserInputBufferGrow(in, 4000)) > 0) {
    }
    // A loop that stops at any value not above 0 has to look at which one it was, or it takes a
    // cut transfer for a complete one.
    EXPECT_EQ(n, peer == &whole ? 0 : -1);
    xmlFreeParserInputBuffer(in);
  }
}

TEST_F(NanoHTTP, EveryAllocationMayFail) {
  std::string packed = gzip("<doc>inflated</doc>");
  // The answers are chosen to lead through as many paths that allocate as one request can: a
  // redirection, a content type, an authentication header and a gzip body.
  Server peer([&](int c, int) {
    std::string head = net_peer::read_until(c, "\r\n\r\n");
    if (head.rfind("GET /first ", 0) == 0) {
      net_peer::send_text(c, "HTTP/1.0 301 Moved\r\nLocation: /second\r\n\r\n");
    } else {
      net_peer::send_text(c,
                          "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Encoding: "
                          "gzip\r\nWWW-Authenticate: x\r\n\r\n" +
                              packed);
    }
  });
  long n = walk_allocation_failures(
      200,
      [&] {
        char *type = nullptr, *redir = nullptr;
        void *c = xmlNanoHTTPOpenRedir(peer.url("/first").c_str(), &type, &redir);
        int last = 0;
        // An open that failed for want of memory counts as an empty body. The close below is then
        // called with null, which it has to accept.
        std::string body = c != nullptr ? read_all(c, &last) : "";
        xmlNanoHTTPClose(c);
        // Frees count as no allocation, so they may come before the walk disarms.
        xmlFree(type);
        xmlFree(redir);
        return body;
      },
      "<doc>inflated</doc>");
  EXPECT_GT(n, 10);  // the walk went through the allocations of the request
}

TEST_F(NanoHTTP, DocumentsAreWrittenBackWithPost) {
  std::mutex lock;
  std::string head, body;
  Server peer([&](int c, int) {
    std::string h = net_peer::read_until(c, "\r\n\r\n");
    // The 16 added below is the length of "Content-Length: ". Without that header the length is 0
    // and no body is waited for.
    size_t at = h.find("Content-Length: ");
    size_t length = at != std::string::npos ? std::stoul(h.substr(at + 16)) : 0;
    std::string b;
    char ch;
    while (b.size() < length && recv(c, &ch, 1, 0) == 1) b += ch;
    {
      std::lock_guard<std::mutex> g(lock);
      head = h;
      body = b;
    }
    // Sent after the head and body are stored, so they are complete once the save has returned
    // with the answer.
    net_peer::send_text(c, "HTTP/1.0 201 Created\r\n\r\n");
  });
  xmlRegisterHTTPPostCallbacks();
  xmlDocPtr doc = xmlReadMemory("<up>load</up>", 13, "up.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_GE(xmlSaveFile(peer.url("/store").c_str(), doc), 0);
  xmlFreeDoc(doc);
  // The callbacks are shared by the whole program; putting the default set back keeps later tests
  // from uploading with POST.
  xmlCleanupOutputCallbacks();
  xmlRegisterDefaultOutputCallbacks();
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(head.rfind("POST /store HTTP/1.0\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Type: text/xml"), std::string::npos) << head;
  EXPECT_NE(body.find("<up>load</up>"), std::string::npos) << body;
}

}  // namespace
