/* Encodes a WAV of speech (16-bit mono, 8 kHz or a multiple of it) to an Ogg Speex file in narrowband at
 * quality 8, reads the file back, decodes it and prints the signal-to-noise ratio against the input.
 *   speex_roundtrip IN.wav OUT.spx */
#include <corvel.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <voicecodec.h>

/* Takes speech through a full encode and decode and measures how far the result is from the input.
   read_wav yields 8 kHz samples, encode_file cuts them into frames of 160 and stores each as an
   Ogg packet through put_packet and write_pages, and decode_file rebuilds a sample array from the
   written file alone. main then compares the two arrays at a fixed offset. Samples are floats on
   the 16-bit integer scale throughout, not normalised to 1. */
static unsigned le(const unsigned char *p, int n) {
  unsigned v = 0;
  while (n-- > 0) v = (v << 8) | p[n];
  return v;
}

/* The WAV's samples brought to 8 kHz by averaging each group of rate / 8000 samples. */
static float *read_wav(const char *path, long *count) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *data = malloc((size_t)size);
  if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) {
    fclose(f);
    free(data);
    return NULL;
  }
  fclose(f);
  /* These stay 0 until a "fmt " chunk is read, so a "data" chunk that comes first fails the
     channel test and is skipped. */
  unsigned rate = 0, channels = 0, bits = 0;
  float *out = NULL;
  for (long at = 12; at + 8 <= size;) {
    long body = at + 8, len = (long)le(data + at + 4, 4);
    if (memcmp(data + at, "fmt ", 4) == 0) {
      channels = le(data + body + 2, 2);
      rate = le(data + body + 4, 4);
      bits = le(data + body + 14, 2);
    } else if (memcmp(data + at, "data", 4) == 0 && channels == 1 && bits == 16 && rate % 8000 == 0) {
      /* The length is cut to what the file holds. At 16000 Hz step is 2, so 32000 bytes are 16000
         samples and give 8000 averages; samples short of a full group are dropped. */
      long samples = (len < size - body ? len : size - body) / 2, step = rate / 8000;
      *count = samples / step;
      out = malloc(sizeof(float) * (size_t)(*count + 1));
      for (long i = 0; out != NULL && i < *count; i++) {
        float sum = 0;
        /* The cast restores the sign: bytes FF FF read as 65535 and become -1. */
        for (long k = 0; k < step; k++) sum += (int16_t)le(data + body + 2 * (i * step + k), 2);
        out[i] = sum / (float)step;
      }
      break;
    }
    /* RIFF chunks are padded to an even length, so a chunk of 5 bytes is followed by one pad byte. */
    at = body + len + (len & 1);
  }
  free(data);
  return out;
}

/* With flush set, a partly filled page is written too; otherwise packets wait in the stream until
   a page is due. */
static void write_pages(ogg_stream *os, FILE *f, int flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
    fwrite(page.header, 1, (size_t)page.header_len, f);
    fwrite(page.body, 1, (size_t)page.body_len, f);
  }
}

/* Packet number 0 also marks the beginning of the stream, so numbering must start there. Callers
   free or reuse data right after the call. */
static void put_packet(ogg_stream *os, unsigned char *data, int bytes, int64_t granule, int64_t number, int eos) {
  ogg_packet op = {data, bytes, number == 0, eos, granule, number};
  ogg_stream_packetin(os, &op);
}

static int encode_file(const float *pcm, long count, const char *path) {
  FILE *f = fopen(path, "wb");
  if (f == NULL) return 0;
  ogg_stream os;
  ogg_stream_init(&os, 0x5045);
  speex_header header;
  speex_init_header(&header, 8000, 1, &speex_nb_mode);
  header.frames_per_packet = 1;
  int size = 0;
  char *packet = speex_header_to_packet(&header, &size);
  put_packet(&os, (unsigned char *)packet, size, 0, 0, 0);
  speex_header_free(packet);
  /* The comment packet: a vendor text and no comments. */
  unsigned char comments[8 + 10] = {10, 0, 0, 0, 'v', 'o', 'i', 'c', 'e', 'c', 'o', 'd', 'e', 'c', 0, 0, 0, 0};
  put_packet(&os, comments, sizeof comments, 0, 1, 0);
  /* Flushing here makes the audio packets start on a page of their own. */
  write_pages(&os, f, 1);

  void *enc = speex_encoder_init(&speex_nb_mode);
  int quality = 8;
  int highpass = 0; /* without the codec's high-pass filters the SNR measures the coding alone */
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &quality);
  speex_encoder_ctl(enc, SPEEX_REQ_SET_HIGHPASS, &highpass);
  speex_bits bits;
  speex_bits_init(&bits);
  float frame[160];
  char bytes[200];
  /* A last partial frame is not encoded: 1000 samples give 6 frames and leave 40 out. */
  long frames = count / 160;
  for (long i = 0; i < frames; i++) {
    /* speex_encode may overwrite its input, and main still needs pcm for the comparison. */
    memcpy(frame, pcm + 160 * i, sizeof frame);
    speex_bits_reset(&bits);
    speex_encode(enc, frame, &bits);
    int n = speex_bits_write(&bits, bytes, sizeof bytes);
    /* The granule position is the sample count at the end of the frame, 160 for the first. Numbers
       start at 2 because the header and comment packets took 0 and 1. */
    put_packet(&os, (unsigned char *)bytes, n, 160 * (i + 1), 2 + i, i == frames - 1);
    write_pages(&os, f, 0);
  }
  write_pages(&os, f, 1);
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  ogg_stream_clear(&os);
  return fclose(f) == 0;
}

