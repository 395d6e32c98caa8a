// The decoder classes: each object owns one sorvane decoder, forwards to it, and gets sorvane's callbacks
// through static functions that call the object's virtual members.
#include "sorvanewrap_decoder.h"

namespace FLAC {
namespace Decoder {

// The constructor has no way to report failure, so a null handle is simply kept in decoder_. The
// members below pass decoder_ on without testing it, so callers have to check is_valid() before
// anything else.
Stream::Stream() : decoder_(::FLAC__stream_decoder_new()) {}

// sorvane's finish calls no callback, so an initialised decoder is safe to finish here.
Stream::~Stream() {
  // A failed construction leaves nothing to release, and neither sorvane call below is then made
  // with a null handle.
  if (decoder_ == nullptr) return;
  ::FLAC__stream_decoder_finish(decoder_);
  ::FLAC__stream_decoder_delete(decoder_);
}

// Tells only that a handle exists. Whether the decoder was started is known from the status init
// returned, or from get_state.
bool Stream::is_valid() const { return decoder_ != nullptr; }

// This setter and those after it check neither the value nor the decoder's state. False is
// sorvane's own answer, with its integer result narrowed to bool by the comparison with zero.
bool Stream::set_ogg_serial_number(long value) {
  return ::FLAC__stream_decoder_set_ogg_serial_number(decoder_, value) != 0;
}
bool Stream::set_md5_checking(bool value) { return ::FLAC__stream_decoder_set_md5_checking(decoder_, value) != 0; }
bool Stream::set_metadata_respond(::FLAC__MetadataType type) {
  return ::FLAC__stream_decoder_set_metadata_respond(decoder_, type) != 0;
}
// The 4 in the parameter is not enforced, since an array parameter is just a pointer. The caller
// must supply four readable bytes; they are an identifier, not a NUL-terminated string.
bool Stream::set_metadata_respond_application(const FLAC__byte id[4]) {
  return ::FLAC__stream_decoder_set_metadata_respond_application(decoder_, id) != 0;
}
bool Stream::set_metadata_respond_all() { return ::FLAC__stream_decoder_set_metadata_respond_all(decoder_) != 0; }
bool Stream::set_metadata_ignore(::FLAC__MetadataType type) {
  return ::FLAC__stream_decoder_set_metadata_ignore(decoder_, type) != 0;
}
bool Stream::set_metadata_ignore_application(const FLAC__byte id[4]) {
  return ::FLAC__stream_decoder_set_metadata_ignore_application(decoder_, id) != 0;
}
bool Stream::set_metadata_ignore_all() { return ::FLAC__stream_decoder_set_metadata_ignore_all(decoder_) != 0; }

::FLAC__StreamDecoderState Stream::get_state() const { return ::FLAC__stream_decoder_get_state(decoder_); }
bool Stream::get_md5_checking() const { return ::FLAC__stream_decoder_get_md5_checking(decoder_) != 0; }
unsigned long long Stream::get_total_samples() const { return ::FLAC__stream_decoder_get_total_samples(decoder_); }
unsigned Stream::get_channels() const { return ::FLAC__stream_decoder_get_channels(decoder_); }
::FLAC__ChannelAssignment Stream::get_channel_assignment() const {
  return ::FLAC__stream_decoder_get_channel_assignment(decoder_);
}
unsigned Stream::get_bits_per_sample() const { return ::FLAC__stream_decoder_get_bits_per_sample(decoder_); }
unsigned Stream::get_sample_rate() const { return ::FLAC__stream_decoder_get_sample_rate(decoder_); }
unsigned Stream::get_blocksize() const { return ::FLAC__stream_decoder_get_blocksize(decoder_); }

// On failure *position keeps its old value, so a caller must test the result before using it. On
// success the pointer is written without a null check.
bool Stream::get_decode_position(unsigned long long *position) const {
  // A separate FLAC__uint64 is needed because a pointer to unsigned long long need not convert to
  // a pointer to that type, even where both are 64 bits wide. The value itself converts without
  // trouble.
  FLAC__uint64 at = 0;
  if (!::FLAC__stream_decoder_get_decode_position(decoder_, &at)) return false;
  *position = at;
  return true;
}

::FLAC__StreamDecoderInitStatus Stream::init() {
  // The object's address goes to sorvane as the client data and comes back in each callback, so
  // the object must stay alive and in place while the decoder can still call it.
  return ::FLAC__stream_decoder_init_stream(decoder_, read_callback_, seek_callback_, tell_callback_, length_callback_,
                                            eof_callback_, write_callback_, metadata_callback_, error_callback_, this);
}

::FLAC__StreamDecoderInitStatus Stream::init_ogg() {
  // Takes the same callbacks in the same order as init; only the sorvane entry point differs. A
  // callback added to one has to be added to the other.
  return ::FLAC__stream_decoder_init_ogg_stream(decoder_, read_callback_, seek_callback_, tell_callback_,
                                                length_callback_, eof_callback_, write_callback_, metadata_callback_,
                                                error_callback_, this);
}

// The destructor makes the same sorvane call but drops its result, so a caller who cares about the
// outcome has to call finish before the object goes.
bool Stream::finish() { return ::FLAC__stream_decoder_finish(decoder_) != 0; }
bool Stream::flush() { return ::FLAC__stream_decoder_flush(decoder_) != 0; }
bool Stream::reset() { return ::FLAC__stream_decoder_reset(decoder_) != 0; }
bool Stream::process_single() { return ::FLAC__stream_decoder_process_single(decoder_) != 0; }
bool Stream::process_until_end_of_metadata() {
  return ::FLAC__stream_decoder_process_until_end_of_metadata(decoder_) != 0;
}
bool Stream::process_until_end_of_stream() { return ::FLAC__stream_decoder_process_until_end_of_stream(decoder_) != 0; }
bool Stream::skip_single_frame() { return ::FLAC__stream_decoder_skip_single_frame(decoder_) != 0; }
bool Stream::seek_absolute(unsigned long long sample) {
  return ::FLAC__stream_decoder_seek_absolute(decoder_, sample) != 0;
}

::FLAC__StreamDecoderSeekStatus Stream::seek_callback(unsigned long long) {
  // Lets a source that cannot seek leave this member alone: the offset is ignored and sorvane is
  // told that seeking is unsupported.
  return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
}
::FLAC__StreamDecoderTellStatus Stream::tell_callback(unsigned long long *) {
  // Stores no position, so tell_callback_ passes on the zero it started with, together with this
  // status.
  return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
}
::FLAC__StreamDecoderLengthStatus Stream::length_callback(unsigned long long *) {
  return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
}
// By default the end of input is not announced here, so a class that keeps this version has to
// signal it through the status of its read_callback.
bool Stream::eof_callback() { return false; }
void Stream::metadata_callback(const ::FLAC__StreamMetadata *) {}

::FLAC__StreamDecoderReadStatus Stream::read_callback_(const ::FLAC__StreamDecoder *, FLAC__byte buffer[],
                                                       size_t *bytes, void *client_data) {
  // Goes in as the capacity of the buffer and comes back as the number of bytes stored. With a
  // capacity of 8192, an override that sets 500 reports 500, and one that sets 9000 is cut to
  // 8192. An override that leaves the count alone claims to have filled the whole buffer, so short
  // reads must set it.
  unsigned long long count = *bytes;
  const ::FLAC__StreamDecoderReadStatus status = static_cast<Stream *>(client_data)->read_callback(buffer, &count);
  // More than the buffer holds cannot have been stored; sorvane never sees such a count.
  *bytes = count < *bytes ? static_cast<size_t>(count) : *bytes;
  // The status is passed on as given, even when the count was cut.
  return status;
}

::FLAC__StreamDecoderSeekStatus Stream::seek_callback_(const ::FLAC__StreamDecoder *, FLAC__uint64 absolute_byte_offset,
                                                       void *client_data) {
  return static_cast<Stream *>(client_data)->seek_callback(absolute_byte_offset);
}

::FLAC__StreamDecoderTellStatus Stream::tell_callback_(const ::FLAC__StreamDecoder *,
                                                       FLAC__uint64 *absolute_byte_offset, void *client_data) {
  // Starting from zero gives sorvane a defined value when the override returns without storing
  // one. The result is copied out whatever the status, which is what says whether it means
  // anything.
  unsigned long long at = 0;
  const ::FLAC__StreamDecoderTellStatus status = static_cast<Stream *>(client_data)->tell_callback(&at);
  *absolute_byte_offset = at;
  return status;
}

::FLAC__StreamDecoderLengthStatus Stream::length_callback_(const ::FLAC__StreamDecoder *, FLAC__uint64 *stream_length,
                                                           void *client_data) {
  // Zero covers an override that stores nothing, as the default length_callback does.
  unsigned long long length = 0;
  const ::FLAC__StreamDecoderLengthStatus status = static_cast<Stream *>(client_data)->length_callback(&length);
  *stream_length = length;
  return status;
}

FLAC__bool Stream::eof_callback_(const ::FLAC__StreamDecoder *, void *client_data) {
  return static_cast<Stream *>(client_data)->eof_callback() ? 1 : 0;
}

::FLAC__StreamDecoderWriteStatus Stream::write_callback_(const ::FLAC__StreamDecoder *, const ::FLAC__Frame *frame,
                                                         const FLAC__int32 *const buffer[], void *client_data) {
  // The override gets sorvane's own frame and channel pointers, not copies. Its return value goes
  // straight back to sorvane, so this is where a derived class can ask for decoding to stop.
  return static_cast<Stream *>(client_data)->write_callback(frame, buffer);
}

void Stream::metadata_callback_(const ::FLAC__StreamDecoder *, const ::FLAC__StreamMetadata *metadata,
                                void *client_data) {
  // The record is passed on without being cloned. An override that wants to keep the block should
  // make its own copy before returning.
  static_cast<Stream *>(client_data)->metadata_callback(metadata);
}

void Stream::error_callback_(const ::FLAC__StreamDecoder *, ::FLAC__StreamDecoderErrorStatus status,
                             void *client_data) {
  // There is no return value here, so an override that wants to give up after an error has to
  // remember it and act elsewhere, for example in the status of write_callback.
  static_cast<Stream *>(client_data)->error_callback(status);
}

// ---- File ----

File::File() = default;
// File has no cleanup of its own; the base destructor finishes and deletes the decoder.
File::~File() = default;

::FLAC__StreamDecoderInitStatus File::init(FILE *file) {
  // Just the write, metadata and error callbacks are passed. Sorvane does the file access itself,
  // so overrides of the read, seek, tell, length and eof members have no effect on a decoder
  // started this way.
  return ::FLAC__stream_decoder_init_FILE(decoder_, file, write_callback_, metadata_callback_, error_callback_, this);
}

::FLAC__StreamDecoderInitStatus File::init(const char *filename) {
  return ::FLAC__stream_decoder_init_file(decoder_, filename, write_callback_, metadata_callback_, error_callback_,
                                          this);
}

// Through the virtual table, so a derived override of the C-string form is used.
::FLAC__StreamDecoderInitStatus File::init(const std::string &filename) { return init(filename.c_str()); }

::FLAC__StreamDecoderInitStatus File::init_ogg(FILE *file) {
  return ::FLAC__stream_decoder_init_ogg_FILE(decoder_, file, write_callback_, metadata_callback_, error_callback_,
                                              this);
}

::FLAC__StreamDecoderInitStatus File::init_ogg(const char *filename) {
  // As with the native forms, input is left to sorvane and the same three callbacks are used.
  return ::FLAC__stream_decoder_init_ogg_file(decoder_, filename, write_callback_, metadata_callback_, error_callback_,
                                              this);
}

::FLAC__StreamDecoderInitStatus File::init_ogg(const std::string &filename) { return init_ogg(filename.c_str()); }

::FLAC__StreamDecoderReadStatus File::read_callback(FLAC__byte[], unsigned long long *) {
  // None of File's init forms passes read_callback_, so this is reached only if the base's init
  // without arguments was used on a File. There is no source to read from then, and aborting ends
  // the attempt at once.
  return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

}  // namespace Decoder
}  // namespace FLAC
