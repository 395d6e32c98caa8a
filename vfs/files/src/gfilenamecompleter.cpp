// Completes typed file names from the names of their directory, which is loaded asynchronously the first
// time the text points into it. Names in URIs are matched in their escaped form.
#include "gfile_internal.h"

#include <cstring>

// Declared early because the completer and its load point at each other.
struct LoadBasenamesData;

struct _GFilenameCompleter {
  GObject parent_instance;
  // The directory that basenames belongs to; null until a first load has finished.
  GFile *basenames_dir;
  // Tells which form the names are in, since a list in one form cannot be matched against text in
  // the other.
  gboolean basenames_are_escaped;
  // Owned strings; directories end in a slash.
  GList *basenames;
  gboolean dirs_only;
  // The load under way, or null. It is not owned: the load's pending callback frees it.
  LoadBasenamesData *basename_loader;
};

// State of one load, passed along the chain of asynchronous calls. The callback that ends the
// chain frees it, whether the load finished or was abandoned.
struct LoadBasenamesData {
  GFilenameCompleter *completer;  // null once the completer abandoned the load
  GFileEnumerator *enumerator;
  GCancellable *cancellable;
  gboolean should_escape;
  GFile *dir;
  GList *basenames;
  // Copied when the load starts, so one list is filtered the same way throughout.
  gboolean dirs_only;
};

enum { GOT_COMPLETION_DATA, LAST_SIGNAL };
static guint signals[LAST_SIGNAL];

STREAMIO_TYPE_NAMES(FilenameCompleter)
G_DEFINE_TYPE(StreamioFilenameCompleter, g_filename_completer, G_TYPE_OBJECT)

static constexpr char escape_allowed[] = "!$&'()*+,;=:@/";
static constexpr int batch_size = 100;

static void load_basenames_data_free(LoadBasenamesData *data) {
  if (data->enumerator != nullptr) g_object_unref(data->enumerator);
  g_object_unref(data->cancellable);
  g_object_unref(data->dir);
  g_list_free_full(data->basenames, g_free);
  g_free(data);
}

// The record cannot be freed here, because an asynchronous call still holds it as its user data.
// Clearing its completer pointer tells the pending callback to free it and touch nothing else;
// cancelling merely brings that moment forward.
static void abandon_load(GFilenameCompleter *completer) {
  if (completer->basename_loader != nullptr) {
    completer->basename_loader->completer = nullptr;
    g_cancellable_cancel(completer->basename_loader->cancellable);
    completer->basename_loader = nullptr;
  }
}

// A load holds no reference on the completer, so it must be cut loose here or its callback would
// write to freed memory.
static void g_filename_completer_finalize(GObject *object) {
  GFilenameCompleter *completer = G_FILENAME_COMPLETER(object);
  abandon_load(completer);
  if (completer->basenames_dir != nullptr) g_object_unref(completer->basenames_dir);
  g_list_free_full(completer->basenames, g_free);
  G_OBJECT_CLASS(g_filename_completer_parent_class)->finalize(object);
}

