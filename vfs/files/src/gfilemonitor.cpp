// The monitor base: every source feeds its events through the per-file rate limiter, which merges bursts of
// changes, adds a changes-done hint after two quiet seconds, and delivers everything from an idle callback in
// the creator's main context. The clock is the monotonic one in 64-bit milliseconds, so it never wraps.
#include "gfile_internal.h"

// One record per file with recent changes. The times are monotonic milliseconds, and a deadline of
// 0 means nothing is due. The record owns its file reference, which also serves as the key in the
// table.
struct RateLimiter {
  GFile *file;
  gint64 last_sent_change;  // 0: none
  // When a held-back CHANGED event is to be sent.
  gint64 send_delayed_change_at;
  // When the changes-done hint is to be sent if no further change arrives.
  gint64 send_virtual_changes_done_at;
};

// One queued event. It owns references to its files, and other_file may be null.
struct FileChange {
  GFile *child;
  GFile *other_file;
  GFileMonitorEvent event_type;
};

struct _GFileMonitorPrivate {
  gboolean cancelled;  // under the lock `cancelled`
  int rate_limit_msec;
  // The key is borrowed from the record's own file field, so an entry must be removed as a whole
  // and the field must not be changed while the record is in the table.
  GHashTable *rate_limiter;  // GFile -> RateLimiter
  // Non-null exactly while an idle callback is queued, which keeps it to one callback per batch of
  // events.
  GSource *pending_file_change_source;
  GSList *pending_file_changes;  // newest first
  GSource *timeout;
  // Monotonic milliseconds, meaningful only while timeout is set.
  gint64 timeout_fires_at;
  // Null stands for the default main context, which is also how g_source_attach reads it.
  GMainContext *context;
};

enum { PROP_0, PROP_RATE_LIMIT, PROP_CANCELLED };
enum { CHANGED, LAST_SIGNAL };

static guint signals[LAST_SIGNAL];

// One lock shared by all monitors, guarding only their cancelled flags.
G_LOCK_DEFINE_STATIC(cancelled);

STREAMIO_TYPE_NAMES(FileMonitor)
STREAMIO_PRIVATE_NAME(FileMonitor)
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(StreamioFileMonitor, g_file_monitor, G_TYPE_OBJECT)

static constexpr int default_rate_limit_msec = 800;
static constexpr gint64 virtual_changes_done_delay_msec = 2000;

// Microseconds to whole milliseconds, rounding down: 1234567 becomes 1234.
static gint64 now_msec(void) { return g_get_monotonic_time() / 1000; }

// Clamped at zero so that an overdue deadline gives no negative wait: from 300 to 500 is 200, from
// 500 to 300 is 0.
static gint64 time_difference(gint64 from, gint64 to) { return to > from ? to - from : 0; }

// The table has no key destructor, so this single unref covers both the record's file and the key.
static void rate_limiter_free(gpointer data) {
  auto *limiter = static_cast<RateLimiter *>(data);
  g_object_unref(limiter->file);
  g_free(limiter);
}

static void file_change_free(gpointer data) {
  auto *change = static_cast<FileChange *>(data);
  g_object_unref(change->child);
  if (change->other_file != nullptr) g_object_unref(change->other_file);
  g_free(change);
}

