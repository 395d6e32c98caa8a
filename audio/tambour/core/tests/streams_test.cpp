// The memory and file readers, the base offset, the value readers and the file writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tambour.h"

namespace {

// The reader works on the vector's storage, so bytes must be declared before r: members are
// initialised in that order, and the reader is deleted before the vector goes away.
struct mem {
  explicit mem(std::vector<uint8_t> b)
      : bytes(std::move(b)), r(_tb_new_mem_reader(bytes.data(), static_cast<int32_t>(bytes.size()))) {}
  ~mem() { _tb_delete_mem_reader(r); }
  std::vector<uint8_t> bytes;
  Tambour_Reader *r;
};

TEST(MemoryReader, SeeksClampAndEndSeeksLandOneShort) {
  mem m({1, 2, 3, 4});
  // An end seek subtracts its offset and one more from the size: 4 - 0 - 1 = 3, 4 + 1 - 1 = 4, and
  // 4 - 5 - 1 = -2, which is held at 0. The unknown origin 7 leaves the position alone. Each step
  // starts where the last one ended, so their order matters.
  struct {
    int32_t offset, origin, want;
  } steps[] = {{0, SEEK_END, 3}, {-10, SEEK_CUR, 0}, {100, SEEK_SET, 4}, {-2, SEEK_CUR, 2},
               {1, 7, 2},        {-1, SEEK_END, 4},  {5, SEEK_END, 0}};
  for (auto &s : steps) {
    EXPECT_EQ(m.r->Seek(m.r, s.offset, s.origin), 0);
    EXPECT_EQ(m.r->Tell(m.r), s.want) << s.offset << "," << s.origin;
  }
}

TEST(MemoryReader, ValuesInBothOrdersAndTheEnd) {
  mem m({0x34, 0x12});
  EXPECT_EQ(_tb_read_I_UWORD(m.r), 0x1234);
  m.r->Seek(m.r, 0, SEEK_SET);
  EXPECT_EQ(_tb_read_M_UWORD(m.r), 0x3412);
  // Reading the last byte does not raise the end flag; it takes a read beyond it. The memory
  // reader then yields 0, where the file reader yields -1.
  EXPECT_EQ(m.r->Eof(m.r), 0);
  EXPECT_EQ(m.r->Get(m.r), 0);
  EXPECT_NE(m.r->Eof(m.r), 0);
  EXPECT_EQ(m.r->Get(m.r), 0);

  mem s({0xFE, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x80});
  EXPECT_EQ(_tb_read_I_SWORD(s.r), -2);
  EXPECT_EQ(_tb_read_M_SWORD(s.r), -32768);
  EXPECT_EQ(_tb_read_I_SLONG(s.r), INT32_MIN);
}

TEST(MemoryReader, ReadsCopyWholeBlocksOrNothing) {
  mem m({9, 8});
  uint8_t out[3] = {0, 0, 0};
  // A block that does not fit copies nothing, yet still moves the position to the end. A read of
  // zero bytes succeeds even there.
  EXPECT_EQ(m.r->Read(m.r, out, 3), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(m.r->Tell(m.r), 2);
  EXPECT_EQ(m.r->Read(m.r, out, 0), 1);
  m.r->Seek(m.r, 0, SEEK_SET);
  EXPECT_EQ(m.r->Read(m.r, out, 2), 1);
  EXPECT_EQ(out[1], 8);
}

TEST(MemoryReader, ArrayFormsReportTheEnd) {
  std::vector<uint8_t> twelve(12, 0x11);
  mem m(twelve);
  uint32_t values[4] = {};
  // Twelve bytes are exactly three values, so this still succeeds. After the failed fourth, even a
  // count of zero reports the end.
  EXPECT_EQ(_tb_read_I_ULONGS(values, 3, m.r), 1);
  EXPECT_EQ(values[2], 0x11111111u);
  EXPECT_EQ(_tb_read_I_ULONGS(values, 1, m.r), 0);
  EXPECT_EQ(_tb_read_I_ULONGS(values, 0, m.r), 0);
}

TEST(FileReader, TheBaseMovesAbsoluteSeeksAndTell) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Each byte equals its own offset, so the value read tells the absolute position.
  for (int i = 0; i < 200; ++i) std::fputc(i, f);
  std::fseek(f, 100, SEEK_SET);
  Tambour_Reader *r = _tb_new_file_reader(f);
  // The base becomes 100, the current position. Tell and absolute seeks count from it, while seeks
  // from the end do not: -4 lands on 200 - 4 = 196.
  _tb_iobase_setcur(r);
  EXPECT_EQ(r->Tell(r), 0);
  r->Seek(r, 0, SEEK_SET);
  EXPECT_EQ(r->Get(r), 100);
  r->Seek(r, -4, SEEK_END);
  EXPECT_EQ(r->Get(r), 196);
  // With the base added this is 196 again, leaving exactly four bytes.
  r->Seek(r, 96, SEEK_SET);
  uint32_t values[1];
  EXPECT_EQ(_tb_read_I_ULONGS(values, 1, r), 1);  // the end flag comes only with the next read
  EXPECT_EQ(r->Get(r), -1);
  EXPECT_NE(r->Eof(r), 0);
  _tb_iobase_revert(r);
  r->Seek(r, 0, SEEK_SET);
  EXPECT_EQ(r->Get(r), 0);
  // Past the end a file gives 0xFF for every missing byte.
  r->Seek(r, 199, SEEK_SET);
  // Byte 199 is 0xC7 and becomes the low half; the missing high byte is filled with 0xFF.
  EXPECT_EQ(_tb_read_I_UWORD(r), 0xFFC7);
  _tb_delete_file_reader(r);
  std::fclose(f);
}

TEST(FileWriter, ValuesGoOutInTheirByteOrder) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Tambour_Writer *w = _tb_new_file_writer(f);
  _tb_write_I_UWORD(0x1234, w);
  _tb_write_M_ULONG(0xA1B2C3D4u, w);
  _tb_write_I_SLONG(-2, w);
  // A null string writes nothing. A real one goes out without its terminating zero, so the two
  // words follow directly after the k.
  EXPECT_EQ(_tb_write_string(nullptr, w), 0);
  EXPECT_EQ(_tb_write_string("ok", w), 1);
  uint16_t words[2] = {1, 0x8000};
  _tb_write_M_UWORDS(words, 2, w);
  // 2 + 4 + 4 + 2 + 4 bytes.
  EXPECT_EQ(w->Tell(w), 16);
  std::vector<uint8_t> want = {0x34, 0x12, 0xA1, 0xB2, 0xC3, 0xD4, 0xFE, 0xFF, 0xFF, 0xFF, 'o', 'k', 0, 1, 0x80, 0};
  std::vector<uint8_t> got(16);
  std::rewind(f);
  ASSERT_EQ(std::fread(got.data(), 1, 16, f), 16u);
  EXPECT_EQ(got, want);
  _tb_delete_file_writer(w);
  std::fclose(f);
}

