// The metadata editors over real files: level 0, the simple iterator with its in-place and padding rules,
// chains with their padding table, block reading bounded by the header length, the safe temporary file,
// stats kept, write faults through FLAC__IOCallbacks, and audio bytes that no edit touches.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "flac_reader.h"
#include "flac_writer.h"
#include "scratch_dir.h"
#include "sorvane.h"
#include "support/file_faults.h"
#include "support/sha256.h"

namespace {

namespace tf = testsupport::flac;
using Bytes = std::vector<uint8_t>;

// One folder for the process, removed with what it holds when the process ends.
const std::string &temp_dir() {
  static const testsupport::scratch_dir dir("sorvane-editor");
  return dir.path();
}

std::string temp_path(const std::string &name) { return temp_dir() + "/" + name; }

// A file that can't be opened gives an empty result, just like an empty file. Tests that depend on
// the content compare it with known bytes or a layout.
Bytes load(const std::string &path) {
  Bytes b;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(f);
  }
  return b;
}

// Opening with "wb" truncates the existing file and writes into it, so an editor that already
// holds it open sees the new content. ASSERT_NE needs a function returning void, which is why
// nothing is returned.
void save(const std::string &path, const Bytes &b) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

// A small FLAC file with the given blocks after STREAMINFO.
Bytes flac_file(const std::vector<tf::block> &blocks, bool id3 = false) {
  // Always the same audio: 3000 mono samples of 16 bits in blocks of 1024, the last one 952 long.
  // Files built with different blocks can thus be compared by their audio alone.
  tf::params p;
  p.channels = 1;
  p.block_sizes = {1024};
  p.metadata = blocks;
  p.id3 = id3;
  return tf::write(p, tf::test_signal(1, 3000, 16, 5)).bytes;
}

// What follows the metadata, hashed.
std::array<uint8_t, 32> audio_hash(const Bytes &file) {
  // The metadata is parsed to find where it ends. The hash then covers the frames alone and stays
  // equal when an edit moves them within the file.
  const tf::decoded_stream r = tf::read(file);
  return sorvane_test::sha256(file.data() + r.audio_offset, file.size() - r.audio_offset);
}

// Gives each block as (type number, body length) without its 4-byte header, so a file always
// begins with {0, 34}. The numbers are those of the format: 1 padding, 2 application, 3 seek
// table, 4 Vorbis comment.
std::vector<std::pair<unsigned, size_t>> layout(const Bytes &file) {
  std::vector<std::pair<unsigned, size_t>> out;
  for (const auto &m : tf::read(file).metadata) out.emplace_back(m.type, m.body.size());
  return out;
}
using Layout = std::vector<std::pair<unsigned, size_t>>;

// The body length includes the 4-byte id, so body must be at least 4.
tf::block application_of(size_t body) { return tf::application("abcd", Bytes(body - 4, 0x5A)); }

// Length counts the 4-byte id as well, so it must be at least 4. The id differs from the one
// application_of writes. The caller owns the block until it passes it to a chain; the simple
// iterator doesn't take it over.
FLAC__StreamMetadata *application_block(unsigned length) {
  FLAC__StreamMetadata *b = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
  memcpy(b->data.application.id, "wxyz", 4);
  Bytes data(length - 4, 0x33);
  // The data has to be copied, because the local buffer is gone when the function returns.
  FLAC__metadata_object_application_set_data(b, data.data(), length - 4, true);
  return b;
}

tf::block picture_of(uint32_t width, uint32_t height, uint32_t depth, const std::string &mime = "image/png") {
  tf::block b = tf::picture(3, mime, "d", width, height, Bytes(10, 1));
  // The writer takes no depth, so it is patched into the finished body. Before it stand the type,
  // the MIME length and text, the description length and its one byte "d", the width and the
  // height: for "image/png" 4 + 4 + 9 + 4 + 1 + 4 + 4 = 30.
  const size_t depth_at = 4 + 4 + mime.size() + 4 + 1 + 4 + 4;
  // Stored big-endian, as FLAC stores its integers: i = 0 takes the top byte (shift 24) and i = 3
  // the lowest.
  for (int i = 0; i < 4; ++i) b.body[depth_at + i] = static_cast<uint8_t>(depth >> (24 - 8 * i));
  return b;
}

// ---- Level 0 ----

TEST(EditorLevel0, Getters) {
  const std::string path = temp_path("level0.flac");
  save(path, flac_file({tf::vorbis_comment("v", {"A=1", "B=2"}), tf::cuesheet("", 0, false, {})}));
  FLAC__StreamMetadata si;
  ASSERT_TRUE(FLAC__metadata_get_streaminfo(path.c_str(), &si));
  EXPECT_EQ(si.type, FLAC__METADATA_TYPE_STREAMINFO);
  EXPECT_EQ(si.data.stream_info.channels, 1u);
  EXPECT_EQ(si.data.stream_info.total_samples, 3000u);
  FLAC__StreamMetadata *tags = nullptr;
  ASSERT_TRUE(FLAC__metadata_get_tags(path.c_str(), &tags));
  EXPECT_EQ(tags->data.vorbis_comment.num_comments, 2u);
  FLAC__metadata_object_delete(tags);
  FLAC__StreamMetadata *cue = nullptr;
  EXPECT_TRUE(FLAC__metadata_get_cuesheet(path.c_str(), &cue));
  FLAC__metadata_object_delete(cue);
  // The same path now holds a file with nothing but STREAMINFO, so the tags getter has nothing to
  // find.
  save(path, flac_file({}));
  EXPECT_FALSE(FLAC__metadata_get_tags(path.c_str(), &tags));
  // The pointer still held the address of the block deleted above, so a null here shows that a
  // failing getter clears its output.
  EXPECT_EQ(tags, nullptr);
  EXPECT_FALSE(FLAC__metadata_get_streaminfo("/nonexistent.flac", &si));
}

TEST(EditorLevel0, PictureChoice) {
  const std::string path = temp_path("pictures.flac");
  // Writes the pictures to a file and returns the width and depth of the one chosen, or {0, 0} if
  // there was none. Type -1 stands for any type, a null MIME type or description matches all, and
  // ~0u puts no upper limit on width, height, depth or colours.
  auto best = [&](std::vector<tf::block> blocks, const char *mime = nullptr) -> std::pair<uint32_t, uint32_t> {
    save(path, flac_file(blocks));
    FLAC__StreamMetadata *p = nullptr;
    if (!FLAC__metadata_get_picture(path.c_str(), &p, static_cast<FLAC__StreamMetadata_Picture_Type>(-1), mime, nullptr,
                                    ~0u, ~0u, ~0u, ~0u))
      return {0, 0};
    const std::pair<uint32_t, uint32_t> r{p->data.picture.width, p->data.picture.depth};
    FLAC__metadata_object_delete(p);
    return r;
  };
  // The larger area wins: 600 x 400 over 300 x 300.
  EXPECT_EQ(best({picture_of(300, 300, 24), picture_of(600, 400, 24)}).first, 600u);
  // With equal areas the greater depth decides, wherever that picture stands in the file; here it
  // is the middle one.
  EXPECT_EQ(best({picture_of(300, 300, 8), picture_of(300, 300, 24), picture_of(300, 300, 16)}).second, 24u);
  EXPECT_EQ(best({picture_of(0, 0, 0)}).first, 0u);
  // The MIME type is a condition, not a preference: the larger JPEG is out and the 5 x 5 PNG is
  // returned.
  EXPECT_EQ(best({picture_of(10, 10, 8, "image/jpeg"), picture_of(5, 5, 8)}, "image/png").first, 5u);
}

// ---- Simple iterator ----

struct iterator_file {
  std::string path;
  FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
  // The file is written by the constructor but opened only by init, so a test can change its mode,
  // its times or the faults to come in between.
  explicit iterator_file(const std::string &name, const Bytes &bytes) : path(temp_path(name)) { save(path, bytes); }
  ~iterator_file() { FLAC__metadata_simple_iterator_delete(it); }
  bool init(bool read_only = false, bool preserve = false) {
    return FLAC__metadata_simple_iterator_init(it, path.c_str(), read_only, preserve);
  }
  bool next() { return FLAC__metadata_simple_iterator_next(it); }
  FLAC__Metadata_SimpleIteratorStatus status() { return FLAC__metadata_simple_iterator_status(it); }
};

