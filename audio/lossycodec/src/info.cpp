// Stream information and comments: the three header packets (identification, comment, setup), their
// validity rules and order, the comment editing and lookup calls, and the back-end tables by type.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"
#include "psy.h"

using namespace lossycodec;

// Reads and writes the three header packets that open a stream, and edits the tag list carried in
// the second. On reading, vorbis_synthesis_headerin checks the packet type and magic, then hands
// the rest to one unpacker per type; a nonzero rate and a non-null vendor record which headers
// have already arrived. On writing, vorbis_analysis_headerout runs the matching packers through
// one bit writer and keeps the results in the encoder's back-end state. Floors, residues and
// mappings go through per-type tables, which also supply the functions that free them. The
// unpackers clear the caller's structure on nearly every failure.
const vorbis_info_floor_funcs *const lossycodec::_floor_P[kFloorTypes] = {&floor0_exportbundle, &floor1_exportbundle};
// The position in each table is the type number stored in the setup header, so reordering entries
// changes which back end a stream selects. A new type goes at the end.
const vorbis_info_residue_funcs *const lossycodec::_residue_P[kResidueTypes] = {
    &residue0_exportbundle, &residue1_exportbundle, &residue2_exportbundle};
const vorbis_info_mapping_funcs *const lossycodec::_mapping_P[kMappingTypes] = {&mapping0_exportbundle};

