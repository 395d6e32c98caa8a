// The asynchronous result that all of streamio uses: it holds an operation's value or error and delivers the
// completion at once, from an idle callback, or after a function ran in a scheduler thread. A result is
// touched by one thread at a time (creator, pool thread, main-loop thread), so it takes no lock.
#include "streamio_internal.h"

// The struct is shared by reference count: the creator holds one reference, and a pending idle
// delivery or thread run takes its own. The creator may therefore drop its reference as soon as
// the operation has been started.
struct _GSimpleAsyncResult {
  GObject parent_instance;
  GObject *source_object;  // referenced, or null
  GAsyncReadyCallback callback;
  gpointer user_data;
  GMainContext *context;  // thread-default context at creation, referenced; null is the default context
  // Owned. It goes back to null once the error has been handed on, so failed, not this field,
  // tells whether the operation failed.
  GError *error;
  gboolean failed;  // set with the first error, never cleared
  gboolean handle_cancellation;
  gpointer source_tag;
  // Nothing records which member was stored last, so a caller must read the value with the getter
  // that matches the setter it used.
  union {
    gpointer v_pointer;
    gboolean v_boolean;
    gssize v_ssize;
  } op_res;
  // Set only together with v_pointer and possibly null even then. clear_op_res relies on this to
  // know when the union holds something to release.
  GDestroyNotify destroy_op_res;
};

struct _GSimpleAsyncResultClass {
  GObjectClass parent_class;
};

static void g_simple_async_result_async_result_iface_init(GAsyncResultIface *iface);

STREAMIO_TYPE_NAMES(SimpleAsyncResult)
G_DEFINE_TYPE_WITH_CODE(StreamioSimpleAsyncResult, g_simple_async_result, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ASYNC_RESULT, g_simple_async_result_async_result_iface_init))

static void clear_op_res(GSimpleAsyncResult *simple) {
  if (simple->destroy_op_res != nullptr) simple->destroy_op_res(simple->op_res.v_pointer);
  simple->destroy_op_res = nullptr;
  // Zeroing v_ssize also covers the narrower v_boolean, so the next setter starts from an empty
  // union.
  simple->op_res.v_ssize = 0;
}

static void g_simple_async_result_finalize(GObject *object) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(object);
  if (simple->source_object != nullptr) g_object_unref(simple->source_object);
  if (simple->context != nullptr) g_main_context_unref(simple->context);
  clear_op_res(simple);
  if (simple->error != nullptr) g_error_free(simple->error);
  // Chaining up comes last, after the fields have been released, because the parent's finalizer
  // tears down the object itself.
  G_OBJECT_CLASS(g_simple_async_result_parent_class)->finalize(object);
}

static void g_simple_async_result_class_init(GSimpleAsyncResultClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_simple_async_result_finalize;
}

static void g_simple_async_result_init(GSimpleAsyncResult *simple) {
  simple->handle_cancellation = TRUE;
  // The context is fixed here, on the creating thread. A thread that wants delivery in its own
  // context must push that context before it creates the result. The getter lends the context
  // without a reference, so the next line takes one.
  simple->context = g_main_context_get_thread_default();
  if (simple->context != nullptr) g_main_context_ref(simple->context);
}

static gpointer g_simple_async_result_get_user_data(GAsyncResult *res) { return G_SIMPLE_ASYNC_RESULT(res)->user_data; }

static GObject *g_simple_async_result_get_source_object(GAsyncResult *res) {
  GObject *source = G_SIMPLE_ASYNC_RESULT(res)->source_object;
  // The caller gets a reference of its own and must release it, as g_simple_async_result_is_valid
  // does.
  return source != nullptr ? G_OBJECT(g_object_ref(source)) : nullptr;
}

static void g_simple_async_result_async_result_iface_init(GAsyncResultIface *iface) {
  iface->get_user_data = g_simple_async_result_get_user_data;
  iface->get_source_object = g_simple_async_result_get_source_object;
}

// The source object is kept alive by the result, while user_data and source_tag are only stored
// and are not released by it.
GSimpleAsyncResult *g_simple_async_result_new(GObject *source_object, GAsyncReadyCallback callback, gpointer user_data,
                                              gpointer source_tag) {
  g_return_val_if_fail(!source_object || G_IS_OBJECT(source_object), NULL);
  auto *simple = G_SIMPLE_ASYNC_RESULT(g_object_new(G_TYPE_SIMPLE_ASYNC_RESULT, nullptr));
  simple->callback = callback;
  simple->source_object = source_object != nullptr ? G_OBJECT(g_object_ref(source_object)) : nullptr;
  simple->user_data = user_data;
  simple->source_tag = source_tag;
  return simple;
}

