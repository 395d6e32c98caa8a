// A test-side MO writer and reader, written from the file format alone, and the scaffolding that puts
// catalogs into a locale directory of their own and points the environment at it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace motest {

// One static message. Plural ids and forms are NUL-separated; a context is "context\x04msgid".
struct entry {
  std::string id;
  std::string str;
};

// A piece of a system-dependent string: static text, then the segment named (none after the last piece).
struct piece {
  std::string text;
  std::string segment;
};

struct sysdep_entry {
  std::vector<piece> id;
  std::vector<piece> str;
};

struct options {
  bool big_endian = false;
  bool hash = true;
  uint32_t hash_size = 0;  // 0: chosen from the message count
  uint32_t minor_revision = 0;
};

std::vector<uint8_t> write_mo(std::vector<entry> entries, const std::vector<sysdep_entry> &sysdep = {},
                              const options &opt = {});

// Plural forms as one NUL-separated string.
std::string forms(const std::vector<std::string> &list);

// What the reader finds: translations by msgid (up to its first NUL); system-dependent strings expanded
// with the given segment values, and left out when one of their segments has none.
struct catalog {
  std::map<std::string, std::string> messages;  // msgid -> the whole translation, NULs included
  std::string header;
};
bool read_mo(const std::vector<uint8_t> &image, const std::map<std::string, std::string> &segments, catalog *out);

uint32_t pjw_hash(const std::string &s);

void write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// A fresh locale directory under /tmp, removed at destruction.
class locale_dir : public testsupport::scratch_dir {
 public:
  locale_dir() : scratch_dir("vernac") {}
  // Writes <path>/<language>/<category>/<domain>.mo.
  void add(const std::string &language, const std::string &domain, const std::vector<uint8_t> &image,
           const std::string &category = "LC_MESSAGES");
};

// A header whose Content-Type names the charset, with an optional Plural-Forms field.
std::string header(const std::string &charset, const std::string &plural_forms = "");

// Sets or (with null) unsets the locale variables the lookup reads.
void set_language_environment(const char *language, const char *lc_all, const char *lc_messages, const char *lang);

}  // namespace motest
