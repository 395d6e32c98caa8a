// The system's mount table, read from /proc/self/mountinfo: what the native volume monitor lists, what local
// files report as their enclosing mount and file-system type.
#pragma once

#include "gvolume_internal.h"

struct GMountEntry {
  guint64 device;  // the file system's device number, as st_dev gives it
  char *root;  // the mounted directory within the file system
  char *mount_point;
  char *options;
  char *fs_type;
  char *source;
};

// The entries of a mountinfo text, in table order (an array of GMountEntry that frees them). Malformed lines
// are skipped.
GPtrArray *_g_mount_table_parse(const char *text, gsize length);
// The current table; empty when it cannot be read.
GPtrArray *_g_mount_table_read(void);
// Tests read a fixture table instead of the system's; null goes back to /proc/self/mountinfo.
void _g_mount_table_set_file(const char *path);
// The entry with the longest mount point on device that contains path (the longest on device when none
// contains it), or null.
GMountEntry *_g_mount_table_find_enclosing(GPtrArray *table, guint64 device, const char *path);
// The entry mounted at mount_point (the last one, which is the one visible), or null.
GMountEntry *_g_mount_table_find_mount_point(GPtrArray *table, const char *mount_point);
// What a user sees as a mount: the root, file systems on a device under /dev, and network file systems;
// nothing mounted under /proc, /sys, /dev or /run.
gboolean _g_mount_entry_is_user_visible(const GMountEntry *entry);
// Network file systems (nfs, nfs4, cifs, smb3, sshfs).
gboolean _g_mount_entry_is_network(const GMountEntry *entry);

// A mount for a mount point, with the type and source from table (may be null: unknown), for monitor (may
// be null).
GMount *_g_mountinfo_mount_new(GVolumeMonitor *monitor, const char *mount_path, const GMountEntry *entry);
