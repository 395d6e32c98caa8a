// The ways in which a program starts a parse: contexts made from text, files, callbacks and entities and
// reused after a reset; inputs stacked by hand and read character by character; the descriptor and callback
// readers; the older SAX, parse and recover calls; and external parsed entities parsed on their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quorle/dtd_parser.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "recorder.h"

using namespace parser_test;

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Turns null into a visible marker, so a missing string fails a comparison instead of crashing the
// test.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(none)"; }

// The process id in the name keeps test runs going on at the same time from sharing a file. The
// temporary stream is destroyed at the end of its statement, so the text is flushed and the file
// closed before the path is returned. The caller unlinks the file.
std::string temp_file(const std::string &name, const std::string &text) {
  const std::string path = std::string(TEST_BINARY_DIR) + "/entry_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A null document and one without a root both give "(none)", so callers can compare the result of
// a failed parse directly.
std::string root_name(xmlDocPtr doc) {
  xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
  return root != nullptr ? S(root->name) : "(none)";
}

// xmlGetProp hands back an allocated copy that must be released with xmlFree, hence the copy into
// a string first. An absent attribute gives "(none)". The document must have a root.
std::string property(xmlDocPtr doc, const char *name) {
  xmlChar *value = xmlGetProp(xmlDocGetRootElement(doc), X(name));
  std::string out = S(value);
  xmlFree(value);
  return out;
}

// Searches n, its following siblings and everything below them, depth first. Called with
// doc->children it covers the whole document.
bool has_element(xmlNodePtr n, const std::string &name) {
  for (; n != nullptr; n = n->next)
    if ((n->type == XML_ELEMENT_NODE && S(n->name) == name) || has_element(n->children, name)) return true;
  return false;
}

// Directories reach the tests with or without a closing slash, so both sides of a comparison go
// through here: "/tmp/x//" becomes "/tmp/x", while a lone "/" stays as it is.
std::string without_slash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Silences the reports of malformed texts for the duration of a test.
struct quiet {
  quiet() {
    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  }
  // Puts the default reporting back and clears the last error, so neither the silence nor an
  // expected error carries over into the next test.
  ~quiet() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlResetLastError();
  }
};

// A caller's byte source that hands out at most `piece` bytes per read and counts its closes.
struct source {
  // The members are in the order the brace initialisers use: source{text, 0, 1} starts at the
  // first byte and hands out one byte per read.
  std::string text;
  size_t at = 0, piece = 3;
  int closes = 0;
  static int read(void *ctx, char *buffer, int len) {
    auto *s = static_cast<source *>(ctx);
    // The smallest of the piece size, the parser's buffer and the remaining text wins. Eight bytes
    // in pieces of 3 come as 3, 3, 2 and then 0, and that 0 tells the parser the input has ended.
    const size_t n = std::min({s->piece, static_cast<size_t>(len), s->text.size() - s->at});
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  }
  // Only counts, since there is nothing to release. The tests use the count to check that the
  // parser closes a source exactly once.
  static int close(void *ctx) {
    static_cast<source *>(ctx)->closes++;
    return 0;
  }
};

const char well_formed[] = "<?xml version='1.0'?>\n<book id='b1'><title>Dune</title><!--c--></book>\n";
// A mismatched end tag inside the root: a fatal error with more of the document after it.
const char malformed[] = "<book><title>Dune</b><after/></book>";

}  // namespace

