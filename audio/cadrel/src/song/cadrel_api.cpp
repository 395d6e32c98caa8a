// The C interface: one song object per handle over whole images in memory, and the process-wide settings.
#include <stdlib.h>
#include <string.h>
#include <new>

#include "cadrel.h"
#include "cadrel_song.h"
#include "suite/mutex.h"

namespace Cadrel {

// Exposes CSoundFile through C functions: the handle is the song object itself, built in malloc'd
// memory by Cadrel_Load and ended by Cadrel_Unload. One settings record serves the whole process;
// under its lock it is copied in or out and pushed into CSoundFile's static members, which the
// loaded songs share. Cadrel_SetSettings stores the full record but applies it without the output
// format, which waits for the next load. Reading, seeking and the queries go straight to the song
// and do not take that lock.
Cadrel_Settings gSettings = {3, 2, 16, 44100, 1, 0, 0, 0, 0, 0, 0, 0};
// Held while the record is copied or applied: loads on several threads apply it in turn.
suite::static_mutex gSettingsLock;

// Output formats the renderer can produce.
bool RenderableFormat(const Cadrel_Settings &s) {
  // Tested at load, not when settings are stored: a record asking for 3 channels is accepted by
  // Cadrel_SetSettings and then makes Cadrel_Load return null.
  const bool channels = s.channels == 1 || s.channels == 2 || s.channels == 4;
  const bool bits = s.bits == 8 || s.bits == 16 || s.bits == 24 || s.bits == 32;
  return channels && bits;
}

// Applies the settings record; the output format only with updateBasic (at load).
void UpdateSettings(bool updateBasic) {
  // The caller must hold gSettingsLock, since this is a reference to the shared record and not a
  // copy.
  const Cadrel_Settings &s = gSettings;
  const bool reverb = s.flags & 0x04, bass = s.flags & 0x08, surround = s.flags & 0x10;
  // With reverb or surround off their old parameters stay as they are; bass is written as 0, 0
  // instead.
  if (reverb)
    CSoundFile::SetReverbParameters(static_cast<uint32_t>(s.reverb_depth), static_cast<uint32_t>(s.reverb_delay));
  if (bass) CSoundFile::SetXBassParameters(static_cast<uint32_t>(s.bass_amount), static_cast<uint32_t>(s.bass_range));
  else CSoundFile::SetXBassParameters(0, 0);
  if (surround)
    CSoundFile::SetSurroundParameters(static_cast<uint32_t>(s.surround_depth), static_cast<uint32_t>(s.surround_delay));
  // Cadrel_Read sizes its frames from these static values, so they change at load and not on every
  // settings call.
  if (updateBasic)
    CSoundFile::SetWaveConfig(static_cast<uint32_t>(s.frequency), static_cast<uint32_t>(s.bits),
                              static_cast<uint32_t>(s.channels), false);
  // The resampling mode overrides the resampler bits: they are passed as it leaves them, so that applying
  // unchanged settings writes nothing while other songs render.
  const int32_t mode = s.resampling_mode;
  // Modes 0 to 3 decide both resampler arguments: 0 gives true/false, 1 false/false, 2 and 3
  // false/true. Outside that range flag 0x01 decides the first and the second is true.
  const bool known = mode >= 0 && mode <= 3;
  CSoundFile::SetWaveConfigEx(surround, known ? mode == 0 : !(s.flags & 0x01), reverb, known ? mode >= 2 : true, bass,
                              s.flags & 0x02, false);
  CSoundFile::SetResamplingMode(static_cast<uint32_t>(mode));
}

// The song's length in milliseconds, in 64 bits: slow songs last longer than an int32 of milliseconds holds.
uint64_t LengthMs(CSoundFile *song) { return static_cast<uint64_t>(song->GetLength(false, true)) * 1000; }

}  // namespace Cadrel

