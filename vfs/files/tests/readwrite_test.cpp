// Local files opened for reading and writing at once, in each of the three ways (a new file, an existing one,
// a replacement) and in the synchronous and asynchronous forms; appends made asynchronously; the typed
// attribute setters; and an enumerator's state around its close. Every result is checked against the file
// system itself.
#include "support/streamio_test.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace streamio_test;

namespace {

// Exercises read-write streams on real files in a scratch directory that is made afresh for each
// test and removed after it. The two stream tests open a stream, hand it to write_then_read, which
// also closes it, and then compare what the file holds by path. Their steps build on one another,
// as each open finds the content the step before left behind. One AsyncCapture serves a whole test
// in turn: it is waited on, its result goes to the matching finish call, and it is reset before
// the next start.
class ReadWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so the template has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/streamio-rw-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The quotes keep the shell from splitting the path. The name cannot hold a quote itself,
    // being a fixed prefix and the letters and digits mkdtemp picks.
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Gives the caller a new reference to own, which the tests hand to a Ref. No I/O happens here,
  // so the name need not exist yet.
  GFile *file(const std::string &name) const { return g_file_new_for_path((dir + "/" + name).c_str()); }
  // Reads by path and not through the stream under test, so it sees only what reached the file. A
  // failed read gives "(missing)", which keeps an absent file apart from an empty one.
  std::string contents(const std::string &name) const {
    gchar *text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((dir + "/" + name).c_str(), &text, &length, nullptr)) return "(missing)";
    std::string s(text, length);
    g_free(text);
    return s;
  }
  std::string dir;
};

// Writes, seeks back and reads through one stream; closes it.
std::string write_then_read(GFileIOStream *stream, const char *text) {
  Error error;
  // Both halves belong to the stream and are only borrowed, so neither is released here.
  GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(stream));
  GInputStream *in = g_io_stream_get_input_stream(G_IO_STREAM(stream));
  EXPECT_FALSE(g_io_stream_has_pending(G_IO_STREAM(stream)));
  EXPECT_TRUE(g_output_stream_write_all(out, text, strlen(text), nullptr, nullptr, error.out())) << error.message();
  EXPECT_TRUE(g_seekable_can_seek(G_SEEKABLE(stream)));
  // The two halves share one position. After writing "hello" it stands at 5, and without this seek
  // the read would start there and find nothing.
  EXPECT_TRUE(g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_SET, nullptr, error.out())) << error.message();
  // At most 63 bytes come back, so texts passed in must stay shorter than that for the comparison
  // to hold.
  char buf[64] = {};
  gsize got = 0;
  EXPECT_TRUE(g_input_stream_read_all(in, buf, sizeof buf - 1, &got, nullptr, error.out())) << error.message();
  // Callers depend on this close: a replacement may take the file's name only now, and its entity
  // tag can be asked for only afterwards.
  EXPECT_TRUE(g_io_stream_close(G_IO_STREAM(stream), nullptr, error.out())) << error.message();
  return std::string(buf, got);
}

