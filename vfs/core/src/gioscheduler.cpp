// The I/O scheduler: one process-wide pool of at most 10 threads that runs blocking jobs in order of I/O
// priority (lower first) and lets them call back into their creator's main loop. A job whose cancellable is
// cancelled moves ahead of the queue, so that it runs soon and notices.
#include "streamio_internal.h"

struct _GIOSchedulerJob {
  GList *active_link;  // the job's node in active_jobs
  GIOSchedulerJobFunc job_func;
  gpointer data;
  GDestroyNotify destroy_notify;
  // Written under the lock active_jobs, read by the pool's sort under the pool's own lock: atomic.
  gint io_priority;
  GCancellable *cancellable;  // referenced, or null
  GMainContext *context;  // the creator's thread-default context, referenced; null is the default
};

constexpr gint MAX_POOL_THREADS = 10;
constexpr gint MAX_IDLE_TIME_MS = 15000;
constexpr gint MAX_UNUSED_THREADS = 2;
// A job found cancelled runs before every job of priority 0 or more.
constexpr gint CANCELLED_JOB_PRIORITY = -1;

G_LOCK_DEFINE_STATIC(active_jobs);
static GList *active_jobs;
static GThreadPool *job_thread_pool;

static gint compare_jobs(gconstpointer a, gconstpointer b, gpointer) {
  gint pa = g_atomic_int_get(&static_cast<const GIOSchedulerJob *>(a)->io_priority);
  gint pb = g_atomic_int_get(&static_cast<const GIOSchedulerJob *>(b)->io_priority);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

static void job_destroy(GIOSchedulerJob *job) {
  if (job->destroy_notify != nullptr) job->destroy_notify(job->data);

  gboolean resort = FALSE;
  STREAMIO_LOCK(active_jobs);
  active_jobs = g_list_delete_link(active_jobs, job->active_link);
  for (GList *l = active_jobs; l != nullptr; l = l->next) {
    auto *other = static_cast<GIOSchedulerJob *>(l->data);
    if (g_atomic_int_get(&other->io_priority) >= 0 && g_cancellable_is_cancelled(other->cancellable)) {
      g_atomic_int_set(&other->io_priority, CANCELLED_JOB_PRIORITY);
      resort = TRUE;
    }
  }
  STREAMIO_UNLOCK(active_jobs);

  // Installing the comparison again makes the pool sort its queue.
  if (resort) g_thread_pool_set_sort_function(job_thread_pool, compare_jobs, nullptr);

  if (job->cancellable != nullptr) g_object_unref(job->cancellable);
  if (job->context != nullptr) g_main_context_unref(job->context);
  g_free(job);
}

static void run_job(gpointer job_data, gpointer) {
  STREAMIO_TAKE_OVER(job_data);
  auto *job = static_cast<GIOSchedulerJob *>(job_data);
  if (job->cancellable != nullptr) g_cancellable_push_current(job->cancellable);
  while (job->job_func(job, job->cancellable, job->data)) {
  }
  if (job->cancellable != nullptr) g_cancellable_pop_current(job->cancellable);
  job_destroy(job);
}

static gpointer create_pool(gpointer) {
  // A pool that is not exclusive never fails to be created.
  job_thread_pool = g_thread_pool_new(run_job, nullptr, MAX_POOL_THREADS, FALSE, nullptr);
  g_thread_pool_set_sort_function(job_thread_pool, compare_jobs, nullptr);
  // Process-wide limits of GLib's pools.
  g_thread_pool_set_max_idle_time(MAX_IDLE_TIME_MS);
  g_thread_pool_set_max_unused_threads(MAX_UNUSED_THREADS);
  return nullptr;
}

void g_io_scheduler_push_job(GIOSchedulerJobFunc job_func, gpointer user_data, GDestroyNotify notify, gint io_priority,
                             GCancellable *cancellable) {
  g_return_if_fail(job_func != NULL);

  auto *job = g_new0(GIOSchedulerJob, 1);
  job->job_func = job_func;
  job->data = user_data;
  job->destroy_notify = notify;
  job->io_priority = io_priority;
  job->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  job->context = g_main_context_get_thread_default();
  if (job->context != nullptr) g_main_context_ref(job->context);

  STREAMIO_LOCK(active_jobs);
  active_jobs = g_list_prepend(active_jobs, job);
  job->active_link = active_jobs;
  STREAMIO_UNLOCK(active_jobs);

  static GOnce pool_once = G_ONCE_INIT;
  g_once(&pool_once, create_pool, nullptr);
  STREAMIO_HAND_OVER(job);
  g_thread_pool_push(job_thread_pool, job, nullptr);
}

void g_io_scheduler_cancel_all_jobs(void) {
  GSList *cancellables = nullptr;
  STREAMIO_LOCK(active_jobs);
  for (GList *l = active_jobs; l != nullptr; l = l->next) {
    auto *job = static_cast<GIOSchedulerJob *>(l->data);
    if (job->cancellable != nullptr) cancellables = g_slist_prepend(cancellables, g_object_ref(job->cancellable));
  }
  STREAMIO_UNLOCK(active_jobs);

  for (GSList *l = cancellables; l != nullptr; l = l->next) {
    g_cancellable_cancel(G_CANCELLABLE(l->data));
    g_object_unref(l->data);
  }
  g_slist_free(cancellables);
}

namespace {

// A function sent from a job to its creator's main loop. The blocking form waits on the condition.
struct MainLoopProxy {
  GSourceFunc func;
  gboolean ret;
  gpointer data;
  GDestroyNotify notify;
  GMutex ack_lock;
  GCond ack_condition;
  gint ack;  // atomic: also read by the waiting job between its waits
};

gboolean mainloop_proxy_func(gpointer data) {
  STREAMIO_TAKE_OVER(data);
  auto *proxy = static_cast<MainLoopProxy *>(data);
  proxy->ret = proxy->func(proxy->data);
  if (proxy->notify != nullptr) proxy->notify(proxy->data);
  g_mutex_lock(&proxy->ack_lock);
  STREAMIO_HAND_OVER(proxy);
  g_atomic_int_set(&proxy->ack, TRUE);
  g_cond_signal(&proxy->ack_condition);
  g_mutex_unlock(&proxy->ack_lock);
  return G_SOURCE_REMOVE;
}

gboolean mainloop_proxy_func_async(gpointer data) {
  STREAMIO_TAKE_OVER(data);
  auto *proxy = static_cast<MainLoopProxy *>(data);
  proxy->ret = proxy->func(proxy->data);
  if (proxy->notify != nullptr) proxy->notify(proxy->data);
  return G_SOURCE_REMOVE;
}

MainLoopProxy *proxy_new(GSourceFunc func, gpointer data, GDestroyNotify notify) {
  auto *proxy = g_new0(MainLoopProxy, 1);
  proxy->func = func;
  proxy->data = data;
  proxy->notify = notify;
  return proxy;
}

}  // namespace

gboolean g_io_scheduler_job_send_to_mainloop(GIOSchedulerJob *job, GSourceFunc func, gpointer user_data,
                                             GDestroyNotify notify) {
  g_return_val_if_fail(job != NULL, FALSE);
  g_return_val_if_fail(func != NULL, FALSE);

  MainLoopProxy *proxy = proxy_new(func, user_data, notify);
  g_mutex_init(&proxy->ack_lock);
  g_cond_init(&proxy->ack_condition);
  g_mutex_lock(&proxy->ack_lock);

  _g_idle_in_context(job->context, mainloop_proxy_func, proxy, nullptr);

  while (!g_atomic_int_get(&proxy->ack)) g_cond_wait(&proxy->ack_condition, &proxy->ack_lock);
  STREAMIO_TAKE_OVER(proxy);
  g_mutex_unlock(&proxy->ack_lock);

  gboolean ret = proxy->ret;
  g_mutex_clear(&proxy->ack_lock);
  g_cond_clear(&proxy->ack_condition);
  g_free(proxy);
  return ret;
}

void g_io_scheduler_job_send_to_mainloop_async(GIOSchedulerJob *job, GSourceFunc func, gpointer user_data,
                                               GDestroyNotify notify) {
  g_return_if_fail(job != NULL);
  g_return_if_fail(func != NULL);
  _g_idle_in_context(job->context, mainloop_proxy_func_async, proxy_new(func, user_data, notify), g_free);
}
