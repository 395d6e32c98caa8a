// Little- (I) and big-endian (M) value readers and writers over the stream records. Each byte comes from
// Get, taken as its low 8 bits, so reading past the end gives whatever the reader returns there.
#include "core.h"

namespace {

// Builds 16- and 32-bit values one byte at a time, so the result does not depend on the byte order
// of the machine or on alignment. The 32-bit forms are made from two 16-bit ones, the signed forms
// reinterpret the unsigned result, and the array forms repeat a single-value function passed in as
// a parameter. Single reads do not report the end of the stream; array reads check it once, after
// the last element.
uint32_t byte_of(Tambour_Reader *r) { return static_cast<uint32_t>(r->Get(r)) & 0xFF; }

uint16_t read_i16(Tambour_Reader *r) {
  // The first byte needs its own statement: the operands of | may be evaluated in either order,
  // which could swap the two reads. The bytes 34 12 give 0x1234.
  uint32_t lo = byte_of(r);
  return static_cast<uint16_t>(lo | byte_of(r) << 8);
}
uint16_t read_m16(Tambour_Reader *r) {
  // Here the first byte is the high one, so 12 34 gives 0x1234.
  uint32_t hi = byte_of(r);
  return static_cast<uint16_t>(hi << 8 | byte_of(r));
}
uint32_t read_i32(Tambour_Reader *r) {
  // The low half comes first in the stream: 78 56 34 12 gives 0x12345678.
  uint32_t lo = read_i16(r);
  return lo | uint32_t{read_i16(r)} << 16;
}
uint32_t read_m32(Tambour_Reader *r) {
  uint32_t hi = read_m16(r);
  return hi << 16 | read_m16(r);
}

// The mask lets callers pass a shifted value without clearing its upper bits.
void put(Tambour_Writer *w, uint32_t byte) { w->Put(w, static_cast<int32_t>(byte & 0xFF)); }
void write_i16(uint32_t v, Tambour_Writer *w) {
  put(w, v);
  put(w, v >> 8);
}
void write_m16(uint32_t v, Tambour_Writer *w) {
  put(w, v >> 8);
  put(w, v);
}
void write_i32(uint32_t v, Tambour_Writer *w) {
  // The upper half of v can stay in place, since write_i16 sends only the lowest two bytes.
  write_i16(v, w);
  write_i16(v >> 16, w);
}
void write_m32(uint32_t v, Tambour_Writer *w) {
  write_m16(v >> 16, w);
  write_m16(v, w);
}

template <class T, class F> int read_many(T *buffer, int32_t count, Tambour_Reader *r, F one) {
  // A count of zero or less reads nothing. The elements are filled even when the stream ends
  // midway: past the end, a memory reader supplies 0 and a file reader EOF, whose low byte is
  // 0xFF.
  for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<T>(one(r));
  // With the readers of this library, an array ending exactly on the last byte still succeeds,
  // because Eof holds only after a read beyond it.
  return r->Eof(r) ? 0 : 1;
}

template <class T, class F> void write_many(const T *buffer, int32_t count, Tambour_Writer *w, F one) {
  // Widening a negative element extends its sign, which does no harm as only the low bytes are
  // sent: -2 as int16_t goes out as FE FF in little-endian order.
  for (int32_t i = 0; i < count; ++i) one(static_cast<uint32_t>(buffer[i]), w);
}

}  // namespace

extern "C" {

uint16_t _tb_read_I_UWORD(Tambour_Reader *r) { return read_i16(r); }
uint16_t _tb_read_M_UWORD(Tambour_Reader *r) { return read_m16(r); }
// The cast keeps the bit pattern, so 0xFFFE becomes -2.
int16_t _tb_read_I_SWORD(Tambour_Reader *r) { return static_cast<int16_t>(read_i16(r)); }
int16_t _tb_read_M_SWORD(Tambour_Reader *r) { return static_cast<int16_t>(read_m16(r)); }
uint32_t _tb_read_I_ULONG(Tambour_Reader *r) { return read_i32(r); }
uint32_t _tb_read_M_ULONG(Tambour_Reader *r) { return read_m32(r); }
int32_t _tb_read_I_SLONG(Tambour_Reader *r) { return static_cast<int32_t>(read_i32(r)); }
int32_t _tb_read_M_SLONG(Tambour_Reader *r) { return static_cast<int32_t>(read_m32(r)); }

void _tb_write_I_UWORD(uint16_t v, Tambour_Writer *w) { write_i16(v, w); }
void _tb_write_M_UWORD(uint16_t v, Tambour_Writer *w) { write_m16(v, w); }
// Going through uint16_t first keeps the 16-bit pattern without extending the sign.
void _tb_write_I_SWORD(int16_t v, Tambour_Writer *w) { write_i16(static_cast<uint16_t>(v), w); }
void _tb_write_M_SWORD(int16_t v, Tambour_Writer *w) { write_m16(static_cast<uint16_t>(v), w); }
void _tb_write_I_ULONG(uint32_t v, Tambour_Writer *w) { write_i32(v, w); }
void _tb_write_M_ULONG(uint32_t v, Tambour_Writer *w) { write_m32(v, w); }
void _tb_write_I_SLONG(int32_t v, Tambour_Writer *w) { write_i32(static_cast<uint32_t>(v), w); }
void _tb_write_M_SLONG(int32_t v, Tambour_Writer *w) { write_m32(static_cast<uint32_t>(v), w); }

int _tb_read_I_UWORDS(uint16_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_i16); }
int _tb_read_M_UWORDS(uint16_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_m16); }
// The signed arrays share the unsigned readers; read_many casts each value to the element type.
int _tb_read_I_SWORDS(int16_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_i16); }
int _tb_read_M_SWORDS(int16_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_m16); }
int _tb_read_I_ULONGS(uint32_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_i32); }
int _tb_read_M_ULONGS(uint32_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_m32); }
int _tb_read_I_SLONGS(int32_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_i32); }
int _tb_read_M_SLONGS(int32_t *b, int32_t n, Tambour_Reader *r) { return read_many(b, n, r, read_m32); }

void _tb_write_I_UWORDS(const uint16_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_i16); }
void _tb_write_M_UWORDS(const uint16_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_m16); }
void _tb_write_I_SWORDS(const int16_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_i16); }
void _tb_write_M_SWORDS(const int16_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_m16); }
void _tb_write_I_ULONGS(const uint32_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_i32); }
void _tb_write_M_ULONGS(const uint32_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_m32); }
void _tb_write_I_SLONGS(const int32_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_i32); }
void _tb_write_M_SLONGS(const int32_t *b, int32_t n, Tambour_Writer *w) { write_many(b, n, w, write_m32); }

}  // extern "C"
