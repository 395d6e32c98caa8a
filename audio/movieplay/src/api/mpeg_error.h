// The error text every part of the player carries. A text is recorded as it stands, never read as a format.
#pragma once

#include <cstring>

class MPEGerror {
 public:
  MPEGerror() noexcept = default;
  MPEGerror(const MPEGerror &) = delete;
  MPEGerror &operator=(const MPEGerror &) = delete;

  void SetError(const char *text) noexcept {
    if (text == nullptr) text = "";
    std::strncpy(buffer_, text, sizeof buffer_ - 1);
    buffer_[sizeof buffer_ - 1] = '\0';
    error_ = buffer_;
  }
  void ClearError() noexcept { error_ = nullptr; }
  const char *ErrorText() const noexcept { return error_; }

 private:
  char buffer_[512] = {};
  char *error_ = nullptr;
};
