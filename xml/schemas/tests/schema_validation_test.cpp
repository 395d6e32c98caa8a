// Validation of instances, one table row per validation rule: the schema, the instance, the result
// and every message in order, written from XML Schema 1.0 Structures and Datatypes. Each instance is
// validated by every driver, which must agree on the result and the messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/save.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"

namespace {

// Shared by schema compilation and by the validation runs that register record. Nothing empties it
// by itself: a run that wants just its own messages clears the list first, and the result has to
// be copied or checked before the next run adds to it.
std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  // Code and text become one string, so a single comparison checks both: code 1872 with its text
  // gives "1872 The document has ...". A null message counts as empty text, because a std::string
  // must not be built from a null pointer.
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

// No elementFormDefault is given, so global declarations live in urn:t while local elements and
// attributes have no namespace. That is why the instances write a root as t:r but its children as
// plain x, and why messages show {urn:t}r next to a bare 'x'.
const std::string kHead =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>";
// Starts with a blank so that it can be appended directly after another attribute inside a start
// tag.
const std::string kXsi = " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";

// Wraps the declarations in the common schema element and parses them. The result is null when the
// schema does not compile; the reasons are then in messages, which this function does not clear,
// so a caller that wants to show them clears the list beforehand. The caller frees the schema.
xmlSchemaPtr compile(const std::string &body) {
  const std::string text = kHead + body + "</xs:schema>";
  xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  // Registered before the parse, since the parse is what raises the errors.
  xmlSchemaSetParserStructuredErrors(p, record, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(p);
  // The schema stays usable after its parser context is gone; the drivers validate with it long
  // after this point.
  xmlSchemaFreeParserCtxt(p);
  return schema;
}

struct Outcome {
  // Either what the validation call returned or a value set by the driver: -1 when no validation
  // took place, and -2 when a driver that has just a yes or no verdict found the instance invalid.
  int result;
  std::vector<std::string> messages;
};

// Parses the instance into a tree first and validates that, with a context made for this one call,
// so nothing from an earlier run can influence it. Other tests use it as the reference for a
// context that is used repeatedly.
Outcome byTree(xmlSchemaPtr schema, const std::string &instance, int options = 0) {
  Outcome out{-1, {}};
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "instance.xml", nullptr, 0);
  // An instance that does not parse leaves the result at -1 with no messages, which no row of the
  // table expects, so a typing error in an instance shows up as a failure.
  if (doc == nullptr) return out;
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidOptions(v, options);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  // Cleared right before the run, so messages left by the compilation or by another driver are not
  // counted as this run's.
  messages.clear();
  out.result = xmlSchemaValidateDoc(v, doc);
  // A copy, because the next driver clears the shared list.
  out.messages = messages;
  xmlSchemaFreeValidCtxt(v);
  xmlFreeDoc(doc);
  return out;
}

// Validates straight from the input without a tree at hand. The messages have to equal those of
// byTree, including their order, although the content of an element is complete only when its end
// tag has been read.
Outcome byStream(xmlSchemaPtr schema, const std::string &instance) {
  Outcome out{-1, {}};
  // The buffer is handed over to the validating call below and is not freed here.
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(instance.data(), static_cast<int>(instance.size()),
                                                                CHAR_ENC_NONE);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  messages.clear();
  // The two null arguments are the caller's handler and its user data: no one listens to the
  // parser events in this run.
  out.result = xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr);
  out.messages = messages;
  xmlSchemaFreeValidCtxt(v);
  return out;
}

// The plug between a parser and its tree builder: the tree must still be built. The verdict is the
// context's; the result is 0 or the last code.
Outcome byPlug(xmlSchemaPtr schema, const std::string &instance, bool *treeBuilt) {
  // The result stays at -1 if the plug is refused. Otherwise the parser runs with the validation
  // context between it and its own handler, and the verdict is translated to 0 or -2 because
  // parsing does not return a validation code.
  Outcome out{-1, {}};
  xmlParserCtxtPtr p = xmlCreateMemoryParserCtxt(instance.data(), static_cast<int>(instance.size()));
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  messages.clear();
  // Takes the addresses of the parser's handler and user data, as it puts its own in their place
  // and remembers the old pair. It has to happen before the parse starts.
  xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(v, &p->saxHandler, &p->userData);
  if (plug != nullptr) {
    xmlParseDocument(p);
    // Anything other than 1 counts as invalid, including the -1 that the query gives on misuse.
    out.result = xmlSchemaIsValid(v) == 1 ? 0 : -2;
    // Gives the parser its own handler and user data back while both contexts still exist; freeing
    // the parser context first would leave the plug pointing at freed memory.
    xmlSchemaSAXUnplug(plug);
  }
  out.messages = messages;
  *treeBuilt = p->document != nullptr && xmlDocGetRootElement(p->document) != nullptr;
  // Freed on its own, since freeing a parser context does not free the tree it built. The check of
  // the root element above has to come before this.
  xmlFreeDoc(p->document);
  xmlFreeParserCtxt(p);
  xmlSchemaFreeValidCtxt(v);
  return out;
}

// The streaming reader over the plug: reads to the end; the verdict is the reader's.
Outcome byReader(xmlSchemaPtr schema, const std::string &instance) {
  // Here the parser is driven by the reader, one node per call, so validation advances as the loop
  // reads. Messages are therefore complete only after the loop has reached the end.
  Outcome out{-1, {}};
  xmlTextReaderPtr reader = xmlReaderForMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  messages.clear();
  // The context is attached before the first read; once reading has begun the reader refuses it.
  if (xmlTextReaderSchemaValidateCtxt(reader, v, 0) == 0) {
    // The body is empty because reading is what drives the validation. The loop ends on 0 at the
    // end of the input and on -1 after an error.
    while (xmlTextReaderRead(reader) == 1) {
    }
    // Asked after the loop, since an error in the last element or in a constraint of the root
    // would not be known earlier.
    out.result = xmlTextReaderIsValid(reader) == 1 ? 0 : -2;
  }
  out.messages = messages;
  // The reader goes first, as it still refers to the context, which remains the caller's to free.
  xmlFreeTextReader(reader);
  xmlSchemaFreeValidCtxt(v);
  return out;
}

// An element of a string type restricted by one length facet.
std::string lengthType(const char *facet, const char *value) {
  // For example, lengthType("maxLength", "2") gives an element a whose string may hold at most two
  // characters. The value is inserted as it is, so it may carry blanks and leading zeros, as one
  // row does on purpose, but no apostrophe or markup.
  return std::string("<xs:element name='a'><xs:simpleType><xs:restriction base='xs:string'><xs:") + facet + " value='" +
         value + "'/></xs:restriction></xs:simpleType></xs:element>";
}

struct Case {
  // Serves failure output alone; no test decides anything by it. It starts with the name of the
  // rule the row is about.
  const char *rule;
  // The declarations without the surrounding schema element, which compile adds.
  std::string schema;
  std::string instance;
  // The code returned by the tree and stream drivers: 0 for a valid instance, otherwise the code
  // of the last message. A missing required attribute after a disallowed one reports 1866 and then
  // 1868, so its row says 1868. The other two drivers are compared with 0 or -2 derived from this.
  int result;
  // The complete list in the order of reporting, each entry with its code, a blank and the text
  // including its final newline. A facet failure takes two entries: first the facet, as 1839 for a
  // pattern, then 1824 for the value as a whole.
  std::vector<std::string> messages;
};

// An element a nesting itself, with children b (an id) and f (a reference), opening the constraints
// that follow (closed by kEnd).
const std::string kNesting =
    "<xs:complexType name='n'><xs:sequence><xs:element ref='t:a' minOccurs='0' maxOccurs='9'/>"
    "<xs:element name='b' minOccurs='0' maxOccurs='9'><xs:complexType><xs:attribute name='id' type='xs:int'/>"
    "</xs:complexType></xs:element><xs:element name='f' minOccurs='0' maxOccurs='9'><xs:complexType>"
    "<xs:attribute name='to' type='xs:int'/></xs:complexType></xs:element></xs:sequence>"
    "<xs:attribute name='id' type='xs:int'/></xs:complexType><xs:element name='a' type='t:n'>";

// The instance's root is in urn:t; the messages name it with its namespace.
std::string inT(const std::string &local) { return "{urn:t}" + local; }

// Records with an optional int attribute, and the constraints over them (closed by kEnd).
const std::string kRecords =
    "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='e' minOccurs='0' maxOccurs='9'>"
    "<xs:complexType><xs:attribute name='n' type='xs:int'/></xs:complexType></xs:element>"
    "<xs:element name='f' minOccurs='0' maxOccurs='9'><xs:complexType><xs:attribute name='to' type='xs:int'/>"
    "</xs:complexType></xs:element></xs:sequence></xs:complexType>";
// Closes the element that kNesting and kRecords leave open, because identity constraints have to
// stand inside the element declaration, after its type.
const std::string kEnd = "</xs:element>";
// Carries kEnd itself, so nothing may follow it within the element. The field is an xs:int, so
// n='01' and n='1' are the same value and count as duplicates, reported as '1'. Targets without
// the attribute are passed over.
const std::string kUnique = "<xs:unique name='u'><xs:selector xpath='e'/><xs:field xpath='@n'/></xs:unique>" + kEnd;
// Left without kEnd so that either kEnd or kKeyref can follow. Unlike the unique constraint over
// the same nodes, it reports an e that lacks the attribute.
const std::string kKey = "<xs:key name='k'><xs:selector xpath='e'/><xs:field xpath='@n'/></xs:key>";
// Refers to the key by its qualified name t:k, so it has to be combined with kKey. With the key
// value 1, an f with to='1' finds its match and one with to='2' is reported as having none. It
// also ends the element.
const std::string kKeyref =
    "<xs:keyref name='kr' refer='t:k'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>" + kEnd;

// An all group of a0..a19, the first ten required.
std::string wideAll() {
  // Twenty elements are more than the ten names a message lists, which makes the cut visible.
  // After a3 the open ones are a0, a1, a2, a4 and so on, and the list stops at a10. After a12 and
  // a0 to a7 it runs from a8 to a18 without a12, and a19 no longer fits. Optional elements are
  // listed along with the required ones.
  std::string s = "<xs:element name='r'><xs:complexType><xs:all>";
  for (int i = 0; i < 20; i++)
    s += "<xs:element name='a" + std::to_string(i) + "' minOccurs='" + (i < 10 ? "1" : "0") + "'/>";
  return s + "</xs:all></xs:complexType></xs:element>";
}