TEST(EditorSimpleIterator, Walking) {
  // The second argument puts an ID3 tag in front of the stream, which the iterator has to step
  // over to find the FLAC marker.
  iterator_file f("walk.flac", flac_file({application_of(100), tf::padding(50)}, true));
  ASSERT_TRUE(f.init());
  EXPECT_TRUE(FLAC__metadata_simple_iterator_is_writable(f.it));
  // The offset is that of the block's header in the file: a 10-byte ID3 header, 257 bytes of tag
  // and the 4-byte stream marker come first, 271 in all.
  EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_offset(f.it), 10 + 257 + 4);
  EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_type(f.it), FLAC__METADATA_TYPE_STREAMINFO);
  EXPECT_FALSE(FLAC__metadata_simple_iterator_prev(f.it));
  // Stepping off either end returns false but is no error. Callers have to look at the status to
  // tell the end of the list from a failure.
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK);
  FLAC__byte id[4];
  // STREAMINFO has no application id, and unlike a step past the end this counts as misuse, with a
  // status of its own.
  EXPECT_FALSE(FLAC__metadata_simple_iterator_get_application_id(f.it, id));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  ASSERT_TRUE(f.next());
  ASSERT_TRUE(FLAC__metadata_simple_iterator_get_application_id(f.it, id));
  EXPECT_EQ(memcmp(id, "abcd", 4), 0);
  FLAC__StreamMetadata *b = FLAC__metadata_simple_iterator_get_block(f.it);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->length, 100u);
  FLAC__metadata_object_delete(b);
  ASSERT_TRUE(f.next());
  EXPECT_TRUE(FLAC__metadata_simple_iterator_is_last(f.it));
  EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_length(f.it), 50u);
  EXPECT_FALSE(f.next());
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK);
  ASSERT_TRUE(FLAC__metadata_simple_iterator_prev(f.it));
  EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_type(f.it), FLAC__METADATA_TYPE_APPLICATION);
}

TEST(EditorSimpleIterator, NotFlac) {
  // The first file is too short to hold a marker, the second long enough but with a different one.
  // Both are simply not FLAC, not read errors.
  for (const Bytes &bytes : {Bytes{'f', 'L'}, Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0}}) {
    iterator_file f("notflac.bin", bytes);
    EXPECT_FALSE(f.init());
    EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_A_FLAC_FILE);
  }
  // An ID3 tag size uses seven bits of each of its four bytes, so the set top bit in 0x80 makes
  // the size invalid. The file starts like a tagged one, hence a read error.
  Bytes id3 = {'I', 'D', '3', 4, 0, 0, 0x80, 0, 0, 0};
  iterator_file f("badid3.bin", id3);
  EXPECT_FALSE(f.init());
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
}

struct set_case {
  const char *what;
  std::vector<tf::block> blocks;  // after STREAMINFO; the iterator stands on the first of them
  unsigned new_length;
  Layout expected;  // the blocks after STREAMINFO
  bool rewritten;  // the file was written anew (its size changed)
};

TEST(EditorSimpleIterator, SetBlockWithPadding) {
  // An in-place edit must fill the old space exactly, and a padding block costs 4 bytes of header.
  // Shrinking by 10 leaves 4 + 6, but shrinking by 3 leaves no room for a header. A following
  // padding of 50 offers 54 bytes: 154 uses them up, 130 leaves 20, and 160 needs 60 and forces a
  // rewrite.
  const set_case cases[] = {
      {"shorter by 10: padding of 6 behind it", {application_of(100)}, 90, {{2, 90}, {1, 6}}, false},
      {"shorter by 3: rewrite", {application_of(100)}, 97, {{2, 97}}, true},
      {"longer, padding used up", {application_of(100), tf::padding(50)}, 154, {{2, 154}}, false},
      {"longer, padding shrinks", {application_of(100), tf::padding(50)}, 130, {{2, 130}, {1, 20}}, false},
      {"longer than the padding: rewrite", {application_of(100), tf::padding(50)}, 160, {{2, 160}, {1, 50}}, true},
      {"same length: in place", {application_of(100), tf::padding(50)}, 100, {{2, 100}, {1, 50}}, false},
  };
  for (const set_case &c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = flac_file(c.blocks);
    iterator_file f("set.flac", before);
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.next());
    FLAC__StreamMetadata *b = application_block(c.new_length);
    ASSERT_TRUE(FLAC__metadata_simple_iterator_set_block(f.it, b, true));
    // The iterator has written the block out and doesn't keep it, so the caller still owns it
    // after a successful call.
    FLAC__metadata_object_delete(b);
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_type(f.it), FLAC__METADATA_TYPE_APPLICATION);
    // The iterator stays on the replaced block even when a padding block was created, resized or
    // removed behind it.
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_length(f.it), c.new_length);
    const Bytes after = load(f.path);
    Layout got = layout(after);
    // STREAMINFO is dropped from the result because the expected lists begin after it.
    got.erase(got.begin());
    EXPECT_EQ(got, c.expected);
    // The file size stands in for the way the edit was made: in each in-place case the total stays
    // the same, and in each rewrite case it changes.
    EXPECT_EQ(after.size() != before.size(), c.rewritten);
    EXPECT_EQ(audio_hash(after), audio_hash(before));
    // When the padding behind the edited block disappears, or a new one appears, the flag for the
    // last block has to move along with it.
    EXPECT_TRUE(tf::read(after).metadata.back().is_last);
  }
}

TEST(EditorSimpleIterator, InsertAndDelete) {
  const Bytes before = flac_file({application_of(100), tf::padding(50)});
  {
    // After the last block: always a rewrite; the old last loses its flag.
    iterator_file f("insert.flac", before);
    ASSERT_TRUE(f.init());
    // Two steps from STREAMINFO: the application block, then the padding, which is the last block.
    ASSERT_TRUE(f.next() && f.next());
    FLAC__StreamMetadata *b = application_block(20);
    ASSERT_TRUE(FLAC__metadata_simple_iterator_insert_block_after(f.it, b, true));
    FLAC__metadata_object_delete(b);
    // Inserting moves the iterator on to the new block.
    EXPECT_TRUE(FLAC__metadata_simple_iterator_is_last(f.it));
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_length(f.it), 20u);
    const auto r = tf::read(load(f.path));
    ASSERT_EQ(r.metadata.size(), 4u);
    EXPECT_FALSE(r.metadata[2].is_last);
    EXPECT_TRUE(r.metadata[3].is_last);
    EXPECT_EQ(audio_hash(load(f.path)), audio_hash(before));
  }
  {
    // Into the padding that follows: 20 bytes out of 50 leave a padding of 26.
    iterator_file f("insert_padding.flac", before);
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.next());
    FLAC__StreamMetadata *b = application_block(20);
    ASSERT_TRUE(FLAC__metadata_simple_iterator_insert_block_after(f.it, b, true));
    FLAC__metadata_object_delete(b);
    const Bytes after = load(f.path);
    EXPECT_EQ(after.size(), before.size());
    // The new block takes 20 + 4 bytes out of the padding's 50, which leaves 26. The padding keeps
    // its own header, so the file size holds.
    EXPECT_EQ(layout(after), (Layout{{0, 34}, {2, 100}, {2, 20}, {1, 26}}));
  }
  {
    // Deleting the last block without padding: the one before becomes last and current.
    iterator_file f("delete.flac", before);
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.next() && f.next());
    ASSERT_TRUE(FLAC__metadata_simple_iterator_delete_block(f.it, false));
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_type(f.it), FLAC__METADATA_TYPE_APPLICATION);
    EXPECT_TRUE(FLAC__metadata_simple_iterator_is_last(f.it));
    const auto r = tf::read(load(f.path));
    EXPECT_EQ(r.metadata.size(), 2u);
    EXPECT_TRUE(r.metadata[1].is_last);
    EXPECT_EQ(audio_hash(load(f.path)), audio_hash(before));
  }
  {
    // With padding: a PADDING block of the same length in the same place.
    iterator_file f("delete_padding.flac", before);
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.next());
    ASSERT_TRUE(FLAC__metadata_simple_iterator_delete_block(f.it, true));
    // After deleting, the iterator stands on the block before the deleted one, also when padding
    // has taken its place.
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block_type(f.it), FLAC__METADATA_TYPE_STREAMINFO);
    // The new padding isn't merged with the one that follows: the simple iterator changes just the
    // block it stands on here.
    EXPECT_EQ(layout(load(f.path)), (Layout{{0, 34}, {1, 100}, {1, 50}}));
  }
}

