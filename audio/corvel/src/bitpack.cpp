// The bit packer: writers and readers of LSb-first and MSb-first bit streams over one oggpack record.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "corvel.h"

namespace {

constexpr int kMaxBits = 32;
constexpr int32_t kGrowStep = 256;
// Within this many bytes of the end a read or write checks its bound; elsewhere it touches at most five bytes.
constexpr int32_t kSlack = 4;

// mask[n] keeps the low n bits. The table has an entry for 32 as well, where computing (1u << n) -
// 1 would be an undefined shift.
constexpr uint32_t mask[kMaxBits + 1] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000f, 0x0000001f, 0x0000003f, 0x0000007f, 0x000000ff,
    0x000001ff, 0x000003ff, 0x000007ff, 0x00000fff, 0x00001fff, 0x00003fff, 0x00007fff, 0x0000ffff, 0x0001ffff,
    0x0003ffff, 0x0007ffff, 0x000fffff, 0x001fffff, 0x003fffff, 0x007fffff, 0x00ffffff, 0x01ffffff, 0x03ffffff,
    0x07ffffff, 0x0fffffff, 0x1fffffff, 0x3fffffff, 0x7fffffff, 0xffffffff};

// mask8B[n] keeps the high n bits of a byte, so 3 gives 0xe0.
constexpr unsigned char mask8B[9] = {0x00, 0x80, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff};

// A writer whose buffer could not grow is cleared: it drops every later write and fails writecheck.
bool grow(oggpack *b, int64_t new_storage) {
  if (!b->ptr) return false;
  // The size arrives in 64 bits, so a request above INT32_MAX is seen and treated as a failed
  // allocation instead of wrapping.
  void *bigger = new_storage <= INT32_MAX ? std::realloc(b->buffer, static_cast<size_t>(new_storage)) : nullptr;
  if (!bigger) {
    // A failed realloc leaves the old block allocated, so it is freed here.
    oggpack_writeclear(b);
    return false;
  }
  b->buffer = static_cast<unsigned char *>(bigger);
  b->storage = static_cast<int32_t>(new_storage);
  // realloc may move the block, so the write pointer is rebuilt from the byte index.
  b->ptr = b->buffer + b->endbyte;
  return true;
}

// Makes sure five bytes exist from the current one on, enough for 7 used bits plus a 32-bit field.
// With 256 bytes, endbyte 251 still fits and 252 grows the buffer to 512. A cleared writer has no
// storage, so it ends in grow, which refuses it.
bool room_for_write(oggpack *b) {
  if (b->endbyte + kSlack < b->storage) return true;
  return grow(b, int64_t{b->storage} + kGrowStep);
}

// `total` counts from the start of the current byte, so callers add endbit to the field width.
// With endbit 5 and 13 bits, total is 18: two bytes on, endbit 2.
void advance(oggpack *b, int total) {
  b->ptr += total / 8;
  b->endbyte += total / 8;
  b->endbit = total & 7;
}

// Near the end, a read of `total` bits from the current byte must stay inside the caller's bytes.
bool past_end(const oggpack *b, int total) {
  if (b->endbyte + kSlack < b->storage) return false;
  // Computed in 64 bits because a byte index times 8 can exceed int32_t. With 10 bytes, endbyte 9
  // and endbit 3, a 5-bit read ends exactly at bit 80 and passes; 6 bits fail.
  return int64_t{b->endbyte} * 8 + total > int64_t{b->storage} * 8;
}

// Far from the end, one unaligned eight-byte load covers any field (at most 32 + 7 bits).
constexpr int32_t kWideLoad = 8;

bool can_load_wide(const oggpack *b) { return b->endbyte + kWideLoad <= b->storage; }

// memcpy permits any alignment. The swap puts p[0] in the lowest byte of the result on either kind
// of host.
uint64_t load_le64(const unsigned char *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof(w));
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The mirror case: p[0] becomes the highest byte.
uint64_t load_be64(const unsigned char *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof(w));
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// Far from the end, a write ORs into the partial byte and stores eight whole bytes: the bytes after the
// field become zero, as the byte-wise writer leaves them for the next field.
bool can_store_wide(const oggpack *b) { return b->endbyte + kWideLoad <= b->storage; }

void store_le64(unsigned char *p, uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(p, &w, sizeof(w));
}

void store_be64(unsigned char *p, uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  std::memcpy(p, &w, sizeof(w));
}

