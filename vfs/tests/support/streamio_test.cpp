// Test support for streamio: see streamio_test.h.
#include "support/streamio_test.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace streamio_test {

// Clears the error after checking it, so a test can pass the same object to its next call.
void expect_io_error(Error &error, int code, const char *message) {
  // Ends this function when no error was set, because the lines below dereference it. The calling
  // test carries on.
  ASSERT_NE(error.error, nullptr) << "expected: " << message;
  EXPECT_EQ(error.error->domain, G_IO_ERROR);
  EXPECT_EQ(error.error->code, code) << error.message();
  EXPECT_STREQ(error.error->message, message);
  error.clear();
}

AsyncCapture::~AsyncCapture() { reset(); }

// Drops the held references and nulls the pointers, so a second reset, or the destructor after
// one, releases nothing twice. Setting calls back to 0 lets wait block for the next operation.
void AsyncCapture::reset() {
  if (result != nullptr) g_object_unref(result);
  if (source != nullptr) g_object_unref(source);
  result = nullptr;
  source = nullptr;
  calls = 0;
  thread = nullptr;
  context = nullptr;
}

// Takes references of its own, as the result and source may be released once the callback returns.
// If called again, it replaces them with the latest pair, and calls shows how often that happened.
void AsyncCapture::callback(GObject *source, GAsyncResult *result, gpointer user_data) {
  auto *capture = static_cast<AsyncCapture *>(user_data);
  capture->calls++;
  if (capture->result != nullptr) g_object_unref(capture->result);
  if (capture->source != nullptr) g_object_unref(capture->source);
  capture->result = G_ASYNC_RESULT(g_object_ref(result));
  capture->source = source != nullptr ? G_OBJECT(g_object_ref(source)) : nullptr;
  // Records where the callback ran, so tests can check the thread and the main context it was
  // delivered on.
  capture->thread = g_thread_self();
  capture->context = g_main_context_get_thread_default();
}

void AsyncCapture::wait(GMainContext *ctx) {
  // The monotonic clock counts microseconds, so this is ten seconds from now.
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (calls == 0) {
    if (g_get_monotonic_time() > deadline) {
      ADD_FAILURE() << "asynchronous call did not complete";
      return;
    }
    // The iteration does not block, so the deadline is still checked when no event arrives. The
    // short sleep below keeps the loop from spinning.
    g_main_context_iteration(ctx, FALSE);
    if (calls == 0) g_usleep(200);
  }
}

// Runs until an iteration dispatches nothing. A source that is ready every time would keep it
// going for ever.
void drain(GMainContext *context) {
  while (g_main_context_iteration(context, FALSE)) {
  }
}

LogCapture::LogCapture() {
  g_mutex_init(&lock_);
  // The mask includes the fatal and recursion flags so that messages carrying them are captured
  // too. The mutex is set up first because the handler may run as soon as it is registered.
  handler_id_ = g_log_set_handler(
      "GLib-STREAMIO", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), handler,
      this);
}

LogCapture::~LogCapture() {
  // The handler goes first, since it locks the mutex that is cleared next.
  g_log_remove_handler("GLib-STREAMIO", handler_id_);
  g_mutex_clear(&lock_);
}

void LogCapture::handler(const gchar *, GLogLevelFlags, const gchar *message, gpointer user_data) {
  auto *capture = static_cast<LogCapture *>(user_data);
  // Messages can be logged from several threads, and the lock keeps their additions to the vector
  // apart.
  g_mutex_lock(&capture->lock_);
  capture->messages_.emplace_back(message);
  g_mutex_unlock(&capture->lock_);
}

// Outside a LogCapture, a warning or critical message of streamio or GObject fails the running test.
static void fail_on_message(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer) {
  ADD_FAILURE() << "unexpected log message: " << domain << ": " << message;
}

// The variable exists for its initialiser, which installs the strict handlers during static
// initialisation, before the tests run.
static const bool strict_logs = [] {
  auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
  for (const char *domain : {"GLib-STREAMIO", "GLib-GObject", "GLib"})
    g_log_set_handler(domain, levels, fail_on_message, nullptr);
  return true;
}();

