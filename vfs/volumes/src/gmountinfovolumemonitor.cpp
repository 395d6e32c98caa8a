// The native volume monitor of Linux: one mount per user-visible entry of the mount table, named by the file
// system's label where it has one. It keeps no state and sends no signals.
#include "gmounttable.h"

#include <cstdlib>
#include <cstring>

// ---- The mount ----

struct GMountinfoMount {
  // Must stay the first member, because GObject casts pointers between this struct and its parent.
  GObject parent_instance;
  // A counted reference, taken in _g_mountinfo_mount_new and dropped in finalize, so a listed
  // mount keeps its monitor alive.
  GVolumeMonitor *volume_monitor;  // null for a mount made for a path
  char *mount_path;
  char *name;
  // Null when the mount was made without a table entry, so icon_name tests it before comparing.
  char *fs_type;
  gboolean is_network;
  GIcon *icon;  // made on the first request
};

struct GMountinfoMountClass {
  GObjectClass parent_class;
};

// G_DEFINE_TYPE registers the type under the name it is given and expects structs of that name;
// the aliases let the registered name differ from the struct names.
typedef GMountinfoMount StreamioMountinfoMount;
typedef GMountinfoMountClass StreamioMountinfoMountClass;

static void g_mountinfo_mount_mount_iface_init(GMountIface *iface);

G_DEFINE_TYPE_WITH_CODE(StreamioMountinfoMount, _g_mountinfo_mount, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_MOUNT, g_mountinfo_mount_mount_iface_init))

#define G_MOUNTINFO_MOUNT(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_mountinfo_mount_get_type(), GMountinfoMount))

static void g_mountinfo_mount_finalize(GObject *object) {
  GMountinfoMount *mount = G_MOUNTINFO_MOUNT(object);
  // g_object_unref does not accept null and g_free does, so only the two objects need a test.
  if (mount->volume_monitor != nullptr) g_object_unref(mount->volume_monitor);
  if (mount->icon != nullptr) g_object_unref(mount->icon);
  g_free(mount->mount_path);
  g_free(mount->name);
  g_free(mount->fs_type);
  G_OBJECT_CLASS(_g_mountinfo_mount_parent_class)->finalize(object);
}

static void _g_mountinfo_mount_class_init(GMountinfoMountClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_mountinfo_mount_finalize;
}

// GObject hands out zero-filled instances, so the strings start null and is_network starts FALSE;
// _g_mountinfo_mount_new relies on this when it has no entry.
static void _g_mountinfo_mount_init(GMountinfoMount *) {}

// "\x20" and the like, as udev escapes label names.
static char *unescape_label(const char *name) {
  GString *label = g_string_new(nullptr);
  for (const char *p = name; *p != '\0'; p++) {
    // The tests run left to right and fail at the terminating zero, so a cut-off escape such as
    // "\x2" at the end is copied as plain text and nothing beyond the string is read.
    if (p[0] == '\\' && p[1] == 'x' && g_ascii_isxdigit(p[2]) && g_ascii_isxdigit(p[3])) {
      // For "\x20" this is 2 * 16 + 0 = 32, a space.
      g_string_append_c(label, static_cast<char>(g_ascii_xdigit_value(p[2]) * 16 + g_ascii_xdigit_value(p[3])));
      // Three steps here and one from the loop pass the four characters of the escape.
      p += 3;
    } else {
      g_string_append_c(label, *p);
    }
  }
  // FALSE keeps the character buffer and frees only the GString around it; the caller releases the
  // result with g_free.
  return g_string_free(label, FALSE);
}

