// The file interface: constructors through the default file system, the name and hierarchy operations, the
// dispatchers of every input/output and metadata operation, and the default asynchronous forms, which run
// the synchronous operation on the I/O scheduler. Copying, moving and whole contents live in gfilecopy.cpp.
#include "gfile_internal.h"

#include <cstring>

// Routes public file calls to the slots that the object's class has put in its interface record.
// Name and hierarchy calls go to the slot directly, while synchronous operations test the
// cancellable and a missing slot first. Asynchronous operations start out with defaults: a starter
// packs the arguments into an AsyncOp, a worker runs the blocking operation, and a finish hands
// out the outcome. A start and its finish must come from the same class, because the finish reads
// what the start stored. Mount calls have no defaults and report a missing slot through the
// callback.
STREAMIO_INTERFACE_NAMES(File, Iface)

static void g_file_default_init(GFileIface *iface);

// G_TYPE_OBJECT is the prerequisite, so each implementing class is a GObject and the
// G_OBJECT(file) casts below hold. g_file_default_init fills the default record, and an
// implementing class starts from a copy of it and overrides what it needs.
G_DEFINE_INTERFACE(StreamioFile, g_file, G_TYPE_OBJECT)

// The interface record's layout, which implementations fill.
STREAMIO_SLOT(GFileIface, GTypeInterface, dup, 0);
STREAMIO_SLOT(GFileIface, GTypeInterface, get_child_for_display_name, 14);
STREAMIO_SLOT(GFileIface, GTypeInterface, enumerate_children, 15);
// The numbers count from 0, so 85 for this member agrees with the total of 86 below. A member
// inserted or moved in the record shifts the ones after it.
STREAMIO_SLOT(GFileIface, GTypeInterface, poll_mountable_finish, 85);
STREAMIO_SLOTS(GFileIface, GTypeInterface, 86);

gboolean _g_uri_has_scheme_prefix(const char *text) {
  if (!g_ascii_isalpha(*text)) return FALSE;
  const char *p = text + 1;
  while (g_ascii_isalnum(*p) || *p == '+' || *p == '-' || *p == '.') p++;
  return *p == ':';
}

// ---- Constructors ----

GFile *g_file_new_for_path(const char *path) {
  g_return_val_if_fail(path != NULL, NULL);
  // The default file system picks the class of the returned file; nothing about the path is
  // examined here.
  return g_vfs_get_file_for_path(g_vfs_get_default(), path);
}

// Gives the part of path below prefix as a pointer into path itself, so it must not be freed and
// lives only as long as path. For path /home/x and prefix /home the result is x. Null means that
// path does not lie below prefix.
const char *_g_path_after_prefix(const char *path, const char *prefix) {
  gsize prefix_length = strlen(prefix);
  if (strncmp(path, prefix, prefix_length) != 0) return nullptr;
  // A prefix ending in a slash gives that slash up, so that the next test can find it in path. For
  // prefix / the length drops from 1 to 0, and /a then gives a.
  if (prefix_length > 0 && prefix[prefix_length - 1] == '/') prefix_length--;
  // The prefix has to end where a component ends: with prefix /home the path /homes/x has an s at
  // this place and gives null. A path equal to the prefix, or longer by one slash only, has
  // nothing below it and gives null as well.
  if (path[prefix_length] != '/' || path[prefix_length + 1] == '\0') return nullptr;
  return path + prefix_length + 1;
}

// The last step for a class that has turned a display name into a file name. It takes over
// basename and frees it, so the caller must not use it afterwards.
GFile *_g_file_get_child_for_converted_name(GFile *file, const char *display_name, char *basename, GError **error) {
  // A null basename stands for a failed conversion. The message shows the display name, since
  // there is no converted name to show.
  if (basename == nullptr) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, _("Invalid filename %s"), display_name);
    return nullptr;
  }
  GFile *child = g_file_get_child(file, basename);
  g_free(basename);
  return child;
}

GFile *g_file_new_for_uri(const char *uri) {
  g_return_val_if_fail(uri != NULL, NULL);
  return g_vfs_get_file_for_uri(g_vfs_get_default(), uri);
}

GFile *g_file_parse_name(const char *parse_name) {
  g_return_val_if_fail(parse_name != NULL, NULL);
  return g_vfs_parse_name(g_vfs_get_default(), parse_name);
}

// The order of the tests decides what an argument means: an absolute path first, then a URI, and
// the rest is a name relative to the current directory. So /tmp/a:b is a path, while a:b passes
// the scheme test and is read as a URI.
GFile *g_file_new_for_commandline_arg(const char *arg) {
  g_return_val_if_fail(arg != NULL, NULL);
  if (g_path_is_absolute(arg)) return g_file_new_for_path(arg);
  if (_g_uri_has_scheme_prefix(arg)) return g_file_new_for_uri(arg);
  // The path is made absolute now, so a later change of the current directory does not alter which
  // file is meant.
  char *current_dir = g_get_current_dir();
  char *filename = g_build_filename(current_dir, arg, nullptr);
  g_free(current_dir);
  GFile *file = g_file_new_for_path(filename);
  g_free(filename);
  return file;
}

// ---- Names and hierarchy ----

#define STREAMIO_FILE_IFACE(file) G_FILE_GET_IFACE(file)

// The slot is called without a null test, here and in the other name and hierarchy calls below, so
// a class must fill each of these slots. They take no cancellable, and only the display name
// conversion can report an error.
GFile *g_file_dup(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  return STREAMIO_FILE_IFACE(file)->dup(file);
}

// The untyped const argument lets the function serve as a GHashFunc, with the cast taking the
// const away for the slot. Files that are equal for g_file_equal must get the same hash from their
// class.
guint g_file_hash(gconstpointer file) {
  g_return_val_if_fail(G_IS_FILE(file), 0);
  GFile *self = G_FILE(const_cast<gpointer>(file));
  return STREAMIO_FILE_IFACE(self)->hash(self);
}

gboolean g_file_equal(GFile *file1, GFile *file2) {
  g_return_val_if_fail(G_IS_FILE(file1), FALSE);
  g_return_val_if_fail(G_IS_FILE(file2), FALSE);
  // Files of different classes are unequal without asking either of them, so an equal slot can
  // rely on both arguments being of its own class.
  if (G_TYPE_FROM_INSTANCE(file1) != G_TYPE_FROM_INSTANCE(file2)) return FALSE;
  return STREAMIO_FILE_IFACE(file1)->equal(file1, file2);
}

gboolean g_file_is_native(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  return STREAMIO_FILE_IFACE(file)->is_native(file);
}

gboolean g_file_has_uri_scheme(GFile *file, const char *uri_scheme) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(uri_scheme != NULL, FALSE);
  return STREAMIO_FILE_IFACE(file)->has_uri_scheme(file, uri_scheme);
}

char *g_file_get_uri_scheme(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // The caller owns the returned string and releases it with g_free, as
  // g_file_query_default_handler does. That caller also allows for null and for an empty scheme.
  return STREAMIO_FILE_IFACE(file)->get_uri_scheme(file);
}

char *g_file_get_basename(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  return STREAMIO_FILE_IFACE(file)->get_basename(file);
}

char *g_file_get_path(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // Null is a valid answer for a file without a local path; g_file_query_default_handler uses it
  // to tell that an application must be able to take URIs.
  return STREAMIO_FILE_IFACE(file)->get_path(file);
}

