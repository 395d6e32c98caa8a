// A file on an HTTP server: the URL split by WinHTTP into its components, names and hierarchy from the URL's
// text, metadata from a HEAD request, reading through GET and creating through PUT. A URL's password is
// never sent (nothing here authenticates) and never shown: parse names leave it out.
#include <cstdio>
#include <cstring>

#include "gwinhttp.h"

// Implements the file interface over a record of six wide texts, which belong to the file from
// construction to finalize. The full URI, comparison, parent and prefix tests rebuild the URL from
// that record through create_url, so they work on one spelling of it. Requests follow a fixed
// order: check for cancellation, connect, then open the request. Reading hands both handles to an
// input stream, creating hands only the connection to an output stream, and the metadata query
// sends its request and closes both handles itself.
STREAMIO_TYPE_NAMES(WinHttpFile)

static void g_winhttp_file_file_iface_init(GFileIface *iface);

G_DEFINE_TYPE_WITH_CODE(StreamioWinHttpFile, _g_winhttp_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, g_winhttp_file_file_iface_init))

// The six text components, in the order the record holds them.
#define URL_TEXTS(url)                                                                                  \
  {                                                                                                     \
    {&(url).lpszScheme, &(url).dwSchemeLength}, {&(url).lpszHostName, &(url).dwHostNameLength},         \
        {&(url).lpszUserName, &(url).dwUserNameLength}, {&(url).lpszPassword, &(url).dwPasswordLength}, \
        {&(url).lpszUrlPath, &(url).dwUrlPathLength}, {                                                 \
      &(url).lpszExtraInfo, &(url).dwExtraInfoLength                                                    \
    }                                                                                                   \
  }

struct UrlText {
  // Both members point into a URL_COMPONENTS, so a loop over the array changes the record itself.
  // The record must outlive the array and stay where it is.
  LPWSTR *text;
  DWORD *length;
};

// Clearing each pointer after freeing it makes a second call harmless, and g_free accepts the null
// of a text that was never allocated.
static void free_url_texts(URL_COMPONENTS *url) {
  UrlText texts[] = URL_TEXTS(*url);
  for (UrlText &t : texts) {
    g_free(*t.text);
    *t.text = nullptr;
  }
}

static void g_winhttp_file_finalize(GObject *object) {
  GWinHttpFile *file = G_WINHTTP_FILE(object);
  free_url_texts(&file->url);
  // There is no null check, so whatever creates a file must set vfs straight after g_object_new,
  // as both places in this file do.
  g_object_unref(file->vfs);
  G_OBJECT_CLASS(_g_winhttp_file_parent_class)->finalize(object);
}

static void _g_winhttp_file_class_init(GWinHttpFileClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_winhttp_file_finalize;
}

static void _g_winhttp_file_init(GWinHttpFile *) {}

// Gives null when the text is not valid UTF-8. The result is freed with g_free.
static WCHAR *wide_of(const char *text) {
  return reinterpret_cast<WCHAR *>(g_utf8_to_utf16(text, -1, nullptr, nullptr, nullptr));
}

static char *utf8_of(const WCHAR *text) {
  return g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(text), -1, nullptr, nullptr, nullptr);
}

// Copies up to and including the terminating zero, so the text must be non-null and terminated;
// the stored length is not consulted.
static WCHAR *wide_dup(const WCHAR *text) {
  gsize n = 0;
  while (text[n] != 0) n++;
  return static_cast<WCHAR *>(g_memdup2(text, (n + 1) * sizeof(WCHAR)));
}

