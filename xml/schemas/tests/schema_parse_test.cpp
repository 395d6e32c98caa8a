// Whole schemas through xmlSchemaParse: the grammar checks of the declaration, type and model-group
// parsers, the top level with its imports, includes, redefines and chameleons, and the fixup passes
// that resolve references and refuse duplicates and circular definitions. Expected codes and texts
// follow XML Schema 1.0 Structures and the messages this library documents.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/model_internal.h"
#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace {

// Feeds schema texts, files and hand-built trees through the schema parser and compares what comes
// out with expected results: the codes and texts of the messages, whether a schema results, and
// the component structures inside it. Most tests walk a table of cases: a row supplies a schema
// fragment, a helper wraps and compiles it, and an error callback appends what the parser reports
// to one shared list. That list is emptied just before a parse and read after it, so a test must
// look at its messages before it compiles again. A null schema stands for refusal, and a non-null
// one belongs to the test, which frees it. The later tests use a fixture with a temporary folder,
// so that documents can include, import and redefine one another.
struct Message {
  int code;
  int level;
  std::string text;
};

// Shared by the whole file and not reset between tests by the framework. Whatever starts a parse
// with record as its handler must clear it first, or messages of the previous case would count
// towards the next; compile and compileFile do so, and the tests that build their own parser
// context with this handler clear it by hand.
std::vector<Message> messages;
// Registered as the structured error handler, with a null user pointer, hence the unnamed first
// parameter. The text is copied into a std::string because the error record belongs to the parser
// and may not outlast the callback. A null text becomes an empty string, since building a
// std::string from a null pointer is undefined.
void record(void *, xmlErrorPtr e) { messages.push_back({e->code, e->level, e->message != nullptr ? e->message : ""}); }

// Reduces the recorded messages to their codes in the order they were raised. Tests compare the
// whole vector, so an extra message, a lost one or a changed order fails them: a facet value that
// its base type refuses must give exactly 1824 and then 1717.
std::vector<int> codes() {
  std::vector<int> out;
  for (const Message &m : messages) out.push_back(m.code);
  return out;
}

// The start tag is left open on purpose. A caller appends further attributes or just ">" and must
// add the closing tag itself. The prefix t is bound to the target namespace, so rows refer to
// their own components as t:name, while a declaration gives the bare name.
const std::string kHead =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'";

// Parses a schema held in memory and hands the result to the caller, who must free it; null means
// the schema was refused. The messages of the parse stay in the shared list until the next call.
xmlSchemaPtr compile(const std::string &text) {
  messages.clear();
  // The context is given a pointer and a length into the caller's string, so that string has to
  // live until the parse is over. It does, because even a temporary argument lasts to the end of
  // the full expression that contains the call.
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  // The context goes away before the schema is used, so every test that inspects a compiled schema
  // also checks that the schema stands on its own once its parser context is gone.
  xmlSchemaFreeParserCtxt(ctxt);
  return schema;
}