// Loads only the bytes the field touches, so it stays in bounds once past_end has agreed. With
// endbit 5 and 13 bits it joins p[0] >> 5, p[1] << 3 and p[2] << 11. Bits above the field may
// remain, and look_lsb masks them off.
uint32_t gather_lsb(const oggpack *b, int total) {
  const unsigned char *p = b->ptr;
  const int eb = b->endbit;
  uint32_t ret = static_cast<uint32_t>(p[0]) >> eb;
  if (total > 8) ret |= static_cast<uint32_t>(p[1]) << (8 - eb);
  if (total > 16) ret |= static_cast<uint32_t>(p[2]) << (16 - eb);
  if (total > 24) ret |= static_cast<uint32_t>(p[3]) << (24 - eb);
  if (total > 32 && eb) ret |= static_cast<uint32_t>(p[4]) << (32 - eb);
  return ret;
}

// Lines the field up with the top of 32 bits, which pushes the used bits of p[0] out, then shifts
// it down by 32 - bits. This also drops whatever follows the field, so no mask is needed.
uint32_t gather_msb(const oggpack *b, int bits, int total) {
  const unsigned char *p = b->ptr;
  const int eb = b->endbit;
  uint32_t ret = static_cast<uint32_t>(p[0]) << (24 + eb);
  if (total > 8) ret |= static_cast<uint32_t>(p[1]) << (16 + eb);
  if (total > 16) ret |= static_cast<uint32_t>(p[2]) << (8 + eb);
  if (total > 24) ret |= static_cast<uint32_t>(p[3]) << eb;
  if (total > 32 && eb) ret |= static_cast<uint32_t>(p[4]) >> (8 - eb);
  // Two half shifts so that a count of 0 (a shift of 32) yields 0.
  const int shift = kMaxBits - bits;
  return (ret >> (shift >> 1)) >> ((shift + 1) >> 1);
}

int32_t look_lsb(oggpack *b, int bits) {
  if (bits < 0 || bits > kMaxBits) return -1;
  // A field of no bits reads as 0 even at the end of the data, and no byte is touched.
  if (bits == 0) return 0;
  // After dropping up to 7 used bits, at least 57 of the 64 loaded remain, more than any field
  // needs.
  if (can_load_wide(b)) return static_cast<int32_t>(static_cast<uint32_t>(load_le64(b->ptr) >> b->endbit) & mask[bits]);
  const int total = bits + b->endbit;
  if (past_end(b, total)) return -1;
  return static_cast<int32_t>(gather_lsb(b, total) & mask[bits]);
}

int32_t look_msb(oggpack *b, int bits) {
  if (bits < 0 || bits > kMaxBits) return -1;
  // Must come before the wide path, where a count of 0 would shift by 64, which is undefined.
  if (bits == 0) return 0;
  // The left shift discards the used bits and the right shift everything after the field.
  if (can_load_wide(b)) return static_cast<int32_t>((load_be64(b->ptr) << b->endbit) >> (64 - bits));
  const int total = bits + b->endbit;
  if (past_end(b, total)) return -1;
  return static_cast<int32_t>(gather_msb(b, bits, total));
}

// Reads move even when they overrun, so the end of data stays sticky for every later read.
int32_t read_with(oggpack *b, int bits, int32_t (*look)(oggpack *, int)) {
  // A bad count returns without moving, unlike an overrun.
  if (bits < 0 || bits > kMaxBits) return -1;
  const int32_t ret = look(b, bits);
  advance(b, bits + b->endbit);
  return ret;
}

int32_t bit_at(const oggpack *b, bool msb) {
  // One bit needs only the current byte, so this single check covers both bit orders.
  if (b->endbyte >= b->storage) return -1;
  const int shift = msb ? 7 - b->endbit : b->endbit;
  return (b->ptr[0] >> shift) & 1;
}

// On a byte boundary whole bytes are copied as a block; otherwise each goes through `write`, which
// splits it over two bytes. The remaining 1 to 7 bits use `write` in both cases.
void writecopy_helper(oggpack *b, void *source, int32_t bits, void (*write)(oggpack *, uint32_t, int), bool msb) {
  if (bits < 0) return;
  const unsigned char *src = static_cast<const unsigned char *>(source);
  const int32_t bytes = bits / 8;
  const int rest = bits & 7;

  if (b->endbit) {
    for (int32_t i = 0; i < bytes; ++i) write(b, src[i], 8);
  } else if (bytes > 0) {
    // The extra byte is the one zeroed after the copy, which the next write ORs into. With an
    // empty 256-byte buffer, 254 bytes fit, while 255 grow it to 511.
    if (b->endbyte + int64_t{bytes} + 1 >= b->storage && !grow(b, int64_t{b->endbyte} + bytes + kGrowStep)) return;
    std::memmove(b->ptr, src, static_cast<size_t>(bytes));
    b->ptr += bytes;
    b->endbyte += bytes;
    *b->ptr = 0;
  }
  // `write` takes the low bits of its value, so MSb-first input is shifted down first: for 11
  // bits, rest is 3 and a last byte of 0xa0 gives 5. In LSb-first order `write` masks the extra
  // bits itself.
  if (rest) write(b, msb ? static_cast<uint32_t>(src[bytes] >> (8 - rest)) : src[bytes], rest);
}

