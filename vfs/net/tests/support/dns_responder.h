// A DNS responder of the tests' own on a kernel-chosen UDP port of 127.0.0.1, written from RFC 1035 and RFC
// 2782: it answers every query with what the test scripted (SRV records, an error code, hostile bytes, or
// silence), and points streamio's SRV look-ups at itself while it lives.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streamio_test {

struct SrvRecord {
  std::string target;
  uint16_t port, priority, weight;
};

class DnsResponder {
 public:
  enum class Mode { answer, silent, raw };

  DnsResponder();
  ~DnsResponder();

  // Answers with these records and this response code (0: no error, 2: server failure, 3: no such name).
  void answer(std::vector<SrvRecord> records, int rcode = 0);
  // Never answers.
  void silence();
  // Answers with a well-formed header and question, claiming answer_count records, followed by these bytes.
  void raw(uint16_t answer_count, std::vector<uint8_t> body);

  int queries() const { return queries_; }
  // The name asked for in the last query, dotted.
  std::string last_name();

  // An answer message as the responder builds it, for the reader's own tests.
  static std::vector<uint8_t> build(uint16_t id, const std::vector<uint8_t> &question, const std::vector<SrvRecord> &,
                                    int rcode);
  // The question section for a dotted name, type SRV, class IN.
  static std::vector<uint8_t> question_for(const std::string &name);

 private:
  void serve();

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::mutex lock_;
  Mode mode_ = Mode::answer;
  std::vector<SrvRecord> records_;
  int rcode_ = 3;
  std::vector<uint8_t> raw_;
  uint16_t raw_count_ = 0;
  std::string last_name_;
  std::thread thread_;
};

}  // namespace streamio_test