TEST(ParserContexts, ResetMakesAContextReadyForAnotherDocument) {
  // The first document declares an attribute default; after the reset the second must not see it.
  const char first[] = "<!DOCTYPE a [<!ATTLIST a lang CDATA 'en'>]><a/>";
  const char second[] = "<a/>";
  xmlParserCtxtPtr ctxt = xmlCreateDocParserCtxt(X(first));
  ASSERT_NE(nullptr, ctxt);
  // Without this option the declared default would not appear as an attribute of the element, and
  // the check for "en" below would fail.
  xmlCtxtUseOptions(ctxt, XML_PARSE_DEFAULT_ATTRS);
  ASSERT_EQ(0, xmlParseDocument(ctxt));
  xmlDocPtr a = ctxt->document;
  // Taking the document out of the context leaves the test as its sole owner, so it can be freed
  // before the context is reset and used again.
  ctxt->document = nullptr;
  EXPECT_EQ("en", property(a, "lang"));
  xmlFreeDoc(a);

  xmlCtxtReset(ctxt);
  EXPECT_EQ(0, ctxt->inputCount);
  EXPECT_EQ(nullptr, ctxt->document);
  EXPECT_EQ(1, ctxt->wellFormed);
  // The reset left the context with no input at all, so a new one has to be set up before the next
  // parse.
  xmlSetupParserForBuffer(ctxt, X(second), "second.xml");
  ASSERT_EQ(1, ctxt->inputCount);
  EXPECT_EQ("second.xml", std::string(ctxt->input->filename));
  ASSERT_EQ(0, xmlParseDocument(ctxt));
  xmlDocPtr b = ctxt->document;
  ctxt->document = nullptr;
  EXPECT_EQ("(none)", property(b, "lang"));
  xmlFreeDoc(b);
  xmlFreeParserCtxt(ctxt);
  EXPECT_EQ(nullptr, xmlCreateDocParserCtxt(nullptr));
}

TEST(ParserContexts, ResetPushFeedsANewDocumentInPieces) {
  xmlParserCtxtPtr ctxt = xmlCreateDocParserCtxt(X("<first/>"));
  ASSERT_EQ(0, xmlParseDocument(ctxt));
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;

  // Latin-1 bytes named by the caller: E9 is e with an acute accent.
  const std::string text = "<word>caf\xE9</word>";
  // The first four bytes, "<wor", end in the middle of the tag name, so the parser has to keep the
  // unfinished tag until the next chunk completes it.
  ASSERT_EQ(0, xmlCtxtResetPush(ctxt, text.data(), 4, "pushed.xml", "ISO-8859-1"));
  // The final 1 says that no more data follows, which lets the parser finish the document.
  ASSERT_EQ(0, xmlParseChunk(ctxt, text.data() + 4, static_cast<int>(text.size() - 4), 1));
  ASSERT_NE(nullptr, ctxt->document);
  EXPECT_EQ(1, ctxt->wellFormed);
  xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(ctxt->document));
  EXPECT_EQ("caf\xC3\xA9", S(content));
  xmlFree(content);
  EXPECT_EQ("pushed.xml", S(ctxt->document->url));
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  // A null context is answered with 1, the failure value, and not with a crash.
  EXPECT_EQ(1, xmlCtxtResetPush(nullptr, "<a/>", 4, nullptr, nullptr));
  xmlFreeParserCtxt(ctxt);
}

TEST(ParserContexts, FileURLAndCallbackContextsReadTheSameDocument) {
  const std::string path = temp_file("book.xml", well_formed);
  Recorder reference;
  // Parsing the same text from memory gives the event list that the callback parse further down
  // must match.
  ASSERT_EQ(0, pull(well_formed, reference));

  const std::function<xmlParserCtxtPtr()> makers[] = {
      [&] { return xmlCreateFileParserCtxt(path.c_str()); },
      [&] { return xmlCreateURLParserCtxt(path.c_str(), XML_PARSE_DROP_BLANKS); },
  };
  for (const auto &make : makers) {
    xmlParserCtxtPtr ctxt = make();
    ASSERT_NE(nullptr, ctxt);
    ASSERT_NE(nullptr, ctxt->directory);
    EXPECT_EQ(without_slash(TEST_BINARY_DIR), without_slash(ctxt->directory));
    ASSERT_EQ(0, xmlParseDocument(ctxt));
    EXPECT_EQ("book", root_name(ctxt->document));
    xmlFreeDoc(ctxt->document);
    xmlFreeParserCtxt(ctxt);
  }

  // The caller's handler and user data see the same events as a parse of the same text in memory.
  source src{well_formed};
  Recorder through_io;
  xmlSAXHandler h = recording_handler();
  xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&h, &through_io, source::read, source::close, &src, CHAR_ENC_NONE);
  ASSERT_NE(nullptr, ctxt);
  // Callbacks receive the recorder that was passed in, not the parser context.
  EXPECT_EQ(&through_io, ctxt->userData);
  EXPECT_EQ(0, xmlParseDocument(ctxt));
  through_io.flush();
  xmlFreeParserCtxt(ctxt);
  EXPECT_EQ(reference.events, through_io.events);
  // Checked after the context is freed, so a close during the parse and one at the release of the
  // context both count, but together they must come to exactly one.
  EXPECT_EQ(1, src.closes);
  unlink(path.c_str());
}

