/* toolbase: the support library of the catalog tools. So far: allocation that never returns null, the
 * error reporters, formatting into new strings, obstacks and the string hash table, lists, quoting,
 * option scanning and argument matching, wildcard patterns, UTF-8 and UTF-16 and Unicode character
 * names, line breaking and widths, fuzzy comparison, string search and conversion, files, fatal
 * signals and temporary files, and the output stream classes with the file, descriptor and HTML
 * streams.
 *
 * The C library defines error, error_at_line, vasprintf, asprintf and the obstack functions itself:
 * toolbase's own are named toolbase_error and so on, and this header maps the usual names onto them. */
#ifndef TOOLBASE_H
#define TOOLBASE_H

#include <iconv.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <wchar.h>

#include "toolbase_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Allocation: never null; out of memory prints "memory exhausted" and ends the process. */
TOOLBASE_EXPORT void *xmalloc(size_t n);
TOOLBASE_EXPORT void *xzalloc(size_t n);
TOOLBASE_EXPORT void *xcalloc(size_t count, size_t size);
TOOLBASE_EXPORT void *xrealloc(void *block, size_t n);
TOOLBASE_EXPORT void *xnmalloc(size_t count, size_t size);
TOOLBASE_EXPORT void *xmemdup(const void *p, size_t n);
TOOLBASE_EXPORT char *xstrdup(const char *s);
TOOLBASE_EXPORT void *xmmalloca(size_t n); /* released with freea */
TOOLBASE_EXPORT void xsetenv(const char *name, const char *value, int replace);
TOOLBASE_EXPORT __attribute__((noreturn)) void xalloc_die(void);

/* A new string; null only for a text above 2147483647 bytes or a format error. */
TOOLBASE_EXPORT char *xasprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
TOOLBASE_EXPORT char *xvasprintf(const char *format, va_list args);

/* ---- Error reporting on standard error: "program: message[: system error]". */
TOOLBASE_EXPORT extern const char *program_name;
TOOLBASE_EXPORT void set_program_name(const char *argv0);
TOOLBASE_EXPORT extern unsigned int toolbase_error_message_count;
TOOLBASE_EXPORT extern void (*toolbase_error_print_progname)(void);
TOOLBASE_EXPORT extern int toolbase_error_one_per_line;
TOOLBASE_EXPORT extern bool error_with_progname;
TOOLBASE_EXPORT extern int exit_failure;
TOOLBASE_EXPORT extern int xmalloc_exit_failure;

