/*
 * Builds MO images in memory, parses them back, and puts them on disk with the environment set to
 * find them. The writer emits zeros for unknown header fields, appends tables and strings, and
 * patches each field once its position is known. The reader follows those offsets in either byte
 * order and never consults the hash table.
 */
#include "support/mo_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace motest {

namespace {

constexpr uint32_t kMagic = 0x950412de;

struct byte_writer {
  bool big;
  std::vector<uint8_t> out;

  void u32_at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i));
  }
  // Returns the offset of the word just written, so a caller can write 0 now and fill it in later
  // with u32_at.
  size_t u32(uint32_t v) {
    out.resize(out.size() + 4);
    u32_at(out.size() - 4, v);
    return out.size() - 4;
  }
  size_t bytes(const std::string &s, bool nul) {
    size_t at = out.size();
    out.insert(out.end(), s.begin(), s.end());
    if (nul) out.push_back(0);
    return at;
  }
};

bool is_prime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; d++)
    if (n % d == 0) return false;
  return true;
}

// Adds step modulo size without a sum that could overflow; step must not exceed size. With size 7,
// step 3 and index 5, 5 >= 4 gives 5 - 4 = 1.
uint32_t probe_next(uint32_t index, uint32_t step, uint32_t size) {
  return index >= size - step ? index - (size - step) : index + step;
}

std::string c_string(const std::string &s) { return std::string(s.c_str()); }

}  // namespace

// Only the bytes before the first NUL count, so a plural entry hashes by its singular msgid.
// Folding the top four bits away after each byte keeps h below 2^28, so the next shift loses
// nothing.
uint32_t pjw_hash(const std::string &s) {
  uint32_t h = 0;
  for (unsigned char c : c_string(s)) {
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h = (h ^ (g >> 24)) ^ g;
  }
  return h;
}

// No NUL follows the last form, because write_mo adds the closing one and leaves it out of the
// length.
std::string forms(const std::vector<std::string> &list) {
  std::string all;
  for (size_t i = 0; i < list.size(); i++) {
    if (i > 0) all.push_back('\0');
    all += list[i];
  }
  return all;
}

