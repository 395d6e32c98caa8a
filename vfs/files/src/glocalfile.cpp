// The file for a name on the local file system. The name is kept in canonical form, so the name operations
// work on the string alone; the rest goes to POSIX calls.
#include "glocalfile.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <glib/gstdio.h>

#include "gmounttable.h"

// A local file is an immutable object around one canonical absolute name, and the functions below
// are the GFileIface slots that work on it. _g_local_file_new is where names are canonicalised, so
// parent, child, hash and comparison code can treat the name as plain text. Operations on contents
// and metadata pass the name to system calls or to the local stream, info and monitor helpers, and
// turn errno into a GError. Moves and deletions also notify the default GVfs once they have
// succeeded. Trashing first claims a name with an info file and then renames the file into the
// trash.
struct GLocalFile {
  GObject parent_instance;
  // Owned by the object, set once in _g_local_file_new and not changed afterwards. Hash and
  // equality depend on that: changing it while the file is a key in a hash table would make the
  // entry impossible to find.
  char *filename;
};

struct GLocalFileClass {
  GObjectClass parent_class;
};

typedef GLocalFile StreamioLocalFile;
typedef GLocalFileClass StreamioLocalFileClass;

static void g_local_file_file_iface_init(GFileIface *iface);

// The typedefs above let the type be registered under the Streamio name while the code keeps using
// the GLocalFile structures.
G_DEFINE_TYPE_WITH_CODE(StreamioLocalFile, _g_local_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, g_local_file_file_iface_init))

#define G_LOCAL_FILE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_local_file_get_type(), GLocalFile))
#define G_IS_LOCAL_FILE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), _g_local_file_get_type()))

static GFileAttributeInfoList *local_settable_attributes;

static void g_local_file_finalize(GObject *object) {
  g_free(G_LOCAL_FILE(object)->filename);
  G_OBJECT_CLASS(_g_local_file_parent_class)->finalize(object);
}

static void _g_local_file_class_init(GLocalFileClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_local_file_finalize;
  // Class init runs once, so this list is built once and shared;
  // g_local_file_query_settable_attributes hands out references to it.
  local_settable_attributes = g_file_attribute_info_list_new();
  g_file_attribute_info_list_add(local_settable_attributes, G_FILE_ATTRIBUTE_UNIX_MODE, G_FILE_ATTRIBUTE_TYPE_UINT32,
                                 static_cast<GFileAttributeInfoFlags>(G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE |
                                                                      G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED));
}

static void _g_local_file_init(GLocalFile *) {}

// The message is used as a format and must contain exactly one %s, which receives the system's
// text for the error. The errno value is passed in as an argument, so callers can save it before
// cleanup calls change it.
void _g_set_error_from_errno(GError **error, int saved_errno, const char *message) {
  g_set_error(error, G_IO_ERROR, g_io_error_from_errno(saved_errno), message, g_strerror(saved_errno));
}

gboolean _g_is_local_file(GFile *file) { return G_IS_LOCAL_FILE(file); }

// The pointer is borrowed: it stays valid only while the file object lives and must not be freed.
const char *_g_local_file_get_filename(GFile *file) { return G_LOCAL_FILE(file)->filename; }

// ---- Names ----

// Absolute, "/" alone between components, "." dropped, ".." removing the component before it (never above
// "/"), no trailing "/" but the root's.
static char *canonicalize_filename(const char *filename) {
  char *joined = nullptr;
  if (!g_path_is_absolute(filename)) {
    char *cwd = g_get_current_dir();
    // Keeps the joined name alive while filename points into it; it is freed only after the loop.
    joined = g_build_filename(cwd, filename, nullptr);
    g_free(cwd);
    filename = joined;
  }
  gsize length = strlen(filename);
  // The output is never longer than the input plus a leading "/", and one more byte holds the
  // terminator.
  char *result = static_cast<char *>(g_malloc(length + 2));
  gsize out = 0;
  result[out++] = '/';
  const char *p = filename;
  while (*p != '\0') {
    while (*p == '/') p++;
    const char *start = p;
    while (*p != '\0' && *p != '/') p++;
    gsize component = static_cast<gsize>(p - start);
    // An empty component appears after a trailing "/", when the skip above has run to the end of
    // the string.
    if (component == 0 || (component == 1 && start[0] == '.')) continue;
    if (component == 2 && start[0] == '.' && start[1] == '.') {
      // Back to the separator before the last component; the root stays.
      while (out > 1 && result[out - 1] != '/') out--;
      // Also drops the separator, as the next component writes its own. With "/a/b" out goes from
      // 4 to 3 in the loop and to 2 here, leaving "/a". With "/a" the loop already stops at 1, and
      // the root's "/" is kept.
      if (out > 1) out--;
      continue;
    }
    // At out == 1 the buffer holds just the root's "/", which already serves as the separator.
    if (out > 1) result[out++] = '/';
    memcpy(result + out, start, component);
    out += component;
  }
  result[out] = '\0';
  g_free(joined);
  return result;
}

