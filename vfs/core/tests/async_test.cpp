// Asynchronous results, the I/O scheduler and initable objects: values and errors of a result, delivery in
// the right main context, cancellation before, during and after the worker ran, the scheduler's priority
// order, calls back into the main loop.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// A latch that test threads wait on.
class Gate {
 public:
  // The gate stays open for good: a wait that begins later returns at once, so the two sides may
  // arrive in either order.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cond_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers both an early open and a spurious wake-up.
    cond_.wait(lock, [&] { return open_; });
  }
  bool is_open() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

int tag_anchor;
// Only the address counts: it is compared, and the integer behind it is never read.
gpointer const TAG = &tag_anchor;

int released_values;
// Counts instead of freeing, because the tests pass the address of a local variable.
void count_release(gpointer) { released_values++; }

TEST(SimpleAsyncResult, OperationValues) {
  Ref<GSimpleAsyncResult> simple(g_simple_async_result_new(nullptr, nullptr, nullptr, TAG));
  // Any non-zero value must come back as exactly 1.
  g_simple_async_result_set_op_res_gboolean(simple, 5);
  EXPECT_EQ(g_simple_async_result_get_op_res_gboolean(simple), 1);
  g_simple_async_result_set_op_res_gssize(simple, -42);
  EXPECT_EQ(g_simple_async_result_get_op_res_gssize(simple), -42);

  released_values = 0;
  int value;
  // Replacing the number -42 must not call a destroy function; the count of 1 checked below comes
  // from the replacement that follows.
  g_simple_async_result_set_op_res_gpointer(simple, &value, count_release);
  EXPECT_EQ(g_simple_async_result_get_op_res_gpointer(simple), &value);
  g_simple_async_result_set_op_res_gssize(simple, 3);  // replacing releases the pointer
  EXPECT_EQ(released_values, 1);
  g_simple_async_result_set_op_res_gpointer(simple, &value, count_release);
  simple.reset();  // finalising releases it too
  EXPECT_EQ(released_values, 2);
}

