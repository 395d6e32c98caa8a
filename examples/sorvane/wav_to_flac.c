/* Encodes a 16-bit PCM WAV file to FLAC (level 5, verify on), tags it with a chain edit, then decodes the
 * result with MD5 checking and prints what it holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sorvane.h>

/* Turns a WAV file into FLAC in steps that each depend on the one before: read all samples into
   memory, encode them, edit the finished file's tags, then decode it again. The steps return 1 for
   success and 0 for failure, and main chains them so that the first failure stops the rest. The
   sample buffer is allocated by the reader, borrowed by the encoder and freed by main. Lengths are
   counted in frames, one sample for each channel. */
struct wav {
  unsigned channels, rate;
  unsigned long frames;
  FLAC__int32 *samples; /* interleaved */
};

/* Reads an n-byte little-endian number, starting from its last, most significant byte: the bytes
   44 AC give 0xAC, then 0xAC44, which is 44100. */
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
      /* Format code 1 is plain PCM, and the field at offset 14 holds the bits per sample; anything
         but 16-bit PCM is turned away here. */
      if (fread(fmt, 1, 16, f) != 16 || le(fmt, 2) != 1 || le(fmt + 14, 2) != 16) goto fail;
      w->channels = (unsigned)le(fmt + 2, 2);
      w->rate = (unsigned)le(fmt + 4, 4);
      have_fmt = w->channels > 0;
      /* Only the part of the chunk not yet read is left to skip: an 18-byte "fmt " chunk leaves 2
         bytes. */
      size -= 16;
    } else if (memcmp(chunk, "data", 4) == 0 && have_fmt) {
      /* A frame takes two bytes per channel, so 10 bytes of stereo make 2 frames and the odd bytes
         are dropped. The format must be known by now, which is why "data" is accepted only after
         "fmt ". */
      w->frames = size / (2ul * w->channels);
      w->samples = malloc(w->frames * w->channels * sizeof *w->samples);
      if (w->samples == NULL) goto fail;
      for (i = 0; i < w->frames * w->channels; ++i) {
        unsigned char b[2];
        if (fread(b, 1, 2, f) != 2) break;
        /* The 16-bit cast restores the sign before widening: 0xFFFF becomes -1, not 65535. */
        w->samples[i] = (FLAC__int16)le(b, 2);
      }
      /* When the file ends early, only whole frames are kept: 5 samples read in stereo give 2
         frames. */
      w->frames = i / w->channels;
      fclose(f);
      return 1;
    }
    /* RIFF chunks are padded to an even length, so a 5-byte chunk is skipped with 6 bytes; without
       this the next header would be read one byte off. */
    if (fseek(f, (long)(size + (size & 1)), SEEK_CUR) != 0) goto fail;
  }
fail:
  fclose(f);
  return 0;
}

static int encode(const struct wav *w, const char *path) {
  unsigned long done = 0;
  int ok;
  FLAC__StreamEncoder *encoder = FLAC__stream_encoder_new();
  if (encoder == NULL) return 0;
  FLAC__stream_encoder_set_channels(encoder, w->channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, w->rate);
  FLAC__stream_encoder_set_compression_level(encoder, 5);
  /* The encoder decodes its own output and compares it with the input; a mismatch makes a later
     encoder call fail. Like the other settings, this must come before the init call. */
  FLAC__stream_encoder_set_verify(encoder, 1);
  FLAC__stream_encoder_set_total_samples_estimate(encoder, w->frames);
  ok = FLAC__stream_encoder_init_file(encoder, path, NULL, NULL) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  while (ok && done < w->frames) { /* any piece size will do; the bytes come out the same */
    /* n counts frames, so the offset into the interleaved samples is multiplied by the channel
       count. 10000 frames go out as 4096, 4096 and 1808. */
    unsigned n = w->frames - done < 4096 ? (unsigned)(w->frames - done) : 4096;
    ok = FLAC__stream_encoder_process_interleaved(encoder, w->samples + done * w->channels, n);
    done += n;
  }
  if (!ok) fprintf(stderr, "encoding: %s\n", FLAC__stream_encoder_get_resolved_state_string(encoder));
  /* Finish stands first in the expression so that it runs even after an error; it writes out what
     is pending, and its own failure counts too. */
  ok = FLAC__stream_encoder_finish(encoder) && ok;
  FLAC__stream_encoder_delete(encoder);
  return ok;
}

