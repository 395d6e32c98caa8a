#!/usr/bin/env python3
"""Generates the Unicode block and general-category tables of the regexp code.

Reads Blocks.txt, UnicodeData.txt and DerivedAge.txt of a Unicode Character Database
(default /usr/share/unicode) and writes
  xml/core/regexp/src/unicode_tables.inc   range tables, predicates and name tables
  xml/include/quorle/unicode.h         the public declarations
Only code points assigned up to Unicode 4.0 are kept. The build never runs this script;
its output is committed.

usage: gen_unicode.py [UCD_DIR]
"""
import os
import sys

KEPT_AGES = {"1.1", "2.0", "2.1", "3.0", "3.1", "3.2", "4.0"}

# The block names the library answers to: the Unicode 4.0 block list with spaces removed.
BLOCK_NAMES = """
AegeanNumbers AlphabeticPresentationForms Arabic ArabicPresentationForms-A
ArabicPresentationForms-B Armenian Arrows BasicLatin Bengali BlockElements Bopomofo
BopomofoExtended BoxDrawing BraillePatterns Buhid ByzantineMusicalSymbols CJKCompatibility
CJKCompatibilityForms CJKCompatibilityIdeographs CJKCompatibilityIdeographsSupplement
CJKRadicalsSupplement CJKSymbolsandPunctuation CJKUnifiedIdeographs
CJKUnifiedIdeographsExtensionA CJKUnifiedIdeographsExtensionB Cherokee
CombiningDiacriticalMarks CombiningDiacriticalMarksforSymbols CombiningHalfMarks
CombiningMarksforSymbols ControlPictures CurrencySymbols CypriotSyllabary Cyrillic
CyrillicSupplement Deseret Devanagari Dingbats EnclosedAlphanumerics
EnclosedCJKLettersandMonths Ethiopic GeneralPunctuation GeometricShapes Georgian Gothic Greek
GreekExtended GreekandCoptic Gujarati Gurmukhi HalfwidthandFullwidthForms
HangulCompatibilityJamo HangulJamo HangulSyllables Hanunoo Hebrew HighPrivateUseSurrogates
HighSurrogates Hiragana IPAExtensions IdeographicDescriptionCharacters Kanbun KangxiRadicals
Kannada Katakana KatakanaPhoneticExtensions Khmer KhmerSymbols Lao Latin-1Supplement
LatinExtended-A LatinExtended-B LatinExtendedAdditional LetterlikeSymbols Limbu
LinearBIdeograms LinearBSyllabary LowSurrogates Malayalam MathematicalAlphanumericSymbols
MathematicalOperators MiscellaneousMathematicalSymbols-A MiscellaneousMathematicalSymbols-B
MiscellaneousSymbols MiscellaneousSymbolsandArrows MiscellaneousTechnical Mongolian
MusicalSymbols Myanmar NumberForms Ogham OldItalic OpticalCharacterRecognition Oriya Osmanya
PhoneticExtensions PrivateUse PrivateUseArea Runic Shavian Sinhala SmallFormVariants
SpacingModifierLetters Specials SuperscriptsandSubscripts SupplementalArrows-A
SupplementalArrows-B SupplementalMathematicalOperators SupplementaryPrivateUseArea-A
SupplementaryPrivateUseArea-B Syriac Tagalog Tagbanwa Tags TaiLe TaiXuanJingSymbols Tamil
Telugu Thaana Thai Tibetan Ugaritic UnifiedCanadianAboriginalSyllabics VariationSelectors
VariationSelectorsSupplement YiRadicals YiSyllables YijingHexagramSymbols
""".split()

# Names kept from earlier Unicode versions, with their ranges.
BLOCK_EXCEPTIONS = {
    "Greek": [(0x0370, 0x03FF)],
    "CombiningMarksforSymbols": [(0x20D0, 0x20FF)],
    "PrivateUse": [(0xE000, 0xF8FF), (0xF0000, 0xFFFFF), (0x100000, 0x10FFFF)],
}

