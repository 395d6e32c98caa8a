// RELAX NG grammar loading: parser contexts and their callbacks, the merging of starts and defines
// by combine, reference binding and cycles, pattern and name-class errors, document preparation
// with include and externalRef, and the dumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"

namespace {

// One entry goes into both vectors per reported error, so the same index in codes and messages
// speaks of the same error. The pairs hold domain first and code second, in the order the errors
// arrive, which is the order the tests compare.
struct Sink {
  std::vector<std::pair<int, int>> codes;
  std::vector<std::string> messages;
};

// Structured error callback: data is the Sink handed over at registration, so that Sink has to
// stay alive as long as the context can still report. An error without a message is stored as an
// empty string, since a std::string can't be built from null and skipping it would put the two
// vectors out of step.
void collect(void *data, xmlErrorPtr e) {
  auto *sink = static_cast<Sink *>(data);
  sink->codes.emplace_back(e->domain, e->code);
  sink->messages.emplace_back(e->message != nullptr ? e->message : "");
}

// Goes into the tables' grammars in place of their %s and is joined directly into the other texts.
// Without this declaration an element is not a RELAX NG one, which NotRelaxNGIsRefused relies on.
const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";

// Parses a grammar held in memory; answers the schema (or none) with the messages it gave.
xmlRelaxNGPtr parse(const std::string &text, Sink *sink) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
  // used in a function that answers one.
  EXPECT_NE(ctxt, nullptr);
  // Registered before the parse, so that errors raised during loading land in the sink.
  xmlRelaxNGSetParserStructuredErrors(ctxt, collect, sink);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  // The parser context goes before the schema is handed out: the schema stands by itself from here
  // on, and the caller has to free it.
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// Besides answering the codes, this holds loading to one rule: a schema comes with no messages,
// and a missing schema comes with at least one. An empty answer therefore means that the grammar
// loaded, which is how the {} entries in the tables are to be read.
std::vector<std::pair<int, int>> codesOf(const std::string &text) {
  Sink sink;
  xmlRelaxNGPtr schema = parse(text, &sink);
  if (schema != nullptr) EXPECT_TRUE(sink.codes.empty());
  else EXPECT_FALSE(sink.codes.empty());
  // Reached with a null schema too, whenever the grammar was refused.
  xmlRelaxNGFree(schema);
  return sink.codes;
}

// Captures what the dump functions print by giving them a memory stream instead of a file; tree
// selects the dump of the prepared document over the dump of the compiled definitions.
std::string dump(xmlRelaxNGPtr schema, bool tree = false) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  if (tree) xmlRelaxNGDumpTree(f, schema);
  else xmlRelaxNGDump(f, schema);
  // open_memstream brings buf and len up to date on a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller, hence the copy into out followed
  // by free.
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

using Codes = std::vector<std::pair<int, int>>;

// Creation refuses a null source and a zero length, and the calls that take a context answer null
// or -1 when they are given none.
TEST(RelaxNGParser, ContextsNeedTheirSource) {
  EXPECT_EQ(xmlRelaxNGNewParserCtxt(nullptr), nullptr);
  EXPECT_EQ(xmlRelaxNGNewMemParserCtxt(nullptr, 4), nullptr);
  EXPECT_EQ(xmlRelaxNGNewMemParserCtxt("<a/>", 0), nullptr);
  EXPECT_EQ(xmlRelaxNGNewDocParserCtxt(nullptr), nullptr);
  EXPECT_EQ(xmlRelaxNGParse(nullptr), nullptr);
  EXPECT_EQ(xmlRelaxParserSetFlag(nullptr, 1), -1);
  EXPECT_EQ(xmlRelaxNGGetParserErrors(nullptr, nullptr, nullptr, nullptr), -1);
  // The name is enough to make a context: nothing here writes an x.rng, and the test never parses.
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt("x.rng");
  ASSERT_NE(ctxt, nullptr);
  // 3 is bits 1 and 2, 5 is bits 1 and 4. Bit 1 is accepted in the first call, so it is bit 4 that
  // gets the second refused.
  EXPECT_EQ(xmlRelaxParserSetFlag(ctxt, 3), 0);
  EXPECT_EQ(xmlRelaxParserSetFlag(ctxt, 5), -1);
  // Just a recognisable address: it is compared below and not dereferenced through data.
  void *data = &ctxt;
  xmlRelaxNGSetParserErrors(ctxt, nullptr, nullptr, data);
  void *got = nullptr;
  // The outputs for the two handlers may be null when the caller wants the data pointer alone.
  EXPECT_EQ(xmlRelaxNGGetParserErrors(ctxt, nullptr, nullptr, &got), 0);
  EXPECT_EQ(got, data);
  xmlRelaxNGFreeParserCtxt(ctxt);
  xmlRelaxNGFreeParserCtxt(nullptr);
}

// Grammars that have to load without a message, among them nested grammars with parentRef, a div
// around start, a define name padded with spaces, and name classes with exceptions. Each text is a
// printf format with a single %s for the namespace declaration, so a literal percent sign would
// have to be doubled.
TEST(RelaxNGParser, CorrectGrammarsLoad) {
  const char *grammars[] = {
      "<element name='a' %s><empty/></element>",
      "<grammar %s><start><ref name='a'/></start><define name='a'><element name='a'><text/></element></define>"
      "</grammar>",
      "<element %s><anyName><except><nsName ns='urn:x'/></except></anyName><zeroOrMore><attribute><anyName/>"
      "</attribute></zeroOrMore><mixed><element name='b'><empty/></element></mixed></element>",
      "<element name='a' %s datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><data type='integer'>"
      "<param name='minInclusive'>1</param></data></element>",
      "<element name='a' %s><choice><value>x</value><value type='token'>y z</value></choice></element>",
      "<grammar %s><div><start><element name='r'><ref name='d'/></element></start></div>"
      "<define name=' d '><list><oneOrMore><data type='token'/></oneOrMore></list></define></grammar>",
      "<element name='p:a' xmlns:p='urn:p' %s><interleave><element name='b'><empty/></element>"
      "<element name='c'><empty/></element></interleave></element>",
      "<element name='a' %s><attribute name='xml:lang'/></element>",
      "<grammar %s><start><element name='r'><grammar><start><parentRef name='x'/></start></grammar>"
      "</element></start><define name='x'><text/></define></grammar>",
  };
  for (const char *g : grammars) {
    // snprintf cuts the text at 1023 characters, and a cut grammar is no longer well-formed XML.
    // The namespace declaration takes 43 of them, so a new entry has to leave room for it.
    char text[1024];
    snprintf(text, sizeof(text), g, kNs.c_str());
    Sink sink;
    xmlRelaxNGPtr schema = parse(text, &sink);
    // Prints the first message with the grammar, which tells why a grammar expected to load did
    // not.
    EXPECT_NE(schema, nullptr) << text << (sink.messages.empty() ? "" : sink.messages[0]);
    xmlRelaxNGFree(schema);
  }
}

// The grammar is a format with one %s, as in CorrectGrammarsLoad. The codes are the complete list
// in reporting order, and an empty list means that the grammar loads.
struct BadCase {
  const char *grammar;
  Codes codes;
};

// Whole lists are compared, so a missing, extra or reordered follow-up message fails the case as
// much as a wrong first code does.
TEST(RelaxNGParser, IncorrectGrammarsGiveTheirCodes) {
  // Several entries pin follow-up errors. The unbound prefix in 'q:a' gives 1097 and then 1019,
  // the code that '1a' gets as a bad name. The missing externalRef file gives 1065 and 1032 and
  // then 1020, the code of an element with no content, because nothing took the reference's place.
  const BadCase cases[] = {
      {"<grammar %s/>", {{18, 1037}, {18, 1039}}},
      {"<grammar %s><start><ref name='x'/></start></grammar>", {{18, 1101}}},
      {"<grammar %s><start><ref name='a'/></start><define name='a'><ref name='a'/></define></grammar>", {{18, 1099}}},
      // Two starts without combine: one message, and their interleave is no start pattern.
      {"<grammar %s><start><element name='a'><empty/></element></start><start><element name='b'><empty/>"
       "</element></start></grammar>",
       {{18, 1054}, {18, 1073}}},
      {"<grammar %s><start combine='choice'><element name='a'><empty/></element></start><start "
       "combine='interleave'><element name='b'><empty/></element></start></grammar>",
       {{18, 1104}}},
      {"<grammar %s><start><element name='a'><empty/></element></start><bogus/></grammar>", {{18, 1036}}},
      {"<element name='a' %s/>", {{18, 1020}}},
      {"<element %s/>", {{18, 1017}}},
      {"<element name='a' %s><data type='nothing'/></element>", {{18, 1111}}},
      {"<element name='a' %s><data type='string'><param name='length'>1</param></data></element>", {{18, 1058}}},
      {"<element name='a' %s datatypeLibrary='urn:none'><data type='x'/></element>", {{18, 1116}}},
      {"<element name='a' %s datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'>"
       "<value type='integer'>zz</value></element>",
       {{18, 1051}}},
      {"<element name='a' %s><choice/></element>", {{18, 1023}}},
      {"<element name='1a' %s><empty/></element>", {{18, 1019}}},
      {"<element name='a' %s><attribute name='xmlns'/></element>", {{18, 1121}}},
      {"<element name='a' %s><attribute name='x' ns='http://www.w3.org/2000/xmlns'/></element>", {{18, 1122}}},
      {"<element name='a' %s datatypeLibrary='foo:'><empty/></element>", {{18, 1050}}},
      {"<element name='a' %s datatypeLibrary='foo'><empty/></element>", {{18, 1118}}},
      {"<element name='a' %s><empty name='x'/></element>", {{18, 1034}}},
      {"<element name='a' %s><empty foo='x'/></element>", {{18, 1113}}},
      {"<element name='q:a' %s><empty/></element>", {{18, 1097}, {18, 1019}}},
      {"<element %s><anyName><except><anyName/></except></anyName><empty/></element>", {{18, 1066}}},
      {"<element %s><nsName ns=''><except><nsName ns='x'/></except></nsName><empty/></element>", {{18, 1085}}},
      {"<element name='a' %s><parentRef name='x'/></element>", {{18, 1063}}},
      {"<element name='a' %s><include/></element>", {{18, 1052}, {18, 1115}}},
      {"<element name='a' %s><interleave/></element>", {{18, 1048}}},
      {"<element name='a' %s><externalRef href='no-such-file.rng'/></element>", {{18, 1065}, {18, 1032}, {18, 1020}}},
  };
  for (const BadCase &c : cases) {
    char text[1024];
    snprintf(text, sizeof(text), c.grammar, kNs.c_str());
    EXPECT_EQ(codesOf(text), c.codes) << text;
  }
}

// The restrictions of RELAX NG section 7, on grammars written from its text.
TEST(RelaxNGParser, RestrictionsAreChecked) {
  // Many entries come in near pairs that differ in one detail. An anyName attribute gives 1000
  // alone and loads under zeroOrMore. Beside an attribute x, anyName except x loads, while anyName
  // except y gives 1040 because x then matches both. Likewise the choice of x and y loads beside z
  // but not beside y. The same attribute twice gives 1001 inside interleave and 1040 as plain
  // siblings.
  const BadCase cases[] = {
      {"<element name='a' %s><attribute><anyName/></attribute></element>", {{18, 1000}}},
      {"<element name='a' %s><zeroOrMore><attribute><anyName/></attribute></zeroOrMore></element>", {}},
      {"<element name='a' %s><attribute><nsName ns='urn:x'/></attribute></element>", {{18, 1056}}},
      {"<element name='a' %s><data type='string'/><element name='b'><empty/></element></element>", {{18, 1016}}},
      {"<element name='a' %s><interleave><data type='string'/><element name='b'><empty/></element></interleave>"
       "</element>",
       {}},
      {"<element name='a' %s><interleave><group><element name='b'><empty/></element></group>"
       "<optional><element name='b'><empty/></element></optional></interleave></element>",
       {{18, 1021}}},
      {"<element name='a' %s><interleave><text/><text/></interleave></element>", {{18, 1021}}},
      {"<element name='a' %s><interleave><attribute name='x'/><attribute name='x'/></interleave></element>",
       {{18, 1001}}},
      {"<element name='a' %s><optional><attribute name='x'/></optional><attribute name='x'/></element>", {{18, 1040}}},
      {"<element name='a' %s><oneOrMore><group><attribute name='x'/><empty/><element name='b'><empty/></element>"
       "</group></oneOrMore></element>",
       {{18, 1086}}},
      {"<element name='a' %s><list><element name='b'><empty/></element></list></element>", {{18, 1079}}},
      {"<element name='a' %s><list><list><data type='token'/></list></list></element>", {{18, 1081}}},
      {"<element name='a' %s><data type='string'><except><element name='b'><empty/></element></except></data>"
       "</element>",
       {{18, 1070}}},
      {"<element name='a' %s><attribute name='b'><attribute name='c'/></attribute></element>", {{18, 1067}}},
      {"<grammar %s><start><attribute name='b'/></start></grammar>", {{18, 1088}}},
      {"<grammar %s><start><data type='string'/></start></grammar>", {{18, 1089}}},
      // Name classes overlap only when some name matches both.
      {"<element name='a' %s><attribute><anyName><except><name>x</name></except></anyName></attribute>"
       "<attribute name='x'/></element>",
       {{18, 1000}}},
      {"<element name='a' %s><zeroOrMore><attribute><anyName><except><name>x</name></except></anyName>"
       "</attribute></zeroOrMore><attribute name='x'/></element>",
       {}},
      {"<element name='a' %s><zeroOrMore><attribute><anyName><except><name>y</name></except></anyName>"
       "</attribute></zeroOrMore><attribute name='x'/></element>",
       {{18, 1040}}},
      {"<element name='a' %s><attribute><choice><name>x</name><name>y</name></choice></attribute>"
       "<attribute name='z'/></element>",
       {}},
      {"<element name='a' %s><attribute><choice><name>x</name><name>y</name></choice></attribute>"
       "<attribute name='y'/></element>",
       {{18, 1040}}},
      {"<element name='a' %s><interleave><element><nsName ns='urn:x'><except><name ns='urn:x'>y</name></except>"
       "</nsName><empty/></element><element name='y' ns='urn:x'><empty/></element></interleave></element>",
       {}},
      {"<element name='a' %s><interleave><element><nsName ns='urn:x'/><empty/></element><element name='y' "
       "ns='urn:x'><empty/></element></interleave></element>",
       {{18, 1021}}},
  };
  for (const BadCase &c : cases) {
    char text[1024];
    snprintf(text, sizeof(text), c.grammar, kNs.c_str());
    // For an entry with {} this also proves that a schema came back, since codesOf expects
    // messages when there is none.
    EXPECT_EQ(codesOf(text), c.codes) << text;
  }
}

// Two kinds of refusal: a well-formed document whose root is outside the RELAX NG namespace, and
// text that isn't well-formed at all.
TEST(RelaxNGParser, NotRelaxNGIsRefused) {
  // The parentheses keep the preprocessor from splitting the macro's arguments at the comma, as
  // braces don't protect it. Codes{} has no comma and does without them.
  EXPECT_EQ(codesOf("<element name='a'/>"), (Codes{{18, 1115}}));
  Codes broken = codesOf("<a");
  // Guards back(), which is undefined on an empty vector. The last code alone is pinned below,
  // leaving open what is reported for the broken XML before it.
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken.back(), std::make_pair(18, 1065));
}

