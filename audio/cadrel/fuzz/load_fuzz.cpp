// Fuzz target: Cadrel_Load on any image, a walk of every query and every cell of every pattern, 100 ms
// rendered (FIR, every DSP stage) from the start, after a seek to the middle and from the second order, then the song written in
// each format to a temporary file; what the XM and IT writers wrote must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "cadrel.h"
#include "cadrel_song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The note-event readers look for a patch bank there; a missing one gives synthetic waves.
  // ABC files give every tune, not a random one.
  static const bool noBank = setenv("TBPAT_PATH_TO_CFG", "/nonexistent-cadrel-bank", 1) == 0 &&
                             setenv("TBABC_NO_RANDOM_PICK", "all", 1) == 0;
  (void)noBank;
  if (size > 0x7FFFFFFF) return 0;
  static const bool configured = [] {
    Cadrel_Settings settings;
    Cadrel_GetSettings(&settings);
    // The hub's settings: FIR and every DSP stage.
    settings = {31, 2, 16, 44100, 3, 30, 100, 40, 30, 20, 20, -1};
    Cadrel_SetSettings(&settings);
    return true;
  }();
  (void)configured;
  Cadrel_File *f = Cadrel_Load(data, static_cast<int32_t>(size));
  if (f == nullptr) return 0;
  uint32_t sink = 0;
  sink += static_cast<uint32_t>(strlen(Cadrel_GetName(f)));
  if (const char *message = Cadrel_GetMessage(f)) sink += static_cast<uint32_t>(strlen(message));
  sink += static_cast<uint32_t>(Cadrel_GetModuleType(f)) + Cadrel_NumInstruments(f) + Cadrel_NumSamples(f) +
          Cadrel_NumChannels(f) + Cadrel_NumPatterns(f);
  char name[32];
  for (uint32_t n = 0; n < 256; ++n) sink += Cadrel_InstrumentName(f, n, name) + Cadrel_SampleName(f, n, name);
  for (int32_t p = -1; p <= 240; ++p) {
    uint32_t rows = 0;
    const _MODCOMMAND *cells = Cadrel_GetPattern(f, p, &rows);
    if (cells == nullptr) continue;
    for (uint64_t i = 0; i < static_cast<uint64_t>(rows) * f->channelCount; ++i) sink += cells[i].note + cells[i].param;
  }
  for (uint32_t s = 1; s < MaxSamples; ++s) {
    const _MODINSTRUMENT &smp = f->samples[s];
    if (smp.data == nullptr) continue;
    // Every frame the song claims, plus the padding the mixer reads past the end.
    const uint64_t bytes = (static_cast<uint64_t>(smp.length) + 4) * ((smp.flags & Chn16Bit) ? 2 : 1) *
                           ((smp.flags & ChnStereo) ? 2 : 1);
    for (uint64_t i = 0; i < bytes; i += 61) sink += static_cast<uint8_t>(smp.data[i]);
  }
  char text[512];
  sink += f->GetSongComments(text, sizeof(text), 40) + f->GetRawSongComments(text, sizeof(text), 40);
  static int16_t pcm[2 * 4410];
  auto render = [&] {
    for (int32_t done = 0; done < static_cast<int32_t>(sizeof pcm);) {
      const int32_t got = Cadrel_Read(f, pcm, static_cast<int32_t>(sizeof pcm) - done);
      if (got <= 0) break;
      done += got;
    }
    sink += static_cast<uint16_t>(pcm[0] + pcm[2 * 4410 - 1]);
  };
  render();
  Cadrel_Seek(f, Cadrel_GetLength(f) / 2);
  render();
  Cadrel_SeekOrder(f, 1);
  render();
  bool used[MaxSamples];
  sink += f->DetectUnusedSamples(used);
  const std::string path = "/tmp/cadrel_load_fuzz." + std::to_string(getpid());
  int (*const writers[])(Cadrel_File *, const char *) = {Cadrel_ExportMOD, Cadrel_ExportS3M, Cadrel_ExportXM,
                                                         Cadrel_ExportIT};
  for (int w = 0; w < 4; ++w) {
    if (!writers[w](f, path.c_str())) continue;
    std::vector<uint8_t> written;
    if (FILE *in = fopen(path.c_str(), "rb")) {
      uint8_t buffer[65536];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) written.insert(written.end(), buffer, buffer + n);
      fclose(in);
    }
    Cadrel_File *back = Cadrel_Load(written.data(), static_cast<int32_t>(written.size()));
    if (back == nullptr && w >= 2) __builtin_trap();
    Cadrel_Unload(back);
  }
  remove(path.c_str());
  volatile uint32_t keep = sink;
  (void)keep;
  Cadrel_Unload(f);
  return 0;
}
