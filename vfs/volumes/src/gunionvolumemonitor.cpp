// The process-wide volume monitor: one native monitor (chosen from "streamio-native-volume-monitor") and every
// monitor of "streamio-volume-monitor", their lists merged and their signals forwarded.
#include "gvolume_internal.h"

#include <cstdlib>

// Presents several volume monitors as a single object shared by the process. The first
// g_volume_monitor_get creates the union and joins the native monitor and then the supported
// extension monitors; later calls return the same object for as long as someone holds it. Queries
// go to the joined monitors in list order, lists being concatenated and UUID lookups stopping at
// the first hit, while signals from the monitors are emitted again on the union. One recursive
// mutex covers the shared pointer, the list of monitors and the calls into them.
struct GUnionVolumeMonitor {
  GVolumeMonitor parent_instance;
  GList *monitors;  // joined monitors, references, the most recently joined first
};

struct GUnionVolumeMonitorClass {
  GVolumeMonitorClass parent_class;
};

typedef GUnionVolumeMonitor StreamioUnionVolumeMonitor;
typedef GUnionVolumeMonitorClass StreamioUnionVolumeMonitorClass;

G_DEFINE_TYPE(StreamioUnionVolumeMonitor, _g_union_volume_monitor, G_TYPE_VOLUME_MONITOR)

#define G_UNION_VOLUME_MONITOR(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), _g_union_volume_monitor_get_type(), GUnionVolumeMonitor))

// The union monitor, not a counted reference of its own; guarded with everything it does.
static GUnionVolumeMonitor *the_volume_monitor;
// Recursive, because monitors are created and called with it held: one that calls
// g_volume_monitor_get from there locks again on the same thread. Static storage needs no
// initialisation.
static GRecMutex the_volume_monitor_mutex;

namespace {
struct Forward {
  // Not a counted reference, which would form a cycle with the union's list; finalize disconnects
  // the handlers before the pointer goes stale.
  GVolumeMonitor *union_monitor;
  guint signal_id;
};
}  // namespace

// Emits the same signal on the union with the child's argument, so listeners see the union as the
// sender, not the child.
static void forward_signal(GVolumeMonitor *, gpointer argument, gpointer user_data) {
  auto *forward = static_cast<Forward *>(user_data);
  g_signal_emit(forward->union_monitor, forward->signal_id, 0, argument);
}

// GObject calls this when the handler is disconnected, so each Forward lives as long as its
// connection.
static void forward_free(gpointer data, GClosure *) { g_free(data); }

static void join_monitor(GUnionVolumeMonitor *union_monitor, GVolumeMonitor *child) {
  // A monitor class may hand out one shared instance; joining it twice would list its contents and
  // forward its signals twice.
  if (g_list_find(union_monitor->monitors, child) != nullptr) return;
  union_monitor->monitors = g_list_prepend(union_monitor->monitors, g_object_ref(child));
  const char *name;
  // _g_volume_monitor_signal_name ends the sequence with null. Each signal gets its own Forward,
  // as the handler learns which signal to emit only from its data.
  for (guint i = 0; (name = _g_volume_monitor_signal_name(i)) != nullptr; i++) {
    auto *forward = g_new(Forward, 1);
    forward->union_monitor = G_VOLUME_MONITOR(union_monitor);
    forward->signal_id = g_signal_lookup(name, G_TYPE_VOLUME_MONITOR);
    g_signal_connect_data(child, name, G_CALLBACK(forward_signal), forward, forward_free,
                          static_cast<GConnectFlags>(0));
  }
}

static void g_union_volume_monitor_dispose(GObject *object) {
  GUnionVolumeMonitor *monitor = G_UNION_VOLUME_MONITOR(object);
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  // Cleared so that the next g_volume_monitor_get builds a new union instead of returning one that
  // is going away. The comparison keeps an older union from clearing a newer one.
  if (the_volume_monitor == monitor) the_volume_monitor = nullptr;
  // The children are told to dispose, but the list keeps its references until finalize.
  for (GList *l = monitor->monitors; l != nullptr; l = l->next) g_object_run_dispose(G_OBJECT(l->data));
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  G_OBJECT_CLASS(_g_union_volume_monitor_parent_class)->dispose(object);
}

static void g_union_volume_monitor_finalize(GObject *object) {
  GUnionVolumeMonitor *monitor = G_UNION_VOLUME_MONITOR(object);
  while (monitor->monitors != nullptr) {
    auto *child = static_cast<GVolumeMonitor *>(monitor->monitors->data);
    // Disconnecting comes before the unref: a child that somebody else still holds would otherwise
    // go on emitting into a freed union.
    g_signal_handlers_disconnect_matched(child, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(forward_signal), nullptr);
    monitor->monitors = g_list_delete_link(monitor->monitors, monitor->monitors);
    g_object_unref(child);
  }
  G_OBJECT_CLASS(_g_union_volume_monitor_parent_class)->finalize(object);
}

