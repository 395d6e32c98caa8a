// LZW coding of TIFF 6.0 with its variable code width of 9 to 12 bits, most significant bit first, and the
// decoder of the older form of the code whose codes are packed least significant bit first.
#include <cstring>

#include "codecs/predict.h"
#include "tagimage_io.h"

namespace {

constexpr int BITS_MIN = 9;
constexpr int BITS_MAX = 12;
constexpr uint16_t CODE_CLEAR = 256;
constexpr uint16_t CODE_EOI = 257;
constexpr uint16_t CODE_FIRST = 258;
constexpr uint16_t CODE_MAX = (1u << BITS_MAX) - 1;
// The old form runs on past 4095 codes without a Clear; its table has room for another 1024.
constexpr int CSIZE = CODE_MAX + 1024;
constexpr int HSIZE = 9001;
constexpr int HSHIFT = 13 - 8;
constexpr int CHECK_GAP = 10000;
constexpr uint16_t NO_ENTRY = 0xffff;

constexpr uint16_t max_code(int bits) { return static_cast<uint16_t>((1u << bits) - 1); }

struct Code {
  Code *next;  // the string without its last byte, null for single bytes
  // A copy of the string in the output of decode call `call` of the strip (0: none), so that it can be
  // copied forwards instead of walked backwards through the links.
  const uint8_t *at;
  uint32_t call;
  uint16_t length;
  uint8_t value;  // the string's last byte
  uint8_t firstchar;
};

// An encoder hash slot packs the string's key (its last byte and prefix code, 20 bits) over its code (12 bits)
// so the table stays small enough for the first-level cache; no key is all ones, so that marks a free slot.
typedef uint32_t HashEntry;
constexpr HashEntry FREE_SLOT = 0xffffffff;
constexpr uint32_t slot_key(HashEntry e) { return e >> BITS_MAX; }
constexpr uint16_t slot_code(HashEntry e) { return static_cast<uint16_t>(e & CODE_MAX); }

enum class Method { none, current, compat };

struct LZWState {
  TIFFPredictorState predict;  // first, as the predictor layer expects
  uint16_t nbits;
  uint16_t maxcode;
  uint32_t nextdata;
  int32_t nextbits;
  // decoding
  int32_t dec_restart;  // bytes of a cut string already delivered
  Code *dec_codep;  // the cut string
  uint32_t dec_nbitsmask;
  int64_t dec_bitsleft;
  Code *free_entp;
  Code *oldcodep;
  Code *maxcodep;
  Method method;
  uint32_t dec_call;  // decode calls of this strip so far
  Code *dec_codetab;
  // encoding
  uint16_t enc_oldcode;
  uint16_t free_ent;
  int32_t checkpoint;
  int32_t ratio;
  int32_t incount;
  int32_t outcount;
  uint8_t *enc_rawlimit;
  HashEntry *enc_hashtab;
};

LZWState *state(TIFF *tif) { return static_cast<LZWState *>(tif->tif_data); }

void clear_entries(LZWState *sp) {
  std::memset(sp->dec_codetab + CODE_FIRST, 0, (CSIZE - CODE_FIRST) * sizeof(Code));
  sp->free_entp = sp->dec_codetab + CODE_FIRST;
}

int lzw_setup_decode(TIFF *tif) {
  LZWState *sp = state(tif);
  if (sp->dec_codetab == nullptr) {
    sp->dec_codetab = static_cast<Code *>(_TIFFmalloc(CSIZE * sizeof(Code)));
    if (sp->dec_codetab == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, " LZWSetupDecode", "No space for LZW code table");
      return 0;
    }
    for (int code = 0; code < 256; code++) {
      sp->dec_codetab[code].next = nullptr;
      sp->dec_codetab[code].at = nullptr;
      sp->dec_codetab[code].call = 0;
      sp->dec_codetab[code].length = 1;
      sp->dec_codetab[code].value = static_cast<uint8_t>(code);
      sp->dec_codetab[code].firstchar = static_cast<uint8_t>(code);
    }
    std::memset(sp->dec_codetab + CODE_CLEAR, 0, 2 * sizeof(Code));
  }
  return 1;
}

