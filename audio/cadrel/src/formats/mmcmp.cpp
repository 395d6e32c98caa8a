// Packed module images: the MMCMP block packer ("ziRCONia") and the PP20 byte packer. Either one is
// replaced by an unpacked copy before the readers probe it; damaged data past an accepted header never fail
// the call, they only leave bytes zero.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"
#include "unpack.h"

namespace cadrel {
namespace {

// A header claiming more than 128 MiB of output is refused before a buffer is requested.
constexpr uint32_t kMmcmpMaxSize = 0x8000000;
constexpr uint32_t kBlockHeader = 20;
constexpr uint16_t kCompressed = 0x0001, kDelta = 0x0002, kSixteen = 0x0004, kSigned = 0x0200;

// At width w a code has w + 1 bits; one below entry w is a plain value, one at or above it is a
// command. In each row the command codes combined with the fetch bits cover exactly the 8 possible
// widths.
constexpr uint32_t k8BitCommands[8] = {1, 3, 7, 15, 30, 60, 120, 248};
constexpr uint32_t k8BitFetch[8] = {3, 3, 3, 3, 2, 1, 0, 0};
constexpr uint32_t k16BitCommands[16] = {1,   3,    7,    15,   30,   60,    120,   240,
                                         496, 1008, 2032, 4080, 8176, 16368, 32752, 65520};
constexpr uint32_t k16BitFetch[16] = {4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// LSB-first; bytes past the end read as 0.
struct MMCMPBITBUFFER {
  uint32_t bitCount = 0;
  uint32_t bitBuffer = 0;
  const uint8_t *src;
  const uint8_t *end;

  // Topping up to between 24 and 31 bits covers the widest request made here, 16 bits, and keeps
  // every shift below 32.
  uint32_t GetBits(uint32_t n) {
    if (n == 0) return 0;
    while (bitCount < 24) {
      uint32_t byte = 0;
      if (src < end) byte = *src++;
      bitBuffer |= byte << bitCount;
      bitCount += 8;
    }
    uint32_t v = bitBuffer & ((1u << n) - 1);
    bitBuffer >>= n;
    bitCount -= n;
    return v;
  }
};

struct SubBlock {
  uint32_t dest, count;
};

// The sub-blocks of one block, in order; the current one always lies inside the unpacked size.
struct SubBlocks {
  Image image;
  uint64_t table;
  uint32_t total, index = 0;
  uint32_t unpackedSize;
  SubBlock current{};

  SubBlock at(uint32_t i) const { return {image.le32(table + 8ull * i), image.le32(table + 8ull * i + 4)}; }
  // Moves to the next sub-block with room; false when the block ends (list done or a range outside).
  bool advance(uint32_t unit) {
    while (index < total) {
      current = at(index);
      // Checked in bytes, before the division, with a 64-bit sum so that a huge dest cannot wrap
      // back into range.
      if (static_cast<uint64_t>(current.dest) + current.count > unpackedSize) return false;
      // For 16-bit data an odd trailing byte is dropped, and a count of 1 becomes 0 and is
      // skipped.
      current.count /= unit;
      if (current.count != 0) return true;
      ++index;
    }
    return false;
  }
};

void UnpackStored(Image image, uint64_t dataStart, SubBlocks &subs, uint8_t *out) {
  // Stored bytes of successive sub-blocks lie back to back, so the source position carries over
  // while dest may jump.
  uint64_t source = dataStart;
  for (uint32_t i = 0; i < subs.total; ++i) {
    SubBlock sb = subs.at(i);
    if (static_cast<uint64_t>(sb.dest) + sb.count > subs.unpackedSize) return;
    const uint8_t *from = image.at(source, sb.count);
    if (from == nullptr) return;
    memcpy(out + sb.dest, from, sb.count);
    source += sb.count;
  }
}

void Unpack8(Image image, uint64_t dataStart, uint32_t width, uint16_t flags, MMCMPBITBUFFER &bits, SubBlocks &subs,
             uint8_t *out) {
  uint8_t sum = 0;
  uint32_t pos = 0;
  width &= 7;
  if (!subs.advance(1)) return;
  for (;;) {
    // Once the source has run out, codes read as 0, which is a plain value at every width; each
    // one still fills a byte, so the loop ends when the sub-blocks are full.
    uint32_t v = bits.GetBits(width + 1);
    if (v >= k8BitCommands[width]) {
      uint32_t fetch = k8BitFetch[width];
      // At width 4, code 31 with fetched bits 1 gives 1 + ((31 - 30) << 2) = 5, the new width.
      uint32_t n = bits.GetBits(fetch) + ((v - k8BitCommands[width]) << fetch);
      if (n != width) {
        width = n & 7;
        continue;
      }
      // A command naming the current width is an escape instead: 0 to 6 stand for the values 248
      // to 254, and 7 needs one more bit, 1 to end the block or 0 for 255.
      uint32_t d = bits.GetBits(3);
      if (d == 7) {
        if (bits.GetBits(1)) return;
        v = 255;
      } else {
        v = d + 248;
      }
    }
    uint8_t byte = image.u8(dataStart + v);  // the translation table; entries past the image read 0
    // The running sum starts at 0 for each block and carries across its sub-blocks.
    if (flags & kDelta) {
      sum = static_cast<uint8_t>(sum + byte);
      byte = sum;
    }
    out[subs.current.dest + pos] = byte;
    if (++pos >= subs.current.count) {
      pos = 0;
      // advance returns the same entry as long as it has room, so a filled one must be stepped
      // past first.
      ++subs.index;
      if (!subs.advance(1)) return;
    }
  }
}

void Unpack16(uint32_t width, uint16_t flags, MMCMPBITBUFFER &bits, SubBlocks &subs, uint8_t *out) {
  uint32_t sum = 0;
  uint32_t pos = 0;
  width &= 15;
  if (!subs.advance(2)) return;
  for (;;) {
    uint32_t v = bits.GetBits(width + 1);
    int32_t value;
    if (v >= k16BitCommands[width]) {
      uint32_t fetch = k16BitFetch[width];
      uint32_t n = bits.GetBits(fetch) + ((v - k16BitCommands[width]) << fetch);
      if (n != width) {
        width = n & 15;
        continue;
      }
      // The same escape as in Unpack8 with 4 bits: 0 to 14 give the codes 0xFFF0 to 0xFFFE, and 15
      // followed by a 0 bit gives -32768.
      uint32_t d = bits.GetBits(4);
      if (d == 15) {
        if (bits.GetBits(1)) return;
        value = -32768;
      } else {
        v = d + 0xFFF0;
        value = (v & 1) ? -static_cast<int32_t>((v + 1) >> 1) : static_cast<int32_t>(v >> 1);
      }
    } else {
      // Signs alternate in the lowest bit, so small magnitudes get short codes: 0, 1, 2, 3, 4
      // become 0, -1, 1, -2, 2.
      value = (v & 1) ? -static_cast<int32_t>((v + 1) >> 1) : static_cast<int32_t>(v >> 1);
    }
    uint32_t word = static_cast<uint32_t>(value);
    if (flags & kDelta) {
      sum += word;
      word = sum;
    } else if (!(flags & kSigned)) {
      word ^= 0x8000;
    }
    // pos counts 16-bit words while dest is a byte offset; the word is stored low byte first.
    uint8_t *at = out + subs.current.dest + 2ull * pos;
    at[0] = static_cast<uint8_t>(word);
    at[1] = static_cast<uint8_t>(word >> 8);
    if (++pos >= subs.current.count) {
      pos = 0;
      ++subs.index;
      if (!subs.advance(2)) return;
    }
  }
}

// Both arguments change only on success, when they describe the new buffer; the old image is not
// freed here.
bool MMCMPUnpackImage(const uint8_t **imagePtr, uint32_t *lengthPtr) {
  const Image image(*imagePtr, *lengthPtr);
  if (*imagePtr == nullptr || *lengthPtr <= 255 || !image.matches(0, "ziRCONia")) return false;
  const uint16_t headerSize = image.le16(8);
  const uint16_t blockCount = image.le16(12);
  const uint32_t unpackedSize = image.le32(14);
  const uint32_t tableOffset = image.le32(18);
  if (headerSize < 14 || blockCount == 0 || unpackedSize <= 15 || unpackedSize > kMmcmpMaxSize) return false;
  if (tableOffset >= image.size || !image.has(tableOffset, 4ull * blockCount)) return false;
  uint8_t *out = reinterpret_cast<uint8_t *>(CSoundFile::AllocateSample(unpackedSize));
  if (out == nullptr) return false;

  for (uint32_t b = 0; b < blockCount; ++b) {
    const uint64_t block = image.le32(tableOffset + 4ull * b);
    const uint16_t subCount = image.le16(block + 12);
    // A block whose header or sub-block table reaches the image end stops the loop, yet the output
    // of earlier blocks is kept and the call still succeeds.
    if (block + kBlockHeader >= image.size || block + kBlockHeader + 8ull * subCount >= image.size) break;
    const uint32_t packedSize = image.le32(block + 4);
    const uint16_t flags = image.le16(block + 14);
    const uint16_t tableSize = image.le16(block + 16);
    const uint16_t initialWidth = image.le16(block + 18);
    const uint64_t dataStart = block + kBlockHeader + 8ull * subCount;
    SubBlocks subs{image, block + kBlockHeader, subCount, 0, unpackedSize};
    if (!(flags & kCompressed)) {
      UnpackStored(image, dataStart, subs, out);
      continue;
    }
    // packedSize counts from the translation table, so the bit stream is what remains after
    // tableSize bytes. Clamping both ends leaves an empty stream, read as zeros, when the sizes
    // disagree.
    uint64_t streamStart = dataStart + tableSize, streamEnd = dataStart + packedSize;
    if (streamEnd > image.size) streamEnd = image.size;
    if (streamStart > streamEnd) streamStart = streamEnd;
    MMCMPBITBUFFER bits;
    bits.src = image.data + streamStart;
    bits.end = image.data + streamEnd;
    if (flags & kSixteen) {
      Unpack16(initialWidth, flags, bits, subs, out);
    } else {
      Unpack8(image, dataStart, initialWidth, flags, bits, subs, out);
    }
  }
  *imagePtr = out;
  *lengthPtr = unpackedSize;
  return true;
}

constexpr uint32_t kPP20Min = 512, kPP20Max = 0x400000;

// Reads backwards from the byte before the trailer; at the first byte of the packed area it stays and
// reads that byte again.
struct _PPBITBUFFER {
  uint32_t bitCount = 0;
  uint32_t current = 0;
  const uint8_t *start;
  const uint8_t *pointer;

  uint32_t GetBits(uint32_t n) {
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (bitCount == 0) {
        if (pointer > start) --pointer;
        current = *pointer;
        bitCount = 8;
      }
      // Bits leave each byte lowest first but build the result highest first: two bits from 0x01
      // give 2, not 1.
      result = result << 1 | (current & 1);
      current >>= 1;
      --bitCount;
    }
    return result;
  }
};

}  // namespace

// packed starts with four offset widths and ends with a 4-byte trailer; output is written from its
// last byte down to its first.
void PP20_DoUnpack(const uint8_t *packed, uint32_t packedLength, uint8_t *out, uint32_t outLength) {
  if (packedLength < 8) return;
  _PPBITBUFFER bits;
  bits.start = packed;
  bits.pointer = packed + packedLength - 4;
  // The last trailer byte is the number of bits to discard before the first real one.
  bits.GetBits(packed[packedLength - 1]);
  uint32_t left = outLength;
  while (left > 0) {
    if (!bits.GetBits(1)) {
      // Length groups run until one below 3; a run longer than what is left can only be corrupt, and
      // everything after it is beyond the output start anyway.
      uint32_t n = 1, c;
      // Groups 3, 3, 1 give a run of 1 + 3 + 3 + 1 = 8 literal bytes.
      do {
        c = bits.GetBits(2);
        n += c;
      } while (c == 3 && n <= left);
      if (n > left) n = left;
      while (n-- > 0) out[--left] = static_cast<uint8_t>(bits.GetBits(8));
      if (left == 0) break;
    }
    uint32_t c = bits.GetBits(2);
    uint32_t n = c + 1;
    // The 2-bit length code also selects which of the four leading widths applies to the offset.
    uint32_t width = packed[c];
    uint32_t offset;
    if (n == 4) {
      offset = bits.GetBits(bits.GetBits(1) ? width : 7);
      uint32_t e;
      // Only the longest code extends, in 3-bit groups until one is below 7: 7 then 2 makes n 13,
      // which copies 14 bytes.
      while (n < left) {
        e = bits.GetBits(3);
        n += e;
        if (e != 7) break;
      }
    } else {
      offset = bits.GetBits(width);
    }
    // Copies n + 1 bytes from output already written above. Going byte by byte matters for
    // overlaps: offset 0 repeats the byte just written.
    for (uint32_t i = 0; i <= n && left > 0; ++i) {
      uint64_t source = static_cast<uint64_t>(left) + offset;
      out[left - 1] = source < outLength ? out[source] : 0;
      --left;
    }
  }
}

bool PP20_Unpack(const uint8_t **imagePtr, uint32_t *lengthPtr) {
  const uint8_t *image = *imagePtr;
  const uint32_t length = *lengthPtr;
  if (image == nullptr || length <= 255 || memcmp(image, "PP20", 4) != 0) return false;
  // The unpacked size is 24 bits, high byte first: 0x00, 0x10, 0x00 is 4096.
  const uint32_t unpackedSize = static_cast<uint32_t>(image[length - 4]) << 16 | image[length - 3] << 8 |
                                image[length - 2];
  // Limiting the claim to 16 times the packed length keeps a tiny file from requesting a large
  // buffer.
  if (unpackedSize < kPP20Min || unpackedSize > kPP20Max || unpackedSize > 16ull * length) return false;
  uint8_t *out = reinterpret_cast<uint8_t *>(CSoundFile::AllocateSample(unpackedSize));
  if (out == nullptr) return false;
  PP20_DoUnpack(image + 4, length - 4, out, unpackedSize);
  *imagePtr = out;
  *lengthPtr = unpackedSize;
  return true;
}

bool MMCMP_Unpack(const uint8_t **image, uint32_t *length) {
  // A failed PP20 attempt leaves both arguments untouched, so the second unpacker sees the same
  // image. Only one layer is removed per call.
  return PP20_Unpack(image, length) || MMCMPUnpackImage(image, length);
}

}  // namespace cadrel
