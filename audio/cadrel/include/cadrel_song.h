// cadrel's song class: the whole module (patterns, orders, samples, instruments, channel settings, MIDI
// macros, names) and its playback state, with the readers that fill it. Every member is public: the format
// readers write the records directly. The class and its member functions are exported beside cadrel.h.
#ifndef CADREL_SONG_H
#define CADREL_SONG_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <atomic>

#include "cadrel.h"

static_assert(sizeof(_MODCOMMAND) == 6, "a pattern cell is six bytes");
static_assert(sizeof(Cadrel_Settings) == 48, "the settings record is twelve 32-bit fields");

// Limits of the song model.
enum : uint32_t {
  MaxVoices = 128,
  MaxPatternChannels = 64,
  MaxSamples = 240,  // slots; numbers 1..239 are used
  MaxInstruments = 240,  // slots; numbers 1..239 are used
  MaxPatterns = 240,
  MaxOrders = 256,
  MaxEnvelopePoints = 32,
  MaxMixPlugins = 8,
  MacroLength = 32,
  NameLength = 32,
};

// Note values beside 1..120.
enum : uint8_t { NoteValueCut = 254, NoteValueOff = 255 };

// Order entries beside pattern numbers.
enum : uint8_t { OrderSkip = 254, OrderEnd = 255 };

// Effect commands (_MODCOMMAND::command).
enum : uint8_t {
  CmdNone,
  CmdArpeggio,
  CmdPortamentoUp,
  CmdPortamentoDown,
  CmdTonePortamento,
  CmdVibrato,
  CmdTonePortaVolume,
  CmdVibratoVolume,
  CmdTremolo,
  CmdPanning,
  CmdOffset,
  CmdVolumeSlide,
  CmdPositionJump,
  CmdVolume,
  CmdPatternBreak,
  CmdRetrigger,
  CmdSpeed,
  CmdTempo,
  CmdTremor,
  CmdModExtended,
  CmdS3mExtended,
  CmdChannelVolume,
  CmdChannelVolumeSlide,
  CmdGlobalVolume,
  CmdGlobalVolumeSlide,
  CmdKeyOff,
  CmdFineVibrato,
  CmdPanbrello,
  CmdExtraFinePorta,
  CmdPanningSlide,
  CmdEnvelopePosition,
  CmdMidiMacro,
};

// Volume-column commands (_MODCOMMAND::volumeCommand).
enum : uint8_t {
  VolNone,
  VolSetVolume,
  VolSetPan,
  VolSlideUp,
  VolSlideDown,
  VolFineUp,
  VolFineDown,
  VolVibratoSpeed,
  VolVibratoDepth,
  VolPanSlideLeft,
  VolPanSlideRight,
  VolTonePortamento,
  VolPortamentoUp,
  VolPortamentoDown,
};

// Module types (CSoundFile::type), one bit each; 0 = nothing loaded.
enum : uint32_t {
  TypeMod = 0x1,
  TypeS3m = 0x2,
  TypeXm = 0x4,
  TypeMed = 0x8,
  TypeMtm = 0x10,
  TypeIt = 0x20,
  Type669 = 0x40,
  TypeUlt = 0x80,
  TypeStm = 0x100,
  TypeFar = 0x200,
  TypeWav = 0x400,
  TypeAmf = 0x800,
  TypeAms = 0x1000,
  TypeDsm = 0x2000,
  TypeMdl = 0x4000,
  TypeOkt = 0x8000,
  TypeMid = 0x10000,
  TypeDmf = 0x20000,
  TypePtm = 0x40000,
  TypeDbm = 0x80000,
  TypeMt2 = 0x100000,
  TypeAmf0 = 0x200000,
  TypePsm = 0x400000,
  TypeAbc = 0x1000000,
  TypePat = 0x2000000,
};

// Channel flags; the low 16 bits are also the sample flags.
enum : uint32_t {
  Chn16Bit = 0x1,
  ChnLoop = 0x2,
  ChnPingPongLoop = 0x4,
  ChnSustainLoop = 0x8,
  ChnPingPongSustain = 0x10,
  ChnHasPan = 0x20,
  ChnStereo = 0x40,
  ChnBackwards = 0x80,
  ChnMute = 0x100,
  ChnKeyOff = 0x200,
  ChnNoteFade = 0x400,
  ChnSurround = 0x800,
  ChnNoInterpolation = 0x1000,
  ChnHighQuality = 0x2000,
  ChnFilter = 0x4000,
  ChnVolumeRamp = 0x8000,
  ChnVibrato = 0x10000,
  ChnTremolo = 0x20000,
  ChnPanbrello = 0x40000,
  ChnPortamento = 0x80000,
  ChnGlissando = 0x100000,
  ChnVolumeEnvelope = 0x200000,
  ChnPanEnvelope = 0x400000,
  ChnPitchEnvelope = 0x800000,
  ChnFastVolumeRamp = 0x1000000,
  ChnExtraLoud = 0x2000000,
  ChnReverb = 0x4000000,
  ChnNoReverb = 0x8000000,
};

