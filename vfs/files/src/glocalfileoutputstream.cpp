// The output stream of a local file: appending, creating, opening, and replacing safely through a temporary
// file in the same directory that is renamed over the target at close, with an optional backup and an
// entity-tag guard.
#include "glocalfile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <glib/gstdio.h>

// Turns the different ways to open a file for writing into one stream object, and finishes the
// file when that stream closes. Each opener returns a stream over a ready descriptor; create and
// replace also record the names that the end of the stream needs. Writes go straight to the
// descriptor. A close then takes the entity tag, releases the descriptor and performs the pending
// renames, while a discard removes what the stream had made. Streams with do_close cleared leave
// that finishing work to the read-write pair.
struct GLocalFileOutputStream {
  GFileOutputStream parent_instance;
  int fd;
  // TRUE from init; cleared by the read-write pair and by a discard, after which the ordinary
  // close does nothing.
  gboolean do_close;
  char *tmp_filename;  // null when writing the target directly
  char *target_filename;  // set by create and replace
  gboolean created;  // the target did not exist: this stream made it
  char *backup_filename;  // null without a backup
  char *etag;  // of the written file, from the close
};

struct GLocalFileOutputStreamClass {
  GFileOutputStreamClass parent_class;
};

typedef GLocalFileOutputStream StreamioLocalFileOutputStream;
typedef GLocalFileOutputStreamClass StreamioLocalFileOutputStreamClass;

G_DEFINE_TYPE(StreamioLocalFileOutputStream, _g_local_file_output_stream, G_TYPE_FILE_OUTPUT_STREAM)

#define G_LOCAL_FILE_OUTPUT_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_local_file_output_stream_get_type(), GLocalFileOutputStream))
#define G_IS_LOCAL_FILE_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), _g_local_file_output_stream_get_type()))

int _g_local_file_output_stream_get_fd(GOutputStream *stream) {
  return G_IS_LOCAL_FILE_OUTPUT_STREAM(stream) ? G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd : -1;
}

void _g_local_file_output_stream_set_do_close(GOutputStream *stream, gboolean do_close) {
  G_LOCAL_FILE_OUTPUT_STREAM(stream)->do_close = do_close;
}

static GFileOutputStream *stream_new(int fd) {
  auto *stream = G_LOCAL_FILE_OUTPUT_STREAM(g_object_new(_g_local_file_output_stream_get_type(), nullptr));
  stream->fd = fd;
  return G_FILE_OUTPUT_STREAM(stream);
}

// ---- Writing and positioning ----

static gssize g_local_file_output_stream_write(GOutputStream *stream, const void *buffer, gsize count,
                                               GCancellable *cancellable, GError **error) {
  int fd = G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd;
  for (;;) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    ssize_t n = write(fd, buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) {
      _g_set_error_from_errno(error, errno, _("Error writing to file: %s"));
      return -1;
    }
  }
}

static goffset g_local_file_output_stream_tell(GFileOutputStream *stream) {
  off_t position = lseek(G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd, 0, SEEK_CUR);
  return position < 0 ? 0 : position;
}

static gboolean g_local_file_output_stream_can_seek(GFileOutputStream *stream) {
  return !(lseek(G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd, 0, SEEK_CUR) < 0 && errno == ESPIPE);
}

static gboolean g_local_file_output_stream_seek(GFileOutputStream *stream, goffset offset, GSeekType type,
                                                GCancellable *, GError **error) {
  if (lseek(G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd, offset, _g_seek_type_to_whence(type)) < 0) {
    _g_set_error_from_errno(error, errno, _("Error seeking in file: %s"));
    return FALSE;
  }
  return TRUE;
}

static gboolean g_local_file_output_stream_truncate(GFileOutputStream *stream, goffset size, GCancellable *cancellable,
                                                    GError **error) {
  for (;;) {
    if (ftruncate(G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd, size) == 0) return TRUE;
    if (errno != EINTR) {
      _g_set_error_from_errno(error, errno, _("Error truncating file: %s"));
      return FALSE;
    }
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  }
}

