// The public records of the hub, layerdec and patchsynth keep the fields, order and sizes of the interface:
// each record's fields are listed with the size and alignment of their declared types, laid out by the C
// rules here (the DLS records over the file's bytes without padding), and compared with the compiler's
// offsets and sizes. A program built against the interface then holds records of the library's size, and a
// plan the library builds for it stays inside the caller's record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoderhub.h"
#include "layerdec.h"
#include "patchsynth.h"

namespace {

// A declared type's size and alignment.
struct Type {
  // Both are in bytes. The alignment must not be zero, since round_up divides by it.
  size_t size, align;
};

// The fixed types' sizes are written as numbers and not taken with sizeof, so a changed type in a
// header cannot quietly change the expectation too. Only the pointer is measured, which lets the
// same tables serve 4-byte and 8-byte pointers.
constexpr Type kI8{1, 1}, kU8{1, 1}, kI16{2, 2}, kU16{2, 2}, kI32{4, 4}, kU32{4, 4}, kFloat{4, 4},
    kDouble{8, 8}, kPointer{sizeof(void *), alignof(void *)};
// A plain int is expected to be 32 bits wide. The separate name marks the fields that are listed
// as int and not as a fixed-width type.
constexpr Type kInt = kI32;

// Elements follow each other without gaps, so the size multiplies while the alignment stays that
// of one element: array(kU8, 2 * 2304) is 4608 bytes at alignment 1. Arrays of whole records work
// the same way, because lay_out returns sizes that already include tail padding.
constexpr Type array(Type t, size_t n) { return {t.size * n, t.align}; }

// The offset comes from the compiler and the type from the table's author. The test has a meaning
// only while these two stay independent, so the type must be written by hand from the interface.
struct Field {
  // Used only in failure messages.
  const char *name;
  size_t offset;  // as compiled
  Type type;  // as declared
};

// One record's expected layout next to what the compiler made of it. The tables below fill it by
// position, so a new member belongs after the existing ones and needs a default.
struct Record {
  const char *name;
  // Includes the tail padding, which no field offset would reveal.
  size_t size;  // as compiled
  // Must list each field in declaration order. lay_out adds up sizes as it goes, so a field left
  // out moves the expected offsets of those after it, or shortens the expected size if it was the
  // last.
  std::vector<Field> fields;
  // Defaults to false, so only the records that overlay file bytes have to end their initialiser
  // with true.
  bool packed = false;  // a file's layout, with no padding
};

// Integer division drops the remainder, which gives the next multiple of align: 5 with alignment 4
// gives 8 / 4 * 4 = 8, and 8 itself gives 11 / 4 * 4 = 8, so an aligned offset stays put.
size_t round_up(size_t n, size_t align) { return (n + align - 1) / align * align; }

// Lays the record's fields out by the C rules, checking each compiled offset on the way.
Type lay_out(const Record &r) {
  // The running offset just past the last field, and the strictest alignment met so far. Starting
  // the alignment at 1 keeps round_up's divisor valid even for an empty field list.
  size_t at = 0, align = 1;
  for (const Field &f : r.fields) {
    // Treating each field as byte-aligned turns both roundings into no-ops, and it keeps the
    // returned alignment at 1, so a packed record can sit at any offset within another.
    const size_t field_align = r.packed ? 1 : f.type.align;
    // Inserts the padding that goes before the field. In Tone_AudioInfo the format takes bytes 0
    // and 1 and the channels byte 2, so the rate moves from 3 to 4 and the record ends at 8.
    at = round_up(at, field_align);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. The walk goes on from the computed offset and not the compiled one, so a
    // single inserted field is reported again at each later field it displaces.
    EXPECT_EQ(f.offset, at) << r.name << "." << f.name;
    at += f.type.size;
    // The record as a whole takes the alignment of its strictest field. An enclosing record needs
    // this value to place it, and the tail padding below depends on it.
    if (field_align > align) align = field_align;
  }
  // Tail padding makes the size a multiple of the alignment, so that the next element of an array
  // is aligned as well. With 8-byte pointers the last field of PatchSample ends at 117 and the
  // record takes 120 bytes. The result has the form of a field type, so it can be used as one in a
  // record that holds this one.
  return {round_up(at, align), align};
}

// A macro, since offsetof and the # operator both need the member's bare name. One spelling gives
// the message text and the compiled offset, so the two cannot name different members. Commas in
// the type are accepted only inside parentheses, as in array(kI32, 6); a braced Type{4, 4} would
// be split into two arguments.
#define FIELD(record, field, type) \
  { #field, offsetof(record, field), type }

// The hub's records.
const Record kAudioInfo = {
    "Tone_AudioInfo",
    sizeof(Tone_AudioInfo),
    {FIELD(Tone_AudioInfo, format, kU16), FIELD(Tone_AudioInfo, channels, kU8), FIELD(Tone_AudioInfo, rate, kU32)}};
// Four pointers in a row leave no padding at either pointer size: 32 bytes with 8-byte pointers,
// 16 with 4-byte ones. Tone_DecoderFunctions holds this record as its first field.
const Record kDecoderInfo = {
    "Tone_DecoderInfo",
    sizeof(Tone_DecoderInfo),
    {FIELD(Tone_DecoderInfo, extensions, kPointer), FIELD(Tone_DecoderInfo, description, kPointer),
     FIELD(Tone_DecoderInfo, author, kPointer), FIELD(Tone_DecoderInfo, web_address, kPointer)}};
// This layout is used three times: for the record itself, as a field of Tone_SampleInternal, and
// for the size of the heap block in the plan test. With 8-byte pointers the three lengths end at
// 36, so length_ratio moves up to 40, filters runs from 48 to 208, and filter_index ends at 212,
// which is padded to 216.
const Record kAudioCvt = {
    "Tone_AudioCVT",
    sizeof(Tone_AudioCVT),
    {FIELD(Tone_AudioCVT, needed, kInt), FIELD(Tone_AudioCVT, source_format, kU16),
     FIELD(Tone_AudioCVT, target_format, kU16), FIELD(Tone_AudioCVT, rate_step, kDouble),
     FIELD(Tone_AudioCVT, data, kPointer), FIELD(Tone_AudioCVT, input_length, kInt),
     FIELD(Tone_AudioCVT, output_length, kInt), FIELD(Tone_AudioCVT, length_multiplier, kInt),
     FIELD(Tone_AudioCVT, length_ratio, kDouble), FIELD(Tone_AudioCVT, filters, array(kPointer, 20)),
     FIELD(Tone_AudioCVT, filter_index, kInt)}};

// layerdec's.
const Record kMp3Frame = {
    "MP3Frame",
    sizeof(MP3Frame),
    {FIELD(MP3Frame, channels, kI32), FIELD(MP3Frame, joint_bound, kI32), FIELD(MP3Frame, channel_select, kI32),
     FIELD(MP3Frame, lsf, kI32), FIELD(MP3Frame, mpeg25, kI32), FIELD(MP3Frame, layer, kI32),
     FIELD(MP3Frame, error_protection, kI32), FIELD(MP3Frame, bitrate_index, kI32),
     FIELD(MP3Frame, sampling_frequency, kI32), FIELD(MP3Frame, padding, kI32), FIELD(MP3Frame, extension, kI32),
     FIELD(MP3Frame, mode, kI32), FIELD(MP3Frame, mode_ext, kI32), FIELD(MP3Frame, copyright_bit, kI32),
     FIELD(MP3Frame, home_bit, kI32), FIELD(MP3Frame, emphasis, kI32), FIELD(MP3Frame, frame_size, kI32),
     FIELD(MP3Frame, subband_limit, kI32), FIELD(MP3Frame, alloc_table, kPointer)}};

// patchsynth's.
const Record kPatchSample = {"PatchSample",
                             sizeof(PatchSample),
                             {FIELD(PatchSample, loop_start, kI32),
                              FIELD(PatchSample, loop_end, kI32),
                              FIELD(PatchSample, data_length, kI32),
                              FIELD(PatchSample, sample_rate, kI32),
                              FIELD(PatchSample, low_velocity, kI32),
                              FIELD(PatchSample, high_velocity, kI32),
                              FIELD(PatchSample, low_frequency, kI32),
                              FIELD(PatchSample, high_frequency, kI32),
                              FIELD(PatchSample, root_frequency, kI32),
                              FIELD(PatchSample, envelope_rates, array(kI32, 6)),
                              FIELD(PatchSample, envelope_levels, array(kI32, 6)),
                              FIELD(PatchSample, gain, kFloat),
                              FIELD(PatchSample, data, kPointer),
                              FIELD(PatchSample, tremolo_sweep_step, kI32),
                              FIELD(PatchSample, tremolo_phase_step, kI32),
                              FIELD(PatchSample, vibrato_sweep_step, kI32),
                              FIELD(PatchSample, vibrato_period, kI32),
                              FIELD(PatchSample, tremolo_depth, kU8),
                              FIELD(PatchSample, vibrato_depth, kU8),
                              FIELD(PatchSample, mode_flags, kU8),
                              FIELD(PatchSample, pan, kI8),
                              FIELD(PatchSample, fixed_note, kU8)}};
// Four bytes of time and four single bytes make 8 in all, with no padding.
const Record kSongEvent = {"SongEvent",
                           sizeof(SongEvent),
                           {FIELD(SongEvent, time, kI32), FIELD(SongEvent, channel, kU8), FIELD(SongEvent, type, kU8),
                            FIELD(SongEvent, a, kU8), FIELD(SongEvent, b, kU8)}};
// Nine 4-byte fields give 36 bytes at alignment 4, whatever the pointer size. SynthSong holds
// sixteen of them in a row, so one more field here would move everything that follows them there
// by 64 bytes.
const Record kSynthChannel = {
    "SynthChannel",
    sizeof(SynthChannel),
    {FIELD(SynthChannel, bank, kI32), FIELD(SynthChannel, program, kI32), FIELD(SynthChannel, volume, kI32),
     FIELD(SynthChannel, sustain, kI32), FIELD(SynthChannel, pan, kI32), FIELD(SynthChannel, pitch_bend, kI32),
     FIELD(SynthChannel, expression, kI32), FIELD(SynthChannel, bend_range, kI32),
     FIELD(SynthChannel, bend_factor, kFloat)}};
// The pointer after the four single bytes starts at 8 where pointers are 8 bytes, leaving a gap of
// 4. The last field then ends at 244 and the record takes 248. SynthSong holds 48 of these, which
// multiplies any error in this table by 48 there.
const Record kSynthVoice = {"SynthVoice",
                            sizeof(SynthVoice),
                            {FIELD(SynthVoice, status, kU8),
                             FIELD(SynthVoice, channel, kU8),
                             FIELD(SynthVoice, note, kU8),
                             FIELD(SynthVoice, velocity, kU8),
                             FIELD(SynthVoice, sample, kPointer),
                             FIELD(SynthVoice, base_frequency, kI32),
                             FIELD(SynthVoice, frequency, kI32),
                             FIELD(SynthVoice, offset, kI32),
                             FIELD(SynthVoice, step, kI32),
                             FIELD(SynthVoice, envelope_level, kI32),
                             FIELD(SynthVoice, envelope_target, kI32),
                             FIELD(SynthVoice, envelope_step, kI32),
                             FIELD(SynthVoice, tremolo_sweep, kI32),
                             FIELD(SynthVoice, tremolo_sweep_position, kI32),
                             FIELD(SynthVoice, tremolo_phase, kI32),
                             FIELD(SynthVoice, tremolo_step, kI32),
                             FIELD(SynthVoice, vibrato_sweep, kI32),
                             FIELD(SynthVoice, vibrato_sweep_position, kI32),
                             FIELD(SynthVoice, left_mix, kI32),
                             FIELD(SynthVoice, right_mix, kI32),
                             FIELD(SynthVoice, left_amp, kFloat),
                             FIELD(SynthVoice, right_amp, kFloat),
                             FIELD(SynthVoice, tremolo_gain, kFloat),
                             FIELD(SynthVoice, vibrato_steps, array(kI32, 32)),
                             FIELD(SynthVoice, vibrato_phase, kI32),
                             FIELD(SynthVoice, vibrato_period, kI32),
                             FIELD(SynthVoice, vibrato_countdown, kI32),
                             FIELD(SynthVoice, envelope_stage, kI32),
                             FIELD(SynthVoice, control_countdown, kI32),
                             FIELD(SynthVoice, pan, kI32),
                             FIELD(SynthVoice, pan_mode, kI32)}};

// The DLS records over the file's bytes.
const Record kDlsRange = {
    "DlsRange", sizeof(DlsRange), {FIELD(DlsRange, usLow, kU16), FIELD(DlsRange, usHigh, kU16)}, true};
// The records that hold others take the held ones' layouts as laid out here.
std::vector<Record> all_records() {
  // These layouts become field types of the outer records below. Using the computed layout and not
  // sizeof means that an outer record is checked against the interface as well, and not against
  // whatever the compiler made of the inner one. The offset checks run here too, so a wrong field
  // in one of these records is reported more than once.
  const Type info = lay_out(kAudioInfo), decoder = lay_out(kDecoderInfo), cvt = lay_out(kAudioCvt);
  // The frame goes into MP3State, the channel and the voice into SynthSong's arrays.
  const Type frame = lay_out(kMp3Frame), channel = lay_out(kSynthChannel), voice = lay_out(kSynthVoice);
  // Packed, so it has size 4 and alignment 1. DlsRegionHeader takes it twice in succession.
  const Type range = lay_out(kDlsRange);
  // The held records are listed in their own right as well, because lay_out checks offsets only
  // and their sizes are compared just for the entries of this list. A record that is missing here
  // is not tested, while the order of the entries has no influence on the result.
  return {
      kAudioInfo,
      kDecoderInfo,
      kAudioCvt,
      {"Tone_Version",
       sizeof(Tone_Version),
       {FIELD(Tone_Version, major, kInt), FIELD(Tone_Version, minor, kInt), FIELD(Tone_Version, patch, kInt)}},
      {"Tone_Sample",
       sizeof(Tone_Sample),
       {FIELD(Tone_Sample, internal, kPointer), FIELD(Tone_Sample, decoder, kPointer),
        FIELD(Tone_Sample, desired, info), FIELD(Tone_Sample, actual, info), FIELD(Tone_Sample, buffer, kPointer),
        FIELD(Tone_Sample, buffer_size, kU32), FIELD(Tone_Sample, flags, kU32)}},
      {"Tone_DecoderFunctions",
       sizeof(Tone_DecoderFunctions),
       {FIELD(Tone_DecoderFunctions, info, decoder), FIELD(Tone_DecoderFunctions, init, kPointer),
        FIELD(Tone_DecoderFunctions, quit, kPointer), FIELD(Tone_DecoderFunctions, open, kPointer),
        FIELD(Tone_DecoderFunctions, close, kPointer), FIELD(Tone_DecoderFunctions, read, kPointer),
        FIELD(Tone_DecoderFunctions, rewind, kPointer), FIELD(Tone_DecoderFunctions, seek, kPointer)}},
      {"Tone_SampleInternal",
       sizeof(Tone_SampleInternal),
       {FIELD(Tone_SampleInternal, next, kPointer), FIELD(Tone_SampleInternal, prev, kPointer),
        FIELD(Tone_SampleInternal, stream, kPointer), FIELD(Tone_SampleInternal, functions, kPointer),
        FIELD(Tone_SampleInternal, conversion, cvt), FIELD(Tone_SampleInternal, buffer, kPointer),
        FIELD(Tone_SampleInternal, buffer_size, kU32), FIELD(Tone_SampleInternal, private_state, kPointer)}},

      {"MP3InputBuffer",
       sizeof(MP3InputBuffer),
       {FIELD(MP3InputBuffer, data, kPointer), FIELD(MP3InputBuffer, size, kI32), FIELD(MP3InputBuffer, pos, kI32),
        FIELD(MP3InputBuffer, next, kPointer), FIELD(MP3InputBuffer, prev, kPointer)}},
      {"MP3AllocPair", sizeof(MP3AllocPair), {FIELD(MP3AllocPair, bits, kI16), FIELD(MP3AllocPair, d, kI16)}},
      kMp3Frame,
      {"MP3State",
       sizeof(MP3State),
       {FIELD(MP3State, newest, kPointer), FIELD(MP3State, oldest, kPointer), FIELD(MP3State, buffered, kI32),
        FIELD(MP3State, pending_frame_size, kI32), FIELD(MP3State, previous_frame_size, kI32),
        FIELD(MP3State, frame, frame), FIELD(MP3State, frame_buffers, array(kU8, 2 * 2304)),
        FIELD(MP3State, overlap, array(kFloat, 2 * 2 * 576)), FIELD(MP3State, overlap_half, array(kI32, 2)),
        FIELD(MP3State, header, kU32), FIELD(MP3State, buffer_index, kI32),
        FIELD(MP3State, synth_buffers, array(kFloat, 2 * 2 * 272)), FIELD(MP3State, synth_offset, kI32)}},
      {"MP3BandInfo",
       sizeof(MP3BandInfo),
       {FIELD(MP3BandInfo, long_starts, array(kI16, 23)), FIELD(MP3BandInfo, long_widths, array(kI16, 22)),
        FIELD(MP3BandInfo, short_starts, array(kI16, 14)), FIELD(MP3BandInfo, short_widths, array(kI16, 13))}},

      kPatchSample,
      {"PatchInstrument",
       sizeof(PatchInstrument),
       {FIELD(PatchInstrument, sample_count, kI32), FIELD(PatchInstrument, sample_list, kPointer)}},
      {"BankEntry",
       sizeof(BankEntry),
       {FIELD(BankEntry, name, kPointer), FIELD(BankEntry, note, kI32), FIELD(BankEntry, amp, kI32),
        FIELD(BankEntry, pan, kI32), FIELD(BankEntry, strip_loop, kI32), FIELD(BankEntry, strip_envelope, kI32),
        FIELD(BankEntry, strip_tail, kI32)}},
      {"InstrumentBank",
       sizeof(InstrumentBank),
       {FIELD(InstrumentBank, entries, kPointer), FIELD(InstrumentBank, instruments, array(kPointer, 128))}},
      kSongEvent,
      kSynthChannel,
      kSynthVoice,
      {"SynthSong",
       sizeof(SynthSong),
       {FIELD(SynthSong, playing, kI32),
        FIELD(SynthSong, rw, kPointer),
        FIELD(SynthSong, rate, kI32),
        FIELD(SynthSong, encoding, kI32),
        FIELD(SynthSong, volume_factor, kFloat),
        FIELD(SynthSong, volume_percent, kI32),
        FIELD(SynthSong, dls, kPointer),
        FIELD(SynthSong, tone_banks, array(kPointer, 128)),
        FIELD(SynthSong, drum_sets, array(kPointer, 128)),
        FIELD(SynthSong, default_instrument, kPointer),
        FIELD(SynthSong, default_program, kI32),
        FIELD(SynthSong, output_writer, kPointer),
        FIELD(SynthSong, buffer_size, kI32),
        FIELD(SynthSong, resample_buffer, kPointer),
        FIELD(SynthSong, mix_buffer, kPointer),
        FIELD(SynthSong, mix_cursor, kPointer),
        FIELD(SynthSong, samples_per_tick, kI32),
        FIELD(SynthSong, tick_fraction, kI32),
        FIELD(SynthSong, channel_state, array(channel, 16)),
        FIELD(SynthSong, voices, array(voice, 48)),
        FIELD(SynthSong, voice_limit, kI32),
        FIELD(SynthSong, drum_channel_mask, kI32),
        FIELD(SynthSong, mixed_frames, kI32),
        FIELD(SynthSong, control_period, kI32),
        FIELD(SynthSong, length_frames, kI32),
        FIELD(SynthSong, events, kPointer),
        FIELD(SynthSong, next_event, kPointer),
        FIELD(SynthSong, event_list, kPointer),
        FIELD(SynthSong, position, kI32),
        FIELD(SynthSong, event_count, kI32),
        FIELD(SynthSong, track_time, kI32)}},

      {"RiffChunk",
       sizeof(RiffChunk),
       {FIELD(RiffChunk, magic, kU32), FIELD(RiffChunk, length, kU32), FIELD(RiffChunk, subtype, kU32),
        FIELD(RiffChunk, chunk_data, kPointer), FIELD(RiffChunk, first_child, kPointer),
        FIELD(RiffChunk, next_sibling, kPointer)}},
      kDlsRange,
      {"DlsCollectionHeader", sizeof(DlsCollectionHeader), {FIELD(DlsCollectionHeader, cInstruments, kU32)}, true},
      {"DlsInstrumentHeader",
       sizeof(DlsInstrumentHeader),
       {FIELD(DlsInstrumentHeader, cRegions, kU32), FIELD(DlsInstrumentHeader, ulBank, kU32),
        FIELD(DlsInstrumentHeader, ulInstrument, kU32)},
       true},
      {"DlsRegionHeader",
       sizeof(DlsRegionHeader),
       {FIELD(DlsRegionHeader, RangeKey, range), FIELD(DlsRegionHeader, RangeVelocity, range),
        FIELD(DlsRegionHeader, fusOptions, kU16), FIELD(DlsRegionHeader, usKeyGroup, kU16)},
       true},
      {"DlsWaveLink",
       sizeof(DlsWaveLink),
       {FIELD(DlsWaveLink, fusOptions, kU16), FIELD(DlsWaveLink, usPhaseGroup, kU16),
        FIELD(DlsWaveLink, ulChannel, kU32), FIELD(DlsWaveLink, ulTableIndex, kU32)},
       true},
      {"DlsSampleInfo",
       sizeof(DlsSampleInfo),
       {FIELD(DlsSampleInfo, cbSize, kU32), FIELD(DlsSampleInfo, usUnityNote, kU16),
        FIELD(DlsSampleInfo, sFineTune, kI16), FIELD(DlsSampleInfo, lAttenuation, kI32),
        FIELD(DlsSampleInfo, fulOptions, kU32), FIELD(DlsSampleInfo, cSampleLoops, kU32)},
       true},
      {"DlsSampleLoop",
       sizeof(DlsSampleLoop),
       {FIELD(DlsSampleLoop, cbSize, kU32), FIELD(DlsSampleLoop, ulType, kU32), FIELD(DlsSampleLoop, ulStart, kU32),
        FIELD(DlsSampleLoop, ulLength, kU32)},
       true},
      {"DlsArticulation",
       sizeof(DlsArticulation),
       {FIELD(DlsArticulation, cbSize, kU32), FIELD(DlsArticulation, cConnections, kU32)},
       true},
      {"DlsConnection",
       sizeof(DlsConnection),
       {FIELD(DlsConnection, usSource, kU16), FIELD(DlsConnection, usControl, kU16),
        FIELD(DlsConnection, usDestination, kU16), FIELD(DlsConnection, usTransform, kU16),
        FIELD(DlsConnection, lScale, kI32)},
       true},
      {"DlsPoolTable",
       sizeof(DlsPoolTable),
       {FIELD(DlsPoolTable, cbSize, kU32), FIELD(DlsPoolTable, cCues, kU32)},
       true},
      {"DlsPoolCue", sizeof(DlsPoolCue), {FIELD(DlsPoolCue, ulOffset, kU32)}, true},
      {"DlsWaveFormat",
       sizeof(DlsWaveFormat),
       {FIELD(DlsWaveFormat, wFormatTag, kU16), FIELD(DlsWaveFormat, wChannels, kU16),
        FIELD(DlsWaveFormat, dwSamplesPerSec, kU32), FIELD(DlsWaveFormat, dwAvgBytesPerSec, kU32),
        FIELD(DlsWaveFormat, wBlockAlign, kU16), FIELD(DlsWaveFormat, wBitsPerSample, kU16)},
       true},
      {"DlsRegion",
       sizeof(DlsRegion),
       {FIELD(DlsRegion, header, kPointer), FIELD(DlsRegion, wave_link, kPointer),
        FIELD(DlsRegion, sample_info, kPointer), FIELD(DlsRegion, sample_loop, kPointer),
        FIELD(DlsRegion, articulation, kPointer), FIELD(DlsRegion, connections, kPointer)}},
      {"DlsInstrument",
       sizeof(DlsInstrument),
       {FIELD(DlsInstrument, name, kPointer), FIELD(DlsInstrument, header, kPointer),
        FIELD(DlsInstrument, region_list, kPointer), FIELD(DlsInstrument, articulation, kPointer),
        FIELD(DlsInstrument, connections, kPointer)}},
      {"DlsWave",
       sizeof(DlsWave),
       {FIELD(DlsWave, format, kPointer), FIELD(DlsWave, wave_data, kPointer), FIELD(DlsWave, wave_length, kU32),
        FIELD(DlsWave, sample_info, kPointer), FIELD(DlsWave, sample_loop, kPointer)}},
      {"DlsCollection",
       sizeof(DlsCollection),
       {FIELD(DlsCollection, chunk, kPointer), FIELD(DlsCollection, cInstruments, kU32),
        FIELD(DlsCollection, instrument_list, kPointer), FIELD(DlsCollection, pool_table, kPointer),
        FIELD(DlsCollection, pool_cues, kPointer), FIELD(DlsCollection, wave_list, kPointer),
        FIELD(DlsCollection, name, kPointer), FIELD(DlsCollection, artist, kPointer),
        FIELD(DlsCollection, icop_text, kPointer), FIELD(DlsCollection, comments, kPointer)}},
  };
}

#undef FIELD

// lay_out reports wrong offsets by itself; the comparison here adds the total size, which catches
// an unlisted field at the end or different tail padding. EXPECT lets the loop go on, so one run
// names each record that differs.
TEST(Records, KeepTheInterfacesFieldsOrderAndSizes) {
  for (const Record &r : all_records()) EXPECT_EQ(r.size, lay_out(r).size) << r.name;
}

// A caller's plan in a heap block of exactly the record's size (so that the sanitizer sees any write past
// it), built and run as a caller would: stereo 16-bit at 22050 Hz to mono 8-bit at 8000 Hz, and back.
TEST(Records, ACallersPlanOfTheRecordsSizeIsBuiltAndRun) {
  // Each case changes the format, the channel count and the rate together, and the second goes the
  // opposite way to the first, with a big-endian target. This makes the plan cover narrowing as
  // well as widening.
  const struct {
    uint16_t from_format;
    uint8_t from_channels;
    uint32_t from_rate;
    uint16_t to_format;
    uint8_t to_channels;
    uint32_t to_rate;
    // Output frames per input frame, the target rate over the source rate: about 0.363 for the
    // first case and 2.756 for the second. The channel count does not enter, since a frame holds
    // one sample of each channel.
    double frames_ratio;
  } cases[] = {{AUDIO_S16LSB, 2, 22050, AUDIO_U8, 1, 8000, 8000.0 / 22050},
               {AUDIO_U8, 1, 8000, AUDIO_S16MSB, 2, 22050, 22050.0 / 8000}};
  for (const auto &c : cases) {
    // Taken from the table and not from sizeof(Tone_AudioCVT). If the library's record were larger
    // than the interface says, the builder would write beyond this block.
    const size_t record_size = lay_out(kAudioCvt).size;
    // malloc leaves the bytes undefined. The test sets only data and input_length itself, so
    // everything else the conversion reads has to come from the builder.
    auto *cvt = static_cast<Tone_AudioCVT *>(std::malloc(record_size));
    ASSERT_NE(cvt, nullptr);
    // Must come before the buffer is made, because length_multiplier is read from the finished
    // plan.
    ASSERT_EQ(Tone_BuildAudioCVT(cvt, c.from_format, c.from_channels, c.from_rate, c.to_format, c.to_channels,
                                 c.to_rate, 4096),
              1);
    // A tenth of a second at 22050 Hz, which makes exactly 800 frames at 8000 Hz. The second case
    // feeds the same number of frames at 8000 Hz and expects about 6077.5 of them.
    constexpr size_t kFrames = 2205;
    // The low byte of a format holds its bits per sample, so the 16-bit stereo frame is 16 / 8 * 2
    // = 4 bytes and the 8-bit mono frame is 1.
    const size_t in_frame = static_cast<size_t>((c.from_format & 0xFF) / 8 * c.from_channels);
    const size_t out_frame = static_cast<size_t>((c.to_format & 0xFF) / 8 * c.to_channels);
    // The conversion works in place, so the buffer needs room for the longest intermediate form
    // and not just for the input. The plan states that room as a multiple of the input length.
    std::vector<uint8_t> buffer(kFrames * in_frame * static_cast<size_t>(cvt->length_multiplier));
    // Fills only the input part with a repeatable pattern. The cast keeps the low byte, so i = 37
    // gives 259 and stores 3.
    for (size_t i = 0; i < kFrames * in_frame; ++i) buffer[i] = static_cast<uint8_t>(i * 7);
    // The plan only borrows the buffer. The vector stays its owner and outlives the conversion,
    // and freeing the plan leaves it alone.
    cvt->data = buffer.data();
    // Counted in bytes, not frames: 2205 * 4 = 8820 for the first case and 2205 for the second.
    cvt->input_length = static_cast<int>(kFrames * in_frame);
    ASSERT_EQ(Tone_ConvertAudio(cvt), 0);
    // Checked before the division below, so that the frame count compared there is a whole number
    // and a torn last frame cannot pass as rounding.
    ASSERT_EQ(static_cast<size_t>(cvt->output_length) % out_frame, 0u);
    // Resampling may give slightly more or fewer frames than the exact ratio, so 2 percent plus 2
    // frames are allowed: 800 within 18 for the first case, about 6077.5 within about 123.6 for
    // the second.
    EXPECT_NEAR(static_cast<double>(cvt->output_length) / static_cast<double>(out_frame), kFrames * c.frames_ratio,
                kFrames * c.frames_ratio * 0.02 + 2);
    std::free(cvt);
  }
}

}  // namespace
