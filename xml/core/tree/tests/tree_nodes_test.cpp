// Building, linking and freeing nodes, and the tree model's accessors.
#include <gtest/gtest.h>

#include <string>

#include "quorle/dict.h"
#include "quorle/entities.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "tree_text.h"

using namespace tree_test;

namespace {

// Exercises the tree API straight through its calls and checks the links, return values and
// ownership that each call leaves behind. A typical case builds nodes, moves or replaces them,
// compares sibling, parent and document pointers, then frees the survivors. Those final frees are
// part of the check: a node that was merged or replaced is not freed again, while one that was
// handed back is. The cases build their own trees, but the registration case also changes
// library-wide callbacks and so has to restore them.
TEST(TreeBuild, DocumentRootAndInternalSubsetPlacement) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  EXPECT_EQ(S(doc->version), "1.0");
  EXPECT_EQ(doc->standalone, -1);
  EXPECT_EQ(doc->docProperties, XML_DOC_USERBUILT);
  xmlNodePtr comment = xmlNewDocComment(doc, X("c"));
  xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), comment);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("root"), nullptr);
  EXPECT_EQ(xmlDocSetRootElement(doc, root), nullptr);
  EXPECT_EQ(xmlDocGetRootElement(doc), root);
  xmlDtdPtr dtd = xmlCreateIntSubset(doc, X("root"), nullptr, X("r.dtd"));
  ASSERT_NE(dtd, nullptr);
  // The subset goes directly before the first element, not at the end, so the order is now
  // comment, DTD, root.
  EXPECT_EQ(comment->next, reinterpret_cast<xmlNodePtr>(dtd));
  EXPECT_EQ(dtd->next, root);
  // A document holds one internal subset, so a second creation is refused and the first stays.
  EXPECT_EQ(xmlCreateIntSubset(doc, X("again"), nullptr, nullptr), nullptr);
  EXPECT_EQ(xmlNextElementSibling(reinterpret_cast<xmlNodePtr>(dtd)), root);
  // Only the comment precedes the DTD, and the element accessors pass over it, hence null. The
  // count of 1 below leaves out the comment and the DTD in the same way.
  EXPECT_EQ(xmlPreviousElementSibling(reinterpret_cast<xmlNodePtr>(dtd)), nullptr);
  EXPECT_EQ(xmlChildElementCount(reinterpret_cast<xmlNodePtr>(doc)), 1u);
  xmlNodePtr other = xmlNewDocNode(doc, nullptr, X("other"), nullptr);
  // Setting another root hands back the old one unlinked. From here the caller owns it, which is
  // why root gets its own xmlFreeNode.
  EXPECT_EQ(xmlDocSetRootElement(doc, other), root);
  EXPECT_EQ(root->parent, nullptr);
  xmlFreeNode(root);
  // Unlinking also has to clear doc->internalSubset. Otherwise the document would keep a pointer
  // to the DTD that is freed two lines on.
  xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
  EXPECT_EQ(doc->internalSubset, nullptr);
  xmlFreeDtd(dtd);
  xmlFreeDoc(doc);
}

TEST(TreeBuild, NamespacesAndReferences) {
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  // The xml prefix is bound to a fixed namespace by the XML namespaces standard, so binding it to
  // another name yields null.
  EXPECT_EQ(xmlNewNs(e, X("urn:x"), X("xml")), nullptr);
  EXPECT_NE(xmlNewNs(e, X("urn:d"), nullptr), nullptr);
  // A null prefix declares the default namespace. An element takes one declaration per prefix, so
  // the second is refused even though its name differs.
  EXPECT_EQ(xmlNewNs(e, X("urn:e"), nullptr), nullptr);
  xmlNodePtr ref = xmlNewReference(nullptr, X("&amp;"));
  EXPECT_EQ(S(ref->name), "amp");
  // Predefined entities resolve without a document. The child is the library's static
  // xmlEntityAmp, so freeing ref must not free it.
  EXPECT_EQ(ref->children, reinterpret_cast<const xmlNode *>(&xmlEntityAmp));
  // Without a leading '&' the name is kept as given, including the ';'.
  xmlNodePtr semi = xmlNewCharRef(nullptr, X("x;"));
  EXPECT_EQ(S(semi->name), "x;");
  xmlAddChild(e, ref);
  xmlAddChild(e, semi);
  xmlFreeNode(e);
}