// Song flags (CSoundFile::songFlags).
enum : uint32_t {
  SongEmbeddedMidiConfig = 0x1,
  SongFastVolumeSlides = 0x2,
  SongItOldEffects = 0x4,
  SongItCompatible = 0x8,
  SongLinearSlides = 0x10,
  SongPatternLoop = 0x20,
  SongStep = 0x40,
  SongPaused = 0x80,
  SongFading = 0x100,
  SongEndReached = 0x200,
  SongGlobalFade = 0x400,
  SongCpuVeryHigh = 0x800,
  SongFirstTick = 0x1000,
  SongExtendedFilterMode = 0x2000,
  SongSurroundPan = 0x4000,
  SongExtendedFilterRange = 0x8000,
  SongAmigaLimits = 0x10000,
};

// Mixer set-up bits (CSoundFile::gdwSoundSetup).
enum : uint32_t {
  MixReverseStereo = 0x1,
  MixNoiseReduction = 0x2,
  MixAgc = 0x4,
  MixNoResampling = 0x8,
  MixHqResampler = 0x10,
  MixBassExpansion = 0x20,
  MixSurround = 0x40,
  MixReverb = 0x80,
  MixEq = 0x100,
  MixSoftPanning = 0x200,
  MixUltraHqResampler = 0x400,
  MixDirectToDisk = 0x10000,
  MixMmx = 0x20000,
};

// Envelope flags (_INSTRUMENTHEADER::flags).
enum : uint32_t {
  EnvVolume = 0x1,
  EnvVolumeSustain = 0x2,
  EnvVolumeLoop = 0x4,
  EnvPan = 0x8,
  EnvPanSustain = 0x10,
  EnvPanLoop = 0x20,
  EnvPitch = 0x40,
  EnvPitchSustain = 0x80,
  EnvPitchLoop = 0x100,
  EnvSetPan = 0x200,
  EnvFilter = 0x400,
  EnvVolumeCarry = 0x800,
  EnvPanCarry = 0x1000,
  EnvPitchCarry = 0x2000,
  EnvMute = 0x4000,
};

// Sample format codes of ReadSample and WriteSample: bit 2 means 16-bit frames, bit 3 stereo.
enum : uint32_t {
  SampPcm8S = 0,
  SampPcm8U = 1,
  SampPcm8D = 2,
  SampAdpcm4 = 3,
  SampPcm16D = 4,
  SampPcm16S = 5,
  SampPcm16U = 6,
  SampPcm16M = 7,
  SampStereo8S = 8,
  SampStereo8U = 9,
  SampStereo8D = 10,
  SampStereo16D = 12,
  SampStereo16S = 13,
  SampStereo16U = 14,
  SampStereo16M = 15,
  SampIt214_8 = 16,
  SampAms8 = 17,
  SampIt215_8 = 18,
  SampDmf8 = 19,
  SampIt214_16 = 20,
  SampAms16 = 21,
  SampIt215_16 = 22,
  SampDmf16 = 23,
  SampMdl8 = 32,
  SampMdl16 = 36,
  SampPtm8To16 = 37,
  SampStereoI8S = 72,
  SampStereoI8U = 73,
  SampStereoI16S = 77,
  SampStereoI16U = 78,
};

// One sample.
struct _MODINSTRUMENT {
  uint32_t length;  // frames
  uint32_t loopStart, loopEnd;  // frames, end exclusive
  uint32_t sustainStart, sustainEnd;
  int8_t *data;  // 8- or 16-bit signed frames, mono or interleaved stereo; from AllocateSample
  uint32_t baseFrequency;  // Hz of note 61; 0 counts as 8363
  uint16_t pan;  // 0..256, used with ChnHasPan
  uint16_t volume;  // 0..256
  uint16_t globalVolume;  // 0..64
  uint16_t flags;  // low channel-flag bits
  int8_t relativeTone;  // semitones
  int8_t fineTune;  // 1/128 semitone
  uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;
  char name[22];
};