std::vector<uint8_t> write_mo(std::vector<entry> entries, const std::vector<sysdep_entry> &sysdep, const options &opt) {
  // strcmp stops at the first NUL; a reader that does without the hash table needs this order for
  // its binary search.
  std::sort(entries.begin(), entries.end(),
            [](const entry &a, const entry &b) { return std::strcmp(a.id.c_str(), b.id.c_str()) < 0; });
  const uint32_t n = static_cast<uint32_t>(entries.size());
  uint32_t hash_size = 0;
  if (opt.hash) {
    hash_size = opt.hash_size;
    if (hash_size == 0) {
      // At least 3, since the probe step takes h modulo hash_size - 2. Ten strings give 40 / 3 =
      // 13, already prime. A size passed in opt skips this and must be above 2, with a slot for
      // each entry.
      hash_size = std::max<uint32_t>(3, (n + static_cast<uint32_t>(sysdep.size())) * 4 / 3);
      while (!is_prime(hash_size)) hash_size++;
    }
  }
  std::vector<std::string> segments;
  for (const sysdep_entry &s : sysdep)
    for (const auto *list : {&s.id, &s.str})
      for (const piece &p : *list)
        if (!p.segment.empty() && std::find(segments.begin(), segments.end(), p.segment) == segments.end())
          segments.push_back(p.segment);

  byte_writer w{opt.big_endian, {}};
  w.u32(kMagic);
  w.u32(opt.minor_revision);
  w.u32(n);
  size_t orig_field = w.u32(0), trans_field = w.u32(0);
  w.u32(hash_size);
  size_t hash_field = w.u32(0);
  // Written for revision 0 too, where they stay zero: the header is then 12 words, the 48 bytes
  // read_mo demands.
  size_t nseg_field = w.u32(0), seg_field = w.u32(0), nsys_field = w.u32(0), sys_orig_field = w.u32(0),
         sys_trans_field = w.u32(0);

  size_t orig_tab = w.out.size();
  w.out.resize(w.out.size() + 8 * n);
  size_t trans_tab = w.out.size();
  w.out.resize(w.out.size() + 8 * n);
  w.u32_at(orig_field, static_cast<uint32_t>(orig_tab));
  w.u32_at(trans_field, static_cast<uint32_t>(trans_tab));

  if (hash_size > 0) {
    std::vector<uint32_t> slots(hash_size, 0);
    // Slots hold j + 1 because 0 marks a free one. With a prime size the probe can reach every
    // slot: for size 7 and h 12 it starts at 5 and moves by 1 + 12 % 5 = 3.
    for (uint32_t j = 0; j < n; j++) {
      uint32_t h = pjw_hash(entries[j].id);
      uint32_t index = h % hash_size, step = 1 + h % (hash_size - 2);
      while (slots[index] != 0) index = probe_next(index, step, hash_size);
      slots[index] = j + 1;
    }
    w.u32_at(hash_field, static_cast<uint32_t>(w.out.size()));
    for (uint32_t s : slots) w.u32(s);
  }

  if (opt.minor_revision != 0) {
    w.u32_at(nseg_field, static_cast<uint32_t>(segments.size()));
    size_t seg_tab = w.out.size();
    w.out.resize(w.out.size() + 8 * segments.size());
    w.u32_at(seg_field, static_cast<uint32_t>(seg_tab));
    for (size_t i = 0; i < segments.size(); i++) {
      size_t at = w.bytes(segments[i], true);
      // Segment lengths include the NUL, unlike the message lengths stored at the end.
      w.u32_at(seg_tab + 8 * i, static_cast<uint32_t>(segments[i].size() + 1));
      w.u32_at(seg_tab + 8 * i + 4, static_cast<uint32_t>(at));
    }
    w.u32_at(nsys_field, static_cast<uint32_t>(sysdep.size()));
    size_t sys_orig = w.out.size();
    w.out.resize(w.out.size() + 4 * sysdep.size());
    size_t sys_trans = w.out.size();
    w.out.resize(w.out.size() + 4 * sysdep.size());
    w.u32_at(sys_orig_field, static_cast<uint32_t>(sys_orig));
    w.u32_at(sys_trans_field, static_cast<uint32_t>(sys_trans));
    for (size_t i = 0; i < sysdep.size(); i++) {
      for (int side = 0; side < 2; side++) {
        const std::vector<piece> &pieces = side == 0 ? sysdep[i].id : sysdep[i].str;
        std::string statics;
        for (size_t k = 0; k < pieces.size(); k++) statics += pieces[k].text;
        size_t static_at = w.bytes(statics, true);
        w.u32_at((side == 0 ? sys_orig : sys_trans) + 4 * i, static_cast<uint32_t>(w.out.size()));
        w.u32(static_cast<uint32_t>(static_at));
        for (size_t k = 0; k < pieces.size(); k++) {
          bool last = k + 1 == pieces.size();
          // The last size also covers the closing NUL. Pieces "%" with PRIu64 and " files" store
          // "% files" once, then the pairs (1, index of PRIu64) and (7, 0xFFFFFFFF). An empty list
          // writes no end pair, so each side needs a piece.
          w.u32(static_cast<uint32_t>(pieces[k].text.size() + (last ? 1 : 0)));
          if (last) {
            w.u32(0xFFFFFFFFu);
          } else {
            // An unnamed segment before the last piece was not collected above, so it gets
            // segments.size(), an index read_mo rejects.
            auto seg = std::find(segments.begin(), segments.end(), pieces[k].segment);
            w.u32(static_cast<uint32_t>(seg - segments.begin()));
          }
        }
      }
    }
  }

  for (uint32_t j = 0; j < n; j++) {
    size_t at = w.bytes(entries[j].id, true);
    w.u32_at(orig_tab + 8 * j, static_cast<uint32_t>(entries[j].id.size()));
    w.u32_at(orig_tab + 8 * j + 4, static_cast<uint32_t>(at));
    at = w.bytes(entries[j].str, true);
    w.u32_at(trans_tab + 8 * j, static_cast<uint32_t>(entries[j].str.size()));
    w.u32_at(trans_tab + 8 * j + 4, static_cast<uint32_t>(at));
  }
  return w.out;
}

