// The file-name completer on a temporary directory: the first request loads in the background, later ones
// complete; directories end in "/"; escaping follows the kind of text.
#include "support/streamio_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

using namespace streamio_test;

namespace {

// Runs the completer against a fresh directory holding abc/, abd, xyz and a name with a space and
// a non-ASCII letter. A request for a directory not yet loaded answers empty and starts a
// background load; the completer's signal then raises a counter in the fixture. Tests therefore
// ask once, run the main context until the counter reaches the expected total, and ask again. The
// counter is never reset within a test, so a second load is awaited as 2.
class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/streamio-complete-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/abc").c_str(), 0755), 0);
    close(open((dir + "/abd").c_str(), O_CREAT | O_WRONLY, 0644));
    close(open((dir + "/xyz").c_str(), O_CREAT | O_WRONLY, 0644));
    close(open((dir + "/a b\xc3\xa9").c_str(), O_CREAT | O_WRONLY, 0644));
    completer.reset(g_filename_completer_new());
    // The handler writes through the address of the fixture's counter, so the fixture has to
    // outlive the connection.
    g_signal_connect(completer.get(), "got-completion-data",
                     G_CALLBACK(+[](GFilenameCompleter *, gpointer data) { ++*static_cast<int *>(data); }), &signals);
  }
  void TearDown() override {
    completer.reset();
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void wait_for_data(int expected) {
    // Iterations do not block and each is followed by 1 ms of sleep, so a signal that never comes
    // fails the assertion after about five seconds instead of hanging.
    for (int i = 0; i < 5000 && signals < expected; i++) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    ASSERT_EQ(signals, expected);
  }
  std::vector<std::string> completions(const std::string &text) {
    std::vector<std::string> out;
    char **list = g_filename_completer_get_completions(completer, text.c_str());
    for (char **p = list; *p != nullptr; p++) out.push_back(*p);
    g_strfreev(list);
    // Sorted so that the tests do not depend on the order in which the directory was listed.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
  Ref<GFilenameCompleter> completer;
  int signals = 0;
};

TEST_F(Completion, LoadsThenCompletes) {
  std::string text = dir + "/a";
  EXPECT_TRUE(completions(text).empty());
  wait_for_data(1);
  // The space sorts before "b", which puts the name with the space first.
  EXPECT_EQ(completions(text), (std::vector<std::string>{text + " b\xc3\xa9", text + "bc/", text + "bd"}));
  // "ab" continues as "c/" or "d", which share nothing, so the suffix is empty; "x" has the single
  // continuation "yz"; "q" matches no name and gives null, shown as "(null)".
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/ab").c_str())), "");
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/x").c_str())), "yz");
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/q").c_str())), "(null)");
  // A text ending in "/" gives nothing and loads nothing.
  EXPECT_TRUE(completions(dir + "/").empty());
  drain();
  EXPECT_EQ(signals, 1);
}

TEST_F(Completion, SuffixIsTheCommonContinuation) {
  // Made before the first request, so the one load already lists it.
  close(open((dir + "/abcd").c_str(), O_CREAT | O_WRONLY, 0644));
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/a").c_str())), "(null)");
  wait_for_data(1);
  // abc/, abd, abcd and "a bé" after "ab": "c/", "d", "cd" share nothing.
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/ab").c_str())), "");
  // "abc" matches both abc/ and abcd, and "/" and "d" have no common start.
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/abc").c_str())), "");
  EXPECT_EQ(take(g_filename_completer_get_completion_suffix(completer, (dir + "/a ").c_str())), "b\xc3\xa9");
}

TEST_F(Completion, DirectoriesOnlyAndEscapedUris) {
  g_filename_completer_set_dirs_only(completer, TRUE);
  completions(dir + "/a");
  wait_for_data(1);
  EXPECT_EQ(completions(dir + "/a"), std::vector<std::string>{dir + "/abc/"});
  // A URI of the same directory loads again, with escaped names.
  g_filename_completer_set_dirs_only(completer, FALSE);
  std::string uri = "file://" + dir + "/a";
  EXPECT_TRUE(completions(uri).empty());
  wait_for_data(2);
  // The space is escaped as %20 while the UTF-8 bytes stay as they are.
  EXPECT_EQ(completions(uri), (std::vector<std::string>{uri + "%20b\xc3\xa9", uri + "bc/", uri + "bd"}));
}

TEST_F(Completion, AFailedLoadLeavesNoNames) {
  std::string missing = dir + "/missing/a";
  EXPECT_TRUE(completions(missing).empty());
  // A failed load sends no signal to wait for, so the loop gives it a fixed time of about 0.2
  // seconds.
  for (int i = 0; i < 200; i++) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  EXPECT_TRUE(completions(missing).empty());
  EXPECT_EQ(signals, 0);
}

}  // namespace
