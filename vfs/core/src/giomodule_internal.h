// The internal side of extension points: the one-time set-up that every consumer of a point runs first,
// the installation directory, and the built-in implementations registered after the modules.
#pragma once

#include "streamio_internal.h"

#define G_LOCAL_DIRECTORY_MONITOR_EXTENSION_POINT_NAME "streamio-local-directory-monitor"
#define G_LOCAL_FILE_MONITOR_EXTENSION_POINT_NAME "streamio-local-file-monitor"
#define G_VOLUME_MONITOR_EXTENSION_POINT_NAME "streamio-volume-monitor"
#define G_NATIVE_VOLUME_MONITOR_EXTENSION_POINT_NAME "streamio-native-volume-monitor"

// Registers the six points once.
void _g_io_modules_ensure_extension_points_registered(void);
// The points, the modules of the module directories and the built-in implementations, once.
void _g_io_modules_ensure_loaded(void);
// A path below the directory that holds libstreamio.so (its lib directory when installed); null when the
// library cannot find itself.
char *_g_io_modules_install_path(const char *relative_to_libdir);
// Registers the built-in types, each adding itself to its point.
void _g_io_modules_register_builtins(void);

GType _g_local_directory_monitor_get_type(void);
GType _g_local_file_monitor_get_type(void);
GType _g_local_vfs_get_type(void);
GType _g_winhttp_vfs_get_type(void);
GType _g_mountinfo_volume_monitor_get_type(void);
