/* streamio: files. A GFile is an immutable name of a location (a local path, or a URI no file system
 * handles); a GVfs makes files from paths, URIs and typed names. Files are queried, listed (GFileEnumerator),
 * opened as streams (GFileInputStream, GFileOutputStream, GFileIOStream), copied, moved, watched
 * (GFileMonitor) and completed as typed names (GFilenameCompleter). */
#ifndef STREAMIO_FILE_H
#define STREAMIO_FILE_H

#include "streamio/streams.h"
#include "streamio/types.h"

/* Declares the C interface to named locations and to the objects used to work on them. Control
   starts at a GVfs, which turns a path, URI or typed name into a GFile; calls on that GFile go
   through its GFileIface table and hand back infos, enumerators, monitors or open streams. The
   enumerator and the three file streams are GObject classes with class tables of their own, so an
   implementation subclasses them and fills in the slots. Operations that may block take a
   GCancellable and report through a GError. An _async call reports nothing itself: its callback
   receives a GAsyncResult, which must go to the _finish function of the same operation on the same
   object. */
G_BEGIN_DECLS

/* ---- GVfs ---- */

#define G_TYPE_VFS (g_vfs_get_type())
#define G_VFS(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_VFS, GVfs))
#define G_VFS_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_VFS, GVfsClass))
#define G_IS_VFS(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_VFS))
#define G_IS_VFS_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_VFS))
#define G_VFS_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_VFS, GVfsClass))

/* The extension point that virtual file systems implement. */
#define G_VFS_EXTENSION_POINT_NAME "streamio-vfs"

typedef struct _GVfsClass GVfsClass;

/* Adds no state to GObject, not even a private pointer, so a file system keeps its data in its own
   instance struct. That struct must start with a GVfs, as this one starts with a GObject, because
   GObject casts reinterpret the same address. */
struct _GVfs {
  GObject parent_instance;
};

/* The order of the slots is the binary layout that separately built file systems compile against.
   Moving, removing or inserting a slot makes such a module fill in or call the wrong function
   pointer. */
struct _GVfsClass {
  GObjectClass parent_class;
  /* Takes an instance, so a file system has to be constructed before it can say whether it is
     usable. Construction therefore has to succeed even where the answer will be FALSE. */
  gboolean (*is_active)(GVfs *vfs);
  /* There is no GError here, nor in the URI and typed-name slots, so a bad or unknown location
     cannot be reported at this point. The file system still has to return a GFile, and the failure
     shows up later, when an operation on that file is tried. */
  GFile *(*get_file_for_path)(GVfs *vfs, const char *path);
  GFile *(*get_file_for_uri)(GVfs *vfs, const char *uri);
  /* Both the array and its strings are const, so they stay the property of the file system and the
     caller must not free them. No length comes with the array; by GLib convention a null entry
     ends it. */
  const gchar *const *(*get_supported_uri_schemes)(GVfs *vfs);
  /* The counterpart of get_parse_name in GFileIface: text produced there should lead back to an
     equal file when it is parsed here. */
  GFile *(*parse_name)(GVfs *vfs, const char *parse_name);
  /* Optional hooks of the default file system into local files. */
  void (*add_local_file_info)(GVfs *vfs, const char *filename, guint64 device, GFileAttributeMatcher *attribute_matcher,
                              GFileInfo *info, GCancellable *cancellable, gpointer *extra_data,
                              GDestroyNotify *free_extra_data);
  /* Adds to a list the caller already holds and returns nothing, so entries put there before the
     call must be left in place. */
  void (*add_writable_namespaces)(GVfs *vfs, GFileAttributeInfoList *list);
  /* Alone among these hooks it can fail: FALSE with the error set tells the caller that attributes
     in the info were not stored. The other hooks return void and have no way to stop the operation
     they accompany. */
  gboolean (*set_local_file_attributes)(GVfs *vfs, const char *filename, GFileInfo *info, GFileQueryInfoFlags flags,
                                        GCancellable *cancellable, GError **error);
  /* This notice and the next one carry plain local filenames rather than GFiles. They let a file
     system that keeps data keyed by filename drop or rename its records, which would otherwise
     stay attached to a name that is gone. */
  void (*local_file_removed)(GVfs *vfs, const char *filename);
  void (*local_file_moved)(GVfs *vfs, const char *source, const char *dest);
};

/* The G_TYPE_VFS macro expands to this call, so the type is registered the first time a cast or
   check needs it. G_GNUC_CONST lets the compiler merge calls or drop one whose result is unused,
   so a bare call is no reliable way to force registration; g_type_ensure() is meant for that. */
STREAMIO_EXPORT GType g_vfs_get_type(void) G_GNUC_CONST;
/* The functions from here to g_vfs_parse_name mirror the first five class slots one for one.
   Callers use these rather than reaching into the class table, and a new file system overrides the
   slots rather than these functions. */
STREAMIO_EXPORT gboolean g_vfs_is_active(GVfs *vfs);
STREAMIO_EXPORT GFile *g_vfs_get_file_for_path(GVfs *vfs, const char *path);
STREAMIO_EXPORT GFile *g_vfs_get_file_for_uri(GVfs *vfs, const char *uri);
STREAMIO_EXPORT const gchar *const *g_vfs_get_supported_uri_schemes(GVfs *vfs);
STREAMIO_EXPORT GFile *g_vfs_parse_name(GVfs *vfs, const char *parse_name);
/* Not new references; the default is null when no file system is active. */
STREAMIO_EXPORT GVfs *g_vfs_get_default(void);
STREAMIO_EXPORT GVfs *g_vfs_get_local(void);

/* ---- GFile ---- */

#define G_TYPE_FILE (g_file_get_type())
/* GFile is an interface, so the cast checks that the object's class implements it, not that it
   descends from some base class. A null pointer passes through without a warning. In builds with
   cast checks disabled this is a plain C cast, so it cannot stand in for G_IS_FILE as a test. */
#define G_FILE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE, GFile))
/* Gives FALSE for null, so a single test covers both a missing object and one of the wrong type. */
#define G_IS_FILE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE))
/* Looks the table up through the object's class, and yields null if the class does not implement
   the interface. An optional slot in the table may itself be null and has to be tested before it
   is called. */
#define G_FILE_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_FILE, GFileIface))

/* There is a table type for GFile but no instance struct in this header: a GFile pointer refers to
   an object of whatever class implements the interface, so code must not assume a size or fields
   for it. */
typedef struct _GFileIface GFileIface;

