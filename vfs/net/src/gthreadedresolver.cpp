// The threaded resolver: the platform's blocking look-ups (getaddrinfo, getnameinfo, res_nquery) run on a thread
// pool of the resolver's own, so that a waiting caller can be released at once on cancellation while the
// platform call finishes in the background.
#include <arpa/nameser.h>
#include <pthread.h>
#include <resolv.h>

#include <cerrno>
#include <cstring>

#include "gresolver_internal.h"
#include "suite/mutex.h"

// ---- the platform's look-ups ----

namespace {

// The name server of SRV look-ups when a test has set one.
struct SrvServer {
  bool set;
  struct sockaddr_in address;
  int timeout_seconds;
};
suite::static_mutex srv_server_lock;
SrvServer srv_server;

// The C library shares one parsed resolv.conf between resolver states, behind locks of its own that
// ThreadSanitizer cannot see; setting states up and down one at a time costs little and lets it see the order.
suite::static_mutex res_state_lock;

}  // namespace

void _g_resolver_set_srv_server(const struct sockaddr_in *server, int timeout_seconds) {
  suite::scoped_lock hold(srv_server_lock);
  srv_server.set = server != nullptr;
  if (server != nullptr) srv_server.address = *server;
  srv_server.timeout_seconds = timeout_seconds;
}

static void _g_resolver_raw_by_name(const gchar *hostname, GResolverRawAnswer *raw) {
  raw->addresses = nullptr;
  raw->code = getaddrinfo(hostname, nullptr, &_g_resolver_addrinfo_hints, &raw->addresses);
  raw->saved_errno = errno;
}

static void _g_resolver_raw_by_address(GInetAddress *address, GResolverRawAnswer *raw) {
  struct sockaddr_storage native;
  socklen_t length;
  raw->hostname[0] = '\0';
  if (!_g_resolver_address_to_sockaddr(address, &native, &length)) {
    raw->code = EAI_FAMILY;
    return;
  }
  raw->code = getnameinfo(reinterpret_cast<struct sockaddr *>(&native), length, raw->hostname, sizeof raw->hostname,
                          nullptr, 0, NI_NAMEREQD);
  raw->saved_errno = errno;
}

static void _g_resolver_raw_service(const gchar *rrname, GResolverRawAnswer *raw) {
  // Each look-up has a resolver state of its own: the process-wide one is not safe across threads.
  struct __res_state state;
  memset(&state, 0, sizeof state);
  raw->answer = nullptr;
  raw->answer_length = -1;
  int init_result;
  {
    suite::scoped_lock hold(res_state_lock);
    init_result = res_ninit(&state);
  }
  if (init_result != 0) {
    raw->code = NO_RECOVERY;
    return;
  }
  {
    suite::scoped_lock hold(srv_server_lock);
    if (srv_server.set) {
      state.nsaddr_list[0] = srv_server.address;
      state.nscount = 1;
      state.retrans = srv_server.timeout_seconds;
      state.retry = 1;
    }
  }
  raw->answer = static_cast<guint8 *>(g_malloc(RESOLVER_DNS_ANSWER_MAX));
  raw->answer_length = res_nquery(&state, rrname, ns_c_in, ns_t_srv, raw->answer, RESOLVER_DNS_ANSWER_MAX);
  raw->code = state.res_h_errno;
  suite::scoped_lock hold(res_state_lock);
  res_nclose(&state);
}

void _g_resolver_raw_lookup(ResolverLookupKind kind, const gchar *name, GInetAddress *address,
                            GResolverRawAnswer *raw) {
  switch (kind) {
    case ResolverLookupKind::by_name: _g_resolver_raw_by_name(name, raw); break;
    case ResolverLookupKind::by_address: _g_resolver_raw_by_address(address, raw); break;
    case ResolverLookupKind::service: _g_resolver_raw_service(name, raw); break;
  }
}

void _g_resolver_raw_clear(GResolverRawAnswer *raw) {
  if (raw->addresses != nullptr) freeaddrinfo(raw->addresses);
  raw->addresses = nullptr;
  g_free(raw->answer);
  raw->answer = nullptr;
}

