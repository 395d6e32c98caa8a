// The tree builder driven directly through its callbacks on a parser context: elements, namespaces and
// attributes, character data and its coalescing, CDATA, comments, processing instructions, references,
// the subsets, declarations and entity look-up, and the version-1 element callbacks.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "sax2_fixture.h"

using namespace sax2_test;

namespace {

// One attribute for Events::start. A null prefix or uri means there is none, but value must not be
// null because a std::string is built from it.
struct Attr {
  const char *local, *prefix, *uri, *value;
};

// Reports a start tag the way the parser does: names from the dictionary, values pointing into a
// buffer where a quote follows them.
struct Events {
  xmlParserCtxtPtr ctxt;
  // Owns the attribute value buffers that start() points into. They have to outlive the callback,
  // and a later start() may move them when the vector grows.
  std::vector<std::string> values;

  const xmlChar *d(const char *s) { return s != nullptr ? xmlDictLookup(ctxt->dict, X(s), -1) : nullptr; }

  // Flattens its arguments into the arrays the callback takes: namespaces as pairs of prefix and
  // URI, attributes as groups of five pointers. The defaulted attributes are the last ones in
  // attrs and are included in its size, so five attributes with defaulted = 2 means three written
  // ones followed by two defaults.
  void start(const char *local, const char *prefix, const char *uri,
             std::vector<std::pair<const char *, const char *>> ns = {}, std::vector<Attr> attrs = {},
             int defaulted = 0) {
    std::vector<const xmlChar *> nsv;
    for (auto &[p, u] : ns) {
      nsv.push_back(d(p));
      nsv.push_back(d(u));
    }
    // Space is reserved before any pointer is taken. A short std::string keeps its characters
    // inside the object, so a reallocation halfway through the loop would leave the pointers
    // already stored in av dangling.
    values.reserve(values.size() + attrs.size());
    std::vector<const xmlChar *> av;
    for (const Attr &a : attrs) {
      values.push_back(std::string(a.value) + "\"");
      const xmlChar *v = X(values.back().c_str());
      // The value is given by its start and its end, not by a terminator. For "two words" the
      // buffer holds ten characters and the end pointer is at offset 9, on the quote, so a builder
      // that read up to the zero byte would put the quote into the tree.
      av.insert(av.end(), {d(a.local), d(a.prefix), d(a.uri), v, v + strlen(a.value)});
    }
    xmlSAX2StartElementNs(ctxt, d(local), d(prefix), d(uri), static_cast<int>(ns.size()), nsv.data(),
                          static_cast<int>(attrs.size()), defaulted, av.data());
  }
  // No names are passed, so the callback has to find the element to close from the context.
  void end() { xmlSAX2EndElementNs(ctxt, nullptr, nullptr, nullptr); }
  // The length comes from strlen, so text holding zero bytes has to be sent through
  // xmlSAX2Characters directly.
  void text(const char *s) { xmlSAX2Characters(ctxt, X(s), static_cast<int>(strlen(s))); }
};

// Gives each test a context with an open, empty document. Tests feed events through ev or call the
// callbacks themselves, then compare the dumped tree and the logged error codes.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override { open(true, 0); }
  void TearDown() override { free_context(ctxt); }
  // Replaces the context, so a test can loop over settings. Pointers into the old context must not
  // be used afterwards, and ev is pointed at the new one for that reason. The log is not cleared
  // here: tests that expect particular codes, or none, clear it after calling open().
  void open(bool dict_names, int options) {
    if (ctxt != nullptr) free_context(ctxt);
    ctxt = new_context(dict_names, options);
    ASSERT_NE(ctxt, nullptr);
    ev.ctxt = ctxt;
    xmlSAX2StartDocument(ctxt);
    ASSERT_NE(ctxt->document, nullptr);
  }
  // In the dumped form {uri} after a name is the namespace it was resolved to, text is quoted, an
  // end tag is </>, and (none) stands for a null string.
  std::string tree() const { return dump_doc(ctxt->document); }
  xmlNodePtr root() const { return xmlDocGetRootElement(ctxt->document); }

  // Starts as null so that the first open(), called from SetUp, has nothing to free.
  xmlParserCtxtPtr ctxt = nullptr;
  Events ev;
  ErrorLog log;
};