static void g_file_monitor_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_RATE_LIMIT: g_file_monitor_set_rate_limit(G_FILE_MONITOR(object), g_value_get_int(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_file_monitor_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GFileMonitorPrivate *priv = G_FILE_MONITOR(object)->priv;
  switch (prop_id) {
    case PROP_RATE_LIMIT: g_value_set_int(value, priv->rate_limit_msec); break;
    case PROP_CANCELLED:
      G_LOCK(cancelled);
      g_value_set_boolean(value, priv->cancelled);
      G_UNLOCK(cancelled);
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// Dispose can run more than once, so the pointers are cleared as they are released, and a second
// g_file_monitor_cancel returns early.
static void g_file_monitor_dispose(GObject *object) {
  GFileMonitor *monitor = G_FILE_MONITOR(object);
  GFileMonitorPrivate *priv = monitor->priv;
  // Queued events are dropped undelivered.
  if (priv->pending_file_change_source != nullptr) {
    // Destroying detaches the source from its context, so the callback cannot run with a dead
    // monitor; the unref then gives up the monitor's own reference.
    g_source_destroy(priv->pending_file_change_source);
    g_source_unref(priv->pending_file_change_source);
    priv->pending_file_change_source = nullptr;
  }
  g_slist_free_full(priv->pending_file_changes, file_change_free);
  priv->pending_file_changes = nullptr;
  g_file_monitor_cancel(monitor);
  G_OBJECT_CLASS(g_file_monitor_parent_class)->dispose(object);
}

// The timer's callback holds a plain pointer to the monitor, so the timer has to be destroyed
// before the memory goes.
static void g_file_monitor_finalize(GObject *object) {
  GFileMonitorPrivate *priv = G_FILE_MONITOR(object)->priv;
  if (priv->timeout != nullptr) {
    g_source_destroy(priv->timeout);
    g_source_unref(priv->timeout);
  }
  g_hash_table_destroy(priv->rate_limiter);
  if (priv->context != nullptr) g_main_context_unref(priv->context);
  G_OBJECT_CLASS(g_file_monitor_parent_class)->finalize(object);
}

static void g_file_monitor_class_init(GFileMonitorClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = g_file_monitor_set_property;
  object_class->get_property = g_file_monitor_get_property;
  object_class->dispose = g_file_monitor_dispose;
  object_class->finalize = g_file_monitor_finalize;
  // The three arguments are the child, the other file, which may be null, and the event type, in
  // the order emit_pending_changes passes them.
  signals[CHANGED] = g_signal_new(g_intern_static_string("changed"), G_TYPE_FILE_MONITOR, G_SIGNAL_RUN_LAST,
                                  G_STRUCT_OFFSET(GFileMonitorClass, changed), nullptr, nullptr, nullptr, G_TYPE_NONE,
                                  3, G_TYPE_FILE, G_TYPE_FILE, G_TYPE_FILE_MONITOR_EVENT);
  // Not a construct property, so the default is not applied by GObject; g_file_monitor_init stores
  // the same constant itself.
  g_object_class_install_property(
      object_class, PROP_RATE_LIMIT,
      g_param_spec_int("rate-limit", "Rate limit", "The limit of the monitor to watch for changes, in milliseconds", 0,
                       G_MAXINT, default_rate_limit_msec,
                       static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      object_class, PROP_CANCELLED,
      g_param_spec_boolean("cancelled", "Cancelled", "Whether the monitor has been cancelled", FALSE,
                           static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
}

static void g_file_monitor_init(GFileMonitor *monitor) {
  monitor->priv = static_cast<GFileMonitorPrivate *>(g_file_monitor_get_instance_private(monitor));
  GFileMonitorPrivate *priv = monitor->priv;
  priv->rate_limit_msec = default_rate_limit_msec;
  // Files are compared by g_file_equal and not by pointer, so separate GFile objects for the same
  // file share one record.
  priv->rate_limiter = g_hash_table_new_full(g_file_hash, reinterpret_cast<GEqualFunc>(g_file_equal), nullptr,
                                             rate_limiter_free);
  // Taken once, at construction: the thread that creates the monitor decides where its events
  // arrive. The returned context is borrowed, hence the reference.
  priv->context = g_main_context_get_thread_default();
  if (priv->context != nullptr) g_main_context_ref(priv->context);
}

gboolean g_file_monitor_is_cancelled(GFileMonitor *monitor) {
  g_return_val_if_fail(G_IS_FILE_MONITOR(monitor), FALSE);
  G_LOCK(cancelled);
  gboolean result = monitor->priv->cancelled;
  G_UNLOCK(cancelled);
  return result;
}

// The first call reports what the subclass's cancel method returns, or TRUE when it has none;
// later calls return TRUE without calling it again.
gboolean g_file_monitor_cancel(GFileMonitor *monitor) {
  g_return_val_if_fail(G_IS_FILE_MONITOR(monitor), FALSE);
  G_LOCK(cancelled);
  if (monitor->priv->cancelled) {
    G_UNLOCK(cancelled);
    return TRUE;
  }
  monitor->priv->cancelled = TRUE;
  // Released before the notification and the subclass call, because a handler that asks
  // g_file_monitor_is_cancelled would otherwise deadlock on the lock.
  G_UNLOCK(cancelled);
  g_object_notify(G_OBJECT(monitor), "cancelled");
  GFileMonitorClass *klass = G_FILE_MONITOR_GET_CLASS(monitor);
  return klass->cancel != nullptr ? klass->cancel(monitor) : TRUE;
}

// A delayed change already scheduled keeps its stored deadline; the new limit applies to
// comparisons made from now on.
void g_file_monitor_set_rate_limit(GFileMonitor *monitor, int limit_msecs) {
  g_return_if_fail(G_IS_FILE_MONITOR(monitor));
  if (monitor->priv->rate_limit_msec != limit_msecs) {
    monitor->priv->rate_limit_msec = limit_msecs;
    g_object_notify(G_OBJECT(monitor), "rate-limit");
  }
}

// ---- Delivery ----

static gboolean emit_pending_changes(gpointer data) {
  GFileMonitor *monitor = G_FILE_MONITOR(data);
  GFileMonitorPrivate *priv = monitor->priv;
  // Events were prepended, so C, B, A becomes A, B, C, the order in which they came.
  GSList *changes = g_slist_reverse(priv->pending_file_changes);
  // List and source are detached before any handler runs, so an event raised from a handler starts
  // a new list and a new idle callback instead of altering the list being walked.
  priv->pending_file_changes = nullptr;
  g_source_unref(priv->pending_file_change_source);
  priv->pending_file_change_source = nullptr;
  // A handler may drop the last outside reference; this one keeps the monitor alive until the loop
  // is over.
  g_object_ref(monitor);
  for (GSList *l = changes; l != nullptr; l = l->next) {
    auto *change = static_cast<FileChange *>(l->data);
    g_signal_emit(monitor, signals[CHANGED], 0, change->child, change->other_file, change->event_type);
  }
  g_slist_free_full(changes, file_change_free);
  g_object_unref(monitor);
  return G_SOURCE_REMOVE;
}

static void emit_in_idle(GFileMonitor *monitor, GFile *child, GFile *other_file, GFileMonitorEvent event_type) {
  GFileMonitorPrivate *priv = monitor->priv;
  auto *change = g_new(FileChange, 1);
  // The event needs its own references: it is delivered later, when the caller's file or the
  // limiter record may be gone.
  change->child = G_FILE(g_object_ref(child));
  change->other_file = other_file != nullptr ? G_FILE(g_object_ref(other_file)) : nullptr;
  change->event_type = event_type;
  priv->pending_file_changes = g_slist_prepend(priv->pending_file_changes, change);
  if (priv->pending_file_change_source == nullptr) {
    GSource *source = g_idle_source_new();
    // Raised from the lower idle default, so that other default-priority work does not hold back
    // delivery.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The monitor outlives the source: dispose destroys it.
    g_source_set_callback(source, emit_pending_changes, monitor, nullptr);
    g_source_attach(source, priv->context);
    priv->pending_file_change_source = source;
  }
}

// ---- The rate limiter ----

// How long until the record has something to do; FALSE when it has nothing left.
static gboolean rate_limiter_wait(GFileMonitor *monitor, const RateLimiter *limiter, gint64 now, gint64 *wait) {
  // Widened to 64 bits so that doubling a limit near G_MAXINT below cannot overflow.
  gint64 rate_limit = monitor->priv->rate_limit_msec;
  gboolean needed = FALSE;
  gint64 min_wait = G_MAXINT64;
  // A record stays for twice the rate limit after the last sent change, so that new changes can be
  // measured against it. With a limit of 800 and a change sent at 10000 it is kept until 11600; at
  // 10500 the wait is 1100.
  if (limiter->last_sent_change != 0 && limiter->last_sent_change + 2 * rate_limit > now) {
    needed = TRUE;
    min_wait = MIN(min_wait, time_difference(now, limiter->last_sent_change + 2 * rate_limit));
  }
  // An overdue deadline gives a wait of 0, so the timer is armed to fire almost at once.
  if (limiter->send_delayed_change_at != 0) {
    needed = TRUE;
    min_wait = MIN(min_wait, time_difference(now, limiter->send_delayed_change_at));
  }
  if (limiter->send_virtual_changes_done_at != 0) {
    needed = TRUE;
    min_wait = MIN(min_wait, time_difference(now, limiter->send_virtual_changes_done_at));
  }
  *wait = min_wait;
  return needed;
}

// Declared early because the timer callback and the function that arms it refer to each other.
static gboolean rate_limiter_timeout(gpointer data);

// Drops records with nothing left and arms one timer for the earliest deadline of the rest.
static void update_rate_limiter_timeout(GFileMonitor *monitor, gint64 new_time) {
  GFileMonitorPrivate *priv = monitor->priv;
  // A timer that fires no later than the new deadline is kept, since its callback arms the next
  // one: a timer due at 10800 also serves a deadline of 12000. Passing 0 forces a full scan,
  // needed after deadlines were cleared.
  if (priv->timeout != nullptr && new_time != 0 && priv->timeout_fires_at <= new_time) return;
  gint64 now = now_msec();
  gint64 min_wait = G_MAXINT64;
  gboolean any = FALSE;
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init(&iter, priv->rate_limiter);
  while (g_hash_table_iter_next(&iter, nullptr, &value)) {
    gint64 wait;
    if (rate_limiter_wait(monitor, static_cast<RateLimiter *>(value), now, &wait)) {
      any = TRUE;
      min_wait = MIN(min_wait, wait);
    } else {
      // Removing through the iterator keeps the walk valid; rate_limiter_free releases the record.
      g_hash_table_iter_remove(&iter);
    }
  }
  if (priv->timeout != nullptr) {
    g_source_destroy(priv->timeout);
    g_source_unref(priv->timeout);
    priv->timeout = nullptr;
    priv->timeout_fires_at = 0;
  }
  if (!any) return;
  // The extra millisecond makes up for times being rounded down, so the deadline has passed when
  // the timer fires: a wait of 800 arms 801. Very long waits are capped to what the interval type
  // can hold.
  guint interval = static_cast<guint>(MIN(min_wait + 1, static_cast<gint64>(G_MAXUINT)));
  GSource *source = g_timeout_source_new(interval);
  g_source_set_callback(source, rate_limiter_timeout, monitor, nullptr);
  g_source_attach(source, priv->context);
  priv->timeout = source;
  // Records the deadline itself, without the extra millisecond, so it compares directly with the
  // deadlines callers pass in.
  priv->timeout_fires_at = now + min_wait;
}

static gboolean rate_limiter_timeout(gpointer data) {
  GFileMonitor *monitor = G_FILE_MONITOR(data);
  GFileMonitorPrivate *priv = monitor->priv;
  gint64 now = now_msec();
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init(&iter, priv->rate_limiter);
  while (g_hash_table_iter_next(&iter, nullptr, &value)) {
    auto *limiter = static_cast<RateLimiter *>(value);
    // The held-back change is handled before the hint, so when both are due CHANGED is queued
    // ahead of CHANGES_DONE_HINT.
    if (limiter->send_delayed_change_at != 0 && limiter->send_delayed_change_at <= now) {
      emit_in_idle(monitor, limiter->file, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
      limiter->send_delayed_change_at = 0;
      // A delayed change counts as sent and starts a new rate-limit window.
      limiter->last_sent_change = now;
    }
    if (limiter->send_virtual_changes_done_at != 0 && limiter->send_virtual_changes_done_at <= now) {
      emit_in_idle(monitor, limiter->file, nullptr, G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT);
      limiter->send_virtual_changes_done_at = 0;
    }
  }
  // The fired timer goes; a new one is armed for what is left.
  g_source_unref(priv->timeout);
  // Cleared before the update so that it finds no old timer to destroy; returning G_SOURCE_REMOVE
  // takes the fired source off its context.
  priv->timeout = nullptr;
  priv->timeout_fires_at = 0;
  update_rate_limiter_timeout(monitor, 0);
  return G_SOURCE_REMOVE;
}

void g_file_monitor_emit_event(GFileMonitor *monitor, GFile *child, GFile *other_file, GFileMonitorEvent event_type) {
  g_return_if_fail(G_IS_FILE_MONITOR(monitor));
  g_return_if_fail(G_IS_FILE(child));
  GFileMonitorPrivate *priv = monitor->priv;
  auto *limiter = static_cast<RateLimiter *>(g_hash_table_lookup(priv->rate_limiter, child));
  // Events other than CHANGED are not limited, but whatever is waiting for the file goes out
  // first. A deletion arriving while both deadlines are set is queued as CHANGED,
  // CHANGES_DONE_HINT, then DELETED.
  if (event_type != G_FILE_MONITOR_EVENT_CHANGED) {
    if (limiter != nullptr) {
      if (limiter->send_delayed_change_at != 0) {
        emit_in_idle(monitor, child, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
        limiter->send_delayed_change_at = 0;
        limiter->last_sent_change = now_msec();
      }
      if (event_type == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT) {
        // The real hint replaces the virtual one.
        limiter->send_virtual_changes_done_at = 0;
      } else if (limiter->send_virtual_changes_done_at != 0) {
        emit_in_idle(monitor, child, nullptr, G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT);
        limiter->send_virtual_changes_done_at = 0;
      }
      // Deadlines were just cleared, so the timer is worked out afresh and an idle record can go.
      update_rate_limiter_timeout(monitor, 0);
    }
    emit_in_idle(monitor, child, other_file, event_type);
    return;
  }
  gint64 now = now_msec();
  gint64 rate_limit = priv->rate_limit_msec;
  gboolean held_back = FALSE;
  // With a limit of 800, a change at 10000 is sent at once. One at 10300 is 300 later, so it is
  // held back until 11100. One at 10900 is 900 after the last sent change and goes out directly.
  if (limiter != nullptr && time_difference(limiter->last_sent_change, now) < rate_limit) {
    held_back = TRUE;
    // Only the first held-back change sets the deadline; later ones merge into it and cannot push
    // it further away.
    if (limiter->send_delayed_change_at == 0) {
      limiter->send_delayed_change_at = now + rate_limit;
      update_rate_limiter_timeout(monitor, limiter->send_delayed_change_at);
    }
  }
  if (limiter == nullptr) {
    // Zeroed, so no deadline is set yet. A file without a record is never held back, so its first
    // change is sent straight away.
    limiter = g_new0(RateLimiter, 1);
    limiter->file = G_FILE(g_object_ref(child));
    g_hash_table_insert(priv->rate_limiter, limiter->file, limiter);
  }
  if (!held_back) {
    emit_in_idle(monitor, child, other_file, event_type);
    limiter->last_sent_change = now;
    // The change just queued also covers the one that was waiting.
    limiter->send_delayed_change_at = 0;
    update_rate_limiter_timeout(monitor, now + 2 * rate_limit);
  }
  // Every change, sent or held back, moves the hint: changes at 10000 and 10300 put it at 12300.
  limiter->send_virtual_changes_done_at = now + virtual_changes_done_delay_msec;
  update_rate_limiter_timeout(monitor, limiter->send_virtual_changes_done_at);
}
