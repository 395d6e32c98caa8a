// File names without the disk: canonical local names, parents, prefixes and relative paths, parse names and
// URIs, command-line arguments, typed names with "~", and URI-only files checked against a decoder of our own
// written from RFC 3986.
#include "support/streamio_test.h"

#include <pwd.h>
#include <unistd.h>
#include <cstring>

using namespace streamio_test;

namespace {

// Checks what can be said of a file from its name alone, for local paths and for files known only
// by a URI. Local tests compare against fixed expected texts, with the current directory and home
// directories read at run time. The URI tests use a second, independent decoder: it splits and
// decodes the text, the test works out the parent's path, and the parts are encoded again and
// compared with the library's parent URI. Helpers turn returned strings into std::string, with
// null shown as "(null)".
std::string path_of(GFile *file) { return take(g_file_get_path(file)); }

TEST(LocalNames, CanonicalForm) {
  char *cwd = g_get_current_dir();
  // Relative names are completed with the current directory, so the expected results need the one
  // the test really runs in. When that is "/", the expected text avoids a doubled slash.
  std::string here = cwd;
  g_free(cwd);
  struct Case {
    const char *name;
    std::string canonical;
  } cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"///a//b/", "/a/b"},
      {"//server/share", "/server/share"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/../..", "/"},
      {"/../../x", "/x"},
      {"/a/b/..", "/a"},
      {"/a\\b/c", "/a\\b/c"},  // "\" is an ordinary byte
      {"/a/.hidden/..x", "/a/.hidden/..x"},
      {"rel/./x/../y", here == "/" ? "/rel/y" : here + "/rel/y"},
      {".", here},
  };
  // Names are resolved as text only: "/a/../.." climbs past the root and stays at "/", and
  // "/a/b/.." gives "/a" whether or not these directories exist.
  for (const Case &c : cases) {
    Ref<GFile> file(g_file_new_for_path(c.name));
    EXPECT_EQ(path_of(file), c.canonical) << c.name;
  }
}

TEST(LocalNames, ParentsPrefixesAndRelativePaths) {
  Ref<GFile> root(g_file_new_for_path("/"));
  EXPECT_EQ(g_file_get_parent(root), nullptr);
  // A null second argument asks whether there is any parent at all.
  EXPECT_FALSE(g_file_has_parent(root, nullptr));
  Ref<GFile> a(g_file_new_for_path("/a"));
  Ref<GFile> a_parent(g_file_get_parent(a));
  EXPECT_TRUE(g_file_equal(a_parent, root));
  Ref<GFile> ab(g_file_new_for_path("/a/b"));
  // The path here is "/ab", which starts with the bytes of "/a" but is not inside it: prefixes are
  // compared by whole path components.
  Ref<GFile> abc(g_file_new_for_path("/ab"));
  EXPECT_TRUE(g_file_has_prefix(ab, a));
  EXPECT_FALSE(g_file_has_prefix(abc, a));
  // A file is not its own prefix, and the root is no exception.
  EXPECT_FALSE(g_file_has_prefix(a, a));
  EXPECT_FALSE(g_file_has_prefix(root, root));
  // The root already ends in "/", so its children follow directly, unlike those of "/a", where a
  // separator comes between.
  EXPECT_TRUE(g_file_has_prefix(a, root));
  EXPECT_EQ(take(g_file_get_relative_path(a, ab)), "b");
  EXPECT_EQ(take(g_file_get_relative_path(root, ab)), "a/b");
  // A file that does not lie below the base has no relative path, so the answer is null.
  EXPECT_EQ(take(g_file_get_relative_path(ab, a)), "(null)");
  // "/a/b" joined with "../c/./d" drops "b" and the single dot, which leaves "/a/c/d". An absolute
  // name, as below, replaces the base altogether.
  Ref<GFile> resolved(g_file_resolve_relative_path(ab, "../c/./d"));
  EXPECT_EQ(path_of(resolved), "/a/c/d");
  Ref<GFile> absolute(g_file_resolve_relative_path(ab, "/x//y"));
  EXPECT_EQ(path_of(absolute), "/x/y");
  Ref<GFile> child(g_file_get_child(a, "c d"));
  EXPECT_EQ(path_of(child), "/a/c d");
  EXPECT_EQ(take(g_file_get_basename(child)), "c d");
  EXPECT_EQ(take(g_file_get_basename(root)), "/");

  // Byte-exact equality and hashing.
  Ref<GFile> upper(g_file_new_for_path("/A"));
  EXPECT_FALSE(g_file_equal(a, upper));
  Ref<GFile> again(g_file_new_for_path("//a/"));
  EXPECT_TRUE(g_file_equal(a, again));
  // Equal files must hash alike, or they could not be found again in a hash table; "//a/" is
  // stored as "/a", so both hash the same text.
  EXPECT_EQ(g_file_hash(a.get()), g_file_hash(again.get()));
}