// One instrument.
struct _INSTRUMENTHEADER {
  uint32_t fadeOut;
  uint32_t flags;  // envelope flags
  uint16_t globalVolume;  // 0..64
  uint16_t pan;  // 0..256, used with EnvSetPan
  uint16_t volumePoints[MaxEnvelopePoints], panPoints[MaxEnvelopePoints], pitchPoints[MaxEnvelopePoints];
  uint8_t volumeValues[MaxEnvelopePoints], panValues[MaxEnvelopePoints], pitchValues[MaxEnvelopePoints];
  uint8_t keyboard[128];  // sample for note-1
  uint8_t noteMap[128];  // note played for note-1; 254 or 255 = not played
  uint8_t volumeCount, panCount, pitchCount;
  uint8_t volumeLoopStart, volumeLoopEnd, volumeSustainStart, volumeSustainEnd;
  uint8_t panLoopStart, panLoopEnd, panSustainStart, panSustainEnd;
  uint8_t pitchLoopStart, pitchLoopEnd, pitchSustainStart, pitchSustainEnd;
  uint8_t newNoteAction;  // 0 cut, 1 continue, 2 note off, 3 note fade
  uint8_t duplicateCheck;  // 0 off, 1 note, 2 sample, 3 instrument
  uint8_t duplicateAction;  // 0 cut, 1 note off, 2 note fade
  uint8_t panSwing;  // 0..64
  uint8_t volumeSwing;  // percent
  uint8_t filterCutoff, filterResonance;  // bit 7 = use bits 0..6
  uint16_t midiBank;
  uint8_t midiProgram, midiChannel, midiDrumKey;
  int8_t pitchPanSeparation;  // -32..32
  uint8_t pitchPanCentre;
  char name[32];
  char fileName[12];
};

// One voice: the first block is what the mixer reads every frame, the rest playback state.
struct _MODCHANNEL {
  int8_t *currentSample;
  uint32_t position;
  uint32_t positionFrac;
  int32_t increment;  // 16.16
  int32_t rightVolume, leftVolume;
  int32_t rightRamp, leftRamp;
  uint32_t length;
  uint32_t flags;
  uint32_t loopStart, loopEnd;
  int32_t rampRightVolume, rampLeftVolume;
  int32_t filterY1, filterY2, filterY3, filterY4;
  int32_t filterA0, filterB0, filterB1;
  int32_t rightOffset, leftOffset;
  int32_t rampLength;
  int8_t *sampleData;
  int32_t newRightVolume, newLeftVolume;
  int32_t realVolume, realPan;
  int32_t volume;
  int32_t pan;
  int32_t fadeOutVolume;
  int32_t period;
  int32_t baseFrequency;
  int32_t portamentoDest;
  _INSTRUMENTHEADER *instrument;
  _MODINSTRUMENT *sample;
  uint32_t volumeEnvPos, panEnvPos, pitchEnvPos;
  uint32_t masterChannel;
  uint32_t vuMeter;
  int32_t globalVolume;
  int32_t instrumentVolume;
  int32_t fineTune;
  int32_t transpose;
  int32_t portamentoSlide;
  int32_t autoVibratoDepth;
  uint32_t autoVibratoPos;
  uint32_t vibratoPos, tremoloPos, panbrelloPos;
  int16_t volumeSwing, panSwing;
  uint8_t note;
  uint8_t newNoteAction;
  uint8_t newNote;
  uint8_t newInstrument;
  uint8_t command;
  uint8_t arpeggio;
  uint8_t oldVolumeSlide, oldFineVolumeSlide, oldPortamento, oldFinePortamento, oldPanSlide, oldChannelVolumeSlide;
  uint8_t vibratoType, vibratoSpeed, vibratoDepth;
  uint8_t tremoloType, tremoloSpeed, tremoloDepth;
  uint8_t panbrelloType, panbrelloSpeed, panbrelloDepth;
  uint8_t oldExtendedCommand;
  uint8_t oldVolumeParam;
  uint8_t oldTempo;
  uint8_t oldOffset;
  uint8_t oldHighOffset;
  uint8_t filterCutoff, filterResonance;
  uint8_t retrigCount, retrigParam;
  uint8_t tremorCount, tremorParam;
  uint8_t patternLoopRow, patternLoopCount;
  uint8_t rowNote, rowInstrument, rowVolumeCommand, rowVolume, rowCommand, rowParam;
  uint8_t leftVU, rightVU;
  uint8_t activeMacro;
};

// Initial state of one pattern channel.
struct ChannelSettings {
  uint32_t pan;  // 0..256
  uint32_t volume;  // 0..64
  uint32_t flags;  // ChnMute, ChnSurround
  uint32_t mixPlugin;
  char name[20];
};

struct MidiConfig {
  char globalMacros[9][MacroLength];  // 0 start, 1 stop, 3 note on, 4 note off, 8 program change
  char parameterMacros[16][MacroLength];  // SF0..SFF
  char fixedMacros[128][MacroLength];  // Z80..ZFF
};

// The description block of a mix plug-in, kept verbatim by the readers and writers.
struct MixPluginInfo {
  uint32_t pluginId1, pluginId2;
  uint32_t inputRouting, outputRouting;
  uint32_t reserved[4];
  char name[32];
  char libraryName[64];
};
static_assert(sizeof(MixPluginInfo) == 128, "the plug-in description block is 128 bytes");

