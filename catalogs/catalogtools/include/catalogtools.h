/* catalogtools: PO catalogs in memory, their readers and writers, the message checks and the format-string
 * checkers of 22 programming languages. Diagnostics go through the hook variables below; their defaults
 * print on standard error and end the process on a fatal error. One thread at a time reads, writes or
 * checks catalogs; the format-string checkers keep no state. */
#ifndef CATALOGTOOLS_H
#define CATALOGTOOLS_H

#include <setjmp.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "catalogtools_export.h"
#include "toolbase.h"
#include "vernac.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Format kinds and is-format values. */
enum is_format { undecided = 0, yes = 1, no = 2, yes_by_context = 3, possible = 4, impossible = 5 };
/* An enumerator of 0 for undecided means that zero-filled storage already holds the right starting
   value, in is_wrap as in is_format. Keep it first and at 0. */
enum is_wrap { wrap_undecided = 0, wrap_yes = 1, wrap_no = 2 };
/* This bound ties together the two name tables, the is_format arrays in messages and readers, and
   formatstring_parsers: one index means the same kind in all of them. The arrays sit inside
   message_ty and default_catalog_reader_ty, so changing the number moves the fields after them,
   and every user of this header must be rebuilt. */
#define NFORMATS 22
CATALOGTOOLS_EXPORT extern const char *const format_language[NFORMATS];
CATALOGTOOLS_EXPORT extern const char *const format_language_pretty[NFORMATS];
CATALOGTOOLS_EXPORT bool possible_format_p(enum is_format value);

/* ---- The catalog model. */
typedef struct string_list_ty {
  const char **item;
  /* Loops over item stop here, not at nitems_max; the other list types below are walked the same
     way. */
  size_t nitems;
  size_t nitems_max;
} string_list_ty;

/* A position is a pair, and the line may be missing although the name is there. Line numbers are
   unsigned, so the value for none is the largest size_t, not something below zero. */
typedef struct filepos_ty {
  const char *file_name;
  size_t line_number; /* (size_t) -1: none */
} filepos_ty;

/* One element of message_ty's alternative array. As in a message, msgstr comes with a length
   because a zero byte inside it need not be its end. */
struct altstr {
  const char *msgstr;
  size_t msgstr_len;
  const char *msgstr_end;
  string_list_ty *comment;
  string_list_ty *comment_dot;
  char *id;
};

typedef struct message_ty message_ty;
/* One catalog entry. Optional strings are null when absent, which is not the same as empty: the PO
   lexer fuzz target describes null as "-|" and an empty string as "|", so it would notice a reader
   that confused the two. */
struct message_ty {
  const char *msgctxt;
  const char *msgid;
  /* Null for an entry without a plural. */
  const char *msgid_plural;
  const char *msgstr; /* every plural form with its zero byte */
  /* Counts the zero byte of each form. With the forms "a" and "bc" the bytes are a, 0, b, c, 0 and
     the length is 5, while strlen(msgstr) would give 1 and lose the second form. */
  size_t msgstr_len;
  filepos_ty pos;
  /* Either comment list may be a null pointer, so test it before reading nitems, as the PO lexer
     fuzz target does. */
  string_list_ty *comment;
  string_list_ty *comment_dot;
  /* The number of elements in filepos; these are the source references, whereas pos is the entry's
     own place in the catalog. */
  size_t filepos_count;
  filepos_ty *filepos;
  bool is_fuzzy;
  /* One value for each format kind, indexed like format_language and formatstring_parsers. A
     message can therefore be marked for several languages at once. */
  enum is_format is_format[NFORMATS];
  enum is_wrap do_wrap;
  const char *prev_msgctxt;
  const char *prev_msgid;
  const char *prev_msgid_plural;
  bool obsolete;
  int used;
  message_ty *tmp;
  /* The number of elements in alternative. */
  int alternative_count;
  struct altstr *alternative;
};

/* Messages are held by pointer, so growing or reordering item leaves each message at its own
   address. */
typedef struct message_list_ty {
  message_ty **item;
  size_t nitems;
  size_t nitems_max;
  bool use_hashtable;
  hash_table htable;
} message_list_ty;

typedef struct message_list_list_ty {
  message_list_ty **item;
  size_t nitems;
  size_t nitems_max;
} message_list_list_ty;

/* A domain name with the messages that belong to it. */
typedef struct msgdomain_ty {
  const char *domain;
  message_list_ty *messages;
} msgdomain_ty;

/* The whole catalog, as the readers return it. A message is reached through
   item[d]->messages->item[j], with d and j each bounded by the nitems of its own list.
   msgdomain_list_free ends the life of a catalog. */
typedef struct msgdomain_list_ty {
  msgdomain_ty **item;
  size_t nitems;
  size_t nitems_max;
  bool use_hashtable;
  const char *encoding;
} msgdomain_list_ty;

#define MESSAGE_DOMAIN_DEFAULT "messages"
/* The severities are the first argument of both po_xerror hooks. Under the default hooks a fatal
   error ends the process; a replacement hook may return, and then the caller of a reader or writer
   gets control back after a fatal report too. */
#define PO_SEVERITY_WARNING 0
#define PO_SEVERITY_ERROR 1
#define PO_SEVERITY_FATAL_ERROR 2