// A row passes when both the outcome and the complete list of codes agree. The two are separate
// expectations because a message need not refuse the schema: a prohibited attribute inside an
// attribute group reports 3086, and an import whose location cannot be loaded reports 3084, yet
// both compile. Neighbouring rows often differ in one detail, to tell two checks apart:
// maxOccurs='2' on the all group itself gives 3037, on an element inside it 3091.
TEST(SchemaParse, GrammarAndReferenceChecksGiveTheirCodes) {
  struct Case {
    // Printed when a row fails. Several rows share a code, so the label is what identifies the row
    // in the output.
    const char *what;
    const char *body;  // inside the schema element
    // Kept apart from the codes, since an empty list of codes implies success in this table but a
    // filled one does not imply refusal.
    bool compiles;
    // The exact sequence expected, not a set. The row with maxInclusive 20 over a base limited to
    // 10 lists 1824 before 1717, because the value is first refused by the base type and the facet
    // is then reported for it.
    std::vector<int> codes;
  } cases[] = {
      {"element of a built-in type", "<xs:element name='a' type='xs:string'/>", true, {}},
      {"cos-ct-extends: element content over simple content",
       "<xs:complexType name='s'><xs:simpleContent><xs:extension base='xs:decimal'/></xs:simpleContent>"
       "</xs:complexType><xs:complexType name='e'><xs:complexContent><xs:extension base='t:s'><xs:sequence>"
       "<xs:element name='x'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>",
       false,
       {3063}},
      {"cos-ct-extends: mixed content over element-only content",
       "<xs:complexType name='b'><xs:sequence><xs:element name='x'/></xs:sequence></xs:complexType>"
       "<xs:complexType name='e' mixed='true'><xs:complexContent><xs:extension base='t:b'><xs:sequence>"
       "<xs:element name='y'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>",
       false,
       {3063}},
      {"cos-ct-extends: elements over an empty base, attributes over elements",
       "<xs:complexType name='b'><xs:attribute name='a'/></xs:complexType><xs:complexType name='e'>"
       "<xs:complexContent><xs:extension base='t:b'><xs:sequence><xs:element name='y'/></xs:sequence>"
       "</xs:extension></xs:complexContent></xs:complexType><xs:complexType name='f'><xs:complexContent>"
       "<xs:extension base='t:e'><xs:attribute name='c'/></xs:extension></xs:complexContent></xs:complexType>",
       true,
       {}},
      {"complex type with a sequence",
       "<xs:complexType name='c'><xs:sequence><xs:element name='x' type='xs:int' maxOccurs='unbounded'/>"
       "<xs:any namespace='urn:o' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:ID'/>"
       "</xs:complexType><xs:element name='r' type='t:c'/>",
       true,
       {}},
      {"simple type with only an annotation",
       "<xs:simpleType name='s'><xs:annotation/></xs:simpleType>",
       false,
       {3034}},
      {"simple type with two varieties",
       "<xs:simpleType name='s'><xs:restriction base='xs:int'/><xs:list itemType='xs:int'/></xs:simpleType>",
       false,
       {3033}},
      {"list without item type", "<xs:simpleType name='s'><xs:list/></xs:simpleType>", false, {3000}},
      {"list with both item types",
       "<xs:simpleType name='s'><xs:list itemType='xs:int'><xs:simpleType><xs:restriction base='xs:int'/>"
       "</xs:simpleType></xs:list></xs:simpleType>",
       false,
       {3000}},
      {"union member with an undeclared prefix",
       "<xs:simpleType name='s'><xs:union memberTypes='xs:int p:x'/></xs:simpleType>",
       false,
       {3037}},
      {"union without members", "<xs:simpleType name='s'><xs:union/></xs:simpleType>", false, {3007}},
      {"restriction without base or type", "<xs:simpleType name='s'><xs:restriction/></xs:simpleType>", false, {3005}},
      {"all with maxOccurs 2",
       "<xs:complexType name='c'><xs:all maxOccurs='2'><xs:element name='x'/></xs:all></xs:complexType>",
       false,
       {3037}},
      {"element in all with maxOccurs 2",
       "<xs:complexType name='c'><xs:all><xs:element name='x' maxOccurs='2'/></xs:all></xs:complexType>",
       false,
       {3091}},
      {"empty sequence particle",
       "<xs:complexType name='c'><xs:sequence minOccurs='0' maxOccurs='0'><xs:element name='x'/></xs:sequence>"
       "</xs:complexType>",
       true,
       {}},
      {"minOccurs above maxOccurs",
       "<xs:complexType name='c'><xs:sequence><xs:element name='x' minOccurs='2' maxOccurs='1'/></xs:sequence>"
       "</xs:complexType>",
       false,
       {3043}},
      {"element ref with a name",
       "<xs:element name='a'/><xs:complexType name='c'><xs:sequence><xs:element ref='t:a' name='b'/>"
       "</xs:sequence></xs:complexType>",
       false,
       {3039}},
      {"element ref with a type",
       "<xs:element name='a'/><xs:complexType name='c'><xs:sequence><xs:element ref='t:a' type='xs:int'/>"
       "</xs:sequence></xs:complexType>",
       false,
       {3040}},
      {"element default and fixed", "<xs:element name='a' type='xs:string' default='x' fixed='y'/>", false, {3038}},
      {"element type and anonymous type",
       "<xs:element name='a' type='xs:string'><xs:complexType/></xs:element>",
       false,
       {3041}},
      {"element nillable yes", "<xs:element name='a' nillable='yes'/>", false, {1714}},
      {"element final list", "<xs:element name='a' final='list'/>", false, {3037}},
      {"local attribute default and fixed",
       "<xs:complexType name='c'><xs:attribute name='a' default='1' fixed='2'/></xs:complexType>",
       false,
       {3051}},
      {"attribute default not optional",
       "<xs:complexType name='c'><xs:attribute name='a' default='1' use='required'/></xs:complexType>",
       false,
       {3052}},
      {"attribute named xmlns", "<xs:attribute name='xmlns'/>", false, {3056}},
      {"attribute use not valid",
       "<xs:complexType name='c'><xs:attribute name='a' use='never'/></xs:complexType>",
       false,
       {1774}},
      {"prohibition inside an attribute group",
       "<xs:attributeGroup name='g'><xs:attribute name='a' use='prohibited'/></xs:attributeGroup>",
       true,
       {3086}},
      {"keyref without refer",
       "<xs:element name='a'><xs:keyref name='k'><xs:selector xpath='.'/><xs:field xpath='@x'/></xs:keyref>"
       "</xs:element>",
       false,
       {3036}},
      {"selector without xpath",
       "<xs:element name='a'><xs:key name='k'><xs:selector/><xs:field xpath='@x'/></xs:key></xs:element>",
       false,
       {3036}},
      {"key without field",
       "<xs:element name='a'><xs:key name='k'><xs:selector xpath='.'/></xs:key></xs:element>",
       false,
       {3033}},
      {"wildcard ##other in a list",
       "<xs:complexType name='c'><xs:anyAttribute namespace='##other ##local'/></xs:complexType>",
       false,
       {1792}},
      {"unresolved type", "<xs:element name='a' type='t:missing'/>", false, {3004}},
      {"reference to a namespace not imported", "<xs:element name='a' xmlns:o='urn:o' type='o:x'/>", false, {3004}},
      {"unresolved substitution group head", "<xs:element name='a' substitutionGroup='t:h'/>", false, {3004}},
      {"unresolved attribute group",
       "<xs:complexType name='c'><xs:attributeGroup ref='t:g'/></xs:complexType>",
       false,
       {3004}},
      {"two global types of one name",
       "<xs:simpleType name='s'><xs:restriction base='xs:int'/></xs:simpleType>"
       "<xs:simpleType name='s'><xs:restriction base='xs:string'/></xs:simpleType>",
       false,
       {1761}},
      {"type derived from itself",
       "<xs:simpleType name='s'><xs:restriction base='t:s'/></xs:simpleType>",
       false,
       {3009}},
      {"circular attribute groups",
       "<xs:attributeGroup name='g'><xs:attributeGroup ref='t:h'/></xs:attributeGroup>"
       "<xs:attributeGroup name='h'><xs:attributeGroup ref='t:g'/></xs:attributeGroup>",
       false,
       {3073}},
      {"circular model group definition",
       "<xs:group name='g'><xs:sequence><xs:element name='x'/><xs:group ref='t:g'/></xs:sequence></xs:group>",
       false,
       {3075}},
      {"keyref referring to a keyref",
       "<xs:element name='a'><xs:key name='k'><xs:selector xpath='.'/><xs:field xpath='@x'/></xs:key>"
       "<xs:keyref name='r' refer='t:r'><xs:selector xpath='.'/><xs:field xpath='@y'/></xs:keyref></xs:element>",
       false,
       {3080}},
      {"keyref of another cardinality",
       "<xs:element name='a'><xs:key name='k'><xs:selector xpath='.'/><xs:field xpath='@x'/></xs:key>"
       "<xs:keyref name='r' refer='t:k'><xs:selector xpath='.'/><xs:field xpath='@y'/><xs:field xpath='@z'/>"
       "</xs:keyref></xs:element>",
       false,
       {3080}},
      {"unknown top-level element", "<xs:foo/>", false, {3033}},
      {"import after a declaration", "<xs:element name='a'/><xs:import namespace='urn:o'/>", false, {3033}},
      {"import of the own namespace", "<xs:import namespace='urn:t'/>", false, {3064}},
      {"import of an empty namespace name", "<xs:import namespace=''/>", false, {3037}},
      {"import of a blank namespace name", "<xs:import namespace='  '/>", false, {3037}},
      {"import of a missing location",
       "<xs:import namespace='urn:o' schemaLocation='/nonexistent/o.xsd'/>",
       true,
       {3084}},
      {"facet without value",
       "<xs:simpleType name='s'><xs:restriction base='xs:int'><xs:minInclusive/>"
       "</xs:restriction></xs:simpleType>",
       false,
       {1708}},
      {"attribute in the schema namespace", "<xs:element name='a' xs:foo='1'/>", false, {3035}},
      {"enumeration on a boolean",
       "<xs:simpleType name='s'><xs:restriction base='xs:boolean'><xs:enumeration value='true'/></xs:restriction>"
       "</xs:simpleType>",
       false,
       {3013}},
      {"pattern on a boolean",
       "<xs:simpleType name='s'><xs:restriction base='xs:boolean'><xs:pattern value='t.*'/></xs:restriction>"
       "</xs:simpleType>",
       true,
       {}},
      {"list of a list",
       "<xs:simpleType name='l'><xs:list itemType='xs:int'/></xs:simpleType>"
       "<xs:simpleType name='s'><xs:list itemType='t:l'/></xs:simpleType>",
       false,
       {3015}},
      {"list of anySimpleType with a length facet",
       "<xs:simpleType name='s'><xs:restriction><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType>"
       "<xs:length value='2'/></xs:restriction></xs:simpleType>",
       true,
       {}},
      {"restriction of a list adding maxInclusive",
       "<xs:simpleType name='l'><xs:list itemType='xs:int'/></xs:simpleType><xs:simpleType name='s'>"
       "<xs:restriction base='t:l'><xs:maxInclusive value='100'/></xs:restriction></xs:simpleType>",
       false,
       {3021}},
      {"restriction of a list adding a pattern",
       "<xs:simpleType name='l'><xs:list itemType='xs:int'/></xs:simpleType><xs:simpleType name='s'>"
       "<xs:restriction base='t:l'><xs:pattern value='[0-9 ]*'/><xs:maxLength value='3'/></xs:restriction>"
       "</xs:simpleType>",
       true,
       {}},
      // A restriction cannot give a list another item type: a simpleType child of the restriction is its
      // base, and one beside a base attribute is refused.
      {"restriction of a list given a second item type",
       "<xs:simpleType name='l'><xs:list itemType='xs:int'/></xs:simpleType><xs:simpleType name='s'>"
       "<xs:restriction base='t:l'><xs:simpleType><xs:list itemType='xs:string'/></xs:simpleType>"
       "</xs:restriction></xs:simpleType>",
       false,
       {3005}},
      {"restriction of an anonymous list",
       "<xs:simpleType name='s'><xs:restriction><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType>"
       "<xs:maxLength value='2'/></xs:restriction></xs:simpleType>",
       true,
       {}},
      // A union restriction keeps its base's member types, those of a member union flattened in.
      {"restriction of a union over a restricted union",
       "<xs:simpleType name='w'><xs:union memberTypes='xs:int xs:date'/></xs:simpleType>"
       "<xs:simpleType name='v'><xs:restriction base='t:w'><xs:pattern value='[0-9]*'/></xs:restriction>"
       "</xs:simpleType><xs:simpleType name='u'><xs:union memberTypes='t:v xs:string'/></xs:simpleType>"
       "<xs:simpleType name='s'><xs:restriction base='t:u'><xs:enumeration value='12'/></xs:restriction>"
       "</xs:simpleType>",
       true,
       {}},
      {"restriction of a union adding minLength",
       "<xs:simpleType name='u'><xs:union memberTypes='xs:int xs:string'/></xs:simpleType><xs:simpleType name='s'>"
       "<xs:restriction base='t:u'><xs:minLength value='1'/></xs:restriction></xs:simpleType>",
       false,
       {3029}},
      {"restriction of a type final for restriction",
       "<xs:simpleType name='b' final='restriction'><xs:restriction base='xs:int'/></xs:simpleType>"
       "<xs:simpleType name='s'><xs:restriction base='t:b'/></xs:simpleType>",
       false,
       {3010}},
      {"facet value not valid for the base",
       "<xs:simpleType name='s'><xs:restriction base='xs:int'><xs:maxInclusive value='x'/></xs:restriction>"
       "</xs:simpleType>",
       false,
       {1824, 1717}},
      {"extension of a type final for extension",
       "<xs:complexType name='b' final='extension'/><xs:complexType name='c'><xs:complexContent>"
       "<xs:extension base='t:b'/></xs:complexContent></xs:complexType>",
       false,
       {3063}},
      {"restriction of a type final for restriction",
       "<xs:complexType name='b' final='#all'/><xs:complexType name='c'><xs:complexContent>"
       "<xs:restriction base='t:b'/></xs:complexContent></xs:complexType>",
       false,
       {1787}},
      {"complex content restricting a simple type",
       "<xs:complexType name='c'><xs:complexContent><xs:restriction base='xs:int'/></xs:complexContent>"
       "</xs:complexType>",
       false,
       {3076}},
      {"extension of an all group",
       "<xs:complexType name='b'><xs:all><xs:element name='x'/></xs:all></xs:complexType>"
       "<xs:complexType name='c'><xs:complexContent><xs:extension base='t:b'><xs:sequence><xs:element name='y'/>"
       "</xs:sequence></xs:extension></xs:complexContent></xs:complexType>",
       false,
       {3091}},
      {"restriction prohibiting a required attribute",
       "<xs:complexType name='b'><xs:attribute name='a' use='required'/></xs:complexType>"
       "<xs:complexType name='c'><xs:complexContent><xs:restriction base='t:b'><xs:attribute name='a' "
       "use='prohibited'/></xs:restriction></xs:complexContent></xs:complexType>",
       false,
       {1791}},
      {"optional use restricting a required one",
       "<xs:complexType name='b'><xs:attribute name='a' use='required'/></xs:complexType>"
       "<xs:complexType name='c'><xs:complexContent><xs:restriction base='t:b'><xs:attribute name='a'/>"
       "</xs:restriction></xs:complexContent></xs:complexType>",
       false,
       {1788}},
      {"restriction adding an attribute",
       "<xs:complexType name='b'/><xs:complexType name='c'><xs:complexContent><xs:restriction base='t:b'>"
       "<xs:attribute name='a'/></xs:restriction></xs:complexContent></xs:complexType>",
       false,
       {1790}},
      {"restriction adding an attribute the base wildcard allows",
       "<xs:complexType name='b'><xs:anyAttribute namespace='##any'/></xs:complexType><xs:complexType name='c'>"
       "<xs:complexContent><xs:restriction base='t:b'><xs:attribute name='a'/></xs:restriction></xs:complexContent>"
       "</xs:complexType>",
       true,
       {}},
      {"restriction widening the attribute wildcard",
       "<xs:complexType name='b'><xs:anyAttribute namespace='urn:x'/></xs:complexType><xs:complexType name='c'>"
       "<xs:complexContent><xs:restriction base='t:b'><xs:anyAttribute namespace='##any'/></xs:restriction>"
       "</xs:complexContent></xs:complexType>",
       false,
       {1798}},
      {"mixed restriction of element-only content",
       "<xs:complexType name='b'><xs:sequence><xs:element name='x'/></xs:sequence></xs:complexType>"
       "<xs:complexType name='c'><xs:complexContent mixed='true'><xs:restriction base='t:b'><xs:sequence>"
       "<xs:element name='x'/></xs:sequence></xs:restriction></xs:complexContent></xs:complexType>",
       false,
       {1787}},
      {"substitution group member of an unrelated type",
       "<xs:element name='h' type='xs:int'/><xs:element name='m' type='xs:string' substitutionGroup='t:h'/>",
       false,
       {3047}},
      {"substitution group member of a derived type",
       "<xs:simpleType name='s'><xs:restriction base='xs:int'/></xs:simpleType><xs:element name='h' type='xs:int'/>"
       "<xs:element name='m' type='t:s' substitutionGroup='t:h'/>",
       true,
       {}},
      {"facet outside the range of the base type's facet",
       "<xs:simpleType name='b'><xs:restriction base='xs:int'><xs:maxInclusive value='10'/></xs:restriction>"
       "</xs:simpleType><xs:simpleType name='s'><xs:restriction base='t:b'><xs:maxInclusive value='20'/>"
       "</xs:restriction></xs:simpleType>",
       false,
       {1824, 1717}},
      {"element default not valid for its type", "<xs:element name='a' type='xs:int' default='x'/>", false, {1824}},
      {"element fixed value against a user type",
       "<xs:simpleType name='s'><xs:restriction base='xs:int'><xs:maxInclusive value='5'/></xs:restriction>"
       "</xs:simpleType><xs:element name='a' type='t:s' fixed='6'/><xs:element name='b' type='t:s' fixed='5'/>",
       false,
       {1824}},
      {"element default of an ID", "<xs:element name='a' type='xs:ID' default='x'/>", false, {3048}},
      {"element default of element-only content",
       "<xs:element name='a' default='x'><xs:complexType><xs:sequence><xs:element name='b'/></xs:sequence>"
       "</xs:complexType></xs:element>",
       false,
       {3059}},
      {"element default of mixed emptiable content",
       "<xs:element name='a' default='x'><xs:complexType mixed='true'><xs:sequence><xs:element name='b' "
       "minOccurs='0'/></xs:sequence></xs:complexType></xs:element>",
       true,
       {}},
      {"attribute default not valid for its type",
       "<xs:attribute name='a' type='xs:boolean' default='maybe'/>",
       false,
       {1824, 3079}},
      {"two attributes of one name",
       "<xs:complexType name='c'><xs:attribute name='a'/><xs:attribute name='a' type='xs:int'/></xs:complexType>",
       false,
       {3087}},
      {"two attributes of ID types",
       "<xs:attributeGroup name='g'><xs:attribute name='a' type='xs:ID'/><xs:attribute name='b' type='xs:ID'/>"
       "</xs:attributeGroup>",
       false,
       {3087}},
      {"use of a fixed attribute without fixed",
       "<xs:attribute name='f' type='xs:int' fixed='1'/><xs:complexType name='c'><xs:attribute ref='t:f' "
       "default='1'/></xs:complexType>",
       false,
       {3078}},
      {"use fixing another value than its declaration",
       "<xs:attribute name='f' type='xs:decimal' fixed='1'/><xs:complexType name='c'><xs:attribute ref='t:f' "
       "fixed='2'/></xs:complexType>",
       false,
       {3078}},
      {"use fixing its declaration's value in another form",
       "<xs:attribute name='f' type='xs:decimal' fixed='1'/><xs:complexType name='c'><xs:attribute ref='t:f' "
       "fixed='1.0'/></xs:complexType>",
       true,
       {}},
      {"use value not valid for the declaration's type",
       "<xs:attribute name='f' type='xs:int'/><xs:complexType name='c'><xs:attribute ref='t:f' default='x'/>"
       "</xs:complexType>",
       false,
       {1824, 3089}},
      {"attribute default of an ID", "<xs:attribute name='a' type='xs:ID' default='x'/>", false, {3090}},
      {"notation enumeration naming a declared notation",
       "<xs:notation name='png' public='image/png'/><xs:simpleType name='s'><xs:restriction base='xs:NOTATION'>"
       "<xs:enumeration value='t:png'/></xs:restriction></xs:simpleType>",
       true,
       {}},
      {"notation enumeration naming no notation",
       "<xs:simpleType name='s'><xs:restriction base='xs:NOTATION'><xs:enumeration value='t:gif'/>"
       "</xs:restriction></xs:simpleType>",
       false,
       {1717}},
      {"facet of a type derived from a user type",
       "<xs:simpleType name='f'><xs:restriction base='xs:float'><xs:maxInclusive value='0'/></xs:restriction>"
       "</xs:simpleType><xs:simpleType name='s'><xs:restriction base='t:f'><xs:minInclusive value='-1'/>"
       "</xs:restriction></xs:simpleType>",
       true,
       {}},
  };
  for (const Case &k : cases) {
    // The ">" closes the start tag that kHead leaves open. The body therefore sits directly under
    // the schema element, and a row may hold several top-level components, as the rows with a base
    // type and a derived type do.
    xmlSchemaPtr schema = compile(kHead + ">" + k.body + "</xs:schema>");
    EXPECT_EQ(schema != nullptr, k.compiles) << k.what;
    // Exact comparison makes the rows with an empty list check for silence too: a schema that
    // compiles but raises an unexpected message fails here. The first message text is added to the
    // output only when there is one, since indexing an empty vector is undefined.
    EXPECT_EQ(codes(), k.codes) << k.what << (messages.empty() ? "" : ": " + messages[0].text);
    // Runs for refused rows as well, where the pointer is null, so the loop needs no branch of its
    // own for them.
    xmlSchemaFree(schema);
  }
}

