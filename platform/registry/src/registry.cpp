// The registry stand-in: a ".reg" file read into a tree of keys and values, and the read-only Win32 calls
// over it. A handle opened below a predefined root keeps the tree it was opened in alive, so a file read
// again meanwhile never pulls a tree from under an open handle.
#include "registry.h"

#include <sys/stat.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "suite/heap.h"
#include "suite/mutex.h"
#include "win32_text.h"

using win32_text::copy_text;
using win32_text::utf16_to_utf8;
using win32_text::utf8_to_utf16;
using win32_text::wide_length;

namespace {

// A value owns its name and data, both from malloc. A stored value has non-null data, because
// read_value_line drops a line whose data could not be built.
struct Value {
  char *name;  // "" for the default value
  DWORD type;
  BYTE *data;
  // Bytes in data as reported to callers; the zero bytes read_value_line adds after a hex list are
  // not counted.
  DWORD size;
};

// Children are held by pointer, so a Node keeps its address when its parent's list grows. The
// reader's current section and the open handles both rely on that.
struct Node {
  char *name;
  suite::growable<Node *> children;
  suite::growable<Value> values;
};

constexpr int root_count = 3;
const char *const root_names[root_count] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

}  // namespace

struct Registry {
  // One reference belongs to the owner (current, or the caller of registry_parse), one to each
  // opened handle, and one to each call in progress through resolve.
  std::atomic<int> refs;
  Node *roots[root_count];
  // Handles of kind embedded, one per root. They hold no reference of their own and are freed
  // together with the tree.
  RegistryKey *root_handles[root_count];
};

// A handle: a predefined root of the current file, a key opened by the caller (holding a reference on its
// tree), or a root of a registry parsed for the caller.
struct RegistryKey {
  enum Kind { predefined, opened, embedded } kind;
  // Used by resolve for predefined handles only, where registry and node stay null; an opened
  // handle stores -1 here.
  int root_index;
  Registry *registry;
  Node *node;
};