/* For a structure the caller already has, to be paired with string_list_destroy. A list from
   string_list_alloc goes to string_list_free instead. */
CATALOGTOOLS_EXPORT void string_list_init(string_list_ty *slp);
CATALOGTOOLS_EXPORT string_list_ty *string_list_alloc(void);
CATALOGTOOLS_EXPORT const char *string_list_append(string_list_ty *slp, const char *s);
CATALOGTOOLS_EXPORT void string_list_append_unique(string_list_ty *slp, const char *s);
CATALOGTOOLS_EXPORT bool string_list_member(const string_list_ty *slp, const char *s);
CATALOGTOOLS_EXPORT char *string_list_concat(const string_list_ty *slp);
CATALOGTOOLS_EXPORT char *string_list_concat_destroy(string_list_ty *slp);
CATALOGTOOLS_EXPORT char *string_list_join(const string_list_ty *slp, char separator, char terminator,
                                           bool drop_redundant_terminator);
CATALOGTOOLS_EXPORT void string_list_destroy(string_list_ty *slp);
CATALOGTOOLS_EXPORT void string_list_free(string_list_ty *slp);

/* msgstr_len has to include the closing zero byte of the last form: a single translation "abc" is
   passed with length 4, not 3. */
CATALOGTOOLS_EXPORT message_ty *message_alloc(const char *msgctxt, const char *msgid, const char *msgid_plural,
                                              const char *msgstr, size_t msgstr_len, const filepos_ty *pp);
CATALOGTOOLS_EXPORT void message_free(message_ty *mp);
CATALOGTOOLS_EXPORT void message_comment_append(message_ty *mp, const char *comment);
CATALOGTOOLS_EXPORT void message_comment_dot_append(message_ty *mp, const char *comment);
CATALOGTOOLS_EXPORT void message_comment_filepos(message_ty *mp, const char *name, size_t line);
CATALOGTOOLS_EXPORT message_ty *message_copy(const message_ty *mp);

CATALOGTOOLS_EXPORT message_list_ty *message_list_alloc(bool use_hashtable);
CATALOGTOOLS_EXPORT void message_list_free(message_list_ty *mlp, int keep_messages);
CATALOGTOOLS_EXPORT void message_list_append(message_list_ty *mlp, message_ty *mp);
CATALOGTOOLS_EXPORT void message_list_prepend(message_list_ty *mlp, message_ty *mp);
CATALOGTOOLS_EXPORT void message_list_insert_at(message_list_ty *mlp, size_t n, message_ty *mp);
/* This names a function type, not a pointer to one, which is why parameters are written with a
   star. The message is const, so a predicate can judge an entry but not edit it. */
typedef bool message_predicate_ty(const message_ty *mp);
/* Entries for which the predicate returns true stay; the others leave the list. */
CATALOGTOOLS_EXPORT void message_list_remove_if_not(message_list_ty *mlp, message_predicate_ty *predicate);
CATALOGTOOLS_EXPORT bool message_list_msgids_changed(message_list_ty *mlp);
CATALOGTOOLS_EXPORT message_list_ty *message_list_copy(message_list_ty *mlp, int copy_level);
CATALOGTOOLS_EXPORT message_ty *message_list_search(message_list_ty *mlp, const char *msgctxt, const char *msgid);
CATALOGTOOLS_EXPORT double fuzzy_search_goal_function(const message_ty *mp, const char *msgctxt, const char *msgid);
CATALOGTOOLS_EXPORT message_ty *message_list_search_fuzzy(message_list_ty *mlp, const char *msgctxt, const char *msgid);
CATALOGTOOLS_EXPORT message_list_list_ty *message_list_list_alloc(void);
CATALOGTOOLS_EXPORT void message_list_list_free(message_list_list_ty *mllp, int keep_level);
CATALOGTOOLS_EXPORT void message_list_list_append(message_list_list_ty *mllp, message_list_ty *mlp);
CATALOGTOOLS_EXPORT void message_list_list_append_list(message_list_list_ty *mllp, message_list_list_ty *mllp2);
CATALOGTOOLS_EXPORT message_ty *message_list_list_search(message_list_list_ty *mllp, const char *msgctxt,
                                                         const char *msgid);
CATALOGTOOLS_EXPORT msgdomain_ty *msgdomain_alloc(const char *domain, bool use_hashtable);
CATALOGTOOLS_EXPORT void msgdomain_free(msgdomain_ty *mdp);
CATALOGTOOLS_EXPORT msgdomain_list_ty *msgdomain_list_alloc(bool use_hashtable);
CATALOGTOOLS_EXPORT void msgdomain_list_free(msgdomain_list_ty *mdlp);
CATALOGTOOLS_EXPORT void msgdomain_list_append(msgdomain_list_ty *mdlp, msgdomain_ty *mdp);
/* With create true a domain that is not there yet is added to the catalog, so even a lookup can
   change mdlp. */
CATALOGTOOLS_EXPORT message_list_ty *msgdomain_list_sublist(msgdomain_list_ty *mdlp, const char *domain, bool create);
CATALOGTOOLS_EXPORT msgdomain_list_ty *msgdomain_list_copy(msgdomain_list_ty *mdlp, int copy_level);

