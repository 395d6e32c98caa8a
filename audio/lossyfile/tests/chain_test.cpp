// Chained files: links one after another, made by the test-side writer and from Debian's sounds with their
// pages given serial numbers of ours. Read from open, and again after every seek call to 0 made from inside
// each link, a chain gives each link's audio in order, the audio the link gives as a file of its own; the
// totals and the positions agree with it. And the foreign streams a link may begin with cost work in
// proportion to their number.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "ogg_page_writer.h"
#include "sound_files.h"
#include "support/memory_source.h"
#include "vorbis_writer.h"

namespace {

using testfile::memory_source;
using testsupport::vorbis_stream_params;

// The file with every page's serial number replaced (RFC 3533 framing: a little-endian field at byte 14).
std::vector<uint8_t> with_serial(std::vector<uint8_t> bytes, uint32_t serial) {
  for (const testfile::page_span &span : testfile::page_spans(bytes)) {
    for (int i = 0; i < 4; ++i) bytes[span.offset + 14 + size_t(i)] = uint8_t(serial >> (8 * i));
    testfile::reseal_page(bytes, span);
  }
  return bytes;
}

// One link of a chain and what it gives alone.
struct Link {
  std::vector<uint8_t> bytes;
  std::vector<int16_t> audio;
  int channels = 0;
  int64_t frames = 0;
  int lap = 0;  // the frames a lapping seek into the link's start may blend
};

Link link_of(std::vector<uint8_t> bytes) {
  Link l;
  l.bytes = std::move(bytes);
  memory_source src;
  src.bytes = l.bytes;
  ov_file vf;
  EXPECT_EQ(testfile::open_memory(&vf, &src), 0);
  l.channels = ov_info(&vf, -1)->channels;
  l.frames = ov_pcm_total(&vf, -1);
  l.lap = vorbis_info_blocksize(ov_info(&vf, -1), 0) / 2;
  const testfile::decoded d = testfile::read_all(&vf);
  EXPECT_EQ(d.result, 0);
  l.audio = d.samples;
  EXPECT_EQ(int64_t(l.audio.size()), l.frames * l.channels);
  ov_clear(&vf);
  return l;
}

struct Chain {
  std::string name;
  std::vector<Link> links;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (const Link &l : links) out.insert(out.end(), l.bytes.begin(), l.bytes.end());
    return out;
  }
  std::vector<int16_t> audio() const {
    std::vector<int16_t> out;
    for (const Link &l : links) out.insert(out.end(), l.audio.begin(), l.audio.end());
    return out;
  }
  int64_t frames_before(size_t link) const {
    int64_t n = 0;
    for (size_t i = 0; i < link; ++i) n += links[i].frames;
    return n;
  }
};

// Links of the test-side writer: short ones (one audio page that also ends the stream) and longer ones,
// mono and stereo, at two rates; `one_serial` gives them all the same serial number.
Chain made_chain(int count, bool one_serial) {
  static constexpr int64_t kFrames[] = {700, 9000, 300, 2500, 6000, 1, 4100, 800, 12000, 2049};
  Chain c;
  c.name = std::to_string(count) + (one_serial ? " made links, one serial" : " made links, many serials");
  for (int i = 0; i < count; ++i) {
    vorbis_stream_params p;
    p.channels = 1 + i % 2;
    p.rate = i % 3 == 2 ? 22050 : 44100;
    p.frames = kFrames[i % 10];
    p.serial = one_serial ? 0x5eed : 100 + i;
    p.seed = uint32_t(17 + i);
    p.pattern = testsupport::block_pattern::mixed;
    c.links.push_back(link_of(testsupport::write_vorbis_file(p)));
  }
  return c;
}

// Debian's sounds one after another, each copy with a serial number of its own or all with one.
Chain sound_chain(const std::vector<std::string> &names, bool one_serial) {
  Chain c;
  for (size_t i = 0; i < names.size(); ++i) {
    c.name += (i ? " + " : "") + names[i];
    const std::vector<uint8_t> file = testsound::read_file(std::string(testsound::kSoundDir) + "/" + names[i]);
    if (file.empty()) return Chain{};
    c.links.push_back(link_of(with_serial(file, one_serial ? 4000 : uint32_t(5000 + i))));
  }
  c.name += one_serial ? ", one serial" : ", many serials";
  return c;
}