char *g_file_get_uri(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  return STREAMIO_FILE_IFACE(file)->get_uri(file);
}

char *g_file_get_parse_name(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  return STREAMIO_FILE_IFACE(file)->get_parse_name(file);
}

GFile *g_file_get_parent(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // Gives a reference that the caller must drop, or null when there is nothing above the file.
  // g_file_make_directory_with_parents ends its climb on that null.
  return STREAMIO_FILE_IFACE(file)->get_parent(file);
}

gboolean g_file_has_parent(GFile *file, GFile *parent) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(parent == NULL || G_IS_FILE(parent), FALSE);
  GFile *actual = g_file_get_parent(file);
  if (actual == nullptr) return FALSE;
  // With a null parent the question is only whether the file has a parent at all, and that was
  // settled by the test above.
  gboolean result = parent == nullptr || g_file_equal(parent, actual);
  g_object_unref(actual);
  return result;
}

gboolean g_file_has_prefix(GFile *file, GFile *prefix) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(G_IS_FILE(prefix), FALSE);
  if (G_TYPE_FROM_INSTANCE(file) != G_TYPE_FROM_INSTANCE(prefix)) return FALSE;
  // The slot takes the prefix first and the file second, the reverse of this function's arguments.
  // Both are of the same class by now, so either one's record would do.
  return STREAMIO_FILE_IFACE(file)->prefix_matches(prefix, file);
}

char *g_file_get_relative_path(GFile *parent, GFile *descendant) {
  g_return_val_if_fail(G_IS_FILE(parent), NULL);
  g_return_val_if_fail(G_IS_FILE(descendant), NULL);
  // A descendant must be of the parent's class, because the slot compares the inner data of both.
  // Null therefore covers files of different classes as well as whatever the slot itself answers
  // with null.
  if (G_TYPE_FROM_INSTANCE(parent) != G_TYPE_FROM_INSTANCE(descendant)) return NULL;
  return STREAMIO_FILE_IFACE(parent)->get_relative_path(parent, descendant);
}

GFile *g_file_resolve_relative_path(GFile *file, const char *relative_path) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  g_return_val_if_fail(relative_path != NULL, NULL);
  return STREAMIO_FILE_IFACE(file)->resolve_relative_path(file, relative_path);
}

GFile *g_file_get_child(GFile *file, const char *name) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  g_return_val_if_fail(name != NULL, NULL);
  // A child is resolved like any relative path, so nothing here limits name to a single component.
  return g_file_resolve_relative_path(file, name);
}

GFile *g_file_get_child_for_display_name(GFile *file, const char *display_name, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  g_return_val_if_fail(display_name != NULL, NULL);
  // Unlike g_file_get_child this can fail and set error, since a display name may have no matching
  // file name; _g_file_get_child_for_converted_name is the shared ending for that.
  return STREAMIO_FILE_IFACE(file)->get_child_for_display_name(file, display_name, error);
}

gboolean g_file_supports_thread_contexts(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  // This is a plain value in the interface record and not a function, so the answer is the same
  // for all files of a class.
  return STREAMIO_FILE_IFACE(file)->supports_thread_contexts;
}

// ---- Synchronous operations ----

static void set_not_supported(GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Operation not supported"));
}

// The shared first steps: an already cancelled cancellable fails, an empty slot is not supported.
#define STREAMIO_FILE_DISPATCH(file, slot, cancellable, error, failure)         \
  GFileIface *iface = STREAMIO_FILE_IFACE(file);                                \
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return failure; \
  if (iface->slot == nullptr) {                                                 \
    set_not_supported(error);                                                   \
    return failure;                                                             \
  }

GFileEnumerator *g_file_enumerate_children(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                           GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // The macro declares iface for the line after it and may return from the function, so it can be
  // used only once in a scope and has to follow the argument check. The order matters to callers
  // too: a cancelled call reports the cancellation even when the slot is missing.
  STREAMIO_FILE_DISPATCH(file, enumerate_children, cancellable, error, NULL)
  return iface->enumerate_children(file, attributes, flags, cancellable, error);
}

GFileInfo *g_file_query_info(GFile *file, const char *attributes, GFileQueryInfoFlags flags, GCancellable *cancellable,
                             GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, query_info, cancellable, error, NULL)
  return iface->query_info(file, attributes, flags, cancellable, error);
}

gboolean g_file_query_exists(GFile *file, GCancellable *cancellable) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  // Asks for a single attribute to keep the query cheap and passes no error, so FALSE covers every
  // failure of the query, a cancelled one included, and not only a missing file.
  GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, cancellable,
                                      nullptr);
  if (info == nullptr) return FALSE;
  g_object_unref(info);
  return TRUE;
}

GFileType g_file_query_file_type(GFile *file, GFileQueryInfoFlags flags, GCancellable *cancellable) {
  g_return_val_if_fail(G_IS_FILE(file), G_FILE_TYPE_UNKNOWN);
  // The flags go through to the query, so the caller decides whether a symbolic link is followed.
  // Any failure turns into G_FILE_TYPE_UNKNOWN, and its reason is dropped.
  GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, flags, cancellable, nullptr);
  if (info == nullptr) return G_FILE_TYPE_UNKNOWN;
  GFileType type = g_file_info_get_file_type(info);
  g_object_unref(info);
  return type;
}

GFileInfo *g_file_query_filesystem_info(GFile *file, const char *attributes, GCancellable *cancellable,
                                        GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, query_filesystem_info, cancellable, error, NULL)
  return iface->query_filesystem_info(file, attributes, cancellable, error);
}

GMount *g_file_find_enclosing_mount(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return NULL;
  // Written out instead of using the macro because a class without this slot has no mounts to
  // offer: the answer is not found, where the macro would say not supported.
  if (iface->find_enclosing_mount == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, _("Containing mount does not exist"));
    return NULL;
  }
  return iface->find_enclosing_mount(file, cancellable, error);
}

GFile *g_file_set_display_name(GFile *file, const char *display_name, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  g_return_val_if_fail(display_name != NULL, NULL);
  // Local names use "/" as their only separator; a display name is one component.
  if (strchr(display_name, G_DIR_SEPARATOR) != nullptr) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("File names cannot contain '%c'"), G_DIR_SEPARATOR);
    return NULL;
  }
  // Comes after the separator test, so a name such as a/b is reported as an invalid argument even
  // when the cancellable is already cancelled.
  STREAMIO_FILE_DISPATCH(file, set_display_name, cancellable, error, NULL)
  return iface->set_display_name(file, display_name, cancellable, error);
}