/* Blocking work mostly comes as a group of three slots: a synchronous one, an _async one and a
   _finish one. An implementation that supplies its own _async slot must supply the matching
   _finish too, since only it knows what its GAsyncResult holds. A few operations, such as trash
   and move, have just the synchronous slot, while mounting and its relatives have just the
   asynchronous pair. */
struct _GFileIface {
  /* Has to stay the first member: GObject allocates the table and treats its address as that of a
     GTypeInterface. */
  GTypeInterface g_iface;

  /* The slots from here to get_child_for_display_name take no GCancellable, so nothing can
     interrupt them. They should work on the name alone and not touch the disk or network, as
     callers may use them where blocking is unacceptable. */
  GFile *(*dup)(GFile *file);
  /* Has to agree with equal: two files that compare equal must give the same hash, or a hash table
     keyed by files will miss entries it holds. Unequal files may share a hash. */
  guint (*hash)(GFile *file);
  gboolean (*equal)(GFile *file1, GFile *file2);
  gboolean (*is_native)(GFile *file);
  /* Schemes are case-insensitive under the URI standard, so an implementation has to accept "FILE"
     and "file" as the same scheme. */
  gboolean (*has_uri_scheme)(GFile *file, const char *uri_scheme);
  char *(*get_uri_scheme)(GFile *file);
  char *(*get_basename)(GFile *file);
  /* Returns a string the caller owns and releases with g_free(), as do the other slots here that
     return a non-const char pointer. A location with no local path gives null, so the result needs
     a test before it goes to a system call. */
  char *(*get_path)(GFile *file);
  char *(*get_uri)(GFile *file);
  char *(*get_parse_name)(GFile *file);
  /* Gives a new reference, or null at the top of a hierarchy. A loop that climbs through parents
     ends on that null and has to unref each file it passes. */
  GFile *(*get_parent)(GFile *file);
  /* The prefix comes first here, but second in the public g_file_has_prefix(). To ask whether /a/b
     lies under /a, the public call is (/a/b, /a) and the slot call is (/a, /a/b). Both arguments
     are GFiles, so the compiler does not notice a swap. */
  gboolean (*prefix_matches)(GFile *prefix, GFile *file);
  /* For parent /a and descendant /a/b/c the result is "b/c". Null means the second file is not
     below the first, which is an ordinary answer and not an error. */
  char *(*get_relative_path)(GFile *parent, GFile *descendant);
  GFile *(*resolve_relative_path)(GFile *file, const char *relative_path);
  /* Can fail although it does no I/O: a display name is UTF-8 text meant for people, and it may
     have no valid form as a filename. That is why this name operation has a GError and
     resolve_relative_path has none. */
  GFile *(*get_child_for_display_name)(GFile *file, const char *display_name, GError **error);

