// The block classes: each a thin object around one sorvane record, which holds every value.
#include <cstdlib>
#include <cstring>

#include "sorvanewrap_metadata.h"

namespace FLAC {
namespace Metadata {

// A copy has its own cloned record, even when the source is only a reference into a chain, so
// changing the copy does not change the chain.
Prototype::Prototype(const Prototype &object)
    : object_(::FLAC__metadata_object_clone(object.object_)), is_reference_(false) {}

Prototype::Prototype(const ::FLAC__StreamMetadata &object)
    : object_(::FLAC__metadata_object_clone(&object)), is_reference_(false) {}

Prototype::Prototype(const ::FLAC__StreamMetadata *object)
    : object_(::FLAC__metadata_object_clone(object)), is_reference_(false) {}

// With copy false the object takes the record itself and will delete it, so the record must come
// from sorvane's allocation and have no other owner. With copy true the caller keeps its record.
Prototype::Prototype(::FLAC__StreamMetadata *object, bool copy)
    : object_(copy ? ::FLAC__metadata_object_clone(object) : object), is_reference_(false) {}

// The base's clear, never a subclass's: the subclass is already gone.
Prototype::~Prototype() { Prototype::clear(); }

void Prototype::clear() {
  // A reference just lets go of its record, because the chain will free it.
  if (object_ != nullptr && !is_reference_) ::FLAC__metadata_object_delete(object_);
  // The accessors follow object_ without a test, so a cleared object needs a new record before
  // they are used again.
  object_ = nullptr;
}

// The three assignment operators lead to the pointer form below, which holds the self-assignment
// test and the cloning.
Prototype &Prototype::operator=(const Prototype &object) { return *this = object.object_; }

Prototype &Prototype::operator=(const ::FLAC__StreamMetadata &object) { return *this = &object; }

Prototype &Prototype::operator=(const ::FLAC__StreamMetadata *object) {
  // Clearing first would free the record that is about to be cloned. A reference assigned to
  // itself stays a reference.
  if (object == object_) return *this;
  clear();
  object_ = ::FLAC__metadata_object_clone(object);
  // The object now owns a clone even if it was a reference before. Assigning to a block got from
  // Iterator::get_block therefore cuts it loose from the chain: the chain's record keeps its old
  // values. Use the setters or Iterator::set_block to change the chain.
  is_reference_ = false;
  return *this;
}

// Replaces the held record by object, or by a clone of it when copy is true, and ends up as the
// owner in both cases.
Prototype &Prototype::assign_object(::FLAC__StreamMetadata *object, bool copy) {
  // Adopting the record already held must not free it first.
  if (object == object_ && !copy) {
    // Only the ownership changes here: a former reference will from now on delete the record.
    is_reference_ = false;
    return *this;
  }
  ::FLAC__StreamMetadata *held = copy ? ::FLAC__metadata_object_clone(object) : object;
  // The clone is made before this line, so copying the record already held works: the clone is
  // taken first, then the original is released.
  clear();
  object_ = held;
  is_reference_ = false;
  return *this;
}

bool Prototype::get_is_last() const { return object_->is_last != 0; }

::FLAC__MetadataType Prototype::get_type() const { return object_->type; }

// Counts the bytes of the block's body, without the 4-byte block header.
unsigned Prototype::get_length() const { return object_->length; }

void Prototype::set_is_last(bool value) { object_->is_last = value ? 1 : 0; }

// Classes are tried from the most common; an object of none of them is not ours to copy.
Prototype *clone(const Prototype *object) {
  // Each test below calls the copy constructor of the concrete class, since copying as a Prototype
  // would lose the subclass. A new block class needs a line here and a case in construct_block.
  if (object == nullptr) return nullptr;
  if (auto *o = dynamic_cast<const StreamInfo *>(object)) return new StreamInfo(*o);
  if (auto *o = dynamic_cast<const Padding *>(object)) return new Padding(*o);
  if (auto *o = dynamic_cast<const Application *>(object)) return new Application(*o);
  if (auto *o = dynamic_cast<const SeekTable *>(object)) return new SeekTable(*o);
  if (auto *o = dynamic_cast<const VorbisComment *>(object)) return new VorbisComment(*o);
  if (auto *o = dynamic_cast<const CueSheet *>(object)) return new CueSheet(*o);
  if (auto *o = dynamic_cast<const Picture *>(object)) return new Picture(*o);
  if (auto *o = dynamic_cast<const Unknown *>(object)) return new Unknown(*o);
  return nullptr;
}

namespace local {

// Wraps a record in the class that fits its type and makes that object the owner.
// Iterator::get_block then turns the ownership off again, while SimpleIterator::get_block keeps
// it. A null record gives a null block, so callers can pass sorvane's result straight in.
Prototype *construct_block(::FLAC__StreamMetadata *object) {
  if (object == nullptr) return nullptr;
  switch (object->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: return new StreamInfo(object, false);
    case FLAC__METADATA_TYPE_PADDING: return new Padding(object, false);
    case FLAC__METADATA_TYPE_APPLICATION: return new Application(object, false);
    case FLAC__METADATA_TYPE_SEEKTABLE: return new SeekTable(object, false);
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: return new VorbisComment(object, false);
    case FLAC__METADATA_TYPE_CUESHEET: return new CueSheet(object, false);
    case FLAC__METADATA_TYPE_PICTURE: return new Picture(object, false);
    // Types without a class of their own end up here. A record of type 9, say, becomes an Unknown,
    // whose data accessors read the raw body.
    default: return new Unknown(object, false);
  }
}

}  // namespace local

// ---- StreamInfo ----

StreamInfo::StreamInfo() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_STREAMINFO), false) {}
StreamInfo::~StreamInfo() = default;

