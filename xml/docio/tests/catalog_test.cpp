// XML and SGML catalogs: resolution rules over small catalog files written by each test, every identifier
// of Debian's catalogs against answers derived here from the catalog files' own entries, the default
// catalog and its environment setting, document catalogs, editing, conversion and both dumps.
#include "quorle/catalog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "docio_test.h"
#include "quorle/parser.h"
#include "quorle/uri.h"

using docio_test::ErrorLog;
using docio_test::X;

namespace {

namespace fs = std::filesystem;

// Swallows its arguments. EnvironmentSettingAndLoading installs it as the generic error handler
// around the two xmlCatalogGet calls and then puts nullptr back.
void quiet(void *, const char *, ...) {}

// Takes over a string the library allocated: copies it, then frees it, so the caller must not
// touch the pointer again. Null becomes "(none)", which keeps a lookup without an answer apart
// from one that answers with an empty string.
std::string taken(xmlChar *s) {
  std::string r = s != nullptr ? reinterpret_cast<const char *>(s) : "(none)";
  xmlFree(s);
  return r;
}

// A folder of catalog files private to one test run.
struct Folder {
  // Ends in a slash, so the methods below append a file name directly.
  std::string dir;
  // The process id keeps two runs of the suite at the same time apart, and the name keeps the
  // tests of one run apart.
  explicit Folder(const char *name) {
    dir = ::testing::TempDir() + "catalog_" + name + "_" + std::to_string(getpid()) + "/";
    fs::create_directories(dir);
  }
  // The tests declare their Fresh before the folder, so the files go first and the process-wide
  // catalog state is cleared after them.
  ~Folder() { fs::remove_all(dir); }
  // Replaces a file of the same name. The temporary stream closes at the end of its statement, so
  // the text is on disk before the path is returned and a catalog can be loaded from it at once.
  std::string write(const std::string &name, const std::string &text) const {
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  }
  // What entries of a catalog read by its path resolve to, and the file: URL form.
  std::string url(const std::string &name) const { return dir + name; }
  std::string file_url(const std::string &name) const { return "file://" + dir + name; }
};

// The body goes in as it stands, so callers must pass well-formed, escaped markup. root_attrs
// lands directly behind the namespace's closing quote and must therefore begin with a space, as "
// prefer='sometimes'" does.
std::string xml_catalog(const std::string &body, const std::string &root_attrs = "") {
  return "<?xml version='1.0'?>\n<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'" + root_attrs + ">\n" +
         body + "</catalog>\n";
}

// Collects the dump in memory. The stream fills in text and size on a flush or close, so fclose
// has to come before the string is built. The buffer comes from the C library's allocator and is
// released with free, not xmlFree.
std::string dump_of(xmlCatalogPtr c) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  xmlACatalogDump(c, out);
  fclose(out);
  std::string dump(text, size);
  free(text);
  return dump;
}

// Every test starts from an empty process-wide state.
struct Fresh {
  // The default catalog takes XML_CATALOG_FILES at its first lookup, so both the state left by an
  // earlier test and the setting of the machine have to go before the test body starts.
  Fresh() {
    xmlCatalogCleanup();
    unsetenv("XML_CATALOG_FILES");
  }
  // Puts back the two process-wide settings that tests change. A variable set with setenv stays
  // behind here; the next Fresh removes it.
  ~Fresh() {
    xmlCatalogCleanup();
    xmlCatalogSetDefaults(XML_CATA_ALLOW_GLOBAL);
    xmlCatalogSetDefaultPrefer(XML_CATA_PREFER_PUBLIC);
  }
};

}  // namespace

// Identifiers are compared after normalising: outer blanks go, inner runs of blanks become one
// space, and a urn:publicid: name is unwrapped first. In urn:publicid:-:A:DTD+B+C:EN each ':'
// stands for "//" and each '+' for a space, which gives -//A//DTD B C//EN.
TEST(CatalogNormalise, PublicIdentifiersAndUrns) {
  Fresh fresh;
  Folder f("normalise");
  std::string cat = f.write("c.xml", xml_catalog("<public publicId='-//A//DTD B C//EN' uri='b.dtd'/>\n"
                                                 "<system systemId='urn:x' uri='x.dtd'/>\n"));
  xmlCatalogPtr c = xmlLoadACatalog(cat.c_str());
  ASSERT_NE(c, nullptr);
  struct Case {
    const char *pub, *sys, *want;
  } cases[] = {
      {"-//A//DTD B C//EN", nullptr, "b.dtd"},
      {"  -//A//DTD\tB \n C//EN ", nullptr, "b.dtd"},
      {"urn:publicid:-:A:DTD+B+C:EN", nullptr, "b.dtd"},
      {nullptr, "urn:publicid:-:A:DTD+B+C:EN", "b.dtd"},  // looked up as a public identifier only
      {"-//A//DTD B C//FR", nullptr, nullptr},
      {"   ", nullptr, nullptr},
  };
  // A null in the pub or sys column is a lookup without that identifier. The "   " case normalises
  // to nothing and must find no entry.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pub != nullptr ? k.pub : k.sys);
    std::string got = taken(xmlACatalogResolve(c, X(k.pub), X(k.sys)));
    // The entry says b.dtd, but the answer is the path beside the catalog file, because relative
    // targets are resolved against the catalog that holds them.
    EXPECT_EQ(got, k.want != nullptr ? f.url(k.want) : "(none)");
  }
  xmlFreeCatalog(c);
}

