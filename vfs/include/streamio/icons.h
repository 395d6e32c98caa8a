/* streamio: icons. A GIcon names an image without loading it: by theme names (GThemedIcon), by the file that
 * holds it (GFileIcon), or as a base icon with emblems (GEmblemedIcon, GEmblem). Icons hash, compare and turn
 * into strings from which an equal icon is rebuilt; loadable icons open their image as a stream. */
#ifndef STREAMIO_ICONS_H
#define STREAMIO_ICONS_H

#include "streamio/types.h"

G_BEGIN_DECLS

/* ---- GIcon ---- */

#define G_TYPE_ICON (g_icon_get_type())
#define G_ICON(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_ICON, GIcon))
#define G_IS_ICON(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_ICON))
#define G_ICON_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_ICON, GIconIface))

typedef struct _GIconIface GIconIface;

struct _GIconIface {
  GTypeInterface g_iface;
  guint (*hash)(GIcon *icon);
  gboolean (*equal)(GIcon *icon1, GIcon *icon2);
  /* Appends the icon's tokens (new strings) to tokens and sets the encoding version. */
  gboolean (*to_tokens)(GIcon *icon, GPtrArray *tokens, gint *out_version);
  GIcon *(*from_tokens)(gchar **tokens, gint num_tokens, gint version, GError **error);
};

STREAMIO_EXPORT GType g_icon_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT guint g_icon_hash(gconstpointer icon);
STREAMIO_EXPORT gboolean g_icon_equal(GIcon *icon1, GIcon *icon2);
STREAMIO_EXPORT gchar *g_icon_to_string(GIcon *icon);
STREAMIO_EXPORT GIcon *g_icon_new_for_string(const gchar *str, GError **error);

/* ---- GLoadableIcon ---- */

#define G_TYPE_LOADABLE_ICON (g_loadable_icon_get_type())
#define G_LOADABLE_ICON(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_LOADABLE_ICON, GLoadableIcon))
#define G_IS_LOADABLE_ICON(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_LOADABLE_ICON))
#define G_LOADABLE_ICON_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_LOADABLE_ICON, GLoadableIconIface))

typedef struct _GLoadableIconIface GLoadableIconIface;

struct _GLoadableIconIface {
  GTypeInterface g_iface;
  GInputStream *(*load)(GLoadableIcon *icon, int size, char **type, GCancellable *cancellable, GError **error);
  void (*load_async)(GLoadableIcon *icon, int size, GCancellable *cancellable, GAsyncReadyCallback callback,
                     gpointer user_data);
  GInputStream *(*load_finish)(GLoadableIcon *icon, GAsyncResult *res, char **type, GError **error);
};

STREAMIO_EXPORT GType g_loadable_icon_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GInputStream *g_loadable_icon_load(GLoadableIcon *icon, int size, char **type,
                                                   GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_loadable_icon_load_async(GLoadableIcon *icon, int size, GCancellable *cancellable,
                                                GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GInputStream *g_loadable_icon_load_finish(GLoadableIcon *icon, GAsyncResult *res, char **type,
                                                          GError **error);

/* ---- GThemedIcon ---- */

#define G_TYPE_THEMED_ICON (g_themed_icon_get_type())
#define G_THEMED_ICON(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_THEMED_ICON, GThemedIcon))
#define G_IS_THEMED_ICON(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_THEMED_ICON))

typedef struct _GThemedIconClass GThemedIconClass;

STREAMIO_EXPORT GType g_themed_icon_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GIcon *g_themed_icon_new(const char *iconname);
STREAMIO_EXPORT GIcon *g_themed_icon_new_with_default_fallbacks(const char *iconname);
/* len < 0: iconnames is null-terminated. */
STREAMIO_EXPORT GIcon *g_themed_icon_new_from_names(char **iconnames, int len);
STREAMIO_EXPORT void g_themed_icon_prepend_name(GThemedIcon *icon, const char *iconname);
STREAMIO_EXPORT void g_themed_icon_append_name(GThemedIcon *icon, const char *iconname);
STREAMIO_EXPORT const char *const *g_themed_icon_get_names(GThemedIcon *icon);

/* ---- GFileIcon ---- */

#define G_TYPE_FILE_ICON (g_file_icon_get_type())
#define G_FILE_ICON(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILE_ICON, GFileIcon))
#define G_IS_FILE_ICON(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILE_ICON))

typedef struct _GFileIconClass GFileIconClass;

STREAMIO_EXPORT GType g_file_icon_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GIcon *g_file_icon_new(GFile *file);
STREAMIO_EXPORT GFile *g_file_icon_get_file(GFileIcon *icon);

/* ---- GEmblem and GEmblemedIcon ---- */

#define G_TYPE_EMBLEM (g_emblem_get_type())
#define G_EMBLEM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_EMBLEM, GEmblem))
#define G_IS_EMBLEM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_EMBLEM))

typedef struct _GEmblemClass GEmblemClass;

STREAMIO_EXPORT GType g_emblem_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GEmblem *g_emblem_new(GIcon *icon);
STREAMIO_EXPORT GEmblem *g_emblem_new_with_origin(GIcon *icon, GEmblemOrigin origin);
STREAMIO_EXPORT GIcon *g_emblem_get_icon(GEmblem *emblem);
STREAMIO_EXPORT GEmblemOrigin g_emblem_get_origin(GEmblem *emblem);

#define G_TYPE_EMBLEMED_ICON (g_emblemed_icon_get_type())
#define G_EMBLEMED_ICON(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_EMBLEMED_ICON, GEmblemedIcon))
#define G_IS_EMBLEMED_ICON(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_EMBLEMED_ICON))

typedef struct _GEmblemedIconClass GEmblemedIconClass;

STREAMIO_EXPORT GType g_emblemed_icon_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GIcon *g_emblemed_icon_new(GIcon *icon, GEmblem *emblem);
STREAMIO_EXPORT GIcon *g_emblemed_icon_get_icon(GEmblemedIcon *emblemed);
STREAMIO_EXPORT GList *g_emblemed_icon_get_emblems(GEmblemedIcon *emblemed);
STREAMIO_EXPORT void g_emblemed_icon_add_emblem(GEmblemedIcon *emblemed, GEmblem *emblem);

G_END_DECLS

#endif