// Channels and bits per sample are plain counts here, not the less-by-one form of the encoded
// stream: 16-bit stereo reads as 2 and 16.
unsigned StreamInfo::get_min_blocksize() const { return object_->data.stream_info.min_blocksize; }
unsigned StreamInfo::get_max_blocksize() const { return object_->data.stream_info.max_blocksize; }
unsigned StreamInfo::get_min_framesize() const { return object_->data.stream_info.min_framesize; }
unsigned StreamInfo::get_max_framesize() const { return object_->data.stream_info.max_framesize; }
unsigned StreamInfo::get_sample_rate() const { return object_->data.stream_info.sample_rate; }
unsigned StreamInfo::get_channels() const { return object_->data.stream_info.channels; }
unsigned StreamInfo::get_bits_per_sample() const { return object_->data.stream_info.bits_per_sample; }
unsigned long long StreamInfo::get_total_samples() const { return object_->data.stream_info.total_samples; }
// Points at the 16 raw bytes inside the record, with no terminator; it goes stale when the object
// gets another record.
const FLAC__byte *StreamInfo::get_md5sum() const { return object_->data.stream_info.md5sum; }

// The setters store values unchecked, so keeping them within the format's ranges, and minimum no
// greater than maximum, is up to the caller.
void StreamInfo::set_min_blocksize(unsigned value) { object_->data.stream_info.min_blocksize = value; }
void StreamInfo::set_max_blocksize(unsigned value) { object_->data.stream_info.max_blocksize = value; }
void StreamInfo::set_min_framesize(unsigned value) { object_->data.stream_info.min_framesize = value; }
void StreamInfo::set_max_framesize(unsigned value) { object_->data.stream_info.max_framesize = value; }
void StreamInfo::set_sample_rate(unsigned value) { object_->data.stream_info.sample_rate = value; }
void StreamInfo::set_channels(unsigned value) { object_->data.stream_info.channels = value; }
void StreamInfo::set_bits_per_sample(unsigned value) { object_->data.stream_info.bits_per_sample = value; }
void StreamInfo::set_total_samples(unsigned long long value) { object_->data.stream_info.total_samples = value; }
// Exactly 16 bytes are read from value.
void StreamInfo::set_md5sum(const FLAC__byte value[16]) { memcpy(object_->data.stream_info.md5sum, value, 16); }

// ---- Padding ----

Padding::Padding() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING), false) {}
Padding::~Padding() = default;

// Padding has no stored content, so changing its size means changing this number alone. A length
// of 4096 takes 4100 bytes in the file with the block header.
void Padding::set_length(unsigned length) { object_->length = length; }

// ---- Application ----

Application::Application() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION), false) {}
Application::~Application() = default;

// The id is four bytes without a terminator, so it cannot be printed or compared as a C string.
const FLAC__byte *Application::get_id() const { return object_->data.application.id; }
const FLAC__byte *Application::get_data() const { return object_->data.application.data; }
void Application::set_id(const FLAC__byte value[4]) { memcpy(object_->data.application.id, value, 4); }

