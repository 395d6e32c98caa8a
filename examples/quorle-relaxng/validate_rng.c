/* Validates an XML file against a RELAX NG grammar and, when one is given, a Schematron schema, and
   prints each structured error.
   Usage: validate_rng GRAMMAR.rng FILE.xml [SCHEMA.sch]   (exit status 0 valid, 1 invalid, 2 failure) */
#include <stdio.h>

#include <quorle/parser.h>
#include <quorle/relaxng.h>
#include <quorle/schematron.h>
#include <quorle/tree.h>

/* Loads the grammar, validates the parsed instance against it, then optionally runs the same
   document through Schematron, and exits with the worse of the two results. One callback prints
   the errors of the grammar, instance and Schematron stages, told apart by the string registered
   beside it as user data. Parser contexts are freed once their schema is built, while the schemas
   and the document outlive the validation contexts that use them. */
static void print_error(void *data, xmlErrorPtr error) {
  const char *what = data;
  fprintf(stdout, "%s: domain %d, code %d, line %d: %s", what, error->domain, error->code, error->line,
          error->message != NULL ? error->message : "\n");
}

/* The Schematron verdict: 0 every assert holds and no report fires, 1 some do not, 2 failure. */
static int check_schematron(const char *file, xmlDocPtr doc) {
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewParserCtxt(file);
  if (pctxt == NULL) return 2;
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  if (schema == NULL) {
    fprintf(stdout, "%s: the schema does not load\n", file);
    return 2;
  }
  xmlSchematronValidCtxtPtr vctxt = xmlSchematronNewValidCtxt(schema, XML_SCHEMATRON_OUT_ERROR);
  xmlSchematronSetValidStructuredErrors(vctxt, print_error, "schematron");
  int failures = xmlSchematronValidateDoc(vctxt, doc);
  fprintf(stdout, "%s: %d failed assertions and reports\n", file, failures);
  xmlSchematronFreeValidCtxt(vctxt);
  xmlSchematronFree(schema);
  /* Zero gives 0, a positive count such as 3 gives 1 and a negative result gives 2, the same scale
     main uses. */
  return failures == 0 ? 0 : failures > 0 ? 1 : 2;
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s GRAMMAR.rng FILE.xml [SCHEMA.sch]\n", argv[0]);
    return 2;
  }
  xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewParserCtxt(argv[1]);
  if (pctxt == NULL) return 2;
  /* Registered before the parse, because errors in the grammar are raised while it is being
     parsed. */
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
  int status = ret == 0 ? 0 : ret > 0 ? 1 : 2;
  if (argc == 4) {
    int rules = check_schematron(argv[3], doc);
    /* The larger status wins: a valid instance (0) that breaks a Schematron rule (1) exits with 1,
       and a RELAX NG failure (2) is not lowered by a clean Schematron run. */
    if (rules > status) status = rules;
  }
  xmlRelaxNGFreeValidCtxt(vctxt);
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
  xmlCleanupParser();
  return status;
}
