#!/usr/bin/env python3
"""Writes src/template_books.cpp: the floor templates (post positions on a Bark-like scale, partitions and
classes) and every static codebook the templates use, with complete, length-limited Huffman codes over the
symbol counts the trainer measured (tools/book_counts.txt), or over modelled geometric probabilities for a
book the trainer has not seen (and for the first, provisional round).

Run from anywhere: python3 audio/lossyenc/tools/make_books.py
"""
import heapq
import math
import os
import shutil
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'src', 'template_books.cpp')
COUNTS = os.path.join(HERE, 'book_counts.txt')  # written by the trainer (train.sh); models stand in without it

MAX_LENGTH = 20  # longest codeword any book may hold
FLOOR_RANGE = 128  # the post range of floor_template's 2 dB step
NYQUIST = 22050.0  # the post spacing is laid out for 44.1 kHz; other rates scale with it

# The ten floor templates: name, post range (floor length), read posts, highest frequency share the posts
# cover (the 'low' template keeps its few posts in the lower half, for narrow low-rate streams).
FLOORS = [('128x4', 128, 4, 1.0), ('256x4', 256, 4, 1.0), ('128x7', 128, 7, 1.0), ('256x7', 256, 7, 1.0),
          ('128x11', 128, 11, 1.0), ('128x17', 128, 17, 1.0), ('256x4low', 256, 4, .5),
          ('1024x27', 1024, 27, 1.0), ('2048x27', 2048, 27, 1.0), ('512x17', 512, 17, 1.0)]

# Symbol models: the probability of post code v (0 = the predicted value) falls off geometrically, and the
# subclass chosen per post (none, 8, 32 or 128 entries) follows the share of codes below each size.
POST_DECAY = .82
SUB_SIZES = [8, 32, 128]
SUB_SHARE = [.25, .45, .22, .08]


def huffman_lengths(weights, limit=MAX_LENGTH):
    """Complete prefix-code lengths for positive weights, none longer than `limit`."""
    n = len(weights)
    if n == 1:
        return [1]
    floor = 0.0
    total = float(sum(weights))
    while True:
        w = [max(x / total, floor) for x in weights]
        heap = [(w[i], i, [i]) for i in range(n)]
        heapq.heapify(heap)
        lengths = [0] * n
        tie = n
        while len(heap) > 1:
            a = heapq.heappop(heap)
            b = heapq.heappop(heap)
            for i in a[2] + b[2]:
                lengths[i] += 1
            heapq.heappush(heap, (a[0] + b[0], tie, a[2] + b[2]))
            tie += 1
        if max(lengths) <= limit:
            assert abs(sum(2.0 ** -l for l in lengths) - 1) < 1e-9
            return lengths
        floor = floor * 2 if floor else 2.0 ** -limit


def load_counts():
    counts = {}
    if not os.path.exists(COUNTS):
        return counts
    with open(COUNTS) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            v = [int(x) for x in line.split()]
            counts[tuple(v[:5])] = v[5:]
    return counts


def trained(signature, model):
    """Code-length weights: the measured counts (each entry counted once more, so that every entry keeps a
    codeword) where the trainer saw the book, else the model's."""
    seen = COUNT_TABLE.get(signature)
    if not seen or len(seen) != len(model):
        return model
    return [c + 1 for c in seen]


COUNT_TABLE = {}


def float32_pack(v):
    sign = 0
    if v < 0:
        sign = 0x80000000
        v = -v
    if v == 0:
        return 0
    exp = math.floor(math.log2(v))
    mant = math.floor(math.ldexp(v, 20 - exp) + .5)
    return sign | ((exp + 768) << 21) | mant


def as_int32(u):
    return struct.unpack('<i', struct.pack('<I', u))[0]


def ilog(v):
    r = 0
    while v:
        r += 1
        v >>= 1
    return r