// Three ways of defining one name repeatedly: one define without combine is tolerated beside one
// that has it, several without it are reported, and two different combine values clash.
TEST(RelaxNGParser, DefinesCombineOnlyAsTheyAsk) {
  // Only the second says combine: no message.
  std::string g = "<grammar " + kNs +
                  "><start><ref name='a'/></start><define name='a'><element name='x'><empty/></element></define>"
                  "<define name='a' combine='choice'><element name='y'><empty/></element></define></grammar>";
  EXPECT_EQ(codesOf(g), Codes{});
  std::string none = "<grammar " + kNs +
                     "><start><element name='r'><ref name='a'/></element></start><define name='a'><element name='x'>"
                     "<empty/></element></define><define name='a'><element name='y'><empty/></element></define>"
                     "<define name='a'><element name='z'><empty/></element></define></grammar>";
  // Three defines without combine give two messages, one for each beyond the first, just as two
  // starts without it give a single 1054.
  EXPECT_EQ(codesOf(none), (Codes{{18, 1054}, {18, 1054}}));
  std::string both = "<grammar " + kNs +
                     "><start><element name='r'><ref name='a'/></element></start><define name='a' combine='choice'>"
                     "<text/></define><define name='a' combine='interleave'><text/></define></grammar>";
  // The clash of choice and interleave has its own code for defines, 1010, where the same clash
  // between starts gives 1104.
  EXPECT_EQ(codesOf(both), (Codes{{18, 1010}}));
}

