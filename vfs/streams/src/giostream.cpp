// A read-write stream: one input and one output stream over the same resource, closed as one.
#include "gstream_internal.h"

// The state that the stream's methods share, with the flags closed and pending and the caller's
// callback of an asynchronous close. A close claims pending, runs the class's close_fn or
// close_async, sets closed and only then clears pending.
struct _GIOStreamPrivate : StreamState {};

// GObject reserves property id 0, so PROP_0 holds that place and the real ids start at 1.
enum { PROP_0, PROP_INPUT_STREAM, PROP_OUTPUT_STREAM, PROP_CLOSED };

STREAMIO_TYPE_NAMES(IOStream)
STREAMIO_PRIVATE_NAME(IOStream)
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(StreamioIOStream, g_io_stream, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GIOStream, GObject, priv, 0);
// Slot numbers count from 0 behind the parent record: priv is 0, so the total is 1. The class
// record below ends at slot 4 with a total of 5.
STREAMIO_SLOTS(GIOStream, GObject, 1);
STREAMIO_SLOT(GIOStreamClass, GObjectClass, get_input_stream, 0);
STREAMIO_SLOT(GIOStreamClass, GObjectClass, get_output_stream, 1);
STREAMIO_SLOT(GIOStreamClass, GObjectClass, close_fn, 2);
STREAMIO_SLOT(GIOStreamClass, GObjectClass, close_async, 3);
STREAMIO_SLOT(GIOStreamClass, GObjectClass, close_finish, 4);
STREAMIO_SLOTS(GIOStreamClass, GObjectClass, 5);

static gboolean g_io_stream_real_close(GIOStream *stream, GCancellable *cancellable, GError **error);
static void g_io_stream_real_close_async(GIOStream *stream, int io_priority, GCancellable *cancellable,
                                         GAsyncReadyCallback callback, gpointer user_data);
static gboolean g_io_stream_real_close_finish(GIOStream *stream, GAsyncResult *result, GError **error);

// GObject may dispose an object more than once; the closed flag keeps the second run from closing
// again. No error is passed, so a failure here goes unreported, and a caller who needs the outcome
// must close before dropping the last reference.
static void g_io_stream_dispose(GObject *object) {
  GIOStream *stream = G_IO_STREAM(object);
  if (!stream->priv->closed) g_io_stream_close(stream, nullptr, nullptr);
  G_OBJECT_CLASS(g_io_stream_parent_class)->dispose(object);
}

