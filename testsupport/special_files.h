// Names of files that are not regular ones, and a watchdog to try a library's open of each: a named pipe
// nobody writes to (its open blocks for ever), an endless device (/dev/zero), a listening socket and a
// directory. A call given one of these names for reading a file must refuse it at once; the watchdog runs
// the call in a child process and kills it past a deadline, so a call that blocks fails the test instead
// of hanging the suite. Header-only, so a test needs the include path alone.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace testsupport {

class special_files {
 public:
  struct name {
    const char *kind;
    std::string path;
  };

  special_files() : dir_("special-files") {
    const std::string fifo = dir_.path() + "/fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo);
    const std::string socket_path = dir_.path() + "/socket";
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_ < 0 || socket_path.size() >= sizeof address.sun_path) throw std::runtime_error("socket");
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(socket_, 1) != 0)
      throw std::runtime_error("bind " + socket_path);
    const std::string directory = dir_.path() + "/directory";
    if (mkdir(directory.c_str(), 0700) != 0) throw std::runtime_error("mkdir " + directory);
    names_ = {{"pipe", fifo}, {"device", "/dev/zero"}, {"socket", socket_path}, {"directory", directory}};
  }
  ~special_files() {
    if (socket_ >= 0) close(socket_);
  }
  special_files(const special_files &) = delete;
  special_files &operator=(const special_files &) = delete;

  const std::vector<name> &names() const { return names_; }
  // Where a test may write files of its own.
  const std::string &folder() const { return dir_.path(); }

 private:
  scratch_dir dir_;
  int socket_ = -1;
  std::vector<name> names_;
};

enum class watched_result { answered_true, answered_false, blocked };

inline void PrintTo(watched_result result, std::ostream *os) {
  *os << (result == watched_result::answered_true    ? "answered true"
          : result == watched_result::answered_false ? "answered false"
                                                     : "blocked");
}

// Runs `body` in a child process: what it answered, or `blocked` when it ran past `deadline` (the child is
// killed then). The child ends with _exit, so nothing of the parent's state is torn down twice.
inline watched_result watched(const std::function<bool()> &body,
                              std::chrono::seconds deadline = std::chrono::seconds(20)) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) _exit(body() ? 0 : 1);
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return watched_result::blocked;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? watched_result::answered_true : watched_result::answered_false;
}

}  // namespace testsupport
