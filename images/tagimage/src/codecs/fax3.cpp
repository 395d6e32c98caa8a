// CCITT fax coding (schemes 2, 32771, 3 and 4): Modified Huffman rows, Group 3 one- and two-dimensional
// rows with EOL codes, and Group 4 rows, over the code tables generated from data/fax-codes.txt.
#include <fcntl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "fax_tables.h"
#include "handle.h"
#include "tagimage_io.h"

// Decodes fax rows into alternating white and black run lengths that are then painted as bits, and
// encodes rows by measuring runs straight from the bits. An init function allocates the state and
// installs the hooks; setup sizes the run arrays, the pre hooks reset the bit state and reference
// row for a strip or tile, and the row loops work through a RowDecoder or an Encoder. Unfinished
// bits stay in the state between calls, so a strip's calls must come in order. Two-dimensional
// rows depend on the row before, kept as runs when reading and as pixels when writing.
static_assert(sizeof(TIFFFaxTabEnt) == 8, "decode entries are 8 bytes");
static_assert(sizeof(tableentry) == 6, "code entries are three 16-bit fields");

extern "C" {
// The decode tables are indexed by the next raw bits: 7 for the 2-D mode codes, 12 for white runs
// and 13 for black ones, hence 128, 4096 and 8192 entries. An entry's Width, not the index size,
// says how many of those bits the code used.
const TIFFFaxTabEnt TIFFFaxMainTable[128] = FAX_MAIN_TABLE_INIT;
const TIFFFaxTabEnt TIFFFaxWhiteTable[4096] = FAX_WHITE_TABLE_INIT;
const TIFFFaxTabEnt TIFFFaxBlackTable[8192] = FAX_BLACK_TABLE_INIT;
// put_span() relies on the order of the code tables: entries 0 to 63 end a run, and entries 64 to
// 103 are the make-up codes for 64 to 2560 pixels in steps of 64.
const tableentry TIFFFaxWhiteCodes[109] = FAX_WHITE_CODES_INIT;
const tableentry TIFFFaxBlackCodes[109] = FAX_BLACK_CODES_INIT;
}

namespace {

// What the State of a decode entry can say. Pass, horizontal and the three vertical states come
// from the 2-D mode table; the W and B states belong to one colour, while S_MakeUp is accepted by
// run() for both.
enum : unsigned char {
  S_Null,
  S_Pass,
  S_Horiz,
  S_V0,
  S_VR,
  S_VL,
  S_Ext,
  S_TermW,
  S_TermB,
  S_MakeUpW,
  S_MakeUpB,
  S_MakeUp,
  S_EOL
};

// Bits that record which of the codec's tags are set, counted from FIELD_CODEC so that they stay
// apart from the library's own. FIELD_OPTIONS serves both the Group 3 and the Group 4 options tag,
// as a directory has one compression scheme.
constexpr uint32_t FIELD_BADFAXLINES = FIELD_CODEC + 0;
constexpr uint32_t FIELD_CLEANFAXDATA = FIELD_CODEC + 1;
constexpr uint32_t FIELD_BADFAXRUN = FIELD_CODEC + 2;
constexpr uint32_t FIELD_RECVPARAMS = FIELD_CODEC + 3;
constexpr uint32_t FIELD_SUBADDRESS = FIELD_CODEC + 4;
constexpr uint32_t FIELD_RECVTIME = FIELD_CODEC + 5;
constexpr uint32_t FIELD_FAXDCS = FIELD_CODEC + 6;
constexpr uint32_t FIELD_OPTIONS = FIELD_CODEC + 7;

// Room kept after the decoded runs for the row clean-up, the filler's even-count run and the closing run.
constexpr uint32_t RUN_SLACK = 8;

using FaxFillRoutine = void (*)(unsigned char *, uint32_t *, uint32_t *, uint32_t);

// Lives in tif_data from init_common() to fax3_cleanup(). It holds the tag values, the tag methods
// that were there before, and the bit position and reference row that have to survive from one
// call to the next.
struct FaxCodecState {
  int32_t open_mode;
  int32_t fax_mode;
  uint32_t row_bytes;
  uint32_t row_pixels;
  uint16_t clean_fax_data;
  uint32_t bad_fax_run;
  uint32_t bad_fax_lines;
  uint32_t group_options;
  uint32_t recv_params;
  char *fax_subaddress;
  uint32_t recv_time;
  char *fax_dcs;
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
  TIFFPrintMethod printdir_parent;
  const unsigned char *bit_map;
  // The two bit fields mean different things in each direction. Decoding, bit_acc holds unread
  // bits with the next one in bit 0, and bit_count says how many. Encoding, bit_acc is the byte
  // being built from its top bit down, and bit_count is the room left in it, 8 when it is empty.
  uint32_t bit_acc;
  int32_t bit_count;
  int32_t eol_seen;
  FaxFillRoutine fill;
  // The one allocation behind both run arrays: cur_runs and ref_runs point into it and trade
  // places after a 2-D row, so this is the pointer to free.
  uint32_t *runs;
  uint32_t *cur_runs;
  uint32_t *ref_runs;
  uint32_t ref_count;  // runs of the reference row, its closing 0 included
  uint32_t run_room;  // entries of each run array
  // Encoder: 0 when the next Group 3 row is to be coded in one dimension, 1 when it is coded
  // against ref_line. The tag bit after the EOL is made from it.
  int32_t row_tag;
  unsigned char *ref_line;
  // Encoder: k_left counts the 2-D rows still allowed before the next 1-D row, and max_k is the
  // length of the whole cycle.
  int32_t k_left, max_k;
  int32_t line;
  const unsigned char *strip_start;  // decoder: first byte of the strip or tile, for 16-bit alignment
  uint32_t out_bytes;  // encoder: bytes written for the strip or tile
};

FaxCodecState *state(TIFF *tif) { return static_cast<FaxCodecState *>(tif->tif_data); }

const TIFFFieldInfo fax_field_info[] = {
    {TIFFTAG_FAXMODE, 0, 0, TIFF_ANY, FIELD_IGNORE, 0, 0, const_cast<char *>("FaxMode")},
    {TIFFTAG_FAXFILLFUNC, 0, 0, TIFF_ANY, FIELD_IGNORE, 0, 0, const_cast<char *>("FaxFillFunc")},
    {TIFFTAG_BADFAXLINES, 1, 1, TIFF_LONG, FIELD_BADFAXLINES, 1, 0, const_cast<char *>("BadFaxLines")},
    {TIFFTAG_BADFAXLINES, 1, 1, TIFF_SHORT, FIELD_BADFAXLINES, 1, 0, const_cast<char *>("BadFaxLines")},
    {TIFFTAG_CLEANFAXDATA, 1, 1, TIFF_SHORT, FIELD_CLEANFAXDATA, 1, 0, const_cast<char *>("CleanFaxData")},
    {TIFFTAG_CONSECUTIVEBADFAXLINES, 1, 1, TIFF_LONG, FIELD_BADFAXRUN, 1, 0,
     const_cast<char *>("ConsecutiveBadFaxLines")},
    {TIFFTAG_CONSECUTIVEBADFAXLINES, 1, 1, TIFF_SHORT, FIELD_BADFAXRUN, 1, 0,
     const_cast<char *>("ConsecutiveBadFaxLines")},
    {TIFFTAG_FAXRECVPARAMS, 1, 1, TIFF_LONG, FIELD_RECVPARAMS, 1, 0, const_cast<char *>("FaxRecvParams")},
    {TIFFTAG_FAXSUBADDRESS, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_SUBADDRESS, 1, 0,
     const_cast<char *>("FaxSubAddress")},
    {TIFFTAG_FAXRECVTIME, 1, 1, TIFF_LONG, FIELD_RECVTIME, 1, 0, const_cast<char *>("FaxRecvTime")},
    {TIFFTAG_FAXDCS, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_FAXDCS, 1, 0, const_cast<char *>("FaxDcs")},
};
const TIFFFieldInfo fax3_field_info[] = {
    {TIFFTAG_GROUP3OPTIONS, 1, 1, TIFF_LONG, FIELD_OPTIONS, 0, 0, const_cast<char *>("Group3Options")},
};
const TIFFFieldInfo fax4_field_info[] = {
    {TIFFTAG_GROUP4OPTIONS, 1, 1, TIFF_LONG, FIELD_OPTIONS, 0, 0, const_cast<char *>("Group4Options")},
};

// ---- decoding ----

const char *unit_name(TIFF *tif) { return isTiled(tif) ? "tile" : "strip"; }
unsigned unit_number(TIFF *tif) { return isTiled(tif) ? tif->tif_curtile : tif->tif_curstrip; }

void paint(unsigned char *buf, uint32_t x, uint32_t n, bool black);

// One row's decoding: the bit input (a local copy of the state's), the runs and the positions.
struct RowDecoder {
  TIFF *tif;
  FaxCodecState *sp;
  const char *module;
  const unsigned char *cp;
  const unsigned char *ep;
  uint32_t acc;
  int count;
  int eol_seen;
  uint32_t *runs;  // first run of the row
  uint32_t *pa;  // next run to write
  // Where set_value() stops, RUN_SLACK entries before the array's real end. Writers that skip the
  // check, such as clean_up() and swap_reference(), live off that slack.
  uint32_t *limit;
  // Pixels decoded so far. The stored runs plus pending add up to a0 at all times, and clean_up()
  // depends on it when it takes runs back.
  int64_t a0;
  // Width already counted in a0 but not yet stored as a run, from make-up and pass codes; the next
  // stored run takes it in.
  int64_t pending;
  int64_t lastx;