// Each facet-consistency rule of a restriction, reached once: the facets of a base type 'b' and of
// its restriction 's', and every message raised (1717 each), in order; an empty list compiles.
TEST(SchemaParse, FacetDerivationRules) {
  // Completes the texts that name the base type. Not each comparison with a base facet has this
  // ending: maxLength 5 over a base maxLength 3 has it, while length 5 over the same base facet
  // ends at 'maxLength'. The row, not a general rule, decides whether it is appended.
  const std::string ofBase = " of the base type";
  // Raised when a facet differs from one its base marks as fixed. It can stand alone, as for
  // minInclusive 12 over a fixed 10, where the new bound is otherwise allowed. It can follow
  // another rule, as for length 5 over a fixed length 6. It does not appear when the value check
  // answers first, as for minInclusive 5 over a fixed 10.
  const std::string fixedToo = "The base type's facet is 'fixed', thus the value must not differ";
  // A bound outside the base's bounds is outside its value space: the value check answers first.
  auto outside = [](const char *value) {
    // Returns two texts, the refusal of the value by type b and then the refusal of the facet. A
    // row writes {outside("20")}, and because a vector of strings cannot convert to a string,
    // those braces copy the returned vector whole. The row thus expects two messages, not one. The
    // type name is fixed in the text, so this works only for schemas whose base type is called b
    // in urn:t.
    return std::vector<std::string>{
        std::string("'") + value + "' is not a valid value of the atomic type 'b'",
        std::string("The value '") + value + "' of the facet does not validate against the base type '{urn:t}b'"};
  };
  // One row is one pair of types. Leaving baseFacets empty puts contradictory facets on the same
  // type, while splitting them over both strings tests the comparison with the base: minLength 10
  // with maxLength 2 is tried both ways and gives the same text.
  struct Case {
    const char *base;  // the built-in base of 'b'
    const char *baseFacets;
    const char *ownFacets;
    // Doubles as the expected outcome, for the schema must compile exactly when this is empty. The
    // texts leave out the leading component name and the closing full stop with its line break,
    // which the comparison below takes care of.
    std::vector<std::string> texts;
  } cases[] = {
      {"string",
       "",
       "<xs:length value='2'/><xs:maxLength value='3'/>",
       {"It is an error for both 'length' and either of 'minLength' or 'maxLength' to be specified on the same "
        "type definition"}},
      {"decimal",
       "",
       "<xs:maxInclusive value='2'/><xs:maxExclusive value='3'/>",
       {"It is an error for both 'maxInclusive' and 'maxExclusive' to be specified on the same type definition"}},
      {"decimal",
       "",
       "<xs:minInclusive value='2'/><xs:minExclusive value='1'/>",
       {"It is an error for both 'minInclusive' and 'minExclusive' to be specified on the same type definition"}},
      {"string", "<xs:length value='6'/>", "<xs:length value='5'/>", {"'length' has to be equal to 'length'" + ofBase}},
      {"string",
       "<xs:length value='6' fixed='true'/>",
       "<xs:length value='5'/>",
       {"'length' has to be equal to 'length'" + ofBase, fixedToo}},
      {"string", "<xs:length value='5' fixed='true'/>", "<xs:length value='5'/>", {}},
      {"string",
       "<xs:minLength value='3'/>",
       "<xs:minLength value='2'/>",
       {"'minLength' has to be greater than or equal to 'minLength'" + ofBase}},
      {"string",
       "<xs:maxLength value='3'/>",
       "<xs:maxLength value='5'/>",
       {"'maxLength' has to be less than or equal to 'maxLength'" + ofBase}},
      {"string",
       "<xs:maxLength value='3'/>",
       "<xs:length value='5'/>",
       {"'length' has to be less than or equal to 'maxLength'"}},
      {"string",
       "<xs:minLength value='2'/>",
       "<xs:length value='1'/>",
       {"'length' has to be greater than or equal to 'minLength'"}},
      {"string",
       "",
       "<xs:minLength value='10'/><xs:maxLength value='2'/>",
       {"'minLength' has to be less than or equal to 'maxLength'"}},
      {"string",
       "<xs:maxLength value='2'/>",
       "<xs:minLength value='10'/>",
       {"'minLength' has to be less than or equal to 'maxLength'"}},
      {"string", "", "<xs:minLength value='2'/><xs:maxLength value='10'/>", {}},
      {"decimal",
       "",
       "<xs:maxInclusive value='3'/><xs:minInclusive value='10'/>",
       {"'maxInclusive' has to be greater than or equal to 'minInclusive'"}},
      {"decimal", "<xs:maxInclusive value='10'/>", "<xs:maxInclusive value='20'/>", {outside("20")}},
      {"decimal", "<xs:maxExclusive value='10'/>", "<xs:maxInclusive value='10'/>", {outside("10")}},
      {"decimal", "<xs:minInclusive value='10'/>", "<xs:maxInclusive value='5'/>", {outside("5")}},
      {"decimal", "<xs:minExclusive value='10'/>", "<xs:maxInclusive value='10'/>", {outside("10")}},
      {"decimal",
       "",
       "<xs:maxExclusive value='3'/><xs:minExclusive value='5'/>",
       {"'maxExclusive' has to be greater than or equal to 'minExclusive'"}},
      {"decimal", "<xs:maxExclusive value='10'/>", "<xs:maxExclusive value='20'/>", {outside("20")}},
      {"decimal", "<xs:maxInclusive value='10'/>", "<xs:maxExclusive value='20'/>", {outside("20")}},
      {"decimal",
       "<xs:minInclusive value='10'/>",
       "<xs:maxExclusive value='10'/>",
       {"'maxExclusive' has to be greater than 'minInclusive'" + ofBase}},
      {"decimal", "<xs:minExclusive value='10'/>", "<xs:maxExclusive value='10'/>", {outside("10")}},
      // The built-in integer types' own bounds count as the base's facets.
      {"positiveInteger",
       "",
       "<xs:maxExclusive value='1'/>",
       {"'maxExclusive' has to be greater than 'minInclusive'" + ofBase}},
      {"unsignedByte",
       "",
       "<xs:maxExclusive value='0'/>",
       {"'maxExclusive' has to be greater than 'minInclusive'" + ofBase}},
      {"byte",
       "",
       "<xs:maxExclusive value='-128'/>",
       {"'maxExclusive' has to be greater than 'minInclusive'" + ofBase}},
      {"positiveInteger", "", "<xs:maxExclusive value='2'/>", {}},
      {"byte", "<xs:minInclusive value='-5'/>", "<xs:maxExclusive value='-4'/>", {}},
      {"decimal",
       "",
       "<xs:minExclusive value='10'/><xs:maxInclusive value='10'/>",
       {"'minExclusive' has to be less than 'maxInclusive'"}},
      {"decimal", "<xs:minExclusive value='10'/>", "<xs:minExclusive value='5'/>", {outside("5")}},
      {"decimal", "<xs:maxInclusive value='10'/>", "<xs:minExclusive value='20'/>", {outside("20")}},
      {"decimal", "<xs:minInclusive value='10'/>", "<xs:minExclusive value='5'/>", {outside("5")}},
      {"decimal", "<xs:maxExclusive value='10'/>", "<xs:minExclusive value='10'/>", {outside("10")}},
      {"decimal",
       "",
       "<xs:minInclusive value='10'/><xs:maxExclusive value='3'/>",
       {"'minInclusive' has to be less than 'maxExclusive'"}},
      {"decimal", "<xs:minInclusive value='10' fixed='true'/>", "<xs:minInclusive value='5'/>", {outside("5")}},
      {"decimal", "<xs:maxInclusive value='10'/>", "<xs:minInclusive value='20'/>", {outside("20")}},
      {"decimal", "<xs:minExclusive value='10'/>", "<xs:minInclusive value='10'/>", {outside("10")}},
      {"decimal", "<xs:maxExclusive value='10'/>", "<xs:minInclusive value='10'/>", {outside("10")}},
      {"decimal",
       "<xs:minInclusive value='5'/><xs:maxExclusive value='10'/>",
       "<xs:minInclusive value='6'/><xs:maxInclusive value='9'/>",
       {}},
      {"decimal", "<xs:minInclusive value='10' fixed='true'/>", "<xs:minInclusive value='12'/>", {fixedToo}},
      {"decimal", "<xs:maxExclusive value='10' fixed='true'/>", "<xs:maxExclusive value='8'/>", {fixedToo}},
      {"decimal",
       "<xs:totalDigits value='3'/>",
       "<xs:totalDigits value='5'/>",
       {"'totalDigits' has to be less than or equal to 'totalDigits'" + ofBase}},
      {"decimal",
       "<xs:fractionDigits value='2'/>",
       "<xs:fractionDigits value='3'/>",
       {"'fractionDigits' has to be less than or equal to 'fractionDigits'" + ofBase}},
      {"decimal",
       "",
       "<xs:fractionDigits value='5'/><xs:totalDigits value='2'/>",
       {"'fractionDigits' has to be less than or equal to 'totalDigits'"}},
      {"decimal",
       "<xs:totalDigits value='2'/>",
       "<xs:fractionDigits value='5'/>",
       {"'fractionDigits' has to be less than or equal to 'totalDigits'"}},
      {"string",
       "<xs:whiteSpace value='collapse'/>",
       "<xs:whiteSpace value='replace'/>",
       {"The 'whitespace' value has to be equal to or stronger than the 'whitespace' value of the base type"}},
      {"string", "<xs:whiteSpace value='replace' fixed='true'/>", "<xs:whiteSpace value='collapse'/>", {fixedToo}},
      {"string", "<xs:whiteSpace value='replace'/>", "<xs:whiteSpace value='collapse'/>", {}},
  };
  // Goes through three checks per row: the outcome, the number of messages, then the code and text
  // of each message. They are expectations and not assertions, so one bad row does not hide the
  // ones after it.
  for (const Case &c : cases) {
    // Type b restricts the built-in type with the base facets and s restricts b with its own. Even
    // with no base facets, b passes on what its built-in type fixes: over positiveInteger, whose
    // least value is 1, maxExclusive 1 leaves no value and is refused, while maxExclusive 2 still
    // leaves 1 and compiles.
    const std::string text = kHead + "><xs:simpleType name='b'><xs:restriction base='xs:" + c.base + "'>" +
                             c.baseFacets + "</xs:restriction></xs:simpleType><xs:simpleType name='s'>" +
                             "<xs:restriction base='t:b'>" + c.ownFacets +
                             "</xs:restriction></xs:simpleType></xs:schema>";
    xmlSchemaPtr schema = compile(text);
    EXPECT_EQ(schema != nullptr, c.texts.empty()) << c.ownFacets;
    xmlSchemaFree(schema);
    // A mismatch in number is reported here with the first message, and the loop below still
    // compares as many as both lists have.
    EXPECT_EQ(messages.size(), c.texts.size())
        << c.baseFacets << " / " << c.ownFacets << (messages.empty() ? "" : " " + messages[0].text);
    // Both sizes bound the index because the count check above does not stop the test. With two
    // messages and one expected text, the first pair is compared and nothing is read past the
    // shorter list.
    for (size_t i = 0; i < messages.size() && i < c.texts.size(); i++) {
      // The expected code is derived from the expected text. A text that says the value is not
      // valid comes from the value check and carries 1824; the other texts carry 1717. For
      // outside("20") the codes are therefore 1824 and 1717. A new row whose text contains that
      // phrase is held to 1824 as well.
      EXPECT_EQ(messages[i].code, c.texts[i].find("is not a valid value") != std::string::npos ? 1824 : 1717)
          << c.ownFacets;
      const std::string &m = messages[i].text;
      // Messages begin with the component they concern, followed by a colon and a space. Cutting
      // at the first such pair lets the rows state only the rule: "simple type 's': The definition
      // is circular." would be reduced to "The definition is circular."
      const size_t colon = m.find(": ");
      // A message without a prefix is compared whole. The closing ".\n" is added to the expected
      // side here, which is why no row ends its text with a full stop.
      EXPECT_EQ(colon == std::string::npos ? m : m.substr(colon + 2), c.texts[i] + ".\n") << c.ownFacets;
    }
  }
}

// Length and digit counts beyond what a value holds are compared as the numbers written, not as the
// largest count they all stand for: contradictions among them are found, spellings of one number
// (leading zeros, a sign) agree.
TEST(SchemaParse, FacetDerivationRulesReadHugeCountsWhole) {
  // Serves the same purpose as in the previous test, but only on rows that compare a facet with
  // the same facet of the base type.
  const std::string ofBase = " of the base type";
  // The two numbers differ only in their last digit and both lie above nines. If counts were cut
  // down to the largest one that can be held, all three would be equal, and minLength hugePlus1
  // with maxLength huge would wrongly look consistent. The rows expect that pair to be refused and
  // the reverse pair to compile.
  const std::string huge = "1000000000000000000000000000000", hugePlus1 = "1000000000000000000000000000001";
  const std::string nines = "999999999999999999999999";  // the most a value holds
  // Writes a single facet element. The numbers are strings so that their spelling reaches the
  // parser untouched: "00" + hugePlus1 and "+" + hugePlus1 have to count as the same number, so
  // that minLength with the first and maxLength with the second compile together.
  auto facet = [](const char *name, const std::string &value, bool fixed = false) {
    return std::string("<xs:") + name + " value='" + value + "'" + (fixed ? " fixed='true'" : "") + "/>";
  };
  // The facets are std::string here, unlike in the previous table, because they are assembled at
  // run time from the helper and the long numbers.
  struct Case {
    const char *base;
    std::string baseFacets, ownFacets;
    // Empty again means that the schema compiles in silence. The row with a fixed length is one of
    // these: "000" + huge differs from huge in spelling but not in value, so the fixed facet is
    // not violated.
    std::vector<std::string> texts;
  } cases[] = {
      {"string",
       "",
       facet("minLength", hugePlus1) + facet("maxLength", huge),
       {"'minLength' has to be less than or equal to 'maxLength'"}},
      {"string",
       "",
       facet("minLength", huge) + facet("maxLength", nines),
       {"'minLength' has to be less than or equal to 'maxLength'"}},
      {"string", "", facet("minLength", huge) + facet("maxLength", hugePlus1), {}},
      {"string", "", facet("minLength", nines) + facet("maxLength", huge), {}},
      {"string", "", facet("minLength", "00" + hugePlus1) + facet("maxLength", "+" + hugePlus1), {}},
      {"string", facet("length", huge), facet("length", hugePlus1), {"'length' has to be equal to 'length'" + ofBase}},
      {"string", facet("length", huge, true), facet("length", "000" + huge), {}},
      {"string",
       facet("maxLength", huge),
       facet("maxLength", hugePlus1),
       {"'maxLength' has to be less than or equal to 'maxLength'" + ofBase}},
      {"string",
       facet("minLength", hugePlus1),
       facet("minLength", huge),
       {"'minLength' has to be greater than or equal to 'minLength'" + ofBase}},
      {"string",
       facet("maxLength", huge),
       facet("length", hugePlus1),
       {"'length' has to be less than or equal to 'maxLength'"}},
      {"decimal",
       facet("totalDigits", huge),
       facet("totalDigits", hugePlus1),
       {"'totalDigits' has to be less than or equal to 'totalDigits'" + ofBase}},
      {"decimal",
       "",
       facet("fractionDigits", hugePlus1) + facet("totalDigits", huge),
       {"'fractionDigits' has to be less than or equal to 'totalDigits'"}},
      {"decimal", facet("fractionDigits", huge, true), facet("fractionDigits", huge), {}},
  };
  for (const Case &c : cases) {
    // The same pair of types as in the previous test, b over the built-in type and s over b, so a
    // contradiction can lie within s or between s and b.
    const std::string text = kHead + "><xs:simpleType name='b'><xs:restriction base='xs:" + c.base + "'>" +
                             c.baseFacets + "</xs:restriction></xs:simpleType><xs:simpleType name='s'>" +
                             "<xs:restriction base='t:b'>" + c.ownFacets +
                             "</xs:restriction></xs:simpleType></xs:schema>";
    xmlSchemaPtr schema = compile(text);
    EXPECT_EQ(schema != nullptr, c.texts.empty()) << c.baseFacets << " / " << c.ownFacets;
    xmlSchemaFree(schema);
    EXPECT_EQ(messages.size(), c.texts.size())
        << c.baseFacets << " / " << c.ownFacets << (messages.empty() ? "" : " " + messages[0].text);
    // Stops at the shorter list, since a wrong number of messages has been noted above without
    // ending the test.
    for (size_t i = 0; i < messages.size() && i < c.texts.size(); i++) {
      // One code is enough here. The rows use lengths and digit counts, which are compared facet
      // against facet, and have no value bounds that could bring in the value check with its 1824.
      EXPECT_EQ(messages[i].code, 1717) << c.ownFacets;
      const std::string &m = messages[i].text;
      const size_t colon = m.find(": ");
      // Compares what follows the component prefix, with the full stop and line break supplied, so
      // the long numbers themselves do not have to appear in the expected texts.
      EXPECT_EQ(colon == std::string::npos ? m : m.substr(colon + 2), c.texts[i] + ".\n") << c.ownFacets;
    }
  }
}

