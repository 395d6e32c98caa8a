// The speex_bits stream: values packed most significant bit first, bytes filled from their top bit down.
// Reads past the data latch overflow instead of failing; owned buffers grow, caller buffers never do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "voicecodec_bits.h"

#if defined(__x86_64__)
// Callers allocate the record (decoderhub embeds it): its layout is part of the interface.
static_assert(sizeof(speex_bits) == 48 && offsetof(speex_bits, bit_count) == 8 &&
                  offsetof(speex_bits, capacity) == 28 && offsetof(speex_bits, reserved2) == 40,
              "speex_bits layout");
#endif

namespace {

constexpr int kInitialCapacity = 2000;
constexpr int kMaxFieldBits = 32;

int cursor(const speex_bits *bits) { return bits->byte_pos * 8 + bits->bit_pos; }

// Whether n more bits pass the end of the data; in 64 bits, as n may be any int.
bool past_end(const speex_bits *bits, int n) { return int64_t{cursor(bits)} + n > bits->bit_count; }

// Grows an owned buffer to exactly size bytes, keeping its content; false when the allocation fails.
bool grow(speex_bits *bits, int size) {
  void *bigger = std::realloc(bits->bytes, static_cast<size_t>(size));
  if (bigger == nullptr) return false;
  bits->bytes = static_cast<char *>(bigger);
  bits->capacity = size;
  return true;
}

unsigned int read_bits(speex_bits *bits, int n, bool move) {
  if (n <= 0) return 0;
  if (past_end(bits, n)) bits->overflow = 1;
  if (bits->overflow) return 0;
  unsigned int value = 0;
  int byte_pos = bits->byte_pos;
  int bit_pos = bits->bit_pos;
  for (int i = 0; i < n; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bits->bytes[byte_pos]);
    value = (value << 1) | ((byte >> (7 - bit_pos)) & 1u);
    if (++bit_pos == 8) {
      bit_pos = 0;
      ++byte_pos;
    }
  }
  if (move) {
    bits->byte_pos = byte_pos;
    bits->bit_pos = bit_pos;
  }
  return value;
}

// Appends the n low bits of value; false when the buffer cannot take them, and then nothing is packed. A
// field is at most as wide as the int it comes from: a wider one packs nothing.
bool pack(speex_bits *bits, int value, int n) {
  if (n <= 0 || n > kMaxFieldBits) return true;
  if (bits->byte_pos + (n + bits->bit_pos) / 8 >= bits->capacity) {
    voicecodec::notify("Buffer too small to pack bits");
    if (!bits->owner) {
      voicecodec::warn("Do not own input buffer: not packing");
      return false;
    }
    const int old_capacity = bits->capacity;
    if (!grow(bits, (old_capacity + 5) * 3 / 2)) {
      voicecodec::warn("Could not resize input buffer: not packing");
      return false;
    }
    std::memset(bits->bytes + old_capacity, 0, static_cast<size_t>(bits->capacity - old_capacity));
  }
  const unsigned int v = static_cast<unsigned int>(value);
  for (int i = n - 1; i >= 0; --i) {
    const unsigned int bit = (v >> i) & 1u;
    bits->bytes[bits->byte_pos] = static_cast<char>(static_cast<unsigned char>(bits->bytes[bits->byte_pos]) |
                                                    (bit << (7 - bits->bit_pos)));
    if (++bits->bit_pos == 8) {
      bits->bit_pos = 0;
      ++bits->byte_pos;
      // The byte after a completed one is always inside the buffer: the check above reserved it.
      bits->bytes[bits->byte_pos] = 0;
    }
    ++bits->bit_count;
  }
  return true;
}

}  // namespace