  RowDecoder(TIFF *t, const char *m) : tif(t), sp(state(t)), module(m) {
    cp = tif->tif_rawcp;
    ep = cp + tif->tif_rawcc;
    acc = sp->bit_acc;
    count = sp->bit_count;
    eol_seen = sp->eol_seen;
    lastx = sp->row_pixels;
  }

  // Hands the bit position back to the state and the file. Each way out of a row loop has to come
  // through here, or the next call would read the same bytes again. The byte count is lowered
  // first because it needs the old tif_rawcp.
  void save() {
    sp->bit_acc = acc;
    sp->bit_count = count;
    sp->eol_seen = eol_seen;
    tif->tif_rawcc -= static_cast<int32_t>(cp - tif->tif_rawcp);
    tif->tif_rawcp = const_cast<uint8_t *>(cp);
  }

  // False only at the end of the data; bits missing after some valid ones read as 0.
  bool need(int n) {
    while (count < n) {
      if (cp >= ep) {
        if (count == 0) return false;
        // With 5 bits left and 12 asked for, count becomes 12 and the upper 7 read as 0, since the
        // shifts in take() leave zeros there. A last code shorter than the table index can thus
        // still be looked up.
        count = n;
        break;
      }
      acc |= static_cast<uint32_t>(sp->bit_map[*cp++]) << count;
      count += 8;
    }
    return true;
  }
  uint32_t peek(int n) const { return acc & ((1u << n) - 1); }
  void take(int n) {
    acc >>= n;
    count -= n;
  }

  void start_row(uint32_t *row_runs) {
    runs = pa = row_runs;
    limit = row_runs + sp->run_room - RUN_SLACK;
    a0 = 0;
    pending = 0;
  }

