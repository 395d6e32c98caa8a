// Speed of deflate on text per level with the compression ratio, and the cost of setting up and ending,
// and of resetting, a compressor for a small stream.
#include <cstdio>
#include <string>
#include <vector>

#include "squeeze.h"
#include "suite_bench.h"

namespace {

using bytes = std::vector<uint8_t>;


uint32_t compress_once(const bytes &input, bytes &out, int level)
{
    z_stream_rec s{};
    deflateInit_(&s, level, SQ_VERSION_TEXT, sizeof s);
    s.in_ptr = input.data();
    s.in_left = static_cast<uint32_t>(input.size());
    s.out_ptr = out.data();
    s.out_left = static_cast<uint32_t>(out.size());
    if (deflate(&s, FLUSH_FINISH) != STATUS_STREAM_END)
        std::fprintf(stderr, "deflate did not finish\n");
    uint32_t n = s.out_total;
    deflateEnd(&s);
    return n;
}

} // namespace

int main()
{
    const bytes text = suite_bench::licence_text(8 << 20);
    bytes out(compressBound(static_cast<uint32_t>(text.size())));
    for (int level = 0; level <= 9; level++) {
        char name[64];
        std::snprintf(name, sizeof name, "deflate_text_level%d", level);
        uint32_t packed = 0;
        suite_bench::report_throughput(name, static_cast<double>(text.size()),
                                       [&] { packed = compress_once(text, out, level); });
        std::snprintf(name, sizeof name, "deflate_text_level%d_ratio", level);
        suite_bench::report(name, static_cast<double>(text.size()) / packed, "x");
    }

    const bytes small = suite_bench::licence_text(200);
    bytes small_out(1024);
    const double init_end = suite_bench::seconds_per_call([&] {
        z_stream_rec s{};
        deflateInit_(&s, 6, SQ_VERSION_TEXT, sizeof s);
        deflateEnd(&s);
    });
    suite_bench::report("deflate_init_end", init_end * 1e9, "ns");

    z_stream_rec s{};
    deflateInit_(&s, 6, SQ_VERSION_TEXT, sizeof s);
    const double reset = suite_bench::seconds_per_call([&] { deflateReset(&s); });
    suite_bench::report("deflate_reset", reset * 1e9, "ns");
    const double small_stream = suite_bench::seconds_per_call([&] {
        deflateReset(&s);
        s.in_ptr = small.data();
        s.in_left = static_cast<uint32_t>(small.size());
        s.out_ptr = small_out.data();
        s.out_left = static_cast<uint32_t>(small_out.size());
        deflate(&s, FLUSH_FINISH);
    });
    suite_bench::report("deflate_small_200B_after_reset", small_stream * 1e9, "ns");
    deflateEnd(&s);
    return 0;
}
