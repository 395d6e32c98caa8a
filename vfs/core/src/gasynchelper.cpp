// The handle source: polls one descriptor and also becomes ready when its cancellable is cancelled.
#include "gasynchelper.h"

namespace {

struct FDSource {
  GSource source;
  GPollFD pollfd;
  GObject *object;  // referenced, or null
  GCancellable *cancellable;
  gulong cancelled_tag;
};

gboolean fd_source_prepare(GSource *source, gint *timeout) {
  *timeout = -1;
  return g_cancellable_is_cancelled(reinterpret_cast<FDSource *>(source)->cancellable);
}

gboolean fd_source_check(GSource *source) {
  auto *fd_source = reinterpret_cast<FDSource *>(source);
  return g_cancellable_is_cancelled(fd_source->cancellable) || fd_source->pollfd.revents != 0;
}

// The callback was set with the type of its dispatch form; GSource stores every callback as a GSourceFunc.
gboolean fd_source_dispatch(GSource *source, GSourceFunc callback, gpointer user_data) {
  auto *fd_source = reinterpret_cast<FDSource *>(source);
  auto condition = static_cast<GIOCondition>(fd_source->pollfd.revents);
  if (fd_source->object != nullptr)
    return reinterpret_cast<GFDSourceObjectFunc>(reinterpret_cast<GCallback>(callback))(fd_source->object, condition,
                                                                                        user_data);
  return reinterpret_cast<GFDSourceFunc>(reinterpret_cast<GCallback>(callback))(user_data, condition,
                                                                                fd_source->pollfd.fd);
}

void fd_source_finalize(GSource *source) {
  auto *fd_source = reinterpret_cast<FDSource *>(source);
  if (fd_source->cancelled_tag != 0) g_cancellable_disconnect(fd_source->cancellable, fd_source->cancelled_tag);
  if (fd_source->cancellable != nullptr) g_object_unref(fd_source->cancellable);
  if (fd_source->object != nullptr) g_object_unref(fd_source->object);
}

GSourceFuncs fd_source_funcs = {fd_source_prepare,  fd_source_check, fd_source_dispatch,
                                fd_source_finalize, nullptr,         nullptr};

// Runs in the cancelling thread: wakes the context the source is attached to so that it checks again.
void fd_source_cancelled(GCancellable *, gpointer data) {
  GMainContext *context = g_source_get_context(static_cast<GSource *>(data));
  if (context != nullptr) g_main_context_wakeup(context);
}

}  // namespace

GSource *_g_fd_source_new_with_object(GObject *object, int fd, gushort events, GCancellable *cancellable) {
  GSource *source = g_source_new(&fd_source_funcs, sizeof(FDSource));
  auto *fd_source = reinterpret_cast<FDSource *>(source);
  g_source_set_name(source, "GFDSource");
  fd_source->object = object != nullptr ? G_OBJECT(g_object_ref(object)) : nullptr;
  if (cancellable != nullptr) {
    fd_source->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    fd_source->cancelled_tag = g_cancellable_connect(cancellable, G_CALLBACK(fd_source_cancelled), source, nullptr);
  }
  fd_source->pollfd.fd = fd;
  fd_source->pollfd.events = events;
  g_source_add_poll(source, &fd_source->pollfd);
  return source;
}

GSource *_g_fd_source_new(int fd, gushort events, GCancellable *cancellable) {
  return _g_fd_source_new_with_object(nullptr, fd, events, cancellable);
}