TEST(SimpleAsyncResult, ErrorsAreHandedOnOnce) {
  Ref<GObject> source(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  Ref<GSimpleAsyncResult> simple(
      g_simple_async_result_new_error(source, nullptr, nullptr, G_IO_ERROR, G_IO_ERROR_BUSY, "busy %d", 1));
  // The result already failed with "busy 1"; the newer error replaces it, and only "second" is
  // handed on below.
  g_simple_async_result_set_error(simple, G_IO_ERROR, G_IO_ERROR_EXISTS, "second");
  Error error;
  EXPECT_TRUE(g_simple_async_result_propagate_error(simple, error.out()));
  expect_io_error(error, G_IO_ERROR_EXISTS, "second");
  // The second call still reports failure but has no error left to give.
  EXPECT_TRUE(g_simple_async_result_propagate_error(simple, error.out()));
  EXPECT_EQ(error.error, nullptr);

  Ref<GSimpleAsyncResult> clean(g_simple_async_result_new(source, nullptr, nullptr, TAG));
  EXPECT_FALSE(g_simple_async_result_propagate_error(clean, error.out()));

  LogCapture log;
  // Domain 0 is refused with a logged message. The result must not count as failed afterwards,
  // which the last check confirms.
  g_simple_async_result_set_error(clean, 0, 1, "x");
  EXPECT_TRUE(log.contains("domain != 0"));
  EXPECT_FALSE(g_simple_async_result_propagate_error(clean, error.out()));
}

TEST(SimpleAsyncResult, Validity) {
  Ref<GObject> source(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  Ref<GSimpleAsyncResult> simple(g_simple_async_result_new(source, nullptr, nullptr, TAG));
  EXPECT_TRUE(g_simple_async_result_is_valid(G_ASYNC_RESULT(simple.get()), source, TAG));
  // The source matches and the tag does not; the next check turns this round. Both have to match
  // for a result to be valid.
  EXPECT_FALSE(g_simple_async_result_is_valid(G_ASYNC_RESULT(simple.get()), source, nullptr));
  EXPECT_FALSE(g_simple_async_result_is_valid(G_ASYNC_RESULT(simple.get()), nullptr, TAG));
  Ref<GSimpleAsyncResult> sourceless(g_simple_async_result_new(nullptr, nullptr, nullptr, TAG));
  // Null compared with null counts as the same source.
  EXPECT_TRUE(g_simple_async_result_is_valid(G_ASYNC_RESULT(sourceless.get()), nullptr, TAG));
  EXPECT_EQ(g_async_result_get_source_object(G_ASYNC_RESULT(sourceless.get())), nullptr);
  // The getter returns a new reference, hence the unref at the end of the test.
  GObject *got = g_async_result_get_source_object(G_ASYNC_RESULT(simple.get()));
  EXPECT_EQ(got, source.get());
  g_object_unref(got);
}

TEST(SimpleAsyncResult, CompletingInIdleNeverRunsTheCallbackAtOnce) {
  AsyncCapture capture;
  Ref<GSimpleAsyncResult> simple(g_simple_async_result_new(nullptr, AsyncCapture::callback, &capture, TAG));
  g_simple_async_result_complete_in_idle(simple);
  // The test gives up its own reference while delivery is pending; the one taken by the idle
  // source must keep the result alive.
  simple.reset();
  // Nothing has iterated the main context since the call, so the callback cannot have run yet.
  EXPECT_EQ(capture.calls, 0);
  capture.wait();
  EXPECT_EQ(capture.calls, 1);
  EXPECT_EQ(g_async_result_get_user_data(capture.result), &capture);
}

// A result completed from a thread whose thread-default context is private is delivered in that context.
TEST(SimpleAsyncResult, DeliveryInThePrivateContextOfASecondThread) {
  AsyncCapture idle_capture;
  AsyncCapture thread_capture;
  GMainContext *private_context = g_main_context_new();
  GThread *worker_thread = nullptr;
  std::thread worker([&] {
    worker_thread = g_thread_self();
    // Must come before the results are created, since each one records the thread-default context
    // during its construction.
    g_main_context_push_thread_default(private_context);
    GSimpleAsyncResult *a = g_simple_async_result_new(nullptr, AsyncCapture::callback, &idle_capture, TAG);
    g_simple_async_result_complete_in_idle(a);
    g_object_unref(a);
    GSimpleAsyncResult *b = g_simple_async_result_new(nullptr, AsyncCapture::callback, &thread_capture, TAG);
    // The empty function is enough, because only the way back from the pool thread to the private
    // context is tested.
    g_simple_async_result_run_in_thread(
        b, [](GSimpleAsyncResult *, GObject *, GCancellable *) {}, G_PRIORITY_DEFAULT, nullptr);
    g_object_unref(b);
    // Nothing reaches the default context.
    drain(nullptr);
    // A delivery sent to the default context by mistake would have shown up in the drain just
    // before.
    EXPECT_EQ(idle_capture.calls, 0);
    idle_capture.wait(private_context);
    thread_capture.wait(private_context);
    g_main_context_pop_thread_default(private_context);
  });
  // After the join the fields that the worker thread wrote can be read here without a lock.
  worker.join();
  EXPECT_EQ(idle_capture.thread, worker_thread);
  EXPECT_EQ(idle_capture.context, private_context);
  EXPECT_EQ(thread_capture.thread, worker_thread);
  EXPECT_EQ(thread_capture.context, private_context);
  idle_capture.reset();
  thread_capture.reset();
  g_main_context_unref(private_context);
}

// Completes from inside a dispatched source, so that there is a current source whose context
// g_simple_async_result_complete can check.
gboolean complete_from_source(gpointer data) {
  g_simple_async_result_complete(G_SIMPLE_ASYNC_RESULT(data));
  return G_SOURCE_REMOVE;
}

TEST(SimpleAsyncResult, CompletingFromAnotherContextWarnsAndStillCalls) {
  AsyncCapture capture;
  // Created with no thread-default context pushed, so the result belongs to the default context
  // and not to the one made next.
  Ref<GSimpleAsyncResult> simple(g_simple_async_result_new(nullptr, AsyncCapture::callback, &capture, TAG));
  GMainContext *other = g_main_context_new();
  GSource *source = g_idle_source_new();
  // The source takes no reference: simple stays in scope past the single iteration that runs it.
  g_source_set_callback(source, complete_from_source, simple.get(), nullptr);
  g_source_attach(source, other);
  g_source_unref(source);
  LogCapture log;
  // An idle source is ready at once, so one iteration that does not block is enough.
  g_main_context_iteration(other, FALSE);
  EXPECT_TRUE(log.contains("g_simple_async_result_complete() called from wrong context!"));
  // The wrong context is only reported; the callback must run all the same.
  EXPECT_EQ(capture.calls, 1);
  g_main_context_unref(other);
}

// ---- Running in a thread, and cancellation around it ----

struct ThreadProbe {
  // Opened by the worker once it is inside the function, when the scheduler's check before the run
  // already lies behind it.
  Gate started;
  // Opened by the test; until then the worker stays inside the function, which keeps the operation
  // running.
  Gate release;
  // Stays false when the operation is cancelled before its function starts.
  std::atomic<bool> ran{false};
  GThread *thread = nullptr;
  GCancellable *current = nullptr;
};

void probe_thread_func(GSimpleAsyncResult *simple, GObject *, GCancellable *cancellable) {
  // The probe travels as the operation value. It is stored without a destroy function because it
  // lives on the stack of run_with_cancel.
  auto *probe = static_cast<ThreadProbe *>(g_simple_async_result_get_op_res_gpointer(simple));
  probe->thread = g_thread_self();
  // The scheduler pushes the job's cancellable as the current one around the job function, so it
  // should be visible here.
  probe->current = g_cancellable_get_current();
  probe->ran = true;
  probe->started.open();
  probe->release.wait();
  (void)cancellable;
}

// Runs probe_thread_func; when is_cancelled is given, cancel is called at the given moment.
enum class CancelAt { Never, BeforeRun, DuringRun, AfterRun };

struct RunOutcome {
  bool ran;
  bool cancelled_error;
  bool delivered_elsewhere;
  // Meant only for a comparison with null, since the cancellable may be gone when the outcome is
  // returned.
  GCancellable *current;
};

// Runs one operation and cancels it at the chosen moment. The gates fix the order for a cancel
// before or during the run; the one after it relies on a pause.
RunOutcome run_with_cancel(CancelAt when, bool handle_cancellation) {
  Ref<GCancellable> cancellable(g_cancellable_new());
  ThreadProbe probe;
  AsyncCapture capture;
  Ref<GSimpleAsyncResult> simple(g_simple_async_result_new(nullptr, AsyncCapture::callback, &capture, TAG));
  g_simple_async_result_set_op_res_gpointer(simple, &probe, nullptr);
  g_simple_async_result_set_handle_cancellation(simple, handle_cancellation);
  if (when == CancelAt::BeforeRun) {
    g_cancellable_cancel(cancellable);
    // Opened in advance: when cancellation is not handled the function runs even so, and would
    // otherwise wait for ever.
    probe.release.open();
  }
  g_simple_async_result_run_in_thread(simple, probe_thread_func, G_PRIORITY_DEFAULT, cancellable);
  if (when == CancelAt::DuringRun) {
    // Without this wait the cancel could land before the function starts, and the case would turn
    // into BeforeRun.
    probe.started.wait();
    // The join makes sure the cancel is complete before the worker may leave its function.
    std::thread([&] { g_cancellable_cancel(cancellable); }).join();
    probe.release.open();
  } else if (when == CancelAt::AfterRun) {
    probe.release.open();
    // The job is done once the result's delivery is queued; the cancel lands before it runs.
    probe.started.wait();
    // Gives the worker 50 ms to return and queue the delivery. This thread does not iterate its
    // context meanwhile, so the delivery stays pending until the wait below.
    g_usleep(50000);
    g_cancellable_cancel(cancellable);
  } else if (when == CancelAt::Never) {
    probe.release.open();
  }
  capture.wait();
  Error error;
  RunOutcome outcome;
  outcome.ran = probe.ran;
  // True only when the result failed and the error is the cancellation; another error gives false.
  outcome.cancelled_error = g_simple_async_result_propagate_error(simple, error.out()) &&
                            error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED);
  outcome.delivered_elsewhere = capture.thread != g_thread_self();
  outcome.current = probe.current;
  // The thread is recorded inside the function, so there is nothing to compare when it was
  // skipped.
  if (probe.ran) {
    EXPECT_NE(probe.thread, g_thread_self()) << "the function runs in a scheduler thread";
  }
  return outcome;
}

TEST(RunInThread, CancellationBeforeDuringAndAfterTheWorker) {
  // The columns are the moment of the cancel, whether the result handles cancellation, whether the
  // function should run, and whether a cancellation error is expected. For BeforeRun with handling
  // the function is skipped and the error set; without handling the function runs and no error
  // appears, although the cancellable is cancelled.
  const struct {
    CancelAt when;
    bool handle;
    bool ran;
    bool cancelled;
  } cases[] = {
      {CancelAt::Never, true, true, false},      {CancelAt::BeforeRun, true, false, true},
      {CancelAt::DuringRun, true, true, true},   {CancelAt::AfterRun, true, true, true},
      {CancelAt::BeforeRun, false, true, false}, {CancelAt::DuringRun, false, true, false},
      {CancelAt::AfterRun, false, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(c.when) << " handle " << c.handle);
    RunOutcome outcome = run_with_cancel(c.when, c.handle);
    EXPECT_EQ(outcome.ran, c.ran);
    EXPECT_EQ(outcome.cancelled_error, c.cancelled);
    // Delivery must return to the thread that started the operation, whichever way it ended.
    EXPECT_FALSE(outcome.delivered_elsewhere);
    if (outcome.ran) {
      EXPECT_NE(outcome.current, nullptr) << "the job's cancellable is the thread's current one";
    }
  }
}

// ---- The scheduler ----

struct JobLog {
  // Up to ten pool threads add entries at the same time while the test thread reads.
  std::mutex mutex;
  std::vector<int> started;
  void add(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    started.push_back(id);
  }
  // Returns a copy, so the caller can examine it without holding the lock.
  std::vector<int> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  }
};

