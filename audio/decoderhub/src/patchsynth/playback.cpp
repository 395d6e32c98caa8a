// Songs: loading, the event walk in step with the output position, the 16 channels, giving notes to voices
// (taking over a fading one when all are busy), seeking, block mixing and the output converters.
#include <cstdlib>
#include <cstring>

#include "patchsynth_internal.h"
#include "suite/byte_order.h"

namespace patchsynth {
namespace {

// Plays a song by applying each event at its frame and mixing the voices in between. load_song
// builds the record, reads the events and loads the instruments; Patchsynth_Start or
// Patchsynth_Seek then sets `playing`, without which Patchsynth_PlaySome returns 0.
// Patchsynth_PlaySome alternates apply_event with render_frames, which sums voices into mix_buffer
// and converts it whenever a block is full. position, next_event, mixed_frames and mix_cursor
// together describe where playback stands, and seek_to_frame resets all four.
constexpr int32_t kMinRate = 1000, kMaxRate = 384000;
// In percent, so the volume factor reaches 8.0 at most.
constexpr int32_t kMaxVolume = 800;
// The release played after the end of the song: checked every kTailStep frames, at most this long.
constexpr int32_t kTailStep = 256;
constexpr int32_t kMaxTailSeconds = 10;

bool is_loaded(const PatchInstrument *ip) { return ip != nullptr && ip != PATCHSYNTH_LOAD_MARKER; }

// Gives null alike for a missing bank, an empty slot and a slot still marked, so a caller can
// simply try bank 0 next.
PatchInstrument *slot_of(InstrumentBank *bank, int slot) {
  return bank != nullptr && is_loaded(bank->instruments[slot]) ? bank->instruments[slot] : nullptr;
}

// Any layout other than mono is mixed as two interleaved channels.
int channels_of(const SynthSong *song) { return (song->encoding & PATCHSYNTH_ENCODING_MONO) ? 1 : 2; }

int bytes_per_frame(const SynthSong *song) {
  return channels_of(song) * ((song->encoding & PATCHSYNTH_ENCODING_16BIT) ? 2 : 1);
}

void reset_channel(SynthSong *song, int ch) {
  // The initialiser is positional and follows the order in which SynthChannel declares its fields.
  // Pan -1 means the sample's own pan is used, and 8192 is the pitch wheel's centre.
  song->channel_state[ch] = SynthChannel{0, song->default_program, 90, 0, -1, 8192, 127, 2, 0.0f};
}

// Bank, program, pan and bend range are left alone. bend_factor is cleared with the pitch bend, as
// it is wherever the bend or its range changes.
void reset_controllers(SynthChannel *ch) {
  ch->volume = 90;
  ch->expression = 127;
  ch->sustain = 0;
  ch->pitch_bend = 8192;
  ch->bend_factor = 0;
}

// Same order as in start_voice: the amplitude is updated first, then the envelope is applied to
// it.
void refresh_voice(SynthSong *song, int v) {
  update_voice_amplitude(song, v);
  apply_envelope_to_amp(song, v);
}

// Takes the first sample whose velocity and frequency ranges both fit, or else the one with the
// nearest root frequency, the earlier one on a tie. For 440 with roots 262 and 523 the distances
// are 178 and 83, so the second is chosen. A lone sample is used whatever its ranges say. The
// instrument must have at least one sample, which the patch loader ensures.
PatchSample *choose_sample(PatchInstrument *ip, int velocity, int32_t frequency) {
  if (ip->sample_count == 1) return ip->sample_list;
  for (int i = 0; i < ip->sample_count; ++i) {
    PatchSample *sp = &ip->sample_list[i];
    if (sp->low_velocity <= velocity && velocity <= sp->high_velocity && sp->low_frequency <= frequency &&
        frequency <= sp->high_frequency)
      return sp;
  }
  PatchSample *best = ip->sample_list;
  int64_t best_distance = INT64_MAX;
  for (int i = 0; i < ip->sample_count; ++i) {
    const int64_t d = std::llabs(static_cast<int64_t>(ip->sample_list[i].root_frequency) - frequency);
    if (d < best_distance) {
      best_distance = d;
      best = &ip->sample_list[i];
    }
  }
  return best;
}

int32_t base_frequency_of(const PatchSample *sp, int note) {
  // A fixed note overrides the played key. The mask keeps the index inside the table's 128
  // entries.
  return ps_freq_table[sp->fixed_note != 0 ? sp->fixed_note & 0x7F : note & 0x7F];
}

// Fills voice v for a note-on. Without a loaded instrument it returns before touching the voice,
// so the slot stays free and the note is silent.
void start_voice(SynthSong *song, const SongEvent *e, int v) {
  const int ch = e->channel & 0x0F;
  const SynthChannel *c = &song->channel_state[ch];
  PatchSample *sp;
  int32_t frequency;
  if (is_drum_channel(song, ch)) {
    // On drum channels the key picks the instrument and the bank picks the drum set. Set 0 is the
    // second choice, matching where the loader puts its fall-back marks.
    PatchInstrument *ip = slot_of(song->drum_sets[c->bank & 0x7F], e->a);
    if (ip == nullptr) ip = slot_of(song->drum_sets[0], e->a);
    if (ip == nullptr) return;
    sp = ip->sample_list;
    frequency = base_frequency_of(sp, e->a);
  } else {
    PatchInstrument *ip = c->program == -1 ? song->default_instrument : nullptr;
    if (c->program != -1) {
      ip = slot_of(song->tone_banks[c->bank & 0x7F], c->program & 0x7F);
      if (ip == nullptr) ip = slot_of(song->tone_banks[0], c->program & 0x7F);
    }
    if (ip == nullptr) return;
    // The first sample's fixed note decides the frequency, and the sample to play is then chosen
    // by that frequency.
    frequency = base_frequency_of(ip->sample_list, e->a);
    sp = choose_sample(ip, e->b, frequency);
  }
  SynthVoice *vp = &song->voices[v];
  // Clears what the slot's previous note left behind; only the fields that need another start
  // value are set below.
  std::memset(vp, 0, sizeof *vp);
  vp->status = VOICE_ON;
  vp->channel = static_cast<uint8_t>(ch);
  vp->note = e->a;
  vp->velocity = e->b;
  vp->sample = sp;
  vp->base_frequency = frequency;
  vp->tremolo_step = sp->tremolo_phase_step;
  vp->tremolo_sweep = sp->tremolo_sweep_step;
  vp->tremolo_gain = 1.0f;
  vp->vibrato_sweep = sp->vibrato_sweep_step;
  vp->vibrato_period = sp->vibrato_period;
  // A pan event on the channel wins over the sample's pan. It is read only here, so a later pan
  // event affects new notes and not those already sounding.
  vp->pan = c->pan != -1 ? c->pan : sp->pan;
  update_voice_frequency(song, v);
  update_voice_amplitude(song, v);
  // An envelope starts from level 0 at stage 0, and recompute_envelope then sets up the first
  // step. It has to run before the envelope is applied to the amplitude.
  if (sp->mode_flags & PATCH_ENVELOPE) {
    vp->envelope_level = 0;
    vp->envelope_stage = 0;
    vp->control_countdown = 0;
    recompute_envelope(song, v);
  } else {
    vp->envelope_step = 0;
  }
  apply_envelope_to_amp(song, v);
}

int32_t loudness(const SynthVoice *vp) {
  // right_mix counts only in pan_mode 0; in the other modes left_mix alone decides.
  return vp->pan_mode == 0 && vp->right_mix > vp->left_mix ? vp->right_mix : vp->left_mix;
}

void handle_note_on(SynthSong *song, const SongEvent *e) {
  const int ch = e->channel & 0x0F;
  int free_voice = -1;
  // Counting down leaves the lowest-numbered free voice in free_voice. The same key still sounding
  // on this channel is faded out in its own slot, so the new note starts in another one.
  for (int v = song->voice_limit - 1; v >= 0; --v) {
    SynthVoice *vp = &song->voices[v];
    if (vp->status == VOICE_FREE) {
      free_voice = v;
    } else if (vp->channel == ch && vp->note == e->a) {
      kill_voice(vp);
    }
  }
  if (free_voice < 0) {
    // With no voice free, the quietest one that is neither on nor dying is taken over, the
    // highest-numbered on a tie. If every voice is on or dying, the new note is dropped.
    int32_t quietest = INT32_MAX;
    for (int v = song->voice_limit - 1; v >= 0; --v) {
      const SynthVoice *vp = &song->voices[v];
      if (vp->status == VOICE_ON || vp->status == VOICE_DIE) continue;
      if (loudness(vp) < quietest) {
        quietest = loudness(vp);
        free_voice = v;
      }
    }
    if (free_voice < 0) return;
    // Freed first, so that the slot is not left half-used should start_voice find no instrument.
    song->voices[free_voice].status = VOICE_FREE;
  }
  start_voice(song, e, free_voice);
}

// The highest-numbered voice that is on with this channel and note, or -1.
int find_on_voice(const SynthSong *song, const SongEvent *e) {
  for (int v = song->voice_limit - 1; v >= 0; --v) {
    const SynthVoice *vp = &song->voices[v];
    if (vp->status == VOICE_ON && vp->channel == (e->channel & 0x0F) && vp->note == e->a) return v;
  }
  return -1;
}

// Ends one voice per event, even if several match. With the pedal down the voice is only marked,
// and it is released when the pedal comes up.
void note_off(SynthSong *song, const SongEvent *e) {
  const int v = find_on_voice(song, e);
  if (v < 0) return;
  if (song->channel_state[e->channel & 0x0F].sustain != 0) {
    song->voices[v].status = VOICE_SUSTAINED;
  } else {
    release_voice(song, v);
  }
}

void refresh_channel_volume(SynthSong *song, int ch) {
  for (int v = song->voice_limit - 1; v >= 0; --v) {
    const SynthVoice *vp = &song->voices[v];
    // Voices already released or dying keep the level they had.
    if (vp->channel == ch && (vp->status == VOICE_ON || vp->status == VOICE_SUSTAINED)) refresh_voice(song, v);
  }
}

// The events a seek replays: the channel state, never notes.
bool apply_channel_event(SynthSong *song, const SongEvent *e) {
  SynthChannel *c = &song->channel_state[e->channel & 0x0F];
  switch (e->type) {
    case SONG_EVENT_MAIN_VOLUME: c->volume = e->a; return true;
    case SONG_EVENT_PAN: c->pan = e->a; return true;
    case SONG_EVENT_SUSTAIN: c->sustain = e->a; return true;
    case SONG_EVENT_EXPRESSION: c->expression = e->a; return true;
    case SONG_EVENT_PITCH_WHEEL:
      // The wheel's two 7-bit halves, low one first: 0 and 64 give 8192, the centre.
      c->pitch_bend = e->a + 128 * e->b;
      c->bend_factor = 0;
      return true;
    case SONG_EVENT_PROGRAM:
      // On a drum channel a program change selects the drum set, which start_voice looks up
      // through `bank`.
      if (is_drum_channel(song, e->channel & 0x0F)) {
        c->bank = e->a;
      } else {
        c->program = e->a;
      }
      return true;
    case SONG_EVENT_PITCH_SENS:
      c->bend_range = e->a;
      c->bend_factor = 0;
      return true;
    case SONG_EVENT_RESET_CONTROLLERS: reset_controllers(c); return true;
    case SONG_EVENT_TONE_BANK: c->bank = e->a; return true;
    default: return false;
  }
}

void apply_event(SynthSong *song, const SongEvent *e) {
  const int ch = e->channel & 0x0F;
  switch (e->type) {
    case SONG_EVENT_NOTE_ON:
      // A note-on with velocity 0 is MIDI's other way of writing a note-off.
      if (e->b == 0) {
        note_off(song, e);
      } else {
        handle_note_on(song, e);
      }
      return;
    case SONG_EVENT_NOTE_OFF: note_off(song, e); return;
    case SONG_EVENT_KEY_PRESSURE: {
      const int v = find_on_voice(song, e);
      if (v >= 0) {
        // Key pressure takes the place of the velocity for the rest of the note.
        song->voices[v].velocity = e->b;
        refresh_voice(song, v);
      }
      return;
    }
    case SONG_EVENT_MAIN_VOLUME:
    case SONG_EVENT_EXPRESSION:
      // The channel state must change before the voices are refreshed, because their amplitude is
      // worked out from it.
      apply_channel_event(song, e);
      refresh_channel_volume(song, ch);
      return;
    case SONG_EVENT_SUSTAIN:
      apply_channel_event(song, e);
      // Any non-zero value counts as pedal down. On pedal up, every voice of the channel that was
      // waiting for it is released.
      if (e->a == 0) {
        for (int v = song->voice_limit - 1; v >= 0; --v) {
          if (song->voices[v].status == VOICE_SUSTAINED && song->voices[v].channel == ch) release_voice(song, v);
        }
      }
      return;
    case SONG_EVENT_PITCH_WHEEL:
      apply_channel_event(song, e);
      for (int v = 0; v < song->voice_limit; ++v) {
        // Released and dying voices follow the wheel too, so a fading note does not stay at the
        // old pitch.
        if (song->voices[v].status != VOICE_FREE && song->voices[v].channel == ch) update_voice_frequency(song, v);
      }
      return;
    case SONG_EVENT_ALL_SOUNDS_OFF:
      for (int v = 0; v < song->voice_limit; ++v) {
        SynthVoice *vp = &song->voices[v];
        // Fades the voices over a few frames instead of freeing them at once, which would cut the
        // waveform off abruptly.
        if (vp->channel == ch && vp->status != VOICE_FREE) kill_voice(vp);
      }
      return;
    case SONG_EVENT_ALL_NOTES_OFF:
      for (int v = 0; v < song->voice_limit; ++v) {
        SynthVoice *vp = &song->voices[v];
        if (vp->channel != ch || vp->status != VOICE_ON) continue;
        // Acts like a note-off on each voice that is on, so a held pedal still keeps them
        // sounding.
        if (song->channel_state[ch].sustain != 0) {
          vp->status = VOICE_SUSTAINED;
        } else {
          release_voice(song, v);
        }
      }
      return;
    default: apply_channel_event(song, e); return;
  }
}

// Sums all active voices into n frames at mix_cursor. The area is zeroed first because the voices
// add to it. The caller makes sure n frames fit and moves mix_cursor afterwards; only the song
// position advances here.
void mix_frames(SynthSong *song, int32_t n) {
  std::memset(song->mix_cursor, 0, static_cast<size_t>(n) * channels_of(song) * sizeof(int32_t));
  for (int v = 0; v < song->voice_limit; ++v) {
    if (song->voices[v].status != VOICE_FREE) mix_voice(song, song->mix_cursor, v, n);
  }
  song->position += n;
}

// Converts the frames mixed so far to the output and starts a new block.
uint8_t *flush_block(SynthSong *song, uint8_t *out) {
  // A block need not be full. With nothing mixed, no values are written and `out` comes back
  // unchanged.
  const int32_t values = song->mixed_frames * channels_of(song);
  song->output_writer(out, song->mix_buffer, values);
  song->mixed_frames = 0;
  song->mix_cursor = song->mix_buffer;
  return out + static_cast<size_t>(values) * ((song->encoding & PATCHSYNTH_ENCODING_16BIT) ? 2 : 1);
}

// Mixes count frames and converts each block as it fills up. With blocks of 4096 and 4000 frames
// already mixed, a count of 200 mixes 96, converts the block, then mixes 104 into the next. A
// block filled exactly is converted at once, so there is room for at least one more frame on
// return.
uint8_t *render_frames(SynthSong *song, uint8_t *out, int32_t count) {
  while (song->mixed_frames + count >= song->buffer_size) {
    const int32_t n = song->buffer_size - song->mixed_frames;
    mix_frames(song, n);
    song->mixed_frames = song->buffer_size;
    out = flush_block(song, out);
    count -= n;
  }
  if (count > 0) {
    mix_frames(song, count);
    // Both must move by the same number of frames, since the next mix goes to mix_cursor while the
    // conversion counts mixed_frames.
    song->mixed_frames += count;
    song->mix_cursor += count * channels_of(song);
  }
  return out;
}

// Mixed values carry 13 bits below the 16-bit output, and the room above absorbs the sum of
// voices. 1 << 28 shifts to 32768, one too many, and is held at 32767.
int16_t saturate16(int32_t v) {
  v >>= 13;
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}
int8_t saturate8(int32_t v) {
  // 8 bits further than saturate16, so both depths play equally loud: 1 << 28 gives 128, held at
  // 127.
  v >>= 21;
  return static_cast<int8_t>(v < INT8_MIN ? INT8_MIN : v > INT8_MAX ? INT8_MAX : v);
}

// The instruments must be freed before this, since the bank records hold the pointers to them. The
// entries are shared with the master banks and are not freed.
void free_song_record(SynthSong *song) {
  for (int i = 0; i < kBankCount; ++i) {
    std::free(song->tone_banks[i]);
    std::free(song->drum_sets[i]);
  }
  std::free(song->resample_buffer);
  std::free(song->mix_buffer);
  std::free(song->events);
  std::free(song);
}

// The song's own record for every master bank, sharing the master's entries.
bool copy_banks(InstrumentBank *const *master, InstrumentBank **own) {
  for (int i = 0; i < kBankCount; ++i) {
    if (master[i] == nullptr) continue;
    own[i] = static_cast<InstrumentBank *>(allocate_zeroed(1, sizeof(InstrumentBank)));
    // Records made so far stay in the song, and load_song's failure path frees them.
    if (own[i] == nullptr) return false;
    own[i]->entries = master[i]->entries;
  }
  return true;
}

// The six output converters; the exported s32to* names forward to these.
void convert_s8(void *dst, const int32_t *src, int32_t count) {
  auto *p = static_cast<int8_t *>(dst);
  for (int32_t i = 0; i < count; ++i) p[i] = saturate8(src[i]);
}

void convert_u8(void *dst, const int32_t *src, int32_t count) {
  auto *p = static_cast<uint8_t *>(dst);
  // Toggling the top bit moves silence from 0 to 128, the middle of the unsigned range.
  for (int32_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(saturate8(src[i]) ^ 0x80);
}

void convert_s16(void *dst, const int32_t *src, int32_t count) {
  auto *p = static_cast<uint8_t *>(dst);
  // Stored byte by byte in little-endian order, whatever the host's own order; the `x` variants
  // below store big-endian.
  for (int32_t i = 0; i < count; ++i) suite::store_le16(p + 2 * i, static_cast<uint16_t>(saturate16(src[i])));
}

void convert_u16(void *dst, const int32_t *src, int32_t count) {
  auto *p = static_cast<uint8_t *>(dst);
  for (int32_t i = 0; i < count; ++i) suite::store_le16(p + 2 * i, static_cast<uint16_t>(saturate16(src[i]) ^ 0x8000));
}

void convert_s16x(void *dst, const int32_t *src, int32_t count) {
  auto *p = static_cast<uint8_t *>(dst);
  for (int32_t i = 0; i < count; ++i) suite::store_be16(p + 2 * i, static_cast<uint16_t>(saturate16(src[i])));
}

void convert_u16x(void *dst, const int32_t *src, int32_t count) {
  auto *p = static_cast<uint8_t *>(dst);
  for (int32_t i = 0; i < count; ++i) suite::store_be16(p + 2 * i, static_cast<uint16_t>(saturate16(src[i]) ^ 0x8000));
}

SynthOutputWriter writer_for(uint16_t format) {
  switch (format) {
    case AUDIO_U8: return convert_u8;
    case AUDIO_S8: return convert_s8;
    case AUDIO_S16LSB: return convert_s16;
    case AUDIO_S16MSB: return convert_s16x;
    case AUDIO_U16MSB: return convert_u16x;
    // Formats not listed above end up as unsigned 16-bit little-endian.
    default: return convert_u16;
  }
}

}  // namespace

// Lets a voice go. With an envelope it jumps to stage 3, the first of the stages after the held
// part, whatever stage it had reached. Without one only the status changes. The voice must have a
// sample, so it cannot be a slot that was never started.
void release_voice(SynthSong *song, int v) {
  SynthVoice *vp = &song->voices[v];
  vp->status = VOICE_OFF;
  if (vp->sample->mode_flags & PATCH_ENVELOPE) {
    vp->envelope_stage = 3;
    recompute_envelope(song, v);
    apply_envelope_to_amp(song, v);
  }
}

void release_held_voices(SynthSong *song) {
  // Can be called repeatedly: voices already released are not on or sustained any more, so their
  // release is not started again.
  for (int v = 0; v < song->voice_limit; ++v)
    if (song->voices[v].status == VOICE_ON || song->voices[v].status == VOICE_SUSTAINED) release_voice(song, v);
}

bool any_voice_sounding(const SynthSong *song) {
  for (int v = 0; v < song->voice_limit; ++v)
    if (song->voices[v].status != VOICE_FREE) return true;
  return false;
}

// Puts the song at a frame by starting from scratch: all voices are silenced, the channels reset,
// and the channel events before the frame replayed. Notes held across that point are not brought
// back.
void seek_to_frame(SynthSong *song, int32_t frame) {
  for (int ch = 0; ch < kChannelCount; ++ch) reset_channel(song, ch);
  // Covers every voice record, not just those below voice_limit.
  for (SynthVoice &v : song->voices) v.status = VOICE_FREE;
  song->mixed_frames = 0;
  song->mix_cursor = song->mix_buffer;
  song->next_event = song->events;
  song->position = 0;
  if (frame <= 0) return;
  SongEvent *e = song->events;
  // The end event is what stops this walk when the target lies beyond the song, so the event array
  // must contain one.
  for (; e->time < frame; ++e) {
    if (e->type == SONG_EVENT_EOT) break;
    apply_channel_event(song, e);
  }
  if (e->type == SONG_EVENT_EOT) {
    // Seeking past the end lands on the end itself, and the next Patchsynth_PlaySome goes straight
    // to its end handling.
    song->next_event = e;
    song->position = e->time;
    return;
  }
  song->next_event = e != song->events ? e - 1 : e;
  song->position = frame;
}

// Builds a song that is ready to start, or returns null for a missing stream or spec, a rate
// outside the limits, an empty buffer, unreadable events or lack of memory. The stream is not
// closed on any path here.
SynthSong *load_song(SDL_RWops *rw, DlsCollection *dls, SDL_AudioSpec *spec) {
  if (rw == nullptr || spec == nullptr || spec->freq < kMinRate || spec->freq > kMaxRate || spec->samples == 0)
    return nullptr;
  auto *song = static_cast<SynthSong *>(allocate_zeroed(1, sizeof(SynthSong)));
  if (song == nullptr) return nullptr;
  song->dls = dls;
  // A failure here does not return at once. It keeps the events from being read, so everything is
  // cleaned up in the one place below.
  const bool ok = copy_banks(master_tonebank, song->tone_banks) && copy_banks(master_drumset, song->drum_sets);
  song->volume_percent = 70;
  song->voice_limit = kVoiceLimit;
  song->drum_channel_mask = kDrumChannels;
  song->rw = rw;
  song->rate = spec->freq;
  song->encoding = ((spec->format & 0xFF) == 16 ? PATCHSYNTH_ENCODING_16BIT : 0) |
                   ((spec->format & 0x8000) ? PATCHSYNTH_ENCODING_SIGNED : 0) |
                   (spec->channels == 1 ? PATCHSYNTH_ENCODING_MONO : 0);
  song->output_writer = writer_for(spec->format);
  song->buffer_size = spec->samples;
  song->resample_buffer = static_cast<int16_t *>(allocate(song->buffer_size * sizeof(int16_t)));
  // Always room for two channels, even when the output is mono.
  song->mix_buffer = static_cast<int32_t *>(allocate(2 * static_cast<size_t>(song->buffer_size) * sizeof(int32_t)));
  song->mix_cursor = song->mix_buffer;
  // About one millisecond in frames, held between 1 and 255: 44100 gives 44, while 384000 would
  // give 384 and gets 255. Both this and the rate must be set before any instrument loads, because
  // read_sample computes its steps from them.
  const int32_t period = spec->freq / 1000;
  song->control_period = period < 1 ? 1 : period > 255 ? 255 : period;
  int32_t count = 0;
  if (ok && song->resample_buffer != nullptr && song->mix_buffer != nullptr)
    song->events = read_midi_file(song, &count, &song->length_frames);
  if (song->events == nullptr) {
    free_instruments(song);
    free_song_record(song);
    return nullptr;
  }
  song->next_event = song->events;
  song->default_instrument = nullptr;
  // Has to come before set_default_instrument, which changes it to -1 on success, and the channels
  // must be reset after that because they copy it.
  song->default_program = 0;
  if (default_instrument_name[0] != '\0') set_default_instrument(song, default_instrument_name);
  // The failure count is ignored: a song with missing instruments still loads, and their notes
  // stay silent.
  load_missing_instruments(song);
  for (int ch = 0; ch < kChannelCount; ++ch) reset_channel(song, ch);
  return song;
}

}  // namespace patchsynth

using namespace patchsynth;

extern "C" {

SynthSong *Patchsynth_LoadSong(SDL_RWops *rw, SDL_AudioSpec *spec) { return load_song(rw, nullptr, spec); }

SynthSong *Patchsynth_LoadDLSSong(SDL_RWops *rw, DlsCollection *dls, SDL_AudioSpec *spec) {
  return load_song(rw, dls, spec);
}

void Patchsynth_FreeSong(SynthSong *song) {
  if (song == nullptr) return;
  free_instruments(song);
  // The default instrument sits in no bank, so free_instruments does not reach it.
  free_instrument(song->default_instrument);
  free_song_record(song);
}

void Patchsynth_Start(SynthSong *song) {
  song->playing = 1;
  // load_song sets only the percentage; the factor itself is first worked out here or in
  // Patchsynth_SetVolume.
  song->volume_factor = static_cast<float>(song->volume_percent / 100.0);
  seek_to_frame(song, 0);
}

void Patchsynth_Seek(SynthSong *song, uint32_t ms) {
  // The product needs 64 bits: 90000 ms at 44100 is 3969000000 before the division, beyond int32,
  // and 3969000 frames after it.
  const uint64_t frame = static_cast<uint64_t>(ms) * static_cast<uint64_t>(song->rate) / 1000;
  song->playing = 1;
  seek_to_frame(song, frame > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frame));
}

void Patchsynth_SetVolume(SynthSong *song, int volume) {
  volume = volume < 0 ? 0 : volume > kMaxVolume ? kMaxVolume : volume;
  song->volume_percent = volume;
  song->volume_factor = static_cast<float>(volume / 100.0);
  for (int v = 0; v < song->voice_limit; ++v) {
    // Refreshes the sounding voices, so the change is heard in the notes already playing as well
    // as in new ones.
    if (song->voices[v].status != VOICE_FREE) refresh_voice(song, v);
  }
}

// Fills the stream and returns the bytes written: less than asked when the song ends on the way,
// and 0 when nothing is playing. The length is rounded down to whole frames.
int32_t Patchsynth_PlaySome(SynthSong *song, void *stream, int32_t len) {
  if (song == nullptr || !song->playing || len <= 0) return 0;
  const int bpf = bytes_per_frame(song);
  const int32_t frames = len / bpf;
  const int32_t start = song->position;
  const int64_t target = static_cast<int64_t>(song->position) + frames;
  auto *out = static_cast<uint8_t *>(stream);
  while (song->position < target) {
    // Everything due is applied before any mixing. The end event is never stepped over, so
    // next_event cannot run past the array.
    while (song->next_event->time <= song->position && song->next_event->type != SONG_EVENT_EOT)
      apply_event(song, song->next_event++);
    // Mixing stops at the next event, so that each event takes effect on its own frame and not at
    // a block boundary.
    int64_t until = song->next_event->time;
    if (song->next_event->type == SONG_EVENT_EOT && song->position >= until) {
      // Notes still sounding at the end play out their release, in steps counted from the end so that
      // the length does not depend on the request sizes, and never longer than the tail's bound.
      release_held_voices(song);
      const int64_t tail = song->position - until;
      if (tail % kTailStep == 0 && (!any_voice_sounding(song) || tail >= int64_t(song->rate) * kMaxTailSeconds)) {
        song->playing = 0;
        flush_block(song, out);
        return (song->position - start) * bpf;
      }
      // Up to the next step counted from the end: with the end at 1000 and the position at 1100,
      // the tail is 100 and the target 1100 + 256 - 100 = 1256.
      until = song->position + kTailStep - tail % kTailStep;
    }
    if (until > target) until = target;
    out = render_frames(song, out, static_cast<int32_t>(until - song->position));
  }
  // Converts the last partial block as well, so no mixed frames wait for the next call.
  flush_block(song, out);
  return frames * bpf;
}

void s32tos8(void *dst, const int32_t *src, int32_t count) { convert_s8(dst, src, count); }
void s32tou8(void *dst, const int32_t *src, int32_t count) { convert_u8(dst, src, count); }
void s32tos16(void *dst, const int32_t *src, int32_t count) { convert_s16(dst, src, count); }
void s32tou16(void *dst, const int32_t *src, int32_t count) { convert_u16(dst, src, count); }
void s32tos16x(void *dst, const int32_t *src, int32_t count) { convert_s16x(dst, src, count); }
void s32tou16x(void *dst, const int32_t *src, int32_t count) { convert_u16x(dst, src, count); }

}  // extern "C"