bool Application::set_data(const FLAC__byte *data, unsigned length) {
  // Copied, so the caller's buffer is only read.
  return ::FLAC__metadata_object_application_set_data(object_, const_cast<FLAC__byte *>(data), length, true) != 0;
}

bool Application::set_data(FLAC__byte *data, unsigned length, bool copy) {
  // With copy false the record takes over the buffer and later frees it, so the buffer must come
  // from malloc and the caller must not free it after success.
  return ::FLAC__metadata_object_application_set_data(object_, data, length, copy) != 0;
}

// ---- SeekTable ----

SeekTable::SeekTable() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE), false) {}
SeekTable::~SeekTable() = default;

unsigned SeekTable::get_num_points() const { return object_->data.seek_table.num_points; }

::FLAC__StreamMetadata_SeekPoint SeekTable::get_point(unsigned index) const {
  // index is not checked and must be below get_num_points. The point comes back by value, so a
  // change to it takes effect only through set_point.
  return object_->data.seek_table.points[index];
}

void SeekTable::set_point(unsigned index, const ::FLAC__StreamMetadata_SeekPoint &point) {
  ::FLAC__metadata_object_seektable_set_point(object_, index, point);
}

// Later points move up by one, so positions the caller noted before the call may have shifted; an
// index equal to the number of points appends.
bool SeekTable::insert_point(unsigned index, const ::FLAC__StreamMetadata_SeekPoint &point) {
  return ::FLAC__metadata_object_seektable_insert_point(object_, index, point) != 0;
}

bool SeekTable::delete_point(unsigned index) {
  return ::FLAC__metadata_object_seektable_delete_point(object_, index) != 0;
}

// The editing calls above do not keep the points in order. Run this after a series of edits to
// check that they are sorted by sample number without duplicates.
bool SeekTable::is_legal() const { return ::FLAC__metadata_object_seektable_is_legal(object_) != 0; }

// ---- VorbisComment ----

VorbisComment::VorbisComment() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT), false) {}
VorbisComment::~VorbisComment() = default;

unsigned VorbisComment::get_num_comments() const { return object_->data.vorbis_comment.num_comments; }

const FLAC__byte *VorbisComment::get_vendor_string() const { return object_->data.vorbis_comment.vendor_string.entry; }

VorbisComment::Entry VorbisComment::get_comment(unsigned index) const {
  // index is not checked here and must be below get_num_comments.
  const ::FLAC__StreamMetadata_VorbisComment_Entry &e = object_->data.vorbis_comment.comments[index];
  // The Entry gets its own copy of the text and is checked and split on the way, so is_valid tells
  // whether the stored comment is legal. Changing it does not touch the record until it is passed
  // to set_comment.
  return Entry(reinterpret_cast<const char *>(e.entry), e.length);
}

bool VorbisComment::set_vendor_string(const FLAC__byte *string) {
  const size_t length = strlen(reinterpret_cast<const char *>(string));
  if (length > 0xFFFFFFFFu) return false;  // the record's length field is 32 bits
  // This struct only borrows the caller's string for the call; the true passed below makes sorvane
  // keep a copy.
  const ::FLAC__StreamMetadata_VorbisComment_Entry vendor = {static_cast<FLAC__uint32>(length),
                                                             const_cast<FLAC__byte *>(string)};
  return ::FLAC__metadata_object_vorbiscomment_set_vendor_string(object_, vendor, true) != 0;
}

// An invalid entry never reaches the record; sorvane checks the legal ones again.
bool VorbisComment::set_comment(unsigned index, const Entry &entry) {
  // get_entry returns a struct that still points into the entry's own buffer. The final true has
  // sorvane copy the bytes; without it, the record and the entry would both free the same buffer.
  return entry.is_valid() && ::FLAC__metadata_object_vorbiscomment_set_comment(object_, index, entry.get_entry(), true);
}

bool VorbisComment::insert_comment(unsigned index, const Entry &entry) {
  // The validity test comes first and stops the call, so false can mean a bad entry as well as a
  // failure in sorvane.
  return entry.is_valid() &&
         ::FLAC__metadata_object_vorbiscomment_insert_comment(object_, index, entry.get_entry(), true);
}

