// Icons and their string form: themed icons, file icons, emblems and emblemed icons written and read back,
// and the errors of malformed strings.
#include "support/streamio_test.h"

#include <sys/stat.h>

#include <algorithm>

using namespace streamio_test;

namespace {

// Parses text and wraps the returned icon in a Ref. A string that fails to parse gives a null Ref
// and sets error, so callers test the pointer first and then look at the error.
Ref<GIcon> read_icon(const char *text, Error &error) { return Ref<GIcon>(g_icon_new_for_string(text, error.out())); }

TEST(Icons, StringsRoundTrip) {
  Ref<GIcon> single(g_themed_icon_new("folder"));
  EXPECT_EQ(take(g_icon_to_string(single)), "folder");
  Ref<GIcon> fallbacks(g_themed_icon_new_with_default_fallbacks("folder-velk-directory"));
  const char *const *names = g_themed_icon_get_names(G_THEMED_ICON(fallbacks.get()));
  // This has to stop the test: the list ends with a null, so if the first entry were that null,
  // names[1] would lie past the end.
  ASSERT_NE(names[0], nullptr);
  EXPECT_STREQ(names[0], "folder-velk-directory");
  // The fallbacks are made by cutting the name at its last dash again and again:
  // "folder-velk-directory", then "folder-velk", then "folder", then the closing null.
  EXPECT_STREQ(names[1], "folder-velk");
  EXPECT_STREQ(names[2], "folder");
  EXPECT_EQ(names[3], nullptr);
  Ref<GIcon> plain_fallback(g_themed_icon_new_with_default_fallbacks("folder"));
  // A name without a dash has nothing to cut, so the list ends after the name itself.
  EXPECT_EQ(g_themed_icon_get_names(G_THEMED_ICON(plain_fallback.get()))[1], nullptr);

  // A name that reads as a URI or a path keeps the long form, so it comes back as a themed icon.
  Ref<GIcon> uri_like(g_themed_icon_new("x:/y"));
  EXPECT_EQ(take(g_icon_to_string(uri_like)), ". GThemedIcon x:/y");
  Ref<GIcon> path_like(g_themed_icon_new("/y"));
  EXPECT_EQ(take(g_icon_to_string(path_like)), ". GThemedIcon /y");

  // The length is passed as 2, so the array needs no closing null. The const_cast only fits the
  // parameter type of the C function.
  const char *two[] = {"folder", "velk-directory"};
  Ref<GIcon> pair(g_themed_icon_new_from_names(const_cast<char **>(two), 2));
  // A bare word can hold one name only, so two names take the long form: a dot, the type name,
  // then one word for each name.
  EXPECT_EQ(take(g_icon_to_string(pair)), ". GThemedIcon folder velk-directory");

  Ref<GFile> local(g_file_new_for_path("/usr/share/icons/x.png"));
  Ref<GIcon> file_icon(g_file_icon_new(local));
  EXPECT_EQ(take(g_icon_to_string(file_icon)), "/usr/share/icons/x.png");
  Ref<GFile> remote(g_file_new_for_uri("http://example.org/a%20b.png"));
  Ref<GIcon> remote_icon(g_file_icon_new(remote));
  // An icon for a remote file is written as its URI, with the escape %20 kept as it is, while a
  // local one is written as a plain path.
  EXPECT_EQ(take(g_icon_to_string(remote_icon)), "http://example.org/a%20b.png");

  Ref<GIcon> important(g_themed_icon_new("emblem-important"));
  Ref<GIcon> urgent(g_themed_icon_new("emblem-urgent"));
  Ref<GEmblem> e1(g_emblem_new_with_origin(important, G_EMBLEM_ORIGIN_TAG));
  Ref<GEmblem> e2(g_emblem_new(urgent));
  Ref<GIcon> emblemed(g_emblemed_icon_new(pair, e1));
  g_emblemed_icon_add_emblem(G_EMBLEMED_ICON(emblemed.get()), e2);
  // The same two emblems are added in the opposite order, e2 then e1. Equality must not depend on
  // the order in which emblems were added.
  Ref<GIcon> emblemed_other_order(g_emblemed_icon_new(pair, e2));
  g_emblemed_icon_add_emblem(G_EMBLEMED_ICON(emblemed_other_order.get()), e1);
  EXPECT_TRUE(g_icon_equal(emblemed, emblemed_other_order));

  // A file icon for a text that is no URI keeps the long form too.
  Ref<GFile> not_a_uri(g_file_new_for_uri("plain-words"));
  Ref<GIcon> odd_file_icon(g_file_icon_new(not_a_uri));
  EXPECT_EQ(take(g_icon_to_string(odd_file_icon)), ". GFileIcon plain-words");

  Error error;
  // The list covers each way of writing an icon: a bare name, the long form, a path, a URI and an
  // icon nested with its emblems. One error serves all rounds, because the first failed parse ends
  // the test.
  for (GIcon *icon : {single.get(), uri_like.get(), path_like.get(), pair.get(), file_icon.get(), remote_icon.get(),
                      emblemed.get(), odd_file_icon.get()}) {
    std::string text = take(g_icon_to_string(icon));
    Ref<GIcon> back = read_icon(text.c_str(), error);
    ASSERT_NE(back.get(), nullptr) << text << ": " << error.message();
    EXPECT_TRUE(g_icon_equal(back, icon)) << text;
    // Icons that compare equal must also hash alike, or an icon read back could not be found in a
    // hash table keyed by the first one.
    EXPECT_EQ(g_icon_hash(back.get()), g_icon_hash(icon)) << text;
  }
  // Another library's types of the same names are never picked: the names map to ours.
  Ref<GIcon> themed_back = read_icon(". GThemedIcon folder velk-directory", error);
  // The type check is false for null as well, so a failed parse would also show up here.
  EXPECT_TRUE(G_IS_THEMED_ICON(themed_back.get()));
  EXPECT_FALSE(g_icon_equal(single, file_icon));
  EXPECT_TRUE(g_icon_equal(nullptr, nullptr));
}

TEST(Icons, MalformedStringsAreErrors) {
  // Each row breaks the long form in a different place: the space after the dot, the type name,
  // the version after the type name, the nested emblem, or the interface the type must have. In
  // the version, "x" is no number at all, while "1" is a number that GThemedIcon does not accept.
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {".GThemedIcon folder", "Can't handle the supplied version the icon encoding"},
      {". NoSuchType x", "No type for class name NoSuchType"},
      {". GThemedIcon.x folder", "Malformed version number: x"},
      {". GThemedIcon.1 folder", "Can't handle version 1 of GThemedIcon encoding"},
      {". GEmblemedIcon folder emblem-important", "Expected a GEmblem for GEmblemedIcon"},
      {". GObject x", "Type GObject does not implement the GIcon interface"},
  };
  for (const Case &c : cases) {
    Error error;
    Ref<GIcon> icon = read_icon(c.text, error);
    EXPECT_EQ(icon.get(), nullptr) << c.text;
    EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT)) << c.text << ": " << error.message();
    EXPECT_EQ(error.message(), c.message) << c.text;
  }
}