/* ---- Diagnostic hooks. Line and column (size_t) -1 mean none. */
typedef void (*po_xerror_fn)(int severity, const message_ty *message, const char *filename, size_t lineno,
                             size_t column, int multiline_p, const char *message_text);
/* One report about two places, such as an entry and the earlier one it clashes with. Each half has
   its own message, file, line, column and text; only the severity is shared. */
typedef void (*po_xerror2_fn)(int severity, const message_ty *message1, const char *filename1, size_t lineno1,
                              size_t column1, int multiline_p1, const char *message_text1, const message_ty *message2,
                              const char *filename2, size_t lineno2, size_t column2, int multiline_p2,
                              const char *message_text2);
/* These two take the parameters of glibc's error and error_at_line. The pointers carry no printf
   format attribute, so the compiler does not match the arguments against the format, and callers
   have to do so themselves. */
CATALOGTOOLS_EXPORT extern void (*po_error)(int status, int errnum, const char *format, ...);
/* lineno is unsigned int here while catalog positions are size_t. The value for none, (size_t) -1,
   would arrive as 4294967295, so it has to be sorted out before the call. */
CATALOGTOOLS_EXPORT extern void (*po_error_at_line)(int status, int errnum, const char *filename, unsigned int lineno,
                                                    const char *format, ...);
CATALOGTOOLS_EXPORT extern void (*po_multiline_warning)(char *prefix, char *message);
CATALOGTOOLS_EXPORT extern void (*po_multiline_error)(char *prefix, char *message);
/* The hooks are process-wide variables, so install them before reading. Replace po_xerror and
   po_xerror2 together, as the fuzz targets do: a hook left at its default still prints, and still
   ends the process on a fatal error. */
CATALOGTOOLS_EXPORT extern po_xerror_fn po_xerror;
CATALOGTOOLS_EXPORT extern po_xerror2_fn po_xerror2;
/* The two textmode functions have exactly the hook types, so they can be assigned to po_xerror and
   po_xerror2 or called from a replacement. */
CATALOGTOOLS_EXPORT void textmode_xerror(int severity, const message_ty *message, const char *filename, size_t lineno,
                                         size_t column, int multiline_p, const char *message_text);
CATALOGTOOLS_EXPORT void textmode_xerror2(int severity, const message_ty *message1, const char *filename1,
                                          size_t lineno1, size_t column1, int multiline_p1, const char *message_text1,
                                          const message_ty *message2, const char *filename2, size_t lineno2,
                                          size_t column2, int multiline_p2, const char *message_text2);

/* ---- Readers. */
typedef struct catalog_reader_ty catalog_reader_ty;
/* A table of functions that a parser calls as it meets domains, messages and comments. Parsers
   know a reader only through this table, so one parser can serve readers that collect a catalog
   and readers that do something else with the entries. */
typedef struct catalog_reader_class_ty {
  /* The size in bytes of the whole reader object, including the fields of a derived type.
     catalog_reader_alloc is given nothing but the table, so a derived reader that leaves the base
     size here would have too little room for its own fields. */
  size_t size;
  void (*constructor)(catalog_reader_ty *pop);
  void (*destructor)(catalog_reader_ty *pop);
  void (*parse_brief)(catalog_reader_ty *pop);
  void (*parse_debrief)(catalog_reader_ty *pop);
  void (*directive_domain)(catalog_reader_ty *pop, char *name);
  /* The message arrives complete in one call: current strings, positions, the previous msgid set
     and the flags. msgstr needs msgstr_len, because a plural entry has zero bytes between its
     forms. */
  void (*directive_message)(catalog_reader_ty *pop, char *msgctxt, char *msgid, filepos_ty *msgid_pos,
                            char *msgid_plural, char *msgstr, size_t msgstr_len, filepos_ty *msgstr_pos,
                            char *prev_msgctxt, char *prev_msgid, char *prev_msgid_plural, bool force_fuzzy,
                            bool obsolete);
  void (*comment)(catalog_reader_ty *pop, const char *s);
  void (*comment_dot)(catalog_reader_ty *pop, const char *s);
  void (*comment_filepos)(catalog_reader_ty *pop, const char *file_name, size_t line_number);
  void (*comment_special)(catalog_reader_ty *pop, const char *s);
} catalog_reader_class_ty;

/* The common start of every reader. A derived reader must likewise begin with its table pointer,
   or a method call through catalog_reader_ty would read some other field as the table. */
struct catalog_reader_ty {
  const catalog_reader_class_ty *methods;
};

typedef struct default_catalog_reader_ty default_catalog_reader_ty;
typedef struct default_catalog_reader_class_ty {
  /* Must stay the first member. C puts it at the address of the whole table, so a pointer to the
     derived table can also be used as a pointer to the base table; the added methods follow it. */
  catalog_reader_class_ty super;
  void (*set_domain)(default_catalog_reader_ty *pop, char *name);
  /* Takes the same arguments as directive_message, but with the derived reader type. A derived
     class can thus change how an entry is stored and leave the handling of the directive alone. */
  void (*add_message)(default_catalog_reader_ty *pop, char *msgctxt, char *msgid, filepos_ty *msgid_pos,
                      char *msgid_plural, char *msgstr, size_t msgstr_len, filepos_ty *msgstr_pos, char *prev_msgctxt,
                      char *prev_msgid, char *prev_msgid_plural, bool force_fuzzy, bool obsolete);
  void (*frob_new_message)(default_catalog_reader_ty *pop, message_ty *mp, const filepos_ty *msgid_pos,
                           const filepos_ty *msgstr_pos);
} default_catalog_reader_class_ty;

