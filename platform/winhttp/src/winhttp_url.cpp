// URLs for the WinHTTP stand-in: splitting one into its components and building one from them. Only http and
// https are known; a URL holding a character that could end a request line is refused outright.
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "suite/heap.h"
#include "win32_text.h"
#include "winhttp_internal.h"

namespace winhttp {

namespace {

// Only ASCII capitals of the text are folded, so scheme must be given in lower case: "HTTPS"
// matches "https". Comparing the lengths first keeps scheme[i] inside its string.
bool same_scheme(const WCHAR *text, size_t length, const char *scheme) {
  if (strlen(scheme) != length) return false;
  for (size_t i = 0; i < length; i++) {
    WCHAR c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c - 'A' + 'a');
    if (c != static_cast<WCHAR>(scheme[i])) return false;
  }
  return true;
}

// Gives the index of the first character in [from, end) that is one of any, or end when there is
// none, so callers can use the result as the end of a span without a special case. The 0x80 test
// must come before the narrowing cast: U+013A would otherwise shrink to 0x3A and pass for a colon.
size_t find(const WCHAR *text, size_t from, size_t end, const char *any) {
  for (size_t i = from; i < end; i++)
    if (text[i] < 0x80 && strchr(any, static_cast<char>(text[i])) != nullptr) return i;
  return end;
}

}  // namespace