TEST(Icons, ThemeImagesLoadThroughFileIcons) {
  std::string path = std::string(TEST_DATA_DIR) +
                     "/adwaita-icon-theme/usr/share/icons/Adwaita/16x16/places/folder-documents.png";
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
    GTEST_SKIP() << "adwaita-icon-theme is not unpacked (scripts/fetch-test-data)";
  Ref<GFile> file(g_file_new_for_path(path.c_str()));
  Ref<GIcon> icon(g_file_icon_new(file));
  Error error;
  // The string from take() is a temporary that lives until the end of the whole statement, so its
  // c_str() stays valid during the call.
  Ref<GIcon> back(g_icon_new_for_string(take(g_icon_to_string(icon)).c_str(), error.out()));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_TRUE(g_icon_equal(back, icon));
  // The operation keeps a pointer to capture, so capture must outlive it. The result may be passed
  // to the finish call only after wait() has returned.
  AsyncCapture capture;
  g_loadable_icon_load_async(G_LOADABLE_ICON(back.get()), 16, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Ref<GInputStream> stream(
      g_loadable_icon_load_finish(G_LOADABLE_ICON(back.get()), capture.result, nullptr, error.out()));
  ASSERT_NE(stream.get(), nullptr) << error.message();
  std::string bytes;
  char buffer[4096];
  gssize n;
  // One read may return less than the buffer holds, so it repeats until 0, the end of the stream,
  // or -1, an error. The check after the loop tells these two apart.
  while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, error.out())) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  ASSERT_EQ(n, 0);
  // A PNG's own signature, and every byte of the file.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(bytes.size(), static_cast<size_t>(st.st_size));
}

TEST(Icons, FileIconsLoadAsStreams) {
  // The test needs this file to exist, as it does on Debian-based systems.
  Ref<GFile> file(g_file_new_for_path("/etc/debian_version"));
  Ref<GIcon> icon(g_file_icon_new(file));
  Error error;
  char *type = nullptr;
  Ref<GInputStream> stream(g_loadable_icon_load(G_LOADABLE_ICON(icon.get()), 48, &type, nullptr, error.out()));
  ASSERT_NE(stream.get(), nullptr) << error.message();
  char buffer[4];
  // Only the absence of an error is checked, so an empty file, which reads as 0, passes too.
  EXPECT_GE(g_input_stream_read(stream, buffer, sizeof buffer, nullptr, error.out()), 0);
  g_free(type);
}

}  // namespace

namespace {

// An icon with emblems: the base icon, each emblem's icon and origin, in the order added.
TEST(Icons, EmblemsKeepTheirIconsAndOrigins) {
  Ref<GIcon> base(g_themed_icon_new("folder"));
  Ref<GIcon> star(g_themed_icon_new("emblem-favorite")), lock(g_themed_icon_new("emblem-readonly"));
  Ref<GEmblem> favourite(g_emblem_new_with_origin(star, G_EMBLEM_ORIGIN_TAG));
  Ref<GEmblem> readonly(g_emblem_new(lock));
  // The getter lends the emblem's own icon without a new reference, so the pointers are compared
  // directly and nothing is released.
  EXPECT_EQ(g_emblem_get_icon(favourite), star.get());
  EXPECT_EQ(g_emblem_get_origin(favourite), G_EMBLEM_ORIGIN_TAG);
  EXPECT_EQ(g_emblem_get_origin(readonly), G_EMBLEM_ORIGIN_UNKNOWN) << "the default";
  Ref<GIcon> emblemed(g_emblemed_icon_new(base, favourite));
  g_emblemed_icon_add_emblem(G_EMBLEMED_ICON(emblemed.get()), readonly);
  EXPECT_EQ(g_emblemed_icon_get_icon(G_EMBLEMED_ICON(emblemed.get())), base.get());
  // The list belongs to the emblemed icon and is not freed here.
  GList *emblems = g_emblemed_icon_get_emblems(G_EMBLEMED_ICON(emblemed.get()));
  ASSERT_EQ(g_list_length(emblems), 2u);
  std::vector<GIcon *> icons;
  for (GList *l = emblems; l != nullptr; l = l->next) icons.push_back(g_emblem_get_icon(G_EMBLEM(l->data)));
  // Both icons must be somewhere in the list; their positions are not compared.
  EXPECT_NE(std::find(icons.begin(), icons.end(), star.get()), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), lock.get()), icons.end());
}

}  // namespace
