// Catalog files that are not regular ones: a catalog naming a pipe nobody writes to (a nextCatalog, an
// SGML CATALOG entry, the environment's list, a document's catalog, a catalog loaded by name) is refused
// with the loader's warning and the entry skipped, never opened. Each case runs in a child process whose
// parent kills it if it has not ended in time, so a case that blocks fails instead of hanging the suite.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "docio_test.h"
#include "quorle/catalog.h"
#include "quorle/parser.h"

namespace {

namespace fs = std::filesystem;
using docio_test::ErrorLog;
using docio_test::X;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr int kLoadError = 1549;  // the loader's report of a resource it refused or could not open

// The files of the case: a document whose DTD only a catalog could give, catalogs naming the pipe.
class CatalogSpecialFiles : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("quorle-catalog-special-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fifo_ = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    write("doc.xml", "<?xml version='1.0'?>\n<!DOCTYPE r PUBLIC '-//X//DTD r//EN' 'nosuch.dtd'>\n<r/>\n");
    write("next.xml",
          "<?xml version='1.0'?>\n<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'>"
          "<nextCatalog catalog='fifo'/></catalog>\n");
    write("pi.xml",
          "<?xml version='1.0'?>\n<?oasis-xml-catalog catalog='fifo'?>\n"
          "<!DOCTYPE r PUBLIC '-//X//DTD r//EN' 'nosuch.dtd'>\n<r/>\n");
    write("super.cat", "CATALOG \"fifo\"\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string &name, const std::string &text) const {
    std::ofstream((dir_ / name).string(), std::ios::binary) << text;
  }
  std::string path(const std::string &name) const { return (dir_ / name).string(); }

  // Runs the case in a child from a fresh catalog state; the child's verdict, or a failure when it
  // blocks past the deadline (it is killed then).
  ::testing::AssertionResult watched(const std::function<bool()> &body) const {
    pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork";
    if (child == 0) {
      // Relative names in the catalogs are found beside them.
      if (chdir(dir_.c_str()) != 0) _exit(1);
      xmlCatalogCleanup();
      _exit(body() ? 0 : 1);
    }
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return ::testing::AssertionFailure() << "blocked";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child's checks failed (status " << status << ")";
  }

  // The pipe was refused with the loader's warning, naming it.
  bool refused(const ErrorLog &log) const {
    for (const auto &e : log.entries)
      if (e.code == kLoadError && e.message.find("fifo") != std::string::npos) return true;
    return false;
  }

  fs::path dir_;
  std::string fifo_;
};

TEST_F(CatalogSpecialFiles, APipeNamedByACatalogIsRefusedAndSkipped) {
  const struct {
    const char *name;
    std::function<bool(CatalogSpecialFiles *)> run;
  } cases[] = {
      {"nextCatalog, from the environment, while a document loads its DTD",
       [](CatalogSpecialFiles *t) {
         setenv("XML_CATALOG_FILES", t->path("next.xml").c_str(), 1);
         ErrorLog log;
         xmlDocPtr doc = xmlReadFile(t->path("doc.xml").c_str(), nullptr, XML_PARSE_LOAD_DTD);
         const bool parsed = doc != nullptr;
         xmlFreeDoc(doc);
         return parsed && t->refused(log);
       }},
      {"nextCatalog of a loaded catalog",
       [](CatalogSpecialFiles *t) {
         ErrorLog log;
         if (xmlLoadCatalog(t->path("next.xml").c_str()) != 0) return false;
         xmlChar *found = xmlCatalogResolvePublic(X("-//X//DTD r//EN"));
         xmlFree(found);
         return found == nullptr && t->refused(log);
       }},
      {"CATALOG entry of a loaded SGML catalog",
       [](CatalogSpecialFiles *t) {
         ErrorLog log;
         return xmlLoadCatalog(t->path("super.cat").c_str()) == 0 && t->refused(log);
       }},
      {"the pipe loaded as a catalog",
       [](CatalogSpecialFiles *t) {
         ErrorLog log;
         return xmlLoadACatalog(t->fifo_.c_str()) == nullptr && t->refused(log);
       }},
      {"the pipe as the environment's catalog",
       [](CatalogSpecialFiles *t) {
         setenv("XML_CATALOG_FILES", t->fifo_.c_str(), 1);
         ErrorLog log;
         xmlChar *found = xmlCatalogResolvePublic(X("-//X//DTD r//EN"));
         xmlFree(found);
         return found == nullptr && t->refused(log);
       }},
      {"the document's own catalog",
       [](CatalogSpecialFiles *t) {
         xmlCatalogSetDefaults(XML_CATA_ALLOW_ALL);
         ErrorLog log;
         xmlDocPtr doc = xmlReadFile(t->path("pi.xml").c_str(), nullptr, XML_PARSE_LOAD_DTD);
         const bool parsed = doc != nullptr;
         xmlFreeDoc(doc);
         return parsed && t->refused(log);
       }},
      {"a super catalog does not follow its CATALOG entries",
       [](CatalogSpecialFiles *t) {
         xmlCatalogPtr catalog = xmlLoadSGMLSuperCatalog(t->path("super.cat").c_str());
         const bool loaded = catalog != nullptr;
         xmlFreeCatalog(catalog);
         return loaded;
       }},
  };
  for (const auto &c : cases) EXPECT_TRUE(watched([&] { return c.run(this); })) << c.name;
}

}  // namespace
