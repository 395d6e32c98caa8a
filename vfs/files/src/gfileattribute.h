// Attribute values (the tagged union that GFileInfo stores per attribute) and the built-in attribute ids,
// whose numbers are fixed by the order in which the registry is seeded.
#pragma once

#include "streamio_internal.h"

// Namespace number in bits 31..20, position within the namespace in bits 19..0.
#define G_FILE_ATTRIBUTE_ID_NAMESPACE_MASK 0xFFF00000u
// Shifting an id right by this gives its namespace number: 0x50000c becomes 5, and the low 20 bits
// leave position 12.
#define G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT 20

// Positions start at 1, so no built-in id has a zero position. Seeding a name ahead of others
// would shift the ones behind it and break these constants, so the seed order and this list must
// change together.
#define G_FILE_ATTRIBUTE_ID_STANDARD_TYPE 0x100001u
#define G_FILE_ATTRIBUTE_ID_STANDARD_IS_HIDDEN 0x100002u
#define G_FILE_ATTRIBUTE_ID_STANDARD_IS_BACKUP 0x100003u
#define G_FILE_ATTRIBUTE_ID_STANDARD_IS_SYMLINK 0x100004u
#define G_FILE_ATTRIBUTE_ID_STANDARD_IS_VIRTUAL 0x100005u
#define G_FILE_ATTRIBUTE_ID_STANDARD_NAME 0x100006u
#define G_FILE_ATTRIBUTE_ID_STANDARD_DISPLAY_NAME 0x100007u
#define G_FILE_ATTRIBUTE_ID_STANDARD_EDIT_NAME 0x100008u
#define G_FILE_ATTRIBUTE_ID_STANDARD_COPY_NAME 0x100009u
// Positions are hexadecimal: 9 is followed by a, and 0x100010 further down is position 16, not 10.
#define G_FILE_ATTRIBUTE_ID_STANDARD_DESCRIPTION 0x10000au
#define G_FILE_ATTRIBUTE_ID_STANDARD_ICON 0x10000bu
#define G_FILE_ATTRIBUTE_ID_STANDARD_CONTENT_TYPE 0x10000cu
#define G_FILE_ATTRIBUTE_ID_STANDARD_FAST_CONTENT_TYPE 0x10000du
#define G_FILE_ATTRIBUTE_ID_STANDARD_SIZE 0x10000eu
#define G_FILE_ATTRIBUTE_ID_STANDARD_ALLOCATED_SIZE 0x10000fu
#define G_FILE_ATTRIBUTE_ID_STANDARD_SYMLINK_TARGET 0x100010u
#define G_FILE_ATTRIBUTE_ID_STANDARD_TARGET_URI 0x100011u
#define G_FILE_ATTRIBUTE_ID_STANDARD_SORT_ORDER 0x100012u
// A new namespace raises the upper part by one and starts again at position 1.
#define G_FILE_ATTRIBUTE_ID_ETAG_VALUE 0x200001u
#define G_FILE_ATTRIBUTE_ID_ID_FILE 0x300001u
#define G_FILE_ATTRIBUTE_ID_ID_FILESYSTEM 0x300002u
#define G_FILE_ATTRIBUTE_ID_ACCESS_CAN_READ 0x400001u
#define G_FILE_ATTRIBUTE_ID_ACCESS_CAN_WRITE 0x400002u
#define G_FILE_ATTRIBUTE_ID_ACCESS_CAN_EXECUTE 0x400003u
#define G_FILE_ATTRIBUTE_ID_ACCESS_CAN_DELETE 0x400004u
#define G_FILE_ATTRIBUTE_ID_ACCESS_CAN_TRASH 0x400005u
#define G_FILE_ATTRIBUTE_ID_ACCESS_CAN_RENAME 0x400006u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_MOUNT 0x500001u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_UNMOUNT 0x500002u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_EJECT 0x500003u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_UNIX_DEVICE 0x500004u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_UNIX_DEVICE_FILE 0x500005u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_HAL_UDI 0x500006u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_START 0x500007u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_START_DEGRADED 0x500008u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_STOP 0x500009u
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_START_STOP_TYPE 0x50000au
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_CAN_POLL 0x50000bu
#define G_FILE_ATTRIBUTE_ID_MOUNTABLE_IS_MEDIA_CHECK_AUTOMATIC 0x50000cu
// Each time takes two neighbouring positions, the plain id and then its _USEC id, such as 0x600003
// and 0x600004 for access.
#define G_FILE_ATTRIBUTE_ID_TIME_MODIFIED 0x600001u
#define G_FILE_ATTRIBUTE_ID_TIME_MODIFIED_USEC 0x600002u
#define G_FILE_ATTRIBUTE_ID_TIME_ACCESS 0x600003u
#define G_FILE_ATTRIBUTE_ID_TIME_ACCESS_USEC 0x600004u
#define G_FILE_ATTRIBUTE_ID_TIME_CHANGED 0x600005u
#define G_FILE_ATTRIBUTE_ID_TIME_CHANGED_USEC 0x600006u
#define G_FILE_ATTRIBUTE_ID_TIME_CREATED 0x600007u
#define G_FILE_ATTRIBUTE_ID_TIME_CREATED_USEC 0x600008u
#define G_FILE_ATTRIBUTE_ID_UNIX_DEVICE 0x700001u
#define G_FILE_ATTRIBUTE_ID_UNIX_INODE 0x700002u
#define G_FILE_ATTRIBUTE_ID_UNIX_MODE 0x700003u
#define G_FILE_ATTRIBUTE_ID_UNIX_NLINK 0x700004u
#define G_FILE_ATTRIBUTE_ID_UNIX_UID 0x700005u
#define G_FILE_ATTRIBUTE_ID_UNIX_GID 0x700006u
#define G_FILE_ATTRIBUTE_ID_UNIX_RDEV 0x700007u
#define G_FILE_ATTRIBUTE_ID_UNIX_BLOCK_SIZE 0x700008u
#define G_FILE_ATTRIBUTE_ID_UNIX_BLOCKS 0x700009u
#define G_FILE_ATTRIBUTE_ID_UNIX_IS_MOUNTPOINT 0x70000au
#define G_FILE_ATTRIBUTE_ID_DOS_IS_ARCHIVE 0x800001u
#define G_FILE_ATTRIBUTE_ID_DOS_IS_SYSTEM 0x800002u
#define G_FILE_ATTRIBUTE_ID_OWNER_USER 0x900001u
#define G_FILE_ATTRIBUTE_ID_OWNER_USER_REAL 0x900002u
#define G_FILE_ATTRIBUTE_ID_OWNER_GROUP 0x900003u
#define G_FILE_ATTRIBUTE_ID_THUMBNAIL_PATH 0xa00001u
#define G_FILE_ATTRIBUTE_ID_THUMBNAILING_FAILED 0xa00002u
#define G_FILE_ATTRIBUTE_ID_PREVIEW_ICON 0xb00001u
#define G_FILE_ATTRIBUTE_ID_FILESYSTEM_SIZE 0xc00001u
#define G_FILE_ATTRIBUTE_ID_FILESYSTEM_FREE 0xc00002u
#define G_FILE_ATTRIBUTE_ID_FILESYSTEM_TYPE 0xc00003u
#define G_FILE_ATTRIBUTE_ID_FILESYSTEM_READONLY 0xc00004u
#define G_FILE_ATTRIBUTE_ID_FILESYSTEM_USE_PREVIEW 0xc00005u
#define G_FILE_ATTRIBUTE_ID_PELLAM_BACKEND 0xd00001u
#define G_FILE_ATTRIBUTE_ID_SELINUX_CONTEXT 0xe00001u
// The last built-in namespace, number 15; the 12 bits of the mask leave room for numbers up to
// 4095.
#define G_FILE_ATTRIBUTE_ID_TRASH_ITEM_COUNT 0xf00001u

