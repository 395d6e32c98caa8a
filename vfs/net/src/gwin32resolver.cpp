// The event-driven resolver: synchronous look-ups are the threaded resolver's; an asynchronous look-up runs the
// platform call on a shared worker pool, which signals an event descriptor that a source in the caller's main
// context watches. A cancellation completes the caller at once through an idle in the cancelling thread's
// context; the look-up's later event then only releases the request.
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "gresolver_internal.h"

struct _GWin32Resolver {
  GThreadedResolver parent_instance;
};

struct GWin32ResolverClass {
  GThreadedResolverClass parent_class;
};

namespace {

struct Win32LookupRequest {
  ResolverLookupKind kind;
  gchar *name;  // host name or record name (by name, service)
  GInetAddress *address;  // by address, with a reference
  int event;  // written by the worker when the platform call returned
  gint abandoned;  // atomic: cancelled, so a worker that has not started yet skips the call
  GResolverRawAnswer raw;  // written by the worker before it signals the event

  // The completion in the caller's context, the cancellation handler and a cancellation idle may run on
  // different threads; mutex guards what they share, and each holds a reference.
  pthread_mutex_t mutex;
  int ref_count;
  GCancellable *cancellable;  // with a reference, until the completion disconnects it
  gulong cancelled_id;
  GSimpleAsyncResult *result;  // until the caller has been told, by the completion or the cancellation
  GSource *cancel_idle;  // with a reference, between a cancellation and the completion
};

// ---- the event source ----

struct EventSource {
  GSource source;
  GPollFD poll;
};

gboolean event_prepare(GSource *, gint *timeout) {
  *timeout = -1;
  return FALSE;
}

gboolean event_check(GSource *source) { return reinterpret_cast<EventSource *>(source)->poll.revents != 0; }

gboolean event_dispatch(GSource *, GSourceFunc callback, gpointer data) { return callback(data); }

GSourceFuncs event_source_funcs = {event_prepare, event_check, event_dispatch, nullptr, nullptr, nullptr};

GSource *event_source_new(int fd) {
  GSource *source = g_source_new(&event_source_funcs, sizeof(EventSource));
  auto *event = reinterpret_cast<EventSource *>(source);
  event->poll.fd = fd;
  event->poll.events = G_IO_IN;
  g_source_add_poll(source, &event->poll);
  return source;
}

// ---- requests ----

GThreadPool *worker_pool;

void run_platform_call(gpointer data, gpointer) {
  auto *request = static_cast<Win32LookupRequest *>(data);
  STREAMIO_TAKE_OVER(request);
  if (!g_atomic_int_get(&request->abandoned))
    _g_resolver_raw_lookup(request->kind, request->name, request->address, &request->raw);
  guint64 one = 1;
  while (write(request->event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void request_unref(gpointer data) {
  auto *request = static_cast<Win32LookupRequest *>(data);
  pthread_mutex_lock(&request->mutex);
  int left = --request->ref_count;
  pthread_mutex_unlock(&request->mutex);
  if (left > 0) return;
  pthread_mutex_destroy(&request->mutex);
  close(request->event);
  _g_resolver_raw_clear(&request->raw);
  g_free(request->name);
  if (request->address != nullptr) g_object_unref(request->address);
  g_free(request);
}

void request_closure_unref(gpointer data, GClosure *) { request_unref(data); }

// The result, when the caller has not been told yet; whoever takes it tells the caller.
GSimpleAsyncResult *take_result(Win32LookupRequest *request) {
  GSimpleAsyncResult *result = request->result;
  request->result = nullptr;
  return result;
}

// The converted outcome of the platform call, which the result keeps for the finish.
void store_outcome(Win32LookupRequest *request, GSimpleAsyncResult *result) {
  GError *error = nullptr;
  gpointer value = _g_resolver_value_from_raw(request->kind, request->name, request->address, &request->raw, &error);
  g_simple_async_result_set_op_res_gpointer(result, value, _g_resolver_value_free_func(request->kind));
  if (error != nullptr) _g_simple_async_result_take_error(result, error);
}

// In the caller's main context, once the platform call returned.
gboolean request_completed(gpointer data) {
  auto *request = static_cast<Win32LookupRequest *>(data);
  guint64 count;
  while (read(request->event, &count, sizeof count) < 0 && errno == EINTR) {
  }
  pthread_mutex_lock(&request->mutex);
  GSource *cancel_idle = request->cancel_idle;
  request->cancel_idle = nullptr;
  GCancellable *cancellable = request->cancellable;
  request->cancellable = nullptr;
  GSimpleAsyncResult *result = take_result(request);
  pthread_mutex_unlock(&request->mutex);

  if (cancel_idle != nullptr) {
    g_source_destroy(cancel_idle);
    g_source_unref(cancel_idle);
  }
  if (cancellable != nullptr) {
    g_signal_handler_disconnect(cancellable, request->cancelled_id);
    g_object_unref(cancellable);
  }
  if (result != nullptr) {
    store_outcome(request, result);
    g_simple_async_result_complete(result);
    g_object_unref(result);
  }
  return G_SOURCE_REMOVE;
}

gboolean request_cancelled_idle(gpointer data) {
  auto *request = static_cast<Win32LookupRequest *>(data);
  pthread_mutex_lock(&request->mutex);
  GSimpleAsyncResult *result = take_result(request);
  pthread_mutex_unlock(&request->mutex);
  if (result != nullptr) {
    g_simple_async_result_set_error(result, G_IO_ERROR, G_IO_ERROR_CANCELLED, "%s", _("Operation was cancelled"));
    g_simple_async_result_complete(result);
    g_object_unref(result);
  }
  return G_SOURCE_REMOVE;
}

// On the cancelling thread: the caller is told from an idle of that thread's context.
void request_cancelled(GCancellable *, gpointer data) {
  auto *request = static_cast<Win32LookupRequest *>(data);
  STREAMIO_TAKE_OVER(request);
  g_atomic_int_set(&request->abandoned, TRUE);
  pthread_mutex_lock(&request->mutex);
  if (request->result != nullptr && request->cancel_idle == nullptr) {
    request->ref_count++;
    request->cancel_idle = g_idle_source_new();
    g_source_set_priority(request->cancel_idle, G_PRIORITY_DEFAULT);
    g_source_set_callback(request->cancel_idle, request_cancelled_idle, request, request_unref);
    g_source_attach(request->cancel_idle, g_main_context_get_thread_default());
  }
  pthread_mutex_unlock(&request->mutex);
}

gpointer make_worker_pool(gpointer) {
  worker_pool = g_thread_pool_new(run_platform_call, nullptr, RESOLVER_MAX_THREADS, FALSE, nullptr);
  return nullptr;
}

void start_request(GResolver *resolver, ResolverLookupKind kind, const gchar *name, GInetAddress *address,
                   GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data, gpointer tag) {
  static GOnce pool_once = G_ONCE_INIT;
  g_once(&pool_once, make_worker_pool, nullptr);

  auto *request = g_new0(Win32LookupRequest, 1);
  pthread_mutex_init(&request->mutex, nullptr);
  request->ref_count = 1;
  request->kind = kind;
  request->name = g_strdup(name);
  request->address = address != nullptr ? G_INET_ADDRESS(g_object_ref(address)) : nullptr;
  request->result = g_simple_async_result_new(G_OBJECT(resolver), callback, user_data, tag);
  request->event = eventfd(0, EFD_CLOEXEC);
  GSource *event_source = event_source_new(request->event);
  g_source_set_callback(event_source, request_completed, request, request_unref);
  if (cancellable != nullptr) {
    request->ref_count++;
    request->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    STREAMIO_HAND_OVER(request);  // to a cancelling thread
    request->cancelled_id = g_signal_connect_data(cancellable, "cancelled", G_CALLBACK(request_cancelled), request,
                                                  request_closure_unref, static_cast<GConnectFlags>(0));
  }
  g_source_attach(event_source, g_main_context_get_thread_default());
  g_source_unref(event_source);
  STREAMIO_HAND_OVER(request);
  g_thread_pool_push(worker_pool, request, nullptr);
}

}  // namespace

STREAMIO_TYPE_NAMES(Win32Resolver)
G_DEFINE_TYPE(StreamioWin32Resolver, g_win32_resolver, G_TYPE_THREADED_RESOLVER)

static void g_win32_resolver_lookup_by_name_async(GResolver *resolver, const gchar *hostname, GCancellable *cancellable,
                                                  GAsyncReadyCallback callback, gpointer user_data) {
  start_request(resolver, ResolverLookupKind::by_name, hostname, nullptr, cancellable, callback, user_data,
                STREAMIO_TAG(g_win32_resolver_lookup_by_name_async));
}

static void g_win32_resolver_lookup_by_address_async(GResolver *resolver, GInetAddress *address,
                                                     GCancellable *cancellable, GAsyncReadyCallback callback,
                                                     gpointer user_data) {
  start_request(resolver, ResolverLookupKind::by_address, nullptr, address, cancellable, callback, user_data,
                STREAMIO_TAG(g_win32_resolver_lookup_by_address_async));
}

static void g_win32_resolver_lookup_service_async(GResolver *resolver, const gchar *rrname, GCancellable *cancellable,
                                                  GAsyncReadyCallback callback, gpointer user_data) {
  start_request(resolver, ResolverLookupKind::service, rrname, nullptr, cancellable, callback, user_data,
                STREAMIO_TAG(g_win32_resolver_lookup_service_async));
}

// The finishes hand out copies, so that a result kept past its callback stays usable.
static gpointer copy_address(gconstpointer address, gpointer) { return g_object_ref(const_cast<gpointer>(address)); }

static gpointer copy_target(gconstpointer target, gpointer) {
  return g_srv_target_copy(static_cast<GSrvTarget *>(const_cast<gpointer>(target)));
}

static GList *g_win32_resolver_lookup_by_name_finish(GResolver *resolver, GAsyncResult *result, GError **) {
  g_return_val_if_fail(
      g_simple_async_result_is_valid(result, G_OBJECT(resolver), STREAMIO_TAG(g_win32_resolver_lookup_by_name_async)),
      NULL);
  auto *addresses = static_cast<GList *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result)));
  return g_list_copy_deep(addresses, copy_address, nullptr);
}

