/* sorvanewrap's metadata classes: one class per FLAC metadata block type around one sorvane record, and the
 * value classes for Vorbis comment entries and cue sheet tracks. */
#ifndef SORVANEWRAP_METADATA_H
#define SORVANEWRAP_METADATA_H

#ifndef __cplusplus
#error "sorvanewrap is a C++ interface"
#endif

#include <cstddef>  // the library configuration, for the ABI check below

#include "sorvane.h"
#include "sorvanewrap_export.h"

static_assert(_GLIBCXX_USE_CXX11_ABI == 1, "sorvanewrap is built for the C++11 library ABI");
static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "sorvanewrap is built for 64-bit long");

namespace FLAC {
namespace Metadata {

/* Holds one record, owned or (for blocks a chain hands out) borrowed. is_valid() tells whether it holds one;
 * no other member checks. */
class SORVANEWRAP_EXPORT Prototype {
 protected:
  Prototype(const Prototype &object);
  Prototype(const ::FLAC__StreamMetadata &object);
  Prototype(const ::FLAC__StreamMetadata *object);
  /* copy true: hold a clone; false: adopt the record. */
  Prototype(::FLAC__StreamMetadata *object, bool copy);

  /* Frees an owned record; the object then holds nothing. */
  virtual void clear();

  ::FLAC__StreamMetadata *object_;

 public:
  virtual ~Prototype();

  /* Each holds a clone of the source (or, assign_object with copy false, the record itself, adopted). */
  Prototype &operator=(const Prototype &object);
  Prototype &operator=(const ::FLAC__StreamMetadata &object);
  Prototype &operator=(const ::FLAC__StreamMetadata *object);
  Prototype &assign_object(::FLAC__StreamMetadata *object, bool copy);

  bool is_valid() const { return object_ != nullptr; }
  operator bool() const { return is_valid(); }

  bool get_is_last() const;
  ::FLAC__MetadataType get_type() const;
  unsigned get_length() const;
  void set_is_last(bool value);

  /* The record itself; it stays the object's. */
  operator const ::FLAC__StreamMetadata *() const { return object_; }

 private:
  friend class Iterator;
  // Set by a chain's iterator on the blocks it hands out and takes in: the record is the chain's.
  void set_reference(bool value) { is_reference_ = value; }

  // True when the record belongs to someone else (a metadata chain); it is then never freed here.
  bool is_reference_;
};

SORVANEWRAP_EXPORT Prototype *clone(const Prototype *object);

class SORVANEWRAP_EXPORT StreamInfo : public Prototype {
 public:
  StreamInfo();
  StreamInfo(const StreamInfo &object) : Prototype(object) {}
  StreamInfo(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~StreamInfo() override;
  StreamInfo &operator=(const StreamInfo &object) {
    Prototype::operator=(object);
    return *this;
  }

  unsigned get_min_blocksize() const;
  unsigned get_max_blocksize() const;
  unsigned get_min_framesize() const;
  unsigned get_max_framesize() const;
  unsigned get_sample_rate() const;
  unsigned get_channels() const;
  unsigned get_bits_per_sample() const;
  unsigned long long get_total_samples() const;
  const FLAC__byte *get_md5sum() const;

  void set_min_blocksize(unsigned value);
  void set_max_blocksize(unsigned value);
  void set_min_framesize(unsigned value);
  void set_max_framesize(unsigned value);
  void set_sample_rate(unsigned value);
  void set_channels(unsigned value);
  void set_bits_per_sample(unsigned value);
  void set_total_samples(unsigned long long value);
  void set_md5sum(const FLAC__byte value[16]);
};

class SORVANEWRAP_EXPORT Padding : public Prototype {
 public:
  Padding();
  Padding(const Padding &object) : Prototype(object) {}
  Padding(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~Padding() override;
  Padding &operator=(const Padding &object) {
    Prototype::operator=(object);
    return *this;
  }

  void set_length(unsigned length);
};

class SORVANEWRAP_EXPORT Application : public Prototype {
 public:
  Application();
  Application(const Application &object) : Prototype(object) {}
  Application(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~Application() override;
  Application &operator=(const Application &object) {
    Prototype::operator=(object);
    return *this;
  }

  const FLAC__byte *get_id() const;
  const FLAC__byte *get_data() const;
  void set_id(const FLAC__byte value[4]);
  bool set_data(const FLAC__byte *data, unsigned length);
  /* copy false: the record takes over the buffer (malloc'd). */
  bool set_data(FLAC__byte *data, unsigned length, bool copy);
};

class SORVANEWRAP_EXPORT SeekTable : public Prototype {
 public:
  SeekTable();
  SeekTable(const SeekTable &object) : Prototype(object) {}
  SeekTable(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~SeekTable() override;
  SeekTable &operator=(const SeekTable &object) {
    Prototype::operator=(object);
    return *this;
  }

  unsigned get_num_points() const;
  ::FLAC__StreamMetadata_SeekPoint get_point(unsigned index) const;
  void set_point(unsigned index, const ::FLAC__StreamMetadata_SeekPoint &point);
  bool insert_point(unsigned index, const ::FLAC__StreamMetadata_SeekPoint &point);
  bool delete_point(unsigned index);
  bool is_legal() const;
};

class SORVANEWRAP_EXPORT VorbisComment : public Prototype {
 public:
  /* One NAME=value field, kept whole and split. An illegal field leaves the entry invalid. */
  class SORVANEWRAP_EXPORT Entry {
   public:
    Entry();
    Entry(const char *field, unsigned field_length);
    explicit Entry(const char *field);
    Entry(const char *field_name, const char *field_value, unsigned field_value_length);
    Entry(const char *field_name, const char *field_value);
    Entry(const Entry &entry);
    Entry &operator=(const Entry &entry);
    virtual ~Entry();