int lzw_decode(TIFF *tif, uint8_t *op, int32_t occ, uint16_t);
int lzw_decode_compat(TIFF *tif, uint8_t *op, int32_t occ, uint16_t);

int lzw_pre_decode(TIFF *tif, uint16_t) {
  LZWState *sp = state(tif);
  if (sp->dec_codetab == nullptr && !(*tif->tif_setupdecode)(tif)) return 0;
  // A Clear code written least significant bit first begins 00 01 (or 00 with any odd second byte).
  if (tif->tif_rawcc >= 2 && tif->tif_rawcp[0] == 0 && (tif->tif_rawcp[1] & 0x1)) {
    if (sp->method == Method::none) {
      TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "Old-style LZW codes, convert file");
      tif->tif_decoderow = lzw_decode_compat;
      tif->tif_decodestrip = lzw_decode_compat;
      tif->tif_decodetile = lzw_decode_compat;
      // Set up again so the predictor wraps the procedures just installed.
      if (!(*tif->tif_setupdecode)(tif)) return 0;
      sp->method = Method::compat;
    }
  } else if (sp->method == Method::none) {
    sp->method = Method::current;
  }
  sp->nbits = BITS_MIN;
  sp->nextbits = 0;
  sp->nextdata = 0;
  sp->dec_restart = 0;
  sp->dec_codep = nullptr;
  sp->dec_call = 0;
  sp->dec_nbitsmask = max_code(BITS_MIN);
  sp->dec_bitsleft = int64_t{tif->tif_rawcc} * 8;
  clear_entries(sp);
  sp->oldcodep = nullptr;
  sp->maxcodep = sp->dec_codetab + sp->dec_nbitsmask - 1;
  return 1;
}

// The bit reader of one decode call; its state is copied back to the codec state when the call ends.
struct BitReader {
  const uint8_t *bp;
  uint32_t nextdata;
  int32_t nextbits;
  int64_t bitsleft;
};

// Reads the next code most significant bit first; false when fewer bits than a code are left.
inline bool next_code(BitReader &r, int nbits, uint32_t mask, uint16_t *code) {
  if (r.bitsleft < nbits) return false;
  r.nextdata = (r.nextdata << 8) | *r.bp++;
  r.nextbits += 8;
  if (r.nextbits < nbits) {
    r.nextdata = (r.nextdata << 8) | *r.bp++;
    r.nextbits += 8;
  }
  *code = static_cast<uint16_t>((r.nextdata >> (r.nextbits - nbits)) & mask);
  r.nextbits -= nbits;
  r.bitsleft -= nbits;
  return true;
}

inline bool next_code_compat(BitReader &r, int nbits, uint32_t mask, uint16_t *code) {
  if (r.bitsleft < nbits) return false;
  r.nextdata |= static_cast<uint32_t>(*r.bp++) << r.nextbits;
  r.nextbits += 8;
  if (r.nextbits < nbits) {
    r.nextdata |= static_cast<uint32_t>(*r.bp++) << r.nextbits;
    r.nextbits += 8;
  }
  *code = static_cast<uint16_t>(r.nextdata & mask);
  r.nextdata >>= nbits;
  r.nextbits -= nbits;
  r.bitsleft -= nbits;
  return true;
}

// Writes n bytes of the string ending at entry e, the last at op + n - 1, after skipping `skip` bytes from its
// end. False when the links end early or, for a piece that reaches the string's first byte, go on past it
// (a table the data made inconsistent).
inline bool write_string(Code *e, int32_t skip, uint8_t *op, int32_t n, bool to_start) {
  for (; skip > 0 && e != nullptr; skip--) e = e->next;
  uint8_t *tp = op + n;
  while (tp > op) {
    if (e == nullptr) return false;
    *--tp = e->value;
    e = e->next;
  }
  return !to_start || e == nullptr;
}