TEST(CatalogResolve, RulesInOrder) {
  Fresh fresh;
  Folder f("rules");
  f.write("delegated.xml", xml_catalog("<system systemId='http://d/x/one' uri='one.dtd'/>\n"
                                       "<public publicId='-//D//ONE' uri='pone.dtd'/>\n"
                                       "<uri name='http://u/d/x' uri='ux'/>\n"));
  // This file and missing.xml, which is never written, stand before next.xml in top.xml, so an
  // answer out of next.xml shows that neither of them ends the search.
  f.write("empty.xml", xml_catalog(""));
  f.write("next.xml", xml_catalog("<system systemId='http://n/s' uri='nexts.dtd'/>\n"
                                  "<public publicId='-//N//P' uri='nextp.dtd'/>\n"));
  std::string top = f.write("top.xml",
                            xml_catalog("<rewriteSystem systemIdStartString='http://a/' rewritePrefix='/rw/a/'/>\n"
                                        "<system systemId='http://a/exact' uri='exact.dtd'/>\n"
                                        "<rewriteSystem systemIdStartString='http://a/b/' rewritePrefix='/rw/ab/'/>\n"
                                        "<rewriteSystem systemIdStartString='http://c/' rewritePrefix='/first/'/>\n"
                                        "<rewriteSystem systemIdStartString='http://c/' rewritePrefix='/second/'/>\n"
                                        "<delegateSystem systemIdStartString='http://d/' catalog='delegated.xml'/>\n"
                                        "<delegateSystem systemIdStartString='http://d/x' catalog='delegated.xml'/>\n"
                                        "<public publicId='-//P//AFTER' uri='after.dtd'/>\n"
                                        "<delegatePublic publicIdStartString='-//D//' catalog='delegated.xml'/>\n"
                                        "<group prefer='system'>\n"
                                        "  <delegatePublic publicIdStartString='-//S//' catalog='delegated.xml'/>\n"
                                        "</group>\n"
                                        "<uri name='http://u/exact' uri='uexact'/>\n"
                                        "<rewriteURI uriStartString='http://u/r/' rewritePrefix='/ur/'/>\n"
                                        "<delegateURI uriStartString='http://u/d/' catalog='delegated.xml'/>\n"
                                        "<nextCatalog catalog='empty.xml'/>\n"
                                        "<nextCatalog catalog='missing.xml'/>\n"
                                        "<nextCatalog catalog='next.xml'/>\n"));
  xmlCatalogPtr c = xmlLoadACatalog(top.c_str());
  ASSERT_NE(c, nullptr);
  // Loading an XML catalog just records the file; the first lookup reads it. That is why the same
  // call gives 0 after the cases have run.
  EXPECT_EQ(xmlCatalogIsEmpty(c), 1);  // nothing loaded yet
  struct Case {
    const char *pub, *sys;
    std::string want;
  } cases[] = {
      {nullptr, "http://a/exact", f.url("exact.dtd")},  // exact system beats an earlier rewrite
      {nullptr, "http://a/b/c.dtd", "/rw/ab/c.dtd"},  // the longest rewrite prefix
      {nullptr, "http://a/z.dtd", "/rw/a/z.dtd"},
      {nullptr, "http://c/z", "/first/z"},  // of equal prefixes the first
      {nullptr, "http://d/x/one", f.url("one.dtd")},  // delegation, one search of the catalog
      {"-//P//AFTER", "http://d/none", "(none)"},  // a delegation that finds nothing is final
      {"-//D//ONE", nullptr, f.url("pone.dtd")},
      {"-//S//ONE", nullptr, "(none)"},  // delegatePublic under prefer system
      {nullptr, "http://n/s", f.url("nexts.dtd")},  // on through nextCatalog, past broken ones
      {"-//N//P", nullptr, f.url("nextp.dtd")},
      {"-//N//P", "http://other/", f.url("nextp.dtd")},  // nextCatalog is searched with both
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.pub != nullptr ? k.pub : "") + " " + (k.sys != nullptr ? k.sys : ""));
    EXPECT_EQ(taken(xmlACatalogResolve(c, X(k.pub), X(k.sys))), k.want);
  }
  EXPECT_EQ(xmlCatalogIsEmpty(c), 0);
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("http://u/exact"))), f.url("uexact"));
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("http://u/r/q"))), "/ur/q");
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("http://u/d/x"))), f.url("ux"));
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("http://u/d/y"))), "(none)");
  // A URN for a public identifier is unwrapped to -//D//ONE and takes the public route, through
  // delegatePublic, although the call is the one for URIs.
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("urn:publicid:-:D:ONE"))), f.url("pone.dtd"));
  EXPECT_EQ(taken(xmlACatalogResolvePublic(c, X("-//D//ONE"))), f.url("pone.dtd"));
  EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("http://a/exact"))), f.url("exact.dtd"));
  xmlFreeCatalog(c);
}

// Two files that cannot serve as catalogs come before one with partly unusable entries. The lookup
// has to get past all of it to the single entry of entries.xml that has both its attributes.
TEST(CatalogResolve, BrokenFilesAreReadOnceAndReported) {
  Fresh fresh;
  Folder f("broken");
  f.write("bad.xml", "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'><system");
  f.write("other.xml", "<other/>");
  // The first entry lacks its systemId and the second its uri, and the root has a prefer value
  // that is neither public nor system. The third entry must still work.
  f.write("entries.xml", xml_catalog("<system uri='x'/>\n<public publicId='p'/>\n"
                                     "<system systemId='s' uri='ok'/>\n",
                                     " prefer='sometimes'"));
  std::string top = f.write("top.xml", xml_catalog("<nextCatalog catalog='bad.xml'/>\n"
                                                   "<nextCatalog catalog='other.xml'/>\n"
                                                   "<nextCatalog catalog='entries.xml'/>\n"));
  xmlCatalogPtr c = xmlLoadACatalog(top.c_str());
  {
    ErrorLog log;
    EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("s"))), f.url("ok"));
    EXPECT_EQ(log.count(1653), 1);
    EXPECT_EQ(log.count(1650), 2);
    EXPECT_EQ(log.count(1652), 1);
  }
  {
    // A new log, but the same catalog object: what the first lookup learned about the files is
    // kept there. The identifier t matches nothing, so the search goes through all three files
    // again and would report bad.xml a second time if it were read again.
    ErrorLog log;
    EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("t"))), "(none)");
    EXPECT_EQ(log.count(1653), 0);  // never read again
  }
  xmlFreeCatalog(c);
}