TEST_F(Builder, ElementNamespaces) {
  struct Case {
    const char *name;
    std::function<void(Events &)> events;
    const char *tree;
    int code;  // a code that must be raised, or 0 for none at all
  };
  const Case cases[] = {
      {"default namespace declared on the element",
       [](Events &e) {
         e.start("r", nullptr, "urn:d", {{nullptr, "urn:d"}});
         // The child brings no declaration of its own. Its namespace must be found on the parent,
         // so the expected tree has {urn:d} on both elements but xmlns=urn:d only on r.
         e.start("a", nullptr, "urn:d");
         e.end();
         e.end();
       },
       "<r{urn:d} xmlns=urn:d><a{urn:d}></></>", 0},
      {"prefix declared on an ancestor",
       [](Events &e) {
         e.start("r", nullptr, nullptr, {{"p", "urn:p"}});
         e.start("a", "p", "urn:p");
         e.end();
         e.end();
       },
       "<r xmlns:p=urn:p><p:a{urn:p}></></>", 0},
      {"prefix declared nowhere in the tree",
       [](Events &e) {
         e.start("r", nullptr, nullptr);
         // The event gives a URI for q, but no element in the tree declares that prefix. The
         // expected result is the error code plus a declaration of q without a URI on the element,
         // which itself stays outside any namespace.
         e.start("a", "q", "urn:q");
         e.end();
         e.end();
       },
       "<r><a xmlns:q=(none)></></>", XML_NS_ERR_UNDEFINED_NAMESPACE},
      {"prefixes the parser found bound nowhere stay in the names",
       [](Events &e) {
         // A prefix with a null URI is one the parser could not resolve. It is kept as part of the
         // name, so q:a and a remain two separate attributes, and the builder logs no error of its
         // own.
         e.start("r", nullptr, nullptr, {}, {{"a", "q", nullptr, "1"}, {"a", nullptr, nullptr, "2"}});
         e.start("b", "p", nullptr);
         e.end();
         e.end();
       },
       "<r q:a=\"1\" a=\"2\"><p:b></></>", 0},
      {"element without namespace",
       [](Events &e) {
         e.start("r", nullptr, nullptr, {{"p", "urn:p"}});
         e.end();
       },
       "<r xmlns:p=urn:p></>", 0},
      {"namespaced and plain attributes",
       [](Events &e) {
         e.start("r", nullptr, nullptr, {{"p", "urn:p"}},
                 {{"a", "p", "urn:p", "1"}, {"b", nullptr, nullptr, "two words"}});
         e.end();
       },
       "<r xmlns:p=urn:p p:a{urn:p}=\"1\" b=\"two words\"></>", 0},
      {"the xml prefix needs no declaration",
       [](Events &e) {
         // The attribute gets its namespace although the expected tree shows no declaration on r.
         e.start("r", nullptr, nullptr, {}, {{"lang", "xml", "http://www.w3.org/XML/1998/namespace", "en"}});
         e.end();
       },
       "<r xml:lang{http://www.w3.org/XML/1998/namespace}=\"en\"></>", 0},
  };
  for (const Case &c : cases) {
    open(true, 0);
    // The log outlives the contexts, so codes raised by the previous case would otherwise be
    // counted for this one.
    log.codes.clear();
    c.events(ev);
    EXPECT_EQ(tree(), c.tree) << c.name;
    if (c.code != 0) EXPECT_TRUE(log.has(c.code)) << c.name;
    else EXPECT_TRUE(log.codes.empty()) << c.name;
    // Each end event must pop one element, so no current node is left once the root is closed.
    EXPECT_EQ(ctxt->node, nullptr) << c.name;
  }
}

TEST_F(Builder, DefaultedAttributesAreDroppedUnlessCompletingAttributes) {
  std::vector<Attr> five = {{"a", nullptr, nullptr, "1"},
                            {"b", nullptr, nullptr, "2"},
                            {"c", nullptr, nullptr, "3"},
                            {"d", nullptr, nullptr, "4"},
                            {"e", nullptr, nullptr, "5"}};
  // The last two of the five attributes are marked as defaults, so only the first 5 - 2 = 3 reach
  // the tree.
  ev.start("r", nullptr, nullptr, {}, five, 2);
  ev.end();
  EXPECT_EQ(tree(), "<r a=\"1\" b=\"2\" c=\"3\"></>");
  open(true, 0);
  // Has to be set after open(), which makes a new context and would lose the flag.
  ctxt->loadSubset = XML_COMPLETE_ATTRS;
  ev.start("r", nullptr, nullptr, {}, five, 2);
  ev.end();
  EXPECT_EQ(tree(), "<r a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"></>");
}

TEST_F(Builder, XmlIdIsCheckedAndRegistered) {
  // The value starts with a digit and so is not a valid XML name. Error 539 is expected, yet the
  // attribute must still be registered as an ID that leads back to its element.
  ev.start("r", nullptr, nullptr, {}, {{"id", "xml", "http://www.w3.org/XML/1998/namespace", "1bad"}});
  ev.end();
  EXPECT_TRUE(log.has(539));
  xmlAttrPtr id = xmlGetID(ctxt->document, X("1bad"));
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->parent, root());
}

TEST_F(Builder, ValidationWithoutDtdIsSwitchedOff) {
  // The document has no internal subset. The first start tag must raise error 94, turn validation
  // off for the rest of the parse and clear the valid flag.
  ctxt->validate = 1;
  ev.start("r", nullptr, nullptr);
  ev.end();
  EXPECT_TRUE(log.has(94));
  EXPECT_EQ(ctxt->validate, 0);
  EXPECT_EQ(ctxt->valid, 0);
}

TEST_F(Builder, LineNumbersArePinnedAt16Bits) {
  xmlParserInput input{};
  // 70000 does not fit in the 16-bit line field. A plain cast would store 70000 - 65536 = 4464,
  // while the element and the comment must both show 65535.
  input.line = 70000;
  ctxt->input = &input;
  ctxt->lineNumbers = 1;
  ev.start("r", nullptr, nullptr);
  xmlSAX2Comment(ctxt, X("c"));
  ev.end();
  // The input lives on this test's stack, so it is detached before the fixture frees the context.
  ctxt->input = nullptr;
  EXPECT_EQ(root()->line, 65535);
  EXPECT_EQ(root()->children->line, 65535);
}

// Follows what ends a run of text. "a", "&" and "b" become one node, the element e separates them
// from "cd", adjacent CDATA blocks merge with each other, and "z" starts a new text node because a
// CDATA section is not plain text.
TEST_F(Builder, CharacterEventsCoalesce) {
  ev.start("r", nullptr, nullptr);
  ev.text("a");
  ev.text("&");
  ev.text("b");
  ev.start("e", nullptr, nullptr);
  ev.end();
  ev.text("c");
  ev.text("d");
  xmlSAX2CDataBlock(ctxt, X("x"), 1);
  xmlSAX2CDataBlock(ctxt, X("y"), 1);
  ev.text("z");
  ev.end();
  EXPECT_EQ(tree(), "<r>\"a&b\"<e></>\"cd\"<![CDATA[xy]]>\"z\"</>");
}

