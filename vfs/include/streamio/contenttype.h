/* streamio: content types and applications. A content type is a string: a file-name extension with its
 * full stop (".txt"), "inode/directory", or "*" for unknown data. Types, their MIME types, descriptions and
 * icons, and the applications that open them, come from the registry file (share/streamio/registry.reg
 * beside the library, or the file STREAMIO_REGISTRY_FILE names). */
#ifndef STREAMIO_CONTENTTYPE_H
#define STREAMIO_CONTENTTYPE_H

#include "streamio/types.h"

G_BEGIN_DECLS

STREAMIO_EXPORT gboolean g_content_type_equals(const gchar *type1, const gchar *type2);
STREAMIO_EXPORT gboolean g_content_type_is_a(const gchar *type, const gchar *supertype);
STREAMIO_EXPORT gboolean g_content_type_is_unknown(const gchar *type);
STREAMIO_EXPORT gchar *g_content_type_get_description(const gchar *type);
STREAMIO_EXPORT gchar *g_content_type_get_mime_type(const gchar *type);
STREAMIO_EXPORT GIcon *g_content_type_get_icon(const gchar *type);
STREAMIO_EXPORT gboolean g_content_type_can_be_executable(const gchar *type);
STREAMIO_EXPORT gchar *g_content_type_from_mime_type(const gchar *mime_type);
/* From the file name's extension, else from the data (text or not); result_uncertain is never written. */
STREAMIO_EXPORT gchar *g_content_type_guess(const gchar *filename, const guchar *data, gsize data_size,
                                            gboolean *result_uncertain);
STREAMIO_EXPORT gchar **g_content_type_guess_for_tree(GFile *root);
/* The registered extensions, a list of new strings. */
STREAMIO_EXPORT GList *g_content_types_get_registered(void);

G_END_DECLS

#endif
