// Reading /proc/self/mountinfo. Each line is: mount id, parent id, major:minor, root, mount point, mount
// options, optional fields, "-", file-system type, source, super options; names escape space, tab, newline
// and backslash as three octal digits.
#include "gmounttable.h"

#include <sys/sysmacros.h>
#include <cstring>

// Turns the text of the mount table into an array of entries and answers questions about them.
// Reading picks the file under a lock, loads it and hands the text to the parser, which checks
// each line, undoes the escapes and skips what does not fit. The lookups then scan the array and
// return pointers into it, which stay valid only while the caller holds the table. Where several
// entries fit equally well the later one wins, because a later mount covers an earlier one.
static char *table_file;  // a fixture table for tests, or null
G_LOCK_DEFINE_STATIC(table_file);

// The array calls this for each entry, so dropping the last reference to a table frees all its
// strings.
static void entry_free(gpointer data) {
  auto *entry = static_cast<GMountEntry *>(data);
  g_free(entry->root);
  g_free(entry->mount_point);
  g_free(entry->options);
  g_free(entry->fs_type);
  g_free(entry->source);
  g_free(entry);
}

// Undoes the octal escapes ("\040" is a space); other text stays as it is.
static char *unescape_field(const char *field) {
  // An escape shrinks from four bytes to one and other bytes are copied singly, so the input's
  // length plus the terminator is enough.
  char *result = static_cast<char *>(g_malloc(strlen(field) + 1));
  char *out = result;
  for (const char *p = field; *p != '\0';) {
    // A first digit of at most 3 keeps the value within a byte: "\377" is 3 * 64 + 7 * 8 + 7 =
    // 255.
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
      int value = (p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0');
      // "\000" would end the string early, so it is left as text.
      if (value != 0) {
        *out++ = static_cast<char>(value);
        p += 4;
        continue;
      }
    }
    *out++ = *p++;
  }
  *out = '\0';
  return result;
}

static bool parse_device(const char *text, guint64 *device) {
  char *end = nullptr;
  guint64 major = g_ascii_strtoull(text, &end, 10);
  if (end == text || *end != ':') return false;
  const char *minor_text = end + 1;
  guint64 minor = g_ascii_strtoull(minor_text, &end, 10);
  // Both numbers must fit the unsigned arguments of makedev; a number too long for 64 bits comes
  // back as the maximum and fails here too.
  if (end == minor_text || *end != '\0' || major > 0xFFFFFFFFu || minor > 0xFFFFFFFFu) return false;
  *device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
  return true;
}

static GMountEntry *parse_line(char *line) {
  // Splitting at spaces must come before unescaping, since a space inside a name is still "\040"
  // at this point.
  char **fields = g_strsplit(line, " ", 0);
  guint count = g_strv_length(fields);
  GMountEntry *entry = nullptr;
  // Optional fields start at index 6 and vary in number. In "41 28 8:17 / /media/usb rw shared:5 -
  // vfat /dev/sdb1 rw" the "-" is field 7, so the type is field 8 and the source field 9.
  guint separator = 6;
  while (separator < count && strcmp(fields[separator], "-") != 0) separator++;
  guint64 device = 0;
  // A line without "-" leaves separator equal to count or above it and is rejected; missing super
  // options are accepted, as nothing reads them.
  if (count >= 6 && separator + 2 < count && parse_device(fields[2], &device) && fields[4][0] == '/') {
    entry = g_new0(GMountEntry, 1);
    entry->device = device;
    entry->root = unescape_field(fields[3]);
    entry->mount_point = unescape_field(fields[4]);
    entry->options = g_strdup(fields[5]);
    entry->fs_type = unescape_field(fields[separator + 1]);
    entry->source = unescape_field(fields[separator + 2]);
  }
  g_strfreev(fields);
  return entry;
}