// a.xml leads to b.xml and b.xml back to a.xml, so a lookup without an answer would run round for
// ever unless the cycle is noticed.
TEST(CatalogResolve, CycleReportsRecursionForThatLookupOnly) {
  Fresh fresh;
  Folder f("cycle");
  std::string a = f.write("a.xml", xml_catalog("<nextCatalog catalog='b.xml'/>\n"));
  f.write("b.xml", xml_catalog("<system systemId='in-b' uri='found'/>\n<nextCatalog catalog='a.xml'/>\n"));
  xmlCatalogPtr c = xmlLoadACatalog(a.c_str());
  // Three rounds over one catalog object: the exact count of 1 in each shows that the marks of one
  // lookup are cleared before the next, and that one lookup reports the cycle a single time.
  for (int round = 0; round < 3; round++) {
    ErrorLog log;
    EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("nowhere"))), "(none)");
    ASSERT_EQ(log.count(1654), 1);
    // The report names a catalog file of the cycle.
    for (const ErrorLog::Entry &e : log.entries) {
      if (e.code != 1654) continue;
      // Either file is accepted, so the test does not fix at which point of the cycle the
      // recursion is noticed.
      EXPECT_TRUE(e.message == "Detected recursion in catalog " + f.url("a.xml") + "\n" ||
                  e.message == "Detected recursion in catalog " + f.url("b.xml") + "\n")
          << e.message;
    }
  }
  // The cycle does not poison the catalogs for later lookups.
  ErrorLog log;
  // b.xml has this entry itself, so the lookup ends there and never follows the link back to
  // a.xml; hence no report.
  EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("in-b"))), f.url("found"));
  EXPECT_EQ(log.count(1654), 0);
  xmlFreeCatalog(c);
}

TEST(CatalogSgml, ParsingLookupsAndDump) {
  Fresh fresh;
  Folder f("sgml");
  // The first identifier has two spaces and must match a lookup with one; the second line repeats
  // it and must lose. UNKNOWN is skipped without taking the SYSTEM entry behind it along. The
  // DTDDECL line shares a public identifier with the first entries and must not answer for it.
  // BASE changes what relative names mean from there on, so two.dtd becomes /base/two.dtd while
  // one.dtd and sys.dtd stay beside the catalog.
  std::string path = f.write("cat",
                             "-- a comment -- PUBLIC \"-//A//DTD  One//EN\" \"one.dtd\"\n"
                             "PUBLIC '-//A//DTD One//EN' 'second.dtd'\n"
                             "UNKNOWN SYSTEM \"urn:s\" sys.dtd\n"
                             "DTDDECL \"-//A//DTD One//EN\" /usr/share/sgml/declaration/xml.dcl\n"
                             "OVERRIDE YES\n"
                             "BASE \"/base/\"\n"
                             "PUBLIC \"-//A//DTD Two//EN\" two.dtd\n"
                             "ENTITY %pe \"pe.ent\"\nDOCTYPE html \"h.dtd\"\n");
  xmlCatalogPtr c = xmlLoadACatalog(path.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(taken(xmlACatalogResolvePublic(c, X("-//A//DTD One//EN"))), f.dir + "one.dtd");
  EXPECT_EQ(taken(xmlACatalogResolvePublic(c, X("-//A//DTD Two//EN"))), "/base/two.dtd");
  EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("urn:s"))), f.dir + "sys.dtd");
  // The public identifier has no entry, so the lookup falls back to the system identifier.
  EXPECT_EQ(taken(xmlACatalogResolve(c, X("-//none"), X("urn:s"))), f.dir + "sys.dtd");
  EXPECT_EQ(xmlCatalogIsEmpty(c), 0);
  std::string dump = dump_of(c);
  // The dump writes the target as resolved when the file was read, and quoted, though the file has
  // a bare two.dtd under a BASE.
  EXPECT_NE(dump.find("PUBLIC \"-//A//DTD Two//EN\" \"/base/two.dtd\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("SYSTEM \"urn:s\" \"" + f.dir + "sys.dtd\"\n"), std::string::npos) << dump;
  // For an SGML catalog the result is the number of entries removed, and -1 once there is nothing
  // to remove. The XML catalog in AddRemoveAndDump gives 0 in both cases.
  EXPECT_EQ(xmlACatalogRemove(c, X("urn:s")), 1);
  EXPECT_EQ(xmlACatalogRemove(c, X("urn:s")), -1);
  EXPECT_EQ(xmlACatalogAdd(c, X("SYSTEM"), X("urn:t"), X("t.dtd")), 0);
  // Adding under a name that is taken is refused here and the first target stays, as the lookup
  // below shows. An XML catalog replaces the target instead.
  EXPECT_EQ(xmlACatalogAdd(c, X("SYSTEM"), X("urn:t"), X("u.dtd")), -1);
  EXPECT_EQ(xmlACatalogAdd(c, X("BOGUS"), X("urn:t"), X("u.dtd")), -1);
  // An entry added by the program keeps its target as given: no folder is put in front of t.dtd.
  EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("urn:t"))), "t.dtd");
  xmlFreeCatalog(c);

  struct Bad {
    const char *text;
    bool loads;
  } bad[] = {{"-- never ends", false}, {"PUBLIC \"unterminated", false}, {"SYSTEM", true}, {"PUBLIC 'a'", true},
             {"123", false},           {"CATALOG \"self\"", true}};
  // A comment or literal without its end, or a token that is no keyword, fails the whole load,
  // while an entry that breaks off before its operands still leaves a catalog. The last case names
  // a file "self" that does not exist yet, as it is written after this loop, so a missing nested
  // catalog does not fail the load either.
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.text);
    std::string p = f.write("bad", b.text);
    xmlCatalogPtr cb = xmlLoadACatalog(p.c_str());
    EXPECT_EQ(cb != nullptr, b.loads);
    xmlFreeCatalog(cb);
  }
  // A catalog that names itself stops after ten nested files.
  std::string self = f.write("self", "CATALOG \"self\"\nPUBLIC \"-//S//X\" \"x\"\n");
  xmlCatalogPtr cs = xmlLoadACatalog(self.c_str());
  ASSERT_NE(cs, nullptr);
  // The PUBLIC line comes after the entry that nests the file in itself, so this answer shows that
  // reading goes on once the nesting stops.
  EXPECT_EQ(taken(xmlACatalogResolvePublic(cs, X("-//S//X"))), f.dir + "x");
  xmlFreeCatalog(cs);
}

