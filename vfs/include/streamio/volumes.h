/* streamio: storage as a user sees it. A GDrive holds media, a GVolume is a file system that can be mounted,
 * a GMount a mounted file system with a root; a GMountOperation carries a mount's questions and answers.
 * g_volume_monitor_get() lists them and announces changes. */
#ifndef STREAMIO_VOLUMES_H
#define STREAMIO_VOLUMES_H

#include "streamio/types.h"

/* Gives the declarations C linkage when a C++ file includes them, so that both languages link to
   the same unmangled names. The matching G_END_DECLS stands just before the include guard closes,
   and the #include above stays outside the block. */
G_BEGIN_DECLS

/* ---- GMount ---- */

#define G_TYPE_MOUNT (g_mount_get_type())
#define G_MOUNT(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_MOUNT, GMount))
#define G_IS_MOUNT(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_MOUNT))
#define G_MOUNT_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_MOUNT, GMountIface))

typedef struct _GMountIface GMountIface;

/* The table of functions a class fills in to act as a GMount; G_MOUNT_GET_IFACE fetches it from an
   instance. Compiled code reaches a slot by its offset, so inserting, removing or reordering slots
   breaks implementers built against the earlier layout. A slot added at the end does not move the
   others: GObject allocates the table at the interface's registered size and leaves unset slots
   NULL, so a slot can be NULL when it is looked up. */
struct _GMountIface {
  /* Has to stay first: GObject treats a pointer to this struct as a pointer to GTypeInterface and
     reads the type numbers from its start. */
  GTypeInterface g_iface;
  /* This slot and the next take just the mount and return nothing, the shape of a signal's default
     handler. Unlike the getters that follow, they have no g_mount_ function of the same name
     below. */
  void (*changed)(GMount *mount);
  void (*unmounted)(GMount *mount);
  GFile *(*get_root)(GMount *mount);
  char *(*get_name)(GMount *mount);
  GIcon *(*get_icon)(GMount *mount);
  char *(*get_uuid)(GMount *mount);
  GVolume *(*get_volume)(GMount *mount);
  GDrive *(*get_drive)(GMount *mount);
  gboolean (*can_unmount)(GMount *mount);
  gboolean (*can_eject)(GMount *mount);
  /* Returns nothing, so success or failure is known only through the callback. The GAsyncResult
     handed to the callback goes to unmount_finish, which turns it into a boolean and a GError. The
     two slots form a pair: a class that supplies one needs the other, since its finish must
     understand the result its start produced. */
  void (*unmount)(GMount *mount, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                  gpointer user_data);
  gboolean (*unmount_finish)(GMount *mount, GAsyncResult *result, GError **error);
  void (*eject)(GMount *mount, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                gpointer user_data);
  gboolean (*eject_finish)(GMount *mount, GAsyncResult *result, GError **error);
  /* Takes GMountMountFlags where unmount and eject take GMountUnmountFlags. C converts one enum to
     the other silently, so a mix-up compiles and merely passes the wrong bits. */
  void (*remount)(GMount *mount, GMountMountFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
                  GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*remount_finish)(GMount *mount, GAsyncResult *result, GError **error);
  /* The same query exists as a start and finish pair and as one blocking slot. The strings come
     back as a pointer without a length, so the end of the array has to be marked by a NULL entry. */
  void (*guess_content_type)(GMount *mount, gboolean force_rescan, GCancellable *cancellable,
                             GAsyncReadyCallback callback, gpointer user_data);
  gchar **(*guess_content_type_finish)(GMount *mount, GAsyncResult *result, GError **error);
  gchar **(*guess_content_type_sync)(GMount *mount, gboolean force_rescan, GCancellable *cancellable, GError **error);
  /* Shaped like changed and unmounted, but placed here because a slot's position is fixed by the
     layout and not by its subject. GVolumeMonitorClass has a counterpart, mount_pre_unmount. */
  void (*pre_unmount)(GMount *mount);
  /* The request of unmount with a GMountOperation added, through which the implementation can put
     questions to the user while it works. It has its own slot and its own finish, so a result from
     one variant must not be given to the finish of the other. */
  void (*unmount_with_operation)(GMount *mount, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                 GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*unmount_with_operation_finish)(GMount *mount, GAsyncResult *result, GError **error);
  void (*eject_with_operation)(GMount *mount, GMountUnmountFlags flags, GMountOperation *mount_operation,
                               GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*eject_with_operation_finish)(GMount *mount, GAsyncResult *result, GError **error);
  /* Related to get_root but a separate answer: the place to show first need not be the root of the
     file system. */
  GFile *(*get_default_location)(GMount *mount);
};

