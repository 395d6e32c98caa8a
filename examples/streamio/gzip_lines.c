/* gzip_lines: compresses a file into memory as gzip through a converter output stream, reads it back through
 * a converter input stream and a data input stream line by line, and counts the lines and bytes; then reads
 * the compressed copy once more asynchronously, completing each read in a main loop.
 *
 *   gzip_lines FILE
 */
#include <stdio.h>
#include <string.h>

#include <streamio.h>

/* Each pass over the data goes through a chain of GIO streams that does the gzip work as bytes
   move. gzip_file leaves the compressed copy in one GBytes, and main calls gunzip_stream on it
   twice, since a stream read to its end gives nothing more. The first pass blocks on each line;
   the second runs on_read from a main loop, with struct AsyncCount carrying the state between
   reads. */
static GBytes *gzip_file(const char *path, GError **error) {
  gchar *contents;
  gsize length;
  if (!g_file_get_contents(path, &contents, &length, error)) return NULL;
  GOutputStream *memory = g_memory_output_stream_new(NULL, 0, g_realloc, g_free);
  GZlibCompressor *compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
  GOutputStream *gzip = g_converter_output_stream_new(memory, G_CONVERTER(compressor));
  gboolean ok = g_output_stream_write_all(gzip, contents, length, NULL, NULL, error) &&
                g_output_stream_close(gzip, NULL, error); /* closing writes the gzip trailer */
  GBytes *bytes = NULL;
  if (ok) {
    GMemoryOutputStream *m = G_MEMORY_OUTPUT_STREAM(memory);
    /* g_bytes_new copies the data, so the memory stream can be released below. The data size
       counts the bytes written, not the larger buffer that may be allocated. */
    bytes = g_bytes_new(g_memory_output_stream_get_data(m), g_memory_output_stream_get_data_size(m));
  }
  g_object_unref(gzip);
  g_object_unref(compressor);
  g_object_unref(memory);
  g_free(contents);
  return bytes;
}

static GInputStream *gunzip_stream(GBytes *compressed) {
  gsize size;
  const void *data = g_bytes_get_data(compressed, &size);
  /* The memory stream borrows the bytes without copying them, so the caller must hold compressed
     until the returned stream is gone. */
  GInputStream *memory = g_memory_input_stream_new_from_data(data, (gssize)size, NULL);
  GZlibDecompressor *decompressor = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
  GInputStream *plain = g_converter_input_stream_new(memory, G_CONVERTER(decompressor));
  g_object_unref(decompressor);
  g_object_unref(memory);
  return plain;
}

/* GIO fills buffer while a read is pending, so the struct must stay in place until the loop quits. */
struct AsyncCount {
  GMainLoop *loop;
  char buffer[4096];
  gsize total;
  GError *error;
};

static void on_read(GObject *source, GAsyncResult *result, gpointer user_data) {
  struct AsyncCount *count = user_data;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &count->error);
  /* Just one read is pending at a time, so the buffer can be reused. Zero means the end and -1 an
     error left in count->error; both stop the loop. */
  if (n > 0) {
    count->total += (gsize)n;
    g_input_stream_read_async(G_INPUT_STREAM(source), count->buffer, sizeof count->buffer, G_PRIORITY_DEFAULT, NULL,
                              on_read, count);
    return;
  }
  g_main_loop_quit(count->loop);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  GError *error = NULL;
  GBytes *compressed = gzip_file(argv[1], &error);
  if (compressed == NULL) {
    fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }

  GInputStream *plain = gunzip_stream(compressed);
  GDataInputStream *lines = g_data_input_stream_new(plain);
  g_data_input_stream_set_newline_type(lines, G_DATA_STREAM_NEWLINE_TYPE_ANY);
  gsize n_lines = 0, n_bytes = 0, length;
  char *line;
  /* A null line means either the end or a failure; error tells them apart after the loop. */
  while ((line = g_data_input_stream_read_line(lines, &length, NULL, &error)) != NULL) {
    n_lines++;
    n_bytes += length;
    g_free(line);
  }
  g_object_unref(lines);
  g_object_unref(plain);
  if (error != NULL) {
    fprintf(stderr, "reading back: %s\n", error->message);
    g_error_free(error);
    g_bytes_unref(compressed);
    return 1;
  }

  struct AsyncCount count = {g_main_loop_new(NULL, FALSE), {0}, 0, NULL};
  GInputStream *again = gunzip_stream(compressed);
  /* The callback is dispatched by the loop, so its quit can't come before g_main_loop_run. */
  g_input_stream_read_async(again, count.buffer, sizeof count.buffer, G_PRIORITY_DEFAULT, NULL, on_read, &count);
  g_main_loop_run(count.loop);
  g_object_unref(again);
  g_main_loop_unref(count.loop);

  printf("%s: %zu bytes of gzip, %zu lines, %zu bytes without line endings, %zu bytes read asynchronously\n", argv[1],
         g_bytes_get_size(compressed), n_lines, n_bytes, count.total);
  g_bytes_unref(compressed);
  if (count.error != NULL) {
    fprintf(stderr, "asynchronous read: %s\n", count.error->message);
    g_error_free(count.error);
    return 1;
  }
  return 0;
}