// A plug-in object attached by a host: its operation table comes first. The renderer itself creates none.
struct MixPluginOps;
struct MixPlugin {
  const MixPluginOps *ops;
};
struct MixPluginOps {
  void (*release)(MixPlugin *plugin);  // the slot no longer holds it
  void (*saveParameters)(MixPlugin *plugin);  // refresh the slot's data and dataSize
  void (*restoreParameters)(MixPlugin *plugin);  // take the slot's data after loading
  void (*midiSend)(MixPlugin *plugin, uint32_t message);  // three MIDI bytes, first in bits 0..7
};

struct MixPluginSlot {
  MixPlugin *plugin;
  void *mixState;
  uint32_t dataSize;
  uint8_t *data;  // the plug-in's stored parameters
  MixPluginInfo info;
};

// The host's plug-in factory: attaches a plug-in object to the slot (or leaves it empty).
typedef void (*MixPluginCreateProc)(MixPluginSlot *slot);
// Called after each rendered chunk with the 32-bit mix buffer, its value count and the output channels.
typedef void (*SndMixHookProc)(int32_t *buffer, uint32_t count, uint32_t channels);

namespace cadrel {
struct DspState;
}

class CADREL_EXPORT CSoundFile {
 public:
  _MODCHANNEL channels[MaxVoices];
  uint32_t mixList[MaxVoices];
  _MODINSTRUMENT samples[MaxSamples];
  _INSTRUMENTHEADER *instruments[MaxInstruments];
  ChannelSettings channelSettings[MaxPatternChannels];
  _MODCOMMAND *patterns[MaxPatterns];
  uint16_t patternRows[MaxPatterns];
  uint8_t orders[MaxOrders];
  MidiConfig midiConfig;
  MixPluginSlot mixPlugins[MaxMixPlugins];
  uint32_t defaultSpeed, defaultTempo, defaultGlobalVolume;
  uint32_t songFlags;
  uint32_t channelCount;
  uint32_t mixChannelCount;
  uint32_t mixStat;
  uint32_t bufferCount;
  uint32_t type;
  uint32_t sampleCount;
  uint32_t instrumentCount;
  uint32_t tickCount;
  uint32_t totalTickCount;
  uint32_t patternDelay, frameDelay;
  uint32_t speed, tempo;
  uint32_t nextRow, row;
  uint32_t pattern;
  uint32_t currentOrder, nextOrder;
  uint32_t restartPos;
  uint32_t masterVolume;
  uint32_t globalVolume;
  uint32_t songPreAmp;
  uint32_t freqFactor, tempoFactor;
  uint32_t oldGlobalVolumeSlide;
  int32_t minPeriod, maxPeriod;
  int32_t repeatCount, initialRepeatCount;
  uint32_t globalFadeSamples, globalFadeMaxSamples;
  uint32_t maxOrderPosition;
  uint32_t patternNameCount;
  char *songMessage;
  char *patternNames;  // NameLength bytes per pattern
  char names[MaxSamples][NameLength];  // [0] song title, [n] sample n
  int8_t compressionTable[16];

  // Process-wide settings shared by every song.
  static uint32_t m_nStereoSeparation, m_nStreamVolume, m_nMaxMixChannels;
  static uint32_t gnChannels, gdwMixingFreq, gnBitsPerSample, gnVolumeRampSamples;
  static uint32_t m_nXBassDepth, m_nXBassRange, m_nReverbDepth, m_nReverbDelay;
  static uint32_t m_nProLogicDepth, m_nProLogicDelay;
  static uint32_t gdwSysInfo, gdwSoundSetup, gnCPUUsage;
  // The longest a song plays, in seconds (0: no limit), and that time in frames at the mixing rate.
  static std::atomic<uint32_t> gTimeLimit;
  static uint64_t TimeLimitFrames();
  static SndMixHookProc gpSndMixHook;
  static MixPluginCreateProc gpMixPluginCreateProc;

  // Past the documented members (compressionTable is the last) lies each song's own state; members added
  // later go at its end, so that no documented member moves.
  // The frames of the ticks played since the start or the last position change, which the time limit counts.
  uint64_t songFrames;
  // This song's render state: the mix buffer (two slots a frame; four after interleaving for four output
  // channels), the automatic gain (512 = unity, 9 fractional bits) with the values counted towards its
  // recovery, and the VU level (0..255) of the last block converted.
  int32_t MixSoundBuffer[2048];
  // The frames of the last block not yet handed to the caller: blockLeft of them from frame blockFrom on.
  uint32_t blockLeft, blockFrom;
  // The reverb input (two slots a frame) and the frames routed to it in the current block.
  int32_t MixReverbBuffer[1024];
  uint32_t gnReverbSend;
  // The DSP stage's delay lines and histories, and the settings generation they were sized for.
  cadrel::DspState *dsp;
  uint32_t dspGeneration;
  uint32_t gnAGC, gAGCRecoverCount, gnVUMeter;
  // Click-removal remainders carried into the next block (slot 0, slot 1).
  int32_t gnDryROfsVol, gnDryLOfsVol;
  // The volume and pan swing generator, seeded at the start so that renders repeat.
  uint32_t swingSeed;
  static constexpr uint32_t kSwingSeed = 1;

