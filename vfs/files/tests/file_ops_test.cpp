// The file interface's operations through local files: whole contents loaded and replaced, the default
// asynchronous forms (completed in the caller's main context), asynchronous copies with progress, batches of
// children, attributes set asynchronously, and the conveniences built on queries.
#include "support/streamio_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace streamio_test;

namespace {

// Fixture that gives each test a fresh directory of its own, so tests can reuse names such as "a"
// or "missing" without seeing one another's files.
class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/streamio-ops-XXXXXX";
    // mkdtemp overwrites the X's in place, which is why tmpl is a writable array and not a pointer
    // to a literal. The path is copied into dir only once the call has succeeded.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The quotes keep the shell from splitting the path. The whole tree goes, including whatever a
    // test created below it.
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Builds a handle without touching the disk, so the name need not exist yet. The caller owns the
  // returned reference, and the tests hand it straight to a Ref.
  GFile *file(const std::string &name) const { return g_file_new_for_path((dir + "/" + name).c_str()); }
  std::string dir;
};

TEST_F(FileOps, ContentsLoadAndReplace) {
  Ref<GFile> f(file("doc"));
  Error error;
  char *new_etag = nullptr;
  // A null tag means no check against an earlier version, and the length 5 leaves out the
  // literal's terminating zero.
  ASSERT_TRUE(
      g_file_replace_contents(f, "first", 5, nullptr, FALSE, G_FILE_CREATE_NONE, &new_etag, nullptr, error.out()));
  char *contents = nullptr;
  gsize length = 0;
  char *etag = nullptr;
  ASSERT_TRUE(g_file_load_contents(f, nullptr, &contents, &length, &etag, error.out()));
  EXPECT_EQ(std::string(contents, length), "first");
  // Nothing wrote the file between the two calls, so the tag handed out by the replace must equal
  // the one read back by the load.
  EXPECT_STREQ(etag, new_etag);
  g_free(contents);
  // A replace guarded by a stale tag fails and leaves the content.
  ASSERT_TRUE(g_file_replace_contents(f, "second", 6, etag, TRUE, G_FILE_CREATE_NONE, nullptr, nullptr, error.out()));
  EXPECT_FALSE(g_file_replace_contents(f, "third", 5, "1:1", FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_WRONG_ETAG));
  // GLib expects an unset error location at the next call, so an expected error is dropped once it
  // has been checked.
  error.clear();
  g_free(etag);
  g_free(new_etag);

  // The capture's address is the callback's user data, so it must outlive the operation. The
  // result may be read only after wait() returns.
  AsyncCapture capture;
  g_file_load_contents_async(f, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  ASSERT_TRUE(g_file_load_contents_finish(f, capture.result, &contents, &length, nullptr, error.out()));
  // Reading "second" here also proves that the refused replace wrote nothing.
  EXPECT_EQ(std::string(contents, length), "second");
  g_free(contents);

  // Only the replace that wrote "second" asked for a backup, so "doc~" holds what the file
  // contained just before it: "first".
  Ref<GFile> backup(file("doc~"));
  ASSERT_TRUE(g_file_load_contents(backup, nullptr, &contents, &length, nullptr, error.out()));
  EXPECT_EQ(std::string(contents, length), "first");
  g_free(contents);

  // The capture still holds the load's result, so it is reset before it serves another operation.
  capture.reset();
  // The asynchronous replace does not copy its input. The bytes must stay valid until the callback
  // has run, which static storage guarantees.
  static const char async_text[] = "written asynchronously";
  g_file_replace_contents_async(f, async_text, strlen(async_text), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr,
                                AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_TRUE(g_file_replace_contents_finish(f, capture.result, nullptr, error.out())) << error.message();
  ASSERT_TRUE(g_file_load_contents(f, nullptr, &contents, &length, nullptr, error.out()));
  EXPECT_EQ(std::string(contents, length), async_text);
  g_free(contents);

  Ref<GFile> missing(file("missing"));
  EXPECT_FALSE(g_file_load_contents(missing, nullptr, &contents, &length, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
}

TEST_F(FileOps, PartialLoadsStopWhenAsked) {
  std::string big(200000, 'p');
  Ref<GFile> f(file("big"));
  Error error;
  ASSERT_TRUE(g_file_replace_contents(f, big.data(), big.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr,
                                      error.out()));
  // The read-more callback gets the same data as the completion: here the capture, left untouched.
  auto more = [](const char *, goffset size, gpointer) -> gboolean { return size < 8192; };
  AsyncCapture capture;
  // The lambda captures nothing, so it converts to the plain function pointer that the C interface
  // takes.
  g_file_load_partial_contents_async(f, nullptr, more, AsyncCapture::callback, &capture);
  capture.wait();
  char *contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_load_partial_contents_finish(f, capture.result, &contents, &length, nullptr, error.out()))
      << error.message();
  // The callback asks for more while the size is below 8192: at 8191 it reads on, at 8192 it
  // stops. Where exactly the load ends depends on the size of the reads, so only bounds are
  // checked. The upper one shows that the load did not run on to all 200000 bytes.
  EXPECT_GE(length, 8192u);
  EXPECT_LT(length, big.size());
  EXPECT_EQ(std::string(contents, length), big.substr(0, length));
  g_free(contents);
}

// One file is taken through create, query, attribute change and rename, and then its directory is
// listed. The steps build on each other: the size comes from the write, and the final count
// includes the renamed file.
TEST_F(FileOps, DefaultAsynchronousForms) {
  Ref<GFile> f(file("a"));
  Error error;
  AsyncCapture capture;
  g_file_create_async(f, G_FILE_CREATE_NONE, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileOutputStream> out(g_file_create_finish(f, capture.result, error.out()));
  ASSERT_NE(out.get(), nullptr) << error.message();
  EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(out.get()), "abc", 3, nullptr, error.out()), 3);
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out()));

  capture.reset();
  g_file_query_info_async(f, "standard::size", G_FILE_QUERY_INFO_NONE, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileInfo> info(g_file_query_info_finish(f, capture.result, error.out()));
  ASSERT_NE(info.get(), nullptr);
  EXPECT_EQ(g_file_info_get_size(info), 3);

  // Attributes set asynchronously report their statuses in a copy of the record.
  capture.reset();
  // The record mixes an attribute that can be set here with one that is refused, so the
  // per-attribute statuses have to differ.
  Ref<GFileInfo> wanted(g_file_info_new());
  g_file_info_set_attribute_uint32(wanted, "unix::mode", 0640);
  g_file_info_set_attribute_uint64(wanted, "time::modified", 1);
  g_file_set_attributes_async(f, wanted, G_FILE_QUERY_INFO_NONE, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  GFileInfo *statuses = nullptr;
  // One refused attribute makes the whole call report failure, although the mode was applied. The
  // statuses are handed out even so, and the caller has to release them.
  EXPECT_FALSE(g_file_set_attributes_finish(f, capture.result, &statuses, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) << error.message();
  error.clear();
  ASSERT_NE(statuses, nullptr);
  EXPECT_EQ(g_file_info_get_attribute_status(statuses, "unix::mode"), G_FILE_ATTRIBUTE_STATUS_SET);
  EXPECT_EQ(g_file_info_get_attribute_status(statuses, "time::modified"), G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING);
  g_object_unref(statuses);
  struct stat st;
  ASSERT_EQ(stat((dir + "/a").c_str(), &st), 0);
  // The mask strips the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  capture.reset();
  g_file_set_display_name_async(f, "b", 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  // The rename returns a new handle. The old one, f, still names "a", which no longer exists, so
  // it is not used after this.
  Ref<GFile> renamed(g_file_set_display_name_finish(f, capture.result, error.out()));
  ASSERT_NE(renamed.get(), nullptr);
  EXPECT_EQ(take(g_file_get_basename(renamed)), "b");

  // Batches of children, newest first within a batch.
  for (int i = 0; i < 5; i++) close(open((dir + "/c" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  capture.reset();
  g_file_enumerate_children_async(d, "standard::name", G_FILE_QUERY_INFO_NONE, 0, nullptr, AsyncCapture::callback,
                                  &capture);
  capture.wait();
  Ref<GFileEnumerator> children(g_file_enumerate_children_finish(d, capture.result, error.out()));
  ASSERT_NE(children.get(), nullptr);
  size_t seen = 0;
  // Six entries in batches of at most four need at least two rounds, and one more returns the
  // empty list that ends the loop.
  for (;;) {
    capture.reset();
    g_file_enumerator_next_files_async(children, 4, 0, nullptr, AsyncCapture::callback, &capture);
    capture.wait();
    // A null list means either the end or an error. An error partway would leave the count short
    // of six.
    GList *batch = g_file_enumerator_next_files_finish(children, capture.result, error.out());
    if (batch == nullptr) break;
    EXPECT_LE(g_list_length(batch), 4u);
    seen += g_list_length(batch);
    // The caller owns both the list and a reference to each record in it.
    g_list_free_full(batch, g_object_unref);
  }
  // Five files c0 to c4 plus the renamed "b" make six; "." and ".." are not reported.
  EXPECT_EQ(seen, 6u);
  EXPECT_TRUE(g_file_enumerator_close(children, nullptr, error.out()));

  // Mount operations that local files lack report through the callback.
  capture.reset();
  g_file_mount_mountable(d, G_MOUNT_MOUNT_NONE, nullptr, nullptr, AsyncCapture::callback, &capture);
  // Even an immediate refusal must not call back from inside the starting call. The callback runs
  // only once wait() lets the main context turn.
  EXPECT_EQ(capture.calls, 0);
  capture.wait();
  EXPECT_EQ(g_file_mount_mountable_finish(d, capture.result, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
}

TEST_F(FileOps, AsynchronousCopyReportsProgressInTheCallersContext) {
  std::string content(1 << 20, 'z');
  Ref<GFile> src(file("src"));
  Ref<GFile> dst(file("dst"));
  Error error;
  ASSERT_TRUE(g_file_replace_contents(src, content.data(), content.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr,
                                      nullptr, error.out()));
  // The starting values cannot come from a real report, so a callback that never ran would show.
  // There is no lock, because the reports are expected on the thread that reads them.
  struct Progress {
    std::vector<goffset> current;
    goffset total = -1;
    GThread *thread = nullptr;
  } progress;
  auto report = [](goffset current, goffset total, gpointer data) {
    auto *p = static_cast<Progress *>(data);
    p->current.push_back(current);
    p->total = total;
    p->thread = g_thread_self();
  };
  AsyncCapture capture;
  // Progress and completion each have their own user data, and both objects must live until wait()
  // returns.
  g_file_copy_async(src, dst, G_FILE_COPY_NONE, 0, nullptr, report, &progress, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_TRUE(g_file_copy_finish(src, capture.result, error.out())) << error.message();
  // This has to stop the test on failure, since back() on an empty vector is undefined.
  ASSERT_FALSE(progress.current.empty());
  EXPECT_EQ(progress.current.back(), goffset(content.size()));
  EXPECT_EQ(progress.total, goffset(content.size()));
  // Wherever the copying itself is done, the reports must arrive on the thread that started it.
  EXPECT_EQ(progress.thread, g_thread_self());
  char *copied = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_load_contents(dst, nullptr, &copied, &length, nullptr, error.out()));
  EXPECT_EQ(length, content.size());
  g_free(copied);
}

TEST_F(FileOps, QueriesAndDirectoriesWithParents) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  EXPECT_TRUE(g_file_query_exists(d, nullptr));
  EXPECT_EQ(g_file_query_file_type(d, G_FILE_QUERY_INFO_NONE, nullptr), G_FILE_TYPE_DIRECTORY);
  Ref<GFile> missing(file("missing"));
  EXPECT_FALSE(g_file_query_exists(missing, nullptr));
  // The file type query has no error argument, so a missing file shows only as the unknown type.
  EXPECT_EQ(g_file_query_file_type(missing, G_FILE_QUERY_INFO_NONE, nullptr), G_FILE_TYPE_UNKNOWN);
  Ref<GFile> deep(file("x/y/z"));
  Error error;
  // Neither x nor x/y exists yet, so one call has to create three levels.
  EXPECT_TRUE(g_file_make_directory_with_parents(deep, nullptr, error.out()));
  // Parents that exist are accepted, but the last directory must be new, so repeating the call
  // fails.
  EXPECT_FALSE(g_file_make_directory_with_parents(deep, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_EXISTS));
  error.clear();
  Ref<GCancellable> cancelled(g_cancellable_new());
  // Cancelling before the call makes the outcome certain: the query fails although the directory
  // exists.
  g_cancellable_cancel(cancelled);
  EXPECT_EQ(g_file_query_info(d, "*", G_FILE_QUERY_INFO_NONE, cancelled, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
  error.clear();
  EXPECT_FALSE(g_file_make_symbolic_link(missing, "", nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid symlink value given");
}

}  // namespace
