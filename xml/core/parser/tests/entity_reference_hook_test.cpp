// The process-wide entity-reference hook, as a tree user sets it to learn where an external parsed
// entity's nodes land while entities are replaced: the entity keeps the nodes it parsed, every reference
// receives copies, and the hook sees the entity with the first and last node added to the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorle.h"

namespace {

std::string S(const xmlChar *s) { return s == nullptr ? "-" : reinterpret_cast<const char *>(s); }

struct HookCall {
  xmlEntityPtr entity;
  xmlNodePtr first, last;
};
std::vector<HookCall> calls;

void record(xmlEntityPtr entity, xmlNodePtr first, xmlNodePtr last) { calls.push_back({entity, first, last}); }

class EntityReferenceHook : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("quorle-hook-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "doc.xml") << "<!DOCTYPE r [<!ENTITY ext SYSTEM 'ext.xml'><!ENTITY in '<i/>'>]>"
                                      "<r>&ext;&in;<s>&ext;</s></r>";
    std::ofstream(dir / "ext.xml") << "<a/>text<b/>";
    calls.clear();
  }
  void TearDown() override {
    xmlSetEntityReferenceFunc(nullptr);
    std::filesystem::remove_all(dir);
  }
  xmlDocPtr read(int options) { return xmlReadFile((dir / "doc.xml").c_str(), nullptr, options); }
  std::filesystem::path dir;
};

TEST_F(EntityReferenceHook, SeesTheExternalEntitysNodesAtEachReplacedReference) {
  xmlSetEntityReferenceFunc(record);
  xmlDocPtr doc = read(XML_PARSE_SUBST_ENTITIES);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr r = xmlDocGetRootElement(doc);
  ASSERT_NE(r, nullptr);
  // r: a text b (copies for the first reference), i, s; s: a text b (copies again).
  std::vector<std::string> names;
  for (xmlNodePtr n = r->children; n != nullptr; n = n->next) names.push_back(S(n->name));
  ASSERT_EQ(names, (std::vector<std::string>{"a", "text", "b", "i", "s"}));
  xmlNodePtr s = r->last;
  ASSERT_NE(s->children, nullptr);

  ASSERT_EQ(calls.size(), 2u) << "one call per reference to the external entity, none for the internal one";
  xmlEntityPtr ext = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar *>("ext"));
  ASSERT_NE(ext, nullptr);
  const xmlNodePtr added[2][2] = {{r->children, r->children->next->next}, {s->children, s->last}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].entity, ext);
    EXPECT_EQ(calls[i].first, added[i][0]);
    EXPECT_EQ(calls[i].last, added[i][1]);
    EXPECT_NE(calls[i].first, ext->children) << "the document holds copies; the entity keeps its own nodes";
  }
  xmlFreeDoc(doc);
}

TEST_F(EntityReferenceHook, IsNotCalledWithoutReplacementOrOnceCleared) {
  xmlSetEntityReferenceFunc(record);
  xmlDocPtr kept = read(0);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(calls.empty()) << "references kept as reference nodes are not expanded into the document";
  xmlFreeDoc(kept);

  xmlSetEntityReferenceFunc(nullptr);
  xmlDocPtr doc = read(XML_PARSE_SUBST_ENTITIES);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(calls.empty());
  xmlFreeDoc(doc);
}

}  // namespace
