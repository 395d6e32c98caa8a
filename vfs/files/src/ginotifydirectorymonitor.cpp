// The Linux directory monitor: an inotify watch on the directory.
#include "glocalmonitor.h"

struct GInotifyDirectoryMonitor {
  GLocalDirectoryMonitor parent_instance;
  GInotifyWatch *watch;
};

struct GInotifyDirectoryMonitorClass {
  GLocalDirectoryMonitorClass parent_class;
};

typedef GInotifyDirectoryMonitor StreamioInotifyDirectoryMonitor;
typedef GInotifyDirectoryMonitorClass StreamioInotifyDirectoryMonitorClass;

G_DEFINE_TYPE_WITH_CODE(StreamioInotifyDirectoryMonitor, _g_inotify_directory_monitor, G_TYPE_LOCAL_DIRECTORY_MONITOR, {
  _g_io_modules_ensure_extension_points_registered();
  g_io_extension_point_implement(G_LOCAL_DIRECTORY_MONITOR_EXTENSION_POINT_NAME, g_define_type_id, "inotify", 20);
})

#define G_INOTIFY_DIRECTORY_MONITOR(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_inotify_directory_monitor_get_type(), GInotifyDirectoryMonitor))

static void g_inotify_directory_monitor_constructed(GObject *object) {
  G_OBJECT_CLASS(_g_inotify_directory_monitor_parent_class)->constructed(object);
  GInotifyDirectoryMonitor *monitor = G_INOTIFY_DIRECTORY_MONITOR(object);
  monitor->watch = _g_inotify_watch_new(G_FILE_MONITOR(object), G_LOCAL_DIRECTORY_MONITOR(object)->dirname, nullptr);
}

static gboolean g_inotify_directory_monitor_cancel(GFileMonitor *base) {
  GInotifyDirectoryMonitor *monitor = G_INOTIFY_DIRECTORY_MONITOR(base);
  _g_inotify_watch_free(monitor->watch);
  monitor->watch = nullptr;
  return TRUE;
}

static void g_inotify_directory_monitor_finalize(GObject *object) {
  _g_inotify_watch_free(G_INOTIFY_DIRECTORY_MONITOR(object)->watch);
  G_OBJECT_CLASS(_g_inotify_directory_monitor_parent_class)->finalize(object);
}

static gboolean g_inotify_directory_monitor_is_supported(void) { return TRUE; }

static void _g_inotify_directory_monitor_class_init(GInotifyDirectoryMonitorClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = g_inotify_directory_monitor_constructed;
  object_class->finalize = g_inotify_directory_monitor_finalize;
  G_FILE_MONITOR_CLASS(klass)->cancel = g_inotify_directory_monitor_cancel;
  G_LOCAL_DIRECTORY_MONITOR_CLASS(klass)->is_supported = g_inotify_directory_monitor_is_supported;
}

static void _g_inotify_directory_monitor_init(GInotifyDirectoryMonitor *) {}
