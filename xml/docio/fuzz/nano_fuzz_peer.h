// The fake peer of the network fuzz targets: a listener on 127.0.0.1 served by one thread, which runs the
// target's script for each connection with the input of the current run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "nano/nano_socket.h"
#include "net_peer.h"
#include "quorle/errors.h"

namespace nano_fuzz {

inline void quiet(void *, xmlErrorPtr) {}

class Peer {
 public:
  using Script = std::function<void(int connection, const std::string &input)>;
  explicit Peer(Script script) : script_(std::move(script)) {
    listen_ = net_peer::listen_local(&port_);
    quorle::nano::set_timeout_ms_for_tests(300);
    xmlSetStructuredErrorFunc(nullptr, quiet);
    std::thread([this] {
      for (;;) {
        int c = net_peer::accept_within(listen_, 1000);
        if (c < 0) continue;
        std::string input;
        {
          std::lock_guard<std::mutex> g(lock_);
          input = input_;
        }
        script_(c, input);
        close(c);
      }
    }).detach();
  }
  void set_input(const uint8_t *data, size_t size) {
    std::lock_guard<std::mutex> g(lock_);
    input_.assign(reinterpret_cast<const char *>(data), size);
  }
  int port() const { return port_; }

 private:
  Script script_;
  int listen_ = -1;
  int port_ = 0;
  std::mutex lock_;
  std::string input_;
};

}  // namespace nano_fuzz
