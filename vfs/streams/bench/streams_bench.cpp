// streamio's speed against the work underneath it, measured in the same run: compression and decompression
// through the converter streams against squeeze called directly, asynchronous reads through the scheduler
// against a bare thread-pool round trip, and memory and line reading against memcpy.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "squeeze.h"
#include "streamio.h"
#include "suite_bench.h"

namespace {

using suite_bench::keep;
using suite_bench::report;

constexpr size_t DATA_SIZE = 16u << 20;
constexpr size_t PIECE = 64u << 10;

const std::vector<uint8_t> &text() {
  static const std::vector<uint8_t> data = suite_bench::licence_text(DATA_SIZE);
  return data;
}

const char *format_name(GZlibCompressorFormat format) {
  switch (format) {
    case G_ZLIB_COMPRESSOR_FORMAT_GZIP: return "gzip";
    case G_ZLIB_COMPRESSOR_FORMAT_RAW: return "raw";
    default: return "zlib";
  }
}

std::vector<uint8_t> compress_stream(GZlibCompressorFormat format, const std::vector<uint8_t> &data) {
  GOutputStream *base = g_memory_output_stream_new(nullptr, 0, g_realloc, g_free);
  GZlibCompressor *compressor = g_zlib_compressor_new(format, 6);
  GOutputStream *s = g_converter_output_stream_new(base, G_CONVERTER(compressor));
  for (size_t pos = 0; pos < data.size(); pos += PIECE)
    g_output_stream_write_all(s, data.data() + pos, std::min(PIECE, data.size() - pos), nullptr, nullptr, nullptr);
  g_output_stream_close(s, nullptr, nullptr);
  auto *bytes = static_cast<uint8_t *>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(base)));
  std::vector<uint8_t> out(bytes, bytes + g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(base)));
  g_object_unref(s);
  g_object_unref(compressor);
  g_object_unref(base);
  return out;
}

size_t decompress_stream(GZlibCompressorFormat format, const std::vector<uint8_t> &compressed) {
  GInputStream *base = g_memory_input_stream_new_from_data(compressed.data(), static_cast<gssize>(compressed.size()),
                                                           nullptr);
  GZlibDecompressor *decompressor = g_zlib_decompressor_new(format);
  GInputStream *s = g_converter_input_stream_new(base, G_CONVERTER(decompressor));
  static std::vector<uint8_t> buffer(PIECE);
  size_t total = 0;
  gssize n;
  while ((n = g_input_stream_read(s, buffer.data(), PIECE, nullptr, nullptr)) > 0) total += static_cast<size_t>(n);
  g_object_unref(s);
  g_object_unref(decompressor);
  g_object_unref(base);
  return total;
}

int window_bits(GZlibCompressorFormat format) {
  return format == G_ZLIB_COMPRESSOR_FORMAT_GZIP ? 31 : format == G_ZLIB_COMPRESSOR_FORMAT_RAW ? -15 : 15;
}

// squeeze directly, in the same pieces, into one output block.
size_t deflate_direct(GZlibCompressorFormat format, const std::vector<uint8_t> &data, std::vector<uint8_t> &out) {
  z_stream_rec zs = {};
  deflateInit2_(&zs, 6, METHOD_DEFLATE, window_bits(format), 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT,
                sizeof(z_stream_rec));
  zs.out_ptr = out.data();
  zs.out_left = static_cast<uint32_t>(out.size());
  for (size_t pos = 0; pos < data.size(); pos += PIECE) {
    zs.in_ptr = data.data() + pos;
    zs.in_left = static_cast<uint32_t>(std::min(PIECE, data.size() - pos));
    deflate(&zs, pos + PIECE >= data.size() ? FLUSH_FINISH : FLUSH_NONE);
  }
  size_t produced = out.size() - zs.out_left;
  deflateEnd(&zs);
  return produced;
}

size_t inflate_direct(GZlibCompressorFormat format, const std::vector<uint8_t> &compressed) {
  z_stream_rec zs = {};
  inflateInit2_(&zs, window_bits(format), SQ_VERSION_TEXT, sizeof(z_stream_rec));
  static std::vector<uint8_t> window(PIECE);
  zs.in_ptr = compressed.data();
  zs.in_left = static_cast<uint32_t>(compressed.size());
  size_t total = 0;
  int status;
  do {
    zs.out_ptr = window.data();
    zs.out_left = PIECE;
    status = inflate(&zs, FLUSH_NONE);
    total += PIECE - zs.out_left;
  } while (status == STATUS_OK);
  inflateEnd(&zs);
  return total;
}