TEST(EditorSimpleIterator, StreamInfoRules) {
  iterator_file f("streaminfo.flac", flac_file({application_of(40)}));
  ASSERT_TRUE(f.init());
  FLAC__StreamMetadata *app = application_block(40);
  // STREAMINFO must stay the first block and the only one of its type, so the iterator refuses to
  // replace it with another type, delete it or put a second one elsewhere.
  EXPECT_FALSE(FLAC__metadata_simple_iterator_set_block(f.it, app, false));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  EXPECT_FALSE(FLAC__metadata_simple_iterator_delete_block(f.it, false));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  FLAC__StreamMetadata *si = FLAC__metadata_simple_iterator_get_block(f.it);
  ASSERT_NE(si, nullptr);
  si->data.stream_info.total_samples = 2999;
  // Replacing STREAMINFO with STREAMINFO is the one edit allowed at this position. The length is
  // the same, so it is done in place.
  EXPECT_TRUE(FLAC__metadata_simple_iterator_set_block(f.it, si, false));
  ASSERT_TRUE(f.next());
  EXPECT_FALSE(FLAC__metadata_simple_iterator_set_block(f.it, si, false));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  EXPECT_FALSE(FLAC__metadata_simple_iterator_insert_block_after(f.it, si, false));
  // Read back from the file at the end, so the refused calls after the good one must not have
  // disturbed it either.
  EXPECT_EQ(tf::read(load(f.path)).streaminfo.total_samples, 2999u);
  FLAC__metadata_object_delete(si);
  FLAC__metadata_object_delete(app);
}

// Refused for writing (not permitted, or a read-only file system): read only, and every edit NOT_WRITABLE.
TEST(EditorSimpleIterator, ReadOnlyFallback) {
  for (int error : {EACCES, EROFS}) {
    iterator_file f("readonly.flac", flac_file({application_of(40)}));
    // Set after the fixture has written its file, so that the fault hits the iterator's own
    // attempt to open it for update.
    sorvane_test::fail_next_update_open(error);
    // Init succeeds although writing was refused. Callers learn of the fallback from is_writable,
    // or from the status of their first edit.
    ASSERT_TRUE(f.init()) << error;
    EXPECT_FALSE(FLAC__metadata_simple_iterator_is_writable(f.it));
    ASSERT_TRUE(f.next());
    FLAC__StreamMetadata *b = application_block(40);
    EXPECT_FALSE(FLAC__metadata_simple_iterator_set_block(f.it, b, false));
    EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE);
    EXPECT_FALSE(FLAC__metadata_simple_iterator_insert_block_after(f.it, b, false));
    EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE);
    EXPECT_FALSE(FLAC__metadata_simple_iterator_delete_block(f.it, false));
    EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE);
    FLAC__metadata_object_delete(b);
  }
  iterator_file f("noopen.flac", flac_file({}));
  // An error that doesn't mean writing is forbidden gets no read-only fallback: init itself fails.
  sorvane_test::fail_next_update_open(ENOSPC);
  EXPECT_FALSE(f.init());
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE);
}

TEST(EditorSimpleIterator, StatsKeptAcrossARewrite) {
  for (bool preserve : {false, true}) {
    iterator_file f("stats.flac", flac_file({application_of(40)}));
    chmod(f.path.c_str(), 0640);
    const struct timespec old_times[2] = {{1000000000, 5}, {1100000000, 7}};
    // Set after the file was written and before init, since writing would replace the times and
    // the iterator has to find the old ones. The array holds the access time first and the
    // modification time second.
    utimensat(AT_FDCWD, f.path.c_str(), old_times, 0);
    ASSERT_TRUE(f.init(false, preserve));
    ASSERT_TRUE(f.next());
    // Growing from 40 to 200 bytes with no padding behind forces a rewrite, so the mode and times
    // checked below belong to a new file.
    FLAC__StreamMetadata *b = application_block(200);
    ASSERT_TRUE(FLAC__metadata_simple_iterator_set_block(f.it, b, false));
    FLAC__metadata_object_delete(b);
    FLAC__metadata_simple_iterator_delete(f.it);
    // Deleted early so that stat sees the file after the iterator has let go of it. The null keeps
    // the fixture's destructor from deleting the same iterator twice.
    f.it = nullptr;
    struct stat st;
    ASSERT_EQ(stat(f.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the mode is kept by every rewrite
    if (preserve) {
      EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
      EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    } else {
      // Without preserving, the rewritten file carries the time of the rewrite.
      EXPECT_NE(st.st_mtim.tv_sec, 1100000000);
    }
  }
}

// ---- The temporary file ----

std::vector<std::string> leftovers(const std::string &prefix) {
  // Collects the editor's temporary files for one test file by name: they start with that file's
  // name and contain ".metadata_edit". Only the shared folder is searched.
  std::vector<std::string> names;
  if (DIR *d = opendir(temp_dir().c_str())) {
    while (dirent *e = readdir(d))
      if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 && strstr(e->d_name, ".metadata_edit"))
        names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(EditorTempFile, PlantedSymlinkIsNotFollowed) {
  const std::string victim = temp_path("victim.txt");
  save(victim, Bytes{'k', 'e', 'e', 'p'});
  iterator_file f("symlinked.flac", flac_file({application_of(40)}));
  // A name of the kind the editor uses for its temporary file, taken in advance by a link to
  // another file. Opening it for writing without care would overwrite the victim.
  const std::string planted = f.path + ".metadata_edit";
  // Clears a leftover of the same name, as symlink fails when the name exists.
  unlink(planted.c_str());
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  ASSERT_TRUE(f.init());
  ASSERT_TRUE(f.next());
  FLAC__StreamMetadata *b = application_block(300);
  ASSERT_TRUE(FLAC__metadata_simple_iterator_set_block(f.it, b, false));
  FLAC__metadata_object_delete(b);
  EXPECT_EQ(load(victim), (Bytes{'k', 'e', 'e', 'p'}));
  struct stat st;
  // lstat looks at the link itself, where stat would follow it to the victim and hide a replaced
  // link.
  ASSERT_EQ(lstat(planted.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The edit has to succeed all the same, under another temporary name, so occupying one name
  // can't block editing.
  EXPECT_EQ(layout(load(f.path))[1], (std::pair<unsigned, size_t>{2, 300}));
  // Removed before the search below, because the planted link's own name matches what leftovers
  // looks for.
  unlink(planted.c_str());
  EXPECT_TRUE(leftovers("symlinked.flac").empty());
}

TEST(EditorTempFile, FailedRenameKeepsBothCopies) {
  const Bytes before = flac_file({application_of(40)});
  iterator_file f("rename.flac", before);
  ASSERT_TRUE(f.init());
  ASSERT_TRUE(f.next());
  FLAC__StreamMetadata *b = application_block(300);
  // The failure comes at the last step, when the temporary file is complete and only has to take
  // the original's place.
  sorvane_test::fail_next_rename(EXDEV);
  EXPECT_FALSE(FLAC__metadata_simple_iterator_set_block(f.it, b, false));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_RENAME_ERROR);
  FLAC__metadata_object_delete(b);
  EXPECT_EQ(load(f.path), before);  // nothing was removed before the rename
  const auto kept = leftovers("rename.flac");
  ASSERT_EQ(kept.size(), 1u);
  // The kept file holds the finished edit, so a caller can still recover the work by hand after
  // the failed rename.
  EXPECT_EQ(layout(load(temp_path(kept[0])))[1], (std::pair<unsigned, size_t>{2, 300}));
  unlink(temp_path(kept[0]).c_str());
}

// ---- Chains ----

struct chain_file {
  std::string path;
  FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
  FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
  chain_file(const std::string &name, const Bytes &bytes) : path(temp_path(name)) { save(path, bytes); }
  ~chain_file() {
    // The iterator refers to the chain's blocks, so it goes first.
    FLAC__metadata_iterator_delete(it);
    FLAC__metadata_chain_delete(chain);
  }
  // Also places the iterator on the first block, STREAMINFO, so tests step once to reach the first
  // block they added. The result is that of the read alone.
  bool read() {
    const bool ok = FLAC__metadata_chain_read(chain, path.c_str());
    FLAC__metadata_iterator_init(it, chain);
    return ok;
  }
};

// Chooses the vendor length so that the body comes out at the wanted size: comment_of(40) uses 40
// - 14 = 26 letters, giving 4 + 26 + 4 + (4 + 2) = 40. The body must be at least 14 bytes.
tf::block comment_of(size_t body) {
  // 4 + vendor + 4 + (4 + comment) bytes
  return tf::vorbis_comment(std::string(body - 4 - 4 - 4 - 2, 'v'), {"A="});
}

TEST(EditorChain, ReadOffsets) {
  chain_file c("offsets.flac", flac_file({comment_of(40), tf::padding(100)}));
  ASSERT_TRUE(c.read());
  unsigned nodes = 1;
  while (FLAC__metadata_iterator_next(c.it)) ++nodes;
  EXPECT_EQ(nodes, 3u);
  // An unchanged chain fits where it came from, whether or not the padding may be used.
  EXPECT_FALSE(FLAC__metadata_chain_check_if_tempfile_needed(c.chain, false));
  EXPECT_FALSE(FLAC__metadata_chain_check_if_tempfile_needed(c.chain, true));
  // Written back unchanged, in place, the file is the same.
  const Bytes before = load(c.path);
  ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, true, false));
  EXPECT_EQ(load(c.path), before);
}

struct padding_case {
  const char *what;
  bool trailing_padding;
  int grow;  // bytes added to the VORBIS_COMMENT
  bool tempfile;  // a temporary file is needed
  Layout expected;  // after the write
};

TEST(EditorChain, PaddingRules) {
  // A trailing padding of 100 offers 100 bytes, or 104 if its header goes as well. Growing by 104
  // thus fits exactly, while growing by 102 would leave 2 bytes, too few for a header, and needs a
  // rewrite. Without padding, shrinking by 10 leaves room for a header and 6 bytes; shrinking by 2
  // doesn't.
  const padding_case cases[] = {
      {"shrink 10: padding grows", true, -10, false, {{0, 34}, {4, 30}, {1, 110}}},
      {"grow 50: padding shrinks", true, 50, false, {{0, 34}, {4, 90}, {1, 50}}},
      {"grow 104: padding removed", true, 104, false, {{0, 34}, {4, 144}}},
      {"grow 102: rewrite", true, 102, true, {{0, 34}, {4, 142}, {1, 100}}},
      {"no padding, shrink 10: new padding of 6", false, -10, false, {{0, 34}, {4, 30}, {1, 6}}},
      {"no padding, shrink 2: rewrite", false, -2, true, {{0, 34}, {4, 38}}},
  };
  for (const padding_case &pc : cases) {
    SCOPED_TRACE(pc.what);
    std::vector<tf::block> blocks = {comment_of(40)};
    if (pc.trailing_padding) blocks.push_back(tf::padding(100));
    const Bytes before = flac_file(blocks);
    chain_file c("padding.flac", before);
    ASSERT_TRUE(c.read());
    ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
    FLAC__StreamMetadata *vc = FLAC__metadata_iterator_get_block(c.it);
    const FLAC__StreamMetadata_VorbisComment_Entry &vendor = vc->data.vorbis_comment.vendor_string;
    // The vendor text is copied out first, because setting the new vendor string below replaces
    // the storage that the reference leads to.
    std::string text(reinterpret_cast<const char *>(vendor.entry), vendor.length);
    // A negative grow shortens the text: 26 - 10 = 16 letters. The comment body changes by the
    // same number of bytes, since the length fields keep their size.
    text.resize(text.size() + pc.grow, 'x');
    FLAC__StreamMetadata_VorbisComment_Entry e{static_cast<FLAC__uint32>(text.size()),
                                               reinterpret_cast<FLAC__byte *>(text.data())};
    // The last argument asks for a copy, as the entry points into the local string.
    ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_set_vendor_string(vc, e, true));
    // Asked before writing, because the write brings the chain and the file into line and the
    // answer would then be no.
    EXPECT_EQ(FLAC__metadata_chain_check_if_tempfile_needed(c.chain, true), pc.tempfile);
    ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, true, false));
    const Bytes after = load(c.path);
    EXPECT_EQ(layout(after), pc.expected);
    EXPECT_EQ(after.size() == before.size(), !pc.tempfile);
    EXPECT_EQ(audio_hash(after), audio_hash(before));
    // Written again with nothing changed: in place.
    EXPECT_FALSE(FLAC__metadata_chain_check_if_tempfile_needed(c.chain, true));
    ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, true, false));
    EXPECT_EQ(load(c.path), after);
  }
}