/* Adds a TITLE comment to the file's VORBIS_COMMENT block, in place when padding allows. */
static int tag(const char *path, const char *title) {
  int ok = 0;
  FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
  FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  if (chain == NULL || it == NULL || !FLAC__metadata_chain_read(chain, path)) goto done;
  FLAC__metadata_iterator_init(it, chain);
  while (FLAC__metadata_iterator_get_block_type(it) != FLAC__METADATA_TYPE_VORBIS_COMMENT)
    if (!FLAC__metadata_iterator_next(it)) goto done;
  if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "TITLE", title)) goto done;
  /* The final 0 asks for no copy, so the block takes over the memory of the entry. Nothing reaches
     the file until the chain is written. */
  ok = FLAC__metadata_object_vorbiscomment_append_comment(FLAC__metadata_iterator_get_block(it), entry, 0) &&
       FLAC__metadata_chain_write(chain, 1, 1);
done:
  if (!ok && chain != NULL)
    fprintf(stderr, "tagging: %s\n", FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)]);
  FLAC__metadata_iterator_delete(it);
  FLAC__metadata_chain_delete(chain);
  return ok;
}

static FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder *decoder, const FLAC__Frame *frame,
                                               const FLAC__int32 *const buffer[], void *client) {
  (void)decoder;
  (void)buffer;
  *(unsigned long *)client += frame->header.blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void on_error(const FLAC__StreamDecoder *decoder, FLAC__StreamDecoderErrorStatus status, void *client) {
  (void)decoder;
  (void)client;
  fprintf(stderr, "stream error: %s\n", FLAC__StreamDecoderErrorStatusString[status]);
}

/* Decodes the file with MD5 checking; true when every sample came back as STREAMINFO's MD5 says. */
static int check(const char *path, unsigned long *samples) {
  int ok;
  FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
  if (decoder == NULL) return 0;
  FLAC__stream_decoder_set_md5_checking(decoder, 1);
  ok = FLAC__stream_decoder_init_file(decoder, path, on_write, NULL, on_error, samples) ==
           FLAC__STREAM_DECODER_INIT_STATUS_OK &&
       FLAC__stream_decoder_process_until_end_of_stream(decoder);
  /* Finish also runs after a failed decode, and it is the call that reports an MD5 mismatch. */
  ok = FLAC__stream_decoder_finish(decoder) && ok;
  FLAC__stream_decoder_delete(decoder);
  return ok;
}

int main(int argc, char **argv) {
  struct wav w = {0, 0, 0, NULL};
  FLAC__StreamMetadata info, *tags = NULL;
  unsigned long decoded = 0;
  int ok;
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.wav OUT.flac\n", argv[0]);
    return 2;
  }
  if (!read_wav(argv[1], &w)) {
    fprintf(stderr, "%s: not a 16-bit PCM WAV file\n", argv[1]);
    return 1;
  }
  ok = encode(&w, argv[2]) && tag(argv[2], "example") && check(argv[2], &decoded) &&
       FLAC__metadata_get_streaminfo(argv[2], &info) && FLAC__metadata_get_tags(argv[2], &tags);
  if (ok) {
    printf("%u Hz, %u channels, %lu samples per channel decoded of %lu, %u comment(s), MD5 ok\n",
           info.data.stream_info.sample_rate, info.data.stream_info.channels, decoded,
           (unsigned long)info.data.stream_info.total_samples, tags->data.vorbis_comment.num_comments);
    /* The count from the decoder must equal the frames read from the WAV file, both per channel. */
    ok = decoded == w.frames;
  }
  FLAC__metadata_object_delete(tags);
  free(w.samples);
  return ok ? 0 : 1;
}
