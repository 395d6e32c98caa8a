/* Prints the element outline of an XML file, indented by depth, with each element's attributes, reading the
 * file in small chunks as a stream would deliver it. */
#include <stdio.h>

#include <pushparse.h>

static int depth;

static void on_start(void *user, const XML_Char *name, const XML_Char **atts) {
  (void)user;
  printf("%*s%s", depth * 2, "", name);
  for (int i = 0; atts[i] != NULL; i += 2) printf(" %s=\"%s\"", atts[i], atts[i + 1]);
  printf("\n");
  depth++;
}

static void on_end(void *user, const XML_Char *name) {
  (void)user;
  (void)name;
  depth--;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.xml\n", argv[0]);
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  XML_Parser parser = XML_ParserCreate(NULL);
  XML_SetElementHandler(parser, on_start, on_end);
  char chunk[512];
  int status = 0;
  for (;;) {
    size_t n = fread(chunk, 1, sizeof chunk, f);
    int final = n < sizeof chunk;
    if (XML_Parse(parser, chunk, (int)n, final) != XML_STATUS_OK) {
      fprintf(stderr, "%s:%lu:%lu: %s\n", argv[1], XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser),
              XML_ErrorString(XML_GetErrorCode(parser)));
      status = 1;
      break;
    }
    if (final) break;
  }
  XML_ParserFree(parser);
  fclose(f);
  return status;
}