  // Appends a run at the current position; false when the row has more runs than it can hold.
  bool set_value(int64_t x) {
    // Damaged data can hold more runs than the arrays were sized for, so the check comes before
    // the store. Callers tell this failure from a bad code by pa having reached limit.
    if (pa >= limit) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: Too many runs at line %u of %s %u (x %u)", tif->tif_name,
                   static_cast<unsigned>(sp->line), unit_name(tif), unit_number(tif), static_cast<unsigned>(a0));
      return false;
    }
    *pa++ = static_cast<uint32_t>(pending + x);
    a0 += x;
    pending = 0;
    return true;
  }

  void unexpected() {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: Bad code word at line %u of %s %u (x %u)", tif->tif_name,
                 static_cast<unsigned>(sp->line), unit_name(tif), unit_number(tif), static_cast<unsigned>(a0));
  }
  void premature_eof() {
    TIFFWarningExt(tif->tif_clientdata, module, "%s: Premature EOF at line %u of %s %u (x %u)", tif->tif_name,
                   static_cast<unsigned>(sp->line), unit_name(tif), unit_number(tif), static_cast<unsigned>(a0));
  }

  // Leaves runs that sum to lastx whatever the row held.
  void clean_up() {
    // Make-up or pass width that no run took in is already part of a0, so it is stored as a run
    // before the sum is compared.
    if (pending != 0) {
      *pa++ = static_cast<uint32_t>(pending);
      pending = 0;
    }
    if (a0 == lastx) return;
    TIFFWarningExt(tif->tif_clientdata, module, "%s: %s at line %u of %s %u (got %u, expected %u)", tif->tif_name,
                   a0 < lastx ? "Premature EOL" : "Line length mismatch", static_cast<unsigned>(sp->line),
                   unit_name(tif), unit_number(tif), static_cast<unsigned>(a0 < 0 ? 0 : a0),
                   static_cast<unsigned>(lastx));
    while (a0 > lastx && pa > runs) a0 -= *--pa;
    // The overshooting runs are dropped above, and the rest of the row becomes white. White runs
    // sit at even places, so an odd count first gets a black run of 0. With lastx 100 and runs 60,
    // 50 the 50 goes, a0 is 60, and the row ends up as 60, 0, 40.
    if (a0 < lastx) {
      if (a0 < 0) a0 = 0;
      if ((pa - runs) & 1) *pa++ = 0;
      *pa++ = static_cast<uint32_t>(lastx - a0);
    } else if (a0 > lastx) {
      *pa++ = static_cast<uint32_t>(lastx);
      *pa++ = 0;
    }
  }

  // Done is a row or run that was read to its end, Eof means that the data ran out, and Bad that a
  // code did not fit or the run array is full. The row loops stop on Eof alone; a Bad row is
  // cleaned up, painted and passed over.
  enum class Row { Done, Eof, Bad };

  // One white or black run with its make-up codes; Bad for any other code (the caller decides on EOL).
  Row run(bool white, unsigned char *state_seen) {
    const TIFFFaxTabEnt *table = white ? TIFFFaxWhiteTable : TIFFFaxBlackTable;
    const int bits = white ? 12 : 13;
    const unsigned char term = white ? S_TermW : S_TermB;
    const unsigned char makeup = white ? S_MakeUpW : S_MakeUpB;
    // Make-up codes add up until a terminating code closes the run: a white run of 200 is make-up
    // 192 and then 8, stored as one run of 200. A code that fits neither is left in the input,
    // with its state in *state_seen.
    for (;;) {
      if (!need(bits)) return Row::Eof;
      const TIFFFaxTabEnt &e = table[peek(bits)];
      *state_seen = e.State;
      if (e.State == term) {
        take(e.Width);
        return set_value(e.Param) ? Row::Done : Row::Bad;
      }
      if (e.State != makeup && e.State != S_MakeUp) return Row::Bad;
      take(e.Width);
      a0 += e.Param;
      pending += e.Param;
    }
  }

  // A 1-D row; ends at lastx, at an EOL, on a bad code or at the end of the data.
  Row expand_1d() {
    for (;;) {
      for (bool white : {true, false}) {
        unsigned char seen = S_Null;
        Row r = run(white, &seen);
        if (r == Row::Eof) return r;
        if (r == Row::Bad) {
          if (seen == S_EOL) {
            eol_seen = 1;
            return Row::Done;
          }
          // When pa has reached limit, set_value() has already reported the row, and a second
          // message would blame the code word.
          if (pa < limit) unexpected();
          return Row::Bad;
        }
        if (a0 >= lastx) return Row::Done;
      }
      // A white and a black run of 0 carry nothing.
      if (pa - runs >= 2 && pa[-1] == 0 && pa[-2] == 0) pa -= 2;
    }
  }

  // A 2-D row against the reference runs ref[0..ref_count).
  Row expand_2d(const uint32_t *ref, uint32_t ref_count) {
    // b1 is kept equal to the sum of ref[0..pb), which makes it the position of a colour change in
    // the reference row. Steps forward and back must move both together.
    uint32_t pb = 0;
    // Past the last reference run this yields 0, so b1 rests at the row's end instead of reading
    // beyond the array.
    auto next_ref = [&]() -> int64_t { return pb < ref_count ? ref[pb++] : 0; };
    int64_t b1 = next_ref();
    // Moves b1 right of a0, two runs at a time so that it stays a change to the same colour.
    // Before the first run is stored it does nothing, as a reference row that starts black has a
    // valid b1 of 0. The loop ends because the reference runs sum to lastx, which clean_up() sees
    // to.
    auto check_b1 = [&]() {
      if (pa != runs)
        while (b1 <= a0 && b1 < lastx) {
          b1 += next_ref();
          b1 += next_ref();
        }
    };
    while (a0 < lastx) {
      if (!need(7)) return Row::Eof;
      const TIFFFaxTabEnt &e = TIFFFaxMainTable[peek(7)];
      take(e.Width);
      switch (e.State) {
        // A pass code moves a0 below the reference's next change but ends no run, so the distance
        // goes to pending. With a0 at 10, b1 at 20 and a reference run of 5 after it, a0 becomes
        // 25 and pending grows by 15.
        case S_Pass:
          check_b1();
          b1 += next_ref();
          pending += b1 - a0;
          a0 = b1;
          b1 += next_ref();
          break;
        case S_Horiz: {
          // An even number of stored runs means that the next one is white. The two runs of a
          // horizontal code are that colour and then the other.
          const bool white_first = ((pa - runs) & 1) == 0;
          for (bool white : {white_first, !white_first}) {
            unsigned char seen = S_Null;
            Row r = run(white, &seen);
            if (r == Row::Eof) return r;
            if (r == Row::Bad) {
              if (pa < limit) unexpected();
              return r;
            }
          }
          check_b1();
          break;
        }
        case S_V0:
        case S_VR:
        case S_VL: {
          check_b1();
          // The run ends at b1 shifted by the code's offset: with a0 at 10 and b1 at 30, VR 2
          // stores 22 and VL 2 stores 18.
          const int64_t d = e.State == S_V0 ? 0 : e.State == S_VR ? e.Param : -static_cast<int64_t>(e.Param);
          // A left offset can point before a0 in damaged data, and a negative run must not reach
          // the unsigned array.
          if (b1 - a0 + d < 0) {
            unexpected();
            return Row::Bad;
          }
          if (!set_value(b1 - a0 + d)) return Row::Bad;
          // The colour has changed, so b1 needs a change of the other kind. After a left offset
          // the change before b1 may still lie right of the new a0, so it steps back one run and
          // check_b1() moves it on where needed; otherwise it steps forward.
          if (e.State == S_VL) {
            if (pb > 0) b1 -= ref[--pb];
          } else {
            b1 += next_ref();
          }
          break;
        }
        case S_Ext:
          // The rest of the row is filled as one run first, so a0 equals lastx and clean_up() has
          // nothing more to report.
          if (!set_value(lastx - a0)) return Row::Bad;
          TIFFErrorExt(tif->tif_clientdata, module, "%s: Uncompressed data (not supported) at line %u of %s %u (x %u)",
                       tif->tif_name, static_cast<unsigned>(sp->line), unit_name(tif), unit_number(tif),
                       static_cast<unsigned>(a0));
          return Row::Bad;
        case S_EOL:
          if (!set_value(lastx - a0)) return Row::Bad;
          // The mode lookup took seven zero bits; four more make up the 11 zeros that an EOL
          // begins with.
          if (!need(4)) return Row::Eof;
          if (peek(4) != 0) unexpected();
          take(4);
          eol_seen = 1;
          return Row::Done;
        default: unexpected(); return Row::Bad;
      }
    }
    // A pass code that carried a0 to the row's end leaves its width in pending, with no later code
    // to store it; it becomes the last run.
    if (pending != 0) {
      if (pending + a0 < lastx) {
        if (!need(1)) return Row::Eof;
        if (peek(1) == 0) {
          unexpected();
          return Row::Bad;
        }
        take(1);
      }
      *pa++ = static_cast<uint32_t>(pending);
      pending = 0;
    }
    return Row::Done;
  }

  // Looks for the EOL that starts every Group 3 row; false at the end of the data.
  bool sync_eol() {
    if (eol_seen) {
      eol_seen = 0;
      return true;
    }
    // Slides on bit by bit until 11 zeros stand next, which no run code can contain. This is how
    // decoding gets past the rest of a row that was given up on a bad code.
    for (;;) {
      if (!need(11)) return false;
      if (peek(11) == 0) break;
      take(1);
    }
    // Fill may put any number of zeros before the EOL's closing 1: whole zero bytes go first, then
    // single bits up to and including the 1.
    for (;;) {
      if (!need(8)) return false;
      if (peek(8) != 0) break;
      take(8);
    }
    for (;;) {
      if (!need(1)) return false;
      const bool one = peek(1) != 0;
      take(1);
      if (one) break;
    }
    eol_seen = 0;
    return true;
  }

  void fill(uint8_t *buf) {
    // Non-zero when the caller keeps just the first bytes of each row; the buffer's rows are then
    // that far apart, see stride().
    const uint32_t kept = tif->tif_kept_row_bytes;
    if (kept == 0) {
      (*sp->fill)(buf, runs, pa, static_cast<uint32_t>(lastx));
      return;
    }
    // Only the row's first bytes, painted from runs left as they are: they are the next row's reference.
    const uint64_t width = std::min<uint64_t>(static_cast<uint64_t>(lastx), uint64_t{kept} * 8);
    // Held in 64 bits because the sum of the runs is not clipped here, only the part that gets
    // painted.
    uint64_t x = 0;
    bool black = false;
    for (const uint32_t *r = runs; r < pa && x < width; ++r, black = !black) {
      paint(buf, static_cast<uint32_t>(x), static_cast<uint32_t>(std::min<uint64_t>(*r, width - x)), black);
      x += *r;
    }
  }

  // Bytes from one row to the next in the caller's buffer.
  uint32_t stride() const { return tif->tif_kept_row_bytes != 0 ? tif->tif_kept_row_bytes : sp->row_bytes; }

  // After a row that met the end of the data: paint what there is and stop.
  int end_of_data(uint8_t *buf, bool inside_row) {
    // Running out where a row should start is a normal end and draws no warning here; inside a row
    // it does. Either way the current row is completed and painted once, and -1 tells the caller
    // that later rows were not written.
    if (inside_row) premature_eof();
    clean_up();
    fill(buf);
    save();
    return -1;
  }

  // Keeps the row just decoded, with a closing 0 run, as the next reference row.
  void swap_reference() {
    // The closing 0 goes in the entry after the last run, which RUN_SLACK keeps free. It needs the
    // row after clean_up(), as the next row's b1 walks these runs and counts on their sum.
    const uint32_t n = static_cast<uint32_t>(pa - runs);
    runs[n] = 0;
    sp->ref_count = n + 1;
    uint32_t *t = sp->cur_runs;
    sp->cur_runs = sp->ref_runs;
    sp->ref_runs = t;
  }
};