TEST(CatalogSgml, SuperCatalogAndConversion) {
  Fresh fresh;
  Folder f("super");
  std::string path = f.write("super", "CATALOG \"/etc/sgml/xml-core.cat\"\n");
  // A super catalog keeps its CATALOG entries without following them, so the test does not depend
  // on /etc/sgml/xml-core.cat being present.
  xmlCatalogPtr c = xmlLoadSGMLSuperCatalog(path.c_str());
  ASSERT_NE(c, nullptr);
  // The unfollowed CATALOG entry counts as content. Unlike an XML catalog, this one is read during
  // the load and not at the first lookup.
  EXPECT_EQ(xmlCatalogIsEmpty(c), 0);
  EXPECT_EQ(xmlConvertSGMLCatalog(c), 0);  // a catalog read from a file has no XML list: nothing moves
  EXPECT_EQ(xmlCatalogIsEmpty(c), 0);
  xmlFreeCatalog(c);
  EXPECT_EQ(xmlConvertSGMLCatalog(nullptr), -1);
  // The argument 0 asks for an XML catalog, which the conversion refuses and leaves as it was.
  xmlCatalogPtr x = xmlNewCatalog(0);
  EXPECT_EQ(xmlConvertSGMLCatalog(x), -1);
  EXPECT_EQ(xmlCatalogIsEmpty(x), 1);
  xmlFreeCatalog(x);
}

// Edits a catalog read from a file, then writes it out and reads it back, so that an edit or a
// group attribute lost in the dump shows as a changed answer.
TEST(CatalogXml, AddRemoveAndDump) {
  Fresh fresh;
  Folder f("edit");
  std::string path = f.write("c.xml", xml_catalog("<system systemId='http://s/1' uri='one'/>\n"
                                                  "<group id='g' prefer='system' xml:base='http://b/'>\n"
                                                  "<public publicId='-//G//P' uri='gp'/>\n</group>\n"));
  xmlCatalogPtr c = xmlLoadACatalog(path.c_str());
  EXPECT_EQ(xmlACatalogAdd(c, X("system"), X("http://s/1"), X("changed")), 0);
  EXPECT_EQ(xmlACatalogAdd(c, X("uri"), X("http://u"), X("u-target")), 0);
  EXPECT_EQ(xmlACatalogAdd(c, X("bogus"), X("a"), X("b")), -1);
  EXPECT_EQ(taken(xmlACatalogResolveSystem(c, X("http://s/1"))), "changed");
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("http://u"))), "u-target");
  EXPECT_EQ(taken(xmlACatalogResolvePublic(c, X("-//G//P"))), "http://b/gp");
  EXPECT_EQ(xmlACatalogRemove(c, X("nothing matches")), 0);
  // The result is 0 as well when nothing matches, as the line above shows, so the lookup that
  // follows is what proves the removal.
  EXPECT_EQ(xmlACatalogRemove(c, X("http://u")), 0);
  EXPECT_EQ(taken(xmlACatalogResolveURI(c, X("http://u"))), "(none)");

  std::string dump = dump_of(c);
  // The dump reads back as a catalog with the same answers.
  std::string again = f.write("again.xml", dump);
  EXPECT_NE(dump.find("-//OASIS//DTD Entity Resolution XML Catalog V1.0//EN"), std::string::npos) << dump;
  EXPECT_NE(dump.find("<group id=\"g\" xml:base=\"http://b/\" prefer=\"system\">"), std::string::npos) << dump;
  // The removed entry must be gone from the written form too, not just from the lookups.
  EXPECT_EQ(dump.find("u-target"), std::string::npos) << dump;
  xmlFreeCatalog(c);
  xmlCatalogPtr d = xmlLoadACatalog(again.c_str());
  // The added target was "changed", as given, in the first catalog. Read back from again.xml it is
  // a relative reference like any other and gets the folder in front.
  EXPECT_EQ(taken(xmlACatalogResolveSystem(d, X("http://s/1"))), f.url("changed"));
  EXPECT_EQ(taken(xmlACatalogResolvePublic(d, X("-//G//P"))), "http://b/gp");
  xmlFreeCatalog(d);
}