namespace {

constexpr char kVersionString[] = "Vellum.Org lossycodec 1.2.3";
constexpr char kVendorString[] = "Vellum.Org lossycodec I 20090709";
constexpr char kMagic[] = "vorbis";
// Counts the letters without the terminating NUL, which is never written to a packet.
constexpr int kMagicBytes = 6;
constexpr int kIdHeader = 1;
constexpr int kCommentHeader = 3;
constexpr int kSetupHeader = 5;
constexpr int kCommentFixedBytes = 8;  // the vendor length field must leave room for the count field

// Does not stop when the packet runs out: a failed read gives a negative value that is stored as a
// byte like any other. Callers therefore detect truncation by a length check beforehand, the magic
// comparison or the closing bit.
void read_bytes(oggpack *o, char *buf, int bytes) {
  while (bytes--) *buf++ = static_cast<char>(oggpack_read(o, 8));
}

// The cast to uint8_t keeps bytes above 127, such as those of UTF-8 text, from being sign-extended
// into the upper bits of the value written.
void write_bytes(oggpack *o, const char *s, int bytes) {
  while (bytes--) oggpack_write(o, static_cast<uint8_t>(*s++), 8);
}

// Follows the strcmp convention, with 0 for a match. Both strings must have n readable bytes, as
// there is no stop at a NUL.
int tagcompare(const char *s1, const char *s2, int n) {
  // toupper is undefined for negative values other than EOF, hence the casts for chars above 127.
  for (int c = 0; c < n; c++)
    if (std::toupper(static_cast<unsigned char>(s1[c])) != std::toupper(static_cast<unsigned char>(s2[c]))) return 1;
  return 0;
}

// Expects codec_setup to be allocated, which vorbis_synthesis_headerin checks first. A wrong
// version returns with the setup still in place and the rate still 0, while later failures clear
// the whole structure, so it needs vorbis_info_init before it can be used again.
int unpack_info(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
  vi->version = oggpack_read(opb, 32);
  if (vi->version != 0) return OV_BAD_VERSION;
  vi->channels = oggpack_read(opb, 8);
  vi->rate = oggpack_read(opb, 32);
  vi->bitrate_upper = oggpack_read(opb, 32);
  vi->bitrate_nominal = oggpack_read(opb, 32);
  vi->bitrate_lower = oggpack_read(opb, 32);
  int e0 = oggpack_read(opb, 4);
  int e1 = oggpack_read(opb, 4);
  // The exponents are tested before the shifts because a read past the end gives a negative
  // number, and shifting by that is undefined. Valid values become powers of two: 8 and 11 give
  // blocks of 256 and 2048.
  if (e0 < 0 || e1 < 0) goto err_out;
  ci->blocksizes[0] = 1 << e0;
  ci->blocksizes[1] = 1 << e1;
  // Rejecting a rate below 1 also keeps the header order check working, since a rate of 0 means
  // that no identification header has been accepted.
  if (vi->rate < 1 || vi->channels < 1) goto err_out;
  if (ci->blocksizes[0] < kMinBlockSize || ci->blocksizes[1] < ci->blocksizes[0] || ci->blocksizes[1] > kMaxBlockSize)
    goto err_out;
  // The closing bit must be 1. A packet that ended early gives a negative value here and fails the
  // same test.
  if (oggpack_read(opb, 1) != 1) goto err_out;
  return 0;
err_out:
  vorbis_info_clear(vi);
  return OV_BAD_HEADER;
}

// Lengths are checked against the bytes left in the packet before anything is allocated, so a
// forged length cannot request more memory than the packet could fill. Each failure empties the
// comment structure, which also leaves vendor null and so keeps the setup header from being
// accepted.
int unpack_comment(vorbis_comment *vc, oggpack *opb, int32_t packet_bytes) {
  auto fail = [vc]() {
    vorbis_comment_clear(vc);
    return OV_BAD_HEADER;
  };
  int32_t vendorlen = oggpack_read(opb, 32);
  if (vendorlen < 0 || vendorlen > packet_bytes - kCommentFixedBytes) return fail();
  // The extra zeroed byte terminates the string, because the packet stores lengths and no NUL. It
  // also makes an empty vendor a non-null pointer, which the setup header check relies on.
  vc->vendor = static_cast<char *>(std::calloc(vendorlen + 1, 1));
  if (!vc->vendor) return fail();
  read_bytes(opb, vc->vendor, vendorlen);
  int32_t count = oggpack_read(opb, 32);
  // Each comment takes at least the 4 bytes of its length field, which bounds the count. In a
  // 100-byte packet with a 20-byte vendor, 7 + 4 + 20 + 4 = 35 bytes are read by now, so at most
  // 65 / 4 = 16 comments are accepted.
  if (count < 0 || count > (packet_bytes - oggpack_bytes(opb)) / 4) return fail();
  // Set before the arrays are filled so that fail() frees the comments read so far; calloc leaves
  // the remaining slots null, which free ignores.
  vc->comments = count;
  vc->user_comments = static_cast<char **>(std::calloc(count + 1, sizeof(*vc->user_comments)));
  vc->comment_lengths = static_cast<int32_t *>(std::calloc(count + 1, sizeof(*vc->comment_lengths)));
  if (!vc->user_comments || !vc->comment_lengths) return fail();
  for (int i = 0; i < count; i++) {
    int32_t len = oggpack_read(opb, 32);
    if (len < 0 || len > packet_bytes - oggpack_bytes(opb)) return fail();
    vc->comment_lengths[i] = len;
    vc->user_comments[i] = static_cast<char *>(std::calloc(len + 1, 1));
    if (!vc->user_comments[i]) return fail();
    read_bytes(opb, vc->user_comments[i], len);
  }
  if (oggpack_read(opb, 1) != 1) return fail();
  return 0;
}

// Reads a count of floors, residues or mappings, then each one's type and the settings its type unpacks;
// false on bad data, with the count already set so that what was unpacked is freed.
template <class Funcs, size_t TypeCount> bool unpack_typed(vorbis_info *vi, oggpack *opb,
                                                           const Funcs *const (&funcs)[TypeCount], int32_t *count,
                                                           int32_t *types, void **params) {
  // Six bits hold the count less one, giving 1 to 64 entries.
  const int coded = oggpack_read(opb, 6);
  if (coded < 0) return false;
  *count = coded + 1;
  for (int i = 0; i < *count; i++) {
    types[i] = oggpack_read(opb, 16);
    // On this return types[i] may be out of range, but params[i] is still null, and
    // vorbis_info_clear looks at the parameter before it indexes the table by type.
    if (types[i] < 0 || types[i] >= static_cast<int32_t>(TypeCount)) return false;
    params[i] = funcs[types[i]]->unpack(vi, opb);
    if (!params[i]) return false;
  }
  return true;
}

// Reads the sections in stream order: codebooks, time entries, floors, residues, mappings, modes.
// Each count is stored in the setup before its entries are read, so vorbis_info_clear can release
// a partly read header. Null slots mark entries that were not reached. Locals with initialisers
// cannot be added between the gotos and err_out at this scope, as C++ forbids jumping over them.
int unpack_books(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
  int count = oggpack_read(opb, 8);
  if (count < 0) goto err_out;
  ci->books = count + 1;
  for (int i = 0; i < ci->books; i++) {
    ci->book_param[i] = static_cast<vorbis_static_codebook *>(std::calloc(1, sizeof(vorbis_static_codebook)));
    if (!ci->book_param[i]) goto err_out;
    if (vorbis_staticbook_unpack(opb, ci->book_param[i])) {
      // The slot is nulled after the free so that vorbis_info_clear does not destroy the same book
      // again.
      std::free(ci->book_param[i]);
      ci->book_param[i] = nullptr;
      goto err_out;
    }
  }

  // The time entries carry no settings; they are read only to move past them, and any value other
  // than 0 rejects the header.
  count = oggpack_read(opb, 6);
  if (count < 0) goto err_out;
  for (int i = 0; i < count + 1; i++)
    if (oggpack_read(opb, 16) != 0) goto err_out;

  if (!unpack_typed(vi, opb, _floor_P, &ci->floors, ci->floor_type, ci->floor_param)) goto err_out;

  if (!unpack_typed(vi, opb, _residue_P, &ci->residues, ci->residue_type, ci->residue_param)) goto err_out;

  if (!unpack_typed(vi, opb, _mapping_P, &ci->maps, ci->map_type, ci->map_param)) goto err_out;

  count = oggpack_read(opb, 6);
  if (count < 0) goto err_out;
  ci->modes = count + 1;
  for (int i = 0; i < ci->modes; i++) {
    ci->mode_param[i] = static_cast<vorbis_info_mode *>(std::calloc(1, sizeof(vorbis_info_mode)));
    if (!ci->mode_param[i]) goto err_out;
    ci->mode_param[i]->blockflag = oggpack_read(opb, 1);
    ci->mode_param[i]->windowtype = oggpack_read(opb, 16);
    ci->mode_param[i]->transformtype = oggpack_read(opb, 16);
    ci->mode_param[i]->mapping = oggpack_read(opb, 8);
    // The mapping index is checked against the number of maps, so the mappings must be read before
    // the modes. The tests for negative values catch a packet that ends within a mode.
    if (ci->mode_param[i]->blockflag < 0 || ci->mode_param[i]->windowtype != 0 ||
        ci->mode_param[i]->transformtype != 0 || ci->mode_param[i]->mapping < 0 ||
        ci->mode_param[i]->mapping >= ci->maps)
      goto err_out;
  }
  if (oggpack_read(opb, 1) != 1) goto err_out;
  return 0;
err_out:
  vorbis_info_clear(vi);
  return OV_BAD_HEADER;
}

void pack_comment(oggpack *opb, const vorbis_comment *vc) {
  // The vendor written is this library's own string; vc->vendor is not used, so a comment header
  // that is read and written back changes its vendor.
  const int vendorlen = static_cast<int>(std::strlen(kVendorString));
  oggpack_write(opb, kCommentHeader, 8);
  write_bytes(opb, kMagic, kMagicBytes);
  oggpack_write(opb, static_cast<uint32_t>(vendorlen), 32);
  write_bytes(opb, kVendorString, vendorlen);
  oggpack_write(opb, static_cast<uint32_t>(vc->comments), 32);
  for (int i = 0; i < vc->comments; i++) {
    if (vc->user_comments[i]) {
      oggpack_write(opb, static_cast<uint32_t>(vc->comment_lengths[i]), 32);
      write_bytes(opb, vc->user_comments[i], vc->comment_lengths[i]);
    } else {
      // A null entry still takes a length field of 0, as the count written above includes it.
      oggpack_write(opb, 0, 32);
    }
  }
  oggpack_write(opb, 1, 1);
}

void pack_info(oggpack *opb, const vorbis_info *vi) {
  const codec_setup_info *ci = setup_of(vi);
  oggpack_write(opb, kIdHeader, 8);
  write_bytes(opb, kMagic, kMagicBytes);
  oggpack_write(opb, 0, 32);
  oggpack_write(opb, static_cast<uint32_t>(vi->channels), 8);
  oggpack_write(opb, static_cast<uint32_t>(vi->rate), 32);
  oggpack_write(opb, static_cast<uint32_t>(vi->bitrate_upper), 32);
  oggpack_write(opb, static_cast<uint32_t>(vi->bitrate_nominal), 32);
  oggpack_write(opb, static_cast<uint32_t>(vi->bitrate_lower), 32);
  // Stores the exponent that unpack_info shifts by. For a block of 256, _ilog(255) is 8 and the
  // reader gets 1 << 8 = 256 back; without the subtraction the exponent would be one too high.
  oggpack_write(opb, static_cast<uint32_t>(_ilog(static_cast<uint32_t>(ci->blocksizes[0] - 1))), 4);
  oggpack_write(opb, static_cast<uint32_t>(_ilog(static_cast<uint32_t>(ci->blocksizes[1] - 1))), 4);
  oggpack_write(opb, 1, 1);
}

// Writes a count of floors, residues or mappings and each one's type and settings; false when a type has
// no writer (floor 0, residue 0) or no settings.
template <class Pack>
bool pack_typed(oggpack *opb, int32_t count, const int32_t *types, void *const *params, Pack &&pack) {
  // The count is stored less one, so it must be at least 1; pack_books checks that before it calls
  // here.
  oggpack_write(opb, static_cast<uint32_t>(count - 1), 6);
  for (int i = 0; i < count; i++) {
    oggpack_write(opb, static_cast<uint32_t>(types[i]), 16);
    if (!params[i] || !pack(types[i], params[i])) return false;
  }
  return true;
}

bool pack_books(oggpack *opb, vorbis_info *vi) {
  const codec_setup_info *ci = setup_of(vi);
  // Each of these counts is stored less one, so zero cannot be expressed in the packet.
  if (ci->books < 1 || ci->floors < 1 || ci->residues < 1 || ci->maps < 1 || ci->modes < 1) return false;
  oggpack_write(opb, kSetupHeader, 8);
  write_bytes(opb, kMagic, kMagicBytes);
  oggpack_write(opb, static_cast<uint32_t>(ci->books - 1), 8);
  for (int i = 0; i < ci->books; i++)
    if (!ci->book_param[i] || vorbis_staticbook_pack(ci->book_param[i], opb)) return false;
  oggpack_write(opb, 0, 6);  // one time entry, 0
  oggpack_write(opb, 0, 16);
  auto floor_pack = [opb](int type, void *param) {
    // A back end with a null pack entry can be decoded but not written, so the header fails
    // instead of leaving out the settings.
    if (type >= kFloorTypes || !_floor_P[type]->pack) return false;
    _floor_P[type]->pack(param, opb);
    return true;
  };
  auto residue_pack = [opb](int type, void *param) {
    if (type >= kResidueTypes || !_residue_P[type]->pack) return false;
    _residue_P[type]->pack(param, opb);
    return true;
  };
  auto mapping_pack = [opb, vi](int type, void *param) {
    if (type >= kMappingTypes) return false;
    _mapping_P[type]->pack(vi, param, opb);
    return true;
  };
  if (!pack_typed(opb, ci->floors, ci->floor_type, ci->floor_param, floor_pack)) return false;
  if (!pack_typed(opb, ci->residues, ci->residue_type, ci->residue_param, residue_pack)) return false;
  if (!pack_typed(opb, ci->maps, ci->map_type, ci->map_param, mapping_pack)) return false;
  oggpack_write(opb, static_cast<uint32_t>(ci->modes - 1), 6);
  for (int i = 0; i < ci->modes; i++) {
    const vorbis_info_mode *mode = ci->mode_param[i];
    if (!mode) return false;
    oggpack_write(opb, static_cast<uint32_t>(mode->blockflag), 1);
    oggpack_write(opb, static_cast<uint32_t>(mode->windowtype), 16);
    oggpack_write(opb, static_cast<uint32_t>(mode->transformtype), 16);
    oggpack_write(opb, static_cast<uint32_t>(mode->mapping), 8);
  }
  oggpack_write(opb, 1, 1);
  return true;
}

// A copy of what the writer holds, or null when it lost its buffer or memory ran out.
unsigned char *copy_out(oggpack *opb) {
  if (oggpack_writecheck(opb)) return nullptr;
  const int32_t bytes = oggpack_bytes(opb);
  // Asking for at least one byte keeps a null result meaning failure, as malloc(0) may return
  // null. The caller owns the copy.
  auto *copy = static_cast<unsigned char *>(std::malloc(bytes > 0 ? bytes : 1));
  if (copy) std::memcpy(copy, oggpack_get_buffer(opb), bytes);
  return copy;
}

}  // namespace

