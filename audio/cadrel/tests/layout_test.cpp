// The song records as callers lay them out: every field at its place in the member tables, and each record's
// size, so that a member can only be added where no caller's layout moves (after the song's documented ones).
#include <gtest/gtest.h>

#include <cstddef>
#include <span>

#include "cadrel_song.h"

namespace {

// Pins the memory layout of the song records by comparing what the compiler chose with literal
// numbers. One table per record lists its members in ascending order of offset, each row holding
// the real offset beside the expected one. The first test walks the smaller records and checks
// their sizes too; the second does the same for CSoundFile, which embeds several of them, so a
// size change in a small record also moves members there. The expected numbers assume eight-byte
// pointers. A deliberate layout change has to be made in the tables as well.
struct Field {
  const char *name;
  // The first number comes from offsetof and follows the compiled record; the second is typed by
  // hand and must stay a literal, because a value computed from the record would agree with
  // whatever layout it has.
  size_t offset, expected;
};

// Takes a span, so a table's length comes from its array and a new row is checked without further
// changes. An empty span checks nothing. The span does not own the rows; the tables are
// namespace-scope constants and outlive the tests.
void expect_fields(const char *record, std::span<const Field> fields) {
  // EXPECT rather than ASSERT lets the loop go on after a mismatch. A member inserted in the
  // middle then shows as a run of failures, and the first one printed marks where the layout
  // begins to shift.
  for (const Field &f : fields) EXPECT_EQ(f.offset, f.expected) << record << "::" << f.name;
}

// The five members before data are four bytes apart and start at 0 to 16, yet data is at 24 and
// not 20, because an eight-byte member needs an offset divisible by eight. It fills 24 to 31, so
// baseFrequency follows at 32. With the size of 72 checked in the test, at most 22 bytes are left
// for name from 50 on.
const Field kModinstrumentFields[] = {
    {"length", offsetof(_MODINSTRUMENT, length), 0},
    {"loopStart", offsetof(_MODINSTRUMENT, loopStart), 4},
    {"loopEnd", offsetof(_MODINSTRUMENT, loopEnd), 8},
    {"sustainStart", offsetof(_MODINSTRUMENT, sustainStart), 12},
    {"sustainEnd", offsetof(_MODINSTRUMENT, sustainEnd), 16},
    {"data", offsetof(_MODINSTRUMENT, data), 24},
    {"baseFrequency", offsetof(_MODINSTRUMENT, baseFrequency), 32},
    {"pan", offsetof(_MODINSTRUMENT, pan), 36},
    {"volume", offsetof(_MODINSTRUMENT, volume), 38},
    {"globalVolume", offsetof(_MODINSTRUMENT, globalVolume), 40},
    {"flags", offsetof(_MODINSTRUMENT, flags), 42},
    {"relativeTone", offsetof(_MODINSTRUMENT, relativeTone), 44},
    {"fineTune", offsetof(_MODINSTRUMENT, fineTune), 45},
    {"vibratoType", offsetof(_MODINSTRUMENT, vibratoType), 46},
    {"vibratoSweep", offsetof(_MODINSTRUMENT, vibratoSweep), 47},
    {"vibratoDepth", offsetof(_MODINSTRUMENT, vibratoDepth), 48},
    {"vibratoRate", offsetof(_MODINSTRUMENT, vibratoRate), 49},
    {"name", offsetof(_MODINSTRUMENT, name), 50},
};

// The distance between neighbours also fixes the size of the arrays: the three Points members take
// 64 bytes each (12, 76, 140, 204), the three Values members 32 each (204, 236, 268, 300),
// keyboard and noteMap 128 each (300, 428, 556). Resizing one array therefore fails the rows after
// it. From volumeCount at 556 the members are single bytes up to midiBank, which takes two, 578
// and 579.
const Field kInstrumentheaderFields[] = {
    {"fadeOut", offsetof(_INSTRUMENTHEADER, fadeOut), 0},
    {"flags", offsetof(_INSTRUMENTHEADER, flags), 4},
    {"globalVolume", offsetof(_INSTRUMENTHEADER, globalVolume), 8},
    {"pan", offsetof(_INSTRUMENTHEADER, pan), 10},
    {"volumePoints", offsetof(_INSTRUMENTHEADER, volumePoints), 12},
    {"panPoints", offsetof(_INSTRUMENTHEADER, panPoints), 76},
    {"pitchPoints", offsetof(_INSTRUMENTHEADER, pitchPoints), 140},
    {"volumeValues", offsetof(_INSTRUMENTHEADER, volumeValues), 204},
    {"panValues", offsetof(_INSTRUMENTHEADER, panValues), 236},
    {"pitchValues", offsetof(_INSTRUMENTHEADER, pitchValues), 268},
    {"keyboard", offsetof(_INSTRUMENTHEADER, keyboard), 300},
    {"noteMap", offsetof(_INSTRUMENTHEADER, noteMap), 428},
    {"volumeCount", offsetof(_INSTRUMENTHEADER, volumeCount), 556},
    {"panCount", offsetof(_INSTRUMENTHEADER, panCount), 557},
    {"pitchCount", offsetof(_INSTRUMENTHEADER, pitchCount), 558},
    {"volumeLoopStart", offsetof(_INSTRUMENTHEADER, volumeLoopStart), 559},
    {"volumeLoopEnd", offsetof(_INSTRUMENTHEADER, volumeLoopEnd), 560},
    {"volumeSustainStart", offsetof(_INSTRUMENTHEADER, volumeSustainStart), 561},
    {"volumeSustainEnd", offsetof(_INSTRUMENTHEADER, volumeSustainEnd), 562},
    {"panLoopStart", offsetof(_INSTRUMENTHEADER, panLoopStart), 563},
    {"panLoopEnd", offsetof(_INSTRUMENTHEADER, panLoopEnd), 564},
    {"panSustainStart", offsetof(_INSTRUMENTHEADER, panSustainStart), 565},
    {"panSustainEnd", offsetof(_INSTRUMENTHEADER, panSustainEnd), 566},
    {"pitchLoopStart", offsetof(_INSTRUMENTHEADER, pitchLoopStart), 567},
    {"pitchLoopEnd", offsetof(_INSTRUMENTHEADER, pitchLoopEnd), 568},
    {"pitchSustainStart", offsetof(_INSTRUMENTHEADER, pitchSustainStart), 569},
    {"pitchSustainEnd", offsetof(_INSTRUMENTHEADER, pitchSustainEnd), 570},
    {"newNoteAction", offsetof(_INSTRUMENTHEADER, newNoteAction), 571},
    {"duplicateCheck", offsetof(_INSTRUMENTHEADER, duplicateCheck), 572},
    {"duplicateAction", offsetof(_INSTRUMENTHEADER, duplicateAction), 573},
    {"panSwing", offsetof(_INSTRUMENTHEADER, panSwing), 574},
    {"volumeSwing", offsetof(_INSTRUMENTHEADER, volumeSwing), 575},
    {"filterCutoff", offsetof(_INSTRUMENTHEADER, filterCutoff), 576},
    {"filterResonance", offsetof(_INSTRUMENTHEADER, filterResonance), 577},
    {"midiBank", offsetof(_INSTRUMENTHEADER, midiBank), 578},
    {"midiProgram", offsetof(_INSTRUMENTHEADER, midiProgram), 580},
    {"midiChannel", offsetof(_INSTRUMENTHEADER, midiChannel), 581},
    {"midiDrumKey", offsetof(_INSTRUMENTHEADER, midiDrumKey), 582},
    {"pitchPanSeparation", offsetof(_INSTRUMENTHEADER, pitchPanSeparation), 583},
    {"pitchPanCentre", offsetof(_INSTRUMENTHEADER, pitchPanCentre), 584},
    {"name", offsetof(_INSTRUMENTHEADER, name), 585},
    {"fileName", offsetof(_INSTRUMENTHEADER, fileName), 617},
};

// Members of eight bytes stand on multiples of eight: currentSample at 0, sampleData at 104
// although rampLength starts at 96, instrument at 152 and sample at 160. From note at 232 on, the
// offsets rise by one for each member up to activeMacro at 274, so a single byte inserted there
// shifts all that follow it. The record's size of 280 matters beyond this table, as CSoundFile
// begins with an array of these records.
const Field kModchannelFields[] = {
    {"currentSample", offsetof(_MODCHANNEL, currentSample), 0},
    {"position", offsetof(_MODCHANNEL, position), 8},
    {"positionFrac", offsetof(_MODCHANNEL, positionFrac), 12},
    {"increment", offsetof(_MODCHANNEL, increment), 16},
    {"rightVolume", offsetof(_MODCHANNEL, rightVolume), 20},
    {"leftVolume", offsetof(_MODCHANNEL, leftVolume), 24},
    {"rightRamp", offsetof(_MODCHANNEL, rightRamp), 28},
    {"leftRamp", offsetof(_MODCHANNEL, leftRamp), 32},
    {"length", offsetof(_MODCHANNEL, length), 36},
    {"flags", offsetof(_MODCHANNEL, flags), 40},
    {"loopStart", offsetof(_MODCHANNEL, loopStart), 44},
    {"loopEnd", offsetof(_MODCHANNEL, loopEnd), 48},
    {"rampRightVolume", offsetof(_MODCHANNEL, rampRightVolume), 52},
    {"rampLeftVolume", offsetof(_MODCHANNEL, rampLeftVolume), 56},
    {"filterY1", offsetof(_MODCHANNEL, filterY1), 60},
    {"filterY2", offsetof(_MODCHANNEL, filterY2), 64},
    {"filterY3", offsetof(_MODCHANNEL, filterY3), 68},
    {"filterY4", offsetof(_MODCHANNEL, filterY4), 72},
    {"filterA0", offsetof(_MODCHANNEL, filterA0), 76},
    {"filterB0", offsetof(_MODCHANNEL, filterB0), 80},
    {"filterB1", offsetof(_MODCHANNEL, filterB1), 84},
    {"rightOffset", offsetof(_MODCHANNEL, rightOffset), 88},
    {"leftOffset", offsetof(_MODCHANNEL, leftOffset), 92},
    {"rampLength", offsetof(_MODCHANNEL, rampLength), 96},
    {"sampleData", offsetof(_MODCHANNEL, sampleData), 104},
    {"newRightVolume", offsetof(_MODCHANNEL, newRightVolume), 112},
    {"newLeftVolume", offsetof(_MODCHANNEL, newLeftVolume), 116},
    {"realVolume", offsetof(_MODCHANNEL, realVolume), 120},
    {"realPan", offsetof(_MODCHANNEL, realPan), 124},
    {"volume", offsetof(_MODCHANNEL, volume), 128},
    {"pan", offsetof(_MODCHANNEL, pan), 132},
    {"fadeOutVolume", offsetof(_MODCHANNEL, fadeOutVolume), 136},
    {"period", offsetof(_MODCHANNEL, period), 140},
    {"baseFrequency", offsetof(_MODCHANNEL, baseFrequency), 144},
    {"portamentoDest", offsetof(_MODCHANNEL, portamentoDest), 148},
    {"instrument", offsetof(_MODCHANNEL, instrument), 152},
    {"sample", offsetof(_MODCHANNEL, sample), 160},
    {"volumeEnvPos", offsetof(_MODCHANNEL, volumeEnvPos), 168},
    {"panEnvPos", offsetof(_MODCHANNEL, panEnvPos), 172},
    {"pitchEnvPos", offsetof(_MODCHANNEL, pitchEnvPos), 176},
    {"masterChannel", offsetof(_MODCHANNEL, masterChannel), 180},
    {"vuMeter", offsetof(_MODCHANNEL, vuMeter), 184},
    {"globalVolume", offsetof(_MODCHANNEL, globalVolume), 188},
    {"instrumentVolume", offsetof(_MODCHANNEL, instrumentVolume), 192},
    {"fineTune", offsetof(_MODCHANNEL, fineTune), 196},
    {"transpose", offsetof(_MODCHANNEL, transpose), 200},
    {"portamentoSlide", offsetof(_MODCHANNEL, portamentoSlide), 204},
    {"autoVibratoDepth", offsetof(_MODCHANNEL, autoVibratoDepth), 208},
    {"autoVibratoPos", offsetof(_MODCHANNEL, autoVibratoPos), 212},
    {"vibratoPos", offsetof(_MODCHANNEL, vibratoPos), 216},
    {"tremoloPos", offsetof(_MODCHANNEL, tremoloPos), 220},
    {"panbrelloPos", offsetof(_MODCHANNEL, panbrelloPos), 224},
    {"volumeSwing", offsetof(_MODCHANNEL, volumeSwing), 228},
    {"panSwing", offsetof(_MODCHANNEL, panSwing), 230},
    {"note", offsetof(_MODCHANNEL, note), 232},
    {"newNoteAction", offsetof(_MODCHANNEL, newNoteAction), 233},
    {"newNote", offsetof(_MODCHANNEL, newNote), 234},
    {"newInstrument", offsetof(_MODCHANNEL, newInstrument), 235},
    {"command", offsetof(_MODCHANNEL, command), 236},
    {"arpeggio", offsetof(_MODCHANNEL, arpeggio), 237},
    {"oldVolumeSlide", offsetof(_MODCHANNEL, oldVolumeSlide), 238},
    {"oldFineVolumeSlide", offsetof(_MODCHANNEL, oldFineVolumeSlide), 239},
    {"oldPortamento", offsetof(_MODCHANNEL, oldPortamento), 240},
    {"oldFinePortamento", offsetof(_MODCHANNEL, oldFinePortamento), 241},
    {"oldPanSlide", offsetof(_MODCHANNEL, oldPanSlide), 242},
    {"oldChannelVolumeSlide", offsetof(_MODCHANNEL, oldChannelVolumeSlide), 243},
    {"vibratoType", offsetof(_MODCHANNEL, vibratoType), 244},
    {"vibratoSpeed", offsetof(_MODCHANNEL, vibratoSpeed), 245},
    {"vibratoDepth", offsetof(_MODCHANNEL, vibratoDepth), 246},
    {"tremoloType", offsetof(_MODCHANNEL, tremoloType), 247},
    {"tremoloSpeed", offsetof(_MODCHANNEL, tremoloSpeed), 248},
    {"tremoloDepth", offsetof(_MODCHANNEL, tremoloDepth), 249},
    {"panbrelloType", offsetof(_MODCHANNEL, panbrelloType), 250},
    {"panbrelloSpeed", offsetof(_MODCHANNEL, panbrelloSpeed), 251},
    {"panbrelloDepth", offsetof(_MODCHANNEL, panbrelloDepth), 252},
    {"oldExtendedCommand", offsetof(_MODCHANNEL, oldExtendedCommand), 253},
    {"oldVolumeParam", offsetof(_MODCHANNEL, oldVolumeParam), 254},
    {"oldTempo", offsetof(_MODCHANNEL, oldTempo), 255},
    {"oldOffset", offsetof(_MODCHANNEL, oldOffset), 256},
    {"oldHighOffset", offsetof(_MODCHANNEL, oldHighOffset), 257},
    {"filterCutoff", offsetof(_MODCHANNEL, filterCutoff), 258},
    {"filterResonance", offsetof(_MODCHANNEL, filterResonance), 259},
    {"retrigCount", offsetof(_MODCHANNEL, retrigCount), 260},
    {"retrigParam", offsetof(_MODCHANNEL, retrigParam), 261},
    {"tremorCount", offsetof(_MODCHANNEL, tremorCount), 262},
    {"tremorParam", offsetof(_MODCHANNEL, tremorParam), 263},
    {"patternLoopRow", offsetof(_MODCHANNEL, patternLoopRow), 264},
    {"patternLoopCount", offsetof(_MODCHANNEL, patternLoopCount), 265},
    {"rowNote", offsetof(_MODCHANNEL, rowNote), 266},
    {"rowInstrument", offsetof(_MODCHANNEL, rowInstrument), 267},
    {"rowVolumeCommand", offsetof(_MODCHANNEL, rowVolumeCommand), 268},
    {"rowVolume", offsetof(_MODCHANNEL, rowVolume), 269},
    {"rowCommand", offsetof(_MODCHANNEL, rowCommand), 270},
    {"rowParam", offsetof(_MODCHANNEL, rowParam), 271},
    {"leftVU", offsetof(_MODCHANNEL, leftVU), 272},
    {"rightVU", offsetof(_MODCHANNEL, rightVU), 273},
    {"activeMacro", offsetof(_MODCHANNEL, activeMacro), 274},
};

// Four members at steps of four, then name from 16 to the record's end at 36, which leaves it 20
// bytes at most.
const Field kChannelsettingsFields[] = {
    {"pan", offsetof(ChannelSettings, pan), 0},     {"volume", offsetof(ChannelSettings, volume), 4},
    {"flags", offsetof(ChannelSettings, flags), 8}, {"mixPlugin", offsetof(ChannelSettings, mixPlugin), 12},
    {"name", offsetof(ChannelSettings, name), 16},
};

// The three members span 288, 512 and 4096 bytes. The tables hold only starting offsets, so the
// length of the last one is caught by the size check: 800 + 4096 = 4896.
const Field kMidiconfigFields[] = {
    {"globalMacros", offsetof(MidiConfig, globalMacros), 0},
    {"parameterMacros", offsetof(MidiConfig, parameterMacros), 288},
    {"fixedMacros", offsetof(MidiConfig, fixedMacros), 800},
};

// dataSize starts at 16 and data at 24, the next multiple of eight after a shorter member. The
// info block begins at 32 and runs to the record's end at 160, 128 bytes.
const Field kMixpluginslotFields[] = {
    {"plugin", offsetof(MixPluginSlot, plugin), 0},      {"mixState", offsetof(MixPluginSlot, mixState), 8},
    {"dataSize", offsetof(MixPluginSlot, dataSize), 16}, {"data", offsetof(MixPluginSlot, data), 24},
    {"info", offsetof(MixPluginSlot, info), 32},
};

// The large arrays tie these offsets to the sizes of the smaller records: 128 channels of 280
// bytes end at 35840, where mixList starts; 240 samples of 72 bytes fill 36352 to 53632; 64
// channel settings of 36 bytes fill 55552 to 57856; midiConfig takes 4896 bytes up to 65408; eight
// plugin slots of 160 bytes end at 66688. If _MODCHANNEL grew by eight bytes, all the members
// after channels would move by 1024. When many rows fail at once, look at the SongRecords results
// first.
const Field kSoundFileFields[] = {
    {"channels", offsetof(CSoundFile, channels), 0},
    {"mixList", offsetof(CSoundFile, mixList), 35840},
    {"samples", offsetof(CSoundFile, samples), 36352},
    {"instruments", offsetof(CSoundFile, instruments), 53632},
    {"channelSettings", offsetof(CSoundFile, channelSettings), 55552},
    {"patterns", offsetof(CSoundFile, patterns), 57856},
    {"patternRows", offsetof(CSoundFile, patternRows), 59776},
    {"orders", offsetof(CSoundFile, orders), 60256},
    {"midiConfig", offsetof(CSoundFile, midiConfig), 60512},
    {"mixPlugins", offsetof(CSoundFile, mixPlugins), 65408},
    {"defaultSpeed", offsetof(CSoundFile, defaultSpeed), 66688},
    {"defaultTempo", offsetof(CSoundFile, defaultTempo), 66692},
    {"defaultGlobalVolume", offsetof(CSoundFile, defaultGlobalVolume), 66696},
    {"songFlags", offsetof(CSoundFile, songFlags), 66700},
    {"channelCount", offsetof(CSoundFile, channelCount), 66704},
    {"mixChannelCount", offsetof(CSoundFile, mixChannelCount), 66708},
    {"mixStat", offsetof(CSoundFile, mixStat), 66712},
    {"bufferCount", offsetof(CSoundFile, bufferCount), 66716},
    {"type", offsetof(CSoundFile, type), 66720},
    {"sampleCount", offsetof(CSoundFile, sampleCount), 66724},
    {"instrumentCount", offsetof(CSoundFile, instrumentCount), 66728},
    {"tickCount", offsetof(CSoundFile, tickCount), 66732},
    {"totalTickCount", offsetof(CSoundFile, totalTickCount), 66736},
    {"patternDelay", offsetof(CSoundFile, patternDelay), 66740},
    {"frameDelay", offsetof(CSoundFile, frameDelay), 66744},
    {"speed", offsetof(CSoundFile, speed), 66748},
    {"tempo", offsetof(CSoundFile, tempo), 66752},
    {"nextRow", offsetof(CSoundFile, nextRow), 66756},
    {"row", offsetof(CSoundFile, row), 66760},
    {"pattern", offsetof(CSoundFile, pattern), 66764},
    {"currentOrder", offsetof(CSoundFile, currentOrder), 66768},
    {"nextOrder", offsetof(CSoundFile, nextOrder), 66772},
    {"restartPos", offsetof(CSoundFile, restartPos), 66776},
    {"masterVolume", offsetof(CSoundFile, masterVolume), 66780},
    {"globalVolume", offsetof(CSoundFile, globalVolume), 66784},
    {"songPreAmp", offsetof(CSoundFile, songPreAmp), 66788},
    {"freqFactor", offsetof(CSoundFile, freqFactor), 66792},
    {"tempoFactor", offsetof(CSoundFile, tempoFactor), 66796},
    {"oldGlobalVolumeSlide", offsetof(CSoundFile, oldGlobalVolumeSlide), 66800},
    {"minPeriod", offsetof(CSoundFile, minPeriod), 66804},
    {"maxPeriod", offsetof(CSoundFile, maxPeriod), 66808},
    {"repeatCount", offsetof(CSoundFile, repeatCount), 66812},
    {"initialRepeatCount", offsetof(CSoundFile, initialRepeatCount), 66816},
    {"globalFadeSamples", offsetof(CSoundFile, globalFadeSamples), 66820},
    {"globalFadeMaxSamples", offsetof(CSoundFile, globalFadeMaxSamples), 66824},
    {"maxOrderPosition", offsetof(CSoundFile, maxOrderPosition), 66828},
    {"patternNameCount", offsetof(CSoundFile, patternNameCount), 66832},
    {"songMessage", offsetof(CSoundFile, songMessage), 66840},
    {"patternNames", offsetof(CSoundFile, patternNames), 66848},
    {"names", offsetof(CSoundFile, names), 66856},
    {"compressionTable", offsetof(CSoundFile, compressionTable), 74536},
};

// Where the documented members of the song end; the song's own render state follows them.
constexpr size_t kSoundFileMembersEnd = 74552;

TEST(Layout, SongRecords) {
  struct {
    const char *name;
    size_t size, expected;
    // Views one of the tables above; the empty braces given for _MODCOMMAND make an empty span, so
    // that record is held by its size of 6 alone.
    std::span<const Field> fields;
  } records[] = {
      {"_MODCOMMAND", sizeof(_MODCOMMAND), 6, {}},
      {"_MODINSTRUMENT", sizeof(_MODINSTRUMENT), 72, kModinstrumentFields},
      {"_INSTRUMENTHEADER", sizeof(_INSTRUMENTHEADER), 632, kInstrumentheaderFields},
      {"_MODCHANNEL", sizeof(_MODCHANNEL), 280, kModchannelFields},
      {"ChannelSettings", sizeof(ChannelSettings), 36, kChannelsettingsFields},
      {"MidiConfig", sizeof(MidiConfig), 4896, kMidiconfigFields},
      {"MixPluginSlot", sizeof(MixPluginSlot), 160, kMixpluginslotFields},
  };
  for (const auto &r : records) {
    // Catches what offsets cannot: a last member that grows, or one appended after it, moves no
    // listed offset but can enlarge the record, and with it the stride of arrays of that record.
    EXPECT_EQ(r.size, r.expected) << r.name;
    expect_fields(r.name, r.fields);
  }
}

TEST(Layout, SongMembersInTheirDocumentedPlaces) {
  expect_fields("CSoundFile", kSoundFileFields);
  // The table gives only where compressionTable starts, so its length is checked here: 74536 + 16
  // = 74552. Taking sizeof of the member through the class name needs no object, which avoids
  // constructing a song.
  EXPECT_EQ(offsetof(CSoundFile, compressionTable) + sizeof(CSoundFile::compressionTable), kSoundFileMembersEnd);
  // Members beyond the documented ones come after them.
  EXPECT_GE(offsetof(CSoundFile, songFrames), kSoundFileMembersEnd);
  // GE allows the render state to start right at the boundary, since the end offset is already the
  // first byte after the documented members.
  EXPECT_GE(offsetof(CSoundFile, MixSoundBuffer), kSoundFileMembersEnd);
  // Strictly greater, because the render state itself takes up room past the boundary.
  EXPECT_GT(sizeof(CSoundFile), kSoundFileMembersEnd);
}

}  // namespace