void writetrunc_with(oggpack *b, int32_t bits, bool msb) {
  // Cutting back only: a position beyond what was written is ignored.
  if (!b->ptr || bits < 0 || bits > oggpack_bits(b)) return;
  // Keeping 20 bits gives byte 2 and endbit 4, and the mask then keeps 0x0f of that byte, or 0xf0
  // when MSb-first. The cut bits must become zero because later writes OR into this byte.
  const int32_t bytes = bits >> 3;
  bits -= bytes * 8;
  b->ptr = b->buffer + bytes;
  b->endbit = bits;
  b->endbyte = bytes;
  *b->ptr &= msb ? mask8B[bits] : static_cast<unsigned char>(mask[bits]);
}

// The byte-wise writers, for the last bytes of the buffer, where a write may have to grow it first.
[[gnu::noinline]] void write_lsb_bytewise(oggpack *b, uint32_t value, int bits) {
  if (!room_for_write(b)) return;
  value &= mask[bits];
  const int eb = b->endbit;
  const int total = bits + eb;
  unsigned char *p = b->ptr;
  // The OR relies on the unused bits of the current byte being zero, a rule every writer here
  // maintains.
  p[0] = static_cast<unsigned char>(p[0] | (value << eb));
  // A field that exactly fills the byte also enters here, unlike in gather_lsb, because the next
  // byte must be set to zero for the following write. With endbit 5 and 3 bits, value >> 3 stores
  // that zero.
  if (total >= 8) {
    p[1] = static_cast<unsigned char>(value >> (8 - eb));
    if (total >= 16) {
      p[2] = static_cast<unsigned char>(value >> (16 - eb));
      if (total >= 24) {
        p[3] = static_cast<unsigned char>(value >> (24 - eb));
        // With endbit 0 the shift would be 32, which is undefined, so the zero is written
        // directly.
        if (total >= 32) p[4] = eb ? static_cast<unsigned char>(value >> (32 - eb)) : 0;
      }
    }
  }
  advance(b, total);
}

[[gnu::noinline]] void write_msb_bytewise(oggpack *b, uint32_t value, int bits) {
  if (!room_for_write(b)) return;
  // Moves the field to the top of 32 bits. `bits` must not be 0 here, as the shift would be 32;
  // oggpackB_write returns earlier for that count.
  value = (value & mask[bits]) << (kMaxBits - bits);
  const int eb = b->endbit;
  const int total = bits + eb;
  unsigned char *p = b->ptr;
  p[0] = static_cast<unsigned char>(p[0] | (value >> (24 + eb)));
  if (total >= 8) {
    p[1] = static_cast<unsigned char>(value >> (16 + eb));
    if (total >= 16) {
      p[2] = static_cast<unsigned char>(value >> (8 + eb));
      if (total >= 24) {
        p[3] = static_cast<unsigned char>(value >> eb);
        if (total >= 32) p[4] = eb ? static_cast<unsigned char>(value << (8 - eb)) : 0;
      }
    }
  }
  advance(b, total);
}

}  // namespace

