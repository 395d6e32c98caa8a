/* tambour: tracker modules loaded into one song model, played tick by tick, mixed in software and sent to an
   output driver. */
#ifndef TAMBOUR_H
#define TAMBOUR_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "tambour_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library core, settings and errors ---- */

#define MODE_16BIT 0x0001
/* Each mode is a bit of its own, so modes combine with OR in md_mode: MODE_16BIT | MODE_STEREO is
   0x0003, for which the WAV test expects two channels of 16 bits. With neither bit set it expects
   one channel of 8 bits. */
#define MODE_STEREO 0x0002
#define MODE_SOFT_EFFECTS 0x0004
#define MODE_SOFT_MUSIC 0x0008
#define MODE_HIGH_QUALITY 0x0010
/* The WAV test sets this without MODE_16BIT and expects format tag 3 with 32 bits a sample, so
   float output needs no second size bit. */
#define MODE_FLOAT 0x0020
#define MODE_SURROUND 0x0100
/* Leaves the layout of the output as it is: MODE_16BIT | MODE_INTERPOLATE is still expected as
   mono 16-bit PCM. */
#define MODE_INTERPOLATE 0x0200
#define MODE_REVERSE_STEREO 0x0400
/* A further mode must use a free bit no higher than 0x8000, because md_mode is 16 bits wide and
   would drop anything above. */
#define MODE_NOISE_REDUCTION 0x1000

/* Values of Tambour_errno. They are written out because callers compare them as numbers (a file
   that cannot be opened is tested as 1) and because they must stay in step with _tb_errmsg. */
enum {
  TAMBOUR_ERR_NONE = 0,
  TAMBOUR_ERR_OPENING_FILE = 1,
  TAMBOUR_ERR_OUT_OF_MEMORY = 2,
  TAMBOUR_ERR_DYNAMIC_LINKING = 3,
  TAMBOUR_ERR_SAMPLE_TOO_BIG = 4,
  TAMBOUR_ERR_OUT_OF_HANDLES = 5,
  TAMBOUR_ERR_UNKNOWN_WAVE_TYPE = 6,
  TAMBOUR_ERR_LOADING_PATTERN = 7,
  TAMBOUR_ERR_LOADING_TRACK = 8,
  TAMBOUR_ERR_LOADING_HEADER = 9,
  TAMBOUR_ERR_LOADING_SAMPLEINFO = 10,
  TAMBOUR_ERR_NOT_A_MODULE = 11,
  TAMBOUR_ERR_NOT_A_STREAM = 12,
  TAMBOUR_ERR_MED_SYNTHSAMPLES = 13,
  TAMBOUR_ERR_ITPACK_INVALID_DATA = 14,
  TAMBOUR_ERR_DETECTING_DEVICE = 15,
  TAMBOUR_ERR_INVALID_DEVICE = 16,
  TAMBOUR_ERR_INITIALIZING_MIXER = 17,
  TAMBOUR_ERR_OPENING_AUDIO = 18,
  /* The named codes jump from 18 to 61, but the numbers between still have their places in
     _tb_errmsg, so this value must not be closed up to 19. */
  TAMBOUR_ERR_FORMAT = 61,
  /* The highest code. The message table has 76 entries, for 0 to 75, so raising this means
     lengthening the table as well. */
  TAMBOUR_ERR_MAX = 75
};

/* These tags have to be known at file scope before the prototypes use them. In C a struct first
   named inside a parameter list belongs to that prototype alone, and would not match the type
   defined later. */
struct Tambour_Driver;
struct Tambour_Module;
struct Tambour_Sample;
struct Tambour_Reader;
struct Tambour_SampleLoader;

/* Sixteen bits hold rates up to 65535 Hz: 44100 fits, while 96000 would wrap to 30464. Set it
   before Tambour_Init. */
TAMBOUR_EXPORT extern uint16_t md_mixfreq;
/* An OR of MODE_ bits, set before Tambour_Init. In C++ the OR of a uint16_t with a mode is an int,
   which is why callers cast the result back. */
TAMBOUR_EXPORT extern uint16_t md_mode;
TAMBOUR_EXPORT extern uint8_t md_pansep;
TAMBOUR_EXPORT extern uint8_t md_volume;
TAMBOUR_EXPORT extern uint8_t md_musicvolume;
TAMBOUR_EXPORT extern uint8_t md_sndfxvolume;
TAMBOUR_EXPORT extern uint16_t md_bpm;
TAMBOUR_EXPORT extern uint8_t md_reverb;
/* The driver's ordinal in the order of registration, counted from 1 as Tambour_DriverByOrdinal
   counts. It is a position and not a fixed id: the same driver gets another number when others are
   registered before it. */
TAMBOUR_EXPORT extern uint16_t md_device;
TAMBOUR_EXPORT extern struct Tambour_Driver *md_driver;
/* Has the type that Tambour_RegisterPlayer takes and returns: no arguments and no result, so a
   player must find its song in shared state. */
TAMBOUR_EXPORT extern void (*md_player)(void);
TAMBOUR_EXPORT extern uint8_t md_numchn;
TAMBOUR_EXPORT extern uint8_t md_sngchn;
TAMBOUR_EXPORT extern uint8_t md_sfxchn;
TAMBOUR_EXPORT extern uint8_t md_hardchn;
TAMBOUR_EXPORT extern uint8_t md_softchn;

/* Tells why a call such as Tambour_Init failed. A caller that wants to be sure the code comes from
   one given call sets it to 0 first, as the file-writer test does. */
TAMBOUR_EXPORT extern int Tambour_errno;
TAMBOUR_EXPORT extern int Tambour_critical;
TAMBOUR_EXPORT extern void (*_tb_errorhandler)(void);
/* One text for each code from 0 to TAMBOUR_ERR_MAX. Both the strings and the pointers are const,
   so an entry cannot be swapped at run time. */
TAMBOUR_EXPORT extern const char *const _tb_errmsg[76];

TAMBOUR_EXPORT void *Tambour_malloc(size_t size);
TAMBOUR_EXPORT void *Tambour_calloc(size_t count, size_t size);
TAMBOUR_EXPORT void *Tambour_realloc(void *block, size_t size);
/* Releases blocks the library hands out, such as the text from Tambour_InfoDriver. Use it and not
   free(), so that the block goes back through the allocator family it came from. */
TAMBOUR_EXPORT void Tambour_free(void *block);

/* Returns 0 on success. When a file driver cannot open its output the result is 1 and
   Tambour_errno holds TAMBOUR_ERR_OPENING_FILE. The options are name=value text, such as
   "file=out.wav" or "buffer=12"; device, mode and rate come from the md_ globals. */
TAMBOUR_EXPORT int Tambour_Init(const char *options);
TAMBOUR_EXPORT int Tambour_Reset(const char *options);
/* Ends what Tambour_Init began; the file tests read their output back after this call. It takes
   the library's lock itself, and a thread that already holds that lock through Tambour_Lock may
   still call it. */
TAMBOUR_EXPORT void Tambour_Exit(void);
TAMBOUR_EXPORT int Tambour_SetNumVoices(int music, int effects);
TAMBOUR_EXPORT int Tambour_SetNumVoices_internal(int music, int effects);
TAMBOUR_EXPORT int Tambour_EnableOutput(void);
TAMBOUR_EXPORT int Tambour_EnableOutput_internal(void);
TAMBOUR_EXPORT void Tambour_DisableOutput(void);
TAMBOUR_EXPORT void Tambour_DisableOutput_internal(void);
TAMBOUR_EXPORT int Tambour_Active(void);
TAMBOUR_EXPORT int Tambour_Active_internal(void);
/* Keeps a driver fed: after Player_Start the file tests call it over and over until Player_Active
   is false. With the no-sound driver the tests call VC_WriteBytes instead to move the song on. */
TAMBOUR_EXPORT void Tambour_Update(void);
/* Read from the inside out: a function that takes a player callback and returns a pointer of the
   same callback type. The two error-handler functions below are built in the same way. */
TAMBOUR_EXPORT void (*Tambour_RegisterPlayer(void (*player)(void)))(void);
TAMBOUR_EXPORT void (*Tambour_RegisterErrorHandler(void (*handler)(void)))(void);
TAMBOUR_EXPORT void (*_tb_registererrorhandler(void (*handler)(void)))(void);
TAMBOUR_EXPORT const char *Tambour_strerror(int code);
TAMBOUR_EXPORT int Tambour_GetVersion(void);
/* Success is 1 here, the reverse of Tambour_Init, whose success is 0. The thread test calls it
   before it starts the library. */