// The counterpart of the define that refers straight to itself and gives 1099: here an element
// stands between the define and its inner reference, so each round consumes an element and the
// grammar is legal.
TEST(RelaxNGParser, RecursionThroughAnElementIsNoCycle) {
  std::string g = "<grammar " + kNs +
                  "><start><ref name='a'/></start><define name='a'><element name='x'><optional><ref name='a'/>"
                  "</optional></element></define></grammar>";
  Sink sink;
  xmlRelaxNGPtr schema = parse(g, &sink);
  ASSERT_NE(schema, nullptr);
  std::string text = dump(schema);
  // The dump of a recursive grammar ends, printing the inner reference without its content.
  EXPECT_NE(text.find("<ref name=\"a\">\n</ref>\n"), std::string::npos) << text;
  // "</grammar>\n" is 11 characters long, so finding its last occurrence at size minus 11 means
  // that the dump ends with it and was not cut short.
  EXPECT_EQ(text.rfind("</grammar>\n"), text.size() - 11);
  xmlRelaxNGFree(schema);
}

// A null schema gets a fixed line from both dumps. For a real one the text is compared in full, so
// a change in the output format has to be made here as well.
TEST(RelaxNGParser, DumpsNameTheSchemaAndItsDefinitions) {
  EXPECT_EQ(dump(nullptr), "RelaxNG empty or failed to compile\n");
  EXPECT_EQ(dump(nullptr, true), "RelaxNG empty or failed to compile\n");
  std::string g = "<element name='a' " + kNs + "><attribute name='b'/><group><text/><empty/></group></element>";
  Sink sink;
  xmlRelaxNGPtr schema = parse(g, &sink);
  ASSERT_NE(schema, nullptr);
  // The dump shows the compiled form, not the source: a lone element is wrapped in grammar and
  // start, the group and the empty are gone, and the attribute is printed without its name. A
  // grammar read from memory goes by the name in_memory_buffer.
  EXPECT_EQ(dump(schema),
            "RelaxNG: in_memory_buffer\n<grammar xmlns=\"http://relaxng.org/ns/structure/1.0\">\n"
            "<start>\n<element>\n<name ns=\"\">a</name>\n<attribute>\n</attribute>\n<text/>\n"
            "</element>\n</start>\n</grammar>\n");
  // The source gave the name as an attribute. In the tree dump it is a child element, because
  // document preparation rewrites the one into the other.
  EXPECT_NE(dump(schema, true).find("<name ns=\"\">a</name>"), std::string::npos);
  xmlRelaxNGFree(schema);
}