// The table is built on the first call and then kept, so a reference into it stays valid for the
// whole program and an index always means the same row. A row added at the end is picked up by the
// parameter range without another change; a row put in the middle renumbers the tests after it.
const std::vector<Case> &cases() {
  // One trace for the nested rows: with selector .//t:a and field @id, the root (id 0) sees 5, 1,
  // 5, 2, 5 and so reports two duplicates of 5. The element with id 1 is a scope of its own, sees
  // 5, 2, 5 and reports one. The element with id 2 sees a single 5 and reports none. That makes
  // the three equal messages of that row, raised by different scopes.
  static const std::vector<Case> table = {
      {"cvc-elt.1 root without declaration",
       "<xs:element name='a' type='xs:int'/>",
       "<b xmlns='urn:t'/>",
       1845,
       {"1845 Element '" + inT("b") + "': No matching global declaration available for the validation root.\n"}},
      {"cvc-datatype-valid atomic",
       "<xs:element name='a' type='xs:int'/>",
       "<a xmlns='urn:t'>x</a>",
       1824,
       {"1824 Element '" + inT("a") + "': 'x' is not a valid value of the atomic type 'xs:int'.\n"}},
      {"cvc-datatype-valid collapsed before the facets",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:token'><xs:enumeration value='a b'/>"
       "</xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>\n  a \t b  </a>",
       0,
       {}},
      {"cvc-elt.3 a nilled element's all group is not asked for its children",
       "<xs:element name='a' nillable='true'><xs:complexType><xs:all><xs:element name='b'/><xs:element name='c'/>"
       "</xs:all></xs:complexType></xs:element>",
       "<t:a xmlns:t='urn:t' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:nil='true'/>",
       0,
       {}},
      {"cvc-datatype-valid blanks around the smaller integers collapsed",
       "<xs:element name='a'><xs:complexType><xs:sequence><xs:element name='l' type='xs:long'/>"
       "<xs:element name='i' type='xs:int'/></xs:sequence><xs:attribute name='b' type='xs:byte'/>"
       "</xs:complexType></xs:element>",
       "<t:a xmlns:t='urn:t' b=' 7 '><l>  52  </l><i>123\t</i></t:a>",
       0,
       {}},
      {"cvc-datatype-valid list items and union members normalised in turn",
       "<xs:simpleType name='u'><xs:union memberTypes='xs:int'><xs:simpleType><xs:restriction base='xs:token'>"
       "<xs:enumeration value='x'/></xs:restriction></xs:simpleType></xs:union></xs:simpleType>"
       "<xs:element name='a'><xs:complexType><xs:sequence><xs:element name='l'><xs:simpleType>"
       "<xs:list itemType='t:u'/></xs:simpleType></xs:element><xs:element name='v'><xs:simpleType>"
       "<xs:restriction base='t:u'><xs:enumeration value='x'/></xs:restriction></xs:simpleType></xs:element>"
       "</xs:sequence></xs:complexType></xs:element>",
       "<t:a xmlns:t='urn:t'><l> x\n 5\tx </l><v>\t x </v></t:a>",
       0,
       {}},
      {"cvc-datatype-valid message shows the collapsed text",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:token'><xs:pattern value='a b'/>"
       "</xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'> a \n c </a>",
       1824,
       {"1839 Element '" + inT("a") + "': [facet 'pattern'] The value 'a c' is not accepted by the pattern 'a b'.\n",
        "1824 Element '" + inT("a") + "': 'a c' is not a valid value of the local atomic type.\n"}},
      {"cvc-length-valid reads the whole limit",
       lengthType("length", "100000003"),
       "<a xmlns='urn:t'>abc</a>",
       1824,
       {"1830 Element '" + inT("a") +
            "': [facet 'length'] The value has a length of '3'; this differs from the allowed length of "
            "'100000003'.\n",
        "1824 Element '" + inT("a") + "': 'abc' is not a valid value of the local atomic type.\n"}},
      {"cvc-maxLength-valid reads the whole limit",
       lengthType("maxLength", "100000000"),
       "<a xmlns='urn:t'>abc</a>",
       0,
       {}},
      {"cvc-length-valid limit beyond 64 bits, reported as written",
       lengthType("length", "18446744073709551616"),
       "<a xmlns='urn:t'>abc</a>",
       1824,
       {"1830 Element '" + inT("a") +
            "': [facet 'length'] The value has a length of '3'; this differs from the allowed length of "
            "'18446744073709551616'.\n",
        "1824 Element '" + inT("a") + "': 'abc' is not a valid value of the local atomic type.\n"}},
      {"cvc-minLength-valid limit beyond 32 bits, reported as written",
       lengthType("minLength", "4294967301"),
       "<a xmlns='urn:t'>abc</a>",
       1824,
       {"1831 Element '" + inT("a") +
            "': [facet 'minLength'] The value has a length of '3'; this underruns the allowed minimum length of "
            "'4294967301'.\n",
        "1824 Element '" + inT("a") + "': 'abc' is not a valid value of the local atomic type.\n"}},
      {"cvc-maxLength-valid limit of 30 digits",
       lengthType("maxLength", " 000123456789012345678901234567890 "),
       "<a xmlns='urn:t'>abc</a>",
       0,
       {}},
      {"cvc-length-valid limit of 30 digits on a list",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:NMTOKENS'>"
       "<xs:length value='123456789012345678901234567890'/></xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>x y</a>",
       1825,
       {"1830 Element '" + inT("a") +
            "': [facet 'length'] The value has a length of '2'; this differs from the allowed length of "
            "'123456789012345678901234567890'.\n",
        "1825 Element '" + inT("a") + "': 'x y' is not a valid value of the local list type.\n"}},
      {"cvc-totalDigits-valid reads the whole limit",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:decimal'>"
       "<xs:totalDigits value='100000003'/><xs:fractionDigits value='100000002'/></xs:restriction>"
       "</xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>123.4567</a>",
       0,
       {}},
      {"cvc-complex-type.2.4 unexpected child",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='x'/><xs:element name='y'/>"
       "</xs:sequence></xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t'><y/></t:r>",
       1871,
       {"1871 Element 'y': This element is not expected. Expected is ( x ).\n"}},
      {"cvc-complex-type.2.4 missing child",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='x'/><xs:element name='y'/>"
       "</xs:sequence></xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t'><x/></t:r>",
       1871,
       {"1871 Element '" + inT("r") + "': Missing child element(s). Expected is ( y ).\n"}},
      // All groups of many elements list what is still open in declaration order, at most ten names.
      {"cvc-complex-type.2.4 repeated child of a wide all group",
       wideAll(),
       "<t:r xmlns:t='urn:t'><a3/><a3/></t:r>",
       1871,
       {"1871 Element 'a3': This element is not expected. Expected is one of ( a0, a1, a2, a4, a5, a6, a7, a8, a9, a10 "
        ").\n"}},
      {"cvc-complex-type.2.4 wide all group missing children",
       wideAll(),
       "<t:r xmlns:t='urn:t'><a12/><a0/><a1/><a2/><a3/><a4/><a5/><a6/><a7/></t:r>",
       1871,
       {"1871 Element '" + inT("r") +
        "': Missing child element(s). Expected is one of ( a8, a9, a10, a11, a13, a14, a15, a16, a17, a18 ).\n"}},
      {"cvc-complex-type.2.4 wide all group in reverse",
       wideAll(),
       "<t:r xmlns:t='urn:t'><a19/><a9/><a8/><a7/><a6/><a5/><a4/><a3/><a2/><a1/><a0/></t:r>",
       0,
       {}},
      {"cvc-complex-type.2.4 qualified expected names",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element ref='t:q'/></xs:sequence></xs:complexType>"
       "</xs:element><xs:element name='q'/>",
       "<t:r xmlns:t='urn:t'><t:z/></t:r>",
       1871,
       {"1871 Element '" + inT("z") + "': This element is not expected. Expected is ( " + inT("q") + " ).\n"}},
      {"cvc-complex-type.2.3 text in element-only content",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='x' minOccurs='0'/></xs:sequence>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t'> text </t:r>",
       1843,
       {"1843 Element '" + inT("r") +
        "': Character content other than whitespace is not allowed because the content type is 'element-only'.\n"}},
      {"cvc-complex-type.2.1 content in empty content",
       "<xs:element name='r'><xs:complexType/></xs:element>",
       "<t:r xmlns:t='urn:t'>x</t:r>",
       1841,
       {"1841 Element '" + inT("r") + "': Character content is not allowed, because the content type is empty.\n"}},
      {"cvc-complex-type.3.2.1 attribute not allowed",
       "<xs:element name='r'><xs:complexType/></xs:element>",
       "<t:r xmlns:t='urn:t' foo='1'/>",
       1866,
       {"1866 Element '" + inT("r") + "', attribute 'foo': The attribute 'foo' is not allowed.\n"}},
      {"cvc-complex-type.4 required attribute missing",
       "<xs:element name='r'><xs:complexType><xs:attribute name='id' use='required'/></xs:complexType>"
       "</xs:element>",
       "<t:r xmlns:t='urn:t' bar='2'/>",
       1868,
       {"1866 Element '" + inT("r") + "', attribute 'bar': The attribute 'bar' is not allowed.\n",
        "1868 Element '" + inT("r") + "': The attribute 'id' is required but missing.\n"}},
      {"cvc-au fixed attribute compared in value space",
       "<xs:element name='r'><xs:complexType><xs:attribute name='n' type='xs:decimal' fixed='1'/>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t' n='1.0'/>",
       0,
       {}},
      {"cvc-au fixed attribute mismatch",
       "<xs:element name='r'><xs:complexType><xs:attribute name='n' type='xs:decimal' fixed='1'/>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t' n='2'/>",
       1874,
       {"1874 Element '" + inT("r") +
        "', attribute 'n': The value '2' does not match the fixed value constraint '1'.\n"}},
      {"cvc-attribute value",
       "<xs:element name='r'><xs:complexType><xs:attribute name='n' type='xs:int'/>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t' n='z'/>",
       1824,
       {"1824 Element '" + inT("r") + "', attribute 'n': 'z' is not a valid value of the atomic type 'xs:int'.\n"}},
      {"cvc-wildcard strict attribute",
       "<xs:element name='r'><xs:complexType><xs:anyAttribute namespace='##other'/></xs:complexType>"
       "</xs:element>",
       "<t:r xmlns:t='urn:t' xmlns:o='urn:o' o:a='1'/>",
       1878,
       {"1878 Element '" + inT("r") +
        "', attribute '{urn:o}a': No matching global attribute declaration available, but demanded by the strict "
        "wildcard.\n"}},
      {"cvc-wildcard lax attribute",
       "<xs:element name='r'><xs:complexType><xs:anyAttribute namespace='##other' processContents='lax'/>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t' xmlns:o='urn:o' o:a='1'/>",
       0,
       {}},
      {"cvc-type.3.1.1 attribute on simple type",
       "<xs:element name='a' type='xs:int'/>",
       "<a xmlns='urn:t'" + kXsi + " foo='1' xsi:schemaLocation='urn:t x.xsd'>1</a>",
       1827,
       {"1827 Element '" + inT("a") + "', attribute 'foo': The attribute 'foo' is not allowed.\n"}},
      {"cvc-datatype-valid list item",
       "<xs:element name='a'><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>1 x</a>",
       1825,
       {"1824 Element '" + inT("a") + "': 'x' is not a valid value of the atomic type 'xs:int'.\n",
        "1825 Element '" + inT("a") + "': '1 x' is not a valid value of the local list type.\n"}},
      {"cvc-datatype-valid union second member",
       "<xs:element name='a'><xs:simpleType><xs:union memberTypes='xs:int xs:boolean'/></xs:simpleType>"
       "</xs:element>",
       "<a xmlns='urn:t'>true</a>",
       0,
       {}},
      {"cvc-enumeration-valid",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:string'><xs:enumeration value='p'/>"
       "<xs:enumeration value='q'/></xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>r</a>",
       1824,
       {"1840 Element '" + inT("a") +
            "': [facet 'enumeration'] The value 'r' is not an element of the set {'p', "
            "'q'}.\n",
        "1824 Element '" + inT("a") + "': 'r' is not a valid value of the local atomic type.\n"}},
      {"cvc-enumeration-valid the nearest type declaring enumerations decides",
       "<xs:simpleType name='b'><xs:restriction base='xs:token'><xs:enumeration value='a'/><xs:enumeration value='b'/>"
       "<xs:enumeration value='c'/><xs:enumeration value='d'/><xs:enumeration value='e'/><xs:enumeration value='f'/>"
       "</xs:restriction></xs:simpleType><xs:element name='a'><xs:complexType><xs:sequence><xs:element name='v'>"
       "<xs:simpleType><xs:restriction base='t:b'><xs:enumeration value='c'/><xs:enumeration value='f'/>"
       "</xs:restriction></xs:simpleType></xs:element><xs:element name='w'><xs:simpleType><xs:restriction base='t:b'>"
       "<xs:enumeration value='c'/><xs:enumeration value='f'/></xs:restriction></xs:simpleType></xs:element>"
       "</xs:sequence></xs:complexType></xs:element>",
       "<t:a xmlns:t='urn:t'><v>\n f </v><w>e</w></t:a>",
       1824,
       {"1840 Element 'w': [facet 'enumeration'] The value 'e' is not an element of the set {'c', 'f'}.\n",
        "1824 Element 'w': 'e' is not a valid value of the local atomic type.\n"}},
      {"cvc-enumeration-valid list values compare item by item",
       "<xs:simpleType name='l'><xs:list itemType='xs:token'/></xs:simpleType><xs:element name='a'><xs:simpleType>"
       "<xs:restriction base='t:l'><xs:enumeration value='x y'/><xs:enumeration value='y'/></xs:restriction>"
       "</xs:simpleType></xs:element>",
       "<a xmlns='urn:t'> x \t y </a>",
       0,
       {}},
      {"cvc-maxLength-valid on content",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:string'><xs:maxLength value='2'/>"
       "</xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>abc</a>",
       1824,
       {"1832 Element '" + inT("a") +
            "': [facet 'maxLength'] The value has a length of '3'; this exceeds the allowed maximum length of '2'.\n",
        "1824 Element '" + inT("a") + "': 'abc' is not a valid value of the local atomic type.\n"}},
      {"cvc-minLength-valid on an attribute",
       "<xs:simpleType name='s'><xs:restriction base='xs:string'><xs:minLength value='3'/></xs:restriction>"
       "</xs:simpleType><xs:element name='r'><xs:complexType><xs:attribute name='n' type='t:s'/>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t' n='ab'/>",
       1824,
       {"1831 Element '" + inT("r") +
            "', attribute 'n': [facet 'minLength'] The value 'ab' has a length of '2'; this underruns the allowed "
            "minimum length of '3'.\n",
        "1824 Element '" + inT("r") + "', attribute 'n': 'ab' is not a valid value of the atomic type '" + inT("s") +
            "'.\n"}},
      {"cvc-pattern-valid sees the collapsed text",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:token'><xs:pattern value='a b'/>"
       "</xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>  a   b </a>",
       0,
       {}},
      {"cvc-maxInclusive-valid",
       "<xs:element name='a'><xs:simpleType><xs:restriction base='xs:int'><xs:maxInclusive value='5'/>"
       "</xs:restriction></xs:simpleType></xs:element>",
       "<a xmlns='urn:t'>6</a>",
       1824,
       {"1834 Element '" + inT("a") +
            "': [facet 'maxInclusive'] The value '6' is greater than the maximum value "
            "allowed ('5').\n",
        "1824 Element '" + inT("a") + "': '6' is not a valid value of the local atomic type.\n"}},
      {"cvc-elt.3.1 not nillable",
       "<xs:element name='a' type='xs:int'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:nil='true'>1</a>",
       1847,
       {"1847 Element '" + inT("a") + "': The element is not 'nillable'.\n"}},
      {"cvc-elt.3.2.1 nilled with content",
       "<xs:element name='a' type='xs:int' nillable='true'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:nil='true'>1</a>",
       1848,
       {"1848 Element '" + inT("a") +
        "': Neither character nor element content is allowed because the element is "
        "'nilled'.\n"}},
      {"cvc-elt.3.2.1 nilled and empty",
       "<xs:element name='a' type='xs:int' nillable='true'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:nil='true'/>",
       0,
       {}},
      {"cvc-elt.3.1 nil not a boolean",
       "<xs:element name='a' type='xs:int' nillable='true'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:nil='maybe'>1</a>",
       1824,
       {"1824 Element '" + inT("a") +
        "', attribute '{http://www.w3.org/2001/XMLSchema-instance}nil': 'maybe' is not a valid value of the atomic "
        "type 'xs:boolean'.\n"}},
      {"cvc-elt.4.2 xsi:type unresolved",
       "<xs:element name='a' type='xs:int'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:type='t:none' xmlns:t='urn:t'>1</a>",
       1851,
       {"1851 Element '" + inT("a") +
        "', attribute '{http://www.w3.org/2001/XMLSchema-instance}type': The QName value '{urn:t}none' of the "
        "xsi:type attribute does not resolve to a type definition.\n"}},
      {"cvc-elt.4.3 xsi:type not derived",
       "<xs:element name='a' type='xs:int'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:type='xs:string' xmlns:xs='http://www.w3.org/2001/XMLSchema'>x</a>",
       1824,
       {"1852 Element '" + inT("a") +
            "', attribute '{http://www.w3.org/2001/XMLSchema-instance}type': The type definition "
            "'{http://www.w3.org/2001/XMLSchema}string', specified by xsi:type, is blocked or not validly derived "
            "from the type definition of the element declaration.\n",
        "1824 Element '" + inT("a") + "': 'x' is not a valid value of the atomic type 'xs:int'.\n"}},
      {"cvc-elt.4.3 xsi:type derived",
       "<xs:simpleType name='small'><xs:restriction base='xs:int'><xs:maxInclusive value='9'/></xs:restriction>"
       "</xs:simpleType><xs:element name='a' type='xs:int'/>",
       "<a xmlns='urn:t'" + kXsi + " xsi:type='t:small' xmlns:t='urn:t'>12</a>",
       1824,
       {"1834 Element '" + inT("a") +
            "': [facet 'maxInclusive'] The value '12' is greater than the maximum value "
            "allowed ('9').\n",
        "1824 Element '" + inT("a") + "': '12' is not a valid value of the atomic type '" + inT("small") + "'.\n"}},
      {"cvc-elt.2 abstract declaration",
       "<xs:element name='h' abstract='true'/>",
       "<t:h xmlns:t='urn:t'/>",
       1846,
       {"1846 Element '" + inT("h") + "': The element declaration is abstract.\n"}},
      {"cvc-elt.5.2.2 fixed content compared as text",
       "<xs:element name='a' type='xs:string' fixed='x'/>",
       "<a xmlns='urn:t'> x </a>",
       1858,
       {"1858 Element '" + inT("a") + "': The actual value ' x ' does not match the fixed value constraint 'x'.\n"}},
      {"cvc-elt.5.1 empty element takes the default",
       "<xs:element name='a' type='xs:int' default='3'/>",
       "<a xmlns='urn:t'/>",
       0,
       {}},
      {"cvc-wildcard skip",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:any namespace='##other' processContents='skip'/>"
       "</xs:sequence></xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t'><o:x xmlns:o='urn:o' junk='1'><anything/></o:x></t:r>",
       0,
       {}},
      {"cvc-wildcard strict element",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:any namespace='##other'/></xs:sequence>"
       "</xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t'><o:x xmlns:o='urn:o'/></t:r>",
       1845,
       {"1845 Element '{urn:o}x': No matching global element declaration available, but demanded by the strict "
        "wildcard.\n"}},
      {"cvc-datatype-valid QName prefix unbound",
       "<xs:element name='a' type='xs:QName'/>",
       "<a xmlns='urn:t'>p:x</a>",
       1824,
       {"1824 Element '" + inT("a") + "': The QName value 'p:x' has no corresponding namespace declaration in scope.\n",
        "1824 Element '" + inT("a") + "': 'p:x' is not a valid value of the atomic type 'xs:QName'.\n"}},
      {"cvc-complex-type.2.2 child of a simple content type",
       "<xs:element name='a'><xs:complexType><xs:simpleContent><xs:extension base='xs:int'>"
       "<xs:attribute name='u'/></xs:extension></xs:simpleContent></xs:complexType></xs:element>",
       "<a xmlns='urn:t' u='1'><b/></a>",
       1842,
       {"1842 Element '" + inT("a") +
        "': Element content is not allowed, because the content type is a simple type definition.\n"}},
      {"cvc-identity-constraint.4.1 unique duplicates in value space",
       kRecords + kUnique,
       "<t:r xmlns:t='urn:t'><e n='01'/><e n='1'/></t:r>",
       1877,
       {"1877 Element 'e': Duplicate key-sequence ['1'] in unique identity-constraint '" + inT("u") + "'.\n"}},
      {"cvc-identity-constraint.4.1 unique in nested scopes",
       "<xs:complexType name='n'><xs:sequence><xs:element ref='t:a' minOccurs='0' maxOccurs='9'/>"
       "<xs:element name='v' type='xs:int' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:int'/>"
       "</xs:complexType><xs:element name='a' type='t:n'><xs:unique name='u'><xs:selector xpath='.//t:a'/>"
       "<xs:field xpath='@id'/><xs:field xpath='v'/></xs:unique></xs:element>",
       "<t:a xmlns:t='urn:t' id='1'><t:a id='2'><t:a id='3'><v>5</v></t:a><t:a id='4'/></t:a>"
       "<t:a id='3'><v>5</v></t:a><t:a id='4'><v>6</v></t:a></t:a>",
       1877,
       {"1877 Element '" + inT("a") + "': Duplicate key-sequence ['3', '5'] in unique identity-constraint '" +
        inT("u") + "'.\n"}},
      {"cvc-identity-constraint.4.1 nested scopes each report a duplicate they hold",
       "<xs:complexType name='n'><xs:sequence><xs:element ref='t:a' minOccurs='0' maxOccurs='9'/>"
       "<xs:element name='v' type='xs:int' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:int'/>"
       "</xs:complexType><xs:element name='a' type='t:n'>"
       "<xs:unique name='u'><xs:selector xpath='.//t:a'/><xs:field xpath='@id'/></xs:unique></xs:element>",
       "<t:a xmlns:t='urn:t' id='0'><t:a id='5'/><t:a id='1'><t:a id='5'/><t:a id='2'><t:a id='5'/></t:a></t:a>"
       "</t:a>",
       1877,
       {"1877 Element '" + inT("a") + "': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") +
            "'.\n",
        "1877 Element '" + inT("a") + "': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") +
            "'.\n",
        "1877 Element '" + inT("a") + "': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") +
            "'.\n"}},
      {"cvc-identity-constraint.4.1 sibling scopes do not see each other's targets",
       "<xs:complexType name='n'><xs:sequence><xs:element ref='t:a' minOccurs='0' maxOccurs='9'/>"
       "<xs:element name='v' type='xs:int' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:int'/>"
       "</xs:complexType><xs:element name='a' type='t:n'>"
       "<xs:unique name='u'><xs:selector xpath='.//t:a'/><xs:field xpath='@id'/></xs:unique></xs:element>",
       "<t:a xmlns:t='urn:t' id='0'><t:a id='1'><t:a id='5'/></t:a><t:a id='2'><t:a id='5'/><t:a id='0'/></t:a></t:a>",
       1877,
       {"1877 Element '" + inT("a") + "': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") +
        "'.\n"}},
      {"cvc-identity-constraint.4.2.1 nested scopes each miss a key's field",
       "<xs:complexType name='n'><xs:sequence><xs:element ref='t:a' minOccurs='0' maxOccurs='9'/>"
       "<xs:element name='v' type='xs:int' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:int'/>"
       "</xs:complexType><xs:element name='a' type='t:n'>"
       "<xs:key name='k'><xs:selector xpath='.//t:a'/><xs:field xpath='@id'/></xs:key></xs:element>",
       "<t:a xmlns:t='urn:t' id='0'><t:a id='1'><t:a/></t:a></t:a>",
       1877,
       {"1877 Element '" + inT("a") + "': Not all fields of key identity-constraint '" + inT("k") +
            "' evaluate to a node.\n",
        "1877 Element '" + inT("a") + "': Not all fields of key identity-constraint '" + inT("k") +
            "' evaluate to a node.\n"}},
      {"cvc-identity-constraint.3 nested scopes each report a field with many nodes, then the repeated first values",
       "<xs:complexType name='n'><xs:sequence><xs:element ref='t:a' minOccurs='0' maxOccurs='9'/>"
       "<xs:element name='v' type='xs:int' minOccurs='0'/></xs:sequence><xs:attribute name='id' type='xs:int'/>"
       "</xs:complexType><xs:element name='a' type='t:n'>"
       "<xs:unique name='u'><xs:selector xpath='.//t:a'/><xs:field xpath='.//v'/></xs:unique></xs:element>",
       "<t:a xmlns:t='urn:t' id='0'><t:a id='1'><t:a id='2'><t:a id='3'><v>1</v></t:a><v>2</v></t:a></t:a></t:a>",
       1877,
       {"1877 Element 'v': The XPath './/v' of a field of unique identity-constraint '" + inT("u") +
            "' evaluates to a node-set with more than one member.\n",
        "1877 Element 'v': The XPath './/v' of a field of unique identity-constraint '" + inT("u") +
            "' evaluates to a node-set with more than one member.\n",
        "1877 Element 'v': The XPath './/v' of a field of unique identity-constraint '" + inT("u") +
            "' evaluates to a node-set with more than one member.\n",
        "1877 Element '" + inT("a") + "': Duplicate key-sequence ['1'] in unique identity-constraint '" + inT("u") +
            "'.\n",
        "1877 Element '" + inT("a") + "': Duplicate key-sequence ['1'] in unique identity-constraint '" + inT("u") +
            "'.\n",
        "1877 Element '" + inT("a") + "': Duplicate key-sequence ['1'] in unique identity-constraint '" + inT("u") +
            "'.\n"}},
      {"cvc-identity-constraint.4.1 nested scopes report the duplicates two steps below them",
       kNesting + "<xs:unique name='u'><xs:selector xpath='.//t:a/b'/><xs:field xpath='@id'/></xs:unique>" + kEnd,
       "<t:a xmlns:t='urn:t' id='0'><t:a id='1'><t:a id='2'><t:a id='3'><b id='5'/></t:a><b id='5'/></t:a>"
       "<b id='5'/></t:a></t:a>",
       1877,
       {"1877 Element 'b': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") + "'.\n",
        "1877 Element 'b': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") + "'.\n",
        "1877 Element 'b': Duplicate key-sequence ['5'] in unique identity-constraint '" + inT("u") + "'.\n"}},
      {"cvc-identity-constraint.4.1 a child's field found after a subtree deeper than it reaches",
       kNesting + "<xs:unique name='u'><xs:selector xpath='.//t:a'/><xs:field xpath='b/@id'/></xs:unique>" + kEnd,
       "<t:a xmlns:t='urn:t'><t:a id='1'><t:a><t:a><t:a/></t:a></t:a><b id='7'/></t:a><t:a><b id='7'/></t:a></t:a>",
       1877,
       {"1877 Element '" + inT("a") + "': Duplicate key-sequence ['7'] in unique identity-constraint '" + inT("u") +
        "'.\n"}},
      {"cvc-identity-constraint.4.3 nested keyrefs see the keys bubbled up from every level below",
       kNesting +
           "<xs:key name='k'><xs:selector xpath='b'/><xs:field xpath='@id'/></xs:key>"
           "<xs:keyref name='kr' refer='t:k'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref>" +
           kEnd,
       "<t:a xmlns:t='urn:t'><t:a><b id='1'/><b id='2'/></t:a><t:a><t:a><b id='2'/></t:a><b id='3'/><f to='2'/></t:a>"
       "<b id='1'/><f to='1'/><f to='2'/><f to='3'/><f to='4'/></t:a>",
       1877,
       {"1877 Element 'f': More than one match found for key-sequence ['1'] of keyref '" + inT("kr") + "'.\n",
        "1877 Element 'f': More than one match found for key-sequence ['2'] of keyref '" + inT("kr") + "'.\n",
        "1877 Element 'f': No match found for key-sequence ['4'] of keyref '" + inT("kr") + "'.\n"}},
      {"cvc-identity-constraint.4.1 unique skips targets without fields",
       kRecords + kUnique,
       "<t:r xmlns:t='urn:t'><e/><e/><e n='2'/></t:r>",
       0,
       {}},
      {"cvc-identity-constraint.4.2.1 key field missing",
       kRecords + kKey + kEnd,
       "<t:r xmlns:t='urn:t'><e n='1'/><e/></t:r>",
       1877,
       {"1877 Element 'e': Not all fields of key identity-constraint '" + inT("k") + "' evaluate to a node.\n"}},
      {"cvc-identity-constraint.4.3 keyref without match",
       kRecords + kKey + kKeyref,
       "<t:r xmlns:t='urn:t'><e n='1'/><f to='1'/><f to='2'/></t:r>",
       1877,
       {"1877 Element 'f': No match found for key-sequence ['2'] of keyref '" + inT("kr") + "'.\n"}},
      {"cvc-identity-constraint.4.3 keyref matches",
       kRecords + kKey + kKeyref,
       "<t:r xmlns:t='urn:t'><e n='3'/><f to='3'/></t:r>",
       0,
       {}},
      {"cvc-identity-constraint.4.3 keyref matches equal values of other types",
       "<xs:element name='r'><xs:complexType><xs:sequence>"
       "<xs:element name='e' maxOccurs='9'><xs:complexType><xs:attribute name='n' type='xs:int'/>"
       "<xs:attribute name='s' type='xs:string'/></xs:complexType></xs:element>"
       "<xs:element name='f' maxOccurs='9'><xs:complexType><xs:attribute name='to' type='xs:decimal'/>"
       "<xs:attribute name='s' type='xs:token'/></xs:complexType></xs:element></xs:sequence></xs:complexType>"
       "<xs:key name='k'><xs:selector xpath='e'/><xs:field xpath='@n'/><xs:field xpath='@s'/></xs:key>"
       "<xs:keyref name='kr' refer='t:k'><xs:selector xpath='f'/><xs:field xpath='@to'/><xs:field xpath='@s'/>"
       "</xs:keyref></xs:element>",
       "<t:r xmlns:t='urn:t'><e n='5' s='a b'/><e n='-20' s='c'/><f to='5.0' s=' a  b '/><f to='-020.000' s='c'/>"
       "<f to='5.5' s='a b'/><f to='5' s='a'/></t:r>",
       1877,
       {"1877 Element 'f': No match found for key-sequence ['5.5', 'a b'] of keyref '" + inT("kr") + "'.\n",
        "1877 Element 'f': No match found for key-sequence ['5.0', 'a'] of keyref '" + inT("kr") + "'.\n"}},
      {"cvc-identity-constraint.4.1 unique duplicates across types",
       "<xs:element name='r'><xs:complexType><xs:sequence>"
       "<xs:element name='e' maxOccurs='9'><xs:complexType><xs:attribute name='n' type='xs:long'/>"
       "</xs:complexType></xs:element>"
       "<xs:element name='d' maxOccurs='9'><xs:complexType><xs:attribute name='n' type='xs:decimal'/>"
       "</xs:complexType></xs:element></xs:sequence></xs:complexType>"
       "<xs:unique name='u'><xs:selector xpath='e|d'/><xs:field xpath='@n'/></xs:unique></xs:element>",
       "<t:r xmlns:t='urn:t'><e n='7'/><e n='70'/><d n='7.00'/><d n='0.7'/></t:r>",
       1877,
       {"1877 Element 'd': Duplicate key-sequence ['7.0'] in unique identity-constraint '" + inT("u") + "'.\n"}},
      {"cvc-identity-constraint.4.3 keyref to a key value of two scopes",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='g' maxOccurs='9'><xs:complexType>"
       "<xs:sequence><xs:element name='e' maxOccurs='9'><xs:complexType><xs:attribute name='n' type='xs:int'/>"
       "</xs:complexType></xs:element></xs:sequence></xs:complexType><xs:key name='k'><xs:selector xpath='e'/>"
       "<xs:field xpath='@n'/></xs:key></xs:element><xs:element name='f' maxOccurs='9'><xs:complexType>"
       "<xs:attribute name='to' type='xs:int'/></xs:complexType></xs:element></xs:sequence></xs:complexType>"
       "<xs:keyref name='kr' refer='t:k'><xs:selector xpath='f'/><xs:field xpath='@to'/></xs:keyref></xs:element>",
       "<t:r xmlns:t='urn:t'><g><e n='1'/></g><g><e n='1'/><e n='2'/></g><f to='1'/><f to='2'/></t:r>",
       1877,
       {"1877 Element 'f': More than one match found for key-sequence ['1'] of keyref '" + inT("kr") + "'.\n"}},
      {"cvc-identity-constraint.3 field of non-simple type",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='e' maxOccurs='9'><xs:complexType>"
       "<xs:sequence><xs:element name='c' minOccurs='0'/></xs:sequence></xs:complexType></xs:element>"
       "</xs:sequence></xs:complexType><xs:unique name='u'><xs:selector xpath='e'/><xs:field xpath='.'/>"
       "</xs:unique></xs:element>",
       "<t:r xmlns:t='urn:t'><e/></t:r>",
       1877,
       {"1877 Element 'e': The XPath '.' of a field of unique identity-constraint '" + inT("u") +
        "' does evaluate to a node of non-simple type.\n"}},
      {"cvc-identity-constraint.3 field selecting two nodes",
       "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='e' maxOccurs='9'><xs:complexType>"
       "<xs:sequence><xs:element name='c' type='xs:int' maxOccurs='2'/></xs:sequence></xs:complexType>"
       "</xs:element></xs:sequence></xs:complexType><xs:unique name='u'><xs:selector xpath='e'/>"
       "<xs:field xpath='c'/></xs:unique></xs:element>",
       "<t:r xmlns:t='urn:t'><e><c>1</c><c>2</c></e></t:r>",
       1877,
       {"1877 Element 'c': The XPath 'c' of a field of unique identity-constraint '" + inT("u") +
        "' evaluates to a node-set with more than one member.\n"}},
      {"cvc-datatype-valid decimals and integers are held to 24 digits, and say so",
       "<xs:simpleType name='dec'><xs:restriction base='xs:decimal'><xs:maxInclusive value='10'/></xs:restriction>"
       "</xs:simpleType><xs:element name='r'><xs:complexType><xs:sequence>"
       "<xs:element name='d' type='xs:decimal' maxOccurs='3'/><xs:element name='i' type='xs:integer'/>"
       "<xs:element name='p' type='xs:positiveInteger'/><xs:element name='u' type='t:dec'/>"
       "<xs:element name='v'><xs:simpleType><xs:restriction base='xs:integer'/></xs:simpleType></xs:element>"
       "<xs:element name='l' type='xs:long'/><xs:element name='n' type='xs:negativeInteger'/>"
       "<xs:element name='x' type='xs:integer'/></xs:sequence></xs:complexType></xs:element>",
       "<t:r xmlns:t='urn:t'><d>123456789012345678901234</d><d>0.0000000000000000000000001</d>"
       "<d>-1234567890.123456789012345</d><i> 0001234567890123456789012345 </i><p>1234567890123456789012345</p>"
       "<u>1234567890123456789012345</u><v>-1234567890123456789012345</v><l>1234567890123456789012345</l>"
       "<n>1234567890123456789012345</n><x>1.0000000000000000000000000</x></t:r>",
       1824,
       {"1824 Element 'd': '0.0000000000000000000000001' is not a valid value of the atomic type 'xs:decimal': "
        "decimals and integers are held to 24 digits.\n",
        "1824 Element 'd': '-1234567890.123456789012345' is not a valid value of the atomic type 'xs:decimal': "
        "decimals and integers are held to 24 digits.\n",
        "1824 Element 'i': '0001234567890123456789012345' is not a valid value of the atomic type 'xs:integer': "
        "decimals and integers are held to 24 digits.\n",
        "1824 Element 'p': '1234567890123456789012345' is not a valid value of the atomic type "
        "'xs:positiveInteger': decimals and integers are held to 24 digits.\n",
        "1824 Element 'u': '1234567890123456789012345' is not a valid value of the atomic type '" + inT("dec") +
            "': decimals and integers are held to 24 digits.\n",
        "1824 Element 'v': '-1234567890123456789012345' is not a valid value of the local atomic type: decimals "
        "and integers are held to 24 digits.\n",
        "1824 Element 'l': '1234567890123456789012345' is not a valid value of the atomic type 'xs:long'.\n",
        "1824 Element 'n': '1234567890123456789012345' is not a valid value of the atomic type "
        "'xs:negativeInteger'.\n",
        "1824 Element 'x': '1.0000000000000000000000000' is not a valid value of the atomic type 'xs:integer'.\n"}},
  };
  return table;
}

