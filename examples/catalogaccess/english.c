/* Reads a PO catalog, gives every untranslated entry its English text as a fuzzy translation, prints the
 * header's Language-Team and the number of entries filled, checks the result and writes it.
 * Run it as ./english IN.po OUT.po. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <catalogaccess.h>

static unsigned problems;

/* Warnings are printed like errors but leave the count alone, since only a severity above
   PO_SEVERITY_WARNING raises it. */
static void xerror(int severity, po_message_t message, const char *filename, size_t lineno, size_t column,
                   int multiline_p, const char *text) {
  (void)message, (void)column, (void)multiline_p;
  if (severity > PO_SEVERITY_WARNING) problems++;
  fprintf(stderr, "%s:%zu: %s\n", filename != NULL ? filename : "-", lineno, text);
}

/* Serves diagnostics that concern two messages: both texts go on one line, placed at the first
   message's file and line. */
static void xerror2(int severity, po_message_t message1, const char *filename1, size_t lineno1, size_t column1,
                    int multiline_p1, const char *text1, po_message_t message2, const char *filename2, size_t lineno2,
                    size_t column2, int multiline_p2, const char *text2) {
  (void)message1, (void)column1, (void)multiline_p1, (void)message2, (void)filename2, (void)lineno2;
  (void)column2, (void)multiline_p2;
  if (severity > PO_SEVERITY_WARNING) problems++;
  fprintf(stderr, "%s:%zu: %s %s\n", filename1 != NULL ? filename1 : "-", lineno1, text1, text2);
}

/* The initialisers are positional, so the one-message callback must come first. Reading, checking
   and writing all report through this one table. */
static const struct po_xerror_handler handlers = {xerror, xerror2};

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.po OUT.po\n", argv[0]);
    return 2;
  }
  po_file_t file = po_file_read_v3(argv[1], &handlers);
  if (file == NULL) {
    perror(argv[1]);
    return 1;
  }
  const char *header = po_file_domain_header(file, NULL);
  if (header != NULL) {
    char *team = po_header_field(header, "Language-Team");
    printf("Language-Team: %s\n", team != NULL ? team : "(none)");
    free(team);
    /* The header string belongs to the caller; the cast only drops const so that free accepts it. */
    free((char *)header);
  }
  unsigned filled = 0;
  po_message_iterator_t it = po_message_iterator(file, NULL);
  for (po_message_t m; (m = po_next_message(it)) != NULL;) {
    const char *msgid = po_message_msgid(m);
    /* The empty msgid marks the header entry, which must not be overwritten with fallback text.
       Obsolete and already translated entries also stay as they are. */
    if (po_message_is_obsolete(m) || msgid[0] == '\0' || po_message_msgstr(m)[0] != '\0') continue;
    if (po_message_msgid_plural(m) != NULL) {
      /* Index 0 takes the singular and index 1 the plural, so "%d file" / "%d files" fills
         msgstr[0] and msgstr[1] in that order. */
      po_message_set_msgstr_plural(m, 0, msgid);
      po_message_set_msgstr_plural(m, 1, po_message_msgid_plural(m));
    } else {
      po_message_set_msgstr(m, msgid);
    }
    po_message_set_fuzzy(m, 1);
    filled++;
  }
  po_message_iterator_free(it);
  printf("%u entries filled\n", filled);
  /* Runs after the loop so that the filled-in texts are checked too, and before the file is
     written. */
  po_file_check_all(file, &handlers);
  po_file_write_v2(file, argv[2], &handlers);
  po_file_free(file);
  return 0;
}
