// The volume monitor base: the twelve change signals and the query dispatchers; and the abstract native
// monitor, which also finds the mount for a mount path.
#include "gvolume_internal.h"

// Announces drives, volumes and mounts as they come, go and change, and passes lookups to the
// monitor subclass. A single table describes the signals: class initialisation registers them from
// it, and an index lookup gives out the same names in the same order. The queries check their
// arguments and then call the class slot with no default, so a concrete monitor has to supply
// those slots. The abstract native monitor derives from this base and adds no set-up of its own
// here.
STREAMIO_TYPE_NAMES(VolumeMonitor)
G_DEFINE_TYPE(StreamioVolumeMonitor, g_volume_monitor, G_TYPE_OBJECT)

STREAMIO_SLOT(GVolumeMonitorClass, GObjectClass, volume_added, 0);
STREAMIO_SLOT(GVolumeMonitorClass, GObjectClass, is_supported, 10);
// Slot numbers are not table indexes: drive-stop-button is entry 11 of monitor_signals, but its
// class slot is 18, because the query slots lie between.
STREAMIO_SLOT(GVolumeMonitorClass, GObjectClass, drive_stop_button, 18);

struct MonitorSignal {
  const char *name;
  // Where the default handler sits in GVolumeMonitorClass, which lets a subclass override it by
  // setting that member.
  glong offset;
  // A function rather than a GType, because type ids are handed out at run time and are not
  // constants a static table could hold.
  GType (*argument_type)(void);
};

// The order is what _g_volume_monitor_signal_name exposes, so inserting an entry shifts the index
// of those after it.
static const MonitorSignal monitor_signals[] = {
    {"volume-added", G_STRUCT_OFFSET(GVolumeMonitorClass, volume_added), g_volume_get_type},
    {"volume-removed", G_STRUCT_OFFSET(GVolumeMonitorClass, volume_removed), g_volume_get_type},
    {"volume-changed", G_STRUCT_OFFSET(GVolumeMonitorClass, volume_changed), g_volume_get_type},
    {"mount-added", G_STRUCT_OFFSET(GVolumeMonitorClass, mount_added), g_mount_get_type},
    {"mount-removed", G_STRUCT_OFFSET(GVolumeMonitorClass, mount_removed), g_mount_get_type},
    {"mount-pre-unmount", G_STRUCT_OFFSET(GVolumeMonitorClass, mount_pre_unmount), g_mount_get_type},
    {"mount-changed", G_STRUCT_OFFSET(GVolumeMonitorClass, mount_changed), g_mount_get_type},
    {"drive-connected", G_STRUCT_OFFSET(GVolumeMonitorClass, drive_connected), g_drive_get_type},
    {"drive-disconnected", G_STRUCT_OFFSET(GVolumeMonitorClass, drive_disconnected), g_drive_get_type},
    {"drive-changed", G_STRUCT_OFFSET(GVolumeMonitorClass, drive_changed), g_drive_get_type},
    {"drive-eject-button", G_STRUCT_OFFSET(GVolumeMonitorClass, drive_eject_button), g_drive_get_type},
    {"drive-stop-button", G_STRUCT_OFFSET(GVolumeMonitorClass, drive_stop_button), g_drive_get_type},
};

const char *_g_volume_monitor_signal_name(guint index) {
  // Index 11 gives drive-stop-button and 12 gives null, so a caller can count up from 0 until null
  // without knowing the table's size.
  return index < G_N_ELEMENTS(monitor_signals) ? monitor_signals[index].name : nullptr;
}

static void g_volume_monitor_class_init(GVolumeMonitorClass *klass) {
  GType type = G_TYPE_FROM_CLASS(klass);
  // Each signal returns nothing and carries one argument, the volume, mount or drive concerned.
  // Calling argument_type here also registers that interface type if nothing has done so yet.
  for (const MonitorSignal &signal : monitor_signals)
    g_signal_new(g_intern_static_string(signal.name), type, G_SIGNAL_RUN_LAST, signal.offset, nullptr, nullptr, nullptr,
                 G_TYPE_NONE, 1, signal.argument_type());
}

static void g_volume_monitor_init(GVolumeMonitor *) {}

GList *g_volume_monitor_get_connected_drives(GVolumeMonitor *volume_monitor) {
  g_return_val_if_fail(G_IS_VOLUME_MONITOR(volume_monitor), NULL);
  // The slot is called without a null test, as in the other queries, so a subclass must set it
  // before its instances are queried.
  return G_VOLUME_MONITOR_GET_CLASS(volume_monitor)->get_connected_drives(volume_monitor);
}

GList *g_volume_monitor_get_volumes(GVolumeMonitor *volume_monitor) {
  g_return_val_if_fail(G_IS_VOLUME_MONITOR(volume_monitor), NULL);
  return G_VOLUME_MONITOR_GET_CLASS(volume_monitor)->get_volumes(volume_monitor);
}

GList *g_volume_monitor_get_mounts(GVolumeMonitor *volume_monitor) {
  g_return_val_if_fail(G_IS_VOLUME_MONITOR(volume_monitor), NULL);
  return G_VOLUME_MONITOR_GET_CLASS(volume_monitor)->get_mounts(volume_monitor);
}

GVolume *g_volume_monitor_get_volume_for_uuid(GVolumeMonitor *volume_monitor, const char *uuid) {
  g_return_val_if_fail(G_IS_VOLUME_MONITOR(volume_monitor), NULL);
  // Rejected before dispatch, so with GLib's checks compiled in a subclass's lookup does not see a
  // null uuid through this call.
  g_return_val_if_fail(uuid != NULL, NULL);
  return G_VOLUME_MONITOR_GET_CLASS(volume_monitor)->get_volume_for_uuid(volume_monitor, uuid);
}

GMount *g_volume_monitor_get_mount_for_uuid(GVolumeMonitor *volume_monitor, const char *uuid) {
  g_return_val_if_fail(G_IS_VOLUME_MONITOR(volume_monitor), NULL);
  g_return_val_if_fail(uuid != NULL, NULL);
  return G_VOLUME_MONITOR_GET_CLASS(volume_monitor)->get_mount_for_uuid(volume_monitor, uuid);
}

// ---- The native monitor ----

STREAMIO_TYPE_NAMES(NativeVolumeMonitor)
G_DEFINE_ABSTRACT_TYPE(StreamioNativeVolumeMonitor, g_native_volume_monitor, G_TYPE_VOLUME_MONITOR)

static void g_native_volume_monitor_class_init(GNativeVolumeMonitorClass *) {}

// Runs only while an instance of a concrete subclass is being built, since GObject refuses to
// instantiate the abstract type itself.
static void g_native_volume_monitor_init(GNativeVolumeMonitor *) {}
