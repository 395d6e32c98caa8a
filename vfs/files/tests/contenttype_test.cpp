// Content types and applications against registry files written for each test: guessing, equality through
// program identifiers, MIME types, descriptions, icons, the applications of a type, and launching a
// program that records its arguments.
#include "support/streamio_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>

using namespace streamio_test;

namespace {

// Checks what content types and applications answer when the registry is a text file the test
// wrote itself. A test passes its sections to the fixture, which writes them to a new file and
// points an environment variable at it; teardown clears the variable, so tests that write no
// registry read the installed one. For that registry the expected types are worked out separately
// from the glob list and compared extension by extension. Launching is checked with a small shell
// script that records its arguments in a file, which the test polls because the program runs on
// its own.
class Associations : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/streamio-types-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    g_unsetenv("STREAMIO_REGISTRY_FILE");
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Points streamio at a registry with these sections (after the header).
  void use_registry(const std::string &body) {
    // The counter gives each call its own file, registry-1.reg, then registry-2.reg, so a second
    // call in one test does not overwrite the first.
    std::string path = dir + "/registry-" + std::to_string(++generation) + ".reg";
    std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n" << body;
    g_setenv("STREAMIO_REGISTRY_FILE", path.c_str(), TRUE);
  }
  std::string dir;
  int generation = 0;
};

std::vector<std::string> icon_names(GIcon *icon) {
  std::vector<std::string> names;
  // The name array belongs to the icon and ends in null, so the names are copied and nothing is
  // freed.
  for (const char *const *n = g_themed_icon_get_names(G_THEMED_ICON(icon)); *n != nullptr; n++) names.push_back(*n);
  return names;
}

TEST_F(Associations, GuessesFromNamesAndData) {
  use_registry("");
  const guchar hello[] = "hello\n";
  // Only the text after the last dot counts, and its case is kept.
  EXPECT_EQ(take(g_content_type_guess("report.final.PDF", nullptr, 0, nullptr)), ".PDF");
  // The dot in the directory "/a.b" is not an extension, so the data decides. The length 6 leaves
  // out the array's closing zero byte, since a zero byte makes data binary, as the case of three
  // bytes below shows.
  EXPECT_EQ(take(g_content_type_guess("/a.b/README", hello, 6, nullptr)), ".txt");
  EXPECT_EQ(take(g_content_type_guess("README", nullptr, 0, nullptr)), "*");
  const guchar binary[] = {'a', 0, 'b'};
  EXPECT_EQ(take(g_content_type_guess(nullptr, binary, 3, nullptr)), "*");
  // Data of length zero counts as text, unlike the null data above, which gives "*".
  EXPECT_EQ(take(g_content_type_guess(nullptr, hello, 0, nullptr)), ".txt");
  // 0xe9 followed by a tab is not valid UTF-8, yet the bytes pass as text: high bytes, tab and
  // backspace are not signs of binary data.
  const guchar latin[] = {'c', 'a', 'f', 0xe9, '\t', '\b'};
  EXPECT_EQ(take(g_content_type_guess(nullptr, latin, 6, nullptr)), ".txt");
  EXPECT_TRUE(g_content_type_is_unknown("*"));
  EXPECT_FALSE(g_content_type_is_unknown(".txt"));
  EXPECT_TRUE(g_content_type_can_be_executable(".exe"));
  // This check is exact about case, while the equality of types ignores it (".TXT" equals ".txt"
  // in the next test).
  EXPECT_FALSE(g_content_type_can_be_executable(".EXE"));
  EXPECT_EQ(g_content_type_guess_for_tree(nullptr), nullptr);
}