std::vector<Chain> sound_chains() {
  const std::vector<std::vector<std::string>> lists = {
      {"phone-outgoing-calling.oga", "phone-outgoing-calling.oga", "phone-outgoing-calling.oga"},
      {"bell.oga", "bell.oga"},
      {"bell.oga", "complete.oga", "phone-outgoing-calling.oga", "message.oga", "dialog-warning.oga"},
  };
  std::vector<Chain> out;
  for (bool one_serial : {false, true}) {
    for (const auto &names : lists) {
      Chain c = sound_chain(names, one_serial);
      if (!c.links.empty()) out.push_back(std::move(c));
    }
  }
  return out;
}

struct SeekCall {
  const char *name;
  int (*to_zero)(ov_file *);
  bool laps;  // blends the first frames with the audio before the seek
};

constexpr SeekCall kSeeksToZero[] = {
    {"ov_raw_seek", [](ov_file *vf) { return ov_raw_seek(vf, 0); }, false},
    {"ov_pcm_seek", [](ov_file *vf) { return ov_pcm_seek(vf, 0); }, false},
    {"ov_pcm_seek_page", [](ov_file *vf) { return ov_pcm_seek_page(vf, 0); }, false},
    {"ov_time_seek", [](ov_file *vf) { return ov_time_seek(vf, 0); }, false},
    {"ov_time_seek_page", [](ov_file *vf) { return ov_time_seek_page(vf, 0); }, false},
    {"ov_raw_seek_lap", [](ov_file *vf) { return ov_raw_seek_lap(vf, 0); }, true},
    {"ov_pcm_seek_lap", [](ov_file *vf) { return ov_pcm_seek_lap(vf, 0); }, true},
    {"ov_pcm_seek_page_lap", [](ov_file *vf) { return ov_pcm_seek_page_lap(vf, 0); }, true},
    {"ov_time_seek_lap", [](ov_file *vf) { return ov_time_seek_lap(vf, 0); }, true},
    {"ov_time_seek_page_lap", [](ov_file *vf) { return ov_time_seek_page_lap(vf, 0); }, true},
};

// The decode from the start: every link's audio in order, positions at the end of the file. A lapping
// seek may change the first `lap` frames, which are compared by count only.
void expect_whole_chain(ov_file *vf, const Chain &c, int64_t file_bytes, int lap = 0) {
  const std::vector<int16_t> want = c.audio();
  EXPECT_EQ(ov_pcm_tell(vf), 0);
  EXPECT_LE(ov_raw_tell(vf), vf->offsets[1]) << "the position is in link 0";
  const testfile::decoded d = testfile::read_all(vf);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.gaps, 0);
  const std::vector<int16_t> &got = d.samples;
  ASSERT_EQ(got.size(), want.size());
  const size_t skip = std::min(got.size(), size_t(lap) * size_t(c.links[0].channels));
  EXPECT_TRUE(std::equal(got.begin() + long(skip), got.end(), want.begin() + long(skip)));
  std::vector<int> sounding;
  for (size_t i = 0; i < c.links.size(); ++i)
    if (c.links[i].frames > 0) sounding.push_back(int(i));
  if (lap == 0) {
    EXPECT_EQ(d.links, sounding);
  }
  EXPECT_EQ(ov_pcm_tell(vf), ov_pcm_total(vf, -1));
  EXPECT_EQ(ov_raw_tell(vf), file_bytes);
}

void check_chain(const Chain &c) {
  SCOPED_TRACE(c.name);
  memory_source src;
  src.bytes = c.bytes();
  const int64_t size = int64_t(src.bytes.size());
  ov_file vf;
  ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
  ASSERT_EQ(ov_streams(&vf), int32_t(c.links.size()));
  for (size_t i = 0; i < c.links.size(); ++i) {
    EXPECT_EQ(ov_pcm_total(&vf, int(i)), c.links[i].frames) << i;
    EXPECT_EQ(ov_raw_total(&vf, int(i)), int64_t(c.links[i].bytes.size())) << i;
  }
  EXPECT_EQ(ov_pcm_total(&vf, -1), c.frames_before(c.links.size()));
  {
    SCOPED_TRACE("read from open");
    expect_whole_chain(&vf, c, size);
  }
  for (size_t link = 0; link < c.links.size(); ++link) {
    if (c.links[link].frames == 0) continue;
    for (const SeekCall &call : kSeeksToZero) {
      SCOPED_TRACE(std::string(call.name) + " to 0 from link " + std::to_string(link));
      ASSERT_EQ(ov_pcm_seek(&vf, c.frames_before(link) + c.links[link].frames / 2), 0);
      std::vector<char> buf(256);
      int in = -1;
      ASSERT_GT(ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &in), 0);
      ASSERT_EQ(in, int(link));
      ASSERT_EQ(call.to_zero(&vf), 0);
      expect_whole_chain(&vf, c, size, call.laps ? c.links[0].lap : 0);
    }
  }
  ov_clear(&vf);
}

