// Printing a directory in readable form: every set field, the custom values, the codec's own tags and, on
// request, the strips, curves and colour map.
#include <cstdio>
#include <cstring>

#include "handle.h"

namespace {

// Writes one TIFF directory to a stdio stream as labelled text lines. TIFFPrintDirectory is the
// entry point: it prints the header line, runs the four group printers in a fixed order, then
// prints the SubIFD offsets, the custom values, the codec's own output and the strip table. The
// built-in fields the group printers handle are guarded by TIFFFieldSet, so an unset field leaves
// no line. The group printers share no state beyond the handle and the stream, and the print flags
// choose only between short and full listings. Codes without a name are printed as decimal and
// hex, so an unexpected value still shows up.
const char *const photo_names[] = {
    "min-is-white", "min-is-black", "RGB color", "palette color (RGB from colormap)", "transparency mask", "separated",
    "YCbCr",        "7 (0x7)",      "CIE L*a*b*"};
// Indexed directly by the orientation code. Entry 0 is spelled as print_value would print an
// unnamed number, which keeps codes 1 to 8 at their own index.
const char *const orient_names[] = {"0 (0x0)",
                                    "row 0 top, col 0 lhs",
                                    "row 0 top, col 0 rhs",
                                    "row 0 bottom, col 0 rhs",
                                    "row 0 bottom, col 0 lhs",
                                    "row 0 lhs, col 0 top",
                                    "row 0 rhs, col 0 top",
                                    "row 0 rhs, col 0 bottom",
                                    "row 0 lhs, col 0 bottom"};

// Looks a code up in a table whose index is the code itself. The count must equal the table's
// length, because it is the only bound on the index: with 9 names, code 8 prints the last name and
// code 9 prints "9 (0x9)". Either way the line is ended here, so callers print only the label.
void print_value(FILE *fd, uint32_t v, const char *const *names, size_t count) {
  if (v < count) std::fprintf(fd, "%s\n", names[v]);
  else std::fprintf(fd, "%u (0x%x)\n", v, v);
}

// One custom value, by its row's type; text is escaped as _TIFFprintAscii does.
void print_custom(TIFF *tif, FILE *fd, const TIFFTagValue &tv) {
  const TIFFFieldInfo *fip = tv.info;
  uint32_t count = static_cast<uint32_t>(tv.count);
  const void *raw = tv.value;
  // A value without data prints nothing at all, not even its label.
  if (raw == nullptr) return;
  // Tags with their own wording are handled first. A case that returns has printed its whole line;
  // one that breaks falls to the generic listing below, which prints the field's name and its
  // elements by type.
  switch (fip->field_tag) {
    case TIFFTAG_INKSET: {
      uint16_t v;
      std::memcpy(&v, raw, 2);
      std::fprintf(fd, "  Ink Set: ");
      if (v == INKSET_CMYK) std::fprintf(fd, "CMYK\n");
      else std::fprintf(fd, "%u (0x%x)\n", v, v);
      return;
    }
    case TIFFTAG_WHITEPOINT: {
      float v[2];
      // Two floats are needed for the pair. A shorter value goes to the generic listing instead of
      // being read past its end.
      if (count < 2) break;
      std::memcpy(v, raw, 8);
      std::fprintf(fd, "  White Point: %g-%g\n", static_cast<double>(v[0]), static_cast<double>(v[1]));
      return;
    }
    case TIFFTAG_DOTRANGE: {
      uint16_t v[2];
      if (count < 2) break;
      std::memcpy(v, raw, 4);
      std::fprintf(fd, "  Dot Range: %u-%u\n", v[0], v[1]);
      return;
    }
    case TIFFTAG_REFERENCEBLACKWHITE: {
      const float *v = static_cast<const float *>(raw);
      std::fprintf(fd, "  Reference Black/White:\n");
      // One black/white pair is printed per sample, three at most. The loop also requires both
      // halves of a pair to lie inside the count: with 3 samples and 6 floats the last pair uses
      // indexes 4 and 5, while with 5 floats printing stops after two pairs.
      uint32_t pairs = tif->tif_dir.td_samplesperpixel < 3 ? tif->tif_dir.td_samplesperpixel : 3;
      for (uint32_t i = 0; i < pairs && 2 * i + 1 < count; i++)
        std::fprintf(fd, "    %2d: %5g %5g\n", i, static_cast<double>(v[2 * i]), static_cast<double>(v[2 * i + 1]));
      return;
    }
    case TIFFTAG_XMLPACKET:
      std::fprintf(fd, "  XMLPacket (XMP Metadata):\n");
      // The packet is written by its count and needs no terminating NUL. Its bytes go out as
      // stored, without the escapes used for ASCII fields.
      std::fwrite(raw, 1, count, fd);
      std::fprintf(fd, "\n");
      return;
    case TIFFTAG_RICHTIFFIPTC:
      // The count is in 4-byte units here, so a count of 10 is reported as 40 bytes. Only the size
      // is shown, as for the Photoshop and ICC blocks below.
      std::fprintf(fd, "  RichTIFFIPTC Data: <present>, %lu bytes\n", static_cast<unsigned long>(count) * 4);
      return;
    case TIFFTAG_PHOTOSHOP:
      std::fprintf(fd, "  Photoshop Data: <present>, %lu bytes\n", static_cast<unsigned long>(count));
      return;
    case TIFFTAG_ICCPROFILE:
      std::fprintf(fd, "  ICC Profile: <present>, %lu bytes\n", static_cast<unsigned long>(count));
      return;
    case TIFFTAG_STONITS: {
      double v;
      std::memcpy(&v, raw, 8);
      std::fprintf(fd, "  Sample to Nits conversion factor: %.4e\n", v);
      return;
    }
    default: break;
  }
  std::fprintf(fd, "  %s: ", fip->field_name);
  // Elements are addressed by byte offset and copied out with memcpy, so the wider types need
  // neither an aligned buffer nor a pointer cast. The multiplier in each case must match the size
  // of the value it copies.
  const uint8_t *p = static_cast<const uint8_t *>(raw);
  for (uint32_t i = 0; i < count; i++) {
    if (i > 0) std::fprintf(fd, ",");
    switch (fip->field_type) {
      case TIFF_BYTE: std::fprintf(fd, "%u", p[i]); break;
      case TIFF_UNDEFINED: std::fprintf(fd, "0x%x", p[i]); break;
      // The cast restores the sign: byte 0xFF prints as -1, where TIFF_BYTE prints 255.
      case TIFF_SBYTE: std::fprintf(fd, "%d", static_cast<int8_t>(p[i])); break;
      case TIFF_SHORT: {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        std::fprintf(fd, "%u", v);
        break;
      }
      case TIFF_SSHORT: {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        std::fprintf(fd, "%d", v);
        break;
      }
      case TIFF_LONG: {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        std::fprintf(fd, "%lu", static_cast<unsigned long>(v));
        break;
      }
      case TIFF_SLONG: {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        std::fprintf(fd, "%ld", static_cast<long>(v));
        break;
      }
      // Rationals share the float case because their values are held in memory as single 4-byte
      // floats, not as numerator and denominator pairs.
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL:
      case TIFF_FLOAT: {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        std::fprintf(fd, "%f", static_cast<double>(v));
        break;
      }
      case TIFF_DOUBLE: {
        double v;
        std::memcpy(&v, p + 8 * i, 8);
        std::fprintf(fd, "%f", v);
        break;
      }
      case TIFF_IFD: {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        std::fprintf(fd, "0x%lx", static_cast<unsigned long>(v));
        break;
      }
      // The whole string is printed in one go up to its NUL, so the data must be terminated.
      // Setting the index to the count then ends the loop; otherwise the string would be repeated
      // once per character.
      case TIFF_ASCII:
        _TIFFprintAscii(fd, static_cast<const char *>(raw));
        i = count;
        break;
      // The notice appears once, not once per element, because the index is moved to the end.
      default:
        std::fprintf(fd, "<unsupported data type in TIFFPrint>");
        i = count;
        break;
    }
  }
  std::fprintf(fd, "\n");
}

// Subfile type, image and tile sizes, resolution and position.
void print_geometry(TIFF *tif, FILE *fd) {
  TIFFDirectory *td = &tif->tif_dir;
  if (TIFFFieldSet(tif, FIELD_SUBFILETYPE)) {
    std::fprintf(fd, "  Subfile Type:");
    // The separator is a space before the first flag name and a slash before later ones. Flags 1
    // and 4 together give "Subfile Type: reduced-resolution image/transparency mask (5 = 0x5)";
    // with no flag set only the number in brackets follows the label.
    const char *sep = " ";
    if (td->td_subfiletype & FILETYPE_REDUCEDIMAGE) {
      std::fprintf(fd, "%sreduced-resolution image", sep);
      sep = "/";
    }
    if (td->td_subfiletype & FILETYPE_PAGE) {
      std::fprintf(fd, "%smulti-page document", sep);
      sep = "/";
    }
    if (td->td_subfiletype & FILETYPE_MASK) std::fprintf(fd, "%stransparency mask", sep);
    std::fprintf(fd, " (%lu = 0x%lx)\n", static_cast<unsigned long>(td->td_subfiletype),
                 static_cast<unsigned long>(td->td_subfiletype));
  }
  if (TIFFFieldSet(tif, FIELD_IMAGEDIMENSIONS)) {
    std::fprintf(fd, "  Image Width: %lu Image Length: %lu", static_cast<unsigned long>(td->td_imagewidth),
                 static_cast<unsigned long>(td->td_imagelength));
    // Depth is added to the line of the width and length, so it is shown only when those are set
    // too. Tile depth works the same way.
    if (TIFFFieldSet(tif, FIELD_IMAGEDEPTH))
      std::fprintf(fd, " Image Depth: %lu", static_cast<unsigned long>(td->td_imagedepth));
    std::fprintf(fd, "\n");
  }
  if (TIFFFieldSet(tif, FIELD_TILEDIMENSIONS)) {
    std::fprintf(fd, "  Tile Width: %lu Tile Length: %lu", static_cast<unsigned long>(td->td_tilewidth),
                 static_cast<unsigned long>(td->td_tilelength));
    if (TIFFFieldSet(tif, FIELD_TILEDEPTH))
      std::fprintf(fd, " Tile Depth: %lu", static_cast<unsigned long>(td->td_tiledepth));
    std::fprintf(fd, "\n");
  }
  if (TIFFFieldSet(tif, FIELD_RESOLUTION)) {
    std::fprintf(fd, "  Resolution: %g, %g", static_cast<double>(td->td_xresolution),
                 static_cast<double>(td->td_yresolution));
    // Without a unit field the two numbers stand alone, which differs from a stored unit of
    // "none", printed as "(unitless)".
    if (TIFFFieldSet(tif, FIELD_RESOLUTIONUNIT)) {
      switch (td->td_resolutionunit) {
        case RESUNIT_NONE: std::fprintf(fd, " (unitless)"); break;
        case RESUNIT_INCH: std::fprintf(fd, " pixels/inch"); break;
        case RESUNIT_CENTIMETER: std::fprintf(fd, " pixels/cm"); break;
        default: std::fprintf(fd, " (unit %u = 0x%x)", td->td_resolutionunit, td->td_resolutionunit); break;
      }
    }
    std::fprintf(fd, "\n");
  }
  if (TIFFFieldSet(tif, FIELD_POSITION))
    std::fprintf(fd, "  Position: %g, %g\n", static_cast<double>(td->td_xposition),
                 static_cast<double>(td->td_yposition));
}

// How samples are stored: depth, format, compression, photometric, extra samples and ink names.
void print_samples(TIFF *tif, FILE *fd) {
  TIFFDirectory *td = &tif->tif_dir;
  if (TIFFFieldSet(tif, FIELD_BITSPERSAMPLE)) std::fprintf(fd, "  Bits/Sample: %u\n", td->td_bitspersample);
  if (TIFFFieldSet(tif, FIELD_SAMPLEFORMAT)) {
    static const char *const formats[] = {"",
                                          "unsigned integer",
                                          "signed integer",
                                          "IEEE floating point",
                                          "void",
                                          "complex signed integer",
                                          "complex IEEE floating point"};
    std::fprintf(fd, "  Sample Format: ");
    // The range check keeps the index inside the seven-entry table and leaves entry 0 unused.
    // Formats 0 and 7 are therefore printed as numbers.
    if (td->td_sampleformat >= 1 && td->td_sampleformat <= 6) std::fprintf(fd, "%s\n", formats[td->td_sampleformat]);
    else std::fprintf(fd, "%u (0x%x)\n", td->td_sampleformat, td->td_sampleformat);
  }
  if (TIFFFieldSet(tif, FIELD_COMPRESSION)) {
    const TIFFCodec *c = TIFFFindCODEC(td->td_compression);
    std::fprintf(fd, "  Compression Scheme: ");
    // A scheme that has no codec entry is still reported, by its number.
    if (c != nullptr) std::fprintf(fd, "%s\n", c->name);
    else std::fprintf(fd, "%u (0x%x)\n", td->td_compression, td->td_compression);
  }
  if (TIFFFieldSet(tif, FIELD_PHOTOMETRIC)) {
    std::fprintf(fd, "  Photometric Interpretation: ");
    // The two Log codes lie far beyond the end of photo_names, so they are tested before the table
    // lookup, which would print them as bare numbers.
    if (td->td_photometric == PHOTOMETRIC_LOGL) std::fprintf(fd, "CIE Log2(L)\n");
    else if (td->td_photometric == PHOTOMETRIC_LOGLUV) std::fprintf(fd, "CIE Log2(L) (u',v')\n");
    else print_value(fd, td->td_photometric, photo_names, 9);
  }
  // A field that is set but counts no extra samples prints nothing. Two samples might read "Extra
  // Samples: 2<assoc-alpha, unspecified>".
  if (TIFFFieldSet(tif, FIELD_EXTRASAMPLES) && td->td_extrasamples) {
    std::fprintf(fd, "  Extra Samples: %u<", td->td_extrasamples);
    for (uint16_t i = 0; i < td->td_extrasamples; i++) {
      const char *sep = i > 0 ? ", " : "";
      switch (td->td_sampleinfo[i]) {
        case EXTRASAMPLE_UNSPECIFIED: std::fprintf(fd, "%sunspecified", sep); break;
        case EXTRASAMPLE_ASSOCALPHA: std::fprintf(fd, "%sassoc-alpha", sep); break;
        case EXTRASAMPLE_UNASSALPHA: std::fprintf(fd, "%sunassoc-alpha", sep); break;
        default: std::fprintf(fd, "%s%u (0x%x)", sep, td->td_sampleinfo[i], td->td_sampleinfo[i]); break;
      }
    }
    std::fprintf(fd, ">\n");
  }
  if (TIFFFieldSet(tif, FIELD_INKNAMES)) {
    std::fprintf(fd, "  Ink Names: ");
    const char *cp = td->td_inknames;
    const char *end = cp + td->td_inknameslen;
    // The names lie end to end in one buffer, each closed by a NUL that the stored length
    // includes. For "Cyan" and "Magenta" the length is 13 and the pointer moves from 0 to 5 to 13,
    // where the loop stops even if there are more samples than names. The last name must have its
    // NUL inside the buffer, since strlen looks for it.
    for (uint16_t i = 0; i < td->td_samplesperpixel && cp < end; i++) {
      if (i > 0) std::fputs(", ", fd);
      _TIFFprintAscii(fd, cp);
      cp += std::strlen(cp) + 1;
    }
    std::fputs("\n", fd);
  }
}

// Thresholding, fill order, YCbCr, orientation, strips, sample ranges, planes and page.
void print_layout(TIFF *tif, FILE *fd) {
  TIFFDirectory *td = &tif->tif_dir;
  if (TIFFFieldSet(tif, FIELD_THRESHHOLDING)) {
    static const char *const names[] = {"", "bilevel art scan", "halftone or dithered scan", "error diffused"};
    std::fprintf(fd, "  Thresholding: ");
    // As with the sample formats, entry 0 is never looked up; codes outside 1 to 3 are printed as
    // numbers.
    if (td->td_threshholding >= 1 && td->td_threshholding <= 3) std::fprintf(fd, "%s\n", names[td->td_threshholding]);
    else std::fprintf(fd, "%u (0x%x)\n", td->td_threshholding, td->td_threshholding);
  }
  if (TIFFFieldSet(tif, FIELD_FILLORDER)) {
    std::fprintf(fd, "  FillOrder: ");
    if (td->td_fillorder == FILLORDER_MSB2LSB) std::fprintf(fd, "msb-to-lsb\n");
    else if (td->td_fillorder == FILLORDER_LSB2MSB) std::fprintf(fd, "lsb-to-msb\n");
    else std::fprintf(fd, "%u (0x%x)\n", td->td_fillorder, td->td_fillorder);
  }
  if (TIFFFieldSet(tif, FIELD_YCBCRSUBSAMPLING)) {
    // Subsampling is asked of TIFFGetField instead of being read from the directory, so the line
    // shows what a caller of that function gets. The zeros give the print defined values should
    // the call store nothing.
    uint16_t h = 0, v = 0;
    TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    std::fprintf(fd, "  YCbCr Subsampling: %u, %u\n", h, v);
  }
  if (TIFFFieldSet(tif, FIELD_YCBCRPOSITIONING)) {
    std::fprintf(fd, "  YCbCr Positioning: ");
    if (td->td_ycbcrpositioning == YCBCRPOSITION_CENTERED) std::fprintf(fd, "centered\n");
    else if (td->td_ycbcrpositioning == YCBCRPOSITION_COSITED) std::fprintf(fd, "cosited\n");
    else std::fprintf(fd, "%u (0x%x)\n", td->td_ycbcrpositioning, td->td_ycbcrpositioning);
  }
  if (TIFFFieldSet(tif, FIELD_HALFTONEHINTS))
    std::fprintf(fd, "  Halftone Hints: light %u dark %u\n", td->td_halftonehints[0], td->td_halftonehints[1]);
  if (TIFFFieldSet(tif, FIELD_ORIENTATION)) {
    std::fprintf(fd, "  Orientation: ");
    print_value(fd, td->td_orientation, orient_names, 9);
  }
  if (TIFFFieldSet(tif, FIELD_SAMPLESPERPIXEL)) std::fprintf(fd, "  Samples/Pixel: %u\n", td->td_samplesperpixel);
  if (TIFFFieldSet(tif, FIELD_ROWSPERSTRIP)) {
    std::fprintf(fd, "  Rows/Strip: ");
    // The largest 32-bit value means that no strip limit applies and the image plane is one strip,
    // so a word is clearer than 4294967295.
    if (td->td_rowsperstrip == static_cast<uint32_t>(-1)) std::fprintf(fd, "(infinite)\n");
    else std::fprintf(fd, "%lu\n", static_cast<unsigned long>(td->td_rowsperstrip));
  }
  if (TIFFFieldSet(tif, FIELD_MINSAMPLEVALUE)) std::fprintf(fd, "  Min Sample Value: %u\n", td->td_minsamplevalue);
  if (TIFFFieldSet(tif, FIELD_MAXSAMPLEVALUE)) std::fprintf(fd, "  Max Sample Value: %u\n", td->td_maxsamplevalue);
  if (TIFFFieldSet(tif, FIELD_SMINSAMPLEVALUE)) std::fprintf(fd, "  SMin Sample Value: %g\n", td->td_sminsamplevalue);
  if (TIFFFieldSet(tif, FIELD_SMAXSAMPLEVALUE)) std::fprintf(fd, "  SMax Sample Value: %g\n", td->td_smaxsamplevalue);
  if (TIFFFieldSet(tif, FIELD_PLANARCONFIG)) {
    std::fprintf(fd, "  Planar Configuration: ");
    if (td->td_planarconfig == PLANARCONFIG_CONTIG) std::fprintf(fd, "single image plane\n");
    else if (td->td_planarconfig == PLANARCONFIG_SEPARATE) std::fprintf(fd, "separate image planes\n");
    else std::fprintf(fd, "%u (0x%x)\n", td->td_planarconfig, td->td_planarconfig);
  }
  if (TIFFFieldSet(tif, FIELD_PAGENUMBER))
    std::fprintf(fd, "  Page Number: %u-%u\n", td->td_pagenumber[0], td->td_pagenumber[1]);
}

// The colour map and transfer function, in full where the flags ask.
void print_curves(TIFF *tif, FILE *fd, long flags) {
  TIFFDirectory *td = &tif->tif_dir;
  // One entry per possible sample value: 4 bits give 16 rows, 8 bits give 256. Depths of 32 or
  // more give 0, which keeps the shift in range and the listing from running to billions of rows;
  // a requested table then has its label but no rows. Each array read below must hold this many
  // values.
  uint64_t entries = td->td_bitspersample >= 32 ? 0 : uint64_t{1} << td->td_bitspersample;
  if (TIFFFieldSet(tif, FIELD_COLORMAP)) {
    std::fprintf(fd, "  Color Map: ");
    if (flags & TIFFPRINT_COLORMAP) {
      std::fprintf(fd, "\n");
      for (uint64_t l = 0; l < entries; l++)
        std::fprintf(fd, "   %5lu: %5u %5u %5u\n", static_cast<unsigned long>(l), td->td_colormap[0][l],
                     td->td_colormap[1][l], td->td_colormap[2][l]);
    } else {
      std::fprintf(fd, "(present)\n");
    }
  }
  if (TIFFFieldSet(tif, FIELD_TRANSFERFUNCTION)) {
    std::fprintf(fd, "  Transfer Function: ");
    if (flags & TIFFPRINT_CURVES) {
      std::fprintf(fd, "\n");
      for (uint64_t l = 0; l < entries; l++) {
        std::fprintf(fd, "    %2lu: %5u", static_cast<unsigned long>(l), td->td_transferfunction[0][l]);
        // The first curve is required, the other two are optional. The columns end at the first
        // null curve, so a single shared curve prints one column and three curves print three.
        for (int i = 1; i < 3 && td->td_transferfunction[i] != nullptr; i++)
          std::fprintf(fd, " %5u", td->td_transferfunction[i][l]);
        std::fputs("\n", fd);
      }
    } else {
      std::fprintf(fd, "(present)\n");
    }
  }
}

}  // namespace

