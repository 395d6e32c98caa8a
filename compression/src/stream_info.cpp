// The stream record's shared pieces: status texts, default hooks and what the library says about itself.
#include <cstdlib>
#include <cstring>

#include "dllversion.h"
#include "squeeze_internal.h"

namespace {

constexpr int status_slots = 10;
constexpr int first_status = STATUS_NEED_DICTIONARY;
constexpr int last_status = first_status - (status_slots - 1);

// Bits 0-1 count width 32, 2-3 total width 32, 4-5 pointer width 64, 6-7 offset width 32.
constexpr uint32_t compile_flags = 0x65;

constexpr uint32_t version_major = 1, version_minor = 2, version_build = 3;
constexpr uint32_t shell_record_size = sizeof(DLLVERSIONINFO2);

}  // namespace

extern "C" {

const char *const z_errmsg[status_slots] = {
    "need dictionary", "stream end",           "", "file error", "stream error", "data error", "insufficient memory",
    "buffer error",    "incompatible version", "",
};

SQUEEZE_EXPORT const char *squeezeVersion(void) { return SQ_VERSION_TEXT; }

SQUEEZE_EXPORT uint32_t squeezeCompileFlags(void) { return compile_flags; }

// Codes outside the table get the empty text instead of a read past it.
SQUEEZE_EXPORT const char *zError(int code) {
  if (code > first_status || code < last_status) return "";
  return squeeze::status_text(code);
}

// The product is checked so that a wrapped count x size can never yield a short block.
SQUEEZE_EXPORT void *zcalloc(void *, uint32_t count, uint32_t size) {
  uint32_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  return std::malloc(bytes);
}

SQUEEZE_EXPORT void zcfree(void *, void *block) { std::free(block); }

SQUEEZE_EXPORT int32_t DllGetVersion(struct DLLVERSIONINFO2 *info) {
  if (info == nullptr || info->info1.cbSize != shell_record_size) return E_INVALIDARG;
  info->info1.dwMajorVersion = version_major;
  info->info1.dwMinorVersion = version_minor;
  info->info1.dwBuildNumber = version_build;
  info->info1.dwPlatformID = DLLVER_PLATFORM_WINDOWS;
  info->ullVersion = uint64_t{version_major} << 48 | uint64_t{version_minor} << 32 | uint64_t{version_build} << 16;
  return S_OK;
}

}  // extern "C"