TEST(TreeLink, TextMergesAndAttributesStayUnique) {
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  xmlNodePtr t1 = xmlNewText(X("ab"));
  EXPECT_EQ(xmlAddChild(e, t1), t1);
  xmlNodePtr t2 = xmlNewText(X("cd"));
  // Text added after text is merged into the existing node, which is returned. t2 is consumed by
  // the call and must not be used or freed afterwards.
  EXPECT_EQ(xmlAddChild(e, t2), t1);
  EXPECT_EQ(S(t1->content), "abcd");
  EXPECT_EQ(e->children, e->last);
  xmlAttrPtr a1 = xmlNewProp(e, X("a"), X("1"));
  xmlAttrPtr a2 = xmlNewProp(nullptr, X("a"), X("2"));
  // An attribute of the same name replaces the old one instead of joining the list. a1 is gone
  // after this call, and a2 is the only entry.
  EXPECT_EQ(xmlAddChild(e, reinterpret_cast<xmlNodePtr>(a2)), reinterpret_cast<xmlNodePtr>(a2));
  EXPECT_EQ(e->attributes, a2);
  EXPECT_EQ(a2->next, nullptr);
  EXPECT_EQ(take(xmlGetProp(e, X("a"))), "2");
  (void)a1;
  xmlNodePtr c = xmlNewNode(nullptr, X("c"));
  xmlAddChild(e, c);
  // Adding the node that is already the last child leaves the tree as it was.
  EXPECT_EQ(xmlAddChild(e, c), c);
  EXPECT_EQ(e->last, c);
  EXPECT_EQ(c->prev, t1);
  EXPECT_EQ(xmlReplaceNode(c, c), nullptr);
  // An attribute cannot stand in for an element. The call returns c with nothing changed, so
  // freeing e still releases both c and a2.
  EXPECT_EQ(xmlReplaceNode(c, reinterpret_cast<xmlNodePtr>(a2)), c);
  xmlFreeNode(e);
}

TEST(TreeLink, AddingANodeTakesItOutOfItsOldPlaceFirst) {
  xmlNodePtr a = xmlNewNode(nullptr, X("a"));
  xmlNodePtr b = xmlNewNode(nullptr, X("b"));
  xmlNodePtr x = xmlNewChild(a, nullptr, X("x"), nullptr);
  xmlNodePtr y = xmlNewChild(a, nullptr, X("y"), nullptr);
  // x is still linked under a here. The add must unlink it first, or y->prev and x->next would
  // keep tying the two lists together.
  EXPECT_EQ(xmlAddChild(b, x), x);
  EXPECT_EQ(a->children, y);
  EXPECT_EQ(y->prev, nullptr);
  EXPECT_EQ(x->parent, b);
  EXPECT_EQ(x->next, nullptr);
  xmlNodePtr z = xmlNewChild(a, nullptr, X("z"), nullptr);
  // Taking z out moves a->last back to y, and putting it after x moves b->last on to z.
  EXPECT_EQ(xmlAddNextSibling(x, z), z);
  EXPECT_EQ(a->last, y);
  EXPECT_EQ(b->last, z);
  EXPECT_EQ(xmlAddPrevSibling(x, y), y);
  EXPECT_EQ(a->children, nullptr);
  EXPECT_EQ(b->children, y);
  xmlNodePtr w = xmlNewChild(a, nullptr, X("w"), nullptr);
  // xmlAddSibling appends at the end of the whole list, not next to y. The children of b are now
  // y, x, z, w.
  EXPECT_EQ(xmlAddSibling(y, w), w);
  EXPECT_EQ(b->last, w);
  EXPECT_EQ(a->children, nullptr);
  xmlFreeNode(a);
  xmlFreeNode(b);
}