GFile *_g_winhttp_file_new(GWinHttpVfs *vfs, const char *uri) {
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(vfs);
  // This is the check that lets the other methods use the function table without testing it: no
  // file comes into being without one.
  if (funcs == nullptr) return nullptr;
  WCHAR *wide = wide_of(uri);
  if (wide == nullptr) return nullptr;
  URL_COMPONENTS url = {};
  url.dwStructSize = sizeof url;
  UrlText texts[] = URL_TEXTS(url);
  // A null text with a non-zero length asks WinHTTP to report that component's length without
  // copying it. With a length of zero the component would be skipped.
  for (UrlText &t : texts) *t.length = 1;
  // The first call measures the components, the second copies them.
  bool ok = funcs->pWinHttpCrackUrl(wide, 0, 0, &url);
  if (ok) {
    for (UrlText &t : texts) {
      // The extra character is for the terminating zero. A host of 11 characters gets a buffer of
      // 12, and the second call sets the length back to 11. An empty component still gets a
      // buffer, so no text in a finished file is null.
      DWORD size = *t.length + 1;
      *t.text = g_new0(WCHAR, size);
      *t.length = size;
    }
    ok = funcs->pWinHttpCrackUrl(wide, 0, 0, &url);
  }
  g_free(wide);
  if (!ok) {
    // If the copying call fails, all six buffers are already allocated and have to be released
    // here, since no file has taken them over.
    free_url_texts(&url);
    return nullptr;
  }
  GWinHttpFile *file = G_WINHTTP_FILE(g_object_new(_g_winhttp_file_get_type(), nullptr));
  file->vfs = G_WINHTTP_VFS(g_object_ref(vfs));
  // The structure copy moves the six buffers to the file; url must not be freed after this.
  file->url = url;
  return G_FILE(file);
}

// The URL built from components by WinHTTP, or null.
static char *create_url(GWinHttpVfs *vfs, URL_COMPONENTS *url) {
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(vfs);
  DWORD length = 0;
  // With no buffer, the expected outcome is a failure with ERROR_INSUFFICIENT_BUFFER that fills in
  // length. Success or another error leaves no usable size, so both end in null.
  if (funcs->pWinHttpCreateUrl(url, ICU_ESCAPE, nullptr, &length) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return nullptr;
  WCHAR *wide = g_new0(WCHAR, length + 1);
  // length now matches the allocated buffer, whose extra character is already zero.
  length++;
  char *result = funcs->pWinHttpCreateUrl(url, ICU_ESCAPE, wide, &length) ? utf8_of(wide) : nullptr;
  g_free(wide);
  return result;
}

// An empty user name and password come back from WinHTTP as ":@" before the host.
static void drop_empty_userinfo(char *uri) {
  static const char *const prefixes[] = {"http://:@", "https://:@"};
  for (const char *prefix : prefixes) {
    gsize n = strlen(prefix);
    if (strncmp(uri, prefix, n) == 0) memmove(uri + n - 2, uri + n, strlen(uri + n) + 1);
  }
}

static char *g_winhttp_file_get_uri(GFile *file) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  char *uri = create_url(http->vfs, &http->url);
  if (uri != nullptr) drop_empty_userinfo(uri);
  return uri;
}

// The URI without its password ("user@host"), so that no name meant for people shows it.
static char *g_winhttp_file_get_parse_name(GFile *file) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  // This is a shallow copy: its texts still belong to the file. Clearing pointers here changes
  // only what create_url sees, and nothing in it may be freed.
  URL_COMPONENTS shown = http->url;
  shown.lpszPassword = nullptr;
  shown.dwPasswordLength = 0;
  // A null user name, unlike an empty one, leaves no user part in the result, so
  // drop_empty_userinfo is not needed here.
  if (shown.dwUserNameLength == 0) shown.lpszUserName = nullptr;
  return create_url(http->vfs, &shown);
}

// The copy is made by building the URL and splitting it again, so it shares no text with the
// original. It is null if either step fails.
static GFile *g_winhttp_file_dup(GFile *file) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  char *uri = g_winhttp_file_get_uri(file);
  GFile *copy = uri != nullptr ? _g_winhttp_file_new(http->vfs, uri) : nullptr;
  g_free(uri);
  return copy;
}