// Compares whole messages, prefix and line break included, where the facet tests strip the prefix.
// The rows show three ways to name the culprit: a declaration by kind and expanded name, with the
// attribute at fault; a type as "simple type 's'"; and a schema element by its namespace and local
// name.
TEST(SchemaParse, MessagesNameTheComponentAndTheFault) {
  struct Case {
    const char *body;
    // The complete first message. Adjacent string literals are joined by the compiler, so the line
    // breaks in the table are not part of the text and the blanks at the joints matter.
    const char *message;
  } cases[] = {
      {"<xs:element name='a' type='t:missing'/>",
       "element decl. '{urn:t}a', attribute 'type': The QName value '{urn:t}missing' does not resolve to a(n) type "
       "definition.\n"},
      {"<xs:simpleType name='s'><xs:restriction base='t:s'/></xs:simpleType>",
       "simple type 's': The definition is circular.\n"},
      {"<xs:simpleType name='s'><xs:list/></xs:simpleType>",
       "Element '{http://www.w3.org/2001/XMLSchema}list': Either the attribute 'itemType' or the <simpleType> child "
       "must be present.\n"},
      {"<xs:simpleType name='s'><xs:annotation/></xs:simpleType>",
       "Element '{http://www.w3.org/2001/XMLSchema}simpleType': The content is not valid. Expected is (annotation?, "
       "(restriction | list | union)).\n"},
      {"<xs:element name='a' type='xs:string' default='x' fixed='y'/>",
       "Element '{http://www.w3.org/2001/XMLSchema}element': The attributes 'default' and 'fixed' are mutually "
       "exclusive.\n"},
      {"<xs:import namespace='urn:t'/>",
       "Element '{http://www.w3.org/2001/XMLSchema}import': The value of the attribute 'namespace' must not match the "
       "target namespace 'urn:t' of the importing schema.\n"},
  };
  for (const Case &k : cases) {
    // The schema is of no interest and is freed at once. The messages can still be read afterwards
    // because they are copies held by the shared list.
    xmlSchemaFree(compile(kHead + ">" + k.body + "</xs:schema>"));
    // An assertion, since the next line reads the first element. It ends the test, so later rows
    // are not tried when a row raises nothing.
    ASSERT_FALSE(messages.empty()) << k.body;
    EXPECT_EQ(messages[0].text, k.message) << k.body;
  }
}

// Two ways of having no schema at all: a well-formed document whose root is not a schema element,
// and a file that does not exist. They report different codes, 1772 and 1757.
TEST(SchemaParse, MissingSourcesAndNonSchemaDocuments) {
  // The root has the right local name but no namespace, which is not enough for it to be taken as
  // a schema.
  xmlSchemaFree(compile("<schema/>"));
  EXPECT_EQ(codes(), std::vector<int>{1772});
  EXPECT_EQ(messages[0].text, "The XML document 'in_memory_buffer' is not a schema document.\n");

  // This half builds its own context instead of calling compile, so the messages of the first half
  // must be dropped here.
  messages.clear();
  // Creating the context does not yet report the absent file. The failure shows up in the parse,
  // which is why the handler can be attached in between and still see it.
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt("/nonexistent/main.xsd");
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  EXPECT_EQ(xmlSchemaParse(ctxt), nullptr);
  xmlSchemaFreeParserCtxt(ctxt);
  ASSERT_FALSE(messages.empty());
  // Looks at the last message and not at the whole list. Loading the file may report trouble of
  // its own first; the parser's summary has to come at the end.
  EXPECT_EQ(messages.back().code, 1757);
  EXPECT_EQ(messages.back().text, "Failed to locate the main schema resource at '/nonexistent/main.xsd'.\n");
}

// Parsing from a tree changes that tree: comments, processing instructions and blank text under
// the schema element are removed. It does not take the tree over, so the document must still be
// usable after the context is freed.
TEST(SchemaParse, TheCallersDocumentIsCleanedAndStaysTheCallers) {
  // Puts five nodes under the root: a comment, a processing instruction, blank text, the element
  // declaration and blank text again. After the parse the declaration alone should be left.
  const std::string text = kHead + "><!-- c --><?pi x?>\n  <xs:element name='a'/>\n</xs:schema>";
  // With options of 0 the reader keeps blank text nodes. If it dropped them itself, the test could
  // not show that the schema parser does so.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "mem.xsd", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewDocParserCtxt(doc);
  // No error handler is registered, so the shared list is not touched and must not be consulted in
  // this test.
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  ASSERT_NE(schema, nullptr);
  // Read after the context has been freed. If the context had taken the document with it, this and
  // the following lines would work on released memory.
  xmlNodePtr root = xmlDocGetRootElement(doc);
  ASSERT_NE(root->children, nullptr);
  EXPECT_EQ(root->children->type, XML_ELEMENT_NODE);
  // Together with the line above this proves that one child is left and that it is an element,
  // whichever kind of node stood before or after it.
  EXPECT_EQ(root->children->next, nullptr);
  // The schema goes first and the document it was built from second. Freeing the document here is
  // part of the check, because a schema that owned the tree would lead to a double free.
  xmlSchemaFree(schema);
  xmlFreeDoc(doc);
}

// Each kind of global component has its own hash table in the schema, keyed by the bare name, so
// equal names of different kinds do not clash. The test looks up one component per table.
TEST(SchemaParse, GlobalsGoToTheTablesOfTheirSchema) {
  // The element a refers to the type c before c is declared, so its type can be linked only after
  // the whole document has been read.
  xmlSchemaPtr schema = compile(kHead +
                                "><xs:element name='a' type='t:c'/><xs:complexType name='c'/>"
                                "<xs:attribute name='b'/><xs:group name='g'><xs:sequence/></xs:group>"
                                "<xs:notation name='n' public='p'/></xs:schema>");
  ASSERT_NE(schema, nullptr);
  // The table stores untyped pointers, and the cast is right only because elemDecl holds element
  // declarations. The same goes for typeDecl below.
  auto *elem = static_cast<xmlSchemaElementPtr>(xmlHashLookup(schema->elemDecl, BAD_CAST "a"));
  auto *type = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "c"));
  ASSERT_NE(elem, nullptr);
  ASSERT_NE(type, nullptr);
  // A pointer comparison: the resolved type of the element has to be the very object in the type
  // table, not a copy of it or a placeholder.
  EXPECT_EQ(elem->subtypes, type);
  EXPECT_NE(xmlHashLookup(schema->attrDecl, BAD_CAST "b"), nullptr);
  EXPECT_NE(xmlHashLookup(schema->groupDecl, BAD_CAST "g"), nullptr);
  EXPECT_NE(xmlHashLookup(schema->notaDecl, BAD_CAST "n"), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(schema->targetNamespace), "urn:t");
  xmlSchemaFree(schema);
}

// An element name is an NCName, so blanks around it are collapsed away before it is checked and kept.
TEST(SchemaParse, BlanksAroundAnElementNameAreCollapsed) {
  // Blanks occur on both sides, behind and in front of the names. The tab in 'b\t' already becomes
  // a space when the XML parser normalises the attribute value, and that space is then trimmed by
  // the collapse. The third name belongs to a local element, which goes through another part of
  // the parser than the two global ones.
  xmlSchemaPtr schema = compile(kHead +
                                "><xs:element name=' a '/><xs:element name='b\t'><xs:complexType><xs:sequence>"
                                "<xs:element name=' c'/></xs:sequence></xs:complexType></xs:element></xs:schema>");
  ASSERT_NE(schema, nullptr);
  // The blanks must not be reported either. Compiling alone would not show that, as some messages
  // leave a schema standing.
  EXPECT_EQ(codes(), std::vector<int>{});
  // The lookup uses the trimmed name, so it finds the element only if the collapsed form was used
  // as the key and not just for the check.
  EXPECT_NE(xmlHashLookup(schema->elemDecl, BAD_CAST "a"), nullptr);
  auto *b = static_cast<xmlSchemaElementPtr>(xmlHashLookup(schema->elemDecl, BAD_CAST "b"));
  ASSERT_NE(b, nullptr);
  // The walk to the local element starts at the type of b, whose subtypes hold the content
  // particle. The particle's children is the sequence, the sequence's children is its first
  // particle, and that particle's children is the element declaration. The casts rely on this
  // shape, so the schema text above must keep one element inside one sequence.
  auto *content = reinterpret_cast<xmlSchemaParticlePtr>(b->subtypes->subtypes);
  auto *sequence = static_cast<xmlSchemaModelGroupPtr>(content->children);
  auto *local = static_cast<xmlSchemaElementPtr>(sequence->children->children);
  EXPECT_STREQ(reinterpret_cast<const char *>(local->name), "c");
  xmlSchemaFree(schema);
}

// What the built-in types fix without facets of their own: the integers' fractionDigits of 0, the
// white space of the string types, the lists' minLength of 1. Restrictions straight of the built-in
// type and through a user type between.
TEST(SchemaParse, FacetsTheBuiltInTypesFix) {
  // Each row pairs a refused facet with what the type already fixes. For unsignedByte,
  // fractionDigits 5 fails although totalDigits 5 would permit it, because integers have no
  // fraction digits; for int, fractionDigits 0 repeats the fixed value and passes. For NMTOKENS,
  // maxLength 0 fails because a list of at least one item cannot have at most none.
  struct Case {
    const char *base, *facets;
    bool compiles;
  } cases[] = {
      {"integer", "<xs:fractionDigits value='1'/>", false},
      {"unsignedByte", "<xs:fractionDigits value='5'/><xs:totalDigits value='5'/>", false},
      {"int", "<xs:fractionDigits value='0'/>", true},
      {"decimal", "<xs:fractionDigits value='1'/>", true},
      {"normalizedString", "<xs:whiteSpace value='preserve'/>", false},
      {"token", "<xs:whiteSpace value='replace'/>", false},
      {"token", "<xs:whiteSpace value='collapse'/>", true},
      {"string", "<xs:whiteSpace value='preserve'/>", true},
      {"NMTOKENS", "<xs:minLength value='0'/>", false},
      {"NMTOKENS", "<xs:maxLength value='0'/>", false},
      {"NMTOKENS", "<xs:minLength value='2'/>", true},
  };
  for (const Case &c : cases) {
    // The second pass puts the empty restriction b between s and the built-in type. What the
    // built-in type fixes must be found through b, which has no facets of its own.
    for (bool between : {false, true}) {
      // The list type is tried only directly. Comparing with a std::string compares the
      // characters; two plain char pointers would be compared by address.
      if (between && c.base == std::string("NMTOKENS")) continue;
      // In the first pass s restricts the built-in type itself. The schema below declares b in
      // both passes, so the base of s is the only difference between the two texts.
      const std::string base = between ? "t:b" : std::string("xs:") + c.base;
      xmlSchemaPtr schema = compile(kHead + "><xs:simpleType name='b'><xs:restriction base='xs:" + c.base +
                                    "'/></xs:simpleType><xs:simpleType name='s'><xs:restriction base='" + base + "'>" +
                                    c.facets + "</xs:restriction></xs:simpleType></xs:schema>");
      EXPECT_EQ(schema != nullptr, c.compiles) << base << " " << c.facets;
      // The first message is read only if one exists. Further messages are not looked at, so a row
      // may violate more than one rule without having to list them.
      if (!c.compiles && !messages.empty()) {
        EXPECT_EQ(messages[0].code, 1717) << base << " " << c.facets;
      }
      xmlSchemaFree(schema);
    }
  }
}

