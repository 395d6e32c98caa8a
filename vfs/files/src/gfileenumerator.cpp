// The file enumerator base: hands out the children of a directory one information record at a time, one
// operation at a time, nothing after close; a failure that ends an asynchronous batch after some records is
// kept and reported by the next call.
#include "gfile_internal.h"
#include "gstream_internal.h"

// Reads a directory's children through virtual calls that a subclass supplies, and guards them so
// that one operation runs at a time. The synchronous entry points check the private flags, mark
// the enumerator pending and call the class directly. The asynchronous ones make the same checks,
// take a reference, store the caller's callback here and pass in a wrapper that clears the flag
// before calling it. The default asynchronous forms at the end run the subclass's blocking
// next_file and close_fn through _g_run_in_thread. Once closed is set, next_file fails with
// G_IO_ERROR_CLOSED.
struct _GFileEnumeratorPrivate {
  GFile *container;
  guint closed : 1;
  // Set for the length of one operation; calls that would start another refuse with
  // G_IO_ERROR_PENDING meanwhile. It is a plain bit with no lock around it.
  guint pending : 1;
  // The caller's callback while a wrapper stands in for it. One slot is enough because pending
  // admits a single operation.
  GAsyncReadyCallback outstanding_callback;
  // Error that cut an asynchronous batch short after some records were read. It is owned here
  // until next_file hands it to its caller or finalize frees it.
  GError *outstanding_error;
};

enum { PROP_0, PROP_CONTAINER };

STREAMIO_TYPE_NAMES(FileEnumerator)
STREAMIO_PRIVATE_NAME(FileEnumerator)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioFileEnumerator, g_file_enumerator, G_TYPE_OBJECT)

STREAMIO_SLOT(GFileEnumerator, GObject, priv, 0);
STREAMIO_SLOTS(GFileEnumerator, GObject, 1);
STREAMIO_SLOT(GFileEnumeratorClass, GObjectClass, next_file, 0);
STREAMIO_SLOT(GFileEnumeratorClass, GObjectClass, close_finish, 5);
STREAMIO_SLOTS(GFileEnumeratorClass, GObjectClass, 6);

