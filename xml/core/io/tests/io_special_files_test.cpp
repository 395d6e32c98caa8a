// Files that are not regular ones (here a named pipe nobody writes to) named by a document: every kind
// of external load refuses them at once, exactly as it refuses a file that does not exist, and none
// blocks. Each case runs under a watchdog that, should the load block, opens the pipe's other end so
// that the case ends and fails instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "quorle/xinclude.h"
#include "quorle/xmlreader.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr int kLoadError = 1549;  // the loader's report of a resource it could not open

struct Report {
  int domain, code, level;
  std::string message;
};
std::vector<Report> g_reports;

void record(void *, xmlErrorPtr e) {
  g_reports.push_back(Report{e->domain, e->code, e->level, e->message != nullptr ? e->message : ""});
}

// What a load did: the caller's result and every report, its texts with the target's name replaced.
struct Outcome {
  int result = 0;
  std::vector<std::string> reports;
  bool named_target = false;  // the loader's refusal names the target
};

std::string replaced(std::string text, const std::string &name, const std::string &by) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + by.size()))
    text.replace(at, name.size(), by);
  return text;
}

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("quorle-special-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fifo_ = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    xmlSetStructuredErrorFunc(nullptr, record);
  }
  void TearDown() override {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    fs::remove_all(dir_);
  }

  std::string write(const std::string &name, const std::string &text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs the load under the watchdog; false when it had to be released.
  bool run_watched(const std::function<int()> &load, int *result) {
    // The handler is the thread's own: the worker records through it too.
    std::packaged_task<int()> task([&] {
      xmlSetStructuredErrorFunc(nullptr, record);
      int ret = load();
      xmlSetStructuredErrorFunc(nullptr, nullptr);
      return ret;
    });
    std::future<int> done = task.get_future();
    std::thread worker(std::move(task));
    bool in_time = done.wait_for(kDeadline) == std::future_status::ready;
    // A blocked open of the pipe returns once a writer comes, and the writer leaves at once.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
    worker.join();
    *result = done.get();
    return in_time;
  }

  Outcome outcome(const std::function<int()> &load, const std::string &target) {
    Outcome out;
    g_reports.clear();
    EXPECT_TRUE(run_watched(load, &out.result)) << "blocked on " << target;
    const std::string path = (dir_ / target).string();
    for (const Report &r : g_reports) {
      std::string message = replaced(replaced(r.message, path, "TARGET"), target, "TARGET");
      out.reports.push_back(std::to_string(r.domain) + " " + std::to_string(r.code) + " " + std::to_string(r.level) +
                            " " + message);
      if (r.domain == XML_FROM_IO && r.code == kLoadError && message.find("TARGET") != std::string::npos)
        out.named_target = true;
    }
    return out;
  }

  fs::path dir_;
  std::string fifo_;
};

int parse_file(const std::string &path, int options) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, options);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

int read_with_reader(const std::string &path, int options) {
  xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, options);
  if (reader == nullptr) return -2;
  int ret;
  while ((ret = xmlTextReaderRead(reader)) == 1) {
  }
  xmlFreeTextReader(reader);
  return ret;
}

int include_in_tree(const std::string &path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  if (doc == nullptr) return -2;
  int ret = xmlXIncludeProcess(doc);
  xmlFreeDoc(doc);
  return ret;
}