// The first node has a capacity of 1001. The next append needs 2000 bytes and makes it (1001 +
// 1000) * 2 = 4002, and further growth gives 10004, 22008 and so on up to 3071024. That is 11
// recorded capacities for 3000 events, where growing by each chunk's size would give thousands.
TEST_F(Builder, LongTextGrowsItsBlockByDoubling) {
  ev.start("r", nullptr, nullptr);
  std::string chunk(1000, 'x');
  std::vector<int> growth;
  int mem = 0;
  for (int i = 0; i < 3000; i++) {
    xmlSAX2Characters(ctxt, X(chunk.c_str()), 1000);
    if (ctxt->nodeMem != mem) {
      // The first capacity is set when the node is made, not by growth, so the doubling rule does
      // not apply to it.
      if (i > 0) {
        EXPECT_EQ(ctxt->nodeMem, (mem + 1000) * 2) << i;
      }
      growth.push_back(ctxt->nodeMem);
      mem = ctxt->nodeMem;
    }
  }
  ASSERT_EQ(root()->children, root()->last);
  EXPECT_EQ(xmlStrlen(root()->children->content), 3000000);
  EXPECT_LT(growth.size(), 15u);
}

TEST_F(Builder, TextNodesStopAtTenMillionBytesUnlessHuge) {
  for (int huge : {0, static_cast<int>(XML_PARSE_HUGE)}) {
    open(true, huge);
    ev.start("r", nullptr, nullptr);
    std::string chunk(100000, 'y');
    // 100 chunks of 100000 bytes make exactly 10000000. The limit refuses only larger sizes, so
    // this still passes and the single byte below is the first to exceed it.
    for (int i = 0; i < 100; i++) xmlSAX2Characters(ctxt, X(chunk.c_str()), 100000);
    EXPECT_EQ(ctxt->wellFormed, 1);
    xmlSAX2Characters(ctxt, X("z"), 1);
    if (huge) {
      EXPECT_EQ(ctxt->wellFormed, 1);
      EXPECT_EQ(xmlStrlen(root()->children->content), 10000001);
    } else {
      EXPECT_EQ(ctxt->errorCode, XML_ERR_NO_MEMORY);
      EXPECT_EQ(ctxt->wellFormed, 0);
      EXPECT_EQ(ctxt->disableSax, 1);
      EXPECT_EQ(ctxt->state, XML_PARSER_END);
      // The size is checked before anything is written, so the refused byte leaves the text at its
      // previous length.
      EXPECT_EQ(xmlStrlen(root()->children->content), 10000000);
    }
  }
}

TEST_F(Builder, CompactTextsLiveInTheNode) {
  open(true, XML_PARSE_COMPACT);
  ev.start("r", nullptr, nullptr);
  ev.start("a", nullptr, nullptr);
  // 15 bytes plus the terminator fill the two pointer fields of the node, 16 bytes on a 64-bit
  // platform.
  ev.text("fifteen bytes!!");
  xmlNodePtr small = ctxt->node->children;
  EXPECT_EQ(small->content, reinterpret_cast<xmlChar *>(&small->attributes));
  ev.end();
  ev.start("b", nullptr, nullptr);
  // One byte too long for the node. It is also longer than 3 bytes and not blank, so it is not
  // interned either and gets a heap block that the dictionary does not own.
  ev.text("sixteen bytes!!!");
  xmlNodePtr big = ctxt->node->children;
  EXPECT_NE(big->content, reinterpret_cast<xmlChar *>(&big->attributes));
  EXPECT_EQ(xmlDictOwns(ctxt->dict, big->content), 0);
  ev.end();
  ev.end();
  // Appending moves the compact text to the heap.
  ctxt->node = nullptr;
  // Reopens the first element so that its text is again the last child of the current node. The
  // length of 15 and capacity of 16 set below are what the builder records for a fresh 15-byte
  // text, which sends the append down the in-place path.
  nodePush(ctxt, root()->children);
  ctxt->nodeLen = 15;
  ctxt->nodeMem = 16;
  ev.text("+");
  EXPECT_EQ(S(small->content), "fifteen bytes!!+");
  EXPECT_NE(small->content, reinterpret_cast<xmlChar *>(&small->attributes));
  // Both fields held text bytes until the move. Left as they were, those bytes would later be read
  // as pointers.
  EXPECT_EQ(small->attributes, nullptr);
  EXPECT_EQ(small->nsDecls, nullptr);
  nodePop(ctxt);
}

// A text is interned when it has at most 3 bytes, whatever they are, or when it is a run of at
// most 59 blanks. " a " passes by its length and the line break with four spaces as a blank run,
// while "hello" and the blanks ending in x pass neither test. "ab" stays on the heap when the
// document does not share the dictionary.
TEST_F(Builder, ShortTextsAndBlankRunsAreInterned) {
  struct Case {
    const char *text;
    bool dict_names, interned;
  };
  const Case cases[] = {{"ab", true, true},   {"\n    ", true, true}, {"hello", true, false},
                        {"ab", false, false}, {" a ", true, true},    {" \t\r\n x", true, false}};
  for (const Case &c : cases) {
    open(c.dict_names, 0);
    ev.start("r", nullptr, nullptr);
    ev.text(c.text);
    EXPECT_EQ(xmlDictOwns(ctxt->dict, root()->children->content), c.interned ? 1 : 0) << c.text;
    ev.text("more");  // an interned text is copied before it grows
    EXPECT_EQ(S(root()->children->content), std::string(c.text) + "more");
    ev.end();
  }
}

