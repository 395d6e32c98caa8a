// The volume interface: a file system that can be mounted. Dispatchers and the fall-backs of the optional
// operations.
#include "gvolume_internal.h"

// Forwards calls on a mountable volume to the functions its implementer placed in the interface
// table, after checking the instance type. Required getters call straight through, while optional
// ones answer a fixed default when their slot is empty. An asynchronous start with no slot to run
// still answers through the caller's callback, with a not-supported error. The matching finish
// recognises that result and hands the error on before it would reach for the implementer's finish
// slot, so a finish must get the very result that its own start delivered.
STREAMIO_INTERFACE_NAMES(Volume, Iface)

static void g_volume_default_init(GVolumeIface *iface);

G_DEFINE_INTERFACE(StreamioVolume, g_volume, G_TYPE_OBJECT)

STREAMIO_SLOT(GVolumeIface, GTypeInterface, changed, 0);
// Slot numbers count from zero after the GTypeInterface header, so the last slot is 18 and the
// total below is 19. Adding or moving a member of GVolumeIface has to keep these numbers in step.
STREAMIO_SLOT(GVolumeIface, GTypeInterface, eject_with_operation_finish, 18);
STREAMIO_SLOTS(GVolumeIface, GTypeInterface, 19);

static void g_volume_default_init(GVolumeIface *) {
  auto flags = static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST);
  // The offset ties the signal to the interface's changed slot, so an implementer can fill that
  // slot as its default handler. G_SIGNAL_RUN_LAST runs it after handlers connected normally.
  g_signal_new(g_intern_static_string("changed"), G_TYPE_VOLUME, flags, G_STRUCT_OFFSET(GVolumeIface, changed), nullptr,
               nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new(g_intern_static_string("removed"), G_TYPE_VOLUME, flags, G_STRUCT_OFFSET(GVolumeIface, removed), nullptr,
               nullptr, nullptr, G_TYPE_NONE, 0);
}

// For slots that an implementer must fill: the pointer is called without a null test. The zero
// argument is only the answer for an instance that is not a volume.
#define STREAMIO_VOLUME_GETTER(Type, name, zero)     \
  Type g_volume_##name(GVolume *volume) {            \
    g_return_val_if_fail(G_IS_VOLUME(volume), zero); \
    return G_VOLUME_GET_IFACE(volume)->name(volume); \
  }

// Here zero answers both a failed type check and an empty slot. A caller of get_activation_root
// therefore cannot tell a volume that has no root from one that does not implement the question.
#define STREAMIO_VOLUME_OPTIONAL(Type, name, zero)              \
  Type g_volume_##name(GVolume *volume) {                       \
    g_return_val_if_fail(G_IS_VOLUME(volume), zero);            \
    GVolumeIface *iface = G_VOLUME_GET_IFACE(volume);           \
    return iface->name != nullptr ? iface->name(volume) : zero; \
  }

STREAMIO_VOLUME_GETTER(char *, get_name, NULL)
STREAMIO_VOLUME_GETTER(GIcon *, get_icon, NULL)
STREAMIO_VOLUME_GETTER(char *, get_uuid, NULL)
STREAMIO_VOLUME_GETTER(GDrive *, get_drive, NULL)
STREAMIO_VOLUME_GETTER(GMount *, get_mount, NULL)
STREAMIO_VOLUME_OPTIONAL(gboolean, can_mount, FALSE)
STREAMIO_VOLUME_OPTIONAL(gboolean, can_eject, FALSE)
STREAMIO_VOLUME_OPTIONAL(gboolean, should_automount, FALSE)
STREAMIO_VOLUME_OPTIONAL(GFile *, get_activation_root, NULL)
STREAMIO_VOLUME_OPTIONAL(char **, enumerate_identifiers, NULL)

char *g_volume_get_identifier(GVolume *volume, const char *kind) {
  g_return_val_if_fail(G_IS_VOLUME(volume), NULL);
  // A null kind is a caller's mistake and is logged, whereas an empty slot below quietly gives
  // NULL.
  g_return_val_if_fail(kind != NULL, NULL);
  GVolumeIface *iface = G_VOLUME_GET_IFACE(volume);
  return iface->get_identifier != nullptr ? iface->get_identifier(volume, kind) : NULL;
}

void g_volume_mount(GVolume *volume, GMountMountFlags flags, GMountOperation *mount_operation,
                    GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_VOLUME(volume));
  GVolumeIface *iface = G_VOLUME_GET_IFACE(volume);
  // The start returns nothing, so a missing slot can only be reported through the callback, as any
  // other failure would be.
  if (iface->mount == nullptr)
    _g_volume_report_missing(volume, callback, user_data, _("volume doesn't implement mount"));
  else iface->mount(volume, flags, mount_operation, cancellable, callback, user_data);
}

gboolean g_volume_mount_finish(GVolume *volume, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_VOLUME(volume), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  // This has to come before the slot call: a volume without mount may have no mount_finish either,
  // and the call would go through a null pointer.
  if (_g_volume_finish_failed(result, error)) return FALSE;
  return G_VOLUME_GET_IFACE(volume)->mount_finish(volume, result, error);
}

void g_volume_eject(GVolume *volume, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                    gpointer user_data) {
  g_return_if_fail(G_IS_VOLUME(volume));
  GVolumeIface *iface = G_VOLUME_GET_IFACE(volume);
  // Only the plain slot is tried. A volume that fills eject_with_operation alone is reported as
  // missing here.
  if (iface->eject == nullptr)
    _g_volume_report_missing(volume, callback, user_data, _("volume doesn't implement eject"));
  else iface->eject(volume, flags, cancellable, callback, user_data);
}

gboolean g_volume_eject_finish(GVolume *volume, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_VOLUME(volume), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  return G_VOLUME_GET_IFACE(volume)->eject_finish(volume, result, error);
}

void g_volume_eject_with_operation(GVolume *volume, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                   GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_VOLUME(volume));
  GVolumeIface *iface = G_VOLUME_GET_IFACE(volume);
  // The richer slot wins. When the plain eject stands in, mount_operation is dropped, so the
  // implementer cannot use it to talk to the user.
  if (iface->eject_with_operation != nullptr)
    iface->eject_with_operation(volume, flags, mount_operation, cancellable, callback, user_data);
  else if (iface->eject != nullptr) iface->eject(volume, flags, cancellable, callback, user_data);
  else
    _g_volume_report_missing(volume, callback, user_data, _("volume doesn't implement eject or eject_with_operation"));
}

gboolean g_volume_eject_with_operation_finish(GVolume *volume, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_VOLUME(volume), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  if (_g_volume_finish_failed(result, error)) return FALSE;
  GVolumeIface *iface = G_VOLUME_GET_IFACE(volume);
  // The choice is made again from the finish slot, not remembered from the start. An implementer
  // therefore fills both eject_with_operation slots or neither: with neither, the start ran eject
  // and this falls through to eject_finish.
  if (iface->eject_with_operation_finish != nullptr) return iface->eject_with_operation_finish(volume, result, error);
  return iface->eject_finish(volume, result, error);
}
