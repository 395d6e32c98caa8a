// The C interface: one song object per handle over whole images in memory, and the process-wide settings.
#include <new>
#include <stdlib.h>
#include <string.h>

#include "cadrel.h"
#include "cadrel_song.h"

namespace Cadrel {

// One copy serves all handles: Cadrel_SetSettings replaces it whole and Cadrel_Load reads it, so
// settings meant for a song must be in place before that song is loaded.
Cadrel_Settings gSettings = {3, 2, 16, 44100, 1, 0, 0, 0, 0, 0, 0, 0};

// Output formats the renderer can produce.
bool RenderableFormat(const Cadrel_Settings &s) {
  const bool channels = s.channels == 1 || s.channels == 2 || s.channels == 4;
  const bool bits = s.bits == 8 || s.bits == 16 || s.bits == 24 || s.bits == 32;
  return channels && bits;
}

}  // namespace Cadrel

extern "C" {

Cadrel_File *Cadrel_Load(const void *data, int32_t size) {
  // The format is checked here and not when settings are stored, so a channel count of 3 is
  // accepted by Cadrel_SetSettings and then makes each load return null until it is changed.
  if (data == nullptr || size <= 0 || !Cadrel::RenderableFormat(Cadrel::gSettings)) return nullptr;
  void *memory = malloc(sizeof(CSoundFile));
  if (memory == nullptr) return nullptr;
  // Built in malloc memory, so a handle must go back through Cadrel_Unload, which runs the
  // destructor and then free; delete would not match.
  CSoundFile *song = new (memory) CSoundFile();
  if (!song->Create(static_cast<const uint8_t *>(data), static_cast<uint32_t>(size))) {
    song->~CSoundFile();
    free(memory);
    return nullptr;
  }
  // The loop count is copied at load, so a later Cadrel_SetSettings leaves it unchanged in songs
  // already open.
  song->repeatCount = song->initialRepeatCount = Cadrel::gSettings.loop_count;
  return song;
}

void Cadrel_Unload(Cadrel_File *file) {
  if (file == nullptr) return;
  file->~CSoundFile();
  free(file);
}

void Cadrel_GetSettings(Cadrel_Settings *settings) {
  if (settings != nullptr) *settings = Cadrel::gSettings;
}

void Cadrel_SetSettings(const Cadrel_Settings *settings) {
  if (settings != nullptr) Cadrel::gSettings = *settings;
}

// The returned pointer is into the song itself, so a caller that needs the name after
// Cadrel_Unload has to copy it first.
const char *Cadrel_GetName(Cadrel_File *file) { return file->names[0]; }
char *Cadrel_GetMessage(Cadrel_File *file) { return file->songMessage; }
int32_t Cadrel_GetModuleType(Cadrel_File *file) { return static_cast<int32_t>(file->type); }
uint32_t Cadrel_NumInstruments(Cadrel_File *file) { return file->instrumentCount; }
uint32_t Cadrel_NumSamples(Cadrel_File *file) { return file->sampleCount; }
uint32_t Cadrel_NumChannels(Cadrel_File *file) { return file->GetNumChannels(); }
uint32_t Cadrel_NumPatterns(Cadrel_File *file) { return file->GetNumPatterns(); }

uint32_t Cadrel_InstrumentName(Cadrel_File *file, uint32_t n, char *buffer) {
  return file->GetInstrumentName(n, buffer);
}

uint32_t Cadrel_SampleName(Cadrel_File *file, uint32_t n, char *buffer) { return file->GetSampleName(n, buffer); }

_MODCOMMAND *Cadrel_GetPattern(Cadrel_File *file, int32_t n, uint32_t *rows) {
  // The range test must come before the array access. When null is returned, rows is left
  // untouched, so callers have to test the pointer before they use the count.
  if (n < 0 || n >= static_cast<int32_t>(MaxPatterns) || file->patterns[n] == nullptr) return nullptr;
  if (rows != nullptr) *rows = file->patternRows[n];
  return file->patterns[n];
}

int32_t Cadrel_GetLength(Cadrel_File *file) { return static_cast<int32_t>(file->GetLength(false, true) * 1000); }

int Cadrel_ExportIT(Cadrel_File *file, const char *path) { return file->SaveIT(path, 0); }
int Cadrel_ExportXM(Cadrel_File *file, const char *path) { return file->SaveXM(path, 0); }
int Cadrel_ExportS3M(Cadrel_File *file, const char *path) { return file->SaveS3M(path, 0); }
int Cadrel_ExportMOD(Cadrel_File *file, const char *path) { return file->SaveMod(path, 0); }

}  // extern "C"