static GFileInfo *g_local_file_output_stream_query_info(GFileOutputStream *stream, const char *attributes,
                                                        GCancellable *cancellable, GError **error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  return _g_local_file_info_get_from_fd(G_LOCAL_FILE_OUTPUT_STREAM(stream)->fd, attributes, error);
}

static char *g_local_file_output_stream_get_etag(GFileOutputStream *stream) {
  // Null until a close has taken the tag; the caller frees the copy.
  return g_strdup(G_LOCAL_FILE_OUTPUT_STREAM(stream)->etag);
}

// ---- Closing ----

gboolean _g_local_file_output_stream_really_close(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  auto *local = G_LOCAL_FILE_OUTPUT_STREAM(stream);
  struct stat statbuf;
  // The tag needs the open descriptor, so it is read before the close; if fstat fails, the old
  // value stays.
  if (fstat(local->fd, &statbuf) == 0) {
    g_free(local->etag);
    local->etag = _g_local_file_info_create_etag_from_stat(&statbuf);
  }
  int fd = local->fd;
  // Forgotten before the result is known, because on Linux a failed close has released the number
  // as well and a retry could hit another file.
  local->fd = -1;
  if (close(fd) != 0) {
    _g_set_error_from_errno(error, errno, _("Error closing file: %s"));
    return FALSE;
  }
  // Without a temporary file the data is already in the target, so a cancel here changes only the
  // result.
  if (local->tmp_filename == nullptr) return !g_cancellable_set_error_if_cancelled(cancellable, error);
  if (local->backup_filename != nullptr) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
    // The old file moves away before the new one takes its name: notes.txt becomes notes.txt~,
    // then the temporary file becomes notes.txt. In the opposite order the backup would hold the
    // new contents. Between the two renames the target name does not exist.
    if (rename(local->target_filename, local->backup_filename) != 0) {
      int failure = errno;
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_CANT_CREATE_BACKUP, _("Error creating backup copy: %s"),
                  g_strerror(failure));
      return FALSE;
    }
  }
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  // Both names lie in one directory, so the rename does not have to cross file systems; without a
  // backup, a reader finds either the old file or the new one under the name.
  if (rename(local->tmp_filename, local->target_filename) != 0) {
    _g_set_error_from_errno(error, errno, _("Error renaming temporary file: %s"));
    return FALSE;
  }
  // The replacement is done by now, so FALSE from this check does not mean that the target is
  // unchanged.
  return !g_cancellable_set_error_if_cancelled(cancellable, error);
}

gboolean _g_local_file_output_stream_discard(GOutputStream *stream) {
  if (!G_IS_LOCAL_FILE_OUTPUT_STREAM(stream)) return FALSE;
  auto *local = G_LOCAL_FILE_OUTPUT_STREAM(stream);
  // The halves of a read-write stream are closed by it.
  if (!local->do_close) return FALSE;
  close(local->fd);
  local->fd = -1;
  // A target that existed before and was opened in place has neither mark and keeps its name.
  if (local->tmp_filename != nullptr) unlink(local->tmp_filename);
  else if (local->created) unlink(local->target_filename);
  // Keeps the later close, which GIO runs at the latest in dispose, from renaming a file that is
  // gone.
  local->do_close = FALSE;
  return TRUE;
}

static gboolean g_local_file_output_stream_close(GOutputStream *stream, GCancellable *cancellable, GError **error) {
  if (!G_LOCAL_FILE_OUTPUT_STREAM(stream)->do_close) return TRUE;
  return _g_local_file_output_stream_really_close(stream, cancellable, error);
}

// ---- Opening ----

static int creation_mode(GFileCreateFlags flags) { return (flags & G_FILE_CREATE_PRIVATE) ? 0600 : 0666; }

