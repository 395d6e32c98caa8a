// The mount interface: a mounted file system with a root. Dispatchers, the fall-backs of the optional
// operations, and shadowing, a count through which other mounts stand for this one in user interfaces.
#include "gvolume_internal.h"

// Forwards the public mount calls to the slots of GMountIface, with fall-backs where an optional
// slot is empty, and defines the two helpers that the drive dispatchers use as well.
// _g_volume_report_missing delivers a "not supported" error through the caller's callback, and
// _g_volume_finish_failed picks it up again in the finish call. The shadow functions do not
// involve the implementation: they keep a count attached to each mount object, and priv_lock
// guards it for all mounts.
STREAMIO_INTERFACE_NAMES(Mount, Iface)

static void g_mount_default_init(GMountIface *iface);

G_DEFINE_INTERFACE(StreamioMount, g_mount, G_TYPE_OBJECT)

STREAMIO_SLOT(GMountIface, GTypeInterface, changed, 0);
STREAMIO_SLOT(GMountIface, GTypeInterface, get_default_location, 24);
// The total is 3 signal slots plus the 22 function slots called below, numbered 0 to 24.
STREAMIO_SLOTS(GMountIface, GTypeInterface, 25);

// The signals carry no arguments. An implementation can handle one by filling the field at the
// given offset, which then runs after handlers connected with g_signal_connect.
static void g_mount_default_init(GMountIface *) {
  auto flags = static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST);
  g_signal_new(g_intern_static_string("changed"), G_TYPE_MOUNT, flags, G_STRUCT_OFFSET(GMountIface, changed), nullptr,
               nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new(g_intern_static_string("unmounted"), G_TYPE_MOUNT, flags, G_STRUCT_OFFSET(GMountIface, unmounted),
               nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new(g_intern_static_string("pre-unmount"), G_TYPE_MOUNT, flags, G_STRUCT_OFFSET(GMountIface, pre_unmount),
               nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

// These slots have no fall-back, so each implementation must fill all eight, even if only to
// return NULL or FALSE.
#define STREAMIO_MOUNT_GETTER(Type, name, zero)    \
  Type g_mount_##name(GMount *mount) {             \
    g_return_val_if_fail(G_IS_MOUNT(mount), zero); \
    return G_MOUNT_GET_IFACE(mount)->name(mount);  \
  }

STREAMIO_MOUNT_GETTER(GFile *, get_root, NULL)
STREAMIO_MOUNT_GETTER(char *, get_name, NULL)
STREAMIO_MOUNT_GETTER(GIcon *, get_icon, NULL)
STREAMIO_MOUNT_GETTER(char *, get_uuid, NULL)
STREAMIO_MOUNT_GETTER(GVolume *, get_volume, NULL)
STREAMIO_MOUNT_GETTER(GDrive *, get_drive, NULL)
STREAMIO_MOUNT_GETTER(gboolean, can_unmount, FALSE)
STREAMIO_MOUNT_GETTER(gboolean, can_eject, FALSE)

GFile *g_mount_get_default_location(GMount *mount) {
  g_return_val_if_fail(G_IS_MOUNT(mount), NULL);
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // A mount with no special starting place opens at its root, which works because get_root is a
  // required slot.
  return iface->get_default_location != nullptr ? iface->get_default_location(mount) : iface->get_root(mount);
}

// The error is delivered from an idle callback rather than from inside the starting call, so a
// main loop has to run before the caller hears of it. The message goes through "%s" so that a
// percent sign in a translation is not read as a format.
void _g_volume_report_missing(gpointer object, GAsyncReadyCallback callback, gpointer user_data, const char *message) {
  g_simple_async_report_error_in_idle(G_OBJECT(object), callback, user_data, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s",
                                      message);
}

// Returns TRUE only when the result is a GSimpleAsyncResult holding an error, which is then moved
// to error. Successful results and other types, such as a GTask, give FALSE and are left to the
// implementation's own finish function.
gboolean _g_volume_finish_failed(GAsyncResult *result, GError **error) {
  return G_IS_SIMPLE_ASYNC_RESULT(result) &&
         g_simple_async_result_propagate_error(G_SIMPLE_ASYNC_RESULT(result), error);
}

void g_mount_unmount(GMount *mount, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                     gpointer user_data) {
  g_return_if_fail(G_IS_MOUNT(mount));
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // can_unmount is not consulted here; only an empty slot stops the call from reaching the
  // implementation.
  if (iface->unmount == nullptr)
    _g_volume_report_missing(mount, callback, user_data, _("mount doesn't implement \"unmount\""));
  else iface->unmount(mount, flags, cancellable, callback, user_data);
}

gboolean g_mount_unmount_finish(GMount *mount, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  // Must come before the slot is used: when unmount was missing, unmount_finish may be empty as
  // well, and the result was not made by the implementation.
  if (_g_volume_finish_failed(result, error)) return FALSE;
  return G_MOUNT_GET_IFACE(mount)->unmount_finish(mount, result, error);
}

void g_mount_eject(GMount *mount, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                   gpointer user_data) {
  g_return_if_fail(G_IS_MOUNT(mount));
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  if (iface->eject == nullptr)
    _g_volume_report_missing(mount, callback, user_data, _("mount doesn't implement \"eject\""));
  else iface->eject(mount, flags, cancellable, callback, user_data);
}

gboolean g_mount_eject_finish(GMount *mount, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  return G_MOUNT_GET_IFACE(mount)->eject_finish(mount, result, error);
}

void g_mount_remount(GMount *mount, GMountMountFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
                     GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_MOUNT(mount));
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // The operation object goes straight to the slot, so remount needs no separate variant with an
  // operation.
  if (iface->remount == nullptr)
    _g_volume_report_missing(mount, callback, user_data, _("mount doesn't implement \"remount\""));
  else iface->remount(mount, flags, mount_operation, cancellable, callback, user_data);
}

gboolean g_mount_remount_finish(GMount *mount, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  return G_MOUNT_GET_IFACE(mount)->remount_finish(mount, result, error);
}

void g_mount_unmount_with_operation(GMount *mount, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                    GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_MOUNT(mount));
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // The richer slot is preferred. Plain unmount is the second choice and never sees
  // mount_operation; the error is reported only when both are empty.
  if (iface->unmount_with_operation != nullptr)
    iface->unmount_with_operation(mount, flags, mount_operation, cancellable, callback, user_data);
  else if (iface->unmount != nullptr) iface->unmount(mount, flags, cancellable, callback, user_data);
  else
    _g_volume_report_missing(mount, callback, user_data,
                             _("mount doesn't implement \"unmount\" or \"unmount_with_operation\""));
}