static void g_file_enumerator_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(object);
  switch (prop_id) {
    // Takes a reference of its own. The property is construct-only, so there is no earlier
    // container to release.
    case PROP_CONTAINER: enumerator->priv->container = G_FILE(g_value_dup_object(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_file_enumerator_dispose(GObject *object) {
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(object);
  // Clears the pointer as well as the reference, because GObject may run dispose more than once.
  g_clear_object(&enumerator->priv->container);
  G_OBJECT_CLASS(g_file_enumerator_parent_class)->dispose(object);
}

static void g_file_enumerator_finalize(GObject *object) {
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(object);
  // Closes an enumerator its user left open. There is nobody to report to, so the error is
  // dropped, and dispose has already set container to null by the time close_fn runs.
  if (!enumerator->priv->closed) g_file_enumerator_close(enumerator, nullptr, nullptr);
  if (enumerator->priv->outstanding_error != nullptr) g_error_free(enumerator->priv->outstanding_error);
  G_OBJECT_CLASS(g_file_enumerator_parent_class)->finalize(object);
}

static void g_file_enumerator_real_next_files_async(GFileEnumerator *enumerator, int num_files, int io_priority,
                                                    GCancellable *cancellable, GAsyncReadyCallback callback,
                                                    gpointer user_data);
static GList *g_file_enumerator_real_next_files_finish(GFileEnumerator *enumerator, GAsyncResult *result,
                                                       GError **error);
static void g_file_enumerator_real_close_async(GFileEnumerator *enumerator, int io_priority, GCancellable *cancellable,
                                               GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_file_enumerator_real_close_finish(GFileEnumerator *enumerator, GAsyncResult *result, GError **error);

static void g_file_enumerator_class_init(GFileEnumeratorClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_file_enumerator_set_property;
  gobject_class->dispose = g_file_enumerator_dispose;
  gobject_class->finalize = g_file_enumerator_finalize;
  // The defaults wrap the blocking calls, so a subclass can leave these four alone. next_file and
  // close_fn get no default here and have to come from the subclass.
  klass->next_files_async = g_file_enumerator_real_next_files_async;
  klass->next_files_finish = g_file_enumerator_real_next_files_finish;
  klass->close_async = g_file_enumerator_real_close_async;
  klass->close_finish = g_file_enumerator_real_close_finish;
  g_object_class_install_property(
      gobject_class, PROP_CONTAINER,
      g_param_spec_object(
          "container", "Container", "The container that is being enumerated", G_TYPE_FILE,
          static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void g_file_enumerator_init(GFileEnumerator *enumerator) {
  enumerator->priv = static_cast<GFileEnumeratorPrivate *>(g_file_enumerator_get_instance_private(enumerator));
}

static void set_pending_error(GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PENDING, _("File enumerator has outstanding operation"));
}

// Returns the next record, or NULL. NULL with error left unset means the directory is exhausted,
// which is how next_files_worker reads the same virtual call.
GFileInfo *g_file_enumerator_next_file(GFileEnumerator *enumerator, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), NULL);
  GFileEnumeratorPrivate *priv = enumerator->priv;
  if (priv->closed) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, _("Enumerator is closed"));
    return NULL;
  }
  if (priv->pending) {
    set_pending_error(error);
    return NULL;
  }
  // A stored failure is delivered before any further reading. Ownership moves to the caller, so
  // the field must be cleared or finalize would free the error again; the call after this one goes
  // back to reading.
  if (priv->outstanding_error != nullptr) {
    g_propagate_error(error, priv->outstanding_error);
    priv->outstanding_error = nullptr;
    return NULL;
  }
  // Makes the cancellable the thread's current one while the subclass runs. The pop below has to
  // match this push, with the same null test.
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  // Held across the virtual call, so a nested call on the same enumerator gets the pending error
  // instead of re-entering the subclass.
  priv->pending = TRUE;
  GFileInfo *info = G_FILE_ENUMERATOR_GET_CLASS(enumerator)->next_file(enumerator, cancellable, error);
  priv->pending = FALSE;
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  return info;
}

// Closing twice is harmless: the second call returns TRUE without reaching the subclass. A close
// during another operation fails and leaves the enumerator open.
gboolean g_file_enumerator_close(GFileEnumerator *enumerator, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), FALSE);
  GFileEnumeratorPrivate *priv = enumerator->priv;
  if (priv->closed) return TRUE;
  if (priv->pending) {
    set_pending_error(error);
    return FALSE;
  }
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  priv->pending = TRUE;
  gboolean ok = G_FILE_ENUMERATOR_GET_CLASS(enumerator)->close_fn(enumerator, cancellable, error);
  priv->pending = FALSE;
  // Set even when close_fn failed, so a failed close is not retried, by a second call or by
  // finalize.
  priv->closed = TRUE;
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  return ok;
}

// Reports why an asynchronous call cannot start; FALSE when it can.
static gboolean report_busy_or_closed(GFileEnumerator *enumerator, GAsyncReadyCallback callback, gpointer user_data) {
  if (enumerator->priv->closed) {
    // The error arrives from an idle callback, so the caller's callback does not run inside the
    // call that started the operation. The translated text goes through "%s" so it is not parsed
    // as a format.
    g_simple_async_report_error_in_idle(G_OBJECT(enumerator), callback, user_data, G_IO_ERROR, G_IO_ERROR_CLOSED, "%s",
                                        _("File enumerator is already closed"));
    return TRUE;
  }
  if (enumerator->priv->pending) {
    g_simple_async_report_error_in_idle(G_OBJECT(enumerator), callback, user_data, G_IO_ERROR, G_IO_ERROR_PENDING, "%s",
                                        _("File enumerator has outstanding operation"));
    return TRUE;
  }
  return FALSE;
}

