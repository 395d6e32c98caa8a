// The interface of streams that can change their position and length.
#include "streamio_internal.h"

STREAMIO_INTERFACE_NAMES(Seekable, Iface)
G_DEFINE_INTERFACE(StreamioSeekable, g_seekable, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GSeekableIface, GTypeInterface, tell, 0);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, can_seek, 1);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, seek, 2);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, can_truncate, 3);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, truncate_fn, 4);
STREAMIO_SLOTS(GSeekableIface, GTypeInterface, 5);

static void g_seekable_default_init(GSeekableIface *)
{
}

goffset g_seekable_tell(GSeekable *seekable)
{
    g_return_val_if_fail(G_IS_SEEKABLE(seekable), 0);
    return G_SEEKABLE_GET_IFACE(seekable)->tell(seekable);
}

gboolean g_seekable_can_seek(GSeekable *seekable)
{
    g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
    return G_SEEKABLE_GET_IFACE(seekable)->can_seek(seekable);
}

gboolean g_seekable_seek(GSeekable *seekable, goffset offset, GSeekType type, GCancellable *cancellable,
                         GError **error)
{
    g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
    return G_SEEKABLE_GET_IFACE(seekable)->seek(seekable, offset, type, cancellable, error);
}

gboolean g_seekable_can_truncate(GSeekable *seekable)
{
    g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
    return G_SEEKABLE_GET_IFACE(seekable)->can_truncate(seekable);
}

gboolean g_seekable_truncate(GSeekable *seekable, goffset offset, GCancellable *cancellable, GError **error)
{
    g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
    return G_SEEKABLE_GET_IFACE(seekable)->truncate_fn(seekable, offset, cancellable, error);
}
