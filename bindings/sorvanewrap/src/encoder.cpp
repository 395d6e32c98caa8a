// The encoder classes: each object owns one sorvane encoder, forwards to it, and gets sorvane's callbacks
// through static functions that call the object's virtual members.
#include <cstdlib>

#include "sorvanewrap_encoder.h"

namespace FLAC {
namespace Encoder {

// As in the decoder, a failed creation shows up only as a null encoder_, which is_valid() reports.
// The other members hand the pointer on unchecked.
Stream::Stream() : encoder_(::FLAC__stream_encoder_new()) {}

// Finishing writes through the callbacks, which by now would reach the base's pure members; sorvane's
// delete releases an unfinished encoder without calling any, and the unfinished stream is discarded.
Stream::~Stream() {
  // A caller who wants a complete stream therefore has to call finish while the derived object is
  // still whole; letting the object go out of scope is not enough.
  if (encoder_ != nullptr) ::FLAC__stream_encoder_delete(encoder_);
}

// Says nothing about whether init has succeeded, only that there is an encoder to configure.
bool Stream::is_valid() const { return encoder_ != nullptr; }

// The setters do no range or state checks of their own and remember nothing: a false result means
// that sorvane refused, and the caller has to look at it, since nothing is thrown.
bool Stream::set_ogg_serial_number(long value) {
  return ::FLAC__stream_encoder_set_ogg_serial_number(encoder_, value) != 0;
}
bool Stream::set_verify(bool value) { return ::FLAC__stream_encoder_set_verify(encoder_, value) != 0; }
bool Stream::set_streamable_subset(bool value) {
  return ::FLAC__stream_encoder_set_streamable_subset(encoder_, value) != 0;
}
bool Stream::set_channels(unsigned value) { return ::FLAC__stream_encoder_set_channels(encoder_, value) != 0; }
bool Stream::set_bits_per_sample(unsigned value) {
  return ::FLAC__stream_encoder_set_bits_per_sample(encoder_, value) != 0;
}
bool Stream::set_sample_rate(unsigned value) { return ::FLAC__stream_encoder_set_sample_rate(encoder_, value) != 0; }
bool Stream::set_compression_level(unsigned value) {
  return ::FLAC__stream_encoder_set_compression_level(encoder_, value) != 0;
}
bool Stream::set_blocksize(unsigned value) { return ::FLAC__stream_encoder_set_blocksize(encoder_, value) != 0; }
bool Stream::set_do_mid_side_stereo(bool value) {
  return ::FLAC__stream_encoder_set_do_mid_side_stereo(encoder_, value) != 0;
}
bool Stream::set_loose_mid_side_stereo(bool value) {
  return ::FLAC__stream_encoder_set_loose_mid_side_stereo(encoder_, value) != 0;
}
// The string is handed over as it is, with no check or copy made here.
bool Stream::set_apodization(const char *value) { return ::FLAC__stream_encoder_set_apodization(encoder_, value) != 0; }
bool Stream::set_max_lpc_order(unsigned value) {
  return ::FLAC__stream_encoder_set_max_lpc_order(encoder_, value) != 0;
}
bool Stream::set_qlp_coeff_precision(unsigned value) {
  return ::FLAC__stream_encoder_set_qlp_coeff_precision(encoder_, value) != 0;
}
bool Stream::set_do_qlp_coeff_prec_search(bool value) {
  return ::FLAC__stream_encoder_set_do_qlp_coeff_prec_search(encoder_, value) != 0;
}
bool Stream::set_do_escape_coding(bool value) {
  return ::FLAC__stream_encoder_set_do_escape_coding(encoder_, value) != 0;
}
bool Stream::set_do_exhaustive_model_search(bool value) {
  return ::FLAC__stream_encoder_set_do_exhaustive_model_search(encoder_, value) != 0;
}
bool Stream::set_min_residual_partition_order(unsigned value) {
  return ::FLAC__stream_encoder_set_min_residual_partition_order(encoder_, value) != 0;
}
bool Stream::set_max_residual_partition_order(unsigned value) {
  return ::FLAC__stream_encoder_set_max_residual_partition_order(encoder_, value) != 0;
}
bool Stream::set_rice_parameter_search_dist(unsigned value) {
  return ::FLAC__stream_encoder_set_rice_parameter_search_dist(encoder_, value) != 0;
}
// Passed by value, so the unsigned long long converts to sorvane's 64-bit type without the
// temporary that the pointer-taking members need.
bool Stream::set_total_samples_estimate(unsigned long long value) {
  return ::FLAC__stream_encoder_set_total_samples_estimate(encoder_, value) != 0;
}

// Hands the caller's own array to sorvane. The records it points to are not copied, so they must
// outlive the encoder's use of them.
bool Stream::set_metadata(::FLAC__StreamMetadata **metadata, unsigned num_blocks) {
  return ::FLAC__stream_encoder_set_metadata(encoder_, metadata, num_blocks) != 0;
}

// Each entry must point to a block for which is_valid() holds, as neither the pointers nor the
// records are checked. The blocks keep ownership, and destroying one frees the record it owns, so
// they must stay alive and keep the same records until the encoder is done with them.
bool Stream::set_metadata(FLAC::Metadata::Prototype **metadata, unsigned num_blocks) {
  // A temporary array of the records (sorvane copies the array, not the records); from the C heap, so
  // that running out of memory is a false result rather than an exception.
  ::FLAC__StreamMetadata **records = nullptr;
  // With no blocks the array stays null and malloc is skipped. malloc(0) may return null, which
  // the test below would take for running out of memory.
  if (num_blocks > 0) {
    // The element size is that of a pointer, not of a record: three blocks take 3 * 8 = 24 bytes
    // with 64-bit pointers. sizeof comes first, so the product is computed in size_t.
    records = static_cast<::FLAC__StreamMetadata **>(malloc(sizeof *records * num_blocks));
    // Sorvane has not been called yet, so its metadata setting is untouched. The caller cannot
    // tell this false from a refusal by sorvane.
    if (records == nullptr) return false;
    // Keeps the caller's order. The inner cast picks Prototype's conversion to its record, which
    // gives a const pointer; the outer one drops the const because sorvane's parameter is an array
    // of non-const pointers.
    for (unsigned i = 0; i < num_blocks; ++i)
      records[i] = const_cast<::FLAC__StreamMetadata *>(static_cast<const ::FLAC__StreamMetadata *>(*metadata[i]));
  }
  // The result is kept in a local so that the array can be released on success and refusal alike.
  const bool ok = ::FLAC__stream_encoder_set_metadata(encoder_, records, num_blocks) != 0;
  // Must come after the call, which reads the array. For zero blocks the pointer is null, and free
  // does nothing with it.
  free(records);
  return ok;
}

::FLAC__StreamEncoderState Stream::get_state() const { return ::FLAC__stream_encoder_get_state(encoder_); }

::FLAC__StreamDecoderState Stream::get_verify_decoder_state() const {
  // The state is of the decoder's type, not the encoder's, because verification runs a decoder on
  // the encoded output.
  return ::FLAC__stream_encoder_get_verify_decoder_state(encoder_);
}

// Only absolute_sample may be null as far as this function is concerned; the other five pointers
// go to sorvane directly.
void Stream::get_verify_decoder_error_stats(unsigned long long *absolute_sample, unsigned *frame_number,
                                            unsigned *channel, unsigned *sample, FLAC__int32 *expected,
                                            FLAC__int32 *got) {
  // Holds the position in sorvane's own type, as the pointer types need not match. It starts at
  // zero so that the caller gets a defined value even if nothing is stored.
  FLAC__uint64 at = 0;
  ::FLAC__stream_encoder_get_verify_decoder_error_stats(encoder_, &at, frame_number, channel, sample, expected, got);
  if (absolute_sample != nullptr) *absolute_sample = at;
}

// The getters ask sorvane each time. No setting is cached in this class, so there is no second
// copy to keep in step when a setter is added or changed.
bool Stream::get_verify() const { return ::FLAC__stream_encoder_get_verify(encoder_) != 0; }
bool Stream::get_streamable_subset() const { return ::FLAC__stream_encoder_get_streamable_subset(encoder_) != 0; }
bool Stream::get_do_mid_side_stereo() const { return ::FLAC__stream_encoder_get_do_mid_side_stereo(encoder_) != 0; }
bool Stream::get_loose_mid_side_stereo() const {
  return ::FLAC__stream_encoder_get_loose_mid_side_stereo(encoder_) != 0;
}
unsigned Stream::get_channels() const { return ::FLAC__stream_encoder_get_channels(encoder_); }
unsigned Stream::get_bits_per_sample() const { return ::FLAC__stream_encoder_get_bits_per_sample(encoder_); }
unsigned Stream::get_sample_rate() const { return ::FLAC__stream_encoder_get_sample_rate(encoder_); }
unsigned Stream::get_blocksize() const { return ::FLAC__stream_encoder_get_blocksize(encoder_); }
unsigned Stream::get_max_lpc_order() const { return ::FLAC__stream_encoder_get_max_lpc_order(encoder_); }
unsigned Stream::get_qlp_coeff_precision() const { return ::FLAC__stream_encoder_get_qlp_coeff_precision(encoder_); }
bool Stream::get_do_qlp_coeff_prec_search() const {
  return ::FLAC__stream_encoder_get_do_qlp_coeff_prec_search(encoder_) != 0;
}
bool Stream::get_do_escape_coding() const { return ::FLAC__stream_encoder_get_do_escape_coding(encoder_) != 0; }
bool Stream::get_do_exhaustive_model_search() const {
  return ::FLAC__stream_encoder_get_do_exhaustive_model_search(encoder_) != 0;
}
unsigned Stream::get_min_residual_partition_order() const {
  return ::FLAC__stream_encoder_get_min_residual_partition_order(encoder_);
}
unsigned Stream::get_max_residual_partition_order() const {
  return ::FLAC__stream_encoder_get_max_residual_partition_order(encoder_);
}
unsigned Stream::get_rice_parameter_search_dist() const {
  return ::FLAC__stream_encoder_get_rice_parameter_search_dist(encoder_);
}
unsigned long long Stream::get_total_samples_estimate() const {
  return ::FLAC__stream_encoder_get_total_samples_estimate(encoder_);
}

::FLAC__StreamEncoderInitStatus Stream::init() {
  // Passes this as the client data, so the object must not go away or move while the encoder can
  // call back. No read callback is given, unlike in init_ogg.
  return ::FLAC__stream_encoder_init_stream(encoder_, write_callback_, seek_callback_, tell_callback_,
                                            metadata_callback_, this);
}

::FLAC__StreamEncoderInitStatus Stream::init_ogg() {
  // The read callback comes first in this argument list, ahead of write. The default read_callback
  // answers that reading is unsupported, so a class whose output can be read back has to override
  // it for Ogg.
  return ::FLAC__stream_encoder_init_ogg_stream(encoder_, read_callback_, write_callback_, seek_callback_,
                                                tell_callback_, metadata_callback_, this);
}

// Writing out the rest of the stream still runs the callbacks, so whatever the overrides write to
// must be open until this returns. The result should be checked, as the destructor offers no later
// chance.
bool Stream::finish() { return ::FLAC__stream_encoder_finish(encoder_) != 0; }

// Takes one array per channel, and samples counts per channel: for stereo and 1000 samples,
// buffer[0] and buffer[1] hold 1000 values each.
bool Stream::process(const FLAC__int32 *const buffer[], unsigned samples) {
  return ::FLAC__stream_encoder_process(encoder_, buffer, samples) != 0;
}

// Here too samples counts per channel, not array elements: for stereo and 1000 samples the buffer
// holds 2000 values, left and right in turn.
bool Stream::process_interleaved(const FLAC__int32 buffer[], unsigned samples) {
  return ::FLAC__stream_encoder_process_interleaved(encoder_, buffer, samples) != 0;
}

::FLAC__StreamEncoderReadStatus Stream::read_callback(FLAC__byte[], unsigned long long *) {
  // Leaves both buffer and count untouched; the status alone tells sorvane that nothing was read.
  return FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED;
}
::FLAC__StreamEncoderSeekStatus Stream::seek_callback(unsigned long long) {
  // Together with the default tell_callback this lets a class write to an output that cannot seek,
  // such as a pipe, by supplying write_callback alone.
  return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
}
::FLAC__StreamEncoderTellStatus Stream::tell_callback(unsigned long long *) {
  return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
}
// Does nothing, so overriding it is optional.
void Stream::metadata_callback(const ::FLAC__StreamMetadata *) {}

::FLAC__StreamEncoderReadStatus Stream::read_callback_(const ::FLAC__StreamEncoder *, FLAC__byte buffer[],
                                                       size_t *bytes, void *client_data) {
  // Carries the capacity in and the stored count out. With room for 4096 bytes, an override that
  // sets 100 reports 100, while one that never sets it reports 4096, so an override has to store
  // the count on short reads.
  unsigned long long count = *bytes;
  const ::FLAC__StreamEncoderReadStatus status = static_cast<Stream *>(client_data)->read_callback(buffer, &count);
  // More than the buffer holds cannot have been stored; sorvane never sees such a count.
  *bytes = count < *bytes ? static_cast<size_t>(count) : *bytes;
  return status;
}

::FLAC__StreamEncoderWriteStatus Stream::write_callback_(const ::FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                         size_t bytes, unsigned samples, unsigned current_frame,
                                                         void *client_data) {
  // The byte count widens from size_t to the virtual member's unsigned long long. The buffer is
  // sorvane's and is not copied, so an override should write or copy the bytes before it returns.
  return static_cast<Stream *>(client_data)->write_callback(buffer, bytes, samples, current_frame);
}

::FLAC__StreamEncoderSeekStatus Stream::seek_callback_(const ::FLAC__StreamEncoder *, FLAC__uint64 absolute_byte_offset,
                                                       void *client_data) {
  return static_cast<Stream *>(client_data)->seek_callback(absolute_byte_offset);
}

::FLAC__StreamEncoderTellStatus Stream::tell_callback_(const ::FLAC__StreamEncoder *,
                                                       FLAC__uint64 *absolute_byte_offset, void *client_data) {
  // The zero is what sorvane receives if the override stores nothing, as the default does; the
  // status tells whether to use it.
  unsigned long long at = 0;
  const ::FLAC__StreamEncoderTellStatus status = static_cast<Stream *>(client_data)->tell_callback(&at);
  *absolute_byte_offset = at;
  return status;
}

void Stream::metadata_callback_(const ::FLAC__StreamEncoder *, const ::FLAC__StreamMetadata *metadata,
                                void *client_data) {
  // Passes sorvane's own record without cloning it, so an override should copy what it wants to
  // keep.
  static_cast<Stream *>(client_data)->metadata_callback(metadata);
}

// ---- File ----

File::File() = default;
// Closes nothing itself. The base destructor deletes the encoder without finishing it, so a File
// also needs an explicit finish.
File::~File() = default;

::FLAC__StreamEncoderInitStatus File::init(FILE *file) {
  // Sorvane writes the file itself and gets just the progress callback, so overriding write, seek,
  // tell or metadata members has no effect here. The client data is a File pointer, the type
  // progress_callback_ casts back to.
  return ::FLAC__stream_encoder_init_FILE(encoder_, file, progress_callback_, this);
}

::FLAC__StreamEncoderInitStatus File::init(const char *filename) {
  return ::FLAC__stream_encoder_init_file(encoder_, filename, progress_callback_, this);
}

// Through the virtual table, so a derived override of the C-string form is used.
::FLAC__StreamEncoderInitStatus File::init(const std::string &filename) { return init(filename.c_str()); }

::FLAC__StreamEncoderInitStatus File::init_ogg(FILE *file) {
  return ::FLAC__stream_encoder_init_ogg_FILE(encoder_, file, progress_callback_, this);
}

::FLAC__StreamEncoderInitStatus File::init_ogg(const char *filename) {
  // Unlike the base's init_ogg, no read callback is passed, because access to the file is left to
  // sorvane.
  return ::FLAC__stream_encoder_init_ogg_file(encoder_, filename, progress_callback_, this);
}

::FLAC__StreamEncoderInitStatus File::init_ogg(const std::string &filename) { return init_ogg(filename.c_str()); }

// Progress reports are dropped unless a derived class overrides this.
void File::progress_callback(unsigned long long, unsigned long long, unsigned, unsigned) {}

::FLAC__StreamEncoderWriteStatus File::write_callback(const FLAC__byte[], unsigned long long, unsigned, unsigned) {
  // File's init forms do not pass write_callback_, so this is reached only when the base's init
  // without arguments starts the encoder. No output exists then, and the fatal status makes that
  // fail instead of silently losing data.
  return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

void File::progress_callback_(const ::FLAC__StreamEncoder *, FLAC__uint64 bytes_written, FLAC__uint64 samples_written,
                              unsigned frames_written, unsigned total_frames_estimate, void *client_data) {
  // Casts to File rather than Stream, because progress_callback is called on File. This function
  // may therefore be registered only with a File pointer as client data, as the four init forms
  // above do.
  static_cast<File *>(client_data)
      ->progress_callback(bytes_written, samples_written, frames_written, total_frames_estimate);
}

}  // namespace Encoder
}  // namespace FLAC
