// What the HTTP files share: WinHTTP's function table, loaded once by name, the VFS and file records, and
// the helpers that turn WinHTTP's failures and responses into errors.
#pragma once

#include "gfile_internal.h"
#include "winhttp.h"

struct GWinHttpDllFuncs {
  BOOL (*pWinHttpCloseHandle)(HINTERNET);
  BOOL (*pWinHttpCrackUrl)(LPCWSTR, DWORD, DWORD, URL_COMPONENTS *);
  HINTERNET (*pWinHttpConnect)(HINTERNET, LPCWSTR, INTERNET_PORT, DWORD);
  BOOL (*pWinHttpCreateUrl)(URL_COMPONENTS *, DWORD, LPWSTR, LPDWORD);
  HINTERNET (*pWinHttpOpen)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
  HINTERNET (*pWinHttpOpenRequest)(HINTERNET, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR *, DWORD);
  BOOL (*pWinHttpQueryDataAvailable)(HINTERNET, LPDWORD);
  BOOL (*pWinHttpQueryHeaders)(HINTERNET, DWORD, LPCWSTR, LPVOID, LPDWORD, LPDWORD);
  BOOL (*pWinHttpReadData)(HINTERNET, LPVOID, DWORD, LPDWORD);
  BOOL (*pWinHttpReceiveResponse)(HINTERNET, LPVOID);
  BOOL (*pWinHttpSendRequest)(HINTERNET, LPCWSTR, DWORD, LPVOID, DWORD, DWORD, DWORD_PTR);
  BOOL (*pWinHttpWriteData)(HINTERNET, const void *, DWORD, LPDWORD);
};

struct GWinHttpVfs {
  GVfs parent_instance;
  GVfs *wrapped_vfs;
  HINTERNET session;
};

struct GWinHttpVfsClass {
  GVfsClass parent_class;
  GWinHttpDllFuncs *funcs;  // null when WinHTTP is incomplete
};

struct GWinHttpFile {
  GObject parent_instance;
  GWinHttpVfs *vfs;
  URL_COMPONENTS url;  // every text separately owned and zero-terminated
};

struct GWinHttpFileClass {
  GObjectClass parent_class;
};

GType _g_winhttp_vfs_get_type(void);
GType _g_winhttp_file_get_type(void);

#define G_WINHTTP_VFS(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_winhttp_vfs_get_type(), GWinHttpVfs))
#define G_WINHTTP_VFS_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), _g_winhttp_vfs_get_type(), GWinHttpVfsClass))
#define G_WINHTTP_FILE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_winhttp_file_get_type(), GWinHttpFile))

GVfs *_g_winhttp_vfs_new(void);
// The function table of a WinHTTP VFS.
GWinHttpDllFuncs *_g_winhttp_funcs(GWinHttpVfs *vfs);
// Null when WinHTTP cannot split the URI.
GFile *_g_winhttp_file_new(GWinHttpVfs *vfs, const char *uri);
GFileInputStream *_g_winhttp_file_input_stream_new(GWinHttpFile *file, HINTERNET connection, HINTERNET request);
GFileOutputStream *_g_winhttp_file_output_stream_new(GWinHttpFile *file, HINTERNET connection);

char *_g_winhttp_error_message(DWORD error_code);
// G_IO_ERROR_FAILED "%s failed: %s" with what and the message of the code.
void _g_winhttp_set_error(GError **error, DWORD error_code, const char *what);
gboolean _g_winhttp_query_header(GWinHttpVfs *vfs, HINTERNET request, const char *request_description,
                                 DWORD which_header, WCHAR **header, GError **error);
// TRUE when a response with a 2xx status arrived; otherwise "%s failed: %s %s" with the status and reason.
gboolean _g_winhttp_response(GWinHttpVfs *vfs, HINTERNET request, GError **error, const char *what);
// Opens the connection and a request for the file; verb "GET", "HEAD" or "PUT" (whose what is "<verb>
// request"). Null with the error set; for GET and HEAD a failed request open also closes the connection.
HINTERNET _g_winhttp_file_open_request(GWinHttpFile *file, HINTERNET connection, const char *verb, GError **error);
// The file's server connection, or null with "HTTP connection failed: ...".
HINTERNET _g_winhttp_file_connect(GWinHttpFile *file, GError **error);