// The type tag alone tells which union member may be read and whether clearing has something to
// release. Copying the struct by plain assignment shares the pointers, so a real copy goes through
// _g_file_attribute_value_set or the dup.
struct GFileAttributeValue {
  guint32 type : 8;  // a GFileAttributeType; 0 holds nothing
  // Independent of the content: clearing and the typed setters leave it alone, while
  // _g_file_attribute_value_set copies it from the source.
  guint32 status : 8;  // a GFileAttributeStatus
  union {
    gboolean boolean;
    gint32 int32;
    guint32 uint32;
    gint64 int64;
    guint64 uint64;
    // Serves both STRING and BYTE_STRING; the tag decides whether the text form escapes it.
    char *string;
    // A vector ended by a null element; the value owns the vector and its strings unless it was
    // set without duplicate.
    char **stringv;
    // Holds one reference of its own, again unless it was set without duplicate.
    GObject *obj;
  } u;
};

// Returns a zeroed value, unset and with status 0, to be released with
// _g_file_attribute_value_free.
GFileAttributeValue *_g_file_attribute_value_new(void);
void _g_file_attribute_value_free(GFileAttributeValue *attr);
// For a value that lives on, such as one inside another struct: its content goes, the struct stays
// usable for the next setter.
void _g_file_attribute_value_clear(GFileAttributeValue *attr);
void _g_file_attribute_value_set(GFileAttributeValue *attr, const GFileAttributeValue *new_value);
// The result is separately allocated and owned by the caller. For an object, only the reference is
// new; both values point to the same object.
GFileAttributeValue *_g_file_attribute_value_dup(const GFileAttributeValue *other);
// The pointer may lead straight into attr, so it must not be freed or kept past the next change.
gpointer _g_file_attribute_value_peek_as_pointer(GFileAttributeValue *attr);
// One-way text for display: the result does not carry the type, so a uint32 of 5 and the string 5
// look alike.
char *_g_file_attribute_value_as_string(const GFileAttributeValue *attr);