// ---- requests shared by the caller and a pool thread ----

namespace {

struct LookupRequest {
  ResolverLookupKind kind;
  gchar *name;  // host name or record name (by name, service)
  GInetAddress *address;  // by address, with a reference
  GCancellable *cancellable;  // with a reference until the request completes
  gulong cancelled_id;
  GSimpleAsyncResult *result;  // of an asynchronous request, until it completes

  // Guarded by mutex. The first of the worker and the cancellation to complete the request sets output and
  // error; the other's outcome is dropped.
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  int ref_count;
  gboolean complete;
  gpointer output;  // address list, host name or target list
  GError *error;
};

void free_output(ResolverLookupKind kind, gpointer output) {
  if (output != nullptr) _g_resolver_value_free_func(kind)(output);
}

void request_unref(LookupRequest *request) {
  pthread_mutex_lock(&request->mutex);
  int left = --request->ref_count;
  pthread_mutex_unlock(&request->mutex);
  if (left > 0) return;
  pthread_mutex_destroy(&request->mutex);
  pthread_cond_destroy(&request->cond);
  if (request->error != nullptr) g_error_free(request->error);
  free_output(request->kind, request->output);
  g_free(request->name);
  if (request->address != nullptr) g_object_unref(request->address);
  g_free(request);
}

// Runs the look-up on whatever thread calls it; no lock is held.
gpointer run_lookup(const LookupRequest *request, GError **error) {
  GResolverRawAnswer raw = {};
  _g_resolver_raw_lookup(request->kind, request->name, request->address, &raw);
  gpointer output = _g_resolver_value_from_raw(request->kind, request->name, request->address, &raw, error);
  _g_resolver_raw_clear(&raw);
  return output;
}

// Completes the request with the worker's outcome, or with the cancellation when cancelled is set; the loser
// of the two finds the request complete and its outcome is dropped.
void request_complete(LookupRequest *request, gpointer output, GError *error, gboolean cancelled) {
  pthread_mutex_lock(&request->mutex);
  if (request->complete) {
    pthread_mutex_unlock(&request->mutex);
    free_output(request->kind, output);
    if (error != nullptr) g_error_free(error);
    return;
  }
  request->complete = TRUE;
  if (cancelled) {
    request->error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, _("Operation was cancelled"));
  } else {
    request->output = output;
    request->error = error;
  }
  GCancellable *cancellable = request->cancellable;
  gulong cancelled_id = request->cancelled_id;
  request->cancellable = nullptr;
  GSimpleAsyncResult *result = request->result;
  request->result = nullptr;
  if (result != nullptr && request->error != nullptr) g_simple_async_result_set_from_error(result, request->error);
  pthread_cond_signal(&request->cond);
  pthread_mutex_unlock(&request->mutex);

  if (cancellable != nullptr) {
    g_signal_handler_disconnect(cancellable, cancelled_id);
    g_object_unref(cancellable);
  }
  if (result != nullptr) {
    g_simple_async_result_complete_in_idle(result);
    g_object_unref(result);
  }
}

void request_cancelled(GCancellable *, gpointer data) {
  STREAMIO_TAKE_OVER(data);
  request_complete(static_cast<LookupRequest *>(data), nullptr, nullptr, TRUE);
}

void request_cancelled_notify(gpointer data, GClosure *) { request_unref(static_cast<LookupRequest *>(data)); }

// A new request, locked: the creator unlocks it once it is queued and the creator is ready for its completion.
// One reference is the caller's, one the worker's, and one the cancellation handler's.
LookupRequest *request_new(ResolverLookupKind kind, const gchar *name, GInetAddress *address,
                           GCancellable *cancellable) {
  auto *request = g_new0(LookupRequest, 1);
  request->kind = kind;
  request->name = g_strdup(name);
  request->address = address != nullptr ? G_INET_ADDRESS(g_object_ref(address)) : nullptr;
  pthread_mutex_init(&request->mutex, nullptr);
  pthread_cond_init(&request->cond, nullptr);
  request->ref_count = 2;
  pthread_mutex_lock(&request->mutex);
  if (cancellable != nullptr) {
    request->ref_count++;
    request->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    STREAMIO_HAND_OVER(request);  // to a cancelling thread
    request->cancelled_id = g_signal_connect_data(cancellable, "cancelled", G_CALLBACK(request_cancelled), request,
                                                  request_cancelled_notify, static_cast<GConnectFlags>(0));
  }
  return request;
}

