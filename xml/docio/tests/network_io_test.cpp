// The I/O layer's HTTP sources and uploads against a server of the test's own on 127.0.0.1: reading
// through the registered callbacks, and documents written back with PUT, plain or as a gzip member
// whose framing, CRC-32 and length the test checks against RFC 1952.
#include <mutex>
#include <string>
#include <vector>

#include "docio_test.h"
#include "nano/nano_socket.h"
#include "net_peer.h"
#include "quorle/io.h"
#include "quorle/nanohttp.h"
#include "quorle/save.h"
#include "squeeze.h"

using namespace docio_test;
using net_peer::Server;

namespace {

// Records every request (head and a body of the announced length) and answers with the given text.
struct Recording {
  // Guards both vectors. They grow together under one lock, so the same index gives the head and
  // the body of one request.
  std::mutex lock;
  std::vector<std::string> heads, bodies;
  std::string answer;
  // Declared last, so that its thread starts after the members it uses exist and is joined before
  // they are destroyed.
  Server server{[this](int c, int) {
    std::string head = net_peer::read_until(c, "\r\n\r\n");
    size_t at = head.find("Content-Length: ");
    // A request without a Content-Length gets length 0, which records an empty body instead of
    // blocking on a read. 16 is the length of the header's name with its colon and space.
    size_t length = at != std::string::npos ? std::stoul(head.substr(at + 16)) : 0;
    std::string body;
    char ch;
    while (body.size() < length && recv(c, &ch, 1, 0) == 1) body += ch;
    {
      std::lock_guard<std::mutex> g(lock);
      heads.push_back(head);
      bodies.push_back(body);
    }
    net_peer::send_text(c, answer);
  }};
  explicit Recording(std::string a) : answer(std::move(a)) {}
  // Returns copies taken under the lock; a request that did not arrive gives two empty strings.
  std::pair<std::string, std::string> request(size_t i) {
    std::lock_guard<std::mutex> g(lock);
    return i < heads.size() ? std::make_pair(heads[i], bodies[i]) : std::make_pair(std::string(), std::string());
  }
};

// Builds the value from the last byte down, so the bytes 01 02 00 00 give 0, 0, 2 and then 2 * 256
// + 1 = 513. The cast keeps bytes from 0x80 up from being sign-extended. The caller must make sure
// that four bytes follow `at`.
uint32_t le32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Inflates one gzip member; empty on any error.
std::string gunzip(const std::string &member) {
  z_stream_rec s{};
  if (inflateInit2_(&s, 31, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return {};
  // One call has to inflate everything, so 1 MiB is the limit: a longer text would not reach
  // STATUS_STREAM_END and would come back empty. The largest text here is about 200,000 bytes.
  std::string out(1 << 20, '\0');
  s.in_ptr = reinterpret_cast<const uint8_t *>(member.data());
  s.in_left = static_cast<uint32_t>(member.size());
  s.out_ptr = reinterpret_cast<uint8_t *>(out.data());
  s.out_left = static_cast<uint32_t>(out.size());
  const int status = inflate(&s, FLUSH_FINISH);
  out.resize(s.out_total);
  inflateEnd(&s);
  return status == STATUS_STREAM_END ? out : std::string();
}

class NetworkIO : public ::testing::Test {
 protected:
  // Keeps proxies from the environment away from the local server, and starts from a client
  // without state of an earlier test.
  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("no_proxy");
    xmlNanoHTTPCleanup();
    quorle::nano::set_timeout_ms_for_tests(2000);
  }
  void TearDown() override {
    xmlNanoHTTPCleanup();
    quorle::nano::set_timeout_ms_for_tests(0);
  }
};

}  // namespace

// The full prefix with both slashes is needed: http:/host does not match, and https is not taken
// for http.
TEST_F(NetworkIO, SchemesAreMatchedWithoutRegardToCase) {
  struct match_case {
    const char *uri;
    int http, ftp;
  };
  const match_case cases[] = {{"http://host/a.xml", 1, 0}, {"HTTP://host/", 1, 0},  {"ftp://host/a", 0, 1},
                              {"FtP://host/a", 0, 1},      {"https://host/", 0, 0}, {"http:/host", 0, 0},
                              {"file:///tmp/a", 0, 0},     {"a.xml", 0, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.http, xmlIOHTTPMatch(c.uri)) << c.uri;
    EXPECT_EQ(c.ftp, xmlIOFTPMatch(c.uri)) << c.uri;
  }
}

TEST_F(NetworkIO, HttpSourcesReadThroughTheCallbacks) {
  const std::string body = "<?xml version='1.0'?><list>" + std::string(5000, 'x') + "</list>";
  Recording peer("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\n\r\n" + body);
  void *ctx = xmlIOHTTPOpen(peer.server.url("/list.xml").c_str());
  ASSERT_NE(nullptr, ctx);
  // The body of 5,034 bytes needs at least 720 reads of 7, so the callback has to keep its place
  // from call to call.
  char small[7];
  // The two refused calls must not use up any of the body, since the loop below still expects it
  // from the first byte.
  EXPECT_EQ(-1, xmlIOHTTPRead(ctx, nullptr, 7));
  EXPECT_EQ(-1, xmlIOHTTPRead(ctx, small, -1));
  std::string got;
  int n;
  while ((n = xmlIOHTTPRead(ctx, small, sizeof small)) > 0) got.append(small, static_cast<size_t>(n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(body, got);
  EXPECT_EQ(0, xmlIOHTTPClose(ctx));
  EXPECT_EQ(0u, peer.request(0).first.rfind("GET /list.xml HTTP/1.0\r\n", 0)) << peer.request(0).first;
}

TEST_F(NetworkIO, CompressedUploadsAreOneGzipMember) {
  struct upload_case {
    const char *name;
    int level;
    size_t text_size;  // beyond 32 KiB the collector has to grow
  };
  const upload_case cases[] = {{"level 6, small", 6, 200}, {"level 1, large", 1, 200000}, {"level 9", 9, 40000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Recording peer("HTTP/1.0 201 Created\r\n\r\n");
    std::string text = "<?xml version=\"1.0\"?>\n<up>";
    // The multiplication and remainder give numbers in scattered order (0, 7919, 5831, ...), so
    // the text is not one simple repetition, yet it is the same on each run.
    for (size_t i = 0; text.size() < c.text_size; i++) text += "<v n=\"" + std::to_string(i * 7919 % 10007) + "\"/>";
    text += "</up>\n";
    xmlOutputBufferPtr out = xmlOutputBufferCreateFilename(peer.server.url("/store").c_str(), nullptr, c.level);
    ASSERT_NE(nullptr, out);
    // In pieces, as a serialiser writes.
    for (size_t at = 0; at < text.size(); at += 1000) {
      const std::string piece = text.substr(at, 1000);
      ASSERT_GE(xmlOutputBufferWrite(out, static_cast<int>(piece.size()), piece.data()), 0);
    }
    // The request is looked at after the close because Content-Length stands in the head, and the
    // compressed length is known only when the last piece is in.
    EXPECT_GE(xmlOutputBufferClose(out), 0);

    const auto [head, body] = peer.request(0);
    EXPECT_EQ(0u, head.rfind("PUT /store HTTP/1.0\r\n", 0)) << head;
    EXPECT_NE(std::string::npos, head.find("Content-Type: text/xml")) << head;
    EXPECT_NE(std::string::npos, head.find("Content-Encoding: gzip\r\n")) << head;
    // RFC 1952: ID1 ID2, deflate, then a trailer of CRC-32 and the length, least significant byte first.
    ASSERT_GT(body.size(), 18u);
    // Character literals are compared with char, so the check of 0x8b holds whether char is signed
    // or not; a plain 0x8b would not match a signed one.
    EXPECT_EQ('\x1f', body[0]);
    EXPECT_EQ('\x8b', body[1]);
    EXPECT_EQ(8, body[2]);
    // The checksum covers the text before compression and stands eight bytes from the end, ahead
    // of the length. The size check above keeps both offsets inside the body.
    EXPECT_EQ(crc32(0, reinterpret_cast<const uint8_t *>(text.data()), static_cast<uint32_t>(text.size())),
              le32(body, body.size() - 8));
    EXPECT_EQ(text.size(), le32(body, body.size() - 4));
    // gunzip gives an empty string on an error, so this also fails if the member cannot be read to
    // its end.
    EXPECT_EQ(text, gunzip(body));
    // Shows that the text was really compressed; a member of stored blocks would pass the checks
    // above.
    EXPECT_LT(body.size(), text.size());
  }
}

TEST_F(NetworkIO, SavedDocumentsGoUpPlainOrCompressedAsTheirModeSays) {
  for (int mode : {0, 6}) {
    SCOPED_TRACE(mode);
    Recording peer("HTTP/1.0 200 OK\r\n\r\n");
    xmlDocPtr doc = xmlReadMemory("<up>load</up>", 13, "up.xml", nullptr, 0);
    ASSERT_NE(nullptr, doc);
    xmlSetDocCompressMode(doc, mode);
    EXPECT_GE(xmlSaveFile(peer.server.url("/doc").c_str(), doc), 0);
    xmlFreeDoc(doc);
    const auto [head, body] = peer.request(0);
    EXPECT_EQ(0u, head.rfind("PUT /doc HTTP/1.0\r\n", 0)) << head;
    // A mode of 0 has to put the document on the wire as it is; with mode 6 the body must first be
    // readable as gzip.
    const std::string text = mode == 0 ? body : gunzip(body);
    EXPECT_NE(std::string::npos, text.find("<up>load</up>")) << text;
    // Checks both directions: the header must be there for mode 6 and absent for mode 0, where it
    // would make a receiver inflate plain text.
    EXPECT_EQ(mode != 0, head.find("Content-Encoding: gzip") != std::string::npos) << head;
  }
}

// The whole body is sent before the 500 comes back, so the failure is known only from the answer's
// status and has to reach the result of xmlSaveFile.
TEST_F(NetworkIO, ARefusedUploadFailsTheWrite) {
  ErrorLog log;
  Recording peer("HTTP/1.0 500 Server Error\r\n\r\n");
  xmlDocPtr doc = xmlReadMemory("<up>load</up>", 13, "up.xml", nullptr, 0);
  xmlSetDocCompressMode(doc, 6);
  EXPECT_LT(xmlSaveFile(peer.server.url("/doc").c_str(), doc), 0);
  xmlFreeDoc(doc);
  EXPECT_EQ(nullptr, xmlIOHTTPOpenW(nullptr, 6));
}

TEST_F(NetworkIO, AMethodFollowsARedirectionAndSaysWhereItEnded) {
  std::mutex lock;
  std::vector<std::string> heads;
  // Declared after the lock and the vector, so its thread is joined before they go. The index
  // counts connections: the first is redirected, and what follows gets the final answer.
  Server peer([&](int c, int index) {
    std::string head = net_peer::read_until(c, "\r\n\r\n");
    size_t at = head.find("Content-Length: ");
    size_t length = at != std::string::npos ? std::stoul(head.substr(at + 16)) : 0;
    char ch;
    // Takes the body off the connection without keeping it, and stops early if the client closes.
    for (size_t n = 0; n < length && recv(c, &ch, 1, 0) == 1; n++) {
    }
    {
      std::lock_guard<std::mutex> g(lock);
      heads.push_back(head);
    }
    if (index == 0) {
      net_peer::send_text(c, "HTTP/1.0 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n");
    } else {
      net_peer::send_text(c, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\ndone");
    }
  });
  char *content_type = nullptr, *redirected = nullptr;
  // The array has 8 bytes with its terminator; the length passed is one less, so 7 bytes go out.
  const char body[] = "payload";
  void *ctx = xmlNanoHTTPMethodRedir(peer.url("/start").c_str(), "POST", body, &content_type, &redirected,
                                     "X-Test: 1\r\n", static_cast<int>(sizeof body - 1));
  ASSERT_NE(nullptr, ctx);
  EXPECT_EQ(200, xmlNanoHTTPReturnCode(ctx));
  ASSERT_NE(nullptr, redirected);
  // The relative target is completed with the host and port of the request, and the caller gets a
  // string to free.
  EXPECT_EQ(peer.url("/final"), redirected);
  ASSERT_NE(nullptr, content_type);
  // The type comes from the final answer; the redirection had none.
  EXPECT_EQ("text/plain", std::string(content_type));
  char buf[16];
  const int n = xmlNanoHTTPRead(ctx, buf, sizeof buf);
  EXPECT_EQ("done", std::string(buf, static_cast<size_t>(n > 0 ? n : 0)));
  xmlNanoHTTPClose(ctx);
  xmlFree(redirected);
  xmlFree(content_type);
  std::lock_guard<std::mutex> g(lock);
  ASSERT_GE(heads.size(), 2u);
  EXPECT_EQ(0u, heads[0].rfind("POST /start HTTP/1.0\r\n", 0)) << heads[0];
  EXPECT_NE(std::string::npos, heads[0].find("X-Test: 1\r\n")) << heads[0];
  // The search starts at the space before the path, so the test does not fix which method is used
  // after a 302.
  EXPECT_NE(std::string::npos, heads[1].find(" /final HTTP/1.0\r\n")) << heads[1];
}
