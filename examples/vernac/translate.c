/* Looks a message up in a program's catalogs the way the program itself would, and prints it with a
 * positional format. Try it on Debian's own catalogs:
 *
 *     LANGUAGE=de ./translate coreutils /usr/share/locale "Try '%s --help' for more information.\n"
 */
#include <stdio.h>

#include <vernac.h>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DOMAIN LOCALEDIR MSGID\n", argv[0]);
    return 2;
  }
  vernac_bindtextdomain(argv[1], argv[2]);
  vernac_bind_textdomain_codeset(argv[1], "UTF-8");
  const char *translation = vernac_dgettext(argv[1], argv[3]);
  printf("%s\n", translation);
  for (unsigned n = 1; n <= 3; n++) printf("%s\n", vernac_dngettext(argv[1], "%d file", "%d files", n));
  /* Translators may reorder arguments: the engine takes %2$s before %1$s. */
  vernac_fprintf(stdout, "%2$s <- %1$s\n", argv[3] == translation ? "untranslated" : "translated", argv[1]);
  return 0;
}
