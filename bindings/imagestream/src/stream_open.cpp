// TIFF handles on standard streams: a client record per handle holding the stream and its start position,
// and the procedures tagimage calls to read, write, seek and size through it.
#include <cstdint>
#include <istream>
#include <ostream>

#include "imagestream.h"
#include "stream_procs.h"
#include "suite/heap.h"

namespace imagestream {

namespace {

// A stream position as a 32-bit offset; false when it is invalid or does not fit.
bool to_offset(std::streamoff position, uint32_t *out) {
  if (position < 0 || position > static_cast<std::streamoff>(UINT32_MAX)) return false;
  *out = static_cast<uint32_t>(position);
  return true;
}

int no_map(thandle_t, void **, uint32_t *) { return 0; }
void no_unmap(thandle_t, void *, uint32_t) {}

// The target of a seek from an origin, or false when it lies outside what 32-bit offsets reach.
bool target_of(uint64_t origin, uint32_t offset, uint32_t *target) {
  const uint64_t t = origin + offset;
  if (t > UINT32_MAX) return false;
  *target = static_cast<uint32_t>(t);
  return true;
}

}  // namespace

// ---- Output ----

int32_t output_read(thandle_t, void *, int32_t) { return 0; }

int32_t output_write(thandle_t record, void *buffer, int32_t size) {
  std::ostream &os = *static_cast<output_record *>(record)->stream;
  if (size < 0) return 0;
  const std::streamoff before = os.tellp();
  os.write(static_cast<const char *>(buffer), size);
  const std::streamoff after = os.tellp();
  if (before < 0 || after < before) return 0;  // a failed stream wrote nothing we can count
  return static_cast<int32_t>(after - before);
}

uint32_t output_seek(thandle_t handle, uint32_t offset, int whence) {
  auto *record = static_cast<output_record *>(handle);
  std::ostream &os = *record->stream;
  if (os.fail()) return kBadOffset;
  const std::streamoff current = os.tellp();
  os.seekp(0, std::ios::end);
  const std::streamoff end = os.tellp();
  if (current < 0 || end < 0) return kBadOffset;
  uint64_t origin;
  switch (whence) {
    case SEEK_SET: origin = record->start; break;
    case SEEK_CUR: origin = static_cast<uint64_t>(current); break;
    case SEEK_END: origin = static_cast<uint64_t>(end); break;
    default: return kBadOffset;
  }
  uint32_t target;
  if (!target_of(origin, offset, &target)) {
    os.seekp(current);
    return kBadOffset;
  }
  // Past the end: a string stream cannot seek there, so the gap is filled with zeros first.
  static const char zeros[4096] = {};
  for (std::streamoff gap = target - end; gap > 0 && os.good();) {
    const std::streamoff n = gap < static_cast<std::streamoff>(sizeof zeros) ? gap : sizeof zeros;
    os.write(zeros, n);
    gap -= n;
  }
  os.seekp(target);
  if (os.fail()) return kBadOffset;
  return target - record->start;
}

uint32_t output_size(thandle_t handle) {
  std::ostream &os = *static_cast<output_record *>(handle)->stream;
  const std::streampos at = os.tellp();
  os.seekp(0, std::ios::end);
  uint32_t length = 0;
  const bool fits = to_offset(os.tellp(), &length);
  os.seekp(at);
  return fits ? length : 0;
}

int output_close(thandle_t record) {
  suite::destroy(static_cast<output_record *>(record));
  return 0;
}

// ---- Input ----

int32_t input_read(thandle_t record, void *buffer, int32_t size) {
  std::istream &is = *static_cast<input_record *>(record)->stream;
  if (size <= 0) return 0;
  is.read(static_cast<char *>(buffer), size);
  return static_cast<int32_t>(is.gcount());
}

int32_t input_write(thandle_t, void *, int32_t) { return 0; }

uint32_t input_seek(thandle_t handle, uint32_t offset, int whence) {
  auto *record = static_cast<input_record *>(handle);
  std::istream &is = *record->stream;
  // A short read at the end sets eof and fail; the next seek must still work.
  is.clear(is.rdstate() & std::ios::badbit);
  uint64_t origin;
  switch (whence) {
    case SEEK_SET: origin = record->start; break;
    case SEEK_CUR: {
      const std::streamoff at = is.tellg();
      if (at < 0) return kBadOffset;
      origin = static_cast<uint64_t>(at);
      break;
    }
    case SEEK_END: {
      is.seekg(0, std::ios::end);
      const std::streamoff end = is.tellg();
      if (end < 0) return kBadOffset;
      origin = static_cast<uint64_t>(end);
      break;
    }
    default: return kBadOffset;
  }
  uint32_t target;
  if (!target_of(origin, offset, &target) || target < record->start) return kBadOffset;
  is.seekg(target);
  if (is.fail()) return kBadOffset;
  return target - record->start;
}

uint32_t input_size(thandle_t handle) {
  std::istream &is = *static_cast<input_record *>(handle)->stream;
  is.clear(is.rdstate() & std::ios::badbit);
  const std::streampos at = is.tellg();
  is.seekg(0, std::ios::end);
  uint32_t length = 0;
  const bool fits = to_offset(is.tellg(), &length);
  is.seekg(at);
  return fits ? length : 0;
}

int input_close(thandle_t record) {
  suite::destroy(static_cast<input_record *>(record));
  return 0;
}

}  // namespace imagestream

using namespace imagestream;

TIFF *TIFFStreamOpen(const char *name, std::ostream *os) {
  if (os == nullptr || os->fail()) return nullptr;
  // An empty string stream reports no position until something is written.
  if (os->tellp() < 0) {
    os->put('\0');
    os->seekp(0);
  }
  uint32_t start;
  if (!to_offset(os->tellp(), &start)) return nullptr;
  auto *record = suite::create<output_record>(output_record{os, start});
  if (record == nullptr) return nullptr;
  TIFF *tif = TIFFClientOpen(name, "wm", record, output_read, output_write, output_seek, output_close, output_size,
                             no_map, no_unmap);
  if (tif == nullptr) suite::destroy(record);  // the close procedure only runs for an opened handle
  return tif;
}

TIFF *TIFFStreamOpen(const char *name, std::istream *is) {
  if (is == nullptr || is->fail()) return nullptr;
  uint32_t start;
  if (!to_offset(is->tellg(), &start)) return nullptr;
  auto *record = suite::create<input_record>(input_record{is, start});
  if (record == nullptr) return nullptr;
  TIFF *tif = TIFFClientOpen(name, "rm", record, input_read, input_write, input_seek, input_close, input_size, no_map,
                             no_unmap);
  if (tif == nullptr) suite::destroy(record);
  return tif;
}