TEST(CatalogDefault, EnvironmentSettingAndLoading) {
  Fresh fresh;
  Folder f("default");
  std::string one = f.write("one.xml", xml_catalog("<system systemId='s1' uri='first'/>\n"));
  std::string two = f.write("two.xml", xml_catalog("<system systemId='s1' uri='second'/>\n"
                                                   "<system systemId='s2' uri='only-two'/>\n"));
  // A run of blanks and tabs is one separator. Both files define s1, so the first answer shows
  // that the order of the list decides, and s2 that the search goes on to the second file.
  setenv("XML_CATALOG_FILES", (one + "  \t" + two).c_str(), 1);
  EXPECT_EQ(taken(xmlCatalogResolveSystem(X("s1"))), f.url("first"));
  EXPECT_EQ(taken(xmlCatalogResolveSystem(X("s2"))), f.url("only-two"));
  // The default catalog is built from the variable once and then kept. Without this cleanup the
  // setenv below would change nothing.
  xmlCatalogCleanup();
  // A ';' does not separate here: one reference whose name holds it.
  setenv("XML_CATALOG_FILES", (one + ";" + two).c_str(), 1);
  EXPECT_EQ(taken(xmlCatalogResolveSystem(X("s1"))), "(none)");
  xmlCatalogCleanup();
  // Loading before the first lookup: the environment is never read.
  setenv("XML_CATALOG_FILES", one.c_str(), 1);
  EXPECT_EQ(xmlLoadCatalog(two.c_str()), 0);
  // The variable names one.xml, which would have answered "first"; "second" can come only from the
  // catalog loaded by the program.
  EXPECT_EQ(taken(xmlCatalogResolveSystem(X("s1"))), f.url("second"));
  xmlCatalogCleanup();
  unsetenv("XML_CATALOG_FILES");
  std::string back = f.dir + "two.xml";
  for (char &ch : back)
    if (ch == '/') ch = '\\';
  // Unlike the variable, this list is separated by ';'. Empty items and the blank before the last
  // ';' must be passed over, and the backslashes turned back into slashes: two.xml alone has s2,
  // so the lookup below fails if its path was not repaired.
  xmlLoadCatalogs((";;" + one + ";" + back + " ;").c_str());
  EXPECT_EQ(taken(xmlCatalogResolveSystem(X("s2"))), f.url("only-two"));
  EXPECT_EQ(taken(xmlCatalogResolveSystem(X("s1"))), f.url("first"));
  EXPECT_EQ(xmlLoadCatalog("/nonexistent/catalog"), 0);  // added; broken on first use
  // The result is the preference in force before the call.
  EXPECT_EQ(xmlCatalogSetDefaultPrefer(XML_CATA_PREFER_NONE), XML_CATA_PREFER_PUBLIC);
  EXPECT_EQ(xmlCatalogSetDebug(0), 0);
  {
    docio_test::ErrorLog silence;
    xmlSetGenericErrorFunc(nullptr, quiet);
    // Compared in place and not passed to taken: these older calls do not hand over a string for
    // the caller to free.
    EXPECT_STREQ(reinterpret_cast<const char *>(xmlCatalogGetSystem(X("s2"))), f.url("only-two").c_str());
    EXPECT_EQ(xmlCatalogGetPublic(X("-//none")), nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
  }
}

TEST(CatalogDocument, DocumentCatalogsOnlyWhenAllowed) {
  Fresh fresh;
  Folder f("document");
  f.write("local.xml", xml_catalog("<system systemId='http://example.org/e.dtd' uri='e.dtd'/>\n"));
  f.write("e.dtd", "<!ENTITY e 'from the document catalog'>");
  // The entity e is declared nowhere but in the local e.dtd, and the document names that DTD by a
  // remote address. The text of the root element therefore tells whether the document's own
  // catalog was used.
  std::string doc = "<?oasis-xml-catalog catalog='" + f.file_url("local.xml") +
                    "'?><!DOCTYPE r SYSTEM 'http://example.org/e.dtd'><r>&e;</r>";
  EXPECT_EQ(xmlCatalogGetDefaults(), XML_CATA_ALLOW_GLOBAL);
  // LOAD_DTD makes the parser look for the DTD at all, and SUBST_ENTITIES puts the entity's text
  // into the tree. The log inside keeps the errors of the failing parse out of the test output.
  auto parse = [&](int options) {
    ErrorLog quiet;
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "d.xml", nullptr,
                                options | XML_PARSE_LOAD_DTD | XML_PARSE_SUBST_ENTITIES);
    std::string text = d != nullptr ? taken(xmlNodeGetContent(xmlDocGetRootElement(d))) : "(no document)";
    xmlFreeDoc(d);
    return text;
  };
  // Just the global catalog is allowed at this point, so the processing instruction has no effect,
  // and the network is barred for the DTD's own address.
  EXPECT_NE(parse(XML_PARSE_NO_NETWORK), "from the document catalog");
  xmlCatalogSetDefaults(XML_CATA_ALLOW_ALL);
  EXPECT_EQ(parse(XML_PARSE_NO_NETWORK), "from the document catalog");

  void *local = xmlCatalogAddLocal(nullptr, X(f.file_url("local.xml").c_str()));
  // The catalog was added by its file: URL, so the answer is a file: URL too. A catalog loaded by
  // its path answers with a plain path.
  EXPECT_EQ(taken(xmlCatalogLocalResolve(local, nullptr, X("http://example.org/e.dtd"))), f.file_url("e.dtd"));
  // A system entry does not answer a URI lookup, even for the same name.
  EXPECT_EQ(taken(xmlCatalogLocalResolveURI(local, X("http://example.org/e.dtd"))), "(none)");
  // A null URL adds nothing and gives the same list back, so it is still a single list to free.
  EXPECT_EQ(xmlCatalogAddLocal(local, nullptr), local);
  xmlCatalogFreeLocal(local);
}

// All kinds of catalogs are allowed here, so the NO_NETWORK option alone has to keep the
// processing instruction's catalog out. The document must parse all the same.
TEST(CatalogDocument, RemoteDocumentCatalogsNeverFetchedWithoutNetwork) {
  Fresh fresh;
  xmlCatalogSetDefaults(XML_CATA_ALLOW_ALL);
  const char *doc = "<?oasis-xml-catalog catalog='http://127.0.0.1:1/c.xml'?><r/>";
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  xmlDocPtr d = xmlCtxtReadDoc(ctxt, X(doc), nullptr, nullptr, XML_PARSE_NO_NETWORK);
  EXPECT_NE(d, nullptr);
  // The parser keeps a document's catalogs here; null means that the remote one was dropped when
  // the instruction was read, not merely left unopened.
  EXPECT_EQ(ctxt->catalogs, nullptr);
  // The document does not belong to the parser context, so each is freed by itself.
  xmlFreeDoc(d);
  xmlFreeParserCtxt(ctxt);
}

namespace {

// The answers Debian's catalogs give, derived from their files by the rules of OASIS XML Catalogs 1.0.
struct Oracle {
  struct Entry {
    std::string kind, name, target;  // target: absolute URI, or the delegated or next catalog
  };
  // Entries by the URL a catalog was named with. Inserting into a std::map leaves references to
  // its values valid, and DocBookXmlCatalogs needs that: it walks a vector returned by load while
  // resolve loads further files.
  std::map<std::string, std::vector<Entry>> files;

