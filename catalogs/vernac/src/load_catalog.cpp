// Loading an MO catalog: the file is read whole and used in place. Every table, string, hash slot, segment
// and piece list is checked against the image first, so that lookups can trust it; anything out of range
// makes the catalog absent. System-dependent strings are expanded once into one block together with the
// hash table augmented by their entries.
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mo_format.h"
#include "plural.h"
#include "suite/regular_file.h"
#include "vernac_internal.h"

namespace {

vernac_recursive_lock load_lock = VERNAC_RECURSIVE_LOCK_INITIALIZER;

// The host's spelling of each integer-format segment, from <inttypes.h>.
#define VERNAC_SEGMENTS(x)                                                                                             \
  {"PRI" #x "8", PRI##x##8}, {"PRI" #x "16", PRI##x##16}, {"PRI" #x "32", PRI##x##32}, {"PRI" #x "64", PRI##x##64},    \
      {"PRI" #x "LEAST8", PRI##x##LEAST8}, {"PRI" #x "LEAST16", PRI##x##LEAST16},                                      \
      {"PRI" #x "LEAST32", PRI##x##LEAST32}, {"PRI" #x "LEAST64", PRI##x##LEAST64}, {"PRI" #x "FAST8", PRI##x##FAST8}, \
      {"PRI" #x "FAST16", PRI##x##FAST16}, {"PRI" #x "FAST32", PRI##x##FAST32}, {"PRI" #x "FAST64", PRI##x##FAST64},   \
      {"PRI" #x "MAX", PRI##x##MAX}, {                                                                                 \
    "PRI" #x "PTR", PRI##x##PTR                                                                                        \
  }

struct segment_name {
  const char *name;
  const char *value;
};

constexpr segment_name kSegments[] = {
    VERNAC_SEGMENTS(d), VERNAC_SEGMENTS(i), VERNAC_SEGMENTS(o), VERNAC_SEGMENTS(u),
    VERNAC_SEGMENTS(x), VERNAC_SEGMENTS(X), {"I", "I"},  // the C library's alternative-digits flag
};

const char *segment_value(const char *name) {
  for (const segment_name &s : kSegments)
    if (strcmp(s.name, name) == 0) return s.value;
  return nullptr;
}

// Reads the whole file; null when it cannot be read or is shorter than a header.
char *read_image(const char *filename, size_t *sizep) {
  // Only a regular file is opened: a pipe would block the open for ever, a device might never end.
  int fd = suite::open_regular_file(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kMoHeaderSize) ||
      st.st_size > INT32_MAX) {
    close(fd);
    return nullptr;
  }
  size_t size = static_cast<size_t>(st.st_size);
  auto *image = static_cast<char *>(malloc(size));
  size_t have = 0;
  while (image != nullptr && have < size) {
    ssize_t got = read(fd, image + have, size - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      free(image);
      image = nullptr;
      break;
    }
    have += static_cast<size_t>(got);
  }
  close(fd);
  *sizep = size;
  return image;
}

// The checks and the expansion of one file image.
struct loader {
  const char *data;
  size_t size;
  bool swap;

  uint32_t word(size_t offset) const { return mo_load(data + offset, swap); }

  // A table of count entries of width bytes at the offset stored in the header field. An empty table is
  // never read, wherever it points.
  const char *table(size_t field, uint64_t count, uint64_t width) const {
    if (count == 0) return data;
    uint64_t offset = word(field);
    if (offset + count * width > size) return nullptr;
    return data + offset;
  }

  // Each (length, offset) pair names a NUL-terminated string inside the image.
  bool strings_valid(const char *tab, uint32_t count) const {
    for (uint32_t i = 0; i < count; i++) {
      uint64_t length = mo_load(tab + i * kMoDescriptorSize, swap);
      uint64_t offset = mo_load(tab + i * kMoDescriptorSize + 4, swap);
      if (offset + length >= size || data[offset + length] != '\0') return false;
    }
    return true;
  }
};

enum class piece_walk { ok, invalid, unknown_segment };

// The pieces of one system-dependent string: checked, measured and, with out set, copied.
struct sysdep_string {
  const char *statics;  // the consecutive static bytes of all pieces
  uint64_t static_length;  // all static bytes
  uint64_t expanded_length;  // static bytes and segment values
  bool single_piece;
};

piece_walk walk_pieces(const loader &l, uint32_t string_offset, const char *const *values, uint32_t nsegments,
                       sysdep_string *out, char *copy_to) {
  if (static_cast<uint64_t>(string_offset) + 4 > l.size) return piece_walk::invalid;
  uint64_t static_offset = l.word(string_offset);
  uint64_t statics = 0;
  uint64_t expanded = 0;
  uint64_t at = static_cast<uint64_t>(string_offset) + 4;
  bool first = true;
  bool single = false;
  for (;;) {
    if (at + 8 > l.size) return piece_walk::invalid;
    uint64_t segsize = l.word(at);
    uint32_t ref = l.word(at + 4);
    at += 8;
    if (static_offset + statics + segsize > l.size) return piece_walk::invalid;
    if (copy_to != nullptr) memcpy(copy_to + expanded, l.data + static_offset + statics, segsize);
    statics += segsize;
    expanded += segsize;
    if (ref == kMoPieceListEnd) {
      single = first;
      break;
    }
    first = false;
    if (ref >= nsegments) return piece_walk::invalid;
    const char *value = values[ref];
    if (value == nullptr) return piece_walk::unknown_segment;
    size_t value_length = strlen(value);
    if (copy_to != nullptr) memcpy(copy_to + expanded, value, value_length);
    expanded += value_length;
  }
  // The last piece carries the terminating NUL.
  if (statics == 0 || l.data[static_offset + statics - 1] != '\0') return piece_walk::invalid;
  out->statics = l.data + static_offset;
  out->static_length = statics;
  out->expanded_length = expanded;
  out->single_piece = single;
  return piece_walk::ok;
}

// Expands the system-dependent strings and builds the augmented hash table; false makes the file invalid.
bool expand_sysdep(const loader &l, mo_catalog *domain) {
  uint32_t nsegments = l.word(kMoSegmentCount);
  uint32_t nsysdep = l.word(kMoSysdepCount);
  const char *segtab = l.table(kMoSegmentTable, nsegments, kMoDescriptorSize);
  const char *orig = l.table(kMoSysdepOrigTable, nsysdep, 4);
  const char *trans = l.table(kMoSysdepTransTable, nsysdep, 4);
  if (segtab == nullptr || orig == nullptr || trans == nullptr) return false;

  // Segment values live on the heap: a file may have very many segments.
  auto *values = static_cast<const char **>(calloc(nsegments == 0 ? 1 : nsegments, sizeof(const char *)));
  if (values == nullptr) return false;
  bool ok = true;
  for (uint32_t i = 0; ok && i < nsegments; i++) {
    uint64_t length = mo_load(segtab + i * kMoDescriptorSize, l.swap);
    uint64_t offset = mo_load(segtab + i * kMoDescriptorSize + 4, l.swap);
    if (length == 0 || offset + length > l.size || l.data[offset + length - 1] != '\0') ok = false;
    else values[i] = segment_value(l.data + offset);
  }

  // First pass: which pairs are kept, and the room their expansion needs.
  uint32_t kept = 0;
  uint64_t need = 0;
  for (uint32_t i = 0; ok && i < nsysdep; i++) {
    sysdep_string pair[2];
    piece_walk w = walk_pieces(l, mo_load(orig + 4 * i, l.swap), values, nsegments, &pair[0], nullptr);
    if (w == piece_walk::ok) w = walk_pieces(l, mo_load(trans + 4 * i, l.swap), values, nsegments, &pair[1], nullptr);
    if (w == piece_walk::invalid) ok = false;
    if (w != piece_walk::ok) continue;
    kept++;
    for (const sysdep_string &s : pair)
      if (!s.single_piece) need += s.expanded_length;
  }
  if (!ok || kept == 0) {
    free(values);
    return ok;
  }

  uint32_t hash_size = domain->hash_size;
  size_t descriptors = 2 * static_cast<size_t>(kept) * sizeof(sysdep_string_desc);
  size_t hash_bytes = static_cast<size_t>(hash_size) * sizeof(uint32_t);
  auto *block = static_cast<char *>(malloc(descriptors + hash_bytes + need));
  if (block == nullptr) {
    free(values);
    return false;
  }
  auto *orig_desc = reinterpret_cast<sysdep_string_desc *>(block);
  sysdep_string_desc *trans_desc = orig_desc + kept;
  auto *hash = reinterpret_cast<uint32_t *>(block + descriptors);
  char *text = block + descriptors + hash_bytes;

  // Second pass, same order and the same drop rule.
  uint32_t k = 0;
  for (uint32_t i = 0; i < nsysdep; i++) {
    uint32_t offsets[2] = {mo_load(orig + 4 * i, l.swap), mo_load(trans + 4 * i, l.swap)};
    sysdep_string pair[2];
    if (walk_pieces(l, offsets[0], values, nsegments, &pair[0], nullptr) != piece_walk::ok ||
        walk_pieces(l, offsets[1], values, nsegments, &pair[1], nullptr) != piece_walk::ok)
      continue;
    sysdep_string_desc *desc[2] = {&orig_desc[k], &trans_desc[k]};
    for (int j = 0; j < 2; j++) {
      if (pair[j].single_piece) {
        desc[j]->pointer = pair[j].statics;
      } else {
        walk_pieces(l, offsets[j], values, nsegments, &pair[j], text);
        desc[j]->pointer = text;
        text += pair[j].expanded_length;
      }
      desc[j]->length = pair[j].expanded_length;
    }
    k++;
  }
  free(values);

  for (uint32_t i = 0; i < hash_size; i++) hash[i] = mo_load(domain->hash_tab + 4 * i, l.swap);
  for (uint32_t i = 0; i < kept; i++) {
    mo_probe probe(vernac_hash_string(orig_desc[i].pointer), hash_size);
    uint32_t steps = 0;
    while (hash[probe.index] != 0) {
      if (++steps == hash_size) {
        free(block);
        return false;  // a full table would make every later probe for an absent message endless
      }
      probe.advance(hash_size);
    }
    hash[probe.index] = domain->nstrings + i + 1;
  }

  domain->expansion = block;
  domain->n_sysdep_strings = kept;
  domain->orig_sysdep_tab = orig_desc;
  domain->trans_sysdep_tab = trans_desc;
  domain->hash_tab = reinterpret_cast<const char *>(hash);
  domain->must_swap_hash_tab = false;
  return true;
}

// A table with more filled slots than messages, or none empty, would make probes for absent messages run
// through every slot; such a table is ignored and the sorted msgids are searched instead.
bool table_usable(const char *table, uint32_t size, bool swap, uint64_t messages) {
  uint64_t filled = 0;
  for (uint32_t i = 0; i < size; i++)
    if (mo_load(table + 4 * static_cast<size_t>(i), swap) != 0) filled++;
  return filled < size && filled <= messages;
}

// Checks the file and fills the catalog's tables; false makes the file invalid.
bool prepare(mo_catalog *domain) {
  loader l{domain->data, domain->size, domain->must_swap};
  uint32_t revision = l.word(kMoRevision);
  if ((revision >> 16) > 1) return false;
  domain->nstrings = l.word(kMoStringCount);
  domain->orig_tab = l.table(kMoOrigTable, domain->nstrings, kMoDescriptorSize);
  domain->trans_tab = l.table(kMoTransTable, domain->nstrings, kMoDescriptorSize);
  if (domain->orig_tab == nullptr || domain->trans_tab == nullptr) return false;
  if (!l.strings_valid(domain->orig_tab, domain->nstrings) || !l.strings_valid(domain->trans_tab, domain->nstrings))
    return false;
  uint32_t hash_size = l.word(kMoHashSize);
  if (hash_size > 2) {
    const char *table = l.table(kMoHashTable, hash_size, 4);
    if (table == nullptr) return false;
    uint64_t file_messages = domain->nstrings;
    if ((revision & 0xFFFF) != 0) file_messages += l.word(kMoSysdepCount);
    if (table_usable(table, hash_size, domain->must_swap, file_messages)) {
      domain->hash_tab = table;
      domain->hash_size = hash_size;
      domain->must_swap_hash_tab = domain->must_swap;
    }
  }
  if ((revision & 0xFFFF) != 0) {
    if (domain->hash_tab == nullptr) return false;
    if (l.word(kMoSysdepCount) != 0 && !expand_sysdep(l, domain)) return false;
  }
  // Every slot names a message of the catalog.
  uint64_t messages = static_cast<uint64_t>(domain->nstrings) + domain->n_sysdep_strings;
  for (uint32_t i = 0; i < domain->hash_size; i++)
    if (mo_load(domain->hash_tab + 4 * i, domain->must_swap_hash_tab) > messages) return false;
  return true;
}

}  // namespace

extern "C" {

VERNAC_EXPORT uint32_t vernac_hash_string(const char *str) {
  uint32_t hval = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p != '\0'; p++) {
    hval = (hval << 4) + *p;
    uint32_t g = hval & 0xF0000000u;
    if (g != 0) {
      hval ^= g >> 24;
      hval ^= g;
    }
  }
  return hval;
}

VERNAC_EXPORT void _nl_load_domain(l10n_file *domain_file, domain_binding *domainbinding) {
  vernac_recursive_lock_lock(&load_lock);
  // Decided already, or being decided further up in this thread (the header lookup).
  if (domain_file->decided.load(std::memory_order_acquire) != 0) {
    vernac_recursive_lock_unlock(&load_lock);
    return;
  }
  domain_file->decided.store(-1, std::memory_order_relaxed);
  domain_file->data.store(nullptr, std::memory_order_relaxed);

  size_t size = 0;
  char *image = domain_file->filename != nullptr ? read_image(domain_file->filename, &size) : nullptr;
  mo_catalog *domain = nullptr;
  if (image != nullptr) {
    uint32_t magic = mo_load(image, false);
    if (magic == kMoMagic || magic == kMoMagicSwapped)
      domain = static_cast<mo_catalog *>(calloc(1, sizeof(mo_catalog)));
    if (domain == nullptr) free(image);
  }
  if (domain != nullptr) {
    domain->data = image;
    domain->size = size;
    domain->must_swap = mo_load(image, false) == kMoMagicSwapped;
    if (prepare(domain)) {
      vernac_rwlock_init(&domain->conversions_lock);
      // Attached before it is complete: the header lookup below reads it, other threads wait for decided.
      domain_file->data.store(domain, std::memory_order_relaxed);
      size_t header_length;
      const char *header = _nl_find_msg(domain_file, domainbinding, "", 0, &header_length);
      vernac_lingo_extract_plural(header, &domain->plural, &domain->nplurals);
    } else {
      free(domain->expansion);
      free(image);
      free(domain);
    }
  }
  domain_file->decided.store(1, std::memory_order_release);
  vernac_recursive_lock_unlock(&load_lock);
}

}  // extern "C"
