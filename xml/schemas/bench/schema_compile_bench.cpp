// Schema compile time: DocBook 5.0's XSD from docbook5-xml (skipped when it is not unpacked) and a
// generated record-like schema of the kind the validation benchmark reads.
#include <cstdio>
#include <filesystem>
#include <string>

#include "quorle/schemas.h"
#include "suite_bench.h"

namespace {

// Times how long schemas take to compile and reports the result in milliseconds. main prepares the
// built-in types, then hands benchCompile a small factory for each schema, one reading from memory
// and one from a file path. benchCompile calls the factory inside the timed body, so each measured
// call covers the whole life of a parser context and its schema.
const std::string kDocBook = std::string(BENCH_SOURCE_DIR) +
                             "/../../build/test-data/docbook5-xml/usr/share/xml/docbook/schema/xsd/5.0/docbook.xsd";

// Mixes named and inline types, several facets, required and defaulted attributes and a uniqueness
// constraint, so the compile goes through more than plain element declarations.
const char *const kRecords =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:simpleType name='code'><xs:restriction base='xs:string'><xs:pattern value='[A-Z]{3}-[0-9]{4}'/>"
    "</xs:restriction></xs:simpleType>"
    "<xs:simpleType name='colour'><xs:restriction base='xs:token'><xs:enumeration value='red'/>"
    "<xs:enumeration value='green'/><xs:enumeration value='blue'/></xs:restriction></xs:simpleType>"
    "<xs:complexType name='record'><xs:sequence><xs:element name='name' type='xs:string'/>"
    "<xs:element name='when' type='xs:dateTime'/><xs:element name='note' type='xs:string' minOccurs='0'/>"
    "<xs:element name='count' type='xs:int'/></xs:sequence><xs:attribute name='id' type='xs:ID' use='required'/>"
    "<xs:attribute name='n' type='xs:int'/><xs:attribute name='price'><xs:simpleType>"
    "<xs:restriction base='xs:decimal'><xs:fractionDigits value='2'/></xs:restriction></xs:simpleType>"
    "</xs:attribute><xs:attribute name='colour' type='colour'/><xs:attribute name='code' type='code'/>"
    "<xs:attribute name='ok' type='xs:boolean' default='true'/></xs:complexType>"
    "<xs:element name='records'><xs:complexType><xs:sequence><xs:element name='record' type='record' "
    "maxOccurs='unbounded'/></xs:sequence></xs:complexType><xs:unique name='ids'><xs:selector xpath='record'/>"
    "<xs:field xpath='@id'/></xs:unique></xs:element></xs:schema>";

// Swallows diagnostics, so that printing them does not add to the measured time.
void quiet(void *, xmlErrorPtr) {}

// make must return a new context on every call, because the timed body frees the one it was given.
// Creation and both frees are therefore part of the figure.
template <typename Make> void benchCompile(const char *name, Make make) {
  double seconds = suite_bench::seconds_per_call([&] {
    xmlSchemaParserCtxtPtr ctxt = make();
    xmlSchemaSetParserStructuredErrors(ctxt, quiet, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(ctxt);
    suite_bench::keep(schema != nullptr);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(ctxt);
  });
  // Seconds become milliseconds: 0.012 is reported as 12.
  suite_bench::report(name, seconds * 1e3, "ms");
}

}  // namespace

int main() {
  // Runs ahead of the timing, so that setting up the built-in types is not charged to the first
  // compile.
  xmlSchemaInitTypes();
  benchCompile("compile record schema", [] {
    // The length leaves out the terminating null, so the parser sees only the schema text.
    return xmlSchemaNewMemParserCtxt(kRecords, static_cast<int>(std::char_traits<char>::length(kRecords)));
  });
  if (std::filesystem::exists(kDocBook))
    benchCompile("compile DocBook 5.0 XSD", [] { return xmlSchemaNewParserCtxt(kDocBook.c_str()); });
  return 0;
}