GFile *_g_local_file_new(const char *filename) {
  GLocalFile *file = G_LOCAL_FILE(g_object_new(_g_local_file_get_type(), nullptr));
  file->filename = canonicalize_filename(filename);
  return G_FILE(file);
}

// Canonicalising an already canonical name gives the same name, so the copy is equal to the
// original.
static GFile *g_local_file_dup(GFile *file) { return _g_local_file_new(G_LOCAL_FILE(file)->filename); }

static guint g_local_file_hash(GFile *file) { return g_str_hash(G_LOCAL_FILE(file)->filename); }

// Compares names byte by byte. Two hard links to one file, or a link and its target, are different
// files here. Both arguments must be local files.
static gboolean g_local_file_equal(GFile *file1, GFile *file2) {
  return strcmp(G_LOCAL_FILE(file1)->filename, G_LOCAL_FILE(file2)->filename) == 0;
}

static gboolean g_local_file_is_native(GFile *) { return TRUE; }

static gboolean g_local_file_has_uri_scheme(GFile *, const char *uri_scheme) {
  return g_ascii_strcasecmp(uri_scheme, "file") == 0;
}

static char *g_local_file_get_uri_scheme(GFile *) { return g_strdup("file"); }

static char *g_local_file_get_basename(GFile *file) { return g_path_get_basename(G_LOCAL_FILE(file)->filename); }

static char *g_local_file_get_path(GFile *file) { return g_strdup(G_LOCAL_FILE(file)->filename); }

// A failed conversion gives null, and its error is dropped because the slot has no way to report
// one.
static char *g_local_file_get_uri(GFile *file) {
  return g_filename_to_uri(G_LOCAL_FILE(file)->filename, nullptr, nullptr);
}

// The name in UTF-8 when it reads back to the same bytes, else null.
static char *filename_as_utf8(const char *filename) {
  const gchar **charsets;
  // When file names are UTF-8 by configuration, the bytes are copied without being checked, so the
  // caller still has to validate them.
  if (g_get_filename_charsets(&charsets)) return g_strdup(filename);
  char *utf8 = g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr);
  if (utf8 == nullptr) return nullptr;
  // The round trip catches conversions that lose information: a name that does not come back byte
  // for byte would lead to another file.
  char *back = g_filename_from_utf8(utf8, -1, nullptr, nullptr, nullptr);
  gboolean same = back != nullptr && strcmp(back, filename) == 0;
  g_free(back);
  if (!same) {
    g_free(utf8);
    return nullptr;
  }
  return utf8;
}

// Bytes of 128 and above pass, so multi-byte UTF-8 sequences are not mistaken for control
// characters.
static gboolean has_control_character(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
    if (*p < 32 || *p == 127) return TRUE;
  }
  return FALSE;
}

// The name itself when it is printable UTF-8, else a "file" URI that escapes what is not.
static char *g_local_file_get_parse_name(GFile *file) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  char *utf8 = filename_as_utf8(filename);
  if (utf8 != nullptr && g_utf8_validate(utf8, -1, nullptr) && !has_control_character(utf8)) return utf8;
  char *escaped = g_uri_escape_string(utf8 != nullptr ? utf8 : filename, "!$&'()*+,;=:@/", TRUE);
  g_free(utf8);
  char *parse_name = g_strconcat("file://", escaped[0] == '/' ? "" : "/", escaped, nullptr);
  g_free(escaped);
  return parse_name;
}

static GFile *g_local_file_get_parent(GFile *file) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  const char *rest = g_path_skip_root(filename);
  // Nothing follows the root, so this is "/" itself, which has no parent. For "/home" the rest is
  // "home", and the parent becomes "/".
  if (rest == nullptr || *rest == '\0') return nullptr;
  char *dirname = g_path_get_dirname(filename);
  GFile *parent = _g_local_file_new(dirname);
  g_free(dirname);
  return parent;
}

static gboolean g_local_file_prefix_matches(GFile *parent, GFile *descendant) {
  return _g_path_after_prefix(G_LOCAL_FILE(descendant)->filename, G_LOCAL_FILE(parent)->filename) != nullptr;
}

