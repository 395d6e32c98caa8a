// The locks, lookups from many threads while another rebinds, switches the default domain and the output
// character set, and the locale's character set asked from threads under locales of their own.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "made_locales.h"
#include "support/mo_file.h"
#include "support/test_env.h"
#include "vernac_internal.h"

using namespace motest;

namespace {

vernac_lock static_lock = VERNAC_LOCK_INITIALIZER;
vernac_rwlock static_rwlock = VERNAC_RWLOCK_INITIALIZER;
vernac_recursive_lock static_recursive = VERNAC_RECURSIVE_LOCK_INITIALIZER;
vernac_once_control once = VERNAC_ONCE_INITIALIZER;
std::atomic<int> once_runs{0};
std::atomic<bool> once_done{false};

void slow_init() {
  once_runs++;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  once_done = true;
}

}  // namespace

TEST(Locks, StaticLocksFromManyThreadsAtOnce) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; i++) {
        vernac_lock_lock(&static_lock);
        counter++;
        vernac_lock_unlock(&static_lock);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(Locks, RecursiveLockIsReleasedByTheLastUnlock) {
  vernac_recursive_lock_lock(&static_recursive);
  vernac_recursive_lock_lock(&static_recursive);
  vernac_recursive_lock_lock(&static_recursive);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    vernac_recursive_lock_lock(&static_recursive);
    taken = true;
    vernac_recursive_lock_unlock(&static_recursive);
  });
  vernac_recursive_lock_unlock(&static_recursive);
  vernac_recursive_lock_unlock(&static_recursive);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken);
  vernac_recursive_lock_unlock(&static_recursive);
  other.join();
  EXPECT_TRUE(taken);
}

