// A stand-in for the twelve WinHTTP functions streamio's HTTP files load, over POSIX sockets: synchronous
// HTTP/1.1 requests, over TLS 1.2 or 1.3 when opened with WINHTTP_FLAG_SECURE (certificate checks always on:
// the failures are the ERROR_WINHTTP_SECURE_* codes), WinHTTP's default time-outs and redirect policy (301,
// 302, 303, 307 and 308 followed up to ten times for GET and HEAD, never from https to http: that redirect
// is the response). Each request opens its own TCP connection when it is sent. Strings are UTF-16 (WCHAR), as the Win32
// calls take them; failures return FALSE or null and leave their code for GetLastError.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "win32_types.h"

typedef void *HINTERNET;
typedef void *HMODULE;
typedef void (*FARPROC)(void);
typedef uint16_t INTERNET_PORT;
typedef int INTERNET_SCHEME;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// A URL split into its parts. For each text part: a null pointer with a non-zero length asks
// WinHttpCrackUrl for the part's place in the URL and its length; a buffer asks for a copy (the length is
// the buffer's size in characters on the way in, the part's length on the way out).
struct URL_COMPONENTS {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;  // the query and the fragment, with their "?" and "#"
  DWORD dwExtraInfoLength;
};

#define INTERNET_SCHEME_HTTP 1
#define INTERNET_SCHEME_HTTPS 2
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define ICU_ESCAPE 0x80000000u

#define WINHTTP_ACCESS_TYPE_DEFAULT_PROXY 0u
#define WINHTTP_NO_PROXY_NAME nullptr
#define WINHTTP_NO_PROXY_BYPASS nullptr
#define WINHTTP_NO_REFERER nullptr
#define WINHTTP_DEFAULT_ACCEPT_TYPES nullptr
#define WINHTTP_NO_ADDITIONAL_HEADERS nullptr
#define WINHTTP_NO_REQUEST_DATA nullptr
#define WINHTTP_HEADER_NAME_BY_INDEX nullptr
#define WINHTTP_NO_HEADER_INDEX nullptr
#define WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH 0u
#define WINHTTP_FLAG_SECURE 0x00800000u

#define WINHTTP_QUERY_CONTENT_TYPE 1u
#define WINHTTP_QUERY_CONTENT_LENGTH 5u
#define WINHTTP_QUERY_LAST_MODIFIED 11u
#define WINHTTP_QUERY_STATUS_CODE 19u
#define WINHTTP_QUERY_STATUS_TEXT 20u
#define WINHTTP_QUERY_LOCATION 33u
#define WINHTTP_QUERY_FLAG_NUMBER 0x20000000u
#define WINHTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define WINHTTP_ERROR_BASE 12000L
#define ERROR_WINHTTP_TIMEOUT 12002L
#define ERROR_WINHTTP_INTERNAL_ERROR 12004L
#define ERROR_WINHTTP_INVALID_URL 12005L
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006L
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007L
#define ERROR_WINHTTP_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_WINHTTP_INCORRECT_HANDLE_STATE 12019L
#define ERROR_WINHTTP_CANNOT_CONNECT 12029L
#define ERROR_WINHTTP_CONNECTION_ERROR 12030L
#define ERROR_WINHTTP_SECURE_CERT_DATE_INVALID 12037L
#define ERROR_WINHTTP_SECURE_CERT_CN_INVALID 12038L
#define ERROR_WINHTTP_SECURE_INVALID_CA 12045L
#define ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND 12101L
#define ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND 12102L
#define ERROR_WINHTTP_HEADER_NOT_FOUND 12150L
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_WINHTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_WINHTTP_REDIRECT_FAILED 12156L
#define ERROR_WINHTTP_SECURE_CHANNEL_ERROR 12157L
#define ERROR_WINHTTP_SECURE_FAILURE 12175L
#define ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE 12179L
#define ERROR_WINHTTP_HEADER_COUNT_EXCEEDED 12181L
#define ERROR_WINHTTP_HEADER_SIZE_OVERFLOW 12182L
#define ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW 12183L

// "winhttp.dll" (ASCII case ignored) is the one library there is; GetProcAddress finds the twelve functions
// below in it by name.
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
DWORD GetLastError(void);
void SetLastError(DWORD code);
// The text the system has for a code outside WinHTTP's range: a new string from malloc, never null.
char *win32_error_message(DWORD code);

BOOL WinHttpCloseHandle(HINTERNET handle);
// Splits a URL (length 0: zero-terminated) into its components; control characters, spaces and other
// characters that could split a request line are refused with ERROR_WINHTTP_INVALID_URL.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD length, DWORD flags, URL_COMPONENTS *components);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR server_name, INTERNET_PORT port, DWORD reserved);
// Builds a URL from components; *length is the buffer's size in characters on the way in, the URL's length
// without its zero on success, and the size needed with the zero on ERROR_INSUFFICIENT_BUFFER.
BOOL WinHttpCreateUrl(URL_COMPONENTS *components, DWORD flags, LPWSTR url, LPDWORD length);
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags);
HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR object_name, LPCWSTR version, LPCWSTR referrer,
                             LPCWSTR *accept_types, DWORD flags);
BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD available);
// A response header as text (with WINHTTP_QUERY_FLAG_NUMBER, a decimal header as a DWORD; with
// WINHTTP_QUERY_FLAG_SYSTEMTIME, an HTTP date as a SYSTEMTIME; either fails with
// ERROR_WINHTTP_INVALID_QUERY_REQUEST when the header is not one); sizes in bytes, the text's terminating
// zero included when the buffer is too small.
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD info_level, LPCWSTR name, LPVOID buffer, LPDWORD buffer_length,
                         LPDWORD index);
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD count, LPDWORD read);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
// Headers (length (DWORD)-1: zero-terminated) are lines ending in CR LF. With a total length of 0 and a
// "Transfer-Encoding: chunked" header the caller frames the body's chunks through WinHttpWriteData.
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                        DWORD optional_length, DWORD total_length, DWORD_PTR context);
BOOL WinHttpWriteData(HINTERNET request, const void *buffer, DWORD count, LPDWORD written);

// The stand-in's time-outs in milliseconds for requests sent from now on (WinHTTP's defaults: connect
// 60 s, send and receive 30 s each). Tests shorten them.
void winhttp_set_timeouts(int connect_ms, int send_ms, int receive_ms);