// The parameter is an index into cases() and not the row itself, so the test names are plain
// numbers and the rule is printed by the assertions.
class SchemaValidation : public ::testing::TestWithParam<size_t> {};

// Compiles the schema once and sends the instance through the four drivers in turn. They share
// that one schema, so a driver that altered it would disturb those after it. Each comparison
// prints the rule, as the test's own name gives just a number.
TEST_P(SchemaValidation, ResultAndMessages) {
  const Case &c = cases()[GetParam()];
  // compile does not clear the list, and the assertion below prints its first entry as the reason
  // for a failure.
  messages.clear();
  xmlSchemaPtr schema = compile(c.schema);
  // Stops the test here, since every driver needs a schema.
  ASSERT_NE(schema, nullptr) << c.rule << (messages.empty() ? "" : messages[0]);
  Outcome tree = byTree(schema, c.instance);
  EXPECT_EQ(tree.result, c.result) << c.rule;
  EXPECT_EQ(tree.messages, c.messages) << c.rule;
  Outcome stream = byStream(schema, c.instance);
  EXPECT_EQ(stream.result, c.result) << c.rule;
  EXPECT_EQ(stream.messages, c.messages) << c.rule;
  bool built = false;
  // Starts as false, so the check below can succeed only if the driver found a tree with a root
  // element.
  Outcome plugged = byPlug(schema, c.instance, &built);
  // The plug yields a verdict and no code: a row that expects 1824 has to give -2 here, and one
  // that expects 0 gives 0.
  EXPECT_EQ(plugged.result, c.result == 0 ? 0 : -2) << c.rule;
  EXPECT_EQ(plugged.messages, c.messages) << c.rule;
  // Expected for invalid rows too: validation reports, but does not keep the parser from building
  // the tree.
  EXPECT_TRUE(built) << c.rule;
  Outcome read = byReader(schema, c.instance);
  EXPECT_EQ(read.result, c.result == 0 ? 0 : -2) << c.rule;
  EXPECT_EQ(read.messages, c.messages) << c.rule;
  // Freed last, after the drivers have freed their contexts, which refer to it.
  xmlSchemaFree(schema);
}

