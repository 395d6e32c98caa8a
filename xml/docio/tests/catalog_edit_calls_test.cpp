// The default catalog edited by a program: started from a catalog file of its own, an entry added,
// resolved, removed, and the SGML conversion of a catalog that holds none.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "docio_test.h"
#include "quorle/catalog.h"

using namespace docio_test;

TEST(CatalogEdits, AddResolveRemoveAndConvert) {
  unsetenv("XML_CATALOG_FILES");
  xmlCatalogCleanup();
  const std::string path = std::string(TEST_BINARY_DIR) + "/catalog_edit_" + std::to_string(getpid()) + ".xml";
  { std::ofstream(path) << "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'/>"; }
  const std::string url = "file://" + path;
  ASSERT_EQ(0, xmlCatalogAdd(X("catalog"), X(url.c_str()), nullptr));

  const xmlChar *remote = X("http://example.org/dtd/book.dtd");
  ASSERT_EQ(0, xmlCatalogAdd(X("system"), remote, X("file:///local/book.dtd")));
  xmlChar *resolved = xmlCatalogResolveSystem(remote);
  EXPECT_EQ("file:///local/book.dtd", S(resolved));
  xmlFree(resolved);
  ASSERT_EQ(0, xmlCatalogAdd(X("rewriteSystem"), X("http://example.org/other/"), X("file:///mirror/")));
  resolved = xmlCatalogResolveSystem(X("http://example.org/other/x.dtd"));
  EXPECT_EQ("file:///mirror/x.dtd", S(resolved));
  xmlFree(resolved);

  EXPECT_EQ(-1, xmlCatalogConvert());  // only an SGML catalog converts
  EXPECT_GE(xmlCatalogRemove(remote), 0);
  EXPECT_EQ(nullptr, xmlCatalogResolveSystem(remote));
  EXPECT_EQ(-1, xmlCatalogAdd(X("no-such-type"), remote, remote));
  xmlCatalogCleanup();
  unlink(path.c_str());
}