// Particle Valid (Restriction), XML Schema 1.0 Structures 3.9.6: a restriction's content model against
// its base's, each refusal naming the case that failed.
TEST(SchemaParticleRestriction, RestrictionsAreCheckedCaseByCase) {
  // The rows come in pairs around a limit. A wildcard that must occur three times accepts a group
  // of three required elements, since the group as a whole ranges from 3 to 3, and refuses a
  // sequence of two. A choice with maxOccurs 4 accepts a sequence of its two elements, as 2 is
  // within 4; the same sequence over a choice that occurs once fails in MapAndSum.
  struct Case {
    // Content models without the surrounding complex type: base becomes the content of type b,
    // restriction that of type r. Equal element names in both are what pairs the particles up.
    const char *base, *restriction;
    const char *fault;  // null when the restriction is valid
  } cases[] = {
      {"<xs:sequence><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:sequence>",
       "<xs:sequence><xs:element name='a'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence>",
       "<xs:sequence><xs:element name='a'/></xs:sequence>", "Recurse: "},
      {"<xs:sequence><xs:element name='a' maxOccurs='5'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' maxOccurs='3'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a' maxOccurs='5'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' maxOccurs='6'/></xs:sequence>", "NameAndTypeOK: "},
      {"<xs:sequence><xs:element name='a' type='xs:int'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:string'/></xs:sequence>", "NameAndTypeOK: "},
      {"<xs:sequence><xs:element name='a' type='xs:decimal'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:int'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a' fixed='1'/></xs:sequence>",
       "<xs:sequence><xs:element name='a'/></xs:sequence>", "NameAndTypeOK: "},
      // A type restricts a union through one of its members; fixed values compare as values.
      {"<xs:sequence><xs:element name='a'><xs:simpleType><xs:union memberTypes='xs:decimal xs:string'/>"
       "</xs:simpleType></xs:element></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:string'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a'><xs:simpleType><xs:union memberTypes='xs:decimal xs:string'/>"
       "</xs:simpleType></xs:element></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:boolean'/></xs:sequence>", "NameAndTypeOK: "},
      {"<xs:sequence><xs:element name='a' type='xs:int' fixed=' -1&#9;'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:int' fixed='-1'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a' type='xs:token' fixed=' x  y'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:token' fixed='x y'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a' type='xs:int' fixed='1'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:int' fixed='2'/></xs:sequence>", "NameAndTypeOK: "},
      {"<xs:sequence><xs:element name='a' type='xs:string' fixed=' x'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' type='xs:string' fixed='x'/></xs:sequence>", "NameAndTypeOK: "},
      {"<xs:choice><xs:element name='a'/><xs:element name='b'/><xs:element name='c'/></xs:choice>",
       "<xs:choice><xs:element name='a'/><xs:element name='c'/></xs:choice>", nullptr},
      {"<xs:choice><xs:element name='a'/><xs:element name='b'/></xs:choice>",
       "<xs:choice><xs:element name='a'/><xs:element name='x'/></xs:choice>", "RecurseLax: "},
      {"<xs:choice><xs:element name='a'/><xs:element name='b'/></xs:choice>",
       "<xs:sequence><xs:element name='b'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:any maxOccurs='unbounded'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' maxOccurs='4'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:any namespace='urn:o'/></xs:sequence>", "<xs:sequence><xs:element name='a'/></xs:sequence>",
       "NSCompat: "},
      {"<xs:sequence><xs:any namespace='##any'/></xs:sequence>",
       "<xs:sequence><xs:any namespace='urn:o'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:any namespace='urn:o'/></xs:sequence>",
       "<xs:sequence><xs:any namespace='##any'/></xs:sequence>", "NSSubset: "},
      {"<xs:sequence><xs:any/></xs:sequence>", "<xs:sequence><xs:any processContents='lax'/></xs:sequence>",
       "NSSubset: "},
      {"<xs:sequence><xs:any processContents='lax'/></xs:sequence>", "<xs:sequence><xs:any/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a' block='#all'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' block='extension'/></xs:sequence>", "NameAndTypeOK: "},
      {"<xs:sequence><xs:element name='a' block='substitution'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' block='#all'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:any maxOccurs='2'/></xs:sequence>",
       "<xs:sequence><xs:choice maxOccurs='3'><xs:element name='a'/><xs:element name='b'/></xs:choice>"
       "</xs:sequence>",
       "NSRecurseCheckCardinality: "},
      // The members meet the wildcard's namespaces; only the group as a whole meets its range.
      {"<xs:sequence><xs:any minOccurs='3' maxOccurs='3'/></xs:sequence>",
       "<xs:all><xs:element name='a'/><xs:element name='b'/><xs:element name='c'/></xs:all>", nullptr},
      {"<xs:sequence><xs:any minOccurs='3' maxOccurs='3'/></xs:sequence>",
       "<xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence>", "NSRecurseCheckCardinality: "},
      {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:all>",
       "<xs:sequence><xs:element name='a'/></xs:sequence>", nullptr},
      {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/><xs:element name='c' minOccurs='0'/>"
       "</xs:all>",
       "<xs:sequence><xs:element name='c'/><xs:element name='b'/></xs:sequence>", "RecurseUnordered: "},
      {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/><xs:element name='c' minOccurs='0'/>"
       "</xs:all>",
       "<xs:sequence><xs:element name='c'/><xs:element name='a'/></xs:sequence>", nullptr},
      {"<xs:all><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:all>",
       "<xs:sequence><xs:element name='b'/></xs:sequence>", "Recurse: "},
      {"<xs:choice maxOccurs='4'><xs:element name='a'/><xs:element name='b'/></xs:choice>",
       "<xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence>", nullptr},
      {"<xs:choice><xs:element name='a'/><xs:element name='b'/></xs:choice>",
       "<xs:sequence><xs:element name='a'/><xs:element name='b'/></xs:sequence>", "MapAndSum: "},
      {"<xs:sequence><xs:element name='a'/></xs:sequence>",
       "<xs:choice><xs:element name='a'/><xs:element name='b'/></xs:choice>", "Particle Valid (Restriction): "},
      // An all group of one particle is as pointless as a sequence of one; a particle that may not
      // occur is left out, and the empty rest needs an emptiable base.
      {"<xs:sequence><xs:element name='a'/></xs:sequence>", "<xs:all><xs:element name='a'/></xs:all>", nullptr},
      {"<xs:choice maxOccurs='2'><xs:element name='a'/><xs:element name='b'/></xs:choice>",
       "<xs:choice maxOccurs='2'><xs:element name='a'/></xs:choice>", nullptr},
      {"<xs:sequence><xs:element name='a' minOccurs='0'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='0'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:element name='a'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='0'/></xs:sequence>",
       "Particle Valid (Restriction): "},
      // Over an empty base, element content that can only be empty is empty content.
      {"<xs:sequence><xs:any minOccurs='0' maxOccurs='0'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' minOccurs='0' maxOccurs='0'/></xs:sequence>", nullptr},
      {"<xs:sequence><xs:any minOccurs='0' maxOccurs='0'/></xs:sequence>",
       "<xs:sequence><xs:element name='a' minOccurs='0'/></xs:sequence>", "not a valid restriction of its base type"},
  };
  for (const Case &k : cases) {
    // Only r derives from b, so a refusal can come from nothing but the comparison of the two
    // content models, or from a mistake in a row's own fragment.
    xmlSchemaPtr schema = compile(kHead + "><xs:complexType name='b'>" + k.base +
                                  "</xs:complexType><xs:complexType name='r'><xs:complexContent>"
                                  "<xs:restriction base='t:b'>" +
                                  k.restriction + "</xs:restriction></xs:complexContent></xs:complexType></xs:schema>");
    if (k.fault == nullptr) {
      // The message list is not required to be empty for a valid row; a first message is printed
      // to explain an unexpected refusal.
      EXPECT_NE(schema, nullptr) << k.restriction << (messages.empty() ? "" : ": " + messages[0].text);
    } else {
      EXPECT_EQ(schema, nullptr) << k.restriction;
      // Needed before the first message is read. A row refused in silence ends the whole test
      // here.
      ASSERT_FALSE(messages.empty()) << k.restriction;
      // All refusals of this table share one code. The case of the rule that failed can therefore
      // be told only from the text, which the next line searches.
      EXPECT_EQ(messages[0].code, 1787) << k.restriction;
      // Searches for a fragment, because the message has a component prefix in front and an
      // explanation behind. The rows end the name of the case with a colon and a blank, so
      // "Recurse: " is not found in a message that names "RecurseLax: " or
      // "NSRecurseCheckCardinality: ".
      EXPECT_NE(messages[0].text.find(k.fault), std::string::npos) << k.restriction << ": " << messages[0].text;
    }
    xmlSchemaFree(schema);
  }
}

// A head element stands for the choice of itself and its members, each once; members through a
// head that blocks substitution are not in the group, and a circular affiliation ends the walk.
TEST(SchemaParticleRestriction, MembersRestrictTheirHead) {
  // The head h has the members m and m2 and allows substitution. The head bh has bm as its
  // affiliated element but blocks substitution, so bm may not stand in for it.
  const std::string globals =
      "<xs:element name='h'/><xs:element name='m' substitutionGroup='t:h'/>"
      "<xs:element name='m2' substitutionGroup='t:h'/>"
      "<xs:element name='bh' block='substitution'/><xs:element name='bm' substitutionGroup='t:bh'/>";
  // Two elements that name each other as head. Collecting the members of a substitution group by
  // following such links has to come to an end. The pair is a separate string so that it is added
  // only where a row refers to it.
  const std::string cycle =
      "<xs:element name='x' substitutionGroup='t:y'/><xs:element name='y' substitutionGroup='t:x'/>";
  // The rows turn on how often a member may occur. Over h with maxOccurs 2, a sequence of m and h
  // is accepted because it uses two occurrences. A single m with maxOccurs 2 is not, since a
  // member counts once within the choice that h stands for. A choice that lists h twice fails too,
  // for the second h finds no partner left.
  struct Case {
    const char *base, *restriction;
    // Only the outcome is recorded. The codes and texts of particle refusals are covered by the
    // preceding test.
    bool compiles;
  } cases[] = {
      {"<xs:element ref='t:h'/>", "<xs:element ref='t:m'/>", true},
      {"<xs:element ref='t:h' maxOccurs='2'/>", "<xs:element ref='t:m' maxOccurs='2'/>", false},
      {"<xs:element ref='t:bh'/>", "<xs:element ref='t:bm'/>", false},
      {"<xs:element ref='t:h'/>", "<xs:element ref='t:x'/>", false},
      // A group restricts the head as the choice of the head and its members would be restricted.
      {"<xs:element ref='t:h'/>", "<xs:choice><xs:element ref='t:m'/><xs:element ref='t:m2'/></xs:choice>", true},
      {"<xs:element ref='t:h'/>", "<xs:choice><xs:element ref='t:m'/><xs:element name='o'/></xs:choice>", false},
      {"<xs:element ref='t:h'/>", "<xs:choice><xs:element ref='t:m' maxOccurs='2'/><xs:element ref='t:h'/></xs:choice>",
       false},
      {"<xs:element ref='t:h' maxOccurs='2'/>",
       "<xs:sequence><xs:element ref='t:m'/><xs:element ref='t:h'/></xs:sequence>", true},
      {"<xs:element ref='t:h'/>", "<xs:sequence><xs:element ref='t:m'/><xs:element ref='t:m2'/></xs:sequence>", false},
      {"<xs:element ref='t:bh'/>", "<xs:choice><xs:element ref='t:bm'/><xs:element ref='t:bh'/></xs:choice>", false},
      {"<xs:element ref='t:h'/>", "<xs:choice><xs:element ref='t:h'/><xs:element ref='t:h'/></xs:choice>", false},
  };
  for (const Case &k : cases) {
    // Decides by the row's own text whether the circular pair is needed: the one restriction that
    // refers to t:x gets it. A new row that mentions x receives it without further change.
    const bool circular = std::string(k.restriction).find("t:x") != std::string::npos;
    // Both particles are wrapped in a sequence of one, because an element reference cannot be the
    // direct content of a complex type.
    xmlSchemaPtr schema = compile(
        kHead + ">" + globals + (circular ? cycle : "") + "<xs:complexType name='b'><xs:sequence>" + k.base +
        "</xs:sequence></xs:complexType><xs:complexType name='r'><xs:complexContent>"
        "<xs:restriction base='t:b'><xs:sequence>" +
        k.restriction + "</xs:sequence></xs:restriction></xs:complexContent></xs:complexType></xs:schema>");
    EXPECT_EQ(schema != nullptr, k.compiles) << k.restriction << (messages.empty() ? "" : ": " + messages[0].text);
    xmlSchemaFree(schema);
  }
}

// A redefining attribute or model group that does not refer to the group it redefines must
// restrict it, as a restricting complex type restricts its base's attributes and content.
TEST(SchemaParse, RedefinedGroupsAreRestrictions) {
  // mkstemp replaces the six X characters in place, so this has to be a writable array and not a
  // pointer to a literal. It returns an open descriptor, and the completed path is what the schema
  // texts refer to.
  char path[] = "/tmp/schema_redefine_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The document to be redefined has no target namespace, so references such as ref='m' need no
  // prefix. Its group of attributes offers a as a decimal and b; its model group requires the
  // element a and leaves b optional.
  const std::string original =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:attributeGroup name='g'>"
      "<xs:attribute name='a' type='xs:decimal'/><xs:attribute name='b'/></xs:attributeGroup><xs:group name='m'>"
      "<xs:sequence><xs:element name='a'/><xs:element name='b' minOccurs='0'/></xs:sequence></xs:group></xs:schema>";
  // This is the POSIX call on the descriptor. The count is checked because a file cut short would
  // fail to parse and give every row a misleading result.
  ASSERT_EQ(write(fd, original.data(), original.size()), static_cast<ssize_t>(original.size()));
  // Closed before the first row, as the parser opens the document by its path. The file then
  // serves all rows and is removed after the loop.
  close(fd);
  // Narrowing a to int and dropping the optional b is a restriction. A string is not derived from
  // decimal (1789), and an attribute c has no counterpart in the original (1790). The element c is
  // refused in the same way in a model group (3081), but allowed in the last row, where the group
  // refers to its former self and so extends it.
  struct Case {
    const char *redefinition;
    std::vector<int> codes;
  } cases[] = {
      {"<xs:attributeGroup name='g'><xs:attribute name='a' type='xs:int'/></xs:attributeGroup>", {}},
      {"<xs:attributeGroup name='g'><xs:attribute name='a' type='xs:string'/></xs:attributeGroup>", {1789}},
      {"<xs:attributeGroup name='g'><xs:attribute name='a' type='xs:int'/><xs:attribute name='c'/>"
       "</xs:attributeGroup>",
       {1790}},
      {"<xs:group name='m'><xs:sequence><xs:element name='a'/></xs:sequence></xs:group>", {}},
      {"<xs:group name='m'><xs:sequence><xs:element name='a'/><xs:element name='c'/></xs:sequence></xs:group>", {3081}},
      {"<xs:group name='m'><xs:sequence><xs:group ref='m'/><xs:element name='c'/></xs:sequence></xs:group>", {}},
  };
  for (const Case &k : cases) {
    // Builds its own schema tag instead of using kHead, because the redefining document here must
    // have no target namespace, like the document it redefines.
    xmlSchemaPtr schema = compile(std::string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>") +
                                  "<xs:redefine schemaLocation='" + path + "'>" + k.redefinition +
                                  "</xs:redefine></xs:schema>");
    // In this table a message always goes with refusal, so the expected outcome follows from the
    // list of codes being empty.
    EXPECT_EQ(schema != nullptr, k.codes.empty()) << k.redefinition;
    EXPECT_EQ(codes(), k.codes) << k.redefinition << (messages.empty() ? "" : ": " + messages[0].text);
    xmlSchemaFree(schema);
  }
  // Reached when the loop is done; the expectations inside it do not leave the test early.
  unlink(path);
}

