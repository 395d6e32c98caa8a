// What the stream classes share: the bases' state and early completions, skipping by reading, the growth rule
// of 32-bit stream buffers and the base of a seek.
#pragma once

#include "streamio_internal.h"

// The input stream's skip by discarding reads through the class's own read operation, in 8,192-byte pieces;
// a cancellation after some bytes were skipped returns what was skipped.
gssize _g_input_stream_skip_by_reading(GInputStream *stream, gsize count, GCancellable *cancellable, GError **error);

// Stream buffers with a 32-bit size grow by doubling and stop at the largest 32-bit size. Returns the next
// size, or 0 when size is already the largest.
guint32 _g_buffer_grown_size(guint32 size);
// g_buffered_input_stream_set_buffer_size for a buffer that may be too large to allocate: FALSE, with the
// buffer as it was, when the memory cannot be had.
gboolean _g_buffered_input_stream_try_set_buffer_size(GBufferedInputStream *stream, gsize size);
// An auto-growing output buffer that must take count more bytes grows to the larger of twice its size and
// size plus count, and no further than the largest 32-bit size.
guint32 _g_buffer_auto_grown_size(guint32 size, gsize count);

// ---- What the stream bases (input, output, read-write) share ----

// The flags a stream base keeps, and the caller's callback while an asynchronous call runs. The bases'
// private records are this.
struct StreamState {
  guint closed : 1;
  guint pending : 1;
  guint closing : 1;  // output streams only: a close is running
  GAsyncReadyCallback outstanding_callback;
};

// Marks the stream pending; fails with "Stream is already closed" (tested first) or "Stream has
// outstanding operation".
gboolean _g_stream_state_set_pending(StreamState *state, GError **error);
// The same for an asynchronous call, whose failure goes to the callback from an idle callback.
gboolean _g_stream_state_set_pending_or_report(StreamState *state, GObject *stream, GAsyncReadyCallback callback,
                                               gpointer user_data);
// An early completion that never reaches the class: a result tagged with tag, completed in idle, whose finish
// returns the neutral value.
void _g_complete_early(GObject *object, GAsyncReadyCallback callback, gpointer user_data, gpointer tag);
// Fails with G_IO_ERROR_INVALID_ARGUMENT "Too large count value passed to %s" when count exceeds the largest
// signed size; the second form reports it to an asynchronous call's callback.
gboolean _g_check_count(gsize count, const char *function, GError **error);
gboolean _g_check_count_or_report(gsize count, const char *function, GObject *object, GAsyncReadyCallback callback,
                                  gpointer user_data);
// The first steps of a public finish: a stored error is handed on (TRUE, *failed set), a result tagged with the
// public function (tag, may be null) finishes with the neutral value (TRUE); FALSE means the class answers.
gboolean _g_finished_early(GAsyncResult *result, gpointer tag, GError **error, gboolean *failed);

// Where a seek of type (GLib's GSeekType) counts from: the position, the start or the end; fails with
// G_IO_ERROR_INVALID_ARGUMENT "Invalid GSeekType supplied" for another type.
gboolean _g_seek_base(GSeekType type, goffset position, goffset end, goffset *base, GError **error);