class Writer:
    def __init__(self):
        self.lines = []
        self.books = 0

    def array(self, ctype, name, values, per_line=24):
        self.lines.append('const %s %s[%d] = {' % (ctype, name, len(values)))
        for i in range(0, len(values), per_line):
            self.lines.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
        self.lines.append('};')

    def flat_book(self, name, dim, weights):
        lengths = huffman_lengths(trained((dim, len(weights), 0, 0, 0), weights))
        self.array('int32_t', name + '_lengths', lengths)
        self.lines.append('const vorbis_static_codebook %s = flat_book(%d, %s_lengths);' % (name, dim, name))
        self.books += 1

    def lattice_book(self, name, dim, quantvals, minimum, delta, weights):
        signature = (dim, len(weights), 1, as_int32(float32_pack(minimum)), as_int32(float32_pack(delta)))
        lengths = huffman_lengths(trained(signature, weights))
        self.array('int32_t', name + '_lengths', lengths)
        self.lines.append('constexpr lattice_book<%d> %s(%d, %s_lengths, %d, %d, %d, %d);'
                          % (quantvals, name, dim, name, as_int32(float32_pack(minimum)),
                             as_int32(float32_pack(delta)), minimum, delta))
        self.books += 1


def bark(f):
    return 13.1 * math.atan(.00074 * f) + 2.24 * math.atan(f * f * 1.85e-8) + 1e-4 * f


def post_positions(length, count, share):
    """Read-post positions spaced evenly in Bark over (0, length), in a bisecting order so that each post
    is predicted from neighbours already coded."""
    top = bark(NYQUIST * share)
    xs = []
    for i in range(1, count + 1):
        target = top * i / (count + 1)
        lo, hi = 0.0, NYQUIST
        for _ in range(60):
            mid = (lo + hi) / 2
            if bark(mid) < target:
                lo = mid
            else:
                hi = mid
        xs.append(max(1, min(length - 1, int(round(lo / NYQUIST * length)))))
    # Distinct positions, each at least one bin from the next.
    for i in range(1, len(xs)):
        xs[i] = max(xs[i], xs[i - 1] + 1)
    for i in range(len(xs) - 1, -1, -1):
        limit = length - (len(xs) - i)
        xs[i] = min(xs[i], limit)
        if i + 1 < len(xs):
            xs[i] = min(xs[i], xs[i + 1] - 1)
    order = []

    def bisect(lo, hi):
        if lo > hi:
            return
        mid = (lo + hi) // 2
        order.append(xs[mid])
        bisect(lo, mid - 1)
        bisect(mid + 1, hi)

    bisect(0, len(xs) - 1)
    return order


