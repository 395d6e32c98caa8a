// What the WinHTTP stand-in's files share: the last-error slot, the socket wait and the URL splitter that
// both WinHttpCrackUrl and the following of redirects use.
#pragma once

#include "winhttp.h"

namespace winhttp {

// Sets the thread's last error and answers FALSE, for `return fail(code);`.
BOOL fail(DWORD code) noexcept;

// A URL's parts as offsets into its text (a part that is absent has length 0).
struct UrlParts {
  struct Span {
    size_t start, length;
  };
  Span scheme, user, password, host, path, extra;
  INTERNET_SCHEME scheme_number;
  INTERNET_PORT port;
};

// Waits up to timeout_ms for the poll() events on fd: ERROR_SUCCESS, ERROR_WINHTTP_TIMEOUT or
// ERROR_WINHTTP_CONNECTION_ERROR.
DWORD wait_for(int fd, short events, int timeout_ms) noexcept;

// Splits an absolute http or https URL; ERROR_SUCCESS or the code WinHttpCrackUrl fails with.
DWORD split_url(const WCHAR *url, size_t length, UrlParts *parts) noexcept;

// True for the characters no URL part or request line may carry: controls, spaces and DEL.
inline bool splits_requests(uint32_t c) { return c <= 0x20 || c == 0x7F; }

}  // namespace winhttp