// The sizes lie on both sides of each storage choice: up to 3 bytes for interning, 15 and 16
// around the compact limit, 59 and 60 around the blank run limit. Running them with and without
// compact texts and dictionary names reaches each kind of storage.
TEST_F(Builder, TextIsReadOnlyWithinTheGivenLength) {
  // Exactly sized heap blocks without a terminator: reading one byte more is an overrun.
  const std::string texts[] = {"a",
                               "ab",
                               "abc",
                               "   ",
                               "\n  \n",
                               std::string(15, 'q'),
                               std::string(16, 'q'),
                               std::string(59, ' '),
                               std::string(60, ' '),
                               std::string(200, 'w')};
  for (int options : {0, static_cast<int>(XML_PARSE_COMPACT)}) {
    for (bool dict_names : {true, false}) {
      open(dict_names, options);
      ev.start("r", nullptr, nullptr);
      std::string expect;
      for (const std::string &t : texts) {
        auto *block = static_cast<xmlChar *>(malloc(t.size()));
        memcpy(block, t.data(), t.size());
        ev.start("e", nullptr, nullptr);
        xmlSAX2Characters(ctxt, block, static_cast<int>(t.size()));
        // The first call makes the node and this one appends to it, which also covers moving an
        // inline or interned text to the heap.
        xmlSAX2Characters(ctxt, block, static_cast<int>(t.size()));
        ev.end();
        // Here the last child of r is the element just closed, so this call must make a new text
        // node beside it.
        xmlSAX2Characters(ctxt, block, static_cast<int>(t.size()));
        // The block is freed before the tree is compared, so a node that still pointed into it
        // would be caught.
        free(block);
        expect += "<e>\"" + t + t + "\"</>\"" + t + "\"";
      }
      ev.end();
      EXPECT_EQ(tree(), "<r>" + expect + "</>");
    }
  }
}

// The C length of these three bytes is 1. Copying the text by that length when it moves to the
// heap would lose the second zero and the b, so the copy must use the recorded node length.
TEST_F(Builder, TextsHoldingZeroBytesGrowByTheirLength) {
  static const xmlChar zeros[] = {'a', 0, 'b'};
  for (int options : {0, static_cast<int>(XML_PARSE_COMPACT)}) {
    open(true, options);
    ev.start("r", nullptr, nullptr);
    xmlSAX2Characters(ctxt, zeros, 3);  // inside the node, or interned
    xmlSAX2Characters(ctxt, zeros, 3);
    EXPECT_EQ(ctxt->nodeLen, 6);
    // Comparing 7 bytes covers the six bytes of text and the terminator after them.
    EXPECT_EQ(memcmp(root()->children->content, "a\0ba\0b", 7), 0);
    ev.end();
  }
}

// inSubset chooses the parent: 1 is the internal subset, 2 the external one, and 0 the current
// element or, when none is open, the document. The external subset does not appear in the document
// dump, so its children are dumped separately.
TEST_F(Builder, CommentsAndInstructionsArePlacedWhereTheParseIs) {
  xmlSAX2Comment(ctxt, X("before"));
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, X("r.dtd"));
  ctxt->inSubset = 1;
  xmlSAX2ProcessingInstruction(ctxt, X("in"), X("internal"));
  ctxt->inSubset = 2;
  ctxt->document->externalSubset = xmlNewDtd(ctxt->document, X("r"), nullptr, X("r.dtd"));
  xmlSAX2Comment(ctxt, X("external"));
  ctxt->inSubset = 0;
  ev.start("r", nullptr, nullptr);
  xmlSAX2Comment(ctxt, X("inside"));
  xmlSAX2ProcessingInstruction(ctxt, X("pi"), nullptr);
  ev.end();
  xmlSAX2Comment(ctxt, X("after"));
  EXPECT_EQ(tree(),
            "<!--before--><!DOCTYPE r (none) r.dtd [<?in internal?>]><r><!--inside--><?pi (none)?></><!--after-->");
  EXPECT_EQ(dump_list(ctxt->document->externalSubset->children), "<!--external-->");
}

// Both a character reference and an entity that was not declared become reference nodes, under the
// names given and without being expanded.
TEST_F(Builder, References) {
  ev.start("r", nullptr, nullptr);
  xmlSAX2Reference(ctxt, X("#x41"));
  xmlSAX2Reference(ctxt, X("ent"));
  ev.end();
  ASSERT_NE(root()->children, nullptr);
  EXPECT_EQ(root()->children->type, XML_ENTITY_REF_NODE);
  EXPECT_EQ(tree(), "<r>&#x41;&ent;</>");
}

// A second declaration takes the place of the first, along with its identifiers. In HTML mode the
// existing one wins, so "third" is ignored and the name stays "second".
TEST_F(Builder, InternalSubsetIsReplacedExceptInHtmlMode) {
  xmlSAX2InternalSubset(ctxt, X("first"), X("-//A//B"), X("a.dtd"));
  xmlSAX2InternalSubset(ctxt, X("second"), nullptr, nullptr);
  EXPECT_EQ(S(ctxt->document->internalSubset->name), "second");
  EXPECT_EQ(tree(), "<!DOCTYPE second (none) (none) []>");
  ctxt->htmlMode = 1;
  xmlSAX2InternalSubset(ctxt, X("third"), nullptr, nullptr);
  EXPECT_EQ(S(ctxt->document->internalSubset->name), "second");
  EXPECT_EQ(xmlSAX2HasInternalSubset(ctxt), 1);
  EXPECT_EQ(xmlSAX2HasExternalSubset(ctxt), 0);
}