gboolean g_mount_unmount_with_operation_finish(GMount *mount, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // Mirrors the choice made at the start, but by testing the finish slot, so the two
  // _with_operation slots must be filled together. With both empty, the result came from unmount
  // and goes to unmount_finish.
  if (iface->unmount_with_operation_finish != nullptr)
    return iface->unmount_with_operation_finish(mount, result, error);
  return iface->unmount_finish(mount, result, error);
}

void g_mount_eject_with_operation(GMount *mount, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                  GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_MOUNT(mount));
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  if (iface->eject_with_operation != nullptr)
    iface->eject_with_operation(mount, flags, mount_operation, cancellable, callback, user_data);
  else if (iface->eject != nullptr) iface->eject(mount, flags, cancellable, callback, user_data);
  else
    _g_volume_report_missing(mount, callback, user_data,
                             _("mount doesn't implement \"eject\" or \"eject_with_operation\""));
}

gboolean g_mount_eject_with_operation_finish(GMount *mount, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // The same pairing rule as for unmounting applies to the two eject slots.
  if (iface->eject_with_operation_finish != nullptr) return iface->eject_with_operation_finish(mount, result, error);
  return iface->eject_finish(mount, result, error);
}

void g_mount_guess_content_type(GMount *mount, gboolean force_rescan, GCancellable *cancellable,
                                GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_MOUNT(mount));
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  if (iface->guess_content_type == nullptr)
    _g_volume_report_missing(mount, callback, user_data, _("mount doesn't implement content type guessing"));
  else iface->guess_content_type(mount, force_rescan, cancellable, callback, user_data);
}

