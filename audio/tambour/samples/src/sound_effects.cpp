// Stand-alone sound effects: WAV files and raw PCM loaded into samples the caller owns, and their release.
#include <cstring>

#include "core.h"

namespace tambour {
namespace {

// Compares exactly four bytes, because the tags read from the stream carry no terminating zero.
bool tag_is(const char tag[4], const char *expected) { return std::memcmp(tag, expected, 4) == 0; }

// The loaders fill in only some fields. Others, such as on_free and data_offset, are read later
// just as the allocation left them, so this relies on Tambour_malloc giving zeroed memory.
Tambour_Sample *new_sample() { return static_cast<Tambour_Sample *>(Tambour_malloc(sizeof(Tambour_Sample))); }

// Registers the sample as a sound effect read from `reader` and hands it to the driver.
void load_effect(Tambour_Sample *s, Tambour_Reader *reader) {
  if (SL_RegisterSample(s, 1, reader) != nullptr) SL_LoadSamples();
}

// The stream's byte count. A memory reader's end seek lands one short of the end (loaders rely on that), so
// a byte found at the position Tell gives there still belongs to the stream.
uint32_t stream_size(Tambour_Reader *reader) {
  // Moves the reader and leaves it at the end, so a caller has to seek back before reading data.
  // For 5 bytes in memory Tell gives 4 and Get still finds a byte, which makes 5.
  reader->Seek(reader, 0, SEEK_END);
  int32_t told = reader->Tell(reader);
  if (told < 0) return 0;
  reader->Seek(reader, told, SEEK_SET);
  reader->Get(reader);
  return static_cast<uint32_t>(told) + (reader->Eof(reader) ? 0 : 1);
}

// Lets a malformed WAVE be refused in one statement. The plain nullptr returns in the chunk walk
// do not record this error.
Tambour_Sample *refuse_wave() {
  record_error(TAMBOUR_ERR_UNKNOWN_WAVE_TYPE);
  return nullptr;
}

// The reader lives only for the call, so make has to finish reading before it returns. The FILE
// stays with the caller: Sample_Load closes it afterwards.
template <class Make> Tambour_Sample *from_file(FILE *file, Make make) {
  if (file == nullptr) return nullptr;
  Tambour_Reader *reader = _tb_new_file_reader(file);
  if (reader == nullptr) return nullptr;
  Tambour_Sample *s = make(reader);
  _tb_delete_file_reader(reader);
  return s;
}

// Works like from_file for a buffer. A negative length is refused here, while zero goes on to
// make, which has to cope with an empty stream.
template <class Make> Tambour_Sample *from_memory(const void *buffer, int length, Make make) {
  if (buffer == nullptr || length < 0) return nullptr;
  Tambour_Reader *reader = _tb_new_mem_reader(buffer, length);
  if (reader == nullptr) return nullptr;
  Tambour_Sample *s = make(reader);
  _tb_delete_mem_reader(reader);
  return s;
}

}  // namespace
}  // namespace tambour

using namespace tambour;

