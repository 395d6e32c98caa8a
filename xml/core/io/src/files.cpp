// Local files as sources and sinks: plain C streams, gzip files through squeeze, "-" for the standard
// streams, "file" URLs, and the directory of a file name. File names are UTF-8 and used as they are.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <squeeze.h>

#include "io_internal.h"
#include "quorle/uri.h"
#include "suite/regular_file.h"

namespace quorle::io {
namespace {

// Opens, reads, writes and closes local files for the I/O layer, either as C streams or as gzip
// handles. Both kinds share one form: open returns an untyped context, the read, write and close
// functions cast it back, and failures are reported through errno. A context must therefore go
// back to the functions of the family that opened it. Reading tries the name as written and then
// once more with its percent escapes decoded.
constexpr const char kStdName[] = "-";
constexpr int kDirectoryMax = 1024;
constexpr int kGzModeMax = 15;

struct Prefix {
  const char *text;
  int strip;
  bool short_form;  // accepted only by the read open
};

// Each strips all but the "/" that starts the path.
constexpr Prefix kFilePrefixes[] = {
    {"file://localhost/", 16, false},
    {"file:///", 7, false},
    {"file:/", 5, true},
};

bool is_std_name(const char *name) { return strcmp(name, kStdName) == 0; }

FILE *open_read(const char *filename) {
  if (filename == nullptr) return nullptr;
  if (is_std_name(filename)) return stdin;
  const char *path = strip_file_prefix(filename, true);
  // A missing file returns null without a report, which keeps the first try of an escaped name
  // silent. Just a file that exists but cannot be opened is reported.
  if (xmlCheckFilename(path) == 0) return nullptr;
  FILE *fd = suite::fopen_regular_file(path, "rb");
  if (fd == nullptr) __xmlIOErr(XML_FROM_IO, 0, path);
  return fd;
}

gzhandle *gz_open_read(const char *filename) {
  if (is_std_name(filename)) {
    // The handle gets a duplicate, so closing it leaves the process's standard input open. If no
    // handle is made, the duplicate still belongs to this function and is closed here.
    int fd = dup(STDIN_FILENO);
    if (fd < 0) return nullptr;
    gzhandle *handle = gzdopen(fd, "rb");
    if (handle == nullptr) close(fd);
    return handle;
  }
  const char *path = strip_file_prefix(filename, false);
  if (xmlCheckFilename(path) == 0 || suite::names_special_file(path)) return nullptr;
  return gzopen(path, "rb");
}

}  // namespace

const char *strip_file_prefix(const char *name, bool allow_short_prefix) {
  for (const Prefix &p : kFilePrefixes) {
    if (p.short_form && !allow_short_prefix) continue;
    if (xmlStrncasecmp(reinterpret_cast<const xmlChar *>(name), reinterpret_cast<const xmlChar *>(p.text),
                       static_cast<int>(strlen(p.text))) == 0)
      return name + p.strip;
  }
  return name;
}

char *unescape_name(const char *name) {
  // An escaped zero would end the decoded text early, so that "a.xml%00.gz" would open "a.xml";
  // such names are refused. Otherwise the caller frees the result with xmlFree.
  if (strstr(name, "%00") != nullptr) return nullptr;
  return xmlURIUnescapeString(name, 0, nullptr);
}

bool names_special_file(const char *name) {
  const char *path = strip_file_prefix(name, true);
  // Follows the order of the open functions: the name as written if it exists, else its decoded
  // form. Checking just one of them could judge a different file from the one opened.
  if (access(path, F_OK) == 0) return suite::names_special_file(path);
  char *unescaped = unescape_name(path);
  if (unescaped == nullptr) return false;
  const bool special = suite::names_special_file(unescaped);
  xmlFree(unescaped);
  return special;
}

int file_flush(void *context) {
  if (context == nullptr) return -1;
  if (fflush(static_cast<FILE *>(context)) != 0) {
    __xmlIOErr(XML_FROM_IO, 0, "fflush()");
    return -1;
  }
  return 0;
}

void *file_open_write(const char *filename) {
  if (filename == nullptr) return nullptr;
  if (is_std_name(filename)) return stdout;
  const char *path = strip_file_prefix(filename, false);
  FILE *fd = fopen(path, "wb");
  if (fd == nullptr) __xmlIOErr(XML_FROM_IO, 0, path);
  return fd;
}

int file_write(void *context, const char *buffer, int len) {
  if (context == nullptr || buffer == nullptr) return -1;
  if (len <= 0) return 0;
  auto *file = static_cast<FILE *>(context);
  // Writes the buffer as a single item of len bytes, so items is 0 or 1 and the result is 0 or
  // len, never a part count.
  size_t items = fwrite(buffer, static_cast<size_t>(len), 1, file);
  if (items == 0 && ferror(file)) {
    __xmlIOErr(XML_FROM_IO, 0, "fwrite()");
    return -1;
  }
  return static_cast<int>(items) * len;
}

int gzfile_match(const char *) { return 1; }

// The undecoded name goes first, so a file whose real name contains "%20" is found before one with
// a space.
void *gzfile_open(const char *filename) {
  if (filename == nullptr) return nullptr;
  gzhandle *handle = gz_open_read(filename);
  if (handle != nullptr) return handle;
  char *unescaped = unescape_name(filename);
  if (unescaped == nullptr) return nullptr;
  handle = gz_open_read(unescaped);
  xmlFree(unescaped);
  return handle;
}

void *gzfile_open_write(const char *filename, int compression) {
  if (filename == nullptr) return nullptr;
  // Level 6 gives "wb6". Even the longest int, 11 characters with its sign, fits: 2 + 11 + 1 = 14
  // of 15.
  char mode[kGzModeMax];
  snprintf(mode, sizeof mode, "wb%d", compression);
  if (is_std_name(filename)) {
    int fd = dup(STDOUT_FILENO);
    if (fd < 0) return nullptr;
    gzhandle *handle = gzdopen(fd, mode);
    if (handle == nullptr) close(fd);
    return handle;
  }
  return gzopen(strip_file_prefix(filename, false), mode);
}

int gzfile_read(void *context, char *buffer, int len) {
  // A negative len has to be refused before the cast below, which would turn -1 into 4294967295.
  if (context == nullptr || buffer == nullptr || len < 0) return -1;
  int ret = gzread(static_cast<gzhandle *>(context), buffer, static_cast<uint32_t>(len));
  if (ret < 0) __xmlIOErr(XML_FROM_IO, 0, "gzread()");
  return ret;
}

int gzfile_write(void *context, const char *buffer, int len) {
  if (context == nullptr || buffer == nullptr || len < 0) return -1;
  int ret = gzwrite(static_cast<gzhandle *>(context), buffer, static_cast<uint32_t>(len));
  if (ret < 0) __xmlIOErr(XML_FROM_IO, 0, "gzwrite()");
  return ret;
}

int gzfile_close(void *context) {
  if (context == nullptr) return -1;
  if (gzclose(static_cast<gzhandle *>(context)) == 0) return 0;
  __xmlIOErr(XML_FROM_IO, 0, "gzclose()");
  return -1;
}

}  // namespace quorle::io

