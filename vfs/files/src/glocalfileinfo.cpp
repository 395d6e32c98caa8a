// The information of local files: what statx, the passwd and group databases, access(2) and the thumbnail
// cache say about a name, computed only where the caller's matcher asks for it; and setting the mode back.
#include "glocalfile.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

// Builds a GFileInfo for a name or a descriptor from a stat record and a few dearer lookups. The
// matcher is set as the info's mask, so plain record values are set without a test and the mask
// drops the unwanted ones; costlier lookups are tested with this macro first. Facts about the
// directory come from a parent record that the caller fills beforehand, frees afterwards and may
// reuse for many entries. Setting goes the other way: the mode is changed here, and other
// attributes are offered to the default GVfs.
#define WANTS(matcher, id) _g_file_attribute_matcher_matches_id(matcher, G_FILE_ATTRIBUTE_ID_##id)

// ---- Parent directory ----

void _g_local_file_info_get_parent_info(const char *dir, GFileAttributeMatcher *matcher,
                                        GLocalParentFileInfo *parent_info) {
  // Zeroed before the early returns, so a record left unfilled reads as not writable, device
  // unknown and no extra data, and can still be passed to the free function.
  memset(parent_info, 0, sizeof *parent_info);
  if (matcher == nullptr) return;
  gboolean want_trash = WANTS(matcher, ACCESS_CAN_TRASH);
  // Only these four attributes depend on the directory; when none is wanted, the access and stat
  // calls are saved.
  if (!WANTS(matcher, ACCESS_CAN_RENAME) && !WANTS(matcher, ACCESS_CAN_DELETE) && !want_trash &&
      !WANTS(matcher, UNIX_IS_MOUNTPOINT))
    return;
  parent_info->writable = access(dir, W_OK) == 0;
  struct stat statbuf;
  if (stat(dir, &statbuf) != 0) return;
  parent_info->owner = statbuf.st_uid;
  parent_info->device = statbuf.st_dev;
  parent_info->is_sticky = (statbuf.st_mode & S_ISVTX) != 0;
  // The trash lookup is skipped for a directory that cannot be written, since may_unlink already
  // rules out trashing there.
  if (parent_info->writable && want_trash)
    parent_info->has_trash_dir = _g_local_file_has_trash_dir(dir, statbuf.st_dev);
}

// Releases only what the GVfs hook hung on the record. The record itself belongs to the caller,
// and its pointers are not reset, so this must run once per filled record.
void _g_local_file_info_free_parent_info(GLocalParentFileInfo *parent_info) {
  if (parent_info->extra_data != nullptr && parent_info->free_extra_data != nullptr)
    parent_info->free_extra_data(parent_info->extra_data);
}

// ---- Entity tags ----

char *_g_local_file_info_create_etag(gint64 mtime_sec, guint32 mtime_usec) {
  return g_strdup_printf("%lu:%lu", static_cast<unsigned long>(mtime_sec), static_cast<unsigned long>(mtime_usec));
}

char *_g_local_file_info_create_etag_from_stat(const struct stat *statbuf) {
  // Nanoseconds are cut, not rounded, to microseconds: 123456789 becomes 123456.
  // set_info_from_statx divides in the same way, so a tag made from either kind of record compares
  // equal for the same file time.
  return _g_local_file_info_create_etag(statbuf->st_mtim.tv_sec, static_cast<guint32>(statbuf->st_mtim.tv_nsec / 1000));
}

// ---- From a stat record ----

static GFileType file_type_of_mode(guint32 mode) {
  // The mask removes the permission bits, so 0100644 compares as S_IFREG. Sockets, pipes and
  // device nodes fall to the default.
  switch (mode & S_IFMT) {
    case S_IFREG: return G_FILE_TYPE_REGULAR;
    case S_IFDIR: return G_FILE_TYPE_DIRECTORY;
    case S_IFLNK: return G_FILE_TYPE_SYMBOLIC_LINK;
    default: return G_FILE_TYPE_SPECIAL;
  }
}

