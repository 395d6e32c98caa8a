/* streamio: applications that open files (GAppInfo), found in the registry file's associations by content
 * type, and launched without a shell on a list of files; GAppLaunchContext carries launch-time details. */
#ifndef STREAMIO_APPINFO_H
#define STREAMIO_APPINFO_H

#include "streamio/types.h"

/* Declares the GAppInfo interface, which describes one application and can launch it, and the
   GAppLaunchContext object that is handed along with a launch. A caller gets a GAppInfo from a
   command line or by looking up a content type or URI scheme, may query what it supports, and then
   launches it on files or URIs. Other calls change which application goes with a type. Operations
   that take a GError also return a gboolean or a pointer to show whether they succeeded. */
G_BEGIN_DECLS

#define G_TYPE_APP_INFO (g_app_info_get_type())
#define G_APP_INFO(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_APP_INFO, GAppInfo))
#define G_IS_APP_INFO(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_APP_INFO))
#define G_APP_INFO_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_APP_INFO, GAppInfoIface))

typedef struct _GAppInfoIface GAppInfoIface;

/* Callers reach these slots by their offset, so a new one placed in the middle would make code
   compiled earlier call the wrong function. */
struct _GAppInfoIface {
  GTypeInterface g_iface;
  /* Part of the interface because only the implementing type knows which private data a copy
     needs. */
  GAppInfo *(*dup)(GAppInfo *appinfo);
  gboolean (*equal)(GAppInfo *appinfo1, GAppInfo *appinfo2);
  /* The strings returned as const char * belong to the application object: do not free them, and
     copy one that must outlive it. */
  const char *(*get_id)(GAppInfo *appinfo);
  const char *(*get_name)(GAppInfo *appinfo);
  const char *(*get_description)(GAppInfo *appinfo);
  const char *(*get_executable)(GAppInfo *appinfo);
  GIcon *(*get_icon)(GAppInfo *appinfo);
  /* Takes GFile objects while launch_uris takes strings. Both arrive as an untyped GList, so the
     compiler cannot catch a list passed to the wrong one. */
  gboolean (*launch)(GAppInfo *appinfo, GList *files, GAppLaunchContext *launch_context, GError **error);
  gboolean (*supports_uris)(GAppInfo *appinfo);
  gboolean (*supports_files)(GAppInfo *appinfo);
  gboolean (*launch_uris)(GAppInfo *appinfo, GList *uris, GAppLaunchContext *launch_context, GError **error);
  gboolean (*should_show)(GAppInfo *appinfo);
  gboolean (*set_as_default_for_type)(GAppInfo *appinfo, const char *content_type, GError **error);
  gboolean (*set_as_default_for_extension)(GAppInfo *appinfo, const char *extension, GError **error);
  gboolean (*add_supports_type)(GAppInfo *appinfo, const char *content_type, GError **error);
  /* Lets a caller ask first, for example to disable a button, as remove_supports_type may not be
     available for an application. */
  gboolean (*can_remove_supports_type)(GAppInfo *appinfo);
  gboolean (*remove_supports_type)(GAppInfo *appinfo, const char *content_type, GError **error);
  gboolean (*can_delete)(GAppInfo *appinfo);
  /* The slot cannot be called delete, which is a reserved word in C++, and this header is also
     meant for C++ code; the public function is g_app_info_delete. */
  gboolean (*do_delete)(GAppInfo *appinfo);
  const char *(*get_commandline)(GAppInfo *appinfo);
  const char *(*get_display_name)(GAppInfo *appinfo);
};

STREAMIO_EXPORT GType g_app_info_get_type(void) G_GNUC_CONST;
/* Nothing is started here; the command line is only turned into an object that can be launched
   later. */
STREAMIO_EXPORT GAppInfo *g_app_info_create_from_commandline(const char *commandline, const char *application_name,
                                                             GAppInfoCreateFlags flags, GError **error);
STREAMIO_EXPORT GAppInfo *g_app_info_dup(GAppInfo *appinfo);
STREAMIO_EXPORT gboolean g_app_info_equal(GAppInfo *appinfo1, GAppInfo *appinfo2);
STREAMIO_EXPORT const char *g_app_info_get_id(GAppInfo *appinfo);
STREAMIO_EXPORT const char *g_app_info_get_name(GAppInfo *appinfo);
STREAMIO_EXPORT const char *g_app_info_get_display_name(GAppInfo *appinfo);
STREAMIO_EXPORT const char *g_app_info_get_description(GAppInfo *appinfo);
STREAMIO_EXPORT const char *g_app_info_get_executable(GAppInfo *appinfo);
STREAMIO_EXPORT const char *g_app_info_get_commandline(GAppInfo *appinfo);
STREAMIO_EXPORT GIcon *g_app_info_get_icon(GAppInfo *appinfo);
/* files: a list of GFile. */
STREAMIO_EXPORT gboolean g_app_info_launch(GAppInfo *appinfo, GList *files, GAppLaunchContext *launch_context,
                                           GError **error);
