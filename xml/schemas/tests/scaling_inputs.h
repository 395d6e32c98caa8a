// Generated schemas and instances that share or repeat parts, at a size given: the scaling tests count
// the work and bytes each costs over doubling sizes, and the scaling benchmark times the same inputs.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorle/parser.h"

namespace schema_scaling {

inline const std::string kHead = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";

struct Generated {
  std::string schema, instance;
  int valid;  // the instance's expected answer
};

// Groups g0..g(n-1), each referencing the next twice; only the last declares an attribute.
inline Generated attributeGroupChain(int n) {
  std::string s = kHead;
  for (int i = 0; i + 1 < n; i++) {
    const std::string next = "g" + std::to_string(i + 1);
    s += "<xs:attributeGroup name='g" + std::to_string(i) + "'><xs:attributeGroup ref='" + next +
         "'/><xs:attributeGroup ref='" + next + "'/></xs:attributeGroup>";
  }
  s += "<xs:attributeGroup name='g" + std::to_string(n - 1) + "'><xs:attribute name='a' type='xs:int'/>" +
       "</xs:attributeGroup>";
  s += "<xs:element name='r'><xs:complexType><xs:attributeGroup ref='g0'/></xs:complexType></xs:element></xs:schema>";
  return {s, "<r a='7'/>", 0};
}

// Unions u0..u(n-1) with members u(i+1) twice and xs:int; the last is a restriction of xs:boolean.
inline Generated unionChain(int n) {
  std::string s = kHead;
  for (int i = 0; i + 1 < n; i++) {
    const std::string next = "u" + std::to_string(i + 1);
    s += "<xs:simpleType name='u" + std::to_string(i) + "'><xs:union memberTypes='" + next + " " + next +
         " xs:int'/></xs:simpleType>";
  }
  s += "<xs:simpleType name='u" + std::to_string(n - 1) + "'><xs:restriction base='xs:boolean'/></xs:simpleType>";
  s += "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='v' type='u0' maxOccurs='unbounded'/>"
       "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  return {s, "<r><v>true</v><v>12</v></r>", 0};
}

// An all group of n optional elements, present in reverse order of declaration.
inline Generated allGroupReversed(int n) {
  std::string s = kHead + "<xs:element name='r'><xs:complexType><xs:all>";
  for (int i = 0; i < n; i++) s += "<xs:element name='e" + std::to_string(i) + "' minOccurs='0'/>";
  s += "</xs:all></xs:complexType></xs:element></xs:schema>";
  std::string instance = "<r>";
  for (int i = n - 1; i >= 0; i--) instance += "<e" + std::to_string(i) + "/>";
  return {s, instance + "</r>", 0};
}

// A sequence of n optional elements of distinct names; the instance takes the first and the last.
inline Generated optionalSequence(int n) {
  std::string s = kHead + "<xs:element name='r'><xs:complexType><xs:sequence>";
  for (int i = 0; i < n; i++) s += "<xs:element name='e" + std::to_string(i) + "' minOccurs='0'/>";
  s += "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  return {s, "<r><e0/><e" + std::to_string(n - 1) + "/></r>", 0};
}

// Elements s1..sn, each in the substitution group of the one before; the content takes s0.
inline Generated substitutionChain(int n) {
  std::string s = kHead + "<xs:element name='s0'/>";
  for (int i = 1; i <= n; i++)
    s += "<xs:element name='s" + std::to_string(i) + "' substitutionGroup='s" + std::to_string(i - 1) + "'/>";
  s += "<xs:element name='r'><xs:complexType><xs:sequence><xs:element ref='s0' maxOccurs='unbounded'/>"
       "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  return {s, "<r><s0/><s" + std::to_string(n) + "/><s" + std::to_string(n / 2) + "/></r>", 0};
}

// Simple types t1..tn, each restricting the one before by a lower bound; the element takes the last.
inline Generated restrictionChain(int n) {
  std::string s = kHead + "<xs:simpleType name='t0'><xs:restriction base='xs:int'/></xs:simpleType>";
  for (int i = 1; i <= n; i++)
    s += "<xs:simpleType name='t" + std::to_string(i) + "'><xs:restriction base='t" + std::to_string(i - 1) +
         "'><xs:maxInclusive value='" + std::to_string(1000000 - i) + "'/></xs:restriction></xs:simpleType>";
  s += "<xs:element name='r' type='t" + std::to_string(n) + "'/></xs:schema>";
  return {s, "<r>12</r>", 0};
}

// Complex types t1..tn, each extending the one before by one element; the instance holds them all.
inline Generated extensionChain(int n) {
  std::string s = kHead +
                  "<xs:complexType name='t0'><xs:sequence><xs:element name='e0'/></xs:sequence></xs:complexType>";
  std::string instance = "<r><e0/>";
  for (int i = 1; i <= n; i++) {
    const std::string e = "e" + std::to_string(i);
    s += "<xs:complexType name='t" + std::to_string(i) + "'><xs:complexContent><xs:extension base='t" +
         std::to_string(i - 1) + "'><xs:sequence><xs:element name='" + e +
         "'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>";
    instance += "<" + e + "/>";
  }
  s += "<xs:element name='r' type='t" + std::to_string(n) + "'/></xs:schema>";
  return {s, instance + "</r>", 0};
}

// An element that nests itself n deep, each level the scope of a unique constraint over all its
// descendants; every id differs.
inline Generated nestedUniqueScopes(int n) {
  std::string s = kHead +
                  "<xs:complexType name='t'><xs:sequence><xs:element ref='a' minOccurs='0'/></xs:sequence>"
                  "<xs:attribute name='id' type='xs:int'/></xs:complexType>"
                  "<xs:element name='a' type='t'><xs:unique name='u'><xs:selector xpath='.//a'/>"
                  "<xs:field xpath='@id'/></xs:unique></xs:element></xs:schema>";
  std::string instance;
  for (int i = 0; i < n; i++) instance += "<a id='" + std::to_string(i) + "'>";
  for (int i = 0; i < n; i++) instance += "</a>";
  return {s, instance, 0};
}

// An element a that nests itself n deep, each level with a child b (id -1-level) and f (to: the next
// level's b, the last its own) before the next a (id level), declaring the given constraints.
inline Generated nestedScopes(const std::string &constraints, int n) {
  std::string s = kHead +
                  "<xs:complexType name='leaf'><xs:attribute name='id' type='xs:int'/>"
                  "<xs:attribute name='to' type='xs:int'/></xs:complexType>"
                  "<xs:complexType name='t'><xs:sequence><xs:element name='b' type='leaf' minOccurs='0'/>"
                  "<xs:element name='f' type='leaf' minOccurs='0'/><xs:element ref='a' minOccurs='0'/></xs:sequence>"
                  "<xs:attribute name='id' type='xs:int'/></xs:complexType><xs:element name='a' type='t'>" +
                  constraints + "</xs:element></xs:schema>";
  std::string instance;
  for (int i = 0; i < n; i++)
    instance += "<a id='" + std::to_string(i) + "'><b id='" + std::to_string(-1 - i) + "'/><f to='" +
                std::to_string(-1 - std::min(i + 1, n - 1)) + "'/>";
  for (int i = 0; i < n; i++) instance += "</a>";
  return {s, instance, 0};
}

// The i-th of distinct values of a built-in type, in the spellings a document would use.
inline std::string distinctValue(const std::string &type, int i) {
  const std::string n = std::to_string(i);
  auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  const std::string date = std::to_string(1000 + i / 336) + "-" + two(1 + (i / 28) % 12) + "-" + two(1 + i % 28);
  const std::string time = two(i / 3600 % 24) + ":" + two(i / 60 % 60) + ":" + two(i % 60);
  if (type == "double" || type == "float" || type == "decimal") return n + ".5";
  if (type == "date") return date;
  if (type == "dateTime") return date + "T" + time + (i % 2 ? "Z" : "+01:00");
  if (type == "time") return time + ".25Z";
  if (type == "duration") return "PT" + n + "S";
  if (type == "gYear") return std::to_string(1000 + i);
  if (type == "gMonthDay") return "--" + two(1 + i % 12) + "-" + two(1 + i / 12 % 28);
  if (type == "hexBinary") return (n.size() % 2 ? "0" : "") + n;
  if (type == "base64Binary") {
    // The digits of i as octets, encoded.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < n.size(); at += 3) {
      const size_t left = std::min<size_t>(3, n.size() - at);
      unsigned bits = 0;
      for (size_t k = 0; k < 3; k++) bits = bits << 8 | (k < left ? static_cast<unsigned char>(n[at + k]) : 0);
      for (size_t k = 0; k < 4; k++) out += k <= left ? kAlphabet[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
  }
  if (type == "string") return "s" + n;
  return n;
}

// n siblings k whose attribute v of the built-in type is unique, or with keyref a key that n siblings
// f refer to, all values distinct.
inline Generated keyedSiblings(const std::string &type, bool keyref, int n) {
  const std::string attribute = "<xs:complexType><xs:attribute name='v' type='xs:" + type + "'/></xs:complexType>";
  const std::string constraints =
      keyref ? "<xs:key name='k'><xs:selector xpath='k'/><xs:field xpath='@v'/></xs:key>"
               "<xs:keyref name='r' refer='k'><xs:selector xpath='f'/><xs:field xpath='@v'/></xs:keyref>"
             : "<xs:unique name='u'><xs:selector xpath='k'/><xs:field xpath='@v'/></xs:unique>";
  std::string s = kHead +
                  "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='k' maxOccurs='unbounded'>" +
                  attribute + "</xs:element><xs:element name='f' minOccurs='0' maxOccurs='unbounded'>" + attribute +
                  "</xs:element></xs:sequence></xs:complexType>" + constraints + "</xs:element></xs:schema>";
  std::string instance = "<r>";
  for (int i = 0; i < n; i++) instance += "<k v='" + distinctValue(type, i) + "'/>";
  for (int i = 0; keyref && i < n; i++) instance += "<f v='" + distinctValue(type, n - 1 - i) + "'/>";
  return {s, instance + "</r>", 0};
}

inline std::string unique(const std::string &selector, const std::string &field) {
  return "<xs:unique name='u'><xs:selector xpath='" + selector + "'/><xs:field xpath='" + field + "'/></xs:unique>";
}

// Namespaces urn:n0..urn:n(n-1), each imported from its own document "nI.xsd" (served below) that
// declares an attribute a, and an element with a defaulted use of each.
inline Generated importedNamespaces(int n) {
  std::string s = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";
  for (int i = 0; i < n; i++) s += " xmlns:n" + std::to_string(i) + "='urn:n" + std::to_string(i) + "'";
  s += ">";
  for (int i = 0; i < n; i++)
    s += "<xs:import namespace='urn:n" + std::to_string(i) + "' schemaLocation='n" + std::to_string(i) + ".xsd'/>";
  s += "<xs:element name='r'><xs:complexType>";
  for (int i = 0; i < n; i++) s += "<xs:attribute ref='n" + std::to_string(i) + ":a' default='1'/>";
  return {s + "</xs:complexType></xs:element></xs:schema>", "<r/>", 0};
}

inline std::string importedText;
inline xmlParserInputPtr importedDocument(const char *url, const char *, xmlParserCtxtPtr ctxt) {
  const char *name = strrchr(url, '/') != nullptr ? strrchr(url, '/') + 1 : url;
  importedText = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:n" +
                 std::to_string(atoi(name + 1)) + "'><xs:attribute name='a' type='xs:int'/></xs:schema>";
  return xmlNewStringInputStream(ctxt, reinterpret_cast<const xmlChar *>(importedText.c_str()));
}

// n prefixes declared on the schema element before the target namespace's, and n references of each
// kind to its components: element types, union members and NOTATION enumerations.
inline Generated prefixesOnTheSchema(int n) {
  std::string s = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";
  for (int i = 0; i < n; i++) s += " xmlns:p" + std::to_string(i) + "='urn:p" + std::to_string(i) + "'";
  s += " xmlns:t='urn:t' targetNamespace='urn:t'><xs:simpleType name='s'><xs:restriction base='xs:int'/>"
       "</xs:simpleType><xs:notation name='n' public='n'/><xs:simpleType name='u'><xs:union memberTypes='";
  for (int i = 0; i < n; i++) s += " t:s";
  s += "'/></xs:simpleType><xs:simpleType name='nt'><xs:restriction base='xs:NOTATION'>";
  for (int i = 0; i < n; i++) s += "<xs:enumeration value='t:n'/>";
  s += "</xs:restriction></xs:simpleType>";
  for (int i = 0; i < n; i++) s += "<xs:element name='e" + std::to_string(i) + "' type='t:s'/>";
  return {s + "</xs:schema>", "<e0 xmlns='urn:t'>1</e0>", 0};
}

}  // namespace schema_scaling