static char *g_local_file_get_relative_path(GFile *parent, GFile *descendant) {
  // g_strdup returns null for null, so a descendant outside the parent gives null without a
  // separate test.
  return g_strdup(_g_path_after_prefix(G_LOCAL_FILE(descendant)->filename, G_LOCAL_FILE(parent)->filename));
}

// An absolute path replaces the base altogether. Otherwise the joined text is canonicalised, so
// "../c" resolved against "/a/b" gives "/a/c", and the result need not lie below the base.
static GFile *g_local_file_resolve_relative_path(GFile *file, const char *relative_path) {
  if (g_path_is_absolute(relative_path)) return _g_local_file_new(relative_path);
  char *joined = g_build_filename(G_LOCAL_FILE(file)->filename, relative_path, nullptr);
  GFile *child = _g_local_file_new(joined);
  g_free(joined);
  return child;
}

static GFile *g_local_file_get_child_for_display_name(GFile *file, const char *display_name, GError **error) {
  // A display name that cannot be converted arrives at the helper as null. The conversion's own
  // error is discarded, so reporting is left to the helper.
  return _g_file_get_child_for_converted_name(file, display_name,
                                              g_filename_from_utf8(display_name, -1, nullptr, nullptr, nullptr), error);
}

// ---- Renaming and moving ----

// rename(2) that refuses to replace an existing target (EEXIST), so a target created after the caller's check
// is never overwritten. A file system without the flag (EINVAL, ENOSYS) gets a plain rename after a check.
static int rename_no_replace(const char *from, const char *to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // These two values may just mean that the flag is not supported. If EINVAL had a different
  // cause, the plain rename below will usually meet it again and report it.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat statbuf;
  // lstat also finds a dangling symbolic link, which rename would replace just like any other
  // file.
  if (lstat(to, &statbuf) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

// Returns a new file object for the new name; the one passed in keeps its old name, which no
// longer exists after success.
static GFile *g_local_file_set_display_name(GFile *file, const char *display_name, GCancellable *, GError **error) {
  GFile *parent = g_file_get_parent(file);
  if (parent == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Can't rename root directory"));
    return nullptr;
  }
  GFile *new_file = g_local_file_get_child_for_display_name(parent, display_name, error);
  g_object_unref(parent);
  if (new_file == nullptr) return nullptr;
  const char *from = G_LOCAL_FILE(file)->filename;
  const char *to = G_LOCAL_FILE(new_file)->filename;
  struct stat statbuf;
  int failure = 0;
  // The failure is copied out of errno at once because the unref below may change errno. ENOENT is
  // the expected answer here, as it means the name is free; any other error stops the rename
  // before it is tried.
  if (lstat(to, &statbuf) == 0) failure = EEXIST;
  else if (errno != ENOENT) failure = errno;
  else if (rename_no_replace(from, to) != 0) failure = errno;
  if (failure == 0) return new_file;
  g_object_unref(new_file);
  if (failure == EEXIST)
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_EXISTS, _("Can't rename file, filename already exist"));
  else if (failure == EINVAL)
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, _("Invalid filename"));
  else _g_set_error_from_errno(error, failure, _("Error renaming file: %s"));
  return nullptr;
}

