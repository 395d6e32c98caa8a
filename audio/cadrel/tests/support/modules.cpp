// Test-side module builder; see modules.h.
#include "support/modules.h"

#include <algorithm>
#include <cstring>

namespace cadreltest {

// These helpers append bytes to a growing vector, and build_mod uses them to write a MOD in file
// order: title, sample headers, order list, tag, patterns, then sample data. Nothing is patched
// afterwards, so the order of the calls is the file layout. MOD words are big-endian, hence the be
// variants there. The packed sample form comes from mod_adpcm, which puts its step table ahead of
// the codes.
void put16le(bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(bytes &b, uint32_t v) {
  put16le(b, v & 0xFFFF);
  put16le(b, v >> 16);
}
void put16be(bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void put32be(bytes &b, uint32_t v) {
  put16be(b, v >> 16);
  put16be(b, v & 0xFFFF);
}
void put_text(bytes &b, const std::string &text, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Notes outside 37..108 are clamped to the nearest end. Note 49 is index 12 and gives 856, half of
// note 37's 1712.
uint16_t mod_period(int note) {
  static const uint16_t table[72] = {
      1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762, 720, 678, 640,
      604,  570,  538,  508,  480,  453,  428,  404,  381,  360,  339, 320, 302, 285, 269, 254, 240, 226,
      214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113, 107, 101, 95,  90,  85,  80,
      75,   71,   67,   63,   60,   56,   53,   50,   47,   45,   42,  40,  37,  35,  33,  31,  30,  28};
  return table[std::clamp(note, 37, 108) - 37];
}

bytes mod_adpcm(const std::vector<int8_t> &frames) {
  static const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -48, -64};
  // The decoder needs the 16 steps before any code, so they lead the output.
  bytes out(table, table + 16);
  int state = 0;
  auto pack = [&](int next) {
    int d = next - state, code = d >= 0 ? 7 : 15;
    if (d >= 0) {
      for (int i = 0; i < 7; ++i) {
        if (d <= table[i + 1]) {
          code = i;
          break;
        }
      }
    } else {
      for (int i = 8; i < 15; ++i) {
        if (d >= table[i + 1]) {
          code = i;
          break;
        }
      }
    }
    // The next difference is taken from the value a decoder will have reached, not from the source
    // frame, so rounding in one step does not add up over the sample.
    state = static_cast<int8_t>(state + table[code]);
    return code;
  };
  for (size_t i = 0; i < frames.size(); i += 2) {
    int lo = pack(frames[i]);
    // Two codes share a byte, the earlier frame in the low half. An odd count is completed with a
    // target of 0.
    int hi = pack(i + 1 < frames.size() ? frames[i + 1] : 0);
    out.push_back(static_cast<uint8_t>(lo | hi << 4));
  }
  return out;
}

bytes build_mod(const ModSpec &spec) {
  const bool tagged = !spec.tag.empty();
  // The tag is what tells a reader to expect 31 sample headers, so both must change together.
  const size_t sampleSlots = tagged ? 31 : 15;
  bytes b;
  put_text(b, spec.title, 20);
  for (size_t i = 0; i < sampleSlots; ++i) {
    // Slots without a sample are still written, with length 0, because every later offset depends
    // on a fixed header count.
    ModSample s = i < spec.samples.size() ? spec.samples[i] : ModSample{};
    put_text(b, s.name, 22);
    put16be(b, static_cast<uint32_t>(s.data.size() / 2));
    b.push_back(s.finetune & 0x0F);
    b.push_back(s.volume);
    put16be(b, s.loopStartWords);
    put16be(b, s.loopLengthWords);
  }
  const int orderCount = spec.orderCount >= 0 ? spec.orderCount : static_cast<int>(spec.orders.size());
  b.push_back(static_cast<uint8_t>(orderCount));
  b.push_back(spec.restart);
  int highest = -1;
  for (size_t i = 0; i < 128; ++i) {
    uint8_t o = i < spec.orders.size() ? spec.orders[i] : 0;
    b.push_back(o);
    // Entries from 128 up name no pattern here. Unused entries are written as 0, so a short list
    // always yields at least pattern 0.
    if (o < 128) highest = std::max(highest, static_cast<int>(o));
  }
  if (tagged) put_text(b, spec.tag, 4);
  const int patternCount = spec.patternCount >= 0 ? spec.patternCount : highest + 1;
  for (int p = 0; p < patternCount; ++p) {
    for (int i = 0; i < 64 * spec.channels; ++i) {
      ModCell c;
      if (p < static_cast<int>(spec.patterns.size()) && i < static_cast<int>(spec.patterns[p].size())) {
        c = spec.patterns[p][i];
      }
      // The instrument number is split: its high bit goes here and its low four bits beside the
      // effect. Period 428 (0x1AC) with instrument 1 becomes 01 AC 10 00.
      b.push_back(static_cast<uint8_t>((c.instrument & 0x10) | (c.period >> 8 & 0x0F)));
      b.push_back(static_cast<uint8_t>(c.period));
      b.push_back(static_cast<uint8_t>((c.instrument & 0x0F) << 4 | (c.effect & 0x0F)));
      b.push_back(c.param);
    }
  }
  // Sample data has no offsets in the file; a reader finds it by adding up the header lengths, so
  // it must follow the header order.
  for (const ModSample &s : spec.samples) {
    if (s.adpcm) {
      put_text(b, "ADPCM", 5);
      bytes packed = mod_adpcm(s.data);
      b.insert(b.end(), packed.begin(), packed.end());
    } else {
      for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
    }
  }
  return b;
}

}  // namespace cadreltest