// Matches part of a message and takes no lock, so call it once the threads that log have finished.
bool LogCapture::contains(const std::string &text) const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const std::string &m) { return m.find(text) != std::string::npos; });
}

// ---- ScriptedInput ----

struct ScriptedInputClass {
  GInputStreamClass parent_class;
};

// Generates scripted_input_get_type and scripted_input_parent_class and ties in the init and
// class_init functions below.
G_DEFINE_TYPE(ScriptedInput, scripted_input, G_TYPE_INPUT_STREAM)

static gssize scripted_input_read(GInputStream *stream, void *buffer, gsize count, GCancellable *cancellable,
                                  GError **error) {
  auto *self = reinterpret_cast<ScriptedInput *>(stream);
  g_mutex_lock(&self->gate_lock);
  // A gated read announces itself through waiting, then sleeps until scripted_input_open_gate
  // clears gated. The loop checks again after each wake-up, because the condition is shared and
  // can wake without cause.
  while (self->gated) {
    self->waiting = true;
    g_cond_broadcast(&self->gate_cond);
    g_cond_wait(&self->gate_cond, &self->gate_lock);
  }
  self->waiting = false;
  g_mutex_unlock(&self->gate_lock);

  // Recorded before the cancellation and failure checks, so requests that fail are listed too. The
  // reads counter below leaves out cancelled ones.
  self->requested->push_back(count);
  self->current_at_read = g_cancellable_get_current();
  // Checked after the gate, so a test can hold a read, cancel it and then let it go on.
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  int index = self->reads++;
  // The index starts at 0, and reads from fail_at_read onwards keep failing until the field is
  // made negative: with 1, the first read succeeds and the second fails.
  if (self->fail_at_read >= 0 && index >= self->fail_at_read) {
    g_set_error_literal(error, G_IO_ERROR, self->fail_code, "scripted read failure");
    return -1;
  }
  // Four bytes with max_read 2 and a count of 8 come out as 2, 2 and then 0, which is the end of
  // the stream.
  size_t n = std::min({count, self->max_read, self->data->size() - self->pos});
  if (n > 0) memcpy(buffer, self->data->data() + self->pos, n);
  self->pos += n;
  return static_cast<gssize>(n);
}

static gboolean scripted_input_close(GInputStream *stream, GCancellable *, GError **error) {
  auto *self = reinterpret_cast<ScriptedInput *>(stream);
  self->close_calls++;
  if (self->fail_close) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "scripted close failure");
    return FALSE;
  }
  return TRUE;
}

static void scripted_input_finalize(GObject *object) {
  auto *self = reinterpret_cast<ScriptedInput *>(object);
  delete self->data;
  delete self->requested;
  g_mutex_clear(&self->gate_lock);
  g_cond_clear(&self->gate_cond);
  G_OBJECT_CLASS(scripted_input_parent_class)->finalize(object);
}

static void scripted_input_class_init(ScriptedInputClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = scripted_input_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = scripted_input_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = scripted_input_close;
}

static void scripted_input_init(ScriptedInput *self) {
  // GObject zero-fills the instance and runs no C++ constructors, so the vectors are pointers
  // created here and deleted in finalize. Fields not set here start at 0 or false.
  self->data = new std::vector<uint8_t>();
  self->requested = new std::vector<size_t>();
  self->max_read = SIZE_MAX;
  // Needs setting because the zero-filled value would make the first read fail.
  self->fail_at_read = -1;
  self->fail_code = G_IO_ERROR_FAILED;
  g_mutex_init(&self->gate_lock);
  g_cond_init(&self->gate_cond);
}

// Copies the bytes and returns a reference that the caller owns.
ScriptedInput *scripted_input_new(const std::vector<uint8_t> &bytes, size_t max_read) {
  auto *self = static_cast<ScriptedInput *>(g_object_new(scripted_input_get_type(), nullptr));
  *self->data = bytes;
  self->max_read = max_read;
  return self;
}

void scripted_input_open_gate(ScriptedInput *stream) {
  g_mutex_lock(&stream->gate_lock);
  stream->gated = false;
  g_cond_broadcast(&stream->gate_cond);
  g_mutex_unlock(&stream->gate_lock);
}