// Tries a rename and nothing more: no data is copied, so a move across file systems ends with
// G_IO_ERROR_NOT_SUPPORTED. The target is examined first because the error codes depend on what
// kind of file is in the way.
static gboolean g_local_file_move(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *,
                                  GFileProgressCallback progress_callback, gpointer progress_callback_data,
                                  GError **error) {
  if (!G_IS_LOCAL_FILE(source) || !G_IS_LOCAL_FILE(destination)) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Move not supported");
    return FALSE;
  }
  const char *from = G_LOCAL_FILE(source)->filename;
  const char *to = G_LOCAL_FILE(destination)->filename;
  struct stat source_stat;
  // lstat looks at the link itself, so a symbolic link is moved as a link, and a link to a
  // directory does not count as a directory.
  if (lstat(from, &source_stat) != 0) {
    _g_set_error_from_errno(error, errno, _("Error moving file: %s"));
    return FALSE;
  }
  gboolean source_is_dir = S_ISDIR(source_stat.st_mode);
  gboolean overwrite = (flags & G_FILE_COPY_OVERWRITE) != 0;
  struct stat target_stat;
  if (lstat(to, &target_stat) == 0) {
    if (!overwrite) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_EXISTS, _("Target file exists"));
      return FALSE;
    }
    // An existing directory is never replaced, even with the overwrite flag. The two codes tell
    // the caller whether the source was a directory as well.
    if (S_ISDIR(target_stat.st_mode)) {
      if (source_is_dir)
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_MERGE, _("Can't move directory over directory"));
      else g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, _("Can't copy over directory"));
      return FALSE;
    }
    if (flags & G_FILE_COPY_BACKUP) {
      // For a target "notes.txt" the old file becomes "notes.txt~", and an earlier backup file of
      // that name is replaced. This leaves the target name free, which is why the unlink is needed
      // only in the other branch.
      char *backup = g_strconcat(to, "~", nullptr);
      int status = rename(to, backup);
      g_free(backup);
      if (status != 0) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANT_CREATE_BACKUP, _("Backup file creation failed"));
        return FALSE;
      }
    } else if (source_is_dir && unlink(to) != 0) {
      // A directory cannot be renamed over a file.
      _g_set_error_from_errno(error, errno, _("Error removing target file: %s"));
      return FALSE;
    }
  }
  // With overwrite, rename replaces an existing file in one step. Without it the check above may
  // be out of date by now, so the variant that reports EEXIST is used.
  if ((overwrite ? rename(from, to) : rename_no_replace(from, to)) != 0) {
    int failure = errno;
    // rename(2) cannot cross file systems and reports EXDEV.
    if (failure == EXDEV)
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Move between mounts not supported"));
    else if (failure == EEXIST) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_EXISTS, _("Target file exists"));
    else if (failure == EINVAL)
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, _("Invalid filename"));
    else _g_set_error_from_errno(error, failure, _("Error moving file: %s"));
    return FALSE;
  }
  GVfs *vfs = g_vfs_get_default();
  GVfsClass *vfs_class = G_VFS_GET_CLASS(vfs);
  // Called only after the rename has succeeded, so the hook can rely on the file being at its new
  // name.
  if (vfs_class->local_file_moved != nullptr) vfs_class->local_file_moved(vfs, from, to);
  // A rename has no intermediate progress, so there is a single call with current equal to total.
  if (progress_callback != nullptr) progress_callback(source_stat.st_size, source_stat.st_size, progress_callback_data);
  return TRUE;
}

// ---- Other operations ----

static GFileEnumerator *g_local_file_enumerate_children(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                                        GCancellable *cancellable, GError **error) {
  return _g_local_file_enumerator_new(file, attributes, flags, cancellable, error);
}

static GFileInfo *g_local_file_query_info(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                          GCancellable *, GError **error) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  GFileAttributeMatcher *matcher = g_file_attribute_matcher_new(attributes);
  char *dirname = g_path_get_dirname(filename);
  // Data about the parent directory is gathered before the file's own info, which takes it as
  // input. It may be freed only after _g_local_file_info_get has returned. For "/" both the
  // directory name and the base name are "/".
  GLocalParentFileInfo parent_info;
  _g_local_file_info_get_parent_info(dirname, matcher, &parent_info);
  g_free(dirname);
  char *basename = g_path_get_basename(filename);
  GFileInfo *info = _g_local_file_info_get(basename, filename, matcher, flags, &parent_info, -1, error);
  g_free(basename);
  _g_local_file_info_free_parent_info(&parent_info);
  g_file_attribute_matcher_unref(matcher);
  return info;
}

// Failures are not reported through the error argument: a value that cannot be read is simply
// absent from the returned info, which is never null.
static GFileInfo *g_local_file_query_filesystem_info(GFile *file, const char *attributes, GCancellable *, GError **) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  GFileInfo *info = g_file_info_new();
  GFileAttributeMatcher *matcher = g_file_attribute_matcher_new(attributes);
  gboolean want_free = _g_file_attribute_matcher_matches_id(matcher, G_FILE_ATTRIBUTE_ID_FILESYSTEM_FREE);
  gboolean want_size = _g_file_attribute_matcher_matches_id(matcher, G_FILE_ATTRIBUTE_ID_FILESYSTEM_SIZE);
  gboolean want_readonly = _g_file_attribute_matcher_matches_id(matcher, G_FILE_ATTRIBUTE_ID_FILESYSTEM_READONLY);
  struct statvfs fs;
  // One statvfs call serves all three attributes, and it is skipped when none of them is wanted.
  if ((want_free || want_size || want_readonly) && statvfs(filename, &fs) == 0) {
    if (want_free)
      _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM_FREE,
                                              static_cast<guint64>(fs.f_bavail) * fs.f_frsize);
    if (want_size)
      _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM_SIZE,
                                              static_cast<guint64>(fs.f_blocks) * fs.f_frsize);
    if (want_readonly)
      _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM_READONLY,
                                               (fs.f_flag & ST_RDONLY) != 0);
  }
  struct stat statbuf;
  if (_g_file_attribute_matcher_matches_id(matcher, G_FILE_ATTRIBUTE_ID_FILESYSTEM_TYPE) &&
      stat(filename, &statbuf) == 0) {
    GPtrArray *table = _g_mount_table_read();
    GMountEntry *entry = _g_mount_table_find_enclosing(table, statbuf.st_dev, filename);
    if (entry != nullptr)
      _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM_TYPE, entry->fs_type);
    // The entry was found through the table, so its fields are read before the table reference is
    // dropped.
    g_ptr_array_unref(table);
  }
  g_file_attribute_matcher_unref(matcher);
  return info;
}

