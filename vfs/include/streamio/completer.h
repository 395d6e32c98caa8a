/* streamio: completing typed file names. A GFilenameCompleter lists the names of the directory the text points
 * into that continue it, loading the directory in the background the first time; "got-completion-data" says
 * when to ask again. */
#ifndef STREAMIO_COMPLETER_H
#define STREAMIO_COMPLETER_H

#include "streamio/types.h"

G_BEGIN_DECLS

#define G_TYPE_FILENAME_COMPLETER (g_filename_completer_get_type())
#define G_FILENAME_COMPLETER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_FILENAME_COMPLETER, GFilenameCompleter))
#define G_IS_FILENAME_COMPLETER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_FILENAME_COMPLETER))

typedef struct _GFilenameCompleterClass GFilenameCompleterClass;

struct _GFilenameCompleterClass {
  GObjectClass parent_class;
  void (*got_completion_data)(GFilenameCompleter *filename_completer);
};

STREAMIO_EXPORT GType g_filename_completer_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GFilenameCompleter *g_filename_completer_new(void);
/* The longest common continuation of the matching names, "" when they share none, null when none match. */
STREAMIO_EXPORT char *g_filename_completer_get_completion_suffix(GFilenameCompleter *completer,
                                                                 const char *initial_text);
/* The initial text continued by each matching name; empty while the directory loads. */
STREAMIO_EXPORT char **g_filename_completer_get_completions(GFilenameCompleter *completer, const char *initial_text);
STREAMIO_EXPORT void g_filename_completer_set_dirs_only(GFilenameCompleter *completer, gboolean dirs_only);

G_END_DECLS

#endif
