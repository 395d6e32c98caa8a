// File information records, attribute values shown as text, info lists and attribute matchers.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

TEST(FileInfo, ValuesShowAsText) {
  Ref<GFileInfo> info(g_file_info_new());
  g_file_info_set_attribute_byte_string(info, "test::bytes", "a\\b");
  g_file_info_set_attribute_byte_string(info, "test::latin1", "\xe9");
  g_file_info_set_attribute_string(info, "test::string", "a\\b");
  g_file_info_set_attribute_boolean(info, "test::bool", 2);
  g_file_info_set_attribute_int32(info, "test::int32", -5);
  g_file_info_set_attribute_uint64(info, "test::uint64", G_MAXUINT64);
  g_file_info_set_attribute_int64(info, "test::int64", G_MININT64);
  const char *strv[] = {"x", "y", nullptr};
  g_file_info_set_attribute_stringv(info, "test::strv", const_cast<char **>(strv));
  const char *empty[] = {nullptr};
  g_file_info_set_attribute_stringv(info, "test::empty", const_cast<char **>(empty));
  struct Case {
    const char *name;
    const char *text;
  } cases[] = {
      {"test::bytes", "a\\x5cb"},
      {"test::latin1", "\\xe9"},
      {"test::string", "a\\b"},
      {"test::bool", "TRUE"},
      {"test::int32", "-5"},
      {"test::uint64", "18446744073709551615"},
      {"test::int64", "-9223372036854775808"},
      {"test::strv", "[x, y]"},
      {"test::empty", "[]"},
  };
  for (const Case &c : cases) EXPECT_EQ(take(g_file_info_get_attribute_as_string(info, c.name)), c.text) << c.name;
  EXPECT_EQ(g_file_info_get_attribute_boolean(info, "test::bool"), 1);
  EXPECT_EQ(take(g_file_info_get_attribute_as_string(info, "test::missing")), "(null)");

  // The modification time keeps 64-bit seconds.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal time = {-1, 5};
  g_file_info_set_modification_time(info, &time);
  GTimeVal back = {};
  g_file_info_get_modification_time(info, &back);
  EXPECT_EQ(back.tv_sec, -1);
  EXPECT_EQ(back.tv_usec, 5);
  EXPECT_EQ(g_file_info_get_attribute_uint64(info, "time::modified"), G_MAXUINT64);
  GTimeVal late = {G_GINT64_CONSTANT(1) << 40, 0};
  g_file_info_set_modification_time(info, &late);
  g_file_info_get_modification_time(info, &back);
  EXPECT_EQ(back.tv_sec, G_GINT64_CONSTANT(1) << 40);
  G_GNUC_END_IGNORE_DEPRECATIONS

  Ref<GFileInfo> copy(g_file_info_dup(info));
  EXPECT_EQ(take(g_file_info_get_attribute_as_string(copy, "test::strv")), "[x, y]");
}

TEST(FileInfo, MasksAdmitOnlyWhatTheyMatch) {
  Ref<GFileInfo> info(g_file_info_new());
  g_file_info_set_size(info, 10);
  g_file_info_set_name(info, "n");
  GFileAttributeMatcher *matcher = g_file_attribute_matcher_new("standard::name");
  g_file_info_set_attribute_mask(info, matcher);
  EXPECT_FALSE(g_file_info_has_attribute(info, "standard::size"));
  EXPECT_TRUE(g_file_info_has_attribute(info, "standard::name"));
  g_file_info_set_size(info, 11);
  EXPECT_FALSE(g_file_info_has_attribute(info, "standard::size"));
  g_file_info_unset_attribute_mask(info);
  g_file_info_set_size(info, 12);
  EXPECT_EQ(g_file_info_get_size(info), 12);
  g_file_attribute_matcher_unref(matcher);
  char **none = g_file_info_list_attributes(info, "never-used-namespace");
  EXPECT_EQ(none[0], nullptr);
  g_strfreev(none);
}