# Categories whose members are fixed by name: they keep exactly these code points, which
# also leave whatever category the database now gives them.
FIXED_CATEGORIES = {
    "Cc": [(0x0000, 0x001F), (0x007F, 0x009F)],
    "Cs": [(0xD800, 0xDFFF)],
    "Co": [(0xE000, 0xF8FF), (0xF0000, 0xFFFFD), (0x100000, 0x10FFFD)],
    "Zl": [(0x2028, 0x2028)],
    "Zp": [(0x2029, 0x2029)],
    "Zs": [(0x0020, 0x0020), (0x00A0, 0x00A0), (0x1680, 0x1680), (0x180E, 0x180E),
           (0x2000, 0x200A), (0x202F, 0x202F), (0x205F, 0x205F), (0x3000, 0x3000)],
    "Pi": [(0x00AB, 0x00AB), (0x2018, 0x2018), (0x201B, 0x201C), (0x201F, 0x201F),
           (0x2039, 0x2039)],
    "Pf": [(0x00BB, 0x00BB), (0x2019, 0x2019), (0x201D, 0x201D), (0x203A, 0x203A)],
    "Pc": [(0x005F, 0x005F), (0x203F, 0x2040), (0x2054, 0x2054), (0x30FB, 0x30FB),
           (0xFE33, 0xFE34), (0xFE4D, 0xFE4F), (0xFF3F, 0xFF3F), (0xFF65, 0xFF65)],
    "Me": [(0x0488, 0x0489), (0x06DE, 0x06DE), (0x20DD, 0x20E0), (0x20E2, 0x20E4)],
    "Nl": [(0x16EE, 0x16F0), (0x2160, 0x2183), (0x3007, 0x3007), (0x3021, 0x3029),
           (0x3038, 0x303A), (0x1034A, 0x1034A)],
}

# Code points whose category a version after 4.0 changed, with the category 4.0 gave them.
CATEGORIES_OF_4_0 = [
    ((0x1369, 0x1371), "Nd"),  # the Ethiopic digits one to nine; 4.1 made them No
]

TWO_LETTER = ["Cc", "Cf", "Co", "Cs", "Ll", "Lm", "Lo", "Lt", "Lu", "Mc", "Me", "Mn",
              "Nd", "Nl", "No", "Pc", "Pd", "Pe", "Pf", "Pi", "Po", "Ps", "Sc", "Sk",
              "Sm", "So", "Zl", "Zp", "Zs"]
ONE_LETTER = ["C", "L", "M", "N", "P", "S", "Z"]


def parse_range(text):
    parts = text.strip().split("..")
    lo = int(parts[0], 16)
    hi = int(parts[1], 16) if len(parts) > 1 else lo
    return lo, hi


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def read_ages(ucd):
    kept = bytearray(0x110000)
    for line in read_lines(os.path.join(ucd, "DerivedAge.txt")):
        rng, age = [x.strip() for x in line.split(";")]
        if age in KEPT_AGES:
            lo, hi = parse_range(rng)
            for cp in range(lo, hi + 1):
                kept[cp] = 1
    return kept


def read_categories(ucd, kept):
    cats = [None] * 0x110000
    first = None
    for line in read_lines(os.path.join(ucd, "UnicodeData.txt")):
        fields = line.split(";")
        cp = int(fields[0], 16)
        name, cat = fields[1], fields[2]
        if name.endswith(", First>"):
            first = cp
            continue
        lo = first if name.endswith(", Last>") else cp
        first = None
        for c in range(lo, cp + 1):
            if kept[c]:
                cats[c] = cat
    for (lo, hi), cat in CATEGORIES_OF_4_0:
        for c in range(lo, hi + 1):
            cats[c] = cat
    for cat, ranges in FIXED_CATEGORIES.items():
        for c in range(0x110000):
            if cats[c] == cat:
                cats[c] = None
        for lo, hi in ranges:
            for c in range(lo, hi + 1):
                cats[c] = cat
    return cats


def read_blocks(ucd):
    blocks = {}
    for line in read_lines(os.path.join(ucd, "Blocks.txt")):
        rng, name = [x.strip() for x in line.split(";")]
        blocks[name.replace(" ", "")] = [parse_range(rng)]
    table = {}
    for name in BLOCK_NAMES:
        if name in BLOCK_EXCEPTIONS:
            table[name] = BLOCK_EXCEPTIONS[name]
        elif name in blocks:
            table[name] = blocks[name]
        else:
            sys.exit("block %s is missing from Blocks.txt" % name)
    return table


def ranges_of(members):
    out = []
    start = None
    for c in range(0x110001):
        inside = c < 0x110000 and members[c]
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            out.append((start, c - 1))
            start = None
    return out


def split_ranges(ranges):
    short, long_ = [], []
    for lo, hi in ranges:
        if hi <= 0xFFFF:
            short.append((lo, hi))
        elif lo > 0xFFFF:
            long_.append((lo, hi))
        else:
            short.append((lo, 0xFFFF))
            long_.append((0x10000, hi))
    return short, long_