int parse_schema(const std::string &path) {
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(path.c_str());
  xmlSchemaSetParserStructuredErrors(ctxt, record, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  xmlSchemaFree(schema);
  return schema != nullptr;
}

int validate_by_hints(const std::string &path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  if (doc == nullptr) return -2;
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(nullptr);
  xmlSchemaSetValidStructuredErrors(v, record, nullptr);
  int ret = xmlSchemaValidateDoc(v, doc);
  xmlSchemaFreeValidCtxt(v);
  xmlFreeDoc(doc);
  return ret;
}

int parse_relaxng(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, record, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  xmlRelaxNGFree(schema);
  return schema != nullptr;
}

// Every kind of external load, naming the pipe and naming a file that does not exist: the two end
// alike (the same result and reports, the name aside), and the loader's refusal names the target.
TEST_F(SpecialFiles, EveryExternalLoadRefusesThemLikeMissingFiles) {
  const std::string xsd = "xmlns:xs='http://www.w3.org/2001/XMLSchema'";
  const std::string rng = "xmlns='http://relaxng.org/ns/structure/1.0'";
  struct Case {
    const char *name;
    const char *file;
    std::string text;  // TARGET stands for the name loaded
    std::function<int(const std::string &)> load;
  } cases[] = {
      {"external subset, whole", "dtd.xml", "<!DOCTYPE r SYSTEM 'TARGET'><r/>",
       [](const std::string &p) { return parse_file(p, XML_PARSE_LOAD_DTD); }},
      {"external subset, validating", "dtdv.xml", "<!DOCTYPE r SYSTEM 'TARGET'><r/>",
       [](const std::string &p) { return parse_file(p, XML_PARSE_VALIDATE); }},
      {"external subset, by the reader", "dtdr.xml", "<!DOCTYPE r SYSTEM 'TARGET'><r/>",
       [](const std::string &p) { return read_with_reader(p, XML_PARSE_LOAD_DTD); }},
      {"external entity", "ent.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM 'TARGET'>]><r>&e;</r>",
       [](const std::string &p) { return parse_file(p, XML_PARSE_SUBST_ENTITIES); }},
      {"external entity, by the reader", "entr.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM 'TARGET'>]><r>&e;</r>",
       [](const std::string &p) { return read_with_reader(p, XML_PARSE_SUBST_ENTITIES); }},
      {"external parameter entity", "pe.xml", "<!DOCTYPE r [<!ENTITY % p SYSTEM 'TARGET'> %p;]><r/>",
       [](const std::string &p) { return parse_file(p, XML_PARSE_LOAD_DTD); }},
      {"XInclude as text", "xit.xml",
       "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='TARGET' parse='text'/></r>", include_in_tree},
      {"XInclude as XML", "xix.xml", "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='TARGET'/></r>",
       include_in_tree},
      {"XInclude by the reader", "xir.xml",
       "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='TARGET'/></r>",
       [](const std::string &p) { return read_with_reader(p, XML_PARSE_XINCLUDE); }},
      {"schema include", "inc.xsd",
       "<xs:schema " + xsd + "><xs:include schemaLocation='TARGET'/><xs:element name='r'/></xs:schema>", parse_schema},
      {"schema import", "imp.xsd",
       "<xs:schema " + xsd +
           "><xs:import namespace='urn:a' schemaLocation='TARGET'/><xs:element name='r'/></xs:schema>",
       parse_schema},
      {"schema redefine", "red.xsd",
       "<xs:schema " + xsd + "><xs:redefine schemaLocation='TARGET'/><xs:element name='r'/></xs:schema>", parse_schema},
      {"entity of a schema document", "ent.xsd",
       "<!DOCTYPE xs:schema [<!ENTITY e SYSTEM 'TARGET'>]><xs:schema " + xsd +
           "><xs:annotation><xs:documentation>&e;</xs:documentation></xs:annotation><xs:element name='r'/></xs:schema>",
       parse_schema},
      {"RELAX NG include", "inc.rng",
       "<grammar " + rng + "><include href='TARGET'/><start><element name='r'><empty/></element></start></grammar>",
       parse_relaxng},
      {"RELAX NG externalRef", "ext.rng", "<element name='r' " + rng + "><externalRef href='TARGET'/></element>",
       parse_relaxng},
  };
  for (const Case &c : cases) {
    Outcome seen[2];
    const char *targets[] = {"fifo", "missing"};
    for (int i = 0; i < 2; i++) {
      const std::string path = write(c.file, replaced(c.text, "TARGET", targets[i]));
      seen[i] = outcome([&] { return c.load(path); }, targets[i]);
    }
    EXPECT_TRUE(seen[0].named_target) << c.name;
    EXPECT_EQ(seen[0].result, seen[1].result) << c.name;
    EXPECT_EQ(seen[0].reports, seen[1].reports) << c.name;
  }
}

// A schema a hint names, which includes the pipe: the validation ends as with a missing include.
TEST_F(SpecialFiles, HintedSchemaIncludingOneEndsAsWithAMissingInclude) {
  const std::string xsi = "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
  Outcome seen[2];
  const char *targets[] = {"fifo", "missing"};
  for (int i = 0; i < 2; i++) {
    write("hinted.xsd", std::string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:include "
                                    "schemaLocation='") +
                            targets[i] + "'/><xs:element name='r'/></xs:schema>");
    const std::string path = write("h.xml", "<r " + xsi + " xsi:noNamespaceSchemaLocation='hinted.xsd'/>");
    seen[i] = outcome([&] { return validate_by_hints(path); }, targets[i]);
  }
  EXPECT_TRUE(seen[0].named_target);
  EXPECT_EQ(seen[0].result, seen[1].result);
  EXPECT_EQ(seen[0].reports, seen[1].reports);
}

// The refusal is for files that exist and are not regular: a regular file under the same kinds of
// names (a file URL, an escaped name) still loads.
TEST_F(SpecialFiles, RegularFilesUnderEveryKindOfNameStillLoad) {
  write("e t.ent", "<x>text</x>");
  for (const std::string &name : {std::string("e%20t.ent"), "file://" + (dir_ / "e%20t.ent").string()}) {
    const std::string path = write("r.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM '" + name + "'>]><r>&e;</r>");
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_SUBST_ENTITIES);
    ASSERT_NE(doc, nullptr) << name;
    xmlChar *text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    EXPECT_STREQ(reinterpret_cast<char *>(text), "text") << name;
    xmlFree(text);
    xmlFreeDoc(doc);
  }
}

}  // namespace
