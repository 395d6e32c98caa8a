// The monitor of last resort: asks for the file's entity tag and size every five seconds and reports what
// changed between two answers.
#include "glocalfile.h"

// Watches one file by alternating between an asynchronous query and a one-shot timer. The first
// query only stores a baseline; each later one is compared with last_info, may emit events, and
// then replaces it before the timer is set again. Since the next timer starts only after an answer
// has arrived, slow queries do not pile up. Each running query holds a reference to the monitor,
// which its callback releases.
struct GPollFileMonitor {
  GFileMonitor parent_instance;
  GFile *file;
  GFileInfo *last_info;  // null when the file was missing
  guint timeout;
};

struct GPollFileMonitorClass {
  GFileMonitorClass parent_class;
};

typedef GPollFileMonitor StreamioPollFileMonitor;
typedef GPollFileMonitorClass StreamioPollFileMonitorClass;

G_DEFINE_TYPE(StreamioPollFileMonitor, _g_poll_file_monitor, G_TYPE_FILE_MONITOR)

#define G_POLL_FILE_MONITOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_poll_file_monitor_get_type(), GPollFileMonitor))

static constexpr guint poll_interval_seconds = 5;
static constexpr char poll_attributes[] = G_FILE_ATTRIBUTE_ETAG_VALUE "," G_FILE_ATTRIBUTE_STANDARD_SIZE;

// Both arguments must be non-null. A tag that appears or disappears counts as a change; when
// neither answer has a tag, the size alone decides, so 10 bytes before and 12 now is a change.
static gboolean changed(GFileInfo *before, GFileInfo *now) {
  const char *etag_before = g_file_info_get_etag(before);
  const char *etag_now = g_file_info_get_etag(now);
  if ((etag_before == nullptr) != (etag_now == nullptr)) return TRUE;
  if (etag_before != nullptr && g_strcmp0(etag_before, etag_now) != 0) return TRUE;
  return g_file_info_get_size(before) != g_file_info_get_size(now);
}

static gboolean poll_file_timeout(gpointer data);

// The timer borrows the monitor without taking a reference, so the id is kept in timeout for
// cancel to remove.
static void schedule_poll(GPollFileMonitor *monitor) {
  monitor->timeout = g_timeout_add_seconds(poll_interval_seconds, poll_file_timeout, monitor);
}

static void got_later_info(GObject *source, GAsyncResult *result, gpointer user_data) {
  GPollFileMonitor *monitor = G_POLL_FILE_MONITOR(user_data);
  // The error is discarded: a query that fails for whatever reason yields null and is treated as a
  // missing file.
  GFileInfo *info = g_file_query_info_finish(G_FILE(source), result, nullptr);
  // A cancel that came while the query was running found no timer to remove, so the answer has to
  // be checked here before it is reported.
  if (!g_file_monitor_is_cancelled(G_FILE_MONITOR(monitor))) {
    GFileMonitor *base = G_FILE_MONITOR(monitor);
    if (monitor->last_info == nullptr && info != nullptr) {
      g_file_monitor_emit_event(base, monitor->file, nullptr, G_FILE_MONITOR_EVENT_CREATED);
    } else if (monitor->last_info != nullptr && info == nullptr) {
      g_file_monitor_emit_event(base, monitor->file, nullptr, G_FILE_MONITOR_EVENT_DELETED);
    } else if (info != nullptr && changed(monitor->last_info, info)) {
      g_file_monitor_emit_event(base, monitor->file, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
      g_file_monitor_emit_event(base, monitor->file, nullptr, G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT);
    }
    if (monitor->last_info != nullptr) g_object_unref(monitor->last_info);
    // last_info takes its own reference, since the one from the finish call is dropped below.
    monitor->last_info = info != nullptr ? G_FILE_INFO(g_object_ref(info)) : nullptr;
    schedule_poll(monitor);
  }
  if (info != nullptr) g_object_unref(info);
  g_object_unref(monitor);
}

static gboolean poll_file_timeout(gpointer data) {
  GPollFileMonitor *monitor = G_POLL_FILE_MONITOR(data);
  // Returning G_SOURCE_REMOVE destroys this source, so its id is cleared first; otherwise cancel
  // would try to remove a source that no longer exists.
  monitor->timeout = 0;
  g_file_query_info_async(monitor->file, poll_attributes, G_FILE_QUERY_INFO_NONE, 0, nullptr, got_later_info,
                          g_object_ref(monitor));
  return G_SOURCE_REMOVE;
}

static void got_initial_info(GObject *source, GAsyncResult *result, gpointer user_data) {
  GPollFileMonitor *monitor = G_POLL_FILE_MONITOR(user_data);
  GFileInfo *info = g_file_query_info_finish(G_FILE(source), result, nullptr);
  if (!g_file_monitor_is_cancelled(G_FILE_MONITOR(monitor))) {
    // Ownership moves to last_info, and clearing info keeps the unref below from releasing it. No
    // event is emitted; a null baseline means that a file showing up later is reported as created.
    monitor->last_info = info;
    info = nullptr;
    schedule_poll(monitor);
  }
  if (info != nullptr) g_object_unref(info);
  g_object_unref(monitor);
}

GFileMonitor *_g_poll_file_monitor_new(GFile *file) {
  auto *monitor = G_POLL_FILE_MONITOR(g_object_new(_g_poll_file_monitor_get_type(), nullptr));
  monitor->file = G_FILE(g_object_ref(file));
  // The extra reference keeps the monitor alive until got_initial_info runs, even if the caller
  // drops its own before then.
  g_file_query_info_async(file, poll_attributes, G_FILE_QUERY_INFO_NONE, 0, nullptr, got_initial_info,
                          g_object_ref(monitor));
  return G_FILE_MONITOR(monitor);
}

static gboolean g_poll_file_monitor_cancel(GFileMonitor *base) {
  GPollFileMonitor *monitor = G_POLL_FILE_MONITOR(base);
  if (monitor->timeout != 0) {
    g_source_remove(monitor->timeout);
    monitor->timeout = 0;
  }
  return TRUE;
}

static void g_poll_file_monitor_finalize(GObject *object) {
  GPollFileMonitor *monitor = G_POLL_FILE_MONITOR(object);
  g_object_unref(monitor->file);
  if (monitor->last_info != nullptr) g_object_unref(monitor->last_info);
  G_OBJECT_CLASS(_g_poll_file_monitor_parent_class)->finalize(object);
}

static void _g_poll_file_monitor_class_init(GPollFileMonitorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_poll_file_monitor_finalize;
  G_FILE_MONITOR_CLASS(klass)->cancel = g_poll_file_monitor_cancel;
}

static void _g_poll_file_monitor_init(GPollFileMonitor *) {}
