// What the volume, mount and drive code shares: the report of a missing asynchronous operation, the finish
// rule, and the mount for a mount path that local files ask for.
#pragma once

#include "giomodule_internal.h"

// Reports G_IO_ERROR_NOT_SUPPORTED with message to the callback from an idle callback.
void _g_volume_report_missing(gpointer object, GAsyncReadyCallback callback, gpointer user_data, const char *message);
// TRUE, with the error handed on, when result is a simple result holding an error.
gboolean _g_volume_finish_failed(GAsyncResult *result, GError **error);

// The native volume monitor's mount for a mount path, or null.
GMount *_g_mount_get_for_mount_path(const char *mount_path, GCancellable *cancellable);
// The name of the monitor signal at index (0 to 11), null past the last: the union monitor forwards each.
const char *_g_volume_monitor_signal_name(guint index);
