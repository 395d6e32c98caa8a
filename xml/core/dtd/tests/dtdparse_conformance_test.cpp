// The W3C conformance cases (James Clark's and OASIS's catalogs): not-well-formed documents are
// refused, valid and invalid ones are read, and with validation invalid ones are refused. Cases judged
// otherwise on purpose are listed by id, with the reason, in xmlconf_departures.txt beside this file.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "canonical_xml.h"
#include "quorle.h"

namespace {

const std::string corpus = std::string(TEST_SHARED_DIR) + "/corpora/xmlconf/";

struct Case {
  std::string id, type, file, editions, output;
};

std::string attr(xmlNodePtr n, const char *name) {
  xmlChar *v = xmlGetProp(n, BAD_CAST name);
  std::string s = v == nullptr ? "" : reinterpret_cast<const char *>(v);
  xmlFree(v);
  return s;
}

std::vector<Case> load_catalog(const std::string &dir, const std::string &name) {
  std::vector<Case> cases;
  xmlDocPtr doc = xmlReadFile((corpus + dir + name).c_str(), nullptr, XML_PARSE_NO_NETWORK);
  if (doc == nullptr) return cases;
  for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "TEST"))
      cases.push_back({attr(n, "ID"), attr(n, "TYPE"), corpus + dir + attr(n, "URI"), attr(n, "EDITION"),
                       attr(n, "OUTPUT").empty() ? "" : corpus + dir + attr(n, "OUTPUT")});
  xmlFreeDoc(doc);
  return cases;
}

std::set<std::string> departures(const char *file = "xmlconf_departures.txt") {
  std::set<std::string> ids;
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/" + file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') ids.insert(line);
  return ids;
}

void quiet(void *, xmlErrorPtr) {}

// Whether the parser's verdict on one case is the conforming one.
bool conforms(const Case &c) {
  int load = XML_PARSE_LOAD_DTD | XML_PARSE_SUBST_ENTITIES | XML_PARSE_NO_NETWORK;
  // Cases written for the editions before the fifth are judged by the older name rules.
  if (!c.editions.empty() && c.editions.find('5') == std::string::npos) load |= XML_PARSE_FOURTH_EDITION;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return false;
  xmlDocPtr doc = xmlCtxtReadFile(ctxt, c.file.c_str(), nullptr, load);
  bool read = doc != nullptr;
  xmlFreeDoc(doc);
  bool ok;
  if (c.type == "not-wf") {
    ok = !read;
  } else if (!read) {
    ok = false;
  } else {
    doc = xmlCtxtReadFile(ctxt, c.file.c_str(), nullptr, load | XML_PARSE_VALIDATE);
    bool valid = doc != nullptr && ctxt->valid == 1;
    xmlFreeDoc(doc);
    ok = c.type == "valid" ? valid : (c.type == "invalid" ? !valid : true);
  }
  xmlFreeParserCtxt(ctxt);
  return ok;
}

TEST(DtdConformance, CatalogCasesConformOrAreListedDepartures) {
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no conformance suite at " << corpus;
  xmlSetStructuredErrorFunc(nullptr, quiet);
  std::set<std::string> listed = departures();
  std::vector<Case> cases = load_catalog("xmltest/", "xmltest.xml");
  std::vector<Case> oasis = load_catalog("oasis/", "oasis.xml");
  cases.insert(cases.end(), oasis.begin(), oasis.end());
  ASSERT_FALSE(cases.empty());
  std::string unexpected;
  for (const Case &c : cases) {
    if (c.type != "not-wf" && c.type != "valid" && c.type != "invalid") continue;
    bool ok = conforms(c);
    bool departs = listed.count(c.id) != 0;
    if (ok == departs) unexpected += c.id + " (" + c.type + (ok ? ", listed but conforms" : "") + ")\n";
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_EQ(unexpected, "");
}

// The canonical form of James Clark's catalog: elements with their attributes sorted by name, text and
// attribute values with the markup characters, tab, line feed and carriage return written as
// references, processing instructions, and nothing else (comments and the DOCTYPE dropped).
std::string canonical_text(const xmlChar *s) {
  std::string out;
  if (s != nullptr)
    testsupport::append_canonical_text(out, reinterpret_cast<const char *>(s),
                                       strlen(reinterpret_cast<const char *>(s)));
  return out;
}

void canonical(const xmlNode *n, std::string &out, bool siblings = true) {
  for (; n != nullptr; n = siblings ? n->next : nullptr) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        std::vector<std::pair<std::string, std::string>> attrs;
        for (const xmlAttr *a = n->attributes; a != nullptr; a = a->next) {
          xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
          attrs.emplace_back(reinterpret_cast<const char *>(a->name), canonical_text(v));
          xmlFree(v);
        }
        std::sort(attrs.begin(), attrs.end());
        out += "<" + std::string(reinterpret_cast<const char *>(n->name));
        for (const auto &[name, value] : attrs) out += " " + name + "=\"" + value + "\"";
        out += ">";
        canonical(n->children, out);
        out += "</" + std::string(reinterpret_cast<const char *>(n->name)) + ">";
        break;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: out += canonical_text(n->content); break;
      case XML_PI_NODE:
        out += "<?" + std::string(reinterpret_cast<const char *>(n->name)) + " " +
               (n->content != nullptr ? reinterpret_cast<const char *>(n->content) : "") + "?>";
        break;
      default: break;
    }
  }
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every valid case with a canonical output is read, with its DTD, entities and defaulted attributes,
// into the tree that output describes. Outputs that give notations in a DOCTYPE (the second canonical
// form) are left out; known differences are listed in xmlconf_output_departures.txt.
TEST(DtdConformance, ValidCasesReadIntoTheirCanonicalOutput) {
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no conformance suite at " << corpus;
  xmlSetStructuredErrorFunc(nullptr, quiet);
  std::set<std::string> listed = departures("xmlconf_output_departures.txt");
  std::string unexpected;
  int compared = 0;
  for (const Case &c : load_catalog("xmltest/", "xmltest.xml")) {
    if (c.type != "valid" || c.output.empty()) continue;
    std::string expected = read_text(c.output);
    if (expected.rfind("<!DOCTYPE", 0) == 0) continue;
    xmlDocPtr doc = xmlReadFile(
        c.file.c_str(), nullptr,
        XML_PARSE_LOAD_DTD | XML_PARSE_SUBST_ENTITIES | XML_PARSE_DEFAULT_ATTRS | XML_PARSE_NO_NETWORK);
    std::string got;
    if (doc != nullptr)
      for (const xmlNode *n = doc->children; n != nullptr; n = n->next) canonical(n, got, false);
    xmlFreeDoc(doc);
    compared++;
    bool same = got == expected;
    if (same == (listed.count(c.id) != 0))
      unexpected += c.id + (same ? " (listed but matches)\n" : ": " + got + "\n  expected " + expected + "\n");
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_GT(compared, 150);
  EXPECT_EQ(unexpected, "");
}

}  // namespace
