// Formatting into new strings: exact sizes whatever the conversions, positional arguments through the
// engine, and the "%s" shortcut.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <climits>
#include <cwchar>

#include "toolbase.h"

TEST(Format, AsprintfFormatsExactly) {
  char *s = nullptr;
  EXPECT_EQ(asprintf(&s, "%d-%s", 7, "abc"), 5);
  EXPECT_STREQ(s, "7-abc");
  free(s);
  // Conversions an estimate from the format alone would undercount; the block is exactly the text.
  std::string big(5000, 'w');
  std::wstring wide(3000, L'v');
  struct row {
    int expected_length;
    char *text;
  } rows[] = {
      {asprintf(&s, "%a|%La", 1e300, 1e4000L), s},
      {asprintf(&s, "%ls", wide.c_str()), s},
      {asprintf(&s, "%Lf", 1e4000L), s},
      {asprintf(&s, "%5.3s", "abcdef"), s},
      {asprintf(&s, "%f", 1e300), s},
      {asprintf(&s, "%s%s", big.c_str(), big.c_str()), s},
  };
  for (const row &r : rows) {
    ASSERT_NE(r.text, nullptr);
    EXPECT_EQ(static_cast<size_t>(r.expected_length), strlen(r.text));
    EXPECT_GE(malloc_usable_size(r.text), strlen(r.text) + 1);
    free(r.text);
  }
  EXPECT_EQ(asprintf(&s, "%5.3s", "abcdef"), 5);
  EXPECT_STREQ(s, "  abc");
  free(s);
}

TEST(Format, Xasprintf) {
  char *s = xasprintf("%s%s", "ab", "cd");
  EXPECT_STREQ(s, "abcd");
  free(s);
  s = xasprintf("%s", "");
  EXPECT_STREQ(s, "");
  free(s);
  s = xasprintf("%s", "only");
  EXPECT_STREQ(s, "only");
  free(s);
  const char *empty = "";
  s = xasprintf(empty, 0);
  EXPECT_STREQ(s, "");
  free(s);
  s = xasprintf("%s-%s", "a", "b");
  EXPECT_STREQ(s, "a-b");
  free(s);
  s = xasprintf("%d%%", 50);
  EXPECT_STREQ(s, "50%");
  free(s);
}

TEST(Format, PositionalEngine) {
  char buf[100];
  size_t length = sizeof buf;
  char *r = asnprintf(buf, &length, "%2$s %1$s!", "world", "hello");
  EXPECT_EQ(r, buf);
  EXPECT_EQ(length, 12u);
  EXPECT_STREQ(buf, "hello world!");
  length = 0;
  r = asnprintf(nullptr, &length, "%1$d", 42);
  EXPECT_STREQ(r, "42");
  free(r);
}
