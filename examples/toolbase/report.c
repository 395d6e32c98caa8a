/* Writes a small report the way the catalog tools do: options scanned with the option scanner, names
 * quoted in messages, and the report written to FILE through a buffered descriptor stream, or to the
 * terminal in colour with --style=CSS-FILE (try a sheet holding ".number { color: blue }").
 * Run it as ./report [--style=CSS] FILE, or ./report --style=CSS - for standard output. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <toolbase.h>

static const struct option long_options[] = {
    {"style", required_argument, NULL, 's'}, {"help", no_argument, NULL, 'h'}, {NULL, 0, NULL, 0}};

int main(int argc, char **argv) {
  set_program_name(argv[0]);
  const char *style = NULL;
  int c;
  while ((c = rpl_getopt_long(argc, argv, "s:h", long_options, NULL)) != -1) {
    if (c == 's') style = rpl_optarg;
    else error(EXIT_FAILURE, 0, "usage: %s [--style=CSS] FILE", program_name);
  }
  if (rpl_optind != argc - 1) error(EXIT_FAILURE, 0, "usage: %s [--style=CSS] FILE", program_name);
  const char *name = argv[rpl_optind];
  int fd = strcmp(name, "-") == 0 ? STDOUT_FILENO : open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) error(EXIT_FAILURE, errno, "cannot create %s", quote(name));

  ostream_t out = NULL;
  if (style != NULL) out = (ostream_t)term_styled_ostream_create(fd, name, style);
  if (out == NULL) out = (ostream_t)fd_ostream_create(fd, name, true); /* no usable style sheet */
  bool styled = is_instance_of_styled_ostream(out);
  for (int i = 1; i <= 3; i++) {
    ostream_write_str(out, "line ");
    if (styled) styled_ostream_begin_use_class(out, "number");
    char *number = xasprintf("%d", i);
    ostream_write_str(out, number);
    free(number);
    if (styled) styled_ostream_end_use_class(out, "number");
    ostream_write_str(out, "\n");
  }
  ostream_free(out); /* writes what is pending; the descriptor stays ours */
  if (fd != STDOUT_FILENO) close(fd);
  error(0, 0, "%2$s written by %1$s", program_name, quote(name));
  return 0;
}
