// Copies of nodes, attributes, DTDs and documents, namespace reconciliation and the DOM-wrap family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorle/dict.h"
#include "quorle/entities.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/save.h"
#include "quorle/tree.h"
#include "quorle/valid.h"
#include "tree_text.h"

// Copies, removes, adopts and clones parts of trees and checks that the result stands on its own.
// The recurring question is which declaration a node's namespace pointer leads to, because a copy
// that still pointed into its source would print correctly and yet break once the source is freed.
// Several tests therefore compare pointers, or free the source document before reading the result.
// Names, text, IDs, entities and DTD declarations are followed in the same way. xmlGetID is
// declared here for the adoption test, which looks the same ID up in both documents.
extern "C" xmlAttrPtr xmlGetID(xmlDocPtr doc, const xmlChar *ID);

using namespace tree_test;

namespace {

// The second argument of xmlCopyNode sets the extent: 0 takes the element with its name alone, 2
// adds attributes and namespace declarations but no children, and 1 takes the whole subtree.
TEST(TreeCopy, NodeCopiesByExtent) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr e = xmlNewDocNode(doc, nullptr, X("e"), nullptr);
  xmlDocSetRootElement(doc, e);
  xmlNsPtr ns = xmlNewNs(e, X("urn:x"), X("x"));
  // Gives the source a namespace, so that the null ns of the bare copy below says something.
  xmlSetNs(e, ns);
  xmlNewNsProp(e, ns, X("a"), X("1"));
  xmlNewChild(e, nullptr, X("c"), X("text"));
  xmlNodePtr bare = xmlCopyNode(e, 0);
  EXPECT_EQ(S(bare->name), "e");
  EXPECT_EQ(bare->ns, nullptr);
  EXPECT_EQ(bare->attributes, nullptr);
  EXPECT_EQ(bare->children, nullptr);
  xmlNodePtr shallow = xmlCopyNode(e, 2);
  ASSERT_NE(shallow->attributes, nullptr);
  ASSERT_NE(shallow->nsDecls, nullptr);
  EXPECT_EQ(shallow->children, nullptr);
  EXPECT_EQ(take(xmlGetNsProp(shallow, X("a"), X("urn:x"))), "1");
  xmlNodePtr deep = xmlDocCopyNode(e, doc, 1);
  EXPECT_EQ(take(xmlNodeGetContent(deep)), "text");
  EXPECT_EQ(S(deep->ns->href), "urn:x");
  // The copies were not linked into any tree, so freeing the document would not reach them.
  xmlFreeNode(bare);
  xmlFreeNode(shallow);
  xmlFreeNode(deep);

  xmlNodePtr parent = xmlNewNode(nullptr, X("p"));
  xmlAddChild(parent, xmlNewText(X("ab")));
  xmlNodePtr t = xmlNewText(X("cd"));
  // The parent already ends in a text node, so the copy is merged into it: the existing node is
  // returned, now holding abcd, and no second text node appears.
  EXPECT_EQ(xmlStaticCopyNode(t, nullptr, parent, 1), parent->children);
  EXPECT_EQ(S(parent->children->content), "abcd");
  xmlFreeNode(t);
  xmlFreeNode(parent);
  xmlFreeDoc(doc);
}

TEST(TreeCopy, DocumentCopyKeepsTheSubsetInPlace) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), xmlNewDocComment(doc, X("c")));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  // Created last, yet its place is between the comment and the root, which the copy has to
  // reproduce.
  xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  xmlAddDocEntity(doc, X("e"), 1, nullptr, nullptr, X("v"));
  xmlNodePtr ref = xmlNewReference(doc, X("e"));
  xmlAddChild(root, ref);
  xmlDocPtr copy = xmlCopyDoc(doc, 1);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->internalSubset, nullptr);
  EXPECT_EQ(copy->children->next, reinterpret_cast<xmlNodePtr>(copy->internalSubset));
  xmlNodePtr croot = xmlDocGetRootElement(copy);
  // The reference in the copy must lead to the copy's own entity; one leading to the source's
  // would dangle after the source is freed.
  EXPECT_EQ(croot->children->children, reinterpret_cast<xmlNodePtr>(xmlGetDocEntity(copy, X("e"))));
  xmlFreeDoc(copy);
  xmlFreeDoc(doc);
}

