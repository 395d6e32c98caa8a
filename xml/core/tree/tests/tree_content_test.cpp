// Node content, value lists with references, properties, namespace lookup, paths and names.
#include <gtest/gtest.h>

#include <string>

#include "quorle/entities.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "tree_text.h"

using namespace tree_test;

namespace {

// Exercises the content side of the tree: values with references are parsed into node lists and
// flattened back to strings, content is set and appended, and attributes, namespaces, base
// addresses, paths and qualified names are looked up on small trees built by hand. Tests that feed
// in broken or self-referring input hold a Quiet on the stack, which silences the structured error
// handler for its lifetime. Its destructor installs a null handler and clears the last error, so
// of two nested ones the inner would end the silence for both. Nodes linked into a document go
// with xmlFreeDoc; unlinked ones are freed one by one.
struct Quiet {
  Quiet() {
    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  }
  ~Quiet() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlResetLastError();
  }
};

// The node count in a row shows what gets merged. Character references and predefined entities
// join the text around them, while a reference to a declared entity becomes a node of its own. So
// x&ent;y gives three nodes, and the longest row gives four: the text a&b&c, a reference, the text
// dA and a reference.
TEST(TreeContent, ValueListsWithReferences) {
  Quiet quiet;
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  // Needs the internal subset created just before, since that is where the declaration is stored.
  xmlAddDocEntity(doc, X("ent"), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, X("EE"));
  struct Case {
    const char *value;
    const char *flat;
    int nodes;
  } cases[] = {
      {"a&#65;b", "aAb", 1},
      {"&lt;", "<", 1},
      {"x&ent;y", "xEEy", 3},
      {"", "", 1},
      {"ab&cd", "ab", 1},
      {"&#x1F600;", "\xF0\x9F\x98\x80", 1},
      {"a&#99999999999;b", "ab", 1},
      {"a&#xZZ;b", "aZZ;b", 1},
      {"a&#38;b&amp;c&ent;d&#65;&ent;", "a&b&cEEdAEE", 4},
      {"&ent;&#38;", "EE&", 2},
  };
  for (const auto &c : cases) {
    // Broken references are expected to lose only part of the value: an unfinished one drops the
    // rest (ab&cd gives ab), a number out of range drops just itself, and a bad hexadecimal digit
    // ends the reference so that ZZ; stays as text.
    xmlNodePtr list = xmlStringGetNodeList(doc, X(c.value));
    // Holds for the empty value too, which gives one node and not a null list.
    ASSERT_NE(list, nullptr) << c.value;
    int n = 0;
    for (xmlNodePtr p = list; p != nullptr; p = p->next) n++;
    EXPECT_EQ(n, c.nodes) << c.value;
    EXPECT_EQ(take(xmlNodeListGetString(doc, list, 1)), c.flat) << c.value;
    xmlFreeNodeList(list);
  }
  // Many short pieces make one text node, in time linear in the value's length.
  std::string pieces;
  // Each round adds three characters once decoded, two ampersands and an x, hence the 3 * 200000
  // expected below.
  for (int i = 0; i < 200000; i++) pieces += "&#38;&amp;x";
  xmlNodePtr list = xmlStringGetNodeList(doc, X(pieces.c_str()));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(xmlStrlen(list->content), 3 * 200000);
  xmlFreeNodeList(list);
  xmlEntityPtr ent = xmlGetDocEntity(doc, X("ent"));
  // The entity's own node list came into being as a side effect of parsing references to it.
  EXPECT_NE(ent->children, nullptr);
  EXPECT_EQ(ent->ownsChildren, 1);
  xmlNodePtr e = xmlNewDocNode(doc, nullptr, X("e"), X("x&ent;y"));
  EXPECT_EQ(take(xmlNodeGetContent(e)), "xEEy");
  // With 0 as the last argument the reference is written back as it stood; with 1 its replacement
  // text is put in.
  EXPECT_EQ(take(xmlNodeListGetString(doc, e->children, 0)), "x&ent;y");
  EXPECT_EQ(take(xmlNodeListGetString(doc, e->children, 1)), "xEEy");
  xmlFreeNode(e);
  xmlFreeDoc(doc);
}

