// File information records, attribute values shown as text, info lists and attribute matchers.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Each attribute type has its own text form, and the table pairs every name set above it with the
// text expected.
TEST(FileInfo, ValuesShowAsText) {
  Ref<GFileInfo> info(g_file_info_new());
  // The value is three characters: a, a backslash and b. As a byte string its backslash is shown
  // as \x5c, so it cannot be mistaken for the start of an escape. The same value stored as a
  // string below is shown unchanged.
  g_file_info_set_attribute_byte_string(info, "test::bytes", "a\\b");
  // A lone 0xe9 byte is not valid UTF-8, so it must be shown escaped.
  g_file_info_set_attribute_byte_string(info, "test::latin1", "\xe9");
  g_file_info_set_attribute_string(info, "test::string", "a\\b");
  // Any nonzero value counts as true. The 2 is shown as TRUE and read back as exactly 1 further
  // down.
  g_file_info_set_attribute_boolean(info, "test::bool", 2);
  g_file_info_set_attribute_int32(info, "test::int32", -5);
  // The largest unsigned value would show as -1 if it were formatted as signed. The smallest
  // signed value below tests the other end.
  g_file_info_set_attribute_uint64(info, "test::uint64", G_MAXUINT64);
  g_file_info_set_attribute_int64(info, "test::int64", G_MININT64);
  const char *strv[] = {"x", "y", nullptr};
  // The setter takes a non-const array, hence the cast. The null entry marks the end, so an array
  // holding nothing else is an empty list and shows as [].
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
  // The seconds are stored as an unsigned 64-bit attribute. Here -1 wraps to 18446744073709551615,
  // and converting it back to signed gives -1 again.
  g_file_info_set_modification_time(info, &time);
  GTimeVal back = {};
  g_file_info_get_modification_time(info, &back);
  EXPECT_EQ(back.tv_sec, -1);
  EXPECT_EQ(back.tv_usec, 5);
  EXPECT_EQ(g_file_info_get_attribute_uint64(info, "time::modified"), G_MAXUINT64);
  // 1 << 40 is 1099511627776 seconds, which 32 bits could not hold, so a truncated store would
  // show.
  GTimeVal late = {G_GINT64_CONSTANT(1) << 40, 0};
  g_file_info_set_modification_time(info, &late);
  g_file_info_get_modification_time(info, &back);
  EXPECT_EQ(back.tv_sec, G_GINT64_CONSTANT(1) << 40);
  G_GNUC_END_IGNORE_DEPRECATIONS

  Ref<GFileInfo> copy(g_file_info_dup(info));
  // The string list has to survive duplication of the record as well as the plain values do.
  EXPECT_EQ(take(g_file_info_get_attribute_as_string(copy, "test::strv")), "[x, y]");
}

TEST(FileInfo, MasksAdmitOnlyWhatTheyMatch) {
  Ref<GFileInfo> info(g_file_info_new());
  g_file_info_set_size(info, 10);
  g_file_info_set_name(info, "n");
  GFileAttributeMatcher *matcher = g_file_attribute_matcher_new("standard::name");
  // Setting the mask also acts on what is already stored: the size of 10 is dropped at once and
  // the name stays.
  g_file_info_set_attribute_mask(info, matcher);
  EXPECT_FALSE(g_file_info_has_attribute(info, "standard::size"));
  EXPECT_TRUE(g_file_info_has_attribute(info, "standard::name"));
  // While the mask is in place, setting an attribute outside it is silently ignored.
  g_file_info_set_size(info, 11);
  EXPECT_FALSE(g_file_info_has_attribute(info, "standard::size"));
  // Lifting the mask lets new values in again, so the size has to be set afresh to be present.
  g_file_info_unset_attribute_mask(info);
  g_file_info_set_size(info, 12);
  EXPECT_EQ(g_file_info_get_size(info), 12);
  g_file_attribute_matcher_unref(matcher);
  // With no match the result is an empty array ending in null, not a null pointer, and it still
  // has to be freed.
  char **none = g_file_info_list_attributes(info, "never-used-namespace");
  EXPECT_EQ(none[0], nullptr);
  g_strfreev(none);
}

