// GObject type names are process-wide. streamio's types take names of their own, so another library in the
// process that registers "GInputStream" and the like first neither breaks streamio nor is broken by it.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

GType register_foreign_object(const char *name) {
  return g_type_register_static_simple(G_TYPE_OBJECT, name, sizeof(GObjectClass), nullptr, sizeof(GObject), nullptr,
                                       GTypeFlags(0));
}

// One process: the foreign names are taken before streamio registers anything.
TEST(TypeNames, StreamioAndAnotherLibraryShareAProcess) {
  const char *taken_first[] = {"GInputStream", "GCancellable", "GMemoryInputStream", "GSimpleAsyncResult"};
  for (const char *name : taken_first) ASSERT_NE(register_foreign_object(name), G_TYPE_INVALID) << name;
  static const GEnumValue foreign_values[] = {{0, "FOREIGN_FAILED", "failed"}, {0, nullptr, nullptr}};
  ASSERT_NE(g_enum_register_static("GIOErrorEnum", foreign_values), G_TYPE_INVALID);
  ASSERT_NE(g_type_register_static_simple(G_TYPE_INTERFACE, "GSeekable", sizeof(GTypeInterface), nullptr, 0, nullptr,
                                          GTypeFlags(0)),
            G_TYPE_INVALID);

  // streamio works all the same.
  Ref<GCancellable> cancellable(g_cancellable_new());
  ASSERT_TRUE(G_IS_CANCELLABLE(cancellable.get()));
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(cancellable.get()), "StreamioCancellable");
  Ref<GInputStream> input(g_memory_input_stream_new_from_data("hello", -1, nullptr));
  ASSERT_TRUE(G_IS_SEEKABLE(input.get()));
  char buffer[8] = {};
  EXPECT_EQ(g_input_stream_read(input, buffer, sizeof buffer, cancellable, nullptr), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_STREQ(g_type_name(G_TYPE_IO_ERROR_ENUM), "StreamioIOErrorEnum");
  gpointer klass = g_type_class_ref(G_TYPE_IO_ERROR_ENUM);
  EXPECT_EQ(g_enum_get_value_by_nick(G_ENUM_CLASS(klass), "invalid-data")->value, G_IO_ERROR_INVALID_DATA);
  g_type_class_unref(klass);

  // And after streamio's types exist, the names it does not use stay free for others.
  GType streamio_types[] = {
      G_TYPE_OUTPUT_STREAM,   G_TYPE_FILTER_INPUT_STREAM,       G_TYPE_DATA_INPUT_STREAM, G_TYPE_CONVERTER,
      G_TYPE_ZLIB_COMPRESSOR, G_TYPE_CHARSET_CONVERTER,         G_TYPE_ASYNC_RESULT,      G_TYPE_INITABLE,
      G_TYPE_CONVERTER_FLAGS, G_TYPE_OUTPUT_STREAM_SPLICE_FLAGS};
  for (GType type : streamio_types) {
    const char *registered = g_type_name(type);
    ASSERT_TRUE(g_str_has_prefix(registered, "Streamio")) << registered;
    std::string c_name = std::string("G") + (registered + strlen("Streamio"));
    EXPECT_EQ(g_type_from_name(c_name.c_str()), G_TYPE_INVALID) << c_name;
    EXPECT_NE(register_foreign_object(c_name.c_str()), G_TYPE_INVALID) << c_name;
  }
}

}  // namespace
