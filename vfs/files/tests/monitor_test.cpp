// File monitors: the rate limiter driven by a monitor of our own, then the inotify directory and file monitors
// and the polling monitor on temporary directories.
#include "support/streamio_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>

using namespace streamio_test;

// Checks which events a file monitor delivers, in what order and how often, first with events
// emitted by hand and then with real changes in a temporary directory. A signal handler notes what
// arrives, and the tests compare that record with the expected events. Delivery happens only while
// the default main context is iterated, so each test acts first, then runs the context for a fixed
// time or until a condition holds, and only then checks. Waits that run out do not fail by
// themselves; the checks after them do.
GFileMonitor *_g_poll_file_monitor_new(GFile *file);

namespace {

// A monitor whose events the test emits itself.
struct TestMonitor {
  // GObject needs the parent instance as the first member, so that a pointer to this struct is
  // also a valid GFileMonitor pointer. The class struct below follows the same rule.
  GFileMonitor parent_instance;
};
struct TestMonitorClass {
  GFileMonitorClass parent_class;
};
// Generates test_monitor_get_type() and refers to test_monitor_init and test_monitor_class_init by
// name, so both must exist even though they have nothing to do.
G_DEFINE_TYPE(TestMonitor, test_monitor, G_TYPE_FILE_MONITOR)
void test_monitor_class_init(TestMonitorClass *) {}
void test_monitor_init(TestMonitor *) {}

struct Event {
  std::string path;
  GFileMonitorEvent kind;
  gint64 at_ms;  // since the recorder started
};

// Collects the events of a monitor in order of arrival. The signal handler holds the plain address
// of this object, so it must not move or go away while the main context can still deliver events
// to it.
struct Recorder {
  std::vector<Event> events;
  gint64 start = g_get_monotonic_time();
  // Static because a GObject signal handler is a plain C function; the recorder comes back through
  // the user data. A file without a local path is stored as an empty string, and the microsecond
  // clock is divided down to whole milliseconds.
  static void changed(GFileMonitor *, GFile *file, GFile *, GFileMonitorEvent kind, gpointer data) {
    auto *self = static_cast<Recorder *>(data);
    char *path = g_file_get_path(file);
    self->events.push_back({path != nullptr ? path : "", kind, (g_get_monotonic_time() - self->start) / 1000});
    g_free(path);
  }
  void attach(GFileMonitor *monitor) { g_signal_connect(monitor, "changed", G_CALLBACK(changed), this); }
  // An empty path matches events for any file. The comparison yields 0 or 1, which is added to the
  // sum.
  size_t count(GFileMonitorEvent kind, const std::string &path = "") const {
    size_t n = 0;
    for (const Event &e : events) n += e.kind == kind && (path.empty() || e.path == path);
    return n;
  }
};

// Runs the default main context for ms milliseconds.
void run_for(int ms) {
  // The clock counts microseconds, hence the factor of 1000; LL keeps the product in 64 bits.
  gint64 end = g_get_monotonic_time() + ms * 1000LL;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// Runs the default main context until done() or the time runs out.
template <class F> void run_until(F done, int ms = 10000) {
  // Returns silently on a timeout, so the caller has to check the result itself. The condition is
  // tested only between drains: everything already pending is delivered first, and more events
  // than the awaited one may have arrived on return.
  gint64 end = g_get_monotonic_time() + ms * 1000LL;
  while (!done() && g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
}

// Makes a monitor that watches nothing and reports only what a test emits on it. The limit is in
// milliseconds.
Ref<GFileMonitor> test_monitor(int rate_limit) {
  Ref<GFileMonitor> monitor(G_FILE_MONITOR(g_object_new(test_monitor_get_type(), nullptr)));
  g_file_monitor_set_rate_limit(monitor, rate_limit);
  return monitor;
}

TEST(RateLimiter, MergesBurstsAndAddsAVirtualHint) {
  Ref<GFileMonitor> monitor = test_monitor(300);
  Recorder recorder;
  recorder.attach(monitor);
  Ref<GFile> file(g_file_new_for_path("/nonexistent/a"));
  // Restarts the clock right before the first emission, so that the bounds below measure from that
  // event and not from the construction of the recorder.
  recorder.start = g_get_monotonic_time();
  for (int i = 0; i < 3; i++) {
    g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
    run_for(50);
  }
  // Changes go in at about 0, 50 and 100 ms. The first passes at once, the second is held until 50
  // + 300 = 350 ms and absorbs the third, and the hint is due at 100 + 2000 = 2100 ms. This wait
  // ends at about 2550 ms, after all of them.
  run_for(2400);
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[0].kind, G_FILE_MONITOR_EVENT_CHANGED);
  EXPECT_LT(recorder.events[0].at_ms, 40);
  // The two held back are one change, a rate limit after the first of them.
  EXPECT_EQ(recorder.events[1].kind, G_FILE_MONITOR_EVENT_CHANGED);
  // The lower bound leaves 10 ms of slack below the computed 350 ms; the upper one is generous for
  // a busy machine.
  EXPECT_GE(recorder.events[1].at_ms, 340);
  EXPECT_LT(recorder.events[1].at_ms, 600);
  // The hint two seconds after the last change.
  EXPECT_EQ(recorder.events[2].kind, G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT);
  EXPECT_GE(recorder.events[2].at_ms, 2090);
}

TEST(RateLimiter, OtherEventsFlushWhatIsHeldBack) {
  Ref<GFileMonitor> monitor = test_monitor(500);
  Recorder recorder;
  recorder.attach(monitor);
  Ref<GFile> file(g_file_new_for_path("/nonexistent/a"));
  g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
  g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
  // The deletion cannot overtake the held second change. That change and its hint come out first,
  // which makes four events from three emissions, well before the 500 ms limit has passed.
  g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_DELETED);
  run_for(100);
  ASSERT_EQ(recorder.events.size(), 4u);
  const GFileMonitorEvent expected[] = {G_FILE_MONITOR_EVENT_CHANGED, G_FILE_MONITOR_EVENT_CHANGED,
                                        G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT, G_FILE_MONITOR_EVENT_DELETED};
  for (int i = 0; i < 4; i++) EXPECT_EQ(recorder.events[i].kind, expected[i]) << i;
  // Nothing is left over.
  run_for(2200);
  EXPECT_EQ(recorder.events.size(), 4u);
}

TEST(RateLimiter, ARealHintReplacesTheVirtualOne) {
  Ref<GFileMonitor> monitor = test_monitor(100);
  Recorder recorder;
  recorder.attach(monitor);
  Ref<GFile> file(g_file_new_for_path("/nonexistent/a"));
  g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CHANGED);
  g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT);
  // Runs past the two seconds after which a virtual hint would come, so a second hint would be
  // counted.
  run_for(2300);
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT), 1u);
  EXPECT_EQ(recorder.events.size(), 2u);
}

