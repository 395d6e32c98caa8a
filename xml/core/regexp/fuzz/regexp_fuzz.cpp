// Compiles an outside pattern and runs it on an outside text, or parses and derives an outside
// content expression. Input: one selector byte, the pattern, a zero byte, the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "quorle/errors.h"
#include "quorle/regexp.h"

namespace {

// Feeds one input to either the pattern code or the expression code, chosen by the lowest bit of
// the first byte; results are dropped, reported errors go to a handler that ignores them, and both
// paths free what they made.
void ignoreError(void *, xmlErrorPtr) {}

void runPattern(const std::string &pattern, const std::string &text) {
  xmlRegexpPtr re = xmlRegexpCompile(reinterpret_cast<const xmlChar *>(pattern.c_str()));
  if (re == nullptr) return;
  xmlRegexpExec(re, reinterpret_cast<const xmlChar *>(text.c_str()));
  xmlRegexpIsDeterminist(re);
  // Opened once and kept for the life of the process.
  static FILE *sink = fopen("/dev/null", "w");
  xmlRegexpPrint(sink, re);
  xmlRegFreeRegexp(re);
}

void runExpression(const std::string &expr, const std::string &text) {
  xmlExpCtxtPtr ctxt = xmlExpNewCtxt(0, nullptr);
  if (ctxt == nullptr) return;
  xmlExpNodePtr e = xmlExpParse(ctxt, expr.c_str());
  xmlExpNodePtr s = xmlExpParse(ctxt, text.c_str());
  if (e != nullptr) {
    const xmlChar *names[16];
    int n = xmlExpGetStart(ctxt, e, names, 16);
    // With more than 16 start tokens n is negative and the loop does not run.
    for (int i = 0; i < n; i++) {
      xmlExpNodePtr d = xmlExpStringDerive(ctxt, e, names[i], -1);
      xmlExpFree(ctxt, d);
    }
    if (s != nullptr) {
      xmlExpSubsume(ctxt, e, s);
      xmlExpNodePtr d = xmlExpExpDerive(ctxt, e, s);
      xmlExpFree(ctxt, d);
    }
  }
  // Freeing a node unlinks it from the context's table, so the nodes go before the context.
  xmlExpFree(ctxt, e);
  xmlExpFree(ctxt, s);
  xmlExpFreeCtxt(ctxt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  xmlSetStructuredErrorFunc(nullptr, ignoreError);
  std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  size_t split = rest.find('\0');
  std::string first = rest.substr(0, split);
  std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
  // The text ends at the next zero byte: 1, a, 0, b, 0, c gives the expression a and the text b.
  second = second.substr(0, second.find('\0'));
  if (data[0] & 1) {
    runExpression(first, second);
  } else {
    runPattern(first, second);
  }
  return 0;
}