// The range is half open, so the indices run from 0 to one less than the number of rows.
INSTANTIATE_TEST_SUITE_P(Rules, SchemaValidation, ::testing::Range<size_t>(0, cases().size()));

// A context carries state between runs, such as its verdict. Running an invalid, a valid and again
// the invalid instance through one context shows that neither errors nor success are left over
// from the run before.
TEST(SchemaValidationContext, ReusedContextGivesTheMessagesOfAFreshOne) {
  messages.clear();
  xmlSchemaPtr schema = compile(
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='x' type='xs:int' maxOccurs='3'/>"
      "</xs:sequence><xs:attribute name='n' type='xs:int'/></xs:complexType></xs:element>");
  ASSERT_NE(schema, nullptr);
  // Three faults of different kinds: the attribute n is not an int, the second x is not an int,
  // and y is not declared at all.
  const std::string bad = "<t:r xmlns:t='urn:t' n='q'><x>1</x><x>z</x><y/></t:r>";
  const std::string good = "<t:r xmlns:t='urn:t' n='4'><x>1</x></t:r>";
  Outcome fresh = byTree(schema, bad);
  // Makes sure the reference has one message for each of the three faults; comparing with an empty
  // or shortened reference would prove little.
  ASSERT_EQ(fresh.messages.size(), 3u);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  // The order matters: good after bad shows that errors are forgotten, and bad after good shows
  // that they are found again.
  for (const std::string &text : {bad, good, bad}) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "i.xml", nullptr, 0);
    messages.clear();
    int ret = xmlSchemaValidateDoc(v, doc);
    if (text == bad) {
      EXPECT_EQ(ret, fresh.result);
      EXPECT_EQ(messages, fresh.messages);
      // The stored verdict must belong to the latest run, so it changes from 0 to 1 and back to 0
      // over the three passes.
      EXPECT_EQ(xmlSchemaIsValid(v), 0);
    } else {
      EXPECT_EQ(ret, 0);
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(xmlSchemaIsValid(v), 1);
    }
    xmlFreeDoc(doc);
  }
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