TEST(Chains, MadeChainsOfOneToTenLinks) {
  for (bool one_serial : {false, true})
    for (int count = 1; count <= 10; ++count) check_chain(made_chain(count, one_serial));
}

TEST(Chains, DebianSoundsChained) {
  const std::vector<Chain> chains = sound_chains();
  if (chains.empty()) GTEST_SKIP() << "no sounds in " << testsound::kSoundDir << " (sound-theme-freedesktop)";
  for (const Chain &c : chains) check_chain(c);
}

TEST(Chains, ReadFromOpenWhateverTheSourceHandsOutAtATime) {
  std::vector<Chain> chains = sound_chains();
  chains.push_back(made_chain(4, false));
  for (const Chain &c : chains) {
    for (int64_t piece : {1, 7, 4096, 0}) {
      SCOPED_TRACE(c.name + ", source pieces of " + std::to_string(piece));
      memory_source src;
      src.bytes = c.bytes();
      src.max_read = piece;
      ov_file vf;
      ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
      expect_whole_chain(&vf, c, int64_t(src.bytes.size()));
      ov_clear(&vf);
    }
  }
}

// `count` one-packet streams of distinct serial numbers begin before a Vorbis stream, and end after it.
std::vector<uint8_t> foreign_flood(int count) {
  std::vector<testsupport::ogg::page_writer> streams;
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    streams.emplace_back(uint32_t(1000 + i));
    streams.back().packet({'x'}, 0);
    streams.back().flush();
    for (const auto &page : streams.back().take_pages()) out.insert(out.end(), page.begin(), page.end());
  }
  vorbis_stream_params p;
  p.channels = 1;
  p.frames = 3000;
  p.serial = 7;
  const std::vector<uint8_t> vorbis = testsupport::write_vorbis_file(p);
  out.insert(out.end(), vorbis.begin(), vorbis.end());
  for (auto &stream : streams) {
    stream.packet({'y'}, 0, true);
    stream.flush();
    for (const auto &page : stream.take_pages()) out.insert(out.end(), page.begin(), page.end());
  }
  return out;
}

TEST(Chains, ForeignStreamsAtOpenCostWorkInProportion) {
  // Each doubling of the streams about doubles what opening and decoding asks of the heap and reads from the
  // source.
  uint64_t previous_heap = 0;
  int64_t previous_read = 0;
  for (int count : {2000, 4000, 8000, 16000}) {
    SCOPED_TRACE(count);
    memory_source src;
    src.bytes = foreign_flood(count);
    const uint64_t before = alloc_hook::bytes_requested();
    ov_file vf;
    ASSERT_EQ(testfile::open_memory(&vf, &src), 0);
    EXPECT_EQ(ov_streams(&vf), 1);
    EXPECT_EQ(ov_pcm_total(&vf, -1), 3000);
    EXPECT_EQ(ov_serialnumber(&vf, 0), 7);
    const testfile::decoded d = testfile::read_all(&vf);
    EXPECT_EQ(d.samples.size(), 3000u);
    EXPECT_EQ(d.result, 0);
    ov_clear(&vf);
    const uint64_t heap = alloc_hook::bytes_requested() - before;
    if (previous_heap != 0) {
      EXPECT_LT(double(heap) / double(previous_heap), 2.6) << heap << " after " << previous_heap;
      EXPECT_LT(double(src.bytes_read) / double(previous_read), 2.6) << src.bytes_read << " after " << previous_read;
    }
    previous_heap = heap;
    previous_read = src.bytes_read;
  }
}

TEST(Chains, ARepeatedForeignSerialIsStillABadHeader) {
  // Among many beginning pages, one serial number that begins twice in a link is refused.
  for (int count : {1, 2, 100, 5000}) {
    SCOPED_TRACE(count);
    memory_source src;
    for (int i = 0; i <= count; ++i) {
      testsupport::ogg::page_writer stream(uint32_t(1000 + (i < count ? i : count / 2)));
      stream.packet({'x'}, 0);
      stream.flush();
      for (const auto &page : stream.take_pages()) src.bytes.insert(src.bytes.end(), page.begin(), page.end());
    }
    vorbis_stream_params p;
    p.frames = 100;
    const std::vector<uint8_t> vorbis = testsupport::write_vorbis_file(p);
    src.bytes.insert(src.bytes.end(), vorbis.begin(), vorbis.end());
    ov_file vf;
    EXPECT_EQ(testfile::open_memory(&vf, &src), OV_BAD_HEADER);
  }
}

}  // namespace
