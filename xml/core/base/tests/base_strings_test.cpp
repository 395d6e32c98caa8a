// xmlChar texts: comparisons, searches, copies, concatenation, bounded formatting and UTF-8.
#include <gtest/gtest.h>

#include "quorle/memory.h"
#include "quorle/strings.h"

namespace {

// Pins down the results of the xmlChar functions at their edges: null and empty texts, negative
// lengths, cut-off buffers and malformed UTF-8. Literals pass through a cast to the library's
// character type, and returned copies go into a small owner that frees them at the end of its
// block. Functions with UTF-8 in their name mostly count characters where the others count bytes,
// so many expected numbers differ from the byte offsets.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Takes over a string allocated by the library. Copying an Owned would free the same pointer
// twice, so each one stays in the scope that created it.
struct Owned {
  xmlChar *p;
  explicit Owned(xmlChar *q) : p(q) {}
  ~Owned() { xmlFree(p); }
  const char *str() const { return reinterpret_cast<const char *>(p); }
};

TEST(Strings, Comparisons) {
  struct Case {
    const char *a, *b;
    int cmp;
  } cases[] = {{nullptr, "", -1}, {"", nullptr, 1}, {nullptr, nullptr, 0}, {"abc", "abd", -1}, {"b", "a", 1}};
  for (const auto &c : cases) {
    int r = xmlStrcmp(X(c.a), X(c.b));
    // The result is reduced to its sign, so the table does not depend on how large a difference
    // the comparison returns. Null sorts before the empty text.
    EXPECT_EQ((r > 0) - (r < 0), c.cmp) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
  }
  EXPECT_EQ(xmlStrcasecmp(X("ABC"), X("abc")), 0);
  // '[' and '{' differ by 0x20, as 'A' and 'a' do, but they are not letters and must stay
  // distinct.
  EXPECT_NE(xmlStrcasecmp(X("["), X("{")), 0);
  EXPECT_NE(xmlStrcasecmp(X("\xC3\x89"), X("\xC3\xA9")), 0);
  EXPECT_EQ(xmlStrncasecmp(X("ABx"), X("aby"), 2), 0);
  EXPECT_EQ(xmlStrncmp(X("ab"), X("cd"), 0), 0);
  EXPECT_EQ(xmlStrEqual(X("a"), nullptr), 0);
  EXPECT_EQ(xmlStrQEqual(X("a"), X("b"), X("a:b")), 1);
  EXPECT_EQ(xmlStrQEqual(X("a"), X("b"), X("ab")), 0);
  EXPECT_EQ(xmlStrQEqual(X(""), X("b"), X(":b")), 0);
  // With a null prefix the name is compared alone, whereas the empty prefix above does not match
  // ":b".
  EXPECT_EQ(xmlStrQEqual(nullptr, X("b"), X("b")), 1);
  EXPECT_EQ(xmlUTF8Charcmp(nullptr, nullptr), 0);
  EXPECT_EQ(xmlUTF8Charcmp(nullptr, X("a")), -1);
}

TEST(Strings, Searches) {
  const xmlChar *text = X("hello world");
  EXPECT_EQ(xmlStrchr(text, 'o'), text + 4);
  EXPECT_EQ(xmlStrchr(text, 0), nullptr);
  EXPECT_EQ(xmlStrstr(text, X("world")), text + 6);
  EXPECT_EQ(xmlStrstr(text, X("")), text);
  EXPECT_EQ(xmlStrstr(text, X("xyz")), nullptr);
  EXPECT_EQ(xmlStrcasestr(text, X("WORLD")), text + 6);
  // The two-byte character counts once, so "b" is at character 2 although it is at byte 3;
  // xmlUTF8Strpos goes the other way. The literal is split because "\xA9b" would be read as one
  // longer hex escape.
  EXPECT_EQ(xmlUTF8Strloc(X("a\xC3\xA9"
                            "b"),
                          X("b")),
            2);
  EXPECT_EQ(xmlUTF8Strloc(X("ab"), X("z")), -1);
  EXPECT_EQ(xmlUTF8Strpos(X("a\xC3\xA9"
                            "b"),
                          2),
            X("a\xC3\xA9"
              "b") +
                3);
  EXPECT_EQ(xmlUTF8Strpos(X("ab"), -1), nullptr);
}

TEST(Strings, CopiesAndConcatenation) {
  EXPECT_EQ(xmlStrndup(X("abc"), -1), nullptr);
  {
    Owned c(xmlCharStrndup("ab", 4));
    EXPECT_STREQ(c.str(), "ab");
  }
  {
    Owned c(xmlCharStrndup("abcdef", 4));
    EXPECT_STREQ(c.str(), "abcd");
  }
  {
    Owned c(xmlStrncatNew(X("ab"), X("cdef"), 2));
    EXPECT_STREQ(c.str(), "abcd");
  }
  {
    Owned c(xmlStrncatNew(X("ab"), nullptr, 5));
    EXPECT_STREQ(c.str(), "ab");
  }
  {
    // A negative length here means the whole second text, unlike in xmlStrndup, where it gives
    // null.
    Owned c(xmlStrncatNew(nullptr, X("cd"), -1));
    EXPECT_STREQ(c.str(), "cd");
  }
  {
    // The concatenation takes over the duplicated text and returns the string to free, so the
    // inner pointer needs no free of its own.
    Owned c(xmlStrcat(xmlStrdup(X("ab")), X("cd")));
    EXPECT_STREQ(c.str(), "abcd");
  }
  {
    Owned c(xmlStrsub(X("abcdef"), 2, 10));
    EXPECT_STREQ(c.str(), "cdef");
  }
  // Starting exactly at the end gives null, while a length past the end, as above, is cut to what
  // is left.
  EXPECT_EQ(xmlStrsub(X("ab"), 2, 1), nullptr);
  {
    Owned c(xmlUTF8Strsub(X("a\xC3\xA9"
                            "bc"),
                          1, 2));
    EXPECT_STREQ(c.str(),
                 "\xC3\xA9"
                 "b");
  }
  xmlChar *owned = xmlStrdup(X("x"));
  EXPECT_EQ(xmlStrncat(owned, X("y"), -1), nullptr);
  // The failed call has not freed its first argument, so the caller still owns it.
  xmlFree(owned);
}

TEST(Strings, BoundedFormatReportsTruncationAsMinusOne) {
  xmlChar buf[4];
  EXPECT_EQ(xmlStrPrintf(buf, sizeof(buf), X("%s"), "abcdef"), -1);
  // Four bytes hold three characters and the terminator, so the text is cut but still terminated.
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "abc");
  EXPECT_EQ(xmlStrPrintf(buf, sizeof(buf), X("%s"), "ab"), 2);
  EXPECT_EQ(xmlStrPrintf(nullptr, 4, X("%s"), "ab"), -1);
}