  CSoundFile();
  ~CSoundFile();
  CSoundFile(const CSoundFile &) = delete;
  CSoundFile &operator=(const CSoundFile &) = delete;

  // Creation and teardown.
  bool Create(const uint8_t *data, uint32_t size);
  bool Destroy();
  static _MODCOMMAND *AllocatePattern(uint32_t rows, uint32_t channels);
  static void FreePattern(_MODCOMMAND *pattern);
  void ResetMidiCfg();
  bool DestroySample(uint32_t n);
  bool RemoveSelectedSamples(const bool *keep);
  uint32_t DetectUnusedSamples(bool *used);
  uint32_t GetBestSaveFormat() const;
  uint32_t GetSaveFormats() const;

  // Queries.
  uint32_t GetNumChannels() const;
  uint32_t GetNumPatterns() const;
  uint32_t GetNumInstruments() const;
  uint32_t GetMaxPosition() const;
  uint32_t GetCurrentPos() const;
  uint32_t GetPatternName(uint32_t n, char *dst, uint32_t size) const;
  bool SetPatternName(uint32_t n, const char *text);
  uint32_t GetInstrumentName(uint32_t n, char *dst) const;
  uint32_t GetSampleName(uint32_t n, char *dst) const;
  uint32_t GetSongComments(char *dst, uint32_t size, uint32_t width) const;
  uint32_t GetRawSongComments(char *dst, uint32_t size, uint32_t width) const;

  // Sample data.
  uint32_t ReadSample(_MODINSTRUMENT *sample, uint32_t code, const uint8_t *src, uint32_t srcLen);
  void AdjustSampleLoop(_MODINSTRUMENT *sample);
  static int8_t *AllocateSample(uint32_t bytes);
  static void FreeSample(void *data);
  uint32_t WriteSample(FILE *file, const _MODINSTRUMENT *sample, uint32_t code, uint32_t maxLength);
  bool CanPackSample(const int8_t *data, uint32_t length, uint32_t threshold, uint8_t *quality);
  int PackSample(int &state, int next) const;
  static int FrequencyToTranspose(uint32_t rate);
  static void FrequencyToTranspose(_MODINSTRUMENT *sample);
  static uint32_t TransposeToFrequency(int transpose, int fineTune);

  // Periods and frequencies.
  uint32_t GetPeriodFromNote(uint32_t note, int fineTune, uint32_t baseFrequency) const;
  uint32_t GetFreqFromPeriod(uint32_t period, uint32_t baseFrequency, int periodFrac) const;
  uint32_t GetNoteFromPeriod(uint32_t period) const;

  // Effect conversion shared by the MOD-like readers.
  void ConvertModCommand(_MODCOMMAND *cell) const;
  uint16_t ModSaveCommand(const _MODCOMMAND *cell, bool forXm) const;
  // The S3M/IT letter effects (1 = A .. 26 = Z).
  void S3MConvert(_MODCOMMAND *cell, bool it) const;
  uint32_t S3MSaveConvert(uint32_t *command, uint32_t *param, bool it) const;
  // Mix plug-in chunks ("FXnn", "CHFX"); returns the bytes consumed.
  uint32_t LoadMixPlugins(const uint8_t *data, uint32_t length);
  bool ITInstrToCadrel(const uint8_t *instrument, _INSTRUMENTHEADER *ins, uint32_t version);
  // MED effects of a cell (command holds the MED effect) under the song structure's flags.
  void MedConvert(_MODCOMMAND *cell, const uint8_t *song) const;
  void ConvertMDLCommand(_MODCOMMAND *cell, uint32_t effect, uint32_t param) const;
  // Track `track` (1-based) of an MDL track pool into a pattern column (cells channelsInRow apart).
  void UnpackMDLTrack(_MODCOMMAND *column, uint32_t channelsInRow, uint32_t rows, uint32_t track, const uint8_t *tracks,
                      uint32_t length);
  // A DSMI AMF track of `events` 3-byte events into a pattern column.
  void AMF_Unpack(_MODCOMMAND *column, const uint8_t *track, uint32_t events, uint32_t rows, uint32_t channelsInRow);
  // One 7-byte MT2 cell into a pattern cell.
  void ConvertMT2Command(_MODCOMMAND *cell, const uint8_t *in) const;

  // Song length in whole seconds (total: the whole song; else up to nextOrder/nextRow; adjust: the scanned
  // speed and tempo are kept), whether a backward jump loops the song for ever, and where
  // nothing audible follows (0 when something does).
  uint32_t GetLength(bool adjust, bool total);
  // The same in frames at the output rate: the ticks Read plays up to the end of the order list or the
  // first jump back, with the closing fade when total.
  uint64_t ScanLength(bool adjust, bool total);
  bool IsValidBackwardJump(uint32_t startOrder, uint32_t startRow, uint32_t jumpOrder, uint32_t jumpRow) const;
  uint32_t IsSongFinished(uint32_t startOrder, uint32_t startRow) const;