// Allocated with new for each push and deleted by job_done; the log, gate and counter it points to
// belong to the test and must outlive it.
struct Job {
  int id;
  JobLog *log;
  Gate *hold;  // null: finish at once
  std::atomic<int> *done;
};

gboolean logged_job(GIOSchedulerJob *, GCancellable *, gpointer data) {
  auto *job = static_cast<Job *>(data);
  // Logged on entry, before any waiting, so the log shows the order in which jobs start and not
  // the order in which they finish.
  job->log->add(job->id);
  if (job->hold != nullptr) job->hold->wait();
  return FALSE;
}

// The scheduler calls this as the destroy notify after the job function has returned, but before
// it looks for cancelled jobs and re-sorts the queue.
void job_done(gpointer data) {
  auto *job = static_cast<Job *>(data);
  job->done->fetch_add(1);
  delete job;
}

// Polls every millisecond for at most 10 seconds, so a scheduler that hangs fails the test instead
// of blocking it.
void wait_for(const std::function<bool()> &condition) {
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!condition() && g_get_monotonic_time() < deadline) g_usleep(1000);
  // The condition is evaluated once more, so one that came true just at the deadline still passes.
  ASSERT_TRUE(condition());
}

// All 10 pool threads busy; then queued jobs start in priority order, and a queued job whose cancellable is
// cancelled moves ahead once another job finishes.
TEST(Scheduler, PriorityOrderAndCancelledJobsMoveAhead) {
  JobLog log;
  std::atomic<int> done{0};
  Gate holds[10];
  // Ids 100 to 109 fill the pool, one job per thread. Each has its own gate, so the test can free
  // a single thread at a time.
  for (int i = 0; i < 10; i++)
    g_io_scheduler_push_job(logged_job, new Job{100 + i, &log, &holds[i], &done}, job_done, 0, nullptr);
  // Wait until all ten have started; otherwise the next jobs could find a free thread and skip the
  // queue.
  wait_for([&] { return log.get().size() == 10; });

  // Pushed in the reverse of the expected order, so plain first-in, first-out running would fail
  // the checks.
  g_io_scheduler_push_job(logged_job, new Job{10, &log, nullptr, &done}, job_done, 10, nullptr);
  g_io_scheduler_push_job(logged_job, new Job{0, &log, nullptr, &done}, job_done, 0, nullptr);
  g_usleep(20000);
  EXPECT_EQ(log.get().size(), 10u) << "no thread is free";
  // Frees exactly one thread, which then runs the two queued jobs one after the other; that makes
  // their order definite.
  holds[0].open();
  // Three jobs are done: 100, 0 and 10. The log holds the ten first starts and these two, 12 in
  // all.
  wait_for([&] { return done == 3; });
  std::vector<int> order = log.get();
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(order[10], 0);
  EXPECT_EQ(order[11], 10);

  Ref<GCancellable> late(g_cancellable_new());
  // Job 5 takes the only free thread and keeps it until this gate opens, so the jobs pushed after
  // it have to queue.
  Gate hold_first;
  g_io_scheduler_push_job(logged_job, new Job{5, &log, &hold_first, &done}, job_done, 5, nullptr);
  wait_for([&] { return log.get().size() == 13; });
  g_io_scheduler_push_job(logged_job, new Job{50, &log, nullptr, &done}, job_done, 50, nullptr);
  g_io_scheduler_push_job(logged_job, new Job{60, &log, nullptr, &done}, job_done, 60, nullptr);
  // Priority 99 puts this job last, behind 50 and 60, as long as its cancellable is not cancelled.
  g_io_scheduler_push_job(logged_job, new Job{99, &log, nullptr, &done}, job_done, 99, late);
  // Cancelling does not itself move the queued job. The scheduler notices when job 5 is destroyed,
  // gives this one priority -1 and sorts the queue again.
  g_cancellable_cancel(late);
  g_usleep(20000);
  hold_first.open();  // its end re-sorts the queue
  // Seven is the three from before plus 5, 99, 50 and 60. The log grows from 13 entries to 16, the
  // last three being the queued jobs.
  wait_for([&] { return done == 7; });
  order = log.get();
  ASSERT_EQ(order.size(), 16u);
  EXPECT_EQ(order[13], 99);
  EXPECT_EQ(order[14], 50);
  EXPECT_EQ(order[15], 60);

  for (int i = 1; i < 10; i++) holds[i].open();
  // All 16 jobs, 10 and 2 and 4, must be done before the test returns, because they use the log,
  // the gates and the counter on its stack.
  wait_for([&] { return done == 16; });
}

