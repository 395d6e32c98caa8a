// Memory streams: chunked reading and seeking on input; growth, short writes, seeking beyond the end and
// truncation on output; and their asynchronous forms, which complete in idle.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// A destroy notification receives just the data pointer, so the count lives at file level and the
// test sets it to 0 before use.
int released_chunks;
void release_chunk(gpointer) { released_chunks++; }

TEST(MemoryInput, ChunksAndSeeking) {
  released_chunks = 0;
  {
    // The inner block ends the stream's life before the final check, since the chunks are released
    // with the stream.
    Ref<GInputStream> s(g_memory_input_stream_new());
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(s.get()), "abc", 3, release_chunk);
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(s.get()), "defg", 4, release_chunk);
    GSeekable *seekable = G_SEEKABLE(s.get());
    Error error;
    // The chunks form the seven bytes "abcdefg". Offset 2 lies inside the first chunk, so the read
    // of four crosses the boundary: "c" from the first chunk and "def" from the second.
    ASSERT_TRUE(g_seekable_seek(seekable, 2, G_SEEK_SET, nullptr, error.out()));
    // The zero fill terminates the text for EXPECT_STREQ, because a read stores no terminator.
    char buffer[8] = {};
    EXPECT_EQ(g_input_stream_read(s, buffer, 4, nullptr, error.out()), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(g_seekable_tell(seekable), 6);
    // At position 6 one byte is left, so a request for 8 gives a short count of 1. The following 0
    // means the end and is not an error.
    EXPECT_EQ(g_input_stream_read(s, buffer, 8, nullptr, error.out()), 1);
    EXPECT_EQ(g_input_stream_read(s, buffer, 8, nullptr, error.out()), 0);

    ASSERT_TRUE(g_seekable_seek(seekable, -7, G_SEEK_END, nullptr, error.out()));
    EXPECT_EQ(g_seekable_tell(seekable), 0);
    ASSERT_TRUE(g_seekable_seek(seekable, 3, G_SEEK_CUR, nullptr, error.out()));
    // From position 3 the seven bytes leave 4 to skip, so the request for 100 is cut to that.
    EXPECT_EQ(g_input_stream_skip(s, 100, nullptr, error.out()), 4);
    // Positions run from 0 to 7, the end included; 8 is the first one refused. Input streams
    // differ here from the output streams below, which accept a position beyond their data.
    EXPECT_FALSE(g_seekable_seek(seekable, 8, G_SEEK_SET, nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid seek request");
    EXPECT_FALSE(g_seekable_seek(seekable, -1, G_SEEK_SET, nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid seek request");
    // G_MAXINT64 added to the length 7 does not fit in 64 bits, and the request must end as an
    // invalid seek rather than as a wrapped position.
    EXPECT_FALSE(g_seekable_seek(seekable, G_MAXINT64, G_SEEK_END, nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid seek request");
    EXPECT_FALSE(g_seekable_seek(seekable, 0, static_cast<GSeekType>(7), nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid GSeekType supplied");
    EXPECT_FALSE(g_seekable_can_truncate(seekable));
    EXPECT_FALSE(g_seekable_truncate(seekable, 1, nullptr, error.out()));
    expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Cannot truncate GMemoryInputStream");
    // Chunks that have been read stay held, as a later seek may go back to them.
    EXPECT_EQ(released_chunks, 0);
  }
  EXPECT_EQ(released_chunks, 2);
}

TEST(MemoryInput, StringsWithoutTheirZero) {
  // A length of -1 has the stream measure the string up to its terminating zero, which is left
  // out: "hello" ends at 5.
  Ref<GInputStream> s(g_memory_input_stream_new_from_data("hello", -1, nullptr));
  Error error;
  ASSERT_TRUE(g_seekable_seek(G_SEEKABLE(s.get()), 0, G_SEEK_END, nullptr, error.out()));
  EXPECT_EQ(g_seekable_tell(G_SEEKABLE(s.get())), 5);
  char buffer[4];
  EXPECT_EQ(g_input_stream_read(s, buffer, 4, nullptr, error.out()), 0);
}

TEST(MemoryInput, AsynchronousFormsCompleteInIdle) {
  Ref<GInputStream> s(g_memory_input_stream_new_from_data("0123456789", 10, nullptr));
  char buffer[4];
  AsyncCapture read;
  g_input_stream_read_async(s, buffer, 4, 0, nullptr, AsyncCapture::callback, &read);
  // The callback must not run inside the call that starts the operation, so the count is still 0
  // here even though the data is in memory.
  EXPECT_EQ(read.calls, 0);
  read.wait();
  EXPECT_EQ(g_input_stream_read_finish(s, read.result, nullptr), 4);
  AsyncCapture skip;
  // The read took 4 of the 10 bytes, so a skip of 100 finishes with the remaining 6.
  g_input_stream_skip_async(s, 100, 0, nullptr, AsyncCapture::callback, &skip);
  skip.wait();
  EXPECT_EQ(g_input_stream_skip_finish(s, skip.result, nullptr), 6);
  AsyncCapture close;
  g_input_stream_close_async(s, 0, nullptr, AsyncCapture::callback, &close);
  close.wait();
  EXPECT_TRUE(g_input_stream_close_finish(s, close.result, nullptr));
  EXPECT_TRUE(g_input_stream_is_closed(s));
}

GMemoryOutputStream *memory(GOutputStream *s) { return G_MEMORY_OUTPUT_STREAM(s); }

TEST(MemoryOutput, GrowsInPowersOfTwo) {
  // The stream starts without a block and gets its memory from g_realloc; g_free releases it at
  // the end.
  Ref<GOutputStream> s(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Error error;
  ASSERT_EQ(g_output_stream_write(s, "12345", 5, nullptr, error.out()), 5);
  // The size is the capacity and the data size is what has been written. Five bytes get a capacity
  // of 16; twelve more make 17 bytes, which no longer fit and raise it to 32.
  EXPECT_EQ(g_memory_output_stream_get_size(memory(s)), 16u);
  EXPECT_EQ(g_memory_output_stream_get_data_size(memory(s)), 5u);
  ASSERT_EQ(g_output_stream_write(s, "123456789012", 12, nullptr, error.out()), 12);
  EXPECT_EQ(g_memory_output_stream_get_size(memory(s)), 32u);
  EXPECT_EQ(g_memory_output_stream_get_data_size(memory(s)), 17u);
  EXPECT_EQ(std::string(static_cast<char *>(g_memory_output_stream_get_data(memory(s))), 17), "12345123456789012");

  // Seeking from the end goes from the capacity; beyond it nothing is allocated until a write.
  GSeekable *seekable = G_SEEKABLE(s.get());
  ASSERT_TRUE(g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, error.out()));
  EXPECT_EQ(g_seekable_tell(seekable), 32);
  ASSERT_TRUE(g_seekable_seek(seekable, 100, G_SEEK_SET, nullptr, error.out()));
  EXPECT_EQ(g_memory_output_stream_get_size(memory(s)), 32u);
  ASSERT_EQ(g_output_stream_write(s, "z", 1, nullptr, error.out()), 1);
  // One byte at position 100 ends at 101, and the next power of two is 128.
  EXPECT_EQ(g_memory_output_stream_get_size(memory(s)), 128u);
  EXPECT_EQ(g_memory_output_stream_get_data_size(memory(s)), 101u);
  auto *data = static_cast<uint8_t *>(g_memory_output_stream_get_data(memory(s)));
  // The gap has to read as zeros on both sides of the old capacity: bytes 17 to 31 were allocated
  // earlier but not written, and 32 to 99 came with the growth.
  for (int i = 17; i < 100; i++) ASSERT_EQ(data[i], 0) << i;
  EXPECT_EQ(data[100], 'z');

  // Truncating lowers the data size and leaves the position.
  ASSERT_TRUE(g_seekable_can_truncate(seekable));
  ASSERT_TRUE(g_seekable_truncate(seekable, 4, nullptr, error.out()));
  // Truncation resizes the block too, so the capacity drops from 128 to 4.
  EXPECT_EQ(g_memory_output_stream_get_size(memory(s)), 4u);
  EXPECT_EQ(g_memory_output_stream_get_data_size(memory(s)), 4u);
  EXPECT_EQ(g_seekable_tell(seekable), 101);
}

TEST(MemoryOutput, SeekLimits) {
  Ref<GOutputStream> s(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  GSeekable *seekable = G_SEEKABLE(s.get());
  Error error;
  EXPECT_FALSE(g_seekable_seek(seekable, -1, G_SEEK_SET, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid seek request");
  EXPECT_FALSE(g_seekable_seek(seekable, 0x100000000ll, G_SEEK_SET, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_FAILED, "Reached maximum data array limit");
  EXPECT_FALSE(g_seekable_seek(seekable, 0, static_cast<GSeekType>(3), nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Invalid GSeekType supplied");
  // 0xFFFFFFFF is the highest position a seek accepts. A one-byte write there would end at
  // 0x100000000, past the 32-bit limit, so it fails, and the capacity of 0 shows that nothing was
  // allocated for it.
  ASSERT_TRUE(g_seekable_seek(seekable, 0xFFFFFFFFll, G_SEEK_SET, nullptr, error.out()));
  EXPECT_EQ(g_output_stream_write(s, "x", 1, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_FAILED, "Reached maximum data array limit");
  EXPECT_EQ(g_memory_output_stream_get_size(memory(s)), 0u);
}

TEST(MemoryOutput, AFixedBlock) {
  char block[10];
  // Without a realloc function the stream cannot grow, and without a destroy function the block
  // stays the caller's. It is declared before the stream so that it outlives it.
  Ref<GOutputStream> s(g_memory_output_stream_new(block, sizeof block, nullptr, nullptr));
  Error error;
  // A write that fits in part succeeds with a short count, 10 of 15. The error comes with the next
  // write, when no byte fits.
  EXPECT_EQ(g_output_stream_write(s, "0123456789abcde", 15, nullptr, error.out()), 10);
  EXPECT_EQ(g_output_stream_write(s, "x", 1, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Memory output stream not resizable");
  EXPECT_FALSE(g_seekable_can_truncate(G_SEEKABLE(s.get())));
  EXPECT_FALSE(g_seekable_truncate(G_SEEKABLE(s.get()), 4, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Memory output stream not resizable");

  AsyncCapture write;
  g_output_stream_write_async(s, "x", 1, 0, nullptr, AsyncCapture::callback, &write);
  EXPECT_EQ(write.calls, 0);
  write.wait();
  // The failure is delivered by the finish function; the call that started the write has no error
  // argument.
  EXPECT_EQ(g_output_stream_write_finish(s, write.result, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Memory output stream not resizable");
}

// Stands in for memory running out by returning null whatever size is asked for.
gpointer refuse_realloc(gpointer, gsize) { return nullptr; }

TEST(MemoryOutput, AReallocationThatFails) {
  Ref<GOutputStream> s(g_memory_output_stream_new(nullptr, 0, refuse_realloc, nullptr));
  Error error;
  EXPECT_EQ(g_output_stream_write(s, "x", 1, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Failed to resize memory output stream");
}

TEST(MemoryOutput, AsynchronousWriteAndClose) {
  Ref<GOutputStream> s(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  AsyncCapture write;
  g_output_stream_write_async(s, "abc", 3, 0, nullptr, AsyncCapture::callback, &write);
  write.wait();
  EXPECT_EQ(g_output_stream_write_finish(s, write.result, nullptr), 3);
  AsyncCapture close;
  g_output_stream_close_async(s, 0, nullptr, AsyncCapture::callback, &close);
  close.wait();
  EXPECT_TRUE(g_output_stream_close_finish(s, close.result, nullptr));
  EXPECT_TRUE(g_output_stream_is_closed(s));
  // The block and its data size remain available after the close.
  EXPECT_EQ(g_memory_output_stream_get_data_size(memory(s)), 3u);
}

}  // namespace
