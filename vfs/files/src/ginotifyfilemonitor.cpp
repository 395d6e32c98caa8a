// The Linux file monitor: an inotify watch on the file's directory that reports that one entry.
#include "glocalmonitor.h"

struct GInotifyFileMonitor {
  GLocalFileMonitor parent_instance;
  GInotifyWatch *watch;
};

struct GInotifyFileMonitorClass {
  GLocalFileMonitorClass parent_class;
};

typedef GInotifyFileMonitor StreamioInotifyFileMonitor;
typedef GInotifyFileMonitorClass StreamioInotifyFileMonitorClass;

G_DEFINE_TYPE_WITH_CODE(StreamioInotifyFileMonitor, _g_inotify_file_monitor, G_TYPE_LOCAL_FILE_MONITOR, {
  _g_io_modules_ensure_extension_points_registered();
  g_io_extension_point_implement(G_LOCAL_FILE_MONITOR_EXTENSION_POINT_NAME, g_define_type_id, "inotify", 20);
})

#define G_INOTIFY_FILE_MONITOR(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_inotify_file_monitor_get_type(), GInotifyFileMonitor))

static void g_inotify_file_monitor_constructed(GObject *object) {
  G_OBJECT_CLASS(_g_inotify_file_monitor_parent_class)->constructed(object);
  GInotifyFileMonitor *monitor = G_INOTIFY_FILE_MONITOR(object);
  const char *filename = G_LOCAL_FILE_MONITOR(object)->filename;
  char *dirname = g_path_get_dirname(filename);
  char *basename = g_path_get_basename(filename);
  monitor->watch = _g_inotify_watch_new(G_FILE_MONITOR(object), dirname, basename);
  g_free(dirname);
  g_free(basename);
}

static gboolean g_inotify_file_monitor_cancel(GFileMonitor *base) {
  GInotifyFileMonitor *monitor = G_INOTIFY_FILE_MONITOR(base);
  _g_inotify_watch_free(monitor->watch);
  monitor->watch = nullptr;
  return TRUE;
}

static void g_inotify_file_monitor_finalize(GObject *object) {
  _g_inotify_watch_free(G_INOTIFY_FILE_MONITOR(object)->watch);
  G_OBJECT_CLASS(_g_inotify_file_monitor_parent_class)->finalize(object);
}

static gboolean g_inotify_file_monitor_is_supported(void) { return TRUE; }

static void _g_inotify_file_monitor_class_init(GInotifyFileMonitorClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = g_inotify_file_monitor_constructed;
  object_class->finalize = g_inotify_file_monitor_finalize;
  G_FILE_MONITOR_CLASS(klass)->cancel = g_inotify_file_monitor_cancel;
  G_LOCAL_FILE_MONITOR_CLASS(klass)->is_supported = g_inotify_file_monitor_is_supported;
}

static void _g_inotify_file_monitor_init(GInotifyFileMonitor *) {}