// A block longer than a header can say (24 bits) is refused by both editors, and the file stays as it was.
TEST(EditorBlocks, BlocksTooLongForTheirHeaderAreRefused) {
  const Bytes original = flac_file({application_of(100), tf::padding(50)});
  // A header can state at most 0xFFFFFF = 16777215 bytes. This block is 16777220 long, so cutting
  // its length to 24 bits would give 4.
  FLAC__StreamMetadata *big = application_block(0x1000000 + 4);
  chain_file c("too_long.flac", original);
  ASSERT_TRUE(c.read());
  ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
  // The chain takes over the block it is given, so it gets a copy, and big stays with the test for
  // the iterator's half.
  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(big);
  ASSERT_TRUE(FLAC__metadata_iterator_set_block(c.it, copy));
  EXPECT_FALSE(FLAC__metadata_chain_write(c.chain, true, false));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_ILLEGAL_INPUT);
  // The refusal comes from the write, not from setting the block, and has to happen before a byte
  // of the file is changed.
  EXPECT_EQ(load(c.path), original);

  iterator_file f("too_long_it.flac", original);
  ASSERT_TRUE(f.init());
  ASSERT_TRUE(f.next());
  EXPECT_FALSE(FLAC__metadata_simple_iterator_set_block(f.it, big, true));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  EXPECT_FALSE(FLAC__metadata_simple_iterator_insert_block_after(f.it, big, false));
  EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  EXPECT_EQ(load(f.path), original);
  FLAC__metadata_object_delete(big);
}

// Merged padding never outgrows the header's 24-bit length: such neighbours stay apart, and the file
// written afterwards reads back with both.
TEST(EditorChain, MergeStopsAtTheLargestBlock) {
  // Two such blocks together need 0x1200000 bytes, more than the 0xFFFFFF a header can state,
  // while either of them can still take in the small third one.
  constexpr uint32_t kHalf = 0x900000;
  chain_file c("big_padding.flac", flac_file({tf::padding(kHalf), tf::padding(kHalf), tf::padding(10)}));
  ASSERT_TRUE(c.read());
  FLAC__metadata_chain_merge_padding(c.chain);
  ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, false, false));
  // The second block absorbs the third, whose 4-byte header becomes padding too: kHalf + 4 + 10.
  EXPECT_EQ(layout(load(c.path)), (Layout{{0, 34}, {1, kHalf}, {1, kHalf + 4 + 10}}));
}

TEST(EditorChain, SortAndMerge) {
  chain_file c("sort.flac", flac_file({tf::padding(10), comment_of(40), tf::padding(20), application_of(8)}));
  ASSERT_TRUE(c.read());
  FLAC__metadata_chain_sort_padding(c.chain);
  ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, false, false));
  // The other blocks keep their order while the paddings move to the end and become one: 10 + 20
  // plus the 4 bytes of the header that is no longer needed, 34.
  EXPECT_EQ(layout(load(c.path)), (Layout{{0, 34}, {4, 40}, {2, 8}, {1, 34}}));
  chain_file m("merge.flac", flac_file({tf::padding(10), tf::padding(20), tf::padding(30)}));
  ASSERT_TRUE(m.read());
  FLAC__metadata_chain_merge_padding(m.chain);
  ASSERT_TRUE(FLAC__metadata_chain_write(m.chain, false, false));
  // Three neighbours become one and two headers are freed: 10 + 20 + 30 + 2 * 4 = 68.
  EXPECT_EQ(layout(load(m.path)), (Layout{{0, 34}, {1, 68}}));
}

