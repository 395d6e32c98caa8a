// Copying a file with its times (to the nanosecond) and permission bits, and the permission layer, which
// has no access control lists beyond the permission bits here.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "read_pieces.h"
#include "suite/regular_file.h"
#include "toolbase.h"
#include "vernac.h"

extern "C" {

TOOLBASE_EXPORT void copy_file_preserving(const char *src_filename, const char *dest_filename) {
  int src = suite::open_regular_file(src_filename, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (src < 0 || fstat(src, &st) < 0)
    toolbase_error(1, errno, vernac_gettext("error while opening \"%s\" for reading"), src_filename);
  mode_t mode = st.st_mode & 07777;
  // Readable and writable for the owner alone until the contents are in place.
  int dest = open(dest_filename, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (dest < 0) toolbase_error(1, errno, vernac_gettext("cannot open backup file \"%s\" for writing"), dest_filename);
  read_pieces(src, src_filename, [&](const char *buf, size_t n) {
    if (full_write(dest, buf, n) < n) toolbase_error(1, errno, vernac_gettext("error writing \"%s\""), dest_filename);
  });
  if (close(dest) < 0) toolbase_error(1, errno, vernac_gettext("error writing \"%s\""), dest_filename);
  if (close(src) < 0) toolbase_error(1, errno, vernac_gettext("error after reading \"%s\""), src_filename);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, dest_filename, times, 0);
  chmod(dest_filename, mode);
}

TOOLBASE_EXPORT int chmod_or_fchmod(const char *name, int /*desc*/, mode_t mode) { return chmod(name, mode); }

TOOLBASE_EXPORT int set_acl(const char *name, int desc, mode_t mode) {
  int result = chmod_or_fchmod(name, desc, mode);
  if (result != 0) toolbase_error(0, errno, vernac_gettext("setting permissions for %s"), quote(name));
  return result;
}

TOOLBASE_EXPORT int copy_acl(const char * /*src_name*/, int /*src_desc*/, const char *dst_name, int dst_desc,
                             mode_t mode) {
  int result = chmod_or_fchmod(dst_name, dst_desc, mode);
  if (result != 0) toolbase_error(0, errno, vernac_gettext("preserving permissions for %s"), quote(dst_name));
  return result;
}

TOOLBASE_EXPORT int file_has_acl(const char * /*name*/, const struct stat * /*sb*/) { return 0; }

TOOLBASE_EXPORT const char *find_in_path(const char *progname) { return progname; }

}  // extern "C"