// Joins the two halves that statx reports into the single number that stat gives as st_dev, which
// is what the parent record holds. Major 8 and minor 1 give 2049.
static guint64 device_of(guint32 major, guint32 minor) { return makedev(major, minor); }

static void set_time(GFileInfo *info, guint32 seconds_id, guint32 usec_id, const struct statx_timestamp &time) {
  _g_file_info_set_attribute_uint64_by_id(info, seconds_id, static_cast<guint64>(time.tv_sec));
  _g_file_info_set_attribute_uint32_by_id(info, usec_id, time.tv_nsec / 1000);
}

// The attributes a stat record gives; every value passes the record's mask.
static void set_info_from_statx(GFileInfo *info, const struct statx &st, GFileAttributeMatcher *matcher) {
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_TYPE, file_type_of_mode(st.stx_mode));
  _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_SIZE, st.stx_size);
  // The block count is in units of 512 bytes whatever stx_blksize says: 8 blocks are 4096 bytes.
  _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_ALLOCATED_SIZE, st.stx_blocks * 512);
  guint64 device = device_of(st.stx_dev_major, st.stx_dev_minor);
  // This attribute is 32 bits wide, so the device number is narrowed here; the ids below use the
  // full 64-bit value.
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_DEVICE, static_cast<guint32>(device));
  _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_INODE, st.stx_ino);
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_MODE, st.stx_mode);
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_NLINK, st.stx_nlink);
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_UID, st.stx_uid);
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_GID, st.stx_gid);
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_RDEV,
                                          static_cast<guint32>(device_of(st.stx_rdev_major, st.stx_rdev_minor)));
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_BLOCK_SIZE, st.stx_blksize);
  _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_BLOCKS, st.stx_blocks);
  set_time(info, G_FILE_ATTRIBUTE_ID_TIME_MODIFIED, G_FILE_ATTRIBUTE_ID_TIME_MODIFIED_USEC, st.stx_mtime);
  set_time(info, G_FILE_ATTRIBUTE_ID_TIME_ACCESS, G_FILE_ATTRIBUTE_ID_TIME_ACCESS_USEC, st.stx_atime);
  set_time(info, G_FILE_ATTRIBUTE_ID_TIME_CHANGED, G_FILE_ATTRIBUTE_ID_TIME_CHANGED_USEC, st.stx_ctime);
  // Not every file system records a creation time. The kernel sets this bit only when it filled
  // the field; otherwise the attribute stays unset.
  if (st.stx_mask & STATX_BTIME)
    set_time(info, G_FILE_ATTRIBUTE_ID_TIME_CREATED, G_FILE_ATTRIBUTE_ID_TIME_CREATED_USEC, st.stx_btime);
  if (matcher == nullptr) return;
  if (WANTS(matcher, ETAG_VALUE)) {
    char *etag = _g_local_file_info_create_etag(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec / 1000);
    _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_ETAG_VALUE, etag);
    g_free(etag);
  }
  // Device 2049 and inode 42 give "l2049:42". The file system id below is "l2049", the same for
  // the files of one device.
  if (WANTS(matcher, ID_FILE)) {
    char *id = g_strdup_printf("l%llu:%llu", static_cast<unsigned long long>(device),
                               static_cast<unsigned long long>(st.stx_ino));
    _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_ID_FILE, id);
    g_free(id);
  }
  if (WANTS(matcher, ID_FILESYSTEM)) {
    char *id = g_strdup_printf("l%llu", static_cast<unsigned long long>(device));
    _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_ID_FILESYSTEM, id);
    g_free(id);
  }
}

// ---- Owners ----