static void g_filename_completer_class_init(GFilenameCompleterClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_filename_completer_finalize;
  signals[GOT_COMPLETION_DATA] = g_signal_new(
      g_intern_static_string("got-completion-data"), G_TYPE_FILENAME_COMPLETER, G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(GFilenameCompleterClass, got_completion_data), nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void g_filename_completer_init(GFilenameCompleter *) {}

GFilenameCompleter *g_filename_completer_new(void) {
  return G_FILENAME_COMPLETER(g_object_new(G_TYPE_FILENAME_COMPLETER, nullptr));
}

// Takes effect with the next load, which copies the setting.
void g_filename_completer_set_dirs_only(GFilenameCompleter *completer, gboolean dirs_only) {
  g_return_if_fail(G_IS_FILENAME_COMPLETER(completer));
  completer->dirs_only = dirs_only;
}

// A name as the completer matches it: escaped for URIs, else in UTF-8 (null when it does not convert).
static char *matchable_name(const char *name, gboolean escape) {
  // A space becomes %20, so "my file" is matched as "my%20file"; valid UTF-8 and the listed
  // characters stay as they are.
  if (escape) return g_uri_escape_string(name, escape_allowed, TRUE);
  return g_filename_to_utf8(name, -1, nullptr, nullptr, nullptr);
}

// ---- Loading ----

// The load's directory and the names gathered so far become the completer's.
static void finish_load(LoadBasenamesData *data) {
  GFilenameCompleter *completer = data->completer;
  // Cleared first because this load is over: a later abandon_load must not reach a record about to
  // be freed.
  completer->basename_loader = nullptr;
  if (completer->basenames_dir != nullptr) g_object_unref(completer->basenames_dir);
  g_list_free_full(completer->basenames, g_free);
  completer->basenames_dir = G_FILE(g_object_ref(data->dir));
  completer->basenames = data->basenames;
  // The list has changed owner; without this, freeing the load would also free the completer's
  // names.
  data->basenames = nullptr;
  completer->basenames_are_escaped = data->should_escape;
}

// Asks for batch after batch with itself as the callback. An empty batch ends the load, and so
// does an error, in which case the names gathered so far are kept.
static void got_more_files(GObject *source, GAsyncResult *result, gpointer user_data) {
  auto *data = static_cast<LoadBasenamesData *>(user_data);
  GList *infos = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, nullptr);
  // Checked before any use of the completer, which may already be finalized.
  if (data->completer == nullptr) {
    g_list_free_full(infos, g_object_unref);
    load_basenames_data_free(data);
    return;
  }
  if (infos != nullptr) {
    for (GList *l = infos; l != nullptr; l = l->next) {
      GFileInfo *info = G_FILE_INFO(l->data);
      gboolean is_dir = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
      const char *name = g_file_info_get_name(info);
      if ((data->dirs_only && !is_dir) || name == nullptr) continue;
      char *shown = matchable_name(name, data->should_escape);
      if (shown == nullptr) continue;
      // The slash lets the caller go on typing inside a completed directory: "src" is stored as
      // "src/".
      if (is_dir) {
        char *with_slash = g_strconcat(shown, "/", nullptr);
        g_free(shown);
        shown = with_slash;
      }
      data->basenames = g_list_prepend(data->basenames, shown);
    }
    g_list_free_full(infos, g_object_unref);
    g_file_enumerator_next_files_async(data->enumerator, batch_size, 0, data->cancellable, got_more_files, data);
    return;
  }
  GFilenameCompleter *completer = data->completer;
  // The names are handed over before the signal, so a handler that asks for completions finds
  // them. A handler may also start another load, since this one is no longer registered.
  finish_load(data);
  // Nobody waits for the close; the running operation keeps the enumerator alive after the load
  // drops its reference.
  g_file_enumerator_close_async(data->enumerator, 0, nullptr, nullptr, nullptr);
  g_signal_emit(completer, signals[GOT_COMPLETION_DATA], 0);
  load_basenames_data_free(data);
}

static void got_enum(GObject *source, GAsyncResult *result, gpointer user_data) {
  auto *data = static_cast<LoadBasenamesData *>(user_data);
  GFileEnumerator *enumerator = g_file_enumerate_children_finish(G_FILE(source), result, nullptr);
  if (data->completer == nullptr) {
    // Opening may have succeeded before the cancellation took hold, so the enumerator still has to
    // be released.
    if (enumerator != nullptr) g_object_unref(enumerator);
    load_basenames_data_free(data);
    return;
  }
  if (enumerator == nullptr) {
    // The directory is taken as loaded, with no names.
    finish_load(data);
    load_basenames_data_free(data);
    return;
  }
  // The load takes over the reference and releases it when freed.
  data->enumerator = enumerator;
  g_file_enumerator_next_files_async(enumerator, batch_size, 0, data->cancellable, got_more_files, data);
}

static void schedule_load_basenames(GFilenameCompleter *completer, GFile *dir, gboolean should_escape) {
  // A completer follows one load at a time, so a new one replaces the old.
  abandon_load(completer);
  auto *data = g_new0(LoadBasenamesData, 1);
  data->completer = completer;
  data->cancellable = g_cancellable_new();
  data->dir = G_FILE(g_object_ref(dir));
  data->should_escape = should_escape;
  data->dirs_only = completer->dirs_only;
  completer->basename_loader = data;
  g_file_enumerate_children_async(dir, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                  G_FILE_QUERY_INFO_NONE, 0, data->cancellable, got_enum, data);
}

// ---- Completing ----

static GList *init_completion(GFilenameCompleter *completer, const char *initial_text, char **basename_out) {
  *basename_out = nullptr;
  gboolean should_escape = !(g_path_is_absolute(initial_text) || initial_text[0] == '~');
  gsize length = strlen(initial_text);
  // After a slash no part of a name has been typed yet, so there is nothing to match and no load
  // is started.
  if (length > 0 && initial_text[length - 1] == '/') return nullptr;
  GFile *file = g_file_parse_name(initial_text);
  GFile *parent = g_file_get_parent(file);
  if (parent == nullptr) {
    g_object_unref(file);
    return nullptr;
  }
  GList *names = nullptr;
  // The loaded names serve only when both directory and form agree. Otherwise a load is started
  // and this call yields nothing; the caller asks again after got-completion-data.
  if (completer->basenames_dir != nullptr && completer->basenames_are_escaped == should_escape &&
      g_file_equal(parent, completer->basenames_dir)) {
    char *basename = g_file_get_basename(file);
    char *shown = basename != nullptr ? matchable_name(basename, should_escape) : nullptr;
    g_free(basename);
    if (shown != nullptr) {
      *basename_out = shown;
      // Borrowed from the completer, so callers must not free the list. The basename, in contrast,
      // is theirs to free.
      names = completer->basenames;
    }
  } else {
    schedule_load_basenames(completer, parent, should_escape);
  }
  g_object_unref(parent);
  g_object_unref(file);
  return names;
}

// The array ends in a null pointer and is returned even without matches, then holding just that
// terminator. The caller frees it with g_strfreev.
char **g_filename_completer_get_completions(GFilenameCompleter *completer, const char *initial_text) {
  g_return_val_if_fail(G_IS_FILENAME_COMPLETER(completer), NULL);
  g_return_val_if_fail(initial_text != NULL, NULL);
  GPtrArray *completions = g_ptr_array_new();
  char *basename;
  GList *names = init_completion(completer, initial_text, &basename);
  if (basename != nullptr) {
    // Only the part after the typed prefix is added, so the caller's text stays as typed:
    // "/usr/lo" has the basename "lo", and the name "local/" gives "/usr/lo" plus "cal/".
    gsize prefix = strlen(basename);
    for (GList *l = names; l != nullptr; l = l->next) {
      auto *name = static_cast<const char *>(l->data);
      if (g_str_has_prefix(name, basename))
        g_ptr_array_add(completions, g_strconcat(initial_text, name + prefix, nullptr));
    }
    g_free(basename);
  }
  g_ptr_array_add(completions, nullptr);
  return reinterpret_cast<char **>(g_ptr_array_free(completions, FALSE));
}

// How many bytes of a and b agree, in whole UTF-8 characters.
static gsize common_prefix(const char *a, const char *b) {
  const char *p = a, *q = b;
  while (*p != '\0' && *q != '\0') {
    const char *next_p = g_utf8_next_char(p);
    const char *next_q = g_utf8_next_char(q);
    // Comparing whole characters keeps a cut from splitting one: é and è share their first byte
    // but count as 0 bytes in common.
    if (next_p - p != next_q - q || memcmp(p, q, static_cast<gsize>(next_p - p)) != 0) break;
    p = next_p;
    q = next_q;
  }
  return static_cast<gsize>(p - a);
}

// Finds the longest text that every matching name would add. For "lo" with "local/" and "locale/"
// the remainders "cal/" and "cale/" give "cal". NULL means no match or no loaded names; an empty
// string means the matches have nothing further in common.
char *g_filename_completer_get_completion_suffix(GFilenameCompleter *completer, const char *initial_text) {
  g_return_val_if_fail(G_IS_FILENAME_COMPLETER(completer), NULL);
  g_return_val_if_fail(initial_text != NULL, NULL);
  char *basename;
  GList *names = init_completion(completer, initial_text, &basename);
  if (basename == nullptr) return NULL;
  gsize prefix = strlen(basename);
  char *suffix = nullptr;
  for (GList *l = names; l != nullptr; l = l->next) {
    auto *name = static_cast<const char *>(l->data);
    if (!g_str_has_prefix(name, basename)) continue;
    const char *rest = name + prefix;
    if (suffix == nullptr) {
      suffix = g_strdup(rest);
    } else {
      // Cut in place, which is possible because the common part can only shrink.
      suffix[common_prefix(suffix, rest)] = '\0';
    }
    // Once empty it cannot grow again, so the remaining names need no look.
    if (suffix[0] == '\0') break;
  }
  g_free(basename);
  return suffix;
}