TEST_F(ReadWrite, CreateOpenAndReplaceSynchronously) {
  Ref<GFile> f(file("doc"));
  Error error;
  Ref<GFileIOStream> created(g_file_create_readwrite(f, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(created.get(), nullptr) << error.message();
  EXPECT_EQ(write_then_read(created, "hello"), "hello");
  EXPECT_EQ(contents("doc"), "hello");
  // Creating is exclusive: an existing name makes it fail and leaves the content alone, where a
  // replace would go ahead.
  EXPECT_EQ(g_file_create_readwrite(f, G_FILE_CREATE_NONE, nullptr, error.out()), nullptr) << "it exists now";
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_EXISTS)) << error.message();
  error.clear();

  // The null tag means no particular earlier version is demanded, and FALSE asks for no backup
  // copy.
  Ref<GFileIOStream> replaced(g_file_replace_readwrite(f, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(replaced.get(), nullptr) << error.message();
  // While open, the stream answers for the file it writes.
  Ref<GFileInfo> info(g_file_io_stream_query_info(replaced, "standard::type", nullptr, error.out()));
  ASSERT_NE(info.get(), nullptr) << error.message();
  EXPECT_EQ(g_file_info_get_file_type(info), G_FILE_TYPE_REGULAR);
  EXPECT_EQ(write_then_read(replaced, "new text"), "new text");
  EXPECT_EQ(contents("doc"), "new text") << "the old content is gone";
  char *etag = g_file_io_stream_get_etag(replaced);
  ASSERT_NE(etag, nullptr) << "a closed replacement tells the tag of what it wrote";
  // The tag is looked up afresh by path, so a match shows that the closed stream described the
  // very file that now bears the name.
  Ref<GFileInfo> now(g_file_query_info(f, G_FILE_ATTRIBUTE_ETAG_VALUE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  EXPECT_STREQ(etag, g_file_info_get_etag(now));
  g_free(etag);
}

TEST_F(ReadWrite, AsynchronousForms) {
  Ref<GFile> f(file("doc"));
  Error error;
  AsyncCapture capture;
  // The operation keeps a bare pointer to the capture, which therefore has to stay alive until the
  // callback has run; the wait sees to that.
  g_file_create_readwrite_async(f, G_FILE_CREATE_NONE, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileIOStream> created(g_file_create_readwrite_finish(f, capture.result, error.out()));
  ASSERT_NE(created.get(), nullptr) << error.message();
  EXPECT_EQ(write_then_read(created, "abc"), "abc");

  capture.reset();
  g_file_open_readwrite_async(f, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileIOStream> opened(g_file_open_readwrite_finish(f, capture.result, error.out()));
  ASSERT_NE(opened.get(), nullptr) << error.message();
  capture.reset();
  g_file_io_stream_query_info_async(opened, "standard::size", 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileInfo> info(g_file_io_stream_query_info_finish(opened, capture.result, error.out()));
  ASSERT_NE(info.get(), nullptr) << error.message();
  EXPECT_EQ(g_file_info_get_size(info), 3);
  // Opening does not truncate: "XY" covers bytes 0 and 1 of "abc", and the read from 0 then also
  // finds the "c" left at byte 2.
  EXPECT_EQ(write_then_read(opened, "XY"), "XYc") << "an open file is written over from its start";

  capture.reset();
  g_file_replace_readwrite_async(f, nullptr, FALSE, G_FILE_CREATE_NONE, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileIOStream> replaced(g_file_replace_readwrite_finish(f, capture.result, error.out()));
  ASSERT_NE(replaced.get(), nullptr) << error.message();
  // The shorter text shows that nothing of "XYc" survives; writing over it in place would have
  // given "zYc".
  EXPECT_EQ(write_then_read(replaced, "z"), "z");

  capture.reset();
  g_file_append_to_async(f, G_FILE_CREATE_NONE, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileOutputStream> appended(g_file_append_to_finish(f, capture.result, error.out()));
  ASSERT_NE(appended.get(), nullptr) << error.message();
  ASSERT_TRUE(g_output_stream_write_all(G_OUTPUT_STREAM(appended.get()), "++", 2, nullptr, nullptr, error.out()));
  capture.reset();
  g_file_output_stream_query_info_async(appended, "standard::size", 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GFileInfo> sized(g_file_output_stream_query_info_finish(appended, capture.result, error.out()));
  ASSERT_NE(sized.get(), nullptr) << error.message();
  // One byte "z" and the two appended make 3. The stream is still open, so the bytes must have
  // reached the file without waiting for the close.
  EXPECT_EQ(g_file_info_get_size(sized), 3);
  Ref<GFileInfo> again(g_file_output_stream_query_info(appended, "standard::size", nullptr, error.out()));
  ASSERT_NE(again.get(), nullptr) << error.message();
  EXPECT_EQ(g_file_info_get_size(again), 3);
  ASSERT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(appended.get()), nullptr, error.out()));
  EXPECT_EQ(contents("doc"), "z++");
}

TEST_F(ReadWrite, TypedAttributeSetters) {
  Ref<GFile> f(file("doc"));
  ASSERT_TRUE(g_file_replace_contents(f, "x", 1, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, nullptr));
  Error error;
  struct stat before;
  ASSERT_EQ(stat((dir + "/doc").c_str(), &before), 0);
  // Local files take only their mode through this call: the modification time is refused and stays.
  EXPECT_FALSE(g_file_set_attribute_int64(f, G_FILE_ATTRIBUTE_TIME_MODIFIED, 1000000000, G_FILE_QUERY_INFO_NONE,
                                          nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Setting attribute time::modified not supported");
  struct stat st;
  ASSERT_EQ(stat((dir + "/doc").c_str(), &st), 0);
  // The refused value, 1000000000 seconds, lies far in the past, so a change that slipped through
  // would show even at whole-second precision.
  EXPECT_EQ(st.st_mtime, before.st_mtime);
  // Text attributes a local file does not keep are refused, not dropped silently.
  EXPECT_FALSE(g_file_set_attribute_string(f, "test::note", "x", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  EXPECT_NE(error.error, nullptr);
  error.clear();
  // The byte 0xff is not valid UTF-8, which a byte string may hold and a plain string attribute
  // may not.
  EXPECT_FALSE(
      g_file_set_attribute_byte_string(f, "test::bytes", "\xff", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  EXPECT_NE(error.error, nullptr);
}

TEST_F(ReadWrite, EnumeratorStateAroundItsClose) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Ref<GFile> child(file("one"));
  ASSERT_TRUE(g_file_replace_contents(child, "1", 1, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, nullptr));
  Error error;
  Ref<GFileEnumerator> e(g_file_enumerate_children(d, "standard::name", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(e.get(), nullptr) << error.message();
  // Compared by location, since the container need not be the same object as d.
  EXPECT_TRUE(g_file_equal(g_file_enumerator_get_container(e), d));
  EXPECT_FALSE(g_file_enumerator_is_closed(e));
  EXPECT_FALSE(g_file_enumerator_has_pending(e));
  g_file_enumerator_set_pending(e, TRUE);
  EXPECT_TRUE(g_file_enumerator_has_pending(e));
  // The flag marks an operation under way and bars another, so next_file below would fail if it
  // were left set.
  g_file_enumerator_set_pending(e, FALSE);
  Ref<GFileInfo> first(g_file_enumerator_next_file(e, nullptr, error.out()));
  ASSERT_NE(first.get(), nullptr);
  EXPECT_STREQ(g_file_info_get_name(first), "one");
  AsyncCapture capture;
  // Only one entry has been read and the end not yet met, so this closes an enumeration that is
  // still in progress.
  g_file_enumerator_close_async(e, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_TRUE(g_file_enumerator_close_finish(e, capture.result, error.out())) << error.message();
  EXPECT_TRUE(g_file_enumerator_is_closed(e));
}

}  // namespace