// The user name (or full name, for real) of uid, or the group name of gid; null when unknown.
static char *lookup_owner(guint32 id, gboolean group, gboolean real) {
  // sysconf gives -1 when it has no figure to offer, and the size is only a hint in any case, so
  // the loop below can enlarge it.
  long hint = sysconf(group ? _SC_GETGR_R_SIZE_MAX : _SC_GETPW_R_SIZE_MAX);
  gsize size = hint > 0 ? static_cast<gsize>(hint) : 4096;
  // Each ERANGE doubles the buffer. From 4096 the eighth and last attempt uses 524288 bytes, after
  // which the owner counts as unknown.
  for (int attempt = 0; attempt < 8; attempt++, size *= 2) {
    // The strings of the found entry lie in this buffer, so a name must be duplicated before the
    // buffer is freed.
    char *buffer = static_cast<char *>(g_malloc(size));
    int status;
    char *name = nullptr;
    if (group) {
      struct group entry;
      struct group *found = nullptr;
      status = getgrgid_r(id, &entry, buffer, size, &found);
      if (found != nullptr) name = g_strdup(entry.gr_name);
    } else {
      struct passwd entry;
      struct passwd *found = nullptr;
      status = getpwuid_r(id, &entry, buffer, size, &found);
      if (found != nullptr) {
        if (!real) {
          name = g_strdup(entry.pw_name);
        } else if (entry.pw_gecos != nullptr && entry.pw_gecos[0] != '\0') {
          // The full name is the first comma-separated field of the comment.
          const char *comma = strchr(entry.pw_gecos, ',');
          // "Full Name,Room 4" gives "Full Name"; without a comma the whole field is taken. An
          // empty field leaves the name null.
          name = comma != nullptr ? g_strndup(entry.pw_gecos, static_cast<gsize>(comma - entry.pw_gecos))
                                  : g_strdup(entry.pw_gecos);
        }
      }
    }
    g_free(buffer);
    // Only a buffer that is too small is worth another attempt. An id without an entry and other
    // failures end here alike, with a null name.
    if (status != ERANGE) {
      // String attributes must be UTF-8, so a name in another encoding is converted from the
      // locale's. When that fails the result is null, and the owner is reported as unknown.
      if (name != nullptr && !g_utf8_validate(name, -1, nullptr)) {
        char *converted = g_locale_to_utf8(name, -1, nullptr, nullptr, nullptr);
        g_free(name);
        name = converted;
      }
      return name;
    }
    g_free(name);
  }
  return nullptr;
}

static void set_owner(GFileInfo *info, guint32 attribute_id, guint32 id, gboolean group, gboolean real) {
  char *name = lookup_owner(id, group, real);
  // An unknown id leaves the attribute unset rather than empty; the numeric ids are still there
  // from the stat record.
  if (name != nullptr) _g_file_info_set_attribute_string_by_id(info, attribute_id, name);
  g_free(name);
}

// ---- Thumbnails ----

// Looks for the thumbnail of uri under base: "normal/MD5.png", else a record of a failed attempt.
static gboolean find_thumbnail(GFileInfo *info, const char *base, const char *name) {
  char *path = g_build_filename(base, "normal", name, nullptr);
  gboolean found = g_file_test(path, G_FILE_TEST_IS_REGULAR);
  if (found) {
    _g_file_info_set_attribute_byte_string_by_id(info, G_FILE_ATTRIBUTE_ID_THUMBNAIL_PATH, path);
  } else {
    g_free(path);
    path = g_build_filename(base, "fail", "tolvane-thumbnail-factory", name, nullptr);
    found = g_file_test(path, G_FILE_TEST_IS_REGULAR);
    if (found) _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_THUMBNAILING_FAILED, TRUE);
  }
  g_free(path);
  // TRUE for a failure record as well, so the caller does not go on to search the next cache
  // directory.
  return found;
}