TEST(EditorChain, IteratorEdges) {
  chain_file c("iter.flac", flac_file({comment_of(40), tf::padding(100)}));
  ASSERT_TRUE(c.read());
  FLAC__StreamMetadata *app = application_block(8);
  // On STREAMINFO nothing may come before it, and it can't be deleted or replaced by another type.
  // A refused call leaves app with the test, so the same block is used again below.
  EXPECT_FALSE(FLAC__metadata_iterator_insert_block_before(c.it, app));
  EXPECT_FALSE(FLAC__metadata_iterator_delete_block(c.it, false));
  EXPECT_FALSE(FLAC__metadata_iterator_set_block(c.it, app));
  EXPECT_FALSE(FLAC__metadata_iterator_prev(c.it));
  ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
  // Set wrongly on purpose: the chain has to work out the flag from the block's position and not
  // believe the caller.
  app->is_last = true;
  ASSERT_TRUE(FLAC__metadata_iterator_insert_block_after(c.it, app));  // the chain owns it now
  EXPECT_FALSE(app->is_last);
  ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
  // Inserting moved the iterator to app, the step above moved it to the padding, and that is the
  // end.
  EXPECT_FALSE(FLAC__metadata_iterator_next(c.it));
  ASSERT_TRUE(FLAC__metadata_iterator_delete_block(c.it, false));  // the last padding
  // The same address as before: the chain keeps the object it was given, so app may be used here
  // as long as the chain lives, but not deleted by the test.
  EXPECT_EQ(FLAC__metadata_iterator_get_block(c.it), app);
  // Removing the padding made app the final block, and its flag was updated at once, not just when
  // writing.
  EXPECT_TRUE(app->is_last);
  ASSERT_TRUE(FLAC__metadata_iterator_prev(c.it));
  ASSERT_TRUE(FLAC__metadata_iterator_delete_block(c.it, true));  // the comment turns to padding
  ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, false, false));
  EXPECT_EQ(layout(load(c.path)), (Layout{{0, 34}, {1, 40}, {2, 8}}));
}

TEST(EditorChain, WriteRefusals) {
  const Bytes bytes = flac_file({comment_of(40)});
  chain_file c("refuse.flac", bytes);
  ASSERT_TRUE(c.read());
  // The entries are read, write, seek, tell, eof and close. Close is left null because the test
  // opened f and closes it itself.
  const FLAC__IOCallbacks io = {
      [](void *p, size_t s, size_t n, FLAC__IOHandle h) { return fread(p, s, n, static_cast<FILE *>(h)); },
      [](const void *p, size_t s, size_t n, FLAC__IOHandle h) { return fwrite(p, s, n, static_cast<FILE *>(h)); },
      [](FLAC__IOHandle h, FLAC__int64 o, int w) { return fseeko(static_cast<FILE *>(h), o, w); },
      [](FLAC__IOHandle h) -> FLAC__int64 { return ftello(static_cast<FILE *>(h)); },
      [](FLAC__IOHandle h) { return feof(static_cast<FILE *>(h)); },
      nullptr};
  FILE *f = fopen(c.path.c_str(), "r+b");
  // The chain was read from a path, so writing it through callbacks is refused: it has to go back
  // the way it came.
  EXPECT_FALSE(FLAC__metadata_chain_write_with_callbacks(c.chain, false, f, io));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_READ_WRITE_MISMATCH);
  // Read through callbacks: the path write is the mismatch, and a needed temporary file the wrong call.
  ASSERT_TRUE(FLAC__metadata_chain_read_with_callbacks(c.chain, f, io));
  EXPECT_FALSE(FLAC__metadata_chain_write(c.chain, false, false));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_READ_WRITE_MISMATCH);
  FLAC__metadata_iterator_init(c.it, c.chain);
  FLAC__metadata_iterator_next(c.it);
  FLAC__metadata_iterator_insert_block_after(c.it, application_block(100));
  // The added block needs 104 bytes more and there is no padding, so the file can't be written in
  // place. This call has no temporary file to work with; the variant that takes one would be the
  // right call.
  EXPECT_FALSE(FLAC__metadata_chain_write_with_callbacks(c.chain, false, f, io));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL);
  fclose(f);
  EXPECT_EQ(load(c.path), bytes);
  FLAC__IOCallbacks missing = io;
  missing.tell = nullptr;
  // The null handle doesn't matter here, as the missing callback is noticed first.
  EXPECT_FALSE(FLAC__metadata_chain_read_with_callbacks(c.chain, nullptr, missing));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_INVALID_CALLBACKS);
}

// ---- Writing files that are not simply the caller's ----

// Reads the chain at `path` and writes it back with a new block, which takes a rewrite of the whole file.
bool rewrite_chain(const std::string &path, FLAC__Metadata_ChainStatus *status) {
  FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
  FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
  bool ok = FLAC__metadata_chain_read(chain, path.c_str());
  FLAC__metadata_iterator_init(it, chain);
  // Each step runs only if the ones before it succeeded, so after a failed read no block is
  // created. The middle check makes sure that the write really takes the path with the temporary
  // file. The inserted block belongs to the chain.
  ok = ok && FLAC__metadata_iterator_insert_block_after(it, application_block(300)) &&
       FLAC__metadata_chain_check_if_tempfile_needed(chain, false) && FLAC__metadata_chain_write(chain, false, false);
  *status = FLAC__metadata_chain_status(chain);
  // The status has been copied by now, since it is gone with the chain.
  FLAC__metadata_iterator_delete(it);
  FLAC__metadata_chain_delete(chain);
  return ok;
}

// The same through the simple iterator: a block grown past the room the old one took.
bool rewrite_iterator(const std::string &path, FLAC__Metadata_SimpleIteratorStatus *status) {
  FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
  FLAC__StreamMetadata *b = application_block(300);
  const bool ok = FLAC__metadata_simple_iterator_init(it, path.c_str(), false, false) &&
                  FLAC__metadata_simple_iterator_next(it) && FLAC__metadata_simple_iterator_set_block(it, b, false);
  *status = FLAC__metadata_simple_iterator_status(it);
  // Freed whether or not the edit succeeded, since the simple iterator leaves the block with its
  // caller.
  FLAC__metadata_object_delete(b);
  FLAC__metadata_simple_iterator_delete(it);
  return ok;
}