GPtrArray *_g_mount_table_parse(const char *text, gsize length) {
  GPtrArray *table = g_ptr_array_new_with_free_func(entry_free);
  const char *end = text + length;
  for (const char *start = text; start < end;) {
    const char *newline = static_cast<const char *>(memchr(start, '\n', static_cast<gsize>(end - start)));
    const char *line_end = newline != nullptr ? newline : end;
    // A line with a zero byte is not a table line.
    if (memchr(start, '\0', static_cast<gsize>(line_end - start)) == nullptr) {
      char *line = g_strndup(start, static_cast<gsize>(line_end - start));
      GMountEntry *entry = parse_line(line);
      if (entry != nullptr) g_ptr_array_add(table, entry);
      g_free(line);
    }
    // After a last line without a newline this moves past end and stops the loop.
    start = line_end + 1;
  }
  return table;
}

void _g_mount_table_set_file(const char *path) {
  STREAMIO_LOCK(table_file);
  g_free(table_file);
  table_file = g_strdup(path);
  STREAMIO_UNLOCK(table_file);
}

GPtrArray *_g_mount_table_read(void) {
  STREAMIO_LOCK(table_file);
  // Copied under the lock, so the file can be read without holding it while another thread changes
  // the setting.
  char *path = g_strdup(table_file != nullptr ? table_file : "/proc/self/mountinfo");
  STREAMIO_UNLOCK(table_file);
  char *contents = nullptr;
  gsize length = 0;
  GPtrArray *table;
  if (g_file_get_contents(path, &contents, &length, nullptr)) table = _g_mount_table_parse(contents, length);
  else table = g_ptr_array_new_with_free_func(entry_free);
  g_free(contents);
  g_free(path);
  return table;
}

// TRUE when path is mount_point or lies below it.
static bool path_is_below(const char *path, const char *mount_point) {
  // The root needs its own case: its length is 1, and the check below would look for a slash at
  // path[1], which "/home" does not have.
  if (strcmp(mount_point, "/") == 0) return path[0] == '/';
  gsize len = strlen(mount_point);
  // The character after the prefix decides: "/run/lock" is below "/run", but "/runner" is not.
  return strncmp(path, mount_point, len) == 0 && (path[len] == '\0' || path[len] == '/');
}

GMountEntry *_g_mount_table_find_enclosing(GPtrArray *table, guint64 device, const char *path) {
  GMountEntry *best = nullptr;
  GMountEntry *best_on_device = nullptr;
  for (guint i = 0; i < table->len; i++) {
    auto *entry = static_cast<GMountEntry *>(g_ptr_array_index(table, i));
    if (entry->device != device) continue;
    gsize len = strlen(entry->mount_point);
    if (best_on_device == nullptr || len >= strlen(best_on_device->mount_point)) best_on_device = entry;
    // With "/" and "/home" on the same device, "/home/docs" lies below both and the longer "/home"
    // is chosen.
    if (path_is_below(path, entry->mount_point) && (best == nullptr || len >= strlen(best->mount_point))) best = entry;
  }
  return best != nullptr ? best : best_on_device;
}

GMountEntry *_g_mount_table_find_mount_point(GPtrArray *table, const char *mount_point) {
  GMountEntry *found = nullptr;
  for (guint i = 0; i < table->len; i++) {
    auto *entry = static_cast<GMountEntry *>(g_ptr_array_index(table, i));
    if (strcmp(entry->mount_point, mount_point) == 0) found = entry;
  }
  return found;
}

gboolean _g_mount_entry_is_network(const GMountEntry *entry) {
  static const char *const network_types[] = {"nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs"};
  for (const char *type : network_types) {
    if (strcmp(entry->fs_type, type) == 0) return TRUE;
  }
  return FALSE;
}

gboolean _g_mount_entry_is_user_visible(const GMountEntry *entry) {
  const char *path = entry->mount_point;
  // Tested first, because the root's source need not be under /dev, as with an overlay.
  if (strcmp(path, "/") == 0) return TRUE;
  static const char *const hidden_trees[] = {"/proc", "/sys", "/dev", "/run"};
  for (const char *tree : hidden_trees) {
    if (path_is_below(path, tree)) return FALSE;
  }
  return g_str_has_prefix(entry->source, "/dev/") || _g_mount_entry_is_network(entry);
}
