// The block coder: symbol statistics, length-limited Huffman codes, the choice between stored, fixed and
// dynamic blocks, and the bit writer that puts blocks into the pending output.
#include <array>

#include "deflate_state.h"

using namespace squeeze;

// Length code of each match length minus 3, and distance code of each distance minus 1 (see dist_code_of).
extern "C" SQUEEZE_EXPORT const uint8_t _length_code[256] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15,
    15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 19, 19,
    19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25,
    25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,
    26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 27, 27, 27, 27, 27, 27, 27, 27,
    27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 28,
};

// The first 256 entries take the distance minus 1 directly, the rest take it in steps of 128. Slot
// 256 + 2 holds 16, the code that starts at distance 257. The two zeros before it stand for values
// the first half covers.
extern "C" SQUEEZE_EXPORT const uint8_t _dist_code[512] = {
    0,  1,  2,  3,  4,  4,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,
    9,  9,  9,  10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
    11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0,  0,  16, 17, 18,
    18, 19, 19, 20, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25,
    25, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26,
    26, 26, 26, 26, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27,
    27, 27, 27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28,
    28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28,
    28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,
};

namespace {

// The encoder's forms of the format's tables: bases counted from the shortest length and the nearest distance.
constexpr std::array<uint8_t, LENGTH_CODES> encoder_length_bases() {
  std::array<uint8_t, LENGTH_CODES> t{};
  // Taking off the shortest length makes the longest base, 258, into 255, so the table fits bytes.
  for (int i = 0; i < LENGTH_CODES; i++) t[i] = static_cast<uint8_t>(length_code_base[i] - MIN_MATCH);
  return t;
}
constexpr std::array<uint16_t, DIST_CODES> encoder_distance_bases() {
  std::array<uint16_t, DIST_CODES> t{};
  // These bases match emit_symbols, which lowers the distance by 1 before it looks up the code and
  // subtracts the base.
  for (int i = 0; i < DIST_CODES; i++) t[i] = static_cast<uint16_t>(distance_code_base[i] - 1);
  return t;
}

constexpr std::array<uint8_t, LENGTH_CODES> base_length_table = encoder_length_bases();
constexpr std::array<uint16_t, DIST_CODES> base_dist_table = encoder_distance_bases();
constexpr const uint8_t *extra_length_bits = length_code_extra.data();
constexpr const uint8_t *extra_dist_bits = distance_code_extra.data();

// Symbols 16, 17 and 18 carry a repeat count in this many bits. limit_lengths uses the table to
// price them, and send_tree writes the same widths as literals, so the two must agree.
constexpr uint8_t extra_bitlen_bits[BITLEN_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

constexpr int REP_3_6 = 16;
constexpr int REPZ_3_10 = 17;
constexpr int REPZ_11_138 = 18;
// A block type is sent shifted left by one with the last-block flag in bit 0, so the flag goes out
// first.
constexpr int STORED_BLOCK = 0;
constexpr int FIXED_BLOCK = 1;
constexpr int DYNAMIC_BLOCK = 2;
// The two extra symbols are never sent but take part in the code assignment. They make 152 codes
// of 8 bits, so the 9-bit codes start at (48 + 152) << 1 = 400. Without them they would start at
// 396 and every one would be wrong.
constexpr int FIXED_LITLEN_SYMBOLS = LITLEN_CODES + 2;

// Codes are defined from their top bit down while the bit writer sends the lowest bit first, hence
// the reversal. The loop shifts once too often and the return undoes that: code 110 of length 3
// leaves 0110, then 011. len must be at least 1.
constexpr unsigned reverse_bits(unsigned code, int len) {
  unsigned res = 0;
  do {
    res |= code & 1;
    code >>= 1;
    res <<= 1;
  } while (--len > 0);
  return res >> 1;
}

// Canonical codes for the lengths in tree[0..max_code], stored bit-reversed.
constexpr void assign_codes(tree_node *tree, int max_code, const uint16_t *len_counts) {
  uint16_t next[MAX_BITS + 1] = {};
  unsigned code = 0;
  for (int bits = 1; bits <= MAX_BITS; bits++) {
    // The first code of each length follows the last one of the length before, with a zero
    // appended. Lengths 1, 2, 2 give next[1] = 0 and next[2] = (0 + 1) << 1 = 2. len_counts[0]
    // must be 0, so unused symbols may not be counted there.
    code = (code + len_counts[bits - 1]) << 1;
    next[bits] = static_cast<uint16_t>(code);
  }
  for (int n = 0; n <= max_code; n++) {
    int len = tree[n].dl;
    if (len == 0) continue;
    // This overwrites the symbol's frequency with its code, so whatever needs the frequencies has
    // to run earlier.
    tree[n].fc = static_cast<uint16_t>(reverse_bits(next[len]++, len));
  }
}

constexpr std::array<tree_node, FIXED_LITLEN_SYMBOLS> make_fixed_litlen() {
  std::array<tree_node, FIXED_LITLEN_SYMBOLS> t{};
  uint16_t counts[MAX_BITS + 1] = {};
  for (int n = 0; n < FIXED_LITLEN_SYMBOLS; n++) {
    uint16_t len = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
    t[n].dl = len;
    counts[len]++;
  }
  assign_codes(t.data(), FIXED_LITLEN_SYMBOLS - 1, counts);
  return t;
}

constexpr std::array<tree_node, DIST_CODES> make_fixed_dist() {
  std::array<tree_node, DIST_CODES> t{};
  // All distance codes are 5 bits long, so the canonical code of a symbol is its own number.
  for (int n = 0; n < DIST_CODES; n++) t[n] = {static_cast<uint16_t>(reverse_bits(n, 5)), 5};
  return t;
}

constexpr auto fixed_litlen_tree = make_fixed_litlen();
constexpr auto fixed_dist_tree = make_fixed_dist();
// Symbol 0 has the 8-bit code 00110000, which reversed is 00001100, or 0x0C. Symbol 256 is the
// first of the 7-bit codes and so gets 0.
static_assert(fixed_litlen_tree[0].fc == 0x0C && fixed_litlen_tree[256].fc == 0 && fixed_litlen_tree[256].dl == 7,
              "fixed literal/length code");

// Extra bits begin at symbol LITERALS + 1, the first length code. Literals and the end-of-block
// symbol have none.
constexpr static_tree_desc litlen_static = {fixed_litlen_tree.data(), extra_length_bits, LITERALS + 1, LITLEN_CODES,
                                            MAX_BITS};
constexpr static_tree_desc dist_static = {fixed_dist_tree.data(), extra_dist_bits, 0, DIST_CODES, MAX_BITS};
// There is no fixed code for code lengths. The null pointer keeps build_tree and limit_lengths
// from touching fixed_bits for this tree.
constexpr static_tree_desc bitlen_static = {nullptr, extra_bitlen_bits, 0, BITLEN_CODES, MAX_BITLEN_BITS};

// Low byte first. It writes past the bit accumulator, so the accumulator has to be emptied before
// the call.
inline void put_short(compressor_state *s, unsigned w) {
  put_byte(s, static_cast<uint8_t>(w));
  put_byte(s, static_cast<uint8_t>(w >> 8));
}

// n <= 16 bits of v, lowest first. Whole 32-bit words go to the pending output as they fill.
inline void send_bits(compressor_state *s, unsigned v, int n) {
  // Fewer than 32 bits are held between calls, so 16 more fit easily. v must have no bits set
  // above n, or they would spoil the bits sent next.
  s->bit_acc |= static_cast<uint64_t>(v) << s->bit_count;
  s->bit_count += n;
  if (s->bit_count >= 32) {
    uint32_t word = static_cast<uint32_t>(s->bit_acc);
    uint8_t *p = pending_end(s);
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word >> 16);
    p[3] = static_cast<uint8_t>(word >> 24);
    s->pending_count += 4;
    s->bit_acc >>= 32;
    s->bit_count -= 32;
  }
}

inline void send_code(compressor_state *s, int c, const tree_node *tree) { send_bits(s, tree[c].fc, tree[c].dl); }

// Leaves fewer than 8 bits in the accumulator.
void flush_bits(compressor_state *s) {
  while (s->bit_count >= 8) {
    put_byte(s, static_cast<uint8_t>(s->bit_acc));
    s->bit_acc >>= 8;
    s->bit_count -= 8;
  }
}

// The last partial byte is filled up with zero bits. Nothing is added when the output already ends
// on a byte.
void align_to_byte(compressor_state *s) {
  flush_bits(s);
  if (s->bit_count > 0) put_byte(s, static_cast<uint8_t>(s->bit_acc));
  s->bit_acc = 0;
  s->bit_count = 0;
}

// The fc fields hold codes once a block's trees are built, so this must run after the block is
// written and before the next symbol is tallied.
void start_block(compressor_state *s) {
  for (int n = 0; n < LITLEN_CODES; n++) s->lit_tree[n].fc = 0;
  for (int n = 0; n < DIST_CODES; n++) s->dist_tree[n].fc = 0;
  for (int n = 0; n < BITLEN_CODES; n++) s->bitlen_tree[n].fc = 0;
  // Each block ends with one end-of-block symbol that is not tallied, so it is counted here. This
  // also keeps the literal tree from ever being empty.
  s->lit_tree[END_BLOCK].fc = 1;
  s->dyn_bits = 0;
  s->fixed_bits = 0;
  s->sym_count = 0;
}

// Among equal frequencies the shallower subtree comes first, which keeps the tree low and makes
// overlong codes rarer.
inline bool smaller(const tree_node *tree, const uint8_t *depth, int n, int m) {
  return tree[n].fc < tree[m].fc || (tree[n].fc == tree[m].fc && depth[n] <= depth[m]);
}

// The heap starts at index 1, so the children of k are 2k and 2k + 1. Smaller children move up
// into the gap, and v is stored once at the place where the gap ends.
void sift_down(compressor_state *s, const tree_node *tree, int k) {
  int v = s->heap_nodes[k];
  int j = k << 1;
  while (j <= s->heap_count) {
    if (j < s->heap_count && smaller(tree, s->node_depth, s->heap_nodes[j + 1], s->heap_nodes[j])) j++;
    if (smaller(tree, s->node_depth, v, s->heap_nodes[j])) break;
    s->heap_nodes[k] = s->heap_nodes[j];
    k = j;
    j <<= 1;
  }
  s->heap_nodes[k] = v;
}

// Gives every leaf its length, at most the descriptor's limit, and counts the block's bits under both codes.
void limit_lengths(compressor_state *s, tree_desc *desc) {
  tree_node *tree = desc->tree;
  const int max_code = desc->max_code;
  const static_tree_desc *stat = desc->stat;
  const int max_length = stat->max_length;
  int overflow = 0;

  for (int bits = 0; bits <= MAX_BITS; bits++) s->len_counts[bits] = 0;
  // The root sits at heap_low. Its length of 0 is what the lengths of all other nodes are counted
  // from.
  tree[s->heap_nodes[s->heap_low]].dl = 0;

  int h;
  for (h = s->heap_low + 1; h < HEAP_SIZE; h++) {
    int n = s->heap_nodes[h];
    // dl still holds the parent's index here. build_tree stored parents at lower slots than their
    // children, so the parent's own dl has already become a length.
    int bits = tree[tree[n].dl].dl + 1;
    if (bits > max_length) {
      bits = max_length;
      overflow++;
    }
    tree[n].dl = static_cast<uint16_t>(bits);
    // Numbers above max_code are inner nodes. They need a length for their children but have no
    // code and cost no bits.
    if (n > max_code) continue;
    s->len_counts[bits]++;
    int xbits = n >= stat->extra_base ? stat->extra_bits[n - stat->extra_base] : 0;
    uint32_t f = tree[n].fc;
    s->dyn_bits += f * static_cast<uint32_t>(bits + xbits);
    if (stat->fixed_tree != nullptr) s->fixed_bits += f * static_cast<uint32_t>(stat->fixed_tree[n].dl + xbits);
  }
  if (overflow == 0) return;

  do {
    // Each round takes a leaf from the deepest length below the limit and pairs it one level down
    // with a leaf from the bottom. With limit 7 and that leaf at 5, the counts change by -1 at 5,
    // +2 at 6 and -1 at 7, so the number of leaves stays the same.
    int bits = max_length - 1;
    while (s->len_counts[bits] == 0) bits--;
    s->len_counts[bits]--;
    s->len_counts[bits + 1] += 2;
    s->len_counts[max_length]--;
    overflow -= 2;
  } while (overflow > 0);

  // The counts are now right but the leaves still hold their old lengths. Walking the sorted nodes
  // from the end meets the least frequent first, so these receive the longest codes.
  h = HEAP_SIZE;
  for (int bits = max_length; bits != 0; bits--) {
    int n = s->len_counts[bits];
    while (n != 0) {
      int m = s->heap_nodes[--h];
      if (m > max_code) continue;
      if (tree[m].dl != bits) {
        // Corrects the total by the change in length times the frequency. If a length shrinks, the
        // unsigned product wraps and the sum still comes out right.
        s->dyn_bits += (static_cast<uint32_t>(bits) - tree[m].dl) * tree[m].fc;
        tree[m].dl = static_cast<uint16_t>(bits);
      }
      n--;
    }
  }
}

// Turns the frequencies in fc into codes. On the way dl holds a parent index, then a code length,
// and fc ends up holding the code. The lengths and the bit totals come from limit_lengths, so
// dyn_bits and fixed_bits grow by this tree's share.
void build_tree(compressor_state *s, tree_desc *desc) {
  tree_node *tree = desc->tree;
  const tree_node *fixed = desc->stat->fixed_tree;
  const int elems = desc->stat->elems;
  int max_code = -1;

  s->heap_count = 0;
  // heap_nodes serves two uses at once: the heap grows up from index 1, while the nodes taken out
  // are stored from the top down in order of frequency.
  s->heap_low = HEAP_SIZE;
  for (int n = 0; n < elems; n++) {
    if (tree[n].fc != 0) {
      s->heap_nodes[++s->heap_count] = max_code = n;
      s->node_depth[n] = 0;
    } else {
      // Clears the length left from an earlier block. The tree scan would otherwise send a code
      // for an absent symbol.
      tree[n].dl = 0;
    }
  }
  // Every code gets at least two symbols, so that each symbol costs at least one bit.
  while (s->heap_count < 2) {
    // Picks an unused symbol. If only symbol 5 occurs, max_code is 5 and node 0 is added; if only
    // symbol 0 occurs, node 1 is added; an empty tree gets 0 and 1.
    int node = s->heap_nodes[++s->heap_count] = max_code < 2 ? ++max_code : 0;
    tree[node].fc = 1;
    s->node_depth[node] = 0;
    // The added symbol will be priced by limit_lengths although it never appears in the block.
    // With two leaves its code is 1 bit long, so taking that bit off beforehand cancels it.
    s->dyn_bits--;
    if (fixed != nullptr) s->fixed_bits -= fixed[node].dl;
  }
  desc->max_code = max_code;

  // Sifting from the last node with a child back to the root makes every subtree a heap before its
  // parent is handled.
  for (int n = s->heap_count / 2; n >= 1; n--) sift_down(s, tree, n);

  // Inner nodes are numbered from elems on, above every symbol, which is how limit_lengths tells
  // them apart.
  int node = elems;
  do {
    int n = s->heap_nodes[1];
    s->heap_nodes[1] = s->heap_nodes[s->heap_count--];
    sift_down(s, tree, 1);
    int m = s->heap_nodes[1];
    // The rarer of the pair is stored first and so lies nearer the end, the order that
    // limit_lengths relies on when it hands out the longest codes.
    s->heap_nodes[--s->heap_low] = n;
    s->heap_nodes[--s->heap_low] = m;
    tree[node].fc = static_cast<uint16_t>(tree[n].fc + tree[m].fc);
    s->node_depth[node] = static_cast<uint8_t>(
        (s->node_depth[n] >= s->node_depth[m] ? s->node_depth[n] : s->node_depth[m]) + 1);
    tree[n].dl = tree[m].dl = static_cast<uint16_t>(node);
    // The second node taken was left at the top of the heap, so its parent can replace it there
    // and one sift restores the order.
    s->heap_nodes[1] = node++;
    sift_down(s, tree, 1);
  } while (s->heap_count >= 2);
  s->heap_nodes[--s->heap_low] = s->heap_nodes[1];

  // The lengths must come first: they are priced with the frequencies that assign_codes then
  // overwrites, and it needs the finished counts per length.
  limit_lengths(s, desc);
  assign_codes(tree, max_code, s->len_counts);
}

// The longest run to gather and the shortest worth a repeat code, for the lengths after `curlen` (-1 before
// the first): zeros run longest, and a repeat of a nonzero length sends the length itself once first.
void run_limits(int curlen, int nextlen, int &max_count, int &min_count) {
  if (nextlen == 0) {
    max_count = 138;
    min_count = 3;
  } else if (curlen == nextlen) {
    max_count = 6;
    min_count = 3;
  } else {
    // The limits are one above those of a running repeat because the length itself goes first.
    // Eight lengths of 5 become a 5, a repeat of six and, under the limits of 6 and 3, one more 5.
    max_count = 7;
    min_count = 4;
  }
}

// Counts the run-length coded lengths of tree[0..max_code] into the code-length tree.
void scan_tree(compressor_state *s, tree_node *tree, int max_code) {
  int prevlen = -1;
  int nextlen = tree[0].dl;
  int count = 0;
  int max_count, min_count;
  run_limits(-1, nextlen, max_count, min_count);
  // No real length equals this value, so the last run always ends at max_code.
  tree[max_code + 1].dl = 0xFFFF;  // guard

  for (int n = 0; n <= max_code; n++) {
    int curlen = nextlen;
    nextlen = tree[n + 1].dl;
    if (++count < max_count && curlen == nextlen) continue;
    if (count < min_count) {
      // A run too short for a repeat code is sent as single lengths, so each one counts.
      s->bitlen_tree[curlen].fc = static_cast<uint16_t>(s->bitlen_tree[curlen].fc + count);
    } else if (curlen != 0) {
      // A repeat code copies the length before it, so a new nonzero length has to be sent once
      // ahead of the repeat.
      if (curlen != prevlen) s->bitlen_tree[curlen].fc++;
      s->bitlen_tree[REP_3_6].fc++;
    } else if (count <= 10) {
      s->bitlen_tree[REPZ_3_10].fc++;
    } else {
      s->bitlen_tree[REPZ_11_138].fc++;
    }
    count = 0;
    prevlen = curlen;
    run_limits(curlen, nextlen, max_count, min_count);
  }
}

// Sends tree[0..max_code]'s lengths in the walk scan_tree counted; its guard is still in place.
void send_tree(compressor_state *s, const tree_node *tree, int max_code) {
  int prevlen = -1;
  int nextlen = tree[0].dl;
  int count = 0;
  int max_count, min_count;
  run_limits(-1, nextlen, max_count, min_count);

  for (int n = 0; n <= max_code; n++) {
    int curlen = nextlen;
    nextlen = tree[n + 1].dl;
    // Run ends and code choices must match scan_tree exactly. A symbol that was not counted there
    // may have no code, and the priced size would no longer hold.
    if (++count < max_count && curlen == nextlen) continue;
    if (count < min_count) {
      do {
        send_code(s, curlen, s->bitlen_tree);
      } while (--count != 0);
    } else if (curlen != 0) {
      if (curlen != prevlen) {
        send_code(s, curlen, s->bitlen_tree);
        // The length just sent covers one of the run. A run of 7 leaves 6, which goes out as 6 - 3
        // = 3, the most that 2 bits can hold.
        count--;
      }
      send_code(s, REP_3_6, s->bitlen_tree);
      send_bits(s, static_cast<unsigned>(count - 3), 2);
    } else if (count <= 10) {
      send_code(s, REPZ_3_10, s->bitlen_tree);
      send_bits(s, static_cast<unsigned>(count - 3), 3);
    } else {
      send_code(s, REPZ_11_138, s->bitlen_tree);
      // Runs of 11 to 138 zeros become 0 to 127, filling the 7 bits.
      send_bits(s, static_cast<unsigned>(count - 11), 7);
    }
    count = 0;
    prevlen = curlen;
    run_limits(curlen, nextlen, max_count, min_count);
  }
}

// Returns the index in bitlen_order of the last code-length code to send.
int build_bitlen_tree(compressor_state *s) {
  // Both trees must already be built, since their code lengths are the input here. Their counts
  // add up in one tree, so one code-length code serves both.
  scan_tree(s, s->lit_tree, s->lit_desc.max_code);
  scan_tree(s, s->dist_tree, s->dist_desc.max_code);
  build_tree(s, &s->bitlen_desc);
  int max_index;
  // Trailing zero lengths in the sending order are left out, but at least four entries remain
  // because the header stores their number minus 4.
  for (max_index = BITLEN_CODES - 1; max_index >= 3; max_index--)
    if (s->bitlen_tree[code_length_order[max_index]].dl != 0) break;
  // Adds 3 bits for each entry sent and 14 for the three counts. With max_index 14 that is 45 + 14
  // = 59 bits.
  s->dyn_bits += 3 * (static_cast<uint32_t>(max_index) + 1) + 5 + 5 + 4;
  return max_index;
}

void send_all_trees(compressor_state *s, int lcodes, int dcodes, int blcodes) {
  // None of these differences can be negative: the end-of-block symbol is in every literal tree,
  // build_tree ensures two distance symbols, and build_bitlen_tree keeps four entries.
  send_bits(s, static_cast<unsigned>(lcodes - 257), 5);
  send_bits(s, static_cast<unsigned>(dcodes - 1), 5);
  send_bits(s, static_cast<unsigned>(blcodes - 4), 4);
  for (int rank = 0; rank < blcodes; rank++) send_bits(s, s->bitlen_tree[code_length_order[rank]].dl, 3);
  send_tree(s, s->lit_tree, lcodes - 1);
  send_tree(s, s->dist_tree, dcodes - 1);
}

// The bit writer of send_bits, held in locals for the length of a block: the symbol buffer and the pending
// output are plain bytes that could otherwise alias the state.
struct local_bits {
  uint64_t acc;
  int count;
  uint8_t *out;
  void put(uint32_t v, int n)  // n <= 32
  {
    // At most 31 bits are held on entry, so up to 32 more fit in the 64-bit accumulator.
    acc |= static_cast<uint64_t>(v) << count;
    count += n;
    if (count >= 32) {
      const uint32_t word = static_cast<uint32_t>(acc);
      std::memcpy(out, &word, sizeof word);
      out += 4;
      acc >>= 32;
      count -= 32;
    }
  }
};

// Writes the tallied symbols with the given trees, then the end-of-block code. Nothing else may
// write bits or pending bytes while the local copy is in use, because the state is brought up to
// date at the end.
void emit_symbols(compressor_state *s, const tree_node *ltree, const tree_node *dtree) {
  local_bits w{s->bit_acc, s->bit_count, pending_end(s)};
  const uint8_t *sym = s->sym_buf;
  const uint8_t *const end = sym + s->sym_count * SYMBOL_BYTES;
  for (; sym != end; sym += SYMBOL_BYTES) {
    unsigned dist = sym[0] | static_cast<unsigned>(sym[1]) << 8;
    unsigned lc = sym[2];
    // Real distances start at 1, so 0 marks a literal, whose byte is in the third place.
    if (dist == 0) {
      w.put(ltree[lc].fc, ltree[lc].dl);
      continue;
    }
    unsigned code = _length_code[lc];
    const tree_node &lnode = ltree[code + LITERALS + 1];
    const int lextra = extra_length_bits[code];
    // Code and extra bits go out in one call, the extra bits above the code. Length 14 is stored
    // as 11, which has code 9 and base 10, so the extra bit is 1.
    w.put(lnode.fc | (lc - base_length_table[code]) << lnode.dl, lnode.dl + lextra);
    dist--;
    code = dist_code_of(dist);
    const tree_node &dnode = dtree[code];
    // The longest case is a 15-bit code with 13 extra bits, 28 in all, within the limit of put.
    w.put(dnode.fc | (dist - base_dist_table[code]) << dnode.dl, dnode.dl + extra_dist_bits[code]);
  }
  w.put(ltree[END_BLOCK].fc, ltree[END_BLOCK].dl);
  s->pending_count = static_cast<uint32_t>(w.out - s->pending_next);
  s->bit_acc = w.acc;
  s->bit_count = w.count;
  // _tr_align needs this to judge how far a decoder can already see.
  s->last_eob_bits = ltree[END_BLOCK].dl;
}

// Bytes 0-8 and 14-31 mark binary data; tabs, line ends and everything from the space up count as text.
int classify_data(const compressor_state *s) {
  for (int n = 0; n < 32; n++) {
    bool text_control = n >= 9 && n <= 13;
    if (!text_control && s->lit_tree[n].fc != 0) return DATA_BINARY;
  }
  return DATA_TEXT;
}

}  // namespace