// Serialises a document so that two of them can be compared as text. A failed dump leaves text
// null and gives an empty string; otherwise the bytes are copied out by length before the
// library's block is freed.
std::string saved(xmlDocPtr doc) {
  xmlChar *text = nullptr;
  int len = 0;
  xmlDocDumpMemory(doc, &text, &len);
  std::string out = text != nullptr ? std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(len)) : "";
  xmlFree(text);
  return out;
}

// The xml prefix is bound without a declaration: the document holds it, and its copy must too.
TEST(TreeCopy, DocumentsUsingTheXmlPrefixCopyWhole) {
  const char *const documents[] = {
      "<a><b xml:lang=\"ro\">x</b></a>",
      "<a xml:space=\"preserve\"> <b/> </a>",
      "<a xml:base=\"http://e.example/d/\"><b xml:base=\"s/\"/></a>",
      "<a xml:id=\"i1\" xmlns:p=\"urn:p\" p:q=\"1\"><p:b xml:lang=\"en\"/></a>",
      "<!DOCTYPE a [<!ATTLIST a xml:lang CDATA #IMPLIED>]><a xml:lang=\"de\"><!--c--><?p d?></a>",
      "<page xmlns=\"http://projectmallard.org/1.0/\" xml:lang=\"fr\" id=\"x\"><title>t</title></page>",
  };
  for (const char *text : documents) {
    // Adds the document's text to failure messages, which would otherwise not tell which round
    // failed.
    SCOPED_TRACE(text);
    xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(strlen(text)), "doc.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlDocPtr copy = xmlCopyDoc(doc, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(saved(copy), saved(doc));
    // The copy's attributes use the copy's own declaration of the prefix.
    xmlNodePtr root = xmlDocGetRootElement(copy);
    for (xmlAttrPtr a = root->attributes; a != nullptr; a = a->next) {
      if (a->ns != nullptr && S(a->ns->prefix) == "xml") {
        // Comparing the printed form cannot show this: a pointer to the source's declaration would
        // print the same prefix.
        EXPECT_EQ(a->ns, copy->ownedNs);
      }
    }
    xmlFreeDoc(copy);
    xmlFreeDoc(doc);
  }
}

TEST(TreeCopy, TheXmlDeclarationOfAnElementWithoutDocumentIsCopied) {
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  // With no document to keep it, the declaration of the xml prefix ends up on the element, and a
  // copy needs one of its own.
  xmlNodeSetLang(e, X("ro"));
  ASSERT_NE(e->nsDecls, nullptr);
  xmlNodePtr copy = xmlCopyNode(e, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(take(xmlNodeGetLang(copy)), "ro");
  ASSERT_NE(copy->nsDecls, nullptr);
  // Sharing one declaration would have it freed twice, once with each element.
  EXPECT_NE(copy->nsDecls, e->nsDecls);
  EXPECT_EQ(S(copy->nsDecls->prefix), "xml");
  xmlNsPtr ns = xmlCopyNamespace(e->nsDecls);
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(S(ns->href), S(XML_XML_NAMESPACE));
  xmlFreeNs(ns);
  xmlFreeNode(copy);
  xmlFreeNode(e);
}

TEST(TreeCopy, NamespacesTheDocumentStoresAreCopiedAfterItsXmlDeclaration) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  // Makes the document create its xml declaration first, so the one stored later comes after it.
  xmlNodeSetLang(root, X("en"));
  xmlNsPtr ns = xmlNewNs(root, X("urn:p"), X("p"));
  xmlNodePtr mid = xmlNewChild(root, nullptr, X("m"), nullptr);
  xmlNewChild(mid, ns, X("leaf"), nullptr);
  // The leaf uses a declaration made on the root. Once mid is taken out, that is out of reach, so
  // an equal one is stored on the document, and it stays there when mid is linked back.
  ASSERT_EQ(xmlDOMWrapRemoveNode(nullptr, doc, mid, 0), 0);
  xmlAddChild(root, mid);
  ASSERT_NE(doc->ownedNs->next, nullptr);
  xmlDocPtr copy = xmlCopyDoc(doc, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(S(copy->ownedNs->prefix), "xml");
  ASSERT_NE(copy->ownedNs->next, nullptr);
  EXPECT_EQ(S(copy->ownedNs->next->href), "urn:p");
  EXPECT_EQ(take(xmlNodeGetLang(xmlDocGetRootElement(copy))), "en");
  xmlFreeDoc(copy);
  xmlFreeDoc(doc);
}

TEST(TreeCopy, ReconciledPrefixesAvoidTakenOnes) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNewNs(root, X("urn:one"), X("a"));
  xmlNewNs(root, X("urn:two"), X("a1"));
  xmlNodePtr child = xmlNewChild(root, nullptr, X("c"), nullptr);
  // Linked to no element, so nothing in the tree declares urn:three and a new declaration has to
  // be made.
  xmlNsPtr foreign = xmlNewNs(nullptr, X("urn:three"), X("a"));
  child->ns = foreign;
  EXPECT_EQ(xmlReconciliateNs(doc, child), 0);
  ASSERT_NE(child->ns, foreign);
  // The prefix a is taken by urn:one and a1 by urn:two, so numbering moves on to a2.
  EXPECT_EQ(S(child->ns->prefix), "a2");
  // Can be freed by now only because child was switched to another declaration.
  xmlFreeNs(foreign);
  xmlDocPtr html = xmlNewDoc(nullptr);
  // Reconciling is refused for an HTML document, whatever node is passed.
  html->type = XML_HTML_DOCUMENT_NODE;
  EXPECT_EQ(xmlReconciliateNs(html, child), -1);
  xmlFreeDoc(html);
  xmlFreeDoc(doc);
}

