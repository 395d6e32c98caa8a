// Test-side MPEG writers: an MPEG audio encoder for Layers I and II (the analysis filterbank of ISO/IEC
// 11172-3 Annex C with a fixed bit allocation), MPEG-1 and the lower sampling frequencies, every channel
// mode, with or without CRC; and an MPEG-1 system-stream muxer with chosen clock references and time
// stamps. Their output feeds the decoders' tests; the expected samples come from the source signal.
#pragma once

#include <stdint.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace mpegtest {

struct AudioParams {
  int version = 0;  // 0 MPEG-1, 1 the lower sampling frequencies
  int layer = 2;  // 1 or 2
  int kbps = 192;
  int rate = 44100;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int mode_extension = 0;
  bool crc = false;
  bool padding = false;  // set the padding bit on every frame (the frame grows by one slot)
};

int channels_of(const AudioParams &p);
int samples_per_frame(const AudioParams &p);
int frame_bytes(const AudioParams &p);
// The four header bytes.
std::vector<uint8_t> header_bytes(const AudioParams &p);

// Encodes `frames` frames of interleaved samples in [-1, 1] (channels_of(p) per instant; missing samples
// are silence).
std::vector<uint8_t> encode_audio(const AudioParams &p, const std::vector<float> &pcm, int frames);

// A sine of `hz` at `amplitude` per channel, interleaved, for `samples` instants.
std::vector<float> tone(int rate, int channels, size_t samples, const std::vector<double> &hz, double amplitude);

// One packet of a system stream.
struct Packet {
  uint8_t stream_id = 0xC0;
  std::vector<uint8_t> payload;
  double pts = -1.0;  // seconds; negative: none
  int stuffing = 0;  // 0xFF bytes before the packet's header fields
};

struct MuxOptions {
  double first_scr = 0.0;
  double scr_step = 0.01;  // seconds between packs
  int packets_per_pack = 1;
  bool system_header = true;
  bool end_code = true;
};

// A pack header, a system header listing the streams of `packets` (when asked), then the packets, a new pack
// header every packets_per_pack packets, and the end code.
std::vector<uint8_t> mux_system(const std::vector<Packet> &packets, const MuxOptions &options = {});

// Splits an elementary stream into packets of at most `size` payload bytes.
std::vector<Packet> packetize(uint8_t stream_id, const std::vector<uint8_t> &data, size_t size,
                              double first_pts = -1.0);

// The bytes of a file of the shared data folder, for the writers' own tables.
std::string shared_data(const char *name);

// Calls `row(section, fields)` for each data line of such a table file: a "[name]" line opens a section,
// blank lines and "#" comments are passed over, and `fields` reads the line's words.
void for_each_table_row(const std::string &text,
                        const std::function<void(const std::string &section, std::istringstream &fields)> &row);

}  // namespace mpegtest
