// What every source file of streamio shares: the public interface, translation, type registration under
// streamio's own names, ThreadSanitizer hand-over marks and the few helpers that several classes use.
#pragma once

#include <cstddef>

#include <glib-object.h>

#include "streamio.h"

// In C++ GLib's G_STRFUNC is the whole signature; the argument-check messages and the "Too large count" texts
// name the plain function.
#undef G_STRFUNC
#define G_STRFUNC (static_cast<const char *>(__func__))

// Translatable texts go through our own text domain.
#define STREAMIO_TEXT_DOMAIN "streamio"
#define _(text) g_dgettext(STREAMIO_TEXT_DOMAIN, text)

// GObject type names are process-wide: every streamio type is registered as "Streamio" plus its C name
// without the leading G, so a library in the same process that registers "GInputStream" cannot take it from
// us (nor we from it). The C names stay as they are. STREAMIO_TYPE_NAMES(InputStream) makes the aliases
// that GLib's G_DEFINE_TYPE family derives the registered name from.
#define STREAMIO_TYPE_NAMES(Name) \
  typedef G##Name Streamio##Name; \
  typedef G##Name##Class Streamio##Name##Class;
#define STREAMIO_PRIVATE_NAME(Name) typedef G##Name##Private Streamio##Name##Private;
#define STREAMIO_INTERFACE_NAMES(Name, Iface) \
  typedef G##Name Streamio##Name;             \
  typedef G##Name##Iface Streamio##Name##Interface;

// ThreadSanitizer does not see the locks and queues inside GLib (they are built on futexes in code it did not
// instrument), so each place where streamio hands data to another thread through GLib says so. Outside
// ThreadSanitizer builds these are nothing.
#if defined(__SANITIZE_THREAD__)
#define STREAMIO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STREAMIO_TSAN 1
#endif
#endif
#ifdef STREAMIO_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define STREAMIO_HAND_OVER(addr) __tsan_release(const_cast<void *>(static_cast<const void *>(addr)))
#define STREAMIO_TAKE_OVER(addr) __tsan_acquire(const_cast<void *>(static_cast<const void *>(addr)))
#else
#define STREAMIO_HAND_OVER(addr) ((void)0)
#define STREAMIO_TAKE_OVER(addr) ((void)0)
#endif

// A lock named as the data it guards, visible to ThreadSanitizer.
#define STREAMIO_LOCK(name)                 \
  do {                                      \
    G_LOCK(name);                           \
    STREAMIO_TAKE_OVER(&G_LOCK_NAME(name)); \
  } while (0)
#define STREAMIO_UNLOCK(name)               \
  do {                                      \
    STREAMIO_HAND_OVER(&G_LOCK_NAME(name)); \
    G_UNLOCK(name);                         \
  } while (0)

// Attaches an idle source of the default priority that runs func(data) in context (null: the default main
// context) and then releases data with notify.
void _g_idle_in_context(GMainContext *context, GSourceFunc func, gpointer data, GDestroyNotify notify);

// When result is a GSimpleAsyncResult that failed, hands its error on and returns TRUE. The public finish
// functions do this before they ask a class; code that calls a class's finish directly does it too.
gboolean _g_async_result_propagate(GAsyncResult *result, GError **error);

// Constructs an object from an array of named values (the parameter-array forms of the initable
// constructors).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GObject *_g_object_new_from_parameters(GType object_type, guint n_parameters, GParameter *parameters);
G_GNUC_END_IGNORE_DEPRECATIONS

// The source tag of a result: by convention the address of the function that started the operation.
#define STREAMIO_TAG(function) reinterpret_cast<gpointer>(function)

// Hands the error of a failed call to a simple result, which then holds it.
void _g_simple_async_result_take_error(GSimpleAsyncResult *simple, GError *error);

// The usual default of an asynchronous operation: a result of object tagged with tag, holding op (when
// given) as its operation data freed with op_free, run by func in a thread and then handed to callback.
// An operation that must not stop half-way (a close) leaves cancellation unhandled.
enum class _GCancellation { handled, unhandled };
void _g_run_in_thread(GObject *object, gpointer tag, GSimpleAsyncThreadFunc func, int io_priority,
                      GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data,
                      gpointer op = nullptr, GDestroyNotify op_free = g_free,
                      _GCancellation cancellation = _GCancellation::handled);

// Pins the layout of a public record that callers allocate or subclass: field is pointer slot `index` after
// the parent record, and the record holds `slots` pointer slots in all.
#define STREAMIO_SLOT(Record, Parent, field, index) \
  static_assert(offsetof(Record, field) == sizeof(Parent) + (index) * sizeof(gpointer), #Record "." #field)
#define STREAMIO_SLOTS(Record, Parent, slots) \
  static_assert(sizeof(Record) == sizeof(Parent) + (slots) * sizeof(gpointer), #Record)