TEST(FileInfo, MatchersAndNamespaces) {
  // Three spellings of the same request: each must cover the whole namespace and nothing outside
  // it.
  for (const char *list : {"standard::*", "standard", "standard::"}) {
    GFileAttributeMatcher *m = g_file_attribute_matcher_new(list);
    EXPECT_TRUE(g_file_attribute_matcher_matches(m, "standard::size")) << list;
    EXPECT_FALSE(g_file_attribute_matcher_matches(m, "time::modified")) << list;
    // True means that the entire namespace is wanted, so there are no single names to step
    // through.
    EXPECT_TRUE(g_file_attribute_matcher_enumerate_namespace(m, "standard")) << list;
    g_file_attribute_matcher_unref(m);
  }
  // The star covers everything, and the specific name listed after it must not narrow that.
  GFileAttributeMatcher *all = g_file_attribute_matcher_new("*,standard::name");
  EXPECT_TRUE(g_file_attribute_matcher_matches(all, "custom::anything"));
  g_file_attribute_matcher_unref(all);

  // Seven entries with a::1 given twice leave six distinct names. The namespaces are interleaved,
  // so a match cannot depend on where a name stands in the list.
  GFileAttributeMatcher *six = g_file_attribute_matcher_new("a::1,a::2,standard::name,a::3,time::modified,a::4,a::1");
  for (const char *name : {"a::1", "a::2", "a::3", "a::4", "standard::name", "time::modified"})
    EXPECT_TRUE(g_file_attribute_matcher_matches(six, name)) << name;
  EXPECT_FALSE(g_file_attribute_matcher_matches(six, "a::5"));
  g_file_attribute_matcher_unref(six);

  GFileAttributeMatcher *only = g_file_attribute_matcher_new("standard::name");
  // True only when the matcher asks for this one attribute and nothing else.
  EXPECT_TRUE(g_file_attribute_matcher_matches_only(only, "standard::name"));
  g_file_attribute_matcher_unref(only);
  GFileAttributeMatcher *two = g_file_attribute_matcher_new("standard::name,standard::size,time::modified");
  EXPECT_FALSE(g_file_attribute_matcher_matches_only(two, "standard::name"));
  // This call does two things: it answers false, because only single names are listed, and it
  // starts the walk that enumerate_next continues. The position is kept in the matcher, so the
  // calls must come in this order.
  EXPECT_FALSE(g_file_attribute_matcher_enumerate_namespace(two, "standard"));
  EXPECT_STREQ(g_file_attribute_matcher_enumerate_next(two), "standard::name");
  EXPECT_STREQ(g_file_attribute_matcher_enumerate_next(two), "standard::size");
  // time::modified is in the list but in another namespace, so the walk ends after two names.
  EXPECT_EQ(g_file_attribute_matcher_enumerate_next(two), nullptr);
  g_file_attribute_matcher_unref(two);
  GFileAttributeMatcher *ns = g_file_attribute_matcher_new("standard::*");
  // A namespace covers many names, so it never counts as matching only one of them.
  EXPECT_FALSE(g_file_attribute_matcher_matches_only(ns, "standard::name"));
  g_file_attribute_matcher_unref(ns);
  EXPECT_EQ(g_file_attribute_matcher_new(""), nullptr);
}

TEST(FileInfo, InfoListsStaySortedAndUnique) {
  GFileAttributeInfoList *list = g_file_attribute_info_list_new();
  EXPECT_EQ(g_file_attribute_info_list_lookup(list, "x::y"), nullptr);
  // The names are added out of order (unix, a, time) so that the sorted positions checked below
  // cannot come from insertion order.
  g_file_attribute_info_list_add(list, "unix::mode", G_FILE_ATTRIBUTE_TYPE_UINT32,
                                 G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE);
  g_file_attribute_info_list_add(list, "a::z", G_FILE_ATTRIBUTE_TYPE_STRING, G_FILE_ATTRIBUTE_INFO_NONE);
  g_file_attribute_info_list_add(list, "time::x", G_FILE_ATTRIBUTE_TYPE_UINT64, G_FILE_ATTRIBUTE_INFO_NONE);
  // Adding a known name again updates the entry instead of making a second one. The type becomes
  // INT32, but the flags stay as first given. Four additions therefore leave three entries.
  g_file_attribute_info_list_add(list, "unix::mode", G_FILE_ATTRIBUTE_TYPE_INT32,
                                 G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED);
  ASSERT_EQ(list->n_infos, 3);
  EXPECT_STREQ(list->infos[0].name, "a::z");
  EXPECT_STREQ(list->infos[1].name, "time::x");
  EXPECT_STREQ(list->infos[2].name, "unix::mode");
  EXPECT_EQ(list->infos[2].type, G_FILE_ATTRIBUTE_TYPE_INT32);
  EXPECT_EQ(list->infos[2].flags, G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE);
  GFileAttributeInfoList *copy = g_file_attribute_info_list_dup(list);
  // The original is released first, so the lookups below show that the copy stands without it.
  g_file_attribute_info_list_unref(list);
  ASSERT_NE(g_file_attribute_info_list_lookup(copy, "time::x"), nullptr);
  EXPECT_STREQ(g_file_attribute_info_list_lookup(copy, "time::x")->name, "time::x");
  g_file_attribute_info_list_unref(copy);
}

}  // namespace

