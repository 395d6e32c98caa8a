/* Decodes a FLAC file with MD5 checking and prints its format and length. */
#include <stdio.h>

#include <sorvane.h>

/* Decodes the whole file while gathering its totals in one struct, which reaches the callbacks as
   the client pointer. The metadata callback copies the format from STREAMINFO, the write callback
   drops the audio and adds up block sizes, and the error callback only prints. The MD5 verdict
   comes from finishing the decoder, so that has to happen before the decoder is deleted, and it
   decides the exit status. */
struct info {
  unsigned long samples;
  unsigned rate, channels, bits;
};

static FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder *decoder, const FLAC__Frame *frame,
                                               const FLAC__int32 *const buffer[], void *client) {
  struct info *info = client;
  (void)decoder;
  (void)buffer;
  /* The block size counts samples per channel: a stereo frame of 4096 adds 4096, not 8192. */
  info->samples += frame->header.blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void on_metadata(const FLAC__StreamDecoder *decoder, const FLAC__StreamMetadata *block, void *client) {
  struct info *info = client;
  (void)decoder;
  if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  info->rate = block->data.stream_info.sample_rate;
  info->channels = block->data.stream_info.channels;
  info->bits = block->data.stream_info.bits_per_sample;
}

static void on_error(const FLAC__StreamDecoder *decoder, FLAC__StreamDecoderErrorStatus status, void *client) {
  (void)decoder;
  (void)client;
  fprintf(stderr, "stream error: %s\n", FLAC__StreamDecoderErrorStatusString[status]);
}

int main(int argc, char **argv) {
  struct info info = {0, 0, 0, 0};
  FLAC__StreamDecoder *decoder;
  int md5_ok;
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.flac\n", argv[0]);
    return 2;
  }
  decoder = FLAC__stream_decoder_new();
  if (decoder == NULL) return 1;
  /* Has to be set before the decoder is initialised; afterwards the setting is refused. */
  FLAC__stream_decoder_set_md5_checking(decoder, 1);
  if (FLAC__stream_decoder_init_file(decoder, argv[1], on_write, on_metadata, on_error, &info) !=
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    FLAC__stream_decoder_delete(decoder);
    return 1;
  }
  if (!FLAC__stream_decoder_process_until_end_of_stream(decoder))
    fprintf(stderr, "decoding stopped: %s\n", FLAC__stream_decoder_get_resolved_state_string(decoder));
  /* Compares the MD5 of the decoded audio with the one in STREAMINFO and returns false when they
     differ. */
  md5_ok = FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  printf("%u Hz, %u channels, %u bits, %lu samples per channel, MD5 %s\n", info.rate, info.channels, info.bits,
         info.samples, md5_ok ? "ok" : "differs");
  return md5_ok ? 0 : 1;
}