// An imported document's target namespace is the one its import names, or none with none.
TEST(SchemaParse, AnImportedDocumentDeclaresTheImportsNamespace) {
  // The import and the document must agree in both directions. Naming a namespace for a document
  // that has none fails, and so does importing without a namespace a document that declares one.
  // Both give 3082, as does a plain mismatch of two names.
  struct Case {
    const char *importedNamespace;  // attribute of the imported document's schema element
    const char *import;  // namespace attribute of the import
    std::vector<int> codes;
  } cases[] = {
      {"targetNamespace='urn:o'", "namespace='urn:o'", {}},
      {"", "namespace='urn:o'", {3082}},
      {"targetNamespace='urn:p'", "namespace='urn:o'", {3082}},
      {"targetNamespace='urn:o'", "", {3082}},
  };
  for (const Case &k : cases) {
    // Declared inside the loop so that every row starts with fresh X characters. mkstemp
    // overwrites them and would refuse the array the second time.
    char path[] = "/tmp/schema_import_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The element e is there to give the document some content. The importing schema does not
    // refer to it, so the namespace alone decides the outcome.
    const std::string imported = std::string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' ") +
                                 k.importedNamespace + "><xs:element name='e'/></xs:schema>";
    ASSERT_EQ(write(fd, imported.data(), imported.size()), static_cast<ssize_t>(imported.size()));
    close(fd);
    // The row's attribute is pasted in as text. An empty string leaves the import without a
    // namespace attribute, which is different from an empty namespace name; the latter is refused
    // by a check of its own.
    xmlSchemaPtr schema = compile(kHead + "><xs:import " + k.import + " schemaLocation='" + path + "'/></xs:schema>");
    EXPECT_EQ(schema != nullptr, k.codes.empty()) << k.importedNamespace << " / " << k.import;
    EXPECT_EQ(codes(), k.codes) << k.importedNamespace << " / " << k.import
                                << (messages.empty() ? "" : ": " + messages[0].text);
    xmlSchemaFree(schema);
    unlink(path);
  }
}

// Looks up a global type by its bare name. The result belongs to the schema and must not be used
// after the schema is freed. For an unknown name it is null, and most callers dereference it at
// once, so they pass names that their own schema text declares.
xmlSchemaTypePtr typeNamed(xmlSchemaPtr schema, const char *name) {
  return static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST name));
}

TEST(SchemaTypeFixup, SimpleTypesGetVarietyWhiteSpaceAndFacetFlags) {
  using namespace quorle::schemas;
  // The mask for the flags that say whether a type has facets and what checking them needs. Rows
  // state the exact combination under it: enumeration and pattern on int set all three, maxLength
  // on string sets only the first, and an empty restriction of the type named base takes over two
  // of them although it has no facets itself.
  constexpr int kFlags = XML_SCHEMAS_TYPE_HAS_FACETS | kTypeFacetsNeedValue | kTypeNormValueNeeded;
  // The three ways of treating blanks. A union has none of them, as its row expects 0; a list of
  // strings collapses, although the string type itself preserves.
  constexpr int kSpace = kTypeWhitespacePreserve | kTypeWhitespaceReplace | kTypeWhitespaceCollapse;
  // The expected flags are split into three groups so that a failure tells which part of the fixup
  // went wrong, while the rest of the flag word is left open.
  struct Case {
    const char *definition;  // of the simple type s
    int variety;
    int space;
    int flags;
  } cases[] = {
      {"<xs:restriction base='xs:string'><xs:whiteSpace value='replace'/></xs:restriction>",
       XML_SCHEMAS_TYPE_VARIETY_ATOMIC, kTypeWhitespaceReplace, 0},
      {"<xs:restriction base='xs:string'/>", XML_SCHEMAS_TYPE_VARIETY_ATOMIC, kTypeWhitespacePreserve, 0},
      {"<xs:restriction base='xs:token'/>", XML_SCHEMAS_TYPE_VARIETY_ATOMIC, kTypeWhitespaceCollapse, 0},
      {"<xs:list itemType='xs:string'/>", XML_SCHEMAS_TYPE_VARIETY_LIST, kTypeWhitespaceCollapse, 0},
      {"<xs:union memberTypes='xs:int xs:date'/>", XML_SCHEMAS_TYPE_VARIETY_UNION, 0, 0},
      {"<xs:restriction base='xs:int'><xs:enumeration value='1'/></xs:restriction>", XML_SCHEMAS_TYPE_VARIETY_ATOMIC,
       kTypeWhitespaceCollapse, kFlags},
      {"<xs:restriction base='xs:int'><xs:pattern value='1.*'/></xs:restriction>", XML_SCHEMAS_TYPE_VARIETY_ATOMIC,
       kTypeWhitespaceCollapse, kFlags},
      {"<xs:restriction base='xs:string'><xs:maxLength value='3'/></xs:restriction>", XML_SCHEMAS_TYPE_VARIETY_ATOMIC,
       kTypeWhitespacePreserve, XML_SCHEMAS_TYPE_HAS_FACETS},
      {"<xs:restriction base='t:base'/>", XML_SCHEMAS_TYPE_VARIETY_ATOMIC, kTypeWhitespaceCollapse,
       XML_SCHEMAS_TYPE_HAS_FACETS | kTypeFacetsNeedValue},
  };
  for (const Case &k : cases) {
    // The type named base, a decimal of at most 9, is declared for every row though only the last
    // refers to it. That row thereby shows what s inherits without any facets of its own.
    xmlSchemaPtr schema = compile(kHead +
                                  "><xs:simpleType name='base'><xs:restriction base='xs:decimal'>"
                                  "<xs:maxInclusive value='9'/></xs:restriction></xs:simpleType>"
                                  "<xs:simpleType name='s'>" +
                                  k.definition + "</xs:simpleType></xs:schema>");
    // An assertion, because the lines below dereference the type. It stops the remaining rows too.
    ASSERT_NE(schema, nullptr) << k.definition << (messages.empty() ? "" : messages[0].text);
    xmlSchemaTypePtr s = typeNamed(schema, "s");
    const int varieties = XML_SCHEMAS_TYPE_VARIETY_ATOMIC | XML_SCHEMAS_TYPE_VARIETY_LIST |
                          XML_SCHEMAS_TYPE_VARIETY_UNION;
    // Comparing under a mask ignores unrelated flags, and equality also rules out a second variety
    // bit. The same pattern is used for the two lines that follow.
    EXPECT_EQ(s->flags & varieties, k.variety) << k.definition;
    EXPECT_EQ(s->flags & kSpace, k.space) << k.definition;
    EXPECT_EQ(s->flags & kFlags, k.flags) << k.definition;
    // Simple types of every variety must carry the simple content kind, which later tells them
    // apart from complex types with element, mixed or empty content.
    EXPECT_EQ(s->contentType, XML_SCHEMA_CONTENT_SIMPLE) << k.definition;
    xmlSchemaFree(schema);
  }
}

// The member types of s are written as u and boolean. After the fixup the union u must have given
// way to its own members, at the place where it stood, so the list reads int, date, boolean. Order
// matters because the first member that accepts a value decides its type.
TEST(SchemaTypeFixup, NestedUnionsAreFlattened) {
  xmlSchemaPtr schema = compile(kHead +
                                "><xs:simpleType name='u'><xs:union memberTypes='xs:int xs:date'/></xs:simpleType>"
                                "<xs:simpleType name='s'><xs:union memberTypes='t:u xs:boolean'/></xs:simpleType>"
                                "</xs:schema>");
  ASSERT_NE(schema, nullptr);
  std::vector<std::string> members;
  for (xmlSchemaTypeLinkPtr l = typeNamed(schema, "s")->memberTypes; l != nullptr; l = l->next)
    members.push_back(reinterpret_cast<const char *>(l->type->name));
  // Built-in types keep their bare names, without the xs prefix used in the schema text.
  EXPECT_EQ(members, (std::vector<std::string>{"int", "date", "boolean"}));
  xmlSchemaFree(schema);
}

// Covers what the fixup builds for complex types: a content particle even where none was written,
// the joining of base and extension content, the inheritance and removal of attributes, and the
// simple type behind simple content. One schema holds all the types, so a single refusal would end
// every check below.
TEST(SchemaTypeFixup, ComplexContentParticlesAndAttributeUses) {
  xmlSchemaPtr schema = compile(
      kHead +
      "><xs:complexType name='mixed' mixed='true'/><xs:complexType name='empty'/>"
      "<xs:complexType name='base'><xs:sequence minOccurs='0'><xs:element name='x'/></xs:sequence>"
      "<xs:attribute name='a'/><xs:attribute name='b'/></xs:complexType>"
      "<xs:complexType name='ext'><xs:complexContent><xs:extension base='t:base'><xs:sequence>"
      "<xs:element name='y'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
      "<xs:complexType name='res'><xs:complexContent><xs:restriction base='t:base'><xs:sequence minOccurs='0'>"
      "<xs:element name='x'/></xs:sequence><xs:attribute name='b' use='prohibited'/></xs:restriction>"
      "</xs:complexContent></xs:complexType>"
      "<xs:complexType name='sc'><xs:simpleContent><xs:extension base='xs:string'><xs:attribute name='c'/>"
      "</xs:extension></xs:simpleContent></xs:complexType>"
      "<xs:complexType name='scr'><xs:simpleContent><xs:restriction base='t:sc'><xs:maxLength value='3'/>"
      "</xs:restriction></xs:simpleContent></xs:complexType></xs:schema>");
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  xmlSchemaTypePtr mixed = typeNamed(schema, "mixed"), empty = typeNamed(schema, "empty");
  // The type has mixed='true' and no content model. It still counts as mixed, since text is
  // allowed in it, while the equally bare type named empty without the attribute has empty
  // content.
  EXPECT_EQ(mixed->contentType, XML_SCHEMA_CONTENT_MIXED);
  ASSERT_NE(mixed->subtypes, nullptr);
  // The particle's term is read through the general type structure just to see what kind it is. It
  // must be a sequence that the fixup supplied, as the schema text has none.
  EXPECT_EQ(static_cast<xmlSchemaType *>(static_cast<xmlSchemaParticlePtr>(mixed->subtypes)->children)->type,
            XML_SCHEMA_TYPE_SEQUENCE);
  EXPECT_EQ(empty->contentType, XML_SCHEMA_CONTENT_EMPTY);

  xmlSchemaTypePtr ext = typeNamed(schema, "ext");
  EXPECT_EQ(ext->contentType, XML_SCHEMA_CONTENT_ELEMENTS);
  // An extension gets a new sequence around two particles: the content of the base and then its
  // own. The new outer particle occurs once, and the base's particle keeps its minOccurs of 0
  // inside it. Putting that 0 on the outside would make the added element y optional as well.
  auto *outer = static_cast<xmlSchemaParticlePtr>(ext->subtypes);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->minOccurs, 1);
  auto *seq = static_cast<xmlSchemaModelGroupPtr>(outer->children);
  ASSERT_EQ(seq->type, XML_SCHEMA_TYPE_SEQUENCE);
  ASSERT_NE(seq->children, nullptr);
  EXPECT_EQ(seq->children->minOccurs, 0);
  // Checked before the next line goes one link further. The two lines together state that exactly
  // two particles are in the sequence.
  ASSERT_NE(seq->children->next, nullptr);
  EXPECT_EQ(seq->children->next->next, nullptr);
  auto *extUses = static_cast<xmlSchemaItemList *>(ext->attrUses);
  ASSERT_NE(extUses, nullptr);
  // The extension declares no attributes, so both uses come from the base type.
  EXPECT_EQ(extUses->nbItems, 2);

  // The restriction writes only the prohibition of b. The attribute a is inherited without being
  // repeated, and b disappears instead of being kept as a prohibited entry, which leaves one use.
  auto *resUses = static_cast<xmlSchemaItemList *>(typeNamed(schema, "res")->attrUses);
  ASSERT_NE(resUses, nullptr);
  // Must hold before the first item is read in the next statement.
  ASSERT_EQ(resUses->nbItems, 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<xmlSchemaAttributeUsePtr>(resUses->items[0])->attrDecl->name),
               "a");

  xmlSchemaTypePtr sc = typeNamed(schema, "sc"), scr = typeNamed(schema, "scr");
  // An extension of a built-in type adds no facets, so its content type is the built-in object
  // itself, compared by address.
  EXPECT_EQ(sc->contentTypeDef, xmlSchemaGetBuiltInType(XML_SCHEMAS_STRING));
  ASSERT_NE(scr->contentTypeDef, nullptr);
  // A restriction of simple content needs a simple type that can carry the new facets, so one is
  // created between the complex type and string. The length limit is found on that created type,
  // whose base is string.
  EXPECT_EQ(scr->contentTypeDef->baseType, xmlSchemaGetBuiltInType(XML_SCHEMAS_STRING));
  ASSERT_NE(scr->contentTypeDef->facets, nullptr);
  EXPECT_EQ(scr->contentTypeDef->facets->type, XML_SCHEMA_FACET_MAXLENGTH);
  // The facet was written in the complex type but must not stay there as well. Its one home is the
  // content type checked above.
  EXPECT_EQ(scr->facets, nullptr);
  xmlSchemaFree(schema);
}