  /* The attributes string selects what the infos of the children will carry, and the flags decide
     whether symbolic links are followed. Reading an attribute that was not asked for finds it
     unset, so a caller must list what it will use. */
  GFileEnumerator *(*enumerate_children)(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                         GCancellable *cancellable, GError **error);
  /* Has no GError parameter: even a failure known at once has to be delivered through the
     callback, and it surfaces in the _finish call. The same holds for the other _async slots. The
     io_priority follows GLib's scale, where a lower number is more urgent. */
  void (*enumerate_children_async)(GFile *file, const char *attributes, GFileQueryInfoFlags flags, int io_priority,
                                   GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  /* Hands over the result, or null with the error set. It should be called once for each result,
     since ownership of the returned object passes to the caller. */
  GFileEnumerator *(*enumerate_children_finish)(GFile *file, GAsyncResult *res, GError **error);

  GFileInfo *(*query_info)(GFile *file, const char *attributes, GFileQueryInfoFlags flags, GCancellable *cancellable,
                           GError **error);
  void (*query_info_async)(GFile *file, const char *attributes, GFileQueryInfoFlags flags, int io_priority,
                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  GFileInfo *(*query_info_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* Describes the file system that holds the file rather than the file itself. Unlike query_info
     it takes no flags, so the caller has no say in how symbolic links are treated. */
  GFileInfo *(*query_filesystem_info)(GFile *file, const char *attributes, GCancellable *cancellable, GError **error);
  void (*query_filesystem_info_async)(GFile *file, const char *attributes, int io_priority, GCancellable *cancellable,
                                      GAsyncReadyCallback callback, gpointer user_data);
  GFileInfo *(*query_filesystem_info_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* A file need not lie on a mount, and that case is reported as an error with a null result.
     Callers that merely want to know whether there is a mount must expect this and clear the
     error. */
  GMount *(*find_enclosing_mount)(GFile *file, GCancellable *cancellable, GError **error);
  void (*find_enclosing_mount_async)(GFile *file, int io_priority, GCancellable *cancellable,
                                     GAsyncReadyCallback callback, gpointer user_data);
  GMount *(*find_enclosing_mount_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* Renames and returns a different GFile, because a GFile is immutable and the one passed in goes
     on naming the old location. Code that keeps using the old object after a successful call will
     be looking at a name that no longer exists. */
  GFile *(*set_display_name)(GFile *file, const char *display_name, GCancellable *cancellable, GError **error);
  void (*set_display_name_async)(GFile *file, const char *display_name, int io_priority, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer user_data);
  GFile *(*set_display_name_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* The first of these two queries lists single attributes that can be set, the second whole
     namespaces in which new attributes can be created. Neither has an asynchronous form in this
     table, so both block the calling thread. */
  GFileAttributeInfoList *(*query_settable_attributes)(GFile *file, GCancellable *cancellable, GError **error);
  GFileAttributeInfoList *(*query_writable_namespaces)(GFile *file, GCancellable *cancellable, GError **error);

  /* The untyped value_p carries no size, so the type argument must describe what is really there.
     If a 4-byte guint32 is passed along with a 64-bit type, the implementation reads 8 bytes and
     runs past the variable. */
  gboolean (*set_attribute)(GFile *file, const char *attribute, GFileAttributeType type, gpointer value_p,
                            GFileQueryInfoFlags flags, GCancellable *cancellable, GError **error);
  /* Stores a batch of attributes but gives one gboolean for the lot. FALSE therefore does not mean
     that nothing changed, as some attributes may have been written before another failed. */
  gboolean (*set_attributes_from_info)(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                       GCancellable *cancellable, GError **error);
  /* The asynchronous form of set_attributes_from_info, despite the shorter name. Its _finish slot
     has an additional GFileInfo out parameter through which the info is handed back with the
     outcome. */
  void (*set_attributes_async)(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags, int io_priority,
                               GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*set_attributes_finish)(GFile *file, GAsyncResult *result, GFileInfo **info, GError **error);

  /* Opens the file and transfers no data; the bytes are read from the returned stream. The stream
     is a new reference, and releasing it is what finally frees the open file. */
  GFileInputStream *(*read)(GFile *file, GCancellable *cancellable, GError **error);
  void (*read_async)(GFile *file, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                     gpointer user_data);
  GFileInputStream *(*read_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* The three ways to open for writing differ in how they treat a file that is already there:
     append_to keeps its contents and adds at the end, create refuses with an error, and replace
     puts new contents in its place. Choosing the wrong one either loses data or fails on the
     second run. */
  GFileOutputStream *(*append_to)(GFile *file, GFileCreateFlags flags, GCancellable *cancellable, GError **error);
  void (*append_to_async)(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                          GAsyncReadyCallback callback, gpointer user_data);
  GFileOutputStream *(*append_to_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* Existence check and creation are one step, which makes this the way to claim a name. Testing
     with g_file_query_exists() first leaves a gap in which another process can create the file. */
  GFileOutputStream *(*create)(GFile *file, GFileCreateFlags flags, GCancellable *cancellable, GError **error);
  void (*create_async)(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                       GAsyncReadyCallback callback, gpointer user_data);
  GFileOutputStream *(*create_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* The etag names the version the caller believes it is replacing. If the file has changed since,
     the call fails rather than overwrite someone else's edit; a null etag skips that comparison.
     With make_backup set, the old contents are to be kept under another name. */
  GFileOutputStream *(*replace)(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                GCancellable *cancellable, GError **error);
  void (*replace_async)(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags, int io_priority,
                        GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  GFileOutputStream *(*replace_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* Called delete_file because delete is a keyword in C++, and a member of that name would stop
     C++ sources from including this header. The public function is g_file_delete(), whose name has
     no such clash. */
  gboolean (*delete_file)(GFile *file, GCancellable *cancellable, GError **error);
  gboolean (*trash)(GFile *file, GCancellable *cancellable, GError **error);
  gboolean (*make_directory)(GFile *file, GCancellable *cancellable, GError **error);
  /* Here file is the link to be created, not its target. The target is passed as raw text, not as
     a GFile, so a relative value such as "../x" can be stored as it is and is resolved from the
     directory of the link. */
  gboolean (*make_symbolic_link)(GFile *file, const char *symlink_value, GCancellable *cancellable, GError **error);

  gboolean (*copy)(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                   GFileProgressCallback progress_callback, gpointer progress_callback_data, GError **error);
  /* Two callbacks, each with its own data pointer: progress_callback may run many times with
     progress_callback_data, callback runs once with user_data. The progress data has to stay valid
     until the final callback, so that is the earliest place to free it. */
  void (*copy_async)(GFile *source, GFile *destination, GFileCopyFlags flags, int io_priority,
                     GCancellable *cancellable, GFileProgressCallback progress_callback,
                     gpointer progress_callback_data, GAsyncReadyCallback callback, gpointer user_data);
  /* The file passed here must be the source given to copy_async, since the operation was started
     on that object and not on the destination. */
  gboolean (*copy_finish)(GFile *file, GAsyncResult *res, GError **error);
  gboolean (*move)(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                   GFileProgressCallback progress_callback, gpointer progress_callback_data, GError **error);

  /* There is no synchronous form, as mounting can involve questions to the user, such as a
     password, which go through the GMountOperation. Its _finish slot returns a GFile, the location
     that was mounted, whereas the other mountable _finish slots return a gboolean. */
  void (*mount_mountable)(GFile *file, GMountMountFlags flags, GMountOperation *mount_operation,
                          GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  GFile *(*mount_mountable_finish)(GFile *file, GAsyncResult *result, GError **error);
  /* Takes no GMountOperation, so there is no channel for asking the user what to do about, say, a
     busy volume. The variant with one is a separate slot near the end of the table, with its own
     _finish; results of the two must not be mixed. */
  void (*unmount_mountable)(GFile *file, GMountUnmountFlags flags, GCancellable *cancellable,
                            GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*unmount_mountable_finish)(GFile *file, GAsyncResult *result, GError **error);
  void (*eject_mountable)(GFile *file, GMountUnmountFlags flags, GCancellable *cancellable,
                          GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*eject_mountable_finish)(GFile *file, GAsyncResult *result, GError **error);
  /* Works from a location inside a volume that is not mounted yet, not from an object that stands
     for something mountable. The caller already holds the GFile it wants to reach, so success is a
     plain gboolean. */
  void (*mount_enclosing_volume)(GFile *location, GMountMountFlags flags, GMountOperation *mount_operation,
                                 GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*mount_enclosing_volume_finish)(GFile *location, GAsyncResult *result, GError **error);

  /* Returns the watcher as an object, and changes are reported for as long as it lives. A caller
     that drops its reference straight away stops the watching, so it has to be kept somewhere. */
  GFileMonitor *(*monitor_directory)(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable, GError **error);
  GFileMonitor *(*monitor_file)(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable, GError **error);

  /* This family repeats open, create and replace from the stream slots above, but yields a
     GFileIOStream, which can both read and write. There is no append form among them. */
  GFileIOStream *(*open_readwrite)(GFile *file, GCancellable *cancellable, GError **error);
  void (*open_readwrite_async)(GFile *file, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                               gpointer user_data);
  GFileIOStream *(*open_readwrite_finish)(GFile *file, GAsyncResult *res, GError **error);
  GFileIOStream *(*create_readwrite)(GFile *file, GFileCreateFlags flags, GCancellable *cancellable, GError **error);
  void (*create_readwrite_async)(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer user_data);
  GFileIOStream *(*create_readwrite_finish)(GFile *file, GAsyncResult *res, GError **error);
  GFileIOStream *(*replace_readwrite)(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                      GCancellable *cancellable, GError **error);
  void (*replace_readwrite_async)(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                  int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                  gpointer user_data);
  GFileIOStream *(*replace_readwrite_finish)(GFile *file, GAsyncResult *res, GError **error);

  /* Starting takes GDriveStartFlags, while stopping takes the GMountUnmountFlags used for
     unmounting and ejecting. Both are enumerations, so a C compiler may accept the wrong one
     without complaint. */
  void (*start_mountable)(GFile *file, GDriveStartFlags flags, GMountOperation *start_operation,
                          GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*start_mountable_finish)(GFile *file, GAsyncResult *result, GError **error);
  void (*stop_mountable)(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                         GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*stop_mountable_finish)(GFile *file, GAsyncResult *result, GError **error);

  /* A plain value among function pointers, set when the interface is initialised, so it holds for
     the whole class and cannot differ between files. It says whether the asynchronous slots work
     with the thread-default main context of the calling thread. The table starts out zeroed, so a
     class that does not set it reports FALSE. */
  gboolean supports_thread_contexts;

  /* Differs from unmount_mountable by the additional GMountOperation argument in the middle, so
     one function cannot be stored in both slots. Code that supports both needs a separate entry
     point for each signature. */
  void (*unmount_mountable_with_operation)(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*unmount_mountable_with_operation_finish)(GFile *file, GAsyncResult *result, GError **error);
  void (*eject_mountable_with_operation)(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                         GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*eject_mountable_with_operation_finish)(GFile *file, GAsyncResult *result, GError **error);
  void (*poll_mountable)(GFile *file, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*poll_mountable_finish)(GFile *file, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_file_get_type(void) G_GNUC_CONST;

/* These constructors return a new reference and have no error parameter. A GFile coming back says
   nothing about whether the location exists; that is known once an operation such as g_file_read()
   or g_file_query_info() has run. */
STREAMIO_EXPORT GFile *g_file_new_for_path(const char *path);
STREAMIO_EXPORT GFile *g_file_new_for_uri(const char *uri);
/* Accepts what a user may type after a program name, either a URI or a path. A relative path
   depends on the current directory, so the conversion should happen before the program changes it. */
STREAMIO_EXPORT GFile *g_file_new_for_commandline_arg(const char *arg);
STREAMIO_EXPORT GFile *g_file_parse_name(const char *parse_name);

/* Makes a separate object for the same location, while g_object_ref() shares the existing one. The
   copy compares equal to the original but has a different address, so files should be compared
   with g_file_equal() and not by pointer. */
STREAMIO_EXPORT GFile *g_file_dup(GFile *file);
/* Takes gconstpointer so that it matches GHashFunc and can be given to g_hash_table_new()
   directly. g_file_equal() takes GFile pointers and needs a GEqualFunc cast there. */
STREAMIO_EXPORT guint g_file_hash(gconstpointer file);
STREAMIO_EXPORT gboolean g_file_equal(GFile *file1, GFile *file2);
STREAMIO_EXPORT char *g_file_get_basename(GFile *file);
STREAMIO_EXPORT char *g_file_get_path(GFile *file);
STREAMIO_EXPORT char *g_file_get_uri(GFile *file);
STREAMIO_EXPORT char *g_file_get_parse_name(GFile *file);
STREAMIO_EXPORT GFile *g_file_get_parent(GFile *file);
/* Has no slot in GFileIface, so an implementation cannot override it as such; the answer follows
   from its get_parent and equal. It concerns the direct parent: /a/b/c has parent /a/b but not /a,
   although /a is a prefix of it. */
STREAMIO_EXPORT gboolean g_file_has_parent(GFile *file, GFile *parent);
/* The name is a filename in the encoding of the file system. Text typed by a user or taken from a
   display name belongs in g_file_get_child_for_display_name(), which can report that it does not
   convert. */
STREAMIO_EXPORT GFile *g_file_get_child(GFile *file, const char *name);
STREAMIO_EXPORT GFile *g_file_get_child_for_display_name(GFile *file, const char *display_name, GError **error);
STREAMIO_EXPORT gboolean g_file_has_prefix(GFile *file, GFile *prefix);
STREAMIO_EXPORT char *g_file_get_relative_path(GFile *parent, GFile *descendant);
STREAMIO_EXPORT GFile *g_file_resolve_relative_path(GFile *file, const char *relative_path);
STREAMIO_EXPORT gboolean g_file_is_native(GFile *file);
STREAMIO_EXPORT gboolean g_file_has_uri_scheme(GFile *file, const char *uri_scheme);
STREAMIO_EXPORT char *g_file_get_uri_scheme(GFile *file);
STREAMIO_EXPORT gboolean g_file_supports_thread_contexts(GFile *file);

/* From here to g_file_replace_readwrite_finish() are the public entries for opening streams. They
   correspond by name and parameters to the GFileIface slots, so a change to a signature has to be
   made in both places. */
STREAMIO_EXPORT GFileInputStream *g_file_read(GFile *file, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_read_async(GFile *file, int io_priority, GCancellable *cancellable,
                                       GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileInputStream *g_file_read_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFileOutputStream *g_file_append_to(GFile *file, GFileCreateFlags flags, GCancellable *cancellable,
                                                    GError **error);
STREAMIO_EXPORT GFileOutputStream *g_file_create(GFile *file, GFileCreateFlags flags, GCancellable *cancellable,
                                                 GError **error);
STREAMIO_EXPORT GFileOutputStream *g_file_replace(GFile *file, const char *etag, gboolean make_backup,
                                                  GFileCreateFlags flags, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_append_to_async(GFile *file, GFileCreateFlags flags, int io_priority,
                                            GCancellable *cancellable, GAsyncReadyCallback callback,
                                            gpointer user_data);
STREAMIO_EXPORT GFileOutputStream *g_file_append_to_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT void g_file_create_async(GFile *file, GFileCreateFlags flags, int io_priority,
                                         GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileOutputStream *g_file_create_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT void g_file_replace_async(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                          int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                          gpointer user_data);
STREAMIO_EXPORT GFileOutputStream *g_file_replace_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFileIOStream *g_file_open_readwrite(GFile *file, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_open_readwrite_async(GFile *file, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileIOStream *g_file_open_readwrite_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFileIOStream *g_file_create_readwrite(GFile *file, GFileCreateFlags flags, GCancellable *cancellable,
                                                       GError **error);
STREAMIO_EXPORT void g_file_create_readwrite_async(GFile *file, GFileCreateFlags flags, int io_priority,
                                                   GCancellable *cancellable, GAsyncReadyCallback callback,
                                                   gpointer user_data);
STREAMIO_EXPORT GFileIOStream *g_file_create_readwrite_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFileIOStream *g_file_replace_readwrite(GFile *file, const char *etag, gboolean make_backup,
                                                        GFileCreateFlags flags, GCancellable *cancellable,
                                                        GError **error);
STREAMIO_EXPORT void g_file_replace_readwrite_async(GFile *file, const char *etag, gboolean make_backup,
                                                    GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                                                    GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileIOStream *g_file_replace_readwrite_finish(GFile *file, GAsyncResult *res, GError **error);

/* There is no GError, so FALSE covers a missing file as well as a query that failed or was
   cancelled. The answer can also be out of date by the time it is used, so the operation that
   follows must still handle a missing or existing file. */
STREAMIO_EXPORT gboolean g_file_query_exists(GFile *file, GCancellable *cancellable);
/* The application that opens the file by default (its URI scheme's, else its content type's), or null with
 * G_IO_ERROR_NOT_SUPPORTED. */
STREAMIO_EXPORT GAppInfo *g_file_query_default_handler(GFile *file, GCancellable *cancellable, GError **error);
/* Reports failure through its return value, as the type for an unknown file, since it has no
   GError. The flags matter here: the same symbolic link counts as a link or as its target
   depending on whether links are followed. */
STREAMIO_EXPORT GFileType g_file_query_file_type(GFile *file, GFileQueryInfoFlags flags, GCancellable *cancellable);
STREAMIO_EXPORT GFileInfo *g_file_query_info(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                             GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_query_info_async(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                             int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                             gpointer user_data);
STREAMIO_EXPORT GFileInfo *g_file_query_info_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFileInfo *g_file_query_filesystem_info(GFile *file, const char *attributes, GCancellable *cancellable,
                                                        GError **error);
STREAMIO_EXPORT void g_file_query_filesystem_info_async(GFile *file, const char *attributes, int io_priority,
                                                        GCancellable *cancellable, GAsyncReadyCallback callback,
                                                        gpointer user_data);
STREAMIO_EXPORT GFileInfo *g_file_query_filesystem_info_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GMount *g_file_find_enclosing_mount(GFile *file, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_find_enclosing_mount_async(GFile *file, int io_priority, GCancellable *cancellable,
                                                       GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GMount *g_file_find_enclosing_mount_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFileEnumerator *g_file_enumerate_children(GFile *file, const char *attributes,
                                                           GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                           GError **error);
STREAMIO_EXPORT void g_file_enumerate_children_async(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                                     int io_priority, GCancellable *cancellable,
                                                     GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileEnumerator *g_file_enumerate_children_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT GFile *g_file_set_display_name(GFile *file, const char *display_name, GCancellable *cancellable,
                                               GError **error);
STREAMIO_EXPORT void g_file_set_display_name_async(GFile *file, const char *display_name, int io_priority,
                                                   GCancellable *cancellable, GAsyncReadyCallback callback,
                                                   gpointer user_data);
STREAMIO_EXPORT GFile *g_file_set_display_name_finish(GFile *file, GAsyncResult *res, GError **error);
/* Deleting, trashing, moving and making directories or links have no _async form in this header. A
   program with a main loop has to run them in a worker thread to avoid stalling. */
STREAMIO_EXPORT gboolean g_file_delete(GFile *file, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_file_trash(GFile *file, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_file_copy(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                                     GFileProgressCallback progress_callback, gpointer progress_callback_data,
                                     GError **error);
STREAMIO_EXPORT void g_file_copy_async(GFile *source, GFile *destination, GFileCopyFlags flags, int io_priority,
                                       GCancellable *cancellable, GFileProgressCallback progress_callback,
                                       gpointer progress_callback_data, GAsyncReadyCallback callback,
                                       gpointer user_data);
STREAMIO_EXPORT gboolean g_file_copy_finish(GFile *file, GAsyncResult *res, GError **error);
STREAMIO_EXPORT gboolean g_file_move(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                                     GFileProgressCallback progress_callback, gpointer progress_callback_data,
                                     GError **error);
STREAMIO_EXPORT gboolean g_file_make_directory(GFile *file, GCancellable *cancellable, GError **error);
/* Has no slot of its own and builds on making single directories. If only /a exists and /a/b/c is
   wanted, /a/b must be made first and then /a/b/c. A failure halfway can leave the upper
   directories behind. */
STREAMIO_EXPORT gboolean g_file_make_directory_with_parents(GFile *file, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_file_make_symbolic_link(GFile *file, const char *symlink_value, GCancellable *cancellable,
                                                   GError **error);
STREAMIO_EXPORT GFileAttributeInfoList *g_file_query_settable_attributes(GFile *file, GCancellable *cancellable,
                                                                         GError **error);
STREAMIO_EXPORT GFileAttributeInfoList *g_file_query_writable_namespaces(GFile *file, GCancellable *cancellable,
                                                                         GError **error);
STREAMIO_EXPORT gboolean g_file_set_attribute(GFile *file, const char *attribute, GFileAttributeType type,
                                              gpointer value_p, GFileQueryInfoFlags flags, GCancellable *cancellable,
                                              GError **error);
STREAMIO_EXPORT gboolean g_file_set_attributes_from_info(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                                         GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_set_attributes_async(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                                 int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_set_attributes_finish(GFile *file, GAsyncResult *result, GFileInfo **info,
                                                      GError **error);
/* The six typed setters have no slots; what they need is expressed by set_attribute with a fixed
   type, which spares callers the untyped pointer. This one is for UTF-8 text, while the byte
   string variant is for data such as filenames, whose encoding is not guaranteed. */
STREAMIO_EXPORT gboolean g_file_set_attribute_string(GFile *file, const char *attribute, const char *value,
                                                     GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                     GError **error);
STREAMIO_EXPORT gboolean g_file_set_attribute_byte_string(GFile *file, const char *attribute, const char *value,
                                                          GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                          GError **error);
/* The width and sign must match how the attribute is defined, as attributes carry a type. A
   guint32 passes 420, the decimal value of the octal mode 0644, directly by value rather than
   through a pointer. */
STREAMIO_EXPORT gboolean g_file_set_attribute_uint32(GFile *file, const char *attribute, guint32 value,
                                                     GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                     GError **error);
STREAMIO_EXPORT gboolean g_file_set_attribute_int32(GFile *file, const char *attribute, gint32 value,
                                                    GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                    GError **error);
STREAMIO_EXPORT gboolean g_file_set_attribute_uint64(GFile *file, const char *attribute, guint64 value,
                                                     GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                     GError **error);
STREAMIO_EXPORT gboolean g_file_set_attribute_int64(GFile *file, const char *attribute, gint64 value,
                                                    GFileQueryInfoFlags flags, GCancellable *cancellable,
                                                    GError **error);

STREAMIO_EXPORT void g_file_mount_enclosing_volume(GFile *location, GMountMountFlags flags,
                                                   GMountOperation *mount_operation, GCancellable *cancellable,
                                                   GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_mount_enclosing_volume_finish(GFile *location, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_file_mount_mountable(GFile *file, GMountMountFlags flags, GMountOperation *mount_operation,
                                            GCancellable *cancellable, GAsyncReadyCallback callback,
                                            gpointer user_data);
STREAMIO_EXPORT GFile *g_file_mount_mountable_finish(GFile *file, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_file_unmount_mountable(GFile *file, GMountUnmountFlags flags, GCancellable *cancellable,
                                              GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_unmount_mountable_finish(GFile *file, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_file_unmount_mountable_with_operation(GFile *file, GMountUnmountFlags flags,
                                                             GMountOperation *mount_operation,
                                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                                             gpointer user_data);
STREAMIO_EXPORT gboolean g_file_unmount_mountable_with_operation_finish(GFile *file, GAsyncResult *result,
                                                                        GError **error);
STREAMIO_EXPORT void g_file_eject_mountable(GFile *file, GMountUnmountFlags flags, GCancellable *cancellable,
                                            GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_eject_mountable_finish(GFile *file, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_file_eject_mountable_with_operation(GFile *file, GMountUnmountFlags flags,
                                                           GMountOperation *mount_operation, GCancellable *cancellable,
                                                           GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_eject_mountable_with_operation_finish(GFile *file, GAsyncResult *result,
                                                                      GError **error);
STREAMIO_EXPORT void g_file_start_mountable(GFile *file, GDriveStartFlags flags, GMountOperation *start_operation,
                                            GCancellable *cancellable, GAsyncReadyCallback callback,
                                            gpointer user_data);
STREAMIO_EXPORT gboolean g_file_start_mountable_finish(GFile *file, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_file_stop_mountable(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_stop_mountable_finish(GFile *file, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_file_poll_mountable(GFile *file, GCancellable *cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data);
STREAMIO_EXPORT gboolean g_file_poll_mountable_finish(GFile *file, GAsyncResult *result, GError **error);

/* Takes the same GFileCopyFlags as g_file_copy() but concerns metadata and not contents. It is
   useful after a program has written the destination through a stream itself and still wants the
   attributes of the source. */
STREAMIO_EXPORT gboolean g_file_copy_attributes(GFile *source, GFile *destination, GFileCopyFlags flags,
                                                GCancellable *cancellable, GError **error);
/* Returns a new buffer through contents, to be released with g_free(). The length must be used to
   find the end, since a file may contain zero bytes at which string functions would stop. The
   etag_out value names the version just read and is also for the caller to free. */
STREAMIO_EXPORT gboolean g_file_load_contents(GFile *file, GCancellable *cancellable, char **contents, gsize *length,
                                              char **etag_out, GError **error);
STREAMIO_EXPORT void g_file_load_contents_async(GFile *file, GCancellable *cancellable, GAsyncReadyCallback callback,
                                                gpointer user_data);
STREAMIO_EXPORT gboolean g_file_load_contents_finish(GFile *file, GAsyncResult *res, char **contents, gsize *length,
                                                     char **etag_out, GError **error);
/* The read_more_callback decides, while data arrives, whether reading goes on, which allows a
   large file to be abandoned after its header. Unlike g_file_copy_async() there is a single
   user_data, so both callbacks have to work with the same pointer. */
STREAMIO_EXPORT void g_file_load_partial_contents_async(GFile *file, GCancellable *cancellable,
                                                        GFileReadMoreCallback read_more_callback,
                                                        GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_file_load_partial_contents_finish(GFile *file, GAsyncResult *res, char **contents,
                                                             gsize *length, char **etag_out, GError **error);
/* Together with g_file_load_contents() this gives an edit cycle that notices foreign changes.
   Loading yields etag "A"; replacing with etag "A" succeeds if nobody wrote in between and yields
   "B" in new_etag; the next save must pass "B", since "A" would now be refused as stale. */
STREAMIO_EXPORT gboolean g_file_replace_contents(GFile *file, const char *contents, gsize length, const char *etag,
                                                 gboolean make_backup, GFileCreateFlags flags, char **new_etag,
                                                 GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_replace_contents_async(GFile *file, const char *contents, gsize length, const char *etag,
                                                   gboolean make_backup, GFileCreateFlags flags,
                                                   GCancellable *cancellable, GAsyncReadyCallback callback,
                                                   gpointer user_data);
STREAMIO_EXPORT gboolean g_file_replace_contents_finish(GFile *file, GAsyncResult *res, char **new_etag,
                                                        GError **error);

/* ---- GFileEnumerator ---- */

#define G_TYPE_FILE_ENUMERATOR (g_file_enumerator_get_type())
/* Unlike GFile, the enumerator is an abstract-style base class, so there are class macros next to
   the instance ones. The forms with CLASS take a class pointer, and passing an instance to them is
   an error. */
#define G_FILE_ENUMERATOR(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE_ENUMERATOR, GFileEnumerator))
#define G_FILE_ENUMERATOR_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILE_ENUMERATOR, GFileEnumeratorClass))
#define G_IS_FILE_ENUMERATOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE_ENUMERATOR))
#define G_IS_FILE_ENUMERATOR_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILE_ENUMERATOR))
/* Fetches the table of the object's actual class, so a call through it reaches the override of the
   subclass. It reads the class pointer inside the instance without a check, so a null object
   crashes. */
#define G_FILE_ENUMERATOR_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILE_ENUMERATOR, GFileEnumeratorClass))

typedef struct _GFileEnumeratorClass GFileEnumeratorClass;
typedef struct _GFileEnumeratorPrivate GFileEnumeratorPrivate;

/* The private struct is known here by name only, so its fields can change without altering the
   size of this one. That matters because a subclass embeds GFileEnumerator at the start of its own
   instance. */
struct _GFileEnumerator {
  GObject parent_instance;
  GFileEnumeratorPrivate *priv;
};

struct _GFileEnumeratorClass {
  GObjectClass parent_class;
  /* null at the end (no error) or on failure */
  GFileInfo *(*next_file)(GFileEnumerator *enumerator, GCancellable *cancellable, GError **error);
  /* Should release what the listing holds open, such as a directory handle. Failure is reported
     with FALSE and the error set. */
  gboolean (*close_fn)(GFileEnumerator *enumerator, GCancellable *cancellable, GError **error);
  /* The num_files argument is an upper limit for one batch, not a promise. A directory of 250
     entries read 100 at a time can come as 100, 100, 50 and then an empty batch, and a shorter
     batch alone does not prove the end. */
  void (*next_files_async)(GFileEnumerator *enumerator, int num_files, int io_priority, GCancellable *cancellable,
                           GAsyncReadyCallback callback, gpointer user_data);
  GList *(*next_files_finish)(GFileEnumerator *enumerator, GAsyncResult *result, GError **error);
  void (*close_async)(GFileEnumerator *enumerator, int io_priority, GCancellable *cancellable,
                      GAsyncReadyCallback callback, gpointer user_data);
  gboolean (*close_finish)(GFileEnumerator *enumerator, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_file_enumerator_get_type(void) G_GNUC_CONST;
/* The usual loop starts with a null GError, calls this until it returns null, then looks at the
   error to tell the end of the directory from a failure. Each info is a new reference to release
   before the next round. */
STREAMIO_EXPORT GFileInfo *g_file_enumerator_next_file(GFileEnumerator *enumerator, GCancellable *cancellable,
                                                       GError **error);
STREAMIO_EXPORT gboolean g_file_enumerator_close(GFileEnumerator *enumerator, GCancellable *cancellable,
                                                 GError **error);
/* The infos come newest first; an empty list is null. */
STREAMIO_EXPORT void g_file_enumerator_next_files_async(GFileEnumerator *enumerator, int num_files, int io_priority,
                                                        GCancellable *cancellable, GAsyncReadyCallback callback,
                                                        gpointer user_data);
/* The caller owns both the list and the infos in it, which g_list_free_full() with g_object_unref
   releases together. If a, b and c were read in that order the list holds c, b, a, so
   g_list_reverse() restores the reading order. Because an empty list is null, a null result needs
   a look at the error. */
STREAMIO_EXPORT GList *g_file_enumerator_next_files_finish(GFileEnumerator *enumerator, GAsyncResult *result,
                                                           GError **error);
STREAMIO_EXPORT void g_file_enumerator_close_async(GFileEnumerator *enumerator, int io_priority,
                                                   GCancellable *cancellable, GAsyncReadyCallback callback,
                                                   gpointer user_data);
STREAMIO_EXPORT gboolean g_file_enumerator_close_finish(GFileEnumerator *enumerator, GAsyncResult *result,
                                                        GError **error);
STREAMIO_EXPORT gboolean g_file_enumerator_is_closed(GFileEnumerator *enumerator);
STREAMIO_EXPORT gboolean g_file_enumerator_has_pending(GFileEnumerator *enumerator);
/* Marks that an operation is running, so that a second one is refused instead of mixing with it.
   Code that sets the flag has to clear it on failure paths too, or the enumerator stays busy and
   rejects later calls. */
STREAMIO_EXPORT void g_file_enumerator_set_pending(GFileEnumerator *enumerator, gboolean pending);
/* An info carries the name of a child but not its location. Passing this directory and that name
   to g_file_get_child() gives the GFile to open or query. */
STREAMIO_EXPORT GFile *g_file_enumerator_get_container(GFileEnumerator *enumerator);

/* ---- File streams ---- */

#define G_TYPE_FILE_INPUT_STREAM (g_file_input_stream_get_type())
#define G_FILE_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE_INPUT_STREAM, GFileInputStream))
#define G_FILE_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILE_INPUT_STREAM, GFileInputStreamClass))
#define G_IS_FILE_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE_INPUT_STREAM))
#define G_IS_FILE_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILE_INPUT_STREAM))
/* Needs an instance, while G_FILE_INPUT_STREAM_CLASS converts a class pointer already at hand, as
   inside a class initialiser. */
#define G_FILE_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILE_INPUT_STREAM, GFileInputStreamClass))

typedef struct _GFileInputStreamClass GFileInputStreamClass;
typedef struct _GFileInputStreamPrivate GFileInputStreamPrivate;

/* Starts with a GInputStream, so the object can be passed to the general reading functions after a
   cast with G_INPUT_STREAM. What is specific to files sits behind priv. */
struct _GFileInputStream {
  GInputStream parent_instance;
  GFileInputStreamPrivate *priv;
};

/* The slots for reading, skipping and closing are inherited through parent_class; those added here
   deal with position and file information. A subclass that fills in only these still cannot
   deliver data. */
struct _GFileInputStreamClass {
  GInputStreamClass parent_class;
  /* Returns the position directly and has no way to signal an error. A goffset is a signed 64-bit
     value, so positions beyond 4 GiB must not be stored in an int or a 32-bit type. */
  goffset (*tell)(GFileInputStream *stream);
  gboolean (*can_seek)(GFileInputStream *stream);
  /* The type says what offset is measured from, so offset can be negative. In a file of 100 bytes,
     -10 from G_SEEK_END leads to position 90, and from a current position of 30 it leads to 20.
     Callers should consult can_seek first, as pipes and similar sources cannot do this. */
  gboolean (*seek)(GFileInputStream *stream, goffset offset, GSeekType type, GCancellable *cancellable, GError **error);
  /* Asks about the open file and not about a name, so the answer fits the data being read even if
     the name has since been given to another file. There are no flags, since any symbolic link was
     resolved when the file was opened. */
  GFileInfo *(*query_info)(GFileInputStream *stream, const char *attributes, GCancellable *cancellable, GError **error);
  void (*query_info_async)(GFileInputStream *stream, const char *attributes, int io_priority, GCancellable *cancellable,
                           GAsyncReadyCallback callback, gpointer user_data);
  GFileInfo *(*query_info_finish)(GFileInputStream *stream, GAsyncResult *res, GError **error);
};

STREAMIO_EXPORT GType g_file_input_stream_get_type(void) G_GNUC_CONST;
/* The stream counts as busy while this runs, so it must not overlap with a read or another query
   on the same stream. A null result comes with the error set. */
STREAMIO_EXPORT GFileInfo *g_file_input_stream_query_info(GFileInputStream *stream, const char *attributes,
                                                          GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_input_stream_query_info_async(GFileInputStream *stream, const char *attributes,
                                                          int io_priority, GCancellable *cancellable,
                                                          GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileInfo *g_file_input_stream_query_info_finish(GFileInputStream *stream, GAsyncResult *result,
                                                                 GError **error);

#define G_TYPE_FILE_OUTPUT_STREAM (g_file_output_stream_get_type())
#define G_FILE_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE_OUTPUT_STREAM, GFileOutputStream))
#define G_FILE_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILE_OUTPUT_STREAM, GFileOutputStreamClass))
#define G_IS_FILE_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE_OUTPUT_STREAM))
#define G_IS_FILE_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILE_OUTPUT_STREAM))
#define G_FILE_OUTPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILE_OUTPUT_STREAM, GFileOutputStreamClass))

typedef struct _GFileOutputStreamClass GFileOutputStreamClass;
typedef struct _GFileOutputStreamPrivate GFileOutputStreamPrivate;

/* Shares no file-specific base with GFileInputStream: the two descend from different stream
   classes. Code that handles both has to treat position and info separately for each. */
struct _GFileOutputStream {
  GOutputStream parent_instance;
  GFileOutputStreamPrivate *priv;
};

/* Beyond the position and info slots that the input class also has, this table adds truncation and
   the etag, which make sense when data is written. */
struct _GFileOutputStreamClass {
  GOutputStreamClass parent_class;
  goffset (*tell)(GFileOutputStream *stream);
  gboolean (*can_seek)(GFileOutputStream *stream);
  gboolean (*seek)(GFileOutputStream *stream, goffset offset, GSeekType type, GCancellable *cancellable,
                   GError **error);
  /* Separate from can_seek because the abilities do not imply each other, so a caller has to test
     the one it needs. */
  gboolean (*can_truncate)(GFileOutputStream *stream);
  /* The size is the new total length, not the number of bytes to remove: truncating a 100-byte
     file to 40 drops the last 60. It is distinct from seeking, and a caller that shortens a file
     should check where its position now lies. */
  gboolean (*truncate_fn)(GFileOutputStream *stream, goffset size, GCancellable *cancellable, GError **error);
  GFileInfo *(*query_info)(GFileOutputStream *stream, const char *attributes, GCancellable *cancellable,
                           GError **error);
  void (*query_info_async)(GFileOutputStream *stream, const char *attributes, int io_priority,
                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);
  GFileInfo *(*query_info_finish)(GFileOutputStream *stream, GAsyncResult *res, GError **error);
  /* Returns a new string for the caller to free. The value can be passed as etag to a later
     replace, so that a file written here is overwritten only if it is still the same version. */
  char *(*get_etag)(GFileOutputStream *stream);
};

STREAMIO_EXPORT GType g_file_output_stream_get_type(void) G_GNUC_CONST;
/* Lets a writer learn about the file it has open, for instance its size so far, without going back
   to a name that may not yet refer to the new contents. */
STREAMIO_EXPORT GFileInfo *g_file_output_stream_query_info(GFileOutputStream *stream, const char *attributes,
                                                           GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_output_stream_query_info_async(GFileOutputStream *stream, const char *attributes,
                                                           int io_priority, GCancellable *cancellable,
                                                           GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GFileInfo *g_file_output_stream_query_info_finish(GFileOutputStream *stream, GAsyncResult *result,
                                                                  GError **error);
/* Available once the stream is closed. */
STREAMIO_EXPORT char *g_file_output_stream_get_etag(GFileOutputStream *stream);

#define G_TYPE_FILE_IO_STREAM (g_file_io_stream_get_type())
#define G_FILE_IO_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE_IO_STREAM, GFileIOStream))
#define G_FILE_IO_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_FILE_IO_STREAM, GFileIOStreamClass))
#define G_IS_FILE_IO_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE_IO_STREAM))
#define G_IS_FILE_IO_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_FILE_IO_STREAM))
#define G_FILE_IO_STREAM_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_FILE_IO_STREAM, GFileIOStreamClass))

typedef struct _GFileIOStreamClass GFileIOStreamClass;
typedef struct _GFileIOStreamPrivate GFileIOStreamPrivate;

/* Neither an input nor an output stream, so G_FILE_INPUT_STREAM and G_FILE_OUTPUT_STREAM are wrong
   casts for it. The reading and writing halves are obtained through the parent GIOStream, which
   owns them, so they should not be used after it is released. */
struct _GFileIOStream {
  GIOStream parent_instance;
  GFileIOStreamPrivate *priv;
};

/* One set of position slots serves both directions, since there is a single open file behind them.
   Reading 10 bytes from the start and then writing puts the new data at offset 10, unless a seek
   comes in between. */
struct _GFileIOStreamClass {
  GIOStreamClass parent_class;
  goffset (*tell)(GFileIOStream *stream);
  gboolean (*can_seek)(GFileIOStream *stream);
  gboolean (*seek)(GFileIOStream *stream, goffset offset, GSeekType type, GCancellable *cancellable, GError **error);
  gboolean (*can_truncate)(GFileIOStream *stream);
  /* Acts on the file that the reading half sees as well, so data beyond the new size is gone for
     both directions. */
  gboolean (*truncate_fn)(GFileIOStream *stream, goffset size, GCancellable *cancellable, GError **error);
  GFileInfo *(*query_info)(GFileIOStream *stream, const char *attributes, GCancellable *cancellable, GError **error);
  void (*query_info_async)(GFileIOStream *stream, const char *attributes, int io_priority, GCancellable *cancellable,
                           GAsyncReadyCallback callback, gpointer user_data);
  GFileInfo *(*query_info_finish)(GFileIOStream *stream, GAsyncResult *res, GError **error);
  char *(*get_etag)(GFileIOStream *stream);
};

STREAMIO_EXPORT GType g_file_io_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GFileInfo *g_file_io_stream_query_info(GFileIOStream *stream, const char *attributes,
                                                       GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_file_io_stream_query_info_async(GFileIOStream *stream, const char *attributes, int io_priority,
                                                       GCancellable *cancellable, GAsyncReadyCallback callback,
                                                       gpointer user_data);
STREAMIO_EXPORT GFileInfo *g_file_io_stream_query_info_finish(GFileIOStream *stream, GAsyncResult *result,
                                                              GError **error);
/* Serves the same purpose as the etag of an output stream, here for files opened through the
   readwrite functions; g_file_replace_readwrite() accepts it as the expected version. */
STREAMIO_EXPORT char *g_file_io_stream_get_etag(GFileIOStream *stream);

/* Closes the extern "C" block that G_BEGIN_DECLS opens for C++ compilers. A declaration placed
   after it would get C++ linkage there and fail to link against the C functions. */
G_END_DECLS

#endif