struct CancelAllProbe {
  Gate started;
  std::atomic<bool> saw_cancel{false};
};

gboolean wait_for_cancel_job(GIOSchedulerJob *, GCancellable *cancellable, gpointer data) {
  auto *probe = static_cast<CancelAllProbe *>(data);
  probe->started.open();
  // The limit lets the pool thread go even if the cancel never comes; saw_cancel then stays false
  // and the test fails.
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!g_cancellable_is_cancelled(cancellable) && g_get_monotonic_time() < deadline) g_usleep(1000);
  probe->saw_cancel = g_cancellable_is_cancelled(cancellable);
  return FALSE;
}

TEST(Scheduler, CancelAllJobsCancelsTheirCancellables) {
  Ref<GCancellable> cancellable(g_cancellable_new());
  CancelAllProbe probe;
  g_io_scheduler_push_job(wait_for_cancel_job, &probe, nullptr, G_PRIORITY_DEFAULT, cancellable);
  // Makes sure the job is already running, so that the cancel has to reach a job in progress and
  // not one still in the queue.
  probe.started.wait();
  g_io_scheduler_cancel_all_jobs();
  // Also keeps probe alive until the job has made its last use of it.
  wait_for([&] { return probe.saw_cancel.load(); });
  EXPECT_TRUE(g_cancellable_is_cancelled(cancellable));
}