TEST(RateLimiter, QueuedEventsKeepTheirOrderAndDieWithTheMonitor) {
  // Declared outside the block so that it outlives the monitor and can still be checked after the
  // monitor is gone.
  Recorder recorder;
  {
    Ref<GFileMonitor> monitor = test_monitor(0);
    recorder.attach(monitor);
    for (int i = 0; i < 5; i++) {
      // This reference goes out of scope before the context runs, so the queued event has to keep
      // the file alive until delivery.
      Ref<GFile> file(g_file_new_for_path(("/nonexistent/" + std::to_string(i)).c_str()));
      g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CREATED);
    }
    run_for(20);
    ASSERT_EQ(recorder.events.size(), 5u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(recorder.events[i].path, "/nonexistent/" + std::to_string(i));
    Ref<GFile> file(g_file_new_for_path("/nonexistent/late"));
    // Queued but not yet delivered when the block ends and the monitor is released; the count must
    // therefore stay at five.
    g_file_monitor_emit_event(monitor, file, nullptr, G_FILE_MONITOR_EVENT_CREATED);
  }
  run_for(20);
  EXPECT_EQ(recorder.events.size(), 5u);
}

TEST(RateLimiter, CancellingTwiceNotifiesOnce) {
  Ref<GFileMonitor> monitor = test_monitor(800);
  int notified = 0;
  g_signal_connect(monitor.get(), "notify::cancelled",
                   G_CALLBACK(+[](GObject *, GParamSpec *, gpointer data) { ++*static_cast<int *>(data); }), &notified);
  EXPECT_FALSE(g_file_monitor_is_cancelled(monitor));
  EXPECT_TRUE(g_file_monitor_cancel(monitor));
  EXPECT_TRUE(g_file_monitor_cancel(monitor));
  EXPECT_TRUE(g_file_monitor_is_cancelled(monitor));
  EXPECT_EQ(notified, 1);
  int limit = 0;
  g_object_get(monitor.get(), "rate-limit", &limit, nullptr);
  EXPECT_EQ(limit, 800);
}

// ---- Real monitors ----

class Watched : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/streamio-monitor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string at(const std::string &name) const { return dir + "/" + name; }
  std::string dir;
};

// Creates the file or empties an existing one, then writes the content. A failed ASSERT here
// leaves only this function, and the calling test goes on.
void touch(const std::string &path, const char *content = "") {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content, strlen(content)), static_cast<ssize_t>(strlen(content)));
  close(fd);
}