TEST(TreeContent, NestedEntityReferencesAreBounded) {
  Quiet quiet;
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  // e0 refers to itself through its node list; e1..e9 each refer to the previous one ten times.
  xmlEntityPtr self = xmlAddDocEntity(doc, X("e0"), 1, nullptr, nullptr, X("x"));
  xmlNodePtr loop = xmlNewReference(doc, X("e0"));
  // Closes the circle by hand: the entity's only child is a reference to that same entity.
  self->children = self->last = loop;
  loop->parent = reinterpret_cast<xmlNodePtr>(self);
  // Hands the list to the entity, which is why loop is not freed separately.
  self->ownsChildren = 1;
  // Each level multiplies by ten, so a full expansion of e9 would reach e0 a thousand million
  // times.
  for (int i = 1; i < 10; i++) {
    std::string value;
    for (int k = 0; k < 10; k++) value += "&e" + std::to_string(i - 1) + ";";
    xmlAddDocEntity(doc, X(("e" + std::to_string(i)).c_str()), 1, nullptr, nullptr, X(value.c_str()));
  }
  xmlNodePtr e = xmlNewDocNode(doc, nullptr, X("e"), X("&e9;"));
  ASSERT_NE(e, nullptr);
  // The text is not compared; what counts is that the calls return in reasonable time and memory.
  xmlFree(xmlNodeGetContent(e));
  xmlFree(xmlNodeListGetString(doc, e->children, 1));
  xmlNodePtr r = xmlNewReference(doc, X("e0"));
  xmlFree(xmlNodeGetContent(r));
  xmlFreeNode(r);
  xmlFreeNode(e);
  xmlFreeDoc(doc);
}

TEST(TreeContent, SelfReferringEntityBuildsItsNodeListOnce) {
  Quiet quiet;
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  xmlAddDocEntity(doc, X("a"), 1, nullptr, nullptr, X("x&b;"));
  xmlAddDocEntity(doc, X("b"), 1, nullptr, nullptr, X("&a;&a;y"));
  // Parsing this reference builds the list of a, which needs b, which refers back to a while a is
  // still being built.
  xmlNodePtr e = xmlNewDocNode(doc, nullptr, X("e"), X("&a;"));
  ASSERT_NE(e, nullptr);
  xmlEntityPtr a = xmlGetDocEntity(doc, X("a"));
  EXPECT_EQ(a->ownsChildren, 1);
  ASSERT_NE(a->children, nullptr);
  std::string content = take(xmlNodeGetContent(e));
  // Entity a gives an x and then b, whose first reference leads to a again and so to a second x.
  EXPECT_EQ(content.rfind("xx", 0), 0u);
  EXPECT_LT(content.size(), 20u * 1000 * 1000);
  xmlFreeNode(e);
  xmlFreeDoc(doc);
}

TEST(TreeContent, SettingAndAddingContent) {
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  // The value is parsed for references, so &amp; is stored as a plain ampersand.
  xmlNodeSetContent(e, X("one &amp; two"));
  EXPECT_EQ(take(xmlNodeGetContent(e)), "one & two");
  xmlNodeAddContent(e, X("!"));
  EXPECT_EQ(take(xmlNodeGetContent(e)), "one & two!");
  xmlNodeAddContent(e, nullptr);
  xmlNodePtr t = xmlNewText(X("ab"));
  xmlNodeAddContentLen(t, X("cdef"), 2);
  EXPECT_EQ(S(t->content), "abcd");
  EXPECT_EQ(xmlTextConcat(t, X("xy"), 1), 0);
  EXPECT_EQ(S(t->content), "abcdx");
  xmlNodeSetContentLen(t, X("hello"), 3);
  EXPECT_EQ(S(t->content), "hel");
  xmlNodeSetName(e, X("renamed"));
  EXPECT_EQ(S(e->name), "renamed");
  xmlAddChild(e, xmlNewComment(X("skip")));
  xmlAddChild(e, xmlNewCDataBlock(nullptr, X("cd"), 2));
  // The comment adds nothing to the element's content, while the CDATA section does.
  EXPECT_EQ(take(xmlNodeGetContent(e)), "one & two!cd");
  xmlFreeNode(t);
  xmlFreeNode(e);
}