  const std::vector<Entry> &load(const std::string &url) {
    auto found = files.find(url);
    if (found != files.end()) return found->second;
    // The empty list is stored before the file is parsed, so a file that cannot be read counts as
    // one without entries and is not tried again.
    std::vector<Entry> &entries = files[url];
    std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NO_NETWORK);
    if (doc == nullptr) return entries;
    // Entries resolve against the catalog's URL as the catalogs name it.
    xmlFree(const_cast<xmlChar *>(doc->url));
    // The document owns this string and frees it with itself, so the old one is released first and
    // the new one comes from the library's allocator. collect reaches it through xmlNodeGetBase,
    // which makes the targets take the form, path or file: URL, in which the catalog was named.
    doc->url = xmlStrdup(X(url.c_str()));
    collect(xmlDocGetRootElement(doc), entries);
    xmlFreeDoc(doc);
    return entries;
  }
  // Flattens groups into one list in document order. A group's prefer is dropped, as resolve looks
  // up one identifier at a time; its xml:base still counts, because the base is asked for at each
  // entry.
  void collect(xmlNodePtr parent, std::vector<Entry> &out) {
    for (xmlNodePtr n = parent->children; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      std::string kind = reinterpret_cast<const char *>(n->name);
      if (kind == "group") {
        collect(n, out);
        continue;
      }
      // nextCatalog has no name to match, so it keeps an empty name and its target comes from the
      // catalog attribute.
      const char *name_attr = kind == "public"           ? "publicId"
                              : kind == "system"         ? "systemId"
                              : kind == "delegatePublic" ? "publicIdStartString"
                              : kind == "delegateSystem" ? "systemIdStartString"
                                                         : nullptr;
      const char *value_attr = kind == "public" || kind == "system" ? "uri" : "catalog";
      std::string name = name_attr != nullptr ? taken(xmlGetProp(n, X(name_attr))) : "";
      xmlChar *base = xmlNodeGetBase(n->doc, n);
      xmlChar *value = xmlGetProp(n, X(value_attr));
      // taken frees the joined URI; the value and the base are separate strings and are freed
      // below.
      std::string target = taken(xmlBuildURI(value, base));
      xmlFree(value);
      xmlFree(base);
      out.push_back({kind, name, target});
    }
  }
  // Resolves one identifier (system when is_system) over a list of catalog files.
  std::string resolve(const std::vector<std::string> &catalogs, const std::string &id, bool is_system) {
    for (const std::string &url : catalogs) {
      const std::vector<Entry> &entries = load(url);
      std::vector<std::string> delegates, next;
      for (const Entry &e : entries) {
        // An exact entry returns at once, even behind a delegate entry that matches, since
        // delegates are merely collected during this loop.
        if (e.kind == (is_system ? "system" : "public") && e.name == id) return e.target;
        // rfind from position 0 is a test for a prefix: the identifier must begin with the entry's
        // name.
        if (e.kind == (is_system ? "delegateSystem" : "delegatePublic") && id.rfind(e.name, 0) == 0) {
          bool seen = false;
          for (const std::string &d : delegates) seen = seen || d == e.target;
          if (!seen) delegates.push_back(e.target);
        }
        if (e.kind == "nextCatalog") next.push_back(e.target);
      }
      // Once one delegate matches, the delegated catalogs have the last word. If none of them
      // answers, neither the nextCatalog entries nor the later files of this list are tried.
      if (!delegates.empty()) {
        for (const std::string &d : delegates) {
          std::string r = resolve({d}, id, is_system);
          if (!r.empty()) return r;
        }
        return "";
      }
      // Reached when nothing in the file itself applies. The recursion ends because the catalogs
      // under test do not lead back to one another.
      std::string r = resolve(next, id, is_system);
      if (!r.empty()) return r;
    }
    return "";
  }
};

// The system catalogs Debian builds when docbook-xml and w3c-sgml-lib are installed, made here over the
// packages' unpacked files: a root XML catalog delegating to one catalog per package, which names the
// package's own catalogs, and an SGML super catalog over the package's rewritten one.
struct DebianCatalogs {
  // The two paths below are built from this member, so it must stay declared before them.
  const std::string data = std::string(TEST_DATA_DIR);
  const std::string docbook = data + "/docbook-xml/usr/share/xml/docbook/schema/dtd/";
  const std::string w3c = data + "/w3c-sgml-lib/usr/share/xml/w3c-sgml-lib/schema/dtd/catalog.xml";
  Folder folder{"debian"};
  std::string root, super;

  // To be asked before an object is made: the constructor walks the unpacked folders and throws if
  // they are missing.
  static bool available() {
    const std::string data = std::string(TEST_DATA_DIR);
    return fs::exists(data + "/docbook-xml/.unpacked") && fs::exists(data + "/w3c-sgml-lib/.unpacked");
  }
  DebianCatalogs() {
    std::string versions;
    for (const auto &dir : fs::directory_iterator(docbook)) {
      std::string version = dir.path().filename().string();
      // A link to another version's folder would list the same catalog twice, and a folder without
      // catalog.xml has nothing to name.
      if (!fs::exists(dir.path() / "catalog.xml") || fs::is_symlink(dir.path())) continue;
      // For the folder 4.5 the start is -//OASIS//DTD DocBook XML V4.5//, so an identifier of that
      // version goes straight to that version's catalog.
      versions += "<delegatePublic publicIdStartString='-//OASIS//DTD DocBook XML V" + version +
                  "//' catalog='file://" + docbook + version + "/catalog.xml'/>\n";
      versions += "<delegateSystem systemIdStartString='http://www.oasis-open.org/docbook/xml/" + version +
                  "/' catalog='file://" + docbook + version + "/catalog.xml'/>\n";
      // The same catalog is also linked as a next one, for identifiers that match none of the
      // version prefixes.
      versions += "<nextCatalog catalog='file://" + docbook + version + "/catalog.xml'/>\n";
    }
    folder.write("docbook-xml.xml",
                 xml_catalog(versions + "<nextCatalog catalog='file://" + docbook + "catalog.xml'/>\n"));
    folder.write("w3c-sgml-lib.xml", xml_catalog("<nextCatalog catalog='file://" + w3c + "'/>\n"));
    // The names here are relative and lead to the two files just written beside this one, not to
    // the package's own catalogs.
    root = folder.write("catalog",
                        xml_catalog("<delegatePublic publicIdStartString='-//OASIS//DTD DocBook XML' "
                                    "catalog='docbook-xml.xml'/>\n"
                                    "<delegateSystem systemIdStartString='http://www.oasis-open.org/docbook/' "
                                    "catalog='docbook-xml.xml'/>\n"
                                    "<delegatePublic publicIdStartString='-//W3C//' catalog='w3c-sgml-lib.xml'/>\n"
                                    "<nextCatalog catalog='docbook-xml.xml'/>\n"
                                    "<nextCatalog catalog='w3c-sgml-lib.xml'/>\n"));
    std::string cat = docio_test::read_file(data + "/docbook-xml/etc/sgml/docbook-xml.cat");
    // Its entries name the package's catalogs where they are installed; here they are where it is unpacked.
    std::string rewritten = std::regex_replace(cat, std::regex("/usr/share/"), data + "/docbook-xml/usr/share/");
    std::string docbook_cat = folder.write("docbook-xml.cat", rewritten);
    super = folder.write("super", "CATALOG \"" + docbook_cat + "\"\n");
  }
  std::string root_url() const { return "file://" + root; }
};

}  // namespace

