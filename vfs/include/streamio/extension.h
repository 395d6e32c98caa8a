/* streamio: extension points and modules. An extension point is a named, process-wide list of
 * implementations (types) ordered by priority; streamio picks its file system, volume monitors and local
 * monitors from its points. Modules are shared libraries loaded from the module directories that add
 * implementations to points. */
#ifndef STREAMIO_EXTENSION_H
#define STREAMIO_EXTENSION_H

#include <gmodule.h>

#include "streamio/types.h"

G_BEGIN_DECLS

STREAMIO_EXPORT GIOExtensionPoint *g_io_extension_point_register(const char *name);
STREAMIO_EXPORT GIOExtensionPoint *g_io_extension_point_lookup(const char *name);
STREAMIO_EXPORT void g_io_extension_point_set_required_type(GIOExtensionPoint *extension_point, GType type);
STREAMIO_EXPORT GType g_io_extension_point_get_required_type(GIOExtensionPoint *extension_point);
/* The point's own list, highest priority first; neither changed nor freed by the caller. */
STREAMIO_EXPORT GList *g_io_extension_point_get_extensions(GIOExtensionPoint *extension_point);
STREAMIO_EXPORT GIOExtension *g_io_extension_point_get_extension_by_name(GIOExtensionPoint *extension_point,
                                                                         const char *name);
STREAMIO_EXPORT GIOExtension *g_io_extension_point_implement(const char *extension_point_name, GType type,
                                                             const char *extension_name, gint priority);
STREAMIO_EXPORT GType g_io_extension_get_type(GIOExtension *extension);
STREAMIO_EXPORT const char *g_io_extension_get_name(GIOExtension *extension);
STREAMIO_EXPORT gint g_io_extension_get_priority(GIOExtension *extension);
/* A new reference to the class of the extension's type. */
STREAMIO_EXPORT GTypeClass *g_io_extension_ref_class(GIOExtension *extension);

#define G_TYPE_IO_MODULE (g_io_module_get_type())
#define G_IO_MODULE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_IO_MODULE, GIOModule))
#define G_IO_MODULE_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_IO_MODULE, GIOModuleClass))
#define G_IS_IO_MODULE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_IO_MODULE))
#define G_IS_IO_MODULE_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_IO_MODULE))
#define G_IO_MODULE_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_IO_MODULE, GIOModuleClass))

typedef struct _GIOModuleClass GIOModuleClass;

STREAMIO_EXPORT GType g_io_module_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GIOModule *g_io_module_new(const gchar *filename);
/* Loads every "*.so" in dirname; the list holds one use of each loaded module, newest first. */
STREAMIO_EXPORT GList *g_io_modules_load_all_in_directory(const gchar *dirname);

/* The two entry points a module library exports. */
void g_io_module_load(GIOModule *module);
void g_io_module_unload(GIOModule *module);

G_END_DECLS

#endif
