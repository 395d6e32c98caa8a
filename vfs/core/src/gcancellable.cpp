// Cancellation: a flag that operations poll, the "cancelled" signal for code that waits, a wake-up
// descriptor for poll-based waits, and the per-thread stack of current cancellables.
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#if __has_include(<sys/eventfd.h>)
#include <sys/eventfd.h>
#define STREAMIO_HAVE_EVENTFD 1
#else
#include <fcntl.h>
#endif

#include "streamio_internal.h"

namespace {

// The wake-up descriptor: readable while the cancellable is cancelled. An eventfd is one descriptor for
// both ends; the pipe where eventfd is missing has two.
struct Wakeup {
  int read_fd;
  int write_fd;
};

bool wakeup_open(Wakeup *w) {
#ifdef STREAMIO_HAVE_EVENTFD
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return false;
  w->read_fd = w->write_fd = fd;
  return true;
#else
  int fds[2];
  if (pipe(fds) != 0) return false;
  for (int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  w->read_fd = fds[0];
  w->write_fd = fds[1];
  return true;
#endif
}

void wakeup_signal(const Wakeup *w) {
  const uint64_t one = 1;
  ssize_t n;
  do n = write(w->write_fd, &one, sizeof one);
  while (n < 0 && errno == EINTR);
}

// Drains every pending signal, so the descriptor polls as not readable.
void wakeup_reset(const Wakeup *w) {
  uint64_t sink[8];
  ssize_t n;
  do n = read(w->read_fd, sink, sizeof sink);
  while (n > 0 || (n < 0 && errno == EINTR));
}

void wakeup_close(Wakeup *w) {
  close(w->read_fd);
  if (w->write_fd != w->read_fd) close(w->write_fd);
  w->read_fd = w->write_fd = -1;
}

}  // namespace

// Everything but the cancelled flag is guarded by the lock `cancellable`; the flag is also read without it.
struct _GCancellablePrivate {
  gint cancelled;  // atomic
  guint emitting : 1;  // "cancelled" is being emitted right now
  guint waiter : 1;  // a thread waits on cancellable_cond for that emission to end
  guint fd_refcount;  // g_cancellable_make_pollfd calls not yet released
  Wakeup wakeup;  // read_fd -1 when absent
};

STREAMIO_TYPE_NAMES(Cancellable)
STREAMIO_PRIVATE_NAME(Cancellable)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioCancellable, g_cancellable, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GCancellable, GObject, priv, 0);
STREAMIO_SLOTS(GCancellable, GObject, 1);
STREAMIO_SLOT(GCancellableClass, GObjectClass, cancelled, 0);
STREAMIO_SLOTS(GCancellableClass, GObjectClass, 1);

G_LOCK_DEFINE_STATIC(cancellable);
static GCond cancellable_cond;

enum { CANCELLED, LAST_SIGNAL };
static guint signals[LAST_SIGNAL];

// Each thread's stack of current cancellables, top last; it holds no references. An array that only ever
// grows, so pushing allocates nothing once a thread has reached its usual depth.
struct CancellableStack {
  GCancellable **items;
  guint depth;
  guint capacity;
};

static void cancellable_stack_free(gpointer data) {
  auto *stack = static_cast<CancellableStack *>(data);
  g_free(stack->items);
  g_free(stack);
}

static GPrivate current_cancellable = G_PRIVATE_INIT(cancellable_stack_free);

static CancellableStack *current_stack(gboolean create) {
  auto *stack = static_cast<CancellableStack *>(g_private_get(&current_cancellable));
  if (stack == nullptr && create) {
    stack = g_new0(CancellableStack, 1);
    g_private_set(&current_cancellable, stack);
  }
  return stack;
}

static void g_cancellable_finalize(GObject *object) {
  GCancellablePrivate *priv = G_CANCELLABLE(object)->priv;
  if (priv->wakeup.read_fd >= 0) wakeup_close(&priv->wakeup);
  G_OBJECT_CLASS(g_cancellable_parent_class)->finalize(object);
}