def emit_group(out, name, ranges):
    short, long_ = split_ranges(ranges)
    if short:
        out.append("static const xmlChSRange xmlUCSCat%s_srng[] = {" % name)
        out.extend(wrap(["{0x%04X, 0x%04X}" % r for r in short]))
        out.append("};")
    if long_:
        out.append("static const xmlChLRange xmlUCSCat%s_lrng[] = {" % name)
        out.extend(wrap(["{0x%X, 0x%X}" % r for r in long_]))
        out.append("};")
    out.append("static const xmlChRangeGroup xmlUCSCat%sG = {%d, %d, %s, %s};" % (
        name, len(short), len(long_),
        "xmlUCSCat%s_srng" % name if short else "nullptr",
        "xmlUCSCat%s_lrng" % name if long_ else "nullptr"))
    out.append("")


def wrap(items, per_line=6):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + ", ".join(items[i:i + per_line]) + ",")
    return lines


def block_function(name):
    return "xmlUCSIs" + name.replace("-", "")


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.dirname(here)
    root = os.path.dirname(os.path.dirname(os.path.dirname(folder)))

    kept = read_ages(ucd)
    cats = read_categories(ucd, kept)
    blocks = read_blocks(ucd)

    members = {}
    for cat in TWO_LETTER:
        members[cat] = bytearray(1 if cats[c] == cat else 0 for c in range(0x110000))
    for letter in ONE_LETTER:
        m = bytearray(0x110000)
        for cat in TWO_LETTER:
            if cat[0] == letter:
                src = members[cat]
                for c in range(0x110000):
                    if src[c]:
                        m[c] = 1
        members[letter] = m

    out = ["// Generated by tools/gen_unicode.py from the Unicode Character Database; do not edit.",
           "// Code points assigned up to Unicode 4.0.", ""]
    for cat in sorted(members):
        emit_group(out, cat, ranges_of(members[cat]))
    for cat in sorted(members):
        out.append("int xmlUCSIsCat%s(int code) {" % cat)
        out.append("    return xmlCharInRange(static_cast<unsigned int>(code), &xmlUCSCat%sG);" % cat)
        out.append("}")
    out.append("")
    for name in sorted(blocks):
        tests = " || ".join("(code >= 0x%04X && code <= 0x%04X)" % r for r in blocks[name])
        out.append("int %s(int code) {" % block_function(name))
        out.append("    return %s;" % tests)
        out.append("}")
    out.append("")
    out.append("static const xmlUnicodeNameEntry xmlUnicodeBlocks[] = {")
    for name in sorted(blocks, key=lambda n: n.encode()):
        out.append('    {"%s", %s},' % (name, block_function(name)))
    out.append("};")
    out.append("static const xmlUnicodeNameEntry xmlUnicodeCats[] = {")
    for cat in sorted(members, key=lambda n: n.encode()):
        out.append('    {"%s", xmlUCSIsCat%s},' % (cat, cat))
    out.append("};")
    with open(os.path.join(folder, "src", "unicode_tables.inc"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")

    hdr = ["/* Unicode 4.0 blocks and general categories (generated by",
           "   xml/core/regexp/tools/gen_unicode.py; do not edit). */",
           "#ifndef QUORLE_UNICODE_H", "#define QUORLE_UNICODE_H", "",
           '#include "quorle_export.h"', "", "#ifdef __cplusplus", 'extern "C" {', "#endif", "",
           "/* 1 when the code point lies in the named block or has the named category, 0 when it",
           "   does not, -1 when the name is unknown. */",
           "QUORLE_EXPORT int xmlUCSIsBlock(int code, const char *block);",
           "QUORLE_EXPORT int xmlUCSIsCat(int code, const char *cat);", ""]
    for name in sorted(blocks):
        hdr.append("QUORLE_EXPORT int %s(int code);" % block_function(name))
    hdr.append("")
    for cat in sorted(members):
        hdr.append("QUORLE_EXPORT int xmlUCSIsCat%s(int code);" % cat)
    hdr += ["", "#ifdef __cplusplus", "}", "#endif", "", "#endif"]
    with open(os.path.join(root, "xml", "include", "quorle", "unicode.h"), "w",
              encoding="utf-8") as f:
        f.write("\n".join(hdr) + "\n")


if __name__ == "__main__":
    main()
