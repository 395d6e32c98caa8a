// The standard file layer: TIFF files opened by name, wide name or descriptor over POSIX descriptors, with
// read-only files mapped into memory.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "handle.h"
#include "suite/regular_file.h"

namespace {

int fd_of(thandle_t fd) { return static_cast<int>(reinterpret_cast<intptr_t>(fd)); }

// Short transfers and interrupted calls are retried until the count is met or the file ends.
int32_t read_proc(thandle_t fd, void *buf, int32_t size) {
  if (size < 0) return -1;
  char *p = static_cast<char *>(buf);
  int32_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd_of(fd), p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? done : -1;
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t write_proc(thandle_t fd, void *buf, int32_t size) {
  if (size < 0) return -1;
  const char *p = static_cast<const char *>(buf);
  int32_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_of(fd), p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? done : -1;
    done += static_cast<int32_t>(n);
  }
  return done;
}

// The offset is unsigned: files between 2 and 4 GiB are reached without sign extension.
uint32_t seek_proc(thandle_t fd, uint32_t off, int whence) {
  off_t target = whence == SEEK_SET ? static_cast<off_t>(off) : static_cast<off_t>(static_cast<int32_t>(off));
  off_t r = ::lseek(fd_of(fd), target, whence);
  return r < 0 ? UINT32_MAX : static_cast<uint32_t>(r);
}

int close_proc(thandle_t fd) { return ::close(fd_of(fd)); }

uint32_t size_proc(thandle_t fd) {
  struct stat sb;
  if (::fstat(fd_of(fd), &sb) < 0) return 0;
  return static_cast<uint32_t>(sb.st_size);
}

// Only regular, non-empty files are mapped; anything else stays unmapped and is read through the descriptor.
int map_proc(thandle_t fd, void **base, uint32_t *size) {
  struct stat sb;
  if (::fstat(fd_of(fd), &sb) < 0 || !S_ISREG(sb.st_mode) || sb.st_size <= 0 || sb.st_size > UINT32_MAX) return 0;
  void *p = ::mmap(nullptr, static_cast<size_t>(sb.st_size), PROT_READ, MAP_PRIVATE, fd_of(fd), 0);
  if (p == MAP_FAILED) return 0;
  *base = p;
  *size = static_cast<uint32_t>(sb.st_size);
  return 1;
}

void unmap_proc(thandle_t, void *base, uint32_t size) { ::munmap(base, size); }

int open_descriptor(const char *name, const char *mode, const char *module) {
  int m = _TIFFgetMode(mode, module);
  if (m == -1) return -1;
  // A file opened for reading alone must be a regular one: a pipe would block the open for ever.
  int fd = m == O_RDONLY ? suite::open_regular_file(name, m | O_CLOEXEC) : ::open(name, m | O_CLOEXEC, 0666);
  if (fd < 0) TIFFErrorExt(nullptr, module, "%s: Cannot open", name);
  return fd;
}

}  // namespace

extern "C" {

TIFF *TIFFFdOpen(int fd, const char *name, const char *mode) {
  TIFF *tif = TIFFClientOpen(name, mode, reinterpret_cast<thandle_t>(static_cast<intptr_t>(fd)), read_proc, write_proc,
                             seek_proc, close_proc, size_proc, map_proc, unmap_proc);
  if (tif != nullptr) tif->tif_fd = fd;
  return tif;
}

TIFF *TIFFOpen(const char *name, const char *mode) {
  int fd = open_descriptor(name, mode, "TIFFOpen");
  if (fd < 0) return nullptr;
  TIFF *tif = TIFFFdOpen(fd, name, mode);
  if (tif == nullptr) ::close(fd);
  return tif;
}

TIFF *TIFFOpenW(const wchar_t *name, const char *mode) {
  static const char module[] = "TIFFOpenW";
  if (_TIFFgetMode(mode, module) == -1) return nullptr;
  size_t needed = std::wcstombs(nullptr, name, 0);
  if (needed == static_cast<size_t>(-1)) {
    TIFFErrorExt(nullptr, module, "Can't convert the file name to the current locale's character set");
    return nullptr;
  }
  if (needed >= INT32_MAX) {
    TIFFErrorExt(nullptr, module, "Can't allocate space for filename conversion buffer");
    return nullptr;
  }
  char *mbname = static_cast<char *>(_TIFFmalloc(static_cast<int32_t>(needed + 1)));
  if (mbname == nullptr) {
    TIFFErrorExt(nullptr, module, "Can't allocate space for filename conversion buffer");
    return nullptr;
  }
  std::wcstombs(mbname, name, needed + 1);
  TIFF *tif = nullptr;
  int fd = open_descriptor(mbname, mode, module);
  if (fd >= 0) {
    tif = TIFFFdOpen(fd, mbname, mode);
    if (tif == nullptr) ::close(fd);
  }
  _TIFFfree(mbname);
  return tif;
}

}  // extern "C"