// Takes the error number as a value, because the calls in here may change errno before it is used.
static void set_open_error(GError **error, int failure, const char *filename) {
  if (failure == EINVAL) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, _("Invalid filename"));
    return;
  }
  char *display = g_filename_display_name(filename);
  g_set_error(error, G_IO_ERROR, g_io_error_from_errno(failure), _("Error opening file '%s': %s"), display,
              g_strerror(failure));
  g_free(display);
}

static GFileOutputStream *open_stream(const char *filename, int open_flags, int mode, GCancellable *cancellable,
                                      GError **error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  int fd = open(filename, open_flags | O_CLOEXEC, mode);
  if (fd < 0) {
    set_open_error(error, errno, filename);
    return nullptr;
  }
  return stream_new(fd);
}

GFileOutputStream *_g_local_file_output_stream_append(const char *filename, GFileCreateFlags flags,
                                                      GCancellable *cancellable, GError **error) {
  // With O_APPEND the kernel puts each write at the current end, even after a seek.
  return open_stream(filename, O_WRONLY | O_CREAT | O_APPEND, creation_mode(flags), cancellable, error);
}

GFileOutputStream *_g_local_file_output_stream_create(const char *filename, gboolean readable, GFileCreateFlags flags,
                                                      GCancellable *cancellable, GError **error) {
  // O_EXCL makes an existing name fail, a dangling symbolic link included, so created is set only
  // for a file made here.
  GFileOutputStream *stream = open_stream(filename, (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL,
                                          creation_mode(flags), cancellable, error);
  if (stream != nullptr) {
    G_LOCAL_FILE_OUTPUT_STREAM(stream)->target_filename = g_strdup(filename);
    G_LOCAL_FILE_OUTPUT_STREAM(stream)->created = TRUE;
  }
  return stream;
}

GFileOutputStream *_g_local_file_output_stream_open(const char *filename, gboolean readable, GCancellable *cancellable,
                                                    GError **error) {
  // Nothing is created or truncated: the mode goes unused without O_CREAT, and writing starts over
  // the old bytes at offset 0.
  return open_stream(filename, readable ? O_RDWR : O_WRONLY, 0666, cancellable, error);
}

// Copies the open file from its start into a new backup with its permission bits; FALSE leaves no backup.
static gboolean write_backup(int fd, const char *backup, mode_t mode) {
  // O_EXCL fails on an existing backup, so the caller has to remove the old one first.
  // Set-user-ID, set-group-ID and sticky bits are dropped: 04755 gives 0755, less the umask.
  int backup_fd = open(backup, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
  if (backup_fd < 0) return FALSE;
  char buffer[8192];
  gboolean ok = lseek(fd, 0, SEEK_SET) == 0;
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // A write may take only part: of 5000 bytes read, 3000 written leave done at 3000, and the
    // next pass sends the other 2000. A failed write clears ok, which ends both loops.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t written = write(backup_fd, buffer + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      ok = written > 0;
      done += written;
    }
  }
  // Some file systems report a lost write only at close, so the copy counts as good only after
  // that.
  if (close(backup_fd) != 0) ok = FALSE;
  if (!ok) unlink(backup);
  return ok;
}

