// Validation speed on a generated record-like instance of about 20 MB (90,000 records, each with six
// typed attributes, one of them defaulted, and four typed children, under a unique constraint over
// all records): stream validation against the core's own SAX2 parse of the same bytes with empty
// handlers, tree-walk and reader validation, and the allocations stream validation makes per element
// beyond those of the parse itself. Then defaulted attributes written into trees, over doubling counts
// of declared prefixes, of elements, and of both.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/xmlreader.h"
#include "suite_bench.h"

namespace {

const char *const kSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:simpleType name='code'><xs:restriction base='xs:string'><xs:pattern value='[A-Z]{3}-[0-9]{4}'/>"
    "</xs:restriction></xs:simpleType>"
    "<xs:simpleType name='month'><xs:restriction base='xs:token'><xs:enumeration value='jan'/>"
    "<xs:enumeration value='feb'/><xs:enumeration value='mar'/><xs:enumeration value='apr'/>"
    "<xs:enumeration value='may'/><xs:enumeration value='jun'/><xs:enumeration value='jul'/>"
    "<xs:enumeration value='aug'/><xs:enumeration value='sep'/><xs:enumeration value='oct'/>"
    "<xs:enumeration value='nov'/><xs:enumeration value='dec'/><xs:enumeration value='any'/>"
    "</xs:restriction></xs:simpleType>"
    "<xs:complexType name='record'><xs:sequence><xs:element name='name' type='xs:string'/>"
    "<xs:element name='when' type='xs:dateTime'/><xs:element name='note' type='xs:token'/>"
    "<xs:element name='count' type='xs:int'/></xs:sequence><xs:attribute name='id' type='xs:ID' use='required'/>"
    "<xs:attribute name='n' type='xs:int'/><xs:attribute name='price'><xs:simpleType>"
    "<xs:restriction base='xs:decimal'><xs:fractionDigits value='2'/></xs:restriction></xs:simpleType>"
    "</xs:attribute><xs:attribute name='month' type='month'/><xs:attribute name='code' type='code'/>"
    "<xs:attribute name='ok' type='xs:boolean' default='true'/></xs:complexType>"
    "<xs:element name='records'><xs:complexType><xs:sequence><xs:element name='record' type='record' "
    "maxOccurs='unbounded'/></xs:sequence></xs:complexType><xs:unique name='ids'><xs:selector xpath='record'/>"
    "<xs:field xpath='@id'/></xs:unique></xs:element></xs:schema>";

constexpr int kRecords = 90000;
const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul",
                               "aug", "sep", "oct", "nov", "dec", "any"};

std::string instance() {
  std::string out = "<?xml version='1.0'?>\n<records>\n";
  char line[512];
  for (int i = 0; i < kRecords; i++) {
    snprintf(line, sizeof line,
             "  <record id='r%d' n='%d' price='%d.%02d' month='%s' code='ABC-%04d'>\n"
             "    <name>Record number %d of the generated instance</name>\n"
             "    <when>2024-%02d-%02dT%02d:%02d:%02dZ</when>\n"
             "    <note>  some   note text for record %d, long enough to matter  </note>\n"
             "    <count>%d</count>\n  </record>\n",
             i, i * 7, i % 1000, i % 100, kMonths[i % 13], i % 10000, i, i % 12 + 1, i % 28 + 1, i % 24, i % 60, i % 60,
             i, i % 5000);
    out += line;
  }
  out += "</records>\n";
  return out;
}

long allocations = 0;
void *countingMalloc(size_t n) {
  allocations++;
  return malloc(n);
}
void *countingRealloc(void *p, size_t n) {
  allocations++;
  return realloc(p, n);
}
char *countingStrdup(const char *s) {
  allocations++;
  return strdup(s);
}

// Defaulted attributes written into a tree (XML_SCHEMA_VAL_VC_I_CREATE): `prefixes` prefixes p0, p1, ...
// declared on the root, `elements` children that each get an attribute in a namespace none binds.
const char *const kDefaultsSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>"
    "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='e' minOccurs='0' maxOccurs='unbounded'>"
    "<xs:complexType><xs:attribute ref='t:q' default='7'/></xs:complexType></xs:element></xs:sequence>"
    "</xs:complexType></xs:element><xs:attribute name='q' type='xs:int'/></xs:schema>";

std::string defaultsInstance(int prefixes, int elements) {
  std::string out = "<r xmlns='urn:t'";
  for (int i = 0; i < prefixes; i++) out += " xmlns:p" + std::to_string(i) + "='urn:x" + std::to_string(i) + "'";
  out += ">";
  for (int i = 0; i < elements; i++) out += "<e xmlns=''/>";
  return out + "</r>";
}

