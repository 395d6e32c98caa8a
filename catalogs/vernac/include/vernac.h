/* vernac: message catalogs at run time. Text domains are bound to locale directories and output character
 * sets, the MO catalog of the user's language is found and loaded once, translations are converted and
 * their plural forms chosen by the catalog's formula, and printf functions accept positional arguments.
 *
 * The names the C library itself defines (gettext, textdomain, ...) are not exported; a program that wants
 * them defines VERNAC_UNPREFIXED before including this header and they become the vernac_ functions. */
#ifndef VERNAC_H
#define VERNAC_H

#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "vernac_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Release 0.17 of this runtime. */
VERNAC_EXPORT extern const int vernac_version;

/* ---- Lookup. A translation belongs to vernac and stays valid for the life of the process; without one
 * the caller's msgid comes back (msgid2 for a plural lookup whose count is not 1). errno is kept. The
 * category is one of <locale.h>'s LC_ values; the count n is unsigned 32-bit. */
VERNAC_EXPORT char *vernac_gettext(const char *msgid);
VERNAC_EXPORT char *vernac_dgettext(const char *domainname, const char *msgid);
VERNAC_EXPORT char *vernac_dcgettext(const char *domainname, const char *msgid, int category);
VERNAC_EXPORT char *vernac_ngettext(const char *msgid1, const char *msgid2, uint32_t n);
VERNAC_EXPORT char *vernac_dngettext(const char *domainname, const char *msgid1, const char *msgid2, uint32_t n);
VERNAC_EXPORT char *vernac_dcngettext(const char *domainname, const char *msgid1, const char *msgid2, uint32_t n,
                                      int category);
/* The one lookup behind all of the above; plural says whether msgid2 and n take part. */
VERNAC_EXPORT char *vernac_dcilingo(const char *domainname, const char *msgid1, const char *msgid2, int plural,
                                    uint32_t n, int category);

/* ---- Binding. The returned strings belong to vernac; a later rebinding may free them. */
VERNAC_EXPORT char *vernac_textdomain(const char *domainname);
VERNAC_EXPORT char *vernac_bindtextdomain(const char *domainname, const char *dirname);
VERNAC_EXPORT char *vernac_bind_textdomain_codeset(const char *domainname, const char *codeset);

/* One bound domain; the list is sorted by domain name and only grows. */
typedef struct domain_binding {
  struct domain_binding *next;
  char *dirname; /* a copy, or vernac_nl_default_dirname itself */
  char *codeset; /* a copy, or null */
  char domainname[]; /* the rest of the record */
} domain_binding;

VERNAC_EXPORT extern domain_binding *vernac_nl_domain_bindings;
VERNAC_EXPORT extern const char vernac_nl_default_dirname[];
VERNAC_EXPORT extern const char vernac_nl_default_default_domain[];
VERNAC_EXPORT extern const char *vernac_nl_current_default_domain;
/* Raised by every change of a binding or of the default domain. */
VERNAC_EXPORT extern int vernac_nl_msg_cat_cntr;

/* ---- Relocation of built-in paths for a program installed elsewhere than its build prefix. */
VERNAC_EXPORT void vernac_set_relocation_prefix(const char *orig_prefix, const char *curr_prefix);
VERNAC_EXPORT const char *vernac_relocate(const char *path);

/* ---- Plural formulas. */
enum plural_operation {
  plural_var = 0, /* the count n */
  plural_num, /* a decimal number */
  plural_lnot,
  plural_mult,
  plural_divide,
  plural_module,
  plural_plus,
  plural_minus,
  plural_less_than,
  plural_greater_than,
  plural_less_or_equal,
  plural_greater_or_equal,
  plural_equal,
  plural_not_equal,
  plural_land,
  plural_lor,
  plural_qmop /* the conditional */
};

typedef struct plural_expression {
  int nargs; /* 0 to 3 */
  int operation; /* an enum plural_operation */
  union {
    uint32_t num;
    struct plural_expression *args[3];
  } val;
} plural_expression;

/* The formula n != 1: static data, never freed. */
VERNAC_EXPORT extern const plural_expression vernac_lingo_germanic_plural;

/* ---- Locale names and the character set. */
VERNAC_EXPORT const char *locale_charset(void);

