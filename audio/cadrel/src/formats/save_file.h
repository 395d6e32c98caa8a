// What the four writers share: fixed-width fields into a header record, and the stdio file a writer fills,
// opened with mode "wb" on the caller's path. Write errors are not reported: a writer's result says only
// whether the file was opened.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cadrel_song.h"
#include "suite/byte_order.h"

namespace cadrel {

// A text of at most width bytes (up to its terminator) into a zero-filled field.
inline void PutText(uint8_t *field, const char *text, size_t width) {
  memset(field, 0, width);
  if (text != nullptr) memcpy(field, text, strnlen(text, width));
}

class SaveFile {
 public:
  explicit SaveFile(const char *path) : file_(path != nullptr ? fopen(path, "wb") : nullptr) {}
  ~SaveFile() {
    if (file_ != nullptr) fclose(file_);
  }
  SaveFile(const SaveFile &) = delete;
  SaveFile &operator=(const SaveFile &) = delete;

  FILE *file() const { return file_; }
  void bytes(const void *data, size_t count) { fwrite(data, 1, count, file_); }
  void u8(uint8_t v) { fputc(v, file_); }
  void le16(uint16_t v) {
    uint8_t b[2];
    suite::store_le16(b, v);
    bytes(b, 2);
  }
  void le32(uint32_t v) {
    uint8_t b[4];
    suite::store_le32(b, v);
    bytes(b, 4);
  }
  void fill(uint8_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) fputc(value, file_);
  }
  uint32_t tell() const { return static_cast<uint32_t>(ftell(file_)); }
  void seek(uint32_t offset) { fseek(file_, static_cast<long>(offset), SEEK_SET); }
  void seekEnd() { fseek(file_, 0, SEEK_END); }
  // Pads with value up to a multiple of unit from the file start.
  void align(uint32_t unit, uint8_t value) {
    const uint32_t at = tell();
    if (at % unit != 0) fill(value, unit - at % unit);
  }

 private:
  FILE *file_;
};

}  // namespace cadrel