// The shared signature of the three list slots, which lets concatenate fetch any of them by its
// offset in the class.
typedef GList *(*ListSlot)(GVolumeMonitor *);

// The slot is called without a null test, so each joined class has to fill in all three list
// slots, if only with a function returning null.
static GList *concatenate(GVolumeMonitor *volume_monitor, size_t slot_offset) {
  GUnionVolumeMonitor *monitor = G_UNION_VOLUME_MONITOR(volume_monitor);
  GList *result = nullptr;
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  for (GList *l = monitor->monitors; l != nullptr; l = l->next) {
    auto *child = static_cast<GVolumeMonitor *>(l->data);
    auto slot = G_STRUCT_MEMBER(ListSlot, G_VOLUME_MONITOR_GET_CLASS(child), slot_offset);
    // Takes over the child's list nodes, and the elements pass to the caller with whatever
    // references the child gave them. An empty list is null and adds nothing.
    result = g_list_concat(result, slot(child));
  }
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  return result;
}

static GList *g_union_volume_monitor_get_connected_drives(GVolumeMonitor *volume_monitor) {
  return concatenate(volume_monitor, G_STRUCT_OFFSET(GVolumeMonitorClass, get_connected_drives));
}

static GList *g_union_volume_monitor_get_volumes(GVolumeMonitor *volume_monitor) {
  return concatenate(volume_monitor, G_STRUCT_OFFSET(GVolumeMonitorClass, get_volumes));
}

static GList *g_union_volume_monitor_get_mounts(GVolumeMonitor *volume_monitor) {
  return concatenate(volume_monitor, G_STRUCT_OFFSET(GVolumeMonitorClass, get_mounts));
}

static GVolume *g_union_volume_monitor_get_volume_for_uuid(GVolumeMonitor *volume_monitor, const char *uuid) {
  GUnionVolumeMonitor *monitor = G_UNION_VOLUME_MONITOR(volume_monitor);
  GVolume *volume = nullptr;
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  // The order of the list settles which monitor answers when several know the UUID: the one joined
  // last is asked first.
  for (GList *l = monitor->monitors; l != nullptr && volume == nullptr; l = l->next)
    volume = g_volume_monitor_get_volume_for_uuid(G_VOLUME_MONITOR(l->data), uuid);
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  return volume;
}

static GMount *g_union_volume_monitor_get_mount_for_uuid(GVolumeMonitor *volume_monitor, const char *uuid) {
  GUnionVolumeMonitor *monitor = G_UNION_VOLUME_MONITOR(volume_monitor);
  GMount *mount = nullptr;
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  for (GList *l = monitor->monitors; l != nullptr && mount == nullptr; l = l->next)
    mount = g_volume_monitor_get_mount_for_uuid(G_VOLUME_MONITOR(l->data), uuid);
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  return mount;
}

static void _g_union_volume_monitor_class_init(GUnionVolumeMonitorClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->dispose = g_union_volume_monitor_dispose;
  gobject_class->finalize = g_union_volume_monitor_finalize;
  GVolumeMonitorClass *monitor_class = G_VOLUME_MONITOR_CLASS(klass);
  monitor_class->get_connected_drives = g_union_volume_monitor_get_connected_drives;
  monitor_class->get_volumes = g_union_volume_monitor_get_volumes;
  monitor_class->get_mounts = g_union_volume_monitor_get_mounts;
  monitor_class->get_volume_for_uuid = g_union_volume_monitor_get_volume_for_uuid;
  monitor_class->get_mount_for_uuid = g_union_volume_monitor_get_mount_for_uuid;
}

static void _g_union_volume_monitor_init(GUnionVolumeMonitor *) {}

// ---- The native class, chosen once ----

static gboolean class_is_supported(GIOExtension *extension) {
  // Referencing the class is enough to call is_supported, so no monitor is created just for the
  // test.
  auto *klass = G_VOLUME_MONITOR_CLASS(g_io_extension_ref_class(extension));
  // A class that leaves the slot null counts as supported.
  gboolean supported = klass->is_supported == nullptr || klass->is_supported();
  g_type_class_unref(klass);
  return supported;
}