TEST(CatalogDebian, EveryIdentifierResolvesToTheFileItsEntryNames) {
  if (!DebianCatalogs::available()) GTEST_SKIP() << "docbook-xml or w3c-sgml-lib not fetched (scripts/fetch-test-data)";
  Fresh fresh;
  DebianCatalogs debian;
  // The variable has the plain path while the oracle starts from the file: URL. The answers still
  // agree, as the root has no public or system entries itself and the package catalogs below it
  // are named by file: URLs.
  setenv("XML_CATALOG_FILES", debian.root.c_str(), 1);
  Oracle oracle;
  // Every public and system entry of every file the root catalog reaches.
  std::vector<std::string> pending{debian.root_url()};
  std::vector<std::pair<std::string, bool>> ids;
  // Goes by index because the loop appends to pending while it runs, which can move the vector's
  // contents. Each file is queued once, so the walk ends even where catalogs share a successor.
  for (size_t i = 0; i < pending.size(); i++) {
    for (const Oracle::Entry &e : oracle.load(pending[i])) {
      if (e.kind == "public" || e.kind == "system") ids.push_back({e.name, e.kind == "system"});
      if (e.kind.rfind("delegate", 0) == 0 || e.kind == "nextCatalog") {
        bool seen = false;
        for (const std::string &p : pending) seen = seen || p == e.target;
        if (!seen) pending.push_back(e.target);
      }
    }
  }
  // Guards against passing on nothing: if the oracle failed to read the files, there would be no
  // identifiers to compare.
  ASSERT_GT(ids.size(), 500u);
  int existing = 0;
  for (const auto &[id, is_system] : ids) {
    SCOPED_TRACE(id);
    std::string want = oracle.resolve({debian.root_url()}, id, is_system);
    std::string got = taken(is_system ? xmlCatalogResolveSystem(X(id.c_str()))
                                      : xmlCatalogResolvePublic(X(id.c_str())));
    // The oracle's empty string has to become "(none)" to match what taken makes of a null result.
    EXPECT_EQ(got, want.empty() ? "(none)" : want);
    if (got.rfind("file://", 0) == 0 && fs::exists(got.substr(7))) existing++;
  }
  // The answers name the files the packages ship.
  EXPECT_GT(existing, static_cast<int>(ids.size()) * 9 / 10);
}

TEST(CatalogDebian, SgmlSuperCatalogOfThePackages) {
  if (!DebianCatalogs::available()) GTEST_SKIP() << "docbook-xml or w3c-sgml-lib not fetched (scripts/fetch-test-data)";
  Fresh fresh;
  DebianCatalogs debian;
  // The super catalog names the package's catalog, which names one per version; each PUBLIC entry answers
  // with the file beside the first catalog that lists it.
  xmlCatalogPtr super = xmlLoadSGMLSuperCatalog(debian.super.c_str());
  ASSERT_NE(super, nullptr);
  xmlFreeCatalog(super);
  // Loaded again by the general call, which follows CATALOG entries; the super catalog above keeps
  // them unopened and is checked for loading alone.
  xmlCatalogPtr c = xmlLoadACatalog(debian.super.c_str());
  ASSERT_NE(c, nullptr);
  // In a PUBLIC entry the identifier must be quoted, while the quotes around the file name are
  // optional and left out of the capture.
  std::regex catalog_entry("CATALOG\\s+(\\S+)"), public_entry("PUBLIC\\s+\"([^\"]*)\"\\s+\"?([^\"\\s]+)\"?");
  std::string listed = docio_test::read_file(debian.folder.url("docbook-xml.cat"));
  std::map<std::string, std::string> want;
  for (std::sregex_iterator m(listed.begin(), listed.end(), catalog_entry), end; m != end; ++m) {
    std::string cat = (*m)[1];
    // SGML comments are blanked first, or a PUBLIC entry inside one would be expected to resolve.
    // The class [\s\S] also matches line ends, and the lazy *? stops at the nearest closing "--".
    std::string text = std::regex_replace(docio_test::read_file(cat), std::regex("--[\\s\\S]*?--"), " ");
    // A default-made iterator marks the end for this loop as well as the outer one. insert leaves
    // an identifier that is already in the map alone, which keeps the first catalog's answer.
    for (std::sregex_iterator p(text.begin(), text.end(), public_entry); p != end; ++p)
      want.insert({(*p)[1], fs::path(cat).parent_path().string() + "/" + (*p)[2].str()});
  }
  EXPECT_GT(want.size(), 20u);
  int existing = 0;
  for (const auto &[id, file] : want) {
    SCOPED_TRACE(id);
    std::string got = taken(xmlACatalogResolvePublic(c, X(id.c_str())));
    EXPECT_EQ(got, file);
    existing += fs::exists(got);
  }
  // The entity files made at installation are all that is missing.
  EXPECT_GT(existing, static_cast<int>(want.size()) * 8 / 10);
  xmlFreeCatalog(c);
}

