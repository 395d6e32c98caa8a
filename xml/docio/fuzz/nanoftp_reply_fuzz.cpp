// Fuzz target: the FTP client reading a control connection's replies from a fake server: the greeting and
// login, then the replies to CWD and DELE and whatever follows.
#include "nano_fuzz_peer.h"
#include "quorle/nanoftp.h"

namespace {

nano_fuzz::Peer &peer() {
  static nano_fuzz::Peer p([](int c, const std::string &input) {
    net_peer::send_text(c, input);
    shutdown(c, SHUT_WR);
    // Let the client read to the end before the connection goes.
    char sink[512];
    pollfd p{c, POLLIN, 0};
    while (poll(&p, 1, 300) == 1 && recv(c, sink, sizeof sink, 0) > 0) {
    }
  });
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  peer().set_input(data, size);
  void *c = xmlNanoFTPConnectTo("127.0.0.1", peer().port());
  if (c == nullptr) return 0;
  xmlNanoFTPCwd(c, "/pub");
  xmlNanoFTPDele(c, "old.xml");
  for (int i = 0; i < 8 && xmlNanoFTPGetResponse(c) >= 0; i++) {
  }
  xmlNanoFTPCheckResponse(c);
  xmlNanoFTPClose(c);
  return 0;
}