// A file the user may not write is refused as the simple iterator refuses it, and left as it was, even
// where the folder would let a new file be renamed over it.
TEST(EditorChain, RewriteRefusesWhatMayNotBeWritten) {
  const Bytes bytes = flac_file({application_of(40)});
  for (int error : {EACCES, EROFS}) {
    chain_file c("notours.flac", bytes);
    // Only the fixture's file and path are used; rewrite_chain works with a chain of its own.
    sorvane_test::fail_next_update_open(error);
    FLAC__Metadata_ChainStatus status;
    EXPECT_FALSE(rewrite_chain(c.path, &status)) << error;
    EXPECT_EQ(status, FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE) << error;
    EXPECT_TRUE(load(c.path) == bytes);
    EXPECT_TRUE(leftovers("notours.flac").empty());
  }
  // A mode 444 file of another user in a folder everyone may write. Run as root, the check is made as
  // that other user (nobody) in a child process; root itself may write any file.
  testsupport::scratch_dir dir("sorvane-notours");
  // Everyone may create and rename in this folder, so replacing the file would succeed. The
  // refusal must come from the file's own mode.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir.path() + "/song.flac";
  save(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after giving up root the process could no longer change
    // it. This can't be undone, hence the child process.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    FLAC__Metadata_ChainStatus status;
    const bool written = rewrite_chain(path, &status);
    // _exit leaves without running destructors. A normal exit would remove the shared scratch
    // folder that the parent still uses. The result travels in the exit code: 0 for the expected
    // refusal, 1 for anything else.
    _exit(!written && status == FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  // Checked on its own because the exit code means nothing if the child was ended by a signal.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "2: could not become another user";
  EXPECT_TRUE(load(path) == bytes);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A path through a symbolic link edits the link's target, the temporary file made in the target's folder;
// the link stays a link.
TEST(EditorChain, RewritesGoThroughASymlinkToItsTarget) {
  const Bytes bytes = flac_file({application_of(40)});
  // Four rounds: either editor with an absolute and a relative link. Each round has its own
  // folders, so nothing is left over from the one before.
  for (bool chain : {true, false}) {
    for (bool relative : {false, true}) {
      SCOPED_TRACE(testing::Message() << (chain ? "chain" : "simple iterator") << (relative ? ", relative" : ""));
      testsupport::scratch_dir dir("sorvane-link");
      const std::string target_dir = dir.path() + "/music", link_dir = dir.path() + "/links";
      ASSERT_EQ(mkdir(target_dir.c_str(), 0700), 0);
      ASSERT_EQ(mkdir(link_dir.c_str(), 0700), 0);
      const std::string target = target_dir + "/song.flac", link = link_dir + "/song.flac";
      save(target, bytes);
      // A relative link is resolved from the folder that holds it, so "../music/song.flac" leads
      // from links to music. Resolving it from the current directory would miss the target.
      ASSERT_EQ(symlink(relative ? "../music/song.flac" : target.c_str(), link.c_str()), 0);
      if (chain) {
        FLAC__Metadata_ChainStatus status;
        EXPECT_TRUE(rewrite_chain(link, &status)) << FLAC__Metadata_ChainStatusString[status];
      } else {
        FLAC__Metadata_SimpleIteratorStatus status;
        EXPECT_TRUE(rewrite_iterator(link, &status)) << FLAC__Metadata_SimpleIteratorStatusString[status];
      }
      struct stat st;
      // If the temporary file were renamed over the link, lstat would report a regular file here
      // and the target would have kept its old content.
      ASSERT_EQ(lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      const Bytes edited = load(target);
      EXPECT_TRUE(edited != bytes);
      // Index 1 is the new block for both editors: the chain inserts it behind STREAMINFO, the
      // iterator replaces the block that stood there.
      EXPECT_EQ(layout(edited)[1], (std::pair<unsigned, size_t>{2, 300}));
      EXPECT_EQ(audio_hash(edited), audio_hash(bytes));
      // Both folders are searched, because a temporary file made beside the link would be as wrong
      // as one left beside the target.
      for (const std::string &folder : {target_dir, link_dir}) {
        unsigned entries = 0;
        for (const auto &e : std::filesystem::directory_iterator(folder))
          entries += e.path().filename() == "song.flac" ? 0 : 1;
        EXPECT_EQ(entries, 0u) << "no temporary file is left in " << folder;
      }
    }
  }
}

// A file that changed size since the editor read it (the chain's read, the iterator's opening) is not
// rewritten from what it holds now: READ_ERROR, and the file stays as it is.
TEST(EditorChain, ASourceThatChangedSinceTheReadIsAReadError) {
  // One block of 40 bytes and no padding, so the added 300-byte block always needs a rewrite, the
  // case in which the source is copied.
  const Bytes bytes = flac_file({application_of(40)});
  // The cuts are measured from here: 10 bytes into the frames, exactly before them, and at byte
  // 50, which is 4 bytes into the body of the block after STREAMINFO.
  const size_t audio = tf::read(bytes).audio_offset;
  Bytes grown = bytes;
  grown.insert(grown.end(), 100, 0xFF);
  const struct {
    const char *what;
    Bytes now;
  } cases[] = {
      {"cut inside the audio", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(audio + 10))},
      {"cut at the audio", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(audio))},
      {"cut inside the metadata", Bytes(bytes.begin(), bytes.begin() + 50)},
      {"grown", grown},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    {
      chain_file f("changed.flac", bytes);
      ASSERT_TRUE(f.read());
      ASSERT_TRUE(FLAC__metadata_iterator_insert_block_after(f.it, application_block(300)));
      // The change comes between the read and the write. The chain holds positions taken from the
      // old content, and copying by them would yield a broken file.
      save(f.path, c.now);
      EXPECT_FALSE(FLAC__metadata_chain_write(f.chain, false, false));
      EXPECT_EQ(FLAC__metadata_chain_status(f.chain), FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
      // Compared with the changed content, not the original: what someone else wrote must survive
      // the failed edit.
      EXPECT_TRUE(load(f.path) == c.now);
    }
    {
      iterator_file f("changed.flac", bytes);
      ASSERT_TRUE(f.init());
      ASSERT_TRUE(f.next());
      save(f.path, c.now);  // the same file, which the iterator holds open
      FLAC__StreamMetadata *b = application_block(300);
      EXPECT_FALSE(FLAC__metadata_simple_iterator_set_block(f.it, b, false));
      FLAC__metadata_object_delete(b);
      EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
      EXPECT_TRUE(load(f.path) == c.now);
    }
    // The unfinished temporary file of either editor has to be gone after the error.
    EXPECT_TRUE(leftovers("changed.flac").empty());
  }
}

// An Ogg chain is read only; a native chain read after it is writable again.
TEST(EditorChain, OggChainsAreNotWritten) {
  tf::params p;
  p.channels = 1;
  p.block_sizes = {1024};
  p.metadata = {comment_of(40)};
  const auto pcm = tf::test_signal(1, 3000, 16, 5);
  const tf::stream s = tf::write(p, pcm);
  chain_file c("chain.oga", tf::ogg_wrap(s, 7, 3000));
  // The fixture's own read takes the file as native FLAC, so the Ogg read is called directly and
  // the iterator attached by hand.
  ASSERT_TRUE(FLAC__metadata_chain_read_ogg(c.chain, c.path.c_str()));
  FLAC__metadata_iterator_init(c.it, c.chain);
  ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
  EXPECT_EQ(FLAC__metadata_iterator_get_block_type(c.it), FLAC__METADATA_TYPE_VORBIS_COMMENT);
  EXPECT_FALSE(FLAC__metadata_chain_write(c.chain, true, false));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR);
  // The same path now holds the native stream, and the same chain reads it. Nothing of the Ogg
  // read may linger, or the last write would be refused as well.
  save(c.path, s.bytes);
  ASSERT_TRUE(c.read());
  EXPECT_TRUE(FLAC__metadata_chain_write(c.chain, true, false));
}

// An Ogg stream that reaches a frame before any FLAC metadata (found by the chain fuzz target; its corpus
// file starts with the target's flag byte) is no chain: nothing to iterate or write.
TEST(EditorChain, OggWithoutMetadataIsNotFlac) {
  const Bytes found = load(TEST_SOURCE_DIR "/fuzz/corpus/chain/ogg_frames_before_metadata");
  ASSERT_FALSE(found.empty());
  // The corpus file's first byte belongs to the fuzz target and is cut off, so the Ogg data starts
  // at the beginning of the file.
  chain_file c("nometadata.oga", Bytes(found.begin() + 1, found.end()));
  EXPECT_FALSE(FLAC__metadata_chain_read_ogg(c.chain, c.path.c_str()));
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE);
}

// ---- Blocks read within their header length ----

// A stream whose block at index 1 (after STREAMINFO) has the given header length and body bytes.
Bytes with_raw_block(unsigned type, uint32_t header_length, const Bytes &body, bool then_padding = true) {
  // The header length and the body are given separately, so a test can choose freely what the
  // header claims and what follows it.
  Bytes f = flac_file({});
  const tf::decoded_stream r = tf::read(f);
  // Takes over the marker (4 bytes), the STREAMINFO header (4) and its body (34), so the new block
  // starts at byte 42.
  Bytes out(f.begin(), f.begin() + 4 + 4 + 34);
  // STREAMINFO was the only block and carried the flag for the last one. With the top bit left
  // set, readers would stop before the new block.
  out[4] &= 0x7F;
  out.push_back(static_cast<uint8_t>(type | (then_padding ? 0 : 0x80)));
  out.push_back(static_cast<uint8_t>(header_length >> 16));
  out.push_back(static_cast<uint8_t>(header_length >> 8));
  out.push_back(static_cast<uint8_t>(header_length));
  out.insert(out.end(), body.begin(), body.end());
  // A closing padding block of 2 bytes: 0x81 is the flag for the last block with type 1, then the
  // length in three bytes, then the body.
  if (then_padding) out.insert(out.end(), {0x81, 0, 0, 2, 0, 0});
  out.insert(out.end(), f.begin() + static_cast<long>(r.audio_offset), f.end());
  return out;
}

// Vorbis comments store their lengths little-endian, unlike the other FLAC blocks, for which be32
// serves.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(EditorBlocks, HostileInnerLengthsAreBadMetadata) {
  // Each block length in the header is truthful; the lie is in a field inside. 0xFFFFFFFF plus a
  // few bytes wraps in 32 bits, as does 0x40000000 entries times 4, so a check done in 32 bits
  // could let them pass. The third claims 500 bytes where 4 are left.
  const std::pair<const char *, Bytes> bodies[] = {
      {"vendor length past the block", cat({le32(0xFFFFFFFF), Bytes(8, 'v')})},
      {"comment count past the block", cat({le32(1), {'v'}, le32(0x40000000)})},
      {"comment length past the block", cat({le32(1), {'v'}, le32(1), le32(500), Bytes(4, 'c')})},
  };
  for (const auto &[what, body] : bodies) {
    SCOPED_TRACE(what);
    chain_file c("hostile.flac", with_raw_block(4, static_cast<uint32_t>(body.size()), body));
    // The chain parses every body while reading, so the error comes here. The iterator reads
    // bodies on request: init and next succeed below, and get_block is what fails.
    EXPECT_FALSE(c.read());
    EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_BAD_METADATA);
    iterator_file f("hostile_it.flac", load(c.path));
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.next());
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block(f.it), nullptr);
    EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA);
  }
  // The MIME length claims nearly 4 GiB in a block of 48 bytes. Memory must not be reserved on the
  // strength of that number.
  const Bytes picture = cat({be32(3), be32(0xFFFFFFF0), Bytes(40, 'm')});
  chain_file c("hostile_picture.flac", with_raw_block(6, static_cast<uint32_t>(picture.size()), picture));
  EXPECT_FALSE(c.read());
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_BAD_METADATA);
  // The fixed part of a cue sheet: 128 bytes of catalogue number, 8 of lead-in, 259 of flag and
  // reserved space, and 1 for the track count. The block ends right after the count, so not one of
  // the 200 tracks is present.
  Bytes cuesheet(128 + 8 + 259 + 1, 0);
  cuesheet.back() = 200;  // tracks that cannot fit
  chain_file q("hostile_cue.flac", with_raw_block(5, static_cast<uint32_t>(cuesheet.size()), cuesheet));
  EXPECT_FALSE(q.read());
  EXPECT_EQ(FLAC__metadata_chain_status(q.chain), FLAC__METADATA_CHAIN_STATUS_BAD_METADATA);
  Bytes app = {'a', 'b', 'c'};
  // The body is one byte short of an application id.
  chain_file a("short_app.flac", with_raw_block(2, 3, app));
  EXPECT_FALSE(a.read());
  EXPECT_EQ(FLAC__metadata_chain_status(a.chain), FLAC__METADATA_CHAIN_STATUS_BAD_METADATA);
}