// Hashes the same string that equal compares, so equal files have equal hashes. Changing the text
// used in one means changing the other.
static guint g_winhttp_file_hash(GFile *file) {
  char *uri = g_winhttp_file_get_uri(file);
  guint hash = uri != nullptr ? g_str_hash(uri) : 0;
  g_free(uri);
  return hash;
}

static gboolean g_winhttp_file_equal(GFile *file1, GFile *file2) {
  char *a = g_winhttp_file_get_uri(file1);
  char *b = g_winhttp_file_get_uri(file2);
  gboolean equal = a != nullptr && b != nullptr && strcmp(a, b) == 0;
  g_free(a);
  g_free(b);
  return equal;
}

static gboolean g_winhttp_file_is_native(GFile *) { return FALSE; }

// Answers for both schemes whatever the file's own scheme is, and ignores case.
static gboolean g_winhttp_file_has_uri_scheme(GFile *, const char *uri_scheme) {
  return g_ascii_strcasecmp(uri_scheme, "http") == 0 || g_ascii_strcasecmp(uri_scheme, "https") == 0;
}

static char *g_winhttp_file_get_uri_scheme(GFile *file) { return utf8_of(G_WINHTTP_FILE(file)->url.lpszScheme); }

static char *g_winhttp_file_get_basename(GFile *file) {
  char *path = utf8_of(G_WINHTTP_FILE(file)->url.lpszUrlPath);
  if (path == nullptr) return nullptr;
  const char *last_slash = strrchr(path, '/');
  // "/a/b" gives "b". A path ending in a slash, such as "/" or "/a/", is returned whole, because
  // nothing follows the slash to serve as a name.
  if (last_slash == nullptr || last_slash[1] == '\0') return path;
  char *basename = g_strdup(last_slash + 1);
  g_free(path);
  return basename;
}

static char *g_winhttp_file_get_path(GFile *) { return nullptr; }

static GFile *g_winhttp_file_get_parent(GFile *file) {
  char *uri = g_winhttp_file_get_uri(file);
  if (uri == nullptr) return nullptr;
  char *last_slash = strrchr(uri, '/');
  if (last_slash == nullptr || last_slash[1] == '\0') {
    g_free(uri);
    return nullptr;
  }
  while (last_slash > uri && last_slash[-1] == '/') last_slash--;
  *last_slash = '\0';
  GFile *parent = _g_winhttp_file_new(G_WINHTTP_FILE(file)->vfs, uri);
  g_free(uri);
  return parent;
}

static char *relative_of(GFile *prefix, GFile *file) {
  char *prefix_uri = g_winhttp_file_get_uri(prefix);
  char *file_uri = g_winhttp_file_get_uri(file);
  const char *rest = prefix_uri != nullptr && file_uri != nullptr ? _g_path_after_prefix(file_uri, prefix_uri)
                                                                  : nullptr;
  // g_strdup passes null through, so null stands both for a file outside the prefix and for a URL
  // that could not be built.
  char *relative = g_strdup(rest);
  g_free(prefix_uri);
  g_free(file_uri);
  return relative;
}

static gboolean g_winhttp_file_prefix_matches(GFile *prefix, GFile *file) {
  char *relative = relative_of(prefix, file);
  g_free(relative);
  return relative != nullptr;
}

static char *g_winhttp_file_get_relative_path(GFile *parent, GFile *descendant) {
  return relative_of(parent, descendant);
}

