// The WinHTTP stand-in on its own: the library and its twelve entry points by name, URLs split and built
// as WinHTTP's interface describes them, the handles' types and states, and requests against the tests'
// own HTTP server on 127.0.0.1 (status, headers as text, numbers and dates, bodies, redirects, uploads).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "support/http_server.h"
#include "winhttp.h"

namespace {

using streamio_test::HttpReply;
using streamio_test::HttpRequest;
using streamio_test::HttpServer;

std::u16string wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

std::string narrow(const WCHAR *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; i++) out += static_cast<char>(text[i]);
  return out;
}

const char *const kEntryPoints[] = {"WinHttpCloseHandle",        "WinHttpCrackUrl",     "WinHttpConnect",
                                    "WinHttpCreateUrl",          "WinHttpOpen",         "WinHttpOpenRequest",
                                    "WinHttpQueryDataAvailable", "WinHttpQueryHeaders", "WinHttpReadData",
                                    "WinHttpReceiveResponse",    "WinHttpSendRequest",  "WinHttpWriteData"};

TEST(WinHttpLibrary, LoadedByNameWithItsTwelveEntryPoints) {
  HMODULE module = LoadLibraryA("winhttp.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadLibraryA("WinHTTP.DLL"), module);
  for (const char *name : kEntryPoints) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(module, "WinHttpCrackUrl"), reinterpret_cast<FARPROC>(&WinHttpCrackUrl));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "WinHttpSetTimeouts"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(module, "winhttpcrackurl"), nullptr) << "entry point names keep their case";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("wininet.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

// The parts of a URL as WinHttpCrackUrl reports their places (null pointers, non-zero lengths).
struct Cracked {
  bool ok;
  DWORD error;
  std::string scheme, host, user, password, path, extra;
  int scheme_number;
  unsigned port;
};

Cracked crack(const std::string &url) {
  const std::u16string u = wide(url);
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength =
      c.dwExtraInfoLength = 1;
  SetLastError(0);
  Cracked r{};
  r.ok = WinHttpCrackUrl(u.c_str(), 0, 0, &c) == TRUE;
  r.error = GetLastError();
  if (!r.ok) return r;
  auto part = [&](LPWSTR text, DWORD length) {
    if (length == 0) return std::string();
    // Each place lies inside the URL given.
    EXPECT_GE(text, u.data());
    EXPECT_LE(text + length, u.data() + u.size());
    return narrow(text, length);
  };
  r.scheme = part(c.lpszScheme, c.dwSchemeLength);
  r.host = part(c.lpszHostName, c.dwHostNameLength);
  r.user = part(c.lpszUserName, c.dwUserNameLength);
  r.password = part(c.lpszPassword, c.dwPasswordLength);
  r.path = part(c.lpszUrlPath, c.dwUrlPathLength);
  r.extra = part(c.lpszExtraInfo, c.dwExtraInfoLength);
  r.scheme_number = c.nScheme;
  r.port = c.nPort;
  return r;
}

TEST(WinHttpUrls, CrackedIntoTheirComponents) {
  struct Case {
    const char *url, *scheme, *host, *user, *password, *path, *extra;
    int scheme_number;
    unsigned port;
  } cases[] = {
      {"http://example.org/", "http", "example.org", "", "", "/", "", 1, 80},
      {"https://example.org/a/b.txt", "https", "example.org", "", "", "/a/b.txt", "", 2, 443},
      {"HTTP://Example.ORG", "HTTP", "Example.ORG", "", "", "", "", 1, 80},
      {"http://host:8080/x?q=1#top", "http", "host", "", "", "/x", "?q=1#top", 1, 8080},
      {"http://host/x#frag", "http", "host", "", "", "/x", "#frag", 1, 80},
      {"http://host?q", "http", "host", "", "", "", "?q", 1, 80},
      {"https://user:secret@host:4443/p", "https", "host", "user", "secret", "/p", "", 2, 4443},
      {"http://user@host/", "http", "host", "user", "", "/", "", 1, 80},
      {"http://a@b@host/", "http", "host", "a@b", "", "/", "", 1, 80},
      {"http://[::1]:81/v6", "http", "[::1]", "", "", "/v6", "", 1, 81},
      {"http://host:/p", "http", "host", "", "", "/p", "", 1, 80},
      {"http://host:65535/", "http", "host", "", "", "/", "", 1, 65535},
      {"http://host/%20x", "http", "host", "", "", "/%20x", "", 1, 80},
  };
  for (const Case &c : cases) {
    const Cracked r = crack(c.url);
    ASSERT_TRUE(r.ok) << c.url << " error " << r.error;
    EXPECT_EQ(r.scheme, c.scheme) << c.url;
    EXPECT_EQ(r.host, c.host) << c.url;
    EXPECT_EQ(r.user, c.user) << c.url;
    EXPECT_EQ(r.password, c.password) << c.url;
    EXPECT_EQ(r.path, c.path) << c.url;
    EXPECT_EQ(r.extra, c.extra) << c.url;
    EXPECT_EQ(r.scheme_number, c.scheme_number) << c.url;
    EXPECT_EQ(r.port, c.port) << c.url;
  }
}

TEST(WinHttpUrls, RefusedUrls) {
  struct Case {
    const char *url;
    DWORD error;
  } cases[] = {
      {"ftp://host/", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
      {"host/path", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
      {"", ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
      {"http:/host/", ERROR_WINHTTP_INVALID_URL},
      {"http://", ERROR_WINHTTP_INVALID_URL},
      {"http:///path", ERROR_WINHTTP_INVALID_URL},
      {"http://host:99999/", ERROR_WINHTTP_INVALID_URL},
      {"http://host:0/", ERROR_WINHTTP_INVALID_URL},
      {"http://host:8o/", ERROR_WINHTTP_INVALID_URL},
      {"http://[::1/", ERROR_WINHTTP_INVALID_URL},
      // Characters that could end or split a request line.
      {"http://host/a b", ERROR_WINHTTP_INVALID_URL},
      {"http://host/a\r\nX-Injected: 1", ERROR_WINHTTP_INVALID_URL},
      {"http://ho\tst/", ERROR_WINHTTP_INVALID_URL},
  };
  for (const Case &c : cases) {
    const Cracked r = crack(c.url);
    EXPECT_FALSE(r.ok) << c.url;
    EXPECT_EQ(r.error, c.error) << c.url;
  }
  URL_COMPONENTS wrong_size{};
  wrong_size.dwStructSize = sizeof wrong_size - 1;
  SetLastError(0);
  EXPECT_FALSE(WinHttpCrackUrl(u"http://host/", 0, 0, &wrong_size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Buffers given: each part is copied with its zero; a buffer too small says so.
TEST(WinHttpUrls, CrackedIntoBuffers) {
  const std::u16string url = u"http://me:pw@host:81/dir/file?x=1 and more";
  WCHAR scheme[8], host[8], user[8], password[8], path[16], extra[4];
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszScheme = scheme;
  c.dwSchemeLength = 8;
  c.lpszHostName = host;
  c.dwHostNameLength = 8;
  c.lpszUserName = user;
  c.dwUserNameLength = 8;
  c.lpszPassword = password;
  c.dwPasswordLength = 8;
  c.lpszUrlPath = path;
  c.dwUrlPathLength = 16;
  c.lpszExtraInfo = extra;
  c.dwExtraInfoLength = 4;
  // The length given stops the URL before its space.
  const DWORD length = static_cast<DWORD>(url.find(u' '));
  SetLastError(0);
  EXPECT_FALSE(WinHttpCrackUrl(url.c_str(), length, 0, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(c.dwExtraInfoLength, 5u) << "\"?x=1\" and its zero";
  WCHAR bigger[5];
  c.lpszExtraInfo = bigger;
  c.dwExtraInfoLength = 5;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = 8;
  c.dwUrlPathLength = 16;
  ASSERT_TRUE(WinHttpCrackUrl(url.c_str(), length, 0, &c));
  EXPECT_EQ(std::u16string(scheme), u"http");
  EXPECT_EQ(c.dwSchemeLength, 4u);
  EXPECT_EQ(std::u16string(host), u"host");
  EXPECT_EQ(std::u16string(user), u"me");
  EXPECT_EQ(std::u16string(password), u"pw");
  EXPECT_EQ(std::u16string(path), u"/dir/file");
  EXPECT_EQ(c.dwUrlPathLength, 9u);
  EXPECT_EQ(std::u16string(bigger), u"?x=1");
  EXPECT_EQ(c.nPort, 81);
  // A part asked for with length 0 is left alone.
  URL_COMPONENTS only_host{};
  only_host.dwStructSize = sizeof only_host;
  only_host.dwHostNameLength = 1;
  ASSERT_TRUE(WinHttpCrackUrl(url.c_str(), length, 0, &only_host));
  EXPECT_EQ(only_host.lpszUrlPath, nullptr);
  EXPECT_EQ(only_host.dwUrlPathLength, 0u);
  EXPECT_EQ(narrow(only_host.lpszHostName, only_host.dwHostNameLength), "host");
}

// WinHttpCreateUrl from components; the length protocol: the size with the zero when too small, the
// length without it on success.
std::string create(URL_COMPONENTS c, DWORD flags = 0, DWORD *error = nullptr) {
  c.dwStructSize = sizeof c;
  DWORD length = 0;
  SetLastError(0);
  if (WinHttpCreateUrl(&c, flags, nullptr, &length) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    if (error != nullptr) *error = GetLastError();
    return "(failed)";
  }
  std::vector<WCHAR> buffer(length);
  DWORD small = length - 1;
  EXPECT_FALSE(WinHttpCreateUrl(&c, flags, buffer.data(), &small));
  EXPECT_EQ(small, length);
  DWORD size = length;
  EXPECT_TRUE(WinHttpCreateUrl(&c, flags, buffer.data(), &size));
  EXPECT_EQ(size, length - 1);
  EXPECT_EQ(buffer[size], 0);
  return narrow(buffer.data(), size);
}

TEST(WinHttpUrls, CreatedFromComponents) {
  std::u16string host = u"example.org", path = u"/a b/é", extra = u"?q=1", user = u"me", password = u"pw";
  URL_COMPONENTS c{};
  c.nScheme = INTERNET_SCHEME_HTTP;
  c.lpszHostName = host.data();
  EXPECT_EQ(create(c), "http://example.org");
  c.lpszUrlPath = path.data();
  c.lpszExtraInfo = extra.data();
  c.nPort = 80;
  EXPECT_EQ(create(c, ICU_ESCAPE), "http://example.org/a%20b/%C3%A9?q=1") << "the default port is left out";
  DWORD error = 0;
  EXPECT_EQ(create(c, 0, &error), "(failed)") << "a space would split the request line";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_WINHTTP_INVALID_URL));
  c.nScheme = INTERNET_SCHEME_HTTPS;
  c.nPort = 8443;
  c.lpszUserName = user.data();
  c.lpszPassword = password.data();
  c.lpszUrlPath = nullptr;
  EXPECT_EQ(create(c), "https://me:pw@example.org:8443?q=1");
  // Lengths given take that much of each text.
  std::u16string scheme = u"httpXX";
  URL_COMPONENTS sized{};
  sized.lpszScheme = scheme.data();
  sized.dwSchemeLength = 4;
  sized.lpszHostName = host.data();
  sized.dwHostNameLength = 7;
  EXPECT_EQ(create(sized), "http://example");
  // A scheme given as text is https only when it says so: the default port follows the scheme's name.
  for (const auto &[text, port, expected] :
       {std::tuple{u"https", 443, "https://example.org"}, std::tuple{u"HTTPS", 443, "HTTPS://example.org"},
        std::tuple{u"httpz", 443, "httpz://example.org:443"}, std::tuple{u"httpz", 80, "httpz://example.org"}}) {
    std::u16string named = text;
    URL_COMPONENTS by_name{};
    by_name.lpszScheme = named.data();
    by_name.lpszHostName = host.data();
    by_name.nPort = static_cast<INTERNET_PORT>(port);
    EXPECT_EQ(create(by_name), expected) << "port " << port;
  }
  URL_COMPONENTS no_host{};
  no_host.nScheme = INTERNET_SCHEME_HTTP;
  EXPECT_EQ(create(no_host, 0, &error), "(failed)");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_WINHTTP_INVALID_URL));
}

// What WinHttpCrackUrl splits, WinHttpCreateUrl puts back together.
TEST(WinHttpUrls, CrackAndCreateRoundTrip) {
  for (const char *url : {"http://example.org/", "https://u:p@h:1/a/b?c#d", "http://[::1]:8080/x", "https://h"}) {
    const std::u16string u = wide(url);
    URL_COMPONENTS c{};
    c.dwStructSize = sizeof c;
    c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = 1;
    c.dwUserNameLength = c.dwPasswordLength = 1;
    ASSERT_TRUE(WinHttpCrackUrl(u.c_str(), 0, 0, &c)) << url;
    // Parts absent from the URL stay absent.
    if (c.dwUserNameLength == 0) c.lpszUserName = nullptr;
    if (c.dwPasswordLength == 0) c.lpszPassword = nullptr;
    EXPECT_EQ(create(c), url);
  }
}

class WinHttpRequests : public testing::Test {
 protected:
  void SetUp() override {
    winhttp_set_timeouts(5000, 5000, 2000);
    session_ = WinHttpOpen(u"platform test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    for (HINTERNET h : handles_) EXPECT_TRUE(WinHttpCloseHandle(h));
    EXPECT_TRUE(WinHttpCloseHandle(session_));
    winhttp_set_timeouts(60000, 30000, 30000);
  }
  HINTERNET keep(HINTERNET h) {
    EXPECT_NE(h, nullptr) << "error " << GetLastError();
    if (h != nullptr) handles_.push_back(h);
    return h;
  }
  HINTERNET request(const HttpServer &server, const char16_t *verb, const char16_t *path) {
    HINTERNET connection = keep(WinHttpConnect(session_, u"127.0.0.1", server.port(), 0));
    const char16_t *all[] = {u"*/*", nullptr};
    return keep(WinHttpOpenRequest(connection, verb, path, nullptr, WINHTTP_NO_REFERER, all, 0));
  }
  static std::string header(HINTERNET request, DWORD level, DWORD *error = nullptr) {
    DWORD size = 0;
    SetLastError(0);
    if (WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      if (error != nullptr) *error = GetLastError();
      return "(none)";
    }
    std::vector<WCHAR> text(size / sizeof(WCHAR));
    EXPECT_TRUE(
        WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX));
    EXPECT_EQ(size, (text.size() - 1) * sizeof(WCHAR)) << "the text's length in bytes, without its zero";
    return narrow(text.data(), size / sizeof(WCHAR));
  }
  static std::string body(HINTERNET request) {
    std::string out;
    char buffer[7];
    DWORD got = 0;
    while (WinHttpReadData(request, buffer, sizeof buffer, &got) && got > 0) out.append(buffer, got);
    EXPECT_EQ(got, 0u) << "error " << GetLastError();
    return out;
  }

  HINTERNET session_ = nullptr;
  std::vector<HINTERNET> handles_;
};

TEST_F(WinHttpRequests, GetWithStatusHeadersAndBody) {
  HttpServer server([](const HttpRequest &) {
    return HttpReply(HttpServer::response(200, "Fine",
                                          "Content-Type: text/plain; charset=utf-8\r\n"
                                          "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
                                          "hello, requests"));
  });
  HINTERNET r = request(server, u"GET", u"/dir/file?x=1");
  ASSERT_TRUE(WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(r, nullptr));
  EXPECT_EQ(header(r, WINHTTP_QUERY_STATUS_CODE), "200");
  EXPECT_EQ(header(r, WINHTTP_QUERY_STATUS_TEXT), "Fine");
  EXPECT_EQ(header(r, WINHTTP_QUERY_CONTENT_TYPE), "text/plain; charset=utf-8");
  EXPECT_EQ(header(r, WINHTTP_QUERY_CONTENT_LENGTH), "15");
  DWORD error = 0;
  EXPECT_EQ(header(r, WINHTTP_QUERY_LOCATION, &error), "(none)");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_WINHTTP_HEADER_NOT_FOUND));
  // Dates as SYSTEMTIME (RFC 9110's example date, a Sunday).
  SYSTEMTIME t{};
  DWORD size = sizeof t;
  ASSERT_TRUE(WinHttpQueryHeaders(r, WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &t, &size, WINHTTP_NO_HEADER_INDEX));
  EXPECT_EQ(size, sizeof t);
  EXPECT_EQ(t.wYear, 1994);
  EXPECT_EQ(t.wMonth, 11);
  EXPECT_EQ(t.wDay, 6);
  EXPECT_EQ(t.wDayOfWeek, 0);
  EXPECT_EQ(t.wHour, 8);
  EXPECT_EQ(t.wMinute, 49);
  EXPECT_EQ(t.wSecond, 37);
  // Numbers as DWORD values.
  DWORD number = 0;
  size = sizeof number;
  ASSERT_TRUE(WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &number, &size, WINHTTP_NO_HEADER_INDEX));
  EXPECT_EQ(number, 200u);
  EXPECT_EQ(size, sizeof number);
  ASSERT_TRUE(WinHttpQueryHeaders(r, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &number, &size, WINHTTP_NO_HEADER_INDEX));
  EXPECT_EQ(number, 15u);
  SetLastError(0);
  EXPECT_FALSE(WinHttpQueryHeaders(r, WINHTTP_QUERY_CONTENT_TYPE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &number, &size, WINHTTP_NO_HEADER_INDEX));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_QUERY_REQUEST)) << "not a number";
  EXPECT_EQ(body(r), "hello, requests");

  const std::vector<HttpRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/dir/file?x=1");
  EXPECT_EQ(seen[0].version, "HTTP/1.1");
  EXPECT_EQ(seen[0].headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen[0].headers.at("user-agent"), "platform test");
  EXPECT_EQ(seen[0].headers.at("accept"), "*/*");
}

