// Identity constraints compare values, not texts: two spellings of one value of a type meet (a keyref
// finds its key, a second key is a duplicate) and two values do not, for every kind of value, with
// other keys of the type around so that the values are looked up among many. Each row is checked by
// tree and by stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "scaling_inputs.h"

namespace {

// For each row a schema is compiled with a key over the v of k elements and a keyref over the v of
// f elements, and instances are built from the row's two spellings. The first instance has one
// spelling as key and the other as keyref; the second has both as keys. The result must be 0 or
// 1877 as the row's equal says. Each call of validate clears this shared vector, so it holds the
// errors of the latest run only.
std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

struct Row {
  const char *name;
  const char *keyType;  // the key's field type
  const char *refType;  // the keyref's field type
  const char *key;
  const char *ref;
  bool equal;  // whether the two are one value
};

// Keys of one type and keyrefs of another over the attribute v of k and f.
std::string schemaFor(const Row &row) {
  // Declares a repeatable element whose only attribute is v, so decl("k", "decimal") yields any
  // number of k elements with a decimal v.
  auto decl = [](const char *name, const char *type) {
    return std::string("<xs:element name='") + name + "' maxOccurs='unbounded'><xs:complexType>" +
           "<xs:attribute name='v' type='xs:" + type + "'/></xs:complexType></xs:element>";
  };
  return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:p='urn:x' xmlns:q='urn:x'>"
         "<xs:element name='r'><xs:complexType><xs:sequence>" +
         decl("k", row.keyType) + decl("f", row.refType) +
         "</xs:sequence></xs:complexType>"
         "<xs:key name='K'><xs:selector xpath='k'/><xs:field xpath='@v'/></xs:key>"
         "<xs:keyref name='R' refer='K'><xs:selector xpath='f'/><xs:field xpath='@v'/></xs:keyref>"
         "</xs:element></xs:schema>";
}

// The keys given, after forty others of the key's type (a type of so many values), and one keyref.
std::string instanceFor(const Row &row, const std::vector<std::string> &keys, const std::string &ref) {
  // Both prefixes are bound to one namespace, so p:x and q:x are two spellings of one QName value.
  std::string s = "<r xmlns:p='urn:x' xmlns:q='urn:x'>";
  const std::string type = row.keyType;
  // Boolean has only two values, so forty fillers would already be duplicates of each other; QName
  // goes without fillers too. For the other types the fillers must differ from each other and from
  // the row's values, or a row expecting 0 would report a duplicate.
  if (type != "boolean" && type != "QName")
    for (int i = 0; i < 40; i++) s += "<k v='" + schema_scaling::distinctValue(row.keyType, 20000 + i) + "'/>";
  for (const std::string &k : keys) s += "<k v='" + k + "'/>";
  return s + "<f v='" + ref + "'/></r>";
}

// Returns the validator's result, or -1 when the instance cannot be read as a document.
int validate(xmlSchemaPtr schema, const std::string &instance, bool stream) {
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  messages.clear();
  int ret = -1;
  if (stream) {
    ret = xmlSchemaValidateStream(
        v, xmlParserInputBufferCreateMem(instance.data(), static_cast<int>(instance.size()), CHAR_ENC_NONE),
        CHAR_ENC_NONE, nullptr, nullptr);
  } else if (xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "i.xml", nullptr, 0)) {
    ret = xmlSchemaValidateDoc(v, doc);
    xmlFreeDoc(doc);
  }
  xmlSchemaFreeValidCtxt(v);
  return ret;
}