bool VorbisComment::append_comment(const Entry &entry) {
  return entry.is_valid() && ::FLAC__metadata_object_vorbiscomment_append_comment(object_, entry.get_entry(), true);
}

bool VorbisComment::delete_comment(unsigned index) {
  // Later comments move down by one, so a loop that deletes by index should run from the end or
  // stay at the same index after a deletion.
  return ::FLAC__metadata_object_vorbiscomment_delete_comment(object_, index) != 0;
}

// ---- CueSheet ----

CueSheet::CueSheet() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET), false) {}
CueSheet::~CueSheet() = default;

const char *CueSheet::get_media_catalog_number() const { return object_->data.cue_sheet.media_catalog_number; }
unsigned long long CueSheet::get_lead_in() const { return object_->data.cue_sheet.lead_in; }
bool CueSheet::get_is_cd() const { return object_->data.cue_sheet.is_cd != 0; }
unsigned CueSheet::get_num_tracks() const { return object_->data.cue_sheet.num_tracks; }

// The Track clones the record it is given, so editing it leaves the cue sheet alone until
// set_track stores it back. index is not checked and must be below get_num_tracks.
CueSheet::Track CueSheet::get_track(unsigned index) const { return Track(object_->data.cue_sheet.tracks + index); }

void CueSheet::set_media_catalog_number(const char value[128]) {
  // A shorter, terminated text is read only up to its NUL; the rest of the field is zeroed.
  char *number = object_->data.cue_sheet.media_catalog_number;
  // The search for the NUL stops at 128, so a full-length number needs no terminator.
  const size_t length = strnlen(value, 128);
  memcpy(number, value, length);
  // The field has 129 bytes, so at least one zero follows the text. A 13-digit number copies 13
  // bytes and zeroes 116; a full 128 leaves exactly one for the terminator.
  memset(number + length, 0, 129 - length);
}

void CueSheet::set_lead_in(unsigned long long value) { object_->data.cue_sheet.lead_in = value; }
void CueSheet::set_is_cd(bool value) { object_->data.cue_sheet.is_cd = value ? 1 : 0; }

void CueSheet::set_index(unsigned track_num, unsigned index_num, const ::FLAC__StreamMetadata_CueSheet_Index &index) {
  // Overwrites an existing index point in place; neither position is checked, and both the track
  // and the index must exist. insert_index is the one that makes room.
  object_->data.cue_sheet.tracks[track_num].indices[index_num] = index;
}

bool CueSheet::insert_index(unsigned track_num, unsigned index_num,
                            const ::FLAC__StreamMetadata_CueSheet_Index &index) {
  // Goes through sorvane because the track's index array has to grow, which can fail.
  return ::FLAC__metadata_object_cuesheet_track_insert_index(object_, track_num, index_num, index) != 0;
}

bool CueSheet::delete_index(unsigned track_num, unsigned index_num) {
  return ::FLAC__metadata_object_cuesheet_track_delete_index(object_, track_num, index_num) != 0;
}

// The track's record is copied by sorvane, so the track stays the caller's.
bool CueSheet::insert_track(unsigned index, const Track &track) {
  // The const_cast only fits sorvane's signature; with the final true the track is cloned, not
  // taken over.
  return ::FLAC__metadata_object_cuesheet_insert_track(
             object_, index, const_cast<::FLAC__StreamMetadata_CueSheet_Track *>(track.get_track()), true) != 0;
}

bool CueSheet::set_track(unsigned index, const Track &track) {
  // Replaces the track at index with a clone; this is the way to store a Track that get_track
  // returned and the caller then edited.
  return ::FLAC__metadata_object_cuesheet_set_track(
             object_, index, const_cast<::FLAC__StreamMetadata_CueSheet_Track *>(track.get_track()), true) != 0;
}

bool CueSheet::delete_track(unsigned index) {
  return ::FLAC__metadata_object_cuesheet_delete_track(object_, index) != 0;
}

bool CueSheet::is_legal(bool check_cd_da_subset, const char **violation) const {
  // check_cd_da_subset adds the stricter CD-DA rules to the general ones.
  return ::FLAC__metadata_object_cuesheet_is_legal(object_, check_cd_da_subset, violation) != 0;
}

FLAC__uint32 CueSheet::calculate_cddb_id() const { return ::FLAC__metadata_object_cuesheet_calculate_cddb_id(object_); }