static void set_thumbnail(GFileInfo *info, const char *path) {
  // The cache names a thumbnail by the MD5 of the file's URI, as 32 hex digits and ".png", so the
  // URI must be formed exactly as the thumbnailer formed it. A path that is not absolute has no
  // URI and gets no thumbnail attributes.
  char *uri = g_filename_to_uri(path, nullptr, nullptr);
  if (uri == nullptr) return;
  char *digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
  char *name = g_strconcat(digest, ".png", nullptr);
  g_free(digest);
  g_free(uri);
  // secure_getenv returns null in a set-user-ID program, which then uses the home directory. A
  // relative value is ignored in the same way.
  const char *cache_home = secure_getenv("XDG_CACHE_HOME");
  char *base = cache_home != nullptr && g_path_is_absolute(cache_home)
                   ? g_build_filename(cache_home, "thumbnails", nullptr)
                   : g_build_filename(g_get_home_dir(), ".cache", "thumbnails", nullptr);
  if (!find_thumbnail(info, base, name)) {
    g_free(base);
    base = g_build_filename(g_get_home_dir(), ".thumbnails", nullptr);
    find_thumbnail(info, base, name);
  }
  g_free(base);
  g_free(name);
}

// ---- Content types and icons ----

static GIcon *icon_for(const char *path, const char *content_type, gboolean is_directory) {
  // The home directory is tested first, so a special directory configured to be the home directory
  // still shows the home icon.
  if (strcmp(path, g_get_home_dir()) == 0) return g_themed_icon_new("user-home");
  if (g_strcmp0(path, g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP)) == 0) return g_themed_icon_new("user-desktop");
  const struct {
    GUserDirectory directory;
    const char *icon;
  } special[] = {{G_USER_DIRECTORY_DOCUMENTS, "folder-documents"},
                 {G_USER_DIRECTORY_DOWNLOAD, "folder-download"},
                 {G_USER_DIRECTORY_MUSIC, "folder-music"},
                 {G_USER_DIRECTORY_PICTURES, "folder-pictures"},
                 {G_USER_DIRECTORY_PUBLIC_SHARE, "folder-publicshare"},
                 {G_USER_DIRECTORY_TEMPLATES, "folder-templates"},
                 {G_USER_DIRECTORY_VIDEOS, "folder-videos"}};
  for (const auto &entry : special) {
    // A special directory that is not configured comes back as null; g_strcmp0 takes null and does
    // not match it to a path.
    if (g_strcmp0(path, g_get_user_special_dir(entry.directory)) == 0)
      return g_themed_icon_new_with_default_fallbacks(entry.icon);
  }
  GIcon *icon = g_content_type_get_icon(content_type);
  // Gives a theme without an icon for the directory type a plain folder to fall back on.
  if (is_directory && icon != nullptr && G_IS_THEMED_ICON(icon))
    g_themed_icon_append_name(G_THEMED_ICON(icon), "folder");
  return icon;
}

static void set_content_type(GFileInfo *info, GFileAttributeMatcher *matcher, const char *basename, const char *path,
                             guint32 mode) {
  gboolean want_type = WANTS(matcher, STANDARD_CONTENT_TYPE);
  gboolean want_icon = WANTS(matcher, STANDARD_ICON);
  gboolean want_fast = WANTS(matcher, STANDARD_FAST_CONTENT_TYPE);
  // The icon is derived from the type, so wanting any of the three is enough to work it out. Both
  // type attributes are then set, and the mask drops an unwanted one.
  if (!want_type && !want_icon && !want_fast) return;
  gboolean is_directory = S_ISDIR(mode);
  // The type comes from the name alone; the content is never read.
  char *type = is_directory ? g_strdup("inode/directory") : g_content_type_guess(basename, nullptr, 0, nullptr);
  _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_CONTENT_TYPE, type);
  _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_FAST_CONTENT_TYPE, type);
  if (want_icon) {
    GIcon *icon = icon_for(path, type, is_directory);
    if (icon != nullptr) {
      _g_file_info_set_attribute_object_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_ICON, G_OBJECT(icon));
      g_object_unref(icon);
    }
  }
  g_free(type);
}