TEST(TreeLink, MovingIntoAnotherDocumentRehomesDictionaryNames) {
  xmlDocPtr src = xmlNewDoc(nullptr);
  // With a dictionary on src, node names are interned there. dst has none, so moved names need
  // copies of their own.
  src->dict = xmlDictCreate();
  xmlDocPtr dst = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(src, nullptr, X("moved"), nullptr);
  xmlNewProp(root, X("attr"), X("v"));
  xmlAddChild(root, xmlNewDocPI(src, X("pi"), X("data")));
  EXPECT_EQ(xmlDictOwns(src->dict, root->name), 1);
  xmlNodePtr dstRoot = xmlNewDocNode(dst, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(dst, dstRoot);
  // root was never linked into src, so freeing src below leaves it alone. Only its name pointers
  // could still lead back there.
  xmlAddChild(dstRoot, root);
  EXPECT_EQ(xmlDictOwns(src->dict, root->name), 0);
  EXPECT_EQ(xmlDictOwns(src->dict, root->attributes->name), 0);
  EXPECT_EQ(S(root->name), "moved");
  // The source can go first: nothing in dst points into its dictionary.
  xmlFreeDoc(src);
  EXPECT_EQ(take(xmlGetProp(root, X("attr"))), "v");
  xmlFreeDoc(dst);
}

extern "C" xmlAttrPtr xmlGetID(xmlDocPtr doc, const xmlChar *ID);

TEST(TreeLink, MovingIntoAnotherDocumentKeepsIdsRegistered) {
  xmlDocPtr src = xmlNewDoc(nullptr);
  xmlDocPtr dst = xmlNewDoc(nullptr);
  xmlNodePtr sroot = xmlNewDocNode(src, nullptr, X("s"), nullptr);
  xmlDocSetRootElement(src, sroot);
  xmlNodePtr e = xmlNewChild(sroot, nullptr, X("e"), nullptr);
  xmlAttrPtr id = xmlNewNsProp(e, xmlSearchNs(src, e, X("xml")), X("id"), X("k1"));
  // Creating an xml:id attribute enters it in the document's ID table, which is the starting point
  // for the move.
  ASSERT_EQ(xmlGetID(src, X("k1")), id);
  xmlNodePtr droot = xmlNewDocNode(dst, nullptr, X("d"), nullptr);
  xmlDocSetRootElement(dst, droot);
  xmlAddChild(droot, e);
  // The entry has to leave src, because the attribute is now freed with dst and src would be left
  // with a dangling pointer.
  EXPECT_EQ(xmlGetID(src, X("k1")), nullptr);
  EXPECT_EQ(xmlGetID(dst, X("k1")), id);
  xmlFreeDoc(src);
  xmlFreeDoc(dst);
}

TEST(TreeLink, FreeNodeListSkipsDtdsAndDocumentFreesDictionaryStringsOnce) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  doc->dict = xmlDictCreate();
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), X("text &amp; more"));
  xmlDocSetRootElement(doc, root);
  // The hundred children share one interned name, which must be released once with the dictionary
  // and not once per node.
  for (int i = 0; i < 100; i++) xmlNewChild(root, nullptr, X("child"), X("x"));
  xmlDtdPtr dtd = xmlNewDtd(nullptr, X("d"), nullptr, nullptr);
  xmlNodePtr list = xmlNewText(X("a"));
  list->next = reinterpret_cast<xmlNodePtr>(dtd);
  dtd->prev = list;
  // The text node is freed but the DTD behind it is passed over, so its name can still be read and
  // it needs its own xmlFreeDtd.
  xmlFreeNodeList(list);
  EXPECT_EQ(S(dtd->name), "d");
  xmlFreeDtd(dtd);
  xmlFreeDoc(doc);
}

// These are globals because the callbacks are plain function pointers, so the lambdas cannot
// capture anything.
int registered = 0, deregistered = 0;

TEST(TreeBuild, RegistrationCallbacksSeeEveryNode) {
  xmlRegisterNodeFunc oldr = xmlRegisterNodeDefault([](xmlNodePtr) { registered++; });
  xmlDeregisterNodeFunc oldd = xmlDeregisterNodeDefault([](xmlNodePtr) { deregistered++; });
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  xmlNewProp(e, X("a"), X("v"));
  xmlAddChild(e, xmlNewComment(X("c")));
  xmlFreeNode(e);
  // The previous callbacks go back before the checks, so later tests do not count into these
  // variables.
  xmlRegisterNodeDefault(oldr);
  xmlDeregisterNodeDefault(oldd);
  EXPECT_EQ(registered, deregistered);
  // Four nodes at least: the element, its attribute, the attribute's text child and the comment.
  EXPECT_GE(registered, 4);
}

TEST(TreeModel, Accessors) {
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  e->line = 12;
  xmlAttrPtr attr = xmlNewProp(e, X("a"), X("v"));
  // The attribute reports the line of the element that carries it.
  EXPECT_EQ(xmlGetLineNo(reinterpret_cast<xmlNodePtr>(attr)), 12);
  xmlNodePtr cdata = xmlNewCDataBlock(nullptr, X("   "), 3);
  EXPECT_EQ(xmlIsBlankNode(cdata), 1);
  EXPECT_EQ(xmlIsBlankNode(e), 0);
  EXPECT_EQ(xmlChildElementCount(cdata), 0u);
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlSetDocCompressMode(doc, 12);
  // The mode is clamped to 0 through 9, so 12 becomes 9 and -3 becomes 0.
  EXPECT_EQ(xmlGetDocCompressMode(doc), 9);
  xmlSetDocCompressMode(doc, -3);
  EXPECT_EQ(xmlGetDocCompressMode(doc), 0);
  xmlFreeDoc(doc);
  xmlFreeNode(cdata);
  xmlFreeNode(e);
}

}  // namespace
