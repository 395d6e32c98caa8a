/* Run set-user-id by the secure-environment test: prints what a lookup in the given directory returns. */
#include <stdio.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "vernac.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  /* Where the file system ignores set-user-id bits the process is not privileged: say so. */
  printf("%s\n", getauxval(AT_SECURE) ? "secure" : "ordinary");
  vernac_bindtextdomain("probe", argv[1]);
  vernac_bind_textdomain_codeset("probe", "UTF-8");
  printf("%s\n", vernac_dgettext("probe", "hello"));
  printf("%s\n", vernac_dgettext("probe", "not translated"));
  fflush(stdout);
  /* A sanitizer build's leak check cannot run in a set-user-id process: leave without it. */
  _exit(0);
}