extern "C" {

void speex_bits_init(speex_bits *bits) {
  bits->bytes = static_cast<char *>(std::calloc(kInitialCapacity, 1));
  if (bits->bytes == nullptr) return;
  bits->capacity = kInitialCapacity;
  bits->owner = 1;
  bits->reserved1 = 0;
  bits->reserved2 = nullptr;
  speex_bits_reset(bits);
}

void speex_bits_init_buffer(speex_bits *bits, void *buf, int size) {
  bits->bytes = static_cast<char *>(buf);
  bits->capacity = size;
  bits->owner = 0;
  bits->reserved1 = 0;
  bits->reserved2 = nullptr;
  speex_bits_reset(bits);
}

void speex_bits_set_bit_buffer(speex_bits *bits, void *buf, int size) {
  bits->bytes = static_cast<char *>(buf);
  bits->capacity = size;
  bits->owner = 0;
  bits->bit_count = size * 8;
  bits->byte_pos = 0;
  bits->bit_pos = 0;
  bits->overflow = 0;
  bits->reserved1 = 0;
  bits->reserved2 = nullptr;
}

// The fields are cleared too, so a destroyed stream can never free or write its old buffer again.
void speex_bits_destroy(speex_bits *bits) {
  if (bits->owner) std::free(bits->bytes);
  bits->bytes = nullptr;
  bits->capacity = 0;
  bits->owner = 0;
  bits->bit_count = 0;
  bits->byte_pos = 0;
  bits->bit_pos = 0;
}

void speex_bits_reset(speex_bits *bits) {
  if (bits->bytes != nullptr && bits->capacity > 0) bits->bytes[0] = 0;
  bits->bit_count = 0;
  bits->byte_pos = 0;
  bits->bit_pos = 0;
  bits->overflow = 0;
}

void speex_bits_rewind(speex_bits *bits) {
  bits->byte_pos = 0;
  bits->bit_pos = 0;
  bits->overflow = 0;
}

void speex_bits_read_from(speex_bits *bits, const char *bytes, int len) {
  if (len < 0) len = 0;
  if (len > bits->capacity) {
    voicecodec::notify("Packet is larger than allocated buffer");
    if (bits->owner) {
      if (!grow(bits, len)) {
        len = bits->capacity;
        voicecodec::warn("Could not resize input buffer: truncating input");
      }
    } else {
      len = bits->capacity;
      voicecodec::warn("Do not own input buffer: truncating oversize input");
    }
  }
  if (len > 0) std::memmove(bits->bytes, bytes, static_cast<size_t>(len));
  bits->bit_count = len * 8;
  bits->byte_pos = 0;
  bits->bit_pos = 0;
  bits->overflow = 0;
}

void speex_bits_read_whole_bytes(speex_bits *bits, const char *bytes, int len) {
  if (len < 0) len = 0;
  const int whole = bits->bit_count / 8;
  const int held = (bits->bit_count + 7) / 8;
  if (held + len > bits->capacity) {
    if (bits->owner) {
      if (!grow(bits, whole + len + 1)) {
        len = bits->capacity - whole - 1;
        voicecodec::warn("Could not resize input buffer: truncating oversize input");
      }
    } else {
      len = bits->capacity - whole - 1;
      voicecodec::warn("Do not own input buffer: truncating oversize input");
    }
    if (len < 0) len = 0;
  }
  if (bits->byte_pos > 0) {
    const int kept = held - bits->byte_pos;
    if (kept > 0) std::memmove(bits->bytes, bits->bytes + bits->byte_pos, static_cast<size_t>(kept));
    bits->bit_count -= bits->byte_pos * 8;
    bits->byte_pos = 0;
  }
  if (len > 0) std::memcpy(bits->bytes + bits->bit_count / 8, bytes, static_cast<size_t>(len));
  bits->bit_count += len * 8;
}

// A full caller buffer can refuse any of the terminator's bits: it then ends where the buffer does.
void speex_bits_insert_terminator(speex_bits *bits) {
  if (bits->bit_pos == 0 || !pack(bits, 0, 1)) return;
  while (bits->bit_pos != 0) {
    if (!pack(bits, 1, 1)) return;
  }
}

int speex_bits_write(speex_bits *bits, char *out, int max) {
  const int byte_pos = bits->byte_pos;
  const int bit_pos = bits->bit_pos;
  const int bit_count = bits->bit_count;
  speex_bits_insert_terminator(bits);
  bits->byte_pos = byte_pos;
  bits->bit_pos = bit_pos;
  bits->bit_count = bit_count;
  int n = (bit_count + 7) / 8;
  if (n > max) n = max;
  if (n < 0) n = 0;
  if (n > 0) std::memcpy(out, bits->bytes, static_cast<size_t>(n));
  return n;
}

int speex_bits_write_whole_bytes(speex_bits *bits, char *out, int max) {
  int n = bits->bit_count / 8;
  if (n > max) n = max;
  if (n < 0) n = 0;
  if (n > 0) std::memcpy(out, bits->bytes, static_cast<size_t>(n));
  if (bits->bit_pos > 0 && n < bits->capacity) {
    bits->bytes[0] = bits->bytes[n];
  } else if (bits->capacity > 0) {
    bits->bytes[0] = 0;
  }
  bits->byte_pos = 0;
  bits->bit_count %= 8;
  return n;
}

void speex_bits_pack(speex_bits *bits, int value, int n) { pack(bits, value, n); }

int speex_bits_unpack_signed(speex_bits *bits, int n) {
  const unsigned int u = read_bits(bits, n, true);
  if (n > 0 && n < 32 && ((u >> (n - 1)) & 1u)) return static_cast<int>(u | (~0u << n));
  return static_cast<int>(u);
}

unsigned int speex_bits_unpack_unsigned(speex_bits *bits, int n) { return read_bits(bits, n, true); }

unsigned int speex_bits_peek_unsigned(speex_bits *bits, int n) { return read_bits(bits, n, false); }

int speex_bits_peek(speex_bits *bits) { return static_cast<int>(read_bits(bits, 1, false)); }

void speex_bits_advance(speex_bits *bits, int n) {
  if (n < 0) n = 0;
  if (bits->overflow || past_end(bits, n)) {
    bits->overflow = 1;
    return;
  }
  bits->byte_pos += (bits->bit_pos + n) / 8;
  bits->bit_pos = (bits->bit_pos + n) % 8;
}

int speex_bits_remaining(speex_bits *bits) {
  if (bits->overflow) return -1;
  return bits->bit_count - cursor(bits);
}

int speex_bits_nbytes(speex_bits *bits) { return (bits->bit_count + 7) / 8; }

}  // extern "C"