TEST(Strings, Utf8) {
  EXPECT_EQ(xmlUTF8Strlen(X("\xC3\xA9x")), 2);
  EXPECT_EQ(xmlUTF8Strlen(X("\xC3x")), -1);
  // The length count accepts two stray continuation bytes as one character, so it cannot stand in
  // for the validity check on the next line.
  EXPECT_EQ(xmlUTF8Strlen(X("\x80\x80")), 1);
  EXPECT_EQ(xmlCheckUTF8(X("\x80\x80")), 0);
  EXPECT_EQ(xmlCheckUTF8(X("a\xE2\x82\xAC")), 1);
  // On entry len is the number of bytes available, on return the number used. With 2 of the 3
  // bytes the call answers -1 and sets it to 0.
  int len = 3;
  EXPECT_EQ(xmlGetUTF8Char(X("\xE2\x82\xAC"), &len), 0x20AC);
  EXPECT_EQ(len, 3);
  len = 2;
  EXPECT_EQ(xmlGetUTF8Char(X("\xE2\x82\xAC"), &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(xmlGetUTF8Char(X("a"), nullptr), -1);
  EXPECT_EQ(xmlUTF8Size(X("\xFF")), -1);
  // The size comes from the lead byte alone: 0xFE has seven leading one bits, which gives 7.
  EXPECT_EQ(xmlUTF8Size(X("\xFE")), 7);
  EXPECT_EQ(xmlUTF8Size(X("\x80")), -1);
  // The lead byte announces two bytes but the text ends after one, so the size stops at the
  // terminator.
  EXPECT_EQ(xmlUTF8Strsize(X("\xC3"), 1), 1);
  EXPECT_EQ(xmlUTF8Strsize(X("\xC3\xA9"
                             "ab"),
                           2),
            3);
  Owned d(xmlUTF8Strndup(X("\xC3\xA9"
                           "ab"),
                         2));
  EXPECT_STREQ(d.str(),
               "\xC3\xA9"
               "a");
}

}  // namespace