// The existing target opened without blocking (a FIFO or device never holds the caller), then checked: it
// must be a regular file. -1 with the error otherwise.
static int open_existing_target(const char *filename, int access_mode, int mode, struct stat *statbuf, GError **error) {
  // stat follows links. Its failure is no error yet: for a dangling link, or a name removed since
  // the first attempt, O_CREAT below makes the file.
  if (stat(filename, statbuf) == 0) {
    if (S_ISDIR(statbuf->st_mode)) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, _("Target file is a directory"));
      return -1;
    }
    if (!S_ISREG(statbuf->st_mode)) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_REGULAR_FILE, _("Target file is not a regular file"));
      return -1;
    }
  }
  int fd = open(filename, access_mode | O_CREAT | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    set_open_error(error, errno, filename);
    return -1;
  }
  // Refills statbuf from the file actually opened; the caller relies on it for the entity tag,
  // link count, owner and mode.
  if (fstat(fd, statbuf) != 0) {
    int failure = errno;
    close(fd);
    char *display = g_filename_display_name(filename);
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(failure), _("Error stating file '%s': %s"), display,
                g_strerror(failure));
    g_free(display);
    return -1;
  }
  // Checked again on the descriptor: the name may have changed since the stat.
  if (S_ISDIR(statbuf->st_mode) || !S_ISREG(statbuf->st_mode)) {
    close(fd);
    if (S_ISDIR(statbuf->st_mode))
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, _("Target file is a directory"));
    else g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_REGULAR_FILE, _("Target file is not a regular file"));
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A temporary file beside the target, with the target's permission bits, owner and group (where the process
// may set them); -1 when none can be made.
static int create_temporary(const char *filename, int access_mode, const struct stat *target, char **tmp_name) {
  char *dir = g_path_get_dirname(filename);
  char *tmpl = g_build_filename(dir, ".goutputstream-XXXXXX", nullptr);
  g_free(dir);
  // The random name is written into tmpl in place. Mode 0600 keeps other users out until the owner
  // and mode are set.
  int fd = g_mkstemp_full(tmpl, access_mode | O_CLOEXEC, 0600);
  if (fd < 0) {
    g_free(tmpl);
    return -1;
  }
  if (fchown(fd, target->st_uid, target->st_gid) != 0) {
    // Only root or the owner in the same group may; the file keeps ours.
  }
  // Comes after fchown, which can clear the set-user-ID and set-group-ID bits. The mask cuts off
  // the file type: 0100644 becomes 0644.
  fchmod(fd, target->st_mode & 07777);
  *tmp_name = tmpl;
  return fd;
}