// Group 3 rows, each found by its EOL. A Bad row is not treated apart: clean_up() completes it and
// sync_eol() looks for the next EOL. The byte count falls by whole rows, so the buffer has to hold
// whole rows.
int fax3_decode_1d(TIFF *tif, uint8_t *buf, int32_t occ, uint16_t) {
  RowDecoder d(tif, "Fax3Decode1D");
  FaxCodecState *sp = d.sp;
  while (occ > 0) {
    d.start_row(sp->cur_runs);
    if (!d.sync_eol()) return d.end_of_data(buf, false);
    if (d.expand_1d() == RowDecoder::Row::Eof) return d.end_of_data(buf, true);
    d.clean_up();
    d.fill(buf);
    buf += d.stride();
    occ -= static_cast<int32_t>(d.stride());
    sp->line++;
  }
  d.save();
  return 1;
}

int fax3_decode_2d(TIFF *tif, uint8_t *buf, int32_t occ, uint16_t) {
  RowDecoder d(tif, "Fax3Decode2D");
  FaxCodecState *sp = d.sp;
  while (occ > 0) {
    d.start_row(sp->cur_runs);
    if (!d.sync_eol()) return d.end_of_data(buf, false);
    if (!d.need(1)) return d.end_of_data(buf, true);
    // The bit after the EOL picks the row's coding: 1 for one dimension, 0 for a row coded against
    // the one before.
    const bool one_d = d.peek(1) != 0;
    d.take(1);
    RowDecoder::Row r = one_d ? d.expand_1d() : d.expand_2d(sp->ref_runs, sp->ref_count);
    if (r == RowDecoder::Row::Eof) return d.end_of_data(buf, true);
    d.clean_up();
    d.fill(buf);
    // Rows of both kinds are kept, as the next one may refer to either. The swap comes after the
    // fill, which still needs runs and pa.
    d.swap_reference();
    buf += d.stride();
    occ -= static_cast<int32_t>(d.stride());
    sp->line++;
  }
  d.save();
  return 1;
}

// Group 4 rows follow one another with no EOL between them, so after a bad code there is nothing
// to search for and the next row starts at the next bit. The reference for the first row is the
// white one set up by fax3_pre_decode().
int fax4_decode(TIFF *tif, uint8_t *buf, int32_t occ, uint16_t) {
  RowDecoder d(tif, "Fax4Decode");
  FaxCodecState *sp = d.sp;
  while (occ > 0) {
    d.start_row(sp->cur_runs);
    if (d.expand_2d(sp->ref_runs, sp->ref_count) == RowDecoder::Row::Eof) return d.end_of_data(buf, true);
    if (d.eol_seen) {
      // The first half of the end-of-block code: take the second, whatever of it is there.
      d.need(13);
      // The end-of-block code is two EOLs, 24 bits in all. expand_2d() took the first 11 zeros, so
      // 13 bits remain. When need() finds no data, count is 0 and nothing is taken.
      d.take(d.count < 13 ? d.count : 13);
      d.clean_up();
      d.fill(buf);
      d.save();
      return -1;
    }
    d.clean_up();
    d.fill(buf);
    d.swap_reference();
    buf += d.stride();
    occ -= static_cast<int32_t>(d.stride());
    sp->line++;
  }
  d.save();
  return 1;
}

// Modified Huffman rows have no EOL: a row ends when its runs reach the width, and the next starts
// at the boundary that fax_mode asks for.
int fax3_decode_rle(TIFF *tif, uint8_t *buf, int32_t occ, uint16_t) {
  RowDecoder d(tif, "Fax3DecodeRLE");
  FaxCodecState *sp = d.sp;
  while (occ > 0) {
    d.start_row(sp->cur_runs);
    if (d.expand_1d() == RowDecoder::Row::Eof) return d.end_of_data(buf, true);
    d.clean_up();
    d.fill(buf);
    // Input arrives in whole bytes, so count modulo 8 is what is left of a byte already begun.
    // With 13 unread bits, 5 are dropped and one whole byte stays.
    if (sp->fax_mode & (FAXMODE_BYTEALIGN | FAXMODE_WORDALIGN)) d.take(d.count & 7);
    // Rows start on 16-bit boundaries counted from the start of the strip, not from the pointer's parity.
    if ((sp->fax_mode & FAXMODE_WORDALIGN) && ((d.cp - d.count / 8 - sp->strip_start) & 1)) {
      // An odd number of bytes used means one padding byte, which may already be in the
      // accumulator or still be in the input.
      if (d.count >= 8) d.take(8);
      else if (d.cp < d.ep) d.cp++;
    }
    buf += d.stride();
    occ -= static_cast<int32_t>(d.stride());
    sp->line++;
  }
  d.save();
  return 1;
}

// Setup for both reading and writing. It can run again on the same handle, so it frees the earlier
// run arrays and reference line before making new ones.
int fax3_setup_state(TIFF *tif) {
  FaxCodecState *sp = state(tif);
  TIFFDirectory *td = &tif->tif_dir;
  if (td->td_bitspersample != 1) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Bits/sample must be 1 for Group 3/4 encoding/decoding");
    return 0;
  }
  if (isTiled(tif)) {
    sp->row_bytes = static_cast<uint32_t>(TIFFTileRowSize(tif));
    sp->row_pixels = td->td_tilewidth;
  } else {
    sp->row_bytes = static_cast<uint32_t>(TIFFScanlineSize(tif));
    sp->row_pixels = td->td_imagewidth;
  }
  // Group 4 is two-dimensional throughout, Group 3 only with its option set; the other schemes do
  // with a single run array.
  const bool need_ref = (sp->group_options & GROUP3OPT_2DENCODING) || td->td_compression == COMPRESSION_CCITTFAX4;
  // A valid row has at most row_pixels + 1 runs; the slack holds the clean-up's runs. Read, a row also has no
  // more runs than its strip or tile has coded bits, as every change of colour costs a bit at least: a wide
  // image of a few bytes needs no run arrays of its width.
  uint64_t runs = static_cast<uint64_t>(sp->row_pixels) + 1;
  if (tif->tif_mode == O_RDONLY && td->td_stripbytecount != nullptr) {
    uint64_t largest = 0;
    for (uint32_t i = 0; i < td->td_nstrips; i++) largest = std::max<uint64_t>(largest, td->td_stripbytecount[i]);
    runs = std::min(runs, 8 * largest + 2);
  }
  const uint64_t room = runs + RUN_SLACK;
  // Keeps the byte size of one array, room times 4, within 32 bits, and room itself within
  // run_room.
  if (room > 0x3fffffff) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Row too wide for Group 3/4 run arrays");
    return 0;
  }
  _TIFFfree(sp->runs);
  sp->runs = static_cast<uint32_t *>(
      _TIFFCheckMalloc(tif, need_ref ? 2 : 1, room * sizeof(uint32_t), "for Group 3/4 run arrays"));
  if (sp->runs == nullptr) return 0;
  sp->run_room = static_cast<uint32_t>(room);
  sp->cur_runs = sp->runs;
  sp->ref_runs = need_ref ? sp->runs + room : nullptr;
  // The decoder is picked here and not in the init function because the options tag gets its value
  // after init.
  if (td->td_compression == COMPRESSION_CCITTFAX3 && (sp->group_options & GROUP3OPT_2DENCODING)) {
    tif->tif_decoderow = fax3_decode_2d;
    tif->tif_decodestrip = fax3_decode_2d;
    tif->tif_decodetile = fax3_decode_2d;
  }
  _TIFFfree(sp->ref_line);
  sp->ref_line = nullptr;
  if (need_ref && tif->tif_mode != O_RDONLY) {  // the encoder's reference row; decoding refers to runs
    sp->ref_line = static_cast<unsigned char *>(_TIFFmalloc(static_cast<int32_t>(sp->row_bytes)));
    if (sp->ref_line == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, "Fax3SetupState", "%s: No space for Group 3/4 reference line", tif->tif_name);
      return 0;
    }
  }
  return 1;
}

