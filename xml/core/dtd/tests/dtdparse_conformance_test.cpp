// The W3C conformance cases (James Clark's and OASIS's catalogs): not-well-formed documents are
// refused, valid and invalid ones are read, and with validation invalid ones are refused. Cases judged
// otherwise on purpose are listed by id, with the reason, in xmlconf_departures.txt beside this file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "quorle.h"

namespace {

const std::string corpus = std::string(TEST_SHARED_DIR) + "/corpora/xmlconf/";

struct Case {
  std::string id, type, file, editions;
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
      cases.push_back({attr(n, "ID"), attr(n, "TYPE"), corpus + dir + attr(n, "URI"), attr(n, "EDITION")});
  xmlFreeDoc(doc);
  return cases;
}

std::set<std::string> departures() {
  std::set<std::string> ids;
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/xmlconf_departures.txt");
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

}  // namespace