struct MainLoopCall {
  std::atomic<int> func_calls{0};
  std::atomic<int> notified{0};
  GThread *func_thread = nullptr;
  // Tells whether the blocking call had already run the notify when it returned to the job.
  std::atomic<bool> notified_before_return{false};
  std::atomic<bool> finished{false};
  // Not atomic: the job writes it before it sets finished, and the test reads it only after it has
  // seen finished.
  gboolean returned = FALSE;
};

gboolean mainloop_func(gpointer data) {
  auto *call = static_cast<MainLoopCall *>(data);
  call->func_thread = g_thread_self();
  call->func_calls++;
  // TRUE is the value the blocking call should return to the job. It does not keep the source
  // alive, since the proxy functions remove theirs whatever this returns.
  return TRUE;
}

void mainloop_notify(gpointer data) { static_cast<MainLoopCall *>(data)->notified++; }

gboolean send_job(GIOSchedulerJob *job, GCancellable *, gpointer data) {
  auto *call = static_cast<MainLoopCall *>(data);
  // Blocks the pool thread until the main loop has run both the function and the notify, so the
  // test thread has to iterate its context meanwhile.
  call->returned = g_io_scheduler_job_send_to_mainloop(job, mainloop_func, call, mainloop_notify);
  call->notified_before_return = call->notified == 1;
  // Only queues the call; the job may well have ended when the main loop gets to it.
  g_io_scheduler_job_send_to_mainloop_async(job, mainloop_func, call, mainloop_notify);
  call->finished = true;
  return FALSE;
}

