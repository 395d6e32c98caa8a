// The local file system: local paths, "file" URIs and typed names become local files; URIs it cannot map to a
// path become URI-only files.
#include "gfile_internal.h"
#include "giomodule_internal.h"

#include <pwd.h>
#include <unistd.h>
#include <cstring>

// Turns a path, a URI or a typed name into a GFile through the slots of a GVfs subclass that adds
// no state of its own. Paths go straight to _g_local_file_new, URIs are first converted to a file
// name, and typed names may also begin with a home directory shortcut that is expanded here.
// Registering the type also offers it as the "local" implementation of the VFS extension point.
struct GLocalVfs {
  GVfs parent_instance;
};

struct GLocalVfsClass {
  GVfsClass parent_class;
};

typedef GLocalVfs StreamioLocalVfs;
typedef GLocalVfsClass StreamioLocalVfsClass;

// The extension point has to exist before a type can be attached to it, so the registration call
// comes first.
G_DEFINE_TYPE_WITH_CODE(StreamioLocalVfs, _g_local_vfs, G_TYPE_VFS, {
  _g_io_modules_ensure_extension_points_registered();
  g_io_extension_point_implement(G_VFS_EXTENSION_POINT_NAME, g_define_type_id, "local", 0);
})

static gboolean g_local_vfs_is_active(GVfs *) { return TRUE; }

static GFile *g_local_vfs_get_file_for_path(GVfs *, const char *path) { return _g_local_file_new(path); }

static GFile *g_local_vfs_get_file_for_uri(GVfs *, const char *uri) {
  // The fragment is ignored for local files.
  const char *hash = strchr(uri, '#');
  char *cut = hash != nullptr ? g_strndup(uri, static_cast<gsize>(hash - uri)) : nullptr;
  char *path = g_filename_from_uri(cut != nullptr ? cut : uri, nullptr, nullptr);
  g_free(cut);
  GFile *file = path != nullptr ? _g_local_file_new(path) : _g_dummy_file_new(uri);
  g_free(path);
  return file;
}

static const gchar *const *g_local_vfs_get_supported_uri_schemes(GVfs *) {
  static const gchar *const schemes[] = {"file", nullptr};
  return schemes;
}

// The home directory of a named user, or null for an unknown one.
static char *home_of_user(const char *user) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  gsize buffer_size = size > 0 ? static_cast<gsize>(size) : 16384;
  // Only ERANGE, a buffer too small for the entry, leads to another round with twice the size.
  // Starting from 16384 bytes, the eighth and last try uses 2 MiB.
  for (int attempt = 0; attempt < 8; attempt++, buffer_size *= 2) {
    char *buffer = static_cast<char *>(g_malloc(buffer_size));
    struct passwd entry;
    struct passwd *found = nullptr;
    int status = getpwnam_r(user, &entry, buffer, buffer_size, &found);
    // pw_dir points into buffer, so the directory must be copied before the buffer is freed.
    char *home = found != nullptr ? g_strdup(entry.pw_dir) : nullptr;
    g_free(buffer);
    if (status != ERANGE) return home;
  }
  return nullptr;
}

// "~" or "~/rest" names the current user's home, "~user" or "~user/rest" that user's; null when the user is
// unknown (the text is then taken literally).
static char *expand_home(const char *parse_name) {
  const char *user_start = parse_name + 1;
  const char *user_end = strchr(user_start, '/');
  if (user_end == nullptr) user_end = user_start + strlen(user_start);
  char *home;
  if (user_end == user_start) {
    home = g_strdup(g_get_home_dir());
  } else {
    char *user = g_strndup(user_start, static_cast<gsize>(user_end - user_start));
    home = home_of_user(user);
    g_free(user);
  }
  if (home == nullptr) return nullptr;
  if (*user_end == '\0') return home;
  // The rest keeps its leading slash; g_build_filename merges separators, so "/home/guest" and
  // "/notes" give "/home/guest/notes". A rest that cannot be converted from UTF-8 makes the whole
  // result null.
  char *rest = g_filename_from_utf8(user_end, -1, nullptr, nullptr, nullptr);
  char *filename = rest != nullptr ? g_build_filename(home, rest, nullptr) : nullptr;
  g_free(rest);
  g_free(home);
  return filename;
}

static GFile *g_local_vfs_parse_name(GVfs *, const char *parse_name) {
  char *filename;
  if (g_ascii_strncasecmp(parse_name, "file:", 5) == 0) filename = g_filename_from_uri(parse_name, nullptr, nullptr);
  else if (*parse_name == '~') filename = expand_home(parse_name);
  else filename = g_filename_from_utf8(parse_name, -1, nullptr, nullptr, nullptr);
  // A failed conversion or expansion leaves filename null, and the typed text itself is then used
  // as the path.
  GFile *file = _g_local_file_new(filename != nullptr ? filename : parse_name);
  g_free(filename);
  return file;
}

static void _g_local_vfs_class_init(GLocalVfsClass *klass) {
  GVfsClass *vfs_class = G_VFS_CLASS(klass);
  vfs_class->is_active = g_local_vfs_is_active;
  vfs_class->get_file_for_path = g_local_vfs_get_file_for_path;
  vfs_class->get_file_for_uri = g_local_vfs_get_file_for_uri;
  vfs_class->get_supported_uri_schemes = g_local_vfs_get_supported_uri_schemes;
  vfs_class->parse_name = g_local_vfs_parse_name;
}

static void _g_local_vfs_init(GLocalVfs *) {}