static GType native_type(void) {
  // Zero means not yet chosen. After that the choice holds for the life of the process, so later
  // changes to the environment variable have no effect.
  static gsize chosen = 0;
  if (g_once_init_enter(&chosen)) {
    GType type = G_TYPE_INVALID;
    const char *wanted = getenv("STREAMIO_USE_VOLUME_MONITOR");
    // Must precede the lookups, so that monitors from loadable modules are already on the
    // extension point.
    _g_io_modules_ensure_loaded();
    GIOExtensionPoint *point = g_io_extension_point_lookup(G_NATIVE_VOLUME_MONITOR_EXTENSION_POINT_NAME);
    GIOExtension *named = wanted != nullptr ? g_io_extension_point_get_extension_by_name(point, wanted) : nullptr;
    // A name that is unknown or not supported leaves type invalid, and the loop below chooses as
    // if no name were set.
    if (named != nullptr && class_is_supported(named)) type = g_io_extension_get_type(named);
    // The extensions come in order of falling priority, so the first supported one is also the
    // preferred one.
    for (GList *l = g_io_extension_point_get_extensions(point); type == G_TYPE_INVALID && l != nullptr; l = l->next) {
      auto *extension = static_cast<GIOExtension *>(l->data);
      if (class_is_supported(extension)) type = g_io_extension_get_type(extension);
    }
    // Type ids are never 0 or 1, so 1 marks "no native class".
    g_once_init_leave(&chosen, type != G_TYPE_INVALID ? type : 1);
  }
  return chosen != 1 ? static_cast<GType>(chosen) : G_TYPE_INVALID;
}

// The caller owns a reference in both branches. When the last one is dropped, dispose resets the
// pointer and the next call starts over.
GVolumeMonitor *g_volume_monitor_get(void) {
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  GVolumeMonitor *result;
  if (the_volume_monitor != nullptr) {
    result = G_VOLUME_MONITOR(g_object_ref(the_volume_monitor));
  } else {
    // The pointer is set before any child is created, so a child that asks for the monitor
    // meanwhile gets this union instead of starting a second one.
    the_volume_monitor = G_UNION_VOLUME_MONITOR(g_object_new(_g_union_volume_monitor_get_type(), nullptr));
    // The creation reference goes to the caller, as the global pointer counts for none.
    result = G_VOLUME_MONITOR(the_volume_monitor);
    // Also loads the modules on its first run, which the extension point lookup further down
    // depends on.
    GType native = native_type();
    if (native != G_TYPE_INVALID) {
      auto *child = G_VOLUME_MONITOR(g_object_new(native, nullptr));
      join_monitor(the_volume_monitor, child);
      // join_monitor took its own reference, so this leaves the list as the owner.
      g_object_unref(child);
    }
    GIOExtensionPoint *point = g_io_extension_point_lookup(G_VOLUME_MONITOR_EXTENSION_POINT_NAME);
    // Each child is prepended, so with a native monitor N and extensions A and B the list reads B,
    // A, N, and N is asked last.
    for (GList *l = g_io_extension_point_get_extensions(point); l != nullptr; l = l->next) {
      auto *extension = static_cast<GIOExtension *>(l->data);
      if (!class_is_supported(extension)) continue;
      auto *child = G_VOLUME_MONITOR(g_object_new(g_io_extension_get_type(extension), nullptr));
      join_monitor(the_volume_monitor, child);
      g_object_unref(child);
    }
  }
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  return result;
}

GVolume *g_volume_monitor_adopt_orphan_mount(GMount *mount) {
  g_return_val_if_fail(mount != NULL, NULL);
  GVolume *volume = nullptr;
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  // Does not create the union: without one there are no monitors to offer the mount to, and the
  // result is null.
  if (the_volume_monitor != nullptr) {
    for (GList *l = the_volume_monitor->monitors; l != nullptr && volume == nullptr; l = l->next) {
      auto *child = G_VOLUME_MONITOR(l->data);
      GVolumeMonitorClass *klass = G_VOLUME_MONITOR_GET_CLASS(child);
      // The slot is optional. The first monitor to return a volume adopts the mount, and the rest
      // are not asked.
      if (klass->adopt_orphan_mount != nullptr) volume = klass->adopt_orphan_mount(mount, child);
    }
  }
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  return volume;
}

// Works through the native class alone, so looking up a path creates neither the union nor a
// monitor instance.
GMount *_g_mount_get_for_mount_path(const char *mount_path, GCancellable *cancellable) {
  GType native = native_type();
  if (native == G_TYPE_INVALID) return nullptr;
  // The reference keeps the class and its slots loaded until the call below has returned.
  auto *klass = G_NATIVE_VOLUME_MONITOR_CLASS(g_type_class_ref(native));
  GMount *mount = nullptr;
  g_rec_mutex_lock(&the_volume_monitor_mutex);
  if (klass->get_mount_for_mount_path != nullptr) mount = klass->get_mount_for_mount_path(mount_path, cancellable);
  g_rec_mutex_unlock(&the_volume_monitor_mutex);
  g_type_class_unref(klass);
  return mount;
}
