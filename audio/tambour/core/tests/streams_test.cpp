// The memory and file readers, the base offset, the value readers and the file writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tambour.h"

namespace {

struct mem {
  explicit mem(std::vector<uint8_t> b)
      : bytes(std::move(b)), r(_tb_new_mem_reader(bytes.data(), static_cast<int32_t>(bytes.size()))) {}
  ~mem() { _tb_delete_mem_reader(r); }
  std::vector<uint8_t> bytes;
  Tambour_Reader *r;
};

TEST(MemoryReader, SeeksClampAndEndSeeksLandOneShort) {
  mem m({1, 2, 3, 4});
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
  EXPECT_EQ(_tb_read_I_ULONGS(values, 3, m.r), 1);
  EXPECT_EQ(values[2], 0x11111111u);
  EXPECT_EQ(_tb_read_I_ULONGS(values, 1, m.r), 0);
  EXPECT_EQ(_tb_read_I_ULONGS(values, 0, m.r), 0);
}

TEST(FileReader, TheBaseMovesAbsoluteSeeksAndTell) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 200; ++i) std::fputc(i, f);
  std::fseek(f, 100, SEEK_SET);
  Tambour_Reader *r = _tb_new_file_reader(f);
  _tb_iobase_setcur(r);
  EXPECT_EQ(r->Tell(r), 0);
  r->Seek(r, 0, SEEK_SET);
  EXPECT_EQ(r->Get(r), 100);
  r->Seek(r, -4, SEEK_END);
  EXPECT_EQ(r->Get(r), 196);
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
  EXPECT_EQ(_tb_write_string(nullptr, w), 0);
  EXPECT_EQ(_tb_write_string("ok", w), 1);
  uint16_t words[2] = {1, 0x8000};
  _tb_write_M_UWORDS(words, 2, w);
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
  EXPECT_EQ(_tb_FileExists("/proc/self/status"), 1);
}

}  // namespace
