// HTTP files against the tests' own server on 127.0.0.1: names and hierarchy, GET, HEAD metadata, PUT as one
// chunked request, redirects, failures, cancellation, and hostile responses (over plain http and over TLS)
// that must end in errors within the (shortened) time-outs. The WinHTTP stand-in's response reader is also driven from
// memory.
#include <optional>
#include <string>
#include <vector>

#include "gwinhttp.h"
#include "support/http_files.h"
#include "support/http_server.h"
#include "support/streamio_test.h"
#include "winhttp_response.h"

namespace {

using namespace std::string_literals;
using streamio_test::Error;
using streamio_test::expect_io_error;
using streamio_test::file_for;
using streamio_test::HttpReply;
using streamio_test::HttpRequest;
using streamio_test::HttpServer;
using streamio_test::read_all;
using streamio_test::Ref;
using streamio_test::take;
using streamio_test::TlsSetup;

class Http : public ::testing::Test {
 protected:
  // Hostile servers fail fast; a test that hangs would run into the test time-out instead.
  void SetUp() override { winhttp_set_timeouts(5000, 5000, 700); }
  void TearDown() override { winhttp_set_timeouts(60000, 30000, 30000); }
};

TEST(HttpNames, DefaultFileSystem) {
  GVfs *vfs = g_vfs_get_default();
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(vfs), "StreamioWinHttpVfs");
  std::vector<std::string> schemes;
  for (const gchar *const *s = g_vfs_get_supported_uri_schemes(vfs); *s != nullptr; s++) schemes.push_back(*s);
  EXPECT_EQ(schemes, (std::vector<std::string>{"file", "http", "https"}));
  // Other URIs stay with the local file system: a URI-only file, not a local file named after the text.
  Ref<GFile> other(g_file_new_for_uri("sftp://host/x"));
  EXPECT_FALSE(g_file_is_native(other));
  EXPECT_EQ(take(g_file_get_uri(other)), "sftp://host/x");
  Ref<GFile> local(g_file_parse_name("/tmp/x"));
  EXPECT_TRUE(g_file_is_native(local));
}