// An empty slot or a NOT_SUPPORTED answer gives an empty list; other failures are handed on.
static GFileAttributeInfoList *attribute_list_or_empty(GFileAttributeInfoList *(*slot)(GFile *, GCancellable *,
                                                                                       GError **),
                                                       GFile *file, GCancellable *cancellable, GError **error) {
  if (slot == nullptr) return g_file_attribute_info_list_new();
  // A local error is needed to look at the failure before the caller sees it; the caller's error
  // may be null and could not be examined.
  GError *local_error = nullptr;
  GFileAttributeInfoList *list = slot(file, cancellable, &local_error);
  if (list != nullptr) return list;
  // The error is freed here because the empty list counts as success, and a successful call must
  // leave the caller's error untouched.
  if (g_error_matches(local_error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    g_error_free(local_error);
    return g_file_attribute_info_list_new();
  }
  // Passes ownership of local_error to the caller, or frees it when the caller gave no place for
  // it.
  g_propagate_error(error, local_error);
  return NULL;
}

GFileAttributeInfoList *g_file_query_settable_attributes(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return NULL;
  // The slot is handed over as a plain function pointer, possibly null, so that this call and the
  // one for writable namespaces can share the treatment of a missing slot.
  return attribute_list_or_empty(STREAMIO_FILE_IFACE(file)->query_settable_attributes, file, cancellable, error);
}

GFileAttributeInfoList *g_file_query_writable_namespaces(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return NULL;
  return attribute_list_or_empty(STREAMIO_FILE_IFACE(file)->query_writable_namespaces, file, cancellable, error);
}

gboolean g_file_set_attribute(GFile *file, const char *attribute, GFileAttributeType type, gpointer value_p,
                              GFileQueryInfoFlags flags, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', FALSE);
  // value_p is read according to type. For the numeric types the setters below pass the address of
  // the number, and for the two string types the pointer to the text itself.
  STREAMIO_FILE_DISPATCH(file, set_attribute, cancellable, error, FALSE)
  return iface->set_attribute(file, attribute, type, value_p, flags, cancellable, error);
}

gboolean g_file_set_attributes_from_info(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                         GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  // The default slot skips attributes whose status is not unset. Clearing the status first makes a
  // second call with the same info try all of them again, where otherwise it would do nothing.
  g_file_info_clear_status(info);
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // g_file_default_init fills this slot, so it is null only for a class that has emptied it on
  // purpose.
  if (iface->set_attributes_from_info == nullptr) {
    set_not_supported(error);
    return FALSE;
  }
  return iface->set_attributes_from_info(file, info, flags, cancellable, error);
}

// Sets every attribute still unset, one by one; only the first failure's error is reported.
gboolean _g_file_real_set_attributes_from_info(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                               GCancellable *cancellable, GError **error) {
  gboolean ok = TRUE;
  // A null namespace lists the attributes of all namespaces. The list is a copy with a null at its
  // end, so changing status values during the loop does not disturb it.
  char **attributes = g_file_info_list_attributes(info, nullptr);
  for (char **name = attributes; *name != nullptr; name++) {
    GFileAttributeValue *value = _g_file_info_get_attribute_value(info, *name);
    // A class can set some attributes together in its own way, mark their status, and then call
    // this function for the rest; those already marked are left alone.
    if (value->status != G_FILE_ATTRIBUTE_STATUS_UNSET) continue;
    // Goes through the public call, so the cancellable is tested again for each attribute. After a
    // cancellation the remaining ones all fail and are marked as errors.
    if (g_file_set_attribute(file, *name, static_cast<GFileAttributeType>(value->type),
                             _g_file_attribute_value_peek_as_pointer(value), flags, cancellable, error)) {
      value->status = G_FILE_ATTRIBUTE_STATUS_SET;
    } else {
      value->status = G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING;
      ok = FALSE;
      // A GError place that already holds an error must not be written again, so later failures
      // get null. The loop goes on regardless: with three attributes of which the first fails, the
      // other two are still tried and the result is FALSE.
      error = nullptr;
    }
  }
  g_strfreev(attributes);
  return ok;
}

// The typed setters only choose the type constant and the form of the pointer; checking the file
// and the name is left to g_file_set_attribute.
gboolean g_file_set_attribute_string(GFile *file, const char *attribute, const char *value, GFileQueryInfoFlags flags,
                                     GCancellable *cancellable, GError **error) {
  // The const is cast away because value_p is a plain gpointer that has to serve all types. The
  // pointer is passed as it is, with no copy made here.
  return g_file_set_attribute(file, attribute, G_FILE_ATTRIBUTE_TYPE_STRING, const_cast<char *>(value), flags,
                              cancellable, error);
}

gboolean g_file_set_attribute_byte_string(GFile *file, const char *attribute, const char *value,
                                          GFileQueryInfoFlags flags, GCancellable *cancellable, GError **error) {
  return g_file_set_attribute(file, attribute, G_FILE_ATTRIBUTE_TYPE_BYTE_STRING, const_cast<char *>(value), flags,
                              cancellable, error);
}

gboolean g_file_set_attribute_uint32(GFile *file, const char *attribute, guint32 value, GFileQueryInfoFlags flags,
                                     GCancellable *cancellable, GError **error) {
  // The address of the parameter is enough because the call is synchronous: value lives until it
  // returns. An implementation must not keep the pointer.
  return g_file_set_attribute(file, attribute, G_FILE_ATTRIBUTE_TYPE_UINT32, &value, flags, cancellable, error);
}

gboolean g_file_set_attribute_int32(GFile *file, const char *attribute, gint32 value, GFileQueryInfoFlags flags,
                                    GCancellable *cancellable, GError **error) {
  return g_file_set_attribute(file, attribute, G_FILE_ATTRIBUTE_TYPE_INT32, &value, flags, cancellable, error);
}

gboolean g_file_set_attribute_uint64(GFile *file, const char *attribute, guint64 value, GFileQueryInfoFlags flags,
                                     GCancellable *cancellable, GError **error) {
  // The type constant must match the width of value, since the slot sees only an address. A 32-bit
  // constant here would make it read just half of the number.
  return g_file_set_attribute(file, attribute, G_FILE_ATTRIBUTE_TYPE_UINT64, &value, flags, cancellable, error);
}

gboolean g_file_set_attribute_int64(GFile *file, const char *attribute, gint64 value, GFileQueryInfoFlags flags,
                                    GCancellable *cancellable, GError **error) {
  return g_file_set_attribute(file, attribute, G_FILE_ATTRIBUTE_TYPE_INT64, &value, flags, cancellable, error);
}

GFileInputStream *g_file_read(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, read, cancellable, error, NULL)
  return iface->read(file, cancellable, error);
}

GFileOutputStream *g_file_append_to(GFile *file, GFileCreateFlags flags, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, append_to, cancellable, error, NULL)
  return iface->append_to(file, flags, cancellable, error);
}

GFileOutputStream *g_file_create(GFile *file, GFileCreateFlags flags, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, create, cancellable, error, NULL)
  return iface->create(file, flags, cancellable, error);
}

GFileOutputStream *g_file_replace(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                  GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, replace, cancellable, error, NULL)
  if (etag != nullptr && *etag == '\0') etag = nullptr;
  // An empty etag has become null by now, so the slot sees a single form of having no tag to
  // compare.
  return iface->replace(file, etag, make_backup, flags, cancellable, error);
}

GFileIOStream *g_file_open_readwrite(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, open_readwrite, cancellable, error, NULL)
  return iface->open_readwrite(file, cancellable, error);
}

GFileIOStream *g_file_create_readwrite(GFile *file, GFileCreateFlags flags, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, create_readwrite, cancellable, error, NULL)
  return iface->create_readwrite(file, flags, cancellable, error);
}

GFileIOStream *g_file_replace_readwrite(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                        GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  STREAMIO_FILE_DISPATCH(file, replace_readwrite, cancellable, error, NULL)
  return iface->replace_readwrite(file, etag, make_backup, flags, cancellable, error);
}

gboolean g_file_delete(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  // The slot is called delete_file because delete is a C++ keyword and cannot name a member.
  STREAMIO_FILE_DISPATCH(file, delete_file, cancellable, error, FALSE)
  return iface->delete_file(file, cancellable, error);
}