// Returns once a read is held at the gate. The gate must be closed and another thread must be
// reading, or this waits for ever.
void scripted_input_wait_at_gate(ScriptedInput *stream) {
  g_mutex_lock(&stream->gate_lock);
  while (!stream->waiting) g_cond_wait(&stream->gate_cond, &stream->gate_lock);
  g_mutex_unlock(&stream->gate_lock);
}

// ---- ScriptedOutput ----

struct ScriptedOutputClass {
  GOutputStreamClass parent_class;
};

G_DEFINE_TYPE(ScriptedOutput, scripted_output, G_TYPE_OUTPUT_STREAM)

static gssize scripted_output_write(GOutputStream *stream, const void *buffer, gsize count, GCancellable *,
                                    GError **error) {
  auto *self = reinterpret_cast<ScriptedOutput *>(stream);
  int index = self->writes++;
  // Calls that return 0 count as writes and are dealt with before the failure check: with
  // zero_writes and fail_at_write both 2, calls 0 and 1 return 0 and call 2 fails.
  if (index < self->zero_writes) return 0;
  if (self->fail_at_write >= 0 && index >= self->fail_at_write) {
    // The code differs from the one for flush and close failures, so a test can tell which step
    // failed.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "scripted write failure");
    return -1;
  }
  // With max_write 3, a write of 8 bytes takes 3 and leaves the rest to the caller.
  size_t n = std::min(count, self->max_write);
  auto *bytes = static_cast<const uint8_t *>(buffer);
  self->data->insert(self->data->end(), bytes, bytes + n);
  return static_cast<gssize>(n);
}

static gboolean scripted_output_flush(GOutputStream *stream, GCancellable *, GError **error) {
  auto *self = reinterpret_cast<ScriptedOutput *>(stream);
  self->flush_calls++;
  if (self->fail_flush) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "scripted flush failure");
    return FALSE;
  }
  return TRUE;
}

static gboolean scripted_output_close(GOutputStream *stream, GCancellable *, GError **error) {
  auto *self = reinterpret_cast<ScriptedOutput *>(stream);
  self->close_calls++;
  if (self->fail_close) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "scripted close failure");
    return FALSE;
  }
  return TRUE;
}

static void scripted_output_finalize(GObject *object) {
  delete reinterpret_cast<ScriptedOutput *>(object)->data;
  G_OBJECT_CLASS(scripted_output_parent_class)->finalize(object);
}

static void scripted_output_class_init(ScriptedOutputClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = scripted_output_finalize;
  GOutputStreamClass *ostream_class = G_OUTPUT_STREAM_CLASS(klass);
  ostream_class->write_fn = scripted_output_write;
  ostream_class->flush = scripted_output_flush;
  ostream_class->close_fn = scripted_output_close;
}

static void scripted_output_init(ScriptedOutput *self) {
  self->data = new std::vector<uint8_t>();
  self->max_write = SIZE_MAX;
  self->fail_at_write = -1;
}

ScriptedOutput *scripted_output_new(size_t max_write) {
  auto *self = static_cast<ScriptedOutput *>(g_object_new(scripted_output_get_type(), nullptr));
  self->max_write = max_write;
  return self;
}

// ---- PairStream ----

struct PairStreamClass {
  GIOStreamClass parent_class;
};

G_DEFINE_TYPE(PairStream, pair_stream, G_TYPE_IO_STREAM)

static GInputStream *pair_stream_get_input(GIOStream *stream) { return reinterpret_cast<PairStream *>(stream)->input; }

// Hands out the stream's own pointer without adding a reference, as the input getter does.
static GOutputStream *pair_stream_get_output(GIOStream *stream) {
  return reinterpret_cast<PairStream *>(stream)->output;
}

static void pair_stream_dispose(GObject *object) {
  // The parent goes first because its dispose closes the stream, which still needs both halves.
  // Clearing sets the pointers to null, so a repeated dispose does no harm.
  G_OBJECT_CLASS(pair_stream_parent_class)->dispose(object);
  auto *self = reinterpret_cast<PairStream *>(object);
  g_clear_object(&self->input);
  g_clear_object(&self->output);
}