struct Messages {
  const char *corrupted, *wrong_length, *not_enough;
};

constexpr Messages current_messages = {
    "LZWDecode: Corrupted LZW table at scanline %d",
    "LZWDecode: Wrong length of decoded string: data probably corrupted at scanline %d",
    "LZWDecode: Not enough data at scanline %d (short %ld bytes)",
};
constexpr Messages compat_messages = {
    "LZWDecodeCompat: Corrupted LZW table at scanline %d",
    "LZWDecodeCompat: Wrong length of decoded string: data probably corrupted at scanline %d",
    "LZWDecodeCompat: Not enough data at scanline %d (short %ld bytes)",
};

// The rest of a string the previous call could not deliver whole; false when it fills this call's output too.
bool finish_pending_string(LZWState *sp, uint8_t *&op, int32_t &occ) {
  if (!sp->dec_restart) return true;
  Code *codep = sp->dec_codep;
  int32_t residue = codep->length - sp->dec_restart;
  if (residue > occ) {
    write_string(codep, residue - occ, op, occ, false);
    sp->dec_restart += occ;
    return false;
  }
  write_string(codep, 0, op, residue, false);
  op += residue;
  occ -= residue;
  sp->dec_restart = 0;
  return true;
}

// One decoder for both forms: the old form reads codes the other way round, widens one code later and may
// not repeat Clear.
template <bool compat> int decode(TIFF *tif, uint8_t *op, int32_t occ) {
  LZWState *sp = state(tif);
  const Messages &text = compat ? compat_messages : current_messages;
  if (sp == nullptr || sp->dec_codetab == nullptr) return 0;
  if (!finish_pending_string(sp, op, occ)) return 1;
  // Strings copied earlier in this call's output can be copied again; those of earlier calls are walked.
  uint32_t call = ++sp->dec_call;
  const uint8_t *prev_at = nullptr;  // where the previous code's string went in this call
  BitReader r{tif->tif_rawcp, sp->nextdata, sp->nextbits, sp->dec_bitsleft};
  const uint8_t *start = r.bp;
  int nbits = sp->nbits;
  uint32_t mask = sp->dec_nbitsmask;
  Code *codetab = sp->dec_codetab;
  Code *free_entp = sp->free_entp;
  Code *oldcodep = sp->oldcodep;
  Code *maxcodep = sp->maxcodep;
  int status = 1;
  auto read = [&](uint16_t *code) {
    bool got = compat ? next_code_compat(r, nbits, mask, code) : next_code(r, nbits, mask, code);
    if (!got) {
      TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "LZWDecode: Strip %d not terminated with EOI code",
                     static_cast<int>(tif->tif_curstrip));
      *code = CODE_EOI;
    }
  };
  while (occ > 0) {
    uint16_t code;
    read(&code);
    if (code == CODE_EOI) break;
    if (code == CODE_CLEAR) {
      bool repeated = false;
      do {
        if (repeated && compat) {
          TIFFErrorExt(tif->tif_clientdata, tif->tif_name, text.corrupted, static_cast<int>(tif->tif_row));
          status = 0;
          break;
        }
        // Entries past the free one are never read (codes beyond it are refused), so nothing is cleared.
        free_entp = codetab + CODE_FIRST;
        nbits = BITS_MIN;
        mask = max_code(BITS_MIN);
        maxcodep = codetab + (compat ? mask : mask - 1);
        read(&code);
        repeated = true;
      } while (code == CODE_CLEAR);
      if (status == 0 || code == CODE_EOI) break;
      // A code past the single bytes here names an empty entry: strings built on it are walked.
      prev_at = code < 256 ? op : nullptr;
      *op++ = static_cast<uint8_t>(code);
      occ--;
      oldcodep = codetab + code;
      if (code >= CODE_FIRST) std::memset(oldcodep, 0, sizeof(Code));
      continue;
    }
    Code *codep = codetab + code;
    if (free_entp < codetab || free_entp >= codetab + CSIZE || oldcodep == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, text.corrupted, static_cast<int>(tif->tif_row));
      status = 0;
      break;
    }
    // Only the free entry itself may be named before it is made (a string that repeats its own start).
    if (codep > free_entp) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, text.wrong_length, static_cast<int>(tif->tif_row));
      status = 0;
      break;
    }
    free_entp->next = oldcodep;
    free_entp->firstchar = oldcodep->firstchar;
    free_entp->length = static_cast<uint16_t>(oldcodep->length + 1);
    free_entp->value = codep < free_entp ? codep->firstchar : free_entp->firstchar;
    // The new string is the previous one and the first byte of this one, which follows it in the output.
    free_entp->at = prev_at;
    free_entp->call = prev_at != nullptr ? call : 0;
    if (++free_entp > maxcodep) {
      if (++nbits > BITS_MAX) nbits = BITS_MAX;
      mask = max_code(nbits);
      maxcodep = codetab + (compat ? mask : mask - 1);
    }
    oldcodep = codep;
    prev_at = op;
    if (code < 256) {
      *op++ = static_cast<uint8_t>(code);
      occ--;
      continue;
    }
    if (codep->length == 0) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, text.wrong_length, static_cast<int>(tif->tif_row));
      status = 0;
      break;
    }
    if (codep->length > occ) {
      // The string runs past this call's output: deliver what fits and the rest on the next call.
      sp->dec_codep = codep;
      if (!write_string(codep, codep->length - occ, op, occ, true)) {
        TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
                     "LZWDecode: Bogus encoding, loop in the code table; scanline %d", static_cast<int>(tif->tif_row));
        status = 0;
        break;
      }
      sp->dec_restart = occ;
      op += occ;
      occ = 0;
      break;
    }
    if (codep->call == call) {
      // Forwards, byte by byte where the copy overlaps its source (a string that repeats its own start).
      const uint8_t *from = codep->at;
      if (op - from >= codep->length) {
        std::memcpy(op, from, codep->length);
      } else {
        for (int32_t i = 0; i < codep->length; i++) op[i] = from[i];
      }
    } else if (!write_string(codep, 0, op, codep->length, true)) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "LZWDecode: Bogus encoding, loop in the code table; scanline %d",
                   static_cast<int>(tif->tif_row));
      status = 0;
      break;
    }
    op += codep->length;
    occ -= codep->length;
  }
  tif->tif_rawcc -= static_cast<int32_t>(r.bp - start);
  tif->tif_rawcp = const_cast<uint8_t *>(r.bp);
  sp->nbits = static_cast<uint16_t>(nbits);
  sp->nextdata = r.nextdata;
  sp->nextbits = r.nextbits;
  sp->dec_bitsleft = r.bitsleft;
  sp->dec_nbitsmask = mask;
  sp->free_entp = free_entp;
  sp->oldcodep = oldcodep;
  sp->maxcodep = maxcodep;
  if (status == 0) return 0;
  if (occ > 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, text.not_enough, static_cast<int>(tif->tif_row),
                 static_cast<long>(occ));
    return 0;
  }
  return 1;
}

