// What the local file classes share: the file itself, its information, its streams and its enumerator.
#pragma once

#include <sys/stat.h>

#include "gfile_internal.h"
#include "giomodule_internal.h"

GType _g_local_file_get_type(void);
// The canonical name of a local file (owned by the file).
const char *_g_local_file_get_filename(GFile *file);
gboolean _g_is_local_file(GFile *file);
// TRUE when files on device go to the home trash (it lives on the same file system).
gboolean _g_local_file_has_trash_dir(const char *dirname, guint64 device);

// ---- Information ----

// What one query or one enumerated directory knows of the directory that holds the files.
struct GLocalParentFileInfo {
  gboolean writable;
  gboolean is_sticky;
  gboolean has_trash_dir;
  guint32 owner;
  guint64 device;  // 0 when unknown
  gpointer extra_data;
  GDestroyNotify free_extra_data;
};

void _g_local_file_info_get_parent_info(const char *dir, GFileAttributeMatcher *matcher,
                                        GLocalParentFileInfo *parent_info);
void _g_local_file_info_free_parent_info(GLocalParentFileInfo *parent_info);
// The information of basename (the entry's name) at path. dirfd, when not -1, is an open descriptor of the
// directory that holds basename, so the stat can be made relative to it. Null with an error when the file
// cannot be stat'ed.
GFileInfo *_g_local_file_info_get(const char *basename, const char *path, GFileAttributeMatcher *matcher,
                                  GFileQueryInfoFlags flags, GLocalParentFileInfo *parent_info, int dirfd,
                                  GError **error);
GFileInfo *_g_local_file_info_get_from_fd(int fd, const char *attributes, GError **error);
// "seconds:microseconds" of the modification time.
char *_g_local_file_info_create_etag(gint64 mtime_sec, guint32 mtime_usec);
char *_g_local_file_info_create_etag_from_stat(const struct stat *statbuf);
gboolean _g_local_file_info_set_attribute(const char *filename, const char *attribute, GFileAttributeType type,
                                          gpointer value_p, GFileQueryInfoFlags flags, GCancellable *cancellable,
                                          GError **error);
gboolean _g_local_file_info_set_attributes(const char *filename, GFileInfo *info, GFileQueryInfoFlags flags,
                                           GCancellable *cancellable, GError **error);

// ---- Streams ----

GFileInputStream *_g_local_file_input_stream_new(int fd);
void _g_local_file_input_stream_set_do_close(GInputStream *stream, gboolean do_close);
GFileOutputStream *_g_local_file_output_stream_append(const char *filename, GFileCreateFlags flags,
                                                      GCancellable *cancellable, GError **error);
GFileOutputStream *_g_local_file_output_stream_create(const char *filename, gboolean readable, GFileCreateFlags flags,
                                                      GCancellable *cancellable, GError **error);
GFileOutputStream *_g_local_file_output_stream_open(const char *filename, gboolean readable, GCancellable *cancellable,
                                                    GError **error);
GFileOutputStream *_g_local_file_output_stream_replace(const char *filename, gboolean readable, const char *etag,
                                                       gboolean make_backup, GFileCreateFlags flags,
                                                       GCancellable *cancellable, GError **error);
gboolean _g_local_file_output_stream_really_close(GOutputStream *stream, GCancellable *cancellable, GError **error);
void _g_local_file_output_stream_set_do_close(GOutputStream *stream, gboolean do_close);
GFileIOStream *_g_local_file_io_stream_new(GFileOutputStream *output_stream);

// ---- Enumerator and monitors ----

GFileEnumerator *_g_local_file_enumerator_new(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                              GCancellable *cancellable, GError **error);
GFileMonitor *_g_local_directory_monitor_new(const char *dirname, GFileMonitorFlags flags, GError **error);
GFileMonitor *_g_local_file_monitor_new(const char *filename, GFileMonitorFlags flags, GError **error);

// Sets error from errno with message (a format taking the system's text for errno).
void _g_set_error_from_errno(GError **error, int saved_errno, const char *message);
// The whence of lseek for GLib's GSeekType.
int _g_seek_type_to_whence(GSeekType type);