TEST_F(WinHttpRequests, ChunkedBodyAndFailedStatus) {
  HttpServer server([](const HttpRequest &r) {
    if (r.target == "/missing") return HttpReply(HttpServer::response(404, "Not Found", "", "no such file"));
    return HttpReply(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n,\r\n6\r\n chunk\r\n0\r\n\r\n");
  });
  HINTERNET chunked = request(server, u"GET", u"/chunked");
  ASSERT_TRUE(WinHttpSendRequest(chunked, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(chunked, nullptr));
  EXPECT_EQ(body(chunked), "hello, chunk");
  HINTERNET missing = request(server, u"GET", u"/missing");
  ASSERT_TRUE(WinHttpSendRequest(missing, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(missing, nullptr)) << "a status is a response, whatever it says";
  EXPECT_EQ(header(missing, WINHTTP_QUERY_STATUS_CODE), "404");
  EXPECT_EQ(header(missing, WINHTTP_QUERY_STATUS_TEXT), "Not Found");
  EXPECT_EQ(body(missing), "no such file");
}

// WinHTTP's redirect policy: GET and HEAD follow 301, 302, 303, 307 and 308 to the final response.
TEST_F(WinHttpRequests, RedirectsAreFollowed) {
  HttpServer server([](const HttpRequest &r) {
    for (int status : {301, 302, 303, 307, 308})
      if (r.target == "/" + std::to_string(status))
        return HttpReply(HttpServer::response(status, "Moved", "Location: /final\r\n", ""));
    return HttpReply(HttpServer::response(200, "OK", "", "arrived"));
  });
  for (const char16_t *path : {u"/301", u"/302", u"/303", u"/307", u"/308"}) {
    HINTERNET r = request(server, u"GET", path);
    ASSERT_TRUE(WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(r, nullptr));
    EXPECT_EQ(header(r, WINHTTP_QUERY_STATUS_CODE), "200");
    EXPECT_EQ(body(r), "arrived");
  }
  EXPECT_EQ(server.requests().size(), 10u);
}

TEST_F(WinHttpRequests, UploadWithHeadersAndWrittenBody) {
  HttpServer server([](const HttpRequest &) { return HttpReply(HttpServer::response(201, "Created", "", "")); });
  HINTERNET r = keep(WinHttpOpenRequest(keep(WinHttpConnect(session_, u"127.0.0.1", server.port(), 0)), u"PUT",
                                        u"/upload", nullptr, WINHTTP_NO_REFERER, nullptr, 0));
  const std::string data = "0123456789";
  ASSERT_TRUE(WinHttpSendRequest(r, u"Content-Range: bytes 10-19/*\r\n", static_cast<DWORD>(-1), nullptr, 0,
                                 static_cast<DWORD>(data.size()), 0));
  SetLastError(0);
  EXPECT_FALSE(WinHttpReceiveResponse(r, nullptr)) << "the body is not all written yet";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  DWORD written = 0;
  ASSERT_TRUE(WinHttpWriteData(r, data.data(), 4, &written));
  EXPECT_EQ(written, 4u);
  ASSERT_TRUE(WinHttpWriteData(r, data.data() + 4, 6, &written));
  EXPECT_FALSE(WinHttpWriteData(r, "x", 1, &written)) << "more than the total length";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(WinHttpReceiveResponse(r, nullptr));
  EXPECT_EQ(header(r, WINHTTP_QUERY_STATUS_CODE), "201");
  const std::vector<HttpRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].headers.at("content-range"), "bytes 10-19/*");
  EXPECT_EQ(seen[0].headers.at("content-length"), "10");
  EXPECT_EQ(seen[0].body, data);
}

// Each call takes its own kind of handle in the state it expects.
TEST_F(WinHttpRequests, HandleTypesAndStates) {
  HttpServer server([](const HttpRequest &) { return HttpReply(HttpServer::response(200, "OK", "", "x")); });
  HINTERNET connection = keep(WinHttpConnect(session_, u"127.0.0.1", server.port(), 0));
  SetLastError(0);
  EXPECT_EQ(WinHttpConnect(connection, u"127.0.0.1", 80, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE));
  EXPECT_EQ(WinHttpOpenRequest(session_, u"GET", u"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE));
  EXPECT_EQ(WinHttpConnect(session_, u"", 80, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WinHttpConnect(session_, u"host/path", 80, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_URL));
  EXPECT_EQ(WinHttpOpenRequest(connection, u"GET /x HTTP/1.1\r\n", u"/", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  int not_a_handle = 0;
  EXPECT_FALSE(WinHttpCloseHandle(&not_a_handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(WinHttpCloseHandle(nullptr));

  HINTERNET r = keep(WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0));
  DWORD n = 0;
  char buffer[4];
  EXPECT_FALSE(WinHttpReceiveResponse(r, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  EXPECT_FALSE(WinHttpReadData(r, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  EXPECT_FALSE(WinHttpQueryDataAvailable(r, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  EXPECT_FALSE(WinHttpReadData(connection, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE));
  ASSERT_TRUE(WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_FALSE(WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0)) << "sent once";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  ASSERT_TRUE(WinHttpReceiveResponse(r, nullptr));
  ASSERT_TRUE(WinHttpQueryDataAvailable(r, &n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(body(r), "x");
}

TEST_F(WinHttpRequests, NoServerListening) {
  uint16_t port;
  {
    HttpServer gone([](const HttpRequest &) { return HttpReply(""); });
    port = gone.port();
  }
  HINTERNET connection = keep(WinHttpConnect(session_, u"127.0.0.1", port, 0));
  HINTERNET r = keep(WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0));
  SetLastError(0);
  EXPECT_FALSE(WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_CANNOT_CONNECT));
}

TEST_F(WinHttpRequests, SilentServerTimesOut) {
  HttpServer server([](const HttpRequest &) { return HttpReply("", HttpReply::After::hold); });
  winhttp_set_timeouts(5000, 5000, 300);
  HINTERNET r = request(server, u"GET", u"/");
  ASSERT_TRUE(WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0));
  SetLastError(0);
  EXPECT_FALSE(WinHttpReceiveResponse(r, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT));
}

}  // namespace
