/* Validates an XML file against a RELAX NG grammar and prints each structured error.
   Usage: validate_rng GRAMMAR.rng FILE.xml   (exit status 0 valid, 1 invalid, 2 failure) */
#include <stdio.h>

#include <quorle/parser.h>
#include <quorle/relaxng.h>
#include <quorle/tree.h>

static void print_error(void *data, xmlErrorPtr error) {
  const char *what = data;
  fprintf(stdout, "%s: domain %d, code %d, line %d: %s", what, error->domain, error->code, error->line,
          error->message != NULL ? error->message : "\n");
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s GRAMMAR.rng FILE.xml\n", argv[0]);
    return 2;
  }
  xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewParserCtxt(argv[1]);
  if (pctxt == NULL) return 2;
  xmlRelaxNGSetParserStructuredErrors(pctxt, print_error, "grammar");
  xmlRelaxNGPtr schema = xmlRelaxNGParse(pctxt);
  xmlRelaxNGFreeParserCtxt(pctxt);
  if (schema == NULL) {
    fprintf(stdout, "%s: the grammar does not load\n", argv[1]);
    return 2;
  }
  xmlDocPtr doc = xmlReadFile(argv[2], NULL, 0);
  if (doc == NULL) {
    fprintf(stdout, "%s: not well-formed\n", argv[2]);
    xmlRelaxNGFree(schema);
    return 2;
  }
  xmlRelaxNGValidCtxtPtr vctxt = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(vctxt, print_error, "instance");
  int ret = xmlRelaxNGValidateDoc(vctxt, doc);
  fprintf(stdout, "%s: %s\n", argv[2], ret == 0 ? "valid" : ret > 0 ? "invalid" : "validation failed");
  xmlRelaxNGFreeValidCtxt(vctxt);
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
  xmlCleanupParser();
  return ret == 0 ? 0 : ret > 0 ? 1 : 2;
}