namespace {

// Each typed attribute read back through its own getter, its type, and the raw record; the standard
// attributes through their named setters and getters.
TEST(FileInfo, TypedAttributesAndTheStandardOnes) {
  Ref<GFileInfo> info(g_file_info_new());
  // -70000 does not fit in 16 bits, and the next value does not fit in 32, so a getter that
  // narrowed its result would be caught.
  g_file_info_set_attribute_int32(info, "test::i32", -70000);
  g_file_info_set_attribute_int64(info, "test::i64", G_GINT64_CONSTANT(-1) << 40);
  const char *strv[] = {"a", "bc", nullptr};
  g_file_info_set_attribute_stringv(info, "test::v", const_cast<char **>(strv));
  // Any GObject can be an attribute value; a second information record is simply a handy one.
  Ref<GFileInfo> object(g_file_info_new());
  g_file_info_set_attribute_object(info, "test::o", G_OBJECT(object.get()));
  guint32 raw = 77;
  // The untyped setter takes the value's type and, for a number, a pointer to it rather than the
  // number itself.
  g_file_info_set_attribute(info, "test::u32", G_FILE_ATTRIBUTE_TYPE_UINT32, &raw);

  EXPECT_EQ(g_file_info_get_attribute_int32(info, "test::i32"), -70000);
  EXPECT_EQ(g_file_info_get_attribute_int64(info, "test::i64"), G_GINT64_CONSTANT(-1) << 40);
  // The array still belongs to the record, so it is not freed here.
  char **v = g_file_info_get_attribute_stringv(info, "test::v");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v[0], "a");
  EXPECT_STREQ(v[1], "bc");
  EXPECT_EQ(v[2], nullptr);
  EXPECT_EQ(g_file_info_get_attribute_object(info, "test::o"), G_OBJECT(object.get()));
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "test::u32"), 77u);
  EXPECT_EQ(g_file_info_get_attribute_type(info, "test::i32"), G_FILE_ATTRIBUTE_TYPE_INT32);
  EXPECT_EQ(g_file_info_get_attribute_type(info, "test::v"), G_FILE_ATTRIBUTE_TYPE_STRINGV);
  EXPECT_EQ(g_file_info_get_attribute_type(info, "test::o"), G_FILE_ATTRIBUTE_TYPE_OBJECT);
  EXPECT_EQ(g_file_info_get_attribute_type(info, "test::none"), G_FILE_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(g_file_info_get_attribute_int32(info, "test::none"), 0) << "absent: zero";

  // The three outputs start at values other than those expected, so the checks show that the call
  // really wrote them.
  GFileAttributeType type = G_FILE_ATTRIBUTE_TYPE_INVALID;
  gpointer value = nullptr;
  GFileAttributeStatus status = G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING;
  ASSERT_TRUE(g_file_info_get_attribute_data(info, "test::u32", &type, &value, &status));
  EXPECT_EQ(type, G_FILE_ATTRIBUTE_TYPE_UINT32);
  // For a number, the returned pointer leads to the stored value. It is read here, before the
  // attribute is removed below.
  EXPECT_EQ(*static_cast<guint32 *>(value), 77u);
  EXPECT_EQ(status, G_FILE_ATTRIBUTE_STATUS_UNSET);
  EXPECT_FALSE(g_file_info_get_attribute_data(info, "test::none", &type, &value, &status));
  EXPECT_TRUE(g_file_info_set_attribute_status(info, "test::u32", G_FILE_ATTRIBUTE_STATUS_SET));
  EXPECT_EQ(g_file_info_get_attribute_status(info, "test::u32"), G_FILE_ATTRIBUTE_STATUS_SET);
  // A status belongs to an attribute that is present; for an absent one the call reports false and
  // there is nothing to mark.
  EXPECT_FALSE(g_file_info_set_attribute_status(info, "test::none", G_FILE_ATTRIBUTE_STATUS_SET));
  g_file_info_remove_attribute(info, "test::u32");
  EXPECT_FALSE(g_file_info_has_attribute(info, "test::u32"));

  g_file_info_set_file_type(info, G_FILE_TYPE_SYMBOLIC_LINK);
  g_file_info_set_is_hidden(info, TRUE);
  g_file_info_set_is_symlink(info, TRUE);
  g_file_info_set_symlink_target(info, "../target");
  g_file_info_set_display_name(info, "Shown");
  g_file_info_set_edit_name(info, "Edited");
  g_file_info_set_sort_order(info, -3);
  // This one is written by its attribute name and read through the named getter, the reverse of
  // the cross-checks below.
  g_file_info_set_attribute_boolean(info, G_FILE_ATTRIBUTE_STANDARD_IS_BACKUP, TRUE);
  EXPECT_EQ(g_file_info_get_file_type(info), G_FILE_TYPE_SYMBOLIC_LINK);
  EXPECT_TRUE(g_file_info_get_is_hidden(info));
  EXPECT_TRUE(g_file_info_get_is_symlink(info));
  EXPECT_TRUE(g_file_info_get_is_backup(info));
  EXPECT_STREQ(g_file_info_get_symlink_target(info), "../target");
  EXPECT_STREQ(g_file_info_get_display_name(info), "Shown");
  EXPECT_STREQ(g_file_info_get_edit_name(info), "Edited");
  EXPECT_EQ(g_file_info_get_sort_order(info), -3);
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_STANDARD_TYPE),
            static_cast<guint32>(G_FILE_TYPE_SYMBOLIC_LINK))
      << "the named setters write the standard attributes";
  EXPECT_STREQ(g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_EDIT_NAME), "Edited");
  EXPECT_EQ(g_file_info_get_attribute_int32(info, G_FILE_ATTRIBUTE_STANDARD_SORT_ORDER), -3);

  Ref<GIcon> icon(g_themed_icon_new("text-plain"));
  // Prepending changes the icon itself, so it is done before the icon is stored in the record.
  g_themed_icon_prepend_name(G_THEMED_ICON(icon.get()), "text-x-readme");
  g_file_info_set_icon(info, icon);
  // The getter lends the record's icon without a new reference, so nothing is released here.
  GIcon *back = g_file_info_get_icon(info);
  ASSERT_NE(back, nullptr);
  const char *const *names = g_themed_icon_get_names(G_THEMED_ICON(back));
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "text-x-readme") << "the prepended name comes first";
  EXPECT_STREQ(names[1], "text-plain");
}

}  // namespace

