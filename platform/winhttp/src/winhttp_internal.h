// What the WinHTTP stand-in's files share: the last-error slot and the URL splitter that both
// WinHttpCrackUrl and the following of redirects use.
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

// Splits an absolute http or https URL; ERROR_SUCCESS or the code WinHttpCrackUrl fails with.
DWORD split_url(const WCHAR *url, size_t length, UrlParts *parts) noexcept;

// True for the characters no URL part or request line may carry: controls, spaces and DEL.
inline bool splits_requests(uint32_t c) { return c <= 0x20 || c == 0x7F; }

}  // namespace winhttp
