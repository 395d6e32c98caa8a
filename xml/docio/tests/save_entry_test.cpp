// The one-call save functions, and round trips: documents saved in every encoding, formatted and not,
// through contexts with each option and through every entry point, read back as the same tree.
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "docio_test.h"
#include "quorle/save.h"
#include "tree_compare.h"

namespace {

using namespace docio_test;

// The length, not a zero byte, ends the input, which matters when a UTF-16 save is read back. With
// no encoding given, the parser relies on the byte order mark or the declaration.
xmlDocPtr parse(const std::string &text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
}

// The length is read only when text was returned, so a failed save gives an empty string, which
// round_trips() then reports as not well-formed. The text belongs to the caller and is freed here.
std::string memory(xmlDocPtr doc, const char *encoding, int format) {
  xmlChar *text = nullptr;
  int size = -1;
  xmlDocDumpFormatMemoryEnc(doc, &text, &size, encoding, format);
  std::string out = text != nullptr ? std::string(reinterpret_cast<char *>(text), static_cast<size_t>(size)) : "";
  xmlFree(text);
  return out;
}

// Tests of this file run as processes of their own at the same time: each names its files after itself.
std::string temp_path(const char *name) {
  // Process 4242 gets "4242-entry.xml" in the build directory. Within one process the same name
  // gives the same file, so users of a path remove it when they are done.
  return std::string(TEST_BINARY_DIR) + "/" + std::to_string(getpid()) + "-" + name;
}

// The position after the flush is the number of bytes written, and it sizes the string. The rewind
// is also what C requires between writing to a stream and reading from it.
std::string from_stdio(const std::function<void(FILE *)> &write) {
  FILE *f = tmpfile();
  write(f);
  fflush(f);
  std::string out(static_cast<size_t>(ftell(f)), '\0');
  rewind(f);
  size_t got = fread(out.data(), 1, out.size(), f);
  out.resize(got);
  fclose(f);
  return out;
}

TEST(SaveEntry, OneCallForms) {
  xmlDocPtr doc = parse("<a b='\xC3\xA9'>\xC3\xA9</a>");
  std::string path = temp_path("entry.xml");
  // With no encoding asked for or declared, the output stays ASCII: the two bytes C3 A9 are the
  // character U+00E9 and come out as the reference &#xE9;.
  EXPECT_GT(xmlSaveFile(path.c_str(), doc), 0);
  EXPECT_EQ(read_file(path), "<?xml version=\"1.0\"?>\n<a b=\"&#xE9;\">&#xE9;</a>\n");
  // ISO-8859-1 holds U+00E9 as the single byte E9, so no reference is needed and the declaration
  // names the encoding.
  EXPECT_GT(xmlSaveFileEnc(path.c_str(), doc, "ISO-8859-1"), 0);
  EXPECT_EQ(read_file(path), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a b=\"\xE9\">\xE9</a>\n");
  EXPECT_EQ(memory(doc, "ISO-8859-1", 0), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a b=\"\xE9\">\xE9</a>\n");
  EXPECT_EQ(xmlSaveFileEnc(path.c_str(), doc, "no-such"), -1);
  EXPECT_EQ(xmlSaveFile(path.c_str(), nullptr), -1);
  EXPECT_EQ(xmlSaveFile("/no/such/dir/x.xml", doc), -1);
  unlink(path.c_str());

  {
    ErrorLog log;
    xmlChar *text = nullptr;
    // Starts at 5 so that the 0 expected below can only have been written by the failing call.
    int size = 5;
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "no-such", 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(log.count(1403), 1);
    xmlDocDumpMemory(doc, &text, nullptr);  // the size may be left out
    EXPECT_NE(text, nullptr);
    xmlFree(text);
    xmlDocDumpMemory(doc, nullptr, &size);
    EXPECT_EQ(size, 0);
  }

  // xmlNodeDump counts what it appended; the node's text goes out as UTF-8.
  xmlBufferPtr buf = xmlBufferCreate();
  xmlBufferCCat(buf, "prefix");
  // The 20 bytes are 6 for the tag up to the quote, 6 for the reference, 2 to close the tag, 2 for
  // the UTF-8 character and 4 for the end tag. The 6 bytes of "prefix" already in the buffer are
  // not counted.
  EXPECT_EQ(xmlNodeDump(buf, doc, xmlDocGetRootElement(doc), 0, 0), 20);
  EXPECT_EQ(S(buf->content), "prefix<a b=\"&#xE9;\">\xC3\xA9</a>");
  EXPECT_EQ(xmlNodeDump(buf, doc, nullptr, 0, 0), -1);
  xmlBufferFree(buf);

  EXPECT_EQ(from_stdio([&](FILE *f) { xmlElemDump(f, doc, nullptr); }), "");
  // An element dumped alone keeps its text in UTF-8 but writes the attribute's character as a
  // reference; the document dump below uses references for both.
  EXPECT_EQ(from_stdio([&](FILE *f) { xmlElemDump(f, doc, xmlDocGetRootElement(doc)); }),
            "<a b=\"&#xE9;\">\xC3\xA9</a>");
  EXPECT_EQ(from_stdio([&](FILE *f) { xmlDocDump(f, doc); }), "<?xml version=\"1.0\"?>\n<a b=\"&#xE9;\">&#xE9;</a>\n");

  // A caller's output is closed on every path.
  int closes = 0;
  // Each call makes a fresh output whose close callback adds one to closes. The write callback
  // claims all n bytes, so no save fails for want of output.
  auto counting = [&] {
    return xmlOutputBufferCreateIO([](void *, const char *, int n) { return n; },
                                   [](void *c) {
                                     ++*static_cast<int *>(c);
                                     return 0;
                                   },
                                   &closes, nullptr);
  };
  EXPECT_EQ(xmlSaveFormatFileTo(counting(), nullptr, nullptr, 0), -1);
  // An element passed off as a document must be refused, like the null document above, and its
  // output still closed.
  EXPECT_EQ(xmlSaveFormatFileTo(counting(), reinterpret_cast<xmlDocPtr>(xmlDocGetRootElement(doc)), nullptr, 0), -1);
  EXPECT_GT(xmlSaveFileTo(counting(), doc, nullptr), 0);
  // Two refused saves and one that succeeds make three closes. A caller therefore must not close
  // the output again after handing it over.
  EXPECT_EQ(closes, 3);
  xmlFreeDoc(doc);
}

TEST(SaveEntry, DocumentEncodingWithoutConverterIsDropped) {
  xmlDocPtr doc = parse("<a>\xC3\xA9</a>");
  // Set by hand after the parse, and duplicated with xmlStrdup because the document owns this
  // string and releases it.
  doc->encoding = xmlStrdup(X("no-such-encoding"));
  EXPECT_EQ(from_stdio([&](FILE *f) { xmlDocFormatDump(f, doc, 0); }), "<?xml version=\"1.0\"?>\n<a>&#xE9;</a>\n");
  // The save changes the document itself: the unusable name is cleared, and the text goes out as
  // if no encoding had been set.
  EXPECT_EQ(doc->encoding, nullptr);
  xmlFreeDoc(doc);
}

TEST(SaveEntry, CompressionLevelComesFromTheDefault) {
  xmlDocPtr doc = parse("<a/>");
  // A value other than the default set below, so the 0 read after the save shows that the save
  // stored the default in the document.
  doc->compression = -1;
  // The mode is a library-wide setting, so the old one is kept and put back for whatever runs next
  // in this process.
  int old = xmlGetCompressMode();
  xmlSetCompressMode(0);
  std::string path = temp_path("level.xml");
  EXPECT_GT(xmlSaveFile(path.c_str(), doc), 0);
  EXPECT_EQ(doc->compression, 0);
  xmlSetCompressMode(old);
  xmlFreeDoc(doc);
  unlink(path.c_str());
}

// Every way of saving a document, each giving the bytes to read back and whether they are formatted.
struct Way {
  // More than a label: round_trips() skips ways by finding the encoding in it, and
  // RoundTripsOfRealFiles picks its ways by it. Rewording a name changes what is tested.
  std::string name;
  // Formatting adds white space between elements, which reads back as extra text nodes; this flag
  // makes the comparison pass over blank text.
  bool formatted;
  std::function<std::string(xmlDocPtr)> save;
};

// The write callback appends each piece to out. The context may hold bytes back until it is
// closed, so out is complete only after xmlSaveClose.
std::string through_context(xmlDocPtr doc, const char *encoding, int options) {
  std::string out;
  xmlSaveCtxtPtr ctxt = xmlSaveToIO(
      [](void *c, const char *b, int n) {
        static_cast<std::string *>(c)->append(b, static_cast<size_t>(n));
        return n;
      },
      nullptr, &out, encoding, options);
  xmlSaveDoc(ctxt, doc);
  xmlSaveClose(ctxt);
  return out;
}

// Gives 35 ways: for each of four encodings two through memory, five through a context and one
// through a file, then three single ones.
std::vector<Way> every_way() {
  std::vector<Way> ways;
  // The cast gives the braced list one element type; a bare nullptr beside string literals would
  // not compile. The null stands for no encoding asked for, and is named "none" below since a
  // string can't be built from null.
  for (const char *encoding : {(const char *)nullptr, "UTF-8", "ISO-8859-1", "UTF-16"}) {
    std::string e = encoding != nullptr ? encoding : "none";
    // The lambdas run long after these loops have ended, so they capture by value. The copied
    // encoding pointer stays good because it points to a string literal.
    for (int format : {0, 1})
      ways.push_back({"memory " + e + (format ? " formatted" : ""), format != 0,
                      [=](xmlDocPtr d) { return memory(d, encoding, format); }});
    for (int options : {0, int{XML_SAVE_FORMAT}, int{XML_SAVE_NO_EMPTY}, int{XML_SAVE_NO_XHTML}, int{XML_SAVE_AS_XML}})
      ways.push_back({"context " + e + " options " + std::to_string(options), (options & XML_SAVE_FORMAT) != 0,
                      [=](xmlDocPtr d) { return through_context(d, encoding, options); }});
    ways.push_back({"file " + e, true, [=](xmlDocPtr d) {
                      std::string path = temp_path("roundtrip.xml");
                      xmlSaveFormatFileEnc(path.c_str(), d, encoding, 1);
                      std::string out = read_file(path);
                      unlink(path.c_str());
                      return out;
                    }});
  }
  // Leaving out the declaration works with UTF-8, which a parser assumes when nothing else is
  // said.
  ways.push_back(
      {"context no declaration", false, [](xmlDocPtr d) { return through_context(d, "UTF-8", XML_SAVE_NO_DECL); }});
  ways.push_back({"stdio", false, [](xmlDocPtr d) { return from_stdio([&](FILE *f) { xmlDocDump(f, d); }); }});
  ways.push_back({"output buffer", false, [](xmlDocPtr d) {
                    xmlBufferPtr buf = xmlBufferCreate();
                    // xmlSaveFileTo closes the output it is given, which flushes everything into
                    // buf. The buffer itself stays with this function, which copies it out and
                    // frees it.
                    xmlSaveFileTo(xmlOutputBufferCreateBuffer(buf, nullptr), d, nullptr);
                    std::string out(reinterpret_cast<char *>(buf->content), buf->used);
                    xmlBufferFree(buf);
                    return out;
                  }});
  return ways;
}

// Whether every element, attribute and PI name is in Latin-1, so that ISO-8859-1 can hold it.
bool latin1_names(const xmlNode *node) {
  // Goes along the siblings and down into elements only, so declarations inside a DTD are not
  // looked at.
  for (; node != nullptr; node = node->next) {
    auto latin1 = [](const xmlChar *name) {
      // In UTF-8, U+0080 to U+00FF start with C2 or C3, and continuation bytes stay below C0. So
      // C3 A9 (U+00E9) passes, while C4 80 (U+0100) is the first character refused. A null name
      // passes.
      for (const xmlChar *p = name; p != nullptr && *p != 0; p++)
        if (*p >= 0xC4) return false;
      return true;
    };
    if (!latin1(node->name)) return false;
    if (node->type == XML_ELEMENT_NODE) {
      for (const xmlAttr *a = node->attributes; a != nullptr; a = a->next)
        if (!latin1(a->name)) return false;
      if (!latin1_names(node->children)) return false;
    }
  }
  return true;
}

// Saves doc every way and reads each result back; the differences found, one line each.
std::string round_trips(xmlDocPtr doc, const std::vector<Way> &ways, const std::string &label) {
  std::string report;
  bool latin1 = latin1_names(doc->children);
  for (const Way &way : ways) {
    // Text and attribute values can fall back on character references, but names can't, so such a
    // document has no faithful ISO-8859-1 form.
    if (!latin1 && way.name.find("ISO-8859-1") != std::string::npos) continue;
    std::string out = way.save(doc);
    // Reads with plain options whatever options doc was parsed with, so the saved text has to
    // stand on its own.
    xmlDocPtr back = parse(out);
    CompareOptions opt;
    opt.skipBlankText = way.formatted;
    std::string diff = back == nullptr ? "not well-formed" : compare_docs(doc, back, opt);
    if (!diff.empty()) report += label + " (" + way.name + "): " + diff + "\n";
    xmlFreeDoc(back);
  }
  return report;
}

TEST(SaveEntry, RoundTripsOfRealFiles) {
  ErrorLog quiet;
  std::vector<std::string> files = {"/usr/share/mime/packages/freedesktop.org.xml",
                                    "/usr/share/xml/iso-codes/iso_3166-1.xml", "/usr/share/X11/xkb/rules/base.xml",
                                    "/usr/share/X11/xkb/rules/evdev.extras.xml"};
  // Large files go through one way per encoding and one formatted way.
  std::vector<Way> ways;
  // Ten of the 35 ways pass: the eight through memory, one formatted UTF-8 context and one file.
  // rfind with position 0 tests for a prefix.
  for (const Way &way : every_way())
    if (way.name.rfind("memory", 0) == 0 || way.name == "context UTF-8 options 1" || way.name == "file none")
      ways.push_back(way);
  int checked = 0;
  for (const std::string &file : files) {
    if (!std::filesystem::exists(file)) continue;
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, 0);
    ASSERT_NE(doc, nullptr) << file;
    EXPECT_EQ(round_trips(doc, ways, file), "");
    xmlFreeDoc(doc);
    checked++;
  }
  // Absent files are passed over one by one; the test counts as skipped only when not one was
  // found.
  if (checked == 0) GTEST_SKIP() << "none of the real files is installed";
}

