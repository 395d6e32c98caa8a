// Local files against the Linux file system itself: the information of every kind of entry compared with
// stat and lstat, enumeration compared with readdir, renames, moves, deletes, links, trash, the safe replace
// and its guards, and copies.
#include "support/streamio_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>

using namespace streamio_test;

namespace {

// Creates or rewrites a file with exactly this content and mode. It returns void because the
// ASSERT macros need that, and a failed one leaves only this helper, not the calling test. An
// existing file is truncated and keeps its inode, which the tests with hard links and tags build
// on.
void write_file(const std::string &path, const std::string &content, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  // The mode given to open() is reduced by the umask and ignored for a file that already exists,
  // so it is set again here.
  chmod(path.c_str(), mode);
}

// Returns the whole content, null bytes included, since the string is built with the length. A
// file that cannot be read gives "(missing)", which a comparison can tell from an empty file and
// which reads well in a failure message.
std::string read_file(const std::string &path) {
  gchar *contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "(missing)";
  std::string result(contents, length);
  g_free(contents);
  return result;
}

// Uses lstat, so a link that leads nowhere still counts as existing.
bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A fresh directory for each test, removed with everything in it afterwards.
class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/streamio-local-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The permissions are opened first because a test may leave a directory without write
    // permission, such as the 0500 one, and rm could not empty that for an ordinary user.
    std::string command = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string at(const std::string &name) const { return dir + "/" + name; }
  // Returns a new reference that the caller owns, which is why the call sites put it straight into
  // a Ref.
  GFile *file(const std::string &name) const { return g_file_new_for_path(at(name).c_str()); }
  std::string dir;
};

// ---- Information against stat ----

struct Fixture {
  std::string name;
  // G_FILE_TYPE_UNKNOWN here marks an entry whose following query must fail with NOT_FOUND instead
  // of giving an info.
  GFileType followed;  // the type a following query gives
  GFileType unfollowed;  // with NOFOLLOW
};

// Compares one info with a stat of the same entry. The caller must take st the same way as the
// info, following links or not, and after the query, because the access time in the info may be
// older than the one in st but not newer. The checks do not stop at the first mismatch, so one run
// shows them all.
void expect_matches_stat(GFileInfo *info, const struct stat &st, const std::string &what) {
  EXPECT_EQ(g_file_info_get_size(info), st.st_size) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::mode"), st.st_mode) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint64(info, "unix::inode"), st.st_ino) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::nlink"), st.st_nlink) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::uid"), st.st_uid) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::gid"), st.st_gid) << what;
  // The attribute has 32 bits while st_dev is wider, so the expected value is cut down in the same
  // way before comparing.
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::device"), static_cast<guint32>(st.st_dev)) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::rdev"), static_cast<guint32>(st.st_rdev)) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "unix::block-size"), st.st_blksize) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint64(info, "unix::blocks"), static_cast<guint64>(st.st_blocks)) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint64(info, "time::modified"), static_cast<guint64>(st.st_mtim.tv_sec)) << what;
  // Nanoseconds become microseconds by integer division, so 123456789 ns must be reported as
  // 123456.
  EXPECT_EQ(g_file_info_get_attribute_uint32(info, "time::modified-usec"), st.st_mtim.tv_nsec / 1000) << what;
  // Sniffing the content type reads the entry, which may move its access time on before the stat.
  EXPECT_LE(g_file_info_get_attribute_uint64(info, "time::access"), static_cast<guint64>(st.st_atim.tv_sec)) << what;
  EXPECT_EQ(g_file_info_get_attribute_uint64(info, "time::changed"), static_cast<guint64>(st.st_ctim.tv_sec)) << what;
  char expected_id[64];
  // The identifier is the letter l, the device and the inode: device 2049 and inode 77 give
  // "l2049:77". The device is printed at full width here, unlike in unix::device.
  std::snprintf(expected_id, sizeof expected_id, "l%llu:%llu", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  EXPECT_STREQ(g_file_info_get_attribute_string(info, "id::file"), expected_id) << what;
  char expected_etag[64];
  // The tag is the modification time as seconds and microseconds without zero padding: 1700000000
  // s and 5000 ns give "1700000000:5".
  std::snprintf(expected_etag, sizeof expected_etag, "%lu:%lu", static_cast<unsigned long>(st.st_mtim.tv_sec),
                static_cast<unsigned long>(st.st_mtim.tv_nsec / 1000));
  EXPECT_STREQ(g_file_info_get_etag(info), expected_etag) << what;
  // The GTimeVal getter is deprecated, and the two macros silence the warning for this call alone,
  // so that the old function stays covered.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal modified;
  g_file_info_get_modification_time(info, &modified);
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_EQ(modified.tv_sec, st.st_mtim.tv_sec) << what;
}