static GFile *g_winhttp_file_resolve_relative_path(GFile *file, const char *relative_path) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  WCHAR *relative = wide_of(relative_path);
  if (relative == nullptr) return nullptr;
  WCHAR *path;
  if (relative[0] == '/') {
    // An absolute path replaces the base path entirely. The converted buffer itself becomes the
    // child's path, so it is freed only in the other branch.
    path = relative;
  } else {
    gsize base = http->url.dwUrlPathLength, rest = 0;
    while (relative[rest] != 0) rest++;
    // A slash is added only if the base lacks one: "/a" and "/a/" both give "/a/b" for "b", and an
    // empty base gives "/b".
    bool slash = base == 0 || http->url.lpszUrlPath[base - 1] != '/';
    path = g_new(WCHAR, base + (slash ? 1 : 0) + rest + 1);
    memcpy(path, http->url.lpszUrlPath, base * sizeof(WCHAR));
    if (slash) path[base++] = '/';
    // Copying rest + 1 characters brings the terminating zero along.
    memcpy(path + base, relative, (rest + 1) * sizeof(WCHAR));
    g_free(relative);
  }
  GWinHttpFile *child = G_WINHTTP_FILE(g_object_new(_g_winhttp_file_get_type(), nullptr));
  child->vfs = G_WINHTTP_VFS(g_object_ref(http->vfs));
  // At this point the child's text pointers are still the base's. All six are replaced below; one
  // left as it is would be freed twice, once by each file.
  child->url = http->url;
  UrlText from[] = URL_TEXTS(http->url);
  UrlText to[] = URL_TEXTS(child->url);
  // The first four entries are scheme, host, user name and password, whose lengths came with the
  // structure copy. This relies on the order in URL_TEXTS; path and extra information are set
  // separately.
  for (int i = 0; i < 4; i++) *to[i].text = wide_dup(*from[i].text);
  child->url.lpszUrlPath = path;
  child->url.dwUrlPathLength = 0;
  while (path[child->url.dwUrlPathLength] != 0) child->url.dwUrlPathLength++;
  // No extra information: the base's query belongs to the base.
  child->url.lpszExtraInfo = g_new0(WCHAR, 1);
  child->url.dwExtraInfoLength = 0;
  return G_FILE(child);
}

static GFile *g_winhttp_file_get_child_for_display_name(GFile *file, const char *display_name, GError **error) {
  // A display name that the locale cannot represent reaches the helper as a null converted name,
  // together with the original text.
  return _g_file_get_child_for_converted_name(file, display_name,
                                              g_locale_from_utf8(display_name, -1, nullptr, nullptr, nullptr), error);
}

static GFile *g_winhttp_file_set_display_name(GFile *, const char *, GCancellable *, GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Operation not supported"));
  return nullptr;
}

// ---- Requests ----

HINTERNET _g_winhttp_file_connect(GWinHttpFile *file, GError **error) {
  HINTERNET connection = _g_winhttp_funcs(file->vfs)->pWinHttpConnect(file->vfs->session, file->url.lpszHostName,
                                                                      file->url.nPort, 0);
  if (connection == nullptr) _g_winhttp_set_error(error, GetLastError(), "HTTP connection");
  return connection;
}