TEST(LocalNames, UrisAndParseNames) {
  Ref<GFile> plain(g_file_new_for_path("/tmp/x y.txt"));
  EXPECT_EQ(take(g_file_get_uri(plain)), "file:///tmp/x%20y.txt");
  EXPECT_EQ(take(g_file_get_parse_name(plain)), "/tmp/x y.txt");
  EXPECT_TRUE(g_file_is_native(plain));
  // Schemes are compared without regard to case.
  EXPECT_TRUE(g_file_has_uri_scheme(plain, "FILE"));
  EXPECT_EQ(take(g_file_get_uri_scheme(plain)), "file");

  // Control characters and invalid UTF-8 turn the parse name into an escaped URI.
  Ref<GFile> tab(g_file_new_for_path("/tmp/a\tb\\c"));
  // The tab alone forces the URI form; the backslash is escaped as %5C only because the whole name
  // is now a URI.
  EXPECT_EQ(take(g_file_get_parse_name(tab)), "file:///tmp/a%09b%5Cc");
  Ref<GFile> latin1(g_file_new_for_path("/tmp/caf\xe9"));
  // A lone 0xe9 is not valid UTF-8 and so forces the URI form, while the two-byte form below is
  // valid and stays a path.
  EXPECT_EQ(take(g_file_get_parse_name(latin1)), "file:///tmp/caf%E9");
  Ref<GFile> utf8(g_file_new_for_path("/tmp/caf\xc3\xa9"));
  EXPECT_EQ(take(g_file_get_parse_name(utf8)), "/tmp/caf\xc3\xa9");

  // Both forms come back to the same file.
  for (GFile *file : {plain.get(), tab.get(), latin1.get()}) {
    // The first file's parse name is a path and the other two give URIs, so both branches of the
    // parser are used.
    char *parse_name = g_file_get_parse_name(file);
    Ref<GFile> back(g_file_parse_name(parse_name));
    EXPECT_TRUE(g_file_equal(back, file)) << parse_name;
    g_free(parse_name);
    char *uri = g_file_get_uri(file);
    Ref<GFile> from_uri(g_file_new_for_uri(uri));
    EXPECT_TRUE(g_file_equal(from_uri, file)) << uri;
    g_free(uri);
  }
  // The fragment is not part of the file's name and is dropped.
  Ref<GFile> with_fragment(g_file_new_for_uri("file:///tmp/a#frag"));
  EXPECT_EQ(path_of(with_fragment), "/tmp/a");
}

TEST(LocalNames, CommandLineArgumentsAndHomes) {
  Ref<GFile> absolute(g_file_new_for_commandline_arg("/etc//passwd"));
  EXPECT_EQ(path_of(absolute), "/etc/passwd");
  Ref<GFile> uri(g_file_new_for_commandline_arg("http://example.org/a/b"));
  EXPECT_FALSE(g_file_is_native(uri));
  EXPECT_EQ(take(g_file_get_uri(uri)), "http://example.org/a/b");
  // After its first letter a scheme may hold digits, "+", "-" and ".", so this is a URI although
  // the scheme is unknown.
  Ref<GFile> scheme(g_file_new_for_commandline_arg("svn+ssh.x://host/p"));
  EXPECT_FALSE(g_file_is_native(scheme));
  char *cwd = g_get_current_dir();
  std::string expected = std::string(cwd) + "/1x:y";
  g_free(cwd);
  // A scheme cannot start with a digit, so this is a relative file name that happens to contain a
  // colon.
  Ref<GFile> digit(g_file_new_for_commandline_arg("1x:y"));
  EXPECT_EQ(path_of(digit), expected);

  Ref<GFile> home(g_file_parse_name("~/notes"));
  EXPECT_EQ(path_of(home), std::string(g_get_home_dir()) + "/notes");
  // "~user" is that user's home, not ours.
  struct passwd *root_entry = getpwnam("root");
  ASSERT_NE(root_entry, nullptr);
  // Copied at once because the entry lies in storage that a later user lookup, such as the one for
  // "~root", may overwrite.
  std::string root_home = root_entry->pw_dir;
  Ref<GFile> root_file(g_file_parse_name("~root/x"));
  EXPECT_EQ(path_of(root_file), root_home + "/x");
  // An unknown user's text is a relative name.
  Ref<GFile> unknown(g_file_parse_name("~no-such-user-here/x"));
  char *cwd2 = g_get_current_dir();
  EXPECT_EQ(path_of(unknown), std::string(cwd2) + "/~no-such-user-here/x");
  g_free(cwd2);
}