// The label whose /dev/disk/by-label link leads to device, or null.
static char *label_of_device(const char *device) {
  // Both the device and each link are resolved to a final path, so a source that is itself a link,
  // as under /dev/mapper, still compares equal.
  char *real_device = realpath(device, nullptr);
  if (real_device == nullptr) return nullptr;
  char *label = nullptr;
  // The directory may be absent, for instance when no file system has a label; the result is then
  // null.
  GDir *dir = g_dir_open("/dev/disk/by-label", 0, nullptr);
  if (dir != nullptr) {
    const char *entry;
    while (label == nullptr && (entry = g_dir_read_name(dir)) != nullptr) {
      char *link = g_build_filename("/dev/disk/by-label", entry, nullptr);
      char *target = realpath(link, nullptr);
      if (target != nullptr && strcmp(target, real_device) == 0) {
        char *unescaped = unescape_label(entry);
        // A GMount name has to be UTF-8. A label that is not is dropped and the search goes on, so
        // the caller may end up with the path as the name.
        if (g_utf8_validate(unescaped, -1, nullptr)) label = unescaped;
        else g_free(unescaped);
      }
      // realpath allocates with malloc, so its results go to free, while the GLib strings go to
      // g_free.
      free(target);
      g_free(link);
    }
    g_dir_close(dir);
  }
  free(real_device);
  return label;
}

// Copies all it needs from entry, so the caller may free the table straight afterwards.
GMount *_g_mountinfo_mount_new(GVolumeMonitor *monitor, const char *mount_path, const GMountEntry *entry) {
  GMountinfoMount *mount = G_MOUNTINFO_MOUNT(g_object_new(_g_mountinfo_mount_get_type(), nullptr));
  mount->volume_monitor = monitor != nullptr ? G_VOLUME_MONITOR(g_object_ref(monitor)) : nullptr;
  mount->mount_path = g_strdup(mount_path);
  if (entry != nullptr) {
    mount->fs_type = g_strdup(entry->fs_type);
    mount->is_network = _g_mount_entry_is_network(entry);
    // Only a source under /dev can have a by-label link; for one like "server:/export" the
    // directory scan is skipped.
    if (g_str_has_prefix(entry->source, "/dev/")) mount->name = label_of_device(entry->source);
  }
  // The fallback is the whole path, not its last part: an NFS mount on /srv/data is called
  // "/srv/data".
  if (mount->name == nullptr) mount->name = g_filename_display_name(mount_path);
  return G_MOUNT(mount);
}

static GFile *g_mountinfo_mount_get_root(GMount *mount) {
  return g_file_new_for_path(G_MOUNTINFO_MOUNT(mount)->mount_path);
}

static char *g_mountinfo_mount_get_name(GMount *mount) { return g_strdup(G_MOUNTINFO_MOUNT(mount)->name); }

static const char *icon_name(const GMountinfoMount *mount) {
  // The network test comes first, so the file-system type matters for local mounts only.
  if (mount->is_network) return "velk-network";
  if (mount->fs_type != nullptr && (strcmp(mount->fs_type, "iso9660") == 0 || strcmp(mount->fs_type, "udf") == 0))
    return "velk-cdrom";
  return "velk-harddisk";
}

static GIcon *g_mountinfo_mount_get_icon(GMount *base) {
  GMountinfoMount *mount = G_MOUNTINFO_MOUNT(base);
  // The default fallbacks shorten the name at its dashes, so a theme without "velk-cdrom" is asked
  // for "velk" next.
  if (mount->icon == nullptr) mount->icon = g_themed_icon_new_with_default_fallbacks(icon_name(mount));
  // The caller gets a reference of its own; the cached one is released in finalize.
  return G_ICON(g_object_ref(mount->icon));
}

static char *g_mountinfo_mount_get_uuid(GMount *) { return nullptr; }

static GVolume *g_mountinfo_mount_get_volume(GMount *) { return nullptr; }

static GDrive *g_mountinfo_mount_get_drive(GMount *) { return nullptr; }

// Serves both can_unmount and can_eject, so these mounts offer neither.
static gboolean g_mountinfo_mount_can_do(GMount *) { return FALSE; }

static void g_mountinfo_mount_mount_iface_init(GMountIface *iface) {
  iface->get_root = g_mountinfo_mount_get_root;
  iface->get_name = g_mountinfo_mount_get_name;
  iface->get_icon = g_mountinfo_mount_get_icon;
  iface->get_uuid = g_mountinfo_mount_get_uuid;
  iface->get_volume = g_mountinfo_mount_get_volume;
  iface->get_drive = g_mountinfo_mount_get_drive;
  iface->can_unmount = g_mountinfo_mount_can_do;
  iface->can_eject = g_mountinfo_mount_can_do;
}