// On success the caller owns both handles. After a failed GET or HEAD the connection is already
// closed and must not be closed again; after a failed PUT it still belongs to the output stream,
// which closes it in its finalize.
HINTERNET _g_winhttp_file_open_request(GWinHttpFile *file, HINTERNET connection, const char *verb, GError **error) {
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(file->vfs);
  bool is_put = strcmp(verb, "PUT") == 0;
  // The target is the path and the query; the fragment stays with the client.
  gsize path = file->url.dwUrlPathLength, query = 0;
  while (query < file->url.dwExtraInfoLength && file->url.lpszExtraInfo[query] != '#') query++;
  WCHAR *target = g_new0(WCHAR, path + query + 1);
  // Path "/a" with extra information "?x=1#top" has a query length of 4, which gives "/a?x=1". The
  // buffer starts zeroed, so the target is terminated.
  memcpy(target, file->url.lpszUrlPath, path * sizeof(WCHAR));
  memcpy(target + path, file->url.lpszExtraInfo, query * sizeof(WCHAR));
  WCHAR *wide_verb = wide_of(verb);
  static const WCHAR any_type[] = u"*/*";
  LPCWSTR accept_types[] = {any_type, nullptr};
  // The secure flag follows the scheme found when the URL was split; the port alone does not turn
  // on TLS.
  HINTERNET request = funcs->pWinHttpOpenRequest(connection, wide_verb, target, nullptr, WINHTTP_NO_REFERER,
                                                 is_put ? nullptr : accept_types,
                                                 file->url.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  g_free(wide_verb);
  g_free(target);
  if (request == nullptr) {
    char *what = g_strconcat(verb, " request", nullptr);
    _g_winhttp_set_error(error, GetLastError(), what);
    g_free(what);
    if (!is_put) funcs->pWinHttpCloseHandle(connection);
  }
  return request;
}

// Nothing is sent here, so a missing file is reported by the first read and not by this call.
static GFileInputStream *g_winhttp_file_read(GFile *file, GCancellable *cancellable, GError **error) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  HINTERNET connection = _g_winhttp_file_connect(http, error);
  if (connection == nullptr) return nullptr;
  HINTERNET request = _g_winhttp_file_open_request(http, connection, "GET", error);
  if (request == nullptr) return nullptr;
  return _g_winhttp_file_input_stream_new(http, connection, request);
}

// The flags are ignored and no request is opened yet; the stream opens the PUT when it knows
// whether there is a body. An existing file on the server is not checked for.
static GFileOutputStream *g_winhttp_file_create(GFile *file, GFileCreateFlags, GCancellable *cancellable,
                                                GError **error) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  HINTERNET connection = _g_winhttp_file_connect(http, error);
  if (connection == nullptr) return nullptr;
  return _g_winhttp_file_output_stream_new(http, connection);
}

// Seconds since 1970 of a date in 1970 to 2037, or -1 for a month outside 1 to 12.
static gint64 seconds_since_1970(const SYSTEMTIME *time) {
  static const int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (time->wMonth < 1 || time->wMonth > 12) return -1;
  // (year - 1968) / 4 counts the leap days up to and including this year's. For 1 March 1972 that
  // is 730 + 1 + 59 + 1 - 1 = 790 days.
  gint64 days = (time->wYear - 1970) * 365 + (time->wYear - 1968) / 4 + days_before_month[time->wMonth - 1] +
                time->wDay - 1;
  // In January and February of a leap year that year's leap day is still to come, so it is taken
  // off again. Dividing by 4 alone is enough because 2000, the only century year in range, is a
  // leap year.
  if (time->wYear % 4 == 0 && time->wMonth <= 2) days--;
  return ((days * 24 + time->wHour) * 60 + time->wMinute) * 60 + time->wSecond;
}