static GMount *g_local_file_find_enclosing_mount(GFile *file, GCancellable *cancellable, GError **error) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  GMount *mount = nullptr;
  struct stat statbuf;
  // lstat is used, so for a symbolic link this is the mount that holds the link, not the one that
  // holds its target.
  if (lstat(filename, &statbuf) == 0) {
    GPtrArray *table = _g_mount_table_read();
    GMountEntry *entry = _g_mount_table_find_enclosing(table, statbuf.st_dev, filename);
    if (entry != nullptr) mount = _g_mount_get_for_mount_path(entry->mount_point, cancellable);
    g_ptr_array_unref(table);
  }
  // A missing file, an unknown table entry and a mount path without a mount object all end in this
  // one error.
  if (mount == nullptr)
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, _("Containing mount does not exist"));
  return mount;
}

static GFileAttributeInfoList *g_local_file_query_settable_attributes(GFile *, GCancellable *, GError **) {
  return g_file_attribute_info_list_ref(local_settable_attributes);
}

static GFileAttributeInfoList *g_local_file_query_writable_namespaces(GFile *, GCancellable *, GError **) {
  static GFileAttributeInfoList *namespaces;
  // Guards the one-time build. The flag is set only after the hook has filled the list, so other
  // threads wait and never see it half built. The static pointer keeps its own reference, and each
  // caller receives another.
  static gsize built = 0;
  if (g_once_init_enter(&built)) {
    namespaces = g_file_attribute_info_list_new();
    GVfs *vfs = g_vfs_get_default();
    GVfsClass *vfs_class = G_VFS_GET_CLASS(vfs);
    if (vfs_class->add_writable_namespaces != nullptr) vfs_class->add_writable_namespaces(vfs, namespaces);
    g_once_init_leave(&built, 1);
  }
  return g_file_attribute_info_list_ref(namespaces);
}

static gboolean g_local_file_set_attribute(GFile *file, const char *attribute, GFileAttributeType type,
                                           gpointer value_p, GFileQueryInfoFlags flags, GCancellable *cancellable,
                                           GError **error) {
  return _g_local_file_info_set_attribute(G_LOCAL_FILE(file)->filename, attribute, type, value_p, flags, cancellable,
                                          error);
}

static gboolean g_local_file_set_attributes_from_info(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                                      GCancellable *cancellable, GError **error) {
  gboolean ok = _g_local_file_info_set_attributes(G_LOCAL_FILE(file)->filename, info, flags, cancellable, error);
  // What the local step did not apply is tried one attribute at a time; only the first error is reported.
  gboolean rest = _g_file_real_set_attributes_from_info(file, info, flags, cancellable, ok ? error : nullptr);
  return ok && rest;
}

static GFileInputStream *g_local_file_read(GFile *file, GCancellable *, GError **error) {
  // O_CLOEXEC keeps the descriptor from leaking into programs that the process starts.
  int fd = open(G_LOCAL_FILE(file)->filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    _g_set_error_from_errno(error, errno, _("Error opening file: %s"));
    return nullptr;
  }
  struct stat statbuf;
  // Opening a directory read-only succeeds, so without this test the failure would only appear at
  // the first read. If fstat itself fails, the descriptor is treated as an ordinary file.
  if (fstat(fd, &statbuf) == 0 && S_ISDIR(statbuf.st_mode)) {
    close(fd);
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, _("Can't open directory"));
    return nullptr;
  }
  // The descriptor is handed to the stream here; only the directory branch above closes it itself.
  return _g_local_file_input_stream_new(fd);
}

static GFileOutputStream *g_local_file_append_to(GFile *file, GFileCreateFlags flags, GCancellable *cancellable,
                                                 GError **error) {
  return _g_local_file_output_stream_append(G_LOCAL_FILE(file)->filename, flags, cancellable, error);
}

