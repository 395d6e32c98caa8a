// The closed and pending rules and the early completions that the input, output and read-write stream bases
// share.
#include "gstream_internal.h"

// Guards a stream's state and answers calls that need not reach its class. A successful claim sets
// the pending flag, which the stream's owner clears when the operation ends; a refused claim
// changes nothing. Synchronous callers get failures in a GError, asynchronous ones through an idle
// callback, and the finish helper then tells early results from the class's own.
gboolean _g_stream_state_set_pending(StreamState *state, GError **error) {
  if (state->closed) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, _("Stream is already closed"));
    return FALSE;
  }
  if (state->pending) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PENDING, _("Stream has outstanding operation"));
    return FALSE;
  }
  state->pending = TRUE;
  return TRUE;
}

gboolean _g_stream_state_set_pending_or_report(StreamState *state, GObject *stream, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  GError *error = nullptr;
  if (_g_stream_state_set_pending(state, &error)) return TRUE;
  // The error is still this function's to free after the report.
  g_simple_async_report_gerror_in_idle(stream, callback, user_data, error);
  g_error_free(error);
  return FALSE;
}

void _g_complete_early(GObject *object, GAsyncReadyCallback callback, gpointer user_data, gpointer tag) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(object, callback, user_data, tag);
  g_simple_async_result_complete_in_idle(simple);
  // The scheduled completion holds its own reference, so the local one can go.
  g_object_unref(simple);
}

gboolean _g_check_count(gsize count, const char *function, GError **error) {
  if (count <= G_MAXSSIZE) return TRUE;
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Too large count value passed to %s"), function);
  return FALSE;
}

gboolean _g_check_count_or_report(gsize count, const char *function, GObject *object, GAsyncReadyCallback callback,
                                  gpointer user_data) {
  if (count <= G_MAXSSIZE) return TRUE;
  g_simple_async_report_error_in_idle(object, callback, user_data, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                                      _("Too large count value passed to %s"), function);
  return FALSE;
}

gboolean _g_finished_early(GAsyncResult *result, gpointer tag, GError **error, gboolean *failed) {
  *failed = _g_async_result_propagate(result, error);
  // For a zero-count write the tag matches: this returns TRUE with *failed FALSE, and the write
  // finish gives 0.
  return *failed || (tag != nullptr && G_IS_SIMPLE_ASYNC_RESULT(result) &&
                     g_simple_async_result_get_source_tag(G_SIMPLE_ASYNC_RESULT(result)) == tag);
}
