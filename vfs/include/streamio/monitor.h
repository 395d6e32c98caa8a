/* streamio: change monitors. A GFileMonitor reports changes of one file, or of the entries of one
 * directory, through its "changed" signal (file, other file or null, GFileMonitorEvent), delivered in the
 * main context that was the creating thread's default. Bursts of changes of one file are merged to one
 * per rate-limit interval. */
#ifndef STREAMIO_MONITOR_H
#define STREAMIO_MONITOR_H

#include "streamio/types.h"

G_BEGIN_DECLS

#define G_TYPE_FILE_MONITOR (g_file_monitor_get_type())
#define G_FILE_MONITOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE_MONITOR, GFileMonitor))
#define G_FILE_MONITOR_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILE_MONITOR, GFileMonitorClass))
#define G_IS_FILE_MONITOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE_MONITOR))
#define G_IS_FILE_MONITOR_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILE_MONITOR))
#define G_FILE_MONITOR_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILE_MONITOR, GFileMonitorClass))

typedef struct _GFileMonitorClass GFileMonitorClass;
typedef struct _GFileMonitorPrivate GFileMonitorPrivate;

struct _GFileMonitor {
  GObject parent_instance;
  GFileMonitorPrivate *priv;
};

struct _GFileMonitorClass {
  GObjectClass parent_class;
  void (*changed)(GFileMonitor *monitor, GFile *file, GFile *other_file, GFileMonitorEvent event_type);
  gboolean (*cancel)(GFileMonitor *monitor);
};

STREAMIO_EXPORT GType g_file_monitor_get_type(void) G_GNUC_CONST;
/* Stops the monitor; always TRUE. */
STREAMIO_EXPORT gboolean g_file_monitor_cancel(GFileMonitor *monitor);
STREAMIO_EXPORT gboolean g_file_monitor_is_cancelled(GFileMonitor *monitor);
/* Milliseconds between two delivered changes of one file (default 800). */
STREAMIO_EXPORT void g_file_monitor_set_rate_limit(GFileMonitor *monitor, int limit_msecs);
/* For implementations: queues an event through the rate limiter. */
STREAMIO_EXPORT void g_file_monitor_emit_event(GFileMonitor *monitor, GFile *child, GFile *other_file,
                                               GFileMonitorEvent event_type);

STREAMIO_EXPORT GFileMonitor *g_file_monitor_directory(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable,
                                                       GError **error);
/* Never fails after the cancellation test: a file without a monitor of its own is polled. */
STREAMIO_EXPORT GFileMonitor *g_file_monitor_file(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable,
                                                  GError **error);
/* The directory or file monitor, as the file's type says. */
STREAMIO_EXPORT GFileMonitor *g_file_monitor(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable,
                                             GError **error);

G_END_DECLS

#endif