TEST(Scheduler, SendToMainLoop) {
  MainLoopCall call;
  g_io_scheduler_push_job(send_job, &call, nullptr, G_PRIORITY_DEFAULT, nullptr);
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  // The job was pushed without a thread-default context, so its calls arrive in the default one,
  // iterated here. Waiting for finished alone would not do, because the asynchronous call may
  // still be queued then.
  while ((!call.finished || call.notified < 2) && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(call.returned);
  EXPECT_TRUE(call.notified_before_return);
  EXPECT_EQ(call.func_calls, 2);
  // One notify for the blocking call and one for the asynchronous one.
  EXPECT_EQ(call.notified, 2);
  EXPECT_EQ(call.func_thread, g_thread_self());

  LogCapture log;
  // A null job is refused with a logged message and FALSE, before anything is sent to the main
  // loop.
  EXPECT_FALSE(g_io_scheduler_job_send_to_mainloop(nullptr, mainloop_func, &call, nullptr));
  EXPECT_TRUE(log.contains("job != NULL"));
  g_io_scheduler_push_job(nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(log.contains("job_func != NULL"));
}

// ---- Stream operations delivered in a second thread's private context ----

TEST(AsyncDelivery, StreamCallbacksComeBackToTheCallersContext) {
  GMainContext *private_context = g_main_context_new();
  std::thread worker([&] {
    g_main_context_push_thread_default(private_context);
    // No destroy function is given, since the ten bytes are a string literal.
    Ref<GInputStream> base(g_memory_input_stream_new_from_data("0123456789", 10, nullptr));
    Ref<GInputStream> filter(
        G_INPUT_STREAM(g_object_new(G_TYPE_FILTER_INPUT_STREAM, "base-stream", base.get(), nullptr)));
    char buffer[4];
    AsyncCapture capture;
    g_input_stream_read_async(filter, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback,
                              &capture);
    capture.wait(private_context);
    EXPECT_EQ(capture.context, private_context);
    EXPECT_EQ(capture.thread, g_thread_self());
    // The stream has 10 bytes, but the request is limited by the 4-byte buffer.
    EXPECT_EQ(g_input_stream_read_finish(filter, capture.result, nullptr), 4);
    // The buffer has no terminating zero, hence the explicit length.
    EXPECT_EQ(std::string(buffer, 4), "0123");
    g_main_context_pop_thread_default(private_context);
  });
  worker.join();
  g_main_context_unref(private_context);
}

// ---- Initable objects ----

struct TestInitable {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  GObject parent_instance;
  gboolean fail;
  // Shows whether the initialisation ran on the caller's thread or in a scheduler thread.
  GThread *init_thread;
};
struct TestInitableClass {
  GObjectClass parent_class;
};

std::atomic<int> initables_finalized{0};

gboolean test_initable_do_init(GInitable *initable, GCancellable *, GError **error) {
  auto *self = reinterpret_cast<TestInitable *>(initable);
  // Recorded before the failure test, so it is set whichever way the initialisation ends.
  self->init_thread = g_thread_self();
  if (self->fail) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "init failed");
    return FALSE;
  }
  return TRUE;
}

void test_initable_iface_init(GInitableIface *iface) { iface->init = test_initable_do_init; }

// The asynchronous interface with its defaults only.
void test_async_initable_iface_init(GAsyncInitableIface *) {}

// Property ids start at 1 because GObject reserves 0.
enum { PROP_FAIL = 1 };

void test_initable_set_property(GObject *object, guint, const GValue *value, GParamSpec *) {
  reinterpret_cast<TestInitable *>(object)->fail = g_value_get_boolean(value);
}