static gchar *g_win32_resolver_lookup_by_address_finish(GResolver *resolver, GAsyncResult *result, GError **) {
  g_return_val_if_fail(g_simple_async_result_is_valid(result, G_OBJECT(resolver),
                                                      STREAMIO_TAG(g_win32_resolver_lookup_by_address_async)),
                       NULL);
  return g_strdup(static_cast<gchar *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result))));
}

static GList *g_win32_resolver_lookup_service_finish(GResolver *resolver, GAsyncResult *result, GError **) {
  g_return_val_if_fail(
      g_simple_async_result_is_valid(result, G_OBJECT(resolver), STREAMIO_TAG(g_win32_resolver_lookup_service_async)),
      NULL);
  auto *targets = static_cast<GList *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result)));
  return g_list_copy_deep(targets, copy_target, nullptr);
}

static void g_win32_resolver_class_init(GWin32ResolverClass *klass) {
  GResolverClass *resolver_class = G_RESOLVER_CLASS(klass);
  resolver_class->lookup_by_name_async = g_win32_resolver_lookup_by_name_async;
  resolver_class->lookup_by_name_finish = g_win32_resolver_lookup_by_name_finish;
  resolver_class->lookup_by_address_async = g_win32_resolver_lookup_by_address_async;
  resolver_class->lookup_by_address_finish = g_win32_resolver_lookup_by_address_finish;
  resolver_class->lookup_service_async = g_win32_resolver_lookup_service_async;
  resolver_class->lookup_service_finish = g_win32_resolver_lookup_service_finish;
}

static void g_win32_resolver_init(GWin32Resolver *) {}