// The type c reaches attributes only through g2, which in turn refers to g1, so both levels have
// to be unfolded. Wildcards met on the way are intersected and not joined: urn:x and urn:y meet
// urn:y and urn:z, and only urn:y is common to both.
TEST(SchemaTypeFixup, AttributeGroupsExpandWithIntersectedWildcards) {
  xmlSchemaPtr schema = compile(
      kHead +
      "><xs:attributeGroup name='g1'><xs:attribute name='a'/>"
      "<xs:anyAttribute namespace='urn:x urn:y'/></xs:attributeGroup>"
      "<xs:attributeGroup name='g2'><xs:attributeGroup ref='t:g1'/><xs:attribute name='b'/>"
      "<xs:anyAttribute namespace='urn:y urn:z'/></xs:attributeGroup>"
      "<xs:complexType name='c'><xs:attributeGroup ref='t:g2'/></xs:complexType></xs:schema>");
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  xmlSchemaTypePtr c = typeNamed(schema, "c");
  auto *uses = static_cast<xmlSchemaItemList *>(c->attrUses);
  ASSERT_NE(uses, nullptr);
  // One use for a, two levels down, and one for b from g2 itself.
  EXPECT_EQ(uses->nbItems, 2);
  ASSERT_NE(c->attributeWildcard, nullptr);
  ASSERT_NE(c->attributeWildcard->nsSet, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(c->attributeWildcard->nsSet->value), "urn:y");
  // The end of the list right after its first entry shows that neither urn:x nor urn:z got
  // through.
  EXPECT_EQ(c->attributeWildcard->nsSet->next, nullptr);
  xmlSchemaFree(schema);
}

// Attribute uses are a set and a union's members a sequence where only the first of equal members
// can validate: what is reached twice is kept once, where it is first reached.
TEST(SchemaTypeFixup, PartsReachedTwiceAreKeptOnce) {
  // The group g1 is reached three times: twice inside g2 and once directly from the type c. For
  // the union, t:u unfolds to int and date, then date, t:u again and int are repeats, and boolean
  // is the one new member among them.
  xmlSchemaPtr schema = compile(
      kHead +
      "><xs:attributeGroup name='g1'><xs:attribute name='a'/><xs:attribute name='b'/></xs:attributeGroup>"
      "<xs:attributeGroup name='g2'><xs:attributeGroup ref='t:g1'/><xs:attributeGroup ref='t:g1'/>"
      "<xs:attribute name='c'/></xs:attributeGroup>"
      "<xs:complexType name='c'><xs:attributeGroup ref='t:g2'/><xs:attributeGroup ref='t:g1'/></xs:complexType>"
      "<xs:simpleType name='u'><xs:union memberTypes='xs:int xs:date'/></xs:simpleType>"
      "<xs:simpleType name='s'><xs:union memberTypes='t:u xs:date t:u xs:boolean xs:int'/></xs:simpleType>"
      "</xs:schema>");
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  // The streamed text is evaluated only when the check fails, and then the list has a first
  // element. A repeated reference must not be reported, unlike two separate declarations of one
  // attribute, which an earlier table expects to be refused.
  EXPECT_TRUE(messages.empty()) << messages[0].text;
  std::vector<std::string> names;
  auto *uses = static_cast<xmlSchemaItemList *>(typeNamed(schema, "c")->attrUses);
  ASSERT_NE(uses, nullptr);
  for (int i = 0; i < uses->nbItems; i++)
    names.push_back(
        reinterpret_cast<const char *>(static_cast<xmlSchemaAttributeUsePtr>(uses->items[i])->attrDecl->name));
  // The order is that of the first meeting: a and b come in through g2, which refers to g1 before
  // it declares c.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  std::vector<std::string> members;
  for (xmlSchemaTypeLinkPtr l = typeNamed(schema, "s")->memberTypes; l != nullptr; l = l->next)
    members.push_back(reinterpret_cast<const char *>(l->type->name));
  // Had a repeat replaced the earlier entry, date and int would stand behind boolean here.
  EXPECT_EQ(members, (std::vector<std::string>{"int", "date", "boolean"}));
  xmlSchemaFree(schema);
}

// A union whose value space depends on itself is circular (3003), each union on the cycle reported
// once; unions that only reach a cycle, or share members, are not.
TEST(SchemaTypeFixup, CircularUnionsAreEachReported) {
  // The table separates being on a cycle from touching one. In the third case x leads into the
  // ring of a, b and c, and d hangs off it, so neither is reported. In the fourth, the cycle
  // passes through the restriction r, but the report names the union a alone. In the diamond, d is
  // reached by several paths without any way back.
  const struct {
    const char *what;
    const char *body;
    std::vector<std::string> circular;  // the unions reported, in document order
  } cases[] = {
      {"own member", "<xs:simpleType name='a'><xs:union memberTypes='t:a xs:int'/></xs:simpleType>", {"a"}},
      {"two in a ring",
       "<xs:simpleType name='a'><xs:union memberTypes='t:b'/></xs:simpleType>"
       "<xs:simpleType name='b'><xs:union memberTypes='xs:int t:a'/></xs:simpleType>",
       {"a", "b"}},
      {"a ring and a union leading into it",
       "<xs:simpleType name='x'><xs:union memberTypes='t:a xs:int'/></xs:simpleType>"
       "<xs:simpleType name='a'><xs:union memberTypes='t:b'/></xs:simpleType>"
       "<xs:simpleType name='b'><xs:union memberTypes='t:c'/></xs:simpleType>"
       "<xs:simpleType name='c'><xs:union memberTypes='t:a t:d'/></xs:simpleType>"
       "<xs:simpleType name='d'><xs:union memberTypes='xs:int'/></xs:simpleType>",
       {"a", "b", "c"}},
      {"through a restriction of the union",
       "<xs:simpleType name='a'><xs:union memberTypes='xs:int t:r'/></xs:simpleType>"
       "<xs:simpleType name='r'><xs:restriction base='t:a'/></xs:simpleType>",
       {"a"}},
      {"a diamond of shared members",
       "<xs:simpleType name='a'><xs:union memberTypes='t:b t:c'/></xs:simpleType>"
       "<xs:simpleType name='b'><xs:union memberTypes='t:d'/></xs:simpleType>"
       "<xs:simpleType name='c'><xs:union memberTypes='t:d t:d'/></xs:simpleType>"
       "<xs:simpleType name='d'><xs:union memberTypes='xs:int xs:date'/></xs:simpleType>",
       {}},
  };
  for (const auto &c : cases) {
    xmlSchemaPtr schema = compile(kHead + ">" + c.body + "</xs:schema>");
    std::vector<std::string> reported;
    // Filters by code, so other messages that a circular definition may cause do not disturb the
    // comparison.
    for (const Message &m : messages)
      if (m.code == XML_SCHEMAP_SRC_UNION_CIRCULAR) {
        // Takes the name between the first two quotes of the message. For "simple type 'a'" the
        // quotes are at 12 and 14, so the length is 14 - 12 - 1 = 1 and the result is "a".
        const size_t open = m.text.find("'"), close = m.text.find("'", open + 1);
        reported.push_back(m.text.substr(open + 1, close - open - 1));
      }
    // Compares the names in order, which demands one report per union on the cycle: the ring of
    // three must give a, b, c with no repeats.
    EXPECT_EQ(reported, c.circular) << c.what;
    EXPECT_EQ(schema == nullptr, !c.circular.empty()) << c.what;
    xmlSchemaFree(schema);
  }
}

// Each attribute group in turn, in document order, is searched for a reference back to it; the first
// group that finds one reports it (3073) and ends the search.
TEST(SchemaTypeFixup, CircularAttributeGroupsAreReportedInTurn) {
  // Writes one attribute group with a list of references, followed by an attribute of its own. The
  // attribute is named after the group, as in ah for h, so unfolding several groups does not bring
  // two attributes of one name together and the cycle stays the only possible fault.
  auto group = [](const char *name, std::initializer_list<const char *> refs) {
    std::string g = std::string("<xs:attributeGroup name='") + name + "'>";
    for (const char *r : refs) g += std::string("<xs:attributeGroup ref='t:") + r + "'/>";
    // The list of references may be empty, as for the last group of the diamond, which then holds
    // just its attribute.
    return g + "<xs:attribute name='a" + name + "'/></xs:attributeGroup>";
  };
  // The third case has the search begin at x, which leads into a ring but is not on it. The walk
  // must end there without a report, and g, next in order, is the first to find itself. In the
  // figure of eight all three groups lie on cycles, yet only a is named because the search stops
  // with it.
  const struct {
    const char *what;
    std::string body;
    std::vector<std::string> reported;
  } cases[] = {
      {"own reference", group("g", {"g"}), {"g"}},
      {"two in a ring", group("g", {"h"}) + group("h", {"g"}), {"g"}},
      {"a group leading into a ring", group("x", {"g"}) + group("g", {"h"}) + group("h", {"g"}), {"g"}},
      {"a figure of eight", group("a", {"b"}) + group("b", {"a", "c"}) + group("c", {"b"}), {"a"}},
      {"a diamond", group("a", {"b", "c"}) + group("b", {"d"}) + group("c", {"d", "d"}) + group("d", {}), {}},
  };
  for (const auto &c : cases) {
    xmlSchemaPtr schema = compile(kHead + ">" + c.body + "</xs:schema>");
    std::vector<std::string> reported;
    for (const Message &m : messages)
      if (m.code == XML_SCHEMAP_SRC_ATTRIBUTE_GROUP_CIRCULAR) {
        // Attribute groups are named with their namespace, so the search looks for the quote
        // together with {urn:t}. Those are 8 characters: with the opening quote at 0 in '{urn:t}g'
        // the closing one is at 9, and 9 - 0 - 8 = 1 character is the name.
        const size_t open = m.text.find("'{urn:t}"), close = m.text.find("'", open + 1);
        reported.push_back(m.text.substr(open + 8, close - open - 8));
      }
    EXPECT_EQ(reported, c.reported) << c.what;
    // Reporting one group is enough to refuse the schema; the diamond, with its double reference
    // to d, compiles.
    EXPECT_EQ(schema == nullptr, !c.reported.empty()) << c.what;
    xmlSchemaFree(schema);
  }
}

// A type that derives from itself is circular; the first such type in document order is reported and
// the search ends there. Types that only lead into a circle are not.
TEST(SchemaTypeFixup, CircularDerivationIsReportedOnce) {
  // Derivation by restriction without facets, so a row made of these has no other possible fault
  // than the shape of its chain.
  auto simple = [](const char *name, const char *base) {
    return std::string("<xs:simpleType name='") + name + "'><xs:restriction base='" + base + "'/></xs:simpleType>";
  };
  // The counterpart for complex types, by extension and without content. It shows that the search
  // follows the base type in the same way for both kinds.
  auto complex = [](const char *name, const char *base) {
    return std::string("<xs:complexType name='") + name + "'><xs:complexContent><xs:extension base='" + base +
           "'/></xs:complexContent></xs:complexType>";
  };
  const struct {
    const char *what;
    std::string body;
    // Whole texts and not just names, since the message also says whether a simple or a complex
    // type is meant. The name is that of the field; in the loop below, plain messages still means
    // the shared list.
    std::vector<std::string> messages;
  } cases[] = {
      {"two in a ring",
       simple("s1", "t:s2") + simple("s2", "t:s1"),
       {"simple type 's1': The definition is circular.\n"}},
      {"a chain into a ring",
       simple("x", "t:s1") + simple("s1", "t:s2") + simple("s2", "t:s1"),
       {"simple type 's1': The definition is circular.\n"}},
      {"complex types in a ring",
       complex("c1", "t:c2") + complex("c2", "t:c3") + complex("c3", "t:c1"),
       {"complex type 'c1': The definition is circular.\n"}},
      {"a long chain", simple("a", "t:b") + simple("b", "t:c") + simple("c", "t:d") + simple("d", "xs:int"), {}},
  };
  for (const auto &c : cases) {
    xmlSchemaPtr schema = compile(kHead + ">" + c.body + "</xs:schema>");
    std::vector<std::string> reported;
    // Keeps only the messages about circular derivation. For a ring of two this must yield one
    // entry, for s1, as a report for s2 would tell the same fault twice. In the chain into a ring,
    // x comes first in the document and is passed over.
    for (const Message &m : messages)
      if (m.code == XML_SCHEMAP_ST_PROPS_CIRCULAR) reported.push_back(m.text);
    EXPECT_EQ(reported, c.messages) << c.what;
    EXPECT_EQ(schema == nullptr, !c.messages.empty()) << c.what;
    xmlSchemaFree(schema);
  }
}

// A long derivation chain is completed without following it on the machine stack.
TEST(SchemaTypeFixup, LongDerivationChainsCompile) {
  // Builds two chains, one of simple and one of complex types, both far longer than a schema would
  // normally have. Following a base type by recursion would cost one stack frame or more per step.
  std::string text = kHead + "><xs:simpleType name='t0'><xs:restriction base='xs:int'/></xs:simpleType>";
  // Used for both chains and for the number of attributes at the end. The names t5000 and c5000
  // below are written out, so they have to change along with it.
  constexpr int kSteps = 5000;
  for (int i = 1; i <= kSteps; i++)
    text += "<xs:simpleType name='t" + std::to_string(i) + "'><xs:restriction base='t:t" + std::to_string(i - 1) +
            "'/></xs:simpleType>";
  // Each step adds an attribute with a name of its own, so the uses pile up along the chain and
  // nothing is merged as a duplicate.
  for (int i = 1; i <= kSteps; i++)
    text += "<xs:complexType name='c" + std::to_string(i) + "'><xs:complexContent><xs:extension base='t:c" +
            std::to_string(i - 1) + "'><xs:attribute name='a" + std::to_string(i) +
            "'/></xs:extension></xs:complexContent></xs:complexType>";
  // The root of the complex chain comes last in the document. The types before it therefore wait
  // for a base that has not been read yet, while the simple chain above declares each base before
  // its use.
  text += "<xs:complexType name='c0'/></xs:schema>";
  xmlSchemaPtr schema = compile(text);
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  // The variety of the last simple type has to travel from int through the whole chain.
  EXPECT_TRUE(typeNamed(schema, "t5000")->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC);
  // One attribute from each step and none from c0 makes 5000, which shows that no step of the
  // chain was left out.
  EXPECT_EQ(static_cast<xmlSchemaItemList *>(typeNamed(schema, "c5000")->attrUses)->nbItems, kSteps);
  xmlSchemaFree(schema);
}