static void set_metadata(GWinHttpFile *http, HINTERNET request, GFileInfo *info, bool all) {
  WCHAR *header;
  // Headers are optional here: the null error makes a missing one leave its attribute unset
  // without failing the query. header is valid, and needs freeing, only on TRUE.
  if (_g_winhttp_query_header(http->vfs, request, "HEAD request", WINHTTP_QUERY_CONTENT_LENGTH, &header, nullptr)) {
    char *text = utf8_of(header);
    gint64 size;
    int used = 0;
    // %n records where the number ended, so "123" is accepted and "123abc" is not.
    if (text != nullptr && sscanf(text, "%" G_GINT64_FORMAT "%n", &size, &used) == 1 && text[used] == '\0')
      g_file_info_set_size(info, size);
    g_free(text);
    g_free(header);
  }
  if (!all) return;
  if (_g_winhttp_query_header(http->vfs, request, "HEAD request", WINHTTP_QUERY_CONTENT_TYPE, &header, nullptr)) {
    char *content_type = utf8_of(header);
    if (content_type != nullptr) {
      char *parameters = strchr(content_type, ';');
      // "text/html; charset=utf-8" is cut to "text/html".
      if (parameters != nullptr) *parameters = '\0';
      g_file_info_set_content_type(info, content_type);
    }
    g_free(content_type);
    g_free(header);
  }
  SYSTEMTIME last_modified;
  DWORD size = sizeof last_modified;
  if (_g_winhttp_funcs(http->vfs)->pWinHttpQueryHeaders(request,
                                                        WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                                                        nullptr, &last_modified, &size, WINHTTP_NO_HEADER_INDEX) &&
      size == sizeof last_modified && last_modified.wYear >= 1970 && last_modified.wYear < 2038) {
    // The interface takes GLib's older time record.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal mtime;
    mtime.tv_sec = static_cast<glong>(seconds_since_1970(&last_modified));
    mtime.tv_usec = last_modified.wMilliseconds * 1000;
    g_file_info_set_modification_time(info, &mtime);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

static GFileInfo *g_winhttp_file_query_info(GFile *file, const char *attributes, GFileQueryInfoFlags,
                                            GCancellable *cancellable, GError **error) {
  GWinHttpFile *http = G_WINHTTP_FILE(file);
  GWinHttpDllFuncs *funcs = _g_winhttp_funcs(http->vfs);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  HINTERNET connection = _g_winhttp_file_connect(http, error);
  if (connection == nullptr) return nullptr;
  HINTERNET request = _g_winhttp_file_open_request(http, connection, "HEAD", error);
  if (request == nullptr) return nullptr;
  GFileInfo *info = nullptr;
  // An empty branch is enough: the error is set and info stays null, while control still reaches
  // the two closing calls below. Returning early from here would leak both handles.
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
  } else if (!funcs->pWinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    _g_winhttp_set_error(error, GetLastError(), "HEAD request");
  } else if (!g_cancellable_set_error_if_cancelled(cancellable, error) &&
             _g_winhttp_response(http->vfs, request, error, "HEAD request")) {
    GFileAttributeMatcher *matcher = g_file_attribute_matcher_new(attributes);
    info = g_file_info_new();
    // The mask is set before the attributes are, so that those not asked for are left out.
    if (matcher != nullptr) g_file_info_set_attribute_mask(info, matcher);
    char *basename = g_winhttp_file_get_basename(file);
    g_file_info_set_name(info, basename);
    g_free(basename);
    // Without a matcher only the name and the size are filled in.
    set_metadata(http, request, info, matcher != nullptr);
    if (matcher != nullptr) g_file_attribute_matcher_unref(matcher);
  }
  funcs->pWinHttpCloseHandle(request);
  funcs->pWinHttpCloseHandle(connection);
  return info;
}

// A new operation takes effect only once its function is assigned here.
static void g_winhttp_file_file_iface_init(GFileIface *iface) {
  iface->dup = g_winhttp_file_dup;
  iface->hash = g_winhttp_file_hash;
  iface->equal = g_winhttp_file_equal;
  iface->is_native = g_winhttp_file_is_native;
  iface->has_uri_scheme = g_winhttp_file_has_uri_scheme;
  iface->get_uri_scheme = g_winhttp_file_get_uri_scheme;
  iface->get_basename = g_winhttp_file_get_basename;
  iface->get_path = g_winhttp_file_get_path;
  iface->get_uri = g_winhttp_file_get_uri;
  iface->get_parse_name = g_winhttp_file_get_parse_name;
  iface->get_parent = g_winhttp_file_get_parent;
  iface->prefix_matches = g_winhttp_file_prefix_matches;
  iface->get_relative_path = g_winhttp_file_get_relative_path;
  iface->resolve_relative_path = g_winhttp_file_resolve_relative_path;
  iface->get_child_for_display_name = g_winhttp_file_get_child_for_display_name;
  iface->set_display_name = g_winhttp_file_set_display_name;
  iface->query_info = g_winhttp_file_query_info;
  iface->read = g_winhttp_file_read;
  iface->create = g_winhttp_file_create;
}