extern "C" {

// Writes a NUL-terminated string with everything outside printable ASCII escaped, so a control
// character in a tag cannot break the line layout. The pointer must not be null; an empty string
// writes nothing.
void _TIFFprintAscii(FILE *fd, const char *cp) {
  for (; *cp != '\0'; cp++) {
    // Working on an unsigned value matters for bytes above 0x7F: a negative char would be widened
    // and printed as a long octal number instead of three digits.
    unsigned char c = static_cast<unsigned char>(*cp);
    if (c >= 0x20 && c < 0x7f) {
      std::putc(c, fd);
      continue;
    }
    const char *escape = nullptr;
    switch (c) {
      case '\t': escape = "\\t"; break;
      case '\b': escape = "\\b"; break;
      case '\r': escape = "\\r"; break;
      case '\n': escape = "\\n"; break;
      case '\v': escape = "\\v"; break;
      default: break;
    }
    if (escape != nullptr) std::fputs(escape, fd);
    else std::fprintf(fd, "\\%03o", c);
  }
}

// Prints a whole line for one text tag, indented like the directory's other fields, with the value
// in quotes and passed through _TIFFprintAscii. Both strings must be non-null and NUL-terminated.
void _TIFFprintAsciiTag(FILE *fd, const char *name, const char *value) {
  std::fprintf(fd, "  %s: \"", name);
  _TIFFprintAscii(fd, value);
  std::fprintf(fd, "\"\n");
}

// Prints the handle's current directory as it stands in memory; no other directory is loaded and
// nothing is returned. The flags add detail only: colour map, curves and strips are listed in full
// when their bit is set.
void TIFFPrintDirectory(TIFF *tif, FILE *fd, long flags) {
  TIFFDirectory *td = &tif->tif_dir;
  std::fprintf(fd, "TIFF Directory at offset 0x%lx (%lu)\n", static_cast<unsigned long>(tif->tif_diroff),
               static_cast<unsigned long>(tif->tif_diroff));
  print_geometry(tif, fd);
  print_samples(tif, fd);
  print_layout(tif, fd);
  print_curves(tif, fd, flags);
  // The offsets are an allocated array, so the pointer is tested as well as the field bit.
  if (TIFFFieldSet(tif, FIELD_SUBIFD) && td->td_subifd != nullptr) {
    std::fprintf(fd, "  SubIFD Offsets:");
    for (uint16_t i = 0; i < td->td_nsubifd; i++)
      std::fprintf(fd, " %5lu", static_cast<unsigned long>(td->td_subifd[i]));
    std::fputs("\n", fd);
  }
  for (int i = 0; i < td->td_customValueCount; i++) print_custom(tif, fd, td->td_customValues[i]);
  // The codec's hook is optional. It runs after the shared fields and receives the same flags, so
  // it can decide for itself how much to print.
  if (tif->tif_tagmethods.printdir != nullptr) (*tif->tif_tagmethods.printdir)(tif, fd, flags);
  // The table needs the request flag, the field bit and a loaded offset array. Tiles use the same
  // arrays and count as strips, so only the heading differs.
  if ((flags & TIFFPRINT_STRIPS) && TIFFFieldSet(tif, FIELD_STRIPOFFSETS) && td->td_stripoffset != nullptr) {
    std::fprintf(fd, "  %lu %s:\n", static_cast<unsigned long>(td->td_nstrips), isTiled(tif) ? "Tiles" : "Strips");
    // Each row is the chunk's index, then its file offset and byte count. If the byte counts are
    // not loaded, the offsets are still listed, with 0 as the size.
    for (uint32_t s = 0; s < td->td_nstrips; s++)
      std::fprintf(fd, "    %3lu: [%8lu, %8lu]\n", static_cast<unsigned long>(s),
                   static_cast<unsigned long>(td->td_stripoffset[s]),
                   static_cast<unsigned long>(td->td_stripbytecount != nullptr ? td->td_stripbytecount[s] : 0));
  }
}

}  // extern "C"