int lzw_decode(TIFF *tif, uint8_t *op, int32_t occ, uint16_t) { return decode<false>(tif, op, occ); }
int lzw_decode_compat(TIFF *tif, uint8_t *op, int32_t occ, uint16_t) { return decode<true>(tif, op, occ); }

int lzw_setup_encode(TIFF *tif) {
  LZWState *sp = state(tif);
  if (sp->enc_hashtab == nullptr) {
    sp->enc_hashtab = static_cast<HashEntry *>(_TIFFmalloc(HSIZE * sizeof(HashEntry)));
    if (sp->enc_hashtab == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, "LZWSetupEncode", "No space for LZW hash table");
      return 0;
    }
  }
  return 1;
}

void clear_hash(LZWState *sp) {
  // Every byte of a free slot is 0xff.
  std::memset(sp->enc_hashtab, 0xff, HSIZE * sizeof(HashEntry));
}

// Room the encoder keeps at the end of the raw buffer: two codes and the last partial byte.
constexpr int32_t OUTPUT_SLACK = 5;

int lzw_pre_encode(TIFF *tif, uint16_t) {
  LZWState *sp = state(tif);
  if (sp->enc_hashtab == nullptr && !(*tif->tif_setupencode)(tif)) return 0;
  if (tif->tif_rawdatasize < 4 * OUTPUT_SLACK) {
    TIFFErrorExt(tif->tif_clientdata, "LZWPreEncode", "%s: Output buffer too small for LZW", tif->tif_name);
    return 0;
  }
  sp->nbits = BITS_MIN;
  sp->maxcode = max_code(BITS_MIN);
  sp->free_ent = CODE_FIRST;
  sp->nextbits = 0;
  sp->nextdata = 0;
  sp->checkpoint = CHECK_GAP;
  sp->ratio = 0;
  sp->incount = 0;
  sp->outcount = 0;
  sp->enc_rawlimit = tif->tif_rawdata + tif->tif_rawdatasize - OUTPUT_SLACK;
  clear_hash(sp);
  sp->enc_oldcode = NO_ENTRY;
  return 1;
}