GSimpleAsyncResult *g_simple_async_result_new_error(GObject *source_object, GAsyncReadyCallback callback,
                                                    gpointer user_data, GQuark domain, gint code, const char *format,
                                                    ...) {
  g_return_val_if_fail(!source_object || G_IS_OBJECT(source_object), NULL);
  g_return_val_if_fail(domain != 0, NULL);
  g_return_val_if_fail(format != NULL, NULL);
  // The tag is null here, so g_simple_async_result_is_valid accepts such a result only when it is
  // asked about a null tag.
  GSimpleAsyncResult *simple = g_simple_async_result_new(source_object, callback, user_data, nullptr);
  va_list args;
  va_start(args, format);
  g_simple_async_result_set_error_va(simple, domain, code, format, args);
  va_end(args);
  return simple;
}

GSimpleAsyncResult *g_simple_async_result_new_from_error(GObject *source_object, GAsyncReadyCallback callback,
                                                         gpointer user_data, const GError *error) {
  g_return_val_if_fail(!source_object || G_IS_OBJECT(source_object), NULL);
  GSimpleAsyncResult *simple = g_simple_async_result_new(source_object, callback, user_data, nullptr);
  g_simple_async_result_set_from_error(simple, error);
  return simple;
}

// With a destroy function the result takes over op_res. The old value is destroyed before the new
// one is stored, so op_res must not be the pointer that the result already owns.
void g_simple_async_result_set_op_res_gpointer(GSimpleAsyncResult *simple, gpointer op_res,
                                               GDestroyNotify destroy_op_res) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  clear_op_res(simple);
  simple->op_res.v_pointer = op_res;
  simple->destroy_op_res = destroy_op_res;
}

// The pointer is lent: a destroy function given with it still runs at the next setter call or when
// the result is finalised.
gpointer g_simple_async_result_get_op_res_gpointer(GSimpleAsyncResult *simple) {
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple), NULL);
  return simple->op_res.v_pointer;
}

void g_simple_async_result_set_op_res_gssize(GSimpleAsyncResult *simple, gssize op_res) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  clear_op_res(simple);
  simple->op_res.v_ssize = op_res;
}

gssize g_simple_async_result_get_op_res_gssize(GSimpleAsyncResult *simple) {
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple), 0);
  return simple->op_res.v_ssize;
}

void g_simple_async_result_set_op_res_gboolean(GSimpleAsyncResult *simple, gboolean op_res) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  clear_op_res(simple);
  // Normalises the value, so 5 is stored as 1 and can be compared with TRUE.
  simple->op_res.v_boolean = op_res ? TRUE : FALSE;
}

gboolean g_simple_async_result_get_op_res_gboolean(GSimpleAsyncResult *simple) {
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple), FALSE);
  return simple->op_res.v_boolean;
}

gpointer g_simple_async_result_get_source_tag(GSimpleAsyncResult *simple) {
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple), NULL);
  return simple->source_tag;
}

void g_simple_async_result_set_handle_cancellation(GSimpleAsyncResult *simple, gboolean handle_cancellation) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  simple->handle_cancellation = handle_cancellation;
}

// The latest error wins, and the caller keeps its own. Since the old error is freed before the
// copy is made, error must not be the one that this result holds.
void g_simple_async_result_set_from_error(GSimpleAsyncResult *simple, const GError *error) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  g_return_if_fail(error != NULL);
  if (simple->error != nullptr) g_error_free(simple->error);
  simple->error = g_error_copy(error);
  simple->failed = TRUE;
}

void g_simple_async_result_set_error_va(GSimpleAsyncResult *simple, GQuark domain, gint code, const char *format,
                                        va_list args) {
  // The checks come before any change, so a refused call, for example one with domain 0, leaves an
  // earlier error and the failed flag as they were.
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  g_return_if_fail(domain != 0);
  g_return_if_fail(format != NULL);
  if (simple->error != nullptr) g_error_free(simple->error);
  simple->error = g_error_new_valist(domain, code, format, args);
  simple->failed = TRUE;
}

void g_simple_async_result_set_error(GSimpleAsyncResult *simple, GQuark domain, gint code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  g_simple_async_result_set_error_va(simple, domain, code, format, args);
  va_end(args);
}