    virtual bool is_valid() const;

    unsigned get_field_length() const;
    unsigned get_field_name_length() const;
    unsigned get_field_value_length() const;

    ::FLAC__StreamMetadata_VorbisComment_Entry get_entry() const;
    const char *get_field() const;
    const char *get_field_name() const;
    const char *get_field_value() const;

    bool set_field(const char *field, unsigned field_length);
    bool set_field(const char *field);
    bool set_field_name(const char *field_name);
    bool set_field_value(const char *field_value, unsigned field_value_length);
    bool set_field_value(const char *field_value);

   protected:
    bool is_valid_;
    ::FLAC__StreamMetadata_VorbisComment_Entry entry_;
    char *field_name_;
    unsigned field_name_length_;
    char *field_value_;
    unsigned field_value_length_;

   private:
    void zero();
    void clear();
    void clear_entry();
    void clear_field_name();
    void clear_field_value();
    void construct(const char *field, unsigned field_length);
    void construct(const char *field);
    void construct(const char *field_name, const char *field_value, unsigned field_value_length);
    void construct(const char *field_name, const char *field_value);
    void compose_field();
    void parse_field();
  };

  VorbisComment();
  VorbisComment(const VorbisComment &object) : Prototype(object) {}
  VorbisComment(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~VorbisComment() override;
  VorbisComment &operator=(const VorbisComment &object) {
    Prototype::operator=(object);
    return *this;
  }

  unsigned get_num_comments() const;
  const FLAC__byte *get_vendor_string() const;
  Entry get_comment(unsigned index) const;

  bool set_vendor_string(const FLAC__byte *string);
  bool set_comment(unsigned index, const Entry &entry);
  bool insert_comment(unsigned index, const Entry &entry);
  bool append_comment(const Entry &entry);
  bool delete_comment(unsigned index);
};

class SORVANEWRAP_EXPORT CueSheet : public Prototype {
 public:
  /* An owned copy of one cue sheet track. */
  class SORVANEWRAP_EXPORT Track {
   protected:
    ::FLAC__StreamMetadata_CueSheet_Track *object_;

   public:
    Track();
    Track(const ::FLAC__StreamMetadata_CueSheet_Track *track);
    Track(const Track &track);
    Track &operator=(const Track &track);
    virtual ~Track();

    virtual bool is_valid() const;

    FLAC__uint64 get_offset() const { return object_->offset; }
    FLAC__byte get_number() const { return object_->number; }
    const char *get_isrc() const { return object_->isrc; }
    unsigned get_type() const { return object_->type; }
    bool get_pre_emphasis() const { return object_->pre_emphasis != 0; }
    FLAC__byte get_num_indices() const { return object_->num_indices; }
    ::FLAC__StreamMetadata_CueSheet_Index get_index(unsigned index) const;
    const ::FLAC__StreamMetadata_CueSheet_Track *get_track() const { return object_; }