int fax3_pre_decode(TIFF *tif, uint16_t) {
  FaxCodecState *sp = state(tif);
  sp->bit_count = 0;
  sp->bit_acc = 0;
  sp->eol_seen = 0;
  // The bit accumulator takes the first coded bit into bit 0.
  sp->bit_map = TIFFGetBitRevTable(tif->tif_dir.td_fillorder != FILLORDER_LSB2MSB);
  // The row before the first is taken to be all white: one white run of the full width and the
  // closing 0. Each strip or tile starts from it, so they can be decoded independently.
  if (sp->ref_runs != nullptr) {
    sp->ref_runs[0] = sp->row_pixels;
    sp->ref_runs[1] = 0;
    sp->ref_count = 2;
  }
  sp->line = 0;
  sp->strip_start = tif->tif_rawcp;
  return 1;
}

// ---- encoding ----

// Leading 0 bits of a byte, most significant first.
constexpr unsigned char leading_zeros(unsigned b) {
  unsigned char n = 0;
  for (unsigned mask = 0x80; mask != 0 && !(b & mask); mask >>= 1) n++;
  return n;
}

// For each byte value, how many pixels from its left end are white or black. Black ones are
// counted as the zeros of the complement: 0xE0 gives 0x1F, which has 3. The tables are built at
// compile time.
struct SpanTables {
  unsigned char zeroruns[256];
  unsigned char oneruns[256];
  constexpr SpanTables() : zeroruns(), oneruns() {
    for (unsigned b = 0; b < 256; b++) {
      zeroruns[b] = leading_zeros(b);
      oneruns[b] = leading_zeros(~b & 0xff);
    }
  }
};
constexpr SpanTables spans;

// Length of the run of bits equal to colour from bs, never past be.
int32_t find_span(const unsigned char *row, int32_t bs, int32_t be, bool black) {
  const unsigned char *table = black ? spans.oneruns : spans.zeroruns;
  const unsigned char all = black ? 0xff : 0x00;
  int32_t bits = be - bs;
  int32_t span = 0;
  const unsigned char *bp = row + (bs >> 3);
  // A start inside a byte: the byte is shifted so that the first pixel is on top. The shift brings
  // in zeros that would pass for white, so the count is held to the 8 - n real pixels. If the run
  // stops before the byte's end, it is complete.
  if (bits > 0 && (bs & 7)) {
    const int32_t n = bs & 7;
    int32_t s = table[(static_cast<unsigned>(*bp) << n) & 0xff];
    if (s > 8 - n) s = 8 - n;
    if (s > bits) s = bits;
    if (n + s < 8) return s;
    bits -= s;
    span += s;
    bp++;
  }
  // Whole 64-bit words first: a text page is mostly long white runs.
  while (bits >= 64) {
    uint64_t word;
    std::memcpy(&word, bp, sizeof word);
    // The byte swap puts the first pixel in the top bit on a little-endian host, and the XOR turns
    // black into zeros, so that the leading zeros are the span for either colour. A word of 0 must
    // not reach __builtin_clzll, whose result is then undefined.
    word = __builtin_bswap64(word) ^ (black ? ~uint64_t{0} : 0);
    if (word != 0) return span + __builtin_clzll(word);
    span += 64;
    bits -= 64;
    bp += 8;
  }
  while (bits >= 8) {
    if (*bp != all) return span + table[*bp];
    span += 8;
    bits -= 8;
    bp++;
  }
  // The last byte may hold padding after the row's end, which must not lengthen the run.
  if (bits > 0) {
    int32_t s = table[*bp];
    span += s > bits ? bits : s;
  }
  return span;
}