void bench_converters() {
  const std::vector<uint8_t> &data = text();
  std::vector<uint8_t> direct_out(compressBound(static_cast<uint32_t>(data.size())) + 64);
  const double mb = static_cast<double>(data.size()) / 1e6;
  for (GZlibCompressorFormat format :
       {G_ZLIB_COMPRESSOR_FORMAT_ZLIB, G_ZLIB_COMPRESSOR_FORMAT_GZIP, G_ZLIB_COMPRESSOR_FORMAT_RAW}) {
    std::string name = format_name(format);
    double t_stream = suite_bench::seconds_per_call([&] { keep(compress_stream(format, data)); }, 0.5, 3);
    double t_direct = suite_bench::seconds_per_call([&] { keep(deflate_direct(format, data, direct_out)); }, 0.5, 3);
    report(("streamio " + name + " level 6 through a converter output stream").c_str(), mb / t_stream, "MB/s");
    report(("squeeze deflate " + name + " level 6 directly").c_str(), mb / t_direct, "MB/s");
    report(("streamio " + name + " compression / squeeze").c_str(), t_direct / t_stream, "ratio");

    std::vector<uint8_t> compressed = compress_stream(format, data);
    double u_stream = suite_bench::seconds_per_call([&] { keep(decompress_stream(format, compressed)); }, 0.5, 3);
    double u_direct = suite_bench::seconds_per_call([&] { keep(inflate_direct(format, compressed)); }, 0.5, 3);
    report(("streamio " + name + " through a converter input stream").c_str(), mb / u_stream, "MB/s");
    report(("squeeze inflate " + name + " with 64 KiB windows").c_str(), mb / u_direct, "MB/s");
    report(("streamio " + name + " decompression / squeeze").c_str(), u_direct / u_stream, "ratio");
  }
}

// ---- Asynchronous reads ----

using Clock = std::chrono::steady_clock;

struct AsyncRun {
  GMainLoop *loop;
  GInputStream *stream;
  std::vector<uint8_t> buffer;
  size_t remaining;
  Clock::time_point started;
  std::vector<double> latencies;
};

void start_read(AsyncRun *run);

void on_read(GObject *source, GAsyncResult *result, gpointer user_data) {
  auto *run = static_cast<AsyncRun *>(user_data);
  g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  run->latencies.push_back(std::chrono::duration<double>(Clock::now() - run->started).count());
  if (--run->remaining == 0) g_main_loop_quit(run->loop);
  else start_read(run);
}

void start_read(AsyncRun *run) {
  if (g_seekable_tell(G_SEEKABLE(g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(run->stream)))) >
      static_cast<goffset>(DATA_SIZE - 8192))
    g_seekable_seek(G_SEEKABLE(g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(run->stream))), 0,
                    G_SEEK_SET, nullptr, nullptr);
  run->started = Clock::now();
  g_input_stream_read_async(run->stream, run->buffer.data(), 4096, G_PRIORITY_DEFAULT, nullptr, on_read, run);
}

// The bare round trip: a pool thread, then an idle callback back in the loop.
struct BareRun {
  GMainLoop *loop;
  GThreadPool *pool;
  size_t remaining;
  Clock::time_point started;
  std::vector<double> latencies;
};

gboolean bare_back_in_loop(gpointer data) {
  auto *run = static_cast<BareRun *>(data);
  run->latencies.push_back(std::chrono::duration<double>(Clock::now() - run->started).count());
  if (--run->remaining == 0) {
    g_main_loop_quit(run->loop);
  } else {
    run->started = Clock::now();
    g_thread_pool_push(run->pool, run, nullptr);
  }
  return G_SOURCE_REMOVE;
}

void bare_in_thread(gpointer data, gpointer) {
  static thread_local uint8_t sink[4096];
  memcpy(sink, text().data(), sizeof sink);
  keep(sink);
  g_idle_add(bare_back_in_loop, data);
}

double p99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 99 / 100];
}

