/* catalogaccess: reading, editing, checking and writing PO catalogs from other programs. Every problem of a
 * file goes to the caller's handlers; nothing but exhausted memory ends the process under them. The hooks
 * and limits are process-wide: one thread at a time calls these functions. */
#ifndef CATALOGACCESS_H
#define CATALOGACCESS_H

#include <stddef.h>

#include "catalogaccess_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0x00MMmmpp: major 0, minor 17, patch 0. */
CATALOGACCESS_EXPORT extern const int catalogaccess_version;

typedef struct po_file *po_file_t;
typedef struct po_message_iterator *po_message_iterator_t;
typedef struct message_ty *po_message_t;
typedef struct filepos_ty *po_filepos_t;

#define PO_SEVERITY_WARNING 0
#define PO_SEVERITY_ERROR 1
#define PO_SEVERITY_FATAL_ERROR 2

/* Located diagnostics. Line and column (size_t) -1 mean none; message may be null. */
struct po_xerror_handler {
  void (*xerror)(int severity, po_message_t message, const char *filename, size_t lineno, size_t column,
                 int multiline_p, const char *message_text);
  void (*xerror2)(int severity, po_message_t message1, const char *filename1, size_t lineno1, size_t column1,
                  int multiline_p1, const char *message_text1, po_message_t message2, const char *filename2,
                  size_t lineno2, size_t column2, int multiline_p2, const char *message_text2);
};
typedef const struct po_xerror_handler *po_xerror_handler_t;

/* The older handlers, with the reporters' own signatures. */
struct po_error_handler {
  void (*error)(int status, int errnum, const char *format, ...);
  void (*error_at_line)(int status, int errnum, const char *filename, unsigned int lineno, const char *format, ...);
  void (*multiline_warning)(char *prefix, char *message);
  void (*multiline_error)(char *prefix, char *message);
};
typedef const struct po_error_handler *po_error_handler_t;

CATALOGACCESS_EXPORT po_file_t po_file_create(void);
/* Null when the file cannot be opened (errno tells why); every other problem goes to the handlers. */
CATALOGACCESS_EXPORT po_file_t po_file_read_v3(const char *filename, po_xerror_handler_t handler);
CATALOGACCESS_EXPORT po_file_t po_file_read_v2(const char *filename, po_error_handler_t handler);
CATALOGACCESS_EXPORT po_file_t po_file_read(const char *filename);
CATALOGACCESS_EXPORT po_file_t po_file_write_v2(po_file_t file, const char *filename, po_xerror_handler_t handler);
CATALOGACCESS_EXPORT po_file_t po_file_write(po_file_t file, const char *filename, po_error_handler_t handler);
CATALOGACCESS_EXPORT void po_file_free(po_file_t file);
/* The domain names, null-terminated; valid until po_file_free. */
CATALOGACCESS_EXPORT const char *const *po_file_domains(po_file_t file);
/* A new copy of the header's translation (free it), or null. A null domain means "messages". */
CATALOGACCESS_EXPORT const char *po_file_domain_header(po_file_t file, const char *domain);
CATALOGACCESS_EXPORT void po_file_check_all(po_file_t file, po_xerror_handler_t handler);

/* New strings (free them). */
CATALOGACCESS_EXPORT char *po_header_field(const char *header, const char *field);
CATALOGACCESS_EXPORT char *po_header_set_field(const char *header, const char *field, const char *value);

CATALOGACCESS_EXPORT po_message_iterator_t po_message_iterator(po_file_t file, const char *domain);
CATALOGACCESS_EXPORT void po_message_iterator_free(po_message_iterator_t iterator);
CATALOGACCESS_EXPORT po_message_t po_next_message(po_message_iterator_t iterator);
/* The catalog owns the message from then on. */
CATALOGACCESS_EXPORT void po_message_insert(po_message_iterator_t iterator, po_message_t message);

CATALOGACCESS_EXPORT po_message_t po_message_create(void);
CATALOGACCESS_EXPORT const char *po_message_msgctxt(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_msgctxt(po_message_t message, const char *msgctxt);
CATALOGACCESS_EXPORT const char *po_message_msgid(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_msgid(po_message_t message, const char *msgid);
CATALOGACCESS_EXPORT const char *po_message_msgid_plural(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_msgid_plural(po_message_t message, const char *msgid_plural);
CATALOGACCESS_EXPORT const char *po_message_msgstr(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_msgstr(po_message_t message, const char *msgstr);
CATALOGACCESS_EXPORT const char *po_message_msgstr_plural(po_message_t message, int index);
CATALOGACCESS_EXPORT void po_message_set_msgstr_plural(po_message_t message, int index, const char *msgstr);
/* New strings (free them), or a static empty string. */
CATALOGACCESS_EXPORT const char *po_message_comments(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_comments(po_message_t message, const char *comments);
CATALOGACCESS_EXPORT const char *po_message_extracted_comments(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_extracted_comments(po_message_t message, const char *comments);
CATALOGACCESS_EXPORT po_filepos_t po_message_filepos(po_message_t message, int i);
CATALOGACCESS_EXPORT void po_message_remove_filepos(po_message_t message, int i);
CATALOGACCESS_EXPORT void po_message_add_filepos(po_message_t message, const char *file, size_t start_line);
CATALOGACCESS_EXPORT const char *po_message_prev_msgctxt(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_prev_msgctxt(po_message_t message, const char *prev_msgctxt);
CATALOGACCESS_EXPORT const char *po_message_prev_msgid(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_prev_msgid(po_message_t message, const char *prev_msgid);
CATALOGACCESS_EXPORT const char *po_message_prev_msgid_plural(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_prev_msgid_plural(po_message_t message, const char *prev_msgid_plural);
CATALOGACCESS_EXPORT int po_message_is_obsolete(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_obsolete(po_message_t message, int obsolete);
CATALOGACCESS_EXPORT int po_message_is_fuzzy(po_message_t message);
CATALOGACCESS_EXPORT void po_message_set_fuzzy(po_message_t message, int fuzzy);
CATALOGACCESS_EXPORT int po_message_is_format(po_message_t message, const char *format_type);
CATALOGACCESS_EXPORT void po_message_set_format(po_message_t message, const char *format_type, int value);
CATALOGACCESS_EXPORT void po_message_check_all(po_message_t message, po_message_iterator_t iterator,
                                               po_xerror_handler_t handler);
CATALOGACCESS_EXPORT void po_message_check_format_v2(po_message_t message, po_xerror_handler_t handler);
CATALOGACCESS_EXPORT void po_message_check_format(po_message_t message, po_error_handler_t handler);

CATALOGACCESS_EXPORT const char *po_filepos_file(po_filepos_t filepos);
CATALOGACCESS_EXPORT size_t po_filepos_start_line(po_filepos_t filepos);

/* "c-format", "objc-format", ... null-terminated; lives for the process. */
CATALOGACCESS_EXPORT const char *const *po_format_list(void);
CATALOGACCESS_EXPORT const char *po_format_pretty_name(const char *format_type);

#ifdef __cplusplus
}
#endif

#endif