bool pixel_black(const unsigned char *row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

int32_t find_change(const unsigned char *row, int32_t x, int32_t end, bool black) {
  return x + find_span(row, x, end, black);
}
// For a start that may already be at the end of the row, where there is no pixel left to look at.
int32_t find_change_bounded(const unsigned char *row, int32_t x, int32_t end, bool black) {
  return x < end ? find_change(row, x, end, black) : end;
}

// Writes codes into the raw buffer. The partly built byte is in the codec state, not here, so a
// new Encoder in the next call or in a post hook carries on at the same bit. Only failed is its
// own, and it starts afresh.
struct Encoder {
  TIFF *tif;
  FaxCodecState *sp;
  const unsigned char *bit_order;  // applied to each byte as it is stored: the codec owns the fill order
  bool failed = false;

  explicit Encoder(TIFF *t)
      : tif(t), sp(state(t)), bit_order(TIFFGetBitRevTable(t->tif_dir.td_fillorder == FILLORDER_LSB2MSB)) {}

  void write_byte() {
    // The buffer is flushed just before a byte that would not fit. After a failed flush bytes are
    // dropped, but the accumulator is still reset below, so that put_bits() keeps making progress
    // and its loop ends.
    if (tif->tif_rawcc >= tif->tif_rawdatasize && !TIFFFlushData1(tif)) failed = true;
    if (!failed) {
      *tif->tif_rawcp++ = bit_order[sp->bit_acc & 0xff];
      tif->tif_rawcc++;
      sp->out_bytes++;
    }
    sp->bit_acc = 0;
    sp->bit_count = 8;
  }

  // Sends the low `length` bits of code, highest first. A 13-bit code on an empty byte sends its
  // top 8 bits, then puts the other 5 at the top of the next byte and leaves 3 free.
  void put_bits(uint32_t code, int length) {
    while (length > sp->bit_count) {
      length -= sp->bit_count;
      sp->bit_acc |= (code >> length) & ((1u << sp->bit_count) - 1);
      write_byte();
    }
    sp->bit_acc |= (code & ((1u << length) - 1)) << (sp->bit_count - length);
    sp->bit_count -= length;
    if (sp->bit_count == 0) write_byte();
  }

  void flush_partial() {
    if (sp->bit_count != 8) write_byte();
  }

  // Cuts a run into make-up codes and one terminating code, which is sent even for 0. A span of
  // 5000 is 2560 from entry 103, then 2440 / 64 = 38, so entry 101 for 2432, then entry 8. From
  // 2560 to 2623 a single make-up code is enough, hence the limit of 2624.
  void put_span(int32_t span, const tableentry *codes) {
    while (span >= 2624) {
      put_bits(codes[103].code, codes[103].length);
      span -= 2560;
    }
    if (span >= 64) {
      const tableentry &te = codes[63 + span / 64];
      put_bits(te.code, te.length);
      span -= te.runlen;
    }
    put_bits(codes[span].code, codes[span].length);
  }

  // A row begins with a white run by rule, so one whose first pixel is black gets a white run of
  // 0. The codes stop once the runs reach the width.
  void encode_1d(const unsigned char *row, int32_t width) {
    int32_t x = 0;
    for (;;) {
      int32_t span = find_span(row, x, width, false);
      put_span(span, TIFFFaxWhiteCodes);
      x += span;
      if (x >= width) break;
      span = find_span(row, x, width, true);
      put_span(span, TIFFFaxBlackCodes);
      x += span;
      if (x >= width) break;
    }
    if (sp->fax_mode & (FAXMODE_BYTEALIGN | FAXMODE_WORDALIGN)) {
      flush_partial();
      // 16-bit alignment counts from the start of the strip, as the decoder does.
      if ((sp->fax_mode & FAXMODE_WORDALIGN) && (sp->out_bytes & 1)) put_bits(0, 8);
    }
  }

  // Codes a row by where its colour changes lie relative to those of ref. a0 is the position
  // reached, a1 the next change in the row, and b1 and b2 the next two in the reference.
  void encode_2d(const unsigned char *row, const unsigned char *ref, int32_t width) {
    static const struct {
      int length;
      uint32_t code;
    } vcodes[7] = {{7, 0x03}, {6, 0x03}, {3, 0x03}, {1, 0x1}, {3, 0x2}, {6, 0x02}, {7, 0x02}};
    int32_t a0 = 0;
    int32_t a1 = pixel_black(row, 0) ? 0 : find_change(row, 0, width, false);
    int32_t b1 = pixel_black(ref, 0) ? 0 : find_change(ref, 0, width, false);
    for (;;) {
      const int32_t b2 = find_change_bounded(ref, b1, width, b1 < width && pixel_black(ref, b1));
      // The reference has a whole run that ends before the row's next change. a0 moves under its
      // end and the colour stays the same.
      if (b2 < a1) {
        put_bits(0x1, 4);  // pass
        a0 = b2;
      } else {
        const int32_t d = b1 - a1;
        // Vertical codes reach 3 pixels to either side; a change further off is sent as two plain
        // runs, after which a0 is at a2.
        if (d < -3 || d > 3) {
          const int32_t a2 = find_change_bounded(row, a1, width, a1 < width && pixel_black(row, a1));
          put_bits(0x1, 3);  // horizontal
          // At the start of a row a0 + a1 is 0 if the first pixel is black. The decoder expects
          // white first there, so a white run of 0 goes out before the black one.
          if (a0 + a1 == 0 || !pixel_black(row, a0)) {
            put_span(a1 - a0, TIFFFaxWhiteCodes);
            put_span(a2 - a1, TIFFFaxBlackCodes);
          } else {
            put_span(a1 - a0, TIFFFaxBlackCodes);
            put_span(a2 - a1, TIFFFaxWhiteCodes);
          }
          a0 = a2;
        } else {
          // The table runs from d = -3, a1 three pixels right of b1, to d = 3, three pixels left
          // of it; d = 0 is the middle entry, a single bit.
          put_bits(vcodes[d + 3].code, vcodes[d + 3].length);
          a0 = a1;
        }
      }
      if (a0 >= width) break;
      const bool c = pixel_black(row, a0);
      // b1 must be a change away from a0's colour, to the right of a0. The first search leaves the
      // reference run of the other colour that a0 may stand in, the second finds where the next
      // one begins.
      a1 = find_change(row, a0, width, c);
      b1 = find_change(ref, a0, width, !c);
      b1 = find_change(ref, b1, width, c);
    }
  }

  void put_eol() {
    if ((sp->group_options & GROUP3OPT_FILLBITS) && sp->bit_count != 4) {
      // Pads so that the 12-bit EOL ends on a byte boundary, which needs 4 free bits before it.
      // With 8 free, 4 zeros are sent; with 2 free, 6 zeros fill that byte and half of the next.
      const int align = ((sp->bit_count - 4) % 8 + 8) % 8;
      if (align > 0) put_bits(0, align);
    }
    // With 2-D coding the EOL carries a tag bit, 1 when the row that follows is one-dimensional,
    // so row_tag must already describe that row.
    if (sp->group_options & GROUP3OPT_2DENCODING) put_bits(2u + (sp->row_tag == 0 ? 1u : 0u), 13);
    else put_bits(1, 12);
  }
};

int fax3_pre_encode(TIFF *tif, uint16_t) {
  FaxCodecState *sp = state(tif);
  sp->bit_count = 8;
  sp->bit_acc = 0;
  sp->row_tag = 0;
  sp->out_bytes = 0;
  // Zero bits are white, so the first 2-D row is coded against a white row, which is what
  // fax3_pre_decode() assumes too.
  if (sp->ref_line != nullptr) std::memset(sp->ref_line, 0, sp->row_bytes);
  if (sp->group_options & GROUP3OPT_2DENCODING) {
    float res = tif->tif_dir.td_yresolution;
    // The threshold is in dots per inch: 60 per centimetre becomes 152.4 and gives a cycle of 4
    // rows, 50 becomes 127 and gives 2.
    if (tif->tif_dir.td_resolutionunit == RESUNIT_CENTIMETER) res *= 2.54f;
    sp->max_k = res > 150 ? 4 : 2;
    sp->k_left = sp->max_k - 1;
  } else {
    sp->max_k = sp->k_left = 0;
  }
  sp->line = 0;
  return 1;
}

// Codes whole rows and stops at the first failed flush. With max_k 4 the rows go out as one 1-D
// row and three 2-D rows, and then the cycle starts again, which limits how far a damaged row can
// spread.
int fax3_encode(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  Encoder e(tif);
  FaxCodecState *sp = e.sp;
  const int32_t width = static_cast<int32_t>(sp->row_pixels);
  while (cc > 0 && !e.failed) {
    if (!(sp->fax_mode & FAXMODE_NOEOL)) e.put_eol();
    if (sp->group_options & GROUP3OPT_2DENCODING) {
      if (sp->row_tag == 0) {
        e.encode_1d(bp, width);
        sp->row_tag = 1;
      } else {
        e.encode_2d(bp, sp->ref_line, width);
        sp->k_left--;
      }
      // The next row will be one-dimensional, so this one need not be kept as a reference;
      // otherwise it must be copied, as the caller's buffer may not last until the next call.
      if (sp->k_left == 0) {
        sp->row_tag = 0;
        sp->k_left = sp->max_k - 1;
      } else {
        std::memcpy(sp->ref_line, bp, sp->row_bytes);
      }
    } else {
      e.encode_1d(bp, width);
    }
    bp += sp->row_bytes;
    cc -= static_cast<int32_t>(sp->row_bytes);
    sp->line++;
  }
  return e.failed ? 0 : 1;
}

// Each row is coded against the one before it, and the copy has to follow the coding, which still
// reads the old reference.
int fax4_encode(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  Encoder e(tif);
  FaxCodecState *sp = e.sp;
  while (cc > 0 && !e.failed) {
    e.encode_2d(bp, sp->ref_line, static_cast<int32_t>(sp->row_pixels));
    std::memcpy(sp->ref_line, bp, sp->row_bytes);
    bp += sp->row_bytes;
    cc -= static_cast<int32_t>(sp->row_bytes);
  }
  return e.failed ? 0 : 1;
}

// Ends the strip or tile on a whole byte; the unused low bits stay 0.
int fax3_post_encode(TIFF *tif) {
  Encoder e(tif);
  e.flush_partial();
  return e.failed ? 0 : 1;
}

int fax4_post_encode(TIFF *tif) {
  Encoder e(tif);
  // Two EOL codes in a row are the end-of-block mark at which fax4_decode() stops.
  e.put_bits(1, 12);
  e.put_bits(1, 12);
  e.flush_partial();
  return e.failed ? 0 : 1;
}

void fax3_close(TIFF *tif) {
  FaxCodecState *sp = state(tif);
  // Unless the mode turns it off, Group 3 data ends with six EOL codes in a row.
  if (sp->fax_mode & FAXMODE_NORTC) return;
  Encoder e(tif);
  for (int i = 0; i < 6; i++) {
    if (sp->group_options & GROUP3OPT_2DENCODING) e.put_bits(2u + (sp->row_tag == 0 ? 1u : 0u), 13);
    else e.put_bits(1, 12);
  }
  e.write_byte();
}

// ---- tags ----

int fax3_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  FaxCodecState *sp = state(tif);
  switch (tag) {
    // The mode and the fill function are settings of the open handle, not file tags, so they
    // return without setting a field bit or marking the directory as changed.
    case TIFFTAG_FAXMODE: sp->fax_mode = va_arg(ap, int); return 1;
    case TIFFTAG_FAXFILLFUNC:
      sp->fill = va_arg(ap, FaxFillRoutine);
      tif->tif_keeps_rows = sp->fill == _TIFFFax3fillruns;  // a caller's fill paints whole rows
      return 1;
    case TIFFTAG_GROUP3OPTIONS:
      if (tif->tif_dir.td_compression == COMPRESSION_CCITTFAX3) sp->group_options = va_arg(ap, uint32_t);
      break;
    case TIFFTAG_GROUP4OPTIONS:
      if (tif->tif_dir.td_compression == COMPRESSION_CCITTFAX4) sp->group_options = va_arg(ap, uint32_t);
      break;
    case TIFFTAG_BADFAXLINES: sp->bad_fax_lines = va_arg(ap, uint32_t); break;
    // A 16-bit argument arrives as an int through a variable argument list, so it has to be read
    // as one.
    case TIFFTAG_CLEANFAXDATA: sp->clean_fax_data = static_cast<uint16_t>(va_arg(ap, int)); break;
    case TIFFTAG_CONSECUTIVEBADFAXLINES: sp->bad_fax_run = va_arg(ap, uint32_t); break;
    case TIFFTAG_FAXRECVPARAMS: sp->recv_params = va_arg(ap, uint32_t); break;
    case TIFFTAG_FAXSUBADDRESS: _TIFFsetString(&sp->fax_subaddress, va_arg(ap, char *)); break;
    case TIFFTAG_FAXRECVTIME: sp->recv_time = va_arg(ap, uint32_t); break;
    case TIFFTAG_FAXDCS: _TIFFsetString(&sp->fax_dcs, va_arg(ap, char *)); break;
    default: return (*sp->vsetparent)(tif, tag, ap);
  }
  // The tags that break out of the switch get their field bit here, which fax3_printdir() tests,
  // and the directory is marked for writing.
  const TIFFFieldInfo *fip = TIFFFieldWithTag(tif, tag);
  if (fip == nullptr) return 0;
  TIFFSetFieldBit(tif, fip->field_bit);
  tif->tif_flags |= TIFF_DIRTYDIRECT;
  return 1;
}

