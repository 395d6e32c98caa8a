// Writes the open, video and sequence targets' seed corpora with the test-side writers. Not part of the build;
// run by hand after changing the writers (B is a build directory with movieplay configured):
//   g++ -std=c++20 -I../tests -I../../../testsupport -I../../../tools/mpegtables/include \
//       -I$B/generated/mpegtables corpus_seeds.cpp ../tests/support/frames.cpp \
//       ../../../testsupport/mpeg_writer.cpp ../../../testsupport/mpeg_video_writer.cpp -o /tmp/seeds && \
//       /tmp/seeds corpus/open corpus/video corpus/sequence
#include <cstdio>
#include <string>

#include "mpeg_video_writer.h"
#include "mpeg_writer.h"
#include "seed_file.h"
#include "support/frames.h"

static void put(const std::string &dir, const char *name, uint8_t choice, const std::vector<uint8_t> &body) {
  testsupport::write_seed(dir, name, {choice}, body);
}

int main(int argc, char **argv) {
  if (argc != 4) return 1;
  const std::string dir = argv[1];
  mpegtest::AudioParams p;
  p.kbps = 64;
  p.mode = 1;
  p.mode_extension = 1;
  p.crc = true;
  put(dir, "layer2_joint", 0x20, mpegtest::encode_audio(p, mpegtest::tone(44100, 2, 1152 * 3, {440.0}, 0.5), 3));
  p.layer = 1;
  p.kbps = 64;
  p.mode = 3;
  p.crc = false;
  put(dir, "layer1_mono", 0x41, mpegtest::encode_audio(p, mpegtest::tone(44100, 1, 384 * 3, {440.0}, 0.5), 3));
  mpegtest::AudioParams lsf;
  lsf.version = 1;
  lsf.kbps = 32;
  lsf.rate = 16000;
  put(dir, "layer2_lsf", 0x06, mpegtest::encode_audio(lsf, mpegtest::tone(16000, 2, 1152 * 2, {300.0}, 0.5), 2));
  put(dir, "layer3_silence", 0x02, mptest::layer3_silence(3, false));
  put(dir, "layer3_lsf_mono", 0x01, mptest::layer3_silence(3, true, true));
  std::vector<uint8_t> tagged = mptest::id3v2_tag(40, true);
  const std::vector<uint8_t> frames = mptest::layer3_silence(2, true);
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  put(dir, "tagged", 0x00, tagged);
  p.layer = 2;
  p.mode = 0;
  p.kbps = 64;
  const std::vector<uint8_t> audio = mpegtest::encode_audio(p, mpegtest::tone(44100, 2, 1152 * 2, {440.0}, 0.5), 2);
  put(dir, "system", 0x00, mpegtest::mux_system(mpegtest::packetize(0xC0, audio, 200, 0.1)));
  // Junk after the first frame, a header of the stream's kind inside it: bare and in a system stream.
  std::vector<uint8_t> junk = audio;
  const std::vector<uint8_t> j = {0xFF, 0xFF, 0xF0, 0x00, 0x12, 0xFF, 0xFD, 0x50, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  junk.insert(junk.begin() + mpegtest::frame_bytes(p), j.begin(), j.end());
  put(dir, "junk_between_frames", 0x00, junk);
  put(dir, "system_junk", 0x00, mpegtest::mux_system(mpegtest::packetize(0xC0, junk, 100, 0.1)));

  const std::string video_dir = argv[2];
  mpegtest::VideoParams v;
  v.width = 40, v.height = 24;
  std::vector<mpegtest::YuvPicture> sources;
  for (int i = 0; i < 4; ++i) sources.push_back(mpegtest::pattern_picture(40, 24, i));
  std::vector<mpegtest::VideoPictureSpec> pics(4);
  pics[1].type = 'P', pics[1].source = 3;
  pics[1].choose = [](int mx, int) {
    return mpegtest::MbChoice{mx == 1 ? mpegtest::MbMode::Skip : mpegtest::MbMode::Forward, 3, -1, 0, 0};
  };
  pics[2].type = 'B', pics[2].source = 1;
  pics[3].type = 'B', pics[3].source = 2;
  pics[3].choose = [](int mx, int) {
    return mpegtest::MbChoice{mx == 0 ? mpegtest::MbMode::Intra : mpegtest::MbMode::Backward, 0, 0, -2, 1};
  };
  const std::vector<uint8_t> ipbb = mpegtest::encode_video(v, sources, pics).stream;
  put(video_dir, "ipbb", 0x00, ipbb);
  v.custom_intra = v.custom_non_intra = true;
  for (int i = 0; i < 64; ++i) v.intra[i] = uint8_t(8 + i), v.non_intra[i] = uint8_t(16 + i / 2);
  pics.resize(1);
  put(video_dir, "intra_matrices", 0x00, mpegtest::encode_video(v, sources, pics).stream);
  std::vector<mpegtest::Packet> both = mpegtest::packetize(0xE0, ipbb, 300, 0.0);
  for (mpegtest::Packet &a : mpegtest::packetize(0xC0, audio, 250, 0.0)) both.push_back(a);
  std::vector<uint8_t> system_both = mpegtest::mux_system(both);
  put(video_dir, "system_both", 0x01, system_both);
  // Two groups with time codes, shown from the last one, or seeked into; D pictures; quantiser scales
  // changed per macroblock.
  mpegtest::VideoParams g;
  g.width = 32, g.height = 16;
  g.rate_code = 3;
  std::vector<mpegtest::VideoPictureSpec> groups(4);
  groups[1].type = 'P', groups[1].source = 1;
  groups[2].source = 2, groups[2].group = mpegtest::TimeCode{0, 1, 2, 5};
  groups[3].type = 'P', groups[3].source = 3;
  const std::vector<uint8_t> grouped = mpegtest::encode_video(g, sources, groups).stream;
  put(video_dir, "groups_final", 0x02, grouped);
  std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xE0, grouped, 150);
  for (size_t i = 0; i < packets.size(); ++i) packets[i].pts = 60.0 + double(i);
  put(video_dir, "groups_seek", 0x06, mpegtest::mux_system(packets));
  std::vector<mpegtest::VideoPictureSpec> dc(2);
  dc[0].type = dc[1].type = 'D', dc[1].source = 1;
  put(video_dir, "dc_pictures", 0x00, mpegtest::encode_video(g, sources, dc).stream);
  std::vector<mpegtest::VideoPictureSpec> quant(2);
  quant[1].type = 'P', quant[1].source = 1;
  for (mpegtest::VideoPictureSpec &q : quant)
    q.choose = [](int mx, int) {
      mpegtest::MbChoice c{mx == 0 ? mpegtest::MbMode::Intra : mpegtest::MbMode::Forward, 1, 1, 0, 0};
      c.quant = 3 + mx * 9;
      return c;
    };
  put(video_dir, "quant_changes", 0x00, mpegtest::encode_video(g, sources, quant).stream);

  // Call sequences (the call in the top four bits, its argument below) over the video target's system_both
  // seed, whose leading choice byte then lies before every repetition of the stream.
  const std::string sequence_dir = argv[3];
  system_both.insert(system_both.begin(), 0x01);
  auto calls = [&](const char *name, int repeats, std::vector<uint8_t> codes) {
    codes.insert(codes.begin(), {uint8_t(codes.size()), uint8_t(repeats - 1)});
    testsupport::write_seed(sequence_dir, name, codes, system_both);
  };
  enum : uint8_t {
    Play = 0x00,
    Pause = 0x10,
    Stop = 0x20,
    Rewind = 0x30,
    Seek = 0x40,
    Skip = 0x50,
    Sound = 0x60,
    Pictures = 0x70,
    Pull = 0x80,
    Wait = 0x90,
    Loop = 0xA0,
    Status = 0xB0
  };
  // Play, the sound switched off, 6 ms, a seek to the end.
  calls("sound_off_then_seek", 30, {Play, Sound | 0, Wait | 6, Seek | 15});
  calls("sound_off_after_pause", 30, {Play, Pause, Sound | 0, Wait | 6, Seek | 0, Play, Pull | 15, Stop});
  calls("sound_off_and_on", 8, {Play, Sound | 0, Wait | 3, Sound | 1, Play, Pull | 7, Seek | 7, Pull | 7, Rewind});
  calls("loop_skip_pictures_off", 4,
        {Loop | 1, Play, Pull | 15, Pull | 15, Pull | 15, Status, Skip | 2, Play, Sound | 0, Status, Pictures | 0, Play,
         Sound | 1, Play, Pull | 15, Status});
  return 0;
}