TEST(Files, OpenFailuresRecordErrorOne) {
  Tambour_errno = 0;
  EXPECT_EQ(_tb_fopen("/nonexistent/dir/file", "rb"), nullptr);
  EXPECT_EQ(Tambour_errno, 1);
  EXPECT_EQ(_tb_FileExists("/nonexistent/dir/file"), 0);
  // This path exists on Linux, so the check depends on the platform.
  EXPECT_EQ(_tb_FileExists("/proc/self/status"), 1);
}

// Every value form in both byte orders: written through a file writer, the bytes are the value's own in
// Intel (least significant first) or Motorola (most significant first) order, and reading gives it back.
TEST(FileWriter, EveryFormRoundTripsInItsByteOrder) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Tambour_Writer *w = _tb_new_file_writer(f);
  const int16_t sw[2] = {-2, 0x1234};
  const int32_t sl[2] = {-3, 0x01020304};
  const uint32_t ul[2] = {0xA1B2C3D4u, 5};
  _tb_write_I_SWORD(-2, w);
  _tb_write_M_SWORD(-2, w);
  _tb_write_M_UWORD(0xBEEF, w);
  _tb_write_M_SLONG(-3, w);
  _tb_write_I_SWORDS(sw, 2, w);
  _tb_write_M_SWORDS(sw, 2, w);
  _tb_write_I_SLONGS(sl, 2, w);
  _tb_write_M_SLONGS(sl, 2, w);
  _tb_write_I_ULONGS(ul, 2, w);
  _tb_write_M_ULONGS(ul, 2, w);
  // Deleting the writer leaves the FILE open; it is read back below and closed at the end.
  _tb_delete_file_writer(w);
  std::vector<uint8_t> want = {0xFE, 0xFF, 0xFF, 0xFE, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFE, 0xFF, 0x34,
                               0x12, 0xFF, 0xFE, 0x12, 0x34, 0xFD, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,
                               0xFF, 0xFF, 0xFF, 0xFD, 0x01, 0x02, 0x03, 0x04, 0xD4, 0xC3, 0xB2, 0xA1, 0x05,
                               0x00, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x00, 0x00, 0x05};
  // One byte more than expected, so surplus output would show in the fread count.
  std::vector<uint8_t> got(want.size() + 1);
  std::rewind(f);
  ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), want.size());
  got.resize(want.size());
  EXPECT_EQ(got, want);

  // The reads must follow the order of the writes, since each one starts where the last stopped.
  Tambour_Reader *r = _tb_new_mem_reader(got.data(), static_cast<int32_t>(got.size()));
  EXPECT_EQ(_tb_read_I_SWORD(r), -2);
  EXPECT_EQ(_tb_read_M_SWORD(r), -2);
  EXPECT_EQ(_tb_read_M_UWORD(r), 0xBEEF);
  EXPECT_EQ(_tb_read_M_SLONG(r), -3);
  int16_t rsw[2];
  int32_t rsl[2];
  uint32_t rul[2];
  EXPECT_TRUE(_tb_read_I_SWORDS(rsw, 2, r));
  EXPECT_EQ(rsw[0], -2);
  EXPECT_EQ(rsw[1], 0x1234);
  EXPECT_TRUE(_tb_read_M_SWORDS(rsw, 2, r));
  EXPECT_EQ(rsw[1], 0x1234);
  EXPECT_TRUE(_tb_read_I_SLONGS(rsl, 2, r));
  EXPECT_EQ(rsl[0], -3);
  EXPECT_EQ(rsl[1], 0x01020304);
  EXPECT_TRUE(_tb_read_M_SLONGS(rsl, 2, r));
  EXPECT_EQ(rsl[1], 0x01020304);
  EXPECT_TRUE(_tb_read_I_ULONGS(rul, 2, r));
  EXPECT_EQ(rul[0], 0xA1B2C3D4u);
  // Uses up the last eight bytes and still succeeds; only the extra read after it finds the end.
  EXPECT_TRUE(_tb_read_M_ULONGS(rul, 2, r));
  EXPECT_EQ(rul[0], 0xA1B2C3D4u);
  EXPECT_EQ(rul[1], 5u);
  EXPECT_FALSE(_tb_read_M_ULONGS(rul, 1, r)) << "nothing left";
  _tb_delete_mem_reader(r);
  std::fclose(f);
}

}  // namespace