static float *decode_file(const char *path, long *count) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) return NULL;
  ogg_sync sync;
  ogg_stream os;
  ogg_page page;
  ogg_packet op;
  ogg_sync_init(&sync);
  int started = 0;
  long packets = 0, capacity = 8000, got = 0;
  float *out = malloc(sizeof(float) * (size_t)capacity);
  void *dec = NULL;
  speex_bits bits;
  speex_bits_init(&bits);
  for (;;) {
    /* Without a complete page, another 4096 bytes are fed in and the page is tried again; the end
       of the file ends the loop. */
    if (ogg_sync_pageout(&sync, &page) != 1) {
      char *room = ogg_sync_buffer(&sync, 4096);
      size_t n = fread(room, 1, 4096, f);
      if (n == 0) break;
      ogg_sync_wrote(&sync, (int32_t)n);
      continue;
    }
    if (!started) {
      /* The serial number comes from the first page, as the stream must be set up with it before
         it takes pages. */
      ogg_stream_init(&os, ogg_page_serialno(&page));
      started = 1;
    }
    ogg_stream_pagein(&os, &page);
    while (ogg_stream_packetout(&os, &op) == 1) {
      if (packets++ == 0) {
        speex_header *h = speex_packet_to_header((const char *)op.packet, op.bytes);
        /* dec stays null then, so the later packets are skipped and the count ends at 0. */
        if (h == NULL) break;
        dec = speex_decoder_init(speex_lib_get_mode(h->mode_id));
        speex_header_free(h);
        int highpass = 0;
        speex_decoder_ctl(dec, SPEEX_REQ_SET_HIGHPASS, &highpass);
        continue;
      }
      if (packets == 2 || dec == NULL) continue; /* the comments */
      speex_bits_read_from(&bits, (const char *)op.packet, op.bytes);
      float frame[160];
      /* A packet may hold several frames, so decoding goes on until the bits run out. */
      while (speex_decode(dec, &bits, frame) == 0) {
        /* The first 8000 samples hold 50 frames; the 51st doubles the capacity to 16000. */
        if (got + 160 > capacity) out = realloc(out, sizeof(float) * (size_t)(capacity *= 2));
        memcpy(out + got, frame, sizeof frame);
        got += 160;
      }
    }
  }
  if (started) ogg_stream_clear(&os);
  ogg_sync_clear(&sync);
  speex_bits_destroy(&bits);
  if (dec != NULL) speex_decoder_destroy(dec);
  fclose(f);
  *count = got;
  return out;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.wav OUT.spx\n", argv[0]);
    return 2;
  }
  long count = 0, decoded = 0;
  float *pcm = read_wav(argv[1], &count);
  if (pcm == NULL || !encode_file(pcm, count, argv[2])) {
    fprintf(stderr, "%s: cannot encode %s\n", argv[0], argv[1]);
    return 1;
  }
  float *out = decode_file(argv[2], &decoded);
  if (out == NULL) return 1;
  /* The codec delays by its look-ahead plus one sub-frame. */
  int delay = 80;
  double signal = 0, noise = 0;
  /* Stops at the shorter side, since dropped input samples have no decoded partner. */
  for (long i = 0; i + delay < decoded && i < count; i++) {
    double d = out[i + delay] - pcm[i];
    signal += (double)pcm[i] * pcm[i];
    noise += d * d;
  }
  /* Adding 1 keeps the ratio finite when noise is 0. A signal of 9999 and a noise of 99 give 10000
     / 100, or 20 dB. */
  printf("%ld samples, %ld frames, SNR %.1f dB\n", count, decoded / 160, 10 * log10((signal + 1) / (noise + 1)));
  free(pcm);
  free(out);
  return 0;
}