gboolean g_file_trash(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  // Tested by hand for the sake of its own message; the error code is the same as the macro's, so
  // callers can treat both alike.
  if (iface->trash == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Trash not supported"));
    return FALSE;
  }
  return iface->trash(file, cancellable, error);
}

gboolean g_file_make_directory(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  STREAMIO_FILE_DISPATCH(file, make_directory, cancellable, error, FALSE)
  return iface->make_directory(file, cancellable, error);
}

// Tries the directory itself first, then climbs until a parent can be made, and comes back down
// making the missing ones. For /a/b/c/d with only /a present, d and c fail with not found, b is
// made, and then c and d follow. Directories made before a failure are not removed again.
gboolean g_file_make_directory_with_parents(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  GError *local_error = nullptr;
  if (g_file_make_directory(file, cancellable, &local_error)) return TRUE;
  // Only a missing parent is a reason to climb. Any other failure, such as a directory that
  // already exists, goes back to the caller as it is.
  if (local_error->code != G_IO_ERROR_NOT_FOUND) {
    g_propagate_error(error, local_error);
    return FALSE;
  }

  // Walk up until a directory can be made (or fails otherwise), keeping the missing ones to make after.
  GList *todo = nullptr;
  // The loop drops work each time it moves up, so it needs a reference of its own and leaves the
  // caller's alone.
  GFile *work = G_FILE(g_object_ref(file));
  bool reached_success = false;
  while (local_error != nullptr && local_error->code == G_IO_ERROR_NOT_FOUND) {
    GFile *parent = g_file_get_parent(work);
    if (parent == nullptr) break;  // nothing above: the not-found error of the topmost attempt is the report
    // Cleared only after the test for a parent, so that breaking out at the top still has an error
    // to report. It must be null before the next call can store into it.
    g_clear_error(&local_error);
    if (g_file_make_directory(parent, cancellable, &local_error)) {
      reached_success = true;
      g_object_unref(parent);
      break;
    }
    // Prepending puts the topmost missing directory at the front, which is the order in which they
    // have to be made. The list holds its own reference, because work gives up its one on the next
    // round.
    if (local_error->code == G_IO_ERROR_NOT_FOUND) todo = g_list_prepend(todo, g_object_ref(parent));
    g_object_unref(work);
    // The reference from g_file_get_parent moves into work and is released on the next round or
    // after the loop.
    work = parent;
  }
  g_object_unref(work);

  // Runs only when the climb ended with a directory made, and stops at the first failure, since
  // the directories further down would lack their parent. In the example above the list holds just
  // c.
  for (GList *l = todo; reached_success && l != nullptr; l = l->next) {
    if (!g_file_make_directory(G_FILE(l->data), cancellable, &local_error)) reached_success = false;
  }
  g_list_free_full(todo, g_object_unref);
  if (!reached_success) {
    // Each way of getting here leaves an error in local_error: the topmost attempt, a different
    // failure on the way up, or a failure on the way down.
    g_propagate_error(error, local_error);
    return FALSE;
  }
  // The first attempt failed for want of a parent. The parents exist now, so the same call is
  // repeated and its result is the answer.
  return g_file_make_directory(file, cancellable, error);
}

gboolean g_file_make_symbolic_link(GFile *file, const char *symlink_value, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(symlink_value != NULL, FALSE);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  // An empty target is refused here for all classes, before the slot is looked at, so a slot can
  // rely on a text of at least one character.
  if (*symlink_value == '\0') {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid symlink value given"));
    return FALSE;
  }
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  if (iface->make_symbolic_link == nullptr) {
    set_not_supported(error);
    return FALSE;
  }
  return iface->make_symbolic_link(file, symlink_value, cancellable, error);
}

// ---- Asynchronous dispatchers ----

// The finish convention: a stored error is handed on before the class is asked.
#define STREAMIO_FILE_FINISH(file, res, error, failure)  \
  g_return_val_if_fail(G_IS_FILE(file), failure);        \
  g_return_val_if_fail(G_IS_ASYNC_RESULT(res), failure); \
  if (_g_async_result_propagate(res, error)) return failure;

void g_file_enumerate_children_async(GFile *file, const char *attributes, GFileQueryInfoFlags flags, int io_priority,
                                     GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  // No null test is needed: g_file_default_init has put a default in this slot, and the same holds
  // for the other asynchronous operations down to the mount section. A class that overrides the
  // start must override the finish as well.
  STREAMIO_FILE_IFACE(file)->enumerate_children_async(file, attributes, flags, io_priority, cancellable, callback,
                                                      user_data);
}

GFileEnumerator *g_file_enumerate_children_finish(GFile *file, GAsyncResult *res, GError **error) {
  // An error stored on the result is returned by the macro, so the class finish is asked only for
  // results without one. That is why the default finishes below can ignore their error argument.
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->enumerate_children_finish(file, res, error);
}

void g_file_query_info_async(GFile *file, const char *attributes, GFileQueryInfoFlags flags, int io_priority,
                             GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  // A cancelled cancellable is not tested here, in contrast to the synchronous call; it is handed
  // on together with the callback, and failures come out of the finish.
  STREAMIO_FILE_IFACE(file)->query_info_async(file, attributes, flags, io_priority, cancellable, callback, user_data);
}

GFileInfo *g_file_query_info_finish(GFile *file, GAsyncResult *res, GError **error) {
  // The same file that started the operation has to be given here, because its class decides which
  // finish reads the result.
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->query_info_finish(file, res, error);
}

void g_file_query_filesystem_info_async(GFile *file, const char *attributes, int io_priority, GCancellable *cancellable,
                                        GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  STREAMIO_FILE_IFACE(file)->query_filesystem_info_async(file, attributes, io_priority, cancellable, callback,
                                                         user_data);
}

GFileInfo *g_file_query_filesystem_info_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->query_filesystem_info_finish(file, res, error);
}

void g_file_find_enclosing_mount_async(GFile *file, int io_priority, GCancellable *cancellable,
                                       GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  // The default runs the synchronous g_file_find_enclosing_mount in its worker, so a class that
  // fills only the synchronous slot gets this form as well.
  STREAMIO_FILE_IFACE(file)->find_enclosing_mount_async(file, io_priority, cancellable, callback, user_data);
}

GMount *g_file_find_enclosing_mount_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->find_enclosing_mount_finish(file, res, error);
}

void g_file_set_display_name_async(GFile *file, const char *display_name, int io_priority, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  // Refused at once, in the caller's thread. The separator test is not repeated here; with the
  // default it happens in the worker, inside g_file_set_display_name.
  g_return_if_fail(display_name != NULL);
  STREAMIO_FILE_IFACE(file)->set_display_name_async(file, display_name, io_priority, cancellable, callback, user_data);
}

GFile *g_file_set_display_name_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->set_display_name_finish(file, res, error);
}

void g_file_set_attributes_async(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags, int io_priority,
                                 GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  g_return_if_fail(G_IS_FILE_INFO(info));
  // The outcome for each attribute is read from the info that the finish hands out. The default
  // leaves the info given here unchanged and works on a duplicate.
  STREAMIO_FILE_IFACE(file)->set_attributes_async(file, info, flags, io_priority, cancellable, callback, user_data);
}

