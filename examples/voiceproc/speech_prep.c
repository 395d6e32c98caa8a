/* Resamples a 16-bit PCM WAV file to 16 kHz, runs the first channel through the speech preprocessor (noise
 * suppression, AGC and the voice activity decision) in 20 ms frames, and prints the resampler's latency, the
 * output length and how many frames held voice. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <voiceproc.h>

#define OUT_RATE 16000
#define FRAME (OUT_RATE / 50)

struct wav {
  unsigned channels, rate;
  unsigned long frames;
  spx_int16_t *samples; /* interleaved */
};

static unsigned long le(const unsigned char *p, int n) {
  unsigned long v = 0;
  while (n-- > 0) v = (v << 8) | p[n];
  return v;
}

/* Reads the "fmt " and "data" chunks of a 16-bit PCM WAV file. */
static int read_wav(const char *path, struct wav *w) {
  unsigned char head[12], chunk[8], fmt[16];
  int have_fmt = 0;
  FILE *f = fopen(path, "rb");
  if (f == NULL) return 0;
  if (fread(head, 1, 12, f) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) goto fail;
  while (fread(chunk, 1, 8, f) == 8) {
    unsigned long size = le(chunk + 4, 4), i;
    if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      if (fread(fmt, 1, 16, f) != 16 || le(fmt, 2) != 1 || le(fmt + 14, 2) != 16) goto fail;
      w->channels = (unsigned)le(fmt + 2, 2);
      w->rate = (unsigned)le(fmt + 4, 4);
      have_fmt = w->channels > 0 && w->rate > 0;
      size -= 16;
    } else if (memcmp(chunk, "data", 4) == 0 && have_fmt) {
      w->frames = size / (2ul * w->channels);
      w->samples = malloc(w->frames * w->channels * sizeof *w->samples + 1);
      if (w->samples == NULL) goto fail;
      for (i = 0; i < w->frames * w->channels; ++i) {
        unsigned char b[2];
        if (fread(b, 1, 2, f) != 2) break;
        w->samples[i] = (spx_int16_t)le(b, 2);
      }
      w->frames = i / w->channels;
      fclose(f);
      return 1;
    }
    if (fseek(f, (long)(size + (size & 1)), SEEK_CUR) != 0) goto fail;
  }
fail:
  fclose(f);
  return 0;
}

/* Resamples the file's interleaved frames to OUT_RATE in pieces of 1024 input frames, then flushes the
 * filter's delay with zeros. Returns the number of output frames, or -1. */
static long resample(const struct wav *w, spx_int16_t **out) {
  int err;
  unsigned long done = 0, made = 0, room;
  spx_uint32_t latency_left;
  SpeexResamplerState *rs = speex_resampler_init(w->channels, w->rate, OUT_RATE, SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
  if (rs == NULL) {
    fprintf(stderr, "resampler: %s\n", speex_resampler_strerror(err));
    return -1;
  }
  printf("resampler: %u Hz to %u Hz, input latency %d samples, output latency %d samples\n", w->rate, OUT_RATE,
         speex_resampler_get_input_latency(rs), speex_resampler_get_output_latency(rs));
  speex_resampler_skip_zeros(rs); /* the first output is the first input */
  room = (unsigned long)((double)w->frames * OUT_RATE / w->rate) + 64;
  *out = malloc(room * w->channels * sizeof **out);
  if (*out == NULL) return -1;
  latency_left = (spx_uint32_t)speex_resampler_get_input_latency(rs);
  while (made < room) {
    spx_uint32_t in_len, out_len = (spx_uint32_t)(room - made);
    const spx_int16_t *in = NULL;
    if (done < w->frames) {
      in_len = w->frames - done < 1024 ? (spx_uint32_t)(w->frames - done) : 1024;
      in = w->samples + done * w->channels;
    } else if (latency_left > 0) {
      in_len = latency_left; /* a null input feeds zeros */
    } else {
      break;
    }
    speex_resampler_process_interleaved_int(rs, in, &in_len, *out + made * w->channels, &out_len);
    if (in != NULL) {
      done += in_len;
    } else {
      latency_left -= in_len;
    }
    made += out_len;
    if (in_len == 0 && out_len == 0) break;
  }
  speex_resampler_destroy(rs);
  return (long)made;
}

/* Denoises and levels the first channel in place, frame by frame; returns the frames the VAD marked as voice. */
static long preprocess(spx_int16_t *frames, long count, unsigned channels) {
  spx_int16_t frame[FRAME];
  long voiced = 0, at, i;
  int on = 1;
  SpeexPreprocessState *pp = speex_preprocess_state_init(FRAME, OUT_RATE);
  if (pp == NULL) return -1;
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &on);
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_VAD, &on);
  for (at = 0; at + FRAME <= count; at += FRAME) {
    for (i = 0; i < FRAME; ++i) frame[i] = frames[(at + i) * channels];
    voiced += speex_preprocess_run(pp, frame);
    for (i = 0; i < FRAME; ++i) frames[(at + i) * channels] = frame[i];
  }
  speex_preprocess_state_destroy(pp);
  return voiced;
}

int main(int argc, char **argv) {
  struct wav w = {0, 0, 0, NULL};
  spx_int16_t *out = NULL;
  long frames, voiced = -1;
  if (argc != 2) {
    fprintf(stderr, "usage: %s IN.wav\n", argv[0]);
    return 2;
  }
  if (!read_wav(argv[1], &w)) {
    fprintf(stderr, "%s: not a 16-bit PCM WAV file\n", argv[1]);
    return 1;
  }
  frames = resample(&w, &out);
  if (frames >= 0) voiced = preprocess(out, frames, w.channels);
  if (voiced >= 0)
    printf("%lu frames at %u Hz in, %ld frames at %d Hz out (%u channels); %ld of %ld preprocessed frames voiced\n",
           w.frames, w.rate, frames, OUT_RATE, w.channels, voiced, frames / FRAME);
  free(out);
  free(w.samples);
  return voiced >= 0 ? 0 : 1;
}