/* G_GNUC_CONST tells the compiler that the result depends on nothing but the arguments, so
   repeated calls may be merged into one. That keeps the cast and check macros cheap, and it holds
   because a type number stays the same once registered. */
STREAMIO_EXPORT GType g_mount_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GFile *g_mount_get_root(GMount *mount);
STREAMIO_EXPORT GFile *g_mount_get_default_location(GMount *mount);
STREAMIO_EXPORT char *g_mount_get_name(GMount *mount);
STREAMIO_EXPORT GIcon *g_mount_get_icon(GMount *mount);
STREAMIO_EXPORT char *g_mount_get_uuid(GMount *mount);
STREAMIO_EXPORT GVolume *g_mount_get_volume(GMount *mount);
STREAMIO_EXPORT GDrive *g_mount_get_drive(GMount *mount);
STREAMIO_EXPORT gboolean g_mount_can_unmount(GMount *mount);
STREAMIO_EXPORT gboolean g_mount_can_eject(GMount *mount);
/* A NULL cancellable means that the caller cannot cancel. The user_data pointer is handed back to
   the callback untouched, so what it points to has to live until the callback has run. */
STREAMIO_EXPORT void g_mount_unmount(GMount *mount, GMountUnmountFlags flags, GCancellable *cancellable,
                                     GAsyncReadyCallback callback, gpointer user_data);
/* Call it from the callback, or later while holding a reference to the result. By GLib convention
   FALSE comes with error set, and a caller that does not want the reason may pass NULL for error. */