extern "C" {

Cadrel_File *Cadrel_Load(const void *data, int32_t size) {
  if (data == nullptr || size <= 0) return nullptr;
  int32_t loops;
  {
    // The lock covers just the settings and the copy of loop_count; parsing the image below runs
    // without it.
    suite::scoped_lock lock(Cadrel::gSettingsLock);
    if (!Cadrel::RenderableFormat(Cadrel::gSettings)) return nullptr;
    Cadrel::UpdateSettings(true);
    loops = Cadrel::gSettings.loop_count;
  }
  // malloc with placement new turns a failed allocation into a null result; the object must then
  // end by destructor and free, never by delete.
  void *memory = malloc(sizeof(CSoundFile));
  if (memory == nullptr) return nullptr;
  CSoundFile *song = new (memory) CSoundFile();
  // InitializeDSP has to be called here because RestartSong, run by Create, does so only when a
  // DSP state already exists.
  if (!song->Create(static_cast<const uint8_t *>(data), static_cast<uint32_t>(size)) || !song->InitializeDSP(true)) {
    song->~CSoundFile();
    free(memory);
    return nullptr;
  }
  // Set after Create, which zeroes both fields. RestartSong reloads repeatCount from
  // initialRepeatCount, so the two must agree.
  song->repeatCount = song->initialRepeatCount = loops;
  return song;
}

void Cadrel_Unload(Cadrel_File *file) {
  if (file == nullptr) return;
  file->~CSoundFile();
  free(file);
}

void Cadrel_GetSettings(Cadrel_Settings *settings) {
  if (settings == nullptr) return;
  suite::scoped_lock lock(Cadrel::gSettingsLock);
  *settings = Cadrel::gSettings;
}

void Cadrel_SetSettings(const Cadrel_Settings *settings) {
  if (settings == nullptr) return;
  suite::scoped_lock lock(Cadrel::gSettingsLock);
  Cadrel::gSettings = *settings;
  Cadrel::UpdateSettings(false);
}

int32_t Cadrel_Read(Cadrel_File *file, void *buffer, int32_t size) {
  if (file == nullptr || buffer == nullptr || size <= 0) return 0;
  const uint32_t bits = CSoundFile::gnBitsPerSample;
  // Turns Read's frame count into bytes: 16-bit stereo has 2 * 2 = 4 bytes a frame, so 1024 frames
  // return 4096.
  const uint32_t frameSize = CSoundFile::gnChannels * (bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 1);
  return static_cast<int32_t>(file->Read(buffer, static_cast<uint32_t>(size)) * frameSize);
}

void Cadrel_Seek(Cadrel_File *file, int32_t ms) {
  const uint64_t total = Cadrel::LengthMs(file);
  // Also keeps a zero length out of the division below.
  if (ms <= 0 || total == 0) {
    file->SetCurrentPos(0);
    return;
  }
  const uint64_t to = static_cast<uint64_t>(ms) < total ? static_cast<uint64_t>(ms) : total;
  // Time is mapped to rows in proportion, without following tempo changes: in a song of 180000 ms
  // and 640 rows, 45000 ms lands on row 160.
  const float rows = static_cast<float>(file->GetMaxPosition());
  file->SetCurrentPos(static_cast<uint32_t>(static_cast<float>(to) * (rows / static_cast<float>(total))));
  // The time limit counts from the time sought.
  file->songFrames = to * CSoundFile::gdwMixingFreq / 1000;
}

// Shared by all songs; 0 means no limit, as TimeLimitFrames turns it into UINT64_MAX.
void Cadrel_SetTimeLimit(uint32_t seconds) { CSoundFile::gTimeLimit.store(seconds, std::memory_order_relaxed); }
uint32_t Cadrel_GetTimeLimit(void) { return CSoundFile::gTimeLimit.load(std::memory_order_relaxed); }

void Cadrel_SeekOrder(Cadrel_File *file, int32_t order) {
  if (order >= 0) file->SetCurrentOrder(static_cast<uint32_t>(order));
}

int32_t Cadrel_GetMasterVolume(Cadrel_File *file) { return static_cast<int32_t>(file->masterVolume); }
void Cadrel_SetMasterVolume(Cadrel_File *file, int32_t volume) {
  // A negative volume becomes 0 here; the bare cast would make it a huge unsigned value.
  file->SetMasterVolume(volume < 0 ? 0 : static_cast<uint32_t>(volume), false);
}
int32_t Cadrel_GetCurrentSpeed(Cadrel_File *file) { return static_cast<int32_t>(file->speed); }
int32_t Cadrel_GetCurrentTempo(Cadrel_File *file) { return static_cast<int32_t>(file->tempo); }
int32_t Cadrel_GetCurrentOrder(Cadrel_File *file) { return static_cast<int32_t>(file->currentOrder); }
int32_t Cadrel_GetCurrentPattern(Cadrel_File *file) { return static_cast<int32_t>(file->pattern); }
int32_t Cadrel_GetCurrentRow(Cadrel_File *file) { return static_cast<int32_t>(file->row); }
int32_t Cadrel_GetPlayingChannels(Cadrel_File *file) {
  const uint32_t n = file->mixChannelCount, limit = CSoundFile::m_nMaxMixChannels;
  return static_cast<int32_t>(n < limit ? n : limit);
}
// The hook is static, so it applies to every song whichever handle is passed.
void Cadrel_InitMixerCallback(Cadrel_File *, Cadrel_MixerProc callback) { CSoundFile::gpSndMixHook = callback; }
void Cadrel_UnloadMixerCallback(Cadrel_File *) { CSoundFile::gpSndMixHook = nullptr; }

const char *Cadrel_GetName(Cadrel_File *file) { return file->names[0]; }
// The song owns this buffer and Destroy frees it, so the caller must not; it is null when there is
// no message.
char *Cadrel_GetMessage(Cadrel_File *file) { return file->songMessage; }
int32_t Cadrel_GetModuleType(Cadrel_File *file) { return static_cast<int32_t>(file->type); }
uint32_t Cadrel_NumInstruments(Cadrel_File *file) { return file->instrumentCount; }
uint32_t Cadrel_NumSamples(Cadrel_File *file) { return file->sampleCount; }
// Counts the channels whose volume is not 0, so it can be lower than the song's channelCount.
uint32_t Cadrel_NumChannels(Cadrel_File *file) { return file->GetNumChannels(); }
uint32_t Cadrel_NumPatterns(Cadrel_File *file) { return file->GetNumPatterns(); }

// The buffer needs up to 32 bytes with the terminator; a null buffer just returns the length.
uint32_t Cadrel_InstrumentName(Cadrel_File *file, uint32_t n, char *buffer) {
  return file->GetInstrumentName(n, buffer);
}

uint32_t Cadrel_SampleName(Cadrel_File *file, uint32_t n, char *buffer) { return file->GetSampleName(n, buffer); }

_MODCOMMAND *Cadrel_GetPattern(Cadrel_File *file, int32_t n, uint32_t *rows) {
  // On a null result *rows is left unwritten. The cells returned still belong to the song.
  if (n < 0 || n >= static_cast<int32_t>(MaxPatterns) || file->patterns[n] == nullptr) return nullptr;
  if (rows != nullptr) *rows = file->patternRows[n];
  return file->patterns[n];
}

int32_t Cadrel_GetLength(Cadrel_File *file) {
  // A song longer than the result can say (24.8 days) is held at the largest it can.
  const uint64_t ms = Cadrel::LengthMs(file);
  return ms < INT32_MAX ? static_cast<int32_t>(ms) : INT32_MAX;
}

int Cadrel_ExportIT(Cadrel_File *file, const char *path) { return file->SaveIT(path, 0); }
int Cadrel_ExportXM(Cadrel_File *file, const char *path) { return file->SaveXM(path, 0); }
int Cadrel_ExportS3M(Cadrel_File *file, const char *path) { return file->SaveS3M(path, 0); }
int Cadrel_ExportMOD(Cadrel_File *file, const char *path) { return file->SaveMod(path, 0); }

}  // extern "C"
