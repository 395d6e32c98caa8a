// The application interface and its dispatchers, the launch context, and the module functions that look
// applications up by content type.
#include "gappinfo_internal.h"

// Calls on an application go through thin dispatchers: each one checks the instance, then jumps to
// the slot its implementation filled in the interface table. Some slots are called without a test
// and so must be filled; others may stay empty, and the dispatcher then supplies the answer or an
// error itself. The module functions sit on top of this, and opening a URI runs from a file to its
// default handler to the launch_uris slot. The launch context is a separate class whose virtual
// methods are all optional.
STREAMIO_INTERFACE_NAMES(AppInfo, Iface)
G_DEFINE_INTERFACE(StreamioAppInfo, g_app_info, G_TYPE_OBJECT)

static void g_app_info_default_init(GAppInfoIface *) {}

// The slot is called without a null test, so an implementation has to provide dup.
GAppInfo *g_app_info_dup(GAppInfo *appinfo) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo), NULL);
  return G_APP_INFO_GET_IFACE(appinfo)->dup(appinfo);
}

// Instances of different concrete types are unequal before the slot is reached, so an
// implementation's equal can cast its second argument to its own type.
gboolean g_app_info_equal(GAppInfo *appinfo1, GAppInfo *appinfo2) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo1), FALSE);
  g_return_val_if_fail(G_IS_APP_INFO(appinfo2), FALSE);
  if (G_TYPE_FROM_INSTANCE(appinfo1) != G_TYPE_FROM_INSTANCE(appinfo2)) return FALSE;
  return G_APP_INFO_GET_IFACE(appinfo1)->equal(appinfo1, appinfo2);
}

// For slots that must be filled: the call is made without a null test. The 0 returned for a bad
// instance converts to null or FALSE, whichever the type needs.
#define STREAMIO_APP_GETTER(type, slot)                  \
  type g_app_info_##slot(GAppInfo *appinfo) {            \
    g_return_val_if_fail(G_IS_APP_INFO(appinfo), 0);     \
    return G_APP_INFO_GET_IFACE(appinfo)->slot(appinfo); \
  }

STREAMIO_APP_GETTER(const char *, get_id)
STREAMIO_APP_GETTER(const char *, get_name)
STREAMIO_APP_GETTER(const char *, get_description)
STREAMIO_APP_GETTER(const char *, get_executable)
STREAMIO_APP_GETTER(GIcon *, get_icon)
STREAMIO_APP_GETTER(gboolean, supports_uris)
STREAMIO_APP_GETTER(gboolean, supports_files)
STREAMIO_APP_GETTER(gboolean, should_show)

// Slots an implementation may leave empty answer null or FALSE.
#define STREAMIO_APP_OPTIONAL(type, slot)                     \
  type g_app_info_##slot(GAppInfo *appinfo) {                 \
    g_return_val_if_fail(G_IS_APP_INFO(appinfo), 0);          \
    GAppInfoIface *iface = G_APP_INFO_GET_IFACE(appinfo);     \
    return iface->slot != nullptr ? iface->slot(appinfo) : 0; \
  }

STREAMIO_APP_OPTIONAL(const char *, get_commandline)
STREAMIO_APP_OPTIONAL(gboolean, can_delete)
STREAMIO_APP_OPTIONAL(gboolean, can_remove_supports_type)

const char *g_app_info_get_display_name(GAppInfo *appinfo) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo), NULL);
  GAppInfoIface *iface = G_APP_INFO_GET_IFACE(appinfo);
  // An implementation without a separate display name is shown under its plain name, so get_name
  // must be filled even when get_display_name is not.
  return iface->get_display_name != nullptr ? iface->get_display_name(appinfo) : iface->get_name(appinfo);
}

gboolean g_app_info_delete(GAppInfo *appinfo) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo), FALSE);
  GAppInfoIface *iface = G_APP_INFO_GET_IFACE(appinfo);
  // An empty slot and a failed deletion both come back as FALSE; there is no GError to tell them
  // apart.
  return iface->do_delete != nullptr && iface->do_delete(appinfo);
}

gboolean g_app_info_launch(GAppInfo *appinfo, GList *files, GAppLaunchContext *launch_context, GError **error) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo), FALSE);
  return G_APP_INFO_GET_IFACE(appinfo)->launch(appinfo, files, launch_context, error);
}

gboolean g_app_info_launch_uris(GAppInfo *appinfo, GList *uris, GAppLaunchContext *launch_context, GError **error) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo), FALSE);
  return G_APP_INFO_GET_IFACE(appinfo)->launch_uris(appinfo, uris, launch_context, error);
}

// Unlike the three changes below, this slot is not tested for null, so each implementation must
// have it.
gboolean g_app_info_set_as_default_for_type(GAppInfo *appinfo, const char *content_type, GError **error) {
  g_return_val_if_fail(G_IS_APP_INFO(appinfo), FALSE);
  g_return_val_if_fail(content_type != NULL, FALSE);
  return G_APP_INFO_GET_IFACE(appinfo)->set_as_default_for_type(appinfo, content_type, error);
}

