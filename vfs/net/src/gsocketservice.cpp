// Socket services: a listener that accepts continuously and announces each connection with "incoming", and
// the threaded service that runs each connection's "run" handler on a pool thread of its own.
#include "streamio_internal.h"

// Keeps one accept at a time running on a listener, announces its connection, then starts the
// next. start_accept queues an idle, the idle begins the accept, and g_socket_service_ready emits
// the signal and queues again while active is set. Start, stop and address changes cancel an
// outstanding accept and leave its completion to decide what follows. The threaded service takes
// the connection as class handler, queues a job, and stops or restarts accepting as job_count
// reaches or leaves max_threads. Where both locks are held, job_count is taken before active; keep
// that order.
struct _GSocketServicePrivate {
  // One object for the whole life of the service, reset after each accept so that an old
  // cancellation does not hit the next one.
  GCancellable *cancellable;
  // The thread-default context at creation: accepts always start there, also when a pool thread of a
  // threaded service restarts the service.
  GMainContext *context;
  // Whether the service should accept. It can differ from outstanding_accept for a while, for
  // instance after a stop whose cancelled accept has not completed yet.
  guint active : 1;
  // Set from the moment the idle is queued until the accept has completed. It shares its storage
  // unit with active, so both need the same lock.
  guint outstanding_accept : 1;
};

enum { INCOMING_SIGNAL, LAST_SERVICE_SIGNAL };
static guint service_signals[LAST_SERVICE_SIGNAL];

// One lock for the flags of all services. It is not held while a signal is emitted, so a handler
// may call start or stop.
G_LOCK_DEFINE_STATIC(active);

STREAMIO_TYPE_NAMES(SocketService)
STREAMIO_PRIVATE_NAME(SocketService)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioSocketService, g_socket_service, G_TYPE_SOCKET_LISTENER)

static void g_socket_service_ready(GObject *object, GAsyncResult *result, gpointer user_data);

// A service stopped between the request and this idle (a pool thread restarts it while the application stops
// it) starts no accept: it could only fail, on a listener that may be closed by now.
static gboolean start_accept_in_context(gpointer data) {
  auto *service = static_cast<GSocketService *>(data);
  STREAMIO_LOCK(active);
  gboolean active = service->priv->active;
  if (!active) {
    service->priv->outstanding_accept = FALSE;
    // The stop cancelled this object, and no accept will complete to reset it. Left cancelled, it
    // would make the first accept after the next start fail at once.
    g_cancellable_reset(service->priv->cancellable);
  }
  STREAMIO_UNLOCK(active);
  if (!active) return G_SOURCE_REMOVE;
  // The accept delivers its callback to the thread-default context of the moment, so the service's
  // own context is pushed around the call.
  g_main_context_push_thread_default(service->priv->context);
  g_socket_listener_accept_async(G_SOCKET_LISTENER(service), service->priv->cancellable, g_socket_service_ready,
                                 g_object_ref(service));
  g_main_context_pop_thread_default(service->priv->context);
  return G_SOURCE_REMOVE;
}

// Called with `active` held, so the accept always starts from an idle of the service's context, which takes
// the lock itself.
static void start_accept(GSocketService *service) {
  // Set already when the idle is queued, so a second start or a change before it runs cannot lead
  // to two accepts.
  service->priv->outstanding_accept = TRUE;
  // The idle owns this reference and releases it when it is destroyed, whether it has run or not.
  _g_idle_in_context(service->priv->context, start_accept_in_context, g_object_ref(service), g_object_unref);
}

static void g_socket_service_ready(GObject *object, GAsyncResult *result, gpointer user_data) {
  GSocketService *service = G_SOCKET_SERVICE(object);
  GError *error = nullptr;
  GObject *source_object = nullptr;
  GSocketConnection *connection = g_socket_listener_accept_finish(G_SOCKET_LISTENER(object), result, &source_object,
                                                                  &error);
  if (connection != nullptr) {
    // The answer is not used: the connection is released below either way, so a handler that wants
    // to keep it must take a reference during the emission.
    gboolean handled = FALSE;
    g_signal_emit(service, service_signals[INCOMING_SIGNAL], 0, connection, source_object, &handled);
    g_object_unref(connection);
  } else {
    // Cancelling is the normal way to interrupt an accept here, so only other errors earn a
    // warning.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) g_warning("fail: %s", error->message);
    g_error_free(error);
  }
  STREAMIO_LOCK(active);
  // outstanding_accept is still set during the emission, so a handler calling stop also cancels
  // this object. The reset must therefore follow the emission and precede the next accept; active
  // then tells whether there is to be one.
  g_cancellable_reset(service->priv->cancellable);
  service->priv->outstanding_accept = FALSE;
  if (service->priv->active) start_accept(service);
  STREAMIO_UNLOCK(active);
  // Releases the reference given to the accept. It comes last because it may be the one that kept
  // the service alive.
  g_object_unref(static_cast<GObject *>(user_data));
}