// The enumerations a context has looked up stay right over its later runs.
TEST(SchemaValidationContext, ReusedContextChecksEnumerationsAsAFreshOne) {
  // The type c is used for values that are in the set, values that are not, and values that match
  // after normalisation, all with one context kept over eight runs.
  messages.clear();
  xmlSchemaPtr schema = compile(
      "<xs:simpleType name='c'><xs:restriction base='xs:token'><xs:enumeration value='red'/>"
      "<xs:enumeration value='blue'/></xs:restriction></xs:simpleType>"
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='x' type='t:c' maxOccurs='3'/>"
      "</xs:sequence></xs:complexType></xs:element>");
  ASSERT_NE(schema, nullptr);
  // The base is xs:token, so ' blue' loses its blank before the comparison and is accepted. 'Red'
  // is refused, as values are compared with their case.
  const std::string texts[] = {"<t:r xmlns:t='urn:t'><x>red</x><x> blue</x></t:r>",
                               "<t:r xmlns:t='urn:t'><x>green</x></t:r>", "<t:r xmlns:t='urn:t'><x>blue</x></t:r>",
                               "<t:r xmlns:t='urn:t'><x>Red</x><x>red</x></t:r>"};
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  // In the second round every text meets a context that has already checked all four, so a wrong
  // answer kept from the first round would show.
  for (int round = 0; round < 2; round++)
    for (const std::string &text : texts) {
      // Has to run before the list is cleared below: byTree records into the same list and would
      // otherwise mix its messages with those of the kept context.
      Outcome fresh = byTree(schema, text);
      xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "i.xml", nullptr, 0);
      messages.clear();
      EXPECT_EQ(xmlSchemaValidateDoc(v, doc), fresh.result) << text;
      EXPECT_EQ(messages, fresh.messages) << text;
      xmlFreeDoc(doc);
    }
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

// Needs no schema, since options and argument checks work on the context alone.
TEST(SchemaValidationContext, OptionsAcceptOnlyCreateDefaults) {
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(nullptr);
  EXPECT_EQ(xmlSchemaSetValidOptions(v, XML_SCHEMA_VAL_VC_I_CREATE), 0);
  // The one accepted option has the value 1, and it reads back unchanged.
  EXPECT_EQ(xmlSchemaValidCtxtGetOptions(v), 1);
  // An unknown bit is refused as a whole and leaves the stored options alone, which the second
  // reading of 1 below confirms.
  EXPECT_EQ(xmlSchemaSetValidOptions(v, 2), -1);
  EXPECT_EQ(xmlSchemaSetValidOptions(v, 1 << 31), -1);
  EXPECT_EQ(xmlSchemaValidCtxtGetOptions(v), 1);
  // With a null context or a null document the calls answer -1, which differs from 0 for valid and
  // from the positive error codes.
  EXPECT_EQ(xmlSchemaSetValidOptions(nullptr, 0), -1);
  EXPECT_EQ(xmlSchemaValidCtxtGetOptions(nullptr), -1);
  EXPECT_EQ(xmlSchemaIsValid(nullptr), -1);
  EXPECT_EQ(xmlSchemaValidateDoc(v, nullptr), -1);
  EXPECT_EQ(xmlSchemaValidateDoc(nullptr, nullptr), -1);
  xmlSchemaFreeValidCtxt(v);
  // Freeing null has to be harmless, as it is for the other free functions of this interface.
  xmlSchemaFreeValidCtxt(nullptr);
}

// A document can exist without a root when it is made by hand, as here; the parser would not
// deliver one. Validation reports that as an error of its own.
TEST(SchemaValidationContext, DocumentWithoutElement) {
  xmlSchemaPtr schema = compile("<xs:element name='a'/>");
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  messages.clear();
  // The code is again the return value. The message names no element, as there is none to name.
  EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 1872);
  EXPECT_EQ(messages, std::vector<std::string>{"1872 The document has no document element.\n"});
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

// Defaulted attributes and element content reach the tree only with the option; a namespace without
// a prefix in scope gets p0, or p1 when p0 is taken.
TEST(SchemaValidationDefaults, CreatedOnlyWithTheOption) {
  // Two defaults need different handling: k is local and needs no namespace, while q is a global
  // attribute of urn:t and must have a prefix. The element d has the default ' a  b ', which as an
  // xs:token is inserted as 'a b'.
  xmlSchemaPtr schema = compile(
      "<xs:import namespace='urn:o'/>"
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='d' type='xs:token' default=' a  b '/>"
      "</xs:sequence><xs:attribute name='k' default='v'/><xs:attribute ref='t:q' default='7'/>"
      "</xs:complexType></xs:element><xs:attribute name='q' type='xs:int'/>");
  ASSERT_NE(schema, nullptr);
  // The expected text is the whole serialised root, so an attribute or declaration too many fails
  // the test as surely as a missing one. In the second row the default namespace is already urn:t,
  // yet p0 is added, because an attribute without a prefix is in no namespace.
  struct Row {
    std::string instance;
    int options;
    std::string expected;
  } rows[] = {
      {"<t:r xmlns:t='urn:t'><d/></t:r>", 0, "<t:r xmlns:t=\"urn:t\"><d/></t:r>"},
      {"<r xmlns='urn:t'><d xmlns=''/></r>", XML_SCHEMA_VAL_VC_I_CREATE,
       "<r xmlns=\"urn:t\" xmlns:p0=\"urn:t\" k=\"v\" p0:q=\"7\"><d xmlns=\"\">a b</d></r>"},
      {"<r xmlns='urn:t' xmlns:p0='urn:x'><d xmlns=''/></r>", XML_SCHEMA_VAL_VC_I_CREATE,
       "<r xmlns=\"urn:t\" xmlns:p0=\"urn:x\" xmlns:p1=\"urn:t\" k=\"v\" p1:q=\"7\"><d xmlns=\"\">a b</d></r>"},
  };
  for (const Row &row : rows) {
    xmlDocPtr doc = xmlReadMemory(row.instance.data(), static_cast<int>(row.instance.size()), "i.xml", nullptr, 0);
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    // Set on a new context for each row, so the option of one row cannot reach the next.
    xmlSchemaSetValidOptions(v, row.options);
    messages.clear();
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    // The instance is valid in each row, with the option or without it; the option decides only
    // whether the defaults are written into the tree.
    EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 0) << row.instance << (messages.empty() ? "" : messages[0]);
    xmlBufferPtr buf = xmlBufferCreate();
    // Level and format are both 0, so no indentation is added and the text can be compared
    // exactly.
    xmlNodeDump(buf, doc, xmlDocGetRootElement(doc), 0, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(xmlBufferContent(buf))), row.expected) << row.instance;
    xmlBufferFree(buf);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
  }
  xmlSchemaFree(schema);
}

