// Byte buffers under each allocation scheme: growth, shrinking, prepending and writing.
#include <gtest/gtest.h>

#include <string.h>

#include "quorle/buffer.h"
#include "quorle/globals.h"
#include "tree_text.h"

using namespace tree_test;

namespace {

// Drives byte buffers through growth, consuming from the front, prepending, quoting and wrapping
// fixed memory, checking sizes and pointers as well as content. How a buffer grows follows its
// allocation scheme, set on the buffer or taken from a global default when it is created. A test
// that changes the default must put it back for those that follow.
TEST(Buffer, GrowthBySchemes) {
  xmlBufferPtr b = xmlBufferCreateSize(0);
  EXPECT_EQ(b->content, nullptr);
  EXPECT_EQ(xmlBufferAdd(b, X("hello"), 5), 0);
  // Five bytes into an empty buffer give 17, so spare room is reserved beyond the text.
  EXPECT_EQ(b->size, 17u);
  EXPECT_STREQ(reinterpret_cast<const char *>(xmlBufferContent(b)), "hello");
  EXPECT_EQ(xmlBufferAdd(b, X("x"), -2), -1);
  EXPECT_EQ(xmlBufferAdd(b, X(""), -1), 0);
  xmlBufferFree(b);

  xmlBufferPtr d = xmlBufferCreateSize(62);
  xmlBufferSetAllocationScheme(d, XML_BUFFER_ALLOC_DOUBLE);
  EXPECT_EQ(d->size, 64u);
  EXPECT_EQ(xmlBufferResize(d, 200), 1);
  // Doubling from 64 passes 128 and stops at 256, the first size that holds 200.
  EXPECT_EQ(d->size, 256u);
  xmlBufferFree(d);

  xmlBufferPtr e = xmlBufferCreateSize(998);
  xmlBufferAdd(e, X("0123456789"), 10);
  EXPECT_EQ(xmlBufferResize(e, 1200), 1);
  // The exact scheme adds 10 to the 1200 asked for.
  EXPECT_EQ(e->size, 1210u);
  EXPECT_STREQ(reinterpret_cast<const char *>(e->content), "0123456789");
  EXPECT_EQ(xmlBufferResize(e, 0xFFFFFFF0u), 0);
  EXPECT_EQ(xmlBufferGrow(e, 0xFFFFFFF0u), -1);
  // The two refused requests must leave the size as it was.
  EXPECT_EQ(e->size, 1210u);
  xmlBufferFree(e);
}

TEST(Buffer, ShrinkHeadAndQuoting) {
  xmlBufferPtr b = xmlBufferCreate();
  xmlBufferCat(b, X("abcdef"));
  EXPECT_EQ(xmlBufferShrink(b, 7), -1);
  EXPECT_EQ(xmlBufferShrink(b, 3), 3);
  EXPECT_STREQ(reinterpret_cast<const char *>(b->content), "def");
  EXPECT_EQ(xmlBufferAddHead(b, X("12"), 2), 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(b->content), "12def");
  xmlBufferEmpty(b);
  xmlBufferWriteQuotedString(b, X("a\"b'c"));
  xmlBufferWriteQuotedString(b, X("a\"b"));
  xmlBufferWriteQuotedString(b, X("ab"));
  // A text with both quote kinds gets double quotes and &quot; inside, one with only double quotes
  // gets single ones.
  EXPECT_STREQ(reinterpret_cast<const char *>(b->content), "\"a&quot;b'c\"'a\"b'\"ab\"");
  EXPECT_EQ(xmlBufferCCat(b, "!"), 0);
  // The three quoted strings take 12, 5 and 4 bytes, and the exclamation mark makes 22.
  EXPECT_EQ(xmlBufferLength(b), 22);
  xmlBufferFree(b);
}

TEST(Buffer, IoBuffersConsumeFromTheFront) {
  xmlBufferAllocationScheme old = xmlGetBufferAllocationScheme();
  *__xmlBufferAllocScheme() = XML_BUFFER_ALLOC_IO;
  xmlBufferPtr b = xmlBufferCreate();
  *__xmlBufferAllocScheme() = old;
  char data[200];
  memset(data, 'x', sizeof(data));
  xmlBufferAdd(b, X(data), 200);
  xmlChar *block = b->allocStart;
  EXPECT_EQ(xmlBufferShrink(b, 100), 100);
  EXPECT_EQ(b->content, block + 100);
  EXPECT_EQ(xmlBufferAddHead(b, X(data), 50), 0);
  EXPECT_EQ(b->allocStart, block);
  // The 50 new bytes go into the 100 freed at the front, so no new block is needed.
  EXPECT_EQ(b->content, block + 50);
  EXPECT_EQ(xmlBufferLength(b), 150);
  xmlBufferEmpty(b);
  EXPECT_EQ(b->content, block);
  xmlBufferFree(b);
}

TEST(Buffer, StaticBuffersAreNeverWritten) {
  char mem[] = "fixed";
  xmlBufferPtr b = xmlBufferCreateStatic(mem, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(xmlBufferAdd(b, X("x"), 1), -1);
  EXPECT_EQ(xmlBufferCat(b, X("x")), -1);
  EXPECT_EQ(xmlBufferResize(b, 100), 0);
  EXPECT_STREQ(mem, "fixed");
  EXPECT_EQ(xmlBufferShrink(b, 2), 2);
  EXPECT_EQ(xmlBufferContent(b), reinterpret_cast<xmlChar *>(mem) + 2);
  xmlBufferFree(b);
  EXPECT_EQ(xmlBufferCreateStatic(nullptr, 3), nullptr);
  // The immutable scheme is refused as a default.
  xmlSetBufferAllocationScheme(XML_BUFFER_ALLOC_IMMUTABLE);
  EXPECT_EQ(xmlGetBufferAllocationScheme(), XML_BUFFER_ALLOC_EXACT);
}

}  // namespace