// A file that ends inside a PICTURE's texts or data: a read error, and nothing read so far is leaked.
TEST(EditorBlocks, FileEndingInsideAPicture) {
  // Lengths and header agree in this block, and only the file is too short. That is why a read
  // error is expected and not bad metadata.
  const Bytes picture = cat(
      {be32(3), be32(9), Bytes(9, 'm'), be32(4), Bytes(4, 'd'), Bytes(16, 0), be32(200), Bytes(200, 0x77)});
  const Bytes whole = with_raw_block(6, static_cast<uint32_t>(picture.size()), picture, false);
  // Where the picture's body starts: 42 bytes up to the end of STREAMINFO, then the block's own
  // header.
  const size_t block_at = 4 + 4 + 34 + 4;
  // The cuts fall after 3 of the 9 MIME bytes, after 2 of the 4 description bytes and halfway
  // through the 200 data bytes. At each one a different set of fields has already been allocated.
  for (size_t keep : {size_t{4 + 4 + 3}, size_t{4 + 4 + 9 + 4 + 2}, size_t{picture.size() - 100}}) {
    SCOPED_TRACE(keep);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(block_at + keep));
    chain_file c("cut_picture.flac", cut);
    EXPECT_FALSE(c.read());
    EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
    iterator_file f("cut_picture_it.flac", cut);
    ASSERT_TRUE(f.init());
    ASSERT_TRUE(f.next());
    EXPECT_EQ(FLAC__metadata_simple_iterator_get_block(f.it), nullptr);
    EXPECT_EQ(f.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
  }
}

// Fields that need less than the header gives: the rest is skipped, the next header found, and the file
// written back well formed.
TEST(EditorBlocks, LeftoverBytesAreSkippedAndWrittenWellFormed) {
  // A seek point takes 18 bytes, so 40 bytes hold two points with 4 left over.
  Bytes seektable(40, 0);
  seektable[16 + 1] = 0x10;  // frame samples of the first point
  chain_file c("leftover.flac", with_raw_block(3, 40, seektable));
  ASSERT_TRUE(c.read());
  ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
  FLAC__StreamMetadata *st = FLAC__metadata_iterator_get_block(c.it);
  EXPECT_EQ(st->data.seek_table.num_points, 2u);
  // The length is corrected to what the points need (2 * 18), since writing the old 40 would
  // announce bytes that are no longer there.
  EXPECT_EQ(st->length, 36u);
  // The padding is found only if the reader moved on by the header's 40 bytes and not by the 36 it
  // used.
  ASSERT_TRUE(FLAC__metadata_iterator_next(c.it));
  EXPECT_EQ(FLAC__metadata_iterator_get_block_type(c.it), FLAC__METADATA_TYPE_PADDING);
  const Bytes before = load(c.path);
  ASSERT_TRUE(FLAC__metadata_chain_write(c.chain, true, false));
  const Bytes after = load(c.path);
  // The 4 bytes saved go to the padding behind the table, which grows from 2 to 6, and the file
  // keeps its size.
  EXPECT_EQ(layout(after), (Layout{{0, 34}, {3, 36}, {1, 6}}));
  EXPECT_EQ(audio_hash(after), audio_hash(before));
  // A vorbis comment with trailing bytes, through the simple iterator.
  const Bytes vc = cat({le32(1), {'v'}, le32(0), Bytes(7, 0xEE)});
  iterator_file f("leftover_it.flac", with_raw_block(4, static_cast<uint32_t>(vc.size()), vc));
  ASSERT_TRUE(f.init());
  ASSERT_TRUE(f.next());
  FLAC__StreamMetadata *b = FLAC__metadata_simple_iterator_get_block(f.it);
  ASSERT_NE(b, nullptr);
  // 4 + 1 + 4 = 9 bytes are needed for the lengths and the vendor "v"; the 7 trailing ones are
  // dropped.
  EXPECT_EQ(b->length, 9u);
  ASSERT_TRUE(FLAC__metadata_simple_iterator_set_block(f.it, b, true));
  FLAC__metadata_object_delete(b);
  // Going from 16 to 9 frees 7 bytes, enough for a new padding of 4 + 3. Unlike the chain above,
  // the simple iterator puts it in front of the old padding and leaves that one as it was.
  EXPECT_EQ(layout(load(f.path)), (Layout{{0, 34}, {4, 9}, {1, 3}, {1, 2}}));
}

TEST(EditorBlocks, StreamInfoWithinItsLength) {
  Bytes f = flac_file({application_of(8)});
  // Byte 4 is the block type, and bytes 5 to 7 are its length with the lowest byte last.
  f[7] = 20;  // STREAMINFO claims 20 bytes: its fields need 34
  chain_file c("short_streaminfo.flac", f);
  EXPECT_FALSE(c.read());
  EXPECT_EQ(FLAC__metadata_chain_status(c.chain), FLAC__METADATA_CHAIN_STATUS_BAD_METADATA);
}

// ---- Faults through FLAC__IOCallbacks ----

struct memory_file {
  // Stands in for an open file. The two fail fields give the number of the call that fails,
  // counted from 0, and -1 means that none does. The counters run on from call to call, so a test
  // that wants to count from a certain point sets them to 0 there.
  Bytes bytes;
  size_t pos = 0;
  long fail_write_at = -1, fail_seek_at = -1, writes = 0, seeks = 0;
};

