// Collects the structured errors raised while an object of this type lives, so that tests can
// check what was reported and that nothing reached the default handlers.
#ifndef QUORLE_REGEXP_TESTS_ERROR_CAPTURE_H
#define QUORLE_REGEXP_TESTS_ERROR_CAPTURE_H

#include <string>
#include <vector>

#include "quorle/errors.h"

struct CapturedError {
  int domain;
  int code;
  int level;
  std::string message;
  std::string str1;
  std::string str2;
  int int1;
};

class ErrorCapture {
 public:
  ErrorCapture() { xmlSetStructuredErrorFunc(this, &ErrorCapture::record); }
  ~ErrorCapture() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;

  const std::vector<CapturedError> &errors() const { return errors_; }
  void clear() { errors_.clear(); }
  std::vector<std::string> details() const {
    std::vector<std::string> out;
    for (const auto &e : errors_) out.push_back(e.str1);
    return out;
  }

 private:
  static void record(void *data, xmlErrorPtr error) {
    auto *self = static_cast<ErrorCapture *>(data);
    self->errors_.push_back(CapturedError{
        error->domain, error->code, static_cast<int>(error->level), error->message != nullptr ? error->message : "",
        error->str1 != nullptr ? error->str1 : "", error->str2 != nullptr ? error->str2 : "", error->int1});
  }

  std::vector<CapturedError> errors_;
};

#endif