extern "C" {

// Reads the 12 header bytes from the start of the stream and leaves the reader behind them. Eof is
// tested before the tags, so a header cut short is never compared.
int isWaveFile(Tambour_Reader *reader) {
  if (reader == nullptr) return 0;
  char id[4], type[4];
  reader->Seek(reader, 0, SEEK_SET);
  _tb_read_string(id, 4, reader);
  _tb_read_I_ULONG(reader);
  _tb_read_string(type, 4, reader);
  return !reader->Eof(reader) && tag_is(id, "RIFF") && tag_is(type, "WAVE");
}

// Walks the chunks after the RIFF header up to the first data chunk, skipping unknown ones by
// their length. From there the sample is returned even if the driver did not take it; its handle
// then stays negative.
Tambour_Sample *Sample_LoadGeneric_internal_wav(Tambour_Reader *reader) {
  char id[4], type[4];
  reader->Seek(reader, 0, SEEK_SET);
  if (!_tb_read_string(id, 4, reader)) return refuse_wave();
  _tb_read_I_ULONG(reader);
  if (!_tb_read_string(type, 4, reader) || reader->Eof(reader) || !tag_is(id, "RIFF") || !tag_is(type, "WAVE"))
    return refuse_wave();

  bool have_format = false;
  uint16_t channels = 0, block_align = 0;
  uint32_t rate = 0;
  for (;;) {
    char chunk[4] = {};
    _tb_read_string(chunk, 4, reader);
    uint32_t length = _tb_read_I_ULONG(reader);
    // A file that ends without a data chunk, for example one with only a format chunk, is refused
    // here.
    if (reader->Eof(reader)) return refuse_wave();
    // The next chunk is reckoned from here, however many fields were read in between: a body at 20
    // with length 16 puts the next chunk at 36.
    int32_t after_length = reader->Tell(reader);
    if (tag_is(chunk, "fmt ")) {
      if (have_format) return refuse_wave();
      have_format = true;
      _tb_read_I_UWORD(reader);  // the format tag is not looked at
      channels = _tb_read_I_UWORD(reader);
      rate = _tb_read_I_ULONG(reader);
      _tb_read_I_ULONG(reader);
      block_align = _tb_read_I_UWORD(reader);
      _tb_read_I_UWORD(reader);
      // No channels or no rate would leave the sample without a speed.
      if (channels != 1 || rate == 0) return refuse_wave();
    } else if (tag_is(chunk, "data")) {
      if (!have_format) return refuse_wave();
      Tambour_Sample *s = new_sample();
      if (s == nullptr) return nullptr;
      s->volume = 64;
      // The stated length is taken as it is; limit_to_stream cuts it to what the stream holds
      // before the driver loads it.
      s->length = length;
      s->speed = rate / channels;
      // With one channel a frame is one value, so 2-byte frames mean signed 16-bit data and 6
      // bytes give 3 values. Any other frame size leaves the flags at zero, which is unsigned
      // 8-bit.
      if (block_align == 2) {
        s->flags = SAMPLE_16BIT | SAMPLE_SIGNED;
        s->length >>= 1;
      }
      // Keeps the format as stored, since set_format rewrites the format bits in flags to match
      // the driver's output.
      s->disk_flags = s->flags;
      // Zero is a valid handle, so -1 marks a sample the driver does not hold and Sample_Free
      // skips the unload.
      s->handle = -1;
      // data_offset is zero, so loading starts at the reader's current position, which has to be
      // the first data byte.
      load_effect(s, reader);
      return s;
    }
    // Added in 64 bits because a length near 4 GiB would wrap: 20 + 0xFFFFFFFF would give 19 in 32
    // bits and send the walk backwards.
    int64_t next = int64_t{after_length} + length;
    if (next > INT32_MAX) return nullptr;
    reader->Seek(reader, static_cast<int32_t>(next), SEEK_SET);
    if (reader->Eof(reader)) return nullptr;
    // A chunk that does not move the stream on (a reader that cannot seek there) ends the walk.
    if (reader->Tell(reader) <= after_length - 8) return nullptr;
  }
}

// A stream without the WAVE header gives nullptr with no error recorded.
Tambour_Sample *Sample_LoadGeneric_internal(Tambour_Reader *reader) {
  return isWaveFile(reader) ? Sample_LoadGeneric_internal_wav(reader) : nullptr;
}

Tambour_Sample *Sample_LoadGeneric(Tambour_Reader *reader) {
  scoped_lock guard(lock_name::vars);
  return Sample_LoadGeneric_internal(reader);
}

Tambour_Sample *Sample_LoadFP(FILE *file) { return from_file(file, Sample_LoadGeneric); }

Tambour_Sample *Sample_LoadMem(const void *buffer, int length) {
  return from_memory(buffer, length, Sample_LoadGeneric);
}

// Without software effects it returns before the file is opened.
Tambour_Sample *Sample_Load(const char *path) {
  if (!(md_mode & MODE_SOFT_EFFECTS)) return nullptr;
  FILE *file = _tb_fopen(path, "rb");
  if (file == nullptr) return nullptr;
  Tambour_Sample *s = Sample_LoadFP(file);
  _tb_fclose(file);
  return s;
}

// Raw data has no header, so the length comes from the stream size. Mono is loaded straight from
// the reader; for stereo one channel is first copied out in memory.
Tambour_Sample *Sample_LoadRawGeneric_internal(Tambour_Reader *reader, uint32_t rate, int channel, uint32_t flags) {
  if (reader == nullptr) return nullptr;
  Tambour_Sample *s = new_sample();
  if (s == nullptr) return nullptr;
  uint32_t bytes = stream_size(reader);
  s->panning = TAMBOUR_PAN_CENTER;
  s->speed = rate;
  s->volume = 64;
  s->handle = -1;
  s->flags = s->disk_flags = static_cast<uint16_t>(flags);
  uint32_t value_size = (flags & SAMPLE_16BIT) ? 2 : 1;
  // stream_size left the reader at the end, and both the mono load and the stereo Read start from
  // the current position.
  reader->Seek(reader, 0, SEEK_SET);
  if (!(flags & SAMPLE_STEREO)) {
    // An odd byte left over in 16-bit data is dropped: 5 bytes give 2 values.
    s->length = s->loop_end = bytes / value_size;
    load_effect(s, reader);
    return s;
  }

  // One channel of the interleaved frames becomes the sample.
  uint32_t frames = bytes / (2 * value_size);
  auto *all = static_cast<uint8_t *>(Tambour_malloc(size_t{bytes} + 1));
  auto *one = static_cast<uint8_t *>(Tambour_malloc(size_t{frames} * value_size + 1));
  Tambour_Reader *mem = nullptr;
  if (all != nullptr && one != nullptr && reader->Read(reader, all, bytes))
    mem = _tb_new_mem_reader(one, static_cast<int32_t>(frames * value_size));
  // A failed allocation, a failed read and a failed reader all end up here, so past this point
  // both buffers are filled or ready. The sample is freed too, as the caller gets nothing to
  // release.
  if (mem == nullptr) {
    Tambour_free(one);
    Tambour_free(all);
    Tambour_free(s);
    return nullptr;
  }
  // Channel 1 takes the second value of each frame, any other number the first. For 16-bit frames
  // {1, 10}, {2, 20} the offset is 2 bytes and the result 10, 20.
  uint32_t offset = (channel == 1 ? 1u : 0u) * value_size;
  for (uint32_t f = 0; f < frames; ++f)
    std::memcpy(one + f * value_size, all + f * 2 * value_size + offset, value_size);
  s->loop_start = 0;
  s->length = s->loop_end = frames;
  load_effect(s, mem);
  // SL_LoadSamples empties both lists before it returns, so no registration still points at this
  // reader or its buffer.
  _tb_delete_mem_reader(mem);
  Tambour_free(one);
  Tambour_free(all);
  return s;
}

Tambour_Sample *Sample_LoadRawGeneric(Tambour_Reader *reader, uint32_t rate, int channel, uint32_t flags) {
  scoped_lock guard(lock_name::vars);
  return Sample_LoadRawGeneric_internal(reader, rate, channel, flags);
}

Tambour_Sample *Sample_LoadRawFP(FILE *file, uint32_t rate, int channel, uint32_t flags) {
  return from_file(file, [&](Tambour_Reader *r) { return Sample_LoadRawGeneric(r, rate, channel, flags); });
}

Tambour_Sample *Sample_LoadRawMem(const void *buffer, int length, uint32_t rate, int channel, uint32_t flags) {
  return from_memory(buffer, length, [&](Tambour_Reader *r) { return Sample_LoadRawGeneric(r, rate, channel, flags); });
}

Tambour_Sample *Sample_LoadRaw(const char *path, uint32_t rate, int channel, uint32_t flags) {
  if (!(md_mode & MODE_SOFT_EFFECTS)) return nullptr;
  FILE *file = _tb_fopen(path, "rb");
  if (file == nullptr) return nullptr;
  Tambour_Sample *s = Sample_LoadRawFP(file, rate, channel, flags);
  _tb_fclose(file);
  return s;
}

// The one pair the other way round: the plain form takes no lock.
void Sample_Free(Tambour_Sample *sample) {
  if (sample == nullptr) return;
  // The callback runs first, while the driver's copy and the sample itself still exist.
  if (sample->on_free != nullptr) sample->on_free(sample->on_free_context);
  if (sample->handle >= 0) MD_SampleUnload(sample->handle);
  Tambour_free(sample);
}

// The on_free callback also runs with the vars lock held here.
void Sample_Free_internal(Tambour_Sample *sample) {
  scoped_lock guard(lock_name::vars);
  Sample_Free(sample);
}

}  // extern "C"