// A failure sticks to its context: once a parse has reported an error, parsing again with the same
// context gives no schema either. The good grammar comes first, with a context of its own, to show
// that the setup itself loads.
TEST(RelaxNGParser, ACountedErrorFailsLaterParses) {
  std::string good = "<element name='a' " + kNs + "><empty/></element>";
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(good.data(), static_cast<int>(good.size()));
  Sink sink;
  xmlRelaxNGSetParserStructuredErrors(ctxt, collect, &sink);
  xmlRelaxNGPtr first = xmlRelaxNGParse(ctxt);
  ASSERT_NE(first, nullptr);
  // Here the schema is freed before its context, the reverse of parse(), so both orders are
  // exercised.
  xmlRelaxNGFree(first);
  xmlRelaxNGFreeParserCtxt(ctxt);
  std::string bad = "<element " + kNs + "/>";
  ctxt = xmlRelaxNGNewMemParserCtxt(bad.data(), static_cast<int>(bad.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, collect, &sink);
  EXPECT_EQ(xmlRelaxNGParse(ctxt), nullptr);
  EXPECT_EQ(xmlRelaxNGParse(ctxt), nullptr);
  xmlRelaxNGFreeParserCtxt(ctxt);
}

// A context made from a document leaves that document to the caller, who still reads it and frees
// it after the context and the schema are gone.
TEST(RelaxNGParser, DocumentContextsWorkOnACopy) {
  std::string g = "<element name='a' " + kNs + "><empty/></element>";
  xmlDocPtr doc = xmlReadMemory(g.data(), static_cast<int>(g.size()), nullptr, nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewDocParserCtxt(doc);
  ASSERT_NE(ctxt, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  // EXPECT lets the test go on to its clean-up and to the check on the caller's document even when
  // no schema came back.
  EXPECT_NE(schema, nullptr);
  xmlRelaxNGFreeParserCtxt(ctxt);
  xmlRelaxNGFree(schema);
  // The caller's document keeps its name attribute: preparation ran on the copy.
  EXPECT_NE(xmlHasProp(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar *>("name")), nullptr);
  xmlFreeDoc(doc);
}

// Gives each test real files to load, since include and externalRef resolve their href against the
// location of the grammar that holds them.
class RelaxNGFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process get
    // the same path one after another, which works because TearDown removes the directory.
    dir_ = std::filesystem::temp_directory_path() / ("rng-" + std::to_string(getpid()));
    // Creates the parent along with sub. Nothing is written into sub, but it has to exist: a path
    // such as sub/../a.rng can't be opened through a missing directory.
    std::filesystem::create_directories(dir_ / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file, so a parse that follows sees the whole text.
  void write(const std::string &name, const std::string &text) { std::ofstream(dir_ / name) << text; }
  // Like codesOf but for a file in the directory, and without the check that messages and schema
  // agree. The schema is freed here, so loaded carries out whether there was one; pass null when
  // the codes suffice.
  Codes codesOfFile(const std::string &name, bool *loaded = nullptr) {
    xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt((dir_ / name).c_str());
    Sink sink;
    xmlRelaxNGSetParserStructuredErrors(ctxt, collect, &sink);
    xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
    if (loaded != nullptr) *loaded = schema != nullptr;
    xmlRelaxNGFree(schema);
    xmlRelaxNGFreeParserCtxt(ctxt);
    return sink.codes;
  }
  std::filesystem::path dir_;
};

// The start inside include replaces the one from lib.rng, while d still comes from the library and
// is reached by the new start. An override needs something to override: zz has no define in
// lib.rng and gives 1013.
TEST_F(RelaxNGFiles, IncludeOverridesAndExternalRefLoad) {
  write("lib.rng", "<grammar " + kNs +
                       "><start><element name='old'><empty/></element></start><define name='d'><text/></define>"
                       "</grammar>");
  write("ext.rng", "<element name='e' " + kNs + "><empty/></element>");
  write("main.rng", "<grammar " + kNs +
                        "><include href='lib.rng'><start><element name='new'><ref name='d'/><externalRef "
                        "href='ext.rng'/></element></start></include></grammar>");
  bool loaded = false;
  EXPECT_EQ(codesOfFile("main.rng", &loaded), Codes{});
  EXPECT_TRUE(loaded);
  write("bad.rng", "<grammar " + kNs +
                       "><include href='lib.rng'><define name='zz'><text/></define></include>"
                       "</grammar>");
  EXPECT_EQ(codesOfFile("bad.rng"), (Codes{{18, 1013}}));
}

// Each file refers to itself through a detour over sub, so comparing the href as written with the
// name first opened would not find the loop. That the test returns is half of what it shows; the
// other half is the code, 1044 for include and 1033 for externalRef.
TEST_F(RelaxNGFiles, RecursionUnderOtherSpellingsEnds) {
  // The same document reached as "a.rng", "./a.rng" and "sub/../a.rng".
  write("a.rng", "<grammar " + kNs + "><include href='./sub/../a.rng'/><start><text/></start></grammar>");
  Codes codes = codesOfFile("a.rng");
  ASSERT_FALSE(codes.empty());
  // The first code is the one that names the recursion. Errors that follow from the refused
  // include are left open.
  EXPECT_EQ(codes.front(), std::make_pair(18, 1044));
  write("e.rng", "<element name='x' " + kNs + "><externalRef href='sub/../e.rng'/></element>");
  codes = codesOfFile("e.rng");
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), std::make_pair(18, 1033));
}

// Nesting past the depth limit has to end in an ordinary error rather than exhaust the stack.
TEST(RelaxNGParser, DeepGrammarsGiveAnError) {
  // Built through the tree API: deeper than the reader would allow.
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  // Made without a namespace, because a namespace is declared on a node and so needs the node
  // first. It is declared and set on the root below, and the children then share the same xmlNs.
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("element"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, reinterpret_cast<const xmlChar *>("http://relaxng.org/ns/structure/1.0"), nullptr);
  xmlSetNs(root, ns);
  xmlSetProp(root, reinterpret_cast<const xmlChar *>("name"), reinterpret_cast<const xmlChar *>("a"));
  xmlNodePtr cur = root;
  // Each group becomes the parent of the next, giving 20000 levels. The empty at the bottom makes
  // the grammar correct apart from its depth.
  for (int i = 0; i < 20000; i++) cur = xmlNewChild(cur, ns, reinterpret_cast<const xmlChar *>("group"), nullptr);
  xmlNewChild(cur, ns, reinterpret_cast<const xmlChar *>("empty"), nullptr);
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewDocParserCtxt(doc);
  Sink sink;
  xmlRelaxNGSetParserStructuredErrors(ctxt, collect, &sink);
  EXPECT_EQ(xmlRelaxNGParse(ctxt), nullptr);
  ASSERT_FALSE(sink.codes.empty());
  EXPECT_EQ(sink.codes.front(), std::make_pair(18, 1));
  xmlRelaxNGFreeParserCtxt(ctxt);
  xmlFreeDoc(doc);
}

}  // namespace