TEST(TreeContent, PropertiesAndNamespaces) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("root"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, X("urn:p"), X("p"));
  xmlNodePtr child = xmlNewChild(root, nullptr, X("child"), nullptr);
  EXPECT_EQ(xmlSearchNs(doc, child, X("p")), ns);
  EXPECT_EQ(xmlSearchNsByHref(doc, child, X("urn:p")), ns);
  EXPECT_EQ(xmlSearchNs(doc, child, X("q")), nullptr);
  xmlSetProp(child, X("p:a"), X("1"));
  // No declaration binds u, so the attribute is found again under its whole name u:b.
  xmlSetProp(child, X("u:b"), X("2"));
  EXPECT_EQ(take(xmlGetNsProp(child, X("a"), X("urn:p"))), "1");
  // The attribute exists only in urn:p, so a search without a namespace must miss it.
  EXPECT_EQ(take(xmlGetNoNsProp(child, X("a"))), "(null)");
  EXPECT_EQ(take(xmlGetProp(child, X("u:b"))), "2");
  EXPECT_EQ(xmlUnsetProp(child, X("u:b")), 0);
  EXPECT_EQ(xmlUnsetProp(child, X("u:b")), -1);
  xmlNsPtr *list = xmlGetNsList(doc, child);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], ns);
  EXPECT_EQ(list[1], nullptr);
  // Frees the null-terminated array only; the declarations in it still belong to the tree.
  xmlFree(list);
  xmlNodeSetLang(child, X("en"));
  EXPECT_EQ(take(xmlNodeGetLang(child)), "en");
  xmlNodeSetSpacePreserve(root, 1);
  // Set on the root and read from the child, so the value is inherited.
  EXPECT_EQ(xmlNodeGetSpacePreserve(child), 1);
  xmlNsPtr xmlns = xmlSearchNs(doc, child, X("xml"));
  // The tree declares no xml prefix, so its declaration is kept by the document, first in the
  // list.
  EXPECT_EQ(xmlns, doc->ownedNs);
  xmlFreeDoc(doc);
}

