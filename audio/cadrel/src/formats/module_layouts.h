// The fixed sizes of the tracker formats that cadrel both reads and writes, in one place for the reader and
// the writer of each.
#pragma once

#include <stdint.h>

namespace cadrel {

namespace it_layout {
constexpr uint32_t kHeaderSize = 192;
constexpr uint32_t kInstrumentSize = 554;
constexpr uint32_t kSampleHeaderSize = 80;
constexpr uint32_t kEnvelopeNodes = 25;
constexpr uint32_t kChannelNameLength = 20;
}  // namespace it_layout

namespace s3m_layout {
constexpr uint32_t kHeaderSize = 96;
constexpr uint32_t kSampleHeaderSize = 80;
constexpr uint32_t kRows = 64;
}  // namespace s3m_layout

namespace xm_layout {
constexpr uint32_t kMinSize = 512;
constexpr uint32_t kSampleHeaderSize = 40;
constexpr uint32_t kEnvelopePoints = 12;
constexpr uint32_t kChannelNameLength = 20;
constexpr uint8_t kAdpcmMark = 0xAD;  // a sample's reserved byte: 4-bit ADPCM data
}  // namespace xm_layout

namespace mod_layout {
constexpr uint32_t kSampleHeaderSize = 30;
constexpr uint32_t kRows = 64;
}  // namespace mod_layout

}  // namespace cadrel