/* A reader that builds a catalog in mdlp. The allow and handle flags are its settings; the fields
   from comment to do_wrap match fields of message_ty, because in a PO file the comments,
   references and flags stand before their entry and have to be kept until it arrives. */
struct default_catalog_reader_ty {
  /* In the same place as the base type's methods pointer, which is what lets a
     default_catalog_reader_ty be cast to catalog_reader_ty. */
  const default_catalog_reader_class_ty *methods;
  bool handle_comments;
  bool handle_filepos_comments;
  bool allow_domain_directives;
  bool allow_duplicates;
  bool allow_duplicates_if_same_msgstr;
  msgdomain_list_ty *mdlp;
  const char *domain;
  message_list_ty *mlp;
  string_list_ty *comment;
  string_list_ty *comment_dot;
  /* The number of elements in filepos. */
  size_t filepos_count;
  filepos_ty *filepos;
  bool is_fuzzy;
  enum is_format is_format[NFORMATS];
  enum is_wrap do_wrap;
};

/* What a syntax needs in order to be read: its parser, and whether the strings it delivers are
   already UTF-8. Code that takes a catalog_input_format_ty works for PO, properties and string
   tables alike. */
typedef struct catalog_input_format {
  void (*parse)(catalog_reader_ty *pop, FILE *fp, const char *real_filename, const char *logical_filename);
  bool produces_utf8;
} catalog_input_format;
/* The const belongs to the structure pointed to. A variable of this type can be switched to
   another format, but the format itself cannot be changed through it. */
typedef const catalog_input_format *catalog_input_format_ty;

CATALOGTOOLS_EXPORT extern const catalog_input_format input_format_po;
CATALOGTOOLS_EXPORT extern const catalog_input_format input_format_properties;
CATALOGTOOLS_EXPORT extern const catalog_input_format input_format_stringtable;
/* Has the type of catalog_input_format's parse member, as do stringtable_parse and po_parse. */
CATALOGTOOLS_EXPORT void properties_parse(catalog_reader_ty *pop, FILE *fp, const char *real_filename,
                                          const char *logical_filename);
CATALOGTOOLS_EXPORT void stringtable_parse(catalog_reader_ty *pop, FILE *fp, const char *real_filename,
                                           const char *logical_filename);
CATALOGTOOLS_EXPORT extern const default_catalog_reader_class_ty default_methods;
CATALOGTOOLS_EXPORT extern int line_comment;
CATALOGTOOLS_EXPORT extern bool allow_duplicates;

/* The order of use is alloc, catalog_reader_parse, then catalog_reader_free. The table is referred
   to by the reader's methods pointer, so it should be a static object or at least outlive the
   reader. */
CATALOGTOOLS_EXPORT catalog_reader_ty *catalog_reader_alloc(const catalog_reader_class_ty *method_table);
/* Returns the derived type, so its settings can be filled in before parsing; it needs a cast to
   catalog_reader_ty for the parse and free calls. */
CATALOGTOOLS_EXPORT default_catalog_reader_ty *default_catalog_reader_alloc(
    const default_catalog_reader_class_ty *method_table);
CATALOGTOOLS_EXPORT void catalog_reader_free(catalog_reader_ty *pop);
CATALOGTOOLS_EXPORT void catalog_reader_parse(catalog_reader_ty *pop, FILE *fp, const char *real_filename,
                                              const char *logical_filename, catalog_input_format_ty input_syntax);
/* The default functions are declared here so that a derived class can put them in its own table,
   or call them from its own method and add to what they do. Those taking catalog_reader_ty expect
   an object that really is a default_catalog_reader_ty. */
CATALOGTOOLS_EXPORT void default_constructor(catalog_reader_ty *pop);
CATALOGTOOLS_EXPORT void default_destructor(catalog_reader_ty *pop);
CATALOGTOOLS_EXPORT void default_parse_brief(catalog_reader_ty *pop);
CATALOGTOOLS_EXPORT void default_parse_debrief(catalog_reader_ty *pop);
CATALOGTOOLS_EXPORT void default_directive_domain(catalog_reader_ty *pop, char *name);
CATALOGTOOLS_EXPORT void default_directive_message(catalog_reader_ty *pop, char *msgctxt, char *msgid,
                                                   filepos_ty *msgid_pos, char *msgid_plural, char *msgstr,
                                                   size_t msgstr_len, filepos_ty *msgstr_pos, char *prev_msgctxt,
                                                   char *prev_msgid, char *prev_msgid_plural, bool force_fuzzy,
                                                   bool obsolete);
