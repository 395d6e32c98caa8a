/* Stand-in for the Windows shell's DLL version query: the record DllGetVersion fills and its error value. */
#ifndef SUITE_PLATFORM_DLLVERSION_H
#define SUITE_PLATFORM_DLLVERSION_H

#include <stddef.h>
#include <stdint.h>

typedef int32_t HRESULT;

#define S_OK ((HRESULT)0)
#define E_INVALIDARG ((HRESULT)0x80070057u)

/* Platform ids of the version record. */
#define DLLVER_PLATFORM_WINDOWS 1u
#define DLLVER_PLATFORM_NT 2u

typedef struct DLLVERSIONINFO {
  uint32_t cbSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformID;
} DLLVERSIONINFO;

typedef struct DLLVERSIONINFO2 {
  DLLVERSIONINFO info1;
  uint32_t dwFlags;
  uint64_t ullVersion; /* 16 bits per part, major first */
} DLLVERSIONINFO2;

#ifdef __cplusplus
static_assert(sizeof(DLLVERSIONINFO) == 20 && sizeof(DLLVERSIONINFO2) == 32, "shell version record sizes");
static_assert(offsetof(DLLVERSIONINFO2, ullVersion) == 24, "packed version offset");
#endif

#endif