/* ---- printf with positional arguments (%2$s). Formats without '$' go straight to the C library. */
VERNAC_EXPORT char *vernac_vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args);
VERNAC_EXPORT wchar_t *vernac_vasnwprintf(wchar_t *resultbuf, size_t *lengthp, const wchar_t *format, va_list args);
VERNAC_EXPORT int vernac_vsnprintf(char *buf, size_t size, const char *format, va_list args);
VERNAC_EXPORT int vernac_snprintf(char *buf, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
VERNAC_EXPORT int vernac_vsprintf(char *buf, const char *format, va_list args);
VERNAC_EXPORT int vernac_sprintf(char *buf, const char *format, ...) __attribute__((format(printf, 2, 3)));
VERNAC_EXPORT int vernac_vfprintf(FILE *stream, const char *format, va_list args);
VERNAC_EXPORT int vernac_fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
VERNAC_EXPORT int vernac_vprintf(const char *format, va_list args);
VERNAC_EXPORT int __printf__(const char *format, ...) __attribute__((format(printf, 1, 2)));
VERNAC_EXPORT int vernac_vswprintf(wchar_t *buf, size_t size, const wchar_t *format, va_list args);
VERNAC_EXPORT int vernac_swprintf(wchar_t *buf, size_t size, const wchar_t *format, ...);
VERNAC_EXPORT int vernac_vfwprintf(FILE *stream, const wchar_t *format, va_list args);
VERNAC_EXPORT int vernac_fwprintf(FILE *stream, const wchar_t *format, ...);
VERNAC_EXPORT int vernac_vwprintf(const wchar_t *format, va_list args);
VERNAC_EXPORT int vernac_wprintf(const wchar_t *format, ...);

/* ---- Locks. Every lock may be defined statically with its initialiser and is set up by its first user;
 * misuse (releasing what is not held, destroying what is held) ends the process. */
typedef struct vernac_guard {
  int done; /* 1 once set up */
  int32_t started; /* counts the threads that tried to set it up, from -1 */
} vernac_guard;
#define VERNAC_GUARD_INITIALIZER \
  { 0, -1 }

typedef struct vernac_lock {
  vernac_guard guard;
  pthread_mutex_t mutex;
} vernac_lock;
#define VERNAC_LOCK_INITIALIZER \
  { VERNAC_GUARD_INITIALIZER, PTHREAD_MUTEX_INITIALIZER }

typedef struct vernac_recursive_lock {
  vernac_guard guard;
  uintptr_t owner; /* the holding thread, 0 when free */
  uint32_t depth;
  pthread_mutex_t mutex;
} vernac_recursive_lock;
#define VERNAC_RECURSIVE_LOCK_INITIALIZER \
  { VERNAC_GUARD_INITIALIZER, 0, 0, PTHREAD_MUTEX_INITIALIZER }

/* A thread waiting in a read-write lock; it lives on the waiter's stack. */
typedef struct vernac_event vernac_event;

/* Waiting threads, used as a ring: waiter i is at array[(offset + i) % alloc]. */
typedef struct vernac_waitqueue {
  vernac_event **array;
  uint32_t count;
  uint32_t alloc;
  uint32_t offset;
} vernac_waitqueue;

/* Waiting writers do not stop new readers; on release a waiting writer goes first, then every queued
 * reader at once. */
typedef struct vernac_rwlock {
  vernac_guard guard;
  pthread_mutex_t mutex; /* guards the fields below */
  vernac_waitqueue waiting_readers;
  vernac_waitqueue waiting_writers;
  int runcount; /* readers holding the lock, -1 while a writer holds it */
} vernac_rwlock;
#define VERNAC_RWLOCK_INITIALIZER \
  { VERNAC_GUARD_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, {NULL, 0, 0, 0}, {NULL, 0, 0, 0}, 0 }

typedef struct vernac_once_control {
  int inited; /* -1 before, 0 while the init function runs, 1 after */
  int32_t started; /* from -1 */
  pthread_mutex_t mutex;
} vernac_once_control;
#define VERNAC_ONCE_INITIALIZER \
  { -1, -1, PTHREAD_MUTEX_INITIALIZER }

VERNAC_EXPORT void vernac_lock_init(vernac_lock *lock);
VERNAC_EXPORT void vernac_lock_lock(vernac_lock *lock);
VERNAC_EXPORT void vernac_lock_unlock(vernac_lock *lock);
VERNAC_EXPORT void vernac_lock_destroy(vernac_lock *lock);
VERNAC_EXPORT void vernac_recursive_lock_init(vernac_recursive_lock *lock);
VERNAC_EXPORT void vernac_recursive_lock_lock(vernac_recursive_lock *lock);
VERNAC_EXPORT void vernac_recursive_lock_unlock(vernac_recursive_lock *lock);
VERNAC_EXPORT void vernac_recursive_lock_destroy(vernac_recursive_lock *lock);
VERNAC_EXPORT void vernac_rwlock_init(vernac_rwlock *lock);
VERNAC_EXPORT void vernac_rwlock_rdlock(vernac_rwlock *lock);
VERNAC_EXPORT void vernac_rwlock_wrlock(vernac_rwlock *lock);
VERNAC_EXPORT void vernac_rwlock_unlock(vernac_rwlock *lock);
VERNAC_EXPORT void vernac_rwlock_destroy(vernac_rwlock *lock);
VERNAC_EXPORT void vernac_once(vernac_once_control *control, void (*init_function)(void));

/* Held for reading by every lookup, for writing by the binding functions. */
VERNAC_EXPORT extern vernac_rwlock _nl_state_lock;

#ifdef __cplusplus
}
#endif

#ifdef VERNAC_UNPREFIXED
#define gettext vernac_gettext
#define dgettext vernac_dgettext
#define dcgettext vernac_dcgettext
#define ngettext vernac_ngettext
#define dngettext vernac_dngettext
#define dcngettext vernac_dcngettext
#define textdomain vernac_textdomain
#define bindtextdomain vernac_bindtextdomain
#define bind_textdomain_codeset vernac_bind_textdomain_codeset
#endif

#endif