// The bit writer of one encode call.
struct BitWriter {
  uint8_t *op;
  uint32_t nextdata;
  int32_t nextbits;
  int nbits;
  int32_t outcount;

  void put(uint16_t code) {
    nextdata = (nextdata << nbits) | code;
    nextbits += nbits;
    *op++ = static_cast<uint8_t>(nextdata >> (nextbits - 8));
    nextbits -= 8;
    if (nextbits >= 8) {
      *op++ = static_cast<uint8_t>(nextdata >> (nextbits - 8));
      nextbits -= 8;
    }
    outcount += nbits;
  }
};

// Hands the finished bytes to the file; false when the write failed.
bool flush_output(TIFF *tif, BitWriter &w) {
  tif->tif_rawcc = static_cast<int32_t>(w.op - tif->tif_rawdata);
  if (!TIFFFlushData1(tif)) return false;
  w.op = tif->tif_rawdata;
  return true;
}

int lzw_encode(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  LZWState *sp = state(tif);
  if (sp == nullptr || sp->enc_hashtab == nullptr) return 0;
  BitWriter w{tif->tif_rawcp, sp->nextdata, sp->nextbits, sp->nbits, sp->outcount};
  uint16_t ent = sp->enc_oldcode;
  int32_t incount = sp->incount;
  uint16_t free_ent = sp->free_ent;
  uint16_t maxcode = sp->maxcode;
  HashEntry *hashtab = sp->enc_hashtab;
  auto reset_table = [&] {
    clear_hash(sp);
    sp->ratio = 0;
    incount = 0;
    w.outcount = 0;
    free_ent = CODE_FIRST;
    w.put(CODE_CLEAR);
    w.nbits = BITS_MIN;
    maxcode = max_code(BITS_MIN);
  };
  int status = 1;
  if (ent == NO_ENTRY && cc > 0) {
    w.put(CODE_CLEAR);
    ent = *bp++;
    cc--;
    incount++;
  }
  while (cc > 0) {
    int c = *bp++;
    cc--;
    incount++;
    uint32_t key = (static_cast<uint32_t>(c) << BITS_MAX) + ent;
    int h = (c << HSHIFT) ^ ent;
    if (slot_key(hashtab[h]) == key) {
      ent = slot_code(hashtab[h]);
      continue;
    }
    if (hashtab[h] != FREE_SLOT) {
      int disp = h == 0 ? 1 : HSIZE - h;
      bool found = false;
      do {
        if ((h -= disp) < 0) h += HSIZE;
        if (slot_key(hashtab[h]) == key) {
          found = true;
          break;
        }
      } while (hashtab[h] != FREE_SLOT);
      if (found) {
        ent = slot_code(hashtab[h]);
        continue;
      }
    }
    if (w.op > sp->enc_rawlimit && !flush_output(tif, w)) {
      status = 0;
      break;
    }
    w.put(ent);
    ent = static_cast<uint16_t>(c);
    hashtab[h] = (key << BITS_MAX) | free_ent++;
    if (free_ent == CODE_MAX - 1) {
      reset_table();
    } else if (free_ent > maxcode) {
      if (++w.nbits > BITS_MAX) w.nbits = BITS_MAX;
      maxcode = max_code(w.nbits);
    } else if (incount >= sp->checkpoint) {
      // Restart the table once the compression ratio (8 fraction bits) stops improving.
      sp->checkpoint = incount + CHECK_GAP;
      int32_t rat;
      if (incount > 0x007fffff) {
        int32_t div = w.outcount >> 8;
        rat = div == 0 ? 0x7fffffff : incount / div;
      } else {
        rat = (incount << 8) / w.outcount;
      }
      if (rat <= sp->ratio) reset_table();
      else sp->ratio = rat;
    }
  }
  sp->incount = incount;
  sp->outcount = w.outcount;
  sp->enc_oldcode = ent;
  sp->nextdata = w.nextdata;
  sp->nextbits = w.nextbits;
  sp->free_ent = free_ent;
  sp->maxcode = maxcode;
  sp->nbits = static_cast<uint16_t>(w.nbits);
  tif->tif_rawcp = w.op;
  return status;
}