TEST(ParserReaders, TheEventsDoNotDependOnHowTheSourceCutsTheText) {
  // The 300 items make about 20 KB, so even pieces of 4096 bytes cut the text several times. Each
  // item holds a two-byte character, references, a CDATA section and a comment, so the small
  // pieces also split these in the middle.
  std::string long_text = "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE r>\n<r a='1'>";
  for (int i = 0; i < 300; i++)
    long_text += "<item n='" + std::to_string(i) + "'>caf\xC3\xA9 &#233; &amp; <![CDATA[x<y]]><!-- note --></item>\n";
  long_text += "</r>\n";
  for (const std::string &text : {std::string(well_formed), long_text}) {
    Recorder whole;
    ASSERT_EQ(0, pull(text, whole));
    // One byte at a time puts a cut at every possible place. The short document is only 71 bytes,
    // so sizes 250 and 4096 offer it whole in a single read.
    for (size_t piece : {1, 2, 3, 7, 250, 4096}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", " << text.size() << " bytes");
      source src{text, 0, piece};
      Recorder cut;
      xmlSAXHandler h = recording_handler();
      xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&h, &cut, source::read, source::close, &src, CHAR_ENC_NONE);
      ASSERT_NE(nullptr, ctxt);
      EXPECT_EQ(0, xmlParseDocument(ctxt));
      cut.flush();
      xmlFreeParserCtxt(ctxt);
      EXPECT_EQ(whole.events, cut.events);
      // Errors are compared too, so a report that appears only when a token is cut would be
      // caught.
      EXPECT_EQ(whole.errors, cut.errors);
      EXPECT_EQ(1, src.closes);
    }
  }
}

