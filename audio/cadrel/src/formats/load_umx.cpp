// UMX game packages: the tracker module inside is found by its signature in a fixed window of the image.
#include <strings.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

// The package header's table offsets; a package that carries a module ends with its tables.
struct UmxHeader {
  uint32_t exportOffset, importOffset;
};
constexpr cadrel::Field<UmxHeader> kUmxHeader[] = {
    {24, cadrel::FieldWidth::Le32, &UmxHeader::exportOffset},
    {32, cadrel::FieldWidth::Le32, &UmxHeader::importOffset},
};

}  // namespace

bool CSoundFile::ReadUMX(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 2047) return false;
  const UmxHeader h = ReadFields(image, 0, kUmxHeader);
  if (h.exportOffset < size - 512 || h.exportOffset > size - 16 || h.importOffset >= size) return false;
  for (uint32_t i = 64; i < 1280; ++i) {
    if (image.matches(i, "IMPM")) return ReadIT(data + i, size - i);
    if (image.matches(i, "SCRM")) return ReadS3M(data + i - 44, size - (i - 44));
    if (strncasecmp(reinterpret_cast<const char *>(data + i), "Extended Module", 15) == 0)
      return ReadXM(data + i, size - i);
    if (i > 1080 && image.matches(i, "M.K.")) return ReadMod(data + i - 1080, size - (i - 1080));
  }
  return false;
}
