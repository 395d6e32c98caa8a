// The drive interface: hardware that holds media. Dispatchers and the fall-backs of the optional operations.
#include "gvolume_internal.h"

// Forwards each public drive call to a function slot in the GDriveIface of the object's class.
// Some slots must be filled by the implementation; an empty optional one gives a zero value,
// another slot or a reported error. Asynchronous operations come in pairs: the starting call
// passes the callback to the implementation or, with no slot to call, to _g_volume_report_missing,
// and the finish call takes out such an error before it asks the implementation. No state is kept
// here.
STREAMIO_INTERFACE_NAMES(Drive, Iface)

static void g_drive_default_init(GDriveIface *iface);

G_DEFINE_INTERFACE(StreamioDrive, g_drive, G_TYPE_OBJECT)

STREAMIO_SLOT(GDriveIface, GTypeInterface, changed, 0);
STREAMIO_SLOT(GDriveIface, GTypeInterface, eject_with_operation_finish, 28);
// Slots count from 0, so the last, 28, goes with a total of 29: 4 signal slots and the 25 function
// slots called below.
STREAMIO_SLOTS(GDriveIface, GTypeInterface, 29);

// Each signal is tied by offset to a field of GDriveIface, so an implementation that fills the
// field has it run as the default handler, after handlers connected with g_signal_connect because
// of G_SIGNAL_RUN_LAST.
static void g_drive_default_init(GDriveIface *) {
  auto flags = static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST);
  g_signal_new(g_intern_static_string("changed"), G_TYPE_DRIVE, flags, G_STRUCT_OFFSET(GDriveIface, changed), nullptr,
               nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new(g_intern_static_string("disconnected"), G_TYPE_DRIVE, flags, G_STRUCT_OFFSET(GDriveIface, disconnected),
               nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new(g_intern_static_string("eject-button"), G_TYPE_DRIVE, flags, G_STRUCT_OFFSET(GDriveIface, eject_button),
               nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new(g_intern_static_string("stop-button"), G_TYPE_DRIVE, flags, G_STRUCT_OFFSET(GDriveIface, stop_button),
               nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

// For slots every implementation must fill: the call goes through with no test for null, and zero
// is returned only for an object that is not a drive.
#define STREAMIO_DRIVE_GETTER(Type, name, zero)    \
  Type g_drive_##name(GDrive *drive) {             \
    g_return_val_if_fail(G_IS_DRIVE(drive), zero); \
    return G_DRIVE_GET_IFACE(drive)->name(drive);  \
  }

// For slots that may stay empty, where zero is also the answer. A drive without can_eject reports
// FALSE even if it fills eject.
#define STREAMIO_DRIVE_OPTIONAL(Type, name, zero)              \
  Type g_drive_##name(GDrive *drive) {                         \
    g_return_val_if_fail(G_IS_DRIVE(drive), zero);             \
    GDriveIface *iface = G_DRIVE_GET_IFACE(drive);             \
    return iface->name != nullptr ? iface->name(drive) : zero; \
  }

STREAMIO_DRIVE_GETTER(char *, get_name, NULL)
STREAMIO_DRIVE_GETTER(GIcon *, get_icon, NULL)
STREAMIO_DRIVE_GETTER(gboolean, has_volumes, FALSE)
STREAMIO_DRIVE_GETTER(GList *, get_volumes, NULL)
STREAMIO_DRIVE_GETTER(gboolean, is_media_removable, FALSE)
STREAMIO_DRIVE_GETTER(gboolean, has_media, FALSE)
STREAMIO_DRIVE_GETTER(gboolean, is_media_check_automatic, FALSE)
STREAMIO_DRIVE_OPTIONAL(gboolean, can_eject, FALSE)
STREAMIO_DRIVE_OPTIONAL(char **, enumerate_identifiers, NULL)
STREAMIO_DRIVE_OPTIONAL(gboolean, can_start, FALSE)
STREAMIO_DRIVE_OPTIONAL(gboolean, can_start_degraded, FALSE)
STREAMIO_DRIVE_OPTIONAL(gboolean, can_stop, FALSE)
STREAMIO_DRIVE_OPTIONAL(GDriveStartStopType, get_start_stop_type, G_DRIVE_START_STOP_TYPE_UNKNOWN)

gboolean g_drive_can_poll_for_media(GDrive *drive) {
  g_return_val_if_fail(G_IS_DRIVE(drive), FALSE);
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  // The test is on the operation, not on the query: without poll_for_media the answer is FALSE,
  // and a drive that fills poll_for_media must fill can_poll_for_media too.
  return iface->poll_for_media != nullptr && iface->can_poll_for_media(drive);
}

char *g_drive_get_identifier(GDrive *drive, const char *kind) {
  g_return_val_if_fail(G_IS_DRIVE(drive), NULL);
  g_return_val_if_fail(kind != NULL, NULL);
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  return iface->get_identifier != nullptr ? iface->get_identifier(drive, kind) : NULL;
}

// The error check comes first because a drive with an empty starting slot may have no finish slot
// either, and its result comes from _g_volume_report_missing. A drive that fills the starting slot
// must fill the matching finish slot.
#define STREAMIO_DRIVE_FINISH(name)                                                       \
  gboolean g_drive_##name##_finish(GDrive *drive, GAsyncResult *result, GError **error) { \
    g_return_val_if_fail(G_IS_DRIVE(drive), FALSE);                                       \
    g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);                               \
    if (_g_volume_finish_failed(result, error)) return FALSE;                             \
    return G_DRIVE_GET_IFACE(drive)->name##_finish(drive, result, error);                 \
  }