static void g_io_stream_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GIOStream *stream = G_IO_STREAM(object);
  switch (prop_id) {
    // g_value_set_object takes its own reference, so the getter's result is borrowed and needs no
    // unref here.
    case PROP_INPUT_STREAM: g_value_set_object(value, g_io_stream_get_input_stream(stream)); break;
    case PROP_OUTPUT_STREAM: g_value_set_object(value, g_io_stream_get_output_stream(stream)); break;
    case PROP_CLOSED: g_value_set_boolean(value, stream->priv->closed); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// "closed" is registered writable, yet no property can be set.
static void g_io_stream_set_property(GObject *object, guint prop_id, const GValue *, GParamSpec *pspec) {
  G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_io_stream_class_init(GIOStreamClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->dispose = g_io_stream_dispose;
  gobject_class->get_property = g_io_stream_get_property;
  gobject_class->set_property = g_io_stream_set_property;
  // Defaults for subclasses. get_input_stream and get_output_stream get none, so a concrete
  // subclass has to fill in both; the getters assert it.
  klass->close_fn = g_io_stream_real_close;
  klass->close_async = g_io_stream_real_close_async;
  klass->close_finish = g_io_stream_real_close_finish;

  auto flags = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_INPUT_STREAM,
      g_param_spec_object("input-stream", "Input stream", "The GInputStream to read from", G_TYPE_INPUT_STREAM, flags));
  g_object_class_install_property(gobject_class, PROP_OUTPUT_STREAM,
                                  g_param_spec_object("output-stream", "Output stream", "The GOutputStream to write to",
                                                      G_TYPE_OUTPUT_STREAM, flags));
  g_object_class_install_property(
      gobject_class, PROP_CLOSED,
      g_param_spec_boolean("closed", "Closed", "Is the stream closed", FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

static void g_io_stream_init(GIOStream *stream) {
  // GObject zero-fills private memory, so a new stream starts neither closed nor pending.
  stream->priv = static_cast<GIOStreamPrivate *>(g_io_stream_get_instance_private(stream));
}

GInputStream *g_io_stream_get_input_stream(GIOStream *stream) {
  g_return_val_if_fail(G_IS_IO_STREAM(stream), NULL);
  GIOStreamClass *klass = G_IO_STREAM_GET_CLASS(stream);
  g_assert(klass->get_input_stream != NULL);
  return klass->get_input_stream(stream);
}

GOutputStream *g_io_stream_get_output_stream(GIOStream *stream) {
  g_return_val_if_fail(G_IS_IO_STREAM(stream), NULL);
  GIOStreamClass *klass = G_IO_STREAM_GET_CLASS(stream);
  g_assert(klass->get_output_stream != NULL);
  return klass->get_output_stream(stream);
}

gboolean g_io_stream_is_closed(GIOStream *stream) {
  // Something that is not an IO stream counts as closed, so a caller does not go on to use it.
  g_return_val_if_fail(G_IS_IO_STREAM(stream), TRUE);
  return stream->priv->closed;
}

gboolean g_io_stream_has_pending(GIOStream *stream) {
  g_return_val_if_fail(G_IS_IO_STREAM(stream), FALSE);
  return stream->priv->pending;
}

// Claims the stream for one operation. A caller that gets TRUE must call g_io_stream_clear_pending
// when done, or later closes will be refused.
gboolean g_io_stream_set_pending(GIOStream *stream, GError **error) {
  g_return_val_if_fail(G_IS_IO_STREAM(stream), FALSE);
  return _g_stream_state_set_pending(stream->priv, error);
}

void g_io_stream_clear_pending(GIOStream *stream) {
  g_return_if_fail(G_IS_IO_STREAM(stream));
  // The flag is dropped without checking who set it, so only the holder of the claim may call
  // this.
  stream->priv->pending = FALSE;
}

// Output first, which flushes it; the input close gets the error argument only when the output close left
// none. Both end closed.
static gboolean g_io_stream_real_close(GIOStream *stream, GCancellable *cancellable, GError **error) {
  gboolean res = g_output_stream_close(g_io_stream_get_output_stream(stream), cancellable, error);
  // The input is closed even after the output failed. If both fail, the caller sees the output's
  // error and the input's is dropped, since a GError that is already set must not be set again. If
  // only the input fails, its error is the one reported.
  if (!g_input_stream_close(g_io_stream_get_input_stream(stream), cancellable, res ? error : nullptr)) res = FALSE;
  return res;
}

gboolean g_io_stream_close(GIOStream *stream, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_IO_STREAM(stream), FALSE);
  // Closing twice succeeds, even when the first close returned FALSE: the failure is reported
  // once.
  if (stream->priv->closed) return TRUE;
  if (!g_io_stream_set_pending(stream, error)) return FALSE;
  // Makes the cancellable the thread's current one, so code under close_fn that is not handed it
  // can still look it up. The pop below has to match this push.
  if (cancellable != nullptr) g_cancellable_push_current(cancellable);
  GIOStreamClass *klass = G_IO_STREAM_GET_CLASS(stream);
  gboolean res = klass->close_fn != nullptr ? klass->close_fn(stream, cancellable, error) : TRUE;
  if (cancellable != nullptr) g_cancellable_pop_current(cancellable);
  // Set whatever close_fn returned, and before pending is cleared, so that no operation can claim
  // a stream that is half closed. Until here g_io_stream_is_closed still answers FALSE.
  stream->priv->closed = TRUE;
  g_io_stream_clear_pending(stream);
  return res;
}

// Completes g_io_stream_close_async. The state is settled before the caller's callback runs, so
// the callback already sees a closed stream with nothing pending. The reference taken at the start
// is released last, because the callback may drop the caller's own.
static void async_ready_close_callback_wrapper(GObject *source_object, GAsyncResult *res, gpointer user_data) {
  GIOStream *stream = G_IO_STREAM(source_object);
  GAsyncReadyCallback callback = stream->priv->outstanding_callback;
  stream->priv->closed = TRUE;
  g_io_stream_clear_pending(stream);
  if (callback != nullptr) callback(source_object, res, user_data);
  g_object_unref(stream);
}

void g_io_stream_close_async(GIOStream *stream, int io_priority, GCancellable *cancellable,
                             GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_IO_STREAM(stream));
  if (stream->priv->closed) {
    // An already closed stream still answers through the callback. The tag is the one
    // g_io_stream_close_finish passes to _g_finished_early.
    _g_complete_early(G_OBJECT(stream), callback, user_data, STREAMIO_TAG(g_io_stream_close_async));
    return;
  }
  if (!_g_stream_state_set_pending_or_report(stream->priv, G_OBJECT(stream), callback, user_data)) return;
  // The class method carries a single user_data, which stays the caller's own, so the callback
  // travels in the private state and the wrapper fetches it from there.
  stream->priv->outstanding_callback = callback;
  // Keeps the stream alive until the wrapper has run, even if the caller lets go of it meanwhile.
  g_object_ref(stream);
  G_IO_STREAM_GET_CLASS(stream)->close_async(stream, io_priority, cancellable, async_ready_close_callback_wrapper,
                                             user_data);
}

gboolean g_io_stream_close_finish(GIOStream *stream, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_IO_STREAM(stream), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  gboolean failed;
  // An outcome settled here never reaches the class's close_finish.
  if (_g_finished_early(result, STREAMIO_TAG(g_io_stream_close_async), error, &failed)) return !failed;
  return G_IO_STREAM_GET_CLASS(stream)->close_finish(stream, result, error);
}

// Runs the class's blocking close_fn in the worker, so a subclass that overrides only close_fn
// gets a matching asynchronous close. It bypasses g_io_stream_close, because
// g_io_stream_close_async has already claimed pending. A class without close_fn counts as closed
// successfully.
static void close_async_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  GIOStreamClass *klass = G_IO_STREAM_GET_CLASS(object);
  GError *error = nullptr;
  if (klass->close_fn != nullptr && !klass->close_fn(G_IO_STREAM(object), cancellable, &error))
    _g_simple_async_result_take_error(simple, error);
}

// Closing must not stop half-way: cancellation is not handled.
static void g_io_stream_real_close_async(GIOStream *stream, int io_priority, GCancellable *cancellable,
                                         GAsyncReadyCallback callback, gpointer user_data) {
  // The tag names this default implementation, which keeps its results distinct from the early
  // ones tagged g_io_stream_close_async.
  _g_run_in_thread(G_OBJECT(stream), STREAMIO_TAG(g_io_stream_real_close_async), close_async_thread, io_priority,
                   cancellable, callback, user_data, nullptr, g_free, _GCancellation::unhandled);
}

static gboolean g_io_stream_real_close_finish(GIOStream *, GAsyncResult *, GError **) { return TRUE; }