static void next_async_done(GObject *source, GAsyncResult *res, gpointer user_data) {
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(source);
  // Cleared before the callback runs, so the callback can start the next batch at once.
  enumerator->priv->pending = FALSE;
  GAsyncReadyCallback callback = enumerator->priv->outstanding_callback;
  if (callback != nullptr) callback(source, res, user_data);
  // Balances the reference taken when the batch started. It comes last because the callback may
  // drop the caller's own reference.
  g_object_unref(enumerator);
}

void g_file_enumerator_next_files_async(GFileEnumerator *enumerator, int num_files, int io_priority,
                                        GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE_ENUMERATOR(enumerator));
  g_return_if_fail(num_files >= 0);
  // A request for nothing completes without touching pending, and does so even on a closed or busy
  // enumerator because this test precedes those checks.
  if (num_files == 0) {
    _g_complete_early(G_OBJECT(enumerator), callback, user_data, STREAMIO_TAG(g_file_enumerator_next_files_async));
    return;
  }
  if (report_busy_or_closed(enumerator, callback, user_data)) return;
  enumerator->priv->pending = TRUE;
  // The class receives next_async_done in place of the caller's callback, while user_data passes
  // straight through to it.
  enumerator->priv->outstanding_callback = callback;
  // Keeps the enumerator alive until next_async_done, even if the caller lets go of it meanwhile.
  g_object_ref(enumerator);
  G_FILE_ENUMERATOR_GET_CLASS(enumerator)
      ->next_files_async(enumerator, num_files, io_priority, cancellable, next_async_done, user_data);
}

GList *g_file_enumerator_next_files_finish(GFileEnumerator *enumerator, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), NULL);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), NULL);
  gboolean failed;
  // The tag is the one given to _g_complete_early, which ties this test to the zero-count branch
  // above.
  if (_g_finished_early(result, STREAMIO_TAG(g_file_enumerator_next_files_async), error, &failed)) return NULL;
  return G_FILE_ENUMERATOR_GET_CLASS(enumerator)->next_files_finish(enumerator, result, error);
}

static void close_async_done(GObject *source, GAsyncResult *res, gpointer user_data) {
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(source);
  enumerator->priv->pending = FALSE;
  // Set before the callback and whatever the outcome, as in the synchronous close, so the callback
  // already sees a closed enumerator.
  enumerator->priv->closed = TRUE;
  GAsyncReadyCallback callback = enumerator->priv->outstanding_callback;
  if (callback != nullptr) callback(source, res, user_data);
  g_object_unref(enumerator);
}

void g_file_enumerator_close_async(GFileEnumerator *enumerator, int io_priority, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE_ENUMERATOR(enumerator));
  // Unlike g_file_enumerator_close, closing an enumerator that is already closed reports
  // G_IO_ERROR_CLOSED here.
  if (report_busy_or_closed(enumerator, callback, user_data)) return;
  enumerator->priv->pending = TRUE;
  enumerator->priv->outstanding_callback = callback;
  g_object_ref(enumerator);
  G_FILE_ENUMERATOR_GET_CLASS(enumerator)
      ->close_async(enumerator, io_priority, cancellable, close_async_done, user_data);
}

gboolean g_file_enumerator_close_finish(GFileEnumerator *enumerator, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  // A failure stored in the result is reported here, before the class is asked. That is why the
  // default close_finish can simply return TRUE.
  if (_g_async_result_propagate(result, error)) return FALSE;
  return G_FILE_ENUMERATOR_GET_CLASS(enumerator)->close_finish(enumerator, result, error);
}

gboolean g_file_enumerator_is_closed(GFileEnumerator *enumerator) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), TRUE);
  return enumerator->priv->closed;
}

gboolean g_file_enumerator_has_pending(GFileEnumerator *enumerator) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), TRUE);
  return enumerator->priv->pending;
}

void g_file_enumerator_set_pending(GFileEnumerator *enumerator, gboolean pending) {
  g_return_if_fail(G_IS_FILE_ENUMERATOR(enumerator));
  // Reduced to 0 or 1 because the field is one bit wide: a true value of 2 stored directly would
  // keep only its low bit and read back as 0.
  enumerator->priv->pending = pending ? 1 : 0;
}

