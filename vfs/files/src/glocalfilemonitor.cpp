// The abstract local file monitor: keeps the file name, and picks the implementation of the extension point
// once per process.
#include "glocalmonitor.h"

// Base class for monitors of one file, plus the factory that creates them. Construction passes the
// name through the construct-only property, which stores a copy that finalize frees. The factory
// asks the chooser for a concrete type on its first call, remembers the answer, and builds a new
// object of that type on each successful call.
typedef GLocalFileMonitor StreamioLocalFileMonitor;
typedef GLocalFileMonitorClass StreamioLocalFileMonitorClass;

G_DEFINE_ABSTRACT_TYPE(StreamioLocalFileMonitor, _g_local_file_monitor, G_TYPE_FILE_MONITOR)

enum { PROP_0, PROP_FILENAME };

static void g_local_file_monitor_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GLocalFileMonitor *monitor = G_LOCAL_FILE_MONITOR(object);
  switch (prop_id) {
    case PROP_FILENAME:
      g_free(monitor->filename);
      monitor->filename = g_value_dup_string(value);
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_local_file_monitor_constructed(GObject *object) {
  // Construct properties are set by now; a missing name is only logged, and construction goes on.
  g_warn_if_fail(G_LOCAL_FILE_MONITOR(object)->filename != NULL);
  G_OBJECT_CLASS(_g_local_file_monitor_parent_class)->constructed(object);
}

static void g_local_file_monitor_finalize(GObject *object) {
  g_free(G_LOCAL_FILE_MONITOR(object)->filename);
  G_OBJECT_CLASS(_g_local_file_monitor_parent_class)->finalize(object);
}

static void _g_local_file_monitor_class_init(GLocalFileMonitorClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = g_local_file_monitor_set_property;
  object_class->constructed = g_local_file_monitor_constructed;
  object_class->finalize = g_local_file_monitor_finalize;
  g_object_class_install_property(
      object_class, PROP_FILENAME,
      g_param_spec_string(
          "filename", "File name", "File name to monitor", nullptr,
          static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void _g_local_file_monitor_init(GLocalFileMonitor *) {}

GFileMonitor *_g_local_file_monitor_new(const char *filename, GFileMonitorFlags, GError **error) {
  // Zero means not decided yet; concurrent first callers wait in g_once_init_enter for the one
  // that searches.
  static gsize chosen = 0;
  if (g_once_init_enter(&chosen)) {
    GType type = _g_local_monitor_choose_type(G_LOCAL_FILE_MONITOR_EXTENSION_POINT_NAME,
                                              G_STRUCT_OFFSET(GLocalFileMonitorClass, is_supported));
    // g_once_init_leave needs a nonzero value, so a failed search (G_TYPE_INVALID is 0) is stored
    // as 1, which no registered type uses. The failure is remembered too: later calls report the
    // error without searching again.
    g_once_init_leave(&chosen, type != G_TYPE_INVALID ? type : 1);
  }
  if (chosen == 1) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Unable to find default local file monitor type"));
    return nullptr;
  }
  return G_FILE_MONITOR(g_object_new(static_cast<GType>(chosen), "filename", filename, nullptr));
}
