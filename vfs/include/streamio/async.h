/* streamio: asynchronous results, the simple result that every asynchronous call of streamio hands back,
 * and the I/O scheduler whose threads run the blocking work. */
#ifndef STREAMIO_ASYNC_H
#define STREAMIO_ASYNC_H

#include <stdarg.h>

#include "streamio/types.h"

/* Declares how an asynchronous call delivers its outcome and where its blocking work runs. A
   starting function creates a GSimpleAsyncResult with the caller's callback, stores a value or an
   error in it, and completes it; the callback then passes it to the matching finish function,
   which checks it, propagates an error or reads the value. Code that needs a worker thread uses
   run_in_thread or pushes a job to the scheduler. The outcome must be stored before completion,
   since the callback may read it at once. */
G_BEGIN_DECLS

#define G_TYPE_ASYNC_RESULT (g_async_result_get_type())
#define G_ASYNC_RESULT(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_ASYNC_RESULT, GAsyncResult))
#define G_IS_ASYNC_RESULT(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_ASYNC_RESULT))
#define G_ASYNC_RESULT_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_ASYNC_RESULT, GAsyncResultIface))

typedef struct _GAsyncResultIface GAsyncResultIface;

struct _GAsyncResultIface {
  GTypeInterface g_iface;
  gpointer (*get_user_data)(GAsyncResult *res);
  GObject *(*get_source_object)(GAsyncResult *res); /* a new reference, or null */
};

STREAMIO_EXPORT GType g_async_result_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT gpointer g_async_result_get_user_data(GAsyncResult *res);
/* Unref the object after use; a callback that forgets keeps the source alive. Check for null
   first, as g_object_unref does not accept it. */
STREAMIO_EXPORT GObject *g_async_result_get_source_object(GAsyncResult *res);

#define G_TYPE_SIMPLE_ASYNC_RESULT (g_simple_async_result_get_type())
#define G_SIMPLE_ASYNC_RESULT(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SIMPLE_ASYNC_RESULT, GSimpleAsyncResult))
#define G_SIMPLE_ASYNC_RESULT_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SIMPLE_ASYNC_RESULT, GSimpleAsyncResultClass))
#define G_IS_SIMPLE_ASYNC_RESULT(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SIMPLE_ASYNC_RESULT))
#define G_IS_SIMPLE_ASYNC_RESULT_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SIMPLE_ASYNC_RESULT))
#define G_SIMPLE_ASYNC_RESULT_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SIMPLE_ASYNC_RESULT, GSimpleAsyncResultClass))

typedef struct _GSimpleAsyncResultClass GSimpleAsyncResultClass;

STREAMIO_EXPORT GType g_simple_async_result_get_type(void) G_GNUC_CONST;
/* source_tag identifies the operation, usually by the address of the function that started it. The
   finish function later compares it, so both must use the same pointer. */
STREAMIO_EXPORT GSimpleAsyncResult *g_simple_async_result_new(GObject *source_object, GAsyncReadyCallback callback,
                                                              gpointer user_data, gpointer source_tag);
/* The attribute counts parameters from 1: format is the sixth and its arguments start at the
   seventh. Adding a parameter before format means changing both numbers. */
STREAMIO_EXPORT GSimpleAsyncResult *g_simple_async_result_new_error(GObject *source_object,
                                                                    GAsyncReadyCallback callback, gpointer user_data,
                                                                    GQuark domain, gint code, const char *format, ...)
    G_GNUC_PRINTF(6, 7);
/* The error is const, so it stays the caller's to free. */
STREAMIO_EXPORT GSimpleAsyncResult *g_simple_async_result_new_from_error(GObject *source_object,
                                                                         GAsyncReadyCallback callback,
                                                                         gpointer user_data, const GError *error);
/* destroy_op_res releases op_res when the result no longer needs it; pass null for a pointer the
   result does not own. */
STREAMIO_EXPORT void g_simple_async_result_set_op_res_gpointer(GSimpleAsyncResult *simple, gpointer op_res,
                                                               GDestroyNotify destroy_op_res);
