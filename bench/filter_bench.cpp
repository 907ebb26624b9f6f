// SPDX-License-Identifier: MIT
// The record filter alone, on an in-memory article file cut into 4,096-byte
// blocks, beside a memchr scan of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "article_generator.h"
#include "filter.h"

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

using BlockFilter = std::size_t (*)(FilterState&, Streams&, const unsigned char*, std::size_t);

void run_filter(benchmark::State& bench, BlockFilter filter)
{
    const std::string& bytes = corpus();
    std::vector<char> record(RECORD_BUFFER_SIZE);
    static Streams streams;
    std::size_t written = 0;
    for (auto _ : bench) {
        FilterState state;
        filter_init(state, record.data());
        out_init(streams.out, discard, &written, false);
        streams.err = {discard, &written};
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t at = 0; at < bytes.size(); at += STREAM_BLOCK_SIZE) {
            std::size_t size = std::min(STREAM_BLOCK_SIZE, bytes.size() - at);
            filter(state, streams, data + at, size);
        }
        out_flush(streams.out);
        benchmark::DoNotOptimize(written);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes.size()));
}

void BM_FilterBlock(benchmark::State& bench) { run_filter(bench, filter_block); }
void BM_FilterBySteps(benchmark::State& bench) { run_filter(bench, filter_block_by_steps); }

void BM_MemchrScan(benchmark::State& bench)
{
    const std::string& bytes = corpus();
    for (auto _ : bench) {
        std::size_t separators = 0;
        const char* at = bytes.data();
        const char* end = at + bytes.size();
        while ((at = static_cast<const char*>(std::memchr(at, 0x01, static_cast<std::size_t>(end - at))))) {
            ++separators;
            ++at;
        }
        benchmark::DoNotOptimize(separators);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes.size()));
}

BENCHMARK(BM_FilterBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBySteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
