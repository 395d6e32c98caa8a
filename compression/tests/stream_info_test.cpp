// The library's own information: status texts, version and build flags, the default hooks and the shell's
// version query.
#include <gtest/gtest.h>

#include <cstring>

#include "dllversion.h"
#include "squeeze.h"

TEST(StreamInfo, StatusTexts) {
  struct row {
    int code;
    const char *text;
  };
  const row rows[] = {{2, "need dictionary"},
                      {1, "stream end"},
                      {0, ""},
                      {-1, "file error"},
                      {-2, "stream error"},
                      {-3, "data error"},
                      {-4, "insufficient memory"},
                      {-5, "buffer error"},
                      {-6, "incompatible version"},
                      {-7, ""}};
  for (const row &r : rows) {
    EXPECT_STREQ(zError(r.code), r.text) << r.code;
    EXPECT_STREQ(z_errmsg[2 - r.code], r.text) << r.code;
  }
  // Outside the table: the empty text, never a read past it.
  for (int code : {3, 100, -8, -1000, INT32_MIN, INT32_MAX}) EXPECT_STREQ(zError(code), "") << code;
}

TEST(StreamInfo, VersionAndFlags) {
  EXPECT_STREQ(squeezeVersion(), "1.2.3");
  EXPECT_STREQ(SQ_VERSION_TEXT, "1.2.3");
  EXPECT_EQ(squeezeCompileFlags(), 0x65u);
}

TEST(StreamInfo, DefaultHooks) {
  void *block = zcalloc(nullptr, 10, 10);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 100);
  zcfree(nullptr, block);
  // A count and size whose 32-bit product wraps must not yield a short block.
  EXPECT_EQ(zcalloc(nullptr, 0x10000, 0x10001), nullptr);
  EXPECT_EQ(zcalloc(nullptr, 0xFFFFFFFFu, 2), nullptr);
}

TEST(StreamInfo, DllGetVersion) {
  DLLVERSIONINFO2 info;
  std::memset(&info, 0x5A, sizeof info);
  info.info1.cbSize = 32;
  info.dwFlags = 0x1234;
  ASSERT_EQ(DllGetVersion(&info), 0);
  EXPECT_EQ(info.info1.dwMajorVersion, 1u);
  EXPECT_EQ(info.info1.dwMinorVersion, 2u);
  EXPECT_EQ(info.info1.dwBuildNumber, 3u);
  EXPECT_EQ(info.info1.dwPlatformID, 1u);
  EXPECT_EQ(info.ullVersion, 0x0001000200030000ull);
  EXPECT_EQ(info.dwFlags, 0x1234u);

  DLLVERSIONINFO2 small;
  std::memset(&small, 0x5A, sizeof small);
  small.info1.cbSize = 24;
  const DLLVERSIONINFO2 before = small;
  EXPECT_EQ(static_cast<uint32_t>(DllGetVersion(&small)), 0x80070057u);
  EXPECT_EQ(std::memcmp(&small, &before, sizeof small), 0);
  EXPECT_EQ(DllGetVersion(nullptr), E_INVALIDARG);
}
