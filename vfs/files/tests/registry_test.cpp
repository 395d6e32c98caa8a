// The registry stand-in: reading ".reg" text (strings with escapes, numbers, hex and expandable strings,
// continued lines, malformed lines) and the Win32 calls over it, with case-blind key and value names.
#include <cstring>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "registry.h"

namespace {

// Feeds registry text from fixtures, literals or a temporary file to the parser and reads it back
// through the Win32 calls. Most tests own a tree through Parsed and start from its root handles;
// the file-change test instead names a current file and goes through the predefined
// HKEY_LOCAL_MACHINE. string_value opens, measures, reads and closes in one call, and turns
// failures into marker strings that can be compared like values. Text passes between bytes and
// 16-bit units one for one, which suits ASCII only.
std::u16string wide(const char *text) {
  std::u16string out;
  for (const char *p = text; *p != '\0'; p++) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// Stops at the zero unit and keeps the low byte of each unit: 0xFFFD would come out as 0xFD. Tests
// that expect such units look at the wide buffer directly.
std::string narrow(const WCHAR *text) {
  std::string out;
  for (; *text != 0; text++) out += static_cast<char>(*text);
  return out;
}

std::string fixture(const char *name) {
  std::string path = std::string(TEST_SOURCE_DIR) + "/tests/registry/" + name;
  gchar *text = nullptr;
  gsize length = 0;
  EXPECT_TRUE(g_file_get_contents(path.c_str(), &text, &length, nullptr)) << path;
  // After a failed read the pointer is null and the length 0, so the test goes on with empty text
  // and the failure already recorded.
  std::string result(text != nullptr ? text : "", length);
  g_free(text);
  return result;
}

// Owns one tree for the length of a scope. It is to be used as a local and not copied, since each
// copy would free the same tree.
struct Parsed {
  Registry *registry;
  explicit Parsed(const std::string &text) : registry(registry_parse(text.data(), text.size())) {}
  ~Parsed() { registry_free(registry); }
  // Index 0 is HKEY_CLASSES_ROOT and 1 is HKEY_CURRENT_USER, as the texts parsed below show.
  HKEY root(int index) const { return registry_roots_of(registry, index); }
};

// A null name and an empty one both ask for the key's default value. When the key is missing,
// type_out is left untouched.
std::string string_value(HKEY root, const char *path, const char *name, DWORD *type_out = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  std::u16string value_name = name != nullptr ? wide(name) : u"";
  DWORD type = 0, size = 0;
  // Without a buffer the call only reports the type and the size in bytes, which sizes the buffer
  // for the second call.
  LONG status = RegQueryValueExW(key, name != nullptr ? value_name.c_str() : nullptr, nullptr, &type, nullptr, &size);
  std::string result = "(no value)";
  if (status == ERROR_SUCCESS) {
    // Bytes are halved into units and one zero unit is added, so the text ends even if the stored
    // data has no terminator. For ".txt" with its terminator, 10 bytes give 6 units.
    std::u16string data(size / 2 + 1, 0);
    EXPECT_EQ(RegQueryValueExW(key, name != nullptr ? value_name.c_str() : nullptr, nullptr, &type,
                               reinterpret_cast<LPBYTE>(data.data()), &size),
              ERROR_SUCCESS);
    result = narrow(data.c_str());
  }
  if (type_out != nullptr) *type_out = type;
  RegCloseKey(key);
  return result;
}

TEST(Registry, ReadsStringsNumbersAndHex) {
  Parsed parsed(fixture("types.reg"));
  HKEY classes = parsed.root(0);
  EXPECT_EQ(string_value(classes, ".txt", nullptr), "txtfile");
  EXPECT_EQ(string_value(classes, ".TXT", "content type"), "text/plain");
  EXPECT_EQ(string_value(classes, "TxtFile", ""), "Text \"Document\"");
  EXPECT_EQ(string_value(classes, ".odd", "Path"), "C:\\dir\\file");
  DWORD type = 0;
  EXPECT_EQ(string_value(classes, "txtfile\\DefaultIcon", nullptr, &type), "%ICON_DIR%/text,3");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  // Only the backslash separates keys, so "text/plain" is a single key name at the fourth level.
  EXPECT_EQ(string_value(classes, "MIME\\Database\\Content Type\\text/plain", "Extension"), ".txt");
  // Malformed lines, deleted sections and unknown roots leave nothing behind.
  EXPECT_EQ(string_value(classes, ".odd", "Unterminated"), "(no value)");
  EXPECT_EQ(string_value(classes, ".deleted", "Gone"), "(no key)");
  EXPECT_EQ(string_value(classes, ".odd", nullptr), "(no value)");

  HKEY odd = nullptr;
  ASSERT_EQ(RegOpenKeyExW(classes, u".odd", 0, KEY_READ, &odd), ERROR_SUCCESS);
  DWORD number = 0, size = sizeof number;
  ASSERT_EQ(RegQueryValueExW(odd, u"number", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(number, 42u);
  BYTE bytes[2];
  size = sizeof bytes;
  // Two bytes are too few for this value. The call fails, yet still reports the full size of 3 and
  // the type.
  EXPECT_EQ(RegQueryValueExW(odd, u"Binary", nullptr, &type, bytes, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(type, REG_BINARY);

  // Values and subkeys enumerate in file order.
  WCHAR name[16];
  // The length goes in as the buffer's capacity in units and comes out as the name's length
  // without its terminator, here 16 and then 6. It has to be set again before each call.
  DWORD length = 16;
  ASSERT_EQ(RegEnumValueW(odd, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(narrow(name), "Number");
  EXPECT_EQ(length, 6u);
  length = 3;
  EXPECT_EQ(RegEnumValueW(odd, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = 16;
  // The key has three values, so index 3 is one past the end; a malformed line that had been kept
  // would turn up here.
  EXPECT_EQ(RegEnumValueW(odd, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(odd);
  length = 16;
  ASSERT_EQ(RegEnumKeyExW(classes, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(narrow(name), ".txt");
  length = 16;
  ASSERT_EQ(RegEnumKeyExW(classes, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(narrow(name), ".text");
  EXPECT_EQ(string_value(parsed.root(1), "Software", nullptr), "(no key)");
}

TEST(Registry, RefusesWhatIsNotARegistryFile) {
  // The last two texts hold the same section and value, so what they are refused for is the first
  // line: an older header, or none.
  for (const char *text : {"", "REGEDIT4\n[HKEY_CLASSES_ROOT\\.a]\n@=\"x\"\n", "[HKEY_CLASSES_ROOT\\.a]\n@=\"x\"\n"}) {
    Parsed parsed(text);
    EXPECT_EQ(string_value(parsed.root(0), ".a", nullptr), "(no key)") << text;
  }
  // A UTF-16 file with its byte-order mark reads like the UTF-8 one.
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"V\"=\"\xc3\xa9\"\r\n";
  glong units = 0;
  gunichar2 *utf16 = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, &units, nullptr);
  std::string bytes = "\xff\xfe";
  // The count is in units and leaves out the terminator, hence the doubling. The units are copied
  // in the machine's own byte order, which matches the mark FF FE only on a little-endian one.
  bytes.append(reinterpret_cast<const char *>(utf16), static_cast<size_t>(units) * 2);
  g_free(utf16);
  Parsed parsed(bytes);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(parsed.root(1), u"k", 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR data[8] = {};
  DWORD size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size), ERROR_SUCCESS);
  // The UTF-8 pair C3 A9 becomes the one unit 0xE9. With the terminator that makes two units, the
  // 4 bytes expected below.
  EXPECT_EQ(data[0], 0xE9);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
}

TEST(Registry, MalformedNamesStillOpenAsEnumerated) {
  Parsed parsed("Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\bad\xff\xfename]\n@=\"x\"\n");
  WCHAR name[32];
  DWORD length = 32;
  ASSERT_EQ(RegEnumKeyExW(parsed.root(0), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // Bytes FF and FE never occur in UTF-8. Index 3 is the first unit after "bad", where the
  // replacement character now stands.
  EXPECT_EQ(name[3], 0xFFFD);
  HKEY key = nullptr;
  // The enumerated name is passed back unchanged, so lookup has to match the replaced form and not
  // the file's raw bytes.
  ASSERT_EQ(RegOpenKeyExW(parsed.root(0), name, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(Registry, TheCurrentFileIsReadAgainWhenItChanges) {
  char tmpl[] = "/tmp/streamio-registry-XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string path = tmpl;
  ASSERT_TRUE(g_file_set_contents(
      path.c_str(), "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n@=\"one\"\n", -1, nullptr));
  registry_set_file(path.c_str());
  EXPECT_EQ(string_value(HKEY_LOCAL_MACHINE, "A", nullptr), "one");
  // An open handle keeps its tree while the file is replaced.
  HKEY held = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &held), ERROR_SUCCESS);
  // "second" is longer than "one", so the two files differ in size even when both are written
  // within one clock tick.
  ASSERT_TRUE(g_file_set_contents(
      path.c_str(), "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n@=\"second\"\n", -1, nullptr));
  EXPECT_EQ(string_value(HKEY_LOCAL_MACHINE, "A", nullptr), "second");
  WCHAR data[8] = {};
  DWORD size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(held, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size), ERROR_SUCCESS);
  EXPECT_EQ(narrow(data), "one");
  RegCloseKey(held);
  unlink(path.c_str());
  // With the file gone the key is gone too: the last tree read is not served in its place.
  EXPECT_EQ(string_value(HKEY_LOCAL_MACHINE, "A", nullptr), "(no key)");
  // The current file outlives the test, so it is unset for whatever runs next.
  registry_set_file(nullptr);
}

TEST(Registry, ExpandsEnvironmentReferences) {
  g_setenv("STREAMIO_TEST_DIR", "/opt/x", TRUE);
  WCHAR out[64];
  // Three cases in one string: a variable that is set, an unknown one that stays as written, and a
  // lone percent sign with no partner.
  std::u16string in = u"%STREAMIO_TEST_DIR%/bin;%NO_SUCH_VARIABLE_HERE%;100%";
  DWORD needed = ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
  ASSERT_EQ(ExpandEnvironmentStringsW(in.c_str(), out, 64), needed);
  EXPECT_EQ(narrow(out), "/opt/x/bin;%NO_SUCH_VARIABLE_HERE%;100%");
  // The count includes the terminator: 39 characters and one more make 40, which fits the 64 units
  // of the buffer.
  EXPECT_EQ(needed, strlen("/opt/x/bin;%NO_SUCH_VARIABLE_HERE%;100%") + 1);
  g_unsetenv("STREAMIO_TEST_DIR");
}

}  // namespace