// A prefix bound nowhere is a namespace error the parser goes on after; the names keep it, so that two
// attributes never come to share a name and what is saved reads back as the same tree.
TEST(SaveEntry, RoundTripsKeepPrefixesBoundNowhere) {
  ErrorLog quiet;
  struct Case {
    const char *text;
    const char *saved;  // the root as saved
  };
  // Dropping the prefix in the first case would save two attributes named a on r, which no parser
  // accepts. The third has the same prefix unbound outside and bound inside.
  const Case cases[] = {
      {"<r q:a=\"1\" a=\"2\"><p:b/></r>", "<r q:a=\"1\" a=\"2\"><p:b/></r>"},
      {"<r xmlns:q=\"urn:q\"><q:a/><p:b p:x=\"1\" q:y=\"2\" y=\"3\"/></r>",
       "<r xmlns:q=\"urn:q\"><q:a/><p:b p:x=\"1\" q:y=\"2\" y=\"3\"/></r>"},
      {"<p:r p:a=\"1\"><p:r xmlns:p=\"urn:p\" p:a=\"2\"/></p:r>",
       "<p:r p:a=\"1\"><p:r xmlns:p=\"urn:p\" p:a=\"2\"/></p:r>"},
      {"<r><a:b:c d:e:f=\"1\"/></r>", "<r><a:b:c d:e:f=\"1\"/></r>"},
      {"<!DOCTYPE r [<!ATTLIST r q:a CDATA #IMPLIED>]><r q:a=\"x\">t</r>", "<r q:a=\"x\">t</r>"},
  };
  const int modes[] = {0, XML_PARSE_SAX1, XML_PARSE_NO_DICT, XML_PARSE_RECOVER};
  std::vector<Way> ways = every_way();
  for (const Case &c : cases) {
    for (int options : modes) {
      std::string label = std::string(c.text) + " options " + std::to_string(options);
      xmlDocPtr doc = xmlReadMemory(c.text, static_cast<int>(strlen(c.text)), nullptr, nullptr, options);
      ASSERT_NE(doc, nullptr) << label;
      std::string out = memory(doc, nullptr, 0);
      // Searched for, not compared whole, because the declaration and, in the last case, the
      // DOCTYPE come before the root.
      EXPECT_NE(out.find(c.saved), std::string::npos) << label << "\n" << out;
      EXPECT_EQ(round_trips(doc, ways, label), "");
      xmlFreeDoc(doc);
    }
  }
}

TEST(SaveEntry, RoundTripsOfConformanceDocuments) {
  ErrorLog quiet;
  std::vector<std::string> files = conformance_documents();
  if (files.empty()) GTEST_SKIP() << "no conformance suite";
  std::vector<Way> ways = every_way();
  std::string report;
  int checked = 0;
  for (const std::string &file : files) {
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, 0);
    // Documents the parser gives no tree for are passed over without failing; the count checked at
    // the end keeps the test from passing on too few.
    if (doc == nullptr) continue;
    // Labels start at "xmlconf/", which each path must contain, since substr throws when find has
    // no match. Differences are gathered so that one failure lists them all.
    report += round_trips(doc, ways, file.substr(file.find("xmlconf/")));
    xmlFreeDoc(doc);
    checked++;
  }
  EXPECT_EQ(report, "");
  EXPECT_GT(checked, 150);
}

}  // namespace
