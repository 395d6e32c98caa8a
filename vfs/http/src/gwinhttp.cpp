// WinHTTP's failures and responses as streamio errors: the texts of WinHTTP's error codes, the two-step
// header query and the check that a response has a 2xx status.
#include <cstdlib>

#include "gwinhttp.h"

namespace {

// Turns failed WinHTTP calls and unwelcome statuses into GError values. After a request is sent,
// _g_winhttp_response waits for the answer, fetches the status through the two-step header query
// and accepts or rejects it. A failing call's GetLastError code goes to _g_winhttp_set_error,
// which gets its text from the table or from the system. No state is kept between calls, and the
// strings handed out are freed by the caller with g_free.
struct CodeName {
  DWORD code;
  const char *name;
};

// The lookup is a linear search, so the order carries no meaning. A code left out still gets a
// message, with its number in place of a name.
constexpr CodeName code_names[] = {
    {12001, "OUT_OF_HANDLES"},
    {12002, "TIMEOUT"},
    {12004, "INTERNAL_ERROR"},
    {12005, "INVALID_URL"},
    {12006, "UNRECOGNIZED_SCHEME"},
    {12007, "NAME_NOT_RESOLVED"},
    {12009, "INVALID_OPTION"},
    {12011, "OPTION_NOT_SETTABLE"},
    {12012, "SHUTDOWN"},
    {12015, "LOGIN_FAILURE"},
    {12017, "OPERATION_CANCELLED"},
    {12018, "INCORRECT_HANDLE_TYPE"},
    {12019, "INCORRECT_HANDLE_STATE"},
    {12029, "CANNOT_CONNECT"},
    {12030, "CONNECTION_ERROR"},
    {12032, "RESEND_REQUEST"},
    {12037, "SECURE_CERT_DATE_INVALID"},
    {12038, "SECURE_CERT_CN_INVALID"},
    {12044, "CLIENT_AUTH_CERT_NEEDED"},
    {12045, "SECURE_INVALID_CA"},
    {12057, "SECURE_CERT_REV_FAILED"},
    {12100, "CANNOT_CALL_BEFORE_OPEN"},
    {12101, "CANNOT_CALL_BEFORE_SEND"},
    {12102, "CANNOT_CALL_AFTER_SEND"},
    {12103, "CANNOT_CALL_AFTER_OPEN"},
    {12150, "HEADER_NOT_FOUND"},
    {12152, "INVALID_SERVER_RESPONSE"},
    {12154, "INVALID_QUERY_REQUEST"},
    {12155, "HEADER_ALREADY_EXISTS"},
    {12156, "REDIRECT_FAILED"},
    {12157, "SECURE_CHANNEL_ERROR"},
    {12166, "BAD_AUTO_PROXY_SCRIPT"},
    {12167, "UNABLE_TO_DOWNLOAD_SCRIPT"},
    {12169, "SECURE_INVALID_CERT"},
    {12170, "SECURE_CERT_REVOKED"},
    {12172, "NOT_INITIALIZED"},
    {12175, "SECURE_FAILURE"},
    {12178, "AUTO_PROXY_SERVICE_ERROR"},
    {12179, "SECURE_CERT_WRONG_USAGE"},
    {12180, "AUTODETECTION_FAILED"},
    {12181, "HEADER_COUNT_EXCEEDED"},
    {12182, "HEADER_SIZE_OVERFLOW"},
    {12183, "CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW"},
    {12184, "RESPONSE_DRAIN_OVERFLOW"},
};

}  // namespace

char *_g_winhttp_error_message(DWORD error_code) {
  // Codes 12000 to 12199 are handled here: 12002 gives "WinHttp error: TIMEOUT", while 12003,
  // which has no entry, gives "WinHttp error 12003". A code outside the range, such as 5, takes
  // the system's text.
  if (error_code >= 12000 && error_code <= 12199) {
    for (const CodeName &entry : code_names)
      if (entry.code == error_code) return g_strconcat("WinHttp error: ", entry.name, nullptr);
    return g_strdup_printf("WinHttp error %ld", static_cast<long>(error_code));
  }
  char *system = win32_error_message(error_code);
  // The system text is released with free, but callers release the result with g_free, so it is
  // copied into GLib's memory first.
  char *message = g_strdup(system);
  free(system);
  return message;
}

void _g_winhttp_set_error(GError **error, DWORD error_code, const char *what) {
  char *message = _g_winhttp_error_message(error_code);
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s failed: %s", what, message);
  g_free(message);
}

// On TRUE the caller owns *header and frees it with g_free. If the measuring call fails, *header
// is left untouched, so it must not be read after FALSE unless the caller set it beforehand.
gboolean _g_winhttp_query_header(GWinHttpVfs *vfs, HINTERNET request, const char *request_description,
                                 DWORD which_header, WCHAR **header, GError **error) {
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(vfs);
  DWORD size = 0;
  if (!funcs->pWinHttpQueryHeaders(request, which_header, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                                   WINHTTP_NO_HEADER_INDEX) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    _g_winhttp_set_error(error, GetLastError(), request_description);
    return FALSE;
  }
  // The size is in bytes; a whole number of characters and a terminating zero are always there to read.
  *header = static_cast<WCHAR *>(g_malloc0(size + 2 * sizeof(WCHAR)));
  // size still holds the measured count, four bytes less than was allocated, so WinHTTP cannot
  // overwrite the zeros at the end.
  if (!funcs->pWinHttpQueryHeaders(request, which_header, WINHTTP_HEADER_NAME_BY_INDEX, *header, &size,
                                   WINHTTP_NO_HEADER_INDEX)) {
    _g_winhttp_set_error(error, GetLastError(), request_description);
    g_free(*header);
    *header = nullptr;
    return FALSE;
  }
  return TRUE;
}

static char *utf8_of(const WCHAR *text) {
  return g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(text), -1, nullptr, nullptr, nullptr);
}

gboolean _g_winhttp_response(GWinHttpVfs *vfs, HINTERNET request, GError **error, const char *what) {
  if (!_g_winhttp_funcs(vfs)->pWinHttpReceiveResponse(request, nullptr)) {
    _g_winhttp_set_error(error, GetLastError(), what);
    return FALSE;
  }
  WCHAR *status_code;
  if (!_g_winhttp_query_header(vfs, request, what, WINHTTP_QUERY_STATUS_CODE, &status_code, error)) return FALSE;
  // Only the first digit decides, so 200 and 204 both pass. An empty header reads as a zero here
  // and counts as a failure.
  if (status_code[0] == '2') {
    g_free(status_code);
    return TRUE;
  }
  WCHAR *status_text = nullptr;
  // The reason is optional: a null error keeps its absence from being reported in place of the
  // status.
  if (!_g_winhttp_query_header(vfs, request, what, WINHTTP_QUERY_STATUS_TEXT, &status_text, nullptr))
    status_text = nullptr;
  char *code = utf8_of(status_code);
  char *reason = status_text != nullptr ? utf8_of(status_text) : nullptr;
  // A missing page gives, for example, "GET request failed: 404 Not Found". Text that does not
  // convert to UTF-8 becomes an empty string.
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s failed: %s %s", what, code != nullptr ? code : "",
              reason != nullptr ? reason : "");
  g_free(code);
  g_free(reason);
  g_free(status_code);
  g_free(status_text);
  return FALSE;
}
