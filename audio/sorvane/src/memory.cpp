// The processor probe (it reports no extensions: the decoder picks its kernels itself) and arrays aligned
// to 32 bytes.
#include <cstdint>
#include <cstdlib>

#include "sorvane.h"

namespace {

// Hands out heap arrays whose data starts on a 32-byte boundary, and fills in a processor report
// with no type and no extensions. Each allocation asks malloc for 31 spare bytes and rounds the
// address up within them. Callers therefore hold two pointers: the aligned one is for the data,
// the unaligned one is what free must be given.
constexpr uintptr_t kAlign = 32;

void *align_up(void *block) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(block);
  // Works because kAlign is a power of two: address 100 gives 131 with the low five bits cleared,
  // 128, while 96 stays 96.
  return reinterpret_cast<void *>((p + kAlign - 1) & ~(kAlign - 1));
}

// The caller's previous array stays valid unless the new one could be had.
template <typename T> FLAC__bool alloc_array(FLAC__uint32 elements, T **unaligned, T **aligned) {
  // Computed in 64 bits, so the product cannot wrap before the SIZE_MAX test where size_t is
  // narrower.
  const FLAC__uint64 bytes = static_cast<FLAC__uint64>(elements) * sizeof(T) + (kAlign - 1);
  if (bytes > SIZE_MAX) return false;
  void *block = malloc(static_cast<size_t>(bytes));
  if (block == nullptr) return false;
  // On entry *unaligned must be null or a live malloc block; its contents are not carried over.
  free(*unaligned);
  *unaligned = static_cast<T *>(block);
  *aligned = static_cast<T *>(align_up(block));
  return true;
}

}  // namespace

extern "C" {

void FLAC__cpu_info(FLAC__CPUInfo *info) {
  info->use_asm = 0;
  info->type = FLAC__CPUINFO_TYPE_UNKNOWN;
}

void *FLAC__memory_alloc_aligned(size_t bytes, void **aligned_address) {
  // Tested first, since adding the spare bytes to a huge request would wrap to a tiny one.
  void *block = bytes > SIZE_MAX - (kAlign - 1) ? nullptr : malloc(bytes + (kAlign - 1));
  *aligned_address = block == nullptr ? nullptr : align_up(block);
  return block;
}

FLAC__bool FLAC__memory_alloc_aligned_int32_array(FLAC__uint32 elements, FLAC__int32 **unaligned_pointer,
                                                  FLAC__int32 **aligned_pointer) {
  return alloc_array(elements, unaligned_pointer, aligned_pointer);
}
FLAC__bool FLAC__memory_alloc_aligned_real_array(FLAC__uint32 elements, FLAC__real **unaligned_pointer,
                                                 FLAC__real **aligned_pointer) {
  return alloc_array(elements, unaligned_pointer, aligned_pointer);
}
FLAC__bool FLAC__memory_alloc_aligned_unsigned_array(FLAC__uint32 elements, unsigned **unaligned_pointer,
                                                     unsigned **aligned_pointer) {
  return alloc_array(elements, unaligned_pointer, aligned_pointer);
}
FLAC__bool FLAC__memory_alloc_aligned_uint32_array(FLAC__uint32 elements, FLAC__uint32 **unaligned_pointer,
                                                   FLAC__uint32 **aligned_pointer) {
  return alloc_array(elements, unaligned_pointer, aligned_pointer);
}
FLAC__bool FLAC__memory_alloc_aligned_uint64_array(FLAC__uint32 elements, FLAC__uint64 **unaligned_pointer,
                                                   FLAC__uint64 **aligned_pointer) {
  return alloc_array(elements, unaligned_pointer, aligned_pointer);
}

}  // extern "C"