TEST_F(LocalFiles, InformationOfEveryKindOfEntryMatchesStat) {
  write_file(at("regular"), "hello");
  write_file(at("empty"), "");
  write_file(at("private"), "secret", 0600);
  write_file(at("program"), "#!/bin/sh\n", 0755);
  write_file(at(".dot"), "x");
  write_file(at("a\\b"), "");
  write_file(at("new\nline"), "");
  write_file(at("space $(touch pwned)"), "");
  // These two bytes are not valid UTF-8. The entry must still be found under its raw name, while
  // its display name is made valid and marked, and it gets no copy name.
  write_file(at("bad\xff\xfe"), "");
  ASSERT_EQ(mkdir(at("directory").c_str(), 0755), 0);
  ASSERT_EQ(symlink("regular", at("link-to-file").c_str()), 0);
  ASSERT_EQ(symlink("directory", at("link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // bind() creates the entry in the directory. The path has to fit into sun_path, because snprintf
  // would cut a longer one short and the socket would appear under another name.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at("socket").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
  // A sparse file past 4 GiB: sizes and positions are 64-bit.
  int big = open(at("sparse").c_str(), O_WRONLY | O_CREAT, 0644);
  // 5LL << 30 is 5368709120 bytes. The LL is needed because the shift would overflow a 32-bit int.
  // Only the size is set, so no data is written.
  ASSERT_EQ(ftruncate(big, 5LL << 30), 0);
  close(big);

  const Fixture fixtures[] = {
      {"regular", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"empty", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"private", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"program", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {".dot", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"a\\b", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"new\nline", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"space $(touch pwned)", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"bad\xff\xfe", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
      {"directory", G_FILE_TYPE_DIRECTORY, G_FILE_TYPE_DIRECTORY},
      {"link-to-file", G_FILE_TYPE_REGULAR, G_FILE_TYPE_SYMBOLIC_LINK},
      {"link-to-dir", G_FILE_TYPE_DIRECTORY, G_FILE_TYPE_SYMBOLIC_LINK},
      // Followed, a link that leads nowhere is a file that is not there.
      {"dangling", G_FILE_TYPE_UNKNOWN, G_FILE_TYPE_SYMBOLIC_LINK},
      {"fifo", G_FILE_TYPE_SPECIAL, G_FILE_TYPE_SPECIAL},
      {"socket", G_FILE_TYPE_SPECIAL, G_FILE_TYPE_SPECIAL},
      {"sparse", G_FILE_TYPE_REGULAR, G_FILE_TYPE_REGULAR},
  };
  for (const Fixture &fixture : fixtures) {
    Ref<GFile> f(file(fixture.name));
    // Every entry is queried twice, once through links and once not, and each answer is compared
    // with the matching system call.
    for (bool follow : {true, false}) {
      std::string what = fixture.name + (follow ? " (followed)" : " (not followed)");
      Error error;
      Ref<GFileInfo> info(g_file_query_info(
          f, "*", follow ? G_FILE_QUERY_INFO_NONE : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error.out()));
      if (follow && fixture.followed == G_FILE_TYPE_UNKNOWN) {
        EXPECT_EQ(info.get(), nullptr) << what;
        expect_io_error(error, G_IO_ERROR_NOT_FOUND,
                        ("Error stating file '" + at(fixture.name) + "': No such file or directory").c_str());
        // There is no info to compare, so the remaining checks are skipped for this round.
        continue;
      }
      ASSERT_NE(info.get(), nullptr) << what << ": " << error.message();
      struct stat st;
      // The stat comes after the query because the access time check relies on that order. When
      // links are not followed, stat is not called at all and lstat fills st instead.
      bool followed_stat = follow && stat(at(fixture.name).c_str(), &st) == 0;
      if (!followed_stat) {
        ASSERT_EQ(lstat(at(fixture.name).c_str(), &st), 0);
      }
      expect_matches_stat(info, st, what);
      EXPECT_EQ(g_file_info_get_file_type(info), follow ? fixture.followed : fixture.unfollowed) << what;
      EXPECT_STREQ(g_file_info_get_attribute_byte_string(info, "standard::name"), fixture.name.c_str());
      // Being a link is expected in both rounds: "link-to-file" followed has the type of a regular
      // file but must still be reported as a symbolic link.
      bool is_link = fixture.unfollowed == G_FILE_TYPE_SYMBOLIC_LINK;
      EXPECT_EQ(g_file_info_get_is_symlink(info), is_link) << what;
      if (is_link) {
        EXPECT_TRUE(g_file_info_get_symlink_target(info) != nullptr) << what;
      }
      // Hidden is TRUE for dot-files and absent otherwise.
      EXPECT_EQ(g_file_info_has_attribute(info, "standard::is-hidden"), fixture.name[0] == '.') << what;
      EXPECT_FALSE(g_file_info_has_attribute(info, "standard::is-backup")) << what;
      EXPECT_FALSE(g_file_info_has_namespace(info, "dos")) << what;
      // The expected value comes from access() and not from the mode bits, so it also holds for
      // root, who may read a file whatever its bits say.
      EXPECT_EQ(g_file_info_get_attribute_boolean(info, "access::can-read"),
                access(at(fixture.name).c_str(), R_OK) == 0)
          << what;
      EXPECT_EQ(g_file_info_get_attribute_boolean(info, "access::can-execute"),
                access(at(fixture.name).c_str(), X_OK) == 0)
          << what;
      EXPECT_TRUE(g_file_info_get_attribute_boolean(info, "access::can-rename")) << what;
      const char *display = g_file_info_get_display_name(info);
      ASSERT_NE(display, nullptr) << what;
      EXPECT_TRUE(g_utf8_validate(display, -1, nullptr)) << what;
      // Only the name with invalid bytes may carry the suffix, so the comparison also catches a
      // suffix added to a good name.
      EXPECT_EQ(g_str_has_suffix(display, " (invalid encoding)"), fixture.name == "bad\xff\xfe") << what;
      EXPECT_EQ(g_file_info_has_attribute(info, "standard::copy-name"), fixture.name != "bad\xff\xfe") << what;
    }
  }
  close(sock);
  // If the name "space $(touch pwned)" had ever passed through a shell, the command in it would
  // have created this file, either in the test directory or, as checked next, in the working
  // directory.
  EXPECT_FALSE(exists(at("pwned")));
  EXPECT_FALSE(exists("pwned"));
}

TEST_F(LocalFiles, OwnersAndStickyDirectories) {
  write_file(at("mine"), "");
  Ref<GFile> f(file("mine"));
  Error error;
  Ref<GFileInfo> info(g_file_query_info(f, "owner::*,access::*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(info.get(), nullptr);
  const char *user = g_file_info_get_attribute_string(info, "owner::user");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(std::string(user), g_get_user_name());
  EXPECT_NE(g_file_info_get_attribute_string(info, "owner::group"), nullptr);

  // In a sticky directory (/tmp), another user's file may not be renamed or deleted by us.
  if (geteuid() != 0) {
    struct stat tmp_stat;
    ASSERT_EQ(stat("/tmp", &tmp_stat), 0);
    // Without the sticky bit on /tmp the check below would show nothing about the sticky rule, so
    // the test stops here.
    ASSERT_TRUE(tmp_stat.st_mode & S_ISVTX);
    Ref<GFile> own(g_file_new_for_path(dir.c_str()));
    Ref<GFileInfo> own_info(g_file_query_info(own, "access::can-delete", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    // The sticky bit still lets the owner delete an entry, and the test directory belongs to the
    // user running the test.
    EXPECT_TRUE(g_file_info_get_attribute_boolean(own_info, "access::can-delete"));
  }
  // As root, the sticky rule is seen through another effective user: in a sticky directory that is not
  // theirs, a file that is not theirs may not be renamed or deleted, one of theirs may.
  if (geteuid() == 0) {
    // mkdtemp makes the directory with mode 0700. The other user needs search permission on it to
    // reach the sticky directory inside.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(at("sticky").c_str(), 01777), 0);
    // The umask may have removed write permission from the mode given to mkdir, so the full 01777
    // is set again.
    ASSERT_EQ(chmod(at("sticky").c_str(), 01777), 0);
    write_file(at("sticky/roots"), "");
    write_file(at("sticky/nobodys"), "");
    ASSERT_EQ(chown(at("sticky/nobodys").c_str(), 65534, 65534), 0);
    Ref<GFile> roots(file("sticky/roots"));
    Ref<GFile> nobodys(file("sticky/nobodys"));
    // Only the effective user changes, so the process can become root again. The checks on the
    // results wait until after the switch back, because a failed ASSERT returns from the test and
    // would leave the process running as user 65534.
    ASSERT_EQ(seteuid(65534), 0);
    Ref<GFileInfo> not_theirs(g_file_query_info(roots, "access::can-delete,access::can-rename", G_FILE_QUERY_INFO_NONE,
                                                nullptr, error.out()));
    Ref<GFileInfo> theirs(
        g_file_query_info(nobodys, "access::can-delete", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_NE(not_theirs.get(), nullptr);
    EXPECT_FALSE(g_file_info_get_attribute_boolean(not_theirs, "access::can-delete"));
    EXPECT_FALSE(g_file_info_get_attribute_boolean(not_theirs, "access::can-rename"));
    EXPECT_TRUE(g_file_info_get_attribute_boolean(theirs, "access::can-delete"));
  }
  // A 0500 directory: nothing in it can be renamed.
  ASSERT_EQ(mkdir(at("locked").c_str(), 0755), 0);
  write_file(at("locked/x"), "");
  ASSERT_EQ(chmod(at("locked").c_str(), 0500), 0);
  // Root is not held back by the missing write permission, so the expectations hold only for an
  // ordinary user. Mode 0500 still allows reading and searching, so the query itself succeeds.
  if (geteuid() != 0) {
    Ref<GFile> inside(file("locked/x"));
    Ref<GFileInfo> inside_info(g_file_query_info(inside, "access::can-rename,access::can-delete,access::can-trash",
                                                 G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    EXPECT_FALSE(g_file_info_get_attribute_boolean(inside_info, "access::can-rename"));
    EXPECT_FALSE(g_file_info_get_attribute_boolean(inside_info, "access::can-delete"));
    EXPECT_FALSE(g_file_info_get_attribute_boolean(inside_info, "access::can-trash"));
  }
}

TEST_F(LocalFiles, QueriesAskOnlyForWhatTheyNeed) {
  Ref<GFile> missing(file("missing"));
  Error error;
  EXPECT_EQ(g_file_query_info(missing, "standard::name", G_FILE_QUERY_INFO_NONE, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  error.clear();
  write_file(at("x"), "abc");
  Ref<GFile> x(file("x"));
  // An empty attribute string matches nothing. The query still succeeds, but the info must list no
  // attributes, not even the name.
  Ref<GFileInfo> empty(g_file_query_info(x, "", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  ASSERT_NE(empty.get(), nullptr);
  char **names = g_file_info_list_attributes(empty, nullptr);
  EXPECT_EQ(names[0], nullptr);
  g_strfreev(names);
  Ref<GFileInfo> size_only(g_file_query_info(x, "standard::size", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  names = g_file_info_list_attributes(size_only, nullptr);
  // Stops the test on an empty list, since names[1] would then lie past the closing null. After
  // the size nothing else may follow, even if it was learned from the same stat call.
  ASSERT_NE(names[0], nullptr);
  EXPECT_STREQ(names[0], "standard::size");
  EXPECT_EQ(names[1], nullptr);
  g_strfreev(names);

  // Settable attributes: the mode, as uint32 only.
  EXPECT_TRUE(g_file_set_attribute_uint32(x, "unix::mode", 0600, G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  struct stat st;
  ASSERT_EQ(stat(at("x").c_str(), &st), 0);
  // The mask 07777 drops the file type bits, which stat reports in the same field.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The value 0644 would fit a mode, but the attribute is uint32 and the call is not converted
  // from int32, so it must fail.
  EXPECT_FALSE(g_file_set_attribute_int32(x, "unix::mode", 0644, G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid attribute type (uint32 expected)");
  // This attribute can be queried but not set here, and the error for that differs from the one
  // for a wrong type.
  EXPECT_FALSE(g_file_set_attribute_uint64(x, "time::modified", 1, G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Setting attribute time::modified not supported");
  GFileAttributeInfoList *settable = g_file_query_settable_attributes(x, nullptr, error.out());
  ASSERT_NE(settable, nullptr);
  // The entry found belongs to the list, so it must be used before the list is released below and
  // is not freed by itself.
  const GFileAttributeInfo *mode = g_file_attribute_info_list_lookup(settable, "unix::mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->type, G_FILE_ATTRIBUTE_TYPE_UINT32);
  g_file_attribute_info_list_unref(settable);
}

TEST_F(LocalFiles, ThumbnailsFromTheCache) {
  std::string cache = at("cache");
  // The environment belongs to the whole process, so the variable is removed again at the end of
  // the test.
  g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
  write_file(at("picture.png"), "x");
  write_file(at("broken.png"), "x");
  // A thumbnail is named after the MD5 sum, in hex, of the file's URI, followed by ".png". The sum
  // is taken over the escaped URI and not over the path, so both steps must match the library's
  // own to find the file.
  auto thumb_name = [](const std::string &path) {
    char *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string name = take(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1)) + ".png";
    g_free(uri);
    return name;
  };
  std::string normal = cache + "/thumbnails/normal";
  std::string failed = cache + "/thumbnails/fail/tolvane-thumbnail-factory";
  ASSERT_EQ(g_mkdir_with_parents(normal.c_str(), 0700), 0);
  ASSERT_EQ(g_mkdir_with_parents(failed.c_str(), 0700), 0);
  // The content is no real image, so a hit can only come from the file's name and place in the
  // cache.
  write_file(normal + "/" + thumb_name(at("picture.png")), "png");
  write_file(failed + "/" + thumb_name(at("broken.png")), "png");
  Error error;
  Ref<GFile> picture(file("picture.png"));
  Ref<GFileInfo> info(g_file_query_info(picture, "thumbnail::*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  EXPECT_EQ(std::string(g_file_info_get_attribute_byte_string(info, "thumbnail::path")),
            normal + "/" + thumb_name(at("picture.png")));
  Ref<GFile> broken(file("broken.png"));
  Ref<GFileInfo> broken_info(g_file_query_info(broken, "thumbnail::*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  // A record in the fail directory gives the failed flag and no path, because there is no
  // thumbnail to show.
  EXPECT_FALSE(g_file_info_has_attribute(broken_info, "thumbnail::path"));
  EXPECT_TRUE(g_file_info_get_attribute_boolean(broken_info, "thumbnail::failed"));
  g_unsetenv("XDG_CACHE_HOME");
}

TEST_F(LocalFiles, FileSystemInformation) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Error error;
  Ref<GFileInfo> info(g_file_query_filesystem_info(d, "filesystem::*", nullptr, error.out()));
  ASSERT_NE(info.get(), nullptr);
  EXPECT_GT(g_file_info_get_attribute_uint64(info, "filesystem::size"), 0u);
  // The real numbers depend on the machine, so only their relation is checked.
  EXPECT_LE(g_file_info_get_attribute_uint64(info, "filesystem::free"),
            g_file_info_get_attribute_uint64(info, "filesystem::size"));
  // Only the presence is checked, because FALSE is a proper value here and the answer depends on
  // how the file system is mounted.
  EXPECT_TRUE(g_file_info_has_attribute(info, "filesystem::readonly"));
  EXPECT_NE(g_file_info_get_attribute_string(info, "filesystem::type"), nullptr);
  Ref<GFileInfo> none(g_file_query_filesystem_info(d, "", nullptr, error.out()));
  char **names = g_file_info_list_attributes(none, nullptr);
  EXPECT_EQ(names[0], nullptr);
  g_strfreev(names);
  Ref<GFile> proc(g_file_new_for_path("/proc/self"));
  Ref<GFileInfo> proc_info(g_file_query_filesystem_info(proc, "filesystem::type", nullptr, error.out()));
  // The type of the test directory's file system varies between machines, while /proc has a fixed
  // one, so only this name is compared exactly.
  EXPECT_STREQ(g_file_info_get_attribute_string(proc_info, "filesystem::type"), "proc");
}

// ---- Enumeration against readdir ----

std::set<std::string> readdir_names(const std::string &path) {
  // A set makes the comparison independent of the order in which the kernel lists entries. The
  // path must name a directory that can be opened, and "." and ".." are left out because the
  // enumerator does not report them.
  std::set<std::string> names;
  DIR *d = opendir(path.c_str());
  while (struct dirent *entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
  }
  closedir(d);
  return names;
}

TEST_F(LocalFiles, EnumerationMatchesReaddirAndSkipsVanishedEntries) {
  // Each file is as long as its number: f0 is empty and f7 holds 7 bytes. The loop below can
  // therefore work out the expected size from the name alone.
  for (int i = 0; i < 50; i++) write_file(at("f" + std::to_string(i)), std::string(i, 'x'));
  ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Error error;
  Ref<GFileEnumerator> enumerator(g_file_enumerate_children(d, "standard::name,standard::type,standard::size",
                                                            G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error.out()));
  ASSERT_NE(enumerator.get(), nullptr);
  std::set<std::string> seen;
  bool deleted = false;
  std::set<std::string> removed;
  while (GFileInfo *info = g_file_enumerator_next_file(enumerator, nullptr, error.out())) {
    std::string name = g_file_info_get_name(info);
    seen.insert(name);
    // The other two entries, "sub" and "dangling", do not start with f, so the number can be read
    // from the name without a further check.
    if (name[0] == 'f') {
      int n = std::stoi(name.substr(1));
      EXPECT_EQ(g_file_info_get_size(info), n);
      EXPECT_EQ(g_file_info_get_file_type(info), G_FILE_TYPE_REGULAR);
    }
    if (!deleted) {
      // Remove every entry readdir has not handed out yet; they must not show up.
      for (const std::string &other : readdir_names(dir)) {
        // This runs once, after the first entry. The directory "sub" cannot be removed by unlink,
        // and "dangling" is needed again further down, so both stay. The system reads names in
        // batches, so the enumerator may still come upon a deleted name and has to drop it without
        // an error.
        if (seen.count(other) == 0 && other != "sub" && other != "dangling") {
          unlink(at(other).c_str());
          removed.insert(other);
        }
      }
      deleted = true;
    }
    // Each call of next_file returns a new reference, which the loop has to release.
    g_object_unref(info);
  }
  EXPECT_EQ(error.error, nullptr) << error.message();
  for (const std::string &name : removed) EXPECT_EQ(seen.count(name), 0u) << name;
  // Read again after the deletions, so it holds the entries that remain. Each of these must have
  // been seen, and none of the removed ones.
  std::set<std::string> expected = readdir_names(dir);
  for (const std::string &name : expected) EXPECT_EQ(seen.count(name), 1u) << name;
  EXPECT_TRUE(g_file_enumerator_close(enumerator, nullptr, error.out()));

  // Following links, a link that leads nowhere is still listed, as the link itself.
  Ref<GFileEnumerator> following(
      g_file_enumerate_children(d, "standard::name,standard::type", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  int dangling = 0;
  while (GFileInfo *info = g_file_enumerator_next_file(following, nullptr, error.out())) {
    if (strcmp(g_file_info_get_name(info), "dangling") == 0) {
      dangling++;
      EXPECT_EQ(g_file_info_get_file_type(info), G_FILE_TYPE_SYMBOLIC_LINK);
    }
    g_object_unref(info);
  }
  EXPECT_EQ(dangling, 1);
  EXPECT_EQ(error.error, nullptr) << error.message();

  // Released while open, after a few entries.
  Ref<GFileEnumerator> unfinished(
      g_file_enumerate_children(d, "standard::name", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  Ref<GFileInfo> first(g_file_enumerator_next_file(unfinished, nullptr, error.out()));
  EXPECT_NE(first.get(), nullptr);
  // Drops the enumerator after one entry and without a close, so releasing it has to end the
  // listing by itself.
  unfinished.reset();

  Ref<GFile> missing(file("missing"));
  EXPECT_EQ(g_file_enumerate_children(missing, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  error.clear();
  write_file(at("plain"), "");
  Ref<GFile> plain(file("plain"));
  // A path that exists but is no directory must give NOT_DIRECTORY, so that a caller can tell it
  // from the missing one above.
  EXPECT_EQ(g_file_enumerate_children(plain, "*", G_FILE_QUERY_INFO_NONE, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY));
}

// ---- Renames, moves, deletes, links, directories ----

TEST_F(LocalFiles, RenamesNeverReplace) {
  write_file(at("a"), "A");
  write_file(at("b"), "B");
  Ref<GFile> a(file("a"));
  Error error;
  // The plain rename system call would silently replace "b", so the library has to refuse before
  // it gets that far. The content of "b" is read afterwards to show that it was not touched.
  EXPECT_EQ(g_file_set_display_name(a, "b", nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_EXISTS, "Can't rename file, filename already exist");
  EXPECT_EQ(read_file(at("b")), "B");
  // The call returns a new GFile for the new name, while "a" goes on naming the old path.
  Ref<GFile> c(g_file_set_display_name(a, "c", nullptr, error.out()));
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(read_file(at("c")), "A");
  Ref<GFile> root(g_file_new_for_path("/"));
  EXPECT_EQ(g_file_set_display_name(root, "x", nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "Can't rename root directory");
}

TEST_F(LocalFiles, MovesWithOverwriteAndBackup) {
  write_file(at("src"), "new");
  write_file(at("dst"), "old");
  Ref<GFile> src(file("src"));
  Ref<GFile> dst(file("dst"));
  Error error;
  EXPECT_FALSE(g_file_move(src, dst, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_EXISTS, "Target file exists");
  goffset last_current = -1, last_total = -1;
  // The lambda captures nothing, because only then can it be passed as a C function pointer. It
  // reaches the two values through data and overwrites them each time, so the last report remains.
  auto progress = [](goffset current, goffset total, gpointer data) {
    auto *values = static_cast<goffset *>(data);
    values[0] = current;
    values[1] = total;
  };
  goffset values[2] = {-1, -1};
  // Combining two flags gives an int in C++, hence the cast back to the enum type.
  EXPECT_TRUE(g_file_move(src, dst, static_cast<GFileCopyFlags>(G_FILE_COPY_OVERWRITE | G_FILE_COPY_BACKUP), nullptr,
                          progress, values, error.out()));
  last_current = values[0];
  last_total = values[1];
  // The moved file holds "new", three bytes, so the last report is 3 of 3, although a move within
  // one file system copies no data.
  EXPECT_EQ(last_current, 3);
  EXPECT_EQ(last_total, 3);
  EXPECT_EQ(read_file(at("dst")), "new");
  EXPECT_EQ(read_file(at("dst~")), "old");
  EXPECT_FALSE(exists(at("src")));

  ASSERT_EQ(mkdir(at("d1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("d2").c_str(), 0755), 0);
  Ref<GFile> d1(file("d1"));
  Ref<GFile> d2(file("d2"));
  // The overwrite flag does not allow one directory to take the place of another. That would mean
  // merging them, so it has its own error, while a file moved onto a directory gives IS_DIRECTORY.
  EXPECT_FALSE(g_file_move(d1, d2, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_WOULD_MERGE, "Can't move directory over directory");
  EXPECT_FALSE(g_file_move(dst, d2, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_IS_DIRECTORY, "Can't copy over directory");
}

TEST_F(LocalFiles, MoveAcrossFileSystemsCopiesAndDeletes) {
  struct stat tmp_stat, shm_stat;
  // Different device numbers mean that rename cannot do the move, which forces the way through
  // copy and delete. Where both directories are on one file system there is nothing to test.
  if (stat("/dev/shm", &shm_stat) != 0 || stat(dir.c_str(), &tmp_stat) != 0 || shm_stat.st_dev == tmp_stat.st_dev)
    GTEST_SKIP() << "/dev/shm is not another file system here";
  std::string content(200000, 'q');
  write_file(at("tree-file"), content, 0640);
  // The process number keeps runs at the same time apart. The file lies outside the test
  // directory, so TearDown does not remove it and the test does so itself.
  std::string target = "/dev/shm/streamio-move-" + std::to_string(getpid());
  Ref<GFile> src(file("tree-file"));
  Ref<GFile> dst(g_file_new_for_path(target.c_str()));
  Error error;
  EXPECT_TRUE(g_file_move(src, dst, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, error.out())) << error.message();
  EXPECT_EQ(read_file(target), content);
  EXPECT_FALSE(exists(at("tree-file")));
  struct stat moved;
  ASSERT_EQ(stat(target.c_str(), &moved), 0);
  // The mode must be carried over by the copy; a file newly created with the usual umask would
  // have 0644 instead of 0640.
  EXPECT_EQ(moved.st_mode & 0777, 0640u);
  unlink(target.c_str());
}

TEST_F(LocalFiles, DeletesDirectoriesAndLinks) {
  Ref<GFile> d(file("d"));
  Error error;
  EXPECT_TRUE(g_file_make_directory(d, nullptr, error.out()));
  EXPECT_FALSE(g_file_make_directory(d, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_EXISTS));
  error.clear();
  write_file(at("d/inner"), "");
  // Deleting is not recursive, so a directory that still has an entry must be refused.
  EXPECT_FALSE(g_file_delete(d, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_EMPTY)) << error.message();
  error.clear();
  Ref<GFile> deep(file("p/q/r"));
  // Creates "p", "p/q" and "p/q/r", none of which existed.
  EXPECT_TRUE(g_file_make_directory_with_parents(deep, nullptr, error.out()));
  EXPECT_TRUE(g_file_test(at("p/q/r").c_str(), G_FILE_TEST_IS_DIR));

  Ref<GFile> link(file("link"));
  EXPECT_TRUE(g_file_make_symbolic_link(link, "d/inner", nullptr, error.out()));
  char target[64] = {};
  // readlink adds no closing null. The buffer starts out zeroed and one byte is held back, so the
  // text is always terminated.
  ASSERT_GT(readlink(at("link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "d/inner");
  // Deletes the link itself; the file it points to has to remain, as the next line checks.
  EXPECT_TRUE(g_file_delete(link, nullptr, error.out()));
  EXPECT_TRUE(exists(at("d/inner")));
  Ref<GFile> inner(file("d/inner"));
  Error open_error;
  // Linux lets a directory be opened for reading and fails only at the first read. The library
  // must therefore check the type itself to give this error at the open.
  Ref<GFileInputStream> dir_stream(g_file_read(d, nullptr, open_error.out()));
  EXPECT_EQ(dir_stream.get(), nullptr);
  expect_io_error(open_error, G_IO_ERROR_IS_DIRECTORY, "Can't open directory");
}

TEST_F(LocalFiles, TrashFollowsTheFreedesktopLayout) {
  std::string data_home = at("data");
  ASSERT_EQ(mkdir(data_home.c_str(), 0700), 0);
  // Puts the home trash inside the test directory. It is then on the same file system as the files
  // to be trashed, which trashing needs, and the user's own trash is left alone.
  g_setenv("XDG_DATA_HOME", data_home.c_str(), TRUE);
  write_file(at("doomed file"), "1");
  Ref<GFile> first(file("doomed file"));
  Error error;
  ASSERT_TRUE(g_file_trash(first, nullptr, error.out())) << error.message();
  EXPECT_FALSE(exists(at("doomed file")));
  EXPECT_EQ(read_file(data_home + "/Trash/files/doomed file"), "1");
  std::string info = read_file(data_home + "/Trash/info/doomed file.trashinfo");
  // rfind with position 0 only looks at the start of the text, so this tests for a prefix.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // The path is stored with escapes, so the space becomes %20, and the date must follow on the
  // next line.
  EXPECT_NE(info.find("doomed%20file\nDeletionDate="), std::string::npos) << info;
  // A second file of the same name gets the next free name.
  write_file(at("doomed file"), "2");
  Ref<GFile> second(file("doomed file"));
  ASSERT_TRUE(g_file_trash(second, nullptr, error.out())) << error.message();
  // The first file occupies "doomed file", so the second becomes "doomed file.2", and its info
  // file has to use the same new name, or the two could not be matched.
  EXPECT_EQ(read_file(data_home + "/Trash/files/doomed file.2"), "2");
  EXPECT_TRUE(exists(data_home + "/Trash/info/doomed file.2.trashinfo"));
  // A file on another file system than the home trash cannot be trashed.
  struct stat shm, here;
  if (stat("/dev/shm", &shm) == 0 && stat(dir.c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
    std::string elsewhere = "/dev/shm/streamio-trash-" + std::to_string(getpid());
    write_file(elsewhere, "");
    Ref<GFile> away(g_file_new_for_path(elsewhere.c_str()));
    EXPECT_FALSE(g_file_trash(away, nullptr, error.out()));
    EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) << error.message();
    error.clear();
    // A refusal must leave the file where it was and not delete it instead.
    EXPECT_TRUE(exists(elsewhere));
    unlink(elsewhere.c_str());
  }
  g_unsetenv("XDG_DATA_HOME");
}

// ---- Streams ----

TEST_F(LocalFiles, ReplaceWritesThroughATemporaryFileAndKeepsABackup) {
  write_file(at("doc"), "version 1", 0600);
  Ref<GFile> doc(file("doc"));
  Error error;
  // The null means that no tag is compared, and TRUE asks for a backup.
  Ref<GFileOutputStream> out(g_file_replace(doc, nullptr, TRUE, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(out.get(), nullptr) << error.message();
  bool temporary_seen = false;
  for (const std::string &name : readdir_names(dir))
    temporary_seen |= name.rfind(".goutputstream-", 0) == 0 && name.size() == strlen(".goutputstream-") + 6;
  EXPECT_TRUE(temporary_seen);
  // Until the stream is closed, readers of "doc" must go on seeing the whole old version.
  EXPECT_EQ(read_file(at("doc")), "version 1");
  EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(out.get()), "version 2", 9, nullptr, error.out()), 9);
  // The close does the exchange: the old version ends up as "doc~", the temporary file becomes
  // "doc", and no temporary name is left.
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out()));
  EXPECT_EQ(read_file(at("doc")), "version 2");
  EXPECT_EQ(read_file(at("doc~")), "version 1");
  struct stat st;
  ASSERT_EQ(stat(at("doc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the replaced file keeps its mode
  EXPECT_EQ(st.st_uid, geteuid());
  for (const std::string &name : readdir_names(dir)) EXPECT_NE(name.rfind(".goutputstream-", 0), 0u) << name;

  // The tag from the close matches a later query; a wrong tag leaves the file alone.
  std::string etag = take(g_file_output_stream_get_etag(out));
  Ref<GFileInfo> info(g_file_query_info(doc, "etag::value", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  EXPECT_EQ(etag, g_file_info_get_etag(info));
  // The tag "1:2" stands for 1 second and 2 microseconds after the epoch, which no file written by
  // this test can have.
  EXPECT_EQ(g_file_replace(doc, "1:2", FALSE, G_FILE_CREATE_NONE, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_WRONG_ETAG, "The file was externally modified");
  EXPECT_EQ(read_file(at("doc")), "version 2");

  // A change within the same second and of the same size changes the tag.
  write_file(at("doc"), "version 3", 0600);
  Ref<GFileOutputStream> guarded(g_file_replace(doc, etag.c_str(), FALSE, G_FILE_CREATE_NONE, nullptr, error.out()));
  Ref<GFileInfo> now_info(g_file_query_info(doc, "etag::value", G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
  // File times advance in steps, so two writes close together may get the same time and the same
  // tag. The refusal is therefore expected only when the tags really differ. Otherwise the stream
  // was opened, but its temporary file has not replaced "doc", which still reads "version 3".
  if (etag != g_file_info_get_etag(now_info)) {
    EXPECT_EQ(guarded.get(), nullptr);
    expect_io_error(error, G_IO_ERROR_WRONG_ETAG, "The file was externally modified");
  }
  EXPECT_EQ(read_file(at("doc")), "version 3");
}

TEST_F(LocalFiles, ReplaceOfANewFileAndInPlace) {
  Ref<GFile> fresh(file("fresh"));
  Error error;
  Ref<GFileOutputStream> out(g_file_replace(fresh, nullptr, TRUE, G_FILE_CREATE_PRIVATE, nullptr, error.out()));
  ASSERT_NE(out.get(), nullptr);
  // With no old file to protect, the stream writes to the new name directly, so no temporary file
  // may appear.
  for (const std::string &name : readdir_names(dir)) EXPECT_NE(name.rfind(".goutputstream-", 0), 0u) << name;
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out()));
  // A backup was asked for, but there was no earlier version to keep.
  EXPECT_FALSE(exists(at("fresh~")));
  struct stat st;
  ASSERT_EQ(stat(at("fresh").c_str(), &st), 0);
  // The private flag gives 0600, with no access for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file with a second link is rewritten in place, so the other name sees the new content; the backup
  // is a copy made first.
  write_file(at("linked"), "old content", 0644);
  ASSERT_EQ(link(at("linked").c_str(), at("other-name").c_str()), 0);
  Ref<GFile> linked(file("linked"));
  Ref<GFileOutputStream> in_place(g_file_replace(linked, nullptr, TRUE, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(in_place.get(), nullptr) << error.message();
  // Opening the stream has already emptied the file, before anything is written. The backup must
  // therefore be complete by now, because the old content exists nowhere else.
  EXPECT_EQ(read_file(at("linked")), "");
  EXPECT_EQ(read_file(at("linked~")), "old content");
  EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(in_place.get()), "new", 3, nullptr, error.out()), 3);
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(in_place.get()), nullptr, error.out()));
  // Read through the second name: a rename over "linked" would have left "old content" here.
  EXPECT_EQ(read_file(at("other-name")), "new");
  // A backup that cannot be made leaves the file as it was.
  ASSERT_EQ(unlink(at("linked~").c_str()), 0);
  ASSERT_EQ(mkdir(at("linked~").c_str(), 0755), 0);
  // The entry in it keeps the directory "linked~" from being removed or replaced, so making the
  // backup has to fail.
  write_file(at("linked~/blocker"), "");
  EXPECT_EQ(g_file_replace(linked, nullptr, TRUE, G_FILE_CREATE_NONE, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_CANT_CREATE_BACKUP, "Backup file creation failed");
  // The backup comes before the truncation, so when it fails the file still has its last content.
  EXPECT_EQ(read_file(at("linked")), "new");
}

TEST_F(LocalFiles, ReplaceRefusesWhatIsNotARegularFileWithoutBlocking) {
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(at("dir").c_str(), 0755), 0);
  Ref<GFile> fifo(file("fifo"));
  Ref<GFile> d(file("dir"));
  Error error;
  // Opening a FIFO for writing normally waits for a reader, and there is none here. A library that
  // opened it that way would hang this test instead of failing it.
  EXPECT_EQ(g_file_replace(fifo, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_REGULAR_FILE, "Target file is not a regular file");
  EXPECT_EQ(g_file_replace(d, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_IS_DIRECTORY, "Target file is a directory");
  Ref<GFile> copy(file("copy"));
  EXPECT_FALSE(g_file_copy(fifo, copy, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Can't copy special file");
  // The source is refused before the destination is created, so not even an empty file may be
  // left.
  EXPECT_FALSE(exists(at("copy")));
}

TEST_F(LocalFiles, StreamsCreateAppendSeekAndShareOneDescriptor) {
  Ref<GFile> f(file("f"));
  Error error;
  Ref<GFileOutputStream> created(g_file_create(f, G_FILE_CREATE_NONE, nullptr, error.out()));
  ASSERT_NE(created.get(), nullptr);
  EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(created.get()), "0123456789", 10, nullptr, error.out()), 10);
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(created.get()), nullptr, error.out()));
  // Creating never opens an existing file, so the ten bytes written above are kept.
  EXPECT_EQ(g_file_create(f, G_FILE_CREATE_NONE, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_EXISTS));
  error.clear();
  Ref<GFileOutputStream> appended(g_file_append_to(f, G_FILE_CREATE_NONE, nullptr, error.out()));
  EXPECT_EQ(g_output_stream_write(G_OUTPUT_STREAM(appended.get()), "ab", 2, nullptr, error.out()), 2);
  EXPECT_TRUE(g_output_stream_close(G_OUTPUT_STREAM(appended.get()), nullptr, error.out()));
  EXPECT_EQ(read_file(at("f")), "0123456789ab");

  // Read-write from offset 0, without truncation, on one position.
  Ref<GFileIOStream> io(g_file_open_readwrite(f, nullptr, error.out()));
  ASSERT_NE(io.get(), nullptr);
  GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(io.get()));
  GInputStream *in = g_io_stream_get_input_stream(G_IO_STREAM(io.get()));
  EXPECT_EQ(g_output_stream_write(out, "XY", 2, nullptr, error.out()), 2);
  char buffer[4] = {};
  EXPECT_EQ(g_input_stream_read(in, buffer, 3, nullptr, error.out()), 3);
  EXPECT_STREQ(buffer, "234");
  // The file has 12 bytes, so one before its end is position 11.
  EXPECT_TRUE(g_seekable_seek(G_SEEKABLE(io.get()), -1, G_SEEK_END, nullptr, error.out()));
  EXPECT_EQ(g_seekable_tell(G_SEEKABLE(io.get())), 11);
  EXPECT_TRUE(g_io_stream_close(G_IO_STREAM(io.get()), nullptr, error.out()));
  EXPECT_EQ(read_file(at("f")), "XY23456789ab");

  // Positions past 4 GiB.
  Ref<GFileInputStream> in2(g_file_read(f, nullptr, error.out()));
  EXPECT_TRUE(g_seekable_seek(G_SEEKABLE(in2.get()), 5LL << 30, G_SEEK_SET, nullptr, error.out()));
  EXPECT_EQ(g_seekable_tell(G_SEEKABLE(in2.get())), 5LL << 30);
  // Skipping on a file moves the position without reading, so it reports 100 even far past the
  // end. The read after it finds no data and returns 0.
  EXPECT_EQ(g_input_stream_skip(G_INPUT_STREAM(in2.get()), 100, nullptr, error.out()), 100);
  EXPECT_EQ(g_input_stream_read(G_INPUT_STREAM(in2.get()), buffer, 3, nullptr, error.out()), 0);
  Ref<GFileInfo> info(g_file_input_stream_query_info(in2, "standard::*", nullptr, error.out()));
  EXPECT_EQ(g_file_info_get_size(info), 12);
  // The information comes from the open descriptor, which knows the size, 10 + 2 = 12 bytes, but
  // not the name it was opened by.
  EXPECT_EQ(g_file_info_get_name(info), nullptr);
}

TEST_F(LocalFiles, CopyReportsProgressAndRefusesToOverwrite) {
  std::string content(300000, 'c');
  write_file(at("src"), content, 0640);
  Ref<GFile> src(file("src"));
  Ref<GFile> dst(file("dst"));
  std::vector<std::pair<goffset, goffset>> reports;
  auto progress = [](goffset current, goffset total, gpointer data) {
    static_cast<std::vector<std::pair<goffset, goffset>> *>(data)->push_back({current, total});
  };
  Error error;
  ASSERT_TRUE(g_file_copy(src, dst, G_FILE_COPY_NONE, nullptr, progress, &reports, error.out())) << error.message();
  EXPECT_EQ(read_file(at("dst")), content);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back(), std::make_pair(goffset(300000), goffset(300000)));
  // The report after the loop repeats the last one.
  EXPECT_EQ(reports[reports.size() - 2], reports.back());
  // Progress may repeat a value but never go back.
  for (size_t i = 1; i < reports.size(); i++) EXPECT_GE(reports[i].first, reports[i - 1].first);
  struct stat st;
  ASSERT_EQ(stat(at("dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(g_file_copy(src, dst, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_EXISTS));
  error.clear();

  // A file that does not know its size (a /proc file says 0) is copied whole, reporting a total of 0.
  Ref<GFile> proc(g_file_new_for_path("/proc/self/mountinfo"));
  Ref<GFile> proc_copy(file("mountinfo"));
  // The vector still holds the reports of the first copy, and the checks below look at its end.
  reports.clear();
  ASSERT_TRUE(g_file_copy(proc, proc_copy, G_FILE_COPY_NONE, nullptr, progress, &reports, error.out()))
      << error.message();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().second, 0);
  EXPECT_GT(reports.back().first, 0);
  EXPECT_GT(read_file(at("mountinfo")).size(), 0u);
}

// Within one file system the kernel copies between the files; from another (a tmpfs) it sends the file to the
// descriptor. Either way every byte arrives, and progress comes between pieces of at most 1 MiB.
TEST_F(LocalFiles, CopiesAcrossFileSystemsWithProgressBetweenPieces) {
  constexpr goffset piece = 1 << 20;
  // This is two and a half pieces and 7 bytes, 2621447 in all, so the last piece is neither full
  // nor a round number.
  std::string content(5 * piece / 2 + 7, '\0');
  // The first term repeats every 256 bytes. The second shifts it every 4099 bytes, so the content
  // is not one short pattern over and over.
  for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>(i * 131 + i / 4099);
  char shm_template[] = "/dev/shm/streamio-copy-XXXXXX";
  // Where /dev/shm cannot be used, only the copy within one file system is tested.
  const bool have_shm = mkdtemp(shm_template) != nullptr;
  const std::string shm_dir = have_shm ? shm_template : "";
  struct Case {
    std::string source;
    const char *what;
  };
  std::vector<Case> cases = {{at("src"), "same file system"}};
  if (have_shm) cases.push_back({shm_dir + "/src", "from a tmpfs"});
  for (const Case &c : cases) {
    write_file(c.source, content);
    Ref<GFile> src(g_file_new_for_path(c.source.c_str()));
    Ref<GFile> dst(file("dst"));
    std::vector<std::pair<goffset, goffset>> reports;
    auto progress = [](goffset current, goffset total, gpointer data) {
      static_cast<std::vector<std::pair<goffset, goffset>> *>(data)->push_back({current, total});
    };
    Error error;
    ASSERT_TRUE(g_file_copy(src, dst, G_FILE_COPY_OVERWRITE, nullptr, progress, &reports, error.out()))
        << c.what << ": " << error.message();
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(read_file(at("dst")) == content) << c.what;
    const auto size = static_cast<goffset>(content.size());
    // For 2621447 bytes, size / piece is 2, so at least 4 reports are needed: two full pieces, the
    // remaining 524295 bytes, and the repeated last report.
    ASSERT_GE(reports.size(), static_cast<size_t>(size / piece + 2)) << c.what;
    EXPECT_EQ(reports.back(), std::make_pair(size, size)) << c.what;
    EXPECT_EQ(reports[reports.size() - 2], reports.back()) << c.what;
    goffset before = 0;
    // Leaves out the last report, which repeats the one before it and would fail the check for a
    // strict increase.
    for (size_t i = 0; i + 1 < reports.size(); i++) {
      EXPECT_GT(reports[i].first, before) << c.what << " report " << i;
      EXPECT_LE(reports[i].first - before, piece) << c.what << " report " << i;
      EXPECT_EQ(reports[i].second, size) << c.what;
      before = reports[i].first;
    }
    unlink(c.source.c_str());
  }
  if (have_shm) rmdir(shm_dir.c_str());
}

TEST_F(LocalFiles, EnclosingMountIsTheMountOfTheDevice) {
  Ref<GFile> d(g_file_new_for_path(dir.c_str()));
  Error error;
  Ref<GMount> mount(g_file_find_enclosing_mount(d, nullptr, error.out()));
  ASSERT_NE(mount.get(), nullptr) << error.message();
  Ref<GFile> root(g_mount_get_root(mount));
  // The path of the mount depends on the machine, so the test compares device numbers instead of
  // names.
  char *root_path = g_file_get_path(root);
  struct stat mount_stat, dir_stat;
  ASSERT_EQ(stat(root_path, &mount_stat), 0);
  ASSERT_EQ(stat(dir.c_str(), &dir_stat), 0);
  EXPECT_EQ(mount_stat.st_dev, dir_stat.st_dev) << root_path;
  g_free(root_path);
  Ref<GFile> missing(file("missing"));
  EXPECT_EQ(g_file_find_enclosing_mount(missing, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_FOUND, "Containing mount does not exist");
}

// Caps the size of any file this process writes, so that a copy that runs away stops at the cap instead of
// filling the disk; writes past it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    // The old limits are kept in full. Only the soft limit is lowered below, because a process
    // without privileges can raise it again up to the hard limit but could not restore a lowered
    // hard limit.
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit capped = saved_;
    capped.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &capped);
    saved_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  // A copy would restore the saved limit and handler a second time, possibly while another cap is
  // still in force.
  FileSizeCap(const FileSizeCap &) = delete;
  FileSizeCap &operator=(const FileSizeCap &) = delete;
  // Everything the process writes is capped until this runs, the test's own files included, so the
  // object's scope should hold just the copy under test.
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_handler_);
  }

 private:
  struct rlimit saved_;
  sighandler_t saved_handler_;
};

// Looks at the prefix alone, so a leftover temporary file is found whatever follows it. An empty
// result means that nothing was left behind.
std::vector<std::string> temporaries_in(const std::string &dir) {
  std::vector<std::string> found;
  for (const std::string &name : readdir_names(dir))
    if (name.rfind(".goutputstream-", 0) == 0) found.push_back(name);
  return found;
}

// What a link leads to decides: a device or a FIFO behind a link is refused as when named directly, and
// nothing is written; only a copy of the link itself copies it.
TEST_F(LocalFiles, CopyRefusesADeviceOrFifoBehindALink) {
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", at("zlink").c_str()), 0);
  ASSERT_EQ(symlink("/dev/urandom", at("ulink").c_str()), 0);
  ASSERT_EQ(symlink("fifo", at("flink").c_str()), 0);
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
  // A relative target is resolved from the directory of the link, so "../zlink" leads from "sub"
  // to the link beside it and from there to /dev/zero, two steps in all.
  ASSERT_EQ(symlink("../zlink", at("sub/chain").c_str()), 0);
  const char *sources[] = {"/dev/zero", "zlink", "ulink", "flink", "sub/chain"};
  // Reading /dev/zero never comes to an end, so a copy that was wrongly started stops at 4 MiB.
  FileSizeCap cap(4 << 20);
  for (const char *name : sources) {
    Ref<GFile> src(name[0] == '/' ? g_file_new_for_path(name) : file(name));
    Ref<GFile> dst(file("dst"));
    Error error;
    EXPECT_FALSE(g_file_copy(src, dst, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, error.out())) << name;
    expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Can't copy special file");
    EXPECT_FALSE(exists(at("dst"))) << name;
  }
  Ref<GFile> zlink(file("zlink"));
  Ref<GFile> dst(file("dst"));
  Error error;
  // The same link that was refused above is accepted here, since the link is copied and the device
  // is never opened.
  ASSERT_TRUE(g_file_copy(zlink, dst, G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, error.out()))
      << error.message();
  char target[64] = {};
  EXPECT_GT(readlink(at("dst").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/zero");
}

// A copy that fails part way (here at a file-size cap, as on a full disk) leaves every file as it was: an
// overwritten destination keeps its old content, a file copied onto itself keeps all of itself, a new
// destination does not appear, and no backup or temporary file stays behind.
TEST_F(LocalFiles, AFailedCopyLeavesTheFilesAsTheyWere) {
  std::string big(3000000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7919 + i / 65521);
  write_file(at("src.bin"), big);
  std::string numbers;
  for (int i = 1; i <= 300000; i++) numbers += std::to_string(i) + "\n";
  write_file(at("self.txt"), numbers);
  // Lines of 1 to 5 digits take 18 + 270 + 3600 + 45000 + 540000 bytes with their newlines, and
  // the 200001 lines of 6 digits take 1400007, which makes 1988895. Like the 3000000 bytes of the
  // other source, this is above the cap, so each copy must fail part way.
  ASSERT_EQ(numbers.size(), 1988895u);
  // Does nothing; it is there so that some cases copy with a progress callback and others without.
  auto progress = [](goffset, goffset, gpointer) {};
  struct Case {
    const char *source;
    const char *destination;
    const char *before;  // the destination's content before, or null when it does not exist
    GFileCopyFlags flags;
    bool with_progress;
  };
  const Case cases[] = {
      {"src.bin", "dst.txt", "PRECIOUS\n", G_FILE_COPY_OVERWRITE, false},
      {"src.bin", "dst.txt", "PRECIOUS\n", G_FILE_COPY_OVERWRITE, true},
      {"src.bin", "dst.txt", "PRECIOUS\n", static_cast<GFileCopyFlags>(G_FILE_COPY_OVERWRITE | G_FILE_COPY_BACKUP),
       false},
      {"src.bin", "new.bin", nullptr, G_FILE_COPY_NONE, false},
      {"src.bin", "new.bin", nullptr, G_FILE_COPY_OVERWRITE, true},
      {"self.txt", "self.txt", nullptr, G_FILE_COPY_OVERWRITE, false},
  };
  for (const Case &c : cases) {
    std::string what = std::string(c.source) + " -> " + c.destination + " flags " + std::to_string(c.flags) +
                       (c.with_progress ? " with progress" : "");
    if (c.before != nullptr) write_file(at(c.destination), c.before);
    const std::string source_before = read_file(at(c.source));
    Ref<GFile> src(file(c.source));
    Ref<GFile> dst(file(c.destination));
    Error error;
    {
      // The block ends the cap right after the copy, so the files written for the next round are
      // not limited.
      FileSizeCap cap(1000000);
      // The plus turns the lambda into a plain function pointer, which the conditional needs to
      // find a common type with nullptr.
      EXPECT_FALSE(g_file_copy(src, dst, c.flags, nullptr, c.with_progress ? +progress : nullptr, nullptr, error.out()))
          << what;
    }
    EXPECT_TRUE(error.is(G_IO_ERROR, g_io_error_from_errno(EFBIG))) << what << ": " << error.message();
    EXPECT_TRUE(read_file(at(c.source)) == source_before) << what;
    if (c.before != nullptr) {
      EXPECT_EQ(read_file(at(c.destination)), c.before) << what;
    } else if (strcmp(c.source, c.destination) != 0) {
      EXPECT_FALSE(exists(at(c.destination))) << what;
    }
    EXPECT_FALSE(exists(at(std::string(c.destination) + "~"))) << what;
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{}) << what;
    // Removes the destination so that the next round starts without it or writes it afresh.
    unlink(at("dst.txt").c_str());
  }

  // Without the cap a copy onto itself succeeds and changes nothing of the content.
  Ref<GFile> self(file("self.txt"));
  Error error;
  EXPECT_TRUE(g_file_copy(self, self, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, error.out()))
      << error.message();
  EXPECT_TRUE(read_file(at("self.txt")) == numbers);
  EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

// ---- Sparse files ----

// The bytes of a file that are not zero, by offset in 64 KiB pieces, found through its data extents: two
// files of one size and equal maps hold the same bytes. Cheap for large holes.
std::map<off_t, std::string> nonzero_pieces(const std::string &path) {
  constexpr off_t piece = 1 << 16;
  std::map<off_t, std::string> pieces;
  int fd = open(path.c_str(), O_RDONLY);
  // A file that cannot be opened gives an empty map, the same as a file of zeros.
  if (fd < 0) return pieces;
  off_t end = lseek(fd, 0, SEEK_END);
  std::string buffer(piece, '\0');
  // SEEK_DATA goes to the next data at or after the given offset and fails with -1 when only a
  // hole is left, which ends the loop. Large holes are passed over without being read.
  for (off_t data = lseek(fd, 0, SEEK_DATA); data >= 0 && data < end; data = lseek(fd, data, SEEK_DATA)) {
    off_t hole = lseek(fd, data, SEEK_HOLE);
    // Starts at the multiple of 65536 at or below the data, so that the keys do not depend on
    // where the file system begins an extent: data at 134230073 goes under 134217728. Two extents
    // in one piece store the same bytes twice under the same key.
    for (off_t at = data / piece * piece; at < hole; at += piece) {
      ssize_t n = pread(fd, buffer.data(), piece, at);
      if (n <= 0) break;
      std::string bytes(buffer.data(), static_cast<size_t>(n));
      // Pieces of zeros are left out, because one file may store them as data where the other has
      // a hole, and both read the same.
      if (bytes.find_first_not_of('\0') != std::string::npos) pieces[at] = bytes;
    }
    data = hole;
  }
  close(fd);
  return pieces;
}

// A copy keeps the holes of a sparse source: it takes about the blocks of the source's data, not of its
// size, and reads back the same.
TEST_F(LocalFiles, CopiesKeepTheHolesOfSparseFiles) {
  constexpr off_t size = 256 << 20;
  struct Case {
    const char *what;
    std::vector<off_t> data_at;  // where 4 KiB of data is written
    bool with_progress;
  };
  const Case cases[] = {
      {"data at the start, the middle and the end", {0, size / 2 + 12345, size - 4096}, false},
      {"the same with progress", {0, size / 2 + 12345, size - 4096}, true},
      {"a hole at the end", {1 << 20}, false},
      {"holes only", {}, false},
  };
  for (const Case &c : cases) {
    int fd = open(at("sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, '\0');
    for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<char>('a' + i % 26);
    for (off_t offset : c.data_at)
      ASSERT_EQ(pwrite(fd, block.data(), block.size(), offset), static_cast<ssize_t>(block.size()));
    // Sets the full 268435456 bytes after the data is written. Where the data ends earlier, the
    // rest becomes a hole; where the last block already ends at that size, nothing changes.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    std::vector<std::pair<goffset, goffset>> reports;
    auto progress = [](goffset current, goffset total, gpointer data) {
      static_cast<std::vector<std::pair<goffset, goffset>> *>(data)->push_back({current, total});
    };
    Ref<GFile> src(file("sparse"));
    Ref<GFile> dst(file("copy"));
    Error error;
    ASSERT_TRUE(g_file_copy(src, dst, G_FILE_COPY_OVERWRITE, nullptr, c.with_progress ? +progress : nullptr, &reports,
                            error.out()))
        << c.what << ": " << error.message();
    struct stat source_stat, copy_stat;
    ASSERT_EQ(stat(at("sparse").c_str(), &source_stat), 0);
    ASSERT_EQ(stat(at("copy").c_str(), &copy_stat), 0);
    EXPECT_EQ(copy_stat.st_size, size) << c.what;
    // Allocation may round each extent up to a few blocks of the file system's own.
    EXPECT_LE(copy_stat.st_blocks, source_stat.st_blocks + 64) << c.what;
    EXPECT_TRUE(nonzero_pieces(at("copy")) == nonzero_pieces(at("sparse"))) << c.what;
    // Each 4 KiB block lies within one 64 KiB piece of its own: the middle one covers bytes 12345
    // to 16440 of its piece. The count also shows that the maps compared above were not both empty
    // by mistake.
    EXPECT_EQ(nonzero_pieces(at("sparse")).size(), c.data_at.size()) << c.what;
    if (c.with_progress) {
      ASSERT_FALSE(reports.empty()) << c.what;
      // Holes count as progress too, so the last report reaches the full size even though little
      // data was moved.
      EXPECT_EQ(reports.back(), std::make_pair(goffset(size), goffset(size))) << c.what;
    }
  }
}

}  // namespace
