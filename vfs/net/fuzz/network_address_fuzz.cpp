// Fuzzes "host:port" parsing: a parsed address written back in its plain form ("host:port", or "[host]:port"
// for a host with colons) parses to the same host and port.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  GError *error = nullptr;
  GSocketConnectable *parsed = g_network_address_parse(text.c_str(), 80, &error);
  if (parsed == nullptr) {
    if (error == nullptr || error->domain != G_IO_ERROR || error->code != G_IO_ERROR_INVALID_ARGUMENT) abort();
    g_error_free(error);
    return 0;
  }
  std::string host = g_network_address_get_hostname(G_NETWORK_ADDRESS(parsed));
  guint16 port = g_network_address_get_port(G_NETWORK_ADDRESS(parsed));
  if (host.find(']') == std::string::npos && (host.empty() || host[0] != '[')) {
    // Built by appending: GCC 12 at -O3 warns falsely about "[" + host.
    bool bracketed = host.find(':') != std::string::npos;
    std::string again = bracketed ? "[" : "";
    again += host;
    again += bracketed ? "]:" : ":";
    again += std::to_string(port);
    GSocketConnectable *reparsed = g_network_address_parse(again.c_str(), 1, nullptr);
    if (reparsed == nullptr || host != g_network_address_get_hostname(G_NETWORK_ADDRESS(reparsed)) ||
        port != g_network_address_get_port(G_NETWORK_ADDRESS(reparsed)))
      abort();
    g_object_unref(reparsed);
  }
  g_object_unref(parsed);
  return 0;
}
