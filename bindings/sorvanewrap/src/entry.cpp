// Vorbis comment entries, kept as the whole NAME=value field and as its two halves, and cue sheet tracks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sorvanewrap_metadata.h"

namespace FLAC {
namespace Metadata {

namespace {

// The FLAC records carry 32-bit lengths; a longer text is refused rather than cut.
constexpr size_t kMaxLength = 0xFFFFFFFFu;

// length bytes and a NUL, in a malloc'd buffer; null when memory runs out.
char *copy_terminated(const char *bytes, size_t length) {
  // Callers hold length to 32 bits, so with a 64-bit size_t the extra byte for the NUL cannot wrap
  // the size to zero.
  auto *copy = static_cast<char *>(malloc(length + 1));
  if (copy == nullptr) return nullptr;
  // Zero length skips the copy, so bytes may then be null; the result is still a real buffer
  // holding an empty string.
  if (length > 0) memcpy(copy, bytes, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

using Entry = VorbisComment::Entry;

Entry::Entry() { zero(); }

Entry::Entry(const char *field, unsigned field_length) {
  // The members must be null before construct runs, because the setters it calls free the old
  // buffers before storing new ones.
  zero();
  construct(field, field_length);
}

Entry::Entry(const char *field) {
  zero();
  construct(field);
}

Entry::Entry(const char *field_name, const char *field_value, unsigned field_value_length) {
  zero();
  construct(field_name, field_value, field_value_length);
}

Entry::Entry(const char *field_name, const char *field_value) {
  zero();
  construct(field_name, field_value);
}

Entry::Entry(const Entry &entry) {
  zero();
  // Only the whole field is read from the source. Name and value are split from it again, so the
  // two entries share no buffer, and validity comes from checking the text anew.
  construct(reinterpret_cast<const char *>(entry.entry_.entry), entry.entry_.length);
}

Entry &Entry::operator=(const Entry &entry) {
  // Without this test, clear would free the very bytes that construct is about to copy.
  if (&entry == this) return *this;
  clear();
  construct(reinterpret_cast<const char *>(entry.entry_.entry), entry.entry_.length);
  return *this;
}

Entry::~Entry() { clear(); }

bool Entry::is_valid() const { return is_valid_; }

unsigned Entry::get_field_length() const { return entry_.length; }
unsigned Entry::get_field_name_length() const { return field_name_length_; }
unsigned Entry::get_field_value_length() const { return field_value_length_; }
::FLAC__StreamMetadata_VorbisComment_Entry Entry::get_entry() const { return entry_; }
// The pointers handed out here still belong to the entry and go stale at the next successful
// change or at destruction. The same holds for the bytes inside the struct that get_entry returns.
const char *Entry::get_field() const { return reinterpret_cast<const char *>(entry_.entry); }
const char *Entry::get_field_name() const { return field_name_; }
const char *Entry::get_field_value() const { return field_value_; }

bool Entry::set_field(const char *field, unsigned field_length) {
  // Legality is checked before anything is released, so a refused text leaves the old buffers in
  // place and only marks the entry invalid.
  if (!::FLAC__format_vorbiscomment_entry_is_legal(reinterpret_cast<const FLAC__byte *>(field), field_length)) {
    is_valid_ = false;
    return false;
  }
  clear_entry();
  char *copy = copy_terminated(field, field_length);
  if (copy == nullptr) {
    is_valid_ = false;
    return false;
  }
  entry_.entry = reinterpret_cast<FLAC__byte *>(copy);
  entry_.length = field_length;
  // The halves are derived from the stored copy, and parse_field decides the final validity.
  parse_field();
  return is_valid_;
}

bool Entry::set_field(const char *field) {
  const size_t length = strlen(field);
  // The cast below would otherwise cut the length: a text of 0x100000005 bytes would be taken as
  // one of 5.
  if (length > kMaxLength) {
    is_valid_ = false;
    return false;
  }
  return set_field(field, static_cast<unsigned>(length));
}

bool Entry::set_field_name(const char *field_name) {
  const size_t length = strlen(field_name);
  // A legal name holds no '=', which keeps the first '=' of the composed field as the separator
  // when the field is split again.
  if (length > kMaxLength || !::FLAC__format_vorbiscomment_entry_name_is_legal(field_name)) {
    is_valid_ = false;
    return false;
  }
  clear_field_name();
  field_name_ = strdup(field_name);
  if (field_name_ == nullptr) {
    is_valid_ = false;
    return false;
  }
  field_name_length_ = static_cast<unsigned>(length);
  // The whole field is rebuilt from the new name and whatever value is held. With the name TITLE
  // and no value yet, it becomes "TITLE=".
  compose_field();
  return is_valid_;
}

bool Entry::set_field_value(const char *field_value, unsigned field_value_length) {
  if (!::FLAC__format_vorbiscomment_entry_value_is_legal(reinterpret_cast<const FLAC__byte *>(field_value),
                                                         field_value_length)) {
    is_valid_ = false;
    return false;
  }
  clear_field_value();
  // The value comes with a length and needs no NUL of its own; the stored copy gets one, so
  // get_field_value can be read as a C string.
  field_value_ = copy_terminated(field_value, field_value_length);
  if (field_value_ == nullptr) {
    is_valid_ = false;
    return false;
  }
  field_value_length_ = field_value_length;
  compose_field();
  return is_valid_;
}

bool Entry::set_field_value(const char *field_value) {
  const size_t length = strlen(field_value);
  if (length > kMaxLength) {
    is_valid_ = false;
    return false;
  }
  return set_field_value(field_value, static_cast<unsigned>(length));
}

// Overwrites the pointers without freeing them, so it is only for an object that owns nothing yet;
// clear is the one for an entry in use.
void Entry::zero() {
  is_valid_ = true;
  entry_.length = 0;
  entry_.entry = nullptr;
  field_name_ = nullptr;
  field_name_length_ = 0;
  field_value_ = nullptr;
  field_value_length_ = 0;
}

// Leaves the entry as zero does, empty and valid, but frees the three buffers first.
void Entry::clear() {
  clear_entry();
  clear_field_name();
  clear_field_value();
  is_valid_ = true;
}

void Entry::clear_entry() {
  // free accepts null, and the pointer is nulled afterwards, so clearing twice is harmless.
  free(entry_.entry);
  entry_.entry = nullptr;
  entry_.length = 0;
}

void Entry::clear_field_name() {
  free(field_name_);
  field_name_ = nullptr;
  field_name_length_ = 0;
}

void Entry::clear_field_value() {
  free(field_value_);
  field_value_ = nullptr;
  field_value_length_ = 0;
}

// The setter's result is dropped because a constructor cannot return it; callers learn of a
// refusal from is_valid.
void Entry::construct(const char *field, unsigned field_length) { set_field(field, field_length); }

void Entry::construct(const char *field) { set_field(field); }

void Entry::construct(const char *field_name, const char *field_value, unsigned field_value_length) {
  // The value is set only once the name is accepted. Otherwise compose_field, run for the value,
  // would set is_valid_ back to true and hide the refused name.
  if (set_field_name(field_name)) set_field_value(field_value, field_value_length);
}

void Entry::construct(const char *field_name, const char *field_value) {
  if (set_field_name(field_name)) set_field_value(field_value);
}

// Rebuilds the whole field from the two halves, the reverse of parse_field. TITLE and Blue give 5
// + 1 + 4 = 10 bytes in an 11-byte buffer: '=' at offset 5, the value from 6, the NUL at 10.
void Entry::compose_field() {
  clear_entry();
  // Computed in 64 bits; a field the 32-bit length cannot hold is refused.
  const uint64_t length = uint64_t{field_name_length_} + 1 + field_value_length_;
  if (length > kMaxLength) {
    is_valid_ = false;
    return;
  }
  auto *field = static_cast<char *>(malloc(length + 1));
  if (field == nullptr) {
    is_valid_ = false;
    return;
  }
  // A half that was never set is null with length zero, so its copy is skipped.
  if (field_name_length_ > 0) memcpy(field, field_name_, field_name_length_);
  field[field_name_length_] = '=';
  if (field_value_length_ > 0) memcpy(field + field_name_length_ + 1, field_value_, field_value_length_);
  field[length] = '\0';
  entry_.entry = reinterpret_cast<FLAC__byte *>(field);
  entry_.length = static_cast<FLAC__uint32>(length);
  is_valid_ = true;
}

// Splits the stored field into fresh copies of name and value. "ARTIST=a=b" has 10 bytes and its
// first '=' at offset 6, giving a 6-byte name and a value of 10 - 6 - 1 = 3 bytes, "a=b".
void Entry::parse_field() {
  clear_field_name();
  clear_field_value();
  const char *field = reinterpret_cast<const char *>(entry_.entry);
  // The first '=' is the separator; later ones belong to the value.
  const auto *equals = static_cast<const char *>(memchr(field, '=', entry_.length));
  // A legal field always has one; the whole field is the name otherwise.
  const size_t name_length = equals == nullptr ? entry_.length : static_cast<size_t>(equals - field);
  const size_t value_length = equals == nullptr ? 0 : entry_.length - name_length - 1;
  field_name_ = copy_terminated(field, name_length);
  field_value_ = copy_terminated(field + name_length + (equals == nullptr ? 0 : 1), value_length);
  // Both halves are kept or neither, so a failed allocation never leaves a name without its value.
  if (field_name_ == nullptr || field_value_ == nullptr) {
    clear_field_name();
    clear_field_value();
    is_valid_ = false;
    return;
  }
  field_name_length_ = static_cast<unsigned>(name_length);
  field_value_length_ = static_cast<unsigned>(value_length);
  is_valid_ = true;
}

// ---- CueSheet::Track ----

using Track = CueSheet::Track;

// A failed allocation leaves object_ null, which is_valid reports.
Track::Track() : object_(::FLAC__metadata_object_cuesheet_track_new()) {}

// The track works on its own clone, so the record passed in stays with its owner and later changes
// do not pass between them.
Track::Track(const ::FLAC__StreamMetadata_CueSheet_Track *track)
    : object_(::FLAC__metadata_object_cuesheet_track_clone(track)) {}

Track::Track(const Track &track) : object_(::FLAC__metadata_object_cuesheet_track_clone(track.object_)) {}

Track &Track::operator=(const Track &track) {
  // Deleting first would destroy the record that is about to be cloned.
  if (&track == this) return *this;
  if (object_ != nullptr) ::FLAC__metadata_object_cuesheet_track_delete(object_);
  object_ = ::FLAC__metadata_object_cuesheet_track_clone(track.object_);
  return *this;
}

Track::~Track() {
  if (object_ != nullptr) ::FLAC__metadata_object_cuesheet_track_delete(object_);
}

// Ask this before using the accessors below, which follow object_ without testing it.
bool Track::is_valid() const { return object_ != nullptr; }

::FLAC__StreamMetadata_CueSheet_Index Track::get_index(unsigned index) const { return object_->indices[index]; }

void Track::set_index(unsigned index, const ::FLAC__StreamMetadata_CueSheet_Index &point) {
  // Replaces an index point that already exists; the array is not grown and the position is not
  // checked, so index must be below the track's number of indices.
  object_->indices[index] = point;
}

// Only the lowest bit is kept, as the record's type is a one-bit flag: 1 stays 1, while 2 becomes
// 0.
void Track::set_type(unsigned value) { object_->type = value & 1u; }

void Track::set_isrc(const char value[12]) {
  // Exactly 12 bytes are read, whether or not a NUL comes earlier, so the caller must supply them
  // all; the record's 13th byte holds the terminator.
  memcpy(object_->isrc, value, 12);
  object_->isrc[12] = '\0';
}

}  // namespace Metadata
}  // namespace FLAC