TEST_F(Watched, DirectoryMonitorReportsEntries) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Error error;
  Ref<GFileMonitor> monitor(g_file_monitor_directory(d, G_FILE_MONITOR_NONE, nullptr, error.out()));
  ASSERT_NE(monitor.get(), nullptr) << error.message();
  g_file_monitor_set_rate_limit(monitor, 50);
  Recorder recorder;
  recorder.attach(monitor);
  touch(at("a"), "data");
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT, at("a")) > 0; });
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_CREATED, at("a")), 1u);
  EXPECT_GE(recorder.count(G_FILE_MONITOR_EVENT_CHANGED, at("a")), 1u);
  ASSERT_EQ(chmod(at("a").c_str(), 0600), 0);
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED, at("a")) > 0; });
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED, at("a")), 1u);
  // Without the flag for watching moves, a rename is reported as a deletion of the old name and a
  // creation of the new one. The wait is for the creation, and the deletion must have arrived by
  // then.
  ASSERT_EQ(rename(at("a").c_str(), at("b").c_str()), 0);
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_CREATED, at("b")) > 0; });
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_DELETED, at("a")), 1u);
  ASSERT_EQ(unlink(at("b").c_str()), 0);
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_DELETED, at("b")) > 0; });
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_DELETED, at("b")), 1u);
  // The watched directory itself is now empty and can be removed; its deletion is reported under
  // its own path.
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_DELETED, dir) > 0; });
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_DELETED, dir), 1u);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
}

TEST_F(Watched, FileMonitorReportsOnlyItsFile) {
  touch(at("watched"));
  Ref<GFile> f(g_file_new_for_path(at("watched").c_str()));
  Error error;
  Ref<GFileMonitor> monitor(g_file_monitor(f, G_FILE_MONITOR_NONE, nullptr, error.out()));
  ASSERT_NE(monitor.get(), nullptr);
  Recorder recorder;
  recorder.attach(monitor);
  // The neighbour is written first, so a stray event for it would be recorded before the awaited
  // hint of the watched file.
  touch(at("neighbour"), "x");
  touch(at("watched"), "y");
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT) > 0; }, 3000);
  // Without this, the loop below would pass on an empty record.
  ASSERT_FALSE(recorder.events.empty());
  for (const Event &e : recorder.events) EXPECT_EQ(e.path, at("watched"));
  ASSERT_EQ(unlink(at("watched").c_str()), 0);
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_DELETED) > 0; }, 3000);
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_DELETED), 1u);
}

TEST_F(Watched, ManyMonitorsShareOneInotifyInstance) {
  // More monitors than the kernel gives a user inotify instances (128 by default, 1024 on some systems),
  // two of them on one directory: all report, and dropping one of the pair leaves the other working.
  std::vector<Ref<GFileMonitor>> monitors;
  // Sized up front, since growing the vector would move the recorders whose addresses the signal
  // handlers hold.
  std::vector<Recorder> recorders(1100);
  for (int i = 0; i < 1100; i++) {
    // The modulo makes index 1099 wrap to 0, so monitors 0 and 1099 share d0 and the others have a
    // directory each. The second mkdir of d0 fails because it exists, which is why the result is
    // not checked.
    std::string sub = at("d" + std::to_string(i % 1099));
    mkdir(sub.c_str(), 0755);
    Ref<GFile> d(g_file_new_for_path(sub.c_str()));
    Error error;
    monitors.emplace_back(g_file_monitor_directory(d, G_FILE_MONITOR_NONE, nullptr, error.out()));
    ASSERT_NE(monitors.back().get(), nullptr);
    recorders[i].attach(monitors.back());
  }
  touch(at("d150/x"));
  touch(at("d0/y"));
  run_until([&] {
    return recorders[150].count(G_FILE_MONITOR_EVENT_CREATED) > 0 &&
           recorders[0].count(G_FILE_MONITOR_EVENT_CREATED) > 0 &&
           recorders[1099].count(G_FILE_MONITOR_EVENT_CREATED) > 0;
  });
  EXPECT_EQ(recorders[150].count(G_FILE_MONITOR_EVENT_CREATED, at("d150/x")), 1u);
  EXPECT_EQ(recorders[0].count(G_FILE_MONITOR_EVENT_CREATED, at("d0/y")), 1u);
  EXPECT_EQ(recorders[1099].count(G_FILE_MONITOR_EVENT_CREATED, at("d0/y")), 1u);
  EXPECT_EQ(recorders[1].count(G_FILE_MONITOR_EVENT_CREATED), 0u);
  monitors[1099].reset();
  touch(at("d0/z"));
  run_until([&] { return recorders[0].count(G_FILE_MONITOR_EVENT_CREATED, at("d0/z")) > 0; });
  EXPECT_EQ(recorders[0].count(G_FILE_MONITOR_EVENT_CREATED, at("d0/z")), 1u);
  EXPECT_EQ(recorders[1099].count(G_FILE_MONITOR_EVENT_CREATED, at("d0/z")), 0u);
}

