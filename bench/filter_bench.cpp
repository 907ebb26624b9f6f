// SPDX-License-Identifier: MIT
// The record filter alone, on an in-memory article file cut into blocks of
// MIRELDOX's read size, with each form of its scan, beside a memchr scan of
// the same bytes.  Each block is first copied into one static block, as a
// read from the page cache does, so that it is scanned from the cache as in
// the program; the copy is timed alike for every benchmark.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "article_generator.h"
#include "filter.h"
#include "filter_steps.h"
#include "platform.h"

namespace {

const std::string& corpus()
{
    static const std::string bytes = article_bytes(64u << 20, 19970817);
    return bytes;
}

bool discard(void* context, const char*, std::size_t size)
{
    *static_cast<std::size_t*>(context) += size;
    return true;
}

// Copies each block of the corpus into one block, as the program's read
// does, and hands it to scan.
template <typename Scan>
void for_each_block(const std::string& bytes, Scan scan)
{
    static unsigned char block[ARTICLE_BLOCK_SIZE];
    for (std::size_t at = 0; at < bytes.size(); at += ARTICLE_BLOCK_SIZE) {
        std::size_t size = std::min(ARTICLE_BLOCK_SIZE, bytes.size() - at);
        std::memcpy(block, bytes.data() + at, size);
        scan(block, size);
    }
}

using BlockFilter = std::size_t (*)(FilterState&, Streams&, const unsigned char*, std::size_t);

void run_filter(benchmark::State& bench, BlockFilter filter)
{
    const std::string& bytes = corpus();
    RecordBuffer record = record_buffer_allocate();
    static Streams streams;
    std::size_t written = 0;
    for (auto _ : bench) {
        FilterState state;
        filter_init(state, record);
        out_init(streams.out, discard, &written, false);
        streams.err = {discard, &written};
        for_each_block(bytes, [&](const unsigned char* block, std::size_t size) {
            filter(state, streams, block, size);
        });
        out_flush(streams.out);
        benchmark::DoNotOptimize(written);
    }
    record_buffer_free(record);
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes.size()));
}

void BM_FilterBlock(benchmark::State& bench, ScanForm form)
{
    if (!filter_use_scan(form)) {
        bench.SkipWithError("not on this build or CPU");
        return;
    }
    run_filter(bench, filter_block);
    filter_use_scan(fastest_scan_form());
}
void BM_FilterBySteps(benchmark::State& bench) { run_filter(bench, filter_block_by_steps); }

void BM_MemchrScan(benchmark::State& bench)
{
    const std::string& bytes = corpus();
    for (auto _ : bench) {
        std::size_t separators = 0;
        for_each_block(bytes, [&](const unsigned char* block, std::size_t size) {
            const unsigned char* at = block;
            const unsigned char* end = block + size;
            while ((at = static_cast<const unsigned char*>(
                        std::memchr(at, RECORD_SEPARATOR, static_cast<std::size_t>(end - at))))) {
                ++separators;
                ++at;
            }
        });
        benchmark::DoNotOptimize(separators);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(BM_FilterBlock, avx2, SCAN_AVX2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterBlock, sse2, SCAN_SSE2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterBlock, portable, SCAN_PORTABLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterBlock, i386, SCAN_386)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBySteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