// The error goes to the destination once; the result stays failed afterwards.
gboolean g_simple_async_result_propagate_error(GSimpleAsyncResult *simple, GError **dest) {
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple), FALSE);
  if (!simple->failed) return FALSE;
  if (simple->error != nullptr) {
    // Ownership moves to dest, or the error is freed when dest is null. Either way the field must
    // be cleared next, or finalising the result would free the error a second time.
    g_propagate_error(dest, simple->error);
    simple->error = nullptr;
  }
  // Still TRUE on a second call, although dest is then left untouched: a failed operation must not
  // look successful because its error was already collected.
  return TRUE;
}

gboolean _g_async_result_propagate(GAsyncResult *result, GError **error) {
  // For another kind of GAsyncResult the test stops here: the answer is FALSE, error is untouched,
  // and the caller goes on to collect the value.
  return G_IS_SIMPLE_ASYNC_RESULT(result) &&
         g_simple_async_result_propagate_error(G_SIMPLE_ASYNC_RESULT(result), error);
}

// Calls the callback before it returns, on the calling thread. The other ways of completing end up
// here from a source in the result's context.
void g_simple_async_result_complete(GSimpleAsyncResult *simple) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));

  GSource *current = g_main_current_source();
  // Outside a main-loop dispatch there is no current source and nothing to compare. A destroyed
  // source is passed over because it can no longer be asked for its context.
  if (current != nullptr && !g_source_is_destroyed(current)) {
    GMainContext *context = g_source_get_context(current);
    // A result created without a thread-default context stores null, so the default context is
    // mapped to null before the comparison. Otherwise ordinary delivery in the default loop would
    // warn.
    if (context == g_main_context_default()) context = nullptr;
    if (context != simple->context) g_warning("g_simple_async_result_complete() called from wrong context!");
  }

  if (simple->callback != nullptr) {
    // The callback may drop what was the last reference, and the result must outlive the call.
    g_object_ref(simple);
    simple->callback(simple->source_object, G_ASYNC_RESULT(simple), simple->user_data);
    g_object_unref(simple);
  }
}

void _g_idle_in_context(GMainContext *context, GSourceFunc func, gpointer data, GDestroyNotify notify) {
  GSource *source = g_idle_source_new();
  // Idle sources start at a lower priority, where a busy main loop could hold completions back for
  // long.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, func, data, notify);
  // This must precede the attach: once attached, the source may be dispatched by another thread at
  // any moment.
  STREAMIO_HAND_OVER(data);
  g_source_attach(source, context);
  // The context keeps its own reference to an attached source until the source is removed.
  g_source_unref(source);
}

static gboolean complete_in_idle_cb(gpointer data) {
  STREAMIO_TAKE_OVER(data);
  g_simple_async_result_complete(G_SIMPLE_ASYNC_RESULT(data));
  return G_SOURCE_REMOVE;
}

void g_simple_async_result_complete_in_idle(GSimpleAsyncResult *simple) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  // The source owns this extra reference and drops it through the notify, after the callback has
  // run or when the source is destroyed without running.
  _g_idle_in_context(simple->context, complete_in_idle_cb, g_object_ref(simple), g_object_unref);
}

namespace {

// Allocated by the starting thread, used by the pool thread and freed by complete_after_thread.
// Each passes it on and does not touch it again, so it needs no lock.
struct RunInThreadData {
  GSimpleAsyncResult *simple;  // referenced
  GCancellable *cancellable;  // referenced, or null
  GSimpleAsyncThreadFunc func;
};

// Replaces whatever error the thread function may have set, so the caller sees the cancellation.
void set_cancelled(GSimpleAsyncResult *simple) {
  // The translated text goes in as an argument, so a percent sign in a translation is not read as
  // a format.
  g_simple_async_result_set_error(simple, G_IO_ERROR, G_IO_ERROR_CANCELLED, "%s", _("Operation was cancelled"));
}

// In the caller's main context: an operation cancelled after its thread finished still reports the
// cancellation, unless the result does not handle cancellation (closing).
gboolean complete_after_thread(gpointer user_data) {
  STREAMIO_TAKE_OVER(user_data);
  auto *data = static_cast<RunInThreadData *>(user_data);
  // A null cancellable counts as not cancelled, so no separate test is needed.
  if (data->simple->handle_cancellation && g_cancellable_is_cancelled(data->cancellable)) set_cancelled(data->simple);
  // The callback runs before the references are dropped, because it still needs the result and may
  // ask for its value or error.
  g_simple_async_result_complete(data->simple);
  if (data->cancellable != nullptr) g_object_unref(data->cancellable);
  g_object_unref(data->simple);
  g_free(data);
  return G_SOURCE_REMOVE;
}

gboolean run_in_thread_job(GIOSchedulerJob *, GCancellable *cancellable, gpointer user_data) {
  auto *data = static_cast<RunInThreadData *>(user_data);
  GSimpleAsyncResult *simple = data->simple;
  // An operation cancelled while it was queued does not start its function at all. With handling
  // switched off the function runs regardless and can look at the cancellable itself.
  if (simple->handle_cancellation && g_cancellable_is_cancelled(cancellable)) set_cancelled(simple);
  else data->func(simple, simple->source_object, cancellable);
  // From here data belongs to the main loop, which may free it before this function returns. The
  // notify is null because complete_after_thread does the freeing.
  _g_idle_in_context(simple->context, complete_after_thread, data, nullptr);
  // FALSE ends the job; TRUE would make the scheduler call this function again with data it no
  // longer owns.
  return FALSE;
}

}  // namespace