static void g_cancellable_class_init(GCancellableClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_cancellable_finalize;

  signals[CANCELLED] = g_signal_new(g_intern_static_string("cancelled"), G_TYPE_FROM_CLASS(gobject_class),
                                    G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(GCancellableClass, cancelled), nullptr, nullptr,
                                    nullptr, G_TYPE_NONE, 0);
}

static void g_cancellable_init(GCancellable *cancellable) {
  cancellable->priv = static_cast<GCancellablePrivate *>(g_cancellable_get_instance_private(cancellable));
  cancellable->priv->wakeup.read_fd = cancellable->priv->wakeup.write_fd = -1;
}

GCancellable *g_cancellable_new(void) { return G_CANCELLABLE(g_object_new(G_TYPE_CANCELLABLE, nullptr)); }

gboolean g_cancellable_is_cancelled(GCancellable *cancellable) {
  g_return_val_if_fail(cancellable == NULL || G_IS_CANCELLABLE(cancellable), FALSE);
  return cancellable != nullptr && g_atomic_int_get(&cancellable->priv->cancelled);
}

gboolean g_cancellable_set_error_if_cancelled(GCancellable *cancellable, GError **error) {
  if (!g_cancellable_is_cancelled(cancellable)) return FALSE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, _("Operation was cancelled"));
  return TRUE;
}

// Called with the lock held: waits until no "cancelled" emission of this cancellable runs.
static void wait_for_emission(GCancellablePrivate *priv) {
  while (priv->emitting) {
    priv->waiter = TRUE;
    STREAMIO_HAND_OVER(&G_LOCK_NAME(cancellable));
    g_cond_wait(&cancellable_cond, &G_LOCK_NAME(cancellable));
    STREAMIO_TAKE_OVER(&G_LOCK_NAME(cancellable));
  }
}

void g_cancellable_cancel(GCancellable *cancellable) {
  g_return_if_fail(cancellable == NULL || G_IS_CANCELLABLE(cancellable));
  if (cancellable == nullptr) return;
  GCancellablePrivate *priv = cancellable->priv;

  STREAMIO_LOCK(cancellable);
  // Of several racing calls exactly one goes on.
  if (g_atomic_int_get(&priv->cancelled)) {
    STREAMIO_UNLOCK(cancellable);
    return;
  }
  g_atomic_int_set(&priv->cancelled, TRUE);
  priv->emitting = TRUE;
  if (priv->wakeup.read_fd >= 0) wakeup_signal(&priv->wakeup);
  STREAMIO_UNLOCK(cancellable);

  g_object_ref(cancellable);
  g_signal_emit(cancellable, signals[CANCELLED], 0);

  STREAMIO_LOCK(cancellable);
  priv->emitting = FALSE;
  if (priv->waiter) {
    priv->waiter = FALSE;
    g_cond_broadcast(&cancellable_cond);
  }
  STREAMIO_UNLOCK(cancellable);
  g_object_unref(cancellable);
}

void g_cancellable_reset(GCancellable *cancellable) {
  g_return_if_fail(G_IS_CANCELLABLE(cancellable));
  GCancellablePrivate *priv = cancellable->priv;

  STREAMIO_LOCK(cancellable);
  wait_for_emission(priv);
  if (g_atomic_int_get(&priv->cancelled)) {
    if (priv->wakeup.read_fd >= 0) wakeup_reset(&priv->wakeup);
    g_atomic_int_set(&priv->cancelled, FALSE);
  }
  STREAMIO_UNLOCK(cancellable);
}