gboolean g_file_set_attributes_finish(GFile *file, GAsyncResult *result, GFileInfo **info, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(result), FALSE);
  // STREAMIO_FILE_FINISH is left out on purpose of order: the class finish propagates a stored
  // error itself and also has info to fill, which it can do even when setting some attribute
  // failed.
  return STREAMIO_FILE_IFACE(file)->set_attributes_finish(file, result, info, error);
}

void g_file_read_async(GFile *file, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                       gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  // With the default the class's synchronous read slot runs in another thread, so a class that
  // relies on it must be able to work outside the caller's thread.
  STREAMIO_FILE_IFACE(file)->read_async(file, io_priority, cancellable, callback, user_data);
}

GFileInputStream *g_file_read_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->read_finish(file, res, error);
}

void g_file_append_to_async(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                            GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  STREAMIO_FILE_IFACE(file)->append_to_async(file, flags, io_priority, cancellable, callback, user_data);
}

GFileOutputStream *g_file_append_to_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->append_to_finish(file, res, error);
}

void g_file_create_async(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                         GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  STREAMIO_FILE_IFACE(file)->create_async(file, flags, io_priority, cancellable, callback, user_data);
}

GFileOutputStream *g_file_create_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->create_finish(file, res, error);
}

void g_file_replace_async(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags, int io_priority,
                          GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  // The default copies etag before this call returns, so the caller may free its text straight
  // away.
  STREAMIO_FILE_IFACE(file)->replace_async(file, etag, make_backup, flags, io_priority, cancellable, callback,
                                           user_data);
}

GFileOutputStream *g_file_replace_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->replace_finish(file, res, error);
}

void g_file_open_readwrite_async(GFile *file, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  STREAMIO_FILE_IFACE(file)->open_readwrite_async(file, io_priority, cancellable, callback, user_data);
}

GFileIOStream *g_file_open_readwrite_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->open_readwrite_finish(file, res, error);
}

void g_file_create_readwrite_async(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  STREAMIO_FILE_IFACE(file)->create_readwrite_async(file, flags, io_priority, cancellable, callback, user_data);
}

GFileIOStream *g_file_create_readwrite_finish(GFile *file, GAsyncResult *res, GError **error) {
  // Gives NULL both for an error the macro has passed on and for a class finish that answers null;
  // only the first case is sure to have set error here.
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->create_readwrite_finish(file, res, error);
}

void g_file_replace_readwrite_async(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                    int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                    gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  STREAMIO_FILE_IFACE(file)->replace_readwrite_async(file, etag, make_backup, flags, io_priority, cancellable, callback,
                                                     user_data);
}

GFileIOStream *g_file_replace_readwrite_finish(GFile *file, GAsyncResult *res, GError **error) {
  STREAMIO_FILE_FINISH(file, res, error, NULL)
  return STREAMIO_FILE_IFACE(file)->replace_readwrite_finish(file, res, error);
}

// ---- Mount operations: asynchronous only, no defaults ----

static void report_not_supported(GFile *file, GAsyncReadyCallback callback, gpointer user_data) {
  // The callback runs later from the main loop and not inside the call, so callers see the same
  // order of events as with a real operation. The message goes in through %s because the function
  // takes a format string.
  g_simple_async_report_error_in_idle(G_OBJECT(file), callback, user_data, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s",
                                      _("Operation not supported"));
}

void g_file_mount_mountable(GFile *file, GMountMountFlags flags, GMountOperation *mount_operation,
                            GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // The slot has no default, so it is tested here. A class that fills it must fill the finish slot
  // too, since the finish below is called without a test.
  if (iface->mount_mountable == nullptr) report_not_supported(file, callback, user_data);
  else iface->mount_mountable(file, flags, mount_operation, cancellable, callback, user_data);
}

GFile *g_file_mount_mountable_finish(GFile *file, GAsyncResult *result, GError **error) {
  // When the operation was not supported, the result carries that error and the macro returns it.
  // The finish slot, which may be null for such a class, is then never reached.
  STREAMIO_FILE_FINISH(file, result, error, NULL)
  return STREAMIO_FILE_IFACE(file)->mount_mountable_finish(file, result, error);
}

void g_file_unmount_mountable(GFile *file, GMountUnmountFlags flags, GCancellable *cancellable,
                              GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  if (iface->unmount_mountable == nullptr) report_not_supported(file, callback, user_data);
  else iface->unmount_mountable(file, flags, cancellable, callback, user_data);
}

gboolean g_file_unmount_mountable_finish(GFile *file, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  return STREAMIO_FILE_IFACE(file)->unmount_mountable_finish(file, result, error);
}

// Prefers the slot that takes a mount operation and falls back to the older form without one. In
// the fallback mount_operation is dropped, so the class has no means of asking the user anything
// through it.
void g_file_unmount_mountable_with_operation(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                             gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  if (iface->unmount_mountable_with_operation != nullptr)
    iface->unmount_mountable_with_operation(file, flags, mount_operation, cancellable, callback, user_data);
  else if (iface->unmount_mountable != nullptr) iface->unmount_mountable(file, flags, cancellable, callback, user_data);
  else report_not_supported(file, callback, user_data);
}

gboolean g_file_unmount_mountable_with_operation_finish(GFile *file, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // Mirrors the choice made at the start by testing the finish slot. The two agree only if a class
  // fills the start and the finish of a form together; filling just one of them would send the
  // result to the wrong finish.
  if (iface->unmount_mountable_with_operation_finish != nullptr)
    return iface->unmount_mountable_with_operation_finish(file, result, error);
  return iface->unmount_mountable_finish(file, result, error);
}

void g_file_eject_mountable(GFile *file, GMountUnmountFlags flags, GCancellable *cancellable,
                            GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // Without the slot the callback still comes exactly once, through report_not_supported, so the
  // caller can wait for it in either case.
  if (iface->eject_mountable == nullptr) report_not_supported(file, callback, user_data);
  else iface->eject_mountable(file, flags, cancellable, callback, user_data);
}

gboolean g_file_eject_mountable_finish(GFile *file, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  return STREAMIO_FILE_IFACE(file)->eject_mountable_finish(file, result, error);
}

void g_file_eject_mountable_with_operation(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                                           GCancellable *cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // The same fallback as for unmounting: the form with an operation, then the plain one, then the
  // error.
  if (iface->eject_mountable_with_operation != nullptr)
    iface->eject_mountable_with_operation(file, flags, mount_operation, cancellable, callback, user_data);
  else if (iface->eject_mountable != nullptr) iface->eject_mountable(file, flags, cancellable, callback, user_data);
  else report_not_supported(file, callback, user_data);
}

gboolean g_file_eject_mountable_with_operation_finish(GFile *file, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // Chooses by the finish slot, so the pairing rule of the unmount calls holds here too. The plain
  // finish is reached without a null test, because a class with neither form has already returned
  // through the macro.
  if (iface->eject_mountable_with_operation_finish != nullptr)
    return iface->eject_mountable_with_operation_finish(file, result, error);
  return iface->eject_mountable_finish(file, result, error);
}

void g_file_mount_enclosing_volume(GFile *location, GMountMountFlags flags, GMountOperation *mount_operation,
                                   GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(location));
  GFileIface *iface = STREAMIO_FILE_IFACE(location);
  // Reported by hand and not through report_not_supported, only to give a message about the
  // volume; the domain and the code are the same.
  if (iface->mount_enclosing_volume == nullptr) {
    g_simple_async_report_error_in_idle(G_OBJECT(location), callback, user_data, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                        "%s", _("volume doesn't implement mount"));
    return;
  }
  iface->mount_enclosing_volume(location, flags, mount_operation, cancellable, callback, user_data);
}

