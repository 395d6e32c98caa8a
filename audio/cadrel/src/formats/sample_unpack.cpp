// Sample packings of single formats: AMS (run lengths, bit planes, deltas), DMF (a Huffman tree of 8-bit
// deltas) and MDL (variable-length deltas). None of them reads outside its source; missing bits are 0.
#include <stdlib.h>
#include <string.h>

#include "unpack.h"

namespace cadrel {

void AMSUnpack(const uint8_t *packed, uint32_t packedLength, uint8_t *out, uint32_t outLength, int8_t packByte) {
  if (outLength == 0) return;
  uint8_t *runs = static_cast<uint8_t *>(calloc(outLength, 1));
  if (runs == nullptr) return;
  const uint8_t pack = static_cast<uint8_t>(packByte);
  uint32_t in = 0, n = 0;
  while (n < outLength && in < packedLength) {
    uint8_t c = packed[in++];
    if (c != pack) {
      runs[n++] = c;
      continue;
    }
    if (in >= packedLength) break;
    uint8_t count = packed[in++];
    if (count == 0) {
      runs[n++] = pack;
      continue;
    }
    if (in >= packedLength) break;
    uint8_t value = packed[in++];
    for (uint32_t k = 0; k < count && n < outLength; ++k) runs[n++] = value;
  }
  // The run bytes, most significant bit first, are bit 7 of every output byte, then bit 6, ...
  uint64_t bit = 0;
  for (int plane = 7; plane >= 0; --plane) {
    for (uint32_t i = 0; i < outLength; ++i, ++bit) {
      if (runs[bit >> 3] & (0x80 >> (bit & 7))) out[i] |= static_cast<uint8_t>(1 << plane);
    }
  }
  free(runs);
  uint8_t value = 0;
  for (uint32_t i = 0; i < outLength; ++i) {
    uint8_t b = out[i];
    int delta = b == 0x80 ? -128 : (b & 0x80) ? -(b & 0x7F) : b;
    value = static_cast<uint8_t>(value - delta);
    out[i] = value;
  }
}

namespace {

struct DmfTree {
  const uint8_t *in;
  uint64_t inBits;  // 8 x input length
  uint64_t bit = 0;
  uint32_t nodeCount = 0;
  struct Node {
    int16_t left, right;
    uint8_t value;
  } nodes[256];

  bool exhausted() const { return bit >= inBits; }
  uint32_t read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      if (bit < inBits && (in[bit >> 3] >> (bit & 7) & 1)) v |= 1u << i;
    }
    return v;
  }
  // Pre-order: value, left flag, right flag, then the left subtree and the right one. A flag naming a node
  // past the 256th leaves that child absent.
  void newNode() {
    if (nodeCount > 255) return;
    uint32_t at = nodeCount;
    nodes[at].value = static_cast<uint8_t>(read(7));
    bool left = read(1), right = read(1);
    ++nodeCount;
    nodes[at].left = -1;
    nodes[at].right = -1;
    if (left && nodeCount < 256) {
      nodes[at].left = static_cast<int16_t>(nodeCount);
      newNode();
    }
    if (right && nodeCount < 256) {
      nodes[at].right = static_cast<int16_t>(nodeCount);
      newNode();
    }
  }
};

}  // namespace

uint32_t DMFUnpack(uint8_t *out, const uint8_t *in, const uint8_t *inEnd, uint32_t count) {
  if (in == nullptr || inEnd < in) return 0;
  DmfTree *tree = static_cast<DmfTree *>(malloc(sizeof(DmfTree)));
  if (tree == nullptr) return 0;
  tree->in = in;
  tree->inBits = static_cast<uint64_t>(inEnd - in) * 8;
  tree->bit = 0;
  tree->nodeCount = 0;
  tree->newNode();
  uint8_t value = 0, delta = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool sign = tree->read(1);
    uint32_t node = 0;
    for (;;) {
      int16_t child = tree->read(1) ? tree->nodes[node].right : tree->nodes[node].left;
      if (child < 0) break;
      node = static_cast<uint32_t>(child);
      delta = tree->nodes[node].value;
      if (tree->nodes[node].left < 0 || tree->nodes[node].right < 0 || tree->exhausted()) break;
    }
    uint8_t d = sign ? static_cast<uint8_t>(255 - delta) : delta;
    value = static_cast<uint8_t>(value + d);
    out[i] = i == 0 ? 0 : value;
  }
  uint64_t used = (tree->bit + 7) / 8;
  uint64_t length = static_cast<uint64_t>(inEnd - in);
  free(tree);
  return static_cast<uint32_t>(used < length ? used : length);
}

namespace {

struct MdlBits {
  const uint8_t *src;
  uint32_t srcLen;
  uint32_t next = 4;  // next source byte to feed
  uint32_t buffer = 0;
  uint32_t count = 32;

  uint8_t byte(uint32_t i) const { return i < srcLen ? src[i] : 0; }
  void start() { buffer = byte(0) | byte(1) << 8 | byte(2) << 16 | static_cast<uint32_t>(byte(3)) << 24; }
  uint32_t read(uint32_t k) {
    uint32_t v = buffer & ((1u << k) - 1);
    buffer >>= k;
    count -= k;
    if (count <= 24) {
      buffer |= static_cast<uint32_t>(byte(next++)) << count;
      count += 8;
    }
    return v;
  }
  // Past the source with nothing left buffered, every further bit is 0.
  bool dry() const { return next >= srcLen && buffer == 0; }
};

}  // namespace

void MDLUnpack(int8_t *out, uint32_t frames, const uint8_t *src, uint32_t srcLen, bool sixteen) {
  MdlBits bits{src, srcLen};
  bits.start();
  uint8_t acc = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    uint8_t low = sixteen ? static_cast<uint8_t>(bits.read(8)) : 0;
    bool sign = bits.read(1);
    uint32_t magnitude;
    if (bits.read(1)) {
      magnitude = bits.read(3);
    } else {
      magnitude = 8;
      while (!bits.read(1)) {
        if (bits.dry()) return;  // a run of zeros that can never end
        magnitude += 16;
      }
      magnitude += bits.read(4);
    }
    if (sign) magnitude = ~magnitude;
    acc = static_cast<uint8_t>(acc + magnitude);
    if (sixteen) {
      out[2 * i] = static_cast<int8_t>(low);
      out[2 * i + 1] = static_cast<int8_t>(acc);
    } else {
      out[i] = static_cast<int8_t>(acc);
    }
  }
}

}  // namespace cadrel