TAMBOUR_EXPORT int Tambour_InitThreads(void);
/* Each call needs its own Tambour_Unlock on the same thread. The holder may take it again, as
   happens when Tambour_Exit is called while it is held. A playing device's refill thread waits for
   it, so a long hold delays the sound. */
TAMBOUR_EXPORT void Tambour_Lock(void);
TAMBOUR_EXPORT void Tambour_Unlock(void);

/* ---- Byte streams ---- */

typedef struct Tambour_Reader {
  /* Each operation gets the reader itself as its first argument. A source of another kind can
     therefore put this record first in a larger struct and cast back to reach its own data. */
  int32_t (*Seek)(struct Tambour_Reader *reader, int32_t offset, int32_t origin);
  /* Offsets are signed 32-bit numbers, so a stream can be addressed up to byte 2147483647. */
  int32_t (*Tell)(struct Tambour_Reader *reader);
  int (*Read)(struct Tambour_Reader *reader, void *buffer, size_t size);
  /* The result is wider than a byte, which leaves room for a value outside 0 to 255. */
  int32_t (*Get)(struct Tambour_Reader *reader);
  int (*Eof)(struct Tambour_Reader *reader);
  int32_t iobase;
  /* There is a place for one earlier base and no more, so bases cannot be nested deeper than that
     in this record. */
  int32_t prev_iobase;
} Tambour_Reader;

/* The output side of Tambour_Reader. It has no end test and no base offset, and it carries its
   FILE in the record, which the reader does not. */
typedef struct Tambour_Writer {
  int32_t (*Seek)(struct Tambour_Writer *writer, int32_t offset, int32_t origin);
  int32_t (*Tell)(struct Tambour_Writer *writer);
  int (*Write)(struct Tambour_Writer *writer, const void *buffer, size_t size);
  int32_t (*Put)(struct Tambour_Writer *writer, int32_t byte);
  FILE *file;
} Tambour_Writer;

TAMBOUR_EXPORT Tambour_Reader *_tb_new_file_reader(FILE *file);
/* Each kind of reader has its own delete function. The pointer type is the same for both, so the
   compiler cannot catch a mix-up with _tb_delete_mem_reader. */