// Schema documents in a temporary folder, for what documents reach one another.
class SchemaFiles : public ::testing::Test {
 protected:
  // mkdtemp completes the template in place, hence the local array, and the result is copied to
  // the member before the array goes out of scope. A failed assertion here keeps the test body
  // from running.
  void SetUp() override {
    char tmpl[] = "/tmp/schema_parse_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // The files must go first, as rmdir removes only an empty folder. A path can be in the list more
  // than once when a test rewrites a file; the second unlink then fails and its result is ignored.
  void TearDown() override {
    for (const std::string &f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Creates or overwrites a file in the test's folder and returns its full path, which the main
  // document needs for compileFile. Inside the fixture this name hides the POSIX write used by
  // earlier tests. Documents refer to each other by bare names, which works because they all share
  // the one folder.
  std::string write(const std::string &name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    files_.push_back(path);
    return path;
  }
  // The counterpart of compile for documents on disk. Starting from a path gives the parser a
  // location against which a relative schemaLocation such as inc.xsd can be resolved; a schema
  // parsed from memory has no such folder.
  xmlSchemaPtr compileFile(const std::string &path) {
    messages.clear();
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(path.c_str());
    xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(ctxt);
    xmlSchemaFreeParserCtxt(ctxt);
    return schema;
  }
  // Without a slash at the end; write adds one between folder and file name.
  std::string dir_;
  // Everything written during the test, kept for the clean-up. A file created in the folder by
  // other means would have to be added, or the folder would stay behind.
  std::vector<std::string> files_;
};

// Like kHead an unfinished start tag, but without a target namespace, because the documents of
// these tests differ in theirs. The trailing blank separates the attributes that follow. It is a
// plain pointer, so callers wrap it in std::string before adding literals, as two pointers cannot
// be added.
const char *const kXs = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' ";

// One main document reaches three others in the three different ways and uses a component of each:
// t:s from the plain include, t:cc from the one without a namespace, and o:oe through the import.
TEST_F(SchemaFiles, IncludeImportAndChameleon) {
  write("inc.xsd", std::string(kXs) +
                       "xmlns:t='urn:t' targetNamespace='urn:t'><xs:simpleType name='s'>"
                       "<xs:restriction base='xs:int'/></xs:simpleType></xs:schema>");
  // No target namespace: its unqualified references take the includer's.
  write("cham.xsd", std::string(kXs) +
                        "><xs:complexType name='cc'><xs:attribute name='v' type='s'/>"
                        "</xs:complexType></xs:schema>");
  // A second target namespace. Its element can be referred to only through the prefix o that the
  // main document binds, and only because the import names urn:o.
  write("other.xsd", std::string(kXs) + "targetNamespace='urn:o'><xs:element name='oe' type='xs:int'/></xs:schema>");
  std::string main = write("main.xsd",
                           std::string(kXs) +
                               "xmlns:t='urn:t' xmlns:o='urn:o' xmlns='urn:t' targetNamespace='urn:t'>"
                               "<xs:include schemaLocation='inc.xsd'/><xs:include schemaLocation='cham.xsd'/>"
                               "<xs:import namespace='urn:o' schemaLocation='other.xsd'/>"
                               "<xs:element name='a' type='t:s'/><xs:element name='b' type='t:cc'/>"
                               "<xs:complexType name='r'><xs:sequence><xs:element ref='o:oe'/>"
                               "</xs:sequence></xs:complexType></xs:schema>");
  xmlSchemaPtr schema = compileFile(main);
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  // Success alone would not do here, since an import that cannot be loaded still leaves a schema
  // behind.
  EXPECT_TRUE(messages.empty());
  // The type was declared in a document without a target namespace, yet it is found in the table
  // of the main schema and carries urn:t. Its attribute type 's' has to have been resolved to the
  // type in inc.xsd, or the schema would have been refused.
  auto *cc = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "cc"));
  ASSERT_NE(cc, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(cc->targetNamespace), "urn:t");
  xmlSchemaFree(schema);
}

// An import of a namespace whose document the importing schema already includes reuses that
// document instead of refusing it (the W3C boeing set's ipo6 relies on this).
TEST_F(SchemaFiles, ImportOfAnIncludedNamespaceReusesItsDocument) {
  write("ext.xsd", std::string(kXs) + "xmlns:i='urn:i' targetNamespace='urn:i'><xs:complexType name='e'/></xs:schema>");
  // Imports the namespace urn:i from the same file that the main document includes. The file is
  // thus reached twice, first as an include and then as an import from another namespace.
  write("add.xsd", std::string(kXs) +
                       "xmlns:i='urn:i' targetNamespace='urn:a'><xs:import namespace='urn:i' schemaLocation='ext.xsd'/>"
                       "<xs:element name='x' type='i:e'/></xs:schema>");
  // The include stands before the import, so ext.xsd is already known when add.xsd asks for it.
  // The type i:e is then used from both sides, by r here and by x there.
  std::string main = write("ipo.xsd",
                           std::string(kXs) +
                               "xmlns:i='urn:i' targetNamespace='urn:i'><xs:include schemaLocation='ext.xsd'/>"
                               "<xs:import namespace='urn:a' schemaLocation='add.xsd'/>"
                               "<xs:element name='r' type='i:e'/></xs:schema>");
  xmlSchemaPtr schema = compileFile(main);
  EXPECT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  xmlSchemaFree(schema);
}

// A loop of includes back to the main document is refused as an include, not as an import.
TEST_F(SchemaFiles, IncludeLoopsSayIncluded) {
  // The path is kept because the error message quotes it. The loop closes when the second
  // document, itself reached by an include, asks for this one again.
  std::string first = write("loop-a.xsd", std::string(kXs) +
                                              "targetNamespace='urn:t'><xs:include schemaLocation='loop-b.xsd'/>"
                                              "<xs:element name='a'/></xs:schema>");
  write("loop-b.xsd", std::string(kXs) +
                          "targetNamespace='urn:t'><xs:include schemaLocation='loop-a.xsd'/>"
                          "<xs:element name='b'/></xs:schema>");
  xmlSchemaPtr schema = compileFile(first);
  EXPECT_EQ(schema, nullptr);
  // One message for the whole loop: following it further would report it again on each round, or
  // not end at all.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].code, 3050);
  // Searched for as a fragment because a component prefix stands in front. The text has to speak
  // of including, not importing, and to name the file by its full path, although the include gives
  // only the bare name.
  EXPECT_NE(messages[0].text.find("The schema document '" + first +
                                  "' cannot be included or redefined by a document it includes itself.\n"),
            std::string::npos)
      << messages[0].text;
  xmlSchemaFree(schema);
}

// Three refusals that share code 3050 and differ in their text: a document that includes itself, a
// file that is not there, and a document of another target namespace.
TEST_F(SchemaFiles, IncludeRefusals) {
  // Has a target namespace of its own, so unlike a document without one it cannot take on the
  // includer's.
  write("other-ns.xsd", std::string(kXs) + "targetNamespace='urn:x'/>");
  struct Case {
    const char *include;
    int code;
    // A fragment that occurs in just the one refusal meant. With equal codes in all rows, the text
    // alone shows that the right check answered.
    const char *message;
  } cases[] = {
      {"self.xsd", 3050, "cannot include itself"},
      {"missing.xsd", 3050, "Failed to load the document"},
      {"other-ns.xsd", 3050, "differs from 'urn:t'"},
  };
  for (const Case &k : cases) {
    // The main document is written anew for every row under the same name. In the first row the
    // included name is that of the file itself, which makes it the case of self-inclusion;
    // missing.xsd is never written.
    std::string main = write("self.xsd", std::string(kXs) + "targetNamespace='urn:t'><xs:include schemaLocation='" +
                                             k.include + "'/></xs:schema>");
    xmlSchemaPtr schema = compileFile(main);
    EXPECT_EQ(schema, nullptr) << k.include;
    // Searches all messages, as the refusal need not be the first. Loading a file that is absent
    // may add a message of its own before it.
    bool found = false;
    for (const Message &m : messages)
      found = found || (m.code == k.code && m.text.find(k.message) != std::string::npos);
    EXPECT_TRUE(found) << k.include << ": " << (messages.empty() ? "" : messages[0].text);
    xmlSchemaFree(schema);
  }
}

// A redefining type names itself as its base. That reference has to lead to the former definition,
// while all other references to the name, even those in the redefined document, lead to the new
// one.
TEST_F(SchemaFiles, RedefineDerivesFromTheRedefinedType) {
  // The element e refers to the type within the same document, which makes it possible to see
  // later which of the two definitions it got.
  write("base.xsd", std::string(kXs) +
                        "xmlns:t='urn:t' targetNamespace='urn:t'><xs:complexType name='c'>"
                        "<xs:sequence><xs:element name='x'/></xs:sequence></xs:complexType>"
                        "<xs:element name='e' type='t:c'/></xs:schema>");
  std::string main = write("main.xsd",
                           std::string(kXs) +
                               "xmlns:t='urn:t' targetNamespace='urn:t'><xs:redefine schemaLocation='base.xsd'>"
                               "<xs:complexType name='c'><xs:complexContent><xs:extension base='t:c'>"
                               "<xs:sequence><xs:element name='y'/></xs:sequence></xs:extension>"
                               "</xs:complexContent></xs:complexType></xs:redefine></xs:schema>");
  xmlSchemaPtr schema = compileFile(main);
  ASSERT_NE(schema, nullptr) << (messages.empty() ? "" : messages[0].text);
  auto *c = static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, BAD_CAST "c"));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->baseType, nullptr);
  // With the new type as its own base, the definition would be circular. The base is a second
  // object with the same name, marked as redefined, and is no longer what the table returns for c.
  EXPECT_NE(c->baseType, c);
  EXPECT_TRUE(c->baseType->flags & XML_SCHEMAS_TYPE_REDEFINED);
  auto *e = static_cast<xmlSchemaElementPtr>(xmlHashLookup(schema->elemDecl, BAD_CAST "e"));
  ASSERT_NE(e, nullptr);
  // Compared by address: the element from base.xsd has the extended type, although its own
  // document knows only the original.
  EXPECT_EQ(e->subtypes, c);
  xmlSchemaFree(schema);

  // Redefines a type that base.xsd does not contain. There is then no former definition for
  // t:nothere to refer to, and the redefinition is refused with 3081.
  main = write("bad.xsd", std::string(kXs) +
                              "xmlns:t='urn:t' targetNamespace='urn:t'><xs:redefine schemaLocation='base.xsd'>"
                              "<xs:complexType name='nothere'><xs:complexContent><xs:extension base='t:nothere'/>"
                              "</xs:complexContent></xs:complexType></xs:redefine></xs:schema>");
  EXPECT_EQ(compileFile(main), nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].code, 3081);
}

}  // namespace

namespace {

// A caller's tree may nest deeper than any parsed document; the nesting ends with an error.
TEST(SchemaParse, DeepNestingIsRefusedWithAnError) {
  // One depth that must be accepted and one that must be refused. The point at which nesting is
  // cut off lies between the two and is not pinned down, so the limit can move within that range
  // without touching the test.
  for (int depth : {900, 20000}) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    // The tree is put together by hand, because the XML parser has a depth limit of its own and
    // would not deliver one like this. The root is created without a namespace, as a namespace is
    // declared on a node that already exists; it is assigned afterwards.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "schema", nullptr);
    xmlDocSetRootElement(doc, root);
    xmlNsPtr xs = xmlNewNs(root, BAD_CAST "http://www.w3.org/2001/XMLSchema", BAD_CAST "xs");
    xmlSetNs(root, xs);
    xmlNodePtr type = xmlNewChild(root, xs, BAD_CAST "complexType", nullptr);
    xmlNewProp(type, BAD_CAST "name", BAD_CAST "c");
    xmlNodePtr cur = type;
    // Each new sequence becomes the parent of the next, so the nesting grows by one per step and
    // no two sequences are siblings. The schema is valid at either depth, which leaves depth as
    // the only reason for a refusal.
    for (int i = 0; i < depth; i++) cur = xmlNewChild(cur, xs, BAD_CAST "sequence", nullptr);
    messages.clear();
    // Reads the tree directly, without writing it out and parsing it again.
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewDocParserCtxt(doc);
    xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(ctxt);
    xmlSchemaFreeParserCtxt(ctxt);
    // Merely tells the two depths of the loop apart. A further depth would have to be sorted to
    // the right side of this value.
    if (depth < 1000) {
      EXPECT_NE(schema, nullptr) << depth;
      EXPECT_TRUE(messages.empty()) << depth;
    } else {
      EXPECT_EQ(schema, nullptr);
      // A single error for the whole tree. The levels above the cut must not each add one of their
      // own on the way back out.
      EXPECT_EQ(codes(), std::vector<int>{3033});
    }
    xmlSchemaFree(schema);
    // The document was made here and stays with the test, so it is freed in each round, after the
    // schema that was compiled from it.
    xmlFreeDoc(doc);
  }
}

}  // namespace