// ---- Per-file query ----

static gboolean statx_name(int dirfd, const char *name, gboolean follow, struct statx *st) {
  // Without AT_NO_AUTOMOUNT, a query of an automount point could mount it just to describe it.
  int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return statx(dirfd, name, flags, STATX_BASIC_STATS | STATX_BTIME, st) == 0;
}

// Rename and delete need write access to the directory, and in a sticky directory ownership of the file or
// the directory (or root).
static gboolean may_unlink(const GLocalParentFileInfo *parent_info, guint32 file_owner) {
  // In a directory of mode 1777 owned by root, user 1000 may remove a file of user 1000 but not
  // one of user 1001.
  if (!parent_info->writable) return FALSE;
  if (!parent_info->is_sticky) return TRUE;
  uid_t uid = geteuid();
  return uid == 0 || uid == file_owner || uid == parent_info->owner;
}

GFileInfo *_g_local_file_info_get(const char *basename, const char *path, GFileAttributeMatcher *matcher,
                                  GFileQueryInfoFlags flags, GLocalParentFileInfo *parent_info, int dirfd,
                                  GError **error) {
  GFileInfo *info = g_file_info_new();
  g_file_info_set_attribute_mask(info, matcher);
  _g_file_info_set_attribute_byte_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_NAME, basename);
  // A null matcher ends the query before any stat, so even a name that does not exist gives an
  // info and no error.
  if (matcher == nullptr) return info;

  // Relative to the directory when the enumerator holds it open.
  const char *stat_name = dirfd >= 0 ? basename : path;
  int at = dirfd >= 0 ? dirfd : AT_FDCWD;
  struct statx st;
  // The first stat never follows, because only that reveals a link. When the link is then
  // followed, st is overwritten with the target's record while is_symlink stays TRUE, so the info
  // can show a link and the type of its target together.
  gboolean stated = statx_name(at, stat_name, FALSE, &st);
  gboolean is_symlink = stated && S_ISLNK(st.stx_mode);
  // Following a link describes its target; a link that leads nowhere names no file.
  if (is_symlink && !(flags & G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS)) stated = statx_name(at, stat_name, TRUE, &st);
  if (!stated) {
    // Still the errno of the last statx, saved before the calls below can change it. A dangling
    // link gives ENOENT and so G_IO_ERROR_NOT_FOUND, which the enumerator relies on to ask again
    // without following.
    int failure = errno;
    char *display = g_filename_display_name(path);
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(failure), _("Error stating file '%s': %s"), display,
                g_strerror(failure));
    g_free(display);
    g_object_unref(info);
    return nullptr;
  }
  set_info_from_statx(info, st, matcher);
  if (is_symlink) {
    _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_SYMLINK, TRUE);
    if (WANTS(matcher, STANDARD_SYMLINK_TARGET)) {
      char *target = g_file_read_link(path, nullptr);
      if (target != nullptr)
        _g_file_info_set_attribute_byte_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_SYMLINK_TARGET, target);
      g_free(target);
    }
  }
  if (basename[0] == '.') _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_HIDDEN, TRUE);

  gboolean want_display = WANTS(matcher, STANDARD_DISPLAY_NAME);
  if (want_display || WANTS(matcher, STANDARD_EDIT_NAME)) {
    char *display = g_filename_display_basename(path);
    if (want_display) {
      // The suffix goes to the display name alone; the edit name below gets the same text without
      // it.
      if (strstr(display, "\357\277\275") != nullptr) {
        char *marked = g_strconcat(display, _(" (invalid encoding)"), nullptr);
        _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_DISPLAY_NAME, marked);
        g_free(marked);
      } else {
        _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_DISPLAY_NAME, display);
      }
    }
    _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_EDIT_NAME, display);
    g_free(display);
  }
  if (WANTS(matcher, STANDARD_COPY_NAME)) {
    // Null when the name cannot be converted to UTF-8; the copy name is then left unset.
    char *copy_name = g_filename_to_utf8(basename, -1, nullptr, nullptr, nullptr);
    if (copy_name != nullptr)
      _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_COPY_NAME, copy_name);
    g_free(copy_name);
  }

  set_content_type(info, matcher, basename, path, st.stx_mode);

  if (WANTS(matcher, OWNER_USER)) set_owner(info, G_FILE_ATTRIBUTE_ID_OWNER_USER, st.stx_uid, FALSE, FALSE);
  if (WANTS(matcher, OWNER_USER_REAL)) set_owner(info, G_FILE_ATTRIBUTE_ID_OWNER_USER_REAL, st.stx_uid, FALSE, TRUE);
  if (WANTS(matcher, OWNER_GROUP)) set_owner(info, G_FILE_ATTRIBUTE_ID_OWNER_GROUP, st.stx_gid, TRUE, FALSE);

  guint64 device = device_of(st.stx_dev_major, st.stx_dev_minor);
  // An entry on another device than its directory is a mount point: 2065 inside 2049, for example.
  // A parent device of 0 means unknown and must not be compared, or every entry would differ from
  // it.
  if (parent_info != nullptr && parent_info->device != 0 && WANTS(matcher, UNIX_IS_MOUNTPOINT) &&
      device != parent_info->device)
    _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_UNIX_IS_MOUNTPOINT, TRUE);

  const struct {
    guint32 id;
    int mode;
  } access_tests[] = {{G_FILE_ATTRIBUTE_ID_ACCESS_CAN_READ, R_OK},
                      {G_FILE_ATTRIBUTE_ID_ACCESS_CAN_WRITE, W_OK},
                      {G_FILE_ATTRIBUTE_ID_ACCESS_CAN_EXECUTE, X_OK}};
  // With flags 0, faccessat follows links and checks against the real user and group ids, unlike
  // may_unlink, which uses the effective user id.
  for (const auto &test : access_tests) {
    if (_g_file_attribute_matcher_matches_id(matcher, test.id))
      _g_file_info_set_attribute_boolean_by_id(info, test.id, faccessat(at, stat_name, test.mode, 0) == 0);
  }
  // Without a parent record these rights are left unset, which is not the same as FALSE.
  if (parent_info != nullptr) {
    gboolean may = may_unlink(parent_info, st.stx_uid);
    if (WANTS(matcher, ACCESS_CAN_RENAME))
      _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_ACCESS_CAN_RENAME, may);
    if (WANTS(matcher, ACCESS_CAN_DELETE))
      _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_ACCESS_CAN_DELETE, may);
    if (WANTS(matcher, ACCESS_CAN_TRASH))
      _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_ACCESS_CAN_TRASH,
                                               may && parent_info->has_trash_dir);
  }

  // The thumbnailing-failed flag comes from the same search, so it too is set only when the
  // thumbnail path is wanted.
  if (WANTS(matcher, THUMBNAIL_PATH)) set_thumbnail(info, path);

  GVfs *vfs = g_vfs_get_default();
  GVfsClass *vfs_class = G_VFS_GET_CLASS(vfs);
  // The hook gets the addresses of the extra data fields, hence the need for a parent record. What
  // it stores there stays for the next entry queried with the same record, until the record is
  // freed.
  if (vfs_class->add_local_file_info != nullptr && parent_info != nullptr)
    vfs_class->add_local_file_info(vfs, path, device, matcher, info, nullptr, &parent_info->extra_data,
                                   &parent_info->free_extra_data);

  // From here on the caller can add attributes that the matcher did not name.
  g_file_info_unset_attribute_mask(info);
  return info;
}