CATALOGTOOLS_EXPORT void default_comment(catalog_reader_ty *pop, const char *s);
CATALOGTOOLS_EXPORT void default_comment_dot(catalog_reader_ty *pop, const char *s);
CATALOGTOOLS_EXPORT void default_comment_filepos(catalog_reader_ty *pop, const char *name, size_t line);
CATALOGTOOLS_EXPORT void default_comment_special(catalog_reader_ty *pop, const char *s);
CATALOGTOOLS_EXPORT void default_set_domain(default_catalog_reader_ty *pop, char *name);
CATALOGTOOLS_EXPORT void default_add_message(default_catalog_reader_ty *pop, char *msgctxt, char *msgid,
                                             filepos_ty *msgid_pos, char *msgid_plural, char *msgstr, size_t msgstr_len,
                                             filepos_ty *msgstr_pos, char *prev_msgctxt, char *prev_msgid,
                                             char *prev_msgid_plural, bool force_fuzzy, bool obsolete);

/* The po_callback functions carry what the reader methods carry but have no reader argument. The
   reader they act on is therefore shared state, and a second parse cannot run beside the first. */
CATALOGTOOLS_EXPORT void po_callback_domain(char *name);
CATALOGTOOLS_EXPORT void po_callback_message(char *msgctxt, char *msgid, filepos_ty *msgid_pos, char *msgid_plural,
                                             char *msgstr, size_t msgstr_len, filepos_ty *msgstr_pos,
                                             char *prev_msgctxt, char *prev_msgid, char *prev_msgid_plural,
                                             bool force_fuzzy, bool obsolete);
CATALOGTOOLS_EXPORT void po_callback_comment(const char *s);
CATALOGTOOLS_EXPORT void po_callback_comment_dot(const char *s);
CATALOGTOOLS_EXPORT void po_callback_comment_filepos(const char *name, size_t line);
CATALOGTOOLS_EXPORT void po_callback_comment_special(const char *s);
CATALOGTOOLS_EXPORT void po_callback_comment_dispatcher(const char *s);
/* Results come back through the three pointers. The bound on formatp is not enforced by C, since
   an array parameter is only a pointer, so the caller must supply room for all NFORMATS values. */
CATALOGTOOLS_EXPORT void po_parse_comment_special(const char *s, bool *fuzzyp, enum is_format formatp[NFORMATS],
                                                  enum is_wrap *wrapp);

/* The stream stays the caller's, who closes it after the call, and the returned catalog is the
   caller's to release with msgdomain_list_free. Reports go through the hooks rather than the
   result: with hooks that return, the fuzz targets get a catalog to walk and free even from
   malformed bytes. */
CATALOGTOOLS_EXPORT msgdomain_list_ty *read_catalog_stream(FILE *fp, const char *real_filename,
                                                           const char *logical_filename,
                                                           catalog_input_format_ty input_syntax);
CATALOGTOOLS_EXPORT msgdomain_list_ty *read_catalog_file(const char *input_name, catalog_input_format_ty input_syntax);
CATALOGTOOLS_EXPORT FILE *open_catalog_file(const char *input_name, char **real_file_name_p, bool exit_on_error);
CATALOGTOOLS_EXPORT void dir_list_append(const char *directory);
CATALOGTOOLS_EXPORT const char *dir_list_nth(int n);
/* The returned value is opaque and stands for the directory list as it was; hand it to
   dir_list_restore to get that list back. Directories appended in between belong to the temporary
   list. */
CATALOGTOOLS_EXPORT void *dir_list_save_reset(void);
CATALOGTOOLS_EXPORT void dir_list_restore(void *saved_value);
CATALOGTOOLS_EXPORT string_list_ty *read_names_from_file(const char *file_name);

/* ---- The PO lexer, its character sets and the grammar. */
CATALOGTOOLS_EXPORT extern filepos_ty gram_pos;
CATALOGTOOLS_EXPORT extern int gram_pos_column;
/* An upper limit on errors within a read. The fuzz targets set it to ~0u, which is 4294967295 with
   a 32-bit unsigned int, so that the limit does not cut a badly broken input short. */
CATALOGTOOLS_EXPORT extern unsigned int gram_max_allowed_errors;
CATALOGTOOLS_EXPORT extern bool pass_obsolete_entries;
CATALOGTOOLS_EXPORT extern const char *po_lex_charset;
/* iconv_open reports failure as (iconv_t) -1, not as null, so a test for a missing converter has
   to compare with that value. */
CATALOGTOOLS_EXPORT extern iconv_t po_lex_iconv;
CATALOGTOOLS_EXPORT extern bool po_lex_weird_cjk;
CATALOGTOOLS_EXPORT extern const char *po_charset_ascii;
CATALOGTOOLS_EXPORT extern const char *po_charset_utf8;
/* Opens a lexing run that lex_end closes; po_gram_lex delivers the tokens in between. The
   position, charset and converter are global variables, so runs cannot be nested. */
CATALOGTOOLS_EXPORT void lex_start(FILE *fp, const char *real_filename, const char *logical_filename);
CATALOGTOOLS_EXPORT void lex_end(void);
CATALOGTOOLS_EXPORT int po_gram_lex(void);
/* Has no position argument and so reports at the lexer's current place. For something noticed
   later, such as an entry that has already been read, use po_gram_error_at_line with a saved
   position. */