/* Tells which kind of argument the application accepts, and so helps to choose between
   g_app_info_launch and g_app_info_launch_uris. */
STREAMIO_EXPORT gboolean g_app_info_supports_uris(GAppInfo *appinfo);
STREAMIO_EXPORT gboolean g_app_info_supports_files(GAppInfo *appinfo);
/* uris: a list of strings. */
STREAMIO_EXPORT gboolean g_app_info_launch_uris(GAppInfo *appinfo, GList *uris, GAppLaunchContext *launch_context,
                                                GError **error);
STREAMIO_EXPORT gboolean g_app_info_should_show(GAppInfo *appinfo);
STREAMIO_EXPORT gboolean g_app_info_set_as_default_for_type(GAppInfo *appinfo, const char *content_type,
                                                            GError **error);
STREAMIO_EXPORT gboolean g_app_info_set_as_default_for_extension(GAppInfo *appinfo, const char *extension,
                                                                 GError **error);
STREAMIO_EXPORT gboolean g_app_info_add_supports_type(GAppInfo *appinfo, const char *content_type, GError **error);
STREAMIO_EXPORT gboolean g_app_info_can_remove_supports_type(GAppInfo *appinfo);
STREAMIO_EXPORT gboolean g_app_info_remove_supports_type(GAppInfo *appinfo, const char *content_type, GError **error);
STREAMIO_EXPORT gboolean g_app_info_can_delete(GAppInfo *appinfo);
STREAMIO_EXPORT gboolean g_app_info_delete(GAppInfo *appinfo);

/* Lists of new references. */
STREAMIO_EXPORT GList *g_app_info_get_all(void);
/* The list and its elements are released separately: g_list_free_full with g_object_unref does
   both, while g_list_free alone would leak the applications. */
STREAMIO_EXPORT GList *g_app_info_get_all_for_type(const char *content_type);
STREAMIO_EXPORT void g_app_info_reset_type_associations(const char *content_type);
/* A true must_support_uris narrows the choice to applications that accept URIs, so the answer for
   one content type can differ between the two settings. */
STREAMIO_EXPORT GAppInfo *g_app_info_get_default_for_type(const char *content_type, gboolean must_support_uris);
STREAMIO_EXPORT GAppInfo *g_app_info_get_default_for_uri_scheme(const char *uri_scheme);
/* Joins lookup and launch in one call, so a false result can come from either step; the error
   tells which. */
STREAMIO_EXPORT gboolean g_app_info_launch_default_for_uri(const char *uri, GAppLaunchContext *launch_context,
                                                           GError **error);

#define G_TYPE_APP_LAUNCH_CONTEXT (g_app_launch_context_get_type())
#define G_APP_LAUNCH_CONTEXT(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_APP_LAUNCH_CONTEXT, GAppLaunchContext))
#define G_APP_LAUNCH_CONTEXT_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_APP_LAUNCH_CONTEXT, GAppLaunchContextClass))
#define G_IS_APP_LAUNCH_CONTEXT(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_APP_LAUNCH_CONTEXT))
#define G_APP_LAUNCH_CONTEXT_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_APP_LAUNCH_CONTEXT, GAppLaunchContextClass))

typedef struct _GAppLaunchContextClass GAppLaunchContextClass;
typedef struct _GAppLaunchContextPrivate GAppLaunchContextPrivate;

struct _GAppLaunchContext {
  GObject parent_instance;
  GAppLaunchContextPrivate *priv;
};

/* The slots let a desktop toolkit subclass supply details of its own for each launch. */
struct _GAppLaunchContextClass {
  GObjectClass parent_class;
  /* Returns char * without const, unlike the GAppInfo getters: the string is made for this call
     and the caller frees it. */
  char *(*get_display)(GAppLaunchContext *context, GAppInfo *info, GList *files);
  char *(*get_startup_notify_id)(GAppLaunchContext *context, GAppInfo *info, GList *files);
  /* Receives the id that get_startup_notify_id gave out, so that a subclass can end the
     notification for a launch that did not happen. */
  void (*launch_failed)(GAppLaunchContext *context, const char *startup_notify_id);
};

STREAMIO_EXPORT GType g_app_launch_context_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GAppLaunchContext *g_app_launch_context_new(void);
STREAMIO_EXPORT char *g_app_launch_context_get_display(GAppLaunchContext *context, GAppInfo *info, GList *files);
STREAMIO_EXPORT char *g_app_launch_context_get_startup_notify_id(GAppLaunchContext *context, GAppInfo *info,
                                                                 GList *files);
STREAMIO_EXPORT void g_app_launch_context_launch_failed(GAppLaunchContext *context, const char *startup_notify_id);

G_END_DECLS

#endif