gulong g_cancellable_connect(GCancellable *cancellable, GCallback callback, gpointer data,
                             GDestroyNotify data_destroy_func) {
  g_return_val_if_fail(G_IS_CANCELLABLE(cancellable), 0);

  gulong id;
  STREAMIO_LOCK(cancellable);
  if (g_atomic_int_get(&cancellable->priv->cancelled)) {
    // Runs with the lock held: the callback must not call the locking functions of this file.
    auto run = reinterpret_cast<void (*)(GCancellable *, gpointer)>(callback);
    run(cancellable, data);
    if (data_destroy_func != nullptr) data_destroy_func(data);
    id = 0;
  } else {
    id = g_signal_connect_data(cancellable, "cancelled", callback, data,
                               reinterpret_cast<GClosureNotify>(reinterpret_cast<GCallback>(data_destroy_func)),
                               GConnectFlags(0));
  }
  STREAMIO_UNLOCK(cancellable);
  return id;
}

// After this returns, the handler is not running in another thread and will not run again.
void g_cancellable_disconnect(GCancellable *cancellable, gulong handler_id) {
  if (handler_id == 0 || cancellable == nullptr) return;
  g_return_if_fail(G_IS_CANCELLABLE(cancellable));

  STREAMIO_LOCK(cancellable);
  wait_for_emission(cancellable->priv);
  g_signal_handler_disconnect(cancellable, handler_id);
  STREAMIO_UNLOCK(cancellable);
}

int g_cancellable_get_fd(GCancellable *cancellable) {
  g_return_val_if_fail(cancellable == NULL || G_IS_CANCELLABLE(cancellable), -1);
  return -1;
}

gboolean g_cancellable_make_pollfd(GCancellable *cancellable, GPollFD *pollfd) {
  g_return_val_if_fail(pollfd != NULL, FALSE);
  if (cancellable == nullptr) return FALSE;
  g_return_val_if_fail(G_IS_CANCELLABLE(cancellable), FALSE);
  GCancellablePrivate *priv = cancellable->priv;

  STREAMIO_LOCK(cancellable);
  if (priv->wakeup.read_fd < 0) {
    if (!wakeup_open(&priv->wakeup)) {
      STREAMIO_UNLOCK(cancellable);
      return FALSE;
    }
    if (g_atomic_int_get(&priv->cancelled)) wakeup_signal(&priv->wakeup);
  }
  priv->fd_refcount++;
  int fd = priv->wakeup.read_fd;
  STREAMIO_UNLOCK(cancellable);

  pollfd->fd = fd;
  pollfd->events = G_IO_IN;
  pollfd->revents = 0;
  return TRUE;
}

void g_cancellable_release_fd(GCancellable *cancellable) {
  g_return_if_fail(G_IS_CANCELLABLE(cancellable));
  GCancellablePrivate *priv = cancellable->priv;

  STREAMIO_LOCK(cancellable);
  if (priv->fd_refcount == 0) {
    STREAMIO_UNLOCK(cancellable);
    g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, "cancellable->priv->fd_refcount > 0");
    return;
  }
  if (--priv->fd_refcount == 0) wakeup_close(&priv->wakeup);
  STREAMIO_UNLOCK(cancellable);
}

void g_cancellable_push_current(GCancellable *cancellable) {
  g_return_if_fail(cancellable != NULL);
  CancellableStack *stack = current_stack(TRUE);
  if (stack->depth == stack->capacity) {
    stack->capacity = stack->capacity == 0 ? 4 : stack->capacity * 2;
    stack->items = g_renew(GCancellable *, stack->items, stack->capacity);
  }
  stack->items[stack->depth++] = cancellable;
}

void g_cancellable_pop_current(GCancellable *cancellable) {
  CancellableStack *stack = current_stack(FALSE);
  if (stack == nullptr || stack->depth == 0) {
    g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, "l != NULL");
    return;
  }
  if (stack->items[stack->depth - 1] != cancellable) {
    g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, "l->data == cancellable");
    return;
  }
  stack->depth--;
}

GCancellable *g_cancellable_get_current(void) {
  CancellableStack *stack = current_stack(FALSE);
  return stack == nullptr || stack->depth == 0 ? nullptr : stack->items[stack->depth - 1];
}
