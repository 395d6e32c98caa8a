// The handle source: a main-loop source that waits for events on one descriptor or for a cancellation.
// None of the stream classes create one; socket waits do.
#pragma once

#include "streamio_internal.h"

// Dispatch forms: with an object, (object, returned events, user data); without, (user data, returned events,
// descriptor). Returning FALSE removes the source.
typedef gboolean (*GFDSourceFunc)(gpointer user_data, GIOCondition condition, int fd);
typedef gboolean (*GFDSourceObjectFunc)(GObject *object, GIOCondition condition, gpointer user_data);

// The source is ready when the descriptor reports any of events or the cancellable (may be null) is
// cancelled. It holds references to the cancellable and to the object.
GSource *_g_fd_source_new(int fd, gushort events, GCancellable *cancellable);
GSource *_g_fd_source_new_with_object(GObject *object, int fd, gushort events, GCancellable *cancellable);