// Seconds per validation of a fresh tree, the parse left out: each run writes into its tree, so every
// run parses its own, and the parse alone is timed apart.
double defaultsSeconds(xmlSchemaPtr schema, int prefixes, int elements) {
  const std::string text = defaultsInstance(prefixes, elements);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidOptions(v, XML_SCHEMA_VAL_VC_I_CREATE);
  auto parse = [&] { return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0); };
  const double both = suite_bench::seconds_per_call([&] {
    xmlDocPtr doc = parse();
    suite_bench::keep(xmlSchemaValidateDoc(v, doc));
    xmlFreeDoc(doc);
  });
  const double alone = suite_bench::seconds_per_call([&] { xmlFreeDoc(parse()); });
  xmlSchemaFreeValidCtxt(v);
  return both - alone;
}

void benchDefaults() {
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(kDefaultsSchema, static_cast<int>(strlen(kDefaultsSchema)));
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  if (schema == nullptr) return;
  char name[160];
  for (int n = 2000; n <= 16000; n *= 2) {
    snprintf(name, sizeof name, "defaulted attribute beside %d declared prefixes (first free: p%d)", n, n);
    suite_bench::report(name, defaultsSeconds(schema, n, 1) * 1e3, "ms");
  }
  for (int n = 2000; n <= 16000; n *= 2) {
    snprintf(name, sizeof name, "%d elements with a defaulted attribute in one namespace", n);
    suite_bench::report(name, defaultsSeconds(schema, 4, n) * 1e3, "ms");
  }
  for (int n = 1000; n <= 8000; n *= 2) {
    snprintf(name, sizeof name, "%d elements with a defaulted attribute beside %d declared prefixes", n, n);
    suite_bench::report(name, defaultsSeconds(schema, n, n) * 1e3, "ms");
  }
  xmlSchemaFree(schema);
}

}  // namespace

int main() {
  xmlMemSetup(free, countingMalloc, countingRealloc, countingStrdup);
  xmlSchemaInitTypes();
  const std::string text = instance();
  // One file per run, so that two runs at once do not share it.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("schema_validate_bench_" + std::to_string(getpid()) + ".xml")).string();
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(kSchema, static_cast<int>(strlen(kSchema)));
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  if (schema == nullptr) return 1;
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  const double bytes = static_cast<double>(text.size());

  suite_bench::report_throughput("schema stream validation (xmlSchemaValidateFile)", bytes,
                                 [&] { suite_bench::keep(xmlSchemaValidateFile(v, path.c_str())); });
  xmlSAXHandler empty = {};
  empty.initialized = XML_SAX2_MAGIC;
  suite_bench::report_throughput("SAX2 parse of the same file, empty handlers", bytes, [&] {
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateFilename(path.c_str(), CHAR_ENC_NONE);
    xmlParserCtxtPtr p = xmlNewParserCtxt();
    xmlSAXHandlerPtr own = p->saxHandler;
    p->saxHandler = &empty;
    inputPush(p, xmlNewIOInputStream(p, input, CHAR_ENC_NONE));
    suite_bench::keep(xmlParseDocument(p));
    p->saxHandler = own;
    xmlFreeParserCtxt(p);
  });
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  suite_bench::report_throughput("schema tree-walk validation (xmlSchemaValidateDoc)", bytes,
                                 [&] { suite_bench::keep(xmlSchemaValidateDoc(v, doc)); });
  xmlFreeDoc(doc);
  suite_bench::report_throughput("schema reader validation (xmlTextReaderSetSchema)", bytes, [&] {
    xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, 0);
    xmlTextReaderSetSchema(reader, schema);
    while (xmlTextReaderRead(reader) == 1) {
    }
    suite_bench::keep(xmlTextReaderIsValid(reader));
    xmlFreeTextReader(reader);
  });

  // After the runs above the context's pools are warm; the parse alone is counted the same way.
  const long elements = 1 + kRecords * 5L;
  allocations = 0;
  xmlSchemaValidateFile(v, path.c_str());
  const long validating = allocations;
  allocations = 0;
  {
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateFilename(path.c_str(), CHAR_ENC_NONE);
    xmlParserCtxtPtr p = xmlNewParserCtxt();
    xmlSAXHandlerPtr own = p->saxHandler;
    p->saxHandler = &empty;
    inputPush(p, xmlNewIOInputStream(p, input, CHAR_ENC_NONE));
    xmlParseDocument(p);
    p->saxHandler = own;
    xmlFreeParserCtxt(p);
  }
  const long parsing = allocations;
  suite_bench::report("schema stream validation: allocations per element beyond the parse's",
                      static_cast<double>(validating - parsing) / static_cast<double>(elements), "allocations");
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
  std::filesystem::remove(path);
  benchDefaults();
  return 0;
}
