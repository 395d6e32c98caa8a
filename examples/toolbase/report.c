/* Writes a small report through a buffered descriptor stream and reports a problem the way the catalog
 * tools do. Run it as ./report FILE: the report goes to FILE, a missing FILE argument is an error. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <toolbase.h>

int main(int argc, char **argv) {
    set_program_name(argv[0]);
    if (argc != 2) error(EXIT_FAILURE, 0, "usage: %s FILE", program_name);
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) error(EXIT_FAILURE, errno, "cannot create %s", argv[1]);
    ostream_t out = (ostream_t)fd_ostream_create(fd, argv[1], true);
    for (int i = 1; i <= 3; i++) {
        char *line = xasprintf("line %d of %s\n", i, argv[1]);
        ostream_write_str(out, line);
        free(line);
    }
    ostream_free(out); /* flushes; the descriptor stays ours */
    close(fd);
    error(0, 0, "%2$s written by %1$s", program_name, argv[1]);
    return 0;
}