static GFileOutputStream *g_local_file_create(GFile *file, GFileCreateFlags flags, GCancellable *cancellable,
                                              GError **error) {
  return _g_local_file_output_stream_create(G_LOCAL_FILE(file)->filename, FALSE, flags, cancellable, error);
}

static GFileOutputStream *g_local_file_replace(GFile *file, const char *etag, gboolean make_backup,
                                               GFileCreateFlags flags, GCancellable *cancellable, GError **error) {
  return _g_local_file_output_stream_replace(G_LOCAL_FILE(file)->filename, FALSE, etag, make_backup, flags, cancellable,
                                             error);
}

// The read-write forms wrap the output stream; the wrapper holds the only reference.
static GFileIOStream *io_stream_from(GFileOutputStream *output) {
  // The open functions have already set the error, so null is passed straight on.
  if (output == nullptr) return nullptr;
  GFileIOStream *io = _g_local_file_io_stream_new(output);
  g_object_unref(output);
  return io;
}

static GFileIOStream *g_local_file_open_readwrite(GFile *file, GCancellable *cancellable, GError **error) {
  // The read-write forms pass TRUE where the plain create and replace pass FALSE; otherwise they
  // use the same helpers with the same arguments.
  return io_stream_from(_g_local_file_output_stream_open(G_LOCAL_FILE(file)->filename, TRUE, cancellable, error));
}

static GFileIOStream *g_local_file_create_readwrite(GFile *file, GFileCreateFlags flags, GCancellable *cancellable,
                                                    GError **error) {
  return io_stream_from(
      _g_local_file_output_stream_create(G_LOCAL_FILE(file)->filename, TRUE, flags, cancellable, error));
}

static GFileIOStream *g_local_file_replace_readwrite(GFile *file, const char *etag, gboolean make_backup,
                                                     GFileCreateFlags flags, GCancellable *cancellable,
                                                     GError **error) {
  return io_stream_from(_g_local_file_output_stream_replace(G_LOCAL_FILE(file)->filename, TRUE, etag, make_backup,
                                                            flags, cancellable, error));
}

// g_remove unlinks files and removes empty directories. It does not recurse, so a directory with
// entries fails.
static gboolean g_local_file_delete(GFile *file, GCancellable *, GError **error) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  if (g_remove(filename) != 0) {
    // rmdir may report a non-empty directory as either EEXIST or ENOTEMPTY. Using one value keeps
    // the caller from getting an "exists" error for a deletion.
    int failure = errno == EEXIST ? ENOTEMPTY : errno;
    _g_set_error_from_errno(error, failure, _("Error removing file: %s"));
    return FALSE;
  }
  GVfs *vfs = g_vfs_get_default();
  GVfsClass *vfs_class = G_VFS_GET_CLASS(vfs);
  if (vfs_class->local_file_removed != nullptr) vfs_class->local_file_removed(vfs, filename);
  return TRUE;
}

static gboolean g_local_file_make_directory(GFile *file, GCancellable *, GError **error) {
  // The process umask narrows this mode: with 022 the directory gets 0755.
  if (mkdir(G_LOCAL_FILE(file)->filename, 0777) != 0) {
    if (errno == EINVAL) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, _("Invalid filename"));
    else _g_set_error_from_errno(error, errno, _("Error creating directory: %s"));
    return FALSE;
  }
  return TRUE;
}

static gboolean g_local_file_make_symbolic_link(GFile *file, const char *symlink_value, GCancellable *,
                                                GError **error) {
  // The link text is stored as given: it is neither canonicalised nor checked, so relative and
  // dangling targets are possible.
  if (symlink(symlink_value, G_LOCAL_FILE(file)->filename) != 0) {
    if (errno == EINVAL) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, _("Invalid filename"));
    else _g_set_error_from_errno(error, errno, _("Error making symbolic link: %s"));
    return FALSE;
  }
  return TRUE;
}

static gboolean g_local_file_copy(GFile *, GFile *, GFileCopyFlags, GCancellable *, GFileProgressCallback, gpointer,
                                  GError **error) {
  // The generic copy does the work.
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Copy not supported");
  return FALSE;
}

static GFileMonitor *g_local_file_monitor_directory(GFile *file, GFileMonitorFlags flags, GCancellable *,
                                                    GError **error) {
  return _g_local_directory_monitor_new(G_LOCAL_FILE(file)->filename, flags, error);
}

