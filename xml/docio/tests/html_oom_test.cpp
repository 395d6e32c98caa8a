// Allocation failure at every point of reading an HTML page and of writing it back: nothing crashes or
// leaks, a page read in full is the page, and one cut short says so (not well formed, out of memory).
#include <stdlib.h>

#include <string>

#include "html_support.h"
#include "oom_support.h"
#include "quorle/html_tree.h"
#include "quorle/memory.h"

namespace {

using namespace docio_test;

const std::string kPage =
    "<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01//EN'><title>t</title><meta http-equiv=Content-Type "
    "content='text/html; charset=ISO-8859-1'><script>a<b</script><p class=x CHECKED>text &eacute; &amp; "
    "&#233;<!-- c --><ul><li>a<li>b</ul><table><tr><td>1<td>2</table><?pi d>\xE9 tail";

void quiet(void *, const char *, ...) {}
void quiet_structured(void *, xmlErrorPtr) {}

TEST(HtmlAllocationFailure, ReadingAndWriting) {
  // The tree builder's memory reports also go to the generic channel, whose context is the structured
  // one's: both are quiet here and have no context.
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, quiet_structured);
  htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  auto read = [&] {
    return htmlCtxtReadMemory(ctxt, kPage.data(), static_cast<int>(kPage.size()), nullptr, nullptr, 0);
  };
  xmlDocPtr clean = read();
  ASSERT_NE(clean, nullptr);
  const std::string expected = dump(clean);
  xmlChar *text = nullptr;
  int size = 0;
  htmlDocDumpMemory(clean, &text, &size);
  const std::string written(reinterpret_cast<char *>(text), static_cast<size_t>(size));
  xmlFree(text);

  Allocators allocators;
  allocators.fail_in_turn();
  long n = 0;
  for (;; n++) {
    refused = 0;
    countdown = n;
    xmlDocPtr doc = read();
    countdown = -1;
    if (doc != nullptr && dump(doc) != expected) {
      EXPECT_EQ(ctxt->wellFormed, 0) << "failure at allocation " << n;
    }
    xmlFreeDoc(doc);
    if (refused == 0) break;
  }
  EXPECT_GT(n, 50);
  for (n = 0;; n++) {
    refused = 0;
    countdown = n;
    htmlDocDumpMemory(clean, &text, &size);
    countdown = -1;
    if (text != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(text), static_cast<size_t>(size)), written) << n;
      xmlFree(text);
    }
    if (refused == 0) break;
  }
  xmlFreeDoc(clean);
  htmlFreeParserCtxt(ctxt);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
