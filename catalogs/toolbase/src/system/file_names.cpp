// File names: base names, joining, backup names and types, and canonical absolute names. Only '/'
// separates or roots a name here.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolbase.h"

extern "C" {

// find_backup_file_name reads this pointer on every call and never frees it, so a program may
// point it at another string that stays alive.
TOOLBASE_EXPORT const char *simple_backup_suffix = "~";

// Returns a pointer into name, not a copy, so addext can append through it. "a/b" gives "b", "a/"
// gives the empty string at its end, and "//" gives its last "/".
TOOLBASE_EXPORT char *tarn_basename(const char *name) {
  const char *base = name;
  bool all_slashes = true;
  for (const char *p = name; *p != '\0'; p++) {
    if (*p == '/') {
      base = p + 1;
    } else {
      all_slashes = false;
    }
  }
  // A name of separators only keeps its last one.
  if (all_slashes && name[0] != '\0') return const_cast<char *>(base - 1);
  return const_cast<char *>(base);
}

// The result is a new block the caller frees. A directory of "." is dropped, so "." and "b" give
// "b". Otherwise "a", "b" and ".c" give "a/b.c", and "a/" or an empty directory gets no extra
// slash.
TOOLBASE_EXPORT char *concatenated_filename(const char *directory, const char *filename, const char *suffix) {
  size_t suffix_len = suffix != nullptr ? strlen(suffix) : 0;
  size_t file_len = strlen(filename);
  if (strcmp(directory, ".") == 0) {
    char *result = static_cast<char *>(xmalloc(file_len + suffix_len + 1));
    memcpy(result, filename, file_len);
    if (suffix != nullptr) memcpy(result + file_len, suffix, suffix_len);
    result[file_len + suffix_len] = '\0';
    return result;
  }
  size_t dir_len = strlen(directory);
  bool slash = dir_len > 0 && directory[dir_len - 1] != '/';
  char *result = static_cast<char *>(xmalloc(dir_len + 1 + file_len + suffix_len + 1));
  char *p = static_cast<char *>(mempcpy(result, directory, dir_len));
  if (slash) *p++ = '/';
  p = static_cast<char *>(mempcpy(p, filename, file_len));
  if (suffix != nullptr) p = static_cast<char *>(mempcpy(p, suffix, suffix_len));
  *p = '\0';
  return result;
}

// Appends in place, so filename must have room for ext. The limit applies to the base name alone,
// not to the directories before it.
TOOLBASE_EXPORT void addext(char *filename, const char *ext, int e) {
  char *s = tarn_basename(filename);
  size_t slen = strlen(s), extlen = strlen(ext);
  constexpr size_t kNameMax = 255;
  if (slen + extlen <= kNameMax) {
    strcpy(s + slen, ext);
  } else {
    // With a base of 253 bytes and a 5-byte ext the sum is 258, so e goes to index 253 and the
    // name ends at 254 bytes. A base of 255 loses its last byte to e and keeps its length.
    size_t at = slen < kNameMax - 1 ? slen : kNameMax - 1;
    s[at] = static_cast<char>(e);
    s[at + 1] = '\0';
  }
}

// Type 1 appends the simple suffix, type 2 numbers the backup only if numbered ones exist, and
// other values number it from 1. The caller frees the result; null comes with errno set to ENOMEM.
TOOLBASE_EXPORT char *find_backup_file_name(const char *file, int backup_type) {
  size_t file_len = strlen(file);
  size_t simple_len = strlen(simple_backup_suffix) + 1;
  // At least 30 bytes follow the file name, enough for ".~", a 19-digit number, "~" and the
  // terminator.
  size_t room = file_len + (simple_len > 15 ? simple_len : 15) + 15;
  char *name = static_cast<char *>(malloc(room));
  if (name == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  memcpy(name, file, file_len + 1);
  if (backup_type == 1) {
    strcpy(name + file_len, simple_backup_suffix);
    return name;
  }
  // The highest numbered backup among the entries "<base>.~N~" of the file's directory.
  char *base = tarn_basename(name);
  size_t base_len = strlen(base);
  const char *base_text = file + (base - name);
  // The length keeps the trailing slash: "a/b" gives 2 and the directory "a/.", while a bare "b"
  // gives 0 and ".".
  size_t dir_len = static_cast<size_t>(base - name);
  char *dir = static_cast<char *>(malloc(dir_len + 2));
  if (dir == nullptr) {
    free(name);
    errno = ENOMEM;
    return nullptr;
  }
  memcpy(dir, name, dir_len);
  strcpy(dir + dir_len, ".");
  // Stays 0 when the directory can't be opened, which then counts as having no numbered backups.
  long highest = 0;
  if (DIR *d = opendir(dir)) {
    while (struct dirent *entry = readdir(d)) {
      const char *n = entry->d_name;
      size_t len = strlen(n);
      // The length test comes first so that the later indexes stay inside the entry. For base "f"
      // the shortest match is "f.~7~", 5 bytes.
      if (len < base_len + 4 || memcmp(n, base_text, base_len) != 0 || n[base_len] != '.' || n[base_len + 1] != '~')
        continue;
      const char *digits = n + base_len + 2;
      char *end;
      // strtol would also take blanks or a sign, so a digit is demanded first.
      if (*digits < '0' || *digits > '9') continue;
      long number = strtol(digits, &end, 10);
      if (end[0] == '~' && end[1] == '\0' && number > highest) highest = number;
    }
    if (closedir(d) != 0) highest = 0;
  }
  free(dir);
  char suffix[32];
  if (highest > 0) snprintf(suffix, sizeof suffix, ".~%ld~", highest + 1);
  else if (backup_type == 2) snprintf(suffix, sizeof suffix, "%s", simple_backup_suffix);
  else snprintf(suffix, sizeof suffix, ".~1~");
  // name still holds just the file name here. A suffix too long for the base name shrinks to a
  // single "~".
  addext(name, suffix, '~');
  return name;
}

const char *const backup_args[] = {"none", "off", "simple", "never", "existing", "nil", "numbered", "t", nullptr};
// Runs parallel to backup_args: "never" at index 3 gives 1. A new name needs its value at the same
// position, before the null that ends the names.
const int backup_types[] = {0, 0, 1, 1, 2, 2, 3, 3};

TOOLBASE_EXPORT int get_version(const char *context, const char *version) {
  if (version == nullptr || *version == '\0') return 2;
  ptrdiff_t i = __xargmatch_internal(context, version, backup_args, reinterpret_cast<const char *>(backup_types),
                                     sizeof backup_types[0], argmatch_die);
  // Only a returning die function leaves a failed match here.
  return i >= 0 ? backup_types[i] : 2;
}

// An explicit version wins over the environment. The context passed on tells which of the two a
// bad value came from, and an unset variable gives 2.
TOOLBASE_EXPORT int xget_version(const char *context, const char *version) {
  if (version != nullptr && *version != '\0') return get_version(context, version);
  return get_version("$VERSION_CONTROL", getenv("VERSION_CONTROL"));
}

// A caller's buffer must hold PATH_MAX bytes and is never grown. With a null resolved the result
// is allocated and the caller frees it.
TOOLBASE_EXPORT char *rpl_realpath(const char *name, char *resolved) {
  if (name == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (name[0] == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  constexpr size_t kPathMax = PATH_MAX;
  size_t capacity = kPathMax;
  char *result = resolved != nullptr ? resolved : static_cast<char *>(malloc(capacity));
  if (result == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  size_t len;
  if (name[0] == '/') {
    result[0] = '/';
    len = 1;
  } else {
    if (getcwd(result, kPathMax) == nullptr) {
      if (resolved == nullptr) free(result);
      return nullptr;
    }
    len = strlen(result);
  }
  // The error arrives by value, so free can't disturb it before errno is set. A caller's buffer
  // keeps the part built so far, terminated.
  auto fail = [&](int error) -> char * {
    if (resolved == nullptr) free(result);
    else result[len] = '\0';
    errno = error;
    return nullptr;
  };
  for (const char *p = name; *p != '\0';) {
    while (*p == '/') p++;
    const char *start = p;
    while (*p != '\0' && *p != '/') p++;
    size_t n = static_cast<size_t>(p - start);
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    // Cuts back to the previous slash and then drops it: "/a/b" becomes "/a". At "/" the length
    // stays 1, so the root is never left.
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (len > 1 && result[len - 1] != '/') len--;
      if (len > 1) len--;
      continue;
    }
    size_t needed = len + 1 + n + 1;
    if (needed > capacity) {
      if (resolved != nullptr) return fail(ENAMETOOLONG);
      // Growing by at least n + 1 is enough, because the old capacity already covers len and its
      // terminator.
      size_t grown = capacity + (n + 1 > kPathMax ? n + 1 : kPathMax);
      char *moved = static_cast<char *>(realloc(result, grown));
      if (moved == nullptr) return fail(ENOMEM);
      result = moved;
      capacity = grown;
    }
    // The root already ends in a slash, so "/" and "a" give "/a" and not "//a".
    if (result[len - 1] != '/') result[len++] = '/';
    memcpy(result + len, start, n);
    len += n;
    result[len] = '\0';
    struct stat st;
    if (stat(result, &st) != 0) return fail(errno);
  }
  if (len > 1 && result[len - 1] == '/') len--;
  // A ".." shortens len without moving the terminator, so it is set again here.
  result[len] = '\0';
  return result;
}

// The result is allocated and the caller frees it; null comes with errno set. The first try reads
// into the stack.
TOOLBASE_EXPORT char *areadlink(const char *name) {
  char stack[1024];
  char *buffer = stack;
  size_t size = sizeof stack;
  for (int doublings = 0;; doublings++) {
    ssize_t got = readlink(name, buffer, size);
    if (got < 0 && errno != ERANGE) {
      if (buffer != stack) free(buffer);
      return nullptr;
    }
    // readlink cuts a long target short without an error, so a completely filled buffer may be
    // incomplete and is tried again at twice the size. A target of exactly 1024 bytes needs the
    // second round.
    if (got >= 0 && static_cast<size_t>(got) < size) {
      char *result = static_cast<char *>(malloc(static_cast<size_t>(got) + 1));
      if (result != nullptr) {
        memcpy(result, buffer, static_cast<size_t>(got));
        result[got] = '\0';
      } else {
        errno = ENOMEM;
      }
      if (buffer != stack) free(buffer);
      return result;
    }
    if (buffer != stack) free(buffer);
    if (doublings == 52 || size > SIZE_MAX / 2) {
      errno = ENOMEM;
      return nullptr;
    }
    size *= 2;
    buffer = static_cast<char *>(malloc(size));
    if (buffer == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
  }
}

// Only running out of memory ends the process; for other failures the caller gets null and errno.
TOOLBASE_EXPORT char *xreadlink(const char *name) {
  char *target = areadlink(name);
  if (target == nullptr && errno == ENOMEM) xalloc_die();
  return target;
}

}  // extern "C"
