// Test support for streamio: running a main context until an asynchronous call completes, capturing log
// messages, scripted stream classes that fail or block on demand, and small owning handles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "streamio.h"

namespace streamio_test {

// Owns one GObject reference.
template <class T> class Ref {
 public:
  Ref() = default;
  explicit Ref(T *object) : object_(object) {}
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  Ref(Ref &&other) noexcept : object_(other.release()) {}
  Ref &operator=(Ref &&other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Ref() { reset(); }
  T *get() const { return object_; }
  T *operator->() const { return object_; }
  operator T *() const { return object_; }
  T *release() {
    T *object = object_;
    object_ = nullptr;
    return object;
  }
  void reset(T *object = nullptr) {
    if (object_ != nullptr) g_object_unref(object_);
    object_ = object;
  }

 private:
  T *object_ = nullptr;
};

// Owns a GError.
struct Error {
  GError *error = nullptr;
  ~Error() { clear(); }
  GError **out() { return &error; }
  void clear() { g_clear_error(&error); }
  bool is(GQuark domain, int code) const { return g_error_matches(error, domain, code); }
  std::string message() const { return error != nullptr ? error->message : ""; }
};

// The text of a string GLib hands over, which it frees; "(null)" for none.
inline std::string take(char *text) {
  std::string result = text != nullptr ? text : "(null)";
  g_free(text);
  return result;
}

// Expects a G_IO_ERROR with the given code and message, then clears it.
void expect_io_error(Error &error, int code, const char *message);

// The result an asynchronous call delivered, with the thread and main context it was delivered in.
struct AsyncCapture {
  GAsyncResult *result = nullptr;
  GObject *source = nullptr;
  int calls = 0;
  GThread *thread = nullptr;
  GMainContext *context = nullptr;  // the thread-default context while the callback ran
  ~AsyncCapture();
  static void callback(GObject *source, GAsyncResult *result, gpointer user_data);
  // Iterates context (null: the default one) until the callback ran; fails the test after 10 s.
  void wait(GMainContext *context = nullptr);
  void reset();
};

// Iterates a main context without blocking until nothing is pending.
void drain(GMainContext *context = nullptr);

// Collects the messages of the "GLib-STREAMIO" log domain while alive, instead of printing them.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::vector<std::string> &messages() const { return messages_; }
  bool contains(const std::string &text) const;
  void clear() { messages_.clear(); }

 private:
  static void handler(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer user_data);
  std::vector<std::string> messages_;
  guint handler_id_;
  GMutex lock_;
};

// An input stream over a byte string whose reads can be scripted: each read returns at most max_read bytes,
// fails once the read count reaches fail_at_read, and may wait on a gate first. It is not seekable.
struct ScriptedInput {
  GInputStream parent_instance;
  std::vector<uint8_t> *data;
  size_t pos;
  size_t max_read;
  int reads;
  int fail_at_read;  // -1: never
  int fail_code;  // G_IO_ERROR code of the failure
  int close_calls;
  bool fail_close;
  std::vector<size_t> *requested;  // the count of every read
  GCancellable *current_at_read;  // the thread's current cancellable during the last read
  GMutex gate_lock;
  GCond gate_cond;
  bool gated;  // reads wait until the gate opens
  bool waiting;  // a read is waiting at the gate
};
GType scripted_input_get_type();
ScriptedInput *scripted_input_new(const std::vector<uint8_t> &bytes, size_t max_read = SIZE_MAX);
void scripted_input_open_gate(ScriptedInput *stream);
// Waits (without running any main loop) until a read waits at the gate.
void scripted_input_wait_at_gate(ScriptedInput *stream);

// An output stream that collects what is written; writes take at most max_write bytes, and writes, flushes
// and closes can be made to fail.
struct ScriptedOutput {
  GOutputStream parent_instance;
  std::vector<uint8_t> *data;
  size_t max_write;
  int writes;
  int fail_at_write;  // -1: never
  int zero_writes;  // the first writes return 0, against the rules
  bool fail_flush;
  bool fail_close;
  int flush_calls;
  int close_calls;
};
GType scripted_output_get_type();
ScriptedOutput *scripted_output_new(size_t max_write = SIZE_MAX);

// A read-write stream over one scripted input and one scripted output.
struct PairStream {
  GIOStream parent_instance;
  GInputStream *input;
  GOutputStream *output;
};
GType pair_stream_get_type();
PairStream *pair_stream_new(GInputStream *input, GOutputStream *output);

// Test text and binaries that Debian ships: the common licences and a few executables, concatenated.
std::vector<uint8_t> licence_text(size_t limit);
std::vector<uint8_t> system_binary(size_t limit);
std::vector<uint8_t> read_file(const std::string &path);

// Reads a stream to its end with reads of the given sizes (cycled); fails the test on an error.
std::vector<uint8_t> read_all_with_sizes(GInputStream *stream, const std::vector<size_t> &sizes);

// Writes input through a converter output stream over a memory stream, in writes of the given sizes (cycled),
// closes it and returns what reached the memory stream; fails the test on an error.
std::vector<uint8_t> convert_by_writes(GConverter *converter, const std::vector<uint8_t> &input,
                                       const std::vector<size_t> &sizes);
// What a memory output stream holds.
std::vector<uint8_t> memory_output_bytes(GOutputStream *stream);

// Compares two byte strings, describing the first difference rather than printing both.
testing::AssertionResult same_bytes(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected);

inline std::vector<uint8_t> bytes_of(const char *text) { return std::vector<uint8_t>(text, text + strlen(text)); }

}  // namespace streamio_test