// Each defaulted attribute takes the prefixed binding in scope for its namespace, or a new prefix
// pN declared on the validation root: N is never one the element sees bound, however many are.
TEST(SchemaValidationDefaults, PrefixesForDefaultedAttributes) {
  // q has a default on every e, and the e elements carry no other attribute. The prefix given to
  // it can therefore be read from the first attribute of each e.
  xmlSchemaPtr schema = compile(
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='e' minOccurs='0' maxOccurs='unbounded'>"
      "<xs:complexType><xs:attribute ref='t:q' default='7'/></xs:complexType></xs:element></xs:sequence>"
      "</xs:complexType></xs:element><xs:attribute name='q' type='xs:int'/>");
  ASSERT_NE(schema, nullptr);
  std::string many = "<r xmlns='urn:t'";
  // Binds p0 to p1099 to other namespaces on the root, so the first free number is 1100. Both e
  // elements then share that one new prefix.
  for (int i = 0; i < 1100; i++) many += " xmlns:p" + std::to_string(i) + "='urn:x" + std::to_string(i) + "'";
  struct Row {
    std::string instance;
    // In the second row the first e gets p0, declared on the root. The next e binds p0 to urn:x
    // itself and so cannot see the root's, which is why it gets p1. The third can use p0 again and
    // the fourth p1. In the third row the existing prefix a is used until an e hides it.
    std::vector<std::string> prefixes;  // of q on each e, in order
  } rows[] = {
      {many + "><e xmlns=''/><e xmlns=''/></r>", {"p1100", "p1100"}},
      {"<r xmlns='urn:t'><e xmlns=''/><e xmlns='' xmlns:p0='urn:x'/><e xmlns=''/><e xmlns='' xmlns:p0='urn:x'/></r>",
       {"p0", "p1", "p0", "p1"}},
      {"<r xmlns='urn:t' xmlns:a='urn:t'><e xmlns=''/><e xmlns='' xmlns:a='urn:x'/></r>", {"a", "p0"}},
      {"<r xmlns='urn:t'><e xmlns='' xmlns:k='urn:t'/><e xmlns=''/></r>", {"k", "p0"}},
  };
  for (const Row &row : rows) {
    xmlDocPtr doc = xmlReadMemory(row.instance.data(), static_cast<int>(row.instance.size()), "i.xml", nullptr, 0);
    // Ends the test on a document that does not parse, since its root is followed below without a
    // check.
    ASSERT_NE(doc, nullptr);
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidOptions(v, XML_SCHEMA_VAL_VC_I_CREATE);
    messages.clear();
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    // The first instance holds 1100 declarations, so its output is cut to 80 characters.
    EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 0) << row.instance.substr(0, 80) << (messages.empty() ? "" : messages[0]);
    std::vector<std::string> prefixes;
    // The instances have no blanks between the elements, so every child of the root is an e.
    for (xmlNodePtr e = xmlDocGetRootElement(doc)->children; e != nullptr; e = e->next) {
      xmlAttrPtr q = e->attributes;
      // A placeholder instead of leaving the entry out keeps the later prefixes at their
      // positions, so the comparison shows which e is wrong. It also guards the uses of q below.
      if (q == nullptr || q->ns == nullptr || !xmlStrEqual(q->ns->href, BAD_CAST "urn:t")) {
        prefixes.push_back("?");
        continue;
      }
      // The binding the attribute carries is the one its element sees for that prefix.
      EXPECT_EQ(xmlSearchNs(doc, e, q->ns->prefix), q->ns);
      prefixes.push_back(reinterpret_cast<const char *>(q->ns->prefix));
    }
    EXPECT_EQ(prefixes, row.prefixes) << row.instance.substr(0, 80);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
  }
  xmlSchemaFree(schema);
}

// Declarations drawn from a few prefixes and two namespaces, so that trees of them hide, rebind and
// reuse prefixes at every depth, the generated ones pN among them.
struct DeclarationDraw {
  // The whole state of the generator. The same start value gives the same sequence of draws, so a
  // failing tree can be produced again.
  uint32_t state;
  int next(int n) {
    // A linear congruential step; the unsigned type makes the overflow a defined wrap modulo 2 to
    // the 32nd.
    state = state * 1103515245u + 12345u;
    // Uses the upper half, because the low bits of such a generator repeat after a short period.
    // From state 7 the step gives 3429651764, the upper half is 52332, and next(3) returns 0. n
    // must be positive.
    return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
  }
  // Draws zero to two declarations for one start tag, each with a leading blank so that it can
  // follow the element name.
  std::string declarations() {
    static const char *const prefixes[] = {"a", "b", "p0", "p1", "p2"};
    std::string out;
    // Covers one start tag only; on a nested element the same prefix may be drawn again, and that
    // is how bindings come to be hidden.
    bool used[5] = {};
    for (int k = next(3); k > 0; k--) {
      const int p = next(5);
      // Declaring a prefix twice in one tag is not well-formed, so a repeated draw is dropped and
      // the tag has one declaration fewer.
      if (used[p]) continue;
      used[p] = true;
      // The second namespace serves to hide a prefix: a nearer p0 bound to urn:x makes an outer p0
      // for urn:t unusable at that element.
      out += std::string(" xmlns:") + prefixes[p] + (next(2) == 0 ? "='urn:t'" : "='urn:x'");
    }
    return out;
  }
  // Builds an e and its descendants as text. Depth counts from 1 at the children of r and ends at
  // 5, with at most three children each, so one call gives at most 1 + 3 + 9 + 27 + 81 = 121
  // elements.
  std::string element(int depth) {
    // The schema declares e without a namespace, while r sets urn:t as the default. The first
    // level therefore cancels the default, and the deeper levels inherit that, as the drawn
    // declarations always have a prefix. The newline puts each e on its own line, which makes the
    // line number in a failure useful.
    std::string out = std::string("\n<e") + (depth == 1 ? " xmlns=''" : "") + declarations() + ">";
    // At depth 5 no number is drawn at all, which ends the recursion.
    for (int k = depth < 5 ? next(4) : 0; k > 0; k--) out += element(depth + 1);
    return out + "</e>";
  }
};

// The binding of urn:t the tree's own search gives `e`: the nearest prefixed declaration of the
// instance's own that no nearer one hides, else the first of those the run added that `e` sees.
xmlNsPtr searchedBinding(xmlDocPtr doc, xmlNodePtr e, xmlNsPtr firstAdded) {
  // Climbs from e through its ancestors, past the validated root if there are elements above it,
  // and stops at the document node, which is not an element. On the root the inner loop ends at
  // the first added declaration, so only those of the instance count here. Default declarations
  // are skipped, as they do not apply to attributes. The search from e must return the very same
  // declaration; otherwise a nearer one hides it.
  for (xmlNodePtr n = e; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNsPtr ns = n->nsDecls; ns != nullptr && ns != firstAdded; ns = ns->next)
      if (ns->prefix != nullptr && xmlStrEqual(ns->href, BAD_CAST "urn:t") && xmlSearchNs(doc, e, ns->prefix) == ns)
        return ns;
  // Reached when the instance offers no visible prefix for urn:t. The added declarations are the
  // tail of the root's list, taken in the order in which they were added; one whose prefix is
  // bound again between the root and e is passed over.
  for (xmlNsPtr ns = firstAdded; ns != nullptr; ns = ns->next)
    if (xmlStrEqual(ns->href, BAD_CAST "urn:t") && xmlSearchNs(doc, e, ns->prefix) == ns) return ns;
  return nullptr;
}

std::string prefixOf(xmlNsPtr ns) {
  // Used in failure messages, where a missing binding and one without a prefix have to be told
  // apart.
  return ns == nullptr ? "none" : ns->prefix == nullptr ? "default" : reinterpret_cast<const char *>(ns->prefix);
}

// Over generated trees, validated whole or as one element under declaring ancestors, every
// defaulted attribute carries the binding the tree's search gives its element.
TEST(SchemaValidationDefaults, BindingsAreThoseTheTreeSearchFinds) {
  // The type et contains itself, so trees of any depth are valid, and r as well as every e
  // receives the defaulted attribute q.
  xmlSchemaPtr schema = compile(
      "<xs:complexType name='et'><xs:sequence><xs:element name='e' type='t:et' minOccurs='0' maxOccurs='unbounded'/>"
      "</xs:sequence><xs:attribute ref='t:q' default='7'/></xs:complexType>"
      "<xs:element name='r' type='t:et'/><xs:attribute name='q' type='xs:int'/>");
  ASSERT_NE(schema, nullptr);
  // A fixed start value; with it the root of the first tree draws no prefixed declaration.
  DeclarationDraw draw{7};
  for (int tree = 0; tree < 200; tree++) {
    // Odd trees are validated as one element below two others, which may declare prefixes too.
    // Half of the 200 trees thus test bindings that come from above the validation root.
    const bool inner = tree % 2 == 1;
    std::string text = "<r xmlns='urn:t'" + draw.declarations() + ">";
    // One to four subtrees, so the root always has at least one e.
    for (int k = 1 + draw.next(4); k > 0; k--) text += draw.element(1);
    text += "</r>";
    if (inner) text = "<w" + draw.declarations() + "><w" + draw.declarations() + ">" + text + "</w></w>";
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "i.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr) << text;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // No blanks are put between the two w tags and r, so the first child of the first child is r.
    // A newline there would become a text node and break this step.
    if (inner) root = root->children->children;
    // Remembers the last declaration the root had before the run. Whatever follows it afterwards
    // was added by the validation.
    xmlNsPtr lastOwn = root->nsDecls;
    while (lastOwn != nullptr && lastOwn->next != nullptr) lastOwn = lastOwn->next;
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidOptions(v, XML_SCHEMA_VAL_VC_I_CREATE);
    messages.clear();
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    // The one-element call is needed for the wrapped trees, as their document element w has no
    // declaration in the schema.
    EXPECT_EQ(inner ? xmlSchemaValidateOneElement(v, root) : xmlSchemaValidateDoc(v, doc), 0)
        << text << (messages.empty() ? "" : messages[0]);
    // Null if the run added nothing, which searchedBinding accepts: it then uses the instance's
    // own declarations alone. This relies on new declarations being appended to the root's list.
    xmlNsPtr firstAdded = lastOwn != nullptr ? lastOwn->next : root->nsDecls;
    // An explicit stack visits the root and all elements below it; the order does not matter, as
    // each element is judged by itself.
    std::vector<xmlNodePtr> pending = {root};
    while (!pending.empty()) {
      xmlNodePtr e = pending.back();
      pending.pop_back();
      for (xmlNodePtr c = e->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) pending.push_back(c);
      // Namespace declarations are not kept among the attributes, and the generated tags have no
      // others, so the first attribute is the defaulted q.
      ASSERT_NE(e->attributes, nullptr) << text;
      xmlNsPtr searched = searchedBinding(doc, e, firstAdded);
      // Compares the pointers and not the prefixes: two declarations may share the prefix p0 and
      // still be bound to different namespaces.
      EXPECT_EQ(e->attributes->ns, searched) << "prefix " << prefixOf(e->attributes->ns) << " where the search gives "
                                             << prefixOf(searched) << " on line " << e->line << " of\n"
                                             << text;
    }
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
  }
  xmlSchemaFree(schema);
}

// Any element with a global declaration can be the start of a validation. The surrounding outer
// element has no declaration and does not disturb the check of its children.
TEST(SchemaValidationOneElement, ValidatesTheSubtreeAgainstItsGlobalDeclaration) {
  xmlSchemaPtr schema = compile("<xs:element name='n' type='xs:int'/><xs:element name='top'/>");
  const std::string text = "<outer xmlns='urn:t'><n>12</n><n>x</n></outer>";
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "i.xml", nullptr, 0);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  // There are no blanks between the tags, so the first child is the first n and its sibling is the
  // second.
  xmlNodePtr first = xmlDocGetRootElement(doc)->children;
  messages.clear();
  EXPECT_EQ(xmlSchemaValidateOneElement(v, first), 0);
  EXPECT_TRUE(messages.empty());
  // The second n holds x, which is not an int; the context has just been used for a valid element.
  EXPECT_EQ(xmlSchemaValidateOneElement(v, first->next), 1824);
  // The element outer is in urn:t but not declared, so it fails as a validation root does.
  EXPECT_EQ(xmlSchemaValidateOneElement(v, xmlDocGetRootElement(doc)), 1845);
  EXPECT_EQ(xmlSchemaValidateOneElement(v, nullptr), -1);
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

