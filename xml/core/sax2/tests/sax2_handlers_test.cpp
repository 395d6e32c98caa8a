// Filling handler tables: the two XML versions, HTML and DocBook, the default version, the fill-once
// rule, the per-thread tables and the locator getters.
#include <gtest/gtest.h>
#include <string.h>

#include <thread>

#include "quorle.h"

namespace {

using Slot = void (*)();
// Reads the index-th entry of a handler table by byte offset, so it relies on the table starting
// with an unbroken run of equally sized function pointers. With 8-byte pointers, index 2 copies
// bytes 16 to 23. The copy through memcpy avoids reading a member through a pointer of another
// type.
Slot slot(const void *hdlr, int index) {
  Slot s;
  memcpy(&s, static_cast<const char *>(hdlr) + index * sizeof(Slot), sizeof s);
  return s;
}
// Brings callbacks of different signatures to one type so they fit in one table. The results are
// only compared, so no callback is ever called through the wrong signature.
Slot fn(auto f) { return reinterpret_cast<Slot>(f); }

// Entries by column: XML, HTML, DocBook (nullptr = emptied).
struct Row {
  const char *entry;
  Slot xml, html, docb;
};
// Row i is checked against the i-th pointer of the handler struct, so the rows must stay in the
// struct's member order. A row added or removed also changes the bound of 27 in the loop that
// walks them.
const Row kTable[] = {
    {"internalSubset", fn(xmlSAX2InternalSubset), fn(xmlSAX2InternalSubset), fn(xmlSAX2InternalSubset)},
    {"isStandalone", fn(xmlSAX2IsStandalone), nullptr, fn(xmlSAX2IsStandalone)},
    {"hasInternalSubset", fn(xmlSAX2HasInternalSubset), nullptr, fn(xmlSAX2HasInternalSubset)},
    {"hasExternalSubset", fn(xmlSAX2HasExternalSubset), nullptr, fn(xmlSAX2HasExternalSubset)},
    {"resolveEntity", fn(xmlSAX2ResolveEntity), nullptr, fn(xmlSAX2ResolveEntity)},
    {"getEntity", fn(xmlSAX2GetEntity), fn(xmlSAX2GetEntity), fn(xmlSAX2GetEntity)},
    {"entityDecl", fn(xmlSAX2EntityDecl), nullptr, fn(xmlSAX2EntityDecl)},
    {"notationDecl", fn(xmlSAX2NotationDecl), nullptr, nullptr},
    {"attributeDecl", fn(xmlSAX2AttributeDecl), nullptr, nullptr},
    {"elementDecl", fn(xmlSAX2ElementDecl), nullptr, nullptr},
    {"unparsedEntityDecl", fn(xmlSAX2UnparsedEntityDecl), nullptr, nullptr},
    {"setDocumentLocator", fn(xmlSAX2SetDocumentLocator), fn(xmlSAX2SetDocumentLocator), fn(xmlSAX2SetDocumentLocator)},
    {"startDocument", fn(xmlSAX2StartDocument), fn(xmlSAX2StartDocument), fn(xmlSAX2StartDocument)},
    {"endDocument", fn(xmlSAX2EndDocument), fn(xmlSAX2EndDocument), fn(xmlSAX2EndDocument)},
    {"startElement", fn(xmlSAX2StartElement), fn(xmlSAX2StartElement), fn(xmlSAX2StartElement)},
    {"endElement", fn(xmlSAX2EndElement), fn(xmlSAX2EndElement), fn(xmlSAX2EndElement)},
    {"reference", fn(xmlSAX2Reference), nullptr, fn(xmlSAX2Reference)},
    {"characters", fn(xmlSAX2Characters), fn(xmlSAX2Characters), fn(xmlSAX2Characters)},
    {"ignorableWhitespace", fn(xmlSAX2Characters), fn(xmlSAX2IgnorableWhitespace), fn(xmlSAX2IgnorableWhitespace)},
    {"processingInstruction", fn(xmlSAX2ProcessingInstruction), fn(xmlSAX2ProcessingInstruction), nullptr},
    {"comment", fn(xmlSAX2Comment), fn(xmlSAX2Comment), fn(xmlSAX2Comment)},
    {"warning", fn(xmlParserWarning), fn(xmlParserWarning), fn(xmlParserWarning)},
    {"error", fn(xmlParserError), fn(xmlParserError), fn(xmlParserError)},
    {"fatalError", fn(xmlParserError), fn(xmlParserError), fn(xmlParserError)},
    {"getParameterEntity", fn(xmlSAX2GetParameterEntity), nullptr, nullptr},
    {"cdataBlock", fn(xmlSAX2CDataBlock), fn(xmlSAX2CDataBlock), nullptr},
    {"externalSubset", fn(xmlSAX2ExternalSubset), nullptr, nullptr},
};

// The fill byte is non-zero, so an entry that was skipped differs both from nullptr and from a
// real handler. A zeroed table could not tell "emptied" from "never written".
xmlSAXHandler filled_with_garbage() {
  xmlSAXHandler h;
  memset(&h, 0x5a, sizeof h);
  return h;
}

TEST(HandlerTables, EveryColumnMatchesTheTable) {
  // The tables for xmlSAXVersion can start as garbage because it fills whatever the mark says. The
  // HTML and DocBook ones must start zeroed: their initializers leave a table alone once its
  // initialized field is non-zero.
  xmlSAXHandler v1 = filled_with_garbage(), v2 = filled_with_garbage(), html{}, docb{};
  ASSERT_EQ(xmlSAXVersion(&v1, 1), 0);
  ASSERT_EQ(xmlSAXVersion(&v2, 2), 0);
  xmlSAX2InitHtmlDefaultSAXHandler(&html);
  xmlSAX2InitDocbDefaultSAXHandler(&docb);
  for (int i = 0; i < 27; i++) {
    const Row &r = kTable[i];
    // Version 2 leaves these two entries null and uses the namespace-aware pair checked after the
    // loop. The XML column holds the version 1 values, so the difference is applied here.
    bool element_slot = strcmp(r.entry, "startElement") == 0 || strcmp(r.entry, "endElement") == 0;
    EXPECT_EQ(slot(&v1, i), r.xml) << r.entry;
    EXPECT_EQ(slot(&v2, i), element_slot ? nullptr : r.xml) << r.entry;
    EXPECT_EQ(slot(&html, i), r.html) << r.entry;
    EXPECT_EQ(slot(&docb, i), r.docb) << r.entry;
  }
  EXPECT_EQ(v1.initialized, 1u);
  EXPECT_EQ(v2.initialized, SAX2_HANDLER_MAGIC);
  EXPECT_EQ(html.initialized, 1u);
  EXPECT_EQ(docb.initialized, 1u);
  EXPECT_EQ(v2.startElementNs, xmlSAX2StartElementNs);
  EXPECT_EQ(v2.endElementNs, xmlSAX2EndElementNs);
  // The table began as garbage, so null here means the entry was really cleared.
  EXPECT_EQ(v2.serror, nullptr);
}

TEST(HandlerTables, VersionOneTouchesNothingPastItsLayoutAndVersionTwoKeepsPrivateData) {
  xmlSAXHandler v1 = filled_with_garbage();
  xmlSAXHandler before = v1;
  xmlSAXVersion(&v1, 1);
  // Compares everything from privateData to the end of the struct, the part a caller with only the
  // shorter version 1 struct does not own. Writing there would overrun such a caller's memory.
  EXPECT_EQ(memcmp(&v1.privateData, &before.privateData, sizeof(xmlSAXHandler) - offsetof(xmlSAXHandler, privateData)),
            0);
  xmlSAXHandler v2{};
  int owner = 0;
  v2.privateData = &owner;
  xmlSAXVersion(&v2, 2);
  EXPECT_EQ(v2.privateData, &owner);
}

TEST(HandlerTables, BadVersionsAndMissingTablesAreRefused) {
  xmlSAXHandler h = filled_with_garbage();
  xmlSAXHandler before = h;
  // A refused version must leave the table untouched, not half filled, hence the comparison of the
  // whole struct after each call.
  for (int version : {0, 3, -1}) {
    EXPECT_EQ(xmlSAXVersion(&h, version), -1);
    EXPECT_EQ(memcmp(&h, &before, sizeof h), 0);
  }
  EXPECT_EQ(xmlSAXVersion(nullptr, 2), -1);
  EXPECT_EQ(xmlSAXDefaultVersion(0), -1);
  EXPECT_EQ(xmlSAXDefaultVersion(3), -1);
}

TEST(HandlerTables, DefaultVersionDecidesWhatInitDefaultFills) {
  // The call returns the previous version, so setting 1 yields 2 and setting 2 further down yields
  // 1. That second call also puts the default back for tests that run later in the process.
  EXPECT_EQ(xmlSAXDefaultVersion(1), 2);
  xmlSAXHandler h{};
  xmlSAX2InitDefaultSAXHandler(&h, 1);
  EXPECT_EQ(h.initialized, 1u);
  EXPECT_EQ(h.startElement, xmlSAX2StartElement);
  EXPECT_EQ(h.warning, xmlParserWarning);
  EXPECT_EQ(xmlSAXDefaultVersion(2), 1);
  xmlSAXHandler h2{};
  // The last argument decides the warning entry: 1 above installed xmlParserWarning, 0 leaves it
  // null.
  xmlSAX2InitDefaultSAXHandler(&h2, 0);
  EXPECT_EQ(h2.initialized, SAX2_HANDLER_MAGIC);
  EXPECT_EQ(h2.warning, nullptr);
}

TEST(HandlerTables, FilledTablesAreNotFilledAgain) {
  xmlSAXHandler h{};
  // 7 is neither of the marks the library writes, which shows that any non-zero value blocks
  // filling.
  h.initialized = 7;
  xmlSAXHandler before = h;
  xmlSAX2InitDefaultSAXHandler(&h, 1);
  xmlSAX2InitHtmlDefaultSAXHandler(&h);
  xmlSAX2InitDocbDefaultSAXHandler(&h);
  EXPECT_EQ(memcmp(&h, &before, sizeof h), 0);

  xmlSAXHandlerV1 t{};
  t.initialized = 1;
  initxmlDefaultSAXHandler(&t, 1);
  inithtmlDefaultSAXHandler(&t);
  EXPECT_EQ(t.characters, nullptr);
  // Clearing the mark is enough to make the same table fillable again.
  t.initialized = 0;
  initxmlDefaultSAXHandler(&t, 0);
  EXPECT_EQ(t.characters, xmlSAX2Characters);
  EXPECT_EQ(t.comment, xmlSAX2Comment);
  EXPECT_EQ(t.warning, nullptr);
}

TEST(HandlerTables, EachThreadGetsFilledDefaultTables) {
  xmlInitParser();  // the calling thread becomes the main thread
  xmlSAXHandlerV1 xml{}, html{};
  // The tables belong to the thread that asks for them, so they are copied out before it ends. The
  // join also ensures the copies are complete before they are read below.
  std::thread([&] {
    xml = *__xmlDefaultSAXHandler();
    html = *__htmlDefaultSAXHandler();
  }).join();
  EXPECT_EQ(xml.initialized, 1u);
  EXPECT_EQ(xml.startElement, xmlSAX2StartElement);
  EXPECT_EQ(xml.comment, xmlSAX2Comment);
  EXPECT_EQ(xml.warning, xmlParserWarning);
  EXPECT_EQ(html.ignorableWhitespace, xmlSAX2IgnorableWhitespace);
  xmlDefaultSAXHandlerInit();
  EXPECT_EQ(__xmlDefaultSAXHandler()->startElement, xmlSAX2StartElement);
}

TEST(Locator, GettersReadTheCurrentInput) {
  EXPECT_EQ(xmlSAX2GetPublicId(nullptr), nullptr);
  EXPECT_EQ(xmlSAX2GetSystemId(nullptr), nullptr);
  EXPECT_EQ(xmlSAX2GetLineNumber(nullptr), 0);
  EXPECT_EQ(xmlSAX2GetColumnNumber(nullptr), 0);
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  // A context without an input gives 0, just as a null context does.
  EXPECT_EQ(xmlSAX2GetLineNumber(ctxt), 0);
  xmlParserInput input{};
  input.filename = "doc.xml";
  input.line = 12;
  input.col = 7;
  ctxt->input = &input;
  EXPECT_STREQ(reinterpret_cast<const char *>(xmlSAX2GetSystemId(ctxt)), "doc.xml");
  EXPECT_EQ(xmlSAX2GetLineNumber(ctxt), 12);
  EXPECT_EQ(xmlSAX2GetColumnNumber(ctxt), 7);
  EXPECT_EQ(xmlSAX2GetPublicId(ctxt), nullptr);
  // The input is a local variable that the context does not own, so it is detached before the
  // context is freed.
  ctxt->input = nullptr;
  xmlFreeParserCtxt(ctxt);
  const xmlSAXLocator *loc = __xmlDefaultSAXLocator();
  EXPECT_EQ(loc->getLineNumber, xmlSAX2GetLineNumber);
}

}  // namespace