DWORD split_url(const WCHAR *url, size_t length, UrlParts *parts) noexcept {
  *parts = UrlParts{};
  for (size_t i = 0; i < length; i++)
    if (splits_requests(url[i])) return ERROR_WINHTTP_INVALID_URL;
  size_t colon = find(url, 0, length, ":/?#");
  if (colon == length || url[colon] != ':') return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  parts->scheme = {0, colon};
  if (same_scheme(url, colon, "http")) {
    parts->scheme_number = INTERNET_SCHEME_HTTP;
    parts->port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (same_scheme(url, colon, "https")) {
    parts->scheme_number = INTERNET_SCHEME_HTTPS;
    parts->port = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  // The length test guards the two reads after the colon; colon < length holds here, so the
  // subtraction cannot wrap.
  if (length - colon < 3 || url[colon + 1] != '/' || url[colon + 2] != '/') return ERROR_WINHTTP_INVALID_URL;

  size_t authority = colon + 3;
  // The authority is bounded before '@' and ':' are looked for, so those characters in a path or
  // query are never taken for user information or a port.
  size_t authority_end = find(url, authority, length, "/?#");
  size_t host = authority;
  // Searching backwards makes the last '@' the divider: in "u@x@h" the user is "u@x" and the host
  // "h". The first colon then ends the user name, and later ones belong to the password.
  for (size_t i = authority_end; i > authority; i--) {
    if (url[i - 1] == '@') {
      host = i;
      size_t separator = find(url, authority, i - 1, ":");
      parts->user = {authority, separator - authority};
      if (separator < i - 1) parts->password = {separator + 1, i - 1 - separator - 1};
      break;
    }
  }
  size_t host_end;
  if (host < authority_end && url[host] == '[') {
    host_end = find(url, host, authority_end, "]");
    if (host_end == authority_end) return ERROR_WINHTTP_INVALID_URL;
    host_end++;  // the brackets stay part of the host name
  } else {
    host_end = find(url, host, authority_end, ":");
  }
  if (host_end == host) return ERROR_WINHTTP_INVALID_URL;
  parts->host = {host, host_end - host};
  if (host_end < authority_end) {
    // Only a bracketed host can fail here, as in "[::1]x"; any other host ends at a colon or at
    // the authority's end.
    if (url[host_end] != ':') return ERROR_WINHTTP_INVALID_URL;
    uint32_t port = 0;
    size_t digits = 0;
    for (size_t i = host_end + 1; i < authority_end; i++, digits++) {
      if (url[i] < '0' || url[i] > '9') return ERROR_WINHTTP_INVALID_URL;
      port = port * 10 + (url[i] - '0');
      // Tested after each digit, so port never exceeds 655359 and cannot overflow however many
      // digits follow.
      if (port > 65535) return ERROR_WINHTTP_INVALID_URL;
    }
    if (digits > 0) {
      if (port == 0) return ERROR_WINHTTP_INVALID_URL;
      parts->port = static_cast<INTERNET_PORT>(port);
    }
  }
  size_t path_end = find(url, authority_end, length, "?#");
  parts->path = {authority_end, path_end - authority_end};
  parts->extra = {path_end, length - path_end};
  return ERROR_SUCCESS;
}

namespace {

// One component as the caller asked for it: its place in the URL, or a copy into the caller's buffer.
DWORD give(const WCHAR *url, UrlParts::Span span, LPWSTR *text, DWORD *length) {
  // A length of 0 means the component is not wanted, and both fields stay as they are.
  if (*length == 0) return ERROR_SUCCESS;
  // The pointer leads into the caller's own URL: it lives only as long as that string, and the
  // component ends by its length, not by a zero.
  if (*text == nullptr) {
    *text = const_cast<LPWSTR>(url + span.start);
    *length = static_cast<DWORD>(span.length);
    return ERROR_SUCCESS;
  }
  // Equality fails too, because the zero needs a place: a 4-character host needs a length of 5,
  // which is reported back, while success reports 4.
  if (*length <= span.length) {
    *length = static_cast<DWORD>(span.length + 1);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  memcpy(*text, url + span.start, span.length * sizeof(WCHAR));
  (*text)[span.length] = 0;
  *length = static_cast<DWORD>(span.length);
  return ERROR_SUCCESS;
}

}  // namespace

}  // namespace winhttp

using winhttp::fail;

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD length, DWORD, URL_COMPONENTS *components) {
  if (url == nullptr || components == nullptr || components->dwStructSize != sizeof(URL_COMPONENTS))
    return fail(ERROR_INVALID_PARAMETER);
  size_t url_length = length != 0 ? length : win32_text::wide_length(url);
  winhttp::UrlParts parts;
  DWORD status = winhttp::split_url(url, url_length, &parts);
  if (status != ERROR_SUCCESS) return fail(status);
  // All six components are handled before any result is checked, so one call reports the needed
  // size of every buffer that is too small. The first failure in this order is the one returned.
  DWORD results[] = {
      winhttp::give(url, parts.scheme, &components->lpszScheme, &components->dwSchemeLength),
      winhttp::give(url, parts.host, &components->lpszHostName, &components->dwHostNameLength),
      winhttp::give(url, parts.user, &components->lpszUserName, &components->dwUserNameLength),
      winhttp::give(url, parts.password, &components->lpszPassword, &components->dwPasswordLength),
      winhttp::give(url, parts.path, &components->lpszUrlPath, &components->dwUrlPathLength),
      winhttp::give(url, parts.extra, &components->lpszExtraInfo, &components->dwExtraInfoLength),
  };
  for (DWORD result : results)
    if (result != ERROR_SUCCESS) return fail(result);
  components->nScheme = parts.scheme_number;
  components->nPort = parts.port;
  return TRUE;
}

namespace {

// A component's text: its length, or up to its zero when the length is 0.
struct Piece {
  // Borrowed from the caller. Null means the component is absent, which differs from present but
  // empty.
  const WCHAR *text;
  size_t length;
};

Piece piece_of(const WCHAR *text, DWORD length) {
  if (text == nullptr) return {nullptr, 0};
  return {text, length != 0 ? length : win32_text::wide_length(text)};
}

bool append(suite::growable<WCHAR> &out, Piece piece) {
  size_t old = out.size();
  if (!out.resize(old + piece.length)) return false;
  if (piece.length != 0) memcpy(out.data() + old, piece.text, piece.length * sizeof(WCHAR));
  return true;
}

bool append_ascii(suite::growable<WCHAR> &out, const char *text) {
  for (; *text != '\0'; text++)
    if (!out.push_back(static_cast<WCHAR>(*text))) return false;
  return true;
}

// With ICU_ESCAPE, spaces, controls and characters beyond ASCII are written as %XX escapes of their UTF-8.
bool append_escaped(suite::growable<WCHAR> &out, Piece piece) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char *utf8 = win32_text::utf16_to_utf8(piece.text, piece.length);
  if (utf8 == nullptr) return false;
  bool ok = true;
  for (const char *p = utf8; *p != '\0' && ok; p++) {
    auto c = static_cast<unsigned char>(*p);
    // '%' passes unchanged, so escapes already in the text are not escaped twice. A space becomes
    // %20 and U+00E9, bytes C3 A9, becomes %C3%A9.
    if (c > 0x20 && c < 0x7F) {
      ok = out.push_back(c);
    } else {
      ok = out.push_back('%') && out.push_back(static_cast<WCHAR>(hex[c >> 4])) &&
           out.push_back(static_cast<WCHAR>(hex[c & 0xF]));
    }
  }
  // A failed push ends the loop through ok instead of returning, so the UTF-8 copy is freed on
  // that path too.
  free(utf8);
  return ok;
}

bool has_splitting_character(Piece piece) {
  for (size_t i = 0; i < piece.length; i++)
    if (winhttp::splits_requests(piece.text[i])) return true;
  return false;
}

}  // namespace

