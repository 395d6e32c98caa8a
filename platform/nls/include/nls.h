// A stand-in for the Win32 national-language calls that name the user's locale and the ANSI code page,
// over the process's POSIX locale. The thread locale is the one SetThreadLocale gave the calling thread, or
// else the identifier of the LC_MESSAGES locale's language and territory (LANG_NEUTRAL, 0, for "C" and for
// names it does not know). The ANSI code page is the one nls_set_acp gave the process, or else the number
// of the LC_CTYPE character set (20127, US-ASCII, for sets without one). Both are read on every call.
#pragma once

#include "win32_types.h"

typedef DWORD LCID;
typedef unsigned int UINT;

// SetThreadLocale with this value returns the thread to the user's default locale.
#define LOCALE_USER_DEFAULT 0x0400u

LCID GetThreadLocale(void);
// The identifier GetThreadLocale derives from a POSIX locale name ("de_AT.UTF-8", "sr_CS@cyrillic").
LCID nls_locale_of_name(const char *name);
BOOL SetThreadLocale(LCID locale);
UINT GetACP(void);

// No Win32 counterpart (there the ANSI code page is the system's): the code page GetACP reports from now
// on, for tests; 0 goes back to the one of the LC_CTYPE character set.
void nls_set_acp(UINT code_page);