// Schemas assembled from the instance's hints, with a context made without a schema.
class SchemaValidationHints : public ::testing::Test {
 protected:
  // Prepares the schemas that most of the hint tests point to; a test that needs a different one
  // writes it itself.
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("schema_hints_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Type int together with the field '.' makes the content of each e its key, so that
    // constraints can be tested through a hint.
    write("u.xsd",
          "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>"
          "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='e' type='xs:int' maxOccurs='9'/>"
          "</xs:sequence></xs:complexType><xs:unique name='u'><xs:selector xpath='e'/><xs:field xpath='.'/>"
          "</xs:unique></xs:element></xs:schema>");
    // Has no target namespace and is thus meant for xsi:noNamespaceSchemaLocation, while u.xsd
    // serves urn:t.
    write("n.xsd",
          "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='n' type='xs:int'/>"
          "</xs:schema>");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary, so the file is written and closed when the statement ends and can
  // be read right away.
  void write(const std::string &name, const std::string &text) { std::ofstream(dir_ / name) << text; }
  // Validates a file of the folder by tree and by stream: both must agree.
  Outcome validate(const std::string &name, const std::string &text) {
    // The instance goes into the folder of the schemas, because the hints are relative names that
    // are resolved against the instance's location.
    write(name, text);
    const std::string path = (dir_ / name).string();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    // Made without a schema, so the hints are the sole source of declarations. The same context
    // serves the tree run and then the file run, which tests as well that it can assemble its
    // schema a second time.
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(nullptr);
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    messages.clear();
    // The parts of a braced list are evaluated from left to right, so the messages are copied
    // after the validation has filled them. The file run below depends on the same order.
    Outcome tree{xmlSchemaValidateDoc(v, doc), messages};
    messages.clear();
    Outcome stream{xmlSchemaValidateFile(v, path.c_str()), messages};
    // Compared inside the helper, so each test that calls it checks both ways; what it returns is
    // the outcome of the tree run.
    EXPECT_EQ(tree.result, stream.result) << text;
    EXPECT_EQ(tree.messages, stream.messages) << text;
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    return tree;
  }
  std::filesystem::path dir_;
};

TEST_F(SchemaValidationHints, NoNamespaceLocation) {
  const std::string xsi =
      " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='n.xsd'";
  // The relative hint is found because validate puts a.xml next to n.xsd.
  EXPECT_EQ(validate("a.xml", "<n" + xsi + ">5</n>").result, 0);
  Outcome bad = validate("b.xml", "<n" + xsi + ">x</n>");
  EXPECT_EQ(bad.result, 1824);
  EXPECT_EQ(bad.messages, std::vector<std::string>{"1824 Element 'n': 'x' is not a valid value of the atomic type "
                                                   "'xs:int'.\n"});
}

// A hinted schema's enumerations are looked up in the run that made it only: each run of the
// context (by tree, then by stream) brings its own schema.
TEST_F(SchemaValidationHints, EnumerationsOfHintedSchemas) {
  // Written by the test itself, since the schemas of the fixture have no enumerations.
  write("e.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='n'><xs:simpleType>"
        "<xs:restriction base='xs:token'><xs:enumeration value='red'/><xs:enumeration value='blue'/>"
        "</xs:restriction></xs:simpleType></xs:element></xs:schema>");
  const std::string xsi =
      " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='e.xsd'";
  // Two calls with two contexts, and in each the tree run and the file run must look up the
  // enumeration anew.
  EXPECT_EQ(validate("a.xml", "<n" + xsi + ">blue</n>").result, 0);
  EXPECT_EQ(validate("b.xml", "<n" + xsi + ">green</n>").result, 1824);
}

// Constraints of a hinted schema are checked as those of a given one.
TEST_F(SchemaValidationHints, ConstraintsOfHintedSchemas) {
  const std::string xsi = " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:schemaLocation='urn:t u.xsd'";
  // The values 1 and 2 differ, so the unique constraint of u.xsd holds.
  EXPECT_EQ(validate("a.xml", "<t:r xmlns:t='urn:t'" + xsi + "><e>1</e><e>2</e></t:r>").result, 0);
  // 01 and 1 are the same int, so this is a duplicate, and the message shows the value as '1'.
  Outcome dup = validate("b.xml", "<t:r xmlns:t='urn:t'" + xsi + "><e>1</e><e>01</e></t:r>");
  EXPECT_EQ(dup.result, 1877);
  EXPECT_EQ(dup.messages, std::vector<std::string>{"1877 Element 'e': Duplicate key-sequence ['1'] in unique "
                                                   "identity-constraint '{urn:t}u'.\n"});
}

TEST_F(SchemaValidationHints, IncompletePairsAndUnreachableDocumentsWarn) {
  // Three entries make one complete pair and one namespace without a location. The pair is still
  // used, so the root finds its declaration.
  const std::string odd =
      " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:schemaLocation='urn:t u.xsd urn:x'";
  Outcome o = validate("a.xml", "<t:r xmlns:t='urn:t'" + odd + "><e>1</e></t:r>");
  // The warning reaches the same handler as errors do, but it does not make the instance invalid.
  EXPECT_EQ(o.result, 0);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0],
            "1879 Element '{urn:t}r', attribute '{http://www.w3.org/2001/XMLSchema-instance}"
            "schemaLocation': The value must consist of tuples: the target namespace name and the "
            "document's URI.\n");
  const std::string net =
      " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='http://127.0.0.1:9/n.xsd'";
  // The result comes from the missing declaration and not from the hint: code 1879 is a warning,
  // and the run goes on without a schema until the root fails.
  Outcome n = validate("b.xml", "<n" + net + ">5</n>");
  EXPECT_EQ(n.result, 1845);
  // Stops here if the number is wrong, since both entries are indexed below.
  ASSERT_EQ(n.messages.size(), 2u);
  EXPECT_EQ(n.messages[0],
            "1879 Element 'n': The document at location 'http://127.0.0.1:9/n.xsd' could not be "
            "acquired.\n");
  EXPECT_EQ(n.messages[1], "1845 Element 'n': No matching global declaration available for the validation root.\n");
}

// A hint that gives no schema leaves the instance without one: its root has no declaration.
TEST_F(SchemaValidationHints, HintsThatGiveNoSchemaLeaveTheRootUndeclared) {
  // Well-formed and a schema, but it refers to a type that does not exist, so it does not compile.
  write("bad.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='n' type='xs:nosuch'/>"
        "</xs:schema>");
  // Not XML at all, while other.xml below is well-formed XML but no schema.
  write("words.txt", "root:x:0:0:root:/root:/bin/sh\n");
  write("other.xml", "<n/>");
  // Opening a named pipe for reading normally blocks until someone writes to it, so a run that
  // opened this one would hang instead of failing.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const std::string undeclared =
      "1845 Element 'n': No matching global declaration available for the validation root.\n";
  // The five hints fail for different reasons: a schema that does not compile, plain text, a
  // foreign XML document, a pipe and a directory. The outcome for the root is the same for all.
  for (const char *hint : {"bad.xsd", "words.txt", "other.xml", "pipe", "."}) {
    const std::string text =
        std::string("<n xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='") + hint +
        "'>5</n>";
    write("a.xml", text);
    const std::string path = (dir_ / "a.xml").string();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    // One context for both runs of a hint, and a new one for the next hint.
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(nullptr);
    xmlSchemaSetValidStructuredErrors(v, record, nullptr);
    // The tree and the stream name the hint's own faults differently; both end on the root.
    for (bool stream : {false, true}) {
      messages.clear();
      EXPECT_EQ(stream ? xmlSchemaValidateFile(v, path.c_str()) : xmlSchemaValidateDoc(v, doc), 1845) << hint;
      // Needed before back() is called, which must not be used on an empty list.
      ASSERT_FALSE(messages.empty()) << hint;
      // Just the last message is compared, as the ones about the hint itself may differ between
      // the two runs.
      EXPECT_EQ(messages.back(), undeclared) << hint << (stream ? " by stream" : " by tree");
    }
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
  }
  // A file that is not a regular one is never opened: it is not acquired.
  const std::string pipe = (dir_ / "pipe").string();
  Outcome o = validate("b.xml",
                       "<n xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                       "xsi:noNamespaceSchemaLocation='pipe'>5</n>");
  // The warning shows the resolved path and not the name written in the hint. Here the tree and
  // the file run must agree completely, which validate checks.
  EXPECT_EQ(o.messages,
            (std::vector<std::string>{
                "1879 Element 'n': The document at location '" + pipe + "' could not be acquired.\n", undeclared}));
}

// Follows one reader through its life: schemas can be attached before the first read, are refused
// after it, and the verdict stands at the end.
TEST(SchemaValidationReader, PhasesAndOwnership) {
  xmlSchemaPtr schema = compile("<xs:element name='a' type='xs:int'/>");
  const std::string bad = "<a xmlns='urn:t'>x</a>";
  xmlTextReaderPtr reader = xmlReaderForMemory(bad.data(), static_cast<int>(bad.size()), "i.xml", nullptr, 0);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  // A schema that cannot be loaded gives -1, and the reader can still be given another one, as the
  // next two calls show.
  EXPECT_EQ(xmlTextReaderSchemaValidate(reader, "no-such-file.xsd"), -1);
  EXPECT_EQ(xmlTextReaderSetSchema(reader, schema), 0);
  // Here the caller's own context is attached, and its handler is the one that records the error.
  EXPECT_EQ(xmlTextReaderSchemaValidateCtxt(reader, v, 0), 0);
  messages.clear();
  // From this read on the reader has begun its work, which is what makes the next two calls return
  // -1.
  ASSERT_EQ(xmlTextReaderRead(reader), 1);
  EXPECT_EQ(xmlTextReaderSetSchema(reader, schema), -1);
  EXPECT_EQ(xmlTextReaderSchemaValidateCtxt(reader, v, 0), -1);
  while (xmlTextReaderRead(reader) == 1) {
  }
  // The refused calls in between have not removed the validation: the invalid content is still
  // found.
  EXPECT_EQ(xmlTextReaderIsValid(reader), 0);
  // Exactly one message, so the instance was not checked twice although a schema had been set
  // before the context.
  EXPECT_EQ(messages.size(), 1u);
  xmlFreeTextReader(reader);
  // The caller's context outlives the reader.
  xmlDocPtr doc = xmlReadMemory(bad.data(), static_cast<int>(bad.size()), "i.xml", nullptr, 0);
  // Uses the context once more after the reader is freed, which would fail had the reader freed it
  // too.
  EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 1824);
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

// A tree far deeper than any machine stack would allow a walk per level: validated, then refused
// one level below where the schema stops.
TEST(SchemaValidationDepth, DeepTreesTakeNoMachineStack) {
  // n contains itself at most once, so a valid instance is a single chain of any length.
  xmlSchemaPtr schema = compile(
      "<xs:element name='n'><xs:complexType><xs:sequence><xs:element ref='t:n' minOccurs='0'/></xs:sequence>"
      "</xs:complexType></xs:element>");
  ASSERT_NE(schema, nullptr);
  // The number of levels including the root, far more than the calls a usual stack could hold if
  // each level took one.
  constexpr int kDepth = 200000;
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "n", nullptr);
  xmlDocSetRootElement(doc, root);
  // Declared once on the root and shared by all the nodes, which therefore have to be freed before
  // it.
  xmlNsPtr ns = xmlNewNs(root, BAD_CAST "urn:t", nullptr);
  xmlSetNs(root, ns);
  xmlNodePtr cur = root;
  // Starts at 1 because the root is the first level. Adding each node to the deepest one so far
  // keeps the work per node small, and cur ends as the last of the chain.
  for (int i = 1; i < kDepth; i++) {
    xmlNodePtr child = xmlNewDocNode(doc, ns, BAD_CAST "n", nullptr);
    xmlAddChild(cur, child);
    cur = child;
  }
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  // Covers both runs below, so the single message expected at the end also shows that the valid
  // run reported nothing.
  messages.clear();
  EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 0);
  // x is in no namespace and not declared. It is added under the deepest n, so the fault is found
  // only after the walk has gone all the way down.
  xmlAddChild(cur, xmlNewDocNode(doc, nullptr, BAD_CAST "x", nullptr));
  EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 1871);
  EXPECT_EQ(messages.size(), 1u);
  xmlSchemaFreeValidCtxt(v);
  // Unlinked level by level, so the tree is not freed by a walk of its own depth.
  for (xmlNodePtr n = cur; n != root;) {
    // Read before the node is unlinked, as unlinking cuts the tie to its parent. Going upwards,
    // each node freed has at most the added x below it.
    xmlNodePtr parent = n->parent;
    xmlUnlinkNode(n);
    xmlFreeNode(n);
    n = parent;
  }
  xmlFreeDoc(doc);
  xmlSchemaFree(schema);
}

