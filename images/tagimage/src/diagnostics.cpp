// The process-wide error and warning channels with their default handlers on standard error, the checked
// allocations and the version banner.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handle.h"

namespace {

// Formats messages for errors and warnings and sends each to up to two handlers per channel, a
// plain one and one that also receives the client handle. The public variadic calls and the
// tagimage helpers all start a va_list and pass it to report with the channel's current pointers.
// Those pointers are process-wide and unlocked, and each setter returns the previous one so it can
// be restored. The memory wrappers take signed 32-bit sizes, and the checked allocations report
// failure through the error channel.
void unix_error_handler(const char *module, const char *fmt, va_list ap) {
  if (module != nullptr) std::fprintf(stderr, "%s: ", module);
  std::vfprintf(stderr, fmt, ap);
  std::fprintf(stderr, ".\n");
}

void unix_warning_handler(const char *module, const char *fmt, va_list ap) {
  if (module != nullptr) std::fprintf(stderr, "%s: ", module);
  std::fprintf(stderr, "Warning, ");
  std::vfprintf(stderr, fmt, ap);
  std::fprintf(stderr, ".\n");
}

// Both handlers run when both are set, the plain one first. Each gets its own copy of ap, because
// a list that one handler has read through cannot be read again by the next.
void report(TIFFErrorHandler plain, TIFFErrorHandlerExt ext, thandle_t fd, const char *module, const char *fmt,
            va_list ap) {
  if (plain != nullptr) {
    va_list copy;
    va_copy(copy, ap);
    plain(module, fmt, copy);
    va_end(copy);
  }
  if (ext != nullptr) {
    va_list copy;
    va_copy(copy, ap);
    ext(fd, module, fmt, copy);
    va_end(copy);
  }
}

}  // namespace

extern "C" {

TIFFErrorHandler _TIFFerrorHandler = unix_error_handler;
TIFFErrorHandler _TIFFwarningHandler = unix_warning_handler;
// Null means no handler: report skips it, so setting both pointers of a channel to null silences
// that channel.
TIFFErrorHandlerExt _TIFFerrorHandlerExt = nullptr;
TIFFErrorHandlerExt _TIFFwarningHandlerExt = nullptr;

TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) {
  TIFFErrorHandler prev = _TIFFerrorHandler;
  _TIFFerrorHandler = handler;
  return prev;
}

TIFFErrorHandlerExt TIFFSetErrorHandlerExt(TIFFErrorHandlerExt handler) {
  TIFFErrorHandlerExt prev = _TIFFerrorHandlerExt;
  _TIFFerrorHandlerExt = handler;
  return prev;
}

TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) {
  TIFFErrorHandler prev = _TIFFwarningHandler;
  _TIFFwarningHandler = handler;
  return prev;
}

TIFFErrorHandlerExt TIFFSetWarningHandlerExt(TIFFErrorHandlerExt handler) {
  TIFFErrorHandlerExt prev = _TIFFwarningHandlerExt;
  _TIFFwarningHandlerExt = handler;
  return prev;
}

void TIFFError(const char *module, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  report(_TIFFerrorHandler, _TIFFerrorHandlerExt, nullptr, module, fmt, ap);
  va_end(ap);
}

void TIFFErrorExt(thandle_t fd, const char *module, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  report(_TIFFerrorHandler, _TIFFerrorHandlerExt, fd, module, fmt, ap);
  va_end(ap);
}

void TIFFWarning(const char *module, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  report(_TIFFwarningHandler, _TIFFwarningHandlerExt, nullptr, module, fmt, ap);
  va_end(ap);
}

void TIFFWarningExt(thandle_t fd, const char *module, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  report(_TIFFwarningHandler, _TIFFwarningHandlerExt, fd, module, fmt, ap);
  va_end(ap);
}

const char *TIFFGetVersion(void) {
  return "TAGIMAGE, Version 3.9.1\n"
         "TIFF 6.0 reading and writing for the suite's applications.";
}

// Sizes are int32 and sign-extended, so a negative size fails instead of asking for a huge block.
void *_TIFFmalloc(int32_t size) { return size < 0 ? nullptr : std::malloc(static_cast<size_t>(size)); }

// On a negative size or a failed realloc the old block is neither freed nor moved, so the caller
// still owns p.
void *_TIFFrealloc(void *p, int32_t size) { return size < 0 ? nullptr : std::realloc(p, static_cast<size_t>(size)); }

void _TIFFfree(void *p) { std::free(p); }

void _TIFFmemset(void *p, int v, int32_t c) {
  if (c > 0) std::memset(p, v, static_cast<size_t>(c));
}

void _TIFFmemcpy(void *d, const void *s, int32_t c) {
  if (c > 0) std::memcpy(d, s, static_cast<size_t>(c));
}

// An empty or negative length compares equal, and other results are reduced to -1, 0 or 1.
int _TIFFmemcmp(const void *p1, const void *p2, int32_t c) {
  if (c <= 0) return 0;
  int r = std::memcmp(p1, p2, static_cast<size_t>(c));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// A zero count or element size counts as failure and is reported like lack of memory. When null
// comes back, the old buffer is still the caller's to free.
void *_TIFFCheckRealloc(TIFF *tif, void *buffer, size_t nmemb, size_t elem_size, const char *what) {
  void *cp = nullptr;
  // With a 64-bit size_t, 0x40000001 elements of 4 bytes truncate to 4; 4 / 4 is 1, not the count,
  // so the request is refused.
  int32_t bytes = static_cast<int32_t>(static_cast<uint32_t>(nmemb * elem_size));
  // The 32-bit product must give the count back, so products beyond int32 are refused.
  if (nmemb != 0 && elem_size != 0 && bytes > 0 && static_cast<size_t>(bytes) / elem_size == nmemb)
    cp = _TIFFrealloc(buffer, bytes);
  if (cp == nullptr) tagimage::error(tif, tif->tif_name, "No space %s", what);
  return cp;
}

void *_TIFFCheckMalloc(TIFF *tif, size_t nmemb, size_t elem_size, const char *what) {
  return _TIFFCheckRealloc(tif, nullptr, nmemb, elem_size, what);
}

}  // extern "C"

namespace tagimage {

void error(TIFF *tif, const char *module, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // A null tif is accepted and reaches the extended handler as a null client handle.
  report(_TIFFerrorHandler, _TIFFerrorHandlerExt, tif != nullptr ? tif->tif_clientdata : nullptr, module, fmt, ap);
  va_end(ap);
}

void warning(TIFF *tif, const char *module, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  report(_TIFFwarningHandler, _TIFFwarningHandlerExt, tif != nullptr ? tif->tif_clientdata : nullptr, module, fmt, ap);
  va_end(ap);
}

}  // namespace tagimage