GFileInfo *_g_local_file_info_get_from_fd(int fd, const char *attributes, GError **error) {
  struct statx st;
  // The empty name with AT_EMPTY_PATH describes the descriptor itself. No name or path is known
  // here, so only the values of the stat record are given. Nothing has been allocated yet if this
  // fails.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    _g_set_error_from_errno(error, errno, _("Error stating file descriptor: %s"));
    return nullptr;
  }
  GFileAttributeMatcher *matcher = g_file_attribute_matcher_new(attributes);
  GFileInfo *info = g_file_info_new();
  g_file_info_set_attribute_mask(info, matcher);
  set_info_from_statx(info, st, matcher);
  g_file_info_unset_attribute_mask(info);
  g_file_attribute_matcher_unref(matcher);
  return info;
}

// ---- Setting attributes ----

static gboolean set_unix_mode(const char *filename, const GFileAttributeValue *value, GError **error) {
  // Checked before the union is read, since u.uint32 holds the value only for this type.
  if (value->type != G_FILE_ATTRIBUTE_TYPE_UINT32) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid attribute type (uint32 expected)"));
    return FALSE;
  }
  // Only the permission, set-id and sticky bits go to chmod. A full mode from an earlier query can
  // thus be passed back: 0100644 is applied as 0644.
  if (chmod(filename, value->u.uint32 & 07777) != 0) {
    _g_set_error_from_errno(error, errno, _("Error setting permissions: %s"));
    return FALSE;
  }
  return TRUE;
}