namespace {

// The choices are deep enough to make repeated walks of the inner levels costly, yet the grammar
// is correct, so it has to load and then validate.
TEST(RelaxNGParser, DeeplyNestedChoicesLoad) {
  // Each choice has an element, an attribute and the next choice: no triage table, and the checks
  // of each reach into the ones inside it.
  const xmlChar *rng = reinterpret_cast<const xmlChar *>("http://relaxng.org/ns/structure/1.0");
  // Answers the new node so that the caller can go on to fill it, as the loop does when it puts an
  // empty into each element.
  auto named = [](xmlNodePtr parent, xmlNsPtr ns, const char *kind, const std::string &name) {
    xmlNodePtr n = xmlNewChild(parent, ns, reinterpret_cast<const xmlChar *>(kind), nullptr);
    xmlSetProp(n, reinterpret_cast<const xmlChar *>("name"), reinterpret_cast<const xmlChar *>(name.c_str()));
    return n;
  };
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("element"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, rng, nullptr);
  xmlSetNs(root, ns);
  xmlSetProp(root, reinterpret_cast<const xmlChar *>("name"), reinterpret_cast<const xmlChar *>("r"));
  xmlNodePtr cur = root;
  // Level i offers element e<i>, attribute x<i> or the next choice, which becomes cur. The last
  // choice gets an empty instead of a further level, and that is what makes a bare r valid.
  for (int i = 0; i < 400; i++) {
    cur = xmlNewChild(cur, ns, reinterpret_cast<const xmlChar *>("choice"), nullptr);
    xmlNewChild(named(cur, ns, "element", "e" + std::to_string(i)), ns, reinterpret_cast<const xmlChar *>("empty"),
                nullptr);
    named(cur, ns, "attribute", "x" + std::to_string(i));
  }
  xmlNewChild(cur, ns, reinterpret_cast<const xmlChar *>("empty"), nullptr);
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewDocParserCtxt(doc);
  Sink sink;
  xmlRelaxNGSetParserStructuredErrors(ctxt, collect, &sink);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  // The context and the document go before the schema is used, so validation can't lean on either.
  // It also leaves nothing behind when the ASSERT below ends the test early.
  xmlRelaxNGFreeParserCtxt(ctxt);
  xmlFreeDoc(doc);
  ASSERT_NE(schema, nullptr) << (sink.messages.empty() ? "" : sink.messages[0]);
  // e399 sits in the innermost choice and is reached through all 400 levels, x7 is an attribute at
  // the eighth, and the bare r matches the final empty.
  for (const char *instance : {"<r><e399/></r>", "<r x7='1'/>", "<r/>"}) {
    xmlDocPtr d = xmlReadMemory(instance, static_cast<int>(strlen(instance)), nullptr, nullptr, 0);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, collect, &sink);
    EXPECT_EQ(xmlRelaxNGValidateDoc(v, d), 0) << instance;
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(d);
  }
  // 11 is the length of the text. No level offers an element q, so every alternative has to be
  // tried and rejected before the answer 1, for an invalid document.
  xmlDocPtr bad = xmlReadMemory("<r><q/></r>", 11, nullptr, nullptr, 0);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, collect, &sink);
  EXPECT_EQ(xmlRelaxNGValidateDoc(v, bad), 1);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(bad);
  xmlRelaxNGFree(schema);
}