TEST_F(Watched, EveryOneOfManyNewFilesIsReportedOnce) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Error error;
  Ref<GFileMonitor> monitor(g_file_monitor_directory(d, G_FILE_MONITOR_NONE, nullptr, error.out()));
  ASSERT_NE(monitor.get(), nullptr);
  std::map<std::string, int> created;
  g_signal_connect(monitor.get(), "changed",
                   G_CALLBACK(+[](GFileMonitor *, GFile *file, GFile *, GFileMonitorEvent kind, gpointer data) {
                     if (kind == G_FILE_MONITOR_EVENT_CREATED) {
                       char *path = g_file_get_path(file);
                       (*static_cast<std::map<std::string, int> *>(data))[path]++;
                       g_free(path);
                     }
                   }),
                   &created);
  const int files = 5000;
  for (int i = 0; i < files; i++) {
    touch(at("n" + std::to_string(i)));
    // Delivers what is ready after files 0, 500, 1000 and so on, so that events are taken in while
    // files are still being made.
    if (i % 500 == 0)
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
  }
  run_until([&] { return created.size() == static_cast<size_t>(files); }, 30000);
  EXPECT_EQ(created.size(), static_cast<size_t>(files));
  // The map size shows that no file was missed; the counters show that none was reported twice.
  for (const auto &entry : created) EXPECT_EQ(entry.second, 1) << entry.first;
}

TEST_F(Watched, CreationsBeyondTheKernelQueueAreFoundByARescan) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Error error;
  Ref<GFileMonitor> monitor(g_file_monitor_directory(d, G_FILE_MONITOR_NONE, nullptr, error.out()));
  ASSERT_NE(monitor.get(), nullptr);
  std::map<std::string, int> created;
  g_signal_connect(monitor.get(), "changed",
                   G_CALLBACK(+[](GFileMonitor *, GFile *file, GFile *, GFileMonitorEvent kind, gpointer data) {
                     if (kind == G_FILE_MONITOR_EVENT_CREATED) {
                       char *path = g_file_get_path(file);
                       (*static_cast<std::map<std::string, int> *>(data))[path]++;
                       g_free(path);
                     }
                   }),
                   &created);
  // Each file gives four events (created, written, closed, attributes), so without reading in between
  // the kernel's queue overflows whatever its size here.
  int queue = 16384;
  // If the setting cannot be opened, the value above stays in place.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
  // With a queue of 16384 this gives 4096 + 1000 = 5096 files and about 20384 events, some 4000
  // too many. For small queues the minimum of 5000 files applies.
  const int files = std::max(5000, queue / 4 + 1000);
  for (int i = 0; i < files; i++) {
    std::string path = at("q" + std::to_string(i));
    touch(path, "x");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  }
  run_until([&] { return created.size() == static_cast<size_t>(files); }, 30000);
  EXPECT_EQ(created.size(), static_cast<size_t>(files));
  // A file may be both in the part of the queue that survived and in the rescan, yet it must be
  // reported once.
  for (const auto &entry : created) EXPECT_EQ(entry.second, 1) << entry.first;
  // After the rescan, events flow as before.
  touch(at("after"));
  run_until([&] { return created.count(at("after")) > 0; });
  // Indexing inserts a zero for a missing path, so a lost event fails the comparison.
  EXPECT_EQ(created[at("after")], 1);
}

TEST_F(Watched, PollingSeesAChangeOfSameSize) {
  touch(at("polled"), "aaaa");
  Ref<GFile> f(g_file_new_for_uri(("file://" + at("polled")).c_str()));
  // A file system without a monitor of its own is polled; ask for the poller directly.
  Ref<GFileMonitor> monitor(_g_poll_file_monitor_new(f));
  Recorder recorder;
  recorder.attach(monitor);
  // The poller needs a first state to compare with; a rewrite before that would become the
  // starting point and go unnoticed.
  run_for(300);  // the first answer
  // Leaves the access time alone and sets the modification time to now. Both contents are four
  // bytes long, so the size cannot reveal the change.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  touch(at("polled"), "bbbb");
  ASSERT_EQ(utimensat(AT_FDCWD, at("polled").c_str(), times, 0), 0);
  // A poller notices a change only at its next look, so the wait is longer than the default ten
  // seconds.
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT) > 0; }, 12000);
  // The rewrite and the new timestamp happen without the context running in between, so they count
  // as one change followed by its hint.
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0].kind, G_FILE_MONITOR_EVENT_CHANGED);
  EXPECT_EQ(recorder.events[1].kind, G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT);
  ASSERT_EQ(unlink(at("polled").c_str()), 0);
  run_until([&] { return recorder.count(G_FILE_MONITOR_EVENT_DELETED) > 0; }, 12000);
  EXPECT_EQ(recorder.count(G_FILE_MONITOR_EVENT_DELETED), 1u);
  g_file_monitor_cancel(monitor);
}

}  // namespace