STREAMIO_EXPORT gpointer g_simple_async_result_get_op_res_gpointer(GSimpleAsyncResult *simple);
STREAMIO_EXPORT void g_simple_async_result_set_op_res_gssize(GSimpleAsyncResult *simple, gssize op_res);
/* Read a value with the getter of the same type as the setter that stored it; the gpointer, gssize
   and gboolean forms are not interchangeable. */
STREAMIO_EXPORT gssize g_simple_async_result_get_op_res_gssize(GSimpleAsyncResult *simple);
STREAMIO_EXPORT void g_simple_async_result_set_op_res_gboolean(GSimpleAsyncResult *simple, gboolean op_res);
STREAMIO_EXPORT gboolean g_simple_async_result_get_op_res_gboolean(GSimpleAsyncResult *simple);
STREAMIO_EXPORT gpointer g_simple_async_result_get_source_tag(GSimpleAsyncResult *simple);
STREAMIO_EXPORT void g_simple_async_result_set_handle_cancellation(GSimpleAsyncResult *simple,
                                                                   gboolean handle_cancellation);
STREAMIO_EXPORT void g_simple_async_result_set_from_error(GSimpleAsyncResult *simple, const GError *error);
STREAMIO_EXPORT void g_simple_async_result_set_error(GSimpleAsyncResult *simple, GQuark domain, gint code,
                                                     const char *format, ...) G_GNUC_PRINTF(4, 5);
/* The 0 in the attribute means that the arguments come in a va_list, so the compiler can check the
   format string but not the values. */
STREAMIO_EXPORT void g_simple_async_result_set_error_va(GSimpleAsyncResult *simple, GQuark domain, gint code,
                                                        const char *format, va_list args) G_GNUC_PRINTF(4, 0);
/* A finish function calls this before it reads the value: true means that dest received an error
   and there is no value to return. */
STREAMIO_EXPORT gboolean g_simple_async_result_propagate_error(GSimpleAsyncResult *simple, GError **dest);
/* Runs the callback directly, inside the current call. A starting function that has not yet
   returned uses the idle form instead, so its caller is not re-entered. */
STREAMIO_EXPORT void g_simple_async_result_complete(GSimpleAsyncResult *simple);
STREAMIO_EXPORT void g_simple_async_result_complete_in_idle(GSimpleAsyncResult *simple);
/* func runs on a worker thread, so anything it shares with the main loop needs its own locking. */
STREAMIO_EXPORT void g_simple_async_result_run_in_thread(GSimpleAsyncResult *simple, GSimpleAsyncThreadFunc func,
                                                         int io_priority, GCancellable *cancellable);
/* Takes a plain GAsyncResult so that it can be asked before the cast to GSimpleAsyncResult; a
   finish function uses it to reject a result from another object or operation. */
STREAMIO_EXPORT gboolean g_simple_async_result_is_valid(GAsyncResult *result, GObject *source, gpointer source_tag);
STREAMIO_EXPORT void g_simple_async_report_error_in_idle(GObject *object, GAsyncReadyCallback callback,
                                                         gpointer user_data, GQuark domain, gint code,
                                                         const char *format, ...) G_GNUC_PRINTF(6, 7);
STREAMIO_EXPORT void g_simple_async_report_gerror_in_idle(GObject *object, GAsyncReadyCallback callback,
                                                          gpointer user_data, const GError *error);

/* notify releases user_data once the job is done with it, so the caller must not free the data
   after pushing. */
STREAMIO_EXPORT void g_io_scheduler_push_job(GIOSchedulerJobFunc job_func, gpointer user_data, GDestroyNotify notify,
                                             gint io_priority, GCancellable *cancellable);
STREAMIO_EXPORT void g_io_scheduler_cancel_all_jobs(void);
/* Returns what func returned, so the job's thread waits until the main loop has run it. Holding a
   lock that the main loop needs would deadlock here. */
STREAMIO_EXPORT gboolean g_io_scheduler_job_send_to_mainloop(GIOSchedulerJob *job, GSourceFunc func, gpointer user_data,
                                                             GDestroyNotify notify);
/* Does not wait and so has no result; user_data must stay valid until func has run, and notify is
   the place to free it. */
STREAMIO_EXPORT void g_io_scheduler_job_send_to_mainloop_async(GIOSchedulerJob *job, GSourceFunc func,
                                                               gpointer user_data, GDestroyNotify notify);

G_END_DECLS

#endif