STREAMIO_DRIVE_FINISH(eject)
STREAMIO_DRIVE_FINISH(poll_for_media)
STREAMIO_DRIVE_FINISH(start)
STREAMIO_DRIVE_FINISH(stop)

void g_drive_eject(GDrive *drive, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                   gpointer user_data) {
  g_return_if_fail(G_IS_DRIVE(drive));
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  // can_eject is not consulted. A missing operation is still reported through the callback, so
  // callers handle it in g_drive_eject_finish like other failures.
  if (iface->eject == nullptr) _g_volume_report_missing(drive, callback, user_data, _("drive doesn't implement eject"));
  else iface->eject(drive, flags, cancellable, callback, user_data);
}

void g_drive_eject_with_operation(GDrive *drive, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                  GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_DRIVE(drive));
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  // Falling back to plain eject drops mount_operation, so the implementation cannot use it to ask
  // the user anything.
  if (iface->eject_with_operation != nullptr)
    iface->eject_with_operation(drive, flags, mount_operation, cancellable, callback, user_data);
  else if (iface->eject != nullptr) iface->eject(drive, flags, cancellable, callback, user_data);
  else _g_volume_report_missing(drive, callback, user_data, _("drive doesn't implement eject or eject_with_operation"));
}

gboolean g_drive_eject_with_operation_finish(GDrive *drive, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_DRIVE(drive), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  // This choice looks at the finish slot, while the starting call looked at eject_with_operation.
  // A drive must therefore fill both or neither, or a result reaches the finish function of the
  // other operation.
  if (iface->eject_with_operation_finish != nullptr) return iface->eject_with_operation_finish(drive, result, error);
  return iface->eject_finish(drive, result, error);
}

void g_drive_poll_for_media(GDrive *drive, GCancellable *cancellable, GAsyncReadyCallback callback,
                            gpointer user_data) {
  g_return_if_fail(G_IS_DRIVE(drive));
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  if (iface->poll_for_media == nullptr)
    _g_volume_report_missing(drive, callback, user_data, _("drive doesn't implement polling for media"));
  else iface->poll_for_media(drive, cancellable, callback, user_data);
}

void g_drive_start(GDrive *drive, GDriveStartFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
                   GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_DRIVE(drive));
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  // Unlike eject, start and stop have no second slot to try, and can_start and can_stop are not
  // asked first.
  if (iface->start == nullptr) _g_volume_report_missing(drive, callback, user_data, _("drive doesn't implement start"));
  else iface->start(drive, flags, mount_operation, cancellable, callback, user_data);
}

void g_drive_stop(GDrive *drive, GMountUnmountFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
                  GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_DRIVE(drive));
  GDriveIface *iface = G_DRIVE_GET_IFACE(drive);
  if (iface->stop == nullptr) _g_volume_report_missing(drive, callback, user_data, _("drive doesn't implement stop"));
  else iface->stop(drive, flags, mount_operation, cancellable, callback, user_data);
}
