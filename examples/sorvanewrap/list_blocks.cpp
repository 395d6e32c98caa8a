// Lists the metadata blocks of FLAC files through sorvanewrap's SimpleIterator and block classes; then
// encodes a second of tone through a derived Encoder::File, tags it through a Chain and decodes it back
// through a derived Decoder::File.
#include <sorvanewrap.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace FLAC::Metadata;

// Does two separate jobs: it makes a tone file, tags it and reads it back, then lists the blocks
// of the other files named. The tone passes from encoder to chain to decoder through the file
// itself, so each stage must be complete before the next opens it. Blocks handed out by iterators
// are held in unique_ptr, and the listing finds their concrete class by dynamic_cast. A failure
// sets the exit status but does not stop the remaining files from being listed.
static void describe(const Prototype &block) {
  std::printf("  %s, %u bytes\n", FLAC__MetadataTypeString[block.get_type()], block.get_length());
  if (auto *info = dynamic_cast<const StreamInfo *>(&block)) {
    std::printf("    %u Hz, %u channels, %u bits, %llu samples\n", info->get_sample_rate(), info->get_channels(),
                info->get_bits_per_sample(), static_cast<unsigned long long>(info->get_total_samples()));
  } else if (auto *tags = dynamic_cast<const VorbisComment *>(&block)) {
    std::printf("    vendor %s\n", reinterpret_cast<const char *>(tags->get_vendor_string()));
    for (unsigned i = 0; i < tags->get_num_comments(); ++i) {
      // The entry is kept in a local so that the name and value pointers taken from it stay valid
      // during the print.
      const VorbisComment::Entry entry = tags->get_comment(i);
      if (entry.is_valid()) std::printf("    %s = %s\n", entry.get_field_name(), entry.get_field_value());
    }
  } else if (auto *table = dynamic_cast<const SeekTable *>(&block)) {
    std::printf("    %u seek points\n", table->get_num_points());
  }
}

// Reports how far the encoding got.
struct ToneWriter : FLAC::Encoder::File {
  unsigned frames = 0;
  // Counts calls and ignores the arguments; tone() prints the total as frames written.
  void progress_callback(unsigned long long, unsigned long long, unsigned, unsigned) override { ++frames; }
};

// Counts the samples and the tags it meets.
struct ToneReader : FLAC::Decoder::File {
  unsigned long long samples = 0;
  unsigned comments = 0;
  FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const[]) override {
    samples += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void metadata_callback(const FLAC__StreamMetadata *block) override {
    if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) comments = block->data.vorbis_comment.num_comments;
  }
  void error_callback(FLAC__StreamDecoderErrorStatus status) override {
    std::fprintf(stderr, "decoding: %s\n", FLAC__StreamDecoderErrorStatusString[status]);
  }
};

static bool tone(const char *path) {
  // One second of stereo at 44100 Hz, interleaved, with the same value in both channels. The 440
  // Hz sine peaks near 8000: at i = 25 it is about a quarter through its cycle, and samples 50 and
  // 51 both become 7999.
  std::vector<FLAC__int32> samples(2 * 44100);
  for (unsigned i = 0; i < 44100; ++i)
    samples[2 * i] = samples[2 * i + 1] = static_cast<FLAC__int32>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
  ToneWriter writer;
  // The settings come before init, and the chain of || stops at the first failure. Finish belongs
  // to it because the file must be complete before the chain below reads it.
  if (!writer.set_channels(2) || !writer.set_bits_per_sample(16) || !writer.set_sample_rate(44100) ||
      writer.init(path) != FLAC__STREAM_ENCODER_INIT_STATUS_OK || !writer.process_interleaved(samples.data(), 44100) ||
      !writer.finish())
    return false;

  // Tags added afterwards, through a chain: the block from the iterator is the chain's own, edited in place.
  Chain chain;
  if (!chain.read(path)) return false;
  Iterator it;
  it.init(chain);
  while (it.get_block_type() != FLAC__METADATA_TYPE_VORBIS_COMMENT)
    if (!it.next()) return false;
  std::unique_ptr<Prototype> block(it.get_block());
  // The cast needs no check, since the loop above ends only on a VORBIS_COMMENT block.
  if (!static_cast<VorbisComment &>(*block).append_comment(VorbisComment::Entry("TITLE", "A440"))) return false;
  if (!chain.write(true, false)) return false;

  ToneReader reader;
  // By default the decoder reports only STREAMINFO, so without this request the comment count
  // would stay 0.
  reader.set_metadata_respond(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (reader.init(std::string(path)) != FLAC__STREAM_DECODER_INIT_STATUS_OK || !reader.process_until_end_of_stream())
    return false;
  std::printf("%s: %u frames written, %llu samples read back, %u tag\n", path, writer.frames, reader.samples,
              reader.comments);
  // Block sizes count samples per channel, so one second is 44100 here although the buffer held
  // 88200 values.
  return reader.finish() && reader.samples == 44100;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.flac [FLAC FILE...]\n", argv[0]);
    return 2;
  }
  int status = tone(argv[1]) ? 0 : 1;
  for (int i = 2; i < argc; ++i) {
    SimpleIterator it;
    if (!it.is_valid() || !it.init(argv[i], true, false)) {
      std::fprintf(stderr, "%s: not a FLAC file\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s\n", argv[i]);
    // The iterator already stands on the first block after init; testing next() first would skip
    // it.
    do {
      // Each block read is the caller's to delete.
      std::unique_ptr<Prototype> block(it.get_block());
      if (block) describe(*block);
    } while (it.next());

    std::string name = argv[i];
    // Keeps what follows the last slash: "a/b.flac" gives "b.flac". With no slash, rfind returns
    // npos, adding 1 wraps it to 0, and the whole name is kept.
    name = name.substr(name.rfind('/') + 1);
    VorbisComment mine;
    if (!mine.append_comment(VorbisComment::Entry("TITLE", name.c_str())) ||
        !mine.append_comment(VorbisComment::Entry("COMMENT", "listed by sorvanewrap"))) {
      status = 1;
      continue;
    }
    // The clone is a separate heap object, owned here and deleted at the end of the pass.
    std::unique_ptr<Prototype> copy(clone(&mine));
    std::printf("  a tag block of our own, copied: %u comments, %u bytes\n",
                static_cast<VorbisComment &>(*copy).get_num_comments(), copy->get_length());
  }
  return status;
}