TEST(DomWrap, RemoveStoresOuterNamespacesOnTheDocument) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, X("urn:p"), X("p"));
  xmlNodePtr mid = xmlNewChild(root, nullptr, X("m"), nullptr);
  xmlNodePtr leaf = xmlNewChild(mid, ns, X("leaf"), nullptr);
  xmlNodePtr comment = xmlNewDocComment(doc, X("c"));
  xmlAddChild(root, comment);
  // A comment carries no namespace, so this is a plain unlinking.
  EXPECT_EQ(xmlDOMWrapRemoveNode(nullptr, doc, comment, 0), 0);
  EXPECT_EQ(comment->parent, nullptr);
  xmlFreeNode(comment);
  EXPECT_EQ(xmlDOMWrapRemoveNode(nullptr, doc, mid, 0), 0);
  ASSERT_NE(leaf->ns, ns);
  EXPECT_EQ(S(leaf->ns->href), "urn:p");
  // The new declaration is second in the list because the first place is held by the one for the
  // xml prefix.
  EXPECT_EQ(doc->ownedNs->next, leaf->ns);
  // Out of the tree by now, so it has to be freed on its own.
  xmlFreeNode(mid);
  xmlFreeDoc(doc);
}

TEST(DomWrap, ReconcileDropsRedundantDeclarations) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr outer = xmlNewNs(root, X("urn:p"), X("p"));
  xmlNodePtr child = xmlNewChild(root, nullptr, X("c"), nullptr);
  xmlNsPtr inner = xmlNewNs(child, X("urn:p"), X("p"));
  child->ns = inner;
  xmlNodePtr grand = xmlNewChild(child, inner, X("g"), nullptr);
  // Both declarations bind p to urn:p, so the inner one is redundant. Dropping it means
  // redirecting its users: grand is checked as well as child, since it would otherwise keep a
  // pointer to a declaration that is gone.
  EXPECT_EQ(xmlDOMWrapReconcileNamespaces(nullptr, child, XML_DOMWRAP_DROP_REDUNDANT_NS), 0);
  EXPECT_EQ(child->nsDecls, nullptr);
  EXPECT_EQ(child->ns, outer);
  EXPECT_EQ(grand->ns, outer);
  xmlFreeDoc(doc);
}

TEST(DomWrap, ForcedDeclarationsGetFreshPrefixes) {
  xmlDocPtr src = xmlNewDoc(nullptr);
  xmlNodePtr sroot = xmlNewDocNode(src, nullptr, X("s"), nullptr);
  xmlDocSetRootElement(src, sroot);
  xmlNsPtr sns = xmlNewNs(sroot, X("urn:new"), X("p"));
  xmlNodePtr moving = xmlNewChild(sroot, nullptr, X("m"), nullptr);
  xmlNewNsProp(moving, sns, X("a"), X("v"));
  xmlDocPtr dst = xmlNewDoc(nullptr);
  xmlNodePtr droot = xmlNewDocNode(dst, nullptr, X("d"), nullptr);
  xmlDocSetRootElement(dst, droot);
  // Takes the prefix p for another namespace, and the next line takes p_1, so the attribute's
  // namespace has to be declared as p_2.
  xmlNewNs(droot, X("urn:x"), X("p"));
  xmlNewNs(droot, X("urn:y"), X("p_1"));
  xmlNodePtr target = xmlNewChild(droot, nullptr, X("t"), nullptr);
  xmlNodePtr attr = reinterpret_cast<xmlNodePtr>(moving->attributes);
  xmlUnlinkNode(attr);
  EXPECT_EQ(xmlDOMWrapAdoptNode(nullptr, src, attr, dst, target, 0), 0);
  EXPECT_EQ(S(reinterpret_cast<xmlAttrPtr>(attr)->ns->prefix), "p_2");
  // Adoption prepares the attribute for the new parent but does not link it; that is left to the
  // caller.
  xmlAddChild(target, attr);
  // Freed before the lookup, so the attribute must no longer depend on anything of the source.
  xmlFreeDoc(src);
  EXPECT_EQ(take(xmlGetNsProp(target, X("a"), X("urn:new"))), "v");
  xmlFreeDoc(dst);
}

