// https files against the tests' own TLS server on 127.0.0.1 and ::1, whose certificates the tests make at
// run time: the same answers as over plain http, every certificate check and handshake failure with its
// WinHTTP code (and nothing sent or read), the redirect policy, bodies cut short, and threads at once.
#include <openssl/tls1.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gwinhttp.h"
#include "support/http_files.h"
#include "support/http_server.h"
#include "support/streamio_test.h"
#include "support/tls_authority.h"

namespace {

using streamio_test::Authority;
using streamio_test::CertificateSpec;
using streamio_test::Error;
using streamio_test::expect_io_error;
using streamio_test::file_for;
using streamio_test::HttpReply;
using streamio_test::HttpRequest;
using streamio_test::HttpServer;
using streamio_test::read_all;
using streamio_test::Ref;
using streamio_test::TlsSetup;
using streamio_test::trusted_authority;

class Https : public ::testing::Test {
 protected:
  // The trust store is read at the first secure request, so the test authority comes first.
  void SetUp() override {
    trusted_authority();
    winhttp_set_timeouts(5000, 5000, 1000);
  }
  void TearDown() override { winhttp_set_timeouts(60000, 30000, 30000); }
};

TlsSetup trusted_server(const CertificateSpec &spec = {}) { return TlsSetup{trusted_authority().issue(spec)}; }

// 17 MiB and a byte, none of them at a position a multiple of 256 would repeat.
std::shared_ptr<const std::string> large_body() {
  static const auto body = [] {
    auto text = std::make_shared<std::string>((17u << 20) + 1, '\0');
    uint32_t state = 12345;
    for (char &c : *text) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);
    }
    return text;
  }();
  return body;
}

const std::string chunked_body = "5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\nTrailer: x\r\n\r\n";

// One site served alike over http and https.
HttpReply site(const HttpRequest &request) {
  const std::string &t = request.target;
  // A HEAD answer is the GET answer's head.
  auto answer = [&request](const std::string &headers, const std::string &body) {
    std::string whole = HttpServer::response(200, "OK", headers, body);
    if (request.method == "HEAD") whole.resize(whole.size() - body.size());
    return HttpReply{whole};
  };
  if (t == "/whole")
    return answer("Content-Type: text/plain; charset=utf-8\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
                  "hello, world");
  if (t == "/chunked") return answer("Transfer-Encoding: chunked\r\n", chunked_body);
  if (t == "/empty") return answer("", "");
  if (t == "/until-close") return HttpReply{"HTTP/1.1 200 OK\r\n\r\nuntil the end"};
  if (t == "/large") {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(large_body()->size()) + "\r\n\r\n";
    return HttpReply{head, HttpReply::After::close, request.method == "HEAD" ? nullptr : large_body()};
  }
  if (request.method == "PUT") return HttpReply{HttpServer::response(201, "Created", "", "")};
  return HttpReply{HttpServer::response(404, "Not Found", "", "")};
}

struct Metadata {
  bool ok;
  std::string error;
  gint64 size;
  std::string content_type;
  glong mtime;
  bool operator==(const Metadata &) const = default;
  friend std::ostream &operator<<(std::ostream &out, const Metadata &m) {
    return out << (m.ok ? "ok" : "failed: " + m.error) << ", size " << m.size << ", type " << m.content_type
               << ", mtime " << m.mtime;
  }
};

Metadata query(const std::string &uri) {
  Ref<GFile> file(file_for(uri));
  Error error;
  Ref<GFileInfo> info(g_file_query_info(file, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  if (info.get() == nullptr) return {false, error.message(), -1, "", 0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal mtime = {0, 0};
  g_file_info_get_modification_time(info, &mtime);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const char *type = g_file_info_get_content_type(info);
  return {true, "", g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE) ? g_file_info_get_size(info) : -1,
          type != nullptr ? type : "", mtime.tv_sec};
}

// Writes data in two pieces and closes: "" when all succeeded, else the error's text.
std::string put(const std::string &uri, const std::string &data) {
  Ref<GFile> file(file_for(uri));
  Error error;
  Ref<GFileOutputStream> out(g_file_create(file, G_FILE_CREATE_NONE, nullptr, error.out()));
  if (out.get() == nullptr) return error.message();
  size_t half = data.size() / 2;
  if (!g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), data.data(), half, nullptr, nullptr, error.out()) ||
      !g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), data.data() + half, data.size() - half, nullptr, nullptr,
                                 error.out()) ||
      !g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out()))
    return error.message();
  return "";
}