static GFileMonitor *g_local_file_monitor_file(GFile *file, GFileMonitorFlags flags, GCancellable *, GError **error) {
  return _g_local_file_monitor_new(G_LOCAL_FILE(file)->filename, flags, error);
}

// ---- Trash: the home trash of the freedesktop.org Trash specification ----

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
static char *home_trash_directory(void) {
  // secure_getenv returns null in a program running with raised privileges, so the environment
  // cannot redirect the trash there. A relative value is ignored, as with an unset variable.
  const char *data_home = secure_getenv("XDG_DATA_HOME");
  if (data_home != nullptr && g_path_is_absolute(data_home)) return g_build_filename(data_home, "Trash", nullptr);
  return g_build_filename(g_get_home_dir(), ".local", "share", "Trash", nullptr);
}

// The device of the home trash's file system (of the nearest existing directory above it).
static gboolean trash_device(const char *trash_dir, dev_t *device) {
  char *dir = g_strdup(trash_dir);
  struct stat statbuf;
  while (stat(dir, &statbuf) != 0) {
    char *parent = g_path_get_dirname(dir);
    // g_path_get_dirname returns the top of a path unchanged, which is what ends the climb.
    gboolean at_top = strcmp(parent, dir) == 0;
    g_free(dir);
    dir = parent;
    if (at_top) {
      g_free(dir);
      return FALSE;
    }
  }
  g_free(dir);
  *device = statbuf.st_dev;
  return TRUE;
}

gboolean _g_local_file_has_trash_dir(const char *, guint64 device) {
  char *trash_dir = home_trash_directory();
  dev_t trash_dev;
  // The order matters: trash_dev holds a value only after trash_device has returned TRUE.
  gboolean same = trash_device(trash_dir, &trash_dev) && trash_dev == device;
  g_free(trash_dir);
  return same;
}