static void pair_stream_class_init(PairStreamClass *klass) {
  G_OBJECT_CLASS(klass)->dispose = pair_stream_dispose;
  G_IO_STREAM_CLASS(klass)->get_input_stream = pair_stream_get_input;
  G_IO_STREAM_CLASS(klass)->get_output_stream = pair_stream_get_output;
}

static void pair_stream_init(PairStream *) {}

PairStream *pair_stream_new(GInputStream *input, GOutputStream *output) {
  auto *self = static_cast<PairStream *>(g_object_new(pair_stream_get_type(), nullptr));
  // Adds references for the pair, so the caller keeps its own and must still release them.
  self->input = G_INPUT_STREAM(g_object_ref(input));
  self->output = G_OUTPUT_STREAM(g_object_ref(output));
  return self;
}

// ---- Data ----

std::vector<uint8_t> read_file(const std::string &path) {
  // A file that cannot be opened gives an empty vector and no error, so callers check the size
  // where it matters.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static std::vector<uint8_t> concatenated(const std::vector<std::string> &paths, size_t limit) {
  std::vector<uint8_t> out;
  for (const auto &path : paths) {
    auto bytes = read_file(path);
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (out.size() >= limit) break;
  }
  // The last file may overshoot the limit, and the excess is cut off here. Fewer bytes than limit
  // come back when the files run out.
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::vector<uint8_t> licence_text(size_t limit) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  // Sorted so that each run over the same files yields the same bytes.
  std::sort(paths.begin(), paths.end());
  return concatenated(paths, limit);
}

std::vector<uint8_t> system_binary(size_t limit) {
  return concatenated({"/bin/bash", "/usr/bin/cmake", "/bin/ls"}, limit);
}

std::vector<uint8_t> memory_output_bytes(GOutputStream *stream) {
  auto *memory = G_MEMORY_OUTPUT_STREAM(stream);
  // The pointer belongs to the memory stream, so the bytes are copied out.
  auto *data = static_cast<uint8_t *>(g_memory_output_stream_get_data(memory));
  return std::vector<uint8_t>(data, data + g_memory_output_stream_get_data_size(memory));
}

std::vector<uint8_t> convert_by_writes(GConverter *converter, const std::vector<uint8_t> &input,
                                       const std::vector<size_t> &sizes) {
  Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Ref<GOutputStream> s(g_converter_output_stream_new(base, converter));
  size_t pos = 0;
  for (size_t i = 0; pos < input.size(); i++) {
    // Sizes are reused in a circle, and the last piece is cut to what is left. A write may take
    // less than offered, so pos moves by the count returned.
    size_t n = std::min(sizes[i % sizes.size()], input.size() - pos);
    Error error;
    gssize written = g_output_stream_write(s, input.data() + pos, n, nullptr, error.out());
    EXPECT_GT(written, 0) << error.message();
    if (written <= 0) return {};
    pos += written;
  }
  Error error;
  // Closing pushes the converter's remaining output into base, so the bytes are collected after
  // it.
  EXPECT_TRUE(g_output_stream_close(s, nullptr, error.out())) << error.message();
  return memory_output_bytes(base);
}

testing::AssertionResult same_bytes(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected) {
  // The comparison stops at the shorter end, so 3 correct bytes where 5 were expected report
  // offset 3.
  auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (mismatch.first == actual.end() && mismatch.second == expected.end()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected; first difference at offset "
                                     << (mismatch.first - actual.begin());
}

// The sizes must not contain 0: such a read returns 0, which is taken for the end of the stream.
std::vector<uint8_t> read_all_with_sizes(GInputStream *stream, const std::vector<size_t> &sizes) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer;
  for (size_t i = 0;; i++) {
    size_t want = sizes[i % sizes.size()];
    buffer.resize(want);
    Error error;
    gssize n = g_input_stream_read(stream, buffer.data(), want, nullptr, error.out());
    if (n < 0) {
      // Reports the failure and returns what came before it.
      ADD_FAILURE() << "read failed: " << error.message();
      return out;
    }
    if (n == 0) return out;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
}

}  // namespace streamio_test
