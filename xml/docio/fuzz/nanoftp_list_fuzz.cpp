// Fuzz target: a directory listing from a fake FTP server, sent on a passive data connection and parsed
// entry by entry.
#include <stdlib.h>
#include <string.h>

#include "nano_fuzz_peer.h"
#include "quorle/nanoftp.h"

namespace {

int g_data_port = 0;
int g_data_listen = -1;

nano_fuzz::Peer &peer() {
  static nano_fuzz::Peer p([](int c, const std::string &input) {
    net_peer::send_text(c, "220 ready\r\n230 in\r\n227 (127,0,0,1," + std::to_string(g_data_port >> 8) + "," +
                               std::to_string(g_data_port & 255) + ")\r\n150 listing\r\n");
    int d = net_peer::accept_within(g_data_listen, 1000);
    if (d >= 0) {
      net_peer::send_text(d, input);
      close(d);
    }
    net_peer::send_text(c, "226 done\r\n");
    char sink[512];
    pollfd p{c, POLLIN, 0};
    while (poll(&p, 1, 300) == 1 && recv(c, sink, sizeof sink, 0) > 0) {
    }
  });
  return p;
}

void entry(void *, const char *name, const char *attrib, const char *owner, const char *group, unsigned int, int, int,
           const char *month, int, int, int) {
  // Every text must be terminated within its width.
  if (strlen(name) > 150 || strlen(attrib) > 10 || strlen(owner) > 10 || strlen(group) > 10 || strlen(month) > 3)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (g_data_listen < 0) g_data_listen = net_peer::listen_local(&g_data_port);
  peer().set_input(data, size);
  void *c = xmlNanoFTPConnectTo("127.0.0.1", peer().port());
  if (c == nullptr) return 0;
  xmlNanoFTPList(c, entry, nullptr, nullptr);
  xmlNanoFTPClose(c);
  return 0;
}