void g_simple_async_result_run_in_thread(GSimpleAsyncResult *simple, GSimpleAsyncThreadFunc func, int io_priority,
                                         GCancellable *cancellable) {
  g_return_if_fail(G_IS_SIMPLE_ASYNC_RESULT(simple));
  g_return_if_fail(func != NULL);
  auto *data = g_new(RunInThreadData, 1);
  data->func = func;
  data->simple = G_SIMPLE_ASYNC_RESULT(g_object_ref(simple));
  data->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  // No destroy notify is given, since data outlives the job. The scheduler takes a reference to
  // the cancellable for the job's run, while the one in data lasts until delivery.
  g_io_scheduler_push_job(run_in_thread_job, data, nullptr, io_priority, cancellable);
}

gboolean g_simple_async_result_is_valid(GAsyncResult *result, GObject *source, gpointer source_tag) {
  if (!G_IS_SIMPLE_ASYNC_RESULT(result)) return FALSE;
  GObject *compare = g_async_result_get_source_object(result);
  // Only the address is compared, so the reference can be dropped before the answer is used. A
  // result without a source matches a null source.
  gboolean same_source = compare == source;
  if (compare != nullptr) g_object_unref(compare);
  return same_source && G_SIMPLE_ASYNC_RESULT(result)->source_tag == source_tag;
}

void g_simple_async_report_error_in_idle(GObject *object, GAsyncReadyCallback callback, gpointer user_data,
                                         GQuark domain, gint code, const char *format, ...) {
  g_return_if_fail(G_IS_OBJECT(object));
  g_return_if_fail(domain != 0);
  g_return_if_fail(format != NULL);
  GSimpleAsyncResult *simple = g_simple_async_result_new(object, callback, user_data, nullptr);
  va_list args;
  va_start(args, format);
  g_simple_async_result_set_error_va(simple, domain, code, format, args);
  va_end(args);
  g_simple_async_result_complete_in_idle(simple);
  // The pending idle source holds its own reference, so the result lives until the callback has
  // run.
  g_object_unref(simple);
}

void g_simple_async_report_gerror_in_idle(GObject *object, GAsyncReadyCallback callback, gpointer user_data,
                                          const GError *error) {
  g_return_if_fail(G_IS_OBJECT(object));
  g_return_if_fail(error != NULL);
  GSimpleAsyncResult *simple = g_simple_async_result_new_from_error(object, callback, user_data, error);
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

void _g_run_in_thread(GObject *object, gpointer tag, GSimpleAsyncThreadFunc func, int io_priority,
                      GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data, gpointer op,
                      GDestroyNotify op_free, _GCancellation cancellation) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(object, callback, user_data, tag);
  // Without op the union stays empty and op_free is not used, which is why its default of g_free
  // does no harm.
  if (op != nullptr) g_simple_async_result_set_op_res_gpointer(simple, op, op_free);
  if (cancellation == _GCancellation::unhandled) g_simple_async_result_set_handle_cancellation(simple, FALSE);
  g_simple_async_result_run_in_thread(simple, func, io_priority, cancellable);
  g_object_unref(simple);
}

// Takes ownership instead of copying, unlike g_simple_async_result_set_from_error, so the caller
// must not free the error afterwards.
void _g_simple_async_result_take_error(GSimpleAsyncResult *simple, GError *error) {
  if (simple->error != nullptr) g_error_free(simple->error);
  simple->error = error;
  simple->failed = TRUE;
}