static void g_socket_service_changed(GSocketListener *listener) {
  GSocketService *service = G_SOCKET_SERVICE(listener);
  STREAMIO_LOCK(active);
  // An inactive service needs nothing here, as a later start accepts on the set as it is then.
  if (service->priv->active) {
    // An outstanding accept ends and restarts on the whole set.
    if (service->priv->outstanding_accept) g_cancellable_cancel(service->priv->cancellable);
    else start_accept(service);
  }
  STREAMIO_UNLOCK(active);
}

// Claims nothing, so without other handlers the connection is simply released after the emission.
static gboolean g_socket_service_real_incoming(GSocketService *, GSocketConnection *, GObject *) { return FALSE; }

// A queued idle and a running accept each hold a reference, so neither can be outstanding here and
// nothing has to be cancelled.
static void g_socket_service_finalize(GObject *object) {
  GSocketService *service = G_SOCKET_SERVICE(object);
  g_object_unref(service->priv->cancellable);
  g_main_context_unref(service->priv->context);
  G_OBJECT_CLASS(g_socket_service_parent_class)->finalize(object);
}

static void g_socket_service_class_init(GSocketServiceClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_socket_service_finalize;
  G_SOCKET_LISTENER_CLASS(klass)->changed = g_socket_service_changed;
  klass->incoming = g_socket_service_real_incoming;
  // The accumulator ends the emission at the first TRUE, and the class handler runs after ordinary
  // connected ones. A connected handler that returns TRUE thus keeps the connection from the class
  // handler, which in a threaded service means from the pool.
  service_signals[INCOMING_SIGNAL] = g_signal_new(
      "incoming", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(GSocketServiceClass, incoming),
      g_signal_accumulator_true_handled, nullptr, nullptr, G_TYPE_BOOLEAN, 2, G_TYPE_SOCKET_CONNECTION, G_TYPE_OBJECT);
}

static void g_socket_service_init(GSocketService *service) {
  service->priv = static_cast<GSocketServicePrivate *>(g_socket_service_get_instance_private(service));
  service->priv->cancellable = g_cancellable_new();
  service->priv->context = g_main_context_ref_thread_default();
  // Active from birth, yet nothing is accepted until the listener reports a change, as when a
  // first address is added.
  service->priv->active = TRUE;
}

GSocketService *g_socket_service_new(void) { return G_SOCKET_SERVICE(g_object_new(G_TYPE_SOCKET_SERVICE, nullptr)); }

void g_socket_service_start(GSocketService *service) {
  g_return_if_fail(G_IS_SOCKET_SERVICE(service));
  STREAMIO_LOCK(active);
  if (!service->priv->active) {
    service->priv->active = TRUE;
    // Still outstanding means that a stop came just before. Its completion will find active set
    // and queue a new accept; starting one here as well would make two.
    if (service->priv->outstanding_accept) g_cancellable_cancel(service->priv->cancellable);
    else start_accept(service);
  }
  STREAMIO_UNLOCK(active);
}

// Returns without waiting for the accept to end. A connection accepted just before the
// cancellation is still announced, since the completion does not look at active before emitting.
void g_socket_service_stop(GSocketService *service) {
  g_return_if_fail(G_IS_SOCKET_SERVICE(service));
  STREAMIO_LOCK(active);
  if (service->priv->active) {
    service->priv->active = FALSE;
    if (service->priv->outstanding_accept) g_cancellable_cancel(service->priv->cancellable);
  }
  STREAMIO_UNLOCK(active);
}

gboolean g_socket_service_is_active(GSocketService *service) {
  g_return_val_if_fail(G_IS_SOCKET_SERVICE(service), FALSE);
  STREAMIO_LOCK(active);
  gboolean is_active = service->priv->active;
  STREAMIO_UNLOCK(active);
  return is_active;
}

// ---- GThreadedSocketService ----

struct _GThreadedSocketServicePrivate {
  GThreadPool *thread_pool;
  int max_threads;
  // Jobs queued or running, raised before the push and lowered after the handler has returned.
  gint job_count;
};

enum { PROP_0, PROP_MAX_THREADS };
enum { RUN_SIGNAL, LAST_THREADED_SIGNAL };
static guint threaded_signals[LAST_THREADED_SIGNAL];

G_LOCK_DEFINE_STATIC(job_count);

// Owns a reference to each object it names, with source_object allowed to be null; the pool thread
// releases them.
struct ServiceJob {
  GThreadedSocketService *service;
  GSocketConnection *connection;
  GObject *source_object;
};

STREAMIO_TYPE_NAMES(ThreadedSocketService)
STREAMIO_PRIVATE_NAME(ThreadedSocketService)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioThreadedSocketService, g_threaded_socket_service, G_TYPE_SOCKET_SERVICE)

