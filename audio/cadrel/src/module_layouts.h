// The fixed sizes of the tracker formats that cadrel both reads and writes, in one place for the reader and
// the writer of each.
#pragma once

#include <stdint.h>

namespace cadrel {

constexpr uint32_t kItHeaderSize = 192;
constexpr uint32_t kItInstrumentSize = 554;
constexpr uint32_t kItSampleHeaderSize = 80;
constexpr uint32_t kItEnvelopeNodes = 25;
constexpr uint32_t kItChannelNameLength = 20;

constexpr uint32_t kS3mHeaderSize = 96;
constexpr uint32_t kS3mSampleHeaderSize = 80;
constexpr uint32_t kS3mRows = 64;

constexpr uint32_t kXmMinSize = 512;
constexpr uint32_t kXmSampleHeaderSize = 40;
constexpr uint32_t kXmEnvelopePoints = 12;
constexpr uint32_t kXmChannelNameLength = 20;
constexpr uint8_t kXmAdpcmMark = 0xAD;  // a sample's reserved byte: 4-bit ADPCM data

constexpr uint32_t kModSampleHeaderSize = 30;
constexpr uint32_t kModRows = 64;

}  // namespace cadrel