  // Playback: Read renders frames into buffer (bytes long) and returns the frames written.
  uint32_t Read(void *buffer, uint32_t bytes);
  // Mixes one block of frames into MixSoundBuffer, through the DSP stage, ready for conversion.
  void MixBlock(uint32_t frames);
  bool ProcessRow();
  bool ReadNote();
  bool ProcessEffects();
  static bool InitPlayer(bool reset);
  static bool SetWaveConfig(uint32_t rate, uint32_t bits, uint32_t channels, bool mmx);
  static bool SetResamplingMode(uint32_t mode);
  static void SetAGC(bool on);
  bool SetMasterVolume(uint32_t volume, bool adjustAgc);
  bool FadeSong(uint32_t ms);
  bool GlobalFadeSong(uint32_t ms);
  void SetCurrentPos(uint32_t rowPosition);
  // Back to the start as after loading: every voice, the sequencer, the loop count, the swing generator,
  // the gain, the click remainders and the DSP stage's lines start afresh.
  void RestartSong();
  void SetCurrentOrder(uint32_t order);
  void LoopPattern(int pattern, int row);
  void ResetChannels();
  uint32_t CreateStereoMix(int count);
  uint8_t SwingRandom();

  // Note triggering and new-note actions.
  void InstrumentChange(_MODCHANNEL *voice, uint32_t instrument, bool porta, bool updateVolume, bool resetEnvelopes);
  void NoteChange(uint32_t channel, int note, bool porta, bool resetEnvelopes);
  void CheckNNA(uint32_t channel, uint32_t instrument, int note, bool forceCut);
  uint32_t GetNNAChannel(uint32_t channel) const;
  void KeyOff(uint32_t channel);
  void RetrigNote(uint32_t channel, uint32_t param);

  // Channel operations of the effect engine.
  void VolumeSlide(_MODCHANNEL *voice, uint32_t param);
  void FineVolumeUp(_MODCHANNEL *voice, uint32_t param);
  void FineVolumeDown(_MODCHANNEL *voice, uint32_t param);
  void PanningSlide(_MODCHANNEL *voice, uint32_t param);
  void ChannelVolSlide(_MODCHANNEL *voice, uint32_t param);
  void GlobalVolSlide(uint32_t param);
  void PortamentoUp(_MODCHANNEL *voice, uint32_t param);
  void PortamentoDown(_MODCHANNEL *voice, uint32_t param);
  void FinePortamentoUp(_MODCHANNEL *voice, uint32_t param);
  void FinePortamentoDown(_MODCHANNEL *voice, uint32_t param);
  void ExtraFinePortamentoUp(_MODCHANNEL *voice, uint32_t param);
  void ExtraFinePortamentoDown(_MODCHANNEL *voice, uint32_t param);
  void DoFreqSlide(_MODCHANNEL *voice, int32_t delta);
  void TonePortamento(_MODCHANNEL *voice, uint32_t param);
  void ExtendedMODCommands(uint32_t channel, uint32_t param);
  void ExtendedS3MCommands(uint32_t channel, uint32_t param);
  void ExtendedChannelEffect(_MODCHANNEL *voice, uint32_t param);
  int PatternLoop(_MODCHANNEL *voice, uint32_t param);
  void SetSpeed(uint32_t param);
  void SetTempo(uint32_t param);
  void NoteCut(uint32_t channel, uint32_t tick);

  // Automatic gain control over the first count values of MixSoundBuffer: lowers the gain while values
  // pass the limiter, recovers one step a second of output.
  void ProcessAGC(uint32_t count);
  void ResetAGC();

  // The DSP stage (reverb, surround, bass expansion, noise reduction) over the mix buffer. The parameter
  // setters and SetWaveConfigEx change the process-wide settings; each song resizes its own delay lines at
  // its next block. InitializeDSP is false only when the song's delay lines cannot be allocated.
  static bool SetReverbParameters(uint32_t depth, uint32_t delay);
  static bool SetXBassParameters(uint32_t depth, uint32_t range);
  static bool SetSurroundParameters(uint32_t depth, uint32_t delay);
  static bool SetWaveConfigEx(bool surround, bool noOversampling, bool reverb, bool hqResampler, bool bass,
                              bool noiseReduction, bool equaliser);
  bool InitializeDSP(bool reset);
  void ProcessStereoDSP(uint32_t frames);
  void ProcessMonoDSP(uint32_t frames);
  // Stores the load figure (0..100) and stops voices while it stays very high.
  void CheckCPUUsage(uint32_t percent);