// ---- Picture ----

Picture::Picture() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE), false) {}
Picture::~Picture() = default;

::FLAC__StreamMetadata_Picture_Type Picture::get_type() const { return object_->data.picture.type; }
const char *Picture::get_mime_type() const { return object_->data.picture.mime_type; }
const FLAC__byte *Picture::get_description() const { return object_->data.picture.description; }
FLAC__uint32 Picture::get_width() const { return object_->data.picture.width; }
FLAC__uint32 Picture::get_height() const { return object_->data.picture.height; }
FLAC__uint32 Picture::get_depth() const { return object_->data.picture.depth; }
FLAC__uint32 Picture::get_colors() const { return object_->data.picture.colors; }
FLAC__uint32 Picture::get_data_length() const { return object_->data.picture.data_length; }
const FLAC__byte *Picture::get_data() const { return object_->data.picture.data; }

// Sets the kind of picture, not the type of the block. Picture::get_type likewise hides the base's
// get_type; the block type is read with Prototype::get_type.
void Picture::set_type(::FLAC__StreamMetadata_Picture_Type type) { object_->data.picture.type = type; }
// These setters can be const because they write through object_: the pointer stays the same and
// only the record behind it changes.
void Picture::set_width(FLAC__uint32 value) const { object_->data.picture.width = value; }
void Picture::set_height(FLAC__uint32 value) const { object_->data.picture.height = value; }
void Picture::set_depth(FLAC__uint32 value) const { object_->data.picture.depth = value; }
void Picture::set_colors(FLAC__uint32 value) const { object_->data.picture.colors = value; }

bool Picture::set_mime_type(const char *string) {
  // Text and image data go through sorvane rather than being stored directly as the width is,
  // since their size counts in the block's length, which must follow. The string is copied.
  return ::FLAC__metadata_object_picture_set_mime_type(object_, const_cast<char *>(string), true) != 0;
}

bool Picture::set_description(const FLAC__byte *string) {
  return ::FLAC__metadata_object_picture_set_description(object_, const_cast<FLAC__byte *>(string), true) != 0;
}

// The image bytes are not examined, so width, height, depth and colors have to be set separately
// to match them.
bool Picture::set_data(const FLAC__byte *data, FLAC__uint32 data_length) {
  return ::FLAC__metadata_object_picture_set_data(object_, const_cast<FLAC__byte *>(data), data_length, true) != 0;
}

// ---- Unknown ----

Unknown::Unknown() : Prototype(::FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION), false) {}
Unknown::~Unknown() = default;

// An APPLICATION record (the default constructor's) keeps its data after the id; a record of type 7 or
// more keeps it at the start of the body, and its length counts no id.
const FLAC__byte *Unknown::get_data() const {
  return object_->type == FLAC__METADATA_TYPE_APPLICATION ? object_->data.application.data : object_->data.unknown.data;
}

bool Unknown::set_data(const FLAC__byte *data, unsigned length) {
  // Dropping const is sound because copy is true: both paths of the other overload then only read
  // the buffer.
  return set_data(const_cast<FLAC__byte *>(data), length, true);
}

bool Unknown::set_data(FLAC__byte *data, unsigned length, bool copy) {
  // sorvane keeps the length here, counting the id: 10 bytes of data make a block length of 14.
  // The path below would store 10 for the same data.
  if (object_->type == FLAC__METADATA_TYPE_APPLICATION)
    return ::FLAC__metadata_object_application_set_data(object_, data, length, copy) != 0;
  FLAC__byte *stored = data;
  // The new copy is made before the old data is freed, so a failed allocation leaves the record as
  // it was, and data may even point into the old buffer.
  if (copy && data != nullptr && length > 0) {
    stored = static_cast<FLAC__byte *>(malloc(length));
    if (stored == nullptr) return false;
    memcpy(stored, data, length);
  } else if (copy) {
    // A copy of nothing is stored as null, so the old data is simply dropped.
    stored = nullptr;
  }
  // The record's buffer is released with free, so one handed over with copy false has to come from
  // malloc.
  free(object_->data.unknown.data);
  object_->data.unknown.data = stored;
  // Pointer and length are kept in step: a null pointer passed with length 8 is stored as null
  // with length 0.
  object_->length = stored == nullptr ? 0 : length;
  return true;
}

}  // namespace Metadata
}  // namespace FLAC
