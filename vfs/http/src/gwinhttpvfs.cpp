// The HTTP file system: the local file system with "http" and "https" added through WinHTTP, which is
// looked up by name once per process. With all twelve functions found it registers as "winhttp" on the VFS
// extension point with priority 10 and so becomes the default file system.
#include <cstdlib>
#include <cstring>

#include "gfile_internal.h"
#include "giomodule_internal.h"
#include "gwinhttp.h"
#include "win32_text.h"

STREAMIO_TYPE_NAMES(WinHttpVfs)

namespace {

GWinHttpDllFuncs funcs;
gboolean lookup_done;
gboolean funcs_complete;

// Runs under the type's once-initialisation.
void lookup_funcs(void) {
  if (lookup_done) return;
  lookup_done = TRUE;
  HMODULE library = LoadLibraryA("winhttp.dll");
  if (library == nullptr) return;
  const char *const names[] = {
      "WinHttpCloseHandle",        "WinHttpCrackUrl",     "WinHttpConnect",
      "WinHttpCreateUrl",          "WinHttpOpen",         "WinHttpOpenRequest",
      "WinHttpQueryDataAvailable", "WinHttpQueryHeaders", "WinHttpReadData",
      "WinHttpReceiveResponse",    "WinHttpSendRequest",  "WinHttpWriteData",
  };
  FARPROC found[G_N_ELEMENTS(names)];
  for (gsize i = 0; i < G_N_ELEMENTS(names); i++) {
    found[i] = GetProcAddress(library, names[i]);
    if (found[i] == nullptr) return;
  }
  static_assert(sizeof funcs == sizeof found, "one entry per name");
  memcpy(&funcs, found, sizeof funcs);
  funcs_complete = TRUE;
}

}  // namespace

G_DEFINE_TYPE_WITH_CODE(StreamioWinHttpVfs, _g_winhttp_vfs, G_TYPE_VFS, {
  lookup_funcs();
  if (funcs_complete) {
    _g_io_modules_ensure_extension_points_registered();
    g_io_extension_point_implement(G_VFS_EXTENSION_POINT_NAME, g_define_type_id, "winhttp", 10);
  }
})

GVfs *_g_winhttp_vfs_new(void) { return G_VFS(g_object_new(_g_winhttp_vfs_get_type(), nullptr)); }

GWinHttpDllFuncs *_g_winhttp_funcs(GWinHttpVfs *vfs) { return G_WINHTTP_VFS_GET_CLASS(vfs)->funcs; }

static void _g_winhttp_vfs_init(GWinHttpVfs *vfs) {
  vfs->wrapped_vfs = G_VFS(g_object_ref(g_vfs_get_local()));
  if (!funcs_complete) return;
  const char *name = g_get_prgname();
  WCHAR *agent = name != nullptr ? win32_text::utf8_to_utf16(name, strlen(name), nullptr) : nullptr;
  static const WCHAR fallback[] = u"GWinHttpVfs";
  vfs->session = funcs.pWinHttpOpen(agent != nullptr ? agent : fallback, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  free(agent);
}

static void g_winhttp_vfs_finalize(GObject *object) {
  GWinHttpVfs *vfs = G_WINHTTP_VFS(object);
  if (vfs->session != nullptr) funcs.pWinHttpCloseHandle(vfs->session);
  g_object_unref(vfs->wrapped_vfs);
  G_OBJECT_CLASS(_g_winhttp_vfs_parent_class)->finalize(object);
}

static gboolean g_winhttp_vfs_is_active(GVfs *) { return TRUE; }

static GFile *g_winhttp_vfs_get_file_for_path(GVfs *vfs, const char *path) {
  return g_vfs_get_file_for_path(G_WINHTTP_VFS(vfs)->wrapped_vfs, path);
}

static bool is_http_uri(const char *uri) {
  return g_ascii_strncasecmp(uri, "http:", 5) == 0 || g_ascii_strncasecmp(uri, "https:", 6) == 0;
}

static GFile *g_winhttp_vfs_get_file_for_uri(GVfs *vfs, const char *uri) {
  if (is_http_uri(uri)) {
    // A URL that cannot be split still names a file, one whose operations are not supported.
    GFile *file = _g_winhttp_file_new(G_WINHTTP_VFS(vfs), uri);
    return file != nullptr ? file : _g_dummy_file_new(uri);
  }
  // Other URIs are the wrapped file system's (its parse_name would take "sftp://h/x" for a relative path).
  return g_vfs_get_file_for_uri(G_WINHTTP_VFS(vfs)->wrapped_vfs, uri);
}

static const gchar *const *g_winhttp_vfs_get_supported_uri_schemes(GVfs *vfs) {
  static const gchar **schemes;
  static gsize once = 0;
  if (g_once_init_enter(&once)) {
    const gchar *const *wrapped = g_vfs_get_supported_uri_schemes(G_WINHTTP_VFS(vfs)->wrapped_vfs);
    guint n = g_strv_length(const_cast<gchar **>(wrapped));
    schemes = g_new(const gchar *, n + 3);
    for (guint i = 0; i < n; i++) schemes[i] = wrapped[i];
    schemes[n] = "http";
    schemes[n + 1] = "https";
    schemes[n + 2] = nullptr;
    g_once_init_leave(&once, 1);
  }
  return schemes;
}

static GFile *g_winhttp_vfs_parse_name(GVfs *vfs, const char *parse_name) {
  if (is_http_uri(parse_name)) return _g_winhttp_file_new(G_WINHTTP_VFS(vfs), parse_name);
  return g_vfs_parse_name(G_WINHTTP_VFS(vfs)->wrapped_vfs, parse_name);
}

static void _g_winhttp_vfs_class_init(GWinHttpVfsClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_winhttp_vfs_finalize;
  GVfsClass *vfs_class = G_VFS_CLASS(klass);
  vfs_class->is_active = g_winhttp_vfs_is_active;
  vfs_class->get_file_for_path = g_winhttp_vfs_get_file_for_path;
  vfs_class->get_file_for_uri = g_winhttp_vfs_get_file_for_uri;
  vfs_class->get_supported_uri_schemes = g_winhttp_vfs_get_supported_uri_schemes;
  vfs_class->parse_name = g_winhttp_vfs_parse_name;
  lookup_funcs();
  klass->funcs = funcs_complete ? &funcs : nullptr;
}
