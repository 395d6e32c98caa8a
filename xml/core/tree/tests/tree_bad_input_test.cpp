// Missing handles and texts get each operation's failure value, across the core's interface.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorle.h"
#include "tree_text.h"

using namespace tree_test;

namespace {

// Checks what the library's C interface answers when it gets null handles or null texts. A table
// pairs a function's name with a callable that makes the call and compares its result with the
// failure value expected of that function, and one loop runs the table. Functions that return
// nothing are called afterwards, where the check is only that the call comes back. One element and
// one document are created before the table, because a few entries and some of the later calls
// need a real handle, and they are freed at the end.
struct Case {
  const char *name;
  // True means the call gave the expected failure value, so a true result is a pass. It has to be
  // a std::function because some entries capture e or doc, and a lambda with a capture does not
  // convert to a plain function pointer.
  std::function<bool()> fails;
};

// The expected value is written into each entry because no common rule yields it: for a null text
// xmlStrlen gives 0 but xmlUTF8Strlen gives -1, and xmlListAppend reports failure with 1. A new
// entry needs the value of that very function, compared inside the lambda, since the loop sees
// only true or false.
TEST(BadInput, NullHandlesAndTextsGiveTheFailureValues) {
  // Belongs to no document, so freeing doc does not release it and it needs its own xmlFreeNode.
  xmlNodePtr e = xmlNewNode(nullptr, X("e"));
  // Serves the entry that asks for a node without a name, and later xmlSetTreeDoc, which gets a
  // real document with a null node.
  xmlDocPtr doc = xmlNewDoc(nullptr);
  // The lambdas copy the pointers e and doc, not the objects behind them, so both must stay alive
  // until the loop has run. Entries that would create something expect null and therefore keep no
  // result to free; if such a call succeeded, the entry would fail and its result would leak.
  std::vector<Case> cases = {
      {"xmlStrdup", [] { return xmlStrdup(nullptr) == nullptr; }},
      {"xmlStrlen", [] { return xmlStrlen(nullptr) == 0; }},
      {"xmlUTF8Strlen", [] { return xmlUTF8Strlen(nullptr) == -1; }},
      {"xmlUTF8Strpos", [] { return xmlUTF8Strpos(nullptr, 0) == nullptr; }},
      {"xmlCheckUTF8", [] { return xmlCheckUTF8(nullptr) == 0; }},
      {"xmlDictLookup", [] { return xmlDictLookup(nullptr, X("a"), -1) == nullptr; }},
      {"xmlDictOwns", [] { return xmlDictOwns(nullptr, X("a")) == -1; }},
      {"xmlHashLookup", [] { return xmlHashLookup(nullptr, X("a")) == nullptr; }},
      {"xmlHashAddEntry", [] { return xmlHashAddEntry(nullptr, X("a"), nullptr) == -1; }},
      {"xmlHashRemoveEntry", [] { return xmlHashRemoveEntry(nullptr, X("a"), nullptr) == -1; }},
      {"xmlHashCopy", [] { return xmlHashCopy(nullptr, nullptr) == nullptr; }},
      {"xmlListEmpty", [] { return xmlListEmpty(nullptr) == -1; }},
      {"xmlListFront", [] { return xmlListFront(nullptr) == nullptr; }},
      {"xmlListAppend", [] { return xmlListAppend(nullptr, nullptr) == 1; }},
      {"xmlListDup", [] { return xmlListDup(nullptr) == nullptr; }},
      {"xmlCopyError", [] { return xmlCopyError(nullptr, nullptr) == -1; }},
      {"xmlCtxtGetLastError", [] { return xmlCtxtGetLastError(nullptr) == nullptr; }},
      {"xmlGetDtdEntity", [] { return xmlGetDtdEntity(nullptr, X("a")) == nullptr; }},
      {"xmlGetParameterEntity", [] { return xmlGetParameterEntity(nullptr, X("a")) == nullptr; }},
      {"xmlGetPredefinedEntity", [] { return xmlGetPredefinedEntity(nullptr) == nullptr; }},
      {"xmlEncodeSpecialChars", [] { return xmlEncodeSpecialChars(nullptr, nullptr) == nullptr; }},
      {"xmlBufferContent", [] { return xmlBufferContent(nullptr) == nullptr; }},
      {"xmlBufferLength", [] { return xmlBufferLength(nullptr) == 0; }},
      {"xmlBufferAdd", [] { return xmlBufferAdd(nullptr, X("a"), 1) == -1; }},
      {"xmlBufferGrow", [] { return xmlBufferGrow(nullptr, 1) == -1; }},
      {"xmlBufferShrink", [] { return xmlBufferShrink(nullptr, 1) == -1; }},
      {"xmlBufferResize", [] { return xmlBufferResize(nullptr, 1) == 0; }},
      {"xmlBufferCCat", [] { return xmlBufferCCat(nullptr, "a") == -1; }},
      {"xmlBufferDump", [] { return xmlBufferDump(nullptr, nullptr) == 0; }},
      {"xmlParseURI", [] { return xmlParseURI(nullptr) == nullptr; }},
      {"xmlSaveUri", [] { return xmlSaveUri(nullptr) == nullptr; }},
      {"xmlURIEscapeStr", [] { return xmlURIEscapeStr(nullptr, nullptr) == nullptr; }},
      {"xmlURIUnescapeString", [] { return xmlURIUnescapeString(nullptr, 0, nullptr) == nullptr; }},
      {"xmlCanonicPath", [] { return xmlCanonicPath(nullptr) == nullptr; }},
      {"xmlBuildRelativeURI", [] { return xmlBuildRelativeURI(nullptr, nullptr) == nullptr; }},
      {"xmlDocGetRootElement", [] { return xmlDocGetRootElement(nullptr) == nullptr; }},
      {"xmlGetIntSubset", [] { return xmlGetIntSubset(nullptr) == nullptr; }},
      {"xmlGetLastChild", [] { return xmlGetLastChild(nullptr) == nullptr; }},
      {"xmlChildElementCount", [] { return xmlChildElementCount(nullptr) == 0; }},
      {"xmlGetLineNo", [] { return xmlGetLineNo(nullptr) == -1; }},
      {"xmlGetDocCompressMode", [] { return xmlGetDocCompressMode(nullptr) == -1; }},
      {"xmlNewNode", [] { return xmlNewNode(nullptr, nullptr) == nullptr; }},
      {"xmlNewDocNode", [] { return xmlNewDocNode(nullptr, nullptr, nullptr, nullptr) == nullptr; }},
      {"xmlNewChild", [] { return xmlNewChild(nullptr, nullptr, X("a"), nullptr) == nullptr; }},
      {"xmlNewProp", [] { return xmlNewProp(nullptr, nullptr, X("v")) == nullptr; }},
      {"xmlNewDocPI", [] { return xmlNewDocPI(nullptr, nullptr, nullptr) == nullptr; }},
      {"xmlNewReference", [] { return xmlNewReference(nullptr, nullptr) == nullptr; }},
      {"xmlAddChild", [] { return xmlAddChild(nullptr, nullptr) == nullptr; }},
      {"xmlAddChildList", [] { return xmlAddChildList(nullptr, nullptr) == nullptr; }},
      {"xmlAddSibling", [] { return xmlAddSibling(nullptr, nullptr) == nullptr; }},
      {"xmlAddNextSibling", [] { return xmlAddNextSibling(nullptr, nullptr) == nullptr; }},
      {"xmlAddPrevSibling", [] { return xmlAddPrevSibling(nullptr, nullptr) == nullptr; }},
      {"xmlDocSetRootElement", [] { return xmlDocSetRootElement(nullptr, nullptr) == nullptr; }},
      {"xmlReplaceNode", [] { return xmlReplaceNode(nullptr, nullptr) == nullptr; }},
      {"xmlTextMerge", [] { return xmlTextMerge(nullptr, nullptr) == nullptr; }},
      {"xmlRemoveProp", [] { return xmlRemoveProp(nullptr) == -1; }},
      {"xmlNodeGetContent", [] { return xmlNodeGetContent(nullptr) == nullptr; }},
      {"xmlNodeBufGetContent", [] { return xmlNodeBufGetContent(nullptr, nullptr) == -1; }},
      {"xmlTextConcat", [] { return xmlTextConcat(nullptr, X("a"), 1) == -1; }},
      {"xmlNodeListGetString", [] { return xmlNodeListGetString(nullptr, nullptr, 0) == nullptr; }},
      {"xmlStringGetNodeList", [] { return xmlStringGetNodeList(nullptr, nullptr) == nullptr; }},
      {"xmlStringLenGetNodeList", [] { return xmlStringLenGetNodeList(nullptr, X("a"), -1) == nullptr; }},
      {"xmlHasProp", [] { return xmlHasProp(nullptr, X("a")) == nullptr; }},
      {"xmlGetProp", [] { return xmlGetProp(nullptr, X("a")) == nullptr; }},
      {"xmlSetProp", [] { return xmlSetProp(nullptr, X("a"), X("v")) == nullptr; }},
      {"xmlUnsetProp", [] { return xmlUnsetProp(nullptr, X("a")) == -1; }},
      {"xmlSearchNs", [] { return xmlSearchNs(nullptr, nullptr, X("a")) == nullptr; }},
      {"xmlSearchNsByHref", [] { return xmlSearchNsByHref(nullptr, nullptr, X("a")) == nullptr; }},
      {"xmlGetNsList", [] { return xmlGetNsList(nullptr, nullptr) == nullptr; }},
      {"xmlNodeGetBase", [] { return xmlNodeGetBase(nullptr, nullptr) == nullptr; }},
      {"xmlNodeGetLang", [] { return xmlNodeGetLang(nullptr) == nullptr; }},
      {"xmlNodeGetSpacePreserve", [] { return xmlNodeGetSpacePreserve(nullptr) == -1; }},
      {"xmlGetNodePath", [] { return xmlGetNodePath(nullptr) == nullptr; }},
      {"xmlSplitQName3", [] { return xmlSplitQName3(nullptr, nullptr) == nullptr; }},
      {"xmlBuildQName", [] { return xmlBuildQName(nullptr, X("p"), nullptr, 0) == nullptr; }},
      {"xmlValidateQName", [] { return xmlValidateQName(nullptr, 0) == -1; }},
      {"xmlCopyNode", [] { return xmlCopyNode(nullptr, 1) == nullptr; }},
      {"xmlCopyProp", [] { return xmlCopyProp(nullptr, nullptr) == nullptr; }},
      {"xmlCopyDoc", [] { return xmlCopyDoc(nullptr, 1) == nullptr; }},
      {"xmlCopyDtd", [] { return xmlCopyDtd(nullptr) == nullptr; }},
      {"xmlCopyNamespace", [] { return xmlCopyNamespace(nullptr) == nullptr; }},
      {"xmlReconciliateNs", [] { return xmlReconciliateNs(nullptr, nullptr) == -1; }},
      {"xmlDOMWrapRemoveNode", [] { return xmlDOMWrapRemoveNode(nullptr, nullptr, nullptr, 0) == -1; }},
      {"xmlDOMWrapReconcileNamespaces", [] { return xmlDOMWrapReconcileNamespaces(nullptr, nullptr, 0) == -1; }},
      {"xmlDOMWrapCloneNode",
       [] { return xmlDOMWrapCloneNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0) == -1; }},
      {"xmlDOMWrapAdoptNode", [] { return xmlDOMWrapAdoptNode(nullptr, nullptr, nullptr, nullptr, nullptr, 0) == -1; }},
      // Real handles with missing texts.
      {"xmlNewProp on element", [e] { return xmlNewProp(e, nullptr, X("v")) == nullptr; }},
      {"xmlGetProp of none", [e] { return xmlGetProp(e, nullptr) == nullptr; }},
      {"xmlNewDocNode without name", [doc] { return xmlNewDocNode(doc, nullptr, nullptr, X("c")) == nullptr; }},
      {"xmlAddChild to itself", [e] { return xmlAddChild(e, e) == nullptr; }},
      {"xmlSplitQName2 without out", [] { return xmlSplitQName2(X("a:b"), nullptr) == nullptr; }},
  };
  // EXPECT_TRUE instead of ASSERT_TRUE lets the loop go on after a failure, so one run lists all
  // the functions that answer wrongly. The name is streamed because the failing expression reads
  // c.fails() for whichever entry it was.
  for (const auto &c : cases) EXPECT_TRUE(c.fails()) << c.name;
  // Void operations simply return.
  xmlFreeDoc(nullptr);
  xmlFreeNode(nullptr);
  xmlFreeNodeList(nullptr);
  xmlFreeProp(nullptr);
  xmlFreeNs(nullptr);
  xmlFreeDtd(nullptr);
  xmlUnlinkNode(nullptr);
  // Here the node is missing and the text is present; the next call turns this round, with a real
  // element and a null text. Both halves of the argument pair are covered that way.
  xmlNodeSetContent(nullptr, X("a"));
  xmlNodeAddContent(e, nullptr);
  xmlNodeSetName(nullptr, X("a"));
  // Only the node is null here, so a valid document alone must not lead the call to touch a node.
  xmlSetTreeDoc(nullptr, doc);
  xmlBufferFree(nullptr);
  xmlFreeURI(nullptr);
  // The second argument is the function that would free the stored entries; it is null too, so
  // neither the table nor the callback may be used.
  xmlHashFree(nullptr, nullptr);
  xmlListDelete(nullptr);
  xmlDictFree(nullptr);
  xmlDOMWrapFreeCtxt(nullptr);
  // This relies on the table entry that adds e to itself having been refused: an element that was
  // its own child would send the freeing of its children round in a circle. It also has to come
  // after xmlNodeAddContent above, the last use of e.
  xmlFreeNode(e);
  // Nothing was linked into doc, so this releases the document alone.
  xmlFreeDoc(doc);
}

}  // namespace