TEST_F(Https, SameAnswersAsPlainHttp) {
  HttpServer plain(site);
  HttpServer secure(site, trusted_server());
  const std::string whole = "hello, world";
  struct Case {
    const char *path;
    std::string body;
  };
  const Case cases[] = {
      {"/whole", whole},         {"/chunked", "hello, world"}, {"/empty", ""}, {"/until-close", "until the end"},
      {"/large", *large_body()},
  };
  for (const Case &c : cases) {
    for (const char *host : {"127.0.0.1", "[::1]", "localhost"}) {
      Error plain_error, secure_error;
      bool plain_ok, secure_ok;
      Ref<GFile> plain_file(file_for(plain.url_on(host, c.path)));
      Ref<GFile> secure_file(file_for(secure.url_on(host, c.path)));
      std::string from_plain = read_all(plain_file, plain_error, &plain_ok);
      std::string from_secure = read_all(secure_file, secure_error, &secure_ok);
      EXPECT_TRUE(plain_ok) << c.path << " " << host << ": " << plain_error.message();
      EXPECT_TRUE(secure_ok) << c.path << " " << host << ": " << secure_error.message();
      EXPECT_TRUE(from_secure == c.body) << c.path << " " << host << ": " << from_secure.size() << " bytes";
      EXPECT_TRUE(from_plain == c.body) << c.path << " " << host;
      EXPECT_EQ(query(secure.url_on(host, c.path)), query(plain.url_on(host, c.path))) << c.path << " " << host;
    }
  }
  // The same requests reached both servers, but for the port in Host.
  auto plain_requests = plain.requests(), secure_requests = secure.requests();
  ASSERT_EQ(plain_requests.size(), secure_requests.size());
  for (size_t i = 0; i < plain_requests.size(); i++) {
    EXPECT_EQ(plain_requests[i].method, secure_requests[i].method);
    EXPECT_EQ(plain_requests[i].target, secure_requests[i].target);
    std::string host = secure_requests[i].headers["host"];
    EXPECT_EQ(host.substr(host.rfind(':') + 1), std::to_string(secure.port()));
  }

  Metadata whole_info = query(secure.url("/whole"));
  EXPECT_EQ(whole_info, (Metadata{true, "", 12, "text/plain", 784111777}));
  EXPECT_EQ(query(secure.url("/large")).size, static_cast<gint64>(large_body()->size()));
  EXPECT_EQ(query(secure.url("/missing")).error, "HEAD request failed: 404 Not Found");

  // PUT: the same body arrives, empty or large.
  for (const std::string &data : {std::string("0123456789"), std::string(), std::string(3u << 20, 'p')}) {
    size_t before = secure.requests().size();
    EXPECT_EQ(put(secure.url("/upload"), data), "");
    EXPECT_EQ(put(plain.url("/upload"), data), "");
    auto secure_now = secure.requests(), plain_now = plain.requests();
    ASSERT_EQ(secure_now.size(), before + 1);
    EXPECT_EQ(secure_now.back().method, "PUT");
    EXPECT_TRUE(secure_now.back().body == data) << data.size();
    EXPECT_TRUE(plain_now.back().body == data) << data.size();
    EXPECT_EQ(secure_now.back().chunked, plain_now.back().chunked);
  }
}

// Every version the stand-in speaks gives the same result; older ones fail the handshake.
TEST_F(Https, VersionsTwelveAndThirteen) {
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    TlsSetup setup = trusted_server();
    setup.max_version = version;
    HttpServer server(site, setup);
    Ref<GFile> file(file_for(server.url("/whole")));
    Error error;
    bool ok;
    EXPECT_EQ(read_all(file, error, &ok), "hello, world") << version;
    EXPECT_TRUE(ok) << version << ": " << error.message();
  }
}

