// One inotify descriptor per main context, shared by the monitors made there (the kernel allows a user only
// a few instances), read by a source in that context; each watched directory is one watch descriptor that
// every monitor of the directory listens on. inotify's events map to the monitor's: created and moved in are
// CREATED, deleted and moved out DELETED, a write CHANGED, metadata ATTRIBUTE_CHANGED, and closing a written
// file is a real CHANGES_DONE_HINT.
#include "glocalmonitor.h"

#include <glib-unix.h>
#include <sys/inotify.h>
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

static void dispatch_event(GInotifyWatch *watch, const struct inotify_event *event) {
  // An overflow carries no names; what was lost is lost.
  if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) return;
  GFileMonitorEvent kind;
  if (!event_of_mask(event->mask, &kind)) return;
  gboolean about_directory = event->len == 0 || event->name[0] == '\0';
  char *path;
  if (about_directory) {
    // The watched directory itself went away; a file monitor reports only its entry.
    if (watch->only_name != nullptr || !(event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))) return;
    path = g_strdup(watch->dirname);
  } else {
    if (watch->only_name != nullptr && strcmp(event->name, watch->only_name) != 0) return;
    path = g_build_filename(watch->dirname, event->name, nullptr);
  }
  GFile *file = g_file_new_for_path(path);
  g_free(path);
  g_file_monitor_emit_event(watch->monitor, file, nullptr, kind);
  g_object_unref(file);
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
  g_free(watch->dirname);
  g_free(watch->only_name);
  g_free(watch);
}