TEST(Locks, OnceRunsOnceAndOthersWaitForIt) {
  std::vector<std::thread> threads;
  std::atomic<int> saw_unfinished{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      vernac_once(&once, slow_init);
      if (!once_done) saw_unfinished++;
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(once_runs, 1);
  EXPECT_EQ(saw_unfinished, 0);
}

TEST(Locks, ReadersPassWaitingWritersAndAWriterGoesFirstAtRelease) {
  std::vector<int> events;
  vernac_lock events_lock = VERNAC_LOCK_INITIALIZER;
  auto note = [&](int e) {
    vernac_lock_lock(&events_lock);
    events.push_back(e);
    vernac_lock_unlock(&events_lock);
  };
  vernac_rwlock_rdlock(&static_rwlock);
  std::thread writer([&] {
    vernac_rwlock_wrlock(&static_rwlock);
    note(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    vernac_rwlock_unlock(&static_rwlock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The writer waits for the reader; a new reader is admitted at once all the same.
  std::atomic<bool> second_reader_in{false};
  std::thread reader([&] {
    vernac_rwlock_rdlock(&static_rwlock);
    second_reader_in = true;
    vernac_rwlock_unlock(&static_rwlock);
  });
  reader.join();
  EXPECT_TRUE(second_reader_in);
  // A reader that queues behind the running writer comes after it.
  vernac_rwlock_unlock(&static_rwlock);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::thread late_reader([&] {
    vernac_rwlock_rdlock(&static_rwlock);
    note(2);
    vernac_rwlock_unlock(&static_rwlock);
  });
  writer.join();
  late_reader.join();
  EXPECT_EQ(events, (std::vector<int>{1, 2}));
}

TEST(Locks, WaitQueueRingGrowsInOrder) {
  vernac_waitqueue queue = {nullptr, 0, 0, 0};
  vernac_event *events[12];
  for (int i = 0; i < 12; i++) events[i] = reinterpret_cast<vernac_event *>(static_cast<uintptr_t>(16 * (i + 1)));
  // Fill, take two from the front (as a release does), wrap round, then grow past the wrap.
  for (int i = 0; i < 3; i++) ASSERT_EQ(gl_waitqueue_add(&queue, events[i]), events[i]);
  queue.offset = 2;
  queue.count = 1;
  for (int i = 3; i < 12; i++) ASSERT_EQ(gl_waitqueue_add(&queue, events[i]), events[i]);
  ASSERT_EQ(queue.count, 10u);
  for (uint32_t i = 0; i < queue.count; i++)
    EXPECT_EQ(queue.array[(queue.offset + i) % queue.alloc], events[2 + i]) << i;
  free(queue.array);
}

TEST(Threads, ReadersAgainstAChangingState) {
  locale_dir one, two;
  std::vector<entry> a = {{"", header("UTF-8")},
                          {"hello",
                           "Gr\xc3\xbc\xc3\x9f"
                           "e eins"}};
  std::vector<entry> b = {{"", header("UTF-8")},
                          {"hello",
                           "Gr\xc3\xbc\xc3\x9f"
                           "e zwei"}};
  one.add("de", "busy", write_mo(a));
  two.add("de", "busy", write_mo(b));
  two.add("de", "other", write_mo(b));
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  bind_utf8("busy", one.path());
  bind_utf8("other", two.path());
  const std::vector<std::string> allowed = {
      "Gr\xc3\xbc\xc3\x9f"
      "e eins",
      "Gr\xc3\xbc\xc3\x9f"
      "e zwei",
      "Gr\xfc\xdf"
      "e eins",
      "Gr\xfc\xdf"
      "e zwei",
      "hello"};
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  // A reader does not wait for a writer that is merely waiting, so sixteen readers that never pause could keep
  // the binding calls out for ever: each reader makes a bounded number of lookups.
  for (int t = 0; t < 16; t++)
    readers.emplace_back([&, t] {
      for (int n = 0; n < 20000 && !stop; n++) {
        const char *r = (t & 1) ? vernac_gettext("hello") : vernac_dgettext("busy", "hello");
        if (std::find(allowed.begin(), allowed.end(), r) == allowed.end()) bad++;
        const char *p = vernac_dngettext("busy", "hello", "hellos", static_cast<uint32_t>(t));
        if (p == nullptr) bad++;
      }
    });
  for (int i = 0; i < 300; i++) {
    vernac_bindtextdomain("busy", (i & 1 ? two : one).path().c_str());
    vernac_bind_textdomain_codeset("busy", i % 3 == 0 ? "ISO-8859-1" : "UTF-8");
    vernac_textdomain(i & 2 ? "busy" : "other");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = true;
  for (auto &t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

// Each thread remembers the environment it last read: a change made between two of its lookups, in
// another thread, shows in its next one.
TEST(Threads, AChangeOfTheEnvironmentReachesEveryThread) {
  locale_dir dir;
  for (const char *lang : {"de", "fr"})
    dir.add(lang, "everyone", write_mo({{"", header("UTF-8")}, {"hello", std::string("hello-") + lang}}));
  bind_utf8("everyone", dir.path());
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  constexpr int kThreads = 8;
  std::atomic<int> primed{0};
  std::atomic<bool> changed{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; t++)
    readers.emplace_back([&] {
      if (lookup("everyone", "hello") != "hello-de") wrong++;
      primed++;
      while (!changed) std::this_thread::yield();
      if (lookup("everyone", "hello") != "hello-fr") wrong++;
    });
  while (primed < kThreads) std::this_thread::yield();
  setenv("LANGUAGE", "fr", 1);
  changed = true;
  for (auto &t : readers) t.join();
  EXPECT_EQ(wrong, 0);
}

// The C library's newlocale keeps its copy of LOCPATH for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

// Each thread asks under a locale of its own character set, all at once: every answer is its own locale's.
TEST(LocaleCharset, EachThreadNamesItsOwnLocale) {
  const struct {
    const char *source, *charmap, *charset;
  } locales[] = {
      {"zh_TW", "BIG5", "CP950"},    {"th_TH", "TIS-620", "CP874"},
      {"vi_VN", "CP1258", "CP1258"}, {"de_DE", "ISO-8859-1", "ISO-8859-1"},
      {"en_US", "CP1252", "CP1252"}, {"ja_JP", "EUC-JP", "EUC-JP"},
      {"ru_RU", "KOI8-R", "KOI8-R"}, {"en_US", "UTF-8", "UTF-8"},
  };
  testsupport::made_locales made({{"zh_TW", "BIG5"},
                                  {"th_TH", "TIS-620"},
                                  {"vi_VN", "CP1258"},
                                  {"de_DE", "ISO-8859-1"},
                                  {"en_US", "CP1252"},
                                  {"ja_JP", "EUC-JP"},
                                  {"ru_RU", "KOI8-R"},
                                  {"en_US", "UTF-8"}});
  if (!made.ok()) GTEST_SKIP() << "localedef cannot make the locales here";
  setenv("LOCPATH", made.folder().c_str(), 1);
  std::atomic<long> wrong{0}, unmade{0};
  std::vector<std::thread> threads;
  for (const auto &l : locales)
    threads.emplace_back([&l, &wrong, &unmade] {
      const std::string name = std::string(l.source) + "." + l.charmap;
      locale_t own = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
      if (own == nullptr) {
        unmade++;
        return;
      }
      uselocale(own);
      for (int i = 0; i < 20000; i++)
        if (strcmp(locale_charset(), l.charset) != 0) wrong++;
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(own);
    });
  for (auto &t : threads) t.join();
  unsetenv("LOCPATH");
  EXPECT_EQ(unmade, 0);
  EXPECT_EQ(wrong, 0);
}