gchar **g_mount_guess_content_type_finish(GMount *mount, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), NULL);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), NULL);
  // NULL here comes with error set, since the failure was moved into it if the caller passed one.
  if (_g_volume_finish_failed(result, error)) return NULL;
  return G_MOUNT_GET_IFACE(mount)->guess_content_type_finish(mount, result, error);
}

gchar **g_mount_guess_content_type_sync(GMount *mount, gboolean force_rescan, GCancellable *cancellable,
                                        GError **error) {
  g_return_val_if_fail(G_IS_MOUNT(mount), NULL);
  GMountIface *iface = G_MOUNT_GET_IFACE(mount);
  // There is no callback to report through, so the error is set directly. The asynchronous slot is
  // not tried as a substitute: a mount that fills only guess_content_type fails here.
  if (iface->guess_content_type_sync == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                        _("mount doesn't implement synchronous content type guessing"));
    return NULL;
  }
  return iface->guess_content_type_sync(mount, force_rescan, cancellable, error);
}

// ---- Shadowing ----

namespace {
struct MountPrivate {
  int shadow_ref_count;
};
}  // namespace

// Held across both the look-up and the change of the count. Without it, two threads could each
// create a MountPrivate for the same mount, and attaching the second would free the first while it
// is in use.
G_LOCK_DEFINE_STATIC(priv_lock);

// Called with priv_lock held.
static MountPrivate *mount_private(GMount *mount) {
  auto *priv = static_cast<MountPrivate *>(g_object_get_data(G_OBJECT(mount), "g-mount-private"));
  if (priv == nullptr) {
    // Created on first use, even by a mere query, with the count at 0. The mount owns it, and
    // g_free runs when the mount goes away.
    priv = g_new0(MountPrivate, 1);
    g_object_set_data_full(G_OBJECT(mount), "g-mount-private", priv, g_free);
  }
  return priv;
}

gboolean g_mount_is_shadowed(GMount *mount) {
  g_return_val_if_fail(G_IS_MOUNT(mount), FALSE);
  STREAMIO_LOCK(priv_lock);
  // Shadows add up: after two g_mount_shadow calls and one g_mount_unshadow the count is 1, so the
  // mount is still shadowed. The answer may be out of date once the lock is released.
  gboolean shadowed = mount_private(mount)->shadow_ref_count > 0;
  STREAMIO_UNLOCK(priv_lock);
  return shadowed;
}

// Takes no reference on the mount, so the caller must keep it alive until the matching
// g_mount_unshadow.
void g_mount_shadow(GMount *mount) {
  g_return_if_fail(G_IS_MOUNT(mount));
  STREAMIO_LOCK(priv_lock);
  mount_private(mount)->shadow_ref_count++;
  STREAMIO_UNLOCK(priv_lock);
}

void g_mount_unshadow(GMount *mount) {
  g_return_if_fail(G_IS_MOUNT(mount));
  STREAMIO_LOCK(priv_lock);
  MountPrivate *priv = mount_private(mount);
  // Each call must match an earlier g_mount_shadow. An extra one takes the count from 0 to -1 and
  // warns; the count stays there, so the next g_mount_shadow only brings it back to 0.
  if (--priv->shadow_ref_count < 0) g_warning("Shadow ref count on GMount is negative");
  STREAMIO_UNLOCK(priv_lock);
}