// Covers both sides of the bound: a heavily shared grammar that must load in reasonable time and
// one that must be turned down without being expanded.
TEST(RelaxNGParser, SharedDefinesAreWalkedOnce) {
  // Each define refers twice to the next: walks that followed every reference would take 2^depth
  // steps. Below the bound on the expanded grammar it loads; past it, it is refused at once.
  auto shared = [](int depth) {
    // The element r around the first reference is needed: the defines hold attributes, and an
    // attribute reached from start outside an element is an error of its own, 1088.
    std::string g = "<grammar " + kNs + "><start><element name='r'><ref name='d0'/></element></start>";
    // Define d<i> is a choice between d<i+1> and a group of attribute a<i> with d<i+1>. The last
    // round refers to d<depth>, which the return statement adds as the leaf element that ends the
    // chain.
    for (int i = 0; i < depth; i++)
      g += "<define name='d" + std::to_string(i) + "'><choice><ref name='d" + std::to_string(i + 1) +
           "'/><group><attribute name='a" + std::to_string(i) + "'/><ref name='d" + std::to_string(i + 1) +
           "'/></group></choice></define>";
    return g + "<define name='d" + std::to_string(depth) +
           "'><element name='leaf'><empty/></element></define></grammar>";
  };
  // Depth 16 stands for 2^16 = 65536 ways down to the leaf, from just 17 defines. Depth 40 would
  // have about 10^12, and its refusal carries the same code as the grammar that is nested too
  // deeply.
  EXPECT_EQ(codesOf(shared(16)), Codes{});
  EXPECT_EQ(codesOf(shared(40)), (Codes{{18, 1}}));
}

}  // namespace