// Builds the whole URL in a buffer of its own and copies it out last, so url is untouched on
// failure.
BOOL WinHttpCreateUrl(URL_COMPONENTS *components, DWORD flags, LPWSTR url, LPDWORD length) {
  if (components == nullptr || length == nullptr || components->dwStructSize != sizeof(URL_COMPONENTS))
    return fail(ERROR_INVALID_PARAMETER);
  Piece scheme = piece_of(components->lpszScheme, components->dwSchemeLength);
  Piece host = piece_of(components->lpszHostName, components->dwHostNameLength);
  Piece user = piece_of(components->lpszUserName, components->dwUserNameLength);
  Piece password = piece_of(components->lpszPassword, components->dwPasswordLength);
  Piece path = piece_of(components->lpszUrlPath, components->dwUrlPathLength);
  Piece extra = piece_of(components->lpszExtraInfo, components->dwExtraInfoLength);
  bool escape = (flags & ICU_ESCAPE) != 0;
  if (host.length == 0) return fail(ERROR_WINHTTP_INVALID_URL);
  // With escaping, path and extra are exempt, since controls in them are written as %XX; the other
  // components are copied as they are and must pass.
  if (has_splitting_character(scheme) || has_splitting_character(host) || has_splitting_character(user) ||
      has_splitting_character(password) ||
      (!escape && (has_splitting_character(path) || has_splitting_character(extra))))
    return fail(ERROR_WINHTTP_INVALID_URL);

  suite::growable<WCHAR> out;
  bool ok;
  // Scheme text takes precedence over nScheme, and the default port below is chosen by the same
  // rule.
  if (scheme.text != nullptr) ok = append(out, scheme);
  else if (components->nScheme == INTERNET_SCHEME_HTTPS) ok = append_ascii(out, "https");
  else if (components->nScheme == INTERNET_SCHEME_HTTP) ok = append_ascii(out, "http");
  else return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  ok = ok && append_ascii(out, "://");
  // A user name given, even an empty one, writes the user information, as the interface asks.
  if (user.text != nullptr) {
    ok = ok && append(out, user);
    if (password.text != nullptr) ok = ok && out.push_back(':') && append(out, password);
    ok = ok && out.push_back('@');
  }
  ok = ok && append(out, host);
  bool https = scheme.text != nullptr ? winhttp::same_scheme(scheme.text, scheme.length, "https")
                                      : components->nScheme == INTERNET_SCHEME_HTTPS;
  INTERNET_PORT default_port = https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  // The port is written only when it differs from the scheme's default: 443 is left out for https
  // but written as ":443" for http.
  if (components->nPort != 0 && components->nPort != default_port) {
    char port[8];
    snprintf(port, sizeof port, ":%u", components->nPort);
    ok = ok && append_ascii(out, port);
  }
  ok = ok &&
       (escape ? append_escaped(out, path) && append_escaped(out, extra) : append(out, path) && append(out, extra));
  if (!ok) return fail(ERROR_NOT_ENOUGH_MEMORY);

  if (url == nullptr || *length <= out.size()) {
    *length = static_cast<DWORD>(out.size() + 1);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(url, out.data(), out.size() * sizeof(WCHAR));
  url[out.size()] = 0;
  *length = static_cast<DWORD>(out.size());
  return TRUE;
}
