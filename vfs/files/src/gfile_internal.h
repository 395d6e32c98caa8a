// What the file classes share inside streamio: the attribute registry, the constructors of the built-in
// files and file systems, and small name rules used in several places.
#pragma once

#include "gfileattribute.h"

// TRUE when text begins with a URI scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
gboolean _g_uri_has_scheme_prefix(const char *text);

// What follows prefix and one "/" in path, or null when prefix is not a proper prefix of it (a prefix's own
// trailing "/", a root's, counts as that separator). Local names and HTTP URIs both follow this rule.
const char *_g_path_after_prefix(const char *path, const char *prefix);

// The child named display_name once converted into the file system's own encoding as basename, which this
// frees; null basename (the name could not be converted) fails with G_IO_ERROR_INVALID_FILENAME.
GFile *_g_file_get_child_for_converted_name(GFile *file, const char *display_name, char *basename, GError **error);

// The interface's default set_attributes_from_info: sets each unset attribute in turn, marking its status.
gboolean _g_file_real_set_attributes_from_info(GFile *file, GFileInfo *info, GFileQueryInfoFlags flags,
                                               GCancellable *cancellable, GError **error);
// Installs the default copy_async and copy_finish.
void _g_file_install_copy_defaults(GFileIface *iface);

// The descriptor of a local file stream, or -1 for any other stream; the copy hands such pairs to the kernel.
int _g_local_file_input_stream_get_fd(GInputStream *stream);
int _g_local_file_output_stream_get_fd(GOutputStream *stream);
// Ends a local file's output stream whose content is unwanted: what it wrote is removed and a file it was to
// replace stays as it was; closing it afterwards only marks it closed. FALSE (nothing done) for any other
// stream.
gboolean _g_local_file_output_stream_discard(GOutputStream *stream);

// A local file for filename in canonical form (absolute, "." and ".." resolved, no repeated or trailing "/").
GFile *_g_local_file_new(const char *filename);
// A URI-only file for a URI that no file system handles.
GFile *_g_dummy_file_new(const char *uri);
// A monitor that polls file every five seconds.
GFileMonitor *_g_poll_file_monitor_new(GFile *file);