CATALOGTOOLS_EXPORT void po_gram_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
CATALOGTOOLS_EXPORT void po_gram_error_at_line(const filepos_ty *pos, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
CATALOGTOOLS_EXPORT void po_lex_pass_comments(bool flag);
CATALOGTOOLS_EXPORT void po_lex_pass_obsolete_entries(bool flag);
CATALOGTOOLS_EXPORT void po_lex_charset_init(void);
/* header_entry is the translation of the empty msgid, with a line such as "Content-Type:
   text/plain; charset=KOI8-R". The charset is thus known only once that entry has been read, while
   the file is already being lexed. */
CATALOGTOOLS_EXPORT void po_lex_charset_set(const char *header_entry, const char *filename);
CATALOGTOOLS_EXPORT void po_lex_charset_close(void);
CATALOGTOOLS_EXPORT const char *po_charset_canonicalize(const char *charset);
/* This and the tests below expect a canonical name, so pass a charset taken from a file through
   po_charset_canonicalize first. */
CATALOGTOOLS_EXPORT bool po_is_charset_weird(const char *canon_charset);
CATALOGTOOLS_EXPORT bool po_is_charset_weird_cjk(const char *canon_charset);
CATALOGTOOLS_EXPORT bool po_charset_ascii_compatible(const char *canon_charset);
typedef size_t (*character_iterator_t)(const char *s);
/* Gives a function that tells how many bytes the character at s takes. Stepping by characters
   matters in charsets such as Shift_JIS, where the bytes 95 5C are one character: a search byte by
   byte would take 5C for a backslash and see an escape that is not there. */
CATALOGTOOLS_EXPORT character_iterator_t po_charset_character_iterator(const char *canon_charset);
CATALOGTOOLS_EXPORT void po_parse(catalog_reader_ty *pop, FILE *fp, const char *real_filename,
                                  const char *logical_filename);
CATALOGTOOLS_EXPORT int po_gram_parse(void);

/* ---- Plural formulas (the message-catalog runtime's parser and evaluator). */
struct parse_args {
  /* The parsed formula comes back here; cp is the text to parse. */
  plural_expression *res;
  const char *cp;
};
CATALOGTOOLS_EXPORT int parse_plural_expression(struct parse_args *arg);
/* The result is the index of the plural form for n. For the formula n != 1 it is 0 when n is 1,
   and 1 when n is 0 or 5. */
CATALOGTOOLS_EXPORT uint32_t plural_eval(const plural_expression *pexp, uint32_t n);

/* ---- Format strings. Marks: one byte per string byte. */
#define FMTDIR_START 1
/* The marks are bits and may share a byte: a directive one byte long can have START and END
   together, giving 3. Test them with &, and look at START before END or ERROR, as the format fuzz
   target does, or such a directive would seem to stay open. */
#define FMTDIR_END 2
#define FMTDIR_ERROR 4
typedef void (*formatstring_error_logger_t)(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The functions for one kind of format string. parse makes a description whose layout only the
   same parser knows, so it must go back to that parser's own functions and finally to its free. */
struct formatstring_parser {
  /* On failure the result is null and *invalid_reason holds an allocated text that the caller
     frees. fdi may be null when no marks are wanted; otherwise it needs a zeroed byte for each
     byte of the string. Every START must be followed, or met in the same byte, by an END or ERROR,
     even in an invalid string. */
  void *(*parse)(const char *string, bool translated, char *fdi, char **invalid_reason);
  void (*free)(void *descr);
  /* Never negative for a description that parse returned; the format fuzz target aborts otherwise. */
  int (*get_number_of_directives)(void *descr);
  /* May be null for a kind that has no such test, so look before calling. */
  bool (*is_unlikely_intentional)(void *descr);
  /* Returns true when the two strings do not fit together, so a description checked against
     another one of the same string must give false. error_logger may be null when only the answer
     matters; pretty_msgstr is the name the translation goes by in reports. */
  bool (*check)(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                const char *pretty_msgstr);
};
/* Indexed by kind. An entry may be null for a kind without a checker, and loops over the table
   have to skip it. */
CATALOGTOOLS_EXPORT extern struct formatstring_parser *formatstring_parsers[NFORMATS];
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_c;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_objc;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_sh;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_python;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_perl_brace;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_awk;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_tcl;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_perl;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_php;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_ycp;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_smalltalk;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_qt;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_kde;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_lisp;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_scheme;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_quenby_internal;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_boost;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_csharp;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_elisp;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_librep;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_pascal;
CATALOGTOOLS_EXPORT extern struct formatstring_parser formatstring_java;
CATALOGTOOLS_EXPORT unsigned int get_python_format_unnamed_arg_count(const char *string);
/* Checks for the single kind i, an index into formatstring_parsers. The distribution and its
   length are the pair that check_plural_eval hands back, and they must be passed on together. */
CATALOGTOOLS_EXPORT int check_msgid_msgstr_format_i(const char *msgid, const char *msgid_plural, const char *msgstr,
                                                    size_t msgstr_len, size_t i,
                                                    const unsigned char *plural_distribution,
                                                    unsigned long plural_distribution_length,
                                                    formatstring_error_logger_t error_logger);
/* Takes the message's whole is_format array in place of one index, so a message marked for several
   languages is checked for each of them in one call. */
CATALOGTOOLS_EXPORT int check_msgid_msgstr_format(const char *msgid, const char *msgid_plural, const char *msgstr,
                                                  size_t msgstr_len, const enum is_format is_format[NFORMATS],
                                                  const unsigned char *plural_distribution,
                                                  unsigned long plural_distribution_length,
                                                  formatstring_error_logger_t error_logger);
CATALOGTOOLS_EXPORT void get_sysdep_c_format_directives(const char *string, bool translated, size_t **intervalsp,
                                                        size_t *lengthp);

/* ---- Output. */
typedef struct catalog_output_format {
  /* The stream is the caller's: the string table fuzz target creates it, prints at width 79, frees
     it and only then closes the FILE below it and uses the written bytes. */
  void (*print)(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width, bool debug);
  bool requires_utf8;
  bool supports_color;
  bool supports_multiple_domains;
  bool supports_contexts;
  bool supports_plurals;
  bool alternative_is_po;
  bool alternative_is_java_class;
} catalog_output_format;
typedef const catalog_output_format *catalog_output_format_ty;
CATALOGTOOLS_EXPORT extern const catalog_output_format output_format_po;
CATALOGTOOLS_EXPORT extern const catalog_output_format output_format_properties;
CATALOGTOOLS_EXPORT extern const catalog_output_format output_format_stringtable;
CATALOGTOOLS_EXPORT void msgdomain_list_print_properties(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width,
                                                         bool debug);
CATALOGTOOLS_EXPORT void msgdomain_list_print_stringtable(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width,
                                                          bool debug);

enum color_option { color_no = 0, color_tty = 1, color_yes = 2, color_html = 3 };
CATALOGTOOLS_EXPORT extern int color_mode;
CATALOGTOOLS_EXPORT extern bool color_test_mode;
CATALOGTOOLS_EXPORT extern const char *style_file_name;
CATALOGTOOLS_EXPORT bool handle_color_option(const char *option);
CATALOGTOOLS_EXPORT void handle_style_option(const char *option);
CATALOGTOOLS_EXPORT void style_file_prepare(void);
CATALOGTOOLS_EXPORT void message_page_width_set(size_t width);
CATALOGTOOLS_EXPORT void msgdomain_list_print(msgdomain_list_ty *mdlp, const char *filename,
                                              catalog_output_format_ty output_syntax, bool force, bool debug);
/* Sorts the given catalog itself and returns nothing; make a copy first if the old order is still
   needed. */
CATALOGTOOLS_EXPORT void msgdomain_list_sort_by_msgid(msgdomain_list_ty *mdlp);
/* The colour test table on standard output, through a terminal stream. */
CATALOGTOOLS_EXPORT void print_color_test(void);
CATALOGTOOLS_EXPORT void msgdomain_list_sort_by_filepos(msgdomain_list_ty *mdlp);

/* Matches the print member of catalog_output_format, as do the properties and string table
   writers, so the three are interchangeable behind that pointer. */
CATALOGTOOLS_EXPORT void msgdomain_list_print_po(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width,
                                                 bool debug);
CATALOGTOOLS_EXPORT void message_print_comment(const message_ty *mp, ostream_t stream);
CATALOGTOOLS_EXPORT void message_print_comment_dot(const message_ty *mp, ostream_t stream);
CATALOGTOOLS_EXPORT void message_print_comment_filepos(const message_ty *mp, ostream_t stream, bool uniforum,
                                                       size_t page_width);
CATALOGTOOLS_EXPORT void message_print_comment_flags(const message_ty *mp, ostream_t stream, bool debug);
CATALOGTOOLS_EXPORT bool significant_format_p(enum is_format is_format);
CATALOGTOOLS_EXPORT const char *make_format_description_string(enum is_format is_format, const char *lang, bool debug);
/* This and the style functions below take no catalog or stream, so what they set applies to the
   whole process. Call them before printing. */
CATALOGTOOLS_EXPORT void message_page_width_ignore(void);
CATALOGTOOLS_EXPORT void message_print_style_indent(void);
CATALOGTOOLS_EXPORT void message_print_style_uniforum(void);
CATALOGTOOLS_EXPORT void message_print_style_escape(bool flag);
CATALOGTOOLS_EXPORT char *po_strftime(const time_t *tp);

/* ---- Character-set conversion. */
CATALOGTOOLS_EXPORT bool is_ascii_string(const char *string);
CATALOGTOOLS_EXPORT bool is_ascii_string_list(const string_list_ty *slp);
CATALOGTOOLS_EXPORT bool is_ascii_message(const message_ty *mp);
CATALOGTOOLS_EXPORT bool is_ascii_message_list(const message_list_ty *mlp);
/* A catalog of plain ASCII has the same bytes in every ASCII-compatible charset, so going from
   ISO-8859-1 to UTF-8, for example, changes none of its strings. */
CATALOGTOOLS_EXPORT bool is_ascii_msgdomain_list(const msgdomain_list_ty *mdlp);
/* What a failed conversion needs for its report: both charset names, the file and the message
   concerned. It does not choose the conversion, which is fixed by the iconv descriptor. */
struct conversion_context {
  const char *from_code;
  const char *to_code;
  const char *from_filename;
  const message_ty *message;
};
/* cd must have been opened for the same pair as the context names. iconv_open takes the target
   charset first and the source second, the reverse of the field order above. */
CATALOGTOOLS_EXPORT char *convert_string(iconv_t cd, const char *string, const struct conversion_context *context);
CATALOGTOOLS_EXPORT bool iconv_message_list(message_list_ty *mlp, const char *canon_from_code,
                                            const char *canon_to_code, const char *from_filename);
/* Go on with the returned catalog. update_header concerns the charset named in the header entry,
   which would no longer match the strings if they were converted and it was left alone. */
CATALOGTOOLS_EXPORT msgdomain_list_ty *iconv_msgdomain_list(msgdomain_list_ty *mdlp, const char *to_code,
                                                            bool update_header, const char *from_filename);
CATALOGTOOLS_EXPORT bool is_message_list_iconvable(message_list_ty *mlp, const char *canon_from_code,
                                                   const char *canon_to_code);
CATALOGTOOLS_EXPORT void compare_po_locale_charsets(const msgdomain_list_ty *mdlp);

/* ---- Catenation, equality and the English catalog. */
/* Selection of catenate_msgdomain_list: an entry survives when more_than < its count < less_than (the
 * header whatever its count, unless omit_header); use_first takes each entry's first occurrence whole;
 * msgcomm_mode counts every occurrence as a good translation. */
CATALOGTOOLS_EXPORT extern int more_than;
/* Both bounds are exclusive. With more_than 0 and less_than 2 just the entries with a count of 1
   survive; with more_than 1 an entry needs a count of at least 2. */
CATALOGTOOLS_EXPORT extern int less_than;
/* These settings are global and keep their values between calls, so a program that catenates twice
   must set them again for the second run. */
CATALOGTOOLS_EXPORT extern bool use_first;
CATALOGTOOLS_EXPORT extern bool msgcomm_mode;
CATALOGTOOLS_EXPORT extern bool omit_header;
/* A new catalog of the files' messages, converted to to_code (null: a common charset of the inputs, or
 * UTF-8 when they differ). Null when a report that ends the process under the default hooks returned. */
CATALOGTOOLS_EXPORT msgdomain_list_ty *catenate_msgdomain_list(string_list_ty *file_list,
                                                               catalog_input_format_ty input_syntax,
                                                               const char *to_code);
CATALOGTOOLS_EXPORT bool string_list_equal(const string_list_ty *slp1, const string_list_ty *slp2);
/* ignore_potcdate leaves the POT-Creation-Date line of the header out of the comparison. Without
   it, two templates made from the same sources a minute apart would count as different. */
CATALOGTOOLS_EXPORT bool message_equal(const message_ty *mp1, const message_ty *mp2, bool ignore_potcdate);
CATALOGTOOLS_EXPORT bool message_list_equal(const message_list_ty *mlp1, const message_list_ty *mlp2,
                                            bool ignore_potcdate);
CATALOGTOOLS_EXPORT bool msgdomain_list_equal(const msgdomain_list_ty *mdlp1, const msgdomain_list_ty *mdlp2,
                                              bool ignore_potcdate);
CATALOGTOOLS_EXPORT msgdomain_list_ty *msgdomain_list_english(msgdomain_list_ty *mdlp);

/* ---- Message checks. */
struct plural_table_entry {
  const char *lang;
  const char *language;
  const char *value;
};
/* Declared without a bound, so sizeof cannot be applied to it here; loop up to plural_table_size. */
CATALOGTOOLS_EXPORT extern const struct plural_table_entry plural_table[];
CATALOGTOOLS_EXPORT extern const size_t plural_table_size;
/* The place to which a SIGFPE during evaluation jumps back. A formula such as n / (n - 3) divides
   by zero at n = 3, so install the handler and call setjmp on this buffer before evaluating, and
   uninstall the handler afterwards. The function that called setjmp must still be running when the
   jump happens. */
CATALOGTOOLS_EXPORT extern jmp_buf sigfpe_exit;
CATALOGTOOLS_EXPORT void install_sigfpe_handler(void);
CATALOGTOOLS_EXPORT void uninstall_sigfpe_handler(void);
/* Tries the formula against the declared number of forms. With nplurals_value 2 the valid results
   are 0 and 1, and a result of 2 would name a form that does not exist. The distribution and its
   length come back through the last two pointers, ready for the format checks. */
CATALOGTOOLS_EXPORT int check_plural_eval(const plural_expression *plural_expr, unsigned long nplurals_value,
                                          const message_ty *header, unsigned char **plural_distribution,
                                          unsigned long *plural_distribution_length);
CATALOGTOOLS_EXPORT char *plural_help(const char *nullentry);
/* Checks one entry; each int flag switches on a group of checks. The caller supplies the plural
   distribution, and accelerator_char, for instance '&' in "&Open", matters only with
   check_accelerators. */
CATALOGTOOLS_EXPORT int check_message(const message_ty *mp, const filepos_ty *msgid_pos, int check_newlines,
                                      int check_format_strings, const unsigned char *plural_distribution,
                                      unsigned long plural_distribution_length, int check_header,
                                      int check_compatibility, int check_accelerators, char accelerator_char);
/* The same checks over a whole list. There is no distribution argument, since the list contains
   the header entry from which the plural formula can be taken. */
CATALOGTOOLS_EXPORT int check_message_list(message_list_ty *mlp, int check_newlines, int check_format_strings,
                                           int check_header, int check_compatibility, int check_accelerators,
                                           char accelerator_char);

#ifdef __cplusplus
}
#endif

#endif