using namespace quorle::io;

extern "C" {

// Returns 0 when stat fails, 1 for a file and 2 for a directory, so a plain nonzero test accepts
// directories too.
QUORLE_EXPORT int xmlCheckFilename(const char *path) {
  if (path == nullptr) return 0;
  struct stat st;
  if (stat(path, &st) == -1) return 0;
  return S_ISDIR(st.st_mode) ? 2 : 1;
}

QUORLE_EXPORT int xmlFileMatch(const char *) { return 1; }

QUORLE_EXPORT void *xmlFileOpen(const char *filename) {
  FILE *fd = open_read(filename);
  if (fd != nullptr || filename == nullptr) return fd;
  char *unescaped = unescape_name(filename);
  if (unescaped == nullptr) return nullptr;
  // The second try, with the decoded name: "a%20b.xml" is opened as "a b.xml" once no file of the
  // literal name could be opened.
  fd = open_read(unescaped);
  xmlFree(unescaped);
  return fd;
}

QUORLE_EXPORT int xmlFileRead(void *context, char *buffer, int len) {
  if (context == nullptr || buffer == nullptr || len < 0) return -1;
  auto *file = static_cast<FILE *>(context);
  // Counts in items of one byte, so a short read returns the bytes it got; 0 without a stream
  // error means the end.
  size_t n = fread(buffer, 1, static_cast<size_t>(len), file);
  if (n == 0 && ferror(file)) {
    __xmlIOErr(XML_FROM_IO, 0, "fread()");
    return -1;
  }
  return static_cast<int>(n);
}

QUORLE_EXPORT int xmlFileClose(void *context) {
  if (context == nullptr) return -1;
  auto *file = static_cast<FILE *>(context);
  // The open functions hand out the shared standard streams for "-". They must survive the close,
  // so input is left alone and output is just flushed.
  if (file == stdin) return 0;
  if (file == stdout || file == stderr) return file_flush(file) == 0 ? 0 : -1;
  if (fclose(file) != 0) {
    __xmlIOErr(XML_FROM_IO, 0, "fclose()");
    return -1;
  }
  return 0;
}

QUORLE_EXPORT char *xmlParserGetDirectory(const char *filename) {
  if (!input_callbacks_initialized()) xmlRegisterDefaultInputCallbacks();
  if (filename == nullptr) return nullptr;
  char dir[kDirectoryMax];
  size_t len = strlen(filename);
  // Longer names are cut to 1023 characters, leaving room for the final zero.
  if (len > kDirectoryMax - 1) len = kDirectoryMax - 1;
  memcpy(dir, filename, len);
  dir[len] = 0;
  char *cur = dir + len;
  while (cur > dir && *cur != '/' && *cur != '\\') cur--;
  if (*cur == '/' || *cur == '\\') {
    // A separator in first place is the root and is kept: "/b.xml" gives "/", while "/a/b.xml"
    // gives "/a".
    if (cur == dir) dir[1] = 0;
    else *cur = 0;
    return xmlMemStrdup(dir);
  }
  // No separator at all: the name is relative to the working directory, which is returned instead.
  // Either way the caller owns the copy.
  if (getcwd(dir, kDirectoryMax) == nullptr) return nullptr;
  return xmlMemStrdup(dir);
}

QUORLE_EXPORT xmlChar *xmlNormalizeWindowsPath(const xmlChar *path) { return xmlCanonicPath(path); }

}  // extern "C"
