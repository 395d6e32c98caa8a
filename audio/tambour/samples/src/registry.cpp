// Sample registration and the hand-over to the driver: samples wait in two lists (music, sound effects) until
// SL_LoadSamples makes them fit the driver's sample memory and has the driver load each through SL_Load.
#include "core.h"
#include "sample_lists.h"

namespace tambour {
namespace {

Tambour_SampleLoader *lists[2] = {nullptr, nullptr};

void release_list(int kind) {
  Tambour_SampleLoader *l = lists[kind];
  while (l != nullptr) {
    Tambour_SampleLoader *next = l->next;
    Tambour_free(l);
    l = next;
  }
  lists[kind] = nullptr;
}

void set_format(Tambour_SampleLoader *l, uint16_t format) {
  l->out_format = format;
  l->sample->flags = static_cast<uint16_t>((l->sample->flags & ~SAMPLE_FORMAT_MASK) | format);
}

// Space is in units of 1024 bytes; its low 22 bits zero means the driver has no limit.
constexpr uint32_t space_limit_mask = 0x3FFFFF;

// Shrinks the list's samples until they fit: first 16-bit data becomes 8-bit, then the fastest sample not yet
// halved is halved. Fails with error 4 once nothing can shrink any more.
bool fit(int kind) {
  uint32_t space = MD_SampleSpace(kind);
  if ((space & space_limit_mask) == 0) return true;
  uint64_t room = uint64_t{space} * 1024;
  for (;;) {
    uint64_t total = 0;
    for (Tambour_SampleLoader *l = lists[kind]; l != nullptr; l = l->next) {
      set_format(l, l->out_format);
      total += MD_SampleLength(kind, l->sample);
    }
    if (total <= room) return true;
    Tambour_SampleLoader *wide = nullptr;
    for (Tambour_SampleLoader *l = lists[kind]; l != nullptr && wide == nullptr; l = l->next)
      if (l->out_format & SAMPLE_16BIT) wide = l;
    if (wide != nullptr) {
      set_format(wide, static_cast<uint16_t>(wide->out_format & ~SAMPLE_16BIT));
      continue;
    }
    Tambour_SampleLoader *fastest = nullptr;
    for (Tambour_SampleLoader *l = lists[kind]; l != nullptr; l = l->next)
      if (l->sample->length != 0 && l->scale_factor == 0 &&
          (fastest == nullptr || l->sample->speed > fastest->sample->speed))
        fastest = l;
    if (fastest == nullptr) {
      Tambour_errno = TAMBOUR_ERR_SAMPLE_TOO_BIG;
      return false;
    }
    SL_HalveSample(fastest, 2);
  }
}

// Values the stream still holds from its current position: a sample header asking for more (a damaged or
// hostile file) would only have memory set aside for zeros. Compressed data holds at most eight values a byte.
uint32_t values_available(const Tambour_SampleLoader *l) {
  Tambour_Reader *r = l->reader;
  int32_t here = r->Tell(r);
  r->Seek(r, 0, SEEK_END);
  int64_t end = r->Tell(r);
  // A memory reader's end seek lands one short of the end: a byte found there still belongs to the stream.
  r->Seek(r, static_cast<int32_t>(end), SEEK_SET);
  r->Get(r);
  if (!r->Eof(r)) ++end;
  r->Seek(r, here, SEEK_SET);
  int64_t bytes = end - here;
  if (bytes <= 0) return 0;
  int64_t values = (l->in_format & SAMPLE_IT_PACKED) ? bytes * 8 : bytes / ((l->in_format & SAMPLE_16BIT) ? 2 : 1);
  return values > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(values);
}

void limit_to_stream(Tambour_SampleLoader *l) {
  uint32_t available = values_available(l);
  if (l->length <= available) return;
  Tambour_Sample *s = l->sample;
  l->length = s->length = available;
  if (s->loop_end > available) l->loop_end = s->loop_end = available;
  if (s->loop_start > available) l->loop_start = s->loop_start = available;
}

// 0 on success, 1 on failure.
int load_list(int kind) {
  if (!fit(kind)) {
    release_list(kind);
    call_error_handler();
    return 1;
  }
  for (Tambour_SampleLoader *l = lists[kind]; l != nullptr; l = l->next) {
    Tambour_Sample *s = l->sample;
    if (s->length == 0) continue;
    if (s->data_offset != 0) l->reader->Seek(l->reader, static_cast<int32_t>(s->data_offset), SEEK_SET);
    limit_to_stream(l);
    if (s->length == 0) continue;
    s->handle = MD_SampleLoad(l, kind);
    set_format(l, l->out_format);
    if (s->handle < 0) {
      release_list(kind);
      call_error_handler();
      return 1;
    }
  }
  release_list(kind);
  return 0;
}

}  // namespace

void discard_sample_registrations() {
  release_list(0);
  release_list(1);
}

}  // namespace tambour

using namespace tambour;

extern "C" {

Tambour_SampleLoader *SL_RegisterSample(Tambour_Sample *sample, int kind, Tambour_Reader *reader) {
  if ((kind != 0 && kind != 1) || sample == nullptr) return nullptr;
  auto *l = static_cast<Tambour_SampleLoader *>(Tambour_malloc(sizeof(Tambour_SampleLoader)));
  if (l == nullptr) return nullptr;
  l->length = sample->length;
  l->loop_start = sample->loop_start;
  l->loop_end = sample->loop_end;
  l->in_format = l->out_format = static_cast<uint16_t>(sample->flags & SAMPLE_FORMAT_MASK);
  l->sample = sample;
  l->reader = reader;
  Tambour_SampleLoader **tail = &lists[kind];
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = l;
  return l;
}

int SL_LoadSamples(void) {
  Tambour_critical = 0;
  if (lists[0] == nullptr && lists[1] == nullptr) return 0;
  int failed = load_list(0);
  if (failed == 0) failed = load_list(1);
  discard_sample_registrations();
  return failed;
}

void SL_Sample16to8(Tambour_SampleLoader *l) { set_format(l, static_cast<uint16_t>(l->out_format & ~SAMPLE_16BIT)); }
void SL_Sample8to16(Tambour_SampleLoader *l) { set_format(l, static_cast<uint16_t>(l->out_format | SAMPLE_16BIT)); }
void SL_SampleSigned(Tambour_SampleLoader *l) { set_format(l, static_cast<uint16_t>(l->out_format | SAMPLE_SIGNED)); }
void SL_SampleUnsigned(Tambour_SampleLoader *l) {
  set_format(l, static_cast<uint16_t>(l->out_format & ~SAMPLE_SIGNED));
}

void SL_HalveSample(Tambour_SampleLoader *l, int factor) {
  if (factor <= 0) factor = 2;
  l->scale_factor = factor;
  l->sample->rate_divisor = static_cast<uint8_t>(factor);
  l->sample->length = l->length / static_cast<uint32_t>(factor);
  l->sample->loop_start = l->loop_start / static_cast<uint32_t>(factor);
  l->sample->loop_end = l->loop_end / static_cast<uint32_t>(factor);
}

}  // extern "C"