// The three association changes an implementation may not offer.
#define STREAMIO_APP_CHANGE(slot, argument)                                                                     \
  gboolean g_app_info_##slot(GAppInfo *appinfo, const char *argument, GError **error) {                         \
    g_return_val_if_fail(G_IS_APP_INFO(appinfo), FALSE);                                                        \
    g_return_val_if_fail(argument != NULL, FALSE);                                                              \
    GAppInfoIface *iface = G_APP_INFO_GET_IFACE(appinfo);                                                       \
    if (iface->slot != nullptr) return iface->slot(appinfo, argument, error);                                   \
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "g_app_info_" #slot " not supported yet"); \
    return FALSE;                                                                                               \
  }

// The slot name also goes into the message, so an empty add_supports_type reports
// "g_app_info_add_supports_type not supported yet".
STREAMIO_APP_CHANGE(set_as_default_for_extension, extension)
STREAMIO_APP_CHANGE(add_supports_type, content_type)
STREAMIO_APP_CHANGE(remove_supports_type, content_type)

// ---- Module functions ----

GAppInfo *g_app_info_create_from_commandline(const char *, const char *, GAppInfoCreateFlags, GError **error) {
  // No argument is looked at: the call fails the same way for each command line, with the error
  // set and null returned.
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Association creation not supported on win32"));
  return NULL;
}

void g_app_info_reset_type_associations(const char *) {}

GAppInfo *g_app_info_get_default_for_uri_scheme(const char *) { return NULL; }

// The GFile serves only to find the handler; the application is then given the caller's URI text,
// not one rebuilt from the file. One error pointer serves both steps, which is sound because the
// launch is tried only after the query gave an application.
gboolean g_app_info_launch_default_for_uri(const char *uri, GAppLaunchContext *launch_context, GError **error) {
  g_return_val_if_fail(uri != NULL, FALSE);
  GFile *file = g_file_new_for_uri(uri);
  GAppInfo *app = g_file_query_default_handler(file, nullptr, error);
  g_object_unref(file);
  if (app == nullptr) return FALSE;
  // A one-element list built on the stack, with uri as its data. An implementation must not free
  // the node or keep it after launch_uris returns.
  GList uris = {const_cast<char *>(uri), nullptr, nullptr};
  gboolean ok = g_app_info_launch_uris(app, &uris, launch_context, error);
  g_object_unref(app);
  return ok;
}

// ---- Launch context ----

struct _GAppLaunchContextPrivate {
  int unused;
};

STREAMIO_TYPE_NAMES(AppLaunchContext)
STREAMIO_PRIVATE_NAME(AppLaunchContext)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioAppLaunchContext, g_app_launch_context, G_TYPE_OBJECT)

static void g_app_launch_context_class_init(GAppLaunchContextClass *) {}

// Stores the private block's address in the public struct, so that later code reaches it through
// priv without a lookup.
static void g_app_launch_context_init(GAppLaunchContext *context) {
  context->priv = static_cast<GAppLaunchContextPrivate *>(g_app_launch_context_get_instance_private(context));
}

GAppLaunchContext *g_app_launch_context_new(void) {
  return G_APP_LAUNCH_CONTEXT(g_object_new(G_TYPE_APP_LAUNCH_CONTEXT, nullptr));
}

// The base class fills no slot, so a plain context answers null; a subclass supplies the display
// by setting get_display in its class.
char *g_app_launch_context_get_display(GAppLaunchContext *context, GAppInfo *info, GList *files) {
  g_return_val_if_fail(G_IS_APP_LAUNCH_CONTEXT(context), NULL);
  GAppLaunchContextClass *klass = G_APP_LAUNCH_CONTEXT_GET_CLASS(context);
  return klass->get_display != nullptr ? klass->get_display(context, info, files) : nullptr;
}

char *g_app_launch_context_get_startup_notify_id(GAppLaunchContext *context, GAppInfo *info, GList *files) {
  g_return_val_if_fail(G_IS_APP_LAUNCH_CONTEXT(context), NULL);
  GAppLaunchContextClass *klass = G_APP_LAUNCH_CONTEXT_GET_CLASS(context);
  return klass->get_startup_notify_id != nullptr ? klass->get_startup_notify_id(context, info, files) : nullptr;
}

// The identifier must not be null, so a caller that got null from
// g_app_launch_context_get_startup_notify_id has nothing to pass here.
void g_app_launch_context_launch_failed(GAppLaunchContext *context, const char *startup_notify_id) {
  g_return_if_fail(G_IS_APP_LAUNCH_CONTEXT(context));
  g_return_if_fail(startup_notify_id != NULL);
  GAppLaunchContextClass *klass = G_APP_LAUNCH_CONTEXT_GET_CLASS(context);
  if (klass->launch_failed != nullptr) klass->launch_failed(context, startup_notify_id);
}
