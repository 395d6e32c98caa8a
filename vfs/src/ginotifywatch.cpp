// One inotify descriptor per monitor, read in the main context where the monitor was made. inotify's events
// map to the monitor's: created and moved in are CREATED, deleted and moved out DELETED, a write CHANGED,
// metadata ATTRIBUTE_CHANGED, and closing a written file is a real CHANGES_DONE_HINT.
#include "glocalmonitor.h"

#include <cerrno>
#include <cstring>
#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

struct GInotifyWatch {
    int fd;
    GSource *source;
    char *dirname;
    char *only_name; // null: the whole directory
    GFileMonitor *monitor;
};

static constexpr guint32 watched_events = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_MODIFY |
                                          IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

static gboolean event_of_mask(guint32 mask, GFileMonitorEvent *event)
{
    if (mask & (IN_CREATE | IN_MOVED_TO))
        *event = G_FILE_MONITOR_EVENT_CREATED;
    else if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF))
        *event = G_FILE_MONITOR_EVENT_DELETED;
    else if (mask & IN_MODIFY)
        *event = G_FILE_MONITOR_EVENT_CHANGED;
    else if (mask & IN_ATTRIB)
        *event = G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED;
    else if (mask & IN_CLOSE_WRITE)
        *event = G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT;
    else
        return FALSE;
    return TRUE;
}

static void dispatch_event(GInotifyWatch *watch, const struct inotify_event *event)
{
    // An overflow carries no names; what was lost is lost.
    if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED))
        return;
    GFileMonitorEvent kind;
    if (!event_of_mask(event->mask, &kind))
        return;
    gboolean about_directory = event->len == 0 || event->name[0] == '\0';
    char *path;
    if (about_directory) {
        // The watched directory itself went away; a file monitor reports only its entry.
        if (watch->only_name != nullptr || !(event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
            return;
        path = g_strdup(watch->dirname);
    } else {
        if (watch->only_name != nullptr && strcmp(event->name, watch->only_name) != 0)
            return;
        path = g_build_filename(watch->dirname, event->name, nullptr);
    }
    GFile *file = g_file_new_for_path(path);
    g_free(path);
    g_file_monitor_emit_event(watch->monitor, file, nullptr, kind);
    g_object_unref(file);
}

static gboolean read_events(gint fd, GIOCondition, gpointer data)
{
    auto *watch = static_cast<GInotifyWatch *>(data);
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            dispatch_event(watch, event);
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    return G_SOURCE_CONTINUE;
}

GInotifyWatch *_g_inotify_watch_new(GFileMonitor *monitor, const char *dirname, const char *only_name)
{
    auto *watch = g_new0(GInotifyWatch, 1);
    watch->monitor = monitor;
    watch->dirname = g_strdup(dirname);
    watch->only_name = g_strdup(only_name);
    watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A directory that cannot be watched gives a monitor that never reports anything.
    if (watch->fd >= 0 && inotify_add_watch(watch->fd, dirname, watched_events) < 0) {
        close(watch->fd);
        watch->fd = -1;
    }
    if (watch->fd >= 0) {
        watch->source = g_unix_fd_source_new(watch->fd, G_IO_IN);
        g_source_set_callback(watch->source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(read_events)),
                              watch, nullptr);
        g_source_attach(watch->source, g_main_context_get_thread_default());
    }
    return watch;
}

void _g_inotify_watch_free(GInotifyWatch *watch)
{
    if (watch == nullptr)
        return;
    if (watch->source != nullptr) {
        g_source_destroy(watch->source);
        g_source_unref(watch->source);
    }
    if (watch->fd >= 0)
        close(watch->fd);
    g_free(watch->dirname);
    g_free(watch->only_name);
    g_free(watch);
}