extern "C" {

// If allocation fails the record stays all zero, which writecheck reports and later writes ignore.
// Only the first byte needs clearing, as each write clears the byte it ends in.
void oggpack_writeinit(oggpack *b) {
  std::memset(b, 0, sizeof(*b));
  b->buffer = static_cast<unsigned char *>(std::malloc(kGrowStep));
  if (!b->buffer) return;
  b->ptr = b->buffer;
  b->buffer[0] = 0;
  b->storage = kGrowStep;
}

int oggpack_writecheck(oggpack *b) { return b->ptr && b->storage ? 0 : -1; }

// Rewinds without giving up storage, so a reused writer need not grow again. A writer that lost
// its buffer stays lost.
void oggpack_reset(oggpack *b) {
  if (!b->ptr) return;
  b->ptr = b->buffer;
  b->buffer[0] = 0;
  b->endbit = 0;
  b->endbyte = 0;
}

// Leaves the record zeroed, so a second call frees null and does nothing.
void oggpack_writeclear(oggpack *b) {
  std::free(b->buffer);
  std::memset(b, 0, sizeof(*b));
}

void oggpack_readinit(oggpack *b, unsigned char *buf, int32_t bytes) {
  std::memset(b, 0, sizeof(*b));
  b->buffer = b->ptr = buf;
  b->storage = bytes;
}

void oggpack_write(oggpack *b, uint32_t value, int bits) {
  if (bits < 0 || bits > kMaxBits) return;
  // A cleared writer has storage 0 and fails this test, so its null pointer is never written
  // through here.
  if (can_store_wide(b)) {
    // With endbit 5, a 13-bit field fills bits 5 to 17 of the word, and the next one starts at
    // byte 2, bit 2.
    store_le64(b->ptr, b->ptr[0] | (uint64_t{value & mask[bits]} << b->endbit));
    advance(b, bits + b->endbit);
    return;
  }
  write_lsb_bytewise(b, value, bits);
}

void oggpack_writealign(oggpack *b) {
  // Pads with zero bits up to the next byte boundary and adds nothing when already on one.
  if (b->endbit) oggpack_write(b, 0, 8 - b->endbit);
}

void oggpack_writecopy(oggpack *b, void *source, int32_t bits) {
  writecopy_helper(b, source, bits, oggpack_write, false);
}

void oggpack_writetrunc(oggpack *b, int32_t bits) { writetrunc_with(b, bits, false); }

int32_t oggpack_look(oggpack *b, int bits) { return look_lsb(b, bits); }

int32_t oggpack_look1(oggpack *b) { return bit_at(b, false); }

// Moves without checking the end; a later look or read finds the overrun and returns -1.
void oggpack_adv(oggpack *b, int bits) { advance(b, bits + b->endbit); }

void oggpack_adv1(oggpack *b) { advance(b, 1 + b->endbit); }

int32_t oggpack_read(oggpack *b, int bits) { return read_with(b, bits, look_lsb); }

int32_t oggpack_read1(oggpack *b) {
  const int32_t ret = bit_at(b, false);
  oggpack_adv1(b);
  return ret;
}

// Adding 7 before dividing counts one more byte for endbit 1 to 7 and none for 0.
int32_t oggpack_bytes(oggpack *b) { return b->endbyte + (b->endbit + 7) / 8; }

int32_t oggpack_bits(oggpack *b) { return b->endbyte * 8 + b->endbit; }

unsigned char *oggpack_get_buffer(oggpack *b) { return b->buffer; }

void oggpackB_writeinit(oggpack *b) { oggpack_writeinit(b); }

int oggpackB_writecheck(oggpack *b) { return oggpack_writecheck(b); }

void oggpackB_reset(oggpack *b) { oggpack_reset(b); }

void oggpackB_writeclear(oggpack *b) { oggpack_writeclear(b); }

void oggpackB_readinit(oggpack *b, unsigned char *buf, int32_t bytes) { oggpack_readinit(b, buf, bytes); }

void oggpackB_write(oggpack *b, uint32_t value, int bits) {
  if (bits < 0 || bits > kMaxBits) return;
  // Returns before the shift by 64 - bits, which would be undefined for 0.
  if (bits == 0) return;
  if (can_store_wide(b)) {
    // The field starts at the top of the word and then moves down past the used bits, while the
    // current byte takes the top 8. Writing 5 in 3 bits at endbit 2 adds 0x28 to that byte.
    const uint64_t field = uint64_t{value & mask[bits]} << (64 - bits);
    store_be64(b->ptr, (uint64_t{b->ptr[0]} << 56) | (field >> b->endbit));
    advance(b, bits + b->endbit);
    return;
  }
  write_msb_bytewise(b, value, bits);
}

void oggpackB_writealign(oggpack *b) {
  if (b->endbit) oggpackB_write(b, 0, 8 - b->endbit);
}

void oggpackB_writecopy(oggpack *b, void *source, int32_t bits) {
  writecopy_helper(b, source, bits, oggpackB_write, true);
}

void oggpackB_writetrunc(oggpack *b, int32_t bits) { writetrunc_with(b, bits, true); }

int32_t oggpackB_look(oggpack *b, int bits) { return look_msb(b, bits); }

int32_t oggpackB_look1(oggpack *b) { return bit_at(b, true); }

// The position is counted the same way in both bit orders, so moving and measuring are shared with
// the LSb-first family.
void oggpackB_adv(oggpack *b, int bits) { oggpack_adv(b, bits); }

void oggpackB_adv1(oggpack *b) { oggpack_adv1(b); }

int32_t oggpackB_read(oggpack *b, int bits) { return read_with(b, bits, look_msb); }

int32_t oggpackB_read1(oggpack *b) {
  const int32_t ret = bit_at(b, true);
  oggpack_adv1(b);
  return ret;
}

int32_t oggpackB_bytes(oggpack *b) { return oggpack_bytes(b); }

int32_t oggpackB_bits(oggpack *b) { return oggpack_bits(b); }

unsigned char *oggpackB_get_buffer(oggpack *b) { return b->buffer; }

}  // extern "C"