// open() leaves inSubset at 0, so each declaration arrives where none is allowed. Each must raise
// its code, mark the document as not well formed and stop further events.
TEST_F(Builder, DeclarationsOutsideASubsetAreFatal) {
  struct Case {
    const char *name;
    std::function<void(xmlParserCtxtPtr)> call;
    int code;
  };
  const Case cases[] = {
      {"entity", [](xmlParserCtxtPtr c) { xmlSAX2EntityDecl(c, X("e"), 1, nullptr, nullptr, BAD_CAST "v"); }, 104},
      {"unparsed entity", [](xmlParserCtxtPtr c) { xmlSAX2UnparsedEntityDecl(c, X("u"), nullptr, X("u.bin"), X("n")); },
       1},
      {"notation", [](xmlParserCtxtPtr c) { xmlSAX2NotationDecl(c, X("n"), nullptr, X("n.sys")); }, 105},
      {"notation without ids", [](xmlParserCtxtPtr c) { xmlSAX2NotationDecl(c, X("n"), nullptr, nullptr); }, 105},
      {"element", [](xmlParserCtxtPtr c) { xmlSAX2ElementDecl(c, X("e"), 1, nullptr); }, 1},
      {"attribute", [](xmlParserCtxtPtr c) { xmlSAX2AttributeDecl(c, X("e"), X("a"), 1, 1, nullptr, nullptr); }, 1},
  };
  for (const Case &c : cases) {
    open(true, 0);
    log.codes.clear();
    c.call(ctxt);
    EXPECT_TRUE(log.has(c.code)) << c.name;
    EXPECT_EQ(ctxt->wellFormed, 0) << c.name;
    EXPECT_EQ(ctxt->disableSax, 1) << c.name;
  }
  open(true, 0);
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, nullptr);
  ctxt->inSubset = 1;
  log.codes.clear();
  // This time the declaration is inside the internal subset, but it has neither a public nor a
  // system identifier. The error is still raised and no notation table is created.
  xmlSAX2NotationDecl(ctxt, X("n"), nullptr, nullptr);
  EXPECT_TRUE(log.has(105));
  EXPECT_EQ(ctxt->document->internalSubset->notationTable, nullptr);
}

