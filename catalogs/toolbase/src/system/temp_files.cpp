// Temporary directories whose registered files and subdirectories are removed on request, or by a
// fatal signal; temporary files whose descriptors a fatal signal closes first; and the name generator.
// Directories are made 0700 and files 0600 under TMPDIR (ignored in a privileged process), else /tmp.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>

#include "toolbase.h"
#include "vernac.h"

namespace {

// Keeps one record per temporary directory in an array that both the normal functions and the
// fatal-signal action read. A directory is made and its record published while fatal signals are
// blocked; callers then register the names they put in it, and cleanup removes files first, then
// subdirectories, then the directory itself. Descriptors opened here go into a separate list under
// the same blocking and must be closed through the matching functions here, which take them off
// it. Names come from a counter that is stirred with the time and process id on each call.
constexpr size_t kTemplateSize = 4096;

// Rotates left by 9 bits and adds each byte as a signed value: "ab" gives 97, then 97 * 512 + 98 =
// 49762. It must stay consistent with string_equals, since the name lists use the two together.
size_t string_hash(const void *x) {
  uint64_t h = 0;
  for (const signed char *p = static_cast<const signed char *>(x); *p != '\0'; p++)
    h = ((h << 9) | (h >> 55)) + static_cast<uint64_t>(static_cast<int64_t>(*p));
  return h;
}

bool string_equals(const void *a, const void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

// The directories a fatal signal removes; read by the signal handler at any instant.
std::atomic<temp_dir **> cleanup_dirs{nullptr};
// Slots in use, counting empty ones between live records, so a reader must skip nulls.
std::atomic<size_t> cleanup_count{0};
// Room in the array; the signal action does not read it, so it need not be atomic.
size_t cleanup_allocated = 0;

// Descriptor numbers stored as pointer values; null until the first one is registered.
gl_list_t descriptors = nullptr;

// The fatal-signal action: no messages, results ignored.
void cleanup() {
  if (descriptors != nullptr) {
    gl_list_iterator_t it = gl_list_iterator(descriptors);
    const void *e;
    while (gl_list_iterator_next(&it, &e, nullptr)) close(static_cast<int>(reinterpret_cast<intptr_t>(e)));
  }
  temp_dir **dirs = cleanup_dirs.load(std::memory_order_acquire);
  size_t count = cleanup_count.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; i++) {
    temp_dir *d = std::atomic_ref<temp_dir *>(dirs[i]).load(std::memory_order_acquire);
    // An empty slot: its directory has been cleaned up, or is still being created.
    if (d == nullptr) continue;
    for (gl_list_iterator_t it = gl_list_iterator(d->files);;) {
      const void *e;
      if (!gl_list_iterator_next(&it, &e, nullptr)) break;
      unlink(static_cast<const char *>(e));
    }
    // Names are added at the front, so a subdirectory registered after its parent is removed
    // before it, as rmdir needs.
    for (gl_list_iterator_t it = gl_list_iterator(d->subdirs);;) {
      const void *e;
      if (!gl_list_iterator_next(&it, &e, nullptr)) break;
      rmdir(static_cast<const char *>(e));
    }
    rmdir(d->dir_name);
  }
}

// A failure is reported and returned as -1 only when cleanup_verbose is set; otherwise the result
// is 0. A file that is already gone is no failure in either case.
int do_unlink(temp_dir *d, const char *name) {
  if (unlink(name) < 0 && d->cleanup_verbose && errno != ENOENT) {
    toolbase_error(0, errno, vernac_gettext("cannot remove temporary file %s"), name);
    return -1;
  }
  return 0;
}

int do_rmdir(temp_dir *d, const char *name) {
  if (rmdir(name) < 0 && d->cleanup_verbose && errno != ENOENT) {
    toolbase_error(0, errno, vernac_gettext("cannot remove temporary directory %s"), name);
    return -1;
  }
  return 0;
}

// Stores its own copy, and a name already listed is not added again, so one unregister is enough.
void register_name(gl_list_t list, const char *name) {
  if (gl_list_search(list, name) == nullptr) gl_list_add_first(list, xstrdup(name));
}

// An unknown name is ignored. The list has no dispose function, so the stored copy is freed here,
// after its node is gone and nothing can reach it through the list.
void unregister_name(gl_list_t list, const char *name) {
  gl_list_node_t node = gl_list_search(list, name);
  if (node == nullptr) return;
  char *stored = const_cast<char *>(static_cast<const char *>(gl_list_node_value(list, node)));
  gl_list_remove_node(list, node);
  free(stored);
}

// Removes what a list names, most recent first, forgetting every name.
int remove_all(temp_dir *d, gl_list_t list, int (*remove)(temp_dir *, const char *)) {
  int result = 0;
  while (gl_list_size(list) > 0) {
    char *name = const_cast<char *>(static_cast<const char *>(gl_list_get_at(list, 0)));
    // Removed from disk before it is forgotten, so a fatal signal in between still finds the name;
    // trying a second time does no harm. One -1 makes the whole result -1.
    result |= remove(d, name);
    gl_list_remove_at(list, 0);
    free(name);
  }
  return result;
}

bool direxists(const char *dir) {
  struct stat st;
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

void register_fd(int fd) {
  // No comparison function is given, so entries are matched by pointer value, which here is the
  // descriptor number.
  if (descriptors == nullptr) descriptors = gl_list_create_empty(GL_LINKEDHASH_LIST, nullptr, nullptr, nullptr, false);
  gl_list_add_first(descriptors, reinterpret_cast<const void *>(static_cast<intptr_t>(fd)));
}

void unregister_fd(int fd) {
  if (descriptors == nullptr || !gl_list_remove(descriptors, reinterpret_cast<const void *>(static_cast<intptr_t>(fd))))
    abort();  // a descriptor open_temp did not return
}

// Unregisters a descriptor just closed and passes the close's result on, errno as the close left it.
int forget_closed(int fd, int result) {
  // Unregistering may change errno, which the caller needs to explain a failed close.
  int saved = errno;
  unregister_fd(fd);
  errno = saved;
  return result;
}

uint64_t tempname_counter = 0;
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

extern "C" {

// Only fills in the template; gen_tempname must follow to make the name unique. At most five bytes
// of the prefix are used, and a null or empty one becomes "file".
TOOLBASE_EXPORT int path_search(char *tmpl, size_t tmpl_len, const char *dir, const char *pfx, bool try_tmpdir) {
  size_t plen = 4;
  if (pfx == nullptr || pfx[0] == '\0') {
    pfx = "file";
  } else {
    plen = strlen(pfx);
    if (plen > 5) plen = 5;
  }
  const char *chosen = nullptr;
  if (try_tmpdir) {
    // A privileged process takes no directory from its caller's environment.
    const char *env = secure_getenv("TMPDIR");
    if (env != nullptr && direxists(env)) chosen = env;
    else if (dir != nullptr && direxists(dir)) chosen = dir;
  } else {
    // Taken without a check, so a missing directory shows up only when something is created in it.
    // Null falls through to /tmp.
    chosen = dir;
  }
  if (chosen == nullptr) {
    if (!direxists("/tmp")) {
      errno = ENOENT;
      return -1;
    }
    chosen = "/tmp";
  }
  // Trailing slashes are dropped because the format adds one: "/var/tmp/" gives
  // "/var/tmp/fileXXXXXX", and "/" gives "/fileXXXXXX".
  size_t dlen = strlen(chosen);
  while (dlen > 0 && chosen[dlen - 1] == '/') dlen--;
  // The 8 is the slash, six X and the terminator: "/tmp" with "file" needs 4 + 4 + 8 = 16 bytes.
  if (tmpl_len < dlen + plen + 8) {
    errno = EINVAL;
    return -1;
  }
  snprintf(tmpl, tmpl_len, "%.*s/%.*sXXXXXX", static_cast<int>(dlen), chosen, static_cast<int>(plen), pfx);
  return 0;
}

// Overwrites the six X in place. Kinds 0 and 1 create a file and return its descriptor, 2 creates
// a directory and returns 0, and 3 creates nothing. On success errno is what it was before the
// call.
TOOLBASE_EXPORT int gen_tempname(char *tmpl, int kind) {
  int saved_errno = errno;
  size_t len = strlen(tmpl);
  if (len < 6 || strcmp(tmpl + len - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  char *x = tmpl + len - 6;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Added to the old value instead of replacing it, so calls within one clock tick do not start
  // from the same name.
  tempname_counter += (static_cast<uint64_t>(tv.tv_usec) << 16) ^ static_cast<uint64_t>(tv.tv_sec) ^
                      static_cast<uint64_t>(getpid());
  // 238328 tries, a small part of the 62^6 possible names, so a crowded directory cannot keep the
  // loop going without end.
  constexpr uint32_t kAttempts = 62u * 62u * 62u;
  for (uint32_t attempt = 0; attempt < kAttempts; attempt++) {
    if (attempt > 0) tempname_counter += 7777;
    uint64_t v = tempname_counter;
    // Base 62 with the lowest digit first: 63 gives "bbaaaa".
    for (int i = 0; i < 6; i++, v /= 62) x[i] = kLetters[v % 62];
    int fd;
    switch (kind) {
      case 0:
      // O_EXCL makes the open fail with EEXIST when the name exists, even as a symbolic link, and
      // the next name is tried.
      case 1: fd = open(tmpl, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR); break;
      case 2: fd = mkdir(tmpl, S_IRWXU); break;
      case 3: {
        struct stat st;
        // lstat, so a dangling symbolic link also counts as a name in use. A free name is only
        // reported, not reserved.
        if (lstat(tmpl, &st) < 0) {
          if (errno != ENOENT) return -1;
          errno = saved_errno;
          return 0;
        }
        continue;
      }
      default: abort();
    }
    if (fd >= 0) {
      errno = saved_errno;
      return fd;
    }
    // Another name would not cure any other error, such as a missing or unwritable parent
    // directory.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Returns null after reporting the error. Otherwise the record belongs to this module until
// cleanup_temp_dir frees it.
TOOLBASE_EXPORT temp_dir *create_temp_dir(const char *prefix, const char *parentdir, bool cleanup_verbose) {
  // A slot: the first empty one, or a new one, null before the count that makes it visible is raised.
  temp_dir **dirs = cleanup_dirs.load(std::memory_order_relaxed);
  size_t count = cleanup_count.load(std::memory_order_relaxed);
  size_t slot = 0;
  while (slot < count && dirs[slot] != nullptr) slot++;
  if (slot == count) {
    if (count == cleanup_allocated) {
      if (cleanup_allocated > (SIZE_MAX / sizeof(temp_dir *) - 1) / 2) xalloc_die();
      // Grows 0, 1, 3, 7; the check above keeps the size in bytes from overflowing.
      size_t grown_size = 2 * cleanup_allocated + 1;
      auto **grown = static_cast<temp_dir **>(xmalloc(grown_size * sizeof(temp_dir *)));
      // Done only at the first growth, so the action is registered once.
      if (cleanup_allocated == 0) at_fatal_signal(cleanup);
      for (size_t i = 0; i < count; i++) grown[i] = dirs[i];
      // The new array is filled before it is published, and the old one is freed only after it has
      // been replaced.
      cleanup_dirs.store(grown, std::memory_order_release);
      cleanup_allocated = grown_size;
      free(dirs);
      dirs = grown;
    }
    dirs[count] = nullptr;
    cleanup_count.store(count + 1, std::memory_order_release);
  }

  auto *d = static_cast<temp_dir *>(xmalloc(sizeof(temp_dir)));
  d->dir_name = nullptr;
  d->cleanup_verbose = cleanup_verbose;
  d->subdirs = gl_list_create_empty(GL_LINKEDHASH_LIST, string_equals, string_hash, nullptr, false);
  d->files = gl_list_create_empty(GL_LINKEDHASH_LIST, string_equals, string_hash, nullptr, false);
  char *tmpl = static_cast<char *>(xmalloc(kTemplateSize));
  // For the failure paths: the record was never published, so nothing else refers to it, and its
  // null slot is left for a later call.
  auto release = [&]() {
    gl_list_free(d->subdirs);
    gl_list_free(d->files);
    free(d);
    free(tmpl);
  };
  // TMPDIR is consulted only when the caller names no parent directory.
  if (path_search(tmpl, kTemplateSize, parentdir, prefix, parentdir == nullptr) < 0) {
    toolbase_error(0, errno, "%s", vernac_gettext("cannot find a temporary directory, try setting $TMPDIR"));
    release();
    return nullptr;
  }
  // Without this, a signal between the mkdir and the store below would leave a directory that no
  // record names.
  block_fatal_signals();
  bool made = gen_tempname(tmpl, 2) == 0;
  if (made) {
    // The template becomes the directory's name and now belongs to the record. It is set before
    // the store, so the signal action never meets a published record without a name.
    d->dir_name = tmpl;
    std::atomic_ref<temp_dir *>(dirs[slot]).store(d, std::memory_order_release);
  }
  unblock_fatal_signals();
  if (!made) {
    toolbase_error(0, errno, vernac_gettext("cannot create a temporary directory using template \"%s\""), tmpl);
    release();
    return nullptr;
  }
  return d;
}

TOOLBASE_EXPORT void register_temp_subdir(temp_dir *d, const char *absolute_dir_name) {
  register_name(d->subdirs, absolute_dir_name);
}
TOOLBASE_EXPORT void unregister_temp_subdir(temp_dir *d, const char *absolute_dir_name) {
  unregister_name(d->subdirs, absolute_dir_name);
}
// Can be called before the file exists, which leaves no moment when a signal would miss it; a file
// that was never made is not an error at cleanup.
TOOLBASE_EXPORT void register_temp_file(temp_dir *d, const char *absolute_file_name) {
  register_name(d->files, absolute_file_name);
}
TOOLBASE_EXPORT void unregister_temp_file(temp_dir *d, const char *absolute_file_name) {
  unregister_name(d->files, absolute_file_name);
}

// The name is forgotten even when the removal fails, so later cleanups do not try it again.
TOOLBASE_EXPORT int cleanup_temp_subdir(temp_dir *d, const char *absolute_dir_name) {
  int result = do_rmdir(d, absolute_dir_name);
  unregister_temp_subdir(d, absolute_dir_name);
  return result;
}

TOOLBASE_EXPORT int cleanup_temp_file(temp_dir *d, const char *absolute_file_name) {
  int result = do_unlink(d, absolute_file_name);
  unregister_temp_file(d, absolute_file_name);
  return result;
}

// Files go first because rmdir needs empty directories. The record stays valid and can take new
// names.
TOOLBASE_EXPORT int cleanup_temp_dir_contents(temp_dir *d) {
  int result = remove_all(d, d->files, do_unlink);
  return result | remove_all(d, d->subdirs, do_rmdir);
}

// d must not be used afterwards, even when the result is -1: the record is freed whether or not
// everything could be removed.
TOOLBASE_EXPORT int cleanup_temp_dir(temp_dir *d) {
  int result = cleanup_temp_dir_contents(d);
  result |= do_rmdir(d, d->dir_name);
  temp_dir **dirs = cleanup_dirs.load(std::memory_order_relaxed);
  size_t count = cleanup_count.load(std::memory_order_relaxed);
  size_t slot = 0;
  while (slot < count && dirs[slot] != d) slot++;
  if (slot == count) abort();  // a record this module does not hold
  // The slot is emptied before the record is freed, so the signal action cannot reach freed memory
  // through it.
  std::atomic_ref<temp_dir *>(dirs[slot]).store(nullptr, std::memory_order_release);
  // Trims trailing empty slots: with A, null, C, removing C lowers the count from 3 to 1. Emptied
  // slots in the middle wait for reuse.
  if (slot + 1 == count) {
    while (count > 0 && dirs[count - 1] == nullptr) count--;
    cleanup_count.store(count, std::memory_order_release);
  }
  gl_list_free(d->files);
  gl_list_free(d->subdirs);
  free(const_cast<char *>(d->dir_name));
  free(d);
  return result;
}

// The descriptor must be closed with close_temp: after a plain close its number would stay listed,
// and the signal action could close an unrelated file that got the same number.
TOOLBASE_EXPORT int open_temp(const char *file_name, int flags, mode_t mode) {
  // Blocked so that no signal falls between opening the file and listing its descriptor.
  block_fatal_signals();
  int fd = open(file_name, flags | O_CLOEXEC, mode);
  int saved = errno;
  if (fd >= 0) register_fd(fd);
  unblock_fatal_signals();
  errno = saved;
  return fd;
}

TOOLBASE_EXPORT FILE *fopen_temp(const char *file_name, const char *mode) {
  block_fatal_signals();
  // "e": the descriptor is not inherited by children.
  size_t len = strlen(mode);
  // Room for the added "e" and the terminator: "w" becomes "we" in 3 bytes.
  char *m = static_cast<char *>(xmalloc(len + 2));
  memcpy(m, mode, len);
  strcpy(m + len, "e");
  FILE *fp = fopen(file_name, m);
  int saved = errno;
  free(m);
  if (fp != nullptr) register_fd(fileno(fp));
  unblock_fatal_signals();
  errno = saved;
  return fp;
}

TOOLBASE_EXPORT int close_temp(int fd) {
  // A negative number was never registered and would make unregister_fd abort, so close alone
  // reports the error.
  if (fd < 0) return close(fd);
  return forget_closed(fd, close(fd));
}

TOOLBASE_EXPORT int fclose_temp(FILE *fp) {
  // Read before the close, since the stream cannot be used after fclose. The same holds for
  // fwriteerror, which closes the stream too.
  int fd = fileno(fp);
  return forget_closed(fd, fclose(fp));
}

TOOLBASE_EXPORT int fwriteerror_temp(FILE *fp) {
  int fd = fileno(fp);
  return forget_closed(fd, fwriteerror(fp));
}

}  // extern "C"