TEST(DomWrap, AdoptionRehomesStringsAndKeepsIds) {
  xmlDocPtr src = xmlNewDoc(nullptr);
  // With a dictionary the source interns its names, and those strings would vanish with it. The
  // target has none, so adoption must give the node strings of its own.
  src->dict = xmlDictCreate();
  xmlNodePtr sroot = xmlNewDocNode(src, nullptr, X("s"), nullptr);
  xmlDocSetRootElement(src, sroot);
  xmlNodePtr moving = xmlNewChild(sroot, nullptr, X("moving"), X("text"));
  xmlNsPtr xmlns = xmlSearchNs(src, moving, X("xml"));
  xmlNewNsProp(moving, xmlns, X("id"), X("the-id"));
  // Creating an xml:id attribute registers its value as an ID of the document.
  ASSERT_NE(xmlGetID(src, X("the-id")), nullptr);
  xmlDocPtr dst = xmlNewDoc(nullptr);
  xmlNodePtr droot = xmlNewDocNode(dst, nullptr, X("d"), nullptr);
  xmlDocSetRootElement(dst, droot);
  // Source and target are the same document but no parent is given, and the expected answer is -1.
  EXPECT_EQ(xmlDOMWrapAdoptNode(nullptr, src, moving, src, nullptr, 0), -1);
  xmlNodePtr frag = xmlNewDocFragment(src);
  // A fragment is not adopted; the answer 2 sets this apart from the error value -1.
  EXPECT_EQ(xmlDOMWrapAdoptNode(nullptr, src, frag, dst, nullptr, 0), 2);
  xmlFreeNode(frag);
  ASSERT_EQ(xmlDOMWrapAdoptNode(nullptr, src, moving, dst, droot, 0), 0);
  xmlAddChild(droot, moving);
  // The ID has to leave the source's table as well as enter the target's, or the source would list
  // an attribute it no longer holds.
  EXPECT_EQ(xmlGetID(src, X("the-id")), nullptr);
  EXPECT_EQ(xmlGetID(dst, X("the-id")), moving->attributes);
  EXPECT_EQ(xmlDictOwns(src->dict, moving->name), 0);
  EXPECT_EQ(xmlDictOwns(src->dict, moving->attributes->name), 0);
  xmlFreeDoc(src);
  EXPECT_EQ(take(xmlNodeGetContent(moving)), "text");
  EXPECT_EQ(S(moving->attributes->ns->prefix), "xml");
  xmlFreeDoc(dst);
}

TEST(DomWrap, CloneStopsAtAnXIncludeMarkerAndReturnsThePartialClone) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNewChild(root, nullptr, X("before"), nullptr);
  xmlNodePtr marker = xmlNewDocNode(doc, nullptr, X("include"), nullptr);
  // Turned into a marker by hand, as no XInclude processing runs here. It follows an ordinary
  // element, so some cloning succeeds before it is reached.
  marker->type = XML_XINCLUDE_START;
  xmlAddChild(root, marker);
  xmlDocPtr dst = xmlNewDoc(nullptr);
  xmlNodePtr clone = nullptr;
  EXPECT_EQ(xmlDOMWrapCloneNode(nullptr, doc, root, &clone, dst, nullptr, 1, 0), -1);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(S(clone->children->name), "before");
  // Despite the -1 the partial clone belongs to the caller, who has to free it.
  xmlFreeNode(clone);
  xmlFreeDoc(dst);
  xmlFreeDoc(doc);
}

