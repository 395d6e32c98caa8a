/* Compiles an XML Schema, then validates an instance twice, by stream and by the streaming reader,
   printing each structured error as it comes and the verdict of both.
   Usage: validate SCHEMA.xsd INSTANCE.xml */
#include <stdio.h>
#include <quorle.h>

static void print_error(void *where, xmlErrorPtr error) {
  fprintf(stdout, "%s: %s:%d: error %d: %s", (const char *)where, error->file != NULL ? error->file : "-",
          error->line, error->code, error->message != NULL ? error->message : "\n");
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SCHEMA INSTANCE\n", argv[0]);
    return 2;
  }
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(argv[1]);
  xmlSchemaSetParserStructuredErrors(pctxt, print_error, "schema");
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  if (schema == NULL) {
    fprintf(stderr, "%s does not compile\n", argv[1]);
    return 1;
  }

  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(vctxt, print_error, "stream");
  int by_stream = xmlSchemaValidateFile(vctxt, argv[2]);
  printf("stream: %s (%d)\n", by_stream == 0 ? "valid" : "invalid", by_stream);

  /* The reader validates while it reads; its verdict is known at the end. */
  xmlSchemaSetValidStructuredErrors(vctxt, print_error, "reader");
  xmlTextReaderPtr reader = xmlReaderForFile(argv[2], NULL, 0);
  int by_reader = -1;
  if (reader != NULL && xmlTextReaderSchemaValidateCtxt(reader, vctxt, 0) == 0) {
    int nodes = 0;
    while (xmlTextReaderRead(reader) == 1) nodes++;
    by_reader = xmlTextReaderIsValid(reader);
    printf("reader: %s after %d nodes\n", by_reader == 1 ? "valid" : "invalid", nodes);
  }
  xmlFreeTextReader(reader);
  xmlSchemaFreeValidCtxt(vctxt);
  xmlSchemaFree(schema);
  xmlCleanupParser();
  return by_stream == 0 && by_reader == 1 ? 0 : 1;
}