/* Positional references (%2$s) work in every format. A non-zero status ends the process. */
TOOLBASE_EXPORT void toolbase_error(int status, int errnum, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
TOOLBASE_EXPORT void toolbase_error_at_line(int status, int errnum, const char *file_name, unsigned int line_number,
                                            const char *format, ...) __attribute__((format(printf, 5, 6)));
TOOLBASE_EXPORT void maybe_print_progname(void);
/* Multi-line diagnostics whose continuation lines are indented under the first; both strings are heap
 * strings that the functions free. A null prefix continues the indentation of the last prefixed call. */
TOOLBASE_EXPORT void multiline_warning(char *prefix, char *message);
TOOLBASE_EXPORT void multiline_error(char *prefix, char *message);

/* ---- Formatting into new strings. vasnprintf takes positional arguments; toolbase_vasprintf stores a
 * new string of exactly the formatted text in *out (null on failure) and returns its length or -1. */
TOOLBASE_EXPORT char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args);
TOOLBASE_EXPORT char *asnprintf(char *resultbuf, size_t *lengthp, const char *format, ...);
TOOLBASE_EXPORT int toolbase_vasprintf(char **out, const char *format, va_list args);
TOOLBASE_EXPORT int toolbase_asprintf(char **out, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* ---- Obstacks: objects grown at the top of large chunks, freed back to an earlier object at once. */
struct _obstack_chunk {
  char *limit; /* first byte after the chunk */
  struct _obstack_chunk *prev; /* the older chunk, or null */
  char contents[];
};

struct obstack {
  int32_t chunk_size; /* preferred size of a chunk */
  struct _obstack_chunk *chunk;
  char *object_base; /* the object being built */
  char *next_free;
  char *chunk_limit;
  union {
    intptr_t i;
    void *p;
  } temp;
  int32_t alignment_mask;
  union {
    void *(*plain)(size_t size);
    void *(*extra)(void *extra_arg, size_t size);
  } chunkfun;
  union {
    void (*plain)(void *chunk);
    void (*extra)(void *extra_arg, void *chunk);
  } freefun;
  void *extra_arg;
  unsigned use_extra_arg : 1;
  unsigned maybe_empty_object : 1; /* the current chunk may hold an empty object: keep it */
  unsigned alloc_failed : 1; /* always 0 */
};

/* Called when a chunk cannot be had; the default prints "memory exhausted" and exits with exit_failure. */
TOOLBASE_EXPORT extern void (*toolbase_obstack_alloc_failed_handler)(void);
TOOLBASE_EXPORT int toolbase_obstack_begin(struct obstack *h, size_t size, size_t alignment, void *(*chunkfun)(size_t),
                                           void (*freefun)(void *));
TOOLBASE_EXPORT int toolbase_obstack_begin_1(struct obstack *h, size_t size, size_t alignment,
                                             void *(*chunkfun)(void *, size_t), void (*freefun)(void *, void *),
                                             void *extra_arg);
TOOLBASE_EXPORT void toolbase_obstack_newchunk(struct obstack *h, size_t length);
TOOLBASE_EXPORT int toolbase_obstack_allocated_p(struct obstack *h, void *address);
TOOLBASE_EXPORT void toolbase_obstack_free(struct obstack *h, void *address);
TOOLBASE_EXPORT int32_t toolbase_obstack_memory_used(struct obstack *h);

static inline void obstack_grow(struct obstack *h, const void *data, size_t n) {
  if ((size_t)(h->chunk_limit - h->next_free) < n) toolbase_obstack_newchunk(h, n);
  if (n > 0) __builtin_memcpy(h->next_free, data, n);
  h->next_free += n;
}
static inline void *obstack_finish(struct obstack *h) {
  void *object = h->object_base;
  if (h->next_free == h->object_base) h->maybe_empty_object = 1;
  uintptr_t aligned = ((uintptr_t)h->next_free + (uintptr_t)h->alignment_mask) & ~(uintptr_t)h->alignment_mask;
  h->next_free = aligned > (uintptr_t)h->chunk_limit ? h->chunk_limit : (char *)aligned;
  h->object_base = h->next_free;
  return object;
}
static inline void *obstack_copy(struct obstack *h, const void *data, size_t n) {
  obstack_grow(h, data, n);
  return obstack_finish(h);
}

/* ---- Generic lists: one interface over an array list and a linked list with a hash index. */
typedef bool (*gl_listelement_equals_fn)(const void *elt1, const void *elt2);
typedef size_t (*gl_listelement_hashcode_fn)(const void *elt);
typedef void (*gl_listelement_dispose_fn)(const void *elt);
typedef int (*gl_listelement_compar_fn)(const void *elt1, const void *elt2);

typedef struct gl_list_impl *gl_list_t;
/* A node: an array list's position plus one, a linked-hash list's node record. */
typedef struct gl_list_node_impl *gl_list_node_t;
struct gl_list_implementation;

typedef struct gl_list_iterator {
  const struct gl_list_implementation *vtable;
  gl_list_t list;
  size_t count;
  void *p, *q;
  size_t i, j;
} gl_list_iterator_t;

struct gl_list_implementation {
  gl_list_t (*nx_create_empty)(const struct gl_list_implementation *impl, gl_listelement_equals_fn equals,
                               gl_listelement_hashcode_fn hashcode, gl_listelement_dispose_fn dispose,
                               bool allow_duplicates);
  gl_list_t (*nx_create)(const struct gl_list_implementation *impl, gl_listelement_equals_fn equals,
                         gl_listelement_hashcode_fn hashcode, gl_listelement_dispose_fn dispose, bool allow_duplicates,
                         size_t count, const void **contents);
  size_t (*size)(gl_list_t list);
  const void *(*node_value)(gl_list_t list, gl_list_node_t node);
  gl_list_node_t (*next_node)(gl_list_t list, gl_list_node_t node);
  gl_list_node_t (*previous_node)(gl_list_t list, gl_list_node_t node);
  const void *(*get_at)(gl_list_t list, size_t position);
  gl_list_node_t (*nx_set_at)(gl_list_t list, size_t position, const void *elt);
  gl_list_node_t (*search_from_to)(gl_list_t list, size_t start, size_t end, const void *elt);
  size_t (*indexof_from_to)(gl_list_t list, size_t start, size_t end, const void *elt);
  gl_list_node_t (*nx_add_first)(gl_list_t list, const void *elt);
  gl_list_node_t (*nx_add_last)(gl_list_t list, const void *elt);
  gl_list_node_t (*nx_add_before)(gl_list_t list, gl_list_node_t node, const void *elt);
  gl_list_node_t (*nx_add_after)(gl_list_t list, gl_list_node_t node, const void *elt);
  gl_list_node_t (*nx_add_at)(gl_list_t list, size_t position, const void *elt);
  bool (*remove_node)(gl_list_t list, gl_list_node_t node);
  bool (*remove_at)(gl_list_t list, size_t position);
  bool (*remove_elt)(gl_list_t list, const void *elt);
  void (*list_free)(gl_list_t list);
  gl_list_iterator_t (*iterator)(gl_list_t list);
  gl_list_iterator_t (*iterator_from_to)(gl_list_t list, size_t start, size_t end);
  bool (*iterator_next)(gl_list_iterator_t *iterator, const void **eltp, gl_list_node_t *nodep);
  void (*iterator_free)(gl_list_iterator_t *iterator);
  gl_list_node_t (*sortedlist_search)(gl_list_t list, gl_listelement_compar_fn compar, const void *elt);
  gl_list_node_t (*sortedlist_search_from_to)(gl_list_t list, gl_listelement_compar_fn compar, size_t low, size_t high,
                                              const void *elt);
  size_t (*sortedlist_indexof)(gl_list_t list, gl_listelement_compar_fn compar, const void *elt);
  size_t (*sortedlist_indexof_from_to)(gl_list_t list, gl_listelement_compar_fn compar, size_t low, size_t high,
                                       const void *elt);
  gl_list_node_t (*sortedlist_nx_add)(gl_list_t list, gl_listelement_compar_fn compar, const void *elt);
  bool (*sortedlist_remove)(gl_list_t list, gl_listelement_compar_fn compar, const void *elt);
};

/* The head every list record starts with. */
struct gl_list_impl_base {
  const struct gl_list_implementation *vtable;
  gl_listelement_equals_fn equals_fn;
  gl_listelement_hashcode_fn hashcode_fn;
  gl_listelement_dispose_fn dispose_fn;
  bool allow_duplicates;
};

TOOLBASE_EXPORT extern const struct gl_list_implementation gl_array_list_implementation;
TOOLBASE_EXPORT extern const struct gl_list_implementation gl_linkedhash_list_implementation;
#define GL_ARRAY_LIST (&gl_array_list_implementation)
#define GL_LINKEDHASH_LIST (&gl_linkedhash_list_implementation)

static inline const struct gl_list_implementation *gl_list_vtable_(gl_list_t list) {
  return ((const struct gl_list_impl_base *)list)->vtable;
}
static inline gl_list_t gl_list_create_empty(const struct gl_list_implementation *impl, gl_listelement_equals_fn eq,
                                             gl_listelement_hashcode_fn hash, gl_listelement_dispose_fn dispose,
                                             bool allow_duplicates) {
  return impl->nx_create_empty(impl, eq, hash, dispose, allow_duplicates);
}
static inline gl_list_t gl_list_create(const struct gl_list_implementation *impl, gl_listelement_equals_fn eq,
                                       gl_listelement_hashcode_fn hash, gl_listelement_dispose_fn dispose,
                                       bool allow_duplicates, size_t count, const void **contents) {
  return impl->nx_create(impl, eq, hash, dispose, allow_duplicates, count, contents);
}
static inline size_t gl_list_size(gl_list_t l) { return gl_list_vtable_(l)->size(l); }
static inline const void *gl_list_node_value(gl_list_t l, gl_list_node_t n) {
  return gl_list_vtable_(l)->node_value(l, n);
}
static inline gl_list_node_t gl_list_next_node(gl_list_t l, gl_list_node_t n) {
  return gl_list_vtable_(l)->next_node(l, n);
}
static inline gl_list_node_t gl_list_previous_node(gl_list_t l, gl_list_node_t n) {
  return gl_list_vtable_(l)->previous_node(l, n);
}
static inline const void *gl_list_get_at(gl_list_t l, size_t i) { return gl_list_vtable_(l)->get_at(l, i); }
static inline gl_list_node_t gl_list_set_at(gl_list_t l, size_t i, const void *e) {
  return gl_list_vtable_(l)->nx_set_at(l, i, e);
}
static inline gl_list_node_t gl_list_search(gl_list_t l, const void *e) {
  return gl_list_vtable_(l)->search_from_to(l, 0, gl_list_size(l), e);
}
static inline gl_list_node_t gl_list_search_from_to(gl_list_t l, size_t s, size_t t, const void *e) {
  return gl_list_vtable_(l)->search_from_to(l, s, t, e);
}
static inline size_t gl_list_indexof(gl_list_t l, const void *e) {
  return gl_list_vtable_(l)->indexof_from_to(l, 0, gl_list_size(l), e);
}
static inline size_t gl_list_indexof_from_to(gl_list_t l, size_t s, size_t t, const void *e) {
  return gl_list_vtable_(l)->indexof_from_to(l, s, t, e);
}
static inline gl_list_node_t gl_list_add_first(gl_list_t l, const void *e) {
  return gl_list_vtable_(l)->nx_add_first(l, e);
}
static inline gl_list_node_t gl_list_add_last(gl_list_t l, const void *e) {
  return gl_list_vtable_(l)->nx_add_last(l, e);
}
static inline gl_list_node_t gl_list_add_before(gl_list_t l, gl_list_node_t n, const void *e) {
  return gl_list_vtable_(l)->nx_add_before(l, n, e);
}
static inline gl_list_node_t gl_list_add_after(gl_list_t l, gl_list_node_t n, const void *e) {
  return gl_list_vtable_(l)->nx_add_after(l, n, e);
}
static inline gl_list_node_t gl_list_add_at(gl_list_t l, size_t i, const void *e) {
  return gl_list_vtable_(l)->nx_add_at(l, i, e);
}
static inline bool gl_list_remove_node(gl_list_t l, gl_list_node_t n) { return gl_list_vtable_(l)->remove_node(l, n); }
static inline bool gl_list_remove_at(gl_list_t l, size_t i) { return gl_list_vtable_(l)->remove_at(l, i); }
static inline bool gl_list_remove(gl_list_t l, const void *e) { return gl_list_vtable_(l)->remove_elt(l, e); }
static inline void gl_list_free(gl_list_t l) { gl_list_vtable_(l)->list_free(l); }
static inline gl_list_iterator_t gl_list_iterator(gl_list_t l) { return gl_list_vtable_(l)->iterator(l); }
static inline gl_list_iterator_t gl_list_iterator_from_to(gl_list_t l, size_t s, size_t t) {
  return gl_list_vtable_(l)->iterator_from_to(l, s, t);
}
static inline bool gl_list_iterator_next(gl_list_iterator_t *it, const void **eltp, gl_list_node_t *nodep) {
  return it->vtable->iterator_next(it, eltp, nodep);
}
static inline void gl_list_iterator_free(gl_list_iterator_t *it) { it->vtable->iterator_free(it); }
static inline gl_list_node_t gl_sortedlist_search(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return gl_list_vtable_(l)->sortedlist_search(l, c, e);
}
static inline size_t gl_sortedlist_indexof(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return gl_list_vtable_(l)->sortedlist_indexof(l, c, e);
}
static inline gl_list_node_t gl_sortedlist_add(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return gl_list_vtable_(l)->sortedlist_nx_add(l, c, e);
}
static inline bool gl_sortedlist_remove(gl_list_t l, gl_listelement_compar_fn c, const void *e) {
  return gl_list_vtable_(l)->sortedlist_remove(l, c, e);
}

/* ---- String-keyed hash table: keys are any bytes, copied into the table's obstack; values are the
 * caller's. Entries are never removed one by one. */
typedef struct hash_entry {
  uint32_t used; /* the key's hash; 0 for a free slot */
  const void *key;
  size_t keylen;
  void *data;
  struct hash_entry *next; /* circular, in insertion order */
} hash_entry;

typedef struct hash_table {
  uint32_t size; /* usable slots, a value of next_prime */
  uint32_t filled;
  hash_entry *first; /* the newest entry; its next is the oldest */
  hash_entry *table; /* size + 1 entries, slot 0 unused */
  struct obstack mem_pool;
} hash_table;

TOOLBASE_EXPORT uint32_t next_prime(uint32_t seed);
TOOLBASE_EXPORT int hash_init(hash_table *htab, uint32_t init_size);
TOOLBASE_EXPORT int hash_destroy(hash_table *htab);
/* The key's copy, or null (and no change) when the key is present. */
TOOLBASE_EXPORT const void *hash_insert_entry(hash_table *htab, const void *key, size_t keylen, void *data);
TOOLBASE_EXPORT int hash_set_value(hash_table *htab, const void *key, size_t keylen, void *data);
TOOLBASE_EXPORT int hash_find_entry(hash_table *htab, const void *key, size_t keylen, void **result);
TOOLBASE_EXPORT int hash_iterate(hash_table *htab, void **ptr, const void **key, size_t *keylen, void **data);
TOOLBASE_EXPORT int hash_iterate_modify(hash_table *htab, void **ptr, const void **key, size_t *keylen,
                                        void ***dataref);

/* ---- UTF-8 and UTF-16, and Unicode character names (those of Unicode 5.0). */
typedef uint32_t ucs4_t;

/* The slow paths, for a non-ASCII lead byte or a surrogate; each returns the units consumed or written. */
TOOLBASE_EXPORT int u8_mbtouc_aux(ucs4_t *puc, const uint8_t *s, size_t n);
TOOLBASE_EXPORT int u8_mbtouc_unsafe_aux(ucs4_t *puc, const uint8_t *s, size_t n);
TOOLBASE_EXPORT int u16_mbtouc_aux(ucs4_t *puc, const uint16_t *s, size_t n);
TOOLBASE_EXPORT int u16_mbtouc_unsafe_aux(ucs4_t *puc, const uint16_t *s, size_t n);
/* -1 for a surrogate or a value above U+10FFFF, -2 when n bytes are too few. */
TOOLBASE_EXPORT int u8_uctomb_aux(uint8_t *s, ucs4_t uc, int n);

static inline int u8_mbtouc(ucs4_t *puc, const uint8_t *s, size_t n) {
  if (s[0] < 0x80) {
    *puc = s[0];
    return 1;
  }
  return u8_mbtouc_aux(puc, s, n);
}
static inline int u8_mbtouc_unsafe(ucs4_t *puc, const uint8_t *s, size_t n) {
  if (s[0] < 0x80) {
    *puc = s[0];
    return 1;
  }
  return u8_mbtouc_unsafe_aux(puc, s, n);
}
static inline int u16_mbtouc(ucs4_t *puc, const uint16_t *s, size_t n) {
  if (s[0] < 0xD800 || s[0] >= 0xE000) {
    *puc = s[0];
    return 1;
  }
  return u16_mbtouc_aux(puc, s, n);
}
static inline int u8_uctomb(uint8_t *s, ucs4_t uc, int n) {
  if (uc < 0x80 && n > 0) {
    s[0] = (uint8_t)uc;
    return 1;
  }
  return u8_uctomb_aux(s, uc, n);
}

/* The name of c into buf (at least 84 bytes), or null when c has none. */
TOOLBASE_EXPORT char *unicode_character_name(ucs4_t c, char *buf);
/* The code point named (letters in any case), or 0xFFFF. */
TOOLBASE_EXPORT ucs4_t unicode_name_character(const char *name);

/* ---- Line breaking and display width. A break value per byte: at a character's first byte it tells
 * about the position before the character, its other bytes are prohibited. */
enum {
  UC_BREAK_UNDEFINED = 0, /* in override arrays only: no override */
  UC_BREAK_PROHIBITED = 1,
  UC_BREAK_POSSIBLE = 2,
  UC_BREAK_MANDATORY = 3
};
TOOLBASE_EXPORT void u8_possible_linebreaks(const uint8_t *s, size_t n, const char *encoding, char *p);
/* Breaks that keep lines within width columns; returns the column after the text. o may be null. */
TOOLBASE_EXPORT int u8_width_linebreaks(const uint8_t *s, size_t n, int width, int start_column, int at_end_columns,
                                        const char *o, const char *encoding, char *p);
TOOLBASE_EXPORT int mbs_width_linebreaks(const char *s, size_t n, int width, int start_column, int at_end_columns,
                                         const char *o, const char *encoding, char *p);
/* Columns of a character: 0, 1, 2, or -1 for a control character. */
TOOLBASE_EXPORT int uc_width(ucs4_t uc, const char *encoding);
TOOLBASE_EXPORT int rpl_wcwidth(wchar_t wc);
enum { MBSW_REJECT_INVALID = 1, MBSW_REJECT_UNPRINTABLE = 2 };
TOOLBASE_EXPORT int mbsnwidth(const char *string, size_t nbytes, int flags);
TOOLBASE_EXPORT int tarn_mbswidth(const char *string, int flags);

/* ---- Small number and string functions. */
TOOLBASE_EXPORT uint32_t gcd(uint32_t a, uint32_t b); /* gcd (x, 0) = x; gcd (0, 0) = 0 */
TOOLBASE_EXPORT size_t strnlen1(const char *s, size_t maxlen); /* with the terminator, at most maxlen */
TOOLBASE_EXPORT size_t rpl_strnlen(const char *s, size_t maxlen); /* without it, at most maxlen */
/* Copies at most n bytes, zero-filling the rest; returns the end of the copied text. */
TOOLBASE_EXPORT char *tarn_stpncpy(char *dst, const char *src, size_t n);

/* ---- Locale-independent ASCII classes and comparisons, substring search (linear in the worst case),
 * its multibyte form, and temporary blocks. */
TOOLBASE_EXPORT bool c_isascii(int c);
TOOLBASE_EXPORT bool c_isalnum(int c);
TOOLBASE_EXPORT bool c_isalpha(int c);
TOOLBASE_EXPORT bool c_isblank(int c);
TOOLBASE_EXPORT bool c_iscntrl(int c);
TOOLBASE_EXPORT bool c_isdigit(int c);
TOOLBASE_EXPORT bool c_islower(int c);
TOOLBASE_EXPORT bool c_isgraph(int c);
TOOLBASE_EXPORT bool c_isprint(int c);
TOOLBASE_EXPORT bool c_ispunct(int c);
TOOLBASE_EXPORT bool c_isspace(int c);
TOOLBASE_EXPORT bool c_isupper(int c);
TOOLBASE_EXPORT bool c_isxdigit(int c);
TOOLBASE_EXPORT int c_tolower(int c);
TOOLBASE_EXPORT int c_toupper(int c);
TOOLBASE_EXPORT int c_strcasecmp(const char *s1, const char *s2);
TOOLBASE_EXPORT int c_strncasecmp(const char *s1, const char *s2, size_t n);
TOOLBASE_EXPORT char *c_strstr(const char *haystack, const char *needle);
TOOLBASE_EXPORT char *c_strcasestr(const char *haystack, const char *needle);
TOOLBASE_EXPORT char *mbsstr(const char *haystack, const char *needle);
TOOLBASE_EXPORT size_t mbslen(const char *string);
/* A heap block that freea releases; freea ignores null and blocks that are not from mmalloca. */
TOOLBASE_EXPORT void *mmalloca(size_t n);
TOOLBASE_EXPORT void freea(void *p);

/* ---- Character-set conversion into new memory; errno on failure (the x- forms end the process when
 * memory runs out). An incomplete character at the end of the input is dropped. */
TOOLBASE_EXPORT int mem_cd_iconv(const char *src, size_t srclen, iconv_t cd, char **resultp, size_t *lengthp);
TOOLBASE_EXPORT char *str_cd_iconv(const char *src, iconv_t cd);
TOOLBASE_EXPORT char *str_iconv(const char *src, const char *from_codeset, const char *to_codeset);
TOOLBASE_EXPORT int xmem_cd_iconv(const char *src, size_t srclen, iconv_t cd, char **resultp, size_t *lengthp);
TOOLBASE_EXPORT char *xstr_cd_iconv(const char *src, iconv_t cd);
TOOLBASE_EXPORT char *xstr_iconv(const char *src, const char *from_codeset, const char *to_codeset);

/* ---- Fatal signals (SIGINT, SIGTERM, SIGHUP): clean-up actions run last-registered first, then the
 * process dies of the signal. There is no way to unregister an action. */
TOOLBASE_EXPORT void at_fatal_signal(void (*action)(void));
TOOLBASE_EXPORT void block_fatal_signals(void);
TOOLBASE_EXPORT void unblock_fatal_signals(void);

/* ---- Child processes. Arguments reach the child as they are (no shell in between); its descriptors
 * 0 to 2 are set up for it alone. A child that cannot be started counts as exit code 127, with the
 * message "%s subprocess failed" unless null_stderr is set without exit_on_error (exit_on_error makes
 * every failure end the process). A slave process gets SIGTERM if the caller exits or dies first. */
TOOLBASE_EXPORT int execute(const char *progname, const char *prog_path, char **prog_argv, bool ignore_sigpipe,
                            bool null_stdin, bool null_stdout, bool null_stderr, bool slave_process,
                            bool exit_on_error);
/* fd[0] receives the end that writes to the child's standard input; its output goes to prog_stdout (an
 * existing file) or the caller's standard output. */
TOOLBASE_EXPORT pid_t create_pipe_out(const char *progname, const char *prog_path, char **prog_argv,
                                      const char *prog_stdout, bool null_stderr, bool slave_process, bool exit_on_error,
                                      int fd[1]);
/* fd[0] receives the end that reads the child's standard output. */
TOOLBASE_EXPORT pid_t create_pipe_in(const char *progname, const char *prog_path, char **prog_argv,
                                     const char *prog_stdin, bool null_stderr, bool slave_process, bool exit_on_error,
                                     int fd[1]);
/* fd[0] reads the child's standard output, fd[1] writes its standard input. */
TOOLBASE_EXPORT pid_t create_pipe_bidi(const char *progname, const char *prog_path, char **prog_argv, bool null_stderr,
                                       bool slave_process, bool exit_on_error, int fd[2]);
/* The child's exit code, or 127 (with a message as above) when the wait fails, it was ended by a
 * signal (a SIGPIPE counts as success when ignore_sigpipe is set) or it exited with 127. */
TOOLBASE_EXPORT int wait_subprocess(pid_t child, const char *progname, bool ignore_sigpipe, bool null_stderr,
                                    bool slave_process, bool exit_on_error);
TOOLBASE_EXPORT void register_slave_subprocess(pid_t child);

/* ---- Java and C#: compiling and running with whatever the machine has. Results are false on success.
 * An executer starts a program (display name, path, argument vector) and reports failure as true. */
typedef bool execute_fn(const char *progname, const char *prog_path, char **prog_argv, void *private_data);

/* Source versions "1.3" to "1.5", targets "1.1" to "1.6" (null: what the installed VM suggests); a
 * bad version ends the process. Source names starting with '-' are passed as "./name". */
TOOLBASE_EXPORT bool compile_java_class(const char *const *java_sources, unsigned int java_sources_count,
                                        const char *const *classpaths, unsigned int classpaths_count,
                                        const char *source_version, const char *target_version, const char *directory,
                                        bool optimize, bool debug, bool use_minimal_classpath, bool verbose);
/* Runs the class (or the program compiled from it in exe_dir) through the executer. */
TOOLBASE_EXPORT bool execute_java_class(const char *class_name, const char *const *classpaths,
                                        unsigned int classpaths_count, bool use_minimal_classpath, const char *exe_dir,
                                        const char *const *args, bool verbose, bool quiet, execute_fn *executer,
                                        void *private_data);
/* The installed VM's version line, or null. */
TOOLBASE_EXPORT char *javaexec_version(void);
/* Search paths: the entries joined with ':', then the variable's value unless use_minimal; the set_
 * forms install it and return the old value (or null) for the reset_ forms, which free it. */
TOOLBASE_EXPORT char *new_classpath(const char *const *classpaths, unsigned int count, bool use_minimal_classpath);
TOOLBASE_EXPORT char *set_classpath(const char *const *classpaths, unsigned int count, bool use_minimal_classpath,
                                    bool verbose);
TOOLBASE_EXPORT void reset_classpath(char *old_classpath);
TOOLBASE_EXPORT char *new_monopath(const char *const *libdirs, unsigned int count, bool use_minimal_path);
TOOLBASE_EXPORT char *set_monopath(const char *const *libdirs, unsigned int count, bool use_minimal_path, bool verbose);
TOOLBASE_EXPORT void reset_monopath(char *old_monopath);
TOOLBASE_EXPORT char *new_clixpath(const char *const *libdirs, unsigned int count, bool use_minimal_path);
TOOLBASE_EXPORT char *set_clixpath(const char *const *libdirs, unsigned int count, bool use_minimal_path, bool verbose);
TOOLBASE_EXPORT void reset_clixpath(char *old_clixpath);
/* The output is a library when its name ends in ".dll"; sources ending in ".resources" are embedded. */
TOOLBASE_EXPORT bool compile_csharp_class(const char *const *sources, unsigned int sources_count,
                                          const char *const *libdirs, unsigned int libdirs_count,
                                          const char *const *libraries, unsigned int libraries_count,
                                          const char *output_file, bool optimize, bool debug, bool verbose);
TOOLBASE_EXPORT bool execute_csharp_program(const char *assembly_path, const char *const *libdirs,
                                            unsigned int libdirs_count, const char *const *args, bool verbose,
                                            bool quiet, execute_fn *executer, void *private_data);

/* ---- Temporary directories and files: what is registered in a temp_dir is removed by its clean-up or
 * by a fatal signal. Callers read the directory name, the first field. */
typedef struct temp_dir {
  const char *dir_name;
  bool cleanup_verbose; /* report failures to remove */
  gl_list_t subdirs; /* registered absolute names, newest first */
  gl_list_t files;
} temp_dir;

TOOLBASE_EXPORT temp_dir *create_temp_dir(const char *prefix, const char *parentdir, bool cleanup_verbose);
TOOLBASE_EXPORT void register_temp_subdir(temp_dir *dir, const char *absolute_dir_name);
TOOLBASE_EXPORT void unregister_temp_subdir(temp_dir *dir, const char *absolute_dir_name);
TOOLBASE_EXPORT void register_temp_file(temp_dir *dir, const char *absolute_file_name);
TOOLBASE_EXPORT void unregister_temp_file(temp_dir *dir, const char *absolute_file_name);
TOOLBASE_EXPORT int cleanup_temp_subdir(temp_dir *dir, const char *absolute_dir_name);
TOOLBASE_EXPORT int cleanup_temp_file(temp_dir *dir, const char *absolute_file_name);
TOOLBASE_EXPORT int cleanup_temp_dir_contents(temp_dir *dir);
TOOLBASE_EXPORT int cleanup_temp_dir(temp_dir *dir);
/* Descriptors and streams a fatal signal closes before the clean-up removes the files. */
TOOLBASE_EXPORT int open_temp(const char *file_name, int flags, mode_t mode);
TOOLBASE_EXPORT FILE *fopen_temp(const char *file_name, const char *mode);
TOOLBASE_EXPORT int close_temp(int fd);
TOOLBASE_EXPORT int fclose_temp(FILE *fp);
TOOLBASE_EXPORT int fwriteerror_temp(FILE *fp);
TOOLBASE_EXPORT int path_search(char *tmpl, size_t tmpl_len, const char *dir, const char *pfx, bool try_tmpdir);
/* Kinds: 0 and 1 a file (the descriptor), 2 a directory, 3 only a name no file has. */
TOOLBASE_EXPORT int gen_tempname(char *tmpl, int kind);

/* ---- Similarity of two strings, from 0 (nothing in common) to 1 (equal). Any thread may call it. */
TOOLBASE_EXPORT double fstrcmp(const char *string1, const char *string2);

/* ---- Quoting for messages and command lines. A quoted text returned from a slot stays valid until
 * that slot is used again or quotearg_free is called. A null options argument means
 * default_quoting_options; an argument size of SIZE_MAX means "up to the terminating zero". */
enum quoting_style {
  literal_quoting_style = 0, /* the bytes unchanged */
  shell_quoting_style = 1, /* unchanged when safe for the shell, else as shell-always */
  shell_always_quoting_style = 2, /* between apostrophes */
  c_quoting_style = 3, /* between double quotes, with C escapes */
  escape_quoting_style = 4, /* C escapes without quotes */
  locale_quoting_style = 5, /* between the translations of "`" and "'", with C escapes */
  clocale_quoting_style = 6 /* the same, an untranslated mark becoming a double quote */
};

typedef struct quoting_options {
  int32_t style;
  uint32_t quote_these_too[8]; /* byte c is bit c % 32 of word c / 32: escaped in escaping styles */
} quoting_options;

TOOLBASE_EXPORT extern const char *const quoting_style_args[]; /* the style names, then null */
TOOLBASE_EXPORT extern const enum quoting_style quoting_style_vals[];
TOOLBASE_EXPORT extern quoting_options default_quoting_options;

TOOLBASE_EXPORT quoting_options *clone_quoting_options(quoting_options *o);
TOOLBASE_EXPORT enum quoting_style get_quoting_style(quoting_options *o);
TOOLBASE_EXPORT void set_quoting_style(quoting_options *o, enum quoting_style style);
/* Returns the byte's previous setting. */
TOOLBASE_EXPORT int set_char_quoting(quoting_options *o, char c, int on);
/* Writes at most buffersize bytes and returns the length the whole quoted text needs. */
TOOLBASE_EXPORT size_t quotearg_buffer(char *buffer, size_t buffersize, const char *arg, size_t argsize,
                                       const quoting_options *o);
TOOLBASE_EXPORT char *quotearg_alloc(const char *arg, size_t argsize, const quoting_options *o);
TOOLBASE_EXPORT char *quotearg_n(int n, const char *arg);
TOOLBASE_EXPORT char *quotearg(const char *arg);
TOOLBASE_EXPORT char *quotearg_n_style(int n, enum quoting_style style, const char *arg);
TOOLBASE_EXPORT char *quotearg_n_style_mem(int n, enum quoting_style style, const char *arg, size_t argsize);
TOOLBASE_EXPORT char *quotearg_style(enum quoting_style style, const char *arg);
TOOLBASE_EXPORT char *quotearg_char(const char *arg, char ch);
TOOLBASE_EXPORT char *quotearg_colon(const char *arg);
TOOLBASE_EXPORT void quotearg_free(void);
TOOLBASE_EXPORT const char *quote_n(int n, const char *name);
TOOLBASE_EXPORT const char *quote(const char *name);
/* Shell quoting; shell_quote_copy writes the quoted text and its terminator and returns its end. */
TOOLBASE_EXPORT size_t shell_quote_length(const char *string);
TOOLBASE_EXPORT char *shell_quote_copy(char *p, const char *string);
TOOLBASE_EXPORT char *shell_quote(const char *string);
TOOLBASE_EXPORT char *shell_quote_argv(char *const *argv);
/* A person's name with its translation, "translation (name)" unless the translation holds the name. */
TOOLBASE_EXPORT const char *proper_name(const char *name);
TOOLBASE_EXPORT const char *proper_name_utf8(const char *name_ascii, const char *name_utf8);

/* ---- Options and argument matching. The scanner permutes argv so that operands come last, unless
 * optstring starts with '+' (stop at the first operand) or '-' (operands returned as option 1), or
 * POSIXLY_CORRECT is set. This struct option stands in for <getopt.h>'s: include only one of them. */
enum { no_argument = 0, required_argument = 1, optional_argument = 2 };

struct option {
  const char *name;
  int32_t has_arg;
  int32_t *flag; /* when set, receives val and the scanner returns 0 */
  int32_t val;
};

/* The state of one scan, for the reentrant forms; zero it and set optind to 1 (opterr as wanted). */
typedef struct getopt_data {
  int32_t optind;
  int32_t opterr;
  int32_t optopt;
  char *optarg;
  int32_t initialized;
  char *nextchar;
  int32_t ordering;
  int32_t posixly_correct;
  int32_t first_nonopt;
  int32_t last_nonopt;
} getopt_data;

/* The state of the non-reentrant forms; setting rpl_optind to 0 starts a new scan. */
TOOLBASE_EXPORT extern char *rpl_optarg;
TOOLBASE_EXPORT extern int rpl_optind;
TOOLBASE_EXPORT extern int rpl_opterr;
TOOLBASE_EXPORT extern int rpl_optopt;

TOOLBASE_EXPORT int rpl_getopt(int argc, char **argv, const char *optstring);
TOOLBASE_EXPORT int rpl_getopt_long(int argc, char **argv, const char *optstring, const struct option *longopts,
                                    int *longind);
TOOLBASE_EXPORT int rpl_getopt_long_only(int argc, char **argv, const char *optstring, const struct option *longopts,
                                         int *longind);
TOOLBASE_EXPORT int _getopt_internal(int argc, char **argv, const char *optstring, const struct option *longopts,
                                     int *longind, int long_only, int posixly_correct);
TOOLBASE_EXPORT int _getopt_long_r(int argc, char **argv, const char *optstring, const struct option *longopts,
                                   int *longind, getopt_data *d);
TOOLBASE_EXPORT int _getopt_long_only_r(int argc, char **argv, const char *optstring, const struct option *longopts,
                                        int *longind, getopt_data *d);
TOOLBASE_EXPORT int _getopt_internal_r(int argc, char **argv, const char *optstring, const struct option *longopts,
                                       int *longind, int long_only, int posixly_correct, getopt_data *d);

/* The index of arg in arglist, or -1 (no match) or -2 (ambiguous); an abbreviation is ambiguous unless
 * every word it abbreviates has the same value in vallist (valsize bytes each). */
TOOLBASE_EXPORT ptrdiff_t argmatch(const char *arg, const char *const *arglist, const char *vallist, size_t valsize);
TOOLBASE_EXPORT void argmatch_invalid(const char *context, const char *value, ptrdiff_t problem);
TOOLBASE_EXPORT void argmatch_valid(const char *const *arglist, const char *vallist, size_t valsize);
/* Called after the messages of a failed match; the default exits with exit_failure. */
TOOLBASE_EXPORT extern void (*argmatch_die)(void);
TOOLBASE_EXPORT ptrdiff_t __xargmatch_internal(const char *context, const char *arg, const char *const *arglist,
                                               const char *vallist, size_t valsize, void (*exit_fn)(void));
TOOLBASE_EXPORT const char *argmatch_to_argument(const char *value, const char *const *arglist, const char *vallist,
                                                 size_t valsize);

/* ---- Shell wildcard patterns: 0 for a match, FNM_NOMATCH, or -1 with errno ENOMEM. */
enum {
  FNM_PATHNAME = 1, /* '/' only matched by '/' */
  FNM_NOESCAPE = 2, /* backslash is ordinary */
  FNM_PERIOD = 4, /* a leading '.' (also after '/' with FNM_PATHNAME) only matched by '.' */
  FNM_LEADING_DIR = 8, /* the pattern may match a leading part followed by '/' */
  FNM_CASEFOLD = 16, /* letters compared lower-cased */
  FNM_EXTMATCH = 32, /* ?(...) *(...) +(...) @(...) !(...) */
  FNM_FILE_NAME = FNM_PATHNAME,
  FNM_NOMATCH = 1
};
TOOLBASE_EXPORT int posix_fnmatch(const char *pattern, const char *string, int flags);

/* ---- Output streams: single inheritance over type records and operation tables. */
typedef struct typeinfo_t {
  const char *classname;
} typeinfo_t;

/* Every stream record starts with its class's operation table. */
typedef struct any_ostream_representation {
  const void *vtable;
} any_ostream_representation;
typedef any_ostream_representation *ostream_t;
typedef any_ostream_representation *styled_ostream_t;

struct ostream_implementation {
  const typeinfo_t *const *superclasses; /* the class, its bases up to ostream, then null */
  size_t superclasses_length; /* the null entry included */
  size_t instance_size;
  void (*write_mem)(ostream_t stream, const void *data, size_t len);
  void (*flush)(ostream_t stream);
  void (*free)(ostream_t stream);
};

struct styled_ostream_implementation {
  const typeinfo_t *const *superclasses;
  size_t superclasses_length;
  size_t instance_size;
  void (*write_mem)(ostream_t stream, const void *data, size_t len);
  void (*flush)(ostream_t stream);
  void (*free)(ostream_t stream);
  void (*begin_use_class)(styled_ostream_t stream, const char *classname);
  void (*end_use_class)(styled_ostream_t stream, const char *classname);
};

TOOLBASE_EXPORT extern const typeinfo_t ostream_typeinfo;
TOOLBASE_EXPORT extern const typeinfo_t styled_ostream_typeinfo;
TOOLBASE_EXPORT extern const typeinfo_t file_ostream_typeinfo;
TOOLBASE_EXPORT extern const typeinfo_t fd_ostream_typeinfo;
TOOLBASE_EXPORT extern const struct ostream_implementation ostream_vtable;
TOOLBASE_EXPORT extern const struct styled_ostream_implementation styled_ostream_vtable;
TOOLBASE_EXPORT extern const struct ostream_implementation file_ostream_vtable;
TOOLBASE_EXPORT extern const struct ostream_implementation fd_ostream_vtable;

/* The abstract methods: reaching one is a programming error that aborts. */
TOOLBASE_EXPORT void ostream__write_mem(ostream_t stream, const void *data, size_t len);
TOOLBASE_EXPORT void ostream__flush(ostream_t stream);
TOOLBASE_EXPORT void ostream__free(ostream_t stream);
TOOLBASE_EXPORT void styled_ostream__write_mem(ostream_t stream, const void *data, size_t len);
TOOLBASE_EXPORT void styled_ostream__flush(ostream_t stream);
TOOLBASE_EXPORT void styled_ostream__free(ostream_t stream);
TOOLBASE_EXPORT void styled_ostream__begin_use_class(styled_ostream_t stream, const char *classname);
TOOLBASE_EXPORT void styled_ostream__end_use_class(styled_ostream_t stream, const char *classname);

typedef struct file_ostream_representation {
  const void *vtable;
  FILE *fp; /* not owned: never flushed or closed by the stream */
} * file_ostream_t;

typedef struct fd_ostream_representation {
  const void *vtable;
  int fd; /* not owned: never closed by the stream */
  char *filename; /* for messages */
  char *buffer; /* 4096 bytes behind the record, or null when unbuffered */
  size_t avail; /* free bytes of the buffer */
} * fd_ostream_t;

/* HTML: escaped UTF-8 text, newlines as line breaks, spans for classes opened only around text. */
struct html_ostream_implementation {
  const typeinfo_t *const *superclasses;
  size_t superclasses_length;
  size_t instance_size;
  void (*write_mem)(ostream_t stream, const void *data, size_t len);
  void (*flush)(ostream_t stream);
  void (*free)(ostream_t stream);
  void (*begin_span)(ostream_t stream, const char *classname);
  void (*end_span)(ostream_t stream, const char *classname);
};

typedef struct html_ostream_representation {
  const void *vtable;
  ostream_t destination; /* not owned */
  gl_list_t class_stack; /* owned copies of the class names */
  size_t curr_class_stack_size; /* spans the caller has open */
  size_t last_class_stack_size; /* spans open in the output */
  char buf[6]; /* the start of a character still incomplete */
  size_t buflen;
} * html_ostream_t;

typedef struct html_styled_ostream_representation {
  const void *vtable;
  ostream_t destination; /* not owned */
  html_ostream_t html_destination;
} * html_styled_ostream_t;

TOOLBASE_EXPORT extern const typeinfo_t html_ostream_typeinfo;
TOOLBASE_EXPORT extern const typeinfo_t html_styled_ostream_typeinfo;
TOOLBASE_EXPORT extern const struct html_ostream_implementation html_ostream_vtable;
TOOLBASE_EXPORT extern const struct styled_ostream_implementation html_styled_ostream_vtable;
TOOLBASE_EXPORT html_ostream_t html_ostream_create(ostream_t destination);
TOOLBASE_EXPORT void html_ostream__begin_span(ostream_t stream, const char *classname);
TOOLBASE_EXPORT void html_ostream__end_span(ostream_t stream, const char *classname);
/* A whole HTML document over destination, the style sheet (or none for null) copied inline. */
TOOLBASE_EXPORT html_styled_ostream_t html_styled_ostream_create(ostream_t destination, const char *css_filename);

/* Terminal output: text with colours and attributes through a descriptor. Each line is assembled as it
 * is written, text with the escape sequences between runs of equal attributes, and written at its
 * newline (or a flush), the terminal back at its defaults at the end. With TERM unset or empty the text
 * goes out plain; otherwise an ANSI terminal with 8 colours is assumed. */
typedef int term_color_t;
enum { COLOR_DEFAULT = -1 };
typedef enum { WEIGHT_DEFAULT = 0, WEIGHT_BOLD = 1 } term_weight_t;
typedef enum { POSTURE_DEFAULT = 0, POSTURE_ITALIC = 1 } term_posture_t;
typedef enum { UNDERLINE_DEFAULT = 0, UNDERLINE_ON = 1 } term_underline_t;

typedef struct term_attributes {
  signed int color : 9; /* COLOR_DEFAULT or a colour number of the stream's model */
  signed int bgcolor : 9;
  unsigned int weight : 1;
  unsigned int posture : 1;
  unsigned int underline : 1;
} term_attributes;

/* Colour models: common8 numbers blue in bit 0, green in bit 1, red in bit 2; xterm8 is ANSI order. */
typedef enum { cm_monochrome = 0, cm_common8 = 1, cm_xterm8 = 2 } colormodel_t;

typedef struct term_ostream_representation {
  const void *vtable;
  int fd; /* not owned: never closed by the stream */
  char *filename; /* for messages */
  /* The terminal's capabilities, by their terminfo names; each string may be null. */
  int max_colors;
  int no_color_video; /* 2: no underline with colour, 32: no bold with colour */
  char *set_a_foreground;
  char *set_foreground;
  char *set_a_background;
  char *set_background;
  char *orig_pair;
  char *enter_bold_mode;
  char *enter_italics_mode;
  char *exit_italics_mode;
  char *enter_underline_mode;
  char *exit_underline_mode;
  char *exit_attribute_mode;
  bool supports_foreground;
  bool supports_background;
  bool supports_weight;
  bool supports_posture;
  bool supports_underline;
  colormodel_t colormodel;
  /* The bytes to go out, escape sequences included: the held lines, then the pending line. attrbuffer
   * holds one record, the attributes of the pending line's last run (the defaults before its first);
   * allocated is the capacity of buffer. */
  char *buffer;
  term_attributes *attrbuffer;
  size_t buflen;
  size_t allocated;
  term_attributes curr_attr; /* as last set */
  term_attributes simp_attr; /* what the terminal can show of curr_attr: given to new bytes */
  /* With hold_lines, finished lines (the first held bytes of buffer) gather until a buffer's worth or a
   * flush. */
  bool hold_lines;
  size_t held;
  struct term_change_cache *changes; /* the escape sequences of recent attribute changes, owned */
} * term_ostream_t;

struct term_ostream_implementation {
  const typeinfo_t *const *superclasses;
  size_t superclasses_length;
  size_t instance_size;
  void (*write_mem)(ostream_t stream, const void *data, size_t len);
  void (*flush)(ostream_t stream);
  void (*free)(ostream_t stream);
  term_color_t (*rgb_to_color)(term_ostream_t stream, int red, int green, int blue);
  term_color_t (*get_color)(term_ostream_t stream);
  void (*set_color)(term_ostream_t stream, term_color_t color);
  term_color_t (*get_bgcolor)(term_ostream_t stream);
  void (*set_bgcolor)(term_ostream_t stream, term_color_t color);
  term_weight_t (*get_weight)(term_ostream_t stream);
  void (*set_weight)(term_ostream_t stream, term_weight_t weight);
  term_posture_t (*get_posture)(term_ostream_t stream);
  void (*set_posture)(term_ostream_t stream, term_posture_t posture);
  term_underline_t (*get_underline)(term_ostream_t stream);
  void (*set_underline)(term_ostream_t stream, term_underline_t underline);
};

TOOLBASE_EXPORT extern const typeinfo_t term_ostream_typeinfo;
TOOLBASE_EXPORT extern const struct term_ostream_implementation term_ostream_vtable;
TOOLBASE_EXPORT term_ostream_t term_ostream_create(int fd, const char *filename);
/* Channels 0..255; COLOR_DEFAULT on a terminal without colours. */
TOOLBASE_EXPORT term_color_t term_ostream__rgb_to_color(term_ostream_t stream, int red, int green, int blue);
/* Setters take effect for the text written afterwards; getters return what was set. */
TOOLBASE_EXPORT term_color_t term_ostream__get_color(term_ostream_t stream);
TOOLBASE_EXPORT void term_ostream__set_color(term_ostream_t stream, term_color_t color);
TOOLBASE_EXPORT term_color_t term_ostream__get_bgcolor(term_ostream_t stream);
TOOLBASE_EXPORT void term_ostream__set_bgcolor(term_ostream_t stream, term_color_t color);
TOOLBASE_EXPORT term_weight_t term_ostream__get_weight(term_ostream_t stream);
TOOLBASE_EXPORT void term_ostream__set_weight(term_ostream_t stream, term_weight_t weight);
TOOLBASE_EXPORT term_posture_t term_ostream__get_posture(term_ostream_t stream);
TOOLBASE_EXPORT void term_ostream__set_posture(term_ostream_t stream, term_posture_t posture);
TOOLBASE_EXPORT term_underline_t term_ostream__get_underline(term_ostream_t stream);
TOOLBASE_EXPORT void term_ostream__set_underline(term_ostream_t stream, term_underline_t underline);

static inline const struct term_ostream_implementation *term_ostream_vtable_(term_ostream_t stream) {
  return (const struct term_ostream_implementation *)stream->vtable;
}
static inline term_color_t term_ostream_rgb_to_color(term_ostream_t s, int red, int green, int blue) {
  return term_ostream_vtable_(s)->rgb_to_color(s, red, green, blue);
}
static inline term_color_t term_ostream_get_color(term_ostream_t s) { return term_ostream_vtable_(s)->get_color(s); }
static inline void term_ostream_set_color(term_ostream_t s, term_color_t c) {
  term_ostream_vtable_(s)->set_color(s, c);
}
static inline term_color_t term_ostream_get_bgcolor(term_ostream_t s) {
  return term_ostream_vtable_(s)->get_bgcolor(s);
}
static inline void term_ostream_set_bgcolor(term_ostream_t s, term_color_t c) {
  term_ostream_vtable_(s)->set_bgcolor(s, c);
}
static inline term_weight_t term_ostream_get_weight(term_ostream_t s) { return term_ostream_vtable_(s)->get_weight(s); }
static inline void term_ostream_set_weight(term_ostream_t s, term_weight_t w) {
  term_ostream_vtable_(s)->set_weight(s, w);
}
static inline term_posture_t term_ostream_get_posture(term_ostream_t s) {
  return term_ostream_vtable_(s)->get_posture(s);
}
static inline void term_ostream_set_posture(term_ostream_t s, term_posture_t p) {
  term_ostream_vtable_(s)->set_posture(s, p);
}
static inline term_underline_t term_ostream_get_underline(term_ostream_t s) {
  return term_ostream_vtable_(s)->get_underline(s);
}
static inline void term_ostream_set_underline(term_ostream_t s, term_underline_t u) {
  term_ostream_vtable_(s)->set_underline(s, u);
}

/* Terminal output styled by a CSS file: each nesting of classes is resolved once against the style
 * sheet (the classes as a chain of elements named after them, each with its class attribute, under a
 * root element "__root__") into colours and attributes of the terminal stream. */
typedef struct class_attributes {
  int color; /* term_color_t */
  int bgcolor; /* term_color_t */
  int weight; /* term_weight_t */
  int posture; /* term_posture_t */
  int underline; /* term_underline_t */
} class_attributes;

struct CRStyleSheet;

typedef struct term_styled_ostream_representation {
  const void *vtable;
  term_ostream_t destination; /* owned */
  struct CRStyleSheet *css; /* the parsed style sheet, owned */
  char *curr_classes; /* " outer inner ...": a space before each open class */
  size_t curr_classes_length;
  size_t curr_classes_allocated;
  hash_table cache; /* class list text -> class_attributes, owned */
  class_attributes *curr_attr; /* of the current class list */
} * term_styled_ostream_t;

TOOLBASE_EXPORT extern const typeinfo_t term_styled_ostream_typeinfo;
TOOLBASE_EXPORT extern const struct styled_ostream_implementation term_styled_ostream_vtable;
/* Null when the style sheet cannot be read or holds nothing usable. */
TOOLBASE_EXPORT term_styled_ostream_t term_styled_ostream_create(int fd, const char *filename,
                                                                 const char *css_filename);

TOOLBASE_EXPORT file_ostream_t file_ostream_create(FILE *fp);
TOOLBASE_EXPORT fd_ostream_t fd_ostream_create(int fd, const char *filename, bool buffered);

static inline void ostream_write_mem(ostream_t stream, const void *data, size_t len) {
  ((const struct ostream_implementation *)stream->vtable)->write_mem(stream, data, len);
}
static inline void ostream_write_str(ostream_t stream, const char *string) {
  size_t len = 0;
  while (string[len] != '\0') len++;
  ostream_write_mem(stream, string, len);
}
static inline void ostream_flush(ostream_t stream) {
  ((const struct ostream_implementation *)stream->vtable)->flush(stream);
}
static inline void ostream_free(ostream_t stream) {
  ((const struct ostream_implementation *)stream->vtable)->free(stream);
}
static inline void styled_ostream_begin_use_class(styled_ostream_t stream, const char *classname) {
  ((const struct styled_ostream_implementation *)stream->vtable)->begin_use_class(stream, classname);
}
static inline void styled_ostream_end_use_class(styled_ostream_t stream, const char *classname) {
  ((const struct styled_ostream_implementation *)stream->vtable)->end_use_class(stream, classname);
}

/* True when the stream's class is the class whose type record and superclass count are given. */
static inline bool ostream_is_instance_of(ostream_t stream, const typeinfo_t *type, size_t type_length) {
  const struct ostream_implementation *vtable = (const struct ostream_implementation *)stream->vtable;
  return vtable->superclasses_length >= type_length &&
         vtable->superclasses[vtable->superclasses_length - type_length] == type;
}
static inline bool is_instance_of_styled_ostream(ostream_t stream) {
  return ostream_is_instance_of(stream, &styled_ostream_typeinfo, 3);
}

/* ---- Files: reading and writing descriptors, file names, backups, and the checks at the end of output.
 * Only '/' separates or roots a file name. */
TOOLBASE_EXPORT size_t safe_read(int fd, void *buf, size_t count); /* (size_t) -1 on failure */
TOOLBASE_EXPORT size_t safe_write(int fd, const void *buf, size_t count);
TOOLBASE_EXPORT size_t full_write(int fd, const void *buf, size_t count);
TOOLBASE_EXPORT extern const char *simple_backup_suffix;
TOOLBASE_EXPORT char *tarn_basename(const char *name);
TOOLBASE_EXPORT char *concatenated_filename(const char *directory, const char *filename, const char *suffix);
TOOLBASE_EXPORT void addext(char *filename, const char *ext, int e);
/* Backup types: 0 none, 1 simple, 2 numbered where numbered ones exist, 3 numbered. */
TOOLBASE_EXPORT char *find_backup_file_name(const char *file, int backup_type);
TOOLBASE_EXPORT extern const char *const backup_args[]; /* the words, then null */
TOOLBASE_EXPORT extern const int backup_types[];
/* The type a word (or an abbreviation of one) names; empty or null gives 2. A bad word ends the
 * process after the argument-matching messages. xget_version falls back on VERSION_CONTROL. */
TOOLBASE_EXPORT int get_version(const char *context, const char *version);
TOOLBASE_EXPORT int xget_version(const char *context, const char *version);
TOOLBASE_EXPORT char *rpl_realpath(const char *name, char *resolved);
TOOLBASE_EXPORT char *areadlink(const char *name);
TOOLBASE_EXPORT char *xreadlink(const char *name);
TOOLBASE_EXPORT FILE *rpl_fopen(const char *name, const char *mode);
TOOLBASE_EXPORT int rpl_open(const char *name, int flags, ...);
TOOLBASE_EXPORT void *rpl_malloc(size_t n);
TOOLBASE_EXPORT void *rpl_realloc(void *block, size_t n);
TOOLBASE_EXPORT ssize_t rpl_getline(char **lineptr, size_t *size, FILE *stream);
TOOLBASE_EXPORT int fwriteerror(FILE *fp);
TOOLBASE_EXPORT int fwriteerror_no_ebadf(FILE *fp);
TOOLBASE_EXPORT void close_stdout(void);
/* Copies a file with its times and permission bits; every failure ends the process. */
TOOLBASE_EXPORT void copy_file_preserving(const char *src_filename, const char *dest_filename);
TOOLBASE_EXPORT int chmod_or_fchmod(const char *name, int desc, mode_t mode);
/* The permission bits, with a message on failure: 0 or -1. */
TOOLBASE_EXPORT int set_acl(const char *name, int desc, mode_t mode);
TOOLBASE_EXPORT int copy_acl(const char *src_name, int src_desc, const char *dst_name, int dst_desc, mode_t mode);
struct stat;
TOOLBASE_EXPORT int file_has_acl(const char *name, const struct stat *sb); /* always 0: no ACLs here */
TOOLBASE_EXPORT const char *find_in_path(const char *progname); /* the name itself */

#ifdef __cplusplus
}
#endif

/* The names the catalog tools use for what the C library also names. */
#define error(...) toolbase_error(__VA_ARGS__)
#define error_at_line(...) toolbase_error_at_line(__VA_ARGS__)
#define error_message_count toolbase_error_message_count
#define error_one_per_line toolbase_error_one_per_line
#define error_print_progname toolbase_error_print_progname
#define vasprintf(...) toolbase_vasprintf(__VA_ARGS__)
#define asprintf(...) toolbase_asprintf(__VA_ARGS__)
#define obstack_alloc_failed_handler toolbase_obstack_alloc_failed_handler
#define _obstack_begin toolbase_obstack_begin
#define _obstack_begin_1 toolbase_obstack_begin_1
#define _obstack_newchunk toolbase_obstack_newchunk
#define _obstack_allocated_p toolbase_obstack_allocated_p
#define _obstack_memory_used toolbase_obstack_memory_used
#define obstack_free toolbase_obstack_free

#endif