void test_initable_get_property(GObject *object, guint, GValue *value, GParamSpec *) {
  g_value_set_boolean(value, reinterpret_cast<TestInitable *>(object)->fail);
}

void test_initable_finalize(GObject *object);

G_DEFINE_TYPE_WITH_CODE(TestInitable, test_initable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, test_initable_iface_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_ASYNC_INITABLE, test_async_initable_iface_init))

void test_initable_finalize(GObject *object) {
  // Counting here lets the tests show that a failed or cancelled construction does not leak the
  // object.
  initables_finalized++;
  G_OBJECT_CLASS(test_initable_parent_class)->finalize(object);
}

void test_initable_class_init(TestInitableClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = test_initable_set_property;
  gobject_class->get_property = test_initable_get_property;
  gobject_class->finalize = test_initable_finalize;
  // Comes after the accessors are set, because GObject checks for them when a readable and
  // writable property is installed.
  g_object_class_install_property(gobject_class, PROP_FAIL,
                                  g_param_spec_boolean("fail", "", "", FALSE, G_PARAM_READWRITE));
}

void test_initable_init(TestInitable *) {}

TEST(Initable, SynchronousConstruction) {
  initables_finalized = 0;
  Error error;
  // The last null ends the list of property names and values.
  gpointer ok = g_initable_new(test_initable_get_type(), nullptr, error.out(), "fail", FALSE, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(G_OBJECT(ok)->ref_count, 1u);
  g_object_unref(ok);
  // The object exists before its initialisation fails, so the constructor has to release it and
  // return null.
  EXPECT_EQ(g_initable_new(test_initable_get_type(), nullptr, error.out(), "fail", TRUE, nullptr), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_FOUND, "init failed");
  // One is the object released above, the other the one whose initialisation failed.
  EXPECT_EQ(initables_finalized, 2);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GParameter parameter = {"fail", G_VALUE_INIT};
  // Initialising the value to a boolean also sets it to FALSE, so this construction succeeds.
  g_value_init(&parameter.value, G_TYPE_BOOLEAN);
  gpointer from_array = g_initable_newv(test_initable_get_type(), 1, &parameter, nullptr, error.out());
  G_GNUC_END_IGNORE_DEPRECATIONS
  ASSERT_NE(from_array, nullptr);
  EXPECT_EQ(G_OBJECT(from_array)->ref_count, 1u);
  g_object_unref(from_array);
  g_value_unset(&parameter.value);

  LogCapture log;
  // A plain GObject does not implement the initable interface; the call is refused with a logged
  // message.
  EXPECT_EQ(g_initable_new(G_TYPE_OBJECT, nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.contains("G_TYPE_IS_INITABLE"));
}

TEST(Initable, AsynchronousConstructionThroughTheDefaults) {
  initables_finalized = 0;
  for (bool cancel_first : {false, true}) {
    Ref<GCancellable> cancellable(g_cancellable_new());
    // Cancelled before the start, so the initialisation should be skipped and the cancellation
    // reported, although the object itself has already been created.
    if (cancel_first) g_cancellable_cancel(cancellable);
    AsyncCapture capture;
    g_async_initable_new_async(test_initable_get_type(), G_PRIORITY_DEFAULT, cancellable, AsyncCapture::callback,
                               &capture, "fail", FALSE, nullptr);
    capture.wait();
    ASSERT_NE(capture.source, nullptr);
    Error error;
    // The source of the result is the object under construction, which is why finishing needs no
    // other handle to it.
    GObject *object = g_async_initable_new_finish(G_ASYNC_INITABLE(capture.source), capture.result, error.out());
    if (cancel_first) {
      EXPECT_EQ(object, nullptr);
      expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
    } else {
      ASSERT_NE(object, nullptr);
      // The default asynchronous form runs the synchronous initialisation in a scheduler thread.
      EXPECT_NE(reinterpret_cast<TestInitable *>(object)->init_thread, g_thread_self());
      g_object_unref(object);
    }
    capture.reset();
    drain();
  }
  // Each of the two passes creates one object, and the cancelled one has to be finalised as well.
  EXPECT_EQ(initables_finalized, 2) << "nothing stays alive once the caller and the result let go";
}

}  // namespace
