// The abstract local monitors that the extension points choose implementations for, and the inotify watch
// that the Linux implementations share.
#pragma once

#include "glocalfile.h"

struct GLocalDirectoryMonitor {
  GFileMonitor parent_instance;
  char *dirname;
  GFileMonitorFlags flags;
  gboolean was_mounted;
};

struct GLocalDirectoryMonitorClass {
  GFileMonitorClass parent_class;
  gboolean mount_notify;
  gboolean (*is_supported)(void);
};

struct GLocalFileMonitor {
  GFileMonitor parent_instance;
  char *filename;
};

struct GLocalFileMonitorClass {
  GFileMonitorClass parent_class;
  gboolean (*is_supported)(void);
};

#define G_TYPE_LOCAL_DIRECTORY_MONITOR (_g_local_directory_monitor_get_type())
#define G_LOCAL_DIRECTORY_MONITOR(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_LOCAL_DIRECTORY_MONITOR, GLocalDirectoryMonitor))
#define G_LOCAL_DIRECTORY_MONITOR_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_LOCAL_DIRECTORY_MONITOR, GLocalDirectoryMonitorClass))
#define G_TYPE_LOCAL_FILE_MONITOR (_g_local_file_monitor_get_type())
#define G_LOCAL_FILE_MONITOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_LOCAL_FILE_MONITOR, GLocalFileMonitor))
#define G_LOCAL_FILE_MONITOR_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_LOCAL_FILE_MONITOR, GLocalFileMonitorClass))

GType _g_inotify_directory_monitor_get_type(void);
GType _g_inotify_file_monitor_get_type(void);

// An inotify descriptor watching one directory, read by a source in the creating thread's default context.
// With a name, only that entry's events are reported; without one, every entry's and the directory's own.
struct GInotifyWatch;
GInotifyWatch *_g_inotify_watch_new(GFileMonitor *monitor, const char *dirname, const char *only_name);
void _g_inotify_watch_free(GInotifyWatch *watch);

// The first implementation of the point whose class says it works here (its is_supported slot at the given
// offset of the class record), or G_TYPE_INVALID.
GType _g_local_monitor_choose_type(const char *point_name, gsize offset_of_is_supported);
