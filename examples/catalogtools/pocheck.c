/* Checks a PO catalog the way the catalog tools do and prints it sorted by source position: coloured on a
 * terminal, as HTML with --color=html, or plain; --color=test shows what the terminal makes of the colours.
 * Run it as ./pocheck [--color=WHEN] IN.po [OUT]. */
#include <stdlib.h>
#include <string.h>

#include <catalogtools.h>

int main(int argc, char **argv) {
  set_program_name(argv[0]);
  int arg = 1;
  if (arg < argc && strncmp(argv[arg], "--color", 7) == 0) {
    if (handle_color_option(argv[arg][7] == '=' ? argv[arg] + 8 : NULL)) return 2;
    arg++;
  }
  if (color_test_mode) {
    print_color_test();
    return 0;
  }
  if (arg >= argc) error(EXIT_FAILURE, 0, "usage: %s [--color=WHEN] IN.po [OUT]", program_name);
  msgdomain_list_ty *catalog = read_catalog_file(argv[arg], &input_format_po);
  int problems = 0;
  for (size_t k = 0; k < catalog->nitems; k++)
    problems += check_message_list(catalog->item[k]->messages, 1, 1, 1, 0, 0, 0);
  msgdomain_list_sort_by_filepos(catalog);
  msgdomain_list_print(catalog, arg + 1 < argc ? argv[arg + 1] : NULL, &output_format_po, true, false);
  msgdomain_list_free(catalog);
  if (problems != 0) error(0, 0, "%d problems", problems);
  return problems != 0;
}