// The getters want the exact type and hand out the stored data without copying. Strings, vectors
// and objects obtained here stay valid only while attr keeps them.
const char *_g_file_attribute_value_get_string(const GFileAttributeValue *attr);
const char *_g_file_attribute_value_get_byte_string(const GFileAttributeValue *attr);
char **_g_file_attribute_value_get_stringv(const GFileAttributeValue *attr);
gboolean _g_file_attribute_value_get_boolean(const GFileAttributeValue *attr);
guint32 _g_file_attribute_value_get_uint32(const GFileAttributeValue *attr);
gint32 _g_file_attribute_value_get_int32(const GFileAttributeValue *attr);
guint64 _g_file_attribute_value_get_uint64(const GFileAttributeValue *attr);
gint64 _g_file_attribute_value_get_int64(const GFileAttributeValue *attr);
GObject *_g_file_attribute_value_get_object(const GFileAttributeValue *attr);

// Stores the value behind value_p (a string, array or object pointer itself, or the address of a number);
// without duplicate the value borrows the caller's data and must not be cleared.
void _g_file_attribute_value_set_from_pointer(GFileAttributeValue *attr, GFileAttributeType type, gpointer value_p,
                                              gboolean duplicate);
// The typed setters replace the old content, whatever its type was, and keep their own copy or
// reference, so the caller's data may be released afterwards. Null strings, vectors and objects
// are refused with a critical warning and change nothing.
void _g_file_attribute_value_set_string(GFileAttributeValue *attr, const char *string);
void _g_file_attribute_value_set_byte_string(GFileAttributeValue *attr, const char *string);
void _g_file_attribute_value_set_stringv(GFileAttributeValue *attr, char **value);
// Normalizes to 0 or 1, which _g_file_attribute_value_set_from_pointer does not do for a boolean.
void _g_file_attribute_value_set_boolean(GFileAttributeValue *attr, gboolean value);
void _g_file_attribute_value_set_uint32(GFileAttributeValue *attr, guint32 value);
void _g_file_attribute_value_set_int32(GFileAttributeValue *attr, gint32 value);
void _g_file_attribute_value_set_uint64(GFileAttributeValue *attr, guint64 value);
void _g_file_attribute_value_set_int64(GFileAttributeValue *attr, gint64 value);
void _g_file_attribute_value_set_object(GFileAttributeValue *attr, GObject *obj);

// ---- The attribute-id registry and the id forms of GFileInfo and the matcher ----

// The id of an attribute name, registering the name on first use.
guint32 _g_file_attribute_lookup_id(const char *attribute);
// The registry's own copy of the name of id.
const char *_g_file_attribute_name_of(guint32 id);

// Takes the attribute's name, unlike the functions below, which expect an id.
GFileAttributeValue *_g_file_info_get_attribute_value(GFileInfo *info, const char *attribute);
// The id is either one of the constants above or the result of _g_file_attribute_lookup_id.
gboolean _g_file_attribute_matcher_matches_id(GFileAttributeMatcher *matcher, guint32 id);
// The generic form gets its type as an argument, so type and value_p must agree; the forms below
// fix the type by their signature.
void _g_file_info_set_attribute_by_id(GFileInfo *info, guint32 id, GFileAttributeType type, gpointer value_p);
void _g_file_info_set_attribute_string_by_id(GFileInfo *info, guint32 id, const char *value);
void _g_file_info_set_attribute_byte_string_by_id(GFileInfo *info, guint32 id, const char *value);
void _g_file_info_set_attribute_stringv_by_id(GFileInfo *info, guint32 id, char **value);
void _g_file_info_set_attribute_object_by_id(GFileInfo *info, guint32 id, GObject *value);
void _g_file_info_set_attribute_boolean_by_id(GFileInfo *info, guint32 id, gboolean value);
void _g_file_info_set_attribute_uint32_by_id(GFileInfo *info, guint32 id, guint32 value);
void _g_file_info_set_attribute_int32_by_id(GFileInfo *info, guint32 id, gint32 value);
void _g_file_info_set_attribute_uint64_by_id(GFileInfo *info, guint32 id, guint64 value);
void _g_file_info_set_attribute_int64_by_id(GFileInfo *info, guint32 id, gint64 value);