// A pool thread: a request cancelled while it waited in the queue is dropped unrun.
void threaded_resolver_thread(gpointer data, gpointer) {
  auto *request = static_cast<LookupRequest *>(data);
  STREAMIO_TAKE_OVER(request);
  pthread_mutex_lock(&request->mutex);
  gboolean complete = request->complete;
  pthread_mutex_unlock(&request->mutex);
  if (!complete) {
    GError *error = nullptr;
    gpointer output = run_lookup(request, &error);
    request_complete(request, output, error, FALSE);
  }
  request_unref(request);
}

}  // namespace

// ---- GThreadedResolver ----

STREAMIO_TYPE_NAMES(ThreadedResolver)
G_DEFINE_TYPE(StreamioThreadedResolver, g_threaded_resolver, G_TYPE_RESOLVER)

// Waits for the request (on the calling thread when nothing can cancel it) and returns its outcome.
static gpointer resolve_sync(GThreadedResolver *resolver, LookupRequest *request, GError **error) {
  if (request->cancellable == nullptr || resolver->thread_pool == nullptr) {
    pthread_mutex_unlock(&request->mutex);
    threaded_resolver_thread(request, nullptr);
    pthread_mutex_lock(&request->mutex);
  } else {
    STREAMIO_HAND_OVER(request);
    g_thread_pool_push(resolver->thread_pool, request, nullptr);
    while (!request->complete) pthread_cond_wait(&request->cond, &request->mutex);
  }
  gpointer output = request->output;
  request->output = nullptr;
  GError *failure = request->error;
  request->error = nullptr;
  pthread_mutex_unlock(&request->mutex);
  if (failure != nullptr) g_propagate_error(error, failure);
  request_unref(request);
  return output;
}

static void request_unref_notify(gpointer data) { request_unref(static_cast<LookupRequest *>(data)); }

// The result's one reference is the request's until the request completes; the caller's reference to the
// request is the result's.
static void resolve_async(GThreadedResolver *resolver, LookupRequest *request, GAsyncReadyCallback callback,
                          gpointer user_data, gpointer tag) {
  request->result = g_simple_async_result_new(G_OBJECT(resolver), callback, user_data, tag);
  g_simple_async_result_set_op_res_gpointer(request->result, request, request_unref_notify);
  STREAMIO_HAND_OVER(request);
  g_thread_pool_push(resolver->thread_pool, request, nullptr);
  pthread_mutex_unlock(&request->mutex);
}

static gpointer resolve_finish(GResolver *resolver, GAsyncResult *result, gpointer tag) {
  g_return_val_if_fail(g_simple_async_result_is_valid(result, G_OBJECT(resolver), tag), NULL);
  auto *request = static_cast<LookupRequest *>(
      g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result)));
  pthread_mutex_lock(&request->mutex);
  gpointer output = request->output;
  request->output = nullptr;
  pthread_mutex_unlock(&request->mutex);
  return output;
}

static GList *g_threaded_resolver_lookup_by_name(GResolver *resolver, const gchar *hostname, GCancellable *cancellable,
                                                 GError **error) {
  LookupRequest *request = request_new(ResolverLookupKind::by_name, hostname, nullptr, cancellable);
  return static_cast<GList *>(resolve_sync(G_THREADED_RESOLVER(resolver), request, error));
}

static void g_threaded_resolver_lookup_by_name_async(GResolver *resolver, const gchar *hostname,
                                                     GCancellable *cancellable, GAsyncReadyCallback callback,
                                                     gpointer user_data) {
  LookupRequest *request = request_new(ResolverLookupKind::by_name, hostname, nullptr, cancellable);
  resolve_async(G_THREADED_RESOLVER(resolver), request, callback, user_data,
                STREAMIO_TAG(g_threaded_resolver_lookup_by_name_async));
}