void squeeze::put_bits(compressor_state *s, unsigned value, int count) { send_bits(s, value, count); }

extern "C" {

SQUEEZE_EXPORT void _tr_init(compressor_state *s) {
  // Ties each tree to its fixed properties. build_tree reads them through stat, so this must run
  // before the first block is flushed.
  s->lit_desc = {s->lit_tree, 0, &litlen_static};
  s->dist_desc = {s->dist_tree, 0, &dist_static};
  s->bitlen_desc = {s->bitlen_tree, 0, &bitlen_static};
  s->bit_acc = 0;
  s->bit_count = 0;
  s->last_eob_bits = 8;
  start_block(s);
}

SQUEEZE_EXPORT int _tr_tally(compressor_state *s, uint32_t distance, uint32_t length_or_literal) {
  // For a match the last argument is the length minus MIN_MATCH, as the block functions pass it.
  if (distance == 0) return tally_literal(s, static_cast<uint8_t>(length_or_literal));
  return tally_match(s, distance, length_or_literal);
}

SQUEEZE_EXPORT void _tr_stored_block(compressor_state *s, const uint8_t *data, uint32_t stored_length, int last) {
  send_bits(s, (STORED_BLOCK << 1) + (last ? 1u : 0u), 3);
  // The length fields and data are copied as whole bytes, so the header bits must be out of the
  // accumulator first.
  align_to_byte(s);
  s->last_eob_bits = 8;
  put_short(s, stored_length);
  // The format repeats the length as its complement for a check. Both fields have 16 bits, so a
  // block may hold 65535 bytes at most.
  put_short(s, ~stored_length);
  if (stored_length != 0) std::memcpy(pending_end(s), data, stored_length);
  s->pending_count += stored_length;
}

// Adds an empty fixed block, 3 header bits and a 7-bit end code, so that the data before it can
// reach the decoder.
SQUEEZE_EXPORT void _tr_align(compressor_state *s) {
  send_bits(s, FIXED_BLOCK << 1, 3);
  send_code(s, END_BLOCK, fixed_litlen_tree.data());
  flush_bits(s);
  // A decoder looks ahead 9 bits past the marker; when the last end-of-block code was short, one empty
  // block may not push the marker far enough, so a second one follows.
  if (1 + s->last_eob_bits + 10 - s->bit_count < 9) {
    // With a 1-bit end code and 4 bits still held, the test gives 1 + 1 + 10 - 4 = 8, which is
    // below 9, and the second block is sent.
    send_bits(s, FIXED_BLOCK << 1, 3);
    send_code(s, END_BLOCK, fixed_litlen_tree.data());
    flush_bits(s);
  }
  s->last_eob_bits = 7;
}

// Ends the current block: prices the three forms, writes the cheapest and resets the statistics.
// data may be null when the block's first bytes have left the window, which rules out the stored
// form.
SQUEEZE_EXPORT void _tr_flush_block(compressor_state *s, const uint8_t *data, uint32_t stored_length, int last) {
  uint32_t best_bytes;
  uint32_t fixed_bytes;
  int max_index = 0;
  const unsigned last_bit = last ? 1u : 0u;

  if (s->comp_level > 0) {
    // Must come before build_tree, which replaces the literal frequencies by codes.
    if (stored_length > 0 && s->owner_stream->data_kind == DATA_UNKNOWN) s->owner_stream->data_kind = classify_data(s);
    build_tree(s, &s->lit_desc);
    build_tree(s, &s->dist_desc);
    max_index = build_bitlen_tree(s);
    // Adds the 3 header bits and rounds up to bytes: 100 bits give 110 >> 3 = 13.
    best_bytes = (s->dyn_bits + 3 + 7) >> 3;
    fixed_bytes = (s->fixed_bits + 3 + 7) >> 3;
    // On a tie the fixed form wins, as the test below compares fixed_bytes with best_bytes.
    if (fixed_bytes <= best_bytes) best_bytes = fixed_bytes;
  } else {
    // Level 0 builds no trees. These sizes make the stored form win whenever data is present.
    best_bytes = fixed_bytes = stored_length + 5;
  }

  if (stored_length + 4 <= best_bytes && data != nullptr) {
    _tr_stored_block(s, data, stored_length, last);
  } else if (s->comp_strategy == STRATEGY_FIXED_CODES || fixed_bytes == best_bytes) {
    send_bits(s, (FIXED_BLOCK << 1) + last_bit, 3);
    emit_symbols(s, fixed_litlen_tree.data(), fixed_dist_tree.data());
  } else {
    send_bits(s, (DYNAMIC_BLOCK << 1) + last_bit, 3);
    send_all_trees(s, s->lit_desc.max_code + 1, s->dist_desc.max_code + 1, max_index + 1);
    emit_symbols(s, s->lit_tree, s->dist_tree);
  }
  // Safe to clear here because the symbols have been written and their codes are no longer needed.
  start_block(s);
  // Pads the end of the stream so that whatever follows starts on a whole byte.
  if (last) align_to_byte(s);
}

}  // extern "C"
