// The interface of streams that can change their position and length.
#include "gstream_internal.h"

// Passes each public call on to the operation that the implementing type put in its interface
// record, after checking the instance. No state is kept here, and the rules for closed or pending
// streams are left to the implementations. The seek base at the end is a separate helper that
// turns a seek type into a starting offset.
STREAMIO_INTERFACE_NAMES(Seekable, Iface)
G_DEFINE_INTERFACE(StreamioSeekable, g_seekable, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GSeekableIface, GTypeInterface, tell, 0);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, can_seek, 1);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, seek, 2);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, can_truncate, 3);
STREAMIO_SLOT(GSeekableIface, GTypeInterface, truncate_fn, 4);
STREAMIO_SLOTS(GSeekableIface, GTypeInterface, 5);

// Installs no defaults, so an implementing type must fill in each operation: the calls below do
// not test for a missing one.
static void g_seekable_default_init(GSeekableIface *) {}

goffset g_seekable_tell(GSeekable *seekable) {
  g_return_val_if_fail(G_IS_SEEKABLE(seekable), 0);
  return G_SEEKABLE_GET_IFACE(seekable)->tell(seekable);
}

gboolean g_seekable_can_seek(GSeekable *seekable) {
  g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
  return G_SEEKABLE_GET_IFACE(seekable)->can_seek(seekable);
}

gboolean g_seekable_seek(GSeekable *seekable, goffset offset, GSeekType type, GCancellable *cancellable,
                         GError **error) {
  g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
  return G_SEEKABLE_GET_IFACE(seekable)->seek(seekable, offset, type, cancellable, error);
}

gboolean g_seekable_can_truncate(GSeekable *seekable) {
  g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
  return G_SEEKABLE_GET_IFACE(seekable)->can_truncate(seekable);
}

gboolean g_seekable_truncate(GSeekable *seekable, goffset offset, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SEEKABLE(seekable), FALSE);
  return G_SEEKABLE_GET_IFACE(seekable)->truncate_fn(seekable, offset, cancellable, error);
}

// With position 40 and end 100, the base is 40 for G_SEEK_CUR, 0 for G_SEEK_SET and 100 for
// G_SEEK_END. The offset is not added here, and an invalid type leaves *base unwritten.
gboolean _g_seek_base(GSeekType type, goffset position, goffset end, goffset *base, GError **error) {
  switch (type) {
    case G_SEEK_CUR: *base = position; return TRUE;
    case G_SEEK_SET: *base = 0; return TRUE;
    case G_SEEK_END: *base = end; return TRUE;
    default:
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid GSeekType supplied"));
      return FALSE;
  }
}