TEST_F(Associations, TypesFromTheRegistry) {
  // ".txt" and ".text" share the program identifier txtfile, but only ".txt" has a MIME type and a
  // perceived type of its own. ".self" has an icon entry of "%1", and "unrelated" is a key that is
  // no type.
  use_registry(
      "[HKEY_CLASSES_ROOT\\.txt]\n@=\"txtfile\"\n\"Content Type\"=\"text/plain\"\n\"PerceivedType\"=\"text\"\n"
      "[HKEY_CLASSES_ROOT\\.text]\n@=\"txtfile\"\n"
      "[HKEY_CLASSES_ROOT\\txtfile]\n@=\"Text Document\"\n"
      "[HKEY_CLASSES_ROOT\\txtfile\\DefaultIcon]\n@=\"text-x-generic\"\n"
      "[HKEY_CLASSES_ROOT\\.self]\n@=\"selffile\"\n"
      "[HKEY_CLASSES_ROOT\\selffile\\DefaultIcon]\n@=\"%1\"\n"
      "[HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\text/plain]\n\"Extension\"=\".txt\"\n"
      "[HKEY_CLASSES_ROOT\\unrelated]\n");
  EXPECT_TRUE(g_content_type_equals(".TXT", ".txt"));
  // Equal because both extensions lead to txtfile; ".self" leads to selffile and so differs.
  EXPECT_TRUE(g_content_type_equals(".text", ".txt"));
  EXPECT_FALSE(g_content_type_equals(".self", ".txt"));
  // The parent "text" comes from the PerceivedType value, which ".self" lacks.
  EXPECT_TRUE(g_content_type_is_a(".txt", "text"));
  EXPECT_FALSE(g_content_type_is_a(".self", "text"));
  EXPECT_EQ(take(g_content_type_get_mime_type(".txt")), "text/plain");
  // With no registered MIME type one is built from the extension without its dot; "*" and the
  // directory type get the general binary type instead.
  EXPECT_EQ(take(g_content_type_get_mime_type(".xyz")), "application/x-ext-xyz");
  EXPECT_EQ(take(g_content_type_get_mime_type("*")), "application/octet-stream");
  EXPECT_EQ(take(g_content_type_get_mime_type("inode/directory")), "application/octet-stream");
  // The way back goes through the Extension value in the MIME database section. There is no
  // section for image/png, so the answer is null, shown as "(null)".
  EXPECT_EQ(take(g_content_type_from_mime_type("text/plain")), ".txt");
  EXPECT_EQ(take(g_content_type_from_mime_type("image/png")), "(null)");
  // The description is the default value of txtfile, reached through the program identifier; an
  // extension without one is described by its own text.
  EXPECT_EQ(take(g_content_type_get_description(".text")), "Text Document");
  EXPECT_EQ(take(g_content_type_get_description(".xyz")), ".xyz filetype");
  EXPECT_EQ(take(g_content_type_get_description("*")), "Unknown type");

  Ref<GIcon> text_icon(g_content_type_get_icon(".text"));
  EXPECT_EQ(icon_names(text_icon), std::vector<std::string>{"text-x-generic"});
  // An icon of "%1" stands for the file itself, so there is no name to use and the built-in one
  // takes its place.
  Ref<GIcon> self_icon(g_content_type_get_icon(".self"));
  EXPECT_EQ(icon_names(self_icon), (std::vector<std::string>{"velk-file", "velk"}));
  Ref<GIcon> dir_first(g_content_type_get_icon("inode/directory"));
  // The order of these two requests matters: the first for a type carries the fallback name
  // "velk", the second does not.
  Ref<GIcon> dir_second(g_content_type_get_icon("inode/directory"));
  EXPECT_EQ(icon_names(dir_first), (std::vector<std::string>{"velk-directory", "velk"}));
  EXPECT_EQ(icon_names(dir_second), std::vector<std::string>{"velk-directory"});

  GList *types = g_content_types_get_registered();
  std::vector<std::string> names;
  for (GList *l = types; l != nullptr; l = l->next) names.push_back(static_cast<char *>(l->data));
  g_list_free_full(types, g_free);
  // Only keys that begin with a dot are types, so txtfile, selffile, MIME and unrelated are left
  // out; the rest come in the order they were written.
  EXPECT_EQ(names, (std::vector<std::string>{".txt", ".text", ".self"}));
}

