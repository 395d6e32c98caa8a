// Fuzz target: the HTTP client reading an answer from a fake server, through the proxy so that every
// redirection comes back to the same peer. The first byte picks streaming reads or a save to /dev/null.
#include <stdlib.h>

#include "nano_fuzz_peer.h"
#include "quorle/memory.h"
#include "quorle/nanohttp.h"

namespace {

nano_fuzz::Peer &peer() {
  static nano_fuzz::Peer p([](int c, const std::string &input) {
    net_peer::read_until(c, "\r\n\r\n");
    net_peer::send_text(c, input);
  });
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static bool started = [] {
    std::string proxy = "http://127.0.0.1:" + std::to_string(peer().port()) + "/";
    xmlNanoHTTPScanProxy(proxy.c_str());
    xmlNanoHTTPInit();
    return true;
  }();
  (void)started;
  peer().set_input(data + 1, size - 1);
  char *type = nullptr;
  void *c = xmlNanoHTTPOpen("http://fuzz.invalid/doc", &type);
  xmlFree(type);
  if (c == nullptr) return 0;
  xmlNanoHTTPReturnCode(c);
  xmlNanoHTTPMimeType(c);
  xmlNanoHTTPEncoding(c);
  xmlNanoHTTPRedir(c);
  xmlNanoHTTPAuthHeader(c);
  xmlNanoHTTPContentLength(c);
  if (data[0] & 1) {
    xmlNanoHTTPSave(c, "/dev/null");
    return 0;
  }
  char buf[1500];
  int len = 1 + data[0] % sizeof buf;
  while (xmlNanoHTTPRead(c, buf, len) > 0) {
  }
  xmlNanoHTTPClose(c);
  return 0;
}