TEST_F(Builder, EntitiesAreDeclaredAndFound) {
  xmlParserInput input{};
  // Serves as the base for relative system identifiers: part.xml next to /data/doc.xml becomes
  // /data/part.xml.
  input.filename = "/data/doc.xml";
  ctxt->input = &input;
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, nullptr);
  ctxt->inSubset = 1;
  xmlSAX2EntityDecl(ctxt, X("e"), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "value");
  xmlSAX2EntityDecl(ctxt, X("x"), XML_EXTERNAL_GENERAL_PARSED_ENTITY, nullptr, X("part.xml"), nullptr);
  ctxt->pedantic = 1;
  // The first declaration of an entity is the binding one. With pedantic on, the repeat gives
  // warning 107, and the look-up below must still return "value".
  xmlSAX2EntityDecl(ctxt, X("e"), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "again");
  EXPECT_TRUE(log.has(107));
  ctxt->inSubset = 0;
  ctxt->input = nullptr;
  xmlEntityPtr e = xmlSAX2GetEntity(ctxt, X("e"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(S(e->content), "value");
  xmlEntityPtr x = xmlSAX2GetEntity(ctxt, X("x"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(S(x->URI), "/data/part.xml");
  // Predefined entities need no declaration; the look-up must return the library's own record, not
  // a copy.
  EXPECT_EQ(xmlSAX2GetEntity(ctxt, X("lt")), xmlGetPredefinedEntity(X("lt")));
  EXPECT_EQ(xmlSAX2GetEntity(ctxt, X("none")), nullptr);
  // General and parameter entities have separate name spaces, so e is not found as a parameter
  // entity.
  EXPECT_EQ(xmlSAX2GetParameterEntity(ctxt, X("e")), nullptr);
}

TEST_F(Builder, StandaloneDocumentUsingAnExternalDeclarationIsFatal) {
  xmlDocPtr doc = ctxt->document;
  doc->standalone = 1;
  doc->externalSubset = xmlNewDtd(doc, X("r"), nullptr, X("r.dtd"));
  ctxt->inSubset = 2;
  xmlSAX2EntityDecl(ctxt, X("ext"), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "v");
  // While the external subset is being read, its entities may be looked up without an error even
  // in a standalone document.
  xmlEntityPtr inside = xmlSAX2GetEntity(ctxt, X("ext"));
  EXPECT_NE(inside, nullptr);
  EXPECT_FALSE(log.has(103));
  ctxt->inSubset = 0;
  // Outside the subsets the same look-up is a use in the content, which a standalone document may
  // not make of an external declaration. Error 103 is raised, but the entity is still returned and
  // the standalone flag must read 1 afterwards.
  xmlEntityPtr ent = xmlSAX2GetEntity(ctxt, X("ext"));
  EXPECT_EQ(ent, inside);
  EXPECT_TRUE(log.has(103));
  EXPECT_EQ(doc->standalone, 1);
  EXPECT_EQ(xmlSAX2IsStandalone(ctxt), 1);
}

// The encoding string passes from the context to the document. The context's pointer must end up
// null, or both would hold the same allocation.
TEST_F(Builder, EndDocumentTakesTheEncoding) {
  ctxt->encoding = xmlStrdup(X("ISO-8859-1"));
  ctxt->charset = CHAR_ENC_UTF8;
  ctxt->document->charset = CHAR_ENC_NONE;
  xmlSAX2EndDocument(ctxt);
  EXPECT_EQ(S(ctxt->document->encoding), "ISO-8859-1");
  EXPECT_EQ(ctxt->encoding, nullptr);
  EXPECT_EQ(ctxt->document->charset, CHAR_ENC_UTF8);
}

TEST_F(Builder, StartDocumentRecordsTheDocumentsSettings) {
  xmlParserInput input{};
  input.filename = "/tmp/a b.xml";
  // Replaces the fixture's context without open(), because version, standalone, options and input
  // have to be set before the document is started. ev still points at the freed context, so it
  // must not be used in this test.
  free_context(ctxt);
  ctxt = new_context(true, XML_PARSE_FOURTH_EDITION);
  ctxt->version = xmlStrdup(X("1.0"));
  ctxt->standalone = 1;
  ctxt->input = &input;
  xmlSAX2StartDocument(ctxt);
  ctxt->input = nullptr;
  xmlDocPtr doc = ctxt->document;
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(S(doc->version), "1.0");
  EXPECT_EQ(doc->docProperties, XML_DOC_OLD10);
  EXPECT_EQ(doc->parseOptions, XML_PARSE_FOURTH_EDITION);
  EXPECT_EQ(doc->standalone, 1);
  EXPECT_EQ(doc->dict, ctxt->dict);
  // The URL is the file name with its space escaped as %20.
  EXPECT_EQ(S(doc->url), "/tmp/a%20b.xml");
}

// The version-1 callback gets names as written, such as p:a, and namespace declarations mixed in
// with the attributes, so the builder has to split the names and resolve the prefixes itself.
TEST_F(Builder, VersionOneElementsResolveTheirOwnNamespaces) {
  struct Case {
    const char *name;
    const char *element;
    std::vector<const char *> atts;
    const char *tree;
    int code;
  };
  // Of two attributes with the same namespaced name the first value stays. An unbound prefix stays
  // in an attribute's name, while on an element it yields a declaration without a URI. An empty
  // URI is accepted without an error for the default namespace but raises 204 for a prefix, and
  // "xmlns:" with nothing after the colon is kept as an ordinary attribute.
  const Case cases[] = {
      {"own prefix", "p:e", {"xmlns:p", "urn:p", "p:a", "1"}, "<p:e{urn:p} xmlns:p=urn:p p:a{urn:p}=\"1\"></>", 0},
      {"redefined namespaced attribute",
       "e",
       {"xmlns:p", "urn:p", "p:a", "1", "p:a", "2"},
       "<e xmlns:p=urn:p p:a{urn:p}=\"1\"></>",
       XML_ERR_ATTRIBUTE_REDEFINED},
      {"undefined attribute prefix", "e", {"q:a", "1"}, "<e q:a=\"1\"></>", XML_NS_ERR_UNDEFINED_NAMESPACE},
      {"undefined element prefix", "q:e", {}, "<q:e xmlns:q=(none)></>", XML_NS_ERR_UNDEFINED_NAMESPACE},
      {"empty default namespace", "e", {"xmlns", ""}, "<e xmlns=></>", 0},
      {"default namespace", "e", {"xmlns", "urn:d", "a", "v"}, "<e{urn:d} xmlns=urn:d a=\"v\"></>", 0},
      {"empty prefixed namespace", "e", {"xmlns:p", ""}, "<e xmlns:p=></>", 204},
      {"attribute ending with a colon", "e", {"a:", "1"}, "<e a:=\"1\"></>", 106},
      {"declaration of an empty prefix", "e", {"xmlns:", "urn:x"}, "<e xmlns:=\"urn:x\"></>", 35},
  };
  for (const Case &c : cases) {
    open(true, 0);
    log.codes.clear();
    std::vector<const xmlChar *> atts;
    for (const char *a : c.atts) atts.push_back(X(a));
    // The array holds names and values in turn and ends with a null name; the second null keeps
    // the pairs complete. A case without attributes passes just this pair.
    atts.push_back(nullptr);
    atts.push_back(nullptr);
    xmlSAX2StartElement(ctxt, X(c.element), atts.data());
    xmlSAX2EndElement(ctxt, X(c.element));
    EXPECT_EQ(tree(), c.tree) << c.name;
    if (c.code != 0) EXPECT_TRUE(log.has(c.code)) << c.name;
    else EXPECT_TRUE(log.codes.empty()) << c.name;
  }
}

TEST_F(Builder, VersionOneChildrenNestAndTakeAncestorNamespaces) {
  const xmlChar *root_atts[] = {X("xmlns:p"), X("urn:p"), nullptr, nullptr};
  xmlSAX2StartElement(ctxt, X("r"), root_atts);
  // The child passes a null attribute array, not an empty one, and must still find p on its
  // parent.
  xmlSAX2StartElement(ctxt, X("p:c"), nullptr);
  xmlSAX2Characters(ctxt, X("t"), 1);
  xmlSAX2EndElement(ctxt, X("p:c"));
  xmlSAX2EndElement(ctxt, X("r"));
  EXPECT_EQ(tree(), "<r xmlns:p=urn:p><p:c{urn:p}>\"t\"</></>");
}

TEST_F(Builder, ExternalSubsetIsReadOnATemporaryInputStack) {
  xmlParserInput outer{};
  ctxt->input = &outer;
  // Registers outer as the only input. The callback must put the input, the stack pointer and the
  // count back exactly as they were after reading the subset.
  ctxt->inputStack[0] = &outer;
  ctxt->inputCount = 1;
  xmlParserInputPtr *stack = ctxt->inputStack;
  ctxt->loadSubset = XML_DETECT_IDS;
  // The resolver is a plain C function pointer, so its lambda cannot capture ctxt. A static
  // variable can be used without a capture.
  static xmlParserCtxtPtr current;
  current = ctxt;
  // Supplies the subset from memory, so no r.dtd has to exist.
  ctxt->saxHandler->resolveEntity = [](void *, const xmlChar *, const xmlChar *) {
    return xmlNewStringInputStream(current, X("<!ENTITY e 'v'>"));
  };
  xmlSAX2ExternalSubset(ctxt, X("r"), nullptr, X("r.dtd"));
  ASSERT_NE(ctxt->document->externalSubset, nullptr);
  EXPECT_EQ(S(ctxt->document->externalSubset->SystemID), "r.dtd");
  EXPECT_EQ(ctxt->input, &outer);
  EXPECT_EQ(ctxt->inputStack, stack);
  EXPECT_EQ(ctxt->inputCount, 1);
  // outer is on this test's stack and must be off the context's stack before open() frees that
  // context.
  ctxt->inputStack[0] = nullptr;
  ctxt->inputCount = 0;
  ctxt->input = nullptr;

  // Nothing is loaded without an identifier, without asking for it, or from a broken document.
  open(true, 0);
  // Fails the test if it is called at all. The three calls below each miss one condition: a system
  // identifier, a request to load the subset, and a well-formed document.
  ctxt->saxHandler->resolveEntity = [](void *, const xmlChar *, const xmlChar *) -> xmlParserInputPtr {
    ADD_FAILURE() << "resolved";
    return nullptr;
  };
  xmlSAX2ExternalSubset(ctxt, X("r"), nullptr, nullptr);
  xmlSAX2ExternalSubset(ctxt, X("r"), nullptr, X("r.dtd"));
  ctxt->loadSubset = XML_DETECT_IDS;
  ctxt->wellFormed = 0;
  xmlSAX2ExternalSubset(ctxt, X("r"), nullptr, X("r.dtd"));
  EXPECT_EQ(ctxt->document->externalSubset, nullptr);
}

TEST_F(Builder, EntitiesResolveAgainstTheCurrentInput) {
  std::string dir = TEST_BINARY_DIR;
  std::string path = dir + "/sax2_resolve.ent";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("entity text", f);
  fclose(f);
  // Only the directory part of this path matters; doc.xml is never created. The relative name
  // sax2_resolve.ent must be found beside it.
  std::string doc = dir + "/doc.xml";
  xmlParserInput input{};
  input.filename = doc.c_str();
  ctxt->input = &input;
  xmlParserInputPtr loaded = xmlSAX2ResolveEntity(ctxt, nullptr, X("sax2_resolve.ent"));
  ctxt->input = nullptr;
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(std::string(loaded->filename).find("sax2_resolve.ent"), std::string::npos);
  // The returned stream is not attached to the context, so the test has to free it.
  xmlFreeInputStream(loaded);
  remove(path.c_str());
}

TEST_F(Builder, XmlIdDeclaredWithAnotherTypeIsReportedButKeepsValidity) {
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, nullptr);
  ctxt->inSubset = 1;
  // xml:id is declared as CDATA although it should have the type ID. Error 540 is logged, but the
  // valid flag stays set.
  xmlSAX2AttributeDecl(ctxt, X("e"), X("xml:id"), XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_IMPLIED, nullptr, nullptr);
  EXPECT_TRUE(log.has(540));
  EXPECT_EQ(ctxt->valid, 1);
}

TEST_F(Builder, VersionOneDefaultsDeclareNamespacesBeforeTheElementResolves) {
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, nullptr);
  ctxt->inSubset = 1;
  // The prefix of p:e is bound only by this default from the DTD. It must be added before the
  // element's own name is resolved, or p would be undefined. The test does not ask for completed
  // attributes, so defaults that declare namespaces are added regardless.
  xmlSAX2AttributeDecl(ctxt, X("p:e"), X("xmlns:p"), XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_FIXED, X("urn:p"), nullptr);
  ctxt->inSubset = 0;
  const xmlChar *atts[] = {nullptr, nullptr};
  xmlSAX2StartElement(ctxt, X("p:e"), atts);
  xmlSAX2EndElement(ctxt, X("p:e"));
  EXPECT_EQ(dump(root()), "<p:e{urn:p} xmlns:p=urn:p></>");
}

TEST_F(Builder, RecycledRecordsAreTakenFirst) {
  auto *node = static_cast<xmlNodePtr>(xmlMalloc(sizeof(xmlNode)));
  auto *attr = static_cast<xmlAttrPtr>(xmlMalloc(sizeof(xmlAttr)));
  // Fills the records with a non-zero pattern, so a field the builder forgets to clear shows up as
  // a bad pointer or a wrong tree. The next pointers are then set to null because they end the two
  // free lists.
  memset(node, 0xa5, sizeof(xmlNode));
  memset(attr, 0xa5, sizeof(xmlAttr));
  node->next = nullptr;
  attr->next = nullptr;
  ctxt->freeElems = node;
  ctxt->freeElemsCount = 1;
  ctxt->freeAttrs = attr;
  ctxt->freeAttrsCount = 1;
  ev.start("r", nullptr, nullptr, {}, {{"a", nullptr, nullptr, "1"}});
  // The same addresses must come back, which shows that the free lists are used before new memory
  // is allocated.
  EXPECT_EQ(root(), node);
  EXPECT_EQ(root()->attributes, attr);
  EXPECT_EQ(ctxt->freeElemsCount, 0);
  EXPECT_EQ(ctxt->freeAttrsCount, 0);
  ev.end();
  EXPECT_EQ(tree(), "<r a=\"1\"></>");
}

TEST_F(Builder, ElementEndsAreRecordedWithTheirStart) {
  static const char text[] = "<r>line\n</r>";
  xmlParserInput input{};
  input.base = X(text);
  // Places the input just after the start tag, 3 bytes into the text.
  input.cur = X(text) + 3;
  input.line = 1;
  ctxt->input = &input;
  ctxt->recordInfo = 1;
  ev.start("r", nullptr, nullptr);
  xmlParserNodeInfo start{root(), 0, 1, 0, 0};
  xmlParserAddNodeInfo(ctxt, &start);
  input.cur = X(text) + sizeof text - 1;
  input.line = 2;
  ev.end();
  ctxt->input = nullptr;
  const xmlParserNodeInfo *info = xmlParserFindNodeInfo(ctxt, root());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->beginLine, 1u);
  // The end position is the distance from base to cur: 3 bytes of start tag, 5 of text and 4 of
  // end tag make 12.
  EXPECT_EQ(info->endPos, sizeof text - 1);
  EXPECT_EQ(info->endLine, 2u);
}