  // MIDI macros (Zxx) and the resonant filter; a modifier of 256 is neutral, the pitch envelope passes
  // -256..256.
  void ProcessMidiMacro(uint32_t channel, const char *macro, uint32_t param);
  uint32_t CutOffToFrequency(uint32_t cutoff, int modifier) const;
  void SetupChannelFilter(_MODCHANNEL *voice, bool reset, int modifier) const;

  // Format readers: false only while the signature and header are being tested.
  bool ReadXM(const uint8_t *data, uint32_t size);
  bool ReadS3M(const uint8_t *data, uint32_t size);
  bool ReadIT(const uint8_t *data, uint32_t size);
  bool ReadWav(const uint8_t *data, uint32_t size);
  static bool TestPAT(const uint8_t *data, uint32_t size);
  static bool TestMID(const uint8_t *data, uint32_t size);
  static bool TestABC(const uint8_t *data, uint32_t size);
  bool ReadABC(const uint8_t *data, uint32_t size);
  bool ReadMID(const uint8_t *data, uint32_t size);
  bool ReadPAT(const uint8_t *data, uint32_t size);
  bool ReadSTM(const uint8_t *data, uint32_t size);
  bool ReadMed(const uint8_t *data, uint32_t size);
  bool ReadMDL(const uint8_t *data, uint32_t size);
  bool ReadOKT(const uint8_t *data, uint32_t size);
  bool ReadUlt(const uint8_t *data, uint32_t size);
  bool ReadMTM(const uint8_t *data, uint32_t size);
  bool Read669(const uint8_t *data, uint32_t size);
  bool ReadPTM(const uint8_t *data, uint32_t size);
  bool ReadUMX(const uint8_t *data, uint32_t size);
  bool ReadFAR(const uint8_t *data, uint32_t size);
  bool ReadDSM(const uint8_t *data, uint32_t size);
  bool ReadDMF(const uint8_t *data, uint32_t size);
  bool ReadDBM(const uint8_t *data, uint32_t size);
  bool ReadAMS(const uint8_t *data, uint32_t size);
  bool ReadAMS2(const uint8_t *data, uint32_t size);
  bool ReadAMF(const uint8_t *data, uint32_t size);
  bool ReadMT2(const uint8_t *data, uint32_t size);
  bool ReadPSM(const uint8_t *data, uint32_t size);
  bool ReadMod(const uint8_t *data, uint32_t size);

  // Writers: any song as a file of that format at path (packing 0 = none, else the 4-bit delta packing
  // where a sample allows it); false only when the path is null or cannot be opened with mode "wb".
  bool SaveMod(const char *path, uint32_t packing);
  bool SaveS3M(const char *path, uint32_t packing);
  bool SaveXM(const char *path, uint32_t packing);
  bool SaveIT(const char *path, uint32_t packing);
  // Writes the mix plug-in chunks to file (only measures them when null); returns their bytes. With update,
  // attached plug-ins refresh their stored parameters first.
  uint32_t SaveMixPlugins(FILE *file, bool update);
};