TEST(CatalogDebian, DocBookXmlCatalogs) {
  const std::string root = std::string(TEST_DATA_DIR) + "/docbook-xml/usr/share/xml/docbook/schema/dtd/";
  if (!fs::exists(root + "catalog.xml")) GTEST_SKIP() << "docbook-xml not fetched (scripts/fetch-test-data)";
  Fresh fresh;
  // The package's XML catalogs as the default catalog, the main one first.
  std::vector<std::string> files{root + "catalog.xml"};
  // The order in which folders come up is unspecified. That does no harm, as the environment's
  // list and the oracle are both made from this one vector.
  for (const auto &dir : fs::directory_iterator(root))
    if (fs::exists(dir.path() / "catalog.xml")) files.push_back((dir.path() / "catalog.xml").string());
  std::string list;
  // Blanks separate the names in the variable, so the data folder's path must not contain one.
  for (const std::string &f : files) list += f + " ";
  setenv("XML_CATALOG_FILES", list.c_str(), 1);
  Oracle oracle;
  int checked = 0, existing = 0;
  for (const std::string &file : files) {
    for (const Oracle::Entry &e : oracle.load(file)) {
      if (e.kind != "public" && e.kind != "system") continue;
      SCOPED_TRACE(e.name);
      std::string want = oracle.resolve(files, e.name, e.kind == "system");
      std::string got = taken(e.kind == "system" ? xmlCatalogResolveSystem(X(e.name.c_str()))
                                                 : xmlCatalogResolvePublic(X(e.name.c_str())));
      // Compared without turning an empty answer into "(none)", so an identifier that the oracle
      // cannot resolve fails here too. The catalogs are named by path, so the answers are paths
      // and can be tested for existence as they are.
      EXPECT_EQ(got, want);
      existing += fs::exists(got);
      checked++;
    }
  }
  EXPECT_GT(checked, 80);
  // A few entity files are made at installation; the rest ship with the package.
  EXPECT_GT(existing, checked * 9 / 10);

  // The SGML catalog of each version names the same files.
  std::regex entry("PUBLIC\\s+\"([^\"]*)\"\\s+\"?([^\"\\s]+)\"?");
  int sgml = 0;
  for (const auto &dir : fs::directory_iterator(root)) {
    std::string cat = (dir.path() / "catalog").string();
    if (!fs::exists(cat)) continue;
    xmlCatalogPtr c = xmlLoadACatalog(cat.c_str());
    ASSERT_NE(c, nullptr) << cat;
    std::string text = std::regex_replace(docio_test::read_file(cat), std::regex("--[\\s\\S]*?--"), " ");
    for (std::sregex_iterator m(text.begin(), text.end(), entry), end; m != end; ++m) {
      std::string id = (*m)[1], target = (*m)[2];
      SCOPED_TRACE(id);
      // The SGML catalogs have relative names, which resolve to the folder of the catalog itself.
      EXPECT_EQ(taken(xmlACatalogResolvePublic(c, X(id.c_str()))), dir.path().string() + "/" + target);
      sgml++;
    }
    xmlFreeCatalog(c);
  }
  EXPECT_GT(sgml, 50);
}

TEST(CatalogThreads, ManyThreadsResolveAtOnce) {
  if (!DebianCatalogs::available()) GTEST_SKIP() << "docbook-xml or w3c-sgml-lib not fetched (scripts/fetch-test-data)";
  Fresh fresh;
  DebianCatalogs debian;
  setenv("XML_CATALOG_FILES", debian.root.c_str(), 1);
  const char *ids[] = {"-//W3C//DTD XHTML 1.0 Strict//EN", "-//W3C//DTD SVG 1.1//EN", "-//W3C//DTD MathML 2.0//EN",
                       "-//OASIS//DTD DocBook XML V4.5//EN"};
  std::vector<std::string> want;
  // The expected answers are taken before any thread starts, and the check below makes sure they
  // are real ones: if all were "(none)", threads that find nothing would count as right.
  for (const char *id : ids) want.push_back(taken(xmlCatalogResolvePublic(X(id))));
  for (const std::string &w : want) EXPECT_NE(w, "(none)");
  // From nothing set up: the threads also build the default catalog and load the files at once.
  xmlCatalogCleanup();
  std::vector<std::thread> threads;
  // One counter for each thread, so no lock is needed. The threads just count, and the checks run
  // after all of them have been joined.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        // Shifts the starting identifier by thread: at i = 0 thread 1 asks for the second and
        // thread 2 for the third, so different catalog files are wanted at the same moment.
        int k = (i + t) % 4;
        if (taken(xmlCatalogResolvePublic(X(ids[k]))) != want[k]) wrong[t]++;
      }
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0);
}

#include "oom_support.h"

TEST(CatalogAllocationFailure, EveryPoint) {
  Fresh fresh;
  Folder f("oom");
  f.write("next.xml", xml_catalog("<public publicId='-//N//P' uri='np'/>\n"));
  std::string xml = f.write("c.xml", xml_catalog("<system systemId='http://s/1' uri='one'/>\n"
                                                 "<group prefer='public'><delegatePublic publicIdStartString='-//N'"
                                                 " catalog='next.xml'/></group>\n"
                                                 "<rewriteURI uriStartString='http://u/' rewritePrefix='/u/'/>\n"));
  std::string sgml = f.write("c.cat", "PUBLIC \"-//S//P\" \"sp\"\nSYSTEM \"urn:s\" \"ss\"\n-- c --\n");
  // One pass over loading, lookups, adding, dumping and freeing, for both kinds of catalog. The
  // load's result goes on unchecked, so after a refused allocation the later calls get a null
  // catalog and have to cope with it. Clearing the state at both ends gives each pass the same
  // start.
  auto run = [&] {
    std::string out;
    xmlCatalogCleanup();
    for (const std::string &path : {xml, sgml}) {
      xmlCatalogPtr c = xmlLoadACatalog(path.c_str());
      out += taken(xmlACatalogResolve(c, X("-//N//P"), X("http://s/1"))) + " ";
      out += taken(xmlACatalogResolvePublic(c, X("-//S//P"))) + " ";
      out += taken(xmlACatalogResolveURI(c, X("http://u/x"))) + " ";
      xmlACatalogAdd(c, X("system"), X("http://s/2"), X("two"));
      // The dump is run for its allocations alone; its text is not compared.
      FILE *sink = fopen("/dev/null", "w");
      xmlACatalogDump(c, sink);
      fclose(sink);
      xmlFreeCatalog(c);
    }
    xmlCatalogCleanup();
    return out;
  };
  // Has to run before the failing allocators are installed, as it gives the answers of an
  // undisturbed pass.
  const std::string expected = run();
  docio_test::Allocators allocators;
  allocators.fail_in_turn();
  ErrorLog silence;
  long n = 0;
  // Moves the point of refusal on by one each time and stops at the first pass in which nothing
  // was refused, which means that all points have been visited. Passes with a refusal may answer
  // anything but must not crash; the last one must match the undisturbed answers.
  for (;; n++) {
    docio_test::refused = 0;
    docio_test::countdown = n;
    std::string out = run();
    docio_test::countdown = -1;
    if (docio_test::refused == 0) {
      EXPECT_EQ(out, expected);
      break;
    }
  }
  // If the allocators never refused anything, the loop would end with n = 0 and prove nothing.
  EXPECT_GT(n, 30);
}
