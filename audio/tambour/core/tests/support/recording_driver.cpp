#include "support/recording_driver.h"

#include <algorithm>

namespace recording {
namespace {

state the_state;

void log(std::string text) { the_state.calls.push_back(std::move(text)); }
std::string n(uint64_t v) { return std::to_string(v); }

// Option parsing and detection write no log line, so expected call lists begin at Init.
void parse_options(const char *options) { the_state.options = options; }
int detect() { return the_state.detect; }
// The conversions are requested before SL_Load, which does the reading. The handle is the index in
// samples, so the first load after a reset gets 0; a failed load returns -1 and stores nothing.
int16_t sample_load(Tambour_SampleLoader *l, int kind) {
  log("SampleLoad " + n(static_cast<uint64_t>(kind)));
  if (the_state.load_as_16bit) SL_Sample8to16(l);
  SL_SampleSigned(l);
  // The spare element gives even an empty sample a real buffer; it is cut off again after loading.
  std::vector<int16_t> data(l->sample->length + 1);
  if (SL_Load(data.data(), l, l->sample->length) != 0) return -1;
  data.resize(l->sample->length);
  the_state.samples.push_back(std::move(data));
  return static_cast<int16_t>(the_state.samples.size() - 1);
}
// The stored data stays, so the handles of other samples keep their meaning.
void sample_unload(int16_t handle) { log("SampleUnload " + std::to_string(handle)); }
uint32_t sample_space(int) { return the_state.sample_space; }
uint32_t sample_length(int, Tambour_Sample *s) {
  // With bytes_per_sample at 32, a 16-bit sample of length 1000 takes 2032 bytes.
  return ((s->flags & SAMPLE_16BIT) ? s->length * 2 : s->length) + the_state.bytes_per_sample;
}
int init() {
  log("Init");
  return the_state.init_result;
}
void exit_driver() { log("Exit"); }
int set_voices() {
  // The counts are read from the library's globals, so the line shows what they were at the moment
  // of the call.
  log("SetNumVoices " + n(md_sngchn) + " " + n(md_sfxchn));
  return the_state.set_voices_result;
}
int play_start() {
  log("PlayStart");
  return 0;
}
void play_stop() { log("PlayStop"); }
void update() { log("Update"); }
void pause() { log("Pause"); }
void set_volume(uint8_t v, uint16_t volume) {
  log("VoiceSetVolume " + n(v) + " " + n(volume));
  the_state.voices[v].volume = volume;
}
// The getters return the last value set and leave no trace in the log.
uint16_t get_volume(uint8_t v) { return the_state.voices[v].volume; }
void set_frequency(uint8_t v, uint32_t f) {
  log("VoiceSetFrequency " + n(v) + " " + n(f));
  the_state.voices[v].frequency = f;
}
uint32_t get_frequency(uint8_t v) { return the_state.voices[v].frequency; }
void set_panning(uint8_t v, uint32_t p) {
  log("VoiceSetPanning " + n(v) + " " + n(p));
  the_state.voices[v].panning = p;
}
uint32_t get_panning(uint8_t v) { return the_state.voices[v].panning; }
void play(uint8_t v, int16_t handle, uint32_t start, uint32_t length, uint32_t loop_start, uint32_t loop_end,
          uint16_t flags) {
  log("VoicePlay " + n(v) + " " + std::to_string(handle) + " " + n(start) + " " + n(length) + " " + n(loop_start) +
      " " + n(loop_end) + " " + n(flags));
  // Replaces the whole voice but carries over volume, frequency and panning, which are set
  // separately. The values are positional and must follow the field order of voice_state.
  the_state.voices[v] = voice_state{the_state.voices[v].volume,
                                    the_state.voices[v].frequency,
                                    the_state.voices[v].panning,
                                    true,
                                    handle,
                                    start,
                                    length,
                                    loop_start,
                                    loop_end,
                                    flags};
}
void stop(uint8_t v) {
  log("VoiceStop " + n(v));
  the_state.voices[v].playing = false;
}
// In this driver only stop clears playing, so a started voice does not run out by itself.
int stopped(uint8_t v) { return the_state.voices[v].playing ? 0 : 1; }

}  // namespace

state &recorder() { return the_state; }

void reset() { the_state = state{}; }

Tambour_Driver make_driver(const char *name, uint8_t hard_limit, uint8_t soft_limit) {
  // Entries not assigned below stay null, among them VoiceGetPosition and VoiceRealVolume, so
  // Voice_GetPosition gives -1 and Voice_RealVolume 0. The name pointer is kept, not copied, and
  // must outlive the driver.
  Tambour_Driver d{};
  d.name = name;
  d.version = name;
  d.alias = name;
  d.hard_voice_limit = hard_limit;
  d.soft_voice_limit = soft_limit;
  d.ParseOptions = parse_options;
  d.Detect = detect;
  d.SampleLoad = sample_load;
  d.SampleUnload = sample_unload;
  d.SampleSpace = sample_space;
  d.SampleLength = sample_length;
  d.Init = init;
  d.Exit = exit_driver;
  d.SetNumVoices = set_voices;
  d.PlayStart = play_start;
  d.PlayStop = play_stop;
  d.Update = update;
  d.Pause = pause;
  d.VoiceSetVolume = set_volume;
  d.VoiceGetVolume = get_volume;
  d.VoiceSetFrequency = set_frequency;
  d.VoiceGetFrequency = get_frequency;
  d.VoiceSetPanning = set_panning;
  d.VoiceGetPanning = get_panning;
  d.VoicePlay = play;
  d.VoiceStop = stop;
  d.VoiceStopped = stopped;
  return d;
}

// Matches whole lines: "VoiceStop" does not find "VoiceStop 8".
bool called(const std::string &call) {
  return std::find(the_state.calls.begin(), the_state.calls.end(), call) != the_state.calls.end();
}

}  // namespace recording