gboolean _g_local_file_info_set_attribute(const char *filename, const char *attribute, GFileAttributeType type,
                                          gpointer value_p, GFileQueryInfoFlags flags, GCancellable *cancellable,
                                          GError **error) {
  GFileAttributeValue value = {};
  _g_file_attribute_value_set_from_pointer(&value, type, value_p, FALSE);
  if (strcmp(attribute, G_FILE_ATTRIBUTE_UNIX_MODE) == 0) return set_unix_mode(filename, &value, error);

  GVfs *vfs = g_vfs_get_default();
  GVfsClass *vfs_class = G_VFS_GET_CLASS(vfs);
  if (vfs_class->set_local_file_attributes != nullptr) {
    // The hook works on a whole info, so the single attribute is wrapped in a temporary one.
    GFileInfo *info = g_file_info_new();
    g_file_info_set_attribute(info, attribute, type, value_p);
    if (!vfs_class->set_local_file_attributes(vfs, filename, info, flags, cancellable, error)) {
      g_object_unref(info);
      return FALSE;
    }
    // Success from the hook only means that nothing failed. The status tells whether it dealt with
    // this attribute; if not, the call ends as not supported.
    gboolean applied = g_file_info_get_attribute_status(info, attribute) == G_FILE_ATTRIBUTE_STATUS_SET;
    g_object_unref(info);
    if (applied) return TRUE;
  }
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Setting attribute %s not supported"), attribute);
  return FALSE;
}

gboolean _g_local_file_info_set_attributes(const char *filename, GFileInfo *info, GFileQueryInfoFlags flags,
                                           GCancellable *cancellable, GError **error) {
  gboolean ok = TRUE;
  GFileAttributeValue *mode = _g_file_info_get_attribute_value(info, G_FILE_ATTRIBUTE_UNIX_MODE);
  if (mode != nullptr) {
    // The outcome is written into the caller's own info, so the caller can tell attribute by
    // attribute what was applied.
    if (set_unix_mode(filename, mode, error)) {
      mode->status = G_FILE_ATTRIBUTE_STATUS_SET;
    } else {
      mode->status = G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING;
      ok = FALSE;
      error = nullptr;  // only the first error reaches the caller
    }
  }
  GVfs *vfs = g_vfs_get_default();
  GVfsClass *vfs_class = G_VFS_GET_CLASS(vfs);
  // The call stands before "&& ok" so that the hook runs even after the mode has failed; the other
  // order would skip it.
  if (vfs_class->set_local_file_attributes != nullptr)
    ok = vfs_class->set_local_file_attributes(vfs, filename, info, flags, cancellable, error) && ok;
  return ok;
}