int fax3_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  FaxCodecState *sp = state(tif);
  // The pointer types have to match what callers pass: CleanFaxData is 16 bits wide, the other
  // numeric tags 32. The two strings stay the state's own; a caller must not free them, and
  // fax3_cleanup() does.
  switch (tag) {
    case TIFFTAG_FAXMODE: *va_arg(ap, int *) = sp->fax_mode; break;
    case TIFFTAG_FAXFILLFUNC: *va_arg(ap, FaxFillRoutine *) = sp->fill; break;
    case TIFFTAG_GROUP3OPTIONS:
    case TIFFTAG_GROUP4OPTIONS: *va_arg(ap, uint32_t *) = sp->group_options; break;
    case TIFFTAG_BADFAXLINES: *va_arg(ap, uint32_t *) = sp->bad_fax_lines; break;
    case TIFFTAG_CLEANFAXDATA: *va_arg(ap, uint16_t *) = sp->clean_fax_data; break;
    case TIFFTAG_CONSECUTIVEBADFAXLINES: *va_arg(ap, uint32_t *) = sp->bad_fax_run; break;
    case TIFFTAG_FAXRECVPARAMS: *va_arg(ap, uint32_t *) = sp->recv_params; break;
    case TIFFTAG_FAXSUBADDRESS: *va_arg(ap, char **) = sp->fax_subaddress; break;
    case TIFFTAG_FAXRECVTIME: *va_arg(ap, uint32_t *) = sp->recv_time; break;
    case TIFFTAG_FAXDCS: *va_arg(ap, char **) = sp->fax_dcs; break;
    default: return (*sp->vgetparent)(tif, tag, ap);
  }
  return 1;
}

void fax3_printdir(TIFF *tif, FILE *fd, long) {
  FaxCodecState *sp = state(tif);
  if (TIFFFieldSet(tif, FIELD_OPTIONS)) {
    const char *sep = " ";
    if (tif->tif_dir.td_compression == COMPRESSION_CCITTFAX4) {
      std::fprintf(fd, "  Group 4 Options:");
      if (sp->group_options & GROUP4OPT_UNCOMPRESSED) std::fprintf(fd, "%suncompressed data", sep);
    } else {
      std::fprintf(fd, "  Group 3 Options:");
      static const struct {
        uint32_t bit;
        const char *name;
      } names[] = {{GROUP3OPT_2DENCODING, "2-d encoding"},
                   {GROUP3OPT_FILLBITS, "EOL padding"},
                   {GROUP3OPT_UNCOMPRESSED, "uncompressed data"}};
      for (const auto &n : names)
        if (sp->group_options & n.bit) {
          std::fprintf(fd, "%s%s", sep, n.name);
          sep = "+";
        }
    }
    std::fprintf(fd, " (%lu = 0x%lx)\n", static_cast<unsigned long>(sp->group_options),
                 static_cast<unsigned long>(sp->group_options));
  }
  if (TIFFFieldSet(tif, FIELD_CLEANFAXDATA)) {
    std::fprintf(fd, "  Fax Data:");
    static const char *const cleanness[] = {" clean", " receiver regenerated", " uncorrected errors"};
    // The value comes from the file and may be out of range, so the name is looked up for 0 to 2
    // only; the number is printed in either case.
    if (sp->clean_fax_data < 3) std::fprintf(fd, "%s", cleanness[sp->clean_fax_data]);
    std::fprintf(fd, " (%u = 0x%x)\n", sp->clean_fax_data, sp->clean_fax_data);
  }
  if (TIFFFieldSet(tif, FIELD_BADFAXLINES))
    std::fprintf(fd, "  Bad Fax Lines: %lu\n", static_cast<unsigned long>(sp->bad_fax_lines));
  if (TIFFFieldSet(tif, FIELD_BADFAXRUN))
    std::fprintf(fd, "  Consecutive Bad Fax Lines: %lu\n", static_cast<unsigned long>(sp->bad_fax_run));
  if (TIFFFieldSet(tif, FIELD_RECVPARAMS))
    std::fprintf(fd, "  Fax Receive Parameters: %08lx\n", static_cast<unsigned long>(sp->recv_params));
  if (TIFFFieldSet(tif, FIELD_SUBADDRESS)) std::fprintf(fd, "  Fax SubAddress: %s\n", sp->fax_subaddress);
  if (TIFFFieldSet(tif, FIELD_RECVTIME))
    std::fprintf(fd, "  Fax Receive Time: %lu secs\n", static_cast<unsigned long>(sp->recv_time));
  if (TIFFFieldSet(tif, FIELD_FAXDCS)) std::fprintf(fd, "  Fax DCS: %s\n", sp->fax_dcs);
}