TEST(TreeContent, XmlPrefixWithoutDocumentIsDeclaredOnce) {
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  // Without a document to hold it, the declaration is put on the element itself, where the second
  // search finds it.
  xmlNsPtr first = xmlSearchNs(nullptr, e, X("xml"));
  xmlNsPtr second = xmlSearchNs(nullptr, e, X("xml"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  int count = 0;
  for (xmlNsPtr ns = e->nsDecls; ns != nullptr; ns = ns->next) count++;
  EXPECT_EQ(count, 1);
  xmlFreeNode(e);
}

TEST(TreeContent, NodePaths) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr a = xmlNewDocNode(doc, nullptr, X("a"), nullptr);
  xmlDocSetRootElement(doc, a);
  xmlNewChild(a, nullptr, X("b"), nullptr);
  xmlNodePtr b2 = xmlNewChild(a, nullptr, X("b"), nullptr);
  xmlNodePtr text = xmlNewText(X("t"));
  xmlAddChild(b2, text);
  xmlAttrPtr c = xmlNewProp(a, X("c"), X("v"));
  // The index appears only where siblings share a name: b2 is the second b, while a stands alone.
  EXPECT_EQ(take(xmlGetNodePath(b2)), "/a/b[2]");
  EXPECT_EQ(take(xmlGetNodePath(text)), "/a/b[2]/text()");
  EXPECT_EQ(take(xmlGetNodePath(reinterpret_cast<xmlNodePtr>(c))), "/a/@c");
  // Names of any length, nested deeply, never overrun the path buffers.
  std::string longName(5000, 'n');
  xmlNodePtr parent = b2;
  for (int i = 0; i < 40; i++) parent = xmlNewChild(parent, nullptr, X(longName.c_str()), nullptr);
  std::string path = take(xmlGetNodePath(parent));
  EXPECT_EQ(path.rfind("/a/b[2]/", 0), 0u);
  // Asks for more than 90 characters per level, not the full 5000, so shortened names would pass.
  EXPECT_GT(path.size(), 40u * 90u);
  xmlNodePtr pi = xmlNewDocPI(doc, X(longName.c_str()), nullptr);
  xmlAddChild(parent, pi);
  EXPECT_NE(take(xmlGetNodePath(pi)).find("processing-instruction('nnn"), std::string::npos);
  xmlFreeDoc(doc);
}

TEST(TreeNames, SplitBuildAndValidate) {
  xmlChar *prefix = nullptr;
  EXPECT_EQ(take(xmlSplitQName2(X("p:local"), &prefix)), "local");
  EXPECT_EQ(take(prefix), "p");
  EXPECT_EQ(xmlSplitQName2(X(":x"), &prefix), nullptr);
  int len = 0;
  // The result points into the input behind the colon, and len receives the prefix length, so
  // there is nothing to free.
  EXPECT_EQ(S(xmlSplitQName3(X("ab:c"), &len)), "c");
  EXPECT_EQ(len, 2);
  xmlChar small[3], fits[4];
  // p:n needs four bytes with its terminator. Three are too few, so a new string is returned; with
  // four the caller's buffer is used.
  xmlChar *q = xmlBuildQName(X("n"), X("p"), small, sizeof(small));
  EXPECT_NE(q, small);
  EXPECT_EQ(take(q), "p:n");
  EXPECT_EQ(xmlBuildQName(X("n"), X("p"), fits, sizeof(fits)), fits);
  EXPECT_EQ(S(fits), "p:n");
  struct Case {
    const char *v;
    // space allows blanks around the name; in the other four columns 0 means valid and 1 invalid.
    // The row a: passes as a name, where colons are ordinary characters, but not as a qualified
    // name, since its local part is empty.
    int space, ncname, qname, name, nmtoken;
  } cases[] = {
      {"a:b", 0, 1, 0, 0, 0},
      {" a ", 1, 0, 0, 0, 0},
      {" a ", 0, 1, 1, 1, 1},
      {"-1", 0, 1, 1, 1, 0},
      {"\xC3\xA9t\xC3\xA9", 0, 0, 0, 0, 0},
      {"", 0, 1, 1, 1, 1},
      {"a:", 0, 1, 1, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(xmlValidateNCName(X(c.v), c.space), c.ncname) << c.v;
    EXPECT_EQ(xmlValidateQName(X(c.v), c.space), c.qname) << c.v;
    EXPECT_EQ(xmlValidateName(X(c.v), c.space), c.name) << c.v;
    EXPECT_EQ(xmlValidateNMToken(X(c.v), c.space), c.nmtoken) << c.v;
  }
  EXPECT_EQ(xmlValidateName(nullptr, 0), -1);
}

TEST(TreeContent, BaseUris) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodeSetBase(reinterpret_cast<xmlNodePtr>(doc), X("http://h/dir/doc.xml"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNodePtr child = xmlNewChild(root, nullptr, X("c"), nullptr);
  EXPECT_EQ(take(xmlNodeGetBase(doc, child)), "http://h/dir/doc.xml");
  xmlNodeSetBase(root, X("http://other/x/"));
  // A relative base is resolved against the parent's, which is absolute, so the document's own
  // address no longer plays a part.
  xmlNodeSetBase(child, X("sub/y.xml"));
  EXPECT_EQ(take(xmlNodeGetBase(doc, child)), "http://other/x/sub/y.xml");
  xmlFreeDoc(doc);
}

}  // namespace