TAMBOUR_EXPORT void _tb_delete_file_reader(Tambour_Reader *reader);
TAMBOUR_EXPORT Tambour_Reader *_tb_new_mem_reader(const void *buffer, int32_t length);
TAMBOUR_EXPORT void _tb_delete_mem_reader(Tambour_Reader *reader);
TAMBOUR_EXPORT Tambour_Writer *_tb_new_file_writer(FILE *file);
TAMBOUR_EXPORT void _tb_delete_file_writer(Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_iobase_setcur(Tambour_Reader *reader);
TAMBOUR_EXPORT void _tb_iobase_revert(Tambour_Reader *reader);

/* The names give the width and sign in the library's own terms: a WORD is 16 bits and a LONG is 32
   bits here, even where the C type long has 64. The result has no value set apart for failure,
   since any bit pattern may be data. */
TAMBOUR_EXPORT uint16_t _tb_read_I_UWORD(Tambour_Reader *reader);
TAMBOUR_EXPORT uint16_t _tb_read_M_UWORD(Tambour_Reader *reader);
TAMBOUR_EXPORT int16_t _tb_read_I_SWORD(Tambour_Reader *reader);
TAMBOUR_EXPORT int16_t _tb_read_M_SWORD(Tambour_Reader *reader);
TAMBOUR_EXPORT uint32_t _tb_read_I_ULONG(Tambour_Reader *reader);
TAMBOUR_EXPORT uint32_t _tb_read_M_ULONG(Tambour_Reader *reader);
TAMBOUR_EXPORT int32_t _tb_read_I_SLONG(Tambour_Reader *reader);
TAMBOUR_EXPORT int32_t _tb_read_M_SLONG(Tambour_Reader *reader);
/* The value comes first and the writer second. Nothing is returned, so a caller learns of no
   failure from the call itself. */
TAMBOUR_EXPORT void _tb_write_I_UWORD(uint16_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_UWORD(uint16_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_I_SWORD(int16_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_SWORD(int16_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_I_ULONG(uint32_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_ULONG(uint32_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_I_SLONG(int32_t value, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_SLONG(int32_t value, Tambour_Writer *writer);

/* The forms for arrays return an int, unlike the single reads, whose result is the value. The
   count is signed. */
TAMBOUR_EXPORT int _tb_read_I_UWORDS(uint16_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_M_UWORDS(uint16_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_I_SWORDS(int16_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_M_SWORDS(int16_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_I_ULONGS(uint32_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_M_ULONGS(uint32_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_I_SLONGS(int32_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_read_M_SLONGS(int32_t *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT void _tb_write_I_UWORDS(const uint16_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_UWORDS(const uint16_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_I_SWORDS(const int16_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_SWORDS(const int16_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_I_ULONGS(const uint32_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_ULONGS(const uint32_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_I_SLONGS(const int32_t *buffer, int32_t count, Tambour_Writer *writer);
TAMBOUR_EXPORT void _tb_write_M_SLONGS(const int32_t *buffer, int32_t count, Tambour_Writer *writer);

TAMBOUR_EXPORT int _tb_read_string(char *buffer, int32_t count, Tambour_Reader *reader);
TAMBOUR_EXPORT int _tb_write_string(const char *text, Tambour_Writer *writer);

TAMBOUR_EXPORT FILE *_tb_fopen(const char *path, const char *mode);
TAMBOUR_EXPORT int _tb_fclose(FILE *file);
TAMBOUR_EXPORT int _tb_FileExists(const char *path);

/* ---- Output-driver record, registry and voice layer ---- */

typedef struct Tambour_Driver {
  /* The list link lies inside the record, so registering needs no extra storage. In return a
     record can be in just one list at a time and must live as long as that list is used; the drv_
     records are globals. */
  struct Tambour_Driver *next;
  const char *name;
  const char *version;
  uint8_t hard_voice_limit;
  uint8_t soft_voice_limit;
  /* The disk test uses the aliases of drv_ds and drv_win as test names, so they must differ and
     hold just letters, digits and underscores. */
  const char *alias;
  const char *option_help;
  /* Gets the options as one text, in the form of the argument to Tambour_Init, so each driver
     picks out the names it knows. */
  void (*ParseOptions)(const char *options);
  int (*Detect)(void);
  /* Returns the handle by which SampleUnload and VoicePlay name the sample later. It is 16 bits
     and signed, which leaves at most 32768 values that are not negative. */
  int16_t (*SampleLoad)(struct Tambour_SampleLoader *loader, int kind);
  void (*SampleUnload)(int16_t handle);
  uint32_t (*SampleSpace)(int kind);
  uint32_t (*SampleLength)(int kind, struct Tambour_Sample *sample);
  int (*Init)(void);
  void (*Exit)(void);
  int (*Reset)(void);
  /* Takes no counts, so a driver has to read the wanted number of voices from shared state, which
     must be set before the call. */
  int (*SetNumVoices)(void);
  int (*PlayStart)(void);
  void (*PlayStop)(void);
  void (*Update)(void);
  void (*Pause)(void);
  /* The voice is unsigned here and signed in the Voice_ calls below, so the numbers both types can
     carry run from 0 to 127. */
  void (*VoiceSetVolume)(uint8_t voice, uint16_t volume);
  uint16_t (*VoiceGetVolume)(uint8_t voice);
  void (*VoiceSetFrequency)(uint8_t voice, uint32_t rate);
  uint32_t (*VoiceGetFrequency)(uint8_t voice);
  /* Wider than a byte because TAMBOUR_PAN_SURROUND is 512; cut down to uint8_t it would become 0,
     which is TAMBOUR_PAN_LEFT. */
  void (*VoiceSetPanning)(uint8_t voice, uint32_t panning);
  uint32_t (*VoiceGetPanning)(uint8_t voice);
  /* The flags are 16 bits wide, enough for each SAMPLE_ bit up to SAMPLE_UST_LOOP (0x2000). */
  void (*VoicePlay)(uint8_t voice, int16_t handle, uint32_t start, uint32_t length, uint32_t loop_start,
                    uint32_t loop_end, uint16_t flags);
  void (*VoiceStop)(uint8_t voice);
  int (*VoiceStopped)(uint8_t voice);
  int32_t (*VoiceGetPosition)(uint8_t voice);
  uint32_t (*VoiceRealVolume)(uint8_t voice);
} Tambour_Driver;

#define TAMBOUR_MEMORY_DEVICE 0
/* These two are plain numbers and not bits. TAMBOUR_MEMORY_DEVICE is 0, so a test with & could
   never find it; compare with ==. */
#define TAMBOUR_MEMORY_SOFTWARE 1
#define EFFECT_CRITICAL 0x01

/* The records are not const, since registering a driver has to be able to write its next link. */
TAMBOUR_EXPORT extern Tambour_Driver drv_ds, drv_nos, drv_raw, drv_stdout, drv_wav, drv_win;

TAMBOUR_EXPORT void Tambour_RegisterDriver(Tambour_Driver *driver);
TAMBOUR_EXPORT void _tb_registerdriver(Tambour_Driver *driver);
TAMBOUR_EXPORT void Tambour_RegisterAllDrivers(void);
TAMBOUR_EXPORT void _tb_registeralldrivers(void);
/* Counts from 1 and returns null past the last driver, which is how a caller walking the list
   knows where to stop. */
TAMBOUR_EXPORT Tambour_Driver *Tambour_DriverByOrdinal(int ordinal);
/* Returns an ordinal that fits md_device: with no-sound, raw and WAV registered in that order,
   "WAV" gives 3. */
TAMBOUR_EXPORT int Tambour_DriverFromAlias(const char *alias);
/* Returns a new text with one numbered line per driver and no line break after the last. The
   caller releases it with Tambour_free. */
TAMBOUR_EXPORT char *Tambour_InfoDriver(void);
TAMBOUR_EXPORT char *MD_GetAtom(const char *name, const char *options, int implicit);

TAMBOUR_EXPORT int16_t MD_SampleLoad(struct Tambour_SampleLoader *loader, int kind);
/* Takes a handle from MD_SampleLoad; after this call the number must not be used for that sample
   any more. */
TAMBOUR_EXPORT void MD_SampleUnload(int16_t handle);
TAMBOUR_EXPORT uint32_t MD_SampleSpace(int kind);
TAMBOUR_EXPORT uint32_t MD_SampleLength(int kind, struct Tambour_Sample *sample);

/* May be called from another thread while a device plays, once Tambour_InitThreads has run; the
   thread test does so with volumes from 0 to 256. */
TAMBOUR_EXPORT void Voice_SetVolume(int8_t voice, uint16_t volume);
TAMBOUR_EXPORT void Voice_SetVolume_internal(int8_t voice, uint16_t volume);
TAMBOUR_EXPORT uint16_t Voice_GetVolume(int8_t voice);
TAMBOUR_EXPORT void Voice_SetFrequency(int8_t voice, uint32_t rate);
TAMBOUR_EXPORT void Voice_SetFrequency_internal(int8_t voice, uint32_t rate);
TAMBOUR_EXPORT uint32_t Voice_GetFrequency(int8_t voice);
TAMBOUR_EXPORT void Voice_SetPanning(int8_t voice, uint32_t panning);
TAMBOUR_EXPORT void Voice_SetPanning_internal(int8_t voice, uint32_t panning);
TAMBOUR_EXPORT uint32_t Voice_GetPanning(int8_t voice);
TAMBOUR_EXPORT void Voice_Play(int8_t voice, struct Tambour_Sample *sample, uint32_t start);
TAMBOUR_EXPORT void Voice_Play_internal(int8_t voice, struct Tambour_Sample *sample, uint32_t start);
TAMBOUR_EXPORT void Voice_Stop(int8_t voice);
TAMBOUR_EXPORT void Voice_Stop_internal(int8_t voice);
TAMBOUR_EXPORT int Voice_Stopped(int8_t voice);
TAMBOUR_EXPORT int Voice_Stopped_internal(int8_t voice);
TAMBOUR_EXPORT int32_t Voice_GetPosition(int8_t voice);
TAMBOUR_EXPORT uint32_t Voice_RealVolume(int8_t voice);
/* The flags are a single byte, which EFFECT_CRITICAL (0x01) fits; the SAMPLE_ bits from 0x0100 up
   would be cut off. */
TAMBOUR_EXPORT int Sample_Play(struct Tambour_Sample *sample, uint32_t start, uint8_t flags);
TAMBOUR_EXPORT int Sample_Play_internal(struct Tambour_Sample *sample, uint32_t start, uint8_t flags);

TAMBOUR_EXPORT extern void (*vc_callback)(int32_t *mix, size_t frames);
/* The callback has to match vc_callback exactly: 32-bit mix values and a size_t count. It gets no
   context pointer, so it must keep its own state elsewhere. */
TAMBOUR_EXPORT void VC_SetCallback(void (*callback)(int32_t *mix, size_t frames));

/* ---- Module model ---- */

#define MODULE_XM_PERIODS 0x0001
/* Separate bits for Tambour_Module.flags, which is 16 bits wide, so a module can carry several at
   once: MODULE_XM_PERIODS | MODULE_LINEAR is 0x0003. */
#define MODULE_LINEAR 0x0002
#define MODULE_INSTRUMENTS 0x0004
#define MODULE_NNA 0x0008
#define MODULE_S3M_SLIDES 0x0010
#define MODULE_BG_SLIDES 0x0020
#define MODULE_HIGH_BPM 0x0040
#define MODULE_NO_WRAP 0x0080
#define MODULE_ARP_MEMORY 0x0100
#define MODULE_FT2_QUIRKS 0x0200
#define MODULE_PANNING 0x0400

#define INSTRUMENT_OWN_PANNING 0x01
#define INSTRUMENT_PITCH_PANNING 0x02

/* Bits for the envelope flag bytes of an instrument. The volume, panning and pitch envelopes each
   have a byte of their own, so one can be on while the others are off. */
#define ENVELOPE_ON 0x01
#define ENVELOPE_SUSTAIN 0x02
#define ENVELOPE_LOOP 0x04
#define ENVELOPE_IT_VOLUME 0x08

#define SAMPLE_16BIT 0x0001
#define SAMPLE_STEREO 0x0002
#define SAMPLE_SIGNED 0x0004
#define SAMPLE_BIG_ENDIAN 0x0008
#define SAMPLE_DELTA 0x0010
#define SAMPLE_IT_PACKED 0x0020
/* The OR of the six format bits from SAMPLE_16BIT to SAMPLE_IT_PACKED. It separates how the data
   is stored from how it is played: 0x0105 & 0x003F leaves 0x0005, signed 16-bit, and drops
   SAMPLE_LOOP. A new format bit must be added to the mask too. */
#define SAMPLE_FORMAT_MASK 0x003F
/* The playback bits begin here, above the format mask, so masking a flag word leaves none of them. */
#define SAMPLE_LOOP 0x0100
#define SAMPLE_BIDI 0x0200
#define SAMPLE_REVERSE 0x0400
#define SAMPLE_SUSTAIN 0x0800
#define SAMPLE_OWN_PANNING 0x1000
#define SAMPLE_UST_LOOP 0x2000

#define TAMBOUR_PAN_LEFT 0
#define TAMBOUR_PAN_CENTER 128
#define TAMBOUR_PAN_RIGHT 255
/* Lies outside the 0 to 255 scale on purpose, so it cannot be taken for a position. Code that
   clamps or slides a panning value must look for it first, or it turns into TAMBOUR_PAN_RIGHT. */
#define TAMBOUR_PAN_SURROUND 512

/* The fixed size of the three envelope arrays in an instrument. At 4 bytes a point they take 3 *
   32 * 4 = 384 bytes of each instrument. */
#define TAMBOUR_ENVELOPE_POINTS 32

typedef struct Tambour_EnvelopePoint {
  int16_t position;
  int16_t value;
} Tambour_EnvelopePoint;

typedef struct Tambour_Instrument {
  char *name;
  uint8_t flags;
  /* Runs side by side with note_map: the same note indexes both. The 120 entries are ten octaves
     of twelve, so a note must be below 120 before it is used as an index. */
  uint16_t note_sample[120];
  uint8_t note_map[120];
  uint8_t nna;
  uint8_t duplicate_action;
  uint8_t duplicate_check;
  uint8_t global_volume;
  uint16_t fadeout;
  int16_t panning;
  uint8_t pitch_pan_separation;
  uint8_t pitch_pan_center;
  uint8_t random_volume;
  uint8_t random_panning;
  uint8_t volume_envelope_flags;
  /* A byte can hold up to 255, but the array has 32 points, so the count must not exceed
     TAMBOUR_ENVELOPE_POINTS. The same holds for the panning and pitch envelopes. */
  uint8_t volume_envelope_points;
  uint8_t volume_envelope_sustain_start;
  uint8_t volume_envelope_sustain_end;
  uint8_t volume_envelope_loop_start;
  uint8_t volume_envelope_loop_end;
  Tambour_EnvelopePoint volume_envelope[TAMBOUR_ENVELOPE_POINTS];
  uint8_t panning_envelope_flags;
  uint8_t panning_envelope_points;
  uint8_t panning_envelope_sustain_start;
  uint8_t panning_envelope_sustain_end;
  uint8_t panning_envelope_loop_start;
  uint8_t panning_envelope_loop_end;
  Tambour_EnvelopePoint panning_envelope[TAMBOUR_ENVELOPE_POINTS];
  uint8_t pitch_envelope_flags;
  uint8_t pitch_envelope_points;
  uint8_t pitch_envelope_sustain_start;
  uint8_t pitch_envelope_sustain_end;
  uint8_t pitch_envelope_loop_start;
  uint8_t pitch_envelope_loop_end;
  Tambour_EnvelopePoint pitch_envelope[TAMBOUR_ENVELOPE_POINTS];
} Tambour_Instrument;

typedef struct Tambour_Sample {
  /* Sixteen bits wide, as the surround value 512 does not fit a byte. */
  int16_t panning;
  uint32_t speed;
  uint8_t volume;
  uint16_t disk_flags;
  uint16_t flags;
  uint32_t length;
  uint32_t loop_start;
  uint32_t loop_end;
  uint32_t sustain_start;
  uint32_t sustain_end;
  uint8_t global_volume;
  uint8_t vibrato_flags;
  uint8_t vibrato_type;
  uint8_t vibrato_sweep;
  uint8_t vibrato_depth;
  uint8_t vibrato_rate;
  char *name;
  uint16_t vibrato_position;
  uint8_t rate_divisor;
  /* Unsigned, while a reader's Seek takes a signed offset, so a value above 2147483647 cannot be
     passed on unchanged. */
  uint32_t data_offset;
  /* The driver's name for the loaded data, of the type that SampleLoad returns. The record holds
     no pointer to the PCM itself. */
  int16_t handle;
  /* Called with on_free_context as its argument. The pair lets one function serve many samples and
     still tell them apart. */
  void (*on_free)(void *context);
  void *on_free_context;
} Tambour_Sample;

typedef struct Tambour_Module {
  char *title;
  char *format_description;
  char *comment;
  uint16_t flags;
  /* The two channel arrays below have 64 entries, while this byte can hold up to 255, so a count
     above 64 would run past them. */
  uint8_t channel_count;
  uint8_t voice_count;
  uint16_t position_count;
  uint16_t pattern_count;
  uint16_t instrument_count;
  uint16_t sample_count;
  Tambour_Instrument *instruments;
  Tambour_Sample *samples;
  uint8_t audible_voices;
  uint8_t active_voices;
  uint16_t restart_position;
  uint8_t initial_speed;
  uint16_t initial_tempo;
  uint8_t initial_volume;
  /* Uses 16 bits a channel, unlike channel_volume, because a channel can be set to
     TAMBOUR_PAN_SURROUND. */
  uint16_t channel_panning[64];
  uint8_t channel_volume[64];
  /* The running tempo and speed. The initial values are kept apart, so a change during play does
     not lose the ones the song began with. */
  uint16_t tempo;
  uint16_t speed;
  int16_t global_volume;
  int extended_speed;
  int panning_enabled;
  /* The file tests set this to 0 after loading, so that the song ends and Player_Active turns
     false. */
  int wrap_at_end;
  int allow_backward_jumps;
  int fade_last_pattern;
  uint16_t row;
  /* Signed, while Player_SetPosition takes an unsigned 16-bit number; positions above 32767 have
     no place here. */
  int16_t position;
  uint32_t song_time;
  int16_t tempo_offset;
  uint16_t track_count;
  /* An array of pointers to byte streams, one for each track. UniFindRow takes one such stream and
     finds a row in it. */
  uint8_t **tracks;
  uint16_t *patterns;
  uint16_t *pattern_rows;
  uint16_t *positions;
  int paused;
  uint16_t rows_in_pattern;
  uint16_t tick;
  uint16_t time_remainder;
  /* The channel and voice types are still incomplete at this point. Pointers to them are enough
     here, and the full records follow below. */
  struct Tambour_Channel *channels;
  struct Tambour_Voice *voices;
  uint8_t global_slide_memory;
  uint8_t repeat_row_zero;
  uint16_t break_row;
  uint8_t pattern_delay_request;
  uint8_t pattern_delay_count;
  int16_t jump_pending;
  uint16_t tempo_threshold;
} Tambour_Module;

/* The note state a channel hands to its voice every tick; it opens both records. */
typedef struct Tambour_NoteState {
  Tambour_Instrument *instrument;
  Tambour_Sample *sample;
  /* A byte, while a module's sample_count has 16 bits, so the sample pointer above is the one that
     can name any sample. */
  uint8_t sample_number;
  uint8_t note;
  int16_t out_volume;
  int8_t channel_volume;
  uint16_t fade_volume;
  int16_t panning;
  uint8_t kick;
  uint8_t kick_seen;
  uint16_t period;
  uint8_t nna;
  uint8_t volume_env_flags;
  uint8_t panning_env_flags;
  uint8_t pitch_env_flags;
  uint8_t key_state;
  int16_t sample_handle;
  uint8_t note_delay;
  int32_t start;
} Tambour_NoteState;

typedef struct Tambour_EnvelopeState {
  uint8_t flags;
  uint8_t point_count;
  uint8_t sustain_begin;
  uint8_t sustain_end;
  uint8_t loop_begin;
  uint8_t loop_end;
  int16_t env_time;
  uint16_t point_a;
  uint16_t point_b;
  /* A pointer and not a copy, so the array of points must outlive each use of this state. */
  Tambour_EnvelopePoint *points;
} Tambour_EnvelopeState;

typedef struct Tambour_Voice {
  /* C lets a pointer to the voice stand for a pointer to its first member. Moving this down would
     break code that relies on it; the same goes for main in Tambour_Channel. */
  Tambour_NoteState main;
  Tambour_EnvelopeState volume_env;
  Tambour_EnvelopeState panning_env;
  Tambour_EnvelopeState pitch_env;
  uint16_t autovibrato_pos;
  uint16_t autovibrato_sweep;
  uint32_t total_volume;
  int owned;
  int16_t owner_index;
  uint16_t envelope_base_period;
  /* The other half of the link is Tambour_Channel.voice. Changing one of the two alone leaves the
     other record pointing at its former partner. */
  struct Tambour_Channel *owner;
} Tambour_Voice;

typedef struct Tambour_Channel {
  Tambour_NoteState main;
  Tambour_Voice *voice;
  uint8_t voice_index;
  uint8_t muted;
  uint16_t ult_offset;
  uint8_t played_note;
  uint8_t previous_note;
  /* Signed, while base_period and target_period are unsigned: 40000 stored here would read back as
     -25536. */
  int16_t own_period;
  int16_t own_volume;
  uint8_t duplicate_action;
  uint8_t duplicate_check;
  uint8_t *row_data;
  int8_t retrig_count;
  uint32_t base_speed;
  int16_t volume;
  int16_t base_volume;
  uint16_t base_period;
  uint16_t target_period;
  uint8_t arpeggio_memory;
  uint8_t pan_slide_memory;
  uint16_t slide_memory;
  uint16_t porta_speed;
  uint8_t tremor_counter;
  uint8_t tremor_memory;
  uint8_t volume_slide_memory;
  int8_t slide_active;
  uint8_t retrig_speed_memory;
  uint8_t retrig_slide_memory;
  uint8_t wave_control;
  int8_t vibrato_pos;
  uint8_t vibrato_speed;
  uint8_t vibrato_depth;
  int8_t tremolo_pos;
  uint8_t tremolo_speed;
  uint8_t tremolo_depth;
  uint8_t fine_vol_up_memory;
  uint8_t fine_vol_down_memory;
  uint8_t fine_porta_up_memory;
  uint8_t fine_porta_down_memory;
  uint8_t extra_fine_up_memory;
  uint8_t extra_fine_down_memory;
  uint32_t high_offset;
  /* Another part of the offset state is the 32-bit high_offset above; this field alone reaches no
     further than 65535. */
  uint16_t offset_memory;
  uint8_t s_command_memory;
  uint8_t s_data_memory;
  uint8_t channel_volume_slide_memory;
  uint8_t panbrello_wave;
  uint8_t panbrello_pos;
  int8_t panbrello_speed;
  uint8_t panbrello_depth;
  uint16_t new_sample_period;
  uint8_t volcol_effect_memory;
  uint8_t volcol_data_memory;
  /* Signed, unlike the module's row number, so it has room for a value below the first row. */
  int16_t loop_row;
  uint16_t loop_count;
} Tambour_Channel;

/* A small extract of a playing voice, filled by Player_QueryVoices. The instrument and sample are
   pointers, so they can be followed just as long as the records behind them exist. */
typedef struct Tambour_VoiceInfo {
  Tambour_Instrument *instrument;
  Tambour_Sample *sample;
  int16_t panning;
  int8_t channel_volume;
  uint16_t period;
  uint8_t kick_seen;
} Tambour_VoiceInfo;

/* ---- Loader framework ---- */

typedef struct Tambour_Loader {
  /* A loader's operations take neither a reader nor a module as an argument. They work through the
     shared globals modreader and of, which is why two modules cannot be loaded at the same moment. */
  struct Tambour_Loader *next;
  const char *type;
  const char *version;
  int (*Init)(void);
  int (*Test)(void);
  int (*Load)(int curious);
  void (*Cleanup)(void);
  char *(*LoadTitle)(void);
} Tambour_Loader;

/* One shared record and not a pointer, so there is a single module under construction in the whole
   process. */
TAMBOUR_EXPORT extern Tambour_Module of;
TAMBOUR_EXPORT extern Tambour_Reader *modreader;

TAMBOUR_EXPORT extern Tambour_Loader load_669, load_amf, load_asy, load_dsm, load_far, load_gdm, load_gt2, load_imf,
    load_it, load_m15, load_med, load_mod, load_mtm, load_okt, load_s3m, load_stm, load_stx, load_ult, load_uni,
    load_xm;

/* The operations of the S3M, IT, 15-instrument MOD, MTM, MED and OKT records, exported beside them. M15_ReadHeader
   reads the 600-byte header into the loader's own header record and applies its sanity checks. */
TAMBOUR_EXPORT int S3M_Init(void);
/* These functions have the signatures of the Tambour_Loader fields, so a loader record can point
   straight at them. */
TAMBOUR_EXPORT int S3M_Test(void);
TAMBOUR_EXPORT int S3M_Load(int curious);
TAMBOUR_EXPORT void S3M_Cleanup(void);
TAMBOUR_EXPORT char *S3M_LoadTitle(void);
TAMBOUR_EXPORT int IT_Init(void);
TAMBOUR_EXPORT int IT_Test(void);
TAMBOUR_EXPORT int IT_Load(int curious);
TAMBOUR_EXPORT void IT_Cleanup(void);
TAMBOUR_EXPORT char *IT_LoadTitle(void);
TAMBOUR_EXPORT int M15_Init(void);
TAMBOUR_EXPORT int M15_Test(void);
TAMBOUR_EXPORT int M15_Load(int curious);
TAMBOUR_EXPORT void M15_Cleanup(void);
TAMBOUR_EXPORT char *M15_LoadTitle(void);
TAMBOUR_EXPORT int M15_ReadHeader(void *header);
TAMBOUR_EXPORT int MTM_Init(void);
TAMBOUR_EXPORT int MTM_Test(void);
TAMBOUR_EXPORT int MTM_Load(int curious);
TAMBOUR_EXPORT void MTM_Cleanup(void);
TAMBOUR_EXPORT char *MTM_LoadTitle(void);
/* Takes no arguments, so the track to convert has to be in the loader's own state before the call. */
TAMBOUR_EXPORT uint8_t *MTM_ConvertTrack(void);
TAMBOUR_EXPORT int MED_Init(void);
TAMBOUR_EXPORT int MED_Test(void);
TAMBOUR_EXPORT int MED_Load(int curious);
TAMBOUR_EXPORT void MED_Cleanup(void);
TAMBOUR_EXPORT char *MED_LoadTitle(void);
TAMBOUR_EXPORT void MED_ConvertEffect(uint8_t command, uint8_t data);
/* The trackers STM files name, by their 8-byte signature at offset 20, and their texts, in one order. */
TAMBOUR_EXPORT extern const char STM_Signatures[3][9];
/* Entry i belongs to signature i. The signatures take 9 bytes each for 8 characters and the
   closing zero. */
TAMBOUR_EXPORT extern const char *const STM_Version[3];
TAMBOUR_EXPORT int OKT_Test(void);
TAMBOUR_EXPORT int OKT_Load(int curious);
TAMBOUR_EXPORT char *OKT_LoadTitle(void);

/* The operations of the 669, DSMI AMF, Asylum, DSM, FAR, GDM and IMF records. */
TAMBOUR_EXPORT int S69_Init(void);
TAMBOUR_EXPORT int S69_Test(void);
TAMBOUR_EXPORT int S69_Load(int curious);
TAMBOUR_EXPORT void S69_Cleanup(void);
TAMBOUR_EXPORT char *S69_LoadTitle(void);
TAMBOUR_EXPORT int AMF_Init(void);
TAMBOUR_EXPORT int AMF_Test(void);
TAMBOUR_EXPORT int AMF_Load(int curious);
TAMBOUR_EXPORT void AMF_Cleanup(void);
TAMBOUR_EXPORT char *AMF_LoadTitle(void);
TAMBOUR_EXPORT int ASY_Init(void);
TAMBOUR_EXPORT int ASY_Test(void);
TAMBOUR_EXPORT int ASY_Load(int curious);
TAMBOUR_EXPORT void ASY_Cleanup(void);
TAMBOUR_EXPORT char *ASY_LoadTitle(void);
TAMBOUR_EXPORT int DSM_Init(void);
TAMBOUR_EXPORT int DSM_Test(void);
TAMBOUR_EXPORT int DSM_Load(int curious);
TAMBOUR_EXPORT void DSM_Cleanup(void);
TAMBOUR_EXPORT char *DSM_LoadTitle(void);
TAMBOUR_EXPORT int DSM_FindBlock(void);
TAMBOUR_EXPORT int FAR_Init(void);
TAMBOUR_EXPORT int FAR_Test(void);
TAMBOUR_EXPORT int FAR_Load(int curious);
TAMBOUR_EXPORT void FAR_Cleanup(void);
TAMBOUR_EXPORT char *FAR_LoadTitle(void);
TAMBOUR_EXPORT int GDM_Init(void);
TAMBOUR_EXPORT int GDM_Test(void);
TAMBOUR_EXPORT int GDM_Load(int curious);
TAMBOUR_EXPORT void GDM_Cleanup(void);
TAMBOUR_EXPORT char *GDM_LoadTitle(void);
TAMBOUR_EXPORT int GDM_ReadPattern(void);
TAMBOUR_EXPORT uint8_t *GDM_ConvertTrack(uint8_t *cells);
/* The model of a GDM module's format_description. */
TAMBOUR_EXPORT extern const char GDM_Version[];
TAMBOUR_EXPORT int IMF_Init(void);
TAMBOUR_EXPORT int IMF_Test(void);
TAMBOUR_EXPORT int IMF_Load(int curious);
TAMBOUR_EXPORT void IMF_Cleanup(void);
TAMBOUR_EXPORT char *IMF_LoadTitle(void);
TAMBOUR_EXPORT void IMF_ProcessCmd(uint8_t effect, uint8_t parameter);
/* The Asylum loader's note periods, by the file's note index. */
TAMBOUR_EXPORT extern const uint16_t periodtable[96];

TAMBOUR_EXPORT void Tambour_RegisterLoader(Tambour_Loader *loader);
TAMBOUR_EXPORT void _tb_registerloader(Tambour_Loader *loader);
/* Has to run before a module is loaded. The tests call it once per process, beside the
   registration of the drivers. */
TAMBOUR_EXPORT void Tambour_RegisterAllLoaders(void);
TAMBOUR_EXPORT void Tambour_RegisterAllLoaders_internal(void);
TAMBOUR_EXPORT char *Tambour_InfoLoader(void);

TAMBOUR_EXPORT Tambour_Module *Player_Load(const char *path, int maximum_voices, int curious);
TAMBOUR_EXPORT Tambour_Module *Player_LoadFP(FILE *file, int maximum_voices, int curious);
/* The length is an int, so a size_t has to be cast and must not exceed 2147483647. The result is
   null on failure. The tests keep the buffer alive for the call and pass 0 for curious. */
TAMBOUR_EXPORT Tambour_Module *Player_LoadMem(const void *buffer, int length, int maximum_voices, int curious);
TAMBOUR_EXPORT Tambour_Module *Player_LoadGeneric(Tambour_Reader *reader, int maximum_voices, int curious);
TAMBOUR_EXPORT Tambour_Module *Player_LoadGeneric_internal(Tambour_Reader *reader, int maximum_voices, int curious);
TAMBOUR_EXPORT char *Player_LoadTitle(const char *path);
TAMBOUR_EXPORT char *Player_LoadTitleFP(FILE *file);
TAMBOUR_EXPORT char *Player_LoadTitleMem(const void *buffer, int length);
TAMBOUR_EXPORT char *Player_LoadTitleGeneric(Tambour_Reader *reader);
/* The module must not be touched after this call. The player tests call Player_Stop first where
   the song may still be playing. */
TAMBOUR_EXPORT void Player_Free(Tambour_Module *module);
TAMBOUR_EXPORT void Player_Free_internal(Tambour_Module *module);

/* Gets its count as an argument. The four functions after it take none, so the counts they need
   must be in shared state before they are called. */
TAMBOUR_EXPORT int AllocPositions(int count);
TAMBOUR_EXPORT int AllocPatterns(void);
TAMBOUR_EXPORT int AllocTracks(void);
TAMBOUR_EXPORT int AllocInstruments(void);
TAMBOUR_EXPORT int AllocSamples(void);
/* Takes an explicit length, because text fields in module files often have no closing zero. The
   length has 16 bits, so at most 65535 bytes can be asked for. */
TAMBOUR_EXPORT char *DupStr(const char *bytes, uint16_t length, int stop_at_zero);
TAMBOUR_EXPORT int ReadComment(uint16_t length);
TAMBOUR_EXPORT int ReadLinedComment(uint16_t length, uint16_t line_length);

/* ---- UNI track stream ---- */

enum {
  /* Numbering starts at 1, and the names after this one count up by one, so inserting a name in
     the middle renumbers all that follow. Such a change must be matched in each table that goes by
     opcode. */
  OP_NOTE = 1,
  OP_INSTRUMENT,
  /* The sixteen opcodes from here to OP_PT_F are consecutive, so a hexadecimal effect digit can be
     added to this one: OP_PT_0 + 0xA is 3 + 10 = 13, which is OP_PT_A. */
  OP_PT_0,
  OP_PT_1,
  OP_PT_2,
  OP_PT_3,
  OP_PT_4,
  OP_PT_5,
  OP_PT_6,
  OP_PT_7,
  OP_PT_8,
  OP_PT_9,
  OP_PT_A,
  OP_PT_B,
  OP_PT_C,
  OP_PT_D,
  OP_PT_E,
  OP_PT_F,
  OP_S3M_A,
  OP_S3M_D,
  OP_S3M_E,
  OP_S3M_F,
  OP_S3M_I,
  OP_S3M_Q,
  OP_S3M_R,
  OP_S3M_T,
  OP_S3M_U,
  OP_KEYOFF,
  OP_KEYFADE,
  OP_VOLCOLUMN,
  OP_XM_4,
  OP_XM_6,
  OP_XM_A,
  OP_XM_E1,
  OP_XM_E2,
  OP_XM_EA,
  OP_XM_EB,
  OP_XM_G,
  OP_XM_H,
  OP_XM_L,
  OP_XM_P,
  OP_XM_X1,
  OP_XM_X2,
  OP_IT_G,
  OP_IT_H,
  OP_IT_I,
  OP_IT_M,
  OP_IT_N,
  OP_IT_P,
  OP_IT_T,
  OP_IT_U,
  OP_IT_W,
  OP_IT_Y,
  OP_IT_Z,
  OP_IT_S0,
  OP_ULT_9,
  OP_MED_SPEED,
  OP_MED_F1,
  OP_MED_F2,
  OP_MED_F3,
  OP_OKT_ARP,
  /* Not an opcode but the end mark, with the value 62. New opcodes go just before it. */
  OP_LAST
};

enum {
  /* Starts at 1, so the kinds run from 1 to 7 and 0 names none of them. */
  VOLCOL_VOLUME = 1,
  VOLCOL_PANNING,
  VOLCOL_VOLSLIDE,
  VOLCOL_PITCH_DOWN,
  VOLCOL_PITCH_UP,
  VOLCOL_PORTAMENTO,
  VOLCOL_VIBRATO
};

/* The 64 entries leave room for each opcode below OP_LAST (62), with two places to spare. Raising
   OP_LAST above 64 means lengthening this table. */
TAMBOUR_EXPORT extern const uint16_t unioperands[64];

/* The writing calls take no handle, so there is one track under construction at a time. A loader
   that mixes the writes of two tracks would run them together in one stream. */
TAMBOUR_EXPORT int UniInit(void);
TAMBOUR_EXPORT void UniCleanup(void);
TAMBOUR_EXPORT void UniReset(void);
TAMBOUR_EXPORT void UniWriteByte(uint8_t value);
TAMBOUR_EXPORT void UniWriteWord(uint16_t value);
TAMBOUR_EXPORT void UniNewline(void);
TAMBOUR_EXPORT uint8_t *UniDup(void);
/* UniGetByte and UniGetWord take no position, so they depend on this call to have set one. The
   reading position is shared: setting a new row abandons the one before. */
TAMBOUR_EXPORT uint8_t *UniSetRow(uint8_t *row);
TAMBOUR_EXPORT uint8_t UniGetByte(void);
TAMBOUR_EXPORT uint16_t UniGetWord(void);
TAMBOUR_EXPORT void UniSkipOpcode(void);
TAMBOUR_EXPORT uint8_t *UniFindRow(uint8_t *track, uint16_t row);

/* ---- Sample loading and conversion ---- */

typedef struct Tambour_SampleLoader {
  /* Links the record to the next one, so samples can wait in a list until they are loaded. */
  struct Tambour_SampleLoader *next;
  /* The length and loop points are held here as well as in the sample, so a conversion can work on
     these figures without relying on the sample's own. */
  uint32_t length;
  uint32_t loop_start;
  uint32_t loop_end;
  /* The form the data has in the file, beside the form wanted in memory. Both have the width of
     the SAMPLE_ flags, and the conversion calls below take this record to change what is wanted. */
  uint16_t in_format;
  uint16_t out_format;
  int32_t scale_factor;
  Tambour_Sample *sample;
  /* Kept as a pointer, so the reader has to stay open until the samples registered with it have
     been loaded. */
  Tambour_Reader *reader;
} Tambour_SampleLoader;

TAMBOUR_EXPORT Tambour_SampleLoader *SL_RegisterSample(Tambour_Sample *sample, int kind, Tambour_Reader *reader);
TAMBOUR_EXPORT int SL_LoadSamples(void);
TAMBOUR_EXPORT int SL_Init(Tambour_SampleLoader *loader);
TAMBOUR_EXPORT void SL_Exit(Tambour_SampleLoader *loader);
TAMBOUR_EXPORT int SL_Load(void *destination, Tambour_SampleLoader *loader, uint32_t count);
TAMBOUR_EXPORT void SL_Sample16to8(Tambour_SampleLoader *loader);
TAMBOUR_EXPORT void SL_Sample8to16(Tambour_SampleLoader *loader);
TAMBOUR_EXPORT void SL_SampleSigned(Tambour_SampleLoader *loader);
TAMBOUR_EXPORT void SL_SampleUnsigned(Tambour_SampleLoader *loader);
TAMBOUR_EXPORT void SL_HalveSample(Tambour_SampleLoader *loader, int factor);

TAMBOUR_EXPORT Tambour_Sample *Sample_Load(const char *path);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadFP(FILE *file);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadMem(const void *buffer, int length);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadGeneric(Tambour_Reader *reader);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadGeneric_internal(Tambour_Reader *reader);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadGeneric_internal_wav(Tambour_Reader *reader);
TAMBOUR_EXPORT int isWaveFile(Tambour_Reader *reader);
/* Raw data has no header to describe it, so the caller must supply the rate and the format flags
   that a WAV file would state for itself. The flags have 32 bits here, but the sample's own field
   holds the low 16. */
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadRaw(const char *path, uint32_t rate, int channel, uint32_t flags);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadRawFP(FILE *file, uint32_t rate, int channel, uint32_t flags);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadRawMem(const void *buffer, int length, uint32_t rate, int channel,
                                                 uint32_t flags);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadRawGeneric(Tambour_Reader *reader, uint32_t rate, int channel,
                                                     uint32_t flags);
TAMBOUR_EXPORT Tambour_Sample *Sample_LoadRawGeneric_internal(Tambour_Reader *reader, uint32_t rate, int channel,
                                                              uint32_t flags);
TAMBOUR_EXPORT void Sample_Free(Tambour_Sample *sample);
TAMBOUR_EXPORT void Sample_Free_internal(Tambour_Sample *sample);

/* ---- Software mixer ---- */

typedef struct Tambour_MixVoice {
  uint8_t kick;
  uint8_t active;
  uint16_t flags;
  int16_t handle;
  uint32_t start;
  uint32_t size;
  uint32_t loop_start;
  uint32_t loop_end;
  uint32_t frequency;
  int32_t volume;
  int32_t panning;
  int32_t ramp;
  int32_t left_gain;
  int32_t right_gain;
  int32_t old_left_gain;
  int32_t old_right_gain;
  /* Signed and 64 bits wide, while start, size and the loop points are unsigned 32-bit numbers.
     Mixed arithmetic should be widened to 64 bits before a subtraction, which would otherwise wrap
     below zero. */
  int64_t position;
  int64_t increment;
} Tambour_MixVoice;

/* The dispatch calls (VC_), the standard mixer (VC1_) and the high-quality mixer (VC2_), in the dispatch
   table's order. */
TAMBOUR_EXPORT int VC_Init(void);
/* The VC_ calls have the signatures of the matching Tambour_Driver operations, so a driver that
   mixes in software can put them straight into its record. */
TAMBOUR_EXPORT void VC_Exit(void);
TAMBOUR_EXPORT int VC_SetNumVoices(void);
TAMBOUR_EXPORT uint32_t VC_SampleSpace(int kind);
TAMBOUR_EXPORT uint32_t VC_SampleLength(int kind, Tambour_Sample *sample);
TAMBOUR_EXPORT int VC_PlayStart(void);
TAMBOUR_EXPORT void VC_PlayStop(void);
TAMBOUR_EXPORT int16_t VC_SampleLoad(Tambour_SampleLoader *loader, int kind);
TAMBOUR_EXPORT void VC_SampleUnload(int16_t handle);
/* Mixes the next part of the song into the buffer and returns the number of bytes to use; a caller
   should take that number and not the size it asked for. Each call moves the song on, so two
   consumers would each get just a part of it. */
TAMBOUR_EXPORT uint32_t VC_WriteBytes(void *buffer, uint32_t bytes);
TAMBOUR_EXPORT uint32_t VC_SilenceBytes(void *buffer, uint32_t bytes);
TAMBOUR_EXPORT void VC_VoiceSetVolume(uint8_t voice, uint16_t volume);
TAMBOUR_EXPORT uint16_t VC_VoiceGetVolume(uint8_t voice);
TAMBOUR_EXPORT void VC_VoiceSetFrequency(uint8_t voice, uint32_t rate);
TAMBOUR_EXPORT uint32_t VC_VoiceGetFrequency(uint8_t voice);
TAMBOUR_EXPORT void VC_VoiceSetPanning(uint8_t voice, uint32_t panning);
TAMBOUR_EXPORT uint32_t VC_VoiceGetPanning(uint8_t voice);
TAMBOUR_EXPORT void VC_VoicePlay(uint8_t voice, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start,
                                 uint32_t loop_end, uint16_t flags);
TAMBOUR_EXPORT void VC_VoiceStop(uint8_t voice);
TAMBOUR_EXPORT int VC_VoiceStopped(uint8_t voice);
TAMBOUR_EXPORT int32_t VC_VoiceGetPosition(uint8_t voice);
TAMBOUR_EXPORT uint32_t VC_VoiceRealVolume(uint8_t voice);
TAMBOUR_EXPORT int VC1_Init(void);
TAMBOUR_EXPORT void VC1_Exit(void);
TAMBOUR_EXPORT int VC1_SetNumVoices(void);
TAMBOUR_EXPORT uint32_t VC1_SampleSpace(int kind);
TAMBOUR_EXPORT uint32_t VC1_SampleLength(int kind, Tambour_Sample *sample);
TAMBOUR_EXPORT int VC1_PlayStart(void);
TAMBOUR_EXPORT void VC1_PlayStop(void);
TAMBOUR_EXPORT int16_t VC1_SampleLoad(Tambour_SampleLoader *loader, int kind);
TAMBOUR_EXPORT void VC1_SampleUnload(int16_t handle);
TAMBOUR_EXPORT uint32_t VC1_WriteBytes(void *buffer, uint32_t bytes);
TAMBOUR_EXPORT uint32_t VC1_SilenceBytes(void *buffer, uint32_t bytes);
TAMBOUR_EXPORT void VC1_VoiceSetVolume(uint8_t voice, uint16_t volume);
TAMBOUR_EXPORT uint16_t VC1_VoiceGetVolume(uint8_t voice);
TAMBOUR_EXPORT void VC1_VoiceSetFrequency(uint8_t voice, uint32_t rate);
TAMBOUR_EXPORT uint32_t VC1_VoiceGetFrequency(uint8_t voice);
TAMBOUR_EXPORT void VC1_VoiceSetPanning(uint8_t voice, uint32_t panning);
TAMBOUR_EXPORT uint32_t VC1_VoiceGetPanning(uint8_t voice);
TAMBOUR_EXPORT void VC1_VoicePlay(uint8_t voice, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start,
                                  uint32_t loop_end, uint16_t flags);
TAMBOUR_EXPORT void VC1_VoiceStop(uint8_t voice);
TAMBOUR_EXPORT int VC1_VoiceStopped(uint8_t voice);
TAMBOUR_EXPORT int32_t VC1_VoiceGetPosition(uint8_t voice);
TAMBOUR_EXPORT uint32_t VC1_VoiceRealVolume(uint8_t voice);

/* The same set of calls with the same signatures as VC1_, so the dispatch table can hold either. A
   change to one signature has to be made in all three groups. */
TAMBOUR_EXPORT int VC2_Init(void);
TAMBOUR_EXPORT void VC2_Exit(void);
TAMBOUR_EXPORT int VC2_SetNumVoices(void);
TAMBOUR_EXPORT uint32_t VC2_SampleSpace(int kind);
TAMBOUR_EXPORT uint32_t VC2_SampleLength(int kind, Tambour_Sample *sample);
TAMBOUR_EXPORT int VC2_PlayStart(void);
TAMBOUR_EXPORT void VC2_PlayStop(void);
TAMBOUR_EXPORT int16_t VC2_SampleLoad(Tambour_SampleLoader *loader, int kind);
TAMBOUR_EXPORT void VC2_SampleUnload(int16_t handle);
TAMBOUR_EXPORT uint32_t VC2_WriteBytes(void *buffer, uint32_t bytes);
TAMBOUR_EXPORT uint32_t VC2_SilenceBytes(void *buffer, uint32_t bytes);
TAMBOUR_EXPORT void VC2_VoiceSetVolume(uint8_t voice, uint16_t volume);
TAMBOUR_EXPORT uint16_t VC2_VoiceGetVolume(uint8_t voice);
TAMBOUR_EXPORT void VC2_VoiceSetFrequency(uint8_t voice, uint32_t rate);
TAMBOUR_EXPORT uint32_t VC2_VoiceGetFrequency(uint8_t voice);
TAMBOUR_EXPORT void VC2_VoiceSetPanning(uint8_t voice, uint32_t panning);
TAMBOUR_EXPORT uint32_t VC2_VoiceGetPanning(uint8_t voice);
TAMBOUR_EXPORT void VC2_VoicePlay(uint8_t voice, int16_t handle, uint32_t start, uint32_t size, uint32_t loop_start,
                                  uint32_t loop_end, uint16_t flags);
TAMBOUR_EXPORT void VC2_VoiceStop(uint8_t voice);
TAMBOUR_EXPORT int VC2_VoiceStopped(uint8_t voice);
TAMBOUR_EXPORT int32_t VC2_VoiceGetPosition(uint8_t voice);
TAMBOUR_EXPORT uint32_t VC2_VoiceRealVolume(uint8_t voice);

TAMBOUR_EXPORT void VC_SetupPointers(void);
TAMBOUR_EXPORT void unsignedtoulaw(char *buffer, int count);

/* ---- Module player ---- */

#define TAMBOUR_MUTE_INCLUSIVE 32001
/* Passed in the place of a channel number. Both codes lie far above the 64 channels of a module,
   so they cannot be confused with one. */
#define TAMBOUR_MUTE_EXCLUSIVE 32000

TAMBOUR_EXPORT extern Tambour_Module *pf;
TAMBOUR_EXPORT int Player_Init(Tambour_Module *module);
TAMBOUR_EXPORT void Player_Exit(Tambour_Module *module);
TAMBOUR_EXPORT void Player_Exit_internal(Tambour_Module *module);
/* Nothing is heard from this call alone: Tambour_Update, a device's own thread or VC_WriteBytes
   has to move the song on afterwards. */
TAMBOUR_EXPORT void Player_Start(Tambour_Module *module);
TAMBOUR_EXPORT void Player_Stop(void);
TAMBOUR_EXPORT void Player_Stop_internal(void);
/* The tests use it as the loop condition for playing a song to its end, which works just when
   wrap_at_end is 0. */
TAMBOUR_EXPORT int Player_Active(void);
TAMBOUR_EXPORT int Player_Paused(void);
TAMBOUR_EXPORT int Player_Paused_internal(void);
TAMBOUR_EXPORT void Player_TogglePause(void);
TAMBOUR_EXPORT void Player_SetPosition(uint16_t position);
TAMBOUR_EXPORT void Player_PrevPosition(void);
TAMBOUR_EXPORT void Player_NextPosition(void);
TAMBOUR_EXPORT void Player_SetSpeed(uint16_t speed);
TAMBOUR_EXPORT void Player_SetTempo(uint16_t tempo);
TAMBOUR_EXPORT void Player_SetVolume(int16_t volume);
/* The arguments after the first get just the default promotions and no conversion to int32_t. A
   long or a size_t passed there must be cast, or the function reads the wrong bytes. */
TAMBOUR_EXPORT void Player_Mute(int32_t channel, ...);
TAMBOUR_EXPORT void Player_Unmute(int32_t channel, ...);
/* The thread test passes a single channel with nothing after it, so a plain channel number needs
   no closing argument. */
TAMBOUR_EXPORT void Player_ToggleMute(int32_t channel, ...);
TAMBOUR_EXPORT int Player_Muted(uint8_t channel);
TAMBOUR_EXPORT int Player_GetChannelVoice(uint8_t channel);
TAMBOUR_EXPORT uint16_t Player_GetChannelPeriod(uint8_t channel);
TAMBOUR_EXPORT Tambour_Module *Player_GetModule(void);
/* The longest a song plays, in seconds of song time from its start (0: no limit): nested pattern loops
 * and slow tempos can make a short module play for years. */
#define TAMBOUR_DEFAULT_TIME_LIMIT 1800u
/* Takes seconds; the default of 1800 is half an hour. */
TAMBOUR_EXPORT void Player_SetTimeLimit(uint32_t seconds);
TAMBOUR_EXPORT uint32_t Player_GetTimeLimit(void);
TAMBOUR_EXPORT uint16_t Player_GetRow(void);
TAMBOUR_EXPORT uint16_t Player_GetOrder(void);
/* The caller owns the array, which must have room for count reports. */
TAMBOUR_EXPORT int Player_QueryVoices(uint16_t count, Tambour_VoiceInfo *reports);
/* Has the type of md_player, so it can be given to Tambour_RegisterPlayer as it stands. */
TAMBOUR_EXPORT void Player_HandleTick(void);
/* This and the pt_ calls below return nothing. What one works out reaches the next through the
   channels and voices of the module they are given. */
TAMBOUR_EXPORT void pt_Notes(Tambour_Module *module);
TAMBOUR_EXPORT void pt_EffectsPass1(Tambour_Module *module);
TAMBOUR_EXPORT void pt_NNA(Tambour_Module *module);
TAMBOUR_EXPORT void pt_SetupVoices(Tambour_Module *module);
TAMBOUR_EXPORT void pt_EffectsPass2(Tambour_Module *module);
TAMBOUR_EXPORT void pt_UpdateVoices(Tambour_Module *module, int fade_limit);

/* Periods and frequencies. */
TAMBOUR_EXPORT extern const uint16_t finetune[16];
/* 84 entries are seven octaves of twelve notes, so an index must stay below 84. */
TAMBOUR_EXPORT extern const uint16_t npertab[84];
TAMBOUR_EXPORT uint16_t getlinearperiod(uint16_t note, uint32_t fine);
TAMBOUR_EXPORT uint32_t getfrequency(uint16_t flags, uint32_t period);

/* Effects written by the loaders into the track being built. */
TAMBOUR_EXPORT void UniEffect(uint16_t opcode, uint16_t data);
TAMBOUR_EXPORT void UniPTEffect(uint8_t effect, uint8_t data);
/* The kind is meant for one of the VOLCOL_ values and is wider than its one-byte data. */
TAMBOUR_EXPORT void UniVolEffect(uint16_t kind, uint8_t data);

/* The Scream Tracker 3 and Impulse Tracker command conversion and its shared state. */
#define S3MIT_OLD_STYLE 0x1
/* These are bits for the flags of S3MIT_ProcessCmd and can be joined: S3MIT_IT | S3MIT_OLD_STYLE
   is 0x3. */
#define S3MIT_IT 0x2
#define S3MIT_IGNORE_SA 0x4

typedef struct Tambour_FilterSetting {
  uint8_t filter;
  uint8_t value;
} Tambour_FilterSetting;

TAMBOUR_EXPORT extern uint8_t *poslookup;
/* A byte, so no more than 255 positions can be counted. */
TAMBOUR_EXPORT extern uint8_t poslookupcnt;
TAMBOUR_EXPORT extern uint16_t *origpositions;
TAMBOUR_EXPORT extern int filters;
/* Has 16 entries, so an index taken from a byte must first be brought down to 0 to 15. */
TAMBOUR_EXPORT extern uint8_t filtermacros[16];
/* Has one entry for each value of a byte, so a uint8_t index cannot run past the end. */
TAMBOUR_EXPORT extern Tambour_FilterSetting filtersettings[256];
TAMBOUR_EXPORT extern uint8_t activemacro;
TAMBOUR_EXPORT extern int32_t *noteindex;
/* Reads and changes the shared filter state above, so the commands of one song should be converted
   in their order and that state set up afresh for the next song. */
TAMBOUR_EXPORT void S3MIT_ProcessCmd(uint8_t command, uint8_t data, unsigned int flags);
TAMBOUR_EXPORT void S3MIT_CreateOrders(int curious);
TAMBOUR_EXPORT int speed_to_finetune(uint32_t rate, int sample);
TAMBOUR_EXPORT int32_t *AllocLinear(void);
/* The counterpart of AllocLinear. A pointer kept from that call or from noteindex must not be used
   afterwards. */
TAMBOUR_EXPORT void FreeLinear(void);

#ifdef __cplusplus
}
#endif

#endif