// The exported pieces of the renderer beside the song class.
extern "C" {

// A mix routine adds the frames from out to end (two int32 slots a frame: right, left) of the voice's
// sample, resampled by its 16.16 increment, scaled by its volumes, and advances the voice's position.
// Each name joins Filter (resonant filter), Mono or Stereo, 8Bit or 16Bit, nothing (nearest frame),
// Linear, Spline (cubic) or FirFilter (windowed FIR), Ramp (volume ramp) and Mix; the FastMono ones
// scale once for both slots, for voices whose two volumes (and ramps) are equal.
typedef void MixFunction(_MODCHANNEL *voice, int32_t *out, int32_t *end);
CADREL_EXPORT MixFunction Mono8BitMix, Mono16BitMix, Stereo8BitMix, Stereo16BitMix;
CADREL_EXPORT MixFunction Mono8BitRampMix, Mono16BitRampMix, Stereo8BitRampMix, Stereo16BitRampMix;
CADREL_EXPORT MixFunction FilterMono8BitMix, FilterMono16BitMix, FilterStereo8BitMix, FilterStereo16BitMix;
CADREL_EXPORT MixFunction FilterMono8BitRampMix, FilterMono16BitRampMix, FilterStereo8BitRampMix,
    FilterStereo16BitRampMix;
CADREL_EXPORT MixFunction Mono8BitLinearMix, Mono16BitLinearMix, Stereo8BitLinearMix, Stereo16BitLinearMix;
CADREL_EXPORT MixFunction Mono8BitLinearRampMix, Mono16BitLinearRampMix, Stereo8BitLinearRampMix,
    Stereo16BitLinearRampMix;
CADREL_EXPORT MixFunction FilterMono8BitLinearMix, FilterMono16BitLinearMix, FilterStereo8BitLinearMix,
    FilterStereo16BitLinearMix;
CADREL_EXPORT MixFunction FilterMono8BitLinearRampMix, FilterMono16BitLinearRampMix, FilterStereo8BitLinearRampMix,
    FilterStereo16BitLinearRampMix;
CADREL_EXPORT MixFunction Mono8BitSplineMix, Mono16BitSplineMix, Stereo8BitSplineMix, Stereo16BitSplineMix;
CADREL_EXPORT MixFunction Mono8BitSplineRampMix, Mono16BitSplineRampMix, Stereo8BitSplineRampMix,
    Stereo16BitSplineRampMix;
CADREL_EXPORT MixFunction FilterMono8BitSplineMix, FilterMono16BitSplineMix, FilterStereo8BitSplineMix,
    FilterStereo16BitSplineMix;
CADREL_EXPORT MixFunction FilterMono8BitSplineRampMix, FilterMono16BitSplineRampMix, FilterStereo8BitSplineRampMix,
    FilterStereo16BitSplineRampMix;
CADREL_EXPORT MixFunction Mono8BitFirFilterMix, Mono16BitFirFilterMix, Stereo8BitFirFilterMix, Stereo16BitFirFilterMix;
CADREL_EXPORT MixFunction Mono8BitFirFilterRampMix, Mono16BitFirFilterRampMix, Stereo8BitFirFilterRampMix,
    Stereo16BitFirFilterRampMix;
CADREL_EXPORT MixFunction FilterMono8BitFirFilterMix, FilterMono16BitFirFilterMix, FilterStereo8BitFirFilterMix,
    FilterStereo16BitFirFilterMix;
CADREL_EXPORT MixFunction FilterMono8BitFirFilterRampMix, FilterMono16BitFirFilterRampMix,
    FilterStereo8BitFirFilterRampMix, FilterStereo16BitFirFilterRampMix;
CADREL_EXPORT MixFunction FastMono8BitMix, FastMono16BitMix, FastMono8BitRampMix, FastMono16BitRampMix;
CADREL_EXPORT MixFunction FastMono8BitLinearMix, FastMono16BitLinearMix, FastMono8BitLinearRampMix,
    FastMono16BitLinearRampMix;
CADREL_EXPORT MixFunction FastMono8BitSplineMix, FastMono16BitSplineMix, FastMono8BitSplineRampMix,
    FastMono16BitSplineRampMix;
CADREL_EXPORT MixFunction FastMono8BitFirFilterMix, FastMono16BitFirFilterMix, FastMono8BitFirFilterRampMix,
    FastMono16BitFirFilterRampMix;

// The mixer's dispatch tables, indexed by 16-bit (1) | stereo (2) | ramp (4) | filter (8) | interpolation
// (0x10 linear, 0x20 cubic spline, 0x30 windowed FIR). The fast table holds the FastMono routines at the
// mono unfiltered indices without or with linear interpolation (0, 1, 4, 5, 0x10, 0x11, 0x14, 0x15) and is
// otherwise the same; no table names the spline and FIR FastMono routines.
CADREL_EXPORT extern MixFunction *const gpMixFunctionTable[64];
CADREL_EXPORT extern MixFunction *const gpFastMixFunctionTable[64];

// Sets count values of a mix buffer to 0.
CADREL_EXPORT void X86_InitMixBuffer(int32_t *buffer, uint32_t count);
// Applies gain (512 = unity, 9 fractional bits) to count mix values; each value past +-0x8100000 after
// gain lowers the gain by one for the values after it. Returns the gain reached.
CADREL_EXPORT uint32_t X86_AGC(int32_t *buffer, uint32_t count, uint32_t gain);

// Decodes mono IMA ADPCM blocks of blockSize bytes (a 4-byte header: the first sample as a little-endian
// int16 and the step index, then two 4-bit codes a byte, low one first) into count samples, up to the end
// of src; a step index past the table's 88 counts as 88. False, with nothing written, when count is below
// 4, a pointer is null, blockSize is below 5 or src holds less than one block.
CADREL_EXPORT bool IMAADPCMUnpack16(int16_t *out, uint32_t count, const uint8_t *src, uint32_t srcLen,
                                    uint32_t blockSize);

// One event of the MIDI reader's per-voice lists, in tick order.
struct _MIDEVENT {
  _MIDEVENT *next;
  uint32_t tick;  // MIDI ticks, scaled by the reader's resolution multiplier
  uint8_t flg;  // 1 note, 0 effect
  uint8_t note;  // MIDI key
  uint8_t volume;  // velocity; 0 = note off
  uint8_t smpno;  // sample number
  uint8_t fx, fxparam;  // effect kind and parameter
};
// The tick of the first note-on (a note event of volume not 0) from event on along the list, 0x7FFFFFFF
// when there is none.
CADREL_EXPORT uint32_t mid_first_noteonevent_tick(const _MIDEVENT *event);

}  // extern "C"

#endif