TEST(FileInfo, MatchersAndNamespaces) {
  for (const char *list : {"standard::*", "standard", "standard::"}) {
    GFileAttributeMatcher *m = g_file_attribute_matcher_new(list);
    EXPECT_TRUE(g_file_attribute_matcher_matches(m, "standard::size")) << list;
    EXPECT_FALSE(g_file_attribute_matcher_matches(m, "time::modified")) << list;
    EXPECT_TRUE(g_file_attribute_matcher_enumerate_namespace(m, "standard")) << list;
    g_file_attribute_matcher_unref(m);
  }
  GFileAttributeMatcher *all = g_file_attribute_matcher_new("*,standard::name");
  EXPECT_TRUE(g_file_attribute_matcher_matches(all, "custom::anything"));
  g_file_attribute_matcher_unref(all);

  GFileAttributeMatcher *six = g_file_attribute_matcher_new("a::1,a::2,standard::name,a::3,time::modified,a::4,a::1");
  for (const char *name : {"a::1", "a::2", "a::3", "a::4", "standard::name", "time::modified"})
    EXPECT_TRUE(g_file_attribute_matcher_matches(six, name)) << name;
  EXPECT_FALSE(g_file_attribute_matcher_matches(six, "a::5"));
  g_file_attribute_matcher_unref(six);

  GFileAttributeMatcher *only = g_file_attribute_matcher_new("standard::name");
  EXPECT_TRUE(g_file_attribute_matcher_matches_only(only, "standard::name"));
  g_file_attribute_matcher_unref(only);
  GFileAttributeMatcher *two = g_file_attribute_matcher_new("standard::name,standard::size,time::modified");
  EXPECT_FALSE(g_file_attribute_matcher_matches_only(two, "standard::name"));
  EXPECT_FALSE(g_file_attribute_matcher_enumerate_namespace(two, "standard"));
  EXPECT_STREQ(g_file_attribute_matcher_enumerate_next(two), "standard::name");
  EXPECT_STREQ(g_file_attribute_matcher_enumerate_next(two), "standard::size");
  EXPECT_EQ(g_file_attribute_matcher_enumerate_next(two), nullptr);
  g_file_attribute_matcher_unref(two);
  GFileAttributeMatcher *ns = g_file_attribute_matcher_new("standard::*");
  EXPECT_FALSE(g_file_attribute_matcher_matches_only(ns, "standard::name"));
  g_file_attribute_matcher_unref(ns);
  EXPECT_EQ(g_file_attribute_matcher_new(""), nullptr);
}

TEST(FileInfo, InfoListsStaySortedAndUnique) {
  GFileAttributeInfoList *list = g_file_attribute_info_list_new();
  EXPECT_EQ(g_file_attribute_info_list_lookup(list, "x::y"), nullptr);
  g_file_attribute_info_list_add(list, "unix::mode", G_FILE_ATTRIBUTE_TYPE_UINT32,
                                 G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE);
  g_file_attribute_info_list_add(list, "a::z", G_FILE_ATTRIBUTE_TYPE_STRING, G_FILE_ATTRIBUTE_INFO_NONE);
  g_file_attribute_info_list_add(list, "time::x", G_FILE_ATTRIBUTE_TYPE_UINT64, G_FILE_ATTRIBUTE_INFO_NONE);
  g_file_attribute_info_list_add(list, "unix::mode", G_FILE_ATTRIBUTE_TYPE_INT32,
                                 G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED);
  ASSERT_EQ(list->n_infos, 3);
  EXPECT_STREQ(list->infos[0].name, "a::z");
  EXPECT_STREQ(list->infos[1].name, "time::x");
  EXPECT_STREQ(list->infos[2].name, "unix::mode");
  EXPECT_EQ(list->infos[2].type, G_FILE_ATTRIBUTE_TYPE_INT32);
  EXPECT_EQ(list->infos[2].flags, G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE);
  GFileAttributeInfoList *copy = g_file_attribute_info_list_dup(list);
  g_file_attribute_info_list_unref(list);
  ASSERT_NE(g_file_attribute_info_list_lookup(copy, "time::x"), nullptr);
  EXPECT_STREQ(g_file_attribute_info_list_lookup(copy, "time::x")->name, "time::x");
  g_file_attribute_info_list_unref(copy);
}

}  // namespace