extern "C" {

// The packets returned point into buffers held by the back-end state, so the caller must not free
// them, and the next call here invalidates them. All three headers succeed together or none is
// kept: on failure the buffers are freed and the packets stay zeroed. Any failure past the
// argument check, running out of memory included, is reported as OV_NOT_IMPLEMENTED.
int vorbis_analysis_headerout(vorbis_dsp *v, vorbis_comment *vc, ogg_packet *op, ogg_packet *op_comm,
                              ogg_packet *op_code) {
  ogg_packet *packets[3] = {op, op_comm, op_code};
  for (ogg_packet *p : packets)
    if (p) std::memset(p, 0, sizeof(*p));
  if (!v || !v->backend_state || !vc || !op || !op_comm || !op_code) return OV_INTERNAL_ERROR;
  private_state *b = backend_of(v);
  vorbis_info *vi = v->vi;
  unsigned char **stored[3] = {&b->header, &b->header1, &b->header2};
  for (unsigned char **s : stored) {
    std::free(*s);
    *s = nullptr;
  }
  int32_t bytes[3] = {};
  bool ok = vi && setup_of(vi);
  oggpack opb;
  oggpack_writeinit(&opb);
  for (int k = 0; k < 3 && ok; k++) {
    // One writer serves all three packets, which is why each result is copied out before the next
    // reset.
    oggpack_reset(&opb);
    if (k == 0) pack_info(&opb, vi);
    else if (k == 1) pack_comment(&opb, vc);
    else ok = pack_books(&opb, vi);
    if (!ok) break;
    bytes[k] = oggpack_bytes(&opb);
    *stored[k] = copy_out(&opb);
    ok = *stored[k] != nullptr;
  }
  oggpack_writeclear(&opb);
  if (!ok) {
    for (unsigned char **s : stored) {
      std::free(*s);
      *s = nullptr;
    }
    return OV_NOT_IMPLEMENTED;
  }
  for (int k = 0; k < 3; k++) {
    packets[k]->packet = *stored[k];
    packets[k]->bytes = bytes[k];
    packets[k]->packetno = k;
  }
  // Only the first packet begins the stream, and the readers below refuse an identification header
  // without this flag.
  op->b_o_s = 1;
  return 0;
}

void vorbis_info_init(vorbis_info *vi) {
  std::memset(vi, 0, sizeof(*vi));
  // If this allocation fails, codec_setup stays null with no report; vorbis_synthesis_headerin
  // tests for that later.
  vi->codec_setup = std::calloc(1, sizeof(codec_setup_info));
}

// Works on a setup that was only partly filled, since entries are freed up to the stored counts
// and null ones are skipped where a back end would be called. The final memset drops codec_setup,
// so a second call finds nothing to free.
void vorbis_info_clear(vorbis_info *vi) {
  codec_setup_info *ci = setup_of(vi);
  if (ci) {
    for (int i = 0; i < ci->modes; i++) std::free(ci->mode_param[i]);
    for (int i = 0; i < ci->maps; i++)
      if (ci->map_param[i]) _mapping_P[ci->map_type[i]]->free_info(ci->map_param[i]);
    for (int i = 0; i < ci->floors; i++)
      if (ci->floor_param[i]) _floor_P[ci->floor_type[i]]->free_info(ci->floor_param[i]);
    for (int i = 0; i < ci->residues; i++)
      if (ci->residue_param[i]) _residue_P[ci->residue_type[i]]->free_info(ci->residue_param[i]);
    for (int i = 0; i < ci->books; i++) {
      if (ci->book_param[i]) vorbis_staticbook_destroy(ci->book_param[i]);
      // fullbooks is a single array parallel to book_param, so its elements are cleared in place
      // and the array itself is freed after the loop.
      if (ci->fullbooks) vorbis_book_clear(ci->fullbooks + i);
    }
    std::free(ci->fullbooks);
    for (psy_params *p : ci->psy_param) _vi_psy_free(p);
    std::free(ci);
  }
  std::memset(vi, 0, sizeof(*vi));
}

// Index 0 is the short block and 1 the long one; unpack_info accepts no header where the second is
// smaller. Returns -1 for another index or a missing setup.
int vorbis_info_blocksize(vorbis_info *vi, int zo) {
  codec_setup_info *ci = setup_of(vi);
  if (!ci || zo < 0 || zo > 1) return -1;
  return ci->blocksizes[zo];
}

// Position 88200 at a rate of 44100 gives 2.0 seconds. A negative position or unusable stream
// information gives -1.
double vorbis_granule_time(vorbis_dsp *v, int64_t granulepos) {
  if (granulepos < 0 || !v || !v->vi || v->vi->rate <= 0) return -1;
  return static_cast<double>(granulepos) / v->vi->rate;
}

const char *vorbis_version_string(void) { return kVersionString; }

void vorbis_comment_init(vorbis_comment *vc) { std::memset(vc, 0, sizeof(*vc)); }

// Leaves the structure as vorbis_comment_init does, so it can be filled again or cleared twice.
void vorbis_comment_clear(vorbis_comment *vc) {
  if (!vc) return;
  if (vc->user_comments)
    for (int i = 0; i < vc->comments; i++) std::free(vc->user_comments[i]);
  std::free(vc->user_comments);
  std::free(vc->comment_lengths);
  std::free(vc->vendor);
  std::memset(vc, 0, sizeof(*vc));
}

// Copies the text, so the caller keeps its own string. When memory runs out the comment is dropped
// without a report and the existing list stays valid.
void vorbis_comment_add(vorbis_comment *vc, const char *comment) {
  // Two extra slots hold the new entry and a closing null: with 3 comments the array grows to 5,
  // the new one goes in slot 3 and the null in slot 4.
  auto **comments = static_cast<char **>(std::realloc(vc->user_comments, sizeof(char *) * (vc->comments + 2)));
  if (!comments) return;
  // Stored at once because realloc may have moved the array; if the next allocation fails, the old
  // pointer would be dangling.
  vc->user_comments = comments;
  auto *lengths = static_cast<int32_t *>(std::realloc(vc->comment_lengths, sizeof(int32_t) * (vc->comments + 2)));
  if (!lengths) return;
  vc->comment_lengths = lengths;
  size_t len = std::strlen(comment);
  char *copy = static_cast<char *>(std::malloc(len + 1));
  if (!copy) return;
  std::memcpy(copy, comment, len + 1);
  vc->comment_lengths[vc->comments] = static_cast<int32_t>(len);
  vc->user_comments[vc->comments] = copy;
  vc->comments++;
  vc->user_comments[vc->comments] = nullptr;
}

void vorbis_comment_add_tag(vorbis_comment *vc, const char *tag, const char *contents) {
  size_t taglen = std::strlen(tag), contentlen = std::strlen(contents);
  // The 2 covers the "=" and the terminating NUL: "ARTIST" and "Bob" need 6 + 3 + 2 = 11 bytes.
  char *comment = static_cast<char *>(std::malloc(taglen + contentlen + 2));
  if (!comment) return;
  std::memcpy(comment, tag, taglen);
  comment[taglen] = '=';
  std::memcpy(comment + taglen + 1, contents, contentlen + 1);
  vorbis_comment_add(vc, comment);
  std::free(comment);
}

// Finds the match numbered count, from 0, ignoring case. The result points into the stored
// comment, so it must not be freed and lasts only as long as that entry. For tag "title", taglen
// is 6 and "TITLE=Song" gives "Song". As the "=" is compared too, "TITLESORT=x" does not match.
char *vorbis_comment_query(vorbis_comment *vc, const char *tag, int count) {
  int found = 0;
  int taglen = static_cast<int>(std::strlen(tag)) + 1;  // the tag and its "="
  char *fulltag = static_cast<char *>(std::malloc(taglen + 1));
  if (!fulltag) return nullptr;
  std::memcpy(fulltag, tag, taglen - 1);
  fulltag[taglen - 1] = '=';
  fulltag[taglen] = 0;
  for (int i = 0; i < vc->comments; i++) {
    // tagcompare reads taglen bytes without looking for an end, so shorter comments are skipped
    // first.
    if (!vc->user_comments[i] || vc->comment_lengths[i] < taglen) continue;
    if (!tagcompare(vc->user_comments[i], fulltag, taglen)) {
      if (count == found) {
        std::free(fulltag);
        return vc->user_comments[i] + taglen;
      }
      found++;
    }
  }
  std::free(fulltag);
  return nullptr;
}

// Asks for match 0, 1, 2 and so on until one is missing, so each step scans the list again from
// the start.
int vorbis_comment_query_count(vorbis_comment *vc, const char *tag) {
  int count = 0;
  while (vorbis_comment_query(vc, tag, count)) count++;
  return count;
}

// Tests whether a packet starts a stream of this kind, without changing any state. Fewer than 7
// bytes cannot hold the type and the magic.
int vorbis_synthesis_idheader(ogg_packet *op) {
  if (!op || !op->b_o_s || op->bytes < 1 + kMagicBytes) return 0;
  oggpack opb;
  oggpack_readinit(&opb, op->packet, op->bytes);
  if (oggpack_read(&opb, 8) != kIdHeader) return 0;
  char buffer[kMagicBytes];
  read_bytes(&opb, buffer, kMagicBytes);
  return std::memcmp(buffer, kMagic, kMagicBytes) == 0 ? 1 : 0;
}

// Call once per header packet, in the order identification, comment, setup, with vi and vc already
// initialised. A packet out of order gives OV_BAD_HEADER, and one without the magic gives
// OV_NOT_VORBIS before its type is considered.
int vorbis_synthesis_headerin(vorbis_info *vi, vorbis_comment *vc, ogg_packet *op) {
  if (!op || !vi || !vc) return OV_BAD_HEADER;
  oggpack opb;
  oggpack_readinit(&opb, op->packet, op->bytes);
  int packtype = oggpack_read(&opb, 8);
  char buffer[kMagicBytes];
  read_bytes(&opb, buffer, kMagicBytes);
  if (std::memcmp(buffer, kMagic, kMagicBytes) != 0) return OV_NOT_VORBIS;
  switch (packtype) {
    case kIdHeader:
      // A nonzero rate means an identification header was already accepted, so a second one is
      // refused.
      if (!op->b_o_s || vi->rate != 0) return OV_BAD_HEADER;
      if (!vi->codec_setup) return OV_INTERNAL_ERROR;
      return unpack_info(vi, &opb);
    case kCommentHeader:
      if (vi->rate == 0) return OV_BAD_HEADER;
      vorbis_comment_clear(vc);  // a repeated comment header replaces the first instead of leaking it
      return unpack_comment(vc, &opb, op->bytes);
    case kSetupHeader:
      // unpack_comment allocates a vendor even when its length is 0, so a null vendor means that
      // no comment header was read successfully.
      if (vi->rate == 0 || vc->vendor == nullptr) return OV_BAD_HEADER;
      if (!vi->codec_setup) return OV_INTERNAL_ERROR;
      return unpack_books(vi, &opb);
    default: return OV_BAD_HEADER;
  }
}

// Builds the comment packet alone, with no encoder state. Unlike the packets from
// vorbis_analysis_headerout, this one has its own allocation, which the caller must free.
int vorbis_commentheader_out(vorbis_comment *vc, ogg_packet *op) {
  oggpack opb;
  oggpack_writeinit(&opb);
  pack_comment(&opb, vc);
  int32_t bytes = oggpack_bytes(&opb);
  std::memset(op, 0, sizeof(*op));
  // A writer that lost its buffer must not pass for an empty comment header.
  if (oggpack_writecheck(&opb) != 0) return OV_INTERNAL_ERROR;
  op->packet = static_cast<unsigned char *>(std::malloc(bytes));
  if (!op->packet) {
    oggpack_writeclear(&opb);
    return OV_INTERNAL_ERROR;
  }
  std::memcpy(op->packet, oggpack_get_buffer(&opb), bytes);
  op->bytes = bytes;
  // The comment header is the second packet of a stream, and numbering starts at 0.
  op->packetno = 1;
  oggpack_writeclear(&opb);
  return 0;
}

}  // extern "C"