// ---- The monitor ----

struct GMountinfoVolumeMonitor {
  GNativeVolumeMonitor parent_instance;
};

struct GMountinfoVolumeMonitorClass {
  GNativeVolumeMonitorClass parent_class;
};

typedef GMountinfoVolumeMonitor StreamioMountinfoVolumeMonitor;
typedef GMountinfoVolumeMonitorClass StreamioMountinfoVolumeMonitorClass;

// The block runs once, when the type is registered. The extension points must exist before the
// type can be added to one, and "mountinfo" is the name by which STREAMIO_USE_VOLUME_MONITOR can
// select it.
G_DEFINE_TYPE_WITH_CODE(StreamioMountinfoVolumeMonitor, _g_mountinfo_volume_monitor, G_TYPE_NATIVE_VOLUME_MONITOR, {
  _g_io_modules_ensure_extension_points_registered();
  g_io_extension_point_implement(G_NATIVE_VOLUME_MONITOR_EXTENSION_POINT_NAME, g_define_type_id, "mountinfo", 0);
})

static gboolean g_mountinfo_volume_monitor_is_supported(void) { return TRUE; }

// One mount per visible entry, in table order; a mount point covered by a later mount shows the later one.
static GList *g_mountinfo_volume_monitor_get_mounts(GVolumeMonitor *monitor) {
  // Read anew on each call, so the list reflects the table at that moment.
  GPtrArray *table = _g_mount_table_read();
  GList *mounts = nullptr;
  for (guint i = 0; i < table->len; i++) {
    auto *entry = static_cast<GMountEntry *>(g_ptr_array_index(table, i));
    // The lookup returns the last entry on a mount point. With two entries on /mnt, the first one
    // finds the second, differs from it and is skipped.
    if (!_g_mount_entry_is_user_visible(entry) || _g_mount_table_find_mount_point(table, entry->mount_point) != entry)
      continue;
    mounts = g_list_prepend(mounts, _g_mountinfo_mount_new(monitor, entry->mount_point, entry));
  }
  g_ptr_array_unref(table);
  // Prepending and reversing once keeps table order without walking the list for each entry.
  return g_list_reverse(mounts);
}

static GList *g_mountinfo_volume_monitor_get_nothing(GVolumeMonitor *) { return nullptr; }

static GVolume *g_mountinfo_volume_monitor_get_volume_for_uuid(GVolumeMonitor *, const char *) { return nullptr; }

static GMount *g_mountinfo_volume_monitor_get_mount_for_uuid(GVolumeMonitor *, const char *) { return nullptr; }

// Reached through the class, without a monitor instance, which is why the mount gets a null
// monitor. A path that is not in the table still yields a mount, named by its path and without a
// type.
static GMount *g_mountinfo_volume_monitor_get_mount_for_mount_path(const char *mount_path, GCancellable *) {
  GPtrArray *table = _g_mount_table_read();
  GMount *mount = _g_mountinfo_mount_new(nullptr, mount_path, _g_mount_table_find_mount_point(table, mount_path));
  g_ptr_array_unref(table);
  return mount;
}

static void _g_mountinfo_volume_monitor_class_init(GMountinfoVolumeMonitorClass *klass) {
  GVolumeMonitorClass *monitor_class = G_VOLUME_MONITOR_CLASS(klass);
  monitor_class->is_supported = g_mountinfo_volume_monitor_is_supported;
  monitor_class->get_mounts = g_mountinfo_volume_monitor_get_mounts;
  monitor_class->get_volumes = g_mountinfo_volume_monitor_get_nothing;
  monitor_class->get_connected_drives = g_mountinfo_volume_monitor_get_nothing;
  monitor_class->get_volume_for_uuid = g_mountinfo_volume_monitor_get_volume_for_uuid;
  monitor_class->get_mount_for_uuid = g_mountinfo_volume_monitor_get_mount_for_uuid;
  G_NATIVE_VOLUME_MONITOR_CLASS(klass)->get_mount_for_mount_path = g_mountinfo_volume_monitor_get_mount_for_mount_path;
}

static void _g_mountinfo_volume_monitor_init(GMountinfoVolumeMonitor *) {}
