// SPDX-License-Identifier: MIT
#include "filter_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "filter.h"
#include "filter_steps.h"

namespace {

struct Sink {
    std::string bytes;
    std::size_t room;  // bytes it takes before writes fail
};

bool sink_write(void* context, const char* data, std::size_t size)
{
    Sink& sink = *static_cast<Sink*>(context);
    if (size > sink.room) {
        sink.room = 0;
        return false;
    }
    sink.room -= size;
    sink.bytes.append(data, size);
    return true;
}

using BlockFilter = std::size_t (*)(FilterState&, Streams&, const unsigned char*, std::size_t);

struct Outcome {
    Sink out, err;
    std::vector<std::size_t> taken;
    FilterState state;
    std::string record;
};

// The record's whole text, read back through the window as a line is
// written, with a note where it is not what it should be.
std::string record_text(RecordBuffer& record)
{
    std::string text;
    if (record.window[record.length - record.window_start] != '\0')
        text += "<record buffer not terminated at its length>";
    Sink sink = {"", ~std::size_t{0}};
    OutStream out;
    out_init(out, sink_write, &sink, false);
    if (!record_write_line(record, out) || !out_flush(out))
        return text + "<record text not brought back from the block>";
    return text + sink.bytes.substr(0, sink.bytes.size() - 2);
}

// One record buffer for every run, each starting it afresh: allocating
// 1 MiB per run would cost most of a fuzzing run's time.
const RecordBuffer& record_buffer()
{
    static RecordBuffer record = record_buffer_allocate();
    if (record.window == nullptr) {
        std::fprintf(stderr, "no record buffer\n");
        std::abort();
    }
    return record;
}

void run_form(const FilterRun& run, BlockFilter filter, Outcome& outcome)
{
    outcome.out = {"", run.out_fails_after};
    outcome.err = {"", ~std::size_t{0}};
    auto streams = std::make_unique<Streams>();
    out_init(streams->out, sink_write, &outcome.out, run.line_buffered);
    streams->err = {sink_write, &outcome.err};
    filter_init(outcome.state, record_buffer());
    const auto* data = reinterpret_cast<const unsigned char*>(run.input.data());
    std::vector<unsigned char> read_block;
    std::size_t at = 0;
    std::size_t cut = 0;
    while (at < run.input.size() && !streams->out.failed) {
        std::size_t size = run.input.size() - at;
        if (cut < run.block_sizes.size() && run.block_sizes[cut] < size)
            size = run.block_sizes[cut];
        ++cut;
        const unsigned char* block = data + at;
        if (run.one_read_block) {
            read_block.resize(std::max(read_block.size(), size));
            std::copy(block, block + size, read_block.data());
            block = read_block.data();
        }
        outcome.taken.push_back(filter(outcome.state, *streams, block, size));
        at += size;
    }
    out_flush(streams->out);
    outcome.record = record_text(outcome.state.record);
}

}  // namespace

std::string compare_block_forms(const FilterRun& run)
{
    Outcome plain;
    run_form(run, filter_block_by_steps, plain);

    // The fast form with each scan that this build and CPU have.
    std::string differences;
    const struct {
        ScanForm form;
        const char* name;
    } scans[] = {{SCAN_PORTABLE, "portable"}, {SCAN_SSE2, "SSE2"}, {SCAN_AVX2, "AVX2"}, {SCAN_386, "386"}};
    for (const auto& scan : scans) {
        if (!filter_use_scan(scan.form))
            continue;
        Outcome fast;
        run_form(run, filter_block, fast);
        std::string found;
        if (fast.out.bytes != plain.out.bytes)
            found += "standard output differs; ";
        if (fast.err.bytes != plain.err.bytes)
            found += "error stream differs; ";
        if (fast.taken != plain.taken)
            found += "bytes taken differ; ";
        if (fast.state.started != plain.state.started || fast.state.skipping != plain.state.skipping ||
            fast.state.byte_count != plain.state.byte_count)
            found += "filter flags or count differ; ";
        if (fast.record != plain.record)
            found += "record buffer differs; ";
        if (!found.empty())
            differences += std::string(scan.name) + " scan: " + found;
    }
    filter_use_scan(fastest_scan_form());
    return differences;
}

StreamBytes reference_streams(const std::string& input)
{
    FilterRun run;
    run.input = input;
    Outcome outcome;
    run_form(run, filter_block_by_steps, outcome);
    return {outcome.out.bytes, outcome.err.bytes};
}

std::string as_literal(const std::string& bytes)
{
    std::string literal = "\"";
    char escape[8];
    for (unsigned char c : bytes) {
        std::snprintf(escape, sizeof escape, "\\x%02X\"\"", c);
        literal += escape;
    }
    return literal + "\"";
}
