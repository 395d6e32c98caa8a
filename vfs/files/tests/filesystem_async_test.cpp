// What a file manager asks of a local file away from the main loop's thread: the filesystem's figures,
// delivered to the caller's callback, and whether the file may be used from other threads' contexts.
#include "support/streamio_test.h"

#include <sys/statvfs.h>

using namespace streamio_test;

namespace {

TEST(FilesystemAsync, QueryDeliversTheSynchronousAnswer) {
  struct Case {
    const char *path;
    const char *type;  // null: only that one is given
  } cases[] = {{"/proc/self", "proc"}, {"/", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    Ref<GFile> file(g_file_new_for_path(c.path));
    EXPECT_TRUE(g_file_supports_thread_contexts(file));
    AsyncCapture capture;
    g_file_query_filesystem_info_async(file, "filesystem::*", G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback,
                                       &capture);
    EXPECT_EQ(capture.calls, 0);
    capture.wait();
    EXPECT_EQ(capture.source, G_OBJECT(file.get()));
    Error error;
    Ref<GFileInfo> info(g_file_query_filesystem_info_finish(file, capture.result, error.out()));
    ASSERT_NE(info.get(), nullptr) << error.message();
    const char *type = g_file_info_get_attribute_string(info, "filesystem::type");
    ASSERT_NE(type, nullptr);
    if (c.type != nullptr) {
      EXPECT_STREQ(type, c.type);
    }
    struct statvfs figures {};
    ASSERT_EQ(statvfs(c.path, &figures), 0);
    EXPECT_EQ(g_file_info_get_attribute_uint64(info, "filesystem::size"),
              static_cast<guint64>(figures.f_blocks) * figures.f_frsize);
  }
}

// The query never fails: what cannot be computed is missing.
TEST(FilesystemAsync, AMissingFileGivesAnEmptyRecord) {
  Ref<GFile> file(g_file_new_for_path("/nonexistent-streamio-dir/x"));
  AsyncCapture capture;
  g_file_query_filesystem_info_async(file, "filesystem::*", G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback,
                                     &capture);
  capture.wait();
  Error error;
  Ref<GFileInfo> info(g_file_query_filesystem_info_finish(file, capture.result, error.out()));
  ASSERT_NE(info.get(), nullptr);
  EXPECT_EQ(error.error, nullptr);
  char **names = g_file_info_list_attributes(info, nullptr);
  EXPECT_EQ(names[0], nullptr);
  g_strfreev(names);
}

// The attribute-info list travels as a boxed value (under a name of streamio's own): copying one is the list's
// duplicate, freeing drops it.
TEST(FilesystemAsync, AttributeInfoListsAsBoxedValues) {
  GType type = g_file_attribute_info_list_get_type();
  EXPECT_STREQ(g_type_name(type), "StreamioFileAttributeInfoList");  // streamio's own type names
  EXPECT_TRUE(G_TYPE_IS_BOXED(type));
  GFileAttributeInfoList *list = g_file_attribute_info_list_new();
  g_file_attribute_info_list_add(list, "standard::name", G_FILE_ATTRIBUTE_TYPE_BYTE_STRING, G_FILE_ATTRIBUTE_INFO_NONE);
  auto *copy = static_cast<GFileAttributeInfoList *>(g_boxed_copy(type, list));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, list);
  g_file_attribute_info_list_unref(list);
  ASSERT_EQ(copy->n_infos, 1);
  EXPECT_STREQ(copy->infos[0].name, "standard::name");
  const GFileAttributeInfo *found = g_file_attribute_info_list_lookup(copy, "standard::name");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->type, G_FILE_ATTRIBUTE_TYPE_BYTE_STRING);
  g_boxed_free(type, copy);
}

}  // namespace