gboolean g_file_mount_enclosing_volume_finish(GFile *location, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(location, result, error, FALSE)
  return STREAMIO_FILE_IFACE(location)->mount_enclosing_volume_finish(location, result, error);
}

void g_file_start_mountable(GFile *file, GDriveStartFlags flags, GMountOperation *start_operation,
                            GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // The start flags and the operation go to the class unread, and the cancellable is not tested
  // here either: a class gets it even when it is already cancelled.
  if (iface->start_mountable == nullptr) report_not_supported(file, callback, user_data);
  else iface->start_mountable(file, flags, start_operation, cancellable, callback, user_data);
}

gboolean g_file_start_mountable_finish(GFile *file, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  return STREAMIO_FILE_IFACE(file)->start_mountable_finish(file, result, error);
}

void g_file_stop_mountable(GFile *file, GMountUnmountFlags flags, GMountOperation *mount_operation,
                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // Stopping has a single form that includes the mount operation, so there is no second slot to
  // fall back to as there is for unmounting and ejecting.
  if (iface->stop_mountable == nullptr) report_not_supported(file, callback, user_data);
  else iface->stop_mountable(file, flags, mount_operation, cancellable, callback, user_data);
}

gboolean g_file_stop_mountable_finish(GFile *file, GAsyncResult *result, GError **error) {
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  return STREAMIO_FILE_IFACE(file)->stop_mountable_finish(file, result, error);
}

void g_file_poll_mountable(GFile *file, GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  if (iface->poll_mountable == nullptr) report_not_supported(file, callback, user_data);
  else iface->poll_mountable(file, cancellable, callback, user_data);
}

gboolean g_file_poll_mountable_finish(GFile *file, GAsyncResult *result, GError **error) {
  // As for the other mount calls, an unsupported poll ends in the macro, and the slot sees only
  // results that its own class has started.
  STREAMIO_FILE_FINISH(file, result, error, FALSE)
  return STREAMIO_FILE_IFACE(file)->poll_mountable_finish(file, result, error);
}

// ---- Default asynchronous forms ----

namespace {

// The arguments and the outcome of one default asynchronous operation; each uses the fields it needs.
struct AsyncOp {
  // A copy, because the caller's text may be gone by the time the worker runs.
  char *attributes;
  char *text;  // display name or entity tag
  GFileQueryInfoFlags query_flags;
  GFileCreateFlags create_flags;
  gboolean make_backup;
  GFileInfo *info;  // set_attributes: the duplicate the worker fills
  // Holds the reference that the synchronous operation returned; it stays null when there is no
  // object to hand out.
  GObject *outcome;  // the object the finish hands out
  gboolean result;  // set_attributes
  // Kept here and not on the result, because an error on the result would end the finish before it
  // could hand out info.
  GError *error;  // set_attributes
};

}  // namespace

// Releases whatever an operation has filled in. The record comes from g_new0, so fields that an
// operation does not use are null and are skipped, and one function serves all the defaults.
static void async_op_free(gpointer data) {
  auto *op = static_cast<AsyncOp *>(data);
  g_free(op->attributes);
  g_free(op->text);
  if (op->info != nullptr) g_object_unref(op->info);
  if (op->outcome != nullptr) g_object_unref(op->outcome);
  if (op->error != nullptr) g_error_free(op->error);
  g_free(op);
}

// Starts a worker and gives op away along with the function that frees it, so a starter must not
// touch op afterwards. The worker and the finish get it back through op_of.
static void run_default(GFile *file, AsyncOp *op, gpointer tag, GSimpleAsyncThreadFunc worker, int io_priority,
                        GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  _g_run_in_thread(G_OBJECT(file), tag, worker, io_priority, cancellable, callback, user_data, op, async_op_free);
}

// Valid only for a result that run_default has started, since the pointer is cast without a check.
// A result made by a class's own start would hold something else, hence the rule to override start
// and finish together.
static AsyncOp *op_of(GAsyncResult *res) {
  return static_cast<AsyncOp *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(res)));
}

// Stores what the worker produced: the object on success, the error otherwise.
static void store_outcome(GSimpleAsyncResult *res, gpointer object, GError *error) {
  if (object == nullptr) {
    _g_simple_async_result_take_error(res, error);
    return;
  }
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  // The reference moves into op without a further one being taken; async_op_free drops it together
  // with the record.
  op->outcome = G_OBJECT(object);
}

// The finish of every default: a new reference to what the worker stored, or null.
static gpointer default_finish(GAsyncResult *res) {
  AsyncOp *op = op_of(res);
  // The caller gets a reference of its own, because op keeps one until it is freed. The object
  // therefore stays valid after the result is gone.
  return op->outcome != nullptr ? g_object_ref(op->outcome) : nullptr;
}

// A worker that calls a slot directly reports an empty slot itself.
static void slot_not_supported(GSimpleAsyncResult *res) {
  // Gives the same code and text as set_not_supported, so a caller cannot tell the synchronous and
  // the asynchronous form apart by the error.
  g_simple_async_result_set_error(res, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s", _("Operation not supported"));
}

// Runs in the I/O scheduler's thread. It uses the public call and not the slot, so the tests for a
// cancelled cancellable and for a missing slot come with it.
static void enumerate_children_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  GError *error = nullptr;
  store_outcome(res, g_file_enumerate_children(G_FILE(object), op->attributes, op->query_flags, cancellable, &error),
                error);
}

static void g_file_real_enumerate_children_async(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                                 int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data) {
  // Zeroed memory matters here: async_op_free and default_finish take a null field to mean that
  // there is nothing in it.
  AsyncOp *op = g_new0(AsyncOp, 1);
  op->attributes = g_strdup(attributes);
  op->query_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_enumerate_children_async), enumerate_children_worker, io_priority,
              cancellable, callback, user_data);
}

// Neither the file nor the error is needed: the dispatcher has already dealt with a stored error,
// and the outcome sits in the result.
static GFileEnumerator *g_file_real_enumerate_children_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileEnumerator *>(default_finish(res));
}

static void query_info_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  GError *error = nullptr;
  // op is only read here, and the caller has no access to it, so the attribute text and the flags
  // need no lock.
  store_outcome(res, g_file_query_info(G_FILE(object), op->attributes, op->query_flags, cancellable, &error), error);
}

static void g_file_real_query_info_async(GFile *file, const char *attributes, GFileQueryInfoFlags flags,
                                         int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                         gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // g_strdup gives null for null, so a missing attribute text reaches the worker unchanged.
  op->attributes = g_strdup(attributes);
  op->query_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_query_info_async), query_info_worker, io_priority, cancellable,
              callback, user_data);
}

static GFileInfo *g_file_real_query_info_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileInfo *>(default_finish(res));
}

static void query_filesystem_info_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  GError *error = nullptr;
  // This query has no flags, so query_flags stays at the zero that g_new0 left and is not passed
  // on.
  store_outcome(res, g_file_query_filesystem_info(G_FILE(object), op->attributes, cancellable, &error), error);
}