// Writes the info file of a trashed name exclusively; FALSE with errno when the name is taken or unwritable.
static gboolean write_trash_info(const char *info_path, const char *original) {
  // O_EXCL makes creation the test for a free name, so two processes cannot both claim it. A taken
  // name yields EEXIST, which g_local_file_trash answers by trying another.
  int fd = open(info_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return FALSE;
  // Slashes are kept and other special characters are escaped, so "/home/u/a b" is stored as
  // "/home/u/a%20b" and a newline in a name cannot start another line of the info file.
  char *escaped = g_uri_escape_string(original, "/", TRUE);
  time_t now = time(nullptr);
  struct tm local;
  char date[32];
  localtime_r(&now, &local);
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char *text = g_strdup_printf("[Trash Info]\nPath=%s\nDeletionDate=%s\n", escaped, date);
  g_free(escaped);
  gsize length = strlen(text);
  gsize written = 0;
  // write may accept only part of the data, so the loop continues from the count written so far.
  // An interrupted call is repeated; any other failure leaves written short of length.
  while (written < length) {
    ssize_t n = write(fd, text + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<gsize>(n);
  }
  g_free(text);
  // Saved before close and unlink, both of which can change errno.
  int saved = errno;
  if (close(fd) != 0 || written < length) {
    // A half-written info file would keep the name occupied with nothing in the trash to match it.
    unlink(info_path);
    errno = written < length ? saved : errno;
    return FALSE;
  }
  return TRUE;
}

// The order is info file first, then rename. The info file reserves the name, and if the rename
// fails it is removed again, so no entry is left without its file.
static gboolean g_local_file_trash(GFile *file, GCancellable *, GError **error) {
  const char *filename = G_LOCAL_FILE(file)->filename;
  struct stat statbuf;
  // lstat lets a symbolic link be trashed itself, whatever it points to.
  if (lstat(filename, &statbuf) != 0) {
    _g_set_error_from_errno(error, errno, _("Error trashing file: %s"));
    return FALSE;
  }
  char *trash_dir = home_trash_directory();
  dev_t trash_dev;
  // Trashing is done by rename, which works only within one file system, so the devices must match
  // before anything is created.
  if (!trash_device(trash_dir, &trash_dev) || trash_dev != statbuf.st_dev) {
    g_free(trash_dir);
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Unable to trash file: %s"),
                _("The file is not on the file system of the home trash"));
    return FALSE;
  }
  char *files_dir = g_build_filename(trash_dir, "files", nullptr);
  char *info_dir = g_build_filename(trash_dir, "info", nullptr);
  gboolean ok = FALSE;
  // Both directories are created as needed, open only to their owner; directories that already
  // exist are accepted.
  if (g_mkdir_with_parents(files_dir, 0700) != 0 || g_mkdir_with_parents(info_dir, 0700) != 0) {
    _g_set_error_from_errno(error, errno, _("Unable to create trash directory: %s"));
  } else {
    char *basename = g_path_get_basename(filename);
    // The info file claims the name; a taken name tries the next number.
    for (int number = 1; number < 10000 && !ok; number++) {
      // For "a.txt" the names tried are "a.txt", "a.txt.2", "a.txt.3" and so on up to
      // "a.txt.9999".
      char *name = number == 1 ? g_strdup(basename) : g_strdup_printf("%s.%d", basename, number);
      char *info_name = g_strconcat(name, ".trashinfo", nullptr);
      char *info_path = g_build_filename(info_dir, info_name, nullptr);
      g_free(info_name);
      if (write_trash_info(info_path, filename)) {
        char *target = g_build_filename(files_dir, name, nullptr);
        // The files directory can hold a name that has no info file. The rename then fails with
        // EEXIST, the new info file is taken back and the next number is tried.
        if (rename_no_replace(filename, target) == 0) {
          ok = TRUE;
        } else {
          // Copied first because unlink may change errno.
          int failure = errno;
          unlink(info_path);
          if (failure != EEXIST) {
            _g_set_error_from_errno(error, failure, _("Unable to trash file: %s"));
            // Ends the loop after an error that another name would not cure; the increment takes
            // it to 10001.
            number = 10000;
          }
        }
        g_free(target);
      } else if (errno != EEXIST) {
        _g_set_error_from_errno(error, errno, _("Unable to trash file: %s"));
        number = 10000;
      }
      g_free(info_path);
      g_free(name);
    }
    g_free(basename);
    // Any other failure has already set the error, so this is reached with an empty one only when
    // every number was taken.
    if (!ok && error != nullptr && *error == nullptr)
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Unable to trash file: %s"), _("no free name in the trash"));
  }
  g_free(files_dir);
  g_free(info_dir);
  g_free(trash_dir);
  return ok;
}

// Slots that are not assigned here keep whatever the interface's own default init put there. A new
// operation must be added to this table, since calls on a GFile reach the static functions above
// through it.
static void g_local_file_file_iface_init(GFileIface *iface) {
  iface->dup = g_local_file_dup;
  iface->hash = g_local_file_hash;
  iface->equal = g_local_file_equal;
  iface->is_native = g_local_file_is_native;
  iface->has_uri_scheme = g_local_file_has_uri_scheme;
  iface->get_uri_scheme = g_local_file_get_uri_scheme;
  iface->get_basename = g_local_file_get_basename;
  iface->get_path = g_local_file_get_path;
  iface->get_uri = g_local_file_get_uri;
  iface->get_parse_name = g_local_file_get_parse_name;
  iface->get_parent = g_local_file_get_parent;
  iface->prefix_matches = g_local_file_prefix_matches;
  iface->get_relative_path = g_local_file_get_relative_path;
  iface->resolve_relative_path = g_local_file_resolve_relative_path;
  iface->get_child_for_display_name = g_local_file_get_child_for_display_name;
  iface->set_display_name = g_local_file_set_display_name;
  iface->enumerate_children = g_local_file_enumerate_children;
  iface->query_info = g_local_file_query_info;
  iface->query_filesystem_info = g_local_file_query_filesystem_info;
  iface->find_enclosing_mount = g_local_file_find_enclosing_mount;
  iface->query_settable_attributes = g_local_file_query_settable_attributes;
  iface->query_writable_namespaces = g_local_file_query_writable_namespaces;
  iface->set_attribute = g_local_file_set_attribute;
  iface->set_attributes_from_info = g_local_file_set_attributes_from_info;
  iface->read = g_local_file_read;
  iface->append_to = g_local_file_append_to;
  iface->create = g_local_file_create;
  iface->replace = g_local_file_replace;
  iface->open_readwrite = g_local_file_open_readwrite;
  iface->create_readwrite = g_local_file_create_readwrite;
  iface->replace_readwrite = g_local_file_replace_readwrite;
  iface->delete_file = g_local_file_delete;
  iface->trash = g_local_file_trash;
  iface->make_directory = g_local_file_make_directory;
  iface->make_symbolic_link = g_local_file_make_symbolic_link;
  iface->copy = g_local_file_copy;
  iface->move = g_local_file_move;
  iface->monitor_directory = g_local_file_monitor_directory;
  iface->monitor_file = g_local_file_monitor_file;
  // Declares that asynchronous operations on these files work with thread-default main contexts.
  iface->supports_thread_contexts = TRUE;
}