FLAC__IOCallbacks memory_callbacks() {
  FLAC__IOCallbacks io{};
  io.read = [](void *p, size_t s, size_t n, FLAC__IOHandle h) -> size_t {
    auto *m = static_cast<memory_file *>(h);
    // A position beyond the end counts as nothing left, which keeps the subtraction from wrapping.
    const size_t want = s * n, have = m->bytes.size() - std::min(m->pos, m->bytes.size());
    const size_t got = std::min(want, have);
    memcpy(p, m->bytes.data() + m->pos, got);
    m->pos += got;
    // Reports whole items, as fread does, and avoids dividing by an item size of zero.
    return s == 0 ? 0 : got / s;
  };
  io.write = [](const void *p, size_t s, size_t n, FLAC__IOHandle h) -> size_t {
    auto *m = static_cast<memory_file *>(h);
    // The counter goes up even when the call fails, so exactly one call is hit and later ones
    // would succeed. A failing write stores nothing.
    if (m->writes++ == m->fail_write_at) return 0;
    // Writing past the end enlarges the file, and a gap left by an earlier seek is filled with
    // zeros, as in a real file.
    if (m->pos + s * n > m->bytes.size()) m->bytes.resize(m->pos + s * n);
    memcpy(m->bytes.data() + m->pos, p, s * n);
    m->pos += s * n;
    return n;
  };
  io.seek = [](FLAC__IOHandle h, FLAC__int64 o, int w) -> int {
    auto *m = static_cast<memory_file *>(h);
    // A refused seek leaves the position where it was.
    if (m->seeks++ == m->fail_seek_at) return -1;
    const FLAC__int64 base = w == SEEK_SET   ? 0
                             : w == SEEK_CUR ? static_cast<FLAC__int64>(m->pos)
                                             : static_cast<FLAC__int64>(m->bytes.size());
    if (base + o < 0) return -1;
    m->pos = static_cast<size_t>(base + o);
    return 0;
  };
  io.tell = [](FLAC__IOHandle h) -> FLAC__int64 {
    return static_cast<FLAC__int64>(static_cast<memory_file *>(h)->pos);
  };
  io.eof = [](FLAC__IOHandle h) -> int {
    auto *m = static_cast<memory_file *>(h);
    // True as soon as the position reaches the end, whereas feof needs a read that fell short
    // first.
    return m->pos >= m->bytes.size();
  };
  return io;
}

// Repeats the same edit while the failing call moves on by one each time, until a run gets
// through. The number of calls needn't be known beforehand, and no step of the rewrite is left
// untried.
TEST(EditorFaults, EveryWriteAndSeekOfARewrite) {
  const Bytes original = flac_file({comment_of(40), application_of(200)});
  const FLAC__IOCallbacks io = memory_callbacks();
  Bytes good;
  // Pass 0 makes the k-th write to the temporary file fail, pass 1 the k-th seek in the source.
  for (int pass = 0; pass < 2; ++pass) {
    for (long k = 0;; ++k) {
      memory_file source{original};
      memory_file temp;
      FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
      ASSERT_TRUE(FLAC__metadata_chain_read_with_callbacks(chain, &source, io));
      (pass == 0 ? temp.fail_write_at : source.fail_seek_at) = k;
      // Reading the chain made seeks of its own. Starting again from 0 makes k count the seeks of
      // the write alone.
      source.seeks = 0;
      FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
      FLAC__metadata_iterator_init(it, chain);
      FLAC__metadata_iterator_next(it);
      FLAC__metadata_iterator_insert_block_after(it, application_block(64));
      const bool ok = FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain, false, &source, io, &temp, io);
      FLAC__metadata_iterator_delete(it);
      const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(chain);
      FLAC__metadata_chain_delete(chain);
      // The source must be untouched after each run, whether it failed or not, as the result goes
      // to temp.
      EXPECT_EQ(source.bytes, original) << pass << " " << k;
      if (ok) {
        // The first run that gets through sets the reference, and pass 1 has to end with the same
        // bytes.
        if (good.empty()) good = temp.bytes;
        EXPECT_EQ(temp.bytes, good);
        EXPECT_EQ(layout(temp.bytes), (Layout{{0, 34}, {4, 40}, {2, 64}, {2, 200}}));
        EXPECT_EQ(audio_hash(temp.bytes), audio_hash(original));
        // The loop ends when k is past the last call, so this makes sure that at least two faults
        // were tried and the test wasn't passed by an edit without writes or seeks.
        EXPECT_GT(k, 1);
        break;
      }
      EXPECT_EQ(status, pass == 0 ? FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR : FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR);
    }
  }
}

TEST(EditorFaults, InPlaceWriteFailures) {
  const Bytes original = flac_file({comment_of(40), tf::padding(100)});
  const FLAC__IOCallbacks io = memory_callbacks();
  for (long k = 0;; ++k) {
    memory_file file{original};
    // May be set before the read, because reading writes nothing and so doesn't use up the count.
    file.fail_write_at = k;
    FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
    ASSERT_TRUE(FLAC__metadata_chain_read_with_callbacks(chain, &file, io));
    const bool ok = FLAC__metadata_chain_write_with_callbacks(chain, true, &file, io);
    const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(chain);
    FLAC__metadata_chain_delete(chain);
    // Checked after failed runs too: wherever the write stops, the metadata must still lead to the
    // same frames.
    EXPECT_EQ(audio_hash(file.bytes), audio_hash(original));
    if (ok) {
      // The chain was not changed, so writing it in place has to reproduce the file.
      EXPECT_EQ(file.bytes, original);
      break;
    }
    EXPECT_EQ(status, FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR);
  }
}

// Block offsets are signed 32-bit in the interface: metadata reaching past 2 GiB (here a sparse file of
// maximal padding blocks) fails where an offset would no longer fit (the iterator's SEEK_ERROR, the chain's
// failed tell, READ_ERROR), never wrapping around.
TEST(EditorFaults, OffsetsPastTwoGiB) {
  const Bytes head = flac_file({});
  const std::string path = temp_path("sparse.flac");
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, head.data(), 4 + 4 + 34), 4 + 4 + 34);
  constexpr uint32_t kPadding = 0xFFFFFF;
  constexpr int kBlocks = 130;  // 130 blocks of 16 MiB: past 2^31
  off_t at = 4 + 4 + 34;
  // The header of block i sits at 42 + i * 16777219. For i = 127 that is 2130706855, which still
  // fits a signed 32-bit offset; for i = 128 it is 2147484074, which doesn't.
  for (int i = 0; i < kBlocks; ++i, at += 4 + kPadding) {
    const uint8_t h[4] = {static_cast<uint8_t>(i + 1 == kBlocks ? 0x81 : 0x01), 0xFF, 0xFF, 0xFF};
    // Only the 4-byte headers are written. The bodies stay holes that read as zeros, so the file
    // takes little space on disk.
    ASSERT_EQ(pwrite(fd, h, 4, at), 4);
  }
  // Extends the file over the last block's body and leaves 16 bytes behind the metadata.
  ASSERT_EQ(ftruncate(fd, at + 16), 0);
  close(fd);
  {
    // STREAMINFO must not say it is the last block.
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Byte 4 is the first byte of STREAMINFO's header, copied from a file in which it was the only
    // block.
    fseek(f, 4, SEEK_SET);
    fputc(0x00, f);
    fclose(f);
  }

  FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
  ASSERT_TRUE(FLAC__metadata_simple_iterator_init(it, path.c_str(), true, false));
  int steps = 0;
  FLAC__int32 last_offset = 0;
  while (FLAC__metadata_simple_iterator_next(it)) {
    const FLAC__int32 offset = FLAC__metadata_simple_iterator_get_block_offset(it);
    // An offset that wrapped would turn negative and fail here, and the growing order also rules
    // out a walk that goes in circles.
    EXPECT_GT(offset, last_offset);
    last_offset = offset;
    ++steps;
  }
  EXPECT_LT(steps, kBlocks);
  // next also returns false at the proper end of the list, but then with status OK. This status
  // proves that the walk was stopped by the offset.
  EXPECT_EQ(FLAC__metadata_simple_iterator_status(it), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR);
  FLAC__metadata_simple_iterator_delete(it);

  FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
  // The chain needs all the blocks at once, so the whole read fails where the iterator could still
  // visit the first ones.
  EXPECT_FALSE(FLAC__metadata_chain_read(chain, path.c_str()));
  EXPECT_EQ(FLAC__metadata_chain_status(chain), FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
  FLAC__metadata_chain_delete(chain);
  unlink(path.c_str());
}

TEST(EditorFaults, StatusTexts) {
  // The texts are found by using the status as an index. These two are the last values of their
  // lists, so an entry missing or added earlier in a table would shift them.
  EXPECT_STREQ(FLAC__Metadata_SimpleIteratorStatusString[FLAC__METADATA_SIMPLE_ITERATOR_STATUS_INTERNAL_ERROR],
               "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_INTERNAL_ERROR");
  EXPECT_STREQ(FLAC__Metadata_ChainStatusString[FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL],
               "FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL");
}

}  // namespace
