// Lists the metadata blocks of FLAC files through sorvanewrap's SimpleIterator and block classes, then builds
// a tag block of its own from each file's name and prints its fields.
#include <sorvanewrap.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace FLAC::Metadata;

static void describe(const Prototype &block) {
  std::printf("  %s, %u bytes\n", FLAC__MetadataTypeString[block.get_type()], block.get_length());
  if (auto *info = dynamic_cast<const StreamInfo *>(&block)) {
    std::printf("    %u Hz, %u channels, %u bits, %llu samples\n", info->get_sample_rate(), info->get_channels(),
                info->get_bits_per_sample(), static_cast<unsigned long long>(info->get_total_samples()));
  } else if (auto *tags = dynamic_cast<const VorbisComment *>(&block)) {
    std::printf("    vendor %s\n", reinterpret_cast<const char *>(tags->get_vendor_string()));
    for (unsigned i = 0; i < tags->get_num_comments(); ++i) {
      const VorbisComment::Entry entry = tags->get_comment(i);
      if (entry.is_valid()) std::printf("    %s = %s\n", entry.get_field_name(), entry.get_field_value());
    }
  } else if (auto *table = dynamic_cast<const SeekTable *>(&block)) {
    std::printf("    %u seek points\n", table->get_num_points());
  }
}

int main(int argc, char **argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    SimpleIterator it;
    if (!it.is_valid() || !it.init(argv[i], true, false)) {
      std::fprintf(stderr, "%s: not a FLAC file\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s\n", argv[i]);
    do {
      // Each block read is the caller's to delete.
      std::unique_ptr<Prototype> block(it.get_block());
      if (block) describe(*block);
    } while (it.next());

    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    VorbisComment mine;
    if (!mine.append_comment(VorbisComment::Entry("TITLE", name.c_str())) ||
        !mine.append_comment(VorbisComment::Entry("COMMENT", "listed by sorvanewrap"))) {
      status = 1;
      continue;
    }
    std::unique_ptr<Prototype> copy(clone(&mine));
    std::printf("  a tag block of our own, copied: %u comments, %u bytes\n",
                static_cast<VorbisComment &>(*copy).get_num_comments(), copy->get_length());
  }
  return status;
}
