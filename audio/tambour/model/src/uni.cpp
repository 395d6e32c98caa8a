// UNI tracks: one byte stream per channel of a pattern, rows as length-prefixed runs of opcodes, runs of equal
// rows folded under one header with a repeat count. The writer is used while loading, the reader while
// playing; each is one process-wide state.
#include <cstring>

#include "tambour.h"

namespace {

constexpr uint32_t growth_step = 128;
constexpr uint32_t row_length_mask = 0x1F;  // header bits 0-4: the group's bytes, header included
constexpr uint32_t repeat_unit = 0x20;  // header bits 5-7: extra rows with the same content
constexpr uint32_t max_repeat = 7;
constexpr uint32_t max_track_bytes = 65535;

// The three offsets are kept apart: when neighbours, the compiler copies them in pairs with 8-byte moves that
// read across the 4-byte store just made to the write position, and every row waits for that store.
struct uni_writer {
  uint8_t *buffer = nullptr;
  uint32_t position = 0;
  uint32_t capacity = 0;
  uint32_t row_start = 0;
  bool failed = false;  // a row or the track outgrew its limits, or memory ran out: UniDup refuses the track
  uint32_t previous_row = 0;
} writer;

struct uni_reader {
  uint8_t *position = nullptr;
  uint8_t *end = nullptr;
  uint8_t last = 0;
} reader;

// Room for `extra` more bytes past the write position.
bool make_room(uint32_t extra) {
  if (writer.failed || writer.buffer == nullptr) return false;
  if (writer.position + extra > max_track_bytes) {
    writer.failed = true;
    return false;
  }
  if (writer.position + extra < writer.capacity) return true;
  uint32_t grown = writer.capacity + growth_step;
  auto *b = static_cast<uint8_t *>(Tambour_realloc(writer.buffer, grown));
  if (b == nullptr) {
    writer.failed = true;
    return false;
  }
  std::memset(b + writer.capacity, 0, growth_step);
  writer.buffer = b;
  writer.capacity = grown;
  return true;
}

// Rows are at most 31 bytes, most of them one or two: a loop beats a call to memcmp.
bool same_bytes(const uint8_t *a, const uint8_t *b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

extern "C" {

const uint16_t unioperands[64] = {
    0,  // none
    1, 1,  // note, instrument
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // ProTracker 0..F
    1, 1, 1, 1, 1, 1, 1, 1, 1,  // S3M A D E F I Q R T U
    0, 1, 2,  // key off, key fade, volume column
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // XM 4 6 A E1 E2 EA EB G H L P X1 X2
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1,  // IT G H I M N P T U W Y Z S0
    2, 2, 0, 0, 0, 2,  // ULT 9, MED speed, F1 F2 F3, OKT arpeggio
    0, 0,
};

int UniInit(void) {
  Tambour_free(writer.buffer);
  writer = uni_writer{};
  writer.buffer = static_cast<uint8_t *>(Tambour_malloc(growth_step));
  if (writer.buffer == nullptr) return 0;
  writer.capacity = growth_step;
  return 1;
}

void UniCleanup(void) {
  Tambour_free(writer.buffer);
  writer = uni_writer{};
}

void UniReset(void) {
  writer.row_start = 0;
  writer.previous_row = 0;
  writer.position = 1;
  writer.failed = writer.buffer == nullptr;
  if (writer.buffer != nullptr) writer.buffer[0] = 0;
}

void UniWriteByte(uint8_t value) {
  if (make_room(1)) writer.buffer[writer.position++] = value;
}

void UniWriteWord(uint16_t value) {
  if (!make_room(2)) return;
  writer.buffer[writer.position++] = static_cast<uint8_t>(value >> 8);
  writer.buffer[writer.position++] = static_cast<uint8_t>(value);
}

void UniNewline(void) {
  if (writer.failed) return;
  uint8_t *b = writer.buffer;
  const uint32_t start = writer.row_start, n = writer.position - start;
  if (n > row_length_mask) {  // the header cannot say this length
    writer.failed = true;
    return;
  }
  const uint32_t previous = writer.previous_row, h = b[previous];
  if ((h >> 5) < max_repeat && (h & row_length_mask) == n && same_bytes(b + previous + 1, b + start + 1, n - 1)) {
    b[previous] = static_cast<uint8_t>(h + repeat_unit);
    writer.position = start + 1;
    return;
  }
  b[start] = static_cast<uint8_t>(n);
  writer.previous_row = start;
  writer.row_start = writer.position;
  if (make_room(1)) ++writer.position;
}

uint8_t *UniDup(void) {
  if (writer.failed || writer.buffer == nullptr) return nullptr;
  writer.buffer[writer.row_start] = 0;
  auto *track = static_cast<uint8_t *>(Tambour_malloc(writer.position));
  if (track != nullptr) std::memcpy(track, writer.buffer, writer.position);
  return track;
}

uint8_t *UniSetRow(uint8_t *row) {
  if (row == nullptr) {
    reader = uni_reader{};
    return nullptr;
  }
  reader.position = row + 1;
  reader.end = row + (*row & row_length_mask);
  return reader.end;
}

uint8_t UniGetByte(void) {
  reader.last = reader.position != nullptr && reader.position < reader.end ? *reader.position++ : 0;
  return reader.last;
}

uint16_t UniGetWord(void) {
  uint16_t hi = UniGetByte();
  return static_cast<uint16_t>(hi << 8 | UniGetByte());
}

void UniSkipOpcode(void) {
  if (reader.last >= OP_LAST) return;
  for (uint16_t n = unioperands[reader.last]; n > 0 && reader.position < reader.end; --n) ++reader.position;
}

uint8_t *UniFindRow(uint8_t *track, uint16_t row) {
  if (track == nullptr) return nullptr;
  uint32_t left = row;
  for (;;) {
    uint8_t header = *track;
    // An end marker, or a header of no length, which no writer makes and which would never move on.
    if ((header & row_length_mask) == 0) return nullptr;
    uint32_t covered = (header >> 5) + 1u;
    if (left < covered) return track;
    left -= covered;
    track += header & row_length_mask;
  }
}

}  // extern "C"