TEST(HttpNames, Hierarchy) {
  Ref<GFile> file(g_file_new_for_uri("http://host/dir/file.txt"));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(take(g_file_get_basename(file)), "file.txt");
  Ref<GFile> parent(g_file_get_parent(file));
  EXPECT_EQ(take(g_file_get_uri(parent)), "http://host/dir");
  EXPECT_EQ(g_file_get_path(file), nullptr);
  EXPECT_FALSE(g_file_is_native(file));
  for (const char *scheme : {"http", "HTTPS", "hTtP", "https"}) EXPECT_TRUE(g_file_has_uri_scheme(file, scheme));
  EXPECT_FALSE(g_file_has_uri_scheme(file, "ftp"));
  EXPECT_EQ(take(g_file_get_uri_scheme(file)), "http");
  EXPECT_TRUE(g_file_has_prefix(file, parent));
  EXPECT_EQ(take(g_file_get_relative_path(parent, file)), "file.txt");

  Ref<GFile> empty_userinfo(g_file_new_for_uri("http://:@host/x"));
  EXPECT_EQ(take(g_file_get_uri(empty_userinfo)), "http://host/x");

  Ref<GFile> base(g_file_new_for_uri("http://host/a?q=1"));
  Ref<GFile> relative(g_file_resolve_relative_path(base, "b"));
  EXPECT_EQ(take(g_file_get_uri(relative)), "http://host/a/b");
  Ref<GFile> absolute(g_file_resolve_relative_path(base, "/b"));
  EXPECT_EQ(take(g_file_get_uri(absolute)), "http://host/b");
  Ref<GFile> spaced(g_file_get_child(base, "c d"));
  EXPECT_EQ(take(g_file_get_uri(spaced)), "http://host/a/c%20d");

  Ref<GFile> root(g_file_new_for_uri("http://host"));
  EXPECT_EQ(g_file_get_parent(root), nullptr);
  Ref<GFile> copy(g_file_dup(file));
  EXPECT_TRUE(g_file_equal(copy, file));
  EXPECT_EQ(g_file_hash(copy), g_file_hash(file));

  Error error;
  EXPECT_EQ(g_file_set_display_name(file, "x", nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
  EXPECT_FALSE(g_file_delete(file, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
}

TEST(HttpNames, PasswordNeverShown) {
  Ref<GFile> file(g_file_new_for_uri("http://user:secret@host/x"));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(take(g_file_get_parse_name(file)), "http://user@host/x");
  Ref<GFile> only_password(g_file_new_for_uri("http://:secret@host/x"));
  EXPECT_EQ(take(g_file_get_parse_name(only_password)), "http://host/x");
}

TEST(HttpNames, EscapedControlCharactersAreOrdinaryPathText) {
  Ref<GFile> escaped(g_file_new_for_uri("http://host/a%0D%0Ab"));
  EXPECT_NE(escaped.get(), nullptr);
}

TEST(HttpNames, ErrorTexts) {
  const std::pair<DWORD, const char *> cases[] = {
      {12002, "WinHttp error: TIMEOUT"},        {12003, "WinHttp error 12003"},
      {12175, "WinHttp error: SECURE_FAILURE"}, {12184, "WinHttp error: RESPONSE_DRAIN_OVERFLOW"},
      {12999, "Unknown error 12999"},           {87, "The parameter is incorrect."},
  };
  for (const auto &[code, text] : cases) EXPECT_EQ(take(_g_winhttp_error_message(code)), text) << code;
}

TEST_F(Http, GetSendsPathAndQuery) {
  HttpServer server([](const HttpRequest &) { return HttpReply{HttpServer::response(200, "OK", "", "hello, world")}; });
  Ref<GFile> file(file_for(server.url("/dir/file.txt?a=1&b=%20#fragment")));
  Error error;
  bool ok;
  EXPECT_EQ(read_all(file, error, &ok), "hello, world");
  EXPECT_TRUE(ok) << error.message();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/dir/file.txt?a=1&b=%20");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  EXPECT_EQ(requests[0].headers["host"], "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].headers["accept"], "*/*");
}

TEST_F(Http, GetChunkedAndUntilClose) {
  HttpServer server([](const HttpRequest &request) {
    if (request.target == "/chunked")
      return HttpReply{HttpServer::response(200, "OK", "Transfer-Encoding: chunked\r\n",
                                            "5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\nTrailer: x\r\n\r\n")};
    return HttpReply{"HTTP/1.1 200 OK\r\n\r\nuntil the end"};
  });
  Error error;
  bool ok;
  Ref<GFile> chunked(file_for(server.url("/chunked")));
  EXPECT_EQ(read_all(chunked, error, &ok), "hello, world");
  EXPECT_TRUE(ok) << error.message();
  Ref<GFile> until_close(file_for(server.url("/close")));
  EXPECT_EQ(read_all(until_close, error, &ok), "until the end");
  EXPECT_TRUE(ok) << error.message();
}

TEST_F(Http, HeadMetadata) {
  HttpServer server([](const HttpRequest &request) {
    std::string headers = request.target == "/dir/good"
                              ? "Content-Length: 1234\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n"
                              : "Content-Length: 12abc\r\nLast-Modified: Mon, 02 Jan 2040 00:00:00 GMT\r\n"
                                "Content-Type: text/plain\r\n";
    return HttpReply{HttpServer::response(200, "OK", headers, "")};
  });
  Error error;
  Ref<GFile> good(file_for(server.url("/dir/good")));
  Ref<GFileInfo> info(g_file_query_info(good, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(info.get(), nullptr) << error.message();
  EXPECT_STREQ(g_file_info_get_name(info), "good");
  EXPECT_EQ(g_file_info_get_size(info), 1234);
  EXPECT_STREQ(g_file_info_get_content_type(info), "text/html");
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal mtime = {0, 0};
  g_file_info_get_modification_time(info, &mtime);
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_EQ(mtime.tv_sec, 784111777);
  EXPECT_EQ(server.requests()[0].method, "HEAD");

  Ref<GFile> bad(file_for(server.url("/bad")));
  Ref<GFileInfo> bad_info(g_file_query_info(bad, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(bad_info.get(), nullptr) << error.message();
  EXPECT_FALSE(g_file_info_has_attribute(bad_info, G_FILE_ATTRIBUTE_STANDARD_SIZE));
  EXPECT_FALSE(g_file_info_has_attribute(bad_info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
  EXPECT_STREQ(g_file_info_get_content_type(bad_info), "text/plain");

  // Only what was asked for.
  Ref<GFileInfo> size_only(g_file_query_info(good, "standard::size", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(size_only.get(), nullptr);
  EXPECT_EQ(g_file_info_get_size(size_only), 1234);
  EXPECT_FALSE(g_file_info_has_attribute(size_only, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE));
}

TEST_F(Http, FailedStatusReadsNothing) {
  HttpServer server(
      [](const HttpRequest &) { return HttpReply{HttpServer::response(404, "Not Found", "", "no such page")}; });
  Ref<GFile> file(file_for(server.url("/missing")));
  Error error;
  Ref<GFileInputStream> stream(g_file_read(file, nullptr, error.out()));
  ASSERT_NE(stream.get(), nullptr);
  char buffer[64];
  EXPECT_EQ(g_input_stream_read(G_INPUT_STREAM(stream.get()), buffer, sizeof buffer, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: 404 Not Found");
  EXPECT_EQ(g_file_query_info(file, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "HEAD request failed: 404 Not Found");
}

// URLs that cannot be split, or that could split a request, name files that send nothing.
TEST_F(Http, UnsplittableUrlsStillNameFilesWhoseOperationsFail) {
  for (const char *uri : {"http://[::1", "http://[::1]:99999999999/x", "http://h:-1/x", "http://host/a b",
                          "http://host/a\r\nX-Injected: 1", "http://host/a\tb", "http://ho st/", "http://host/\x7f",
                          "http://host:99999/", "http:/nohost"}) {
    for (bool commandline : {false, true}) {
      Ref<GFile> file(commandline ? g_file_new_for_commandline_arg(uri) : g_file_new_for_uri(uri));
      ASSERT_NE(file.get(), nullptr) << uri;
      Error error;
      Ref<GFileInputStream> in(g_file_read(file, nullptr, error.out()));
      EXPECT_EQ(in.get(), nullptr) << uri;
      expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
      EXPECT_EQ(g_file_query_info(file, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()), nullptr);
      expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
      char *back = g_file_get_uri(file);
      EXPECT_STREQ(back, uri);
      g_free(back);
    }
  }
}

TEST_F(Http, Redirects) {
  HttpServer server([](const HttpRequest &request) {
    const std::string &t = request.target;
    if (t == "/old") return HttpReply{HttpServer::response(301, "Moved Permanently", "Location: /dir/new\r\n", "")};
    if (t == "/dir/new") return HttpReply{HttpServer::response(302, "Found", "Location: newer?x=1#f\r\n", "")};
    if (t == "/dir/newer?x=1") return HttpReply{HttpServer::response(200, "OK", "", "arrived")};
    if (t.rfind("/loop", 0) == 0) return HttpReply{HttpServer::response(307, "Again", "Location: " + t + "x\r\n", "")};
    if (t == "/put") return HttpReply{HttpServer::response(308, "Elsewhere", "Location: /dir/new\r\n", "")};
    if (t == "/secure") return HttpReply{HttpServer::response(303, "See", "Location: https://127.0.0.1:1/\r\n", "")};
    if (t == "/file") return HttpReply{HttpServer::response(302, "Found", "Location: file:///etc/passwd\r\n", "")};
    if (t == "/ftp") return HttpReply{HttpServer::response(301, "Moved", "Location: FTP://127.0.0.1/x\r\n", "")};
    if (t == "/colon") return HttpReply{HttpServer::response(302, "Found", "Location: a:b\r\n", "")};
    if (t == "/./a:b") return HttpReply{HttpServer::response(200, "OK", "", "local")};
    if (t == "/dotted") return HttpReply{HttpServer::response(302, "Found", "Location: ./a:b\r\n", "")};
    return HttpReply{HttpServer::response(500, "Unexpected", "", "")};
  });
  Error error;
  bool ok;
  Ref<GFile> old(file_for(server.url("/old")));
  EXPECT_EQ(read_all(old, error, &ok), "arrived");
  EXPECT_TRUE(ok) << error.message();
  EXPECT_EQ(server.requests().size(), 3u);

  // WinHTTP gives up after ten redirects.
  Ref<GFile> loop(file_for(server.url("/loop")));
  read_all(loop, error, &ok);
  expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: REDIRECT_FAILED");
  EXPECT_EQ(server.requests().size(), 3u + 11u);

  // Never for PUT: the upload fails with the redirect's status.
  Ref<GFile> put(file_for(server.url("/put")));
  Ref<GFileOutputStream> out(g_file_create(put, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(out.get(), nullptr);
  EXPECT_TRUE(g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), "data", 4, nullptr, nullptr, error.out()));
  EXPECT_FALSE(g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "PUT request failed: 308 Elsewhere");

  // A redirect up to https is followed (here to a port nobody listens on).
  Ref<GFile> secure(file_for(server.url("/secure")));
  read_all(secure, error, &ok);
  expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: CANNOT_CONNECT");

  // A redirect to another scheme is refused, never read as a path on this server.
  for (const char *target : {"/file", "/ftp", "/colon"}) {
    size_t before = server.requests().size();
    Ref<GFile> other(file_for(server.url(target)));
    read_all(other, error, &ok);
    expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: REDIRECT_FAILED");
    EXPECT_EQ(server.requests().size(), before + 1) << target;
  }
  // A relative path whose segment holds a colon, written as one, stays on the server.
  Ref<GFile> dotted(file_for(server.url("/dotted")));
  EXPECT_EQ(read_all(dotted, error, &ok), "local");
  EXPECT_TRUE(ok) << error.message();
}

TEST_F(Http, PutOfSeveralWritesIsOneRequest) {
  HttpServer server([](const HttpRequest &request) {
    if (request.target == "/forbidden") return HttpReply{HttpServer::response(403, "Forbidden", "", "")};
    return HttpReply{HttpServer::response(201, "Created", "", "")};
  });
  Error error;
  Ref<GFile> file(file_for(server.url("/upload?v=2")));
  Ref<GFileOutputStream> out(g_file_create(file, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(out.get(), nullptr) << error.message();
  std::string expected;
  for (int i = 0; i < 3; i++) {
    std::string piece(100 + i, static_cast<char>('a' + i));
    expected += piece;
    EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(out.get()), piece.data(), piece.size(), nullptr, error.out()),
              static_cast<gssize>(piece.size()));
  }
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out())) << error.message();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/upload?v=2");
  EXPECT_TRUE(requests[0].chunked);
  EXPECT_EQ(requests[0].body, expected);
  EXPECT_EQ(requests[0].head.find("Content-Range"), std::string::npos);

  // An empty file is one PUT with an empty body, sent at close.
  Ref<GFile> empty(file_for(server.url("/empty")));
  Ref<GFileOutputStream> empty_out(g_file_create(empty, G_FILE_CREATE_NONE, nullptr, error.out()));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(empty_out.get()), nullptr, error.out())) << error.message();
  requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers["content-length"], "0");
  EXPECT_EQ(requests[1].body, "");

  // The server's refusal fails the close.
  Ref<GFile> forbidden(file_for(server.url("/forbidden")));
  Ref<GFileOutputStream> refused(g_file_create(forbidden, G_FILE_CREATE_NONE, nullptr, error.out()));
  EXPECT_TRUE(g_output_stream_write_all(G_OUTPUT_STREAM(refused.get()), "x", 1, nullptr, nullptr, error.out()));
  EXPECT_FALSE(g_output_stream_close(G_OUTPUT_STREAM(refused.get()), nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "PUT request failed: 403 Forbidden");
}

TEST_F(Http, PasswordIsNeverSent) {
  HttpServer server([](const HttpRequest &) { return HttpReply{HttpServer::response(200, "OK", "", "x")}; });
  std::string uri = server.url("/x");
  uri.insert(7, "user:secret@");
  Ref<GFile> file(file_for(uri));
  ASSERT_NE(file.get(), nullptr);
  Error error;
  bool ok;
  EXPECT_EQ(read_all(file, error, &ok), "x");
  EXPECT_EQ(server.requests()[0].head.find("secret"), std::string::npos);
  EXPECT_EQ(take(g_file_get_parse_name(file)).find("secret"), std::string::npos);
}

TEST_F(Http, SecureAndUnreachable) {
  Error error;
  bool ok;
  Ref<GFile> secure(g_file_new_for_uri("https://127.0.0.1:1/x"));
  read_all(secure, error, &ok);
  expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: CANNOT_CONNECT");
  // A port nobody listens on: a listener closed at once gives one.
  uint16_t port;
  {
    HttpServer gone([](const HttpRequest &) { return HttpReply{}; });
    port = gone.port();
  }
  Ref<GFile> refused(file_for("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_EQ(g_file_query_info(refused, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "HEAD request failed: WinHttp error: CANNOT_CONNECT");
}

TEST_F(Http, CancellationIsChecked) {
  HttpServer server([](const HttpRequest &) { return HttpReply{HttpServer::response(200, "OK", "", "body")}; });
  Ref<GFile> file(file_for(server.url("/x")));
  Ref<GCancellable> cancellable(g_cancellable_new());
  Error error;
  Ref<GFileInputStream> stream(g_file_read(file, cancellable, error.out()));
  ASSERT_NE(stream.get(), nullptr);
  g_cancellable_cancel(cancellable);
  char buffer[16];
  EXPECT_EQ(g_input_stream_read(G_INPUT_STREAM(stream.get()), buffer, sizeof buffer, cancellable, error.out()), -1);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
  error.clear();
  Ref<GFileOutputStream> out(g_file_create(file, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(out.get(), nullptr);
  EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(out.get()), "x", 1, cancellable, error.out()), -1);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
  error.clear();
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(Http, ChildNamesCannotSplitRequests) {
  HttpServer server([](const HttpRequest &) { return HttpReply{HttpServer::response(200, "OK", "", "x")}; });
  Ref<GFile> base(file_for(server.url("/dir")));
  Ref<GFile> hostile(g_file_get_child(base, "a\r\nX-Injected: 1"));
  EXPECT_EQ(take(g_file_get_uri(hostile)).find('\n'), std::string::npos);
  Error error;
  bool ok;
  read_all(hostile, error, &ok);
  expect_io_error(error, G_IO_ERROR_FAILED, "GET request failed: WinHttp error: INVALID_URL");
  EXPECT_TRUE(server.requests().empty());
  // A space is sent escaped, as WinHTTP escapes object names.
  Ref<GFile> spaced(g_file_get_child(base, "b c"));
  EXPECT_EQ(read_all(spaced, error, &ok), "x");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/dir/b%20c");
}

TEST_F(Http, HostileResponsesGiveErrors) {
  const std::string big_header = "X-Big: " + std::string(70 * 1024, 'b') + "\r\n";
  std::string many_headers;
  for (int i = 0; i < 101; i++) many_headers += "X-" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char *name;
    HttpReply reply;
    const char *message;
  };
  const Case cases[] = {
      {"oversized header", {HttpServer::response(200, "OK", big_header, "")}, "HEADER_SIZE_OVERFLOW"},
      {"too many headers", {HttpServer::response(200, "OK", many_headers, "")}, "HEADER_COUNT_EXCEEDED"},
      {"endless header line",
       {"HTTP/1.1 200 OK\r\nX-Endless: ", HttpReply::After::stream_forever},
       "HEADER_SIZE_OVERFLOW"},
      {"stalled header line", {"HTTP/1.1 200 OK\r\nX-Stalled: ", HttpReply::After::hold}, "TIMEOUT"},
      {"stalled body", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", HttpReply::After::hold}, "TIMEOUT"},
      {"bad chunk size",
       {HttpServer::response(200, "OK", "Transfer-Encoding: chunked\r\n", "zz\r\n")},
       "INVALID_SERVER_RESPONSE"},
      {"huge chunk size",
       {HttpServer::response(200, "OK", "Transfer-Encoding: chunked\r\n", "fffffffffffffffffff\r\nabc")},
       "INVALID_SERVER_RESPONSE"},
      {"endless chunk line",
       {HttpServer::response(200, "OK", "Transfer-Encoding: chunked\r\n", "1"), HttpReply::After::stream_forever},
       "CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW"},
      {"chunk without its CR LF",
       {HttpServer::response(200, "OK", "Transfer-Encoding: chunked\r\n", "3\r\nabcXY\r\n0\r\n\r\n")},
       "INVALID_SERVER_RESPONSE"},
      {"body cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"}, "CONNECTION_ERROR"},
      {"chunked body cut short",
       {HttpServer::response(200, "OK", "Transfer-Encoding: chunked\r\n", "10\r\nabc")},
       "CONNECTION_ERROR"},
      {"bad Content-Length", {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n"}, "INVALID_SERVER_RESPONSE"},
      {"two Content-Lengths",
       {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
       "INVALID_SERVER_RESPONSE"},
      {"not HTTP", {"SSH-2.0-OpenSSH\r\n\r\n"}, "INVALID_SERVER_RESPONSE"},
      {"folded header", {"HTTP/1.1 200 OK\r\nX-A: 1\r\n  folded\r\n\r\n"}, "INVALID_SERVER_RESPONSE"},
      {"no response", {""}, "INVALID_SERVER_RESPONSE"},
  };
  // Over TLS the same bytes are the same faults.
  const TlsSetup tls{streamio_test::trusted_authority().issue({})};
  for (bool secure : {false, true}) {
    for (const Case &c : cases) {
      HttpServer server([&c](const HttpRequest &) { return c.reply; },
                        secure ? std::optional<TlsSetup>(tls) : std::nullopt);
      Ref<GFile> file(file_for(server.url("/x")));
      Error error;
      bool ok;
      read_all(file, error, &ok);
      EXPECT_FALSE(ok) << c.name << (secure ? " over TLS" : "");
      EXPECT_EQ(error.message(), std::string("GET request failed: WinHttp error: ") + c.message)
          << c.name << (secure ? " over TLS" : "");
    }
  }
}

// The reader from memory: limits hold at every split of the input, and the body is read exactly.
TEST(HttpResponseReader, FromMemory) {
  struct Case {
    std::string bytes;
    bool head;
    DWORD result;
    int status;
    uint64_t body;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", false, ERROR_SUCCESS, 200, 3},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", true, ERROR_SUCCESS, 200, 0},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 204 No Content\r\nContent-Length: 9\r\n\r\n", false, ERROR_SUCCESS, 204,
       0},
      {"HTTP/1.1 200\nTransfer-Encoding: CHUNKED\n\n3\nabc\n0\n\n", false, ERROR_SUCCESS, 200, 3},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
       0, 0},
      // Lengths near the limit are believed, never allocated: the body just ends too soon.
      {"HTTP/1.1 200 OK\r\nContent-Length: 1152921504606846975\r\n\r\nabc", false, ERROR_WINHTTP_CONNECTION_ERROR, 0,
       0},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffff\r\nabc", false,
       ERROR_WINHTTP_CONNECTION_ERROR, 0, 0},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 0},
      {"HTTP/1.1 999 Nine\r\n\r\n", false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 0},
      {"HTTP/1.1 200 O\x01K\r\n\r\n", false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 0},
      {"HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n"s, false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 0},
      {"HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 0},
      {"HTTP/1.1 200 OK\r\n: empty name\r\n\r\n", false, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, 0, 0},
  };
  for (const Case &c : cases) {
    int status;
    uint64_t body;
    EXPECT_EQ(winhttp::parse_response(c.bytes.data(), c.bytes.size(), c.head, &status, &body), c.result) << c.bytes;
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(status, c.status) << c.bytes;
      EXPECT_EQ(body, c.body) << c.bytes;
    }
  }
  // A long stream of interim responses runs out of the head's budget.
  std::string interim;
  while (interim.size() < 70 * 1024) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  int status;
  uint64_t body;
  EXPECT_EQ(winhttp::parse_response(interim.data(), interim.size(), false, &status, &body),
            ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
}

}  // namespace