// Each faulty certificate or handshake, on each operation: its code, no request reaches the server, nothing
// is read.
TEST_F(Https, CertificateChecksAndHandshakeFailures) {
  const Authority stranger("streamio test stranger");
  struct Case {
    const char *name;
    TlsSetup setup;
    const char *host;
    const char *code;  // null: the certificate is good
  };
  auto spec = [](auto change) {
    CertificateSpec s;
    change(s);
    return s;
  };
  auto handshake = [](TlsSetup::Handshake how) {
    TlsSetup setup = trusted_server();
    setup.handshake = how;
    return setup;
  };
  TlsSetup old_version = trusted_server();
  old_version.max_version = TLS1_1_VERSION;
  const Case cases[] = {
      {"unknown issuer", TlsSetup{stranger.issue({})}, "127.0.0.1", "SECURE_INVALID_CA"},
      {"self-signed", TlsSetup{stranger.identity()}, "127.0.0.1", "SECURE_INVALID_CA"},
      {"signed by another key under the authority's name",
       TlsSetup{Authority(streamio_test::trusted_authority_name).issue({})}, "127.0.0.1", "SECURE_FAILURE"},
      {"other name", trusted_server(spec([](CertificateSpec &s) { s.alt_names = "DNS:elsewhere.invalid"; })),
       "localhost", "SECURE_CERT_CN_INVALID"},
      {"other address", trusted_server(spec([](CertificateSpec &s) { s.alt_names = "DNS:localhost,IP:10.0.0.1"; })),
       "127.0.0.1", "SECURE_CERT_CN_INVALID"},
      {"other IPv6 address", trusted_server(spec([](CertificateSpec &s) { s.alt_names = "IP:127.0.0.1"; })), "[::1]",
       "SECURE_CERT_CN_INVALID"},
      {"common name beside a DNS name",
       trusted_server(spec([](CertificateSpec &s) { s.alt_names = "DNS:elsewhere.invalid"; })), "localhost",
       "SECURE_CERT_CN_INVALID"},
      {"common name without DNS names", trusted_server(spec([](CertificateSpec &s) { s.alt_names = ""; })), "localhost",
       nullptr},
      {"other common name without DNS names", trusted_server(spec([](CertificateSpec &s) {
         s.alt_names = "";
         s.common_name = "elsewhere.invalid";
       })),
       "localhost", "SECURE_CERT_CN_INVALID"},
      {"expired", trusted_server(spec([](CertificateSpec &s) {
         s.valid_from_days = -30;
         s.valid_until_days = -1;
       })),
       "127.0.0.1", "SECURE_CERT_DATE_INVALID"},
      {"not yet valid", trusted_server(spec([](CertificateSpec &s) {
         s.valid_from_days = 1;
         s.valid_until_days = 30;
       })),
       "127.0.0.1", "SECURE_CERT_DATE_INVALID"},
      {"client usage only", trusted_server(spec([](CertificateSpec &s) { s.extended_key_usage = "clientAuth"; })),
       "127.0.0.1", "SECURE_CERT_WRONG_USAGE"},
      {"certificate signing usage only",
       trusted_server(spec([](CertificateSpec &s) { s.key_usage = "critical,keyCertSign"; })), "127.0.0.1",
       "SECURE_CERT_WRONG_USAGE"},
      {"handshake aborted", handshake(TlsSetup::Handshake::abort), "127.0.0.1", "SECURE_CHANNEL_ERROR"},
      {"plain text for a handshake", handshake(TlsSetup::Handshake::plain), "127.0.0.1", "SECURE_CHANNEL_ERROR"},
      {"TLS 1.1 only", old_version, "127.0.0.1", "SECURE_CHANNEL_ERROR"},
      {"no answer to the handshake", handshake(TlsSetup::Handshake::silent), "127.0.0.1", "TIMEOUT"},
  };
  for (const Case &c : cases) {
    HttpServer server(site, c.setup);
    Error error;
    bool ok;
    Ref<GFile> file(file_for(server.url_on(c.host, "/whole")));
    std::string text = read_all(file, error, &ok);
    if (c.code == nullptr) {
      EXPECT_TRUE(ok) << c.name << ": " << error.message();
      EXPECT_EQ(text, "hello, world") << c.name;
      continue;
    }
    std::string failure = std::string("WinHttp error: ") + c.code;
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(text, "") << c.name;
    EXPECT_EQ(error.message(), "GET request failed: " + failure) << c.name;
    error.clear();
    EXPECT_EQ(query(server.url_on(c.host, "/whole")).error, "HEAD request failed: " + failure) << c.name;
    EXPECT_EQ(put(server.url_on(c.host, "/upload"), "secret"), "PUT request failed: " + failure) << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }
}