// Kept apart from messages: this list holds places, one entry for each error, and no text.
std::vector<std::string> locations;
void recordLocation(void *, xmlErrorPtr e) {
  // A dash stands for an error without a file name, so that a missing name is visible in the
  // comparison.
  locations.push_back(std::string(e->file != nullptr ? e->file : "-") + ":" + std::to_string(e->line));
}

// Messages of a stream carry its file name and the line of the element; those of a tree the line
// of the node.
TEST_F(SchemaValidationHints, MessagesCarryTheirLocation) {
  write("n.xml",
        "<n xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='n.xsd'>\n"
        "x</n>\n");
  const std::string path = (dir_ / "n.xml").string();
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(nullptr);
  xmlSchemaSetValidStructuredErrors(v, recordLocation, nullptr);
  // Cleared once for both runs: the expected list has the entry of the file run first and that of
  // the tree run second.
  locations.clear();
  EXPECT_EQ(xmlSchemaValidateFile(v, path.c_str()), 1824);
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  EXPECT_EQ(xmlSchemaValidateDoc(v, doc), 1824);
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(v);
  // Both report where the element is, though the stream checks its content at the element's end.
  EXPECT_EQ(locations, (std::vector<std::string>{path + ":1", path + ":1"}));
}

// Holds the line and the text of each message, without the code that record puts in front.
std::vector<std::string> placed;
void recordPlaced(void *, xmlErrorPtr e) {
  placed.push_back(std::to_string(e->line) + " " + (e->message != nullptr ? e->message : ""));
}

// Messages raised when an element ends (its content, its identity constraints, the keyrefs of its
// scope) point where the element starts, by tree as by stream, as the tree's nodes do.
TEST(SchemaValidationMessages, TreeAndStreamGiveTheLineWhereTheElementStarts) {
  // Brings together the checks that can be decided only at an end tag: simple content, missing
  // children, a key and a keyref.
  xmlSchemaPtr schema = compile(
      "<xs:element name='r'><xs:complexType><xs:sequence>"
      "<xs:element name='k' maxOccurs='unbounded'><xs:complexType><xs:simpleContent><xs:extension base='xs:int'>"
      "<xs:attribute name='v' type='xs:int'/></xs:extension></xs:simpleContent></xs:complexType></xs:element>"
      "<xs:element name='f' minOccurs='0' maxOccurs='unbounded'><xs:complexType>"
      "<xs:attribute name='v' type='xs:int'/></xs:complexType></xs:element>"
      "<xs:element name='g'><xs:complexType><xs:sequence><xs:element name='a'/><xs:element name='b'/>"
      "</xs:sequence></xs:complexType></xs:element></xs:sequence></xs:complexType>"
      "<xs:key name='k'><xs:selector xpath='k'/><xs:field xpath='@v'/></xs:key>"
      "<xs:keyref name='kr' refer='t:k'><xs:selector xpath='f'/><xs:field xpath='@v'/></xs:keyref></xs:element>");
  ASSERT_NE(schema, nullptr);
  const std::string instance =
      "<t:r xmlns:t='urn:t'>\n"  // 1
      "<k\n v='1'>1</k>\n"  // 2-3
      "<k v='1'>\n2\n</k>\n"  // 4-6: a duplicate key
      "<k>3</k>\n"  // 7: no key
      "<k v='2'>x\n\n</k>\n"  // 8-10: content not an int
      "<f\n\n v='9'/>\n"  // 11-13: no key it refers to
      "<g><a/>\n</g>\n"  // 14-15: b missing
      "</t:r>\n";
  const std::vector<std::string> expected = {
      "4 Element 'k': Duplicate key-sequence ['1'] in key identity-constraint '{urn:t}k'.\n",
      "7 Element 'k': Not all fields of key identity-constraint '{urn:t}k' evaluate to a node.\n",
      "8 Element 'k': 'x' is not a valid value of the atomic type 'xs:int'.\n",
      "14 Element 'g': Missing child element(s). Expected is ( b ).\n",
      "13 Element 'f': No match found for key-sequence ['9'] of keyref '{urn:t}kr'.\n",
  };
  // Runs the instance one way with a new context and checks what was recorded. The results of the
  // calls are not looked at, since the list of messages tells more.
  auto run = [&](const char *how) {
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(v, recordPlaced, nullptr);
    placed.clear();
    if (std::string(how) == "tree") {
      xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0);
      xmlSchemaValidateDoc(v, doc);
      xmlFreeDoc(doc);
    } else if (std::string(how) == "stream") {
      xmlSchemaValidateStream(
          v, xmlParserInputBufferCreateMem(instance.data(), static_cast<int>(instance.size()), CHAR_ENC_NONE),
          CHAR_ENC_NONE, nullptr, nullptr);
    } else {
      xmlTextReaderPtr reader = xmlReaderForMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr,
                                                   0);
      // If the attachment fails nothing is read, and the number of messages below will not match.
      if (xmlTextReaderSchemaValidateCtxt(reader, v, 0) == 0)
        while (xmlTextReaderRead(reader) == 1) {
        }
      xmlFreeTextReader(reader);
    }
    xmlSchemaFreeValidCtxt(v);
    if (std::string(how) != "reader") {
      // Tree and stream must agree in line and text, so the whole strings are compared.
      EXPECT_EQ(placed, expected) << how;
      return;
    }
    // The reader's plug is not told which parser feeds it: its messages have no line.
    ASSERT_EQ(placed.size(), expected.size());
    // Both strings are cut at the first blank, which follows the line number: "4 Element 'k'..."
    // becomes " Element 'k'...". Text and order are still compared.
    for (size_t i = 0; i < placed.size(); i++)
      EXPECT_EQ(placed[i].substr(placed[i].find(' ')), expected[i].substr(expected[i].find(' '))) << how;
  };
  for (const char *how : {"tree", "stream", "reader"}) run(how);
  xmlSchemaFree(schema);
}

// The caller's own handler behind the plug: every event still reaches it, with its own user data.
struct Counts {
  // Plain counters that start at zero, so two runs with the same input can be compared field by
  // field.
  int starts = 0, ends = 0, chars = 0, comments = 0, pis = 0, documents = 0;
};
// Fills in just the callbacks whose events are counted and leaves the rest null. The lambdas
// capture nothing, which is what lets them serve as C function pointers; the counters come in
// through the user data, which must point at a Counts.
xmlSAXHandler countingHandler() {
  xmlSAXHandler h = {};
  // Marks the handler as version two, which the namespace-aware element callbacks belong to; the
  // plug refuses a handler without it.
  h.initialized = XML_SAX2_MAGIC;
  h.startDocument = [](void *d) { static_cast<Counts *>(d)->documents++; };
  h.startElementNs = [](void *d, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                        const xmlChar **) { static_cast<Counts *>(d)->starts++; };
  h.endElementNs = [](void *d, const xmlChar *, const xmlChar *, const xmlChar *) { static_cast<Counts *>(d)->ends++; };
  // Adds up lengths and not calls, because a parser may deliver one text in several pieces.
  h.characters = [](void *d, const xmlChar *, int len) { static_cast<Counts *>(d)->chars += len; };
  h.comment = [](void *d, const xmlChar *) { static_cast<Counts *>(d)->comments++; };
  h.processingInstruction = [](void *d, const xmlChar *, const xmlChar *) { static_cast<Counts *>(d)->pis++; };
  return h;
}

// Parses the same text twice with the same handler, once through the validation and once without
// it, each time with counters of its own. Equal numbers show that no event is lost or doubled on
// the way.
TEST(SchemaValidationPlug, TheCallersHandlerGetsEveryEvent) {
  xmlSchemaPtr schema = compile("<xs:element name='a' type='xs:int'/>");
  // Has a comment and an instruction before the root and a comment inside the content, so events
  // that do not matter to validation are covered as well.
  const std::string text = "<?pi x?><!-- c --><a xmlns='urn:t'>12<!-- d --></a>";
  xmlSAXHandler handler = countingHandler();
  Counts plain, validated;
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()),
                                                                CHAR_ENC_NONE);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  // The handler and its user data are passed on here, in contrast to the null pair in byStream.
  EXPECT_EQ(xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, &handler, &validated), 0);
  xmlParserCtxtPtr p = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  // Kept so that it can be put back: the handler used for the parse is a local variable, and the
  // parser context must not be freed while it still refers to that.
  xmlSAXHandlerPtr own = p->saxHandler;
  p->saxHandler = &handler;
  p->userData = &plain;
  xmlParseDocument(p);
  p->saxHandler = own;
  xmlFreeParserCtxt(p);
  EXPECT_EQ(validated.documents, 1);
  EXPECT_EQ(validated.starts, plain.starts);
  EXPECT_EQ(validated.ends, plain.ends);
  EXPECT_EQ(validated.chars, plain.chars);
  // Checked against fixed numbers, one comment before the root and one in its content, so the test
  // does not rest on the plain parse alone.
  EXPECT_EQ(validated.comments, 2);
  EXPECT_EQ(validated.pis, 1);
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

// The validation needs element events with namespaces, so a handler that cannot receive them is
// refused, and the caller's pointers are checked before and after a plug that succeeds.
TEST(SchemaValidationPlug, RefusesVersionOneHandlersAndASecondUnplug) {
  xmlSchemaPtr schema = compile("<xs:element name='a'/>");
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSAXHandler v1 = {};
  // Not the version-two mark, so this handler is refused before its callbacks matter.
  v1.initialized = 1;
  xmlSAXHandlerPtr sax = &v1;
  void *data = nullptr;
  EXPECT_EQ(xmlSchemaSAXPlug(v, &sax, &data), nullptr);
  xmlSAXHandler oldElements = {};
  // Claims version two but sets the old element callback, and that is refused too.
  oldElements.initialized = XML_SAX2_MAGIC;
  oldElements.startElement = [](void *, const xmlChar *, const xmlChar **) {};
  sax = &oldElements;
  EXPECT_EQ(xmlSchemaSAXPlug(v, &sax, &data), nullptr);
  // After a refusal the caller's pointer still names its own handler, so the caller can go on
  // parsing with it.
  EXPECT_EQ(sax, &oldElements);
  xmlSAXHandler fine = countingHandler();
  sax = &fine;
  Counts counts;
  data = &counts;
  xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(v, &sax, &data);
  ASSERT_NE(plug, nullptr);
  // While plugged in, the pointer names the plug's handler, which is how the events reach the
  // validation first.
  EXPECT_NE(sax, &fine);
  EXPECT_EQ(xmlSchemaSAXUnplug(plug), 0);
  // Handler and user data both return to what the caller had set, so parsing could continue
  // without validation.
  EXPECT_EQ(sax, &fine);
  EXPECT_EQ(data, &counts);
  // A null plug gives -1, whereas a real one gives 0 when it is taken out.
  EXPECT_EQ(xmlSchemaSAXUnplug(nullptr), -1);
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

}  // namespace