    void set_offset(FLAC__uint64 value) { object_->offset = value; }
    void set_number(FLAC__byte value) { object_->number = value; }
    void set_isrc(const char value[12]);
    void set_type(unsigned value);
    void set_pre_emphasis(bool value) { object_->pre_emphasis = value ? 1 : 0; }
    void set_index(unsigned index, const ::FLAC__StreamMetadata_CueSheet_Index &point);
  };

  CueSheet();
  CueSheet(const CueSheet &object) : Prototype(object) {}
  CueSheet(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~CueSheet() override;
  CueSheet &operator=(const CueSheet &object) {
    Prototype::operator=(object);
    return *this;
  }

  const char *get_media_catalog_number() const;
  unsigned long long get_lead_in() const;
  bool get_is_cd() const;
  unsigned get_num_tracks() const;
  Track get_track(unsigned index) const;

  /* Takes up to 128 characters, stopping at a NUL. */
  void set_media_catalog_number(const char value[128]);
  void set_lead_in(unsigned long long value);
  void set_is_cd(bool value);
  void set_index(unsigned track_num, unsigned index_num, const ::FLAC__StreamMetadata_CueSheet_Index &index);

  bool insert_index(unsigned track_num, unsigned index_num, const ::FLAC__StreamMetadata_CueSheet_Index &index);
  bool delete_index(unsigned track_num, unsigned index_num);
  bool insert_track(unsigned index, const Track &track);
  bool set_track(unsigned index, const Track &track);
  bool delete_track(unsigned index);
  bool is_legal(bool check_cd_da_subset = false, const char **violation = nullptr) const;
  FLAC__uint32 calculate_cddb_id() const;
};

class SORVANEWRAP_EXPORT Picture : public Prototype {
 public:
  Picture();
  Picture(const Picture &object) : Prototype(object) {}
  Picture(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~Picture() override;
  Picture &operator=(const Picture &object) {
    Prototype::operator=(object);
    return *this;
  }

  ::FLAC__StreamMetadata_Picture_Type get_type() const;
  const char *get_mime_type() const;
  const FLAC__byte *get_description() const;
  FLAC__uint32 get_width() const;
  FLAC__uint32 get_height() const;
  FLAC__uint32 get_depth() const;
  FLAC__uint32 get_colors() const;
  FLAC__uint32 get_data_length() const;
  const FLAC__byte *get_data() const;

  void set_type(::FLAC__StreamMetadata_Picture_Type type);
  bool set_mime_type(const char *string);
  bool set_description(const FLAC__byte *string);
  void set_width(FLAC__uint32 value) const;
  void set_height(FLAC__uint32 value) const;
  void set_depth(FLAC__uint32 value) const;
  void set_colors(FLAC__uint32 value) const;
  bool set_data(const FLAC__byte *data, FLAC__uint32 data_length);
};

/* A block of a type this layer has no class for (7 to 126), or, made by the default constructor, an
 * APPLICATION block. The data members reach the data of either kind and keep the length equal to it. */
class SORVANEWRAP_EXPORT Unknown : public Prototype {
 public:
  Unknown();
  Unknown(const Unknown &object) : Prototype(object) {}
  Unknown(::FLAC__StreamMetadata *object, bool copy) : Prototype(object, copy) {}
  ~Unknown() override;
  Unknown &operator=(const Unknown &object) {
    Prototype::operator=(object);
    return *this;
  }