def partition_dims(count):
    """Partitions of one to three posts covering `count` read posts, threes first."""
    dims = [3] * (count // 3)
    if count % 3:
        dims.append(count % 3)
    return dims


def main():
    COUNT_TABLE.update(load_counts())
    w = Writer()
    w.lines += ['// Generated by audio/lossyenc/tools/make_books.py; do not edit.',
                '// The floor templates and the static codebooks of the set-up templates.',
                '#include "template_books.h"', '', 'namespace lossyenc {', 'namespace {', '']

    # Floor books: masters for one, two and three posts, then the three subclass books.
    post_p = [POST_DECAY ** v for v in range(FLOOR_RANGE)]
    sub_names = []
    for size in SUB_SIZES:
        name = 'floor_sub%d' % size
        w.flat_book(name, 1, post_p[:size])
        sub_names.append(name)
    master_names = []
    for dim in (1, 2, 3):
        weights = []
        for word in range(4 ** dim):
            p = 1.0
            for k in range(dim):
                p *= SUB_SHARE[(word >> (2 * k)) & 3]
            weights.append(p)
        name = 'floor_master%d' % dim
        w.flat_book(name, 1, weights)
        master_names.append(name)
    floor_book_list = master_names + sub_names  # class c's master is book c; subclasses 3, 4, 5

    w.lines.append('constexpr floor_book_list kFloorBooks = {%d, {%s}};'
                   % (len(floor_book_list), ', '.join('&' + n for n in floor_book_list)))
    w.lines += ['}  // namespace', '']
    w.lines.append('const floor_book_list floor_template_books[kFloorTemplates] = {%s};'
                   % ', '.join(['kFloorBooks'] * len(FLOORS)))
    w.lines.append('')
    # Each template: its partitions' classes (a class of c + 1 posts), its post list (the two ends, then the
    # read posts) and the weight of its two-post fit.
    w.lines.append('const floor1_params floor_templates[kFloorTemplates] = {')
    for name, length, count, share in FLOORS:
        dims = partition_dims(count)
        posts = post_positions(length, count, share)
        classes = [d - 1 for d in dims]
        w.lines.append('    // %s' % name)
        w.lines.append('    floor_template({%s}, {0, %d, %s}, %d),'
                       % (', '.join(map(str, classes)), length, ', '.join(map(str, posts)), 3 if count == 27 else 1))
    w.lines.append('};')
    w.lines.append('')

    # Residue stage books: lattices (dimension, values, lowest, step) with lengths from a Laplacian-like
    # model of each coordinate, so that small values cost little.
    w.lines.append('namespace {')
    lattices = [('res_unit4', 4, 3, -1, 1, .35), ('res_two4', 4, 5, -2, 1, .5), ('res_four2', 2, 9, -4, 1, .6),
                ('res_seven2', 2, 15, -7, 1, .75), ('res_coarse9x5', 2, 5, -18, 9, .5),
                ('res_coarse9x9', 2, 9, -36, 9, .6), ('res_coarse9x19', 2, 19, -81, 9, .8),
                ('res_coarse81x7', 2, 7, -243, 81, .5), ('res_coarse81x15', 2, 15, -567, 81, .7),
                ('res_coarse243x9', 2, 9, -972, 243, .5), ('res_coarse27x9', 2, 9, -108, 27, .6),
                ('res_three2', 2, 9, -12, 3, .6)]
    for name, dim, q, lo, step, decay in lattices:
        weights = []
        for e in range(q ** dim):
            p = 1.0
            for k in range(dim):
                v = lo + step * ((e // q ** k) % q)
                p *= decay ** (abs(v) / step)
            weights.append(p)
        w.lattice_book(name, dim, q, lo, step, weights)
    classes = 11
    class_p = [.9 ** c for c in range(classes)]
    w.flat_book('res_class2', 2, [class_p[e % classes] * class_p[e // classes] for e in range(classes * classes)])
    w.lines += ['}  // namespace', '']
    stages = [[], ['res_unit4'], ['res_two4'], ['res_four2'], ['res_seven2'], ['res_coarse9x5', 'res_four2'],
              ['res_coarse9x9', 'res_four2'], ['res_coarse9x19', 'res_four2'],
              ['res_coarse81x7', 'res_coarse9x9', 'res_four2'], ['res_coarse81x15', 'res_coarse9x9', 'res_four2'], ['res_coarse243x9', 'res_coarse27x9', 'res_three2']]
    w.lines.append('const vorbis_static_codebook *const residue_classbook = &res_class2;')
    w.lines.append('const static_bookblock residue_stagebooks = {{')
    for st in stages:
        w.lines.append('    {%s},' % ', '.join(['&%s.book' % s for s in st] + ['nullptr'] * (3 - len(st))))
    w.lines.append('}};')
    w.lines += ['', '}  // namespace lossyenc', '']
    with open(OUT, 'w') as f:
        f.write('\n'.join(w.lines))
    # The tree's own layout, so that a regeneration shows only real changes.
    if shutil.which('clang-format'):
        subprocess.run(['clang-format', '-i', '--style=file', OUT], check=True, cwd=HERE)


if __name__ == '__main__':
    main()
