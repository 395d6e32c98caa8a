// The WAV disk writer: a RIFF WAVE file ("music.wav" unless the file option names one) whose header is
// written with zero counts at start and again with the final counts at exit.
#include <unistd.h>

#include <cstdio>

#include "core.h"
#include "file_drivers.h"

namespace tambour {
namespace {

// Records the mixer's output as a WAVE file. Init opens the file, starts the mixer and writes a
// header that reserves the first 44 bytes; updates append PCM and add to a running byte count.
// Exit seeks back and writes the header again with that count, so the md_ format settings must
// still be those of the start.
constexpr uint16_t format_pcm = 1;
constexpr uint16_t format_float = 3;

char *file_name = nullptr;
FILE *file = nullptr;
Tambour_Writer *writer = nullptr;
uint8_t *block = nullptr;
uint32_t pcm_bytes = 0;

const char *path() { return file_name != nullptr ? file_name : "music.wav"; }

// Float output is labelled as IEEE float of 32 bits, never as integer PCM.
void write_header() {
  const bool is_float = (md_mode & MODE_FLOAT) != 0;
  const uint16_t channels = (md_mode & MODE_STEREO) ? 2 : 1;
  const uint16_t value_bytes = is_float ? 4 : (md_mode & MODE_16BIT) ? 2 : 1;
  writer->Seek(writer, 0, SEEK_SET);
  _tb_write_string("RIFF", writer);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's head make 36. One full block gives 32804.
  _tb_write_I_ULONG(pcm_bytes + 36, writer);
  _tb_write_string("WAVEfmt ", writer);
  _tb_write_I_ULONG(16, writer);
  _tb_write_I_UWORD(is_float ? format_float : format_pcm, writer);
  _tb_write_I_UWORD(channels, writer);
  _tb_write_I_ULONG(md_mixfreq, writer);
  // Bytes per second: 44100 Hz, stereo, 16-bit gives 44100 * 2 * 2 = 176400.
  _tb_write_I_ULONG(uint32_t{md_mixfreq} * channels * value_bytes, writer);
  _tb_write_I_UWORD(static_cast<uint16_t>(channels * value_bytes), writer);
  _tb_write_I_UWORD(static_cast<uint16_t>(value_bytes * 8), writer);
  _tb_write_string("data", writer);
  _tb_write_I_ULONG(pcm_bytes, writer);
}

void discard_file() {
  // The writer works on `file`, so it goes before the stream is closed.
  if (writer != nullptr) _tb_delete_file_writer(writer);
  writer = nullptr;
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  unlink(path());
}

void wav_options(const char *options) { take_file_option(file_name, options); }
int wav_detect() { return 1; }

int wav_init() {
  const int descriptor = open_output_file(path());
  if (descriptor < 0) return 1;
  file = fdopen(descriptor, "w+b");
  if (file == nullptr) {
    // No stream took the descriptor over, so it is closed here; discard_file then only removes the
    // file.
    close(descriptor);
    discard_file();
    Tambour_errno = TAMBOUR_ERR_OPENING_FILE;
    return 1;
  }
  writer = _tb_new_file_writer(file);
  // One null test below covers both a missing writer and a missing block.
  block = writer != nullptr ? static_cast<uint8_t *>(Tambour_malloc(driver_block_bytes)) : nullptr;
  if (block == nullptr) {
    discard_file();
    return 1;
  }
  md_mode |= MODE_SOFT_EFFECTS | MODE_SOFT_MUSIC;
  if (VC_Init() != 0) {
    Tambour_free(block);
    block = nullptr;
    discard_file();
    return 1;
  }
  // Must precede the header, or a second recording would start with the previous one's count.
  pcm_bytes = 0;
  write_header();
  return 0;
}

void wav_exit() {
  VC_Exit();
  // Non-null only if init got through, so a failed start writes no header.
  if (writer != nullptr) {
    write_header();
    _tb_delete_file_writer(writer);
    writer = nullptr;
    std::fclose(file);
    file = nullptr;
  }
  Tambour_free(block);
  block = nullptr;
}

void wav_update() {
  if (block == nullptr || writer == nullptr) return;
  uint32_t bytes = VC_WriteBytes(block, driver_block_bytes);
  // RIFF stores 16-bit samples low byte first, so they go out as words, bytes / 2 of them.
  if ((md_mode & MODE_16BIT) && !(md_mode & MODE_FLOAT)) {
    _tb_write_I_UWORDS(reinterpret_cast<const uint16_t *>(block), static_cast<int32_t>(bytes / 2), writer);
  } else {
    writer->Write(writer, block, bytes);
  }
  pcm_bytes += bytes;
}

}  // namespace
}  // namespace tambour

using namespace tambour;

Tambour_Driver drv_wav = {
    nullptr,
    "Disk writer (wav)",
    "Wav disk writer (music.wav) v1.2",
    0,
    255,
    "wav",
    "file:t:music.wav:Output file name\n",
    wav_options,
    wav_detect,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    wav_init,
    wav_exit,
    nullptr,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    wav_update,
    nullptr,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};