TEST_F(Builder, HtmlDocumentsAreMadeByTheHtmlMaker) {
  free_context(ctxt);
  ctxt = new_context();
  // Must be set before the document is started, since that is when the kind of document is chosen.
  // As ev is not updated here, the callbacks are called directly.
  ctxt->htmlMode = 1;
  xmlSAX2StartDocument(ctxt);
  ASSERT_NE(ctxt->document, nullptr);
  EXPECT_EQ(ctxt->document->type, XML_HTML_DOCUMENT_NODE);
  EXPECT_EQ(ctxt->document->docProperties, XML_DOC_HTML);
  xmlSAX2InternalSubset(ctxt, X("html"), nullptr, nullptr);
  // HTML mode keeps the first declaration, so the name must still be "html".
  xmlSAX2InternalSubset(ctxt, X("second"), nullptr, nullptr);
  EXPECT_EQ(S(ctxt->document->internalSubset->name), "html");
}

TEST_F(Builder, VersionOneDefaultsAreAddedWhenCompletingAttributes) {
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, nullptr);
  ctxt->inSubset = 1;
  xmlSAX2AttributeDecl(ctxt, X("e"), X("a"), XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_NONE, X("dv"), nullptr);
  xmlSAX2AttributeDecl(ctxt, X("e"), X("b"), XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_NONE, X("db"), nullptr);
  ctxt->inSubset = 0;
  // b is given in the tag and also has a default in the DTD. The given value must win in both
  // halves of the test.
  const xmlChar *atts[] = {X("b"), X("given"), nullptr, nullptr};
  xmlSAX2StartElement(ctxt, X("e"), atts);
  xmlSAX2EndElement(ctxt, X("e"));
  // Without XML_COMPLETE_ATTRS the plain default for a is left out.
  EXPECT_EQ(dump(root()), "<e b=\"given\"></>");
  open(true, 0);
  ctxt->loadSubset = XML_COMPLETE_ATTRS;
  // open() made a new document, so the subset and both declarations have to be repeated.
  xmlSAX2InternalSubset(ctxt, X("r"), nullptr, nullptr);
  ctxt->inSubset = 1;
  xmlSAX2AttributeDecl(ctxt, X("e"), X("a"), XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_NONE, X("dv"), nullptr);
  xmlSAX2AttributeDecl(ctxt, X("e"), X("b"), XML_ATTRIBUTE_CDATA, XML_ATTRIBUTE_NONE, X("db"), nullptr);
  ctxt->inSubset = 0;
  xmlSAX2StartElement(ctxt, X("e"), atts);
  xmlSAX2EndElement(ctxt, X("e"));
  EXPECT_EQ(dump(root()), "<e a=\"dv\" b=\"given\"></>");
}

