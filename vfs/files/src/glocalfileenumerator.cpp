// Lists a local directory: each entry's information as the caller's attributes ask, stat'ed relative to the
// open directory; entries that vanish during the walk are skipped.
#include "glocalfile.h"

#include <dirent.h>
#include <cerrno>
#include <cstring>

// Walks one open directory stream and turns its entries into GFileInfo objects. The constructor
// opens the directory before it creates the object, so a failed open gives null and an error with
// no enumerator to dispose of. The next-file method fills the parent record on its first call,
// then hands that record and the stream's descriptor to the query of an entry. Close and finalize
// both release the stream and set dir to null, so either may run first and the other finds nothing
// to do.
struct GLocalFileEnumerator {
  GFileEnumerator parent_instance;
  GFileAttributeMatcher *matcher;
  char *filename;
  GFileQueryInfoFlags flags;
  // Guards parent_info in both directions: the record is filled once, and finalize frees it only
  // when this is set.
  gboolean got_parent_info;
  GLocalParentFileInfo parent_info;
  DIR *dir;
};

struct GLocalFileEnumeratorClass {
  GFileEnumeratorClass parent_class;
};

// G_DEFINE_TYPE registers the type under the name it is given, so these aliases decide the
// registered name while the code keeps its own struct names.
typedef GLocalFileEnumerator StreamioLocalFileEnumerator;
typedef GLocalFileEnumeratorClass StreamioLocalFileEnumeratorClass;

G_DEFINE_TYPE(StreamioLocalFileEnumerator, _g_local_file_enumerator, G_TYPE_FILE_ENUMERATOR)

#define G_LOCAL_FILE_ENUMERATOR(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_local_file_enumerator_get_type(), GLocalFileEnumerator))

static GIOErrorEnum open_error_code(int failure) {
  switch (failure) {
    case EACCES: return G_IO_ERROR_PERMISSION_DENIED;
    case ENOENT: return G_IO_ERROR_NOT_FOUND;
    case ENOTDIR: return G_IO_ERROR_NOT_DIRECTORY;
    case EMFILE: return G_IO_ERROR_TOO_MANY_OPEN_FILES;
    default: return G_IO_ERROR_FAILED;
  }
}

GFileEnumerator *_g_local_file_enumerator_new(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                              GCancellable *, GError **error) {
  // Owned here: freed when the open fails, otherwise handed to the enumerator, which frees it in
  // finalize.
  char *filename = g_file_get_path(file);
  DIR *dir = opendir(filename);
  if (dir == nullptr) {
    // Saved first, because the display-name conversion may change errno before the code and the
    // text are derived from it.
    int failure = errno;
    char *display = g_filename_display_name(filename);
    g_set_error(error, G_IO_ERROR, open_error_code(failure), _("Error opening directory '%s': %s"), display,
                g_strerror(failure));
    g_free(display);
    g_free(filename);
    return nullptr;
  }
  auto *enumerator = G_LOCAL_FILE_ENUMERATOR(
      g_object_new(_g_local_file_enumerator_get_type(), "container", file, nullptr));
  enumerator->dir = dir;
  enumerator->filename = filename;
  enumerator->flags = flags;
  enumerator->matcher = g_file_attribute_matcher_new(attributes);
  return G_FILE_ENUMERATOR(enumerator);
}

static GFileInfo *g_local_file_enumerator_next_file(GFileEnumerator *enumerator, GCancellable *, GError **error) {
  auto *local = G_LOCAL_FILE_ENUMERATOR(enumerator);
  if (!local->got_parent_info) {
    _g_local_file_info_get_parent_info(local->filename, local->matcher, &local->parent_info);
    local->got_parent_info = TRUE;
  }
  if (local->dir == nullptr) return nullptr;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // reset in each turn because the query of the previous entry may have left it set.
    errno = 0;
    struct dirent *entry = readdir(local->dir);
    if (entry == nullptr) {
      if (errno != 0) _g_set_error_from_errno(error, errno, _("Error reading directory: %s"));
      return nullptr;
    }
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    char *path = g_build_filename(local->filename, name, nullptr);
    GError *local_error = nullptr;
    GFileInfo *info = _g_local_file_info_get(name, path, local->matcher, local->flags, &local->parent_info,
                                             dirfd(local->dir), &local_error);
    // A link that leads nowhere is still an entry of the directory: it is listed as the link itself.
    if (info == nullptr && g_error_matches(local_error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) &&
        !(local->flags & G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS)) {
      // The second query needs an empty error to write to, and the first error would otherwise
      // leak.
      g_clear_error(&local_error);
      info = _g_local_file_info_get(name, path, local->matcher,
                                    GFileQueryInfoFlags(local->flags | G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS),
                                    &local->parent_info, dirfd(local->dir), &local_error);
    }
    g_free(path);
    if (info != nullptr) return info;
    // Any other failure ends this call but not the walk: the stream has moved past the entry, so a
    // further call reads the next one.
    if (!g_error_matches(local_error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
      g_propagate_error(error, local_error);
      return nullptr;
    }
    // Removed between the read and the stat.
    g_error_free(local_error);
  }
}

static gboolean g_local_file_enumerator_close(GFileEnumerator *enumerator, GCancellable *, GError **) {
  auto *local = G_LOCAL_FILE_ENUMERATOR(enumerator);
  if (local->dir != nullptr) {
    closedir(local->dir);
    local->dir = nullptr;
  }
  return TRUE;
}

static void g_local_file_enumerator_finalize(GObject *object) {
  auto *local = G_LOCAL_FILE_ENUMERATOR(object);
  if (local->got_parent_info) _g_local_file_info_free_parent_info(&local->parent_info);
  g_free(local->filename);
  if (local->matcher != nullptr) g_file_attribute_matcher_unref(local->matcher);
  if (local->dir != nullptr) {
    closedir(local->dir);
    local->dir = nullptr;
  }
  // The base closes an enumerator that is still open, which must find nothing left to close.
  G_OBJECT_CLASS(_g_local_file_enumerator_parent_class)->finalize(object);
}

static void _g_local_file_enumerator_class_init(GLocalFileEnumeratorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_local_file_enumerator_finalize;
  GFileEnumeratorClass *enumerator_class = G_FILE_ENUMERATOR_CLASS(klass);
  enumerator_class->next_file = g_local_file_enumerator_next_file;
  enumerator_class->close_fn = g_local_file_enumerator_close;
}

static void _g_local_file_enumerator_init(GLocalFileEnumerator *) {}