// Some rows need working out. 2000-01-02+12:00 and 2000-01-01-12:00 both begin at noon UTC on the
// first of January, so they are one value. 0.1 and 0.10000000000000001 round to the same double.
// P1M and P30D differ because a month has no fixed number of days. A string 1 and an integer 1
// differ because the two types share no values, while integer is derived from decimal, so 1 and
// 1.0 meet.
const Row kRows[] = {
    {"decimal trailing zero", "decimal", "decimal", "1.0", "1", true},
    {"decimal leading zero", "decimal", "decimal", "01", "1", true},
    {"decimal sign and zeros", "decimal", "decimal", "+1.50", "1.5", true},
    {"decimal negative zero", "decimal", "decimal", "-0.0", "0", true},
    {"integer leading zeros", "integer", "integer", "007", "7", true},
    {"integer negative zero", "integer", "integer", "-0", "0", true},
    {"integer plus", "integer", "integer", "+5", "5", true},
    {"integer key, decimal keyref", "integer", "decimal", "1", "1.0", true},
    {"string key, integer keyref", "string", "integer", "1", "1", false},
    {"double exponent", "double", "double", "1e1", "10", true},
    {"double negative zero", "double", "double", "-0", "0", true},
    {"double NaN equals itself", "double", "double", "NaN", "NaN", true},
    {"double infinity", "double", "double", "INF", "INF", true},
    {"double digits beyond its precision", "double", "double", "0.1", "0.10000000000000001", true},
    {"double other value", "double", "double", "1.5", "1.25", false},
    {"float exponent", "float", "float", "1.0E0", "1", true},
    {"float negative zero", "float", "float", "-0", "0", true},
    {"float NaN equals itself", "float", "float", "NaN", "NaN", true},
    {"dateTime zones", "dateTime", "dateTime", "2000-01-01T12:00:00Z", "2000-01-01T13:00:00+01:00", true},
    {"dateTime zone across a year", "dateTime", "dateTime", "2000-01-01T00:00:00Z", "1999-12-31T23:00:00-01:00", true},
    {"dateTime fraction of zeros", "dateTime", "dateTime", "2000-01-01T12:00:00.000Z", "2000-01-01T12:00:00Z", true},
    {"dateTime without zones", "dateTime", "dateTime", "2000-01-01T12:00:00", "2000-01-01T12:00:00.0", true},
    {"dateTime with and without a zone", "dateTime", "dateTime", "2000-01-01T12:00:00", "2000-01-01T12:00:00Z", false},
    {"time zones", "time", "time", "12:00:00Z", "14:00:00+02:00", true},
    {"time fraction", "time", "time", "12:00:00.5Z", "12:00:00.50Z", true},
    {"date Z and +00:00", "date", "date", "2000-01-01Z", "2000-01-01+00:00", true},
    {"date offsets meeting at one instant", "date", "date", "2000-01-02+12:00", "2000-01-01-12:00", true},
    {"date other day", "date", "date", "2000-01-01Z", "2000-01-02Z", false},
    {"gYear Z and +00:00", "gYear", "gYear", "2000Z", "2000+00:00", true},
    {"gYear with and without a zone", "gYear", "gYear", "2000", "2000Z", false},
    {"gYear other zone", "gYear", "gYear", "2000+01:00", "2000Z", false},
    {"gMonthDay zones", "gMonthDay", "gMonthDay", "--12-25Z", "--12-25+00:00", true},
    {"duration minutes and hours", "duration", "duration", "PT60M", "PT1H", true},
    {"duration day and hours", "duration", "duration", "P1D", "PT24H", true},
    {"duration year and months", "duration", "duration", "P1Y", "P12M", true},
    {"duration month and days", "duration", "duration", "P1M", "P30D", false},
    {"duration negative zero", "duration", "duration", "-PT0S", "PT0S", true},
    {"duration fraction", "duration", "duration", "PT1.5S", "PT1.50S", true},
    {"boolean 1 and true", "boolean", "boolean", "1", "true", true},
    {"boolean 0 and false", "boolean", "boolean", "0", "false", true},
    {"hexBinary case", "hexBinary", "hexBinary", "0a0B", "0A0b", true},
    {"base64Binary white space", "base64Binary", "base64Binary", "QUJD", "QU JD", true},
    {"base64Binary other octets", "base64Binary", "base64Binary", "QUJD", "QUJE", false},
    {"token white space", "token", "token", "a  b", "a b", true},
    {"string white space", "string", "string", "a  b", "a b", false},
    {"QName prefixes of one namespace", "QName", "QName", "p:x", "q:x", true},
    {"anyURI white space", "anyURI", "anyURI", " http://x/a ", "http://x/a", true},
    {"anyURI escapes as written", "anyURI", "anyURI", "a%20b", "a%20B", false},
};

TEST(SchemaIdentityValues, KeyrefsFindTheirKeysInAnySpelling) {
  for (const Row &row : kRows) {
    xmlSchemaPtr schema = nullptr;
    {
      const std::string text = schemaFor(row);
      xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
      xmlSchemaSetParserStructuredErrors(p, record, nullptr);
      // The schema outlives its parser context and serves all validations of the row, tree and
      // stream alike.
      schema = xmlSchemaParse(p);
      xmlSchemaFreeParserCtxt(p);
    }
    ASSERT_NE(schema, nullptr) << row.name;
    for (bool stream : {false, true}) {
      const char *how = stream ? " by stream" : " by tree";
      // For "decimal trailing zero" the key is 1.0 and the keyref is 1; they are one value, so the
      // result is 0. For "double other value" 1.25 finds no key and the result is 1877.
      EXPECT_EQ(validate(schema, instanceFor(row, {row.key}, row.ref), stream), row.equal ? 0 : 1877)
          << row.name << how;
      if (!row.equal) {
        // Exactly one error shows that the fillers and the key itself raised nothing.
        EXPECT_EQ(messages.size(), 1u) << row.name << how;
        EXPECT_NE(messages.front().find("No match found for key-sequence"), std::string::npos) << row.name << how;
      }
      // Both as keys: a duplicate exactly when they are one value.
      if (std::string(row.keyType) == row.refType) {
        // The keyref repeats row.ref, which is now a key as well, so it is always found and a
        // duplicate is the only error possible. The expected results are therefore the reverse of
        // those above.
        EXPECT_EQ(validate(schema, instanceFor(row, {row.key, row.ref}, row.ref), stream), row.equal ? 1877 : 0)
            << row.name << how;
        if (row.equal) {
          EXPECT_EQ(messages.size(), 1u) << row.name << how;
          EXPECT_NE(messages.front().find("Duplicate key-sequence"), std::string::npos) << row.name << how;
        }
      }
    }
    xmlSchemaFree(schema);
  }
}

}  // namespace