// Uses no fixture, as no context is wanted. The callbacks that return nothing pass by returning at
// all, while the look-ups must give null and the queries 0.
TEST(BuilderWithoutContext, EveryCallbackAcceptsNone) {
  const xmlChar *atts[] = {nullptr, nullptr};
  xmlSAX2StartDocument(nullptr);
  xmlSAX2EndDocument(nullptr);
  xmlSAX2InternalSubset(nullptr, X("r"), nullptr, nullptr);
  xmlSAX2ExternalSubset(nullptr, X("r"), nullptr, X("r.dtd"));
  xmlSAX2EntityDecl(nullptr, X("e"), 1, nullptr, nullptr, nullptr);
  xmlSAX2UnparsedEntityDecl(nullptr, X("e"), nullptr, nullptr, nullptr);
  xmlSAX2AttributeDecl(nullptr, X("e"), X("a"), 1, 1, nullptr, nullptr);
  xmlSAX2ElementDecl(nullptr, X("e"), 1, nullptr);
  xmlSAX2NotationDecl(nullptr, X("n"), nullptr, nullptr);
  xmlSAX2StartElementNs(nullptr, X("e"), nullptr, nullptr, 0, nullptr, 0, 0, nullptr);
  xmlSAX2EndElementNs(nullptr, nullptr, nullptr, nullptr);
  xmlSAX2StartElement(nullptr, X("e"), atts);
  xmlSAX2EndElement(nullptr, X("e"));
  xmlSAX2Characters(nullptr, X("t"), 1);
  xmlSAX2Reference(nullptr, X("e"));
  xmlSAX2CDataBlock(nullptr, X("c"), 1);
  xmlSAX2Comment(nullptr, X("c"));
  xmlSAX2ProcessingInstruction(nullptr, X("t"), nullptr);
  EXPECT_EQ(xmlSAX2GetEntity(nullptr, X("lt")), nullptr);
  EXPECT_EQ(xmlSAX2GetParameterEntity(nullptr, X("p")), nullptr);
  EXPECT_EQ(xmlSAX2ResolveEntity(nullptr, nullptr, X("a")), nullptr);
  EXPECT_EQ(xmlSAX2IsStandalone(nullptr), 0);
  EXPECT_EQ(xmlSAX2HasInternalSubset(nullptr), 0);
  EXPECT_EQ(xmlSAX2HasExternalSubset(nullptr), 0);
}

}  // namespace
