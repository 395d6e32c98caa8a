// The abstract local directory monitor: keeps the directory and the flags, and picks the implementation of
// the extension point once per process.
#include "glocalmonitor.h"

// Construction stores the directory name and flags through construct-only properties, and the
// constructed handler then settles the mount state from them. The factory function asks
// _g_local_monitor_choose_type for the first supported extension, remembers the answer in a static
// variable, and creates an object of that concrete type. The search is parameterised by extension
// point name and class offset, so it is not tied to this class.
typedef GLocalDirectoryMonitor StreamioLocalDirectoryMonitor;
typedef GLocalDirectoryMonitorClass StreamioLocalDirectoryMonitorClass;

G_DEFINE_ABSTRACT_TYPE(StreamioLocalDirectoryMonitor, _g_local_directory_monitor, G_TYPE_FILE_MONITOR)

enum { PROP_0, PROP_DIRNAME, PROP_FLAGS };

static void g_local_directory_monitor_set_property(GObject *object, guint prop_id, const GValue *value,
                                                   GParamSpec *pspec) {
  GLocalDirectoryMonitor *monitor = G_LOCAL_DIRECTORY_MONITOR(object);
  switch (prop_id) {
    case PROP_DIRNAME:
      g_free(monitor->dirname);
      monitor->dirname = g_value_dup_string(value);
      break;
    case PROP_FLAGS: monitor->flags = static_cast<GFileMonitorFlags>(g_value_get_flags(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// Runs after the construct-only properties are set, so flags is already valid here; in the
// instance init it would still be zero. The class looked up is that of the concrete object, so
// mount_notify is the value the subclass chose.
static void g_local_directory_monitor_constructed(GObject *object) {
  GLocalDirectoryMonitor *monitor = G_LOCAL_DIRECTORY_MONITOR(object);
  auto *klass = reinterpret_cast<GLocalDirectoryMonitorClass *>(G_OBJECT_GET_CLASS(object));
  // No mount tracking here: a watched mount point counts as mounted and no unmount is reported.
  if ((monitor->flags & G_FILE_MONITOR_WATCH_MOUNTS) && !klass->mount_notify) monitor->was_mounted = TRUE;
  G_OBJECT_CLASS(_g_local_directory_monitor_parent_class)->constructed(object);
}

static void g_local_directory_monitor_finalize(GObject *object) {
  g_free(G_LOCAL_DIRECTORY_MONITOR(object)->dirname);
  G_OBJECT_CLASS(_g_local_directory_monitor_parent_class)->finalize(object);
}

static void _g_local_directory_monitor_class_init(GLocalDirectoryMonitorClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = g_local_directory_monitor_set_property;
  object_class->constructed = g_local_directory_monitor_constructed;
  object_class->finalize = g_local_directory_monitor_finalize;
  // Both properties are write-only and no get_property handler is installed; code that needs the
  // values reads the instance fields.
  g_object_class_install_property(
      object_class, PROP_DIRNAME,
      g_param_spec_string(
          "dirname", "Directory name", "Directory to monitor", nullptr,
          static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      object_class, PROP_FLAGS,
      g_param_spec_flags("flags", "Monitor flags", "Monitor flags", G_TYPE_FILE_MONITOR_FLAGS, 0,
                         static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void _g_local_directory_monitor_init(GLocalDirectoryMonitor *) {}

// Extensions come in order of falling priority, so the first one whose is_supported returns true
// wins. The offset must point to a gboolean (*)(void) slot in the class structure of the
// extensions registered at that point. A null slot counts as unsupported.
GType _g_local_monitor_choose_type(const char *point_name, gsize offset_of_is_supported) {
  // Modules may register extensions as they load, so this has to come before the lookup.
  _g_io_modules_ensure_loaded();
  GIOExtensionPoint *point = g_io_extension_point_lookup(point_name);
  for (GList *l = g_io_extension_point_get_extensions(point); l != nullptr; l = l->next) {
    auto *extension = static_cast<GIOExtension *>(l->data);
    // The slot can only be read from an initialised class, so the reference is held until
    // is_supported has returned.
    GTypeClass *klass = g_io_extension_ref_class(extension);
    typedef gboolean (*IsSupported)(void);
    IsSupported is_supported = G_STRUCT_MEMBER(IsSupported, klass, offset_of_is_supported);
    gboolean supported = is_supported != nullptr && is_supported();
    g_type_class_unref(klass);
    if (supported) return g_io_extension_get_type(extension);
  }
  return G_TYPE_INVALID;
}

GFileMonitor *_g_local_directory_monitor_new(const char *dirname, GFileMonitorFlags flags, GError **error) {
  // Zero means not searched yet, which is what g_once_init_enter tests. A failed search is
  // remembered as well, so later calls report the error without searching again.
  static gsize chosen = 0;
  if (g_once_init_enter(&chosen)) {
    GType type = _g_local_monitor_choose_type(G_LOCAL_DIRECTORY_MONITOR_EXTENSION_POINT_NAME,
                                              G_STRUCT_OFFSET(GLocalDirectoryMonitorClass, is_supported));
    // Type ids are never 1, so 1 marks "none".
    g_once_init_leave(&chosen, type != G_TYPE_INVALID ? type : 1);
  }
  if (chosen == 1) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Unable to find default local directory monitor type"));
    return nullptr;
  }
  return G_FILE_MONITOR(g_object_new(static_cast<GType>(chosen), "dirname", dirname, "flags", flags, nullptr));
}
