// One inotify descriptor per main context, shared by the monitors made there (the kernel allows a user only
// a few instances), read by a source in that context; each watched directory is one watch descriptor that
// every monitor of the directory listens on. inotify's events map to the monitor's: created and moved in are
// CREATED, deleted and moved out DELETED, a write CHANGED, metadata ATTRIBUTE_CHANGED, and closing a written
// file is a real CHANGES_DONE_HINT. Each watch keeps the names it knows to exist, so that when the kernel's
// queue overflows (and drops events) a rescan reports what was created or deleted meanwhile, and a creation
// is reported once even when both the rescan and a late event see it.
#include "glocalmonitor.h"

#include <glib-unix.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

struct InotifyInstance;

struct GInotifyWatch {
  InotifyInstance *instance;  // null when the directory could not be watched
  int wd;  // -1 once the kernel dropped the watch
  char *dirname;
  char *only_name;  // null: the whole directory
  GFileMonitor *monitor;
  GHashTable *known;  // the names (only_name's alone, for a file) known to exist; owns its keys
};

struct InotifyInstance {
  GMainContext *context;
  int fd;
  GSource *source;
  GHashTable *watches;  // wd -> GList of GInotifyWatch
  int users;
};

// Instances by main context, and every instance's watch lists.
G_LOCK_DEFINE_STATIC(inotify_instances);
static GHashTable *instances;

static constexpr guint32 watched_events = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_MODIFY | IN_ATTRIB |
                                          IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

static gboolean event_of_mask(guint32 mask, GFileMonitorEvent *event) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) *event = G_FILE_MONITOR_EVENT_CREATED;
  else if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) *event = G_FILE_MONITOR_EVENT_DELETED;
  else if (mask & IN_MODIFY) *event = G_FILE_MONITOR_EVENT_CHANGED;
  else if (mask & IN_ATTRIB) *event = G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED;
  else if (mask & IN_CLOSE_WRITE) *event = G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT;
  else return FALSE;
  return TRUE;
}

static void emit_for_name(GInotifyWatch *watch, const char *name, GFileMonitorEvent kind) {
  char *path = name != nullptr ? g_build_filename(watch->dirname, name, nullptr) : g_strdup(watch->dirname);
  GFile *file = g_file_new_for_path(path);
  g_free(path);
  g_file_monitor_emit_event(watch->monitor, file, nullptr, kind);
  g_object_unref(file);
}

// Whether the watch follows this entry of its directory.
static gboolean watches_name(const GInotifyWatch *watch, const char *name) {
  return watch->only_name == nullptr || strcmp(name, watch->only_name) == 0;
}

// The names of the watched directory's entries that the watch follows, as a set owning its keys.
static GHashTable *list_names(const GInotifyWatch *watch) {
  GHashTable *names = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  if (watch->only_name != nullptr) {
    // One entry: no need to read a directory that may be large.
    char *path = g_build_filename(watch->dirname, watch->only_name, nullptr);
    struct stat st;
    if (lstat(path, &st) == 0) g_hash_table_add(names, g_strdup(watch->only_name));
    g_free(path);
    return names;
  }
  GDir *dir = g_dir_open(watch->dirname, 0, nullptr);
  if (dir != nullptr) {
    while (const char *name = g_dir_read_name(dir)) g_hash_table_add(names, g_strdup(name));
    g_dir_close(dir);
  }
  return names;
}

// After lost events: what exists now and was not known is created, what was known and is gone deleted.
static void rescan(GInotifyWatch *watch) {
  GHashTable *now = list_names(watch);
  GHashTableIter iter;
  gpointer name;
  g_hash_table_iter_init(&iter, watch->known);
  while (g_hash_table_iter_next(&iter, &name, nullptr))
    if (!g_hash_table_contains(now, name))
      emit_for_name(watch, static_cast<char *>(name), G_FILE_MONITOR_EVENT_DELETED);
  g_hash_table_iter_init(&iter, now);
  while (g_hash_table_iter_next(&iter, &name, nullptr))
    if (!g_hash_table_contains(watch->known, name))
      emit_for_name(watch, static_cast<char *>(name), G_FILE_MONITOR_EVENT_CREATED);
  g_hash_table_destroy(watch->known);
  watch->known = now;
}

static void dispatch_event(GInotifyWatch *watch, const struct inotify_event *event) {
  if (event->mask & IN_IGNORED) return;
  GFileMonitorEvent kind;
  if (!event_of_mask(event->mask, &kind)) return;
  gboolean about_directory = event->len == 0 || event->name[0] == '\0';
  if (about_directory) {
    // The watched directory itself went away; a file monitor reports only its entry.
    if (watch->only_name != nullptr || !(event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))) return;
    emit_for_name(watch, nullptr, kind);
    return;
  }
  if (!watches_name(watch, event->name)) return;
  if (kind == G_FILE_MONITOR_EVENT_CREATED) {
    // Already reported by a rescan that found it.
    if (!g_hash_table_add(watch->known, g_strdup(event->name))) return;
  } else if (kind == G_FILE_MONITOR_EVENT_DELETED) {
    g_hash_table_remove(watch->known, event->name);
  }
  emit_for_name(watch, event->name, kind);
}

