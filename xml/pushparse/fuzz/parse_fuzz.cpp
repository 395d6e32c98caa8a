// Fuzzes the parser: arbitrary bytes in chunks whose sizes come from the first byte, with every callback
// installed; whole and chunked parses must agree on the events, the verdict and where an error stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pushparse.h"

namespace {

void start(void *user, const XML_Char *name, const XML_Char **atts) {
  auto *events = static_cast<std::string *>(user);
  events->append("(").append(name);
  for (int i = 0; atts[i] != nullptr; i += 2) events->append(" ").append(atts[i]).append("=").append(atts[i + 1]);
}
void end(void *user, const XML_Char *name) { static_cast<std::string *>(user)->append(")").append(name); }
void text(void *user, const XML_Char *s, int len) { static_cast<std::string *>(user)->append(s, size_t(len)); }

std::string parse(const uint8_t *data, size_t size, size_t piece) {
  std::string events;
  XML_Parser p = XML_ParserCreate(nullptr);
  if (p == nullptr) return events;
  XML_SetUserData(p, &events);
  XML_SetElementHandler(p, start, end);
  XML_SetCharacterDataHandler(p, text);
  bool ok = true;
  for (size_t at = 0; ok && at < size; at += piece)
    ok = XML_Parse(p, reinterpret_cast<const char *>(data) + at, int(size - at < piece ? size - at : piece), 0) ==
         XML_STATUS_OK;
  if (ok) ok = XML_Parse(p, nullptr, 0, 1) == XML_STATUS_OK;
  if (ok) {
    events.append("+");
  } else {
    events.append("!").append(std::to_string(XML_GetErrorCode(p)));
    events.append("@").append(std::to_string(XML_GetCurrentLineNumber(p)));
    events.append(":").append(std::to_string(XML_GetCurrentColumnNumber(p)));
  }
  XML_ParserFree(p);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const size_t piece = 1 + data[0] % 17;
  data++, size--;
  if (parse(data, size, size + 1) != parse(data, size, piece)) std::abort();
  return 0;
}