TEST_F(Https, Redirects) {
  HttpServer plain(site);
  std::string plain_port = std::to_string(plain.port());
  std::unique_ptr<HttpServer> secure;
  std::atomic<int> secure_port{0};
  auto redirect = [&](const std::string &location) {
    return HttpReply{HttpServer::response(302, "Found", "Location: " + location + "\r\n", "")};
  };
  secure = std::make_unique<HttpServer>(
      [&](const HttpRequest &request) {
        const std::string &t = request.target;
        if (t == "/down") return redirect("http://127.0.0.1:" + plain_port + "/whole");
        if (t == "/down-upper") return redirect("HTTP://127.0.0.1:" + plain_port + "/whole");
        if (t == "/file") return redirect("file:///etc/passwd");
        if (t == "/ftp") return redirect("ftp://127.0.0.1/whole");
        if (t == "/here") return redirect("/whole");
        if (t == "/no-scheme") return redirect("//localhost:" + std::to_string(secure_port.load()) + "/chunked");
        return site(request);
      },
      trusted_server());
  secure_port = secure->port();
  HttpServer up([&](const HttpRequest &) { return redirect(secure->url("/whole")); });

  Error error;
  bool ok;
  // Within https, and up from http, redirects are followed.
  for (const std::string &uri : {secure->url("/here"), secure->url("/no-scheme"), up.url("/x")}) {
    Ref<GFile> file(file_for(uri));
    std::string text = read_all(file, error, &ok);
    EXPECT_TRUE(ok) << uri << ": " << error.message();
    EXPECT_EQ(text, "hello, world") << uri;
  }
  // Never down to http: the redirect itself is the answer, and the http server hears nothing.
  for (const char *path : {"/down", "/down-upper"}) {
    Ref<GFile> down(file_for(secure->url(path)));
    EXPECT_EQ(read_all(down, error, &ok), "") << path;
    EXPECT_FALSE(ok);
    expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: 302 Found");
    EXPECT_EQ(query(secure->url(path)).error, "HEAD request failed: 302 Found") << path;
  }
  EXPECT_TRUE(plain.requests().empty());
  // To other schemes the redirect fails, and so does every read after: none reports an end of file.
  for (const char *path : {"/file", "/ftp"}) {
    Ref<GFile> file(file_for(secure->url(path)));
    EXPECT_EQ(query(secure->url(path)).error, "HEAD request failed: WinHttp error: REDIRECT_FAILED") << path;
    Ref<GFileInputStream> stream(g_file_read(file, nullptr, error.out()));
    ASSERT_NE(stream.get(), nullptr) << error.message();
    char buffer[64];
    for (int attempt = 0; attempt < 2; attempt++) {
      EXPECT_EQ(g_input_stream_read(G_INPUT_STREAM(stream.get()), buffer, sizeof buffer, nullptr, error.out()), -1)
          << path;
      expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: REDIRECT_FAILED");
    }
    char *contents = nullptr;
    gsize length = 0;
    EXPECT_FALSE(g_file_load_contents(file, nullptr, &contents, &length, nullptr, error.out())) << path;
    expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: REDIRECT_FAILED");
    g_free(contents);
  }
}

// A body that stops early is an error, never a short success; over TLS an end without close_notify too.
TEST_F(Https, CutBodiesAreErrors) {
  using After = HttpReply::After;
  struct Case {
    const char *name;
    HttpReply reply;
    bool plain_ok;  // the same over plain http, where a connection's end is the only end there is
  };
  const std::string half = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'h');
  const std::string chunk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n" + std::string(500, 'c');
  const std::string until_close = "HTTP/1.1 200 OK\r\n\r\n" + std::string(500, 'u');
  const Case cases[] = {
      {"length, closed", {half, After::close}, false},         {"length, cut", {half, After::cut}, false},
      {"chunk, closed", {chunk, After::close}, false},         {"chunk, cut", {chunk, After::cut}, false},
      {"until the end, cut", {until_close, After::cut}, true},
  };
  for (const Case &c : cases) {
    for (bool secure : {false, true}) {
      HttpServer server([&c](const HttpRequest &) { return c.reply; },
                        secure ? std::optional<TlsSetup>(trusted_server()) : std::nullopt);
      Ref<GFile> file(file_for(server.url("/x")));
      Error error;
      bool ok;
      std::string text = read_all(file, error, &ok);
      if (!secure && c.plain_ok) {
        EXPECT_TRUE(ok) << c.name;
        continue;
      }
      EXPECT_FALSE(ok) << c.name << (secure ? " over TLS" : "");
      EXPECT_EQ(error.message(), "GET request failed: WinHttp error: CONNECTION_ERROR")
          << c.name << (secure ? " over TLS" : "");
      EXPECT_LE(text.size(), 500u);
    }
  }
}

// Eight threads read https files at once, each its own file and stream.
TEST_F(Https, EightThreadsAtOnce) {
  HttpServer server(site, trusted_server());
  constexpr int threads = 8;
  const char *paths[] = {"/whole", "/chunked", "/until-close", "/empty"};
  const char *bodies[] = {"hello, world", "hello, world", "until the end", ""};
  std::vector<int> good(threads, 0);
  // The default file system and the stream types are made here, by one plain http read: GLib's
  // once-initialisation hands them over in ways ThreadSanitizer cannot see. The TLS setup is still made by
  // whichever reader comes first.
  {
    HttpServer plain(site);
    Ref<GFile> first(file_for(plain.url("/whole")));
    Error error;
    bool ok;
    ASSERT_EQ(read_all(first, error, &ok), "hello, world");
  }
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; t++) {
    readers.emplace_back([&, t] {
      for (int round = 0; round < 4; round++) {
        int which = (t + round) % 4;
        Ref<GFile> file(file_for(server.url(paths[which])));
        Error error;
        bool ok;
        if (read_all(file, error, &ok) == bodies[which] && ok) good[t]++;
      }
    });
  }
  for (std::thread &reader : readers) reader.join();
  for (int t = 0; t < threads; t++) EXPECT_EQ(good[t], 4) << "thread " << t;
}

}  // namespace
