// SPDX-License-Identifier: MIT
#include "filter_compare.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "filter.h"

// The build with a record window keeps the record's text partly in a
// block of extended memory, which the program allocates itself.
#ifdef QUORVEL_RECORD_WINDOW
#include "record_buffer.h"
#include "record_window_host.h"
#endif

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

void run_form(const FilterRun& run, BlockFilter filter, char* record_buffer, Outcome& outcome)
{
    outcome.out = {"", run.out_fails_after};
    outcome.err = {"", ~std::size_t{0}};
    auto streams = std::make_unique<Streams>();
    out_init(streams->out, sink_write, &outcome.out, run.line_buffered);
    streams->err = {sink_write, &outcome.err};
#ifdef QUORVEL_RECORD_WINDOW
    record_buffer = record_buffer_allocate();
#endif
    filter_init(outcome.state, record_buffer);
    const auto* data = reinterpret_cast<const unsigned char*>(run.input.data());
    std::size_t at = 0;
    std::size_t cut = 0;
    while (at < run.input.size() && !streams->out.failed) {
        std::size_t size = run.input.size() - at;
        if (cut < run.block_sizes.size() && run.block_sizes[cut] < size)
            size = run.block_sizes[cut];
        ++cut;
        outcome.taken.push_back(filter(outcome.state, *streams, data + at, size));
        at += size;
    }
    out_flush(streams->out);
#ifdef QUORVEL_RECORD_WINDOW
    outcome.record = record_window_text(outcome.state);
    record_buffer_free(record_buffer);
#else
    outcome.record.assign(outcome.state.record, outcome.state.length);
    if (std::strlen(outcome.state.record) != outcome.state.length)
        outcome.record += "<record buffer not terminated at its length>";
#endif
}

}  // namespace

std::string compare_block_forms(const FilterRun& run)
{
    static std::unique_ptr<char[]> fast_buffer(new char[RECORD_BUFFER_SIZE]);
    static std::unique_ptr<char[]> plain_buffer(new char[RECORD_BUFFER_SIZE]);
    Outcome plain;
    run_form(run, filter_block_by_steps, plain_buffer.get(), plain);

    // The fast form with each scan that this build and CPU have.
    std::string differences;
    const struct {
        ScanForm form;
        const char* name;
    } scans[] = {{SCAN_PORTABLE, "portable"}, {SCAN_SSE2, "SSE2"}, {SCAN_AVX2, "AVX2"}};
    for (const auto& scan : scans) {
        if (!filter_use_scan(scan.form))
            continue;
        Outcome fast;
        run_form(run, filter_block, fast_buffer.get(), fast);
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
    static std::unique_ptr<char[]> buffer(new char[RECORD_BUFFER_SIZE]);
    FilterRun run;
    run.input = input;
    Outcome outcome;
    run_form(run, filter_block_by_steps, buffer.get(), outcome);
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