TEST(LocalNames, DisplayNamesRefuseTheSeparator) {
  Ref<GFile> file(g_file_new_for_path("/tmp/never-made"));
  Error error;
  // The file does not exist, yet the error is about the name: the separator is refused before the
  // disk matters.
  EXPECT_EQ(g_file_set_display_name(file, "a/b", nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "File names cannot contain '/'");
  Ref<GFile> child(g_file_get_child_for_display_name(file, "x\\y", error.out()));
  ASSERT_NE(child.get(), nullptr);
  EXPECT_EQ(path_of(child), "/tmp/never-made/x\\y");
}

// ---- URI-only files against an RFC 3986 reading of our own ----

struct ReferenceUri {
  // Set only at the very end of decoding, so an early return means undecodable; the other fields
  // may then be partly filled and must not be used.
  bool ok = false;
  // The path and userinfo are stored decoded, the scheme in lower case, and the host, query and
  // fragment just as written.
  std::string scheme, userinfo, host, path, query, fragment;
  // These tell an absent part from an empty one, so that "?" or "#" is written back exactly when
  // it was there.
  bool has_userinfo = false, has_host = false, has_query = false, has_fragment = false;
  int port = -1;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percent_decode(const std::string &in, const char *forbidden, std::string &out) {
  out.clear();
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Two characters must follow the "%". In "bad%4" only one does, so i + 2 equals the size and
    // decoding fails.
    if (i + 2 >= in.size()) return false;
    int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    char c = static_cast<char>(hi * 16 + lo);
    // A zero byte is refused even when nothing is listed as forbidden, since it would cut the text
    // short as a C string.
    if (c == 0 || (forbidden != nullptr && std::strchr(forbidden, c) != nullptr)) return false;
    out += c;
    i += 2;
  }
  return true;
}

// scheme ":" hier-part [ "?" query ] [ "#" fragment ], hier-part = "//" authority path / path (section 3).
ReferenceUri reference_decode(const std::string &uri) {
  ReferenceUri r;
  size_t colon = uri.find(':');
  // Rejects a text with no colon, an empty scheme, or one not starting with a letter, such as
  // "1http".
  if (colon == std::string::npos || colon == 0 || !g_ascii_isalpha(uri[0])) return r;
  for (size_t i = 1; i < colon; i++) {
    char c = uri[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return r;
  }
  r.scheme = take(g_ascii_strdown(uri.substr(0, colon).c_str(), -1));
  std::string rest = uri.substr(colon + 1);
  size_t question = rest.find('?');
  size_t hash = rest.find('#', question == std::string::npos ? 0 : question);
  // npos is the largest value, so the minimum is whichever mark is present, and with neither the
  // whole rest is taken.
  std::string hier = rest.substr(0, std::min(question, hash));
  if (question != std::string::npos) {
    r.has_query = true;
    // For "?q=1#frag" the length is the distance between the marks less one, 3, which gives "q=1".
    r.query = rest.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  }
  if (hash != std::string::npos) {
    r.has_fragment = true;
    r.fragment = rest.substr(hash + 1);
  }
  std::string path = hier;
  if (hier.compare(0, 2, "//") == 0) {
    size_t slash = hier.find('/', 2);
    std::string authority = hier.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    path = slash == std::string::npos ? "" : hier.substr(slash);
    size_t at = authority.find('@');
    if (at != std::string::npos) {
      r.has_userinfo = true;
      // "us%00er" fails here on its zero byte, so the whole URI counts as undecodable.
      if (!percent_decode(authority.substr(0, at), nullptr, r.userinfo)) return r;
      authority = authority.substr(at + 1);
    }
    size_t port_colon = authority.find(':');
    r.has_host = true;
    r.host = authority.substr(0, port_colon);
    if (port_colon != std::string::npos) r.port = std::atoi(authority.c_str() + port_colon + 1);
  }
  // An escaped "/" is refused because, once decoded, it could not be told from a real separator:
  // "/a%2Fb" would turn into two components.
  if (!percent_decode(path, "/", r.path)) return r;
  r.ok = true;
  return r;
}

// What the decoded parts encode back to: the path's bytes outside the unreserved and sub-delimiter sets
// escaped in upper case.
std::string reference_encode_path(const std::string &path) {
  // "/" is kept so that the components stay separate; "%" is not in the set, so a literal one is
  // written as %25.
  static const char allowed[] = "!$&'()*+,;=:@/";
  std::string out;
  for (unsigned char c : path) {
    if (g_ascii_isalnum(c) || std::strchr("-._~", c) != nullptr || (c != 0 && std::strchr(allowed, c))) {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two digits and the closing zero.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

// The local file system's URI-only file (http URIs of the default file system are HTTP files).
GFile *uri_only_file(const char *uri) { return g_vfs_get_file_for_uri(g_vfs_get_local(), uri); }

TEST(UriOnlyFiles, DecodingAgreesWithTheReference) {
  const char *uris[] = {
      "http://user%40x:pw@example.org:8080/a/b%20c?q=1#frag",
      "foo:bare/path",
      "http://example.org/dir/",
      "s3+x.y://bucket/%E9t%C3%A9",
      "http://example.org/a%2Fb",  // an encoded "/" in the path
      "http://us%00er@example.org/",  // an encoded zero byte
      "http://example.org/bad%4",
      "http://example.org/bad%zz",
      "1http://not-a-scheme/",
      "mailto:someone@example.org",
      "x://h/p?only-query",
      "x://h/p#only#hash",
  };
  for (const char *text : uris) {
    ReferenceUri reference = reference_decode(text);
    Ref<GFile> file(uri_only_file(text));
    ASSERT_NE(file.get(), nullptr) << text;
    EXPECT_FALSE(g_file_is_native(file)) << text;
    // A file known only by its URI has no local path, even when the URI decodes well.
    EXPECT_EQ(g_file_get_path(file), nullptr) << text;
    Ref<GFile> parent(g_file_get_parent(file));
    if (!reference.ok) {
      // Undecoded: the text itself is all there is.
      EXPECT_EQ(take(g_file_get_uri(file)), text);
      EXPECT_EQ(parent.get(), nullptr) << text;
      continue;
    }
    // Trailing slashes go first, because the directory name of "/dir/" would be "/dir" itself.
    // Trimmed to "/dir" it gives "/", the real parent; a lone "/" is kept.
    std::string trimmed = reference.path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string dir = take(g_path_get_dirname(trimmed.c_str()));
    // The root has no parent, and neither has a path without a slash, such as that of the mailto
    // URI, for which the directory name is ".".
    if (trimmed == "/" || dir == ".") {
      EXPECT_EQ(parent.get(), nullptr) << text;
      continue;
    }
    ASSERT_NE(parent.get(), nullptr) << text;
    std::string expected = reference.scheme + "://";
    if (reference.has_host) {
      if (reference.has_userinfo) {
        // "@" is not in the allowed set because it ends the userinfo: "user@x:pw" goes back to
        // "user%40x:pw", with the colon left as it is.
        char *encoded = g_uri_escape_string(reference.userinfo.c_str(), "!$&'()*+,;=:", FALSE);
        expected += take(encoded) + "@";
      }
      expected += reference.host;
      if (reference.port != -1) expected += ":" + std::to_string(reference.port);
    }
    expected += reference_encode_path(dir);
    // The parent keeps the child's query and fragment, unchanged since they were never decoded.
    if (reference.has_query) expected += "?" + reference.query;
    if (reference.has_fragment) expected += "#" + reference.fragment;
    EXPECT_EQ(take(g_file_get_uri(parent)), expected) << text;
  }
}

TEST(UriOnlyFiles, PrefixesChildrenAndEncoding) {
  Ref<GFile> base(uri_only_file("http://example.org:81/a"));
  Ref<GFile> child(g_file_get_child(base, "b c\xe9@:"));
  // The space and the byte 0xe9 are escaped, while "@" and ":" may stand unescaped in a path.
  EXPECT_EQ(take(g_file_get_uri(child)), "http://example.org:81/a/b%20c%E9@:");
  EXPECT_TRUE(g_file_has_prefix(child, base));
  EXPECT_FALSE(g_file_has_prefix(base, base));
  // The relative path comes back decoded, as the same bytes the child was made from.
  EXPECT_EQ(take(g_file_get_relative_path(base, child)), "b c\xe9@:");
  Ref<GFile> other_port(uri_only_file("http://example.org:82/a/b"));
  // Scheme, host and path would fit; the port alone keeps the two apart.
  EXPECT_FALSE(g_file_has_prefix(other_port, base));
  Ref<GFile> root(uri_only_file("http://example.org:81/"));
  Ref<GFile> top(g_file_get_parent(base));
  EXPECT_TRUE(g_file_equal(top, root));
  // A directory's trailing "/" does not make it its own parent.
  Ref<GFile> with_slash(uri_only_file("http://example.org:81/a/b/"));
  Ref<GFile> above(g_file_get_parent(with_slash));
  EXPECT_EQ(take(g_file_get_uri(above)), "http://example.org:81/a");
  EXPECT_TRUE(g_file_has_prefix(with_slash, above));
  Ref<GFile> doubled(uri_only_file("http://example.org:81/a//"));
  Ref<GFile> in_doubled(g_file_get_child(doubled, "x"));
  // The base path ends in two slashes, and a child made from it must still be found below it.
  EXPECT_TRUE(g_file_has_prefix(in_doubled, doubled));
  Ref<GFile> slashes_only(uri_only_file("http://example.org:81//"));
  // A path of nothing but slashes counts as the root, which has no parent.
  EXPECT_EQ(g_file_get_parent(slashes_only), nullptr);
  // The root holds its children.
  EXPECT_TRUE(g_file_has_prefix(base, root));
  EXPECT_EQ(take(g_file_get_relative_path(root, child)), "a/b c\xe9@:");
  EXPECT_EQ(g_file_get_parent(root), nullptr);

  // A child of a URI with an empty path keeps its host.
  Ref<GFile> bare_host(uri_only_file("http://example.org"));
  Ref<GFile> under_host(g_file_get_child(bare_host, "x"));
  // The base has no path to end in a slash, so one is put in; otherwise the name would run into
  // the host.
  EXPECT_EQ(take(g_file_get_uri(under_host)), "http://example.org/x");
  EXPECT_TRUE(g_file_has_prefix(under_host, bare_host));

  Ref<GFile> encoded_slash(uri_only_file("http://example.org/a%2Fb"));
  Ref<GFile> its_child(g_file_get_child(encoded_slash, "c d"));
  // The base cannot be decoded because of its %2F, so its text is kept as it is and the escaped
  // child name is added after a slash.
  EXPECT_EQ(take(g_file_get_uri(its_child)), "http://example.org/a%2Fb/c%20d");

  // Different kinds of file are never equal, even with the same URI.
  Ref<GFile> local(g_file_new_for_path("/tmp"));
  Ref<GFile> dummy(uri_only_file("unknown-scheme:///tmp"));
  EXPECT_FALSE(g_file_equal(local, dummy));
  Error error;
  // The file has no operations behind it, and each refusal has its own error: reading is not
  // supported, the mount is not found, and trashing has its own message.
  EXPECT_EQ(g_file_read(dummy, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Operation not supported");
  EXPECT_EQ(g_file_find_enclosing_mount(dummy, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_FOUND, "Containing mount does not exist");
  EXPECT_FALSE(g_file_trash(dummy, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Trash not supported");
}

}  // namespace