static void g_threaded_socket_service_func(gpointer data, gpointer) {
  auto *job = static_cast<ServiceJob *>(data);
  STREAMIO_TAKE_OVER(job);
  GThreadedSocketService *service = job->service;
  gboolean handled = FALSE;
  g_signal_emit(service, threaded_signals[RUN_SIGNAL], 0, job->connection, job->source_object, &handled);
  g_object_unref(job->connection);
  if (job->source_object != nullptr) g_object_unref(job->source_object);
  g_free(job);
  STREAMIO_LOCK(job_count);
  // The old value is compared, so only the step away from the limit restarts the service: with a
  // limit of 10, going from 10 to 9 does, from 9 to 8 does not. Calling start under the lock keeps
  // starts and stops in the order of the count changes.
  if (service->priv->job_count-- == service->priv->max_threads) g_socket_service_start(G_SOCKET_SERVICE(service));
  STREAMIO_UNLOCK(job_count);
  g_object_unref(service);
}

static gboolean g_threaded_socket_service_incoming(GSocketService *socket_service, GSocketConnection *connection,
                                                   GObject *source_object) {
  GThreadedSocketService *service = G_THREADED_SOCKET_SERVICE(socket_service);
  auto *job = g_new(ServiceJob, 1);
  // References are taken because the emitter releases the connection as soon as the emission ends,
  // possibly before a pool thread gets to the job.
  job->service = G_THREADED_SOCKET_SERVICE(g_object_ref(service));
  job->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
  job->source_object = source_object != nullptr ? G_OBJECT(g_object_ref(source_object)) : nullptr;
  // Counted before the push, so a job that finishes quickly cannot lower the count before it was
  // raised.
  STREAMIO_LOCK(job_count);
  // All threads busy: stop accepting until one is free again.
  if (++service->priv->job_count == service->priv->max_threads) g_socket_service_stop(socket_service);
  STREAMIO_UNLOCK(job_count);
  STREAMIO_HAND_OVER(job);
  g_thread_pool_push(service->priv->thread_pool, job, nullptr);
  return FALSE;
}

static void g_threaded_socket_service_constructed(GObject *object) {
  GThreadedSocketService *service = G_THREADED_SOCKET_SERVICE(object);
  // Created here and not in init, because max-threads is a construct property and has its final
  // value only now. FALSE asks for a pool that is not exclusive, so its threads may be shared with
  // other such pools.
  service->priv->thread_pool = g_thread_pool_new(g_threaded_socket_service_func, nullptr, service->priv->max_threads,
                                                 FALSE, nullptr);
  G_OBJECT_CLASS(g_threaded_socket_service_parent_class)->constructed(object);
}

static void g_threaded_socket_service_finalize(GObject *object) {
  GThreadedSocketService *service = G_THREADED_SOCKET_SERVICE(object);
  g_thread_pool_free(service->priv->thread_pool, FALSE, TRUE);
  G_OBJECT_CLASS(g_threaded_socket_service_parent_class)->finalize(object);
}

static void g_threaded_socket_service_set_property(GObject *object, guint prop_id, const GValue *value,
                                                   GParamSpec *pspec) {
  if (prop_id == PROP_MAX_THREADS) G_THREADED_SOCKET_SERVICE(object)->priv->max_threads = g_value_get_int(value);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_threaded_socket_service_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  if (prop_id == PROP_MAX_THREADS) g_value_set_int(value, G_THREADED_SOCKET_SERVICE(object)->priv->max_threads);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_threaded_socket_service_class_init(GThreadedSocketServiceClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->constructed = g_threaded_socket_service_constructed;
  gobject_class->finalize = g_threaded_socket_service_finalize;
  gobject_class->set_property = g_threaded_socket_service_set_property;
  gobject_class->get_property = g_threaded_socket_service_get_property;
  G_SOCKET_SERVICE_CLASS(klass)->incoming = g_threaded_socket_service_incoming;
  threaded_signals[RUN_SIGNAL] = g_signal_new(
      "run", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(GThreadedSocketServiceClass, run),
      g_signal_accumulator_true_handled, nullptr, nullptr, G_TYPE_BOOLEAN, 2, G_TYPE_SOCKET_CONNECTION, G_TYPE_OBJECT);
  // Construct-only, because the pool receives the limit once; a later change would make the
  // stopping point differ from the pool's real size.
  g_object_class_install_property(
      gobject_class, PROP_MAX_THREADS,
      g_param_spec_int("max-threads", _("Max threads"),
                       _("The max number of threads handling clients for this service"), -1, G_MAXINT, 10,
                       static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void g_threaded_socket_service_init(GThreadedSocketService *service) {
  service->priv = static_cast<GThreadedSocketServicePrivate *>(g_threaded_socket_service_get_instance_private(service));
  service->priv->max_threads = 10;
}

// With -1 the pool has no limit and accepting is never stopped for load, since job_count does not
// take that value.
GSocketService *g_threaded_socket_service_new(int max_threads) {
  return G_SOCKET_SERVICE(g_object_new(G_TYPE_THREADED_SOCKET_SERVICE, "max-threads", max_threads, nullptr));
}