static GList *g_threaded_resolver_lookup_by_name_finish(GResolver *resolver, GAsyncResult *result, GError **) {
  return static_cast<GList *>(resolve_finish(resolver, result, STREAMIO_TAG(g_threaded_resolver_lookup_by_name_async)));
}

static gchar *g_threaded_resolver_lookup_by_address(GResolver *resolver, GInetAddress *address,
                                                    GCancellable *cancellable, GError **error) {
  LookupRequest *request = request_new(ResolverLookupKind::by_address, nullptr, address, cancellable);
  return static_cast<gchar *>(resolve_sync(G_THREADED_RESOLVER(resolver), request, error));
}

static void g_threaded_resolver_lookup_by_address_async(GResolver *resolver, GInetAddress *address,
                                                        GCancellable *cancellable, GAsyncReadyCallback callback,
                                                        gpointer user_data) {
  LookupRequest *request = request_new(ResolverLookupKind::by_address, nullptr, address, cancellable);
  resolve_async(G_THREADED_RESOLVER(resolver), request, callback, user_data,
                STREAMIO_TAG(g_threaded_resolver_lookup_by_address_async));
}

static gchar *g_threaded_resolver_lookup_by_address_finish(GResolver *resolver, GAsyncResult *result, GError **) {
  return static_cast<gchar *>(
      resolve_finish(resolver, result, STREAMIO_TAG(g_threaded_resolver_lookup_by_address_async)));
}

static GList *g_threaded_resolver_lookup_service(GResolver *resolver, const gchar *rrname, GCancellable *cancellable,
                                                 GError **error) {
  LookupRequest *request = request_new(ResolverLookupKind::service, rrname, nullptr, cancellable);
  return static_cast<GList *>(resolve_sync(G_THREADED_RESOLVER(resolver), request, error));
}

static void g_threaded_resolver_lookup_service_async(GResolver *resolver, const gchar *rrname,
                                                     GCancellable *cancellable, GAsyncReadyCallback callback,
                                                     gpointer user_data) {
  LookupRequest *request = request_new(ResolverLookupKind::service, rrname, nullptr, cancellable);
  resolve_async(G_THREADED_RESOLVER(resolver), request, callback, user_data,
                STREAMIO_TAG(g_threaded_resolver_lookup_service_async));
}

static GList *g_threaded_resolver_lookup_service_finish(GResolver *resolver, GAsyncResult *result, GError **) {
  return static_cast<GList *>(resolve_finish(resolver, result, STREAMIO_TAG(g_threaded_resolver_lookup_service_async)));
}

static void g_threaded_resolver_finalize(GObject *object) {
  // Queued look-ups still run; the pool goes away after the last of them.
  g_thread_pool_free(G_THREADED_RESOLVER(object)->thread_pool, FALSE, FALSE);
  G_OBJECT_CLASS(g_threaded_resolver_parent_class)->finalize(object);
}

static void g_threaded_resolver_class_init(GThreadedResolverClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_threaded_resolver_finalize;
  GResolverClass *resolver_class = G_RESOLVER_CLASS(klass);
  resolver_class->lookup_by_name = g_threaded_resolver_lookup_by_name;
  resolver_class->lookup_by_name_async = g_threaded_resolver_lookup_by_name_async;
  resolver_class->lookup_by_name_finish = g_threaded_resolver_lookup_by_name_finish;
  resolver_class->lookup_by_address = g_threaded_resolver_lookup_by_address;
  resolver_class->lookup_by_address_async = g_threaded_resolver_lookup_by_address_async;
  resolver_class->lookup_by_address_finish = g_threaded_resolver_lookup_by_address_finish;
  resolver_class->lookup_service = g_threaded_resolver_lookup_service;
  resolver_class->lookup_service_async = g_threaded_resolver_lookup_service_async;
  resolver_class->lookup_service_finish = g_threaded_resolver_lookup_service_finish;
}

static void g_threaded_resolver_init(GThreadedResolver *resolver) {
  resolver->thread_pool = g_thread_pool_new(threaded_resolver_thread, nullptr, RESOLVER_MAX_THREADS, FALSE, nullptr);
}