void bench_async_reads() {
  constexpr size_t ROUNDS = 20000;
  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  GInputStream *memory = g_memory_input_stream_new_from_data(text().data(), DATA_SIZE, nullptr);
  GInputStream *filter = G_INPUT_STREAM(g_object_new(G_TYPE_FILTER_INPUT_STREAM, "base-stream", memory, nullptr));

  for (int pass = 0; pass < 2; pass++) {  // the first pass warms threads up
    AsyncRun run{loop, filter, std::vector<uint8_t>(4096), ROUNDS, {}, {}};
    BareRun bare{loop, g_thread_pool_new(bare_in_thread, nullptr, 10, FALSE, nullptr), ROUNDS, {}, {}};

    auto t0 = Clock::now();
    start_read(&run);
    g_main_loop_run(loop);
    double t_stream = std::chrono::duration<double>(Clock::now() - t0).count();

    t0 = Clock::now();
    bare.started = Clock::now();
    g_thread_pool_push(bare.pool, &bare, nullptr);
    g_main_loop_run(loop);
    double t_bare = std::chrono::duration<double>(Clock::now() - t0).count();
    g_thread_pool_free(bare.pool, FALSE, TRUE);

    if (pass == 1) {
      report("async 4 KiB reads through the scheduler", ROUNDS / t_stream, "completions/s");
      report("bare thread-pool push and idle round trip", ROUNDS / t_bare, "completions/s");
      report("async reads / bare round trip", t_bare / t_stream, "ratio");
      report("async 4 KiB read p99 latency", p99(run.latencies) * 1e6, "us");
      report("bare round trip p99 latency", p99(bare.latencies) * 1e6, "us");
    }
  }
  g_object_unref(filter);
  g_object_unref(memory);
  g_main_loop_unref(loop);
}

// ---- Memory and lines ----

void bench_memory_and_lines() {
  const std::vector<uint8_t> &data = text();
  const double mb = static_cast<double>(data.size()) / 1e6;
  static std::vector<uint8_t> buffer(PIECE);
  GInputStream *memory = g_memory_input_stream_new_from_data(data.data(), DATA_SIZE, nullptr);
  double t_memory = suite_bench::seconds_per_call([&] {
    g_seekable_seek(G_SEEKABLE(memory), 0, G_SEEK_SET, nullptr, nullptr);
    while (g_input_stream_read(memory, buffer.data(), PIECE, nullptr, nullptr) > 0) {
    }
  });
  double t_memcpy = suite_bench::seconds_per_call([&] {
    for (size_t pos = 0; pos < data.size(); pos += PIECE)
      memcpy(buffer.data(), data.data() + pos, std::min(PIECE, data.size() - pos));
    keep(buffer);
  });
  report("memory input stream 64 KiB reads", mb / t_memory, "MB/s");
  report("memcpy of 64 KiB pieces", mb / t_memcpy, "MB/s");
  report("memory input stream / memcpy", t_memcpy / t_memory, "ratio");

  double t_lines = suite_bench::seconds_per_call([&] {
    g_seekable_seek(G_SEEKABLE(memory), 0, G_SEEK_SET, nullptr, nullptr);
    GDataInputStream *lines = g_data_input_stream_new(memory);
    g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
    char *line;
    gsize length;
    while ((line = g_data_input_stream_read_line(lines, &length, nullptr, nullptr)) != nullptr) g_free(line);
    g_object_unref(lines);
  });
  report("data input stream read_line", mb / t_lines, "MB/s");
  g_object_unref(memory);

  // An instance's record plus the private areas that GObject places before it (the result has none).
  const struct {
    GType type;
    bool has_private;
  } sized[] = {{G_TYPE_CANCELLABLE, true}, {G_TYPE_MEMORY_INPUT_STREAM, true}, {G_TYPE_SIMPLE_ASYNC_RESULT, false}};
  for (const auto &s : sized) {
    GTypeQuery query;
    g_type_query(s.type, &query);
    gint private_offset = 0;
    if (s.has_private) {
      gpointer klass = g_type_class_ref(s.type);
      private_offset = g_type_class_get_instance_private_offset(klass);
      g_type_class_unref(klass);
    }
    report((std::string("size of a ") + query.type_name).c_str(),
           static_cast<double>(query.instance_size) - std::min(private_offset, 0), "bytes");
  }
}

}  // namespace

int main() {
  bench_converters();
  bench_async_reads();
  bench_memory_and_lines();
  return 0;
}