STREAMIO_EXPORT gboolean g_mount_unmount_finish(GMount *mount, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_mount_eject(GMount *mount, GMountUnmountFlags flags, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_mount_eject_finish(GMount *mount, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_mount_remount(GMount *mount, GMountMountFlags flags, GMountOperation *mount_operation,
                                     GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_mount_remount_finish(GMount *mount, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_mount_guess_content_type(GMount *mount, gboolean force_rescan, GCancellable *cancellable,
                                                GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gchar **g_mount_guess_content_type_finish(GMount *mount, GAsyncResult *result, GError **error);
/* Has no callback and no finish: the answer or the error comes back directly, and the calling
   thread is held until then. In a thread that runs a main loop the asynchronous pair keeps the
   loop turning. */
STREAMIO_EXPORT gchar **g_mount_guess_content_type_sync(GMount *mount, gboolean force_rescan, GCancellable *cancellable,
                                                        GError **error);
STREAMIO_EXPORT void g_mount_unmount_with_operation(GMount *mount, GMountUnmountFlags flags,
                                                    GMountOperation *mount_operation, GCancellable *cancellable,
                                                    GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_mount_unmount_with_operation_finish(GMount *mount, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_mount_eject_with_operation(GMount *mount, GMountUnmountFlags flags,
                                                  GMountOperation *mount_operation, GCancellable *cancellable,
                                                  GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_mount_eject_with_operation_finish(GMount *mount, GAsyncResult *result, GError **error);
/* This function and the two after it have no slot in GMountIface, so a class that implements
   GMount cannot override them through the table. */
STREAMIO_EXPORT gboolean g_mount_is_shadowed(GMount *mount);
STREAMIO_EXPORT void g_mount_shadow(GMount *mount);
STREAMIO_EXPORT void g_mount_unshadow(GMount *mount);

/* ---- GVolume ---- */

#define G_TYPE_VOLUME (g_volume_get_type())
#define G_VOLUME(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_VOLUME, GVolume))
#define G_IS_VOLUME(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_VOLUME))
#define G_VOLUME_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_VOLUME, GVolumeIface))

typedef struct _GVolumeIface GVolumeIface;

/* Works like GMountIface: slots are found by offset, new ones belong at the end, and unset ones
   are NULL. Together with get_volume and get_drive there, get_drive and get_mount here link the
   objects in both directions. */
struct _GVolumeIface {
  GTypeInterface g_iface;
  void (*changed)(GVolume *volume);
  void (*removed)(GVolume *volume);
  char *(*get_name)(GVolume *volume);
  GIcon *(*get_icon)(GVolume *volume);
  char *(*get_uuid)(GVolume *volume);
  GDrive *(*get_drive)(GVolume *volume);
  /* A volume that is not mounted has no GMount to give, so NULL is an ordinary answer here and not
     an error. */
  GMount *(*get_mount)(GVolume *volume);
  gboolean (*can_mount)(GVolume *volume);
  gboolean (*can_eject)(GVolume *volume);
  /* The finish reports just success or failure and does not hand over the new mount. To reach it,
     a caller asks g_volume_get_mount() after mount_finish has returned TRUE. */
  void (*mount)(GVolume *volume, GMountMountFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
                GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*mount_finish)(GVolume *volume, GAsyncResult *result, GError **error);
  void (*eject)(GVolume *volume, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                gpointer user_data);
  gboolean (*eject_finish)(GVolume *volume, GAsyncResult *result, GError **error);
  /* The kind is a string and not an enum, so an implementation can offer kinds that this header
     does not list. enumerate_identifiers tells a caller which kinds the volume has; its array
     carries no length and so ends with NULL. */
  char *(*get_identifier)(GVolume *volume, const char *kind);
  char **(*enumerate_identifiers)(GVolume *volume);
  /* Just a yes or no: it takes no flags, operation or callback, so the mounting itself remains a
     separate call to mount. */
  gboolean (*should_automount)(GVolume *volume);
  /* Returns a GFile directly, without going through a GMount, so it can be asked before the volume
     is mounted. */
  GFile *(*get_activation_root)(GVolume *volume);
  void (*eject_with_operation)(GVolume *volume, GMountUnmountFlags flags, GMountOperation *mount_operation,
                               GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*eject_with_operation_finish)(GVolume *volume, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_volume_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT char *g_volume_get_name(GVolume *volume);
STREAMIO_EXPORT GIcon *g_volume_get_icon(GVolume *volume);
STREAMIO_EXPORT char *g_volume_get_uuid(GVolume *volume);
STREAMIO_EXPORT GDrive *g_volume_get_drive(GVolume *volume);
STREAMIO_EXPORT GMount *g_volume_get_mount(GVolume *volume);
/* Asks about the operation without starting it. The answer can be out of date by the time
   g_volume_mount() runs, so the result of the finish function still has to be checked. */
STREAMIO_EXPORT gboolean g_volume_can_mount(GVolume *volume);
STREAMIO_EXPORT gboolean g_volume_can_eject(GVolume *volume);
STREAMIO_EXPORT gboolean g_volume_should_automount(GVolume *volume);
STREAMIO_EXPORT void g_volume_mount(GVolume *volume, GMountMountFlags flags, GMountOperation *mount_operation,
                                    GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_volume_mount_finish(GVolume *volume, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_volume_eject(GVolume *volume, GMountUnmountFlags flags, GCancellable *cancellable,
                                    GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_volume_eject_finish(GVolume *volume, GAsyncResult *result, GError **error);
/* The name of a kind goes in and its value comes out. Passing the strings from
   g_volume_enumerate_identifiers() one after another therefore yields the full set of identifiers. */
STREAMIO_EXPORT char *g_volume_get_identifier(GVolume *volume, const char *kind);
STREAMIO_EXPORT char **g_volume_enumerate_identifiers(GVolume *volume);
STREAMIO_EXPORT GFile *g_volume_get_activation_root(GVolume *volume);
STREAMIO_EXPORT void g_volume_eject_with_operation(GVolume *volume, GMountUnmountFlags flags,
                                                   GMountOperation *mount_operation, GCancellable *cancellable,
                                                   GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_volume_eject_with_operation_finish(GVolume *volume, GAsyncResult *result, GError **error);

/* ---- GDrive ---- */

#define G_TYPE_DRIVE (g_drive_get_type())
#define G_DRIVE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_DRIVE, GDrive))
#define G_IS_DRIVE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_DRIVE))
#define G_DRIVE_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_DRIVE, GDriveIface))

typedef struct _GDriveIface GDriveIface;

/* The drive's function table, under the same layout rules as GMountIface. Its operations fall into
   three groups, eject, poll for media, and start or stop, each with can_ questions beside the
   start and finish slots. */
struct _GDriveIface {
  GTypeInterface g_iface;
  void (*changed)(GDrive *drive);
  void (*disconnected)(GDrive *drive);
  /* Reports a button press and does not eject by itself: it has no flags, callback or result.
     Ejecting is the separate eject slot. */
  void (*eject_button)(GDrive *drive);
  char *(*get_name)(GDrive *drive);
  GIcon *(*get_icon)(GDrive *drive);
  gboolean (*has_volumes)(GDrive *drive);
  /* The elements of a GList are untyped pointers; here they are GVolume objects. GLib represents
     an empty list as NULL, so a drive without volumes gives NULL and that is not a failure. */
  GList *(*get_volumes)(GDrive *drive);
  gboolean (*is_media_removable)(GDrive *drive);
  gboolean (*has_media)(GDrive *drive);
  gboolean (*is_media_check_automatic)(GDrive *drive);
  gboolean (*can_eject)(GDrive *drive);
  gboolean (*can_poll_for_media)(GDrive *drive);
  void (*eject)(GDrive *drive, GMountUnmountFlags flags, GCancellable *cancellable, GAsyncReadyCallback callback,
                gpointer user_data);
  gboolean (*eject_finish)(GDrive *drive, GAsyncResult *result, GError **error);
  /* Takes no flags and no GMountOperation, unlike start and stop. Its finish says whether the poll
     itself worked; whether media is present is asked through has_media. */
  void (*poll_for_media)(GDrive *drive, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*poll_for_media_finish)(GDrive *drive, GAsyncResult *result, GError **error);
  char *(*get_identifier)(GDrive *drive, const char *kind);
  char **(*enumerate_identifiers)(GDrive *drive);
  GDriveStartStopType (*get_start_stop_type)(GDrive *drive);
  gboolean (*can_start)(GDrive *drive);
  gboolean (*can_start_degraded)(GDrive *drive);
  /* Start has its own flag type, GDriveStartFlags, while stop below shares GMountUnmountFlags with
     unmount and eject. Both take a GMountOperation, so there are no separate _with_operation
     variants for them. */
  void (*start)(GDrive *drive, GDriveStartFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
                GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*start_finish)(GDrive *drive, GAsyncResult *result, GError **error);
  gboolean (*can_stop)(GDrive *drive);
  void (*stop)(GDrive *drive, GMountUnmountFlags flags, GMountOperation *mount_operation, GCancellable *cancellable,
               GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*stop_finish)(GDrive *drive, GAsyncResult *result, GError **error);
  void (*stop_button)(GDrive *drive);
  void (*eject_with_operation)(GDrive *drive, GMountUnmountFlags flags, GMountOperation *mount_operation,
                               GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*eject_with_operation_finish)(GDrive *drive, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_drive_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT char *g_drive_get_name(GDrive *drive);
STREAMIO_EXPORT GIcon *g_drive_get_icon(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_has_volumes(GDrive *drive);
STREAMIO_EXPORT GList *g_drive_get_volumes(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_is_media_removable(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_has_media(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_is_media_check_automatic(GDrive *drive);
/* The order here differs from the table, where can_eject comes before can_poll_for_media. That
   does no harm: functions are linked by name, slots are found by offset. */
STREAMIO_EXPORT gboolean g_drive_can_poll_for_media(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_can_eject(GDrive *drive);
STREAMIO_EXPORT void g_drive_eject(GDrive *drive, GMountUnmountFlags flags, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_drive_eject_finish(GDrive *drive, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_drive_poll_for_media(GDrive *drive, GCancellable *cancellable, GAsyncReadyCallback callback,
                                            gpointer user_data);
STREAMIO_EXPORT gboolean g_drive_poll_for_media_finish(GDrive *drive, GAsyncResult *result, GError **error);
STREAMIO_EXPORT char *g_drive_get_identifier(GDrive *drive, const char *kind);
STREAMIO_EXPORT char **g_drive_enumerate_identifiers(GDrive *drive);
STREAMIO_EXPORT GDriveStartStopType g_drive_get_start_stop_type(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_can_start(GDrive *drive);
STREAMIO_EXPORT gboolean g_drive_can_start_degraded(GDrive *drive);
STREAMIO_EXPORT void g_drive_start(GDrive *drive, GDriveStartFlags flags, GMountOperation *mount_operation,
                                   GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_drive_start_finish(GDrive *drive, GAsyncResult *result, GError **error);
STREAMIO_EXPORT gboolean g_drive_can_stop(GDrive *drive);
STREAMIO_EXPORT void g_drive_stop(GDrive *drive, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                  GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_drive_stop_finish(GDrive *drive, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_drive_eject_with_operation(GDrive *drive, GMountUnmountFlags flags,
                                                  GMountOperation *mount_operation, GCancellable *cancellable,
                                                  GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_drive_eject_with_operation_finish(GDrive *drive, GAsyncResult *result, GError **error);

/* ---- GMountOperation ---- */

#define G_TYPE_MOUNT_OPERATION (g_mount_operation_get_type())
/* GMountOperation is a class and not an interface, so it has a _CLASS cast and check and a
   _GET_CLASS macro in place of _GET_IFACE. A subclass overrides handlers by writing to the class
   struct in its class_init. */
#define G_MOUNT_OPERATION(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_MOUNT_OPERATION, GMountOperation))
#define G_MOUNT_OPERATION_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_MOUNT_OPERATION, GMountOperationClass))
#define G_IS_MOUNT_OPERATION(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_MOUNT_OPERATION))
#define G_IS_MOUNT_OPERATION_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_MOUNT_OPERATION))
#define G_MOUNT_OPERATION_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_MOUNT_OPERATION, GMountOperationClass))

typedef struct _GMountOperationClass GMountOperationClass;
typedef struct _GMountOperationPrivate GMountOperationPrivate;

/* The GObject comes first so that a pointer to the operation is also a valid GObject pointer. The
   remaining state sits behind priv, whose struct is only named here, so its fields can change
   without altering the size that subclasses embed. */
struct _GMountOperation {
  GObject parent_instance;
  GMountOperationPrivate *priv;
};

/* The ask_ handlers return nothing, so an answer cannot come back as a return value. The handler,
   or the dialog it opens, stores the answer in the operation with the setters and then calls
   g_mount_operation_reply(), possibly much later. This lets the question stay open while a main
   loop keeps running. */
struct _GMountOperationClass {
  GObjectClass parent_class;
  void (*ask_password)(GMountOperation *op, const char *message, const char *default_user, const char *default_domain,
                       GAskPasswordFlags flags);
  /* The choices arrive without a count, so the array ends with NULL. The answer is an index into
     it: for {"Cancel", "Unmount", NULL}, g_mount_operation_set_choice(op, 1) picks "Unmount". */
  void (*ask_question)(GMountOperation *op, const char *message, const char *choices[]);
  void (*reply)(GMountOperation *op, GMountOperationResult result);
  void (*aborted)(GMountOperation *op);
  void (*show_processes)(GMountOperation *op, const gchar *message, GArray *processes, const gchar *choices[]);
  /* Spare slots. A subclass places its own members after this struct, so growing it would shift
     them; a new handler can take over one of these pointers and leave the size as it is.
     Subclasses must not use them. */
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
  void (*_g_reserved6)(void);
  void (*_g_reserved7)(void);
  void (*_g_reserved8)(void);
  void (*_g_reserved9)(void);
};

STREAMIO_EXPORT GType g_mount_operation_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GMountOperation *g_mount_operation_new(void);
/* The const return marks the string as the operation's own: the caller does not free it, and
   copies it if it is needed after the value is set again or the operation is gone. */
STREAMIO_EXPORT const char *g_mount_operation_get_username(GMountOperation *op);
STREAMIO_EXPORT void g_mount_operation_set_username(GMountOperation *op, const char *username);
STREAMIO_EXPORT const char *g_mount_operation_get_password(GMountOperation *op);
STREAMIO_EXPORT void g_mount_operation_set_password(GMountOperation *op, const char *password);
STREAMIO_EXPORT gboolean g_mount_operation_get_anonymous(GMountOperation *op);
STREAMIO_EXPORT void g_mount_operation_set_anonymous(GMountOperation *op, gboolean anonymous);
STREAMIO_EXPORT const char *g_mount_operation_get_domain(GMountOperation *op);
STREAMIO_EXPORT void g_mount_operation_set_domain(GMountOperation *op, const char *domain);
STREAMIO_EXPORT GPasswordSave g_mount_operation_get_password_save(GMountOperation *op);
STREAMIO_EXPORT void g_mount_operation_set_password_save(GMountOperation *op, GPasswordSave save);
STREAMIO_EXPORT int g_mount_operation_get_choice(GMountOperation *op);
STREAMIO_EXPORT void g_mount_operation_set_choice(GMountOperation *op, int choice);
/* Comes last in an answer. Whoever asked reads the getters when the reply arrives, so a value set
   after this call can be missed. */
STREAMIO_EXPORT void g_mount_operation_reply(GMountOperation *op, GMountOperationResult result);

/* ---- GVolumeMonitor ---- */

#define G_TYPE_VOLUME_MONITOR (g_volume_monitor_get_type())
#define G_VOLUME_MONITOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_VOLUME_MONITOR, GVolumeMonitor))
#define G_VOLUME_MONITOR_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_VOLUME_MONITOR, GVolumeMonitorClass))
#define G_IS_VOLUME_MONITOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_VOLUME_MONITOR))
#define G_IS_VOLUME_MONITOR_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_VOLUME_MONITOR))
#define G_VOLUME_MONITOR_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_VOLUME_MONITOR, GVolumeMonitorClass))

typedef struct _GVolumeMonitorClass GVolumeMonitorClass;

/* Here priv is a plain gpointer, while GMountOperation names a struct for it. Either way it takes
   one pointer in the instance. */
struct _GVolumeMonitor {
  GObject parent_instance;
  gpointer priv;
};

/* The handlers from volume_added to drive_changed pass on what happened together with the object
   concerned, so one listener on the monitor can follow many volumes, mounts and drives. The slots
   from is_supported on are mostly queries that a concrete monitor answers. */
struct _GVolumeMonitorClass {
  GObjectClass parent_class;
  void (*volume_added)(GVolumeMonitor *volume_monitor, GVolume *volume);
  void (*volume_removed)(GVolumeMonitor *volume_monitor, GVolume *volume);
  void (*volume_changed)(GVolumeMonitor *volume_monitor, GVolume *volume);
  void (*mount_added)(GVolumeMonitor *volume_monitor, GMount *mount);
  void (*mount_removed)(GVolumeMonitor *volume_monitor, GMount *mount);
  void (*mount_pre_unmount)(GVolumeMonitor *volume_monitor, GMount *mount);
  void (*mount_changed)(GVolumeMonitor *volume_monitor, GMount *mount);
  void (*drive_connected)(GVolumeMonitor *volume_monitor, GDrive *drive);
  void (*drive_disconnected)(GVolumeMonitor *volume_monitor, GDrive *drive);
  void (*drive_changed)(GVolumeMonitor *volume_monitor, GDrive *drive);
  /* Takes no monitor, so it can be asked of a class before an instance of it exists. */
  gboolean (*is_supported)(void);
  GList *(*get_connected_drives)(GVolumeMonitor *volume_monitor);
  GList *(*get_volumes)(GVolumeMonitor *volume_monitor);
  GList *(*get_mounts)(GVolumeMonitor *volume_monitor);
  GVolume *(*get_volume_for_uuid)(GVolumeMonitor *volume_monitor, const char *uuid);
  GMount *(*get_mount_for_uuid)(GVolumeMonitor *volume_monitor, const char *uuid);
  /* The mount comes first and the monitor second, the reverse of the other slots that take both.
     The public g_volume_monitor_adopt_orphan_mount() takes the mount alone. */
  GVolume *(*adopt_orphan_mount)(GMount *mount, GVolumeMonitor *volume_monitor);
  /* These two drive events stand apart from drive_connected and its neighbours; moving them up
     would change the offsets of the query slots between. */
  void (*drive_eject_button)(GVolumeMonitor *volume_monitor, GDrive *drive);
  void (*drive_stop_button)(GVolumeMonitor *volume_monitor, GDrive *drive);
  /* Spare slots as in GMountOperationClass. They matter here at once, since
     GNativeVolumeMonitorClass embeds this struct and puts a member of its own right after it. */
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
  void (*_g_reserved6)(void);
};

STREAMIO_EXPORT GType g_volume_monitor_get_type(void) G_GNUC_CONST;
/* A new reference to the process-wide monitor. */
STREAMIO_EXPORT GVolumeMonitor *g_volume_monitor_get(void);
/* Each list holds untyped pointers to the objects its name says. NULL is the empty list, so a
   machine with nothing connected is not told apart from an error. */
STREAMIO_EXPORT GList *g_volume_monitor_get_connected_drives(GVolumeMonitor *volume_monitor);
STREAMIO_EXPORT GList *g_volume_monitor_get_volumes(GVolumeMonitor *volume_monitor);
STREAMIO_EXPORT GList *g_volume_monitor_get_mounts(GVolumeMonitor *volume_monitor);
STREAMIO_EXPORT GVolume *g_volume_monitor_get_volume_for_uuid(GVolumeMonitor *volume_monitor, const char *uuid);
STREAMIO_EXPORT GMount *g_volume_monitor_get_mount_for_uuid(GVolumeMonitor *volume_monitor, const char *uuid);
STREAMIO_EXPORT GVolume *g_volume_monitor_adopt_orphan_mount(GMount *mount);

#define G_TYPE_NATIVE_VOLUME_MONITOR (g_native_volume_monitor_get_type())
#define G_NATIVE_VOLUME_MONITOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_NATIVE_VOLUME_MONITOR, GNativeVolumeMonitor))
#define G_NATIVE_VOLUME_MONITOR_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_NATIVE_VOLUME_MONITOR, GNativeVolumeMonitorClass))
#define G_IS_NATIVE_VOLUME_MONITOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_NATIVE_VOLUME_MONITOR))

typedef struct _GNativeVolumeMonitor GNativeVolumeMonitor;
typedef struct _GNativeVolumeMonitorClass GNativeVolumeMonitorClass;

/* Adds no fields, so an instance has the size and layout of a GVolumeMonitor; what sets the type
   apart is its class struct. */
struct _GNativeVolumeMonitor {
  GVolumeMonitor parent_instance;
};

struct _GNativeVolumeMonitorClass {
  GVolumeMonitorClass parent_class;
  /* Looks a mount up by path and gets no monitor instance, so an implementation has nothing but
     the path and the cancellable to work from. */
  GMount *(*get_mount_for_mount_path)(const char *mount_path, GCancellable *cancellable);
};

STREAMIO_EXPORT GType g_native_volume_monitor_get_type(void) G_GNUC_CONST;

G_END_DECLS

#endif