void fax3_cleanup(TIFF *tif) {
  FaxCodecState *sp = state(tif);
  // The earlier tag methods go back before the state is freed, since the codec's own read tif_data
  // on every call.
  tif->tif_tagmethods.vgetfield = sp->vgetparent;
  tif->tif_tagmethods.vsetfield = sp->vsetparent;
  tif->tif_tagmethods.printdir = sp->printdir_parent;
  _TIFFfree(sp->runs);
  _TIFFfree(sp->ref_line);
  _TIFFfree(sp->fax_subaddress);
  _TIFFfree(sp->fax_dcs);
  _TIFFfree(sp);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

// Sets (black) or clears n bits from bit x of the row, most significant bit first; the bits around a partial
// byte's run are kept.
void paint(unsigned char *buf, uint32_t x, uint32_t n, bool black) {
  if (n == 0) return;
  unsigned char *bp = buf + (x >> 3);
  const uint32_t bx = x & 7;
  auto apply = [black](unsigned char *b, unsigned mask) {
    *b = static_cast<unsigned char>(black ? (*b | mask) : (*b & ~mask));
  };
  // The run lies within one byte. From x = 3 with n = 4 the mask is 0x1F without 0x01, or 0x1E,
  // which is pixels 3 to 6.
  if (bx + n <= 8) {
    apply(bp, (0xffu >> bx) & ~(0xffu >> (bx + n)));
    return;
  }
  // A longer run has a partial first byte, whole bytes and a partial last one. From x = 6 with n =
  // 13 that is mask 0x03, one full byte, and 0xE0 for the last 3 pixels.
  if (bx != 0) {
    apply(bp++, 0xffu >> bx);
    n -= 8 - bx;
  }
  std::memset(bp, black ? 0xff : 0x00, n >> 3);
  bp += n >> 3;
  if (n & 7) apply(bp, ~(0xffu >> (n & 7)) & 0xffu);
}

void set_decoder(TIFF *tif, TIFFCodeMethod decoder) {
  tif->tif_decoderow = decoder;
  tif->tif_decodestrip = decoder;
  tif->tif_decodetile = decoder;
}

// What the four schemes share, with Group 3 one-dimensional hooks as the starting point; the init
// functions then replace what differs.
int init_common(TIFF *tif) {
  if (!_TIFFMergeFieldInfo(tif, fax_field_info, static_cast<int>(sizeof fax_field_info / sizeof fax_field_info[0]))) {
    TIFFErrorExt(tif->tif_clientdata, "InitCCITTFax3", "Merging common CCITT Fax codec-specific tags failed");
    return 0;
  }
  auto *sp = static_cast<FaxCodecState *>(_TIFFmalloc(sizeof(FaxCodecState)));
  if (sp == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFInitCCITTFax3", "%s: No space for state block", tif->tif_name);
    return 0;
  }
  std::memset(sp, 0, sizeof *sp);
  tif->tif_data = sp;
  sp->open_mode = tif->tif_mode;
  // The handle's tag methods are saved before they are replaced, as the codec's versions pass on
  // unknown tags and fax3_cleanup() puts them back.
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = fax3_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = fax3_vsetfield;
  sp->printdir_parent = tif->tif_tagmethods.printdir;
  tif->tif_tagmethods.printdir = fax3_printdir;
  // The codec applies the fill order itself, reading and writing: the data layer must not reverse too.
  tif->tif_flags |= TIFF_NOBITREV;
  // This goes through fax3_vsetfield(), so the state and the tag method must already be in place.
  // It also sets tif_keeps_rows.
  TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, _TIFFFax3fillruns);
  tif->tif_setupdecode = fax3_setup_state;
  tif->tif_predecode = fax3_pre_decode;
  set_decoder(tif, fax3_decode_1d);
  tif->tif_setupencode = fax3_setup_state;
  tif->tif_preencode = fax3_pre_encode;
  tif->tif_postencode = fax3_post_encode;
  tif->tif_encoderow = fax3_encode;
  tif->tif_encodestrip = fax3_encode;
  tif->tif_encodetile = fax3_encode;
  tif->tif_close = fax3_close;
  tif->tif_cleanup = fax3_cleanup;
  return 1;
}

}  // namespace

extern "C" {

// Paints pairs of white and black runs from the left. Pixels past the sum of the runs are left as
// they were, so clean_up() first makes the runs add up to lastx.
void _TIFFFax3fillruns(unsigned char *buf, uint32_t *runs, uint32_t *erun, uint32_t lastx) {
  // Runs are read in pairs, so an odd count gets a black run of 0. The entry at erun must
  // therefore be writable.
  if ((erun - runs) & 1) *erun++ = 0;
  uint32_t x = 0;
  for (; runs < erun; runs += 2) {
    for (int colour = 0; colour < 2; colour++) {
      uint32_t run = runs[colour];
      // A run is cut at the row's end, in the array as well. The second test catches a 32-bit sum
      // that wraps: x = 0x20 with a run of 0xFFFFFFF0 adds up to 0x10 and would pass the first.
      if (x + run > lastx || run > lastx) run = runs[colour] = lastx - x;
      paint(buf, x, run, colour != 0);
      x += run;
    }
  }
}

int TIFFInitCCITTRLE(TIFF *tif, int) {
  if (!init_common(tif)) return 0;
  set_decoder(tif, fax3_decode_rle);
  // No EOL codes and no closing sequence; each row starts on a byte boundary.
  return TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL | FAXMODE_BYTEALIGN);
}

int TIFFInitCCITTRLEW(TIFF *tif, int) {
  if (!init_common(tif)) return 0;
  set_decoder(tif, fax3_decode_rle);
  // As above, but rows start on 16-bit boundaries.
  return TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL | FAXMODE_WORDALIGN);
}

int TIFFInitCCITTFax3(TIFF *tif, int) {
  if (!init_common(tif)) return 0;
  // The options tag is added for this scheme alone; fax3_setup_state() looks at its value to
  // choose between the 1-D and 2-D decoders.
  if (!_TIFFMergeFieldInfo(tif, fax3_field_info, 1)) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFInitCCITTFax3", "Merging CCITT Fax 3 codec-specific tags failed");
    return 0;
  }
  return TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
}

int TIFFInitCCITTFax4(TIFF *tif, int) {
  if (!init_common(tif)) return 0;
  if (!_TIFFMergeFieldInfo(tif, fax4_field_info, 1)) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFInitCCITTFax4", "Merging CCITT Fax 4 codec-specific tags failed");
    return 0;
  }
  // Replaces the Group 3 row hooks and the end of a strip; setup and the pre hooks stay the shared
  // ones.
  set_decoder(tif, fax4_decode);
  tif->tif_encoderow = fax4_encode;
  tif->tif_encodestrip = fax4_encode;
  tif->tif_encodetile = fax4_encode;
  tif->tif_postencode = fax4_post_encode;
  return TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
}

}  // extern "C"