// The reference stays with the enumerator; a caller that keeps the container longer must take its
// own.
GFile *g_file_enumerator_get_container(GFileEnumerator *enumerator) {
  g_return_val_if_fail(G_IS_FILE_ENUMERATOR(enumerator), NULL);
  return enumerator->priv->container;
}

// ---- Default asynchronous forms ----

namespace {
// Carries the request into the worker and the records back out to the finish call.
struct NextFilesOp {
  int num_files;
  GList *files;  // newest first
};
}  // namespace

static void next_files_op_free(gpointer data) {
  auto *op = static_cast<NextFilesOp *>(data);
  // Releases records that were not collected. After a normal finish the list is null and nothing
  // is unreferenced.
  g_list_free_full(op->files, g_object_unref);
  g_free(op);
}

// Calls the class's next_file directly. The public function would refuse, since pending is already
// set for this batch.
static void next_files_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  auto *op = static_cast<NextFilesOp *>(g_simple_async_result_get_op_res_gpointer(res));
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(object);
  GFileEnumeratorClass *klass = G_FILE_ENUMERATOR_GET_CLASS(enumerator);
  for (int i = 0; i < op->num_files; i++) {
    GError *error = nullptr;
    GFileInfo *info = nullptr;
    if (!g_cancellable_set_error_if_cancelled(cancellable, &error))
      info = klass->next_file(enumerator, cancellable, &error);
    if (info != nullptr) {
      op->files = g_list_prepend(op->files, info);
      continue;
    }
    // An error on the first read fails the whole batch. With num_files 10 and a failure at i = 3,
    // the three records already read are delivered and the error is stored, unless it is a
    // cancellation, which is dropped. No record and no error means the end, giving a short or
    // empty list.
    if (error != nullptr) {
      if (i == 0) _g_simple_async_result_take_error(res, error);
      else if (error->code == G_IO_ERROR_CANCELLED && error->domain == G_IO_ERROR) g_error_free(error);
      else enumerator->priv->outstanding_error = error;
    }
    break;
  }
}

static void g_file_enumerator_real_next_files_async(GFileEnumerator *enumerator, int num_files, int io_priority,
                                                    GCancellable *cancellable, GAsyncReadyCallback callback,
                                                    gpointer user_data) {
  auto *op = g_new0(NextFilesOp, 1);
  op->num_files = num_files;
  _g_run_in_thread(G_OBJECT(enumerator), STREAMIO_TAG(g_file_enumerator_real_next_files_async), next_files_worker,
                   io_priority, cancellable, callback, user_data, op, next_files_op_free);
}

static GList *g_file_enumerator_real_next_files_finish(GFileEnumerator *, GAsyncResult *result, GError **) {
  auto *op = static_cast<NextFilesOp *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result)));
  GList *files = op->files;
  // Hands the list to the caller; without this, next_files_op_free would release the same records.
  // The order is newest first, so reads a, b, c come back as c, b, a.
  op->files = nullptr;
  return files;
}

static void close_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileEnumerator *enumerator = G_FILE_ENUMERATOR(object);
  GError *error = nullptr;
  // Uses close_fn rather than the public close, which would see pending set and refuse.
  // close_async_done marks the enumerator closed afterwards.
  if (!G_FILE_ENUMERATOR_GET_CLASS(enumerator)->close_fn(enumerator, cancellable, &error))
    _g_simple_async_result_take_error(res, error);
}

static void g_file_enumerator_real_close_async(GFileEnumerator *enumerator, int io_priority, GCancellable *cancellable,
                                               GAsyncReadyCallback callback, gpointer user_data) {
  // A cancellation does not replace the close's own outcome.
  _g_run_in_thread(G_OBJECT(enumerator), STREAMIO_TAG(g_file_enumerator_real_close_async), close_worker, io_priority,
                   cancellable, callback, user_data, nullptr, g_free, _GCancellation::unhandled);
}

static gboolean g_file_enumerator_real_close_finish(GFileEnumerator *, GAsyncResult *, GError **) { return TRUE; }