namespace {

// ---- Text ----

bool same_name(const char *a, const char *b) {
  // Only A to Z are folded, so "Content Type" equals "content type", while bytes above 0x7F must
  // match exactly. The zero test comes after the comparison, so a name never equals a longer one
  // that starts with it.
  for (;; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

bool append(suite::growable<char> &out, const char *text, size_t length) {
  size_t old = out.size();
  if (!out.resize(old + length)) return false;
  // The guard keeps memcpy away from null pointers when an empty line is added to an empty buffer.
  if (length != 0) memcpy(out.data() + old, text, length);
  return true;
}

// ---- The tree ----

Node *node_new(const char *name, size_t length) {
  // Memory comes from malloc and the members are built by placement new, so releasing a node takes
  // an explicit destructor call followed by free, here and in node_free.
  void *memory = malloc(sizeof(Node));
  if (memory == nullptr) return nullptr;
  Node *node = new (memory) Node{};
  node->name = copy_text(name, length);
  if (node->name == nullptr) {
    node->~Node();
    free(memory);
    return nullptr;
  }
  return node;
}

// Frees the whole subtree, children first. Null is accepted, which lets section_key and
// registry_unref pass on a node whose allocation failed.
void node_free(Node *node) {
  if (node == nullptr) return;
  for (Node *child : node->children) node_free(child);
  for (Value &value : node->values) {
    free(value.name);
    free(value.data);
  }
  free(node->name);
  node->~Node();
  free(node);
}

Node *find_child(Node *node, const char *name) {
  for (Node *child : node->children)
    if (same_name(child->name, name)) return child;
  return nullptr;
}

Value *find_value(Node *node, const char *name) {
  for (Value &value : node->values)
    if (same_name(value.name, name)) return &value;
  return nullptr;
}

Registry *registry_new() {
  void *memory = malloc(sizeof(Registry));
  if (memory == nullptr) return nullptr;
  Registry *registry = new (memory) Registry{};
  // The first reference is the creator's, given back through registry_free or registry_unref.
  registry->refs.store(1);
  bool ok = true;
  // The loop goes on after a failure so that each slot holds either a valid pointer or null;
  // registry_free can then clean up a half-built registry.
  for (int i = 0; i < root_count; i++) {
    registry->roots[i] = node_new(root_names[i], strlen(root_names[i]));
    auto *handle = static_cast<RegistryKey *>(malloc(sizeof(RegistryKey)));
    if (handle != nullptr) *handle = RegistryKey{RegistryKey::embedded, i, registry, registry->roots[i]};
    registry->root_handles[i] = handle;
    ok = ok && registry->roots[i] != nullptr && handle != nullptr;
  }
  if (!ok) {
    registry_free(registry);
    return nullptr;
  }
  return registry;
}

void registry_unref(Registry *registry) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference and
  // no other holder can reach the tree.
  if (registry != nullptr && registry->refs.fetch_sub(1) == 1) {
    for (int i = 0; i < root_count; i++) {
      node_free(registry->roots[i]);
      free(registry->root_handles[i]);
    }
    registry->~Registry();
    free(registry);
  }
}

// ---- The ".reg" reader ----

struct Line {
  const char *start;
  size_t length;
};

void trim(Line &line) {
  while (line.length > 0 && (line.start[0] == ' ' || line.start[0] == '\t')) line.start++, line.length--;
  // The carriage return is stripped along with the blanks, so files with CRLF line ends read the
  // same as those with LF, and a continuation backslash before the CR is still found at the end of
  // the line.
  while (line.length > 0 && (line.start[line.length - 1] == ' ' || line.start[line.length - 1] == '\t' ||
                             line.start[line.length - 1] == '\r'))
    line.length--;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The key below a root named by a section's path; created as needed. Null for an unknown root.
Node *section_key(Registry *registry, const char *path, size_t length) {
  // For "HKEY_CLASSES_ROOT\.txt\shell" the part before the first backslash selects the root, then
  // ".txt" and "shell" are looked up or added in turn. If memory runs out midway, the nodes
  // already linked stay in the tree.
  const char *end = path + length;
  const char *slash = static_cast<const char *>(memchr(path, '\\', length));
  size_t root_length = slash != nullptr ? static_cast<size_t>(slash - path) : length;
  Node *node = nullptr;
  for (int i = 0; i < root_count; i++) {
    // The lengths are compared first, so a mere prefix such as "HKEY_CLASSES" does not select a
    // root.
    if (strlen(root_names[i]) == root_length && strncasecmp(root_names[i], path, root_length) == 0)
      node = registry->roots[i];
  }
  for (const char *p = slash; node != nullptr && p != nullptr && p < end;) {
    const char *start = p + 1;
    const char *next = static_cast<const char *>(memchr(start, '\\', static_cast<size_t>(end - start)));
    const char *stop = next != nullptr ? next : end;
    // Empty components, from a doubled or trailing backslash, are skipped rather than made into
    // keys with an empty name. RegOpenKeyExW skips them as well, so both read a path alike.
    if (stop > start) {
      char *name = copy_text(start, static_cast<size_t>(stop - start));
      if (name == nullptr) return nullptr;
      Node *child = find_child(node, name);
      if (child == nullptr) {
        child = node_new(name, strlen(name));
        // Until push_back succeeds the child belongs to this function, hence the node_free on
        // failure.
        if (child == nullptr || !node->children.push_back(child)) {
          node_free(child);
          free(name);
          return nullptr;
        }
      }
      free(name);
      node = child;
    }
    p = next;
  }
  return node;
}

// A quoted string with \" and \\ at text (just after the opening quote); its end quote's place in *after.
char *quoted(const char *text, const char *end, const char **after) {
  // Unescaping only shortens the text, so the input length plus a terminator is always enough.
  char *out = static_cast<char *>(malloc(static_cast<size_t>(end - text) + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (const char *p = text; p < end; p++) {
    if (*p == '"') {
      out[n] = '\0';
      *after = p + 1;
      return out;
    }
    // Stepping over the backslash makes the loop copy the next character without testing it, so \"
    // does not end the string. The text C:\\dir gives C:\dir; a backslash before another character
    // is kept as it is.
    if (*p == '\\' && p + 1 < end && (p[1] == '"' || p[1] == '\\')) p++;
    out[n++] = *p;
  }
  // The closing quote is missing: the result is null and *after is left unset.
  free(out);
  return nullptr;
}

// The bytes of a "hex:" or "hex(N):" list ("aa,bb,..."); false when malformed.
bool hex_bytes(const char *text, const char *end, suite::growable<BYTE> &bytes) {
  // "0d,0a" gives the bytes 13 and 10. Each byte needs exactly two digits, so "d" and "0d0a" are
  // malformed. Repeated or trailing commas are accepted, and an empty list is valid with no bytes.
  const char *p = text;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) p++;
    if (p == end) break;
    if (end - p < 2 || hex_digit(p[0]) < 0 || hex_digit(p[1]) < 0) return false;
    if (!bytes.push_back(static_cast<BYTE>(hex_digit(p[0]) * 16 + hex_digit(p[1])))) return false;
    p += 2;
    if (p < end && *p != ',' && *p != ' ' && *p != '\t') return false;
  }
  return true;
}

// One `name=value` line of a section; malformed lines are skipped.
void read_value_line(Node *key, const char *text, size_t length) {
  // Needs at least one character, which parse_into ensures by skipping empty lines. The name and
  // data built here are owned by this function until the value is stored, so each early exit frees
  // what exists by then.
  const char *end = text + length;
  char *name = nullptr;
  const char *p;
  if (text[0] == '@') {
    // The default value is stored under the empty name, the same one name_of produces for a null
    // value name.
    name = copy_text("", 0);
    p = text + 1;
  } else if (text[0] == '"') {
    name = quoted(text + 1, end, &p);
  } else {
    return;
  }
  if (name == nullptr) return;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  if (p == end || *p != '=') {
    free(name);
    return;
  }
  p++;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  DWORD type = REG_NONE;
  BYTE *data = nullptr;
  size_t size = 0;
  bool ok = false;
  if (p < end && *p == '"') {
    const char *after = nullptr;
    char *text_value = quoted(p + 1, end, &after);
    if (text_value != nullptr) {
      size_t units = 0;
      WCHAR *wide = utf8_to_utf16(text_value, strlen(text_value), &units);
      free(text_value);
      if (wide != nullptr) {
        type = REG_SZ;
        data = reinterpret_cast<BYTE *>(wide);
        // The count of units leaves out the terminator, so one is added: "abc" has 3 units and a
        // size of 8 bytes.
        size = (units + 1) * sizeof(WCHAR);
        ok = true;
      }
    }
  } else if (end - p >= 6 && strncasecmp(p, "dword:", 6) == 0) {
    uint32_t number = 0;
    size_t digits = 0;
    // Reading stops at a ninth digit, which the check below rejects, so a number too long for 32
    // bits is never stored in truncated form.
    for (const char *q = p + 6; q < end && hex_digit(*q) >= 0 && digits < 9; q++, digits++)
      number = number * 16 + static_cast<uint32_t>(hex_digit(*q));
    if (digits >= 1 && digits <= 8 && p + 6 + digits == end) {
      data = static_cast<BYTE *>(malloc(4));
      if (data != nullptr) {
        // The lowest byte goes first whatever the host's byte order: dword:0000002a is stored as
        // 2a 00 00 00.
        for (int i = 0; i < 4; i++) data[i] = static_cast<BYTE>(number >> (8 * i));
        type = REG_DWORD;
        size = 4;
        ok = true;
      }
    }
  } else if (end - p >= 3 && strncasecmp(p, "hex", 3) == 0) {
    const char *q = p + 3;
    type = REG_BINARY;
    // The number in parentheses is the value's type, written in hexadecimal: hex(2) gives type 2,
    // REG_EXPAND_SZ. Plain hex stays REG_BINARY.
    if (q < end && *q == '(') {
      uint32_t number = 0;
      size_t digits = 0;
      for (q++; q < end && hex_digit(*q) >= 0 && digits < 9; q++, digits++)
        number = number * 16 + static_cast<uint32_t>(hex_digit(*q));
      // Moving q to the end makes the test for the colon fail, so a malformed type discards the
      // line.
      if (digits == 0 || digits > 8 || q == end || *q != ')') q = end;
      else q++, type = number;
    }
    if (q < end && *q == ':') {
      suite::growable<BYTE> bytes;
      if (hex_bytes(q + 1, end, bytes)) {
        size = bytes.size();
        // Two zero bytes follow the data outside its size. They also keep the allocation from
        // being empty, so a null result means failure even for an empty list.
        data = static_cast<BYTE *>(malloc(size + 2));
        if (data != nullptr) {
          if (size != 0) memcpy(data, bytes.data(), size);
          data[size] = data[size + 1] = 0;
          ok = true;
        }
      }
    }
  }
  // Sizes are kept as DWORD, so anything larger is refused instead of being cut. A line rejected
  // here leaves an earlier value of the same name as it was.
  if (!ok || size > 0xFFFFFFFFu) {
    free(name);
    free(data);
    return;
  }
  // A later line for the same name replaces type and data but keeps the first spelling and
  // position, so enumeration shows the name once.
  Value *existing = find_value(key, name);
  if (existing != nullptr) {
    free(name);
    free(existing->data);
    existing->type = type;
    existing->data = data;
    existing->size = static_cast<DWORD>(size);
    return;
  }
  if (!key->values.push_back(Value{name, type, data, static_cast<DWORD>(size)})) {
    free(name);
    free(data);
  }
}

// The file's text as valid UTF-8 (malformed bytes become U+FFFD, so every name reads back through UTF-16 as
// it was stored): a UTF-16LE file (with its byte-order mark) is converted.
char *file_text(const char *bytes, size_t length, size_t *text_length) {
  if (length >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // An odd last byte is dropped. Each unit is put together from its two bytes, low byte first,
    // so neither the alignment of the input nor the host's byte order matters.
    size_t units = (length - 2) / 2;
    WCHAR *wide = static_cast<WCHAR *>(malloc((units + 1) * sizeof(WCHAR)));
    if (wide == nullptr) return nullptr;
    for (size_t i = 0; i < units; i++)
      wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                   static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    char *text = utf16_to_utf8(wide, units, text_length);
    free(wide);
    return text;
  }
  // The UTF-8 byte-order mark has to go, since parse_into compares the first line with the header
  // byte for byte.
  if (length >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) bytes += 3, length -= 3;
  size_t units = 0;
  WCHAR *wide = utf8_to_utf16(bytes, length, &units);
  if (wide == nullptr) return nullptr;
  char *text = utf16_to_utf8(wide, units, text_length);
  free(wide);
  return text;
}

// Adds what it can read to the registry and reports no failure. Text without the header leaves the
// roots empty, and running out of memory keeps the keys and values read so far.
void parse_into(Registry *registry, const char *bytes, size_t length) {
  size_t text_length = 0;
  char *text = file_text(bytes, length, &text_length);
  if (text == nullptr) return;
  const char *end = text + text_length;
  bool header_seen = false;
  Node *key = nullptr;
  suite::growable<char> joined;
  for (const char *p = text; p < end;) {
    // A logical line: physical lines joined where one ends in "\" (long hex lists).
    joined.clear();
    bool more = true;
    while (more && p < end) {
      const char *newline = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
      Line line{p, static_cast<size_t>((newline != nullptr ? newline : end) - p)};
      p = newline != nullptr ? newline + 1 : end;
      if (!joined.empty()) {
        while (line.length > 0 && (line.start[0] == ' ' || line.start[0] == '\t')) line.start++, line.length--;
      }
      trim(line);
      more = line.length > 0 && line.start[line.length - 1] == '\\' && line.start[0] != '[';
      if (more) line.length--;
      if (!append(joined, line.start, line.length)) {
        free(text);
        return;
      }
    }
    Line line{joined.data(), joined.size()};
    // This runs before the header test, so blank lines and comments may come ahead of the header.
    if (line.length == 0 || line.start[0] == ';') continue;
    if (!header_seen) {
      static const char header[] = "Windows Registry Editor Version 5.00";
      // The first other line must be the header exactly, case included; otherwise reading ends
      // with nothing added.
      if (line.length != sizeof header - 1 || memcmp(line.start, header, sizeof header - 1) != 0) break;
      header_seen = true;
      continue;
    }
    if (line.start[0] == '[') {
      // Cleared first, so value lines below a malformed or unknown section are dropped instead of
      // landing in the previous key. A section starting with "[-" is treated the same way and
      // removes nothing from the tree.
      key = nullptr;
      if (line.length >= 2 && line.start[line.length - 1] == ']' && line.start[1] != '-')
        key = section_key(registry, line.start + 1, line.length - 2);
      continue;
    }
    if (key != nullptr) {
      char *copy = copy_text(line.start, line.length);
      if (copy != nullptr) {
        // A line with a zero byte inside is skipped, because names and strings are handled as
        // zero-terminated text from here on.
        if (strlen(copy) == line.length) read_value_line(key, copy, line.length);
        free(copy);
      }
    }
  }
  free(text);
}

// ---- The current file ----

suite::static_mutex current_lock;
// This and the next three variables are guarded by current_lock.
char *current_path;
// Owns one reference; null means the file has not been read since the path was last set.
Registry *current;
// The size when the file was last read, or -1 when there was no readable file. current_mtime has a
// meaning only when this is not -1.
off_t current_size = -1;
struct timespec current_mtime;

// These handles carry just an index, because the tree behind them changes with the file; resolve
// looks it up on each call.
RegistryKey predefined_roots[root_count] = {{RegistryKey::predefined, 0, nullptr, nullptr},
                                            {RegistryKey::predefined, 1, nullptr, nullptr},
                                            {RegistryKey::predefined, 2, nullptr, nullptr}};

// The tree of the current file, read again when the file changed; one reference for the caller.
Registry *current_registry() {
  suite::scoped_lock hold(current_lock);
  struct stat st;
  bool readable = current_path != nullptr && stat(current_path, &st) == 0 && S_ISREG(st.st_mode);
  // While the file stays unreadable, current_size remains -1 and the same empty tree is used
  // again. A file that disappears counts as a change once.
  bool changed = readable ? (st.st_size != current_size || st.st_mtim.tv_sec != current_mtime.tv_sec ||
                             st.st_mtim.tv_nsec != current_mtime.tv_nsec)
                          : current_size != -1;
  if (current == nullptr || changed) {
    Registry *fresh = registry_new();
    // An empty file, or one of 64 MiB or more, is not read and leaves the new tree with empty
    // roots.
    if (fresh != nullptr && readable && st.st_size > 0 && st.st_size < (64 << 20)) {
      FILE *file = fopen(current_path, "rbe");
      if (file != nullptr) {
        size_t size = static_cast<size_t>(st.st_size);
        char *bytes = static_cast<char *>(malloc(size));
        // A short read is not parsed, so a half-read file gives empty roots rather than part of
        // its keys.
        if (bytes != nullptr && fread(bytes, 1, size, file) == size) parse_into(fresh, bytes, size);
        free(bytes);
        fclose(file);
      }
    }
    // If no new tree could be allocated, the old tree and the old size and time stay, so the next
    // call tries again.
    if (fresh != nullptr) {
      registry_unref(current);
      current = fresh;
      // The size and time come from the stat made before reading, so a write that arrives during
      // the read normally shows up as a change on the next call.
      current_size = readable ? st.st_size : -1;
      if (readable) current_mtime = st.st_mtim;
    }
  }
  // The caller's reference is taken while the lock is still held; otherwise a reload on another
  // thread could free the tree between the return and its first use.
  if (current != nullptr) current->refs.fetch_add(1);
  return current;
}

// The tree and node a handle stands for, with a reference on the tree; false for a bad handle.
bool resolve(HKEY key, Registry **registry, Node **node) {
  // After true the caller must call registry_unref exactly once or hand the reference on; after
  // false there is nothing to release. A predefined root can lead to a different tree on each
  // call, while an opened key stays on the tree it came from.
  if (key == nullptr) return false;
  if (key->kind == RegistryKey::predefined) {
    *registry = current_registry();
    if (*registry == nullptr) return false;
    *node = (*registry)->roots[key->root_index];
    return true;
  }
  key->registry->refs.fetch_add(1);
  *registry = key->registry;
  *node = key->node;
  return true;
}

char *name_of(LPCWSTR name) {
  if (name == nullptr) return copy_text("", 0);
  return utf16_to_utf8(name, wide_length(name));
}

// Copies a UTF-8 name into a caller's buffer of *length WCHARs; ERROR_MORE_DATA when it does not fit.
LONG give_name(const char *name, LPWSTR buffer, LPDWORD length) {
  // On entry *length counts the terminator, on success it does not: "abc" needs at least 4 and
  // sets 3. When the name does not fit, neither the buffer nor *length is changed.
  size_t units = 0;
  WCHAR *wide = utf8_to_utf16(name, strlen(name), &units);
  if (wide == nullptr) return ERROR_INVALID_PARAMETER;
  LONG status = ERROR_SUCCESS;
  if (buffer == nullptr || units + 1 > *length) {
    status = ERROR_MORE_DATA;
  } else {
    memcpy(buffer, wide, (units + 1) * sizeof(WCHAR));
    *length = static_cast<DWORD>(units);
  }
  free(wide);
  return status;
}

// With null data this is a size query. A buffer that is too small gets no partial copy, but *size
// is still set to the size needed: for the string "abc", a buffer of 4 bytes gives ERROR_MORE_DATA
// and 8.
LONG give_data(const Value &value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  LONG status = ERROR_SUCCESS;
  if (data != nullptr) {
    if (*size < value.size) status = ERROR_MORE_DATA;
    else if (value.size != 0) memcpy(data, value.data, value.size);
  }
  *size = value.size;
  return status;
}

}  // namespace

HKEY registry_root(int index) { return index >= 0 && index < root_count ? &predefined_roots[index] : nullptr; }

void registry_set_file(const char *path) {
  suite::scoped_lock hold(current_lock);
  // Setting the same path again keeps the tree that was read; changes to the file itself are
  // noticed by current_registry.
  if ((path == nullptr && current_path == nullptr) ||
      (path != nullptr && current_path != nullptr && strcmp(path, current_path) == 0))
    return;
  free(current_path);
  current_path = path != nullptr ? copy_text(path, strlen(path)) : nullptr;
  // Read again on the next use.
  registry_unref(current);
  // Only the reference of current is dropped, so keys opened earlier go on reading the old tree. A
  // null current makes current_registry build a new one even when no file is readable.
  current = nullptr;
  current_size = -1;
}

// Null means that the registry could not be allocated; text that is not in the format still gives
// a registry, with empty roots.
Registry *registry_parse(const char *text, size_t length) {
  Registry *registry = registry_new();
  if (registry != nullptr) parse_into(registry, text, length);
  return registry;
}

HKEY registry_roots_of(Registry *registry, int index) {
  // The handle is valid as long as the tree is and needs no RegCloseKey, which leaves it alone.
  return registry != nullptr && index >= 0 && index < root_count ? registry->root_handles[index] : nullptr;
}

// Keys opened below the registry's roots hold their own references, so the tree lasts until they
// are closed too.
void registry_free(Registry *registry) { registry_unref(registry); }

// The options and access mask are ignored. A null or empty sub_key opens a second handle to the
// key itself, and *result is written only on success.
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  Registry *registry;
  Node *node;
  if (!resolve(key, &registry, &node)) return ERROR_INVALID_HANDLE;
  char *path = name_of(sub_key);
  LONG status = path != nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  for (char *p = path; status == ERROR_SUCCESS && p != nullptr && *p != '\0';) {
    char *slash = strchr(p, '\\');
    // Cuts the private copy of the path in place, so p is a zero-terminated component for
    // find_child.
    if (slash != nullptr) *slash = '\0';
    if (*p != '\0') {
      node = find_child(node, p);
      if (node == nullptr) status = ERROR_FILE_NOT_FOUND;
    }
    p = slash != nullptr ? slash + 1 : nullptr;
  }
  free(path);
  if (status == ERROR_SUCCESS) {
    auto *handle = static_cast<RegistryKey *>(malloc(sizeof(RegistryKey)));
    if (handle == nullptr) {
      status = ERROR_INVALID_PARAMETER;
    } else {
      // The handle keeps the reference taken by resolve.
      *handle = RegistryKey{RegistryKey::opened, -1, registry, node};
      *result = handle;
      return ERROR_SUCCESS;
    }
  }
  // On failure no handle takes over the reference from resolve, so it is given back here.
  registry_unref(registry);
  return status;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Registry *registry;
  Node *node;
  if (!resolve(key, &registry, &node)) return ERROR_INVALID_HANDLE;
  char *name = name_of(value_name);
  Value *value = name != nullptr ? find_value(node, name) : nullptr;
  free(name);
  LONG status = value != nullptr ? give_data(*value, type, data, size) : ERROR_FILE_NOT_FOUND;
  // The value lies inside the tree, so the reference may be dropped only after give_data has
  // copied it.
  registry_unref(registry);
  return status;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD, LPWSTR, LPDWORD,
                   FILETIME *last_write_time) {
  if (name_length == nullptr) return ERROR_INVALID_PARAMETER;
  Registry *registry;
  Node *node;
  if (!resolve(key, &registry, &node)) return ERROR_INVALID_HANDLE;
  // Subkeys come in the order in which the file first names them. An index equal to the number of
  // children ends the enumeration.
  LONG status = index < node->children.size() ? give_name(node->children[index]->name, name, name_length)
                                              : ERROR_NO_MORE_ITEMS;
  // The tree stores no times, so the time is reported as zero.
  if (status == ERROR_SUCCESS && last_write_time != nullptr) *last_write_time = FILETIME{0, 0};
  registry_unref(registry);
  return status;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_length, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD size) {
  if (value_name_length == nullptr) return ERROR_INVALID_PARAMETER;
  Registry *registry;
  Node *node;
  if (!resolve(key, &registry, &node)) return ERROR_INVALID_HANDLE;
  LONG status = ERROR_NO_MORE_ITEMS;
  if (index < node->values.size()) {
    const Value &value = node->values[index];
    // The name goes first, and if it does not fit, type, data and size are left alone. If only the
    // data does not fit, *value_name_length already holds the shorter count without the terminator
    // and must be set again before a retry.
    status = give_name(value.name, value_name, value_name_length);
    if (status == ERROR_SUCCESS) status = give_data(value, type, data, size);
  }
  registry_unref(registry);
  return status;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // Predefined handles are static and embedded ones belong to their registry, so closing either
  // does nothing and succeeds.
  if (key->kind == RegistryKey::opened) {
    registry_unref(key->registry);
    free(key);
  }
  return ERROR_SUCCESS;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr) return 0;
  char *text = utf16_to_utf8(source, wide_length(source));
  if (text == nullptr) return 0;
  suite::growable<char> out;
  bool ok = true;
  for (const char *p = text; ok && *p != '\0';) {
    const char *close = *p == '%' ? strchr(p + 1, '%') : nullptr;
    // A name needs at least one character, so "%%" is copied unchanged, one percent sign at a
    // time.
    if (close != nullptr && close > p + 1) {
      char *variable = copy_text(p + 1, static_cast<size_t>(close - p - 1));
      // secure_getenv returns null when the process runs with raised privileges, so variables then
      // count as not set. The value belongs to the environment and is not freed.
      const char *value = variable != nullptr ? secure_getenv(variable) : nullptr;
      free(variable);
      if (value != nullptr) {
        ok = append(out, value, strlen(value));
        p = close + 1;
        continue;
      }
      // An unknown name stays as it is written.
      ok = append(out, p, static_cast<size_t>(close - p));
      // The closing percent sign is not consumed, as it may open the next name: in "%NOPE%HOME%"
      // with only HOME set, "%NOPE" is copied and then %HOME% is replaced.
      p = close;
      continue;
    }
    ok = out.push_back(*p++);
  }
  free(text);
  // The terminator gives out.data() something to point to even when the expansion is empty; it is
  // left out of the length converted below.
  if (!ok || !out.push_back('\0')) return 0;
  size_t units = 0;
  WCHAR *wide = utf8_to_utf16(out.data(), out.size() - 1, &units);
  if (wide == nullptr) return 0;
  // Nothing is written when the result does not fit. The return value is the length needed either
  // way, so the caller compares it with size: "abc" returns 4.
  if (destination != nullptr && units + 1 <= size) memcpy(destination, wide, (units + 1) * sizeof(WCHAR));
  free(wide);
  return static_cast<DWORD>(units + 1);
}
