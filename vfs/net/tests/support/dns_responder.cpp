// The tests' DNS responder: see dns_responder.h.
#include "support/dns_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gresolver_internal.h"

namespace streamio_test {

namespace {

void put16(std::vector<uint8_t> &out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void put_name(std::vector<uint8_t> &out, const std::string &dotted) {
  size_t start = 0;
  while (start < dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    out.push_back(static_cast<uint8_t>(dot - start));
    out.insert(out.end(), dotted.begin() + start, dotted.begin() + dot);
    start = dot + 1;
  }
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> DnsResponder::question_for(const std::string &name) {
  std::vector<uint8_t> question;
  put_name(question, name);
  put16(question, 33);
  put16(question, 1);
  return question;
}

std::vector<uint8_t> DnsResponder::build(uint16_t id, const std::vector<uint8_t> &question,
                                         const std::vector<SrvRecord> &records, int rcode) {
  std::vector<uint8_t> out;
  put16(out, id);
  put16(out, 0x8180 | rcode);  // a response to a recursive query, recursion available
  put16(out, question.empty() ? 0 : 1);
  put16(out, rcode == 0 ? records.size() : 0);
  put16(out, 0);
  put16(out, 0);
  out.insert(out.end(), question.begin(), question.end());
  if (rcode != 0) return out;
  for (const SrvRecord &record : records) {
    put16(out, 0xC00C);  // the owner is the question's name
    put16(out, 33);
    put16(out, 1);
    put16(out, 0);
    put16(out, 300);
    std::vector<uint8_t> data;
    put16(data, record.priority);
    put16(data, record.weight);
    put16(data, record.port);
    if (record.target == ".") data.push_back(0);
    else put_name(data, record.target);
    put16(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

DnsResponder::DnsResponder() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
  _g_resolver_set_srv_server(&address, 1);
  thread_ = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder() {
  _g_resolver_set_srv_server(nullptr, 0);
  stop_ = true;
  thread_.join();
  close(fd_);
}

void DnsResponder::answer(std::vector<SrvRecord> records, int rcode) {
  std::lock_guard<std::mutex> hold(lock_);
  mode_ = Mode::answer;
  records_ = std::move(records);
  rcode_ = rcode;
}

void DnsResponder::silence() {
  std::lock_guard<std::mutex> hold(lock_);
  mode_ = Mode::silent;
}

void DnsResponder::raw(uint16_t answer_count, std::vector<uint8_t> body) {
  std::lock_guard<std::mutex> hold(lock_);
  mode_ = Mode::raw;
  raw_count_ = answer_count;
  raw_ = std::move(body);
}

std::string DnsResponder::last_name() {
  std::lock_guard<std::mutex> hold(lock_);
  return last_name_;
}

void DnsResponder::serve() {
  while (!stop_) {
    pollfd pfd = {fd_, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0) continue;
    uint8_t query[512];
    sockaddr_in from = {};
    socklen_t from_length = sizeof from;
    ssize_t got = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from), &from_length);
    if (got < 12) continue;
    queries_++;
    // The question: the name's labels, then type and class.
    size_t end = 12;
    std::string name;
    while (end < size_t(got) && query[end] != 0 && end + 1 + query[end] <= size_t(got)) {
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char *>(query + end + 1), query[end]);
      end += 1 + query[end];
    }
    end = std::min(end + 5, size_t(got));
    std::vector<uint8_t> question(query + 12, query + end);
    uint16_t id = static_cast<uint16_t>(query[0] << 8 | query[1]);

    std::vector<uint8_t> reply;
    {
      std::lock_guard<std::mutex> hold(lock_);
      last_name_ = name;
      if (mode_ == Mode::silent) continue;
      if (mode_ == Mode::raw) {
        reply = build(id, question, {}, 0);
        reply[6] = static_cast<uint8_t>(raw_count_ >> 8);
        reply[7] = static_cast<uint8_t>(raw_count_);
        reply.insert(reply.end(), raw_.begin(), raw_.end());
      } else {
        reply = build(id, question, records_, rcode_);
      }
    }
    sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), from_length);
  }
}

}  // namespace streamio_test