  const FLAC__byte *get_data() const;
  bool set_data(const FLAC__byte *data, unsigned length);
  bool set_data(FLAC__byte *data, unsigned length, bool copy);
};

/* Level 0: one block of a file. True when found; on failure the object is untouched and the pointer null.
 * The pointer forms give a new object that the caller deletes. */
SORVANEWRAP_EXPORT bool get_streaminfo(const char *filename, StreamInfo &streaminfo);
SORVANEWRAP_EXPORT bool get_tags(const char *filename, VorbisComment *&tags);
SORVANEWRAP_EXPORT bool get_tags(const char *filename, VorbisComment &tags);
SORVANEWRAP_EXPORT bool get_cuesheet(const char *filename, CueSheet *&cuesheet);
SORVANEWRAP_EXPORT bool get_cuesheet(const char *filename, CueSheet &cuesheet);
SORVANEWRAP_EXPORT bool get_picture(const char *filename, Picture *&picture, ::FLAC__StreamMetadata_Picture_Type type,
                                    const char *mime_type, const FLAC__byte *description, unsigned max_width,
                                    unsigned max_height, unsigned max_depth, unsigned max_colors);
SORVANEWRAP_EXPORT bool get_picture(const char *filename, Picture &picture, ::FLAC__StreamMetadata_Picture_Type type,
                                    const char *mime_type, const FLAC__byte *description, unsigned max_width,
                                    unsigned max_height, unsigned max_depth, unsigned max_colors);

/* Level 1: walks the blocks of a file and edits them in place. Blocks passed in stay the caller's; get_block
 * gives a new object the caller deletes (null when sorvane read none). */
class SORVANEWRAP_EXPORT SimpleIterator {
 public:
  SimpleIterator();
  virtual ~SimpleIterator();
  SimpleIterator(const SimpleIterator &) = delete;  // would delete one handle twice
  SimpleIterator &operator=(const SimpleIterator &) = delete;

  bool is_valid() const { return iterator_ != nullptr; }
  void clear();

  bool init(const char *filename, bool read_only, bool preserve_file_stats);
  ::FLAC__Metadata_SimpleIteratorStatus status();
  bool is_writable() const;
  bool next();
  bool prev();
  bool is_last() const;
  FLAC__int32 get_block_offset() const;
  ::FLAC__MetadataType get_block_type() const;
  unsigned get_block_length() const;
  bool get_application_id(FLAC__byte *id);
  Prototype *get_block();
  bool set_block(Prototype *block, bool use_padding = true);
  bool insert_block_after(Prototype *block, bool use_padding = true);
  bool delete_block(bool use_padding = true);

 protected:
  ::FLAC__Metadata_SimpleIterator *iterator_;
};

/* Level 2: all blocks of a file or stream in memory, written back by write. */
class SORVANEWRAP_EXPORT Chain {
 public:
  Chain();
  virtual ~Chain();
  Chain(const Chain &) = delete;  // would delete one handle twice
  Chain &operator=(const Chain &) = delete;

  bool is_valid() const { return chain_ != nullptr; }
  virtual void clear();

  ::FLAC__Metadata_ChainStatus status();
  bool read(const char *filename, bool is_ogg = false);
  bool read(::FLAC__IOHandle handle, ::FLAC__IOCallbacks callbacks, bool is_ogg = false);
  bool check_if_tempfile_needed(bool use_padding);
  bool write(bool use_padding = true, bool preserve_file_stats = false);
  bool write(bool use_padding, ::FLAC__IOHandle handle, ::FLAC__IOCallbacks callbacks);
  bool write(bool use_padding, ::FLAC__IOHandle handle, ::FLAC__IOCallbacks callbacks, ::FLAC__IOHandle temp_handle,
             ::FLAC__IOCallbacks temp_callbacks);
  void merge_padding();
  void sort_padding();

 protected:
  friend class Iterator;
  ::FLAC__Metadata_Chain *chain_;
};

/* Walks a chain. get_block gives a new object over the chain's own record (delete the object; the record
 * stays the chain's, usable while the chain holds it). set_block and the inserts take the block: on success
 * it is deleted and its record belongs to the chain; on failure it stays the caller's. */
class SORVANEWRAP_EXPORT Iterator {
 public:
  Iterator();
  virtual ~Iterator();
  Iterator(const Iterator &) = delete;  // would delete one handle twice
  Iterator &operator=(const Iterator &) = delete;

  bool is_valid() const { return iterator_ != nullptr; }
  virtual void clear();

  void init(Chain &chain);
  bool next();
  bool prev();
  ::FLAC__MetadataType get_block_type() const;
  Prototype *get_block();
  bool set_block(Prototype *block);
  bool delete_block(bool replace_with_padding);
  bool insert_block_before(Prototype *block);
  bool insert_block_after(Prototype *block);

 protected:
  ::FLAC__Metadata_Iterator *iterator_;

 private:
  // After sorvane took the block's record: the wrapper goes, the record stays the chain's.
  static bool hand_over(bool taken, Prototype *block);
};

namespace local {
/* Wraps the record, which the new object adopts, in the class its type selects. */
SORVANEWRAP_EXPORT Prototype *construct_block(::FLAC__StreamMetadata *object);
}  // namespace local

}  // namespace Metadata
}  // namespace FLAC

#endif
