// The generic interface: mode records, dispatch through a state's mode, the 16-bit forms, the mode and
// library queries.
#include <cstddef>
#include <cstring>

#include "filters.h"
#include "nb_state.h"
#include "sb_state.h"
#include "voicecodec.h"

#if defined(__x86_64__)
// Routes the public calls to the codec that made a state. An init call passes the mode record to
// that mode's own constructor; later calls find the record again through the state and jump
// through its function pointers. The 16-bit forms wrap the float codec with a stack buffer for one
// frame. The records are filled by position, so the field order checked here decides which
// function lands in which slot.
static_assert(offsetof(speex_mode, name) == 16 && offsetof(speex_mode, mode_id) == 24 &&
                  offsetof(speex_mode, enc_init) == 32 && offsetof(speex_mode, dec_ctl) == 88 &&
                  sizeof(speex_mode) == 96,
              "speex_mode field order");
#endif

namespace {

using namespace voicecodec;

// The largest frame of any mode (ultra-wideband).
constexpr int kMaxFrameSize = 640;
// This text and the three numbers in speex_lib_ctl are kept separately, so changing one leaves the
// other as it is.
constexpr char kVersionText[] = "1.2rc1";
constexpr char kVersionExtra[] = "";

// Reads the first pointer in the state. A state must therefore keep its mode as the first member,
// as SbEncoderState and SbDecoderState do; putting a field ahead of it would break every dispatch.
const speex_mode *mode_of(void *state) { return *static_cast<const speex_mode *const *>(state); }

// The caller must say which kind of state it holds, because encoder and decoder have separate
// control functions.
int frame_size_of(void *state, bool encoder) {
  int frame_size = 0;
  if (encoder) mode_of(state)->enc_ctl(state, SPEEX_REQ_GET_FRAME_SIZE, &frame_size);
  else mode_of(state)->dec_ctl(state, SPEEX_REQ_GET_FRAME_SIZE, &frame_size);
  // The size bounds the sample loops over a kMaxFrameSize stack buffer, so a size outside 1 to 640
  // becomes 0 and no samples are copied.
  return frame_size > 0 && frame_size <= kMaxFrameSize ? frame_size : 0;
}

}  // namespace

extern "C" {

const speex_mode speex_nb_mode = {
    &nb_mode,        nb_mode_query,      "narrowband",  SPEEX_MODEID_NB, 4,
    nb_encoder_init, nb_encoder_destroy, nb_encode,     nb_decoder_init, nb_decoder_destroy,
    nb_decode,       nb_encoder_ctl,     nb_decoder_ctl};

const speex_mode speex_wb_mode = {&sb_wb_mode,
                                  wb_mode_query,
                                  "wideband (sub-band CELP)",
                                  SPEEX_MODEID_WB,
                                  4,
                                  sb_encoder_init,
                                  sb_encoder_destroy,
                                  sb_encode,
                                  sb_decoder_init,
                                  sb_decoder_destroy,
                                  sb_decode,
                                  sb_encoder_ctl,
                                  sb_decoder_ctl};

// Shares its functions with the wideband record. Only the parameter block, name and id differ, so
// the shared code has to tell the two apart through the mode it is given.
const speex_mode speex_uwb_mode = {&sb_uwb_mode,
                                   wb_mode_query,
                                   "ultra-wideband (sub-band CELP)",
                                   SPEEX_MODEID_UWB,
                                   4,
                                   sb_encoder_init,
                                   sb_encoder_destroy,
                                   sb_encode,
                                   sb_decoder_init,
                                   sb_decoder_destroy,
                                   sb_decode,
                                   sb_encoder_ctl,
                                   sb_decoder_ctl};

// speex_lib_get_mode indexes this list directly, so the order fixes the public numbers: 0
// narrowband, 1 wideband, 2 ultra-wideband.
const speex_mode *const speex_mode_list[SPEEX_NB_MODES] = {&speex_nb_mode, &speex_wb_mode, &speex_uwb_mode};

void *speex_encoder_init(const speex_mode *mode) { return mode->enc_init(mode); }
void speex_encoder_destroy(void *state) { mode_of(state)->enc_destroy(state); }
int speex_encode(void *state, float *in, speex_bits *bits) { return mode_of(state)->enc(state, in, bits); }
int speex_encode_native(void *state, float *in, speex_bits *bits) { return speex_encode(state, in, bits); }

// The codec works on a float copy, so the caller's samples stay unchanged whatever the encoder
// does to its input. Values keep their 16-bit scale and are not normalised to 1.
int speex_encode_int(void *state, int16_t *in, speex_bits *bits) {
  float frame[kMaxFrameSize];
  const int n = frame_size_of(state, true);
  for (int i = 0; i < n; ++i) frame[i] = in[i];
  return mode_of(state)->enc(state, frame, bits);
}

int speex_encoder_ctl(void *state, int request, void *ptr) { return mode_of(state)->enc_ctl(state, request, ptr); }

void *speex_decoder_init(const speex_mode *mode) { return mode->dec_init(mode); }
void speex_decoder_destroy(void *state) { mode_of(state)->dec_destroy(state); }
int speex_decode(void *state, speex_bits *bits, float *out) { return mode_of(state)->dec(state, bits, out); }
int speex_decode_native(void *state, speex_bits *bits, float *out) { return speex_decode(state, bits, out); }

int speex_decode_int(void *state, speex_bits *bits, int16_t *out) {
  // Zeroed because the conversion below runs whatever the decoder returns; samples it does not
  // write are converted from zero and not from stack contents.
  float frame[kMaxFrameSize] = {};
  const int n = frame_size_of(state, false);
  const int ret = mode_of(state)->dec(state, bits, frame);
  for (int i = 0; i < n; ++i) out[i] = float_to_int16(frame[i]);
  return ret;
}

int speex_decoder_ctl(void *state, int request, void *ptr) { return mode_of(state)->dec_ctl(state, request, ptr); }

// Needs no state: the query gets the mode's parameter block, so sizes can be asked for before an
// encoder exists.
int speex_mode_query(const speex_mode *mode, int request, void *value) {
  return mode->query(mode->params, request, value);
}

const speex_mode *speex_lib_get_mode(int mode) {
  if (mode < 0 || mode >= SPEEX_NB_MODES) return nullptr;
  return speex_mode_list[mode];
}

// The type behind ptr depends on the request: an int for the numbers, a const char pointer for the
// texts. The texts are static storage and must not be freed. An unknown request returns -1 and
// leaves ptr untouched.
int speex_lib_ctl(int request, void *ptr) {
  switch (request) {
    case SPEEX_LIB_REQ_GET_MAJOR: *static_cast<int *>(ptr) = 1; return 0;
    case SPEEX_LIB_REQ_GET_MINOR: *static_cast<int *>(ptr) = 1; return 0;
    case SPEEX_LIB_REQ_GET_MICRO: *static_cast<int *>(ptr) = 16; return 0;
    case SPEEX_LIB_REQ_GET_EXTRA: *static_cast<const char **>(ptr) = kVersionExtra; return 0;
    case SPEEX_LIB_REQ_GET_VERSION_TEXT: *static_cast<const char **>(ptr) = kVersionText; return 0;
    default: return -1;
  }
}

}  // extern "C"