static gboolean read_events(gint fd, GIOCondition, gpointer data) {
  auto *instance = static_cast<InotifyInstance *>(data);
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    STREAMIO_LOCK(inotify_instances);
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were dropped, for any watch of this descriptor.
        GHashTableIter iter;
        gpointer watches;
        g_hash_table_iter_init(&iter, instance->watches);
        while (g_hash_table_iter_next(&iter, nullptr, &watches))
          for (GList *l = static_cast<GList *>(watches); l != nullptr; l = l->next)
            rescan(static_cast<GInotifyWatch *>(l->data));
        continue;
      }
      auto *list = static_cast<GList *>(g_hash_table_lookup(instance->watches, GINT_TO_POINTER(event->wd)));
      // Emitting only queues the event; no caller's code runs here.
      for (GList *l = list; l != nullptr; l = l->next) dispatch_event(static_cast<GInotifyWatch *>(l->data), event);
      if (event->mask & IN_IGNORED) {
        // The kernel dropped the watch (its directory went); the number may come back for another.
        for (GList *l = list; l != nullptr; l = l->next) static_cast<GInotifyWatch *>(l->data)->wd = -1;
        g_hash_table_remove(instance->watches, GINT_TO_POINTER(event->wd));
      }
    }
    STREAMIO_UNLOCK(inotify_instances);
  }
  return G_SOURCE_CONTINUE;
}

static void free_watch_list(gpointer data) { g_list_free(static_cast<GList *>(data)); }

// The instance of context, made on first use; one more user. Null when inotify is not available.
static InotifyInstance *instance_for(GMainContext *context) {
  if (instances == nullptr) instances = g_hash_table_new(g_direct_hash, g_direct_equal);
  auto *instance = static_cast<InotifyInstance *>(g_hash_table_lookup(instances, context));
  if (instance == nullptr) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    instance = g_new0(InotifyInstance, 1);
    instance->context = g_main_context_ref(context);
    instance->fd = fd;
    instance->watches = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, free_watch_list);
    instance->source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(instance->source,
                          reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(read_events)), instance,
                          nullptr);
    g_source_attach(instance->source, context);
    g_hash_table_insert(instances, context, instance);
  }
  instance->users++;
  return instance;
}

static void release_instance(InotifyInstance *instance) {
  if (--instance->users > 0) return;
  g_hash_table_remove(instances, instance->context);
  g_source_destroy(instance->source);
  g_source_unref(instance->source);
  close(instance->fd);
  g_hash_table_destroy(instance->watches);
  g_main_context_unref(instance->context);
  g_free(instance);
}

GInotifyWatch *_g_inotify_watch_new(GFileMonitor *monitor, const char *dirname, const char *only_name) {
  auto *watch = g_new0(GInotifyWatch, 1);
  watch->monitor = monitor;
  watch->dirname = g_strdup(dirname);
  watch->only_name = g_strdup(only_name);
  watch->wd = -1;
  // Listed before the watch starts, so that no entry created after it is taken as known.
  watch->known = list_names(watch);
  GMainContext *context = g_main_context_get_thread_default();
  if (context == nullptr) context = g_main_context_default();
  STREAMIO_LOCK(inotify_instances);
  InotifyInstance *instance = instance_for(context);
  // A directory that cannot be watched gives a monitor that never reports anything.
  int wd = instance != nullptr ? inotify_add_watch(instance->fd, dirname, watched_events) : -1;
  if (wd >= 0) {
    watch->instance = instance;
    watch->wd = wd;
    auto *list = static_cast<GList *>(g_hash_table_lookup(instance->watches, GINT_TO_POINTER(wd)));
    g_hash_table_steal(instance->watches, GINT_TO_POINTER(wd));
    g_hash_table_insert(instance->watches, GINT_TO_POINTER(wd), g_list_prepend(list, watch));
  } else if (instance != nullptr) {
    release_instance(instance);
  }
  STREAMIO_UNLOCK(inotify_instances);
  return watch;
}

void _g_inotify_watch_free(GInotifyWatch *watch) {
  if (watch == nullptr) return;
  STREAMIO_LOCK(inotify_instances);
  InotifyInstance *instance = watch->instance;
  if (instance != nullptr) {
    if (watch->wd >= 0) {
      auto *list = static_cast<GList *>(g_hash_table_lookup(instance->watches, GINT_TO_POINTER(watch->wd)));
      g_hash_table_steal(instance->watches, GINT_TO_POINTER(watch->wd));
      list = g_list_remove(list, watch);
      if (list != nullptr) g_hash_table_insert(instance->watches, GINT_TO_POINTER(watch->wd), list);
      else inotify_rm_watch(instance->fd, watch->wd);
    }
    release_instance(instance);
  }
  STREAMIO_UNLOCK(inotify_instances);
  g_hash_table_destroy(watch->known);
  g_free(watch->dirname);
  g_free(watch->only_name);
  g_free(watch);
}