// Picks one of three routes: a new file, a temporary file renamed at close, or a rewrite in place.
// An error return leaves no descriptor open.
GFileOutputStream *_g_local_file_output_stream_replace(const char *filename, gboolean readable, const char *etag,
                                                       gboolean make_backup, GFileCreateFlags flags,
                                                       GCancellable *cancellable, GError **error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return nullptr;
  int mode = creation_mode(flags);
  int access_mode = readable ? O_RDWR : O_WRONLY;
  int fd = open(filename, access_mode | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) {
    // A new file: written directly, nothing to rename or back up.
    GFileOutputStream *stream = stream_new(fd);
    G_LOCAL_FILE_OUTPUT_STREAM(stream)->target_filename = g_strdup(filename);
    G_LOCAL_FILE_OUTPUT_STREAM(stream)->created = TRUE;
    return stream;
  }
  if (errno != EEXIST) {
    set_open_error(error, errno, filename);
    return nullptr;
  }

  struct stat statbuf;
  // A backup is copied by reading this descriptor, so it needs O_RDWR even when the caller only
  // writes.
  fd = open_existing_target(filename, make_backup || readable ? O_RDWR : O_WRONLY, mode, &statbuf, error);
  if (fd < 0) return nullptr;
  // The guard compares before the old contents are touched; a null etag skips it.
  if (etag != nullptr) {
    char *current = _g_local_file_info_create_etag_from_stat(&statbuf);
    gboolean same = strcmp(etag, current) == 0;
    g_free(current);
    if (!same) {
      close(fd);
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WRONG_ETAG, _("The file was externally modified"));
      return nullptr;
    }
  }
  struct stat link_stat;
  gboolean is_symlink = lstat(filename, &link_stat) == 0 && S_ISLNK(link_stat.st_mode);

  char *tmp_filename = nullptr;
  // A rename gives the name a new inode: it would detach the other hard links and put a plain file
  // where a symbolic link was. So a link count of 2 or a symbolic link goes to the rewrite in
  // place, unless the caller asked to replace the destination.
  if ((flags & G_FILE_CREATE_REPLACE_DESTINATION) || (statbuf.st_nlink <= 1 && !is_symlink)) {
    int tmp_fd = create_temporary(filename, access_mode, &statbuf, &tmp_filename);
    if (tmp_fd >= 0) {
      close(fd);
      fd = tmp_fd;
    }
  }

  if (tmp_filename == nullptr) {
    // In place: the existing file is backed up and rewritten.
    if (make_backup) {
      char *backup = g_strconcat(filename, "~", nullptr);
      // A missing old backup (ENOENT) is fine; another failure to remove it stops the replacement
      // before the target changes.
      gboolean ok = !(unlink(backup) != 0 && errno != ENOENT) && write_backup(fd, backup, statbuf.st_mode);
      g_free(backup);
      if (!ok) {
        close(fd);
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANT_CREATE_BACKUP, _("Backup file creation failed"));
        return nullptr;
      }
      // Copying left the offset at the end. Without the rewind, new data in a truncated 5000-byte
      // file would begin at 5000, after a gap of zeros.
      if (lseek(fd, 0, SEEK_SET) < 0) {
        _g_set_error_from_errno(error, errno, _("Error seeking in file: %s"));
        close(fd);
        return nullptr;
      }
    }
    if (flags & G_FILE_CREATE_REPLACE_DESTINATION) {
      close(fd);
      // Unlinking takes away just this name; other hard links keep the old contents.
      if (unlink(filename) != 0) {
        _g_set_error_from_errno(error, errno, _("Error removing old file: %s"));
        return nullptr;
      }
      fd = open(filename, access_mode | O_CREAT | O_CLOEXEC, mode);
      if (fd < 0) {
        set_open_error(error, errno, filename);
        return nullptr;
      }
    } else if (ftruncate(fd, 0) != 0) {
      _g_set_error_from_errno(error, errno, _("Error truncating file: %s"));
      close(fd);
      return nullptr;
    }
  }

  GFileOutputStream *stream = stream_new(fd);
  auto *local = G_LOCAL_FILE_OUTPUT_STREAM(stream);
  local->tmp_filename = tmp_filename;
  local->target_filename = g_strdup(filename);
  // Used at close only together with tmp_filename; a rewrite in place has its backup already.
  if (make_backup) local->backup_filename = g_strconcat(filename, "~", nullptr);
  return stream;
}

static void g_local_file_output_stream_finalize(GObject *object) {
  auto *local = G_LOCAL_FILE_OUTPUT_STREAM(object);
  // GOutputStream closes an open stream in dispose, before finalize, so the renames have used
  // these names by now.
  g_free(local->tmp_filename);
  g_free(local->target_filename);
  g_free(local->backup_filename);
  g_free(local->etag);
  G_OBJECT_CLASS(_g_local_file_output_stream_parent_class)->finalize(object);
}

static void _g_local_file_output_stream_class_init(GLocalFileOutputStreamClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_local_file_output_stream_finalize;
  GOutputStreamClass *stream_class = G_OUTPUT_STREAM_CLASS(klass);
  stream_class->write_fn = g_local_file_output_stream_write;
  stream_class->close_fn = g_local_file_output_stream_close;
  GFileOutputStreamClass *file_class = G_FILE_OUTPUT_STREAM_CLASS(klass);
  file_class->tell = g_local_file_output_stream_tell;
  file_class->can_seek = g_local_file_output_stream_can_seek;
  file_class->seek = g_local_file_output_stream_seek;
  // A descriptor that can seek is taken as one that can be truncated, so the same test fills both
  // slots.
  file_class->can_truncate = g_local_file_output_stream_can_seek;
  file_class->truncate_fn = g_local_file_output_stream_truncate;
  file_class->query_info = g_local_file_output_stream_query_info;
  file_class->get_etag = g_local_file_output_stream_get_etag;
}

static void _g_local_file_output_stream_init(GLocalFileOutputStream *stream) {
  stream->fd = -1;
  stream->do_close = TRUE;
}