TEST(ParserReaders, APipeFedInSmallWritesGivesTheWholeDocument) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  const std::string text = well_formed;
  // Writing from a second thread with pauses makes the reader meet a pipe that is empty for the
  // moment but not finished. It must wait for more and not take a short read for the end.
  std::thread writer([&] {
    for (size_t at = 0; at < text.size(); at += 5) {
      const size_t n = std::min<size_t>(5, text.size() - at);
      EXPECT_EQ(static_cast<ssize_t>(n), write(ends[1], text.data() + at, n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Closing the write end is what gives the reader its end of file. Left open, the read would
    // block forever and the join below would never be reached.
    close(ends[1]);
  });
  xmlDocPtr doc = xmlReadFd(ends[0], "pipe.xml", nullptr, 0);
  writer.join();
  // The reader does not close a descriptor it was given, so the test closes the read end itself.
  close(ends[0]);
  ASSERT_NE(nullptr, doc);
  EXPECT_EQ("book", root_name(doc));
  EXPECT_EQ("b1", property(doc, "id"));
  xmlFreeDoc(doc);
}

TEST(ParserInputs, CurrentAndNextCharWalkUtf8AndCountLines) {
  // a, e-acute (2 bytes), euro sign (3), G clef (4), CR LF read as one line feed, then z.
  const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\r\nz";
  // The size leaves out the terminating zero of the array, which would otherwise be parsed as part
  // of the text.
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text, sizeof text - 1);
  ASSERT_NE(nullptr, ctxt);
  struct step {
    int value, length;
  };
  // Each step pairs a code point with the number of bytes it takes in UTF-8. CR LF occupies two
  // bytes, yet it is reported as a single line feed of length 1.
  const step steps[] = {{'a', 1}, {0xE9, 2}, {0x20AC, 3}, {0x1D11E, 4}, {'\n', 1}, {'z', 1}};
  for (const step &s : steps) {
    int len = -1;
    EXPECT_EQ(s.value, xmlCurrentChar(ctxt, &len));
    EXPECT_EQ(s.length, len);
    if (s.value == 'z') {
      EXPECT_EQ(2, ctxt->input->line);
      EXPECT_EQ(1, ctxt->input->col);
    }
    xmlNextChar(ctxt);
  }
  int len = -1;
  // These two calls have no result to check; they pass if a null context does no harm.
  xmlCurrentChar(nullptr, &len);
  xmlNextChar(nullptr);
  xmlFreeParserCtxt(ctxt);
}

TEST(ParserInputs, PushedInputsAreReadFirstAndPoppedBackToTheOneBelow) {
  xmlParserCtxtPtr ctxt = xmlCreateDocParserCtxt(X("base"));
  ASSERT_NE(nullptr, ctxt);
  EXPECT_EQ(1, ctxt->inputCount);
  EXPECT_EQ(-1, xmlPushInput(ctxt, nullptr));
  // The push returns 1 while the count goes to 2, so the result is one less than the number of
  // inputs. The refused null push above returned -1 and added nothing.
  EXPECT_EQ(1, xmlPushInput(ctxt, xmlNewStringInputStream(ctxt, X("xy"))));
  EXPECT_EQ(2, ctxt->inputCount);
  int len = 0;
  EXPECT_EQ('x', xmlCurrentChar(ctxt, &len));
  xmlNextChar(ctxt);
  EXPECT_EQ('y', xmlCurrentChar(ctxt, &len));
  // Popping returns the byte at the cursor of the input below; the last input is never popped.
  EXPECT_EQ('b', xmlPopInput(ctxt));
  EXPECT_EQ(1, ctxt->inputCount);
  // With a single input left, the pop returns 0 and leaves the stack alone, so the base text can
  // still be read afterwards.
  EXPECT_EQ(0, xmlPopInput(ctxt));
  EXPECT_EQ(1, ctxt->inputCount);
  EXPECT_EQ('b', xmlCurrentChar(ctxt, &len));
  xmlFreeParserCtxt(ctxt);
}

TEST(ParserReaders, DescriptorsAndCallbacks) {
  const std::string path = temp_file("fd.xml", well_formed);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  xmlDocPtr doc = xmlReadFd(fd, "fd.xml", nullptr, 0);
  EXPECT_EQ("book", root_name(doc));
  EXPECT_EQ("fd.xml", S(doc->url));
  xmlFreeDoc(doc);
  EXPECT_NE(-1, fcntl(fd, F_GETFD));  // left open
  EXPECT_EQ(nullptr, xmlReadFd(-1, nullptr, nullptr, 0));

  source src{well_formed};
  doc = xmlReadIO(source::read, source::close, &src, "io.xml", nullptr, 0);
  EXPECT_EQ("book", root_name(doc));
  EXPECT_EQ(1, src.closes);
  xmlFreeDoc(doc);
  EXPECT_EQ(nullptr, xmlReadIO(nullptr, nullptr, nullptr, nullptr, nullptr, 0));

  // One context reads several documents; its options add up across the calls.
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  // The first read left the shared descriptor at its end, so without going back to the start the
  // second read would find no data.
  lseek(fd, 0, SEEK_SET);
  doc = xmlCtxtReadFd(ctxt, fd, "again.xml", nullptr, XML_PARSE_DROP_BLANKS);
  EXPECT_EQ("book", root_name(doc));
  xmlFreeDoc(doc);
  EXPECT_TRUE(ctxt->options & XML_PARSE_DROP_BLANKS);
  // The lone E9 byte is not valid UTF-8. It can be read only because the encoding name is passed
  // with the call, and it must come out as C3 A9.
  source second{"<other>\xE9</other>", 0, 1};
  doc = xmlCtxtReadIO(ctxt, source::read, source::close, &second, "other.xml", "ISO-8859-1", XML_PARSE_CDATA_AS_TEXT);
  EXPECT_EQ("other", root_name(doc));
  xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc));
  EXPECT_EQ("\xC3\xA9", S(content));
  xmlFree(content);
  xmlFreeDoc(doc);
  // The second call did not ask for this option; it is still set from the first one.
  EXPECT_TRUE(ctxt->options & XML_PARSE_DROP_BLANKS);
  EXPECT_TRUE(ctxt->options & XML_PARSE_CDATA_AS_TEXT);
  // A bad descriptor, a null context and a missing read callback each give a null document.
  EXPECT_EQ(nullptr, xmlCtxtReadFd(ctxt, -1, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, xmlCtxtReadFd(nullptr, fd, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, xmlCtxtReadIO(ctxt, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  xmlFreeParserCtxt(ctxt);
  EXPECT_EQ(1, second.closes);  // the context released its last input
  close(fd);
  unlink(path.c_str());
}

TEST(ParserLegacyCalls, DocumentsOnlyWhenWellFormedOrRecovering) {
  quiet q;
  const std::string good_path = temp_file("good.xml", well_formed), bad_path = temp_file("bad.xml", malformed);
  // One way of starting a parse. Every function gets both the text and the path of a file with the
  // same text, and ignores the one it does not need, so a single loop can drive them all.
  struct entry {
    const char *name;
    std::function<xmlDocPtr(const char *text, const std::string &path)> parse;
    bool recovers;
  };
  const int len_good = static_cast<int>(sizeof well_formed - 1);
  // Compares addresses, not contents. This works because the loop passes the well_formed array
  // itself; any other text is measured up to its terminator. Both ways give the length without the
  // final zero.
  auto size_of = [&](const char *t) { return t == well_formed ? len_good : static_cast<int>(std::strlen(t)); };
  const entry entries[] = {
      {"xmlParseDoc", [](const char *t, const std::string &) { return xmlParseDoc(X(t)); }, false},
      {"xmlSAXParseDoc", [](const char *t, const std::string &) { return xmlSAXParseDoc(nullptr, X(t), 0); }, false},
      {"xmlSAXParseDoc recovering", [](const char *t, const std::string &) { return xmlSAXParseDoc(nullptr, X(t), 1); },
       true},
      {"xmlRecoverDoc", [](const char *t, const std::string &) { return xmlRecoverDoc(X(t)); }, true},
      {"xmlParseMemory", [&](const char *t, const std::string &) { return xmlParseMemory(t, size_of(t)); }, false},
      {"xmlSAXParseMemory",
       [&](const char *t, const std::string &) { return xmlSAXParseMemory(nullptr, t, size_of(t), 0); }, false},
      {"xmlRecoverMemory", [&](const char *t, const std::string &) { return xmlRecoverMemory(t, size_of(t)); }, true},
      {"xmlParseFile", [](const char *, const std::string &p) { return xmlParseFile(p.c_str()); }, false},
      {"xmlSAXParseFile", [](const char *, const std::string &p) { return xmlSAXParseFile(nullptr, p.c_str(), 0); },
       false},
      {"xmlRecoverFile", [](const char *, const std::string &p) { return xmlRecoverFile(p.c_str()); }, true},
      {"xmlSAXParseFileWithData recovering",
       [](const char *, const std::string &p) { return xmlSAXParseFileWithData(nullptr, p.c_str(), 1, nullptr); },
       true},
  };
  for (const entry &e : entries) {
    SCOPED_TRACE(e.name);
    xmlDocPtr good = e.parse(well_formed, good_path);
    EXPECT_EQ("book", root_name(good));
    xmlFreeDoc(good);
    xmlDocPtr bad = e.parse(malformed, bad_path);
    // A recovering call still returns the tree built so far, with its root in place. The others
    // must discard it and return null, which the xmlFreeDoc below then receives.
    if (e.recovers) {
      EXPECT_EQ("book", root_name(bad));
    } else {
      EXPECT_EQ(nullptr, bad);
    }
    xmlFreeDoc(bad);
  }
  unlink(good_path.c_str());
  unlink(bad_path.c_str());
}

TEST(ParserLegacyCalls, RecoveringFromMemoryKeepsBuildingPastTheError) {
  quiet q;
  // The recovering memory parse goes on after the mismatched end tag and keeps the later element; the
  // recovering text parse, whose context is not in recovery, stops building at the first fatal error.
  xmlDocPtr doc = xmlRecoverMemory(malformed, static_cast<int>(sizeof malformed - 1));
  ASSERT_NE(nullptr, doc);
  // The children of the document start at the root element, so the search covers the whole tree.
  EXPECT_TRUE(has_element(doc->children, "after"));
  xmlFreeDoc(doc);
  doc = xmlRecoverDoc(X(malformed));
  ASSERT_NE(nullptr, doc);
  EXPECT_TRUE(has_element(doc->children, "title"));
  EXPECT_FALSE(has_element(doc->children, "after"));
  xmlFreeDoc(doc);
}

TEST(ParserLegacyCalls, CallerHandlersAndData) {
  quiet q;
  const std::string path = temp_file("sax.xml", well_formed);
  Recorder reference;
  ASSERT_EQ(0, pull(well_formed, reference));

  Recorder from_file;
  // The same handler serves several parses in turn; only the recorder passed as user data changes,
  // which keeps their events apart.
  xmlSAXHandler h = recording_handler();
  EXPECT_EQ(0, xmlSAXUserParseFile(&h, &from_file, path.c_str()));
  from_file.flush();
  EXPECT_EQ(reference.events, from_file.events);
  Recorder from_memory;
  EXPECT_EQ(0, xmlSAXUserParseMemory(&h, &from_memory, well_formed, static_cast<int>(sizeof well_formed - 1)));
  from_memory.flush();
  EXPECT_EQ(reference.events, from_memory.events);
  Recorder broken;
  // A positive result is the error code of the failed parse, while a well-formed text gives 0.
  EXPECT_GT(xmlSAXUserParseMemory(&h, &broken, malformed, static_cast<int>(sizeof malformed - 1)), 0);
  // With neither a handler nor user data the call still checks the text and reports the result.
  EXPECT_EQ(0, xmlSAXUserParseMemory(nullptr, nullptr, well_formed, static_cast<int>(sizeof well_formed - 1)));

  // The data given with the document ends up in the context the callbacks receive.
  static int marker;
  // Static because the callback below is converted to a plain function pointer, so its lambda can
  // capture no locals. Setting it to zero separately lets the test be repeated within one process.
  static int seen;
  seen = 0;
  xmlSAXHandler with_data{};
  with_data.initialized = XML_SAX2_MAGIC;
  // No separate user data is given here, so the callback's argument is the parser context itself
  // and can be cast to it.
  with_data.startDocument = [](void *ctx) {
    if (static_cast<xmlParserCtxtPtr>(ctx)->privateData == &marker) seen++;
  };
  xmlDocPtr doc = xmlSAXParseMemoryWithData(&with_data, well_formed, static_cast<int>(sizeof well_formed - 1), 0,
                                            &marker);
  xmlFreeDoc(doc);
  doc = xmlSAXParseFileWithData(&with_data, path.c_str(), 0, &marker);
  xmlFreeDoc(doc);
  // One startDocument from the memory parse and one from the file parse, each having found the
  // marker in its context.
  EXPECT_EQ(2, seen);
  unlink(path.c_str());
}

TEST(ExternalEntities, ParsedOnTheirOwnIntoNodeListsAndDocuments) {
  quiet q;
  // Two elements with text between them are not a well-formed document, but they are allowed as
  // the content of an external parsed entity. The encoding declaration in front must be consumed
  // and leave no node behind.
  const std::string two = temp_file("two.ent", "<?xml version='1.0' encoding='UTF-8'?><a>1</a>text<b/>");
  const std::string broken = temp_file("broken.ent", "</a>");

  xmlDocPtr doc = xmlReadMemory("<root/>", 7, "host.xml", nullptr, 0);
  xmlNodePtr list = nullptr;
  ASSERT_EQ(0, xmlParseExternalEntity(doc, nullptr, nullptr, 0, X(two.c_str()), nullptr, &list));
  std::vector<std::string> names;
  for (xmlNodePtr n = list; n != nullptr; n = n->next) {
    names.push_back(S(n->name));
    // The nodes belong to the document but hang on no parent. Freeing the document would not reach
    // them, so the list is released on its own below.
    EXPECT_EQ(nullptr, n->parent);
    EXPECT_EQ(doc, n->doc);
  }
  EXPECT_EQ((std::vector<std::string>{"a", "text", "b"}), names);
  xmlFreeNodeList(list);
  // Set back to null so that the check after the failing call shows that no partial list is handed
  // out.
  list = nullptr;
  EXPECT_NE(0, xmlParseExternalEntity(doc, nullptr, nullptr, 0, X(broken.c_str()), nullptr, &list));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(1, xmlParseExternalEntity(doc, nullptr, nullptr, 0, nullptr, nullptr, &list));
  // The same file that parsed above is refused with 89 when the fourth argument is 41 and not 0.
  EXPECT_EQ(89, xmlParseExternalEntity(doc, nullptr, nullptr, 41, X(two.c_str()), nullptr, &list));
  xmlFreeDoc(doc);

  // Whole entities as documents of their own.
  doc = xmlParseEntity(two.c_str());
  ASSERT_NE(nullptr, doc);
  // Several nodes stand at the top level here, and the root reported is the first element among
  // them.
  EXPECT_EQ("a", root_name(doc));
  xmlFreeDoc(doc);
  EXPECT_EQ(nullptr, xmlSAXParseEntity(nullptr, broken.c_str()));

  // The entity named relative to the document that refers to it.
  const std::string dir = two.substr(0, two.rfind('/') + 1), relative = two.substr(dir.size());
  xmlParserCtxtPtr ctxt = xmlCreateEntityParserCtxt(X(relative.c_str()), nullptr, X((dir + "host.xml").c_str()));
  ASSERT_NE(nullptr, ctxt);
  EXPECT_EQ(without_slash(dir), without_slash(ctxt->directory));
  EXPECT_EQ(0, xmlParseExtParsedEnt(ctxt));
  EXPECT_EQ("a", root_name(ctxt->document));
  // The document is not released together with its context, so it is freed first while the context
  // still points to it.
  xmlFreeDoc(ctxt->document);
  xmlFreeParserCtxt(ctxt);
  EXPECT_EQ(-1, xmlParseExtParsedEnt(nullptr));
  unlink(two.c_str());
  unlink(broken.c_str());
}

TEST(ExternalEntities, ParsedForACallingContext) {
  quiet q;
  const std::string plain = temp_file("plain.ent", "<item>one</item><item>two</item>");
  const std::string newer = temp_file("newer.ent", "<?xml version='1.1' encoding='UTF-8'?><item/>");
  // A context that substitutes entities is one that loads external parsed entities.
  xmlParserCtxtPtr ctxt = xmlCreateDocParserCtxt(X("<?xml version='1.0'?><list/>"));
  xmlCtxtUseOptions(ctxt, XML_PARSE_SUBST_ENTITIES);
  // The calling context must have parsed its own document first, since the entity's nodes are read
  // on behalf of that document and its declared version 1.0.
  ASSERT_EQ(0, xmlParseDocument(ctxt));
  xmlNodePtr list = nullptr;
  ASSERT_EQ(0, xmlParseCtxtExternalEntity(ctxt, X(plain.c_str()), nullptr, &list));
  int items = 0;
  // Each comparison adds 0 or 1, so only nodes named "item" are counted.
  for (xmlNodePtr n = list; n != nullptr; n = n->next) items += S(n->name) == "item";
  EXPECT_EQ(2, items);
  xmlFreeNodeList(list);
  list = nullptr;
  // An XML 1.0 document may not take in an entity that declares version 1.1, so the call fails
  // with 109.
  EXPECT_EQ(109, xmlParseCtxtExternalEntity(ctxt, X(newer.c_str()), nullptr, &list));
  xmlFreeNodeList(list);
  // A null context or a missing file name is refused with -1 before anything is parsed.
  EXPECT_EQ(-1, xmlParseCtxtExternalEntity(nullptr, X(plain.c_str()), nullptr, &list));
  EXPECT_EQ(-1, xmlParseCtxtExternalEntity(ctxt, nullptr, nullptr, &list));
  xmlFreeDoc(ctxt->document);
  xmlFreeParserCtxt(ctxt);
  unlink(plain.c_str());
  unlink(newer.c_str());
}