static void g_file_real_query_filesystem_info_async(GFile *file, const char *attributes, int io_priority,
                                                    GCancellable *cancellable, GAsyncReadyCallback callback,
                                                    gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  op->attributes = g_strdup(attributes);
  run_default(file, op, STREAMIO_TAG(g_file_real_query_filesystem_info_async), query_filesystem_info_worker,
              io_priority, cancellable, callback, user_data);
}

static GFileInfo *g_file_real_query_filesystem_info_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileInfo *>(default_finish(res));
}

static void find_enclosing_mount_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GError *error = nullptr;
  // Takes nothing from op, since the file and the cancellable are all the operation needs; op
  // serves just to carry the mount to the finish.
  store_outcome(res, g_file_find_enclosing_mount(G_FILE(object), cancellable, &error), error);
}

static void g_file_real_find_enclosing_mount_async(GFile *file, int io_priority, GCancellable *cancellable,
                                                   GAsyncReadyCallback callback, gpointer user_data) {
  // An empty record is still required, because store_outcome writes to it and the finish reads
  // from it.
  run_default(file, g_new0(AsyncOp, 1), STREAMIO_TAG(g_file_real_find_enclosing_mount_async),
              find_enclosing_mount_worker, io_priority, cancellable, callback, user_data);
}

static GMount *g_file_real_find_enclosing_mount_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GMount *>(default_finish(res));
}

static void set_display_name_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  GError *error = nullptr;
  // The outcome is the file under its new name, which the finish hands out; the file that the
  // operation was started on is a separate object.
  store_outcome(res, g_file_set_display_name(G_FILE(object), op->text, cancellable, &error), error);
}

static void g_file_real_set_display_name_async(GFile *file, const char *display_name, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // text holds the display name here and the entity tag in the replace operations; no operation
  // needs both.
  op->text = g_strdup(display_name);
  run_default(file, op, STREAMIO_TAG(g_file_real_set_display_name_async), set_display_name_worker, io_priority,
              cancellable, callback, user_data);
}

static GFile *g_file_real_set_display_name_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFile *>(default_finish(res));
}

static void set_attributes_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  // Fills result and error in op directly and does not use store_outcome, since a partial failure
  // has to keep both its error and the info with the status of each attribute.
  op->result = g_file_set_attributes_from_info(G_FILE(object), op->info, op->query_flags, cancellable, &op->error);
}

static void g_file_real_set_attributes_async(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags, int io_priority,
                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                             gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // The worker writes status values into the info from another thread, so it gets a duplicate and
  // the caller remains free to use its own meanwhile.
  op->info = g_file_info_dup(info);
  op->query_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_set_attributes_async), set_attributes_worker, io_priority, cancellable,
              callback, user_data);
}

static gboolean g_file_real_set_attributes_finish(GFile *, GAsyncResult *res, GFileInfo **info, GError **error) {
  // An error on the result itself means that there is no outcome to read, so info is left unset in
  // that case. The dispatcher does not make this test, which makes it necessary here.
  if (_g_async_result_propagate(res, error)) return FALSE;
  AsyncOp *op = op_of(res);
  // Handed out on success and on failure alike, so the caller can look up which attributes were
  // set. The caller gets its own reference and must drop it.
  if (info != nullptr) *info = G_FILE_INFO(g_object_ref(op->info));
  // Copied because op still owns its error and frees it in async_op_free; handing out the same
  // pointer would free it twice.
  if (error != nullptr && op->error != nullptr) *error = g_error_copy(op->error);
  return op->result;
}

static void read_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  // The worker calls the slot itself and not g_file_read, so it has to make the test for a missing
  // slot that the macro makes elsewhere. The cancellable is passed on to the slot without being
  // tested here.
  if (iface->read == nullptr) {
    slot_not_supported(res);
    return;
  }
  GError *error = nullptr;
  store_outcome(res, iface->read(G_FILE(object), cancellable, &error), error);
}

static void g_file_real_read_async(GFile *file, int io_priority, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
  // Reading needs no arguments beyond the file, so the record goes in empty and only carries the
  // stream back.
  run_default(file, g_new0(AsyncOp, 1), STREAMIO_TAG(g_file_real_read_async), read_worker, io_priority, cancellable,
              callback, user_data);
}

static GFileInputStream *g_file_real_read_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileInputStream *>(default_finish(res));
}

static void append_to_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  // A missing slot ends the worker before anything is stored, so outcome stays null and the finish
  // dispatcher returns the error.
  if (iface->append_to == nullptr) {
    slot_not_supported(res);
    return;
  }
  GError *error = nullptr;
  store_outcome(res, iface->append_to(G_FILE(object), op_of(G_ASYNC_RESULT(res))->create_flags, cancellable, &error),
                error);
}

static void g_file_real_append_to_async(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                                        GAsyncReadyCallback callback, gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // The flags are a plain value and need no copy that would have to be freed.
  op->create_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_append_to_async), append_to_worker, io_priority, cancellable, callback,
              user_data);
}

static GFileOutputStream *g_file_real_append_to_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileOutputStream *>(default_finish(res));
}

static void create_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  // The default start is present for every class, even one that cannot create files, so the
  // missing slot shows up only here and is reported through the finish.
  if (iface->create == nullptr) {
    slot_not_supported(res);
    return;
  }
  GError *error = nullptr;
  store_outcome(res, iface->create(G_FILE(object), op_of(G_ASYNC_RESULT(res))->create_flags, cancellable, &error),
                error);
}

static void g_file_real_create_async(GFile *file, GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                                     GAsyncReadyCallback callback, gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  op->create_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_create_async), create_worker, io_priority, cancellable, callback,
              user_data);
}

static GFileOutputStream *g_file_real_create_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileOutputStream *>(default_finish(res));
}

static void replace_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  // Tested before op is read, since nothing in op matters when the class cannot replace a file.
  if (iface->replace == nullptr) {
    slot_not_supported(res);
    return;
  }
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  GError *error = nullptr;
  store_outcome(res, iface->replace(G_FILE(object), op->text, op->make_backup, op->create_flags, cancellable, &error),
                error);
}

static void g_file_real_replace_async(GFile *file, const char *etag, gboolean make_backup, GFileCreateFlags flags,
                                      int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                      gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // A null etag stays null through g_strdup, so the slot can still tell that no tag was given.
  op->text = g_strdup(etag);
  op->make_backup = make_backup;
  op->create_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_replace_async), replace_worker, io_priority, cancellable, callback,
              user_data);
}

static GFileOutputStream *g_file_real_replace_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileOutputStream *>(default_finish(res));
}

static void open_readwrite_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  // A class may support reading and writing apart but not together, so this slot is tested for
  // itself.
  if (iface->open_readwrite == nullptr) {
    slot_not_supported(res);
    return;
  }
  GError *error = nullptr;
  store_outcome(res, iface->open_readwrite(G_FILE(object), cancellable, &error), error);
}

static void g_file_real_open_readwrite_async(GFile *file, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data) {
  // The stream is opened in the worker's thread and used by the caller afterwards, so a class must
  // not tie it to the thread that opened it.
  run_default(file, g_new0(AsyncOp, 1), STREAMIO_TAG(g_file_real_open_readwrite_async), open_readwrite_worker,
              io_priority, cancellable, callback, user_data);
}

static GFileIOStream *g_file_real_open_readwrite_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileIOStream *>(default_finish(res));
}

