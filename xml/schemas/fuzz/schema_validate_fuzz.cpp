// Stream validation of an outside instance against one of a few fixed schemas (content models with
// counters and wildcards, typed attributes with defaults and fixed values, lists, unions, facets,
// xsi:type and xsi:nil, identity constraints with a keyref, nested identity-constraint scopes,
// identity constraints over numbers, dates, durations and binary values, a long sequence of optional
// elements).
// Input: a byte choosing the schema, then the instance.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorle/errors.h"
#include "quorle/schemas.h"

namespace {

// Drops the structured reports, since a rejected instance is an ordinary result here. It serves
// both as the global handler and as the one on each validation context.
void ignore(void *, xmlErrorPtr) {}
// The variadic signature is the one generic error handlers have. Schema compilation can write
// straight to that channel, as compileModel does when it gets no automaton, so silencing
// structured errors alone would not be enough.
void ignoreText(void *, const char *, ...) {}

// The position in this table is what an input's first byte selects, so reordering or adding
// entries makes stored inputs run against other schemas. In the first schema the default of k
// takes part in the key: an e without k counts as 3, so a ref holding 3 resolves to it, and two
// such e elements clash. In the third, a may contain itself, so every nested a opens its own
// unique and key scopes inside those of its ancestors.
const char *const kSchemas[] = {
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:element name='r'><xs:complexType><xs:sequence>"
    "<xs:element name='e' minOccurs='0' maxOccurs='5'><xs:complexType><xs:simpleContent>"
    "<xs:extension base='xs:decimal'><xs:attribute name='id' type='xs:ID'/>"
    "<xs:attribute name='k' type='xs:int' default='3'/><xs:attribute name='f' fixed='x'/>"
    "</xs:extension></xs:simpleContent></xs:complexType></xs:element>"
    "<xs:element name='ref' minOccurs='0' maxOccurs='unbounded' type='xs:int'/>"
    "<xs:any namespace='##other' processContents='lax' minOccurs='0'/>"
    "</xs:sequence><xs:anyAttribute processContents='skip'/></xs:complexType>"
    "<xs:key name='k'><xs:selector xpath='e'/><xs:field xpath='@k'/></xs:key>"
    "<xs:keyref name='kr' refer='k'><xs:selector xpath='ref'/><xs:field xpath='.'/></xs:keyref>"
    "</xs:element></xs:schema>",
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'"
    " elementFormDefault='qualified'>"
    "<xs:simpleType name='code'><xs:restriction base='xs:token'><xs:pattern value='[A-Z]{2}\\d+'/>"
    "<xs:maxLength value='6'/></xs:restriction></xs:simpleType>"
    "<xs:simpleType name='codes'><xs:list itemType='t:code'/></xs:simpleType>"
    "<xs:simpleType name='either'><xs:union memberTypes='xs:date xs:boolean t:code'/></xs:simpleType>"
    "<xs:complexType name='base'><xs:sequence><xs:element name='c' type='t:codes'/></xs:sequence></xs:complexType>"
    "<xs:complexType name='more'><xs:complexContent><xs:extension base='t:base'><xs:choice maxOccurs='3'>"
    "<xs:element name='u' type='t:either' nillable='true'/><xs:element name='q' type='xs:QName'/>"
    "</xs:choice></xs:extension></xs:complexContent></xs:complexType>"
    "<xs:element name='top' type='t:base'/><xs:element name='m' type='t:more'/>"
    "<xs:element name='all'><xs:complexType><xs:all><xs:element ref='t:top' minOccurs='0'/>"
    "<xs:element ref='t:m'/></xs:all><xs:attribute name='d' type='xs:dateTime' use='required'/>"
    "</xs:complexType><xs:unique name='u'><xs:selector xpath='.//t:c'/><xs:field xpath='.'/></xs:unique>"
    "</xs:element></xs:schema>",
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:complexType name='n'><xs:sequence><xs:element ref='a' minOccurs='0' maxOccurs='unbounded'/>"
    "<xs:element name='v' type='xs:int' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:int'/>"
    "</xs:complexType><xs:element name='a' type='n'>"
    "<xs:unique name='u'><xs:selector xpath='.//a'/><xs:field xpath='@id'/><xs:field xpath='.//v'/></xs:unique>"
    "<xs:key name='k'><xs:selector xpath='.//a | .//v'/><xs:field xpath='@id'/></xs:key></xs:element></xs:schema>",
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    "<xs:complexType name='v'><xs:attribute name='d' type='xs:double'/><xs:attribute name='f' type='xs:float'/>"
    "<xs:attribute name='t' type='xs:dateTime'/><xs:attribute name='m' type='xs:time'/>"
    "<xs:attribute name='u' type='xs:duration'/><xs:attribute name='y' type='xs:gYear'/>"
    "<xs:attribute name='b' type='xs:base64Binary'/></xs:complexType>"
    "<xs:element name='r'><xs:complexType><xs:sequence>"
    "<xs:element name='k' type='v' minOccurs='0' maxOccurs='unbounded'/>"
    "<xs:element name='f' type='v' minOccurs='0' maxOccurs='unbounded'/></xs:sequence></xs:complexType>"
    "<xs:unique name='ud'><xs:selector xpath='k'/><xs:field xpath='@d'/><xs:field xpath='@f'/></xs:unique>"
    "<xs:unique name='uu'><xs:selector xpath='k'/><xs:field xpath='@u'/><xs:field xpath='@y'/>"
    "<xs:field xpath='@b'/></xs:unique><xs:unique name='um'><xs:selector xpath='k|f'/><xs:field xpath='@m'/>"
    "</xs:unique><xs:key name='kt'><xs:selector xpath='k'/><xs:field xpath='@t'/></xs:key>"
    "<xs:keyref name='rt' refer='kt'><xs:selector xpath='f'/><xs:field xpath='@t'/></xs:keyref>"
    "</xs:element></xs:schema>",
};

// After the fixed ones: a repeated sequence of 100 optional elements e0..e99 then a required z, long
// enough for its automaton to skip along it rather than copy every later element.
std::string optionalSequence() {
  // With one to three rounds, the sequence builder makes a counted loop with bounds 0 and 2 around
  // the whole run.
  std::string s =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType>"
      "<xs:sequence maxOccurs='3'>";
  // Each optional element gets an edge that bypasses it, so from the start of a round any of e0 to
  // e99 or z may come next. A lone z is a full round, while e5 followed by e3 fails because z must
  // close the round first.
  for (int i = 0; i < 100; i++) s += "<xs:element name='e" + std::to_string(i) + "' minOccurs='0'/>";
  return s + "<xs:element name='z'/></xs:sequence></xs:complexType></xs:element></xs:schema>";
}

constexpr size_t kFixed = sizeof kSchemas / sizeof kSchemas[0];
// Static storage starts out null, which marks a schema not compiled yet. Entries stay for the life
// of the process and are shared by later runs, without locking.
xmlSchemaPtr schemas[kFixed + 1];

xmlSchemaPtr schemaFor(uint8_t choice) {
  // With four fixed schemas the divisor is 5: byte 7 gives 2, the third schema, and byte 4 gives
  // the generated one.
  const size_t i = choice % (kFixed + 1);
  // A failed compile leaves the slot null, so the next input choosing it tries again.
  if (schemas[i] == nullptr) {
    // Being static, the text is built once, on the first empty slot met, even if that slot is a
    // fixed schema's.
    static const std::string generated = optionalSequence();
    const char *text = i < kFixed ? kSchemas[i] : generated.c_str();
    // The parser takes a length, so the characters before the terminator are counted.
    int size = 0;
    while (text[size] != 0) size++;
    xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(text, size);
    // A null parser context is passed on as it is, since xmlSchemaParse answers it with null.
    schemas[i] = xmlSchemaParse(p);
    xmlSchemaFreeParserCtxt(p);
  }
  return schemas[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // One byte is enough: it chooses the schema and leaves an empty instance.
  if (size < 1) return 0;
  // Both handlers go in before schemaFor, which may compile and report.
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  xmlSchemaPtr schema = schemaFor(data[0]);
  // Leaving before the input buffer exists means there is nothing to release.
  if (schema == nullptr) return 0;
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(reinterpret_cast<const char *>(data + 1),
                                                                static_cast<int>(size - 1), CHAR_ENC_NONE);
  if (input == nullptr) return 0;
  // A fresh context for each run keeps validation state from carrying over, while the compiled
  // schema is reused.
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  if (v != nullptr) {
    xmlSchemaSetValidStructuredErrors(v, ignore, nullptr);
    // The verdict is ignored, as valid and invalid instances are equally welcome. The call takes
    // over the buffer, so it is not freed afterwards.
    xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr);
    xmlSchemaFreeValidCtxt(v);
  } else {
    // Without a context no validation took the buffer, so it is still owned here.
    xmlFreeParserInputBuffer(input);
  }
  return 0;
}