TEST_F(Associations, TheInstalledRegistryKnowsCommonTypes) {
  // Without STREAMIO_REGISTRY_FILE the library reads the registry made from shared-mime-info.
  if (!g_file_test("/usr/share/mime/globs2", G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no shared-mime-info glob list here";
  EXPECT_EQ(take(g_content_type_get_mime_type(".png")), "image/png");
  EXPECT_EQ(take(g_content_type_from_mime_type("text/plain")), ".txt");
  EXPECT_TRUE(g_content_type_is_a(".jpg", "image"));
  Ref<GFile> file(g_file_new_for_path("/usr/share/common-licenses/GPL-3"));
  Error error;
  Ref<GFileInfo> info(
      g_file_query_info(file, "standard::content-type,standard::icon", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(info.get(), nullptr);
  EXPECT_STREQ(g_file_info_get_content_type(info), "*") << "no extension and the data is not read";
  Ref<GFile> dir(g_file_new_for_path("/usr/share"));
  Ref<GFileInfo> dir_info(
      g_file_query_info(dir, "standard::content-type,standard::icon", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  EXPECT_STREQ(g_file_info_get_content_type(dir_info), "inode/directory");
  // The icon is borrowed from the file information, so dir_info has to stay alive while the names
  // are read.
  GIcon *icon = g_file_info_get_icon(dir_info);
  ASSERT_NE(icon, nullptr);
  std::vector<std::string> names = icon_names(icon);
  ASSERT_FALSE(names.empty());
  // Only the last name, the most general fallback, is checked; the more specific ones before it
  // are left open.
  EXPECT_EQ(names.back(), "folder");
}

// The type shared-mime-info's glob list gives a name ending in ".ext" (lower case), worked out here from
// the list itself: the highest weight, then a glob matching with its own case over one that matches only
// when case is ignored, then the first listed.
std::map<std::string, std::string> types_by_extension(const std::string &globs) {
  struct best {
    // The best glob seen so far for one extension; exact means the glob is written in lower case,
    // as the looked-up names are.
    int weight;
    bool exact;
    std::string type;
  };
  std::map<std::string, best> found;
  std::ifstream in(globs);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    // A line such as "50:text/x-csrc:*.c:cs" splits into weight, type, glob and flags; the flags
    // may be absent.
    for (std::string f; std::getline(split, f, ':');) fields.push_back(f);
    if (fields.size() < 3 || fields[2].rfind("*.", 0) != 0) continue;
    std::string written = fields[2].substr(2);
    // An extension is only the part after the last dot, so "*.tar.gz", whose rest is "tar.gz", is
    // skipped along with globs that hold further wildcards.
    if (written.empty() || written.find_first_of("*?[.") != std::string::npos) continue;
    if (fields[1].find('/') == std::string::npos || fields[1].find_first_of(" \"=") != std::string::npos) continue;
    std::string lower = written;
    for (char &c : lower) c = static_cast<char>(g_ascii_tolower(c));
    // The added commas make "cs" match as a whole flag only: "cs" becomes ",cs,", while a longer
    // flag that merely contains the letters is not found.
    bool case_sensitive = fields.size() > 3 && ("," + fields[3] + ",").find(",cs,") != std::string::npos;
    bool exact = written == lower;
    // A case-sensitive glob with capitals, such as "*.C", can never match a lower-case name, so it
    // must not compete for "c".
    if (case_sensitive && !exact) continue;
    best candidate{std::stoi(fields[0]), exact, fields[1]};
    auto it = found.find(lower);
    if (it == found.end()) {
      found.emplace(lower, candidate);
    } else if (candidate.weight > it->second.weight ||
               (candidate.weight == it->second.weight && candidate.exact && !it->second.exact)) {
      it->second = candidate;
    }
  }
  std::map<std::string, std::string> types;
  for (const auto &[ext, b] : found) types[ext] = b.type;
  return types;
}

TEST_F(Associations, TheInstalledRegistryGivesTheGlobListsTypesAndThePartsIcons) {
  const std::string globs = "/usr/share/mime/globs2";
  if (!g_file_test(globs.c_str(), G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no shared-mime-info glob list here";
  std::map<std::string, std::string> expected = types_by_extension(globs);
  // Without this, a list that yields few or no entries would let the loop below pass while
  // checking almost nothing.
  ASSERT_GT(expected.size(), 500u);
  EXPECT_EQ(expected["c"], "text/x-csrc");
  EXPECT_EQ(take(g_content_type_get_mime_type(".c")), "text/x-csrc");
  EXPECT_EQ(take(g_content_type_get_mime_type(".h")), "text/x-chdr");
  size_t wrong = 0;
  for (const auto &[ext, type] : expected) {
    std::string key = "." + ext;
    std::string got = take(g_content_type_get_mime_type(key.c_str()));
    // The count goes up for each mismatch, but only the first ten are printed; both checks in the
    // loop share it, and the test at the end needs it to be zero.
    if (got != type && wrong++ < 10) ADD_FAILURE() << key << ": " << got << " where the glob list gives " << type;
    // The type's extension leads back to it (here every type checked has one of its own).
    char *back = g_content_type_from_mime_type(type.c_str());
    // A type with no extension gives null, which turns into an empty text here and so counts as a
    // mismatch.
    std::string round = back != nullptr ? take(g_content_type_get_mime_type(back)) : "";
    g_free(back);
    if (round != type && wrong++ < 10) ADD_FAILURE() << type << " has an extension of type " << round;
    // No type of this registry has an icon of its own: the built-in name, with its fallback the first time.
    std::string name = key == ".exe" || key == ".com" || key == ".bat" ? "velk-execute" : "velk-file";
    // The fallback is remembered per extension, not per icon name: many keys share "velk-file",
    // yet each shows "velk" on its own first request. The map holds each extension once, so this
    // is that first request.
    Ref<GIcon> first(g_content_type_get_icon(key.c_str()));
    Ref<GIcon> again(g_content_type_get_icon(key.c_str()));
    EXPECT_EQ(icon_names(first), (std::vector<std::string>{name, "velk"})) << key;
    EXPECT_EQ(icon_names(again), std::vector<std::string>{name}) << key;
  }
  EXPECT_EQ(wrong, 0u);
}

// A program that writes each of its arguments on a line of its own into the file beside it.
std::string write_recorder(const std::string &dir) {
  // The space in the name is deliberate input: the command in the registry has to be split by its
  // quotes, not at each space.
  std::string path = dir + "/record args";
  std::ofstream(path)
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/recorded\"\n";
  chmod(path.c_str(), 0755);
  return path;
}

std::string read_all(const std::string &path) {
  // A file that is not there yet reads as empty text, so callers can poll before the program has
  // written anything.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(Associations, ApplicationsOfATypeAndLaunching) {
  std::string recorder = write_recorder(dir);
  // Applications of ".note" are named in several places: by the one-letter value "a", by a subkey,
  // by a program identifier, by the perceived type "text" and by the user's own list. Several
  // repeat viewer or editor, and the value "bb" is not a single letter, so three identifiers are
  // expected.
  use_registry(
      "[HKEY_CLASSES_ROOT\\.note]\n@=\"notefile\"\n\"PerceivedType\"=\"text\"\n"
      "[HKEY_CLASSES_ROOT\\.note\\OpenWithList]\n\"a\"=\"viewer\"\n\"bb\"=\"ignored\"\n"
      "[HKEY_CLASSES_ROOT\\.note\\OpenWithList\\editor]\n"
      "[HKEY_CLASSES_ROOT\\.note\\OpenWithProgids]\n\"notefile\"=\"\"\n"
      "[HKEY_CLASSES_ROOT\\SystemFileAssociations\\text\\OpenWithList\\viewer]\n"
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.note\\OpenWithList]\n"
      "\"a\"=\"editor\"\n"
      "[HKEY_CLASSES_ROOT\\notefile\\shell\\open\\command]\n@=\"\\\"" +
      recorder +
      "\\\" --open \\\"%1\\\" tail\"\n"
      "[HKEY_CLASSES_ROOT\\notefile]\n\"FriendlyAppName\"=\"Note Recorder\"\n"
      "[HKEY_CLASSES_ROOT\\Applications\\viewer\\shell\\open\\command]\n@=\"/usr/bin/viewer %1\"\n"
      "[HKEY_CLASSES_ROOT\\Applications\\viewer]\n\"NoOpenWith\"=\"\"\n"
      "[HKEY_CLASSES_ROOT\\Applications\\editor\\shell\\open\\command]\n@=\"/usr/bin/editor\"\n"
      "[HKEY_CLASSES_ROOT\\Applications\\self.sh\\shell\\open\\command]\n@=\"%1\"\n");
  GList *apps = g_app_info_get_all_for_type(".note");
  std::vector<std::string> ids, executables;
  for (GList *l = apps; l != nullptr; l = l->next) {
    ids.push_back(g_app_info_get_id(G_APP_INFO(l->data)));
    // An application may have no executable, and a string cannot be built from null.
    const char *exe = g_app_info_get_executable(G_APP_INFO(l->data));
    executables.push_back(exe != nullptr ? exe : "(none)");
  }
  g_list_free_full(apps, g_object_unref);
  // Newest first, each executable once.
  EXPECT_EQ(ids, (std::vector<std::string>{"editor", "viewer", "notefile"}));
  // For notefile the quotes are taken off and the arguments dropped, which leaves the script's
  // path with its space.
  EXPECT_EQ(executables, (std::vector<std::string>{"/usr/bin/editor", "/usr/bin/viewer", recorder}));

  // This list holds the three entries below Applications in written order: viewer, editor,
  // self.sh. The code below reaches them by position; notefile is not among them because it has no
  // entry there.
  GList *all = g_app_info_get_all();
  ASSERT_EQ(g_list_length(all), 3u);
  GAppInfo *viewer = G_APP_INFO(all->data);
  EXPECT_STREQ(g_app_info_get_name(viewer), "viewer");
  EXPECT_STREQ(g_app_info_get_display_name(viewer), "viewer");
  // The NoOpenWith value hides viewer by being present; editor has no such value.
  EXPECT_FALSE(g_app_info_should_show(viewer));
  EXPECT_TRUE(g_app_info_should_show(G_APP_INFO(all->next->data)));
  Ref<GAppInfo> copy(g_app_info_dup(viewer));
  EXPECT_TRUE(g_app_info_equal(copy, viewer));
  EXPECT_FALSE(g_app_info_equal(viewer, G_APP_INFO(all->next->data)));
  Error error;
  EXPECT_FALSE(g_app_info_add_supports_type(viewer, ".x", error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "g_app_info_add_supports_type not supported yet");

  Ref<GAppInfo> handler(g_app_info_get_default_for_type(".note", FALSE));
  ASSERT_NE(handler.get(), nullptr);
  // The default is the type's own program identifier, notefile, and not editor, which leads the
  // list above. Its name is taken from FriendlyAppName.
  EXPECT_STREQ(g_app_info_get_name(handler), "Note Recorder");
  EXPECT_EQ(g_app_info_get_default_for_type(".unknown", FALSE), nullptr);

  // A hostile name arrives as one argument, and nothing in it runs.
  std::string target = dir + "/my \"quoted\" $(touch pwned) note.note";
  std::ofstream(target) << "x";
  Ref<GFile> file(g_file_new_for_path(target.c_str()));
  Ref<GAppInfo> by_file(g_file_query_default_handler(file, nullptr, error.out()));
  ASSERT_NE(by_file.get(), nullptr) << error.message();
  // A one-element list on the stack that borrows the file, so it is not freed and must not outlive
  // it.
  GList files = {file.get(), nullptr, nullptr};
  ASSERT_TRUE(g_app_info_launch(by_file, &files, nullptr, error.out())) << error.message();
  std::string recorded_path = dir + "/recorded";
  // The launch does not wait for the program, so the record is polled for up to five seconds.
  // "tail" is the last argument, so once it has arrived the file is complete.
  for (int i = 0; i < 500 && read_all(recorded_path).find("tail\n") == std::string::npos; i++) g_usleep(10000);
  EXPECT_EQ(read_all(recorded_path), "--open\n" + target + "\ntail\n");
  // A command run from the name would create the file in its working directory, so both the test's
  // directory and the current one are checked.
  EXPECT_FALSE(g_file_test((dir + "/pwned").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test("pwned", G_FILE_TEST_EXISTS));

  // A file is never run as its own handler.
  GAppInfo *self = G_APP_INFO(all->next->next->data);
  // The command of self.sh is "%1" alone, so opening this executable script with it would mean
  // running the script, which would then leave the file "ran" beside it.
  std::string script = dir + "/self.sh";
  std::ofstream(script) << "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n";
  chmod(script.c_str(), 0755);
  Ref<GFile> script_file(g_file_new_for_path(script.c_str()));
  GList self_files = {script_file.get(), nullptr, nullptr};
  EXPECT_FALSE(g_app_info_launch(self, &self_files, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) << error.message();
  error.clear();
  // A script that had been started would write its file only after the call returned, so it gets a
  // moment before the check.
  g_usleep(100000);
  EXPECT_FALSE(g_file_test((dir + "/ran").c_str(), G_FILE_TEST_EXISTS));
  // viewer and self point into this list, so it is released only after their last use.
  g_list_free_full(all, g_object_unref);

  std::ofstream(dir + "/x.note") << "";
  // The file exists and its type has a handler, so the refusal comes from the URI and not from a
  // missing file or application.
  EXPECT_FALSE(g_app_info_launch_default_for_uri(("file://" + dir + "/x.note").c_str(), nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "URIs not supported");
  Ref<GFile> unknown(g_file_new_for_path((dir + "/x.unknown").c_str()));
  // The file is created so that the error can only be about the missing handler; the GFile made
  // before it is just a name.
  std::ofstream(dir + "/x.unknown") << "";
  EXPECT_EQ(g_file_query_default_handler(unknown, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "No application is registered as handling this file");
}

}  // namespace

namespace {

// What a registered application answers beyond its name, and the calls that have nothing behind them here:
// every answer and error as the application records and the dispatchers define them.
TEST_F(Associations, AnApplicationsOtherAnswers) {
  use_registry("[HKEY_CLASSES_ROOT\\Applications\\viewer\\shell\\open\\command]\n@=\"/usr/bin/viewer %1\"\n");
  GList *all = g_app_info_get_all();
  ASSERT_EQ(g_list_length(all), 1u);
  GAppInfo *viewer = G_APP_INFO(all->data);
  EXPECT_EQ(g_app_info_get_description(viewer), nullptr);
  EXPECT_EQ(g_app_info_get_icon(viewer), nullptr);
  EXPECT_EQ(g_app_info_get_commandline(viewer), nullptr);
  // The application takes files but not URIs, which matches the refused URI launch in the earlier
  // test.
  EXPECT_FALSE(g_app_info_supports_uris(viewer));
  EXPECT_TRUE(g_app_info_supports_files(viewer));
  EXPECT_FALSE(g_app_info_can_delete(viewer));
  EXPECT_FALSE(g_app_info_delete(viewer));
  EXPECT_FALSE(g_app_info_can_remove_supports_type(viewer));
  Error error;
  EXPECT_FALSE(g_app_info_remove_supports_type(viewer, ".x", error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "g_app_info_remove_supports_type not supported yet");
  EXPECT_FALSE(g_app_info_set_as_default_for_extension(viewer, "x", error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "g_app_info_set_as_default_for_extension not supported yet");
  g_app_info_reset_type_associations(".x");  // does nothing
  EXPECT_EQ(g_app_info_create_from_commandline("/usr/bin/true", "t", G_APP_INFO_CREATE_NONE, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Association creation not supported on win32");

  Ref<GAppLaunchContext> context(g_app_launch_context_new());
  ASSERT_TRUE(G_IS_APP_LAUNCH_CONTEXT(context.get()));
  EXPECT_TRUE(g_type_is_a(g_app_launch_context_get_type(), G_TYPE_OBJECT));
  // The base launch context has no display and no startup identifier to offer, so both answers are
  // null.
  EXPECT_EQ(g_app_launch_context_get_display(context, viewer, nullptr), nullptr);
  EXPECT_EQ(g_app_launch_context_get_startup_notify_id(context, viewer, nullptr), nullptr);
  g_app_launch_context_launch_failed(context, "id-1");  // nothing to tell
  g_list_free_full(all, g_object_unref);
}

}  // namespace