static void create_readwrite_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  // Independent of the plain create slot: a class that fills only that one gets the not supported
  // error here.
  if (iface->create_readwrite == nullptr) {
    slot_not_supported(res);
    return;
  }
  GError *error = nullptr;
  store_outcome(res,
                iface->create_readwrite(G_FILE(object), op_of(G_ASYNC_RESULT(res))->create_flags, cancellable, &error),
                error);
}

static void g_file_real_create_readwrite_async(GFile *file, GFileCreateFlags flags, int io_priority,
                                               GCancellable *cancellable, GAsyncReadyCallback callback,
                                               gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // Only the flags are filled in; text stays null, and make_backup stays FALSE and is not looked
  // at by the create worker.
  op->create_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_create_readwrite_async), create_readwrite_worker, io_priority,
              cancellable, callback, user_data);
}

static GFileIOStream *g_file_real_create_readwrite_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileIOStream *>(default_finish(res));
}

static void replace_readwrite_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  GFileIface *iface = STREAMIO_FILE_IFACE(object);
  if (iface->replace_readwrite == nullptr) {
    slot_not_supported(res);
    return;
  }
  // text, make_backup and create_flags were filled by the starter below, and the worker must read
  // the same fields that the starter set.
  AsyncOp *op = op_of(G_ASYNC_RESULT(res));
  GError *error = nullptr;
  store_outcome(
      res, iface->replace_readwrite(G_FILE(object), op->text, op->make_backup, op->create_flags, cancellable, &error),
      error);
}

static void g_file_real_replace_readwrite_async(GFile *file, const char *etag, gboolean make_backup,
                                                GFileCreateFlags flags, int io_priority, GCancellable *cancellable,
                                                GAsyncReadyCallback callback, gpointer user_data) {
  AsyncOp *op = g_new0(AsyncOp, 1);
  // Both replace operations keep the tag in text, and async_op_free releases it for both.
  op->text = g_strdup(etag);
  op->make_backup = make_backup;
  op->create_flags = flags;
  run_default(file, op, STREAMIO_TAG(g_file_real_replace_readwrite_async), replace_readwrite_worker, io_priority,
              cancellable, callback, user_data);
}

static GFileIOStream *g_file_real_replace_readwrite_finish(GFile *, GAsyncResult *res, GError **) {
  return static_cast<GFileIOStream *>(default_finish(res));
}

// Installs the defaults in pairs, and a pair must stay together because its finish understands
// only what its own start has stored. The synchronous slots stay null, except for setting
// attributes from an info and what the last call adds, so a class without them gets the not
// supported error.
static void g_file_default_init(GFileIface *iface) {
  iface->enumerate_children_async = g_file_real_enumerate_children_async;
  iface->enumerate_children_finish = g_file_real_enumerate_children_finish;
  iface->set_display_name_async = g_file_real_set_display_name_async;
  iface->set_display_name_finish = g_file_real_set_display_name_finish;
  iface->query_info_async = g_file_real_query_info_async;
  iface->query_info_finish = g_file_real_query_info_finish;
  iface->query_filesystem_info_async = g_file_real_query_filesystem_info_async;
  iface->query_filesystem_info_finish = g_file_real_query_filesystem_info_finish;
  // A synchronous default built on set_attribute, so a class that can set single attributes gets
  // the setting of a whole info for free.
  iface->set_attributes_from_info = _g_file_real_set_attributes_from_info;
  iface->set_attributes_async = g_file_real_set_attributes_async;
  iface->set_attributes_finish = g_file_real_set_attributes_finish;
  iface->read_async = g_file_real_read_async;
  iface->read_finish = g_file_real_read_finish;
  iface->append_to_async = g_file_real_append_to_async;
  iface->append_to_finish = g_file_real_append_to_finish;
  iface->create_async = g_file_real_create_async;
  iface->create_finish = g_file_real_create_finish;
  iface->replace_async = g_file_real_replace_async;
  iface->replace_finish = g_file_real_replace_finish;
  iface->open_readwrite_async = g_file_real_open_readwrite_async;
  iface->open_readwrite_finish = g_file_real_open_readwrite_finish;
  iface->create_readwrite_async = g_file_real_create_readwrite_async;
  iface->create_readwrite_finish = g_file_real_create_readwrite_finish;
  iface->replace_readwrite_async = g_file_real_replace_readwrite_async;
  iface->replace_readwrite_finish = g_file_real_replace_readwrite_finish;
  iface->find_enclosing_mount_async = g_file_real_find_enclosing_mount_async;
  iface->find_enclosing_mount_finish = g_file_real_find_enclosing_mount_finish;
  // Runs last on the same record, so where it fills a slot that was set above, its value stands.
  _g_file_install_copy_defaults(iface);
}

// ---- Monitors ----

GFileMonitor *g_file_monitor_directory(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable,
                                       GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // Directories have no fallback to polling: a class without this slot reports not supported, in
  // contrast to g_file_monitor_file.
  STREAMIO_FILE_DISPATCH(file, monitor_directory, cancellable, error, NULL)
  return iface->monitor_directory(file, flags, cancellable, error);
}

GFileMonitor *g_file_monitor_file(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return NULL;
  GFileIface *iface = STREAMIO_FILE_IFACE(file);
  // The class's own error is dropped by passing null, because a failure here leads to the polling
  // monitor and must not leave an error set beside a valid monitor. A cancellation found above is
  // the one error this function sets itself.
  GFileMonitor *monitor = iface->monitor_file != nullptr ? iface->monitor_file(file, flags, cancellable, nullptr)
                                                         : nullptr;
  // Every file can at least be polled.
  return monitor != nullptr ? monitor : _g_poll_file_monitor_new(file);
}

GFileMonitor *g_file_monitor(GFile *file, GFileMonitorFlags flags, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // Without flags the query follows symbolic links, so a link to a directory is watched as a
  // directory. A failed query gives an unknown type and goes on to the file monitor, which means
  // that a file that does not exist yet can be watched too.
  if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, cancellable) == G_FILE_TYPE_DIRECTORY)
    return g_file_monitor_directory(file, flags, cancellable, error);
  return g_file_monitor_file(file, flags, cancellable, error);
}

// ---- Default handler ----

GAppInfo *g_file_query_default_handler(GFile *file, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  char *scheme = g_file_get_uri_scheme(file);
  // A handler for the scheme wins over one for the content type and is found without any I/O. A
  // file with no scheme, or one without a handler, goes on to the query below.
  if (scheme != nullptr && scheme[0] != '\0') {
    GAppInfo *app = g_app_info_get_default_for_uri_scheme(scheme);
    if (app != nullptr) {
      g_free(scheme);
      return app;
    }
  }
  g_free(scheme);
  GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, cancellable,
                                      error);
  // The query has already set error, so there is nothing to add.
  if (info == nullptr) return NULL;
  GAppInfo *app = nullptr;
  const char *type = g_file_info_get_content_type(info);
  if (type != nullptr) {
    char *path = g_file_get_path(file);
    // The second argument asks for an application that accepts URIs. That is needed when the file
    // has no local path that could be given to it.
    app = g_app_info_get_default_for_type(type, path == nullptr);
    g_free(path);
  }
  // Released only now, because type points into info and must stay valid until the lookup is done.
  g_object_unref(info);
  // Reached with a missing content type as well as with a type that has no application. The query
  // succeeded in both cases, so error is still unset and can be filled.
  if (app == nullptr)
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                        _("No application is registered as handling this file"));
  return app;
}