TEST(DomWrap, CloneIntoAnotherDocument) {
  xmlDocPtr src = xmlNewDoc(nullptr);
  xmlNodePtr sroot = xmlNewDocNode(src, nullptr, X("s"), nullptr);
  xmlDocSetRootElement(src, sroot);
  xmlNsPtr ns = xmlNewNs(sroot, X("urn:p"), X("p"));
  xmlNodePtr e = xmlNewChild(sroot, ns, X("e"), X("body"));
  xmlNewNsProp(e, ns, X("a"), X("1"));
  xmlDocPtr dst = xmlNewDoc(nullptr);
  dst->dict = xmlDictCreate();
  xmlNodePtr clone = nullptr;
  xmlDOMWrapCtxtPtr ctxt = xmlDOMWrapNewCtxt();
  // An attribute given as the starting node is answered with 1, neither success nor the error
  // value. The same context then serves the real clone.
  EXPECT_EQ(xmlDOMWrapCloneNode(ctxt, src, reinterpret_cast<xmlNodePtr>(e->attributes), &clone, dst, nullptr, 1, 0), 1);
  ASSERT_EQ(xmlDOMWrapCloneNode(ctxt, src, e, &clone, dst, nullptr, 1, 0), 0);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->doc, dst);
  EXPECT_EQ(xmlDictOwns(dst->dict, clone->name), 1);
  // The text content, not just the name, is interned in the target's dictionary.
  EXPECT_EQ(xmlDictOwns(dst->dict, clone->children->content), 1);
  EXPECT_EQ(S(clone->ns->href), "urn:p");
  xmlDocSetRootElement(dst, clone);
  EXPECT_EQ(take(xmlGetNsProp(clone, X("a"), X("urn:p"))), "1");
  xmlDOMWrapFreeCtxt(ctxt);
  xmlFreeDoc(src);
  xmlFreeDoc(dst);
}

}  // namespace

TEST(TreeCopy, DtdCopyCarriesItsDeclarationsInOrder) {
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  xmlDtdPtr dtd = xmlCreateIntSubset(doc, BAD_CAST "r", nullptr, nullptr);
  ASSERT_NE(dtd, nullptr);
  ASSERT_NE(xmlAddElementDecl(nullptr, dtd, BAD_CAST "r", XML_ELEMENT_TYPE_ANY, nullptr), nullptr);
  // Put between two declarations so that the copy's order can be told from one that groups nodes
  // by kind.
  xmlAddChild(reinterpret_cast<xmlNodePtr>(dtd), xmlNewDocComment(doc, BAD_CAST "between"));
  ASSERT_NE(xmlAddAttributeDecl(nullptr, dtd, BAD_CAST "r", BAD_CAST "id", nullptr, XML_ATTRIBUTE_ID,
                                XML_ATTRIBUTE_IMPLIED, nullptr, nullptr),
            nullptr);
  ASSERT_NE(xmlAddNotationDecl(nullptr, dtd, BAD_CAST "gif", nullptr, BAD_CAST "viewer"), nullptr);
  ASSERT_NE(xmlAddDocEntity(doc, BAD_CAST "e", XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "v"), nullptr);

  xmlDtdPtr copy = xmlCopyDtd(dtd);
  ASSERT_NE(copy, nullptr);
  std::string kinds;
  for (xmlNodePtr cur = copy->children; cur != nullptr; cur = cur->next) {
    EXPECT_EQ(cur->parent, reinterpret_cast<xmlNodePtr>(copy));
    kinds += std::to_string(cur->type) + " ";
  }
  // Five things were added but four kinds are listed: the notation is not among the children, and
  // is looked up by name below.
  EXPECT_EQ(kinds, "15 8 16 17 ");  // element, comment, attribute and entity declarations, as in the source
  xmlElementPtr elem = xmlGetDtdElementDesc(copy, BAD_CAST "r");
  ASSERT_NE(elem, nullptr);
  EXPECT_NE(elem, xmlGetDtdElementDesc(dtd, BAD_CAST "r"));
  // The lookup by name and the list of children must lead to the same node, not to two copies of
  // it.
  EXPECT_EQ(reinterpret_cast<xmlNodePtr>(elem), copy->children);
  EXPECT_NE(xmlGetDtdAttrDesc(copy, BAD_CAST "r", BAD_CAST "id"), nullptr);
  EXPECT_NE(xmlGetDtdNotationDesc(copy, BAD_CAST "gif"), nullptr);
  // The copy was not attached to doc, so it is freed separately.
  xmlFreeDtd(copy);
  xmlFreeDoc(doc);
}