namespace {

// Records carried through GObject properties and signals as boxed values: a copy of an info list is the
// same list (shared, counted) and a copy of a service target an equal target of its own.
TEST(BoxedRecords, InfoListsAndServiceTargets) {
  GFileAttributeInfoList *list = g_file_attribute_info_list_new();
  g_file_attribute_info_list_add(list, "test::a", G_FILE_ATTRIBUTE_TYPE_STRING, G_FILE_ATTRIBUTE_INFO_NONE);
  auto *copy = static_cast<GFileAttributeInfoList *>(g_boxed_copy(G_TYPE_FILE_ATTRIBUTE_INFO_LIST, list));
  ASSERT_NE(copy, nullptr);
  const GFileAttributeInfo *found = g_file_attribute_info_list_lookup(copy, "test::a");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->type, G_FILE_ATTRIBUTE_TYPE_STRING);
  // Freeing the boxed copy gives up only the copy's own hold, so the list must still answer the
  // lookup that follows.
  g_boxed_free(G_TYPE_FILE_ATTRIBUTE_INFO_LIST, copy);
  EXPECT_NE(g_file_attribute_info_list_lookup(list, "test::a"), nullptr) << "the original is still held";
  g_file_attribute_info_list_unref(list);

  // The arguments after the host name are port 5060, priority 10 and weight 20.
  GSrvTarget *target = g_srv_target_new("host.example", 5060, 10, 20);
  auto *twin = static_cast<GSrvTarget *>(g_boxed_copy(G_TYPE_SRV_TARGET, target));
  ASSERT_NE(twin, nullptr);
  // The copy must be a separate object, because each of the two is freed on its own below.
  EXPECT_NE(twin, target);
  EXPECT_STREQ(g_srv_target_get_hostname(twin), "host.example");
  EXPECT_EQ(g_srv_target_get_port(twin), 5060);
  g_boxed_free(G_TYPE_SRV_TARGET, twin);
  g_srv_target_free(target);
}

}  // namespace