int lzw_post_encode(TIFF *tif) {
  LZWState *sp = state(tif);
  BitWriter w{tif->tif_rawcp, sp->nextdata, sp->nextbits, sp->nbits, sp->outcount};
  if (w.op > sp->enc_rawlimit && !flush_output(tif, w)) return 0;
  if (sp->enc_oldcode != NO_ENTRY) {
    w.put(sp->enc_oldcode);
    sp->enc_oldcode = NO_ENTRY;
  }
  w.put(CODE_EOI);
  if (w.nextbits > 0) *w.op++ = static_cast<uint8_t>(w.nextdata << (8 - w.nextbits));
  sp->nextbits = 0;
  tif->tif_rawcp = w.op;
  tif->tif_rawcc = static_cast<int32_t>(w.op - tif->tif_rawdata);
  return 1;
}

void lzw_cleanup(TIFF *tif) {
  TIFFPredictorCleanup(tif);
  LZWState *sp = state(tif);
  _TIFFfree(sp->dec_codetab);
  _TIFFfree(sp->enc_hashtab);
  _TIFFfree(sp);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

}  // namespace

extern "C" int TIFFInitLZW(TIFF *tif, int) {
  auto *sp = static_cast<LZWState *>(_TIFFmalloc(sizeof(LZWState)));
  if (sp == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFInitLZW", "No space for LZW state block");
    return 0;
  }
  std::memset(sp, 0, sizeof *sp);
  sp->method = Method::none;
  tif->tif_data = sp;
  tif->tif_setupdecode = lzw_setup_decode;
  tif->tif_predecode = lzw_pre_decode;
  tif->tif_decoderow = lzw_decode;
  tif->tif_decodestrip = lzw_decode;
  tif->tif_decodetile = lzw_decode;
  tif->tif_setupencode = lzw_setup_encode;
  tif->tif_preencode = lzw_pre_encode;
  tif->tif_postencode = lzw_post_encode;
  tif->tif_encoderow = lzw_encode;
  tif->tif_encodestrip = lzw_encode;
  tif->tif_encodetile = lzw_encode;
  tif->tif_cleanup = lzw_cleanup;
  TIFFPredictorInit(tif);
  return 1;
}