// On false, out may already hold the messages read before the failure, and its header is not
// updated. A segment without a value is no failure: that message is left out.
bool read_mo(const std::vector<uint8_t> &image, const std::map<std::string, std::string> &segments, catalog *out) {
  if (image.size() < 48) return false;
  uint32_t magic = image[0] | image[1] << 8 | image[2] << 16 | static_cast<uint32_t>(image[3]) << 24;
  bool big;
  if (magic == kMagic) big = false;
  else if (magic == 0xde120495u) big = true;
  else return false;
  auto u32 = [&](uint64_t at) -> uint32_t {
    // Offsets are 64-bit so that sums of 32-bit fields from the image cannot wrap past this check.
    if (at + 4 > image.size()) throw std::out_of_range("mo");
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(image[at + i]) << (big ? 24 - 8 * i : 8 * i);
    return v;
  };
  auto text = [&](uint64_t offset, uint64_t length) {
    if (offset + length > image.size()) throw std::out_of_range("mo");
    return std::string(reinterpret_cast<const char *>(image.data() + offset), length);
  };
  try {
    uint32_t revision = u32(4);
    if ((revision >> 16) > 1) return false;
    uint32_t n = u32(8), orig = u32(12), trans = u32(16);
    out->messages.clear();
    for (uint32_t j = 0; j < n; j++) {
      std::string id = text(u32(orig + 8ull * j + 4), u32(orig + 8ull * j));
      // One byte more than the stored length brings in the closing NUL, which stays in the map
      // value; expand yields it as well.
      std::string str = text(u32(trans + 8ull * j + 4), u32(trans + 8ull * j) + 1ull);
      // emplace keeps the first message for an id, so static entries win over system-dependent
      // ones.
      out->messages.emplace(c_string(id), str);
    }
    if ((revision & 0xFFFF) != 0) {
      uint32_t nseg = u32(28), segtab = u32(32), nsys = u32(36), sys_orig = u32(40), sys_trans = u32(44);
      auto expand = [&](uint32_t at, std::string *result) {
        uint64_t statics = u32(at);
        uint64_t pos = at + 4ull;
        result->clear();
        for (;;) {
          uint32_t segsize = u32(pos), ref = u32(pos + 4);
          pos += 8;
          *result += text(statics, segsize);
          statics += segsize;
          // Tested before the range check, because the end marker is itself out of range. A list
          // without one ends when u32 runs off the image and throws.
          if (ref == 0xFFFFFFFFu) return true;
          if (ref >= nseg) throw std::out_of_range("mo");
          std::string name = c_string(text(u32(segtab + 8ull * ref + 4), u32(segtab + 8ull * ref)));
          auto value = segments.find(name);
          if (value == segments.end()) return false;
          *result += value->second;
        }
      };
      for (uint32_t i = 0; i < nsys; i++) {
        std::string id, str;
        if (expand(u32(sys_orig + 4ull * i), &id) && expand(u32(sys_trans + 4ull * i), &str))
          out->messages.emplace(c_string(id), str);
      }
    }
  } catch (const std::out_of_range &) {
    return false;
  }
  auto header = out->messages.find("");
  out->header = header != out->messages.end() ? c_string(header->second) : "";
  return true;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void locale_dir::add(const std::string &language, const std::string &domain, const std::vector<uint8_t> &image,
                     const std::string &category) {
  write_file(path() + "/" + language + "/" + category + "/" + domain + ".mo", image);
}

std::string header(const std::string &charset, const std::string &plural_forms) {
  std::string h = "Project-Id-Version: test 1.0\nMIME-Version: 1.0\nContent-Type: text/plain; charset=" + charset +
                  "\nContent-Transfer-Encoding: 8bit\n";
  if (!plural_forms.empty()) h += "Plural-Forms: " + plural_forms + "\n";
  return h;
}

// Names and values pair by position. An empty string still sets its variable, and the change is
// process-wide.
void set_language_environment(const char *language, const char *lc_all, const char *lc_messages, const char *lang) {
  const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  const char *values[] = {language, lc_all, lc_messages, lang};
  for (int i = 0; i < 4; i++) {
    if (values[i] != nullptr) setenv(names[i], values[i], 1);
    else unsetenv(names[i]);
  }
}

}  // namespace motest
