// SPDX-License-Identifier: MIT
// MIRELDOX: writes the text of each record of a news-archive article file
// as a line with CR LF, and the running byte count on the error stream.
//
// A read error or a failed write to standard output ends the run with
// status 3, so that a truncated text is never reported as complete, and a
// directory is refused like a missing file.  An interrupt, termination or hangup writes the records
// already finished and then ends the process as that signal would.

#include <string_view>

#include "filter.h"
#include "platform.h"

namespace {

enum ExitStatus {
    EXIT_DONE = 0,
    EXIT_CANNOT_OPEN = 1,
    EXIT_NO_MEMORY = 2,
    EXIT_IO_ERROR = 3,
};

constexpr std::string_view banner[] = {
    "Quorvel, Vol.1 Text Extracting utility ver. 0.00 1997/08/17                ",
    "===========================================================================",
    "Usage; for example>",
    " C:\\>MIRELDOX H:\\ARTICLES.ART > QUORVEL.TXT",
    "  It's easy, eh?",
    "===========================================================================",
    "  Recovers the article text of old news-archive discs. Free to use.        ",
    "=[ https://example.com/quorvel/ ]==========================================",
};
constexpr std::size_t BANNER_WIDTH = 75;
static_assert(banner[0].size() == BANNER_WIDTH && banner[1].size() == BANNER_WIDTH &&
              banner[5].size() == BANNER_WIDTH && banner[6].size() == BANNER_WIDTH &&
              banner[7].size() == BANNER_WIDTH);

void show_banner(Streams& streams)
{
    char text[sizeof banner / sizeof banner[0] * (BANNER_WIDTH + 2)];
    std::size_t used = 0;
    for (std::string_view line : banner) {
        for (char c : line)
            text[used++] = c;
        text[used++] = '\r';
        text[used++] = '\n';
    }
    write_error_text(streams, text, used);
}

}  // namespace

int mireldox_main(int argc, PathChar** argv)
{
    platform_setup_streams();
    static int output_handle = STANDARD_OUTPUT;
    static int error_handle = STANDARD_ERROR;
    static Streams streams;
    out_init(streams.out, platform_write, &output_handle,
             platform_is_interactive(STANDARD_OUTPUT));
    streams.err = {platform_write, &error_handle};

    if (argc < 2) {
        show_banner(streams);
        return EXIT_DONE;
    }

    int article = platform_open_article(argv[1]);
    if (article < 0)
        return EXIT_CANNOT_OPEN;

    RecordBuffer record = record_buffer_allocate();
    if (record.window == nullptr) {
        platform_close(article);
        return EXIT_NO_MEMORY;
    }

    FilterState state;
    filter_init(state, record);
    int status = EXIT_DONE;
    static unsigned char block[ARTICLE_BLOCK_SIZE];
    platform_catch_stop_signals();
    for (;;) {
        long got = platform_read(article, block, sizeof block);
        // Bytes already read are filtered even after a stop signal, so that
        // every record they complete is written.
        if (got > 0)
            filter_block(state, streams, block, static_cast<std::size_t>(got));
        if (got == 0 || streams.out.failed || platform_stop_signal() != 0)
            break;
        if (got < 0) {
            status = EXIT_IO_ERROR;
            break;
        }
    }
    // What the filter holds after the last separator is never written.
    record_buffer_free(state.record);
    platform_close(article);

    if (!out_flush(streams.out))
        status = EXIT_IO_ERROR;
    // A stop signal ends the run as it would have uncaught, once the
    // finished records are out.
    int stop = platform_stop_signal();
    if (stop != 0)
        platform_end_by_signal(stop);
    return status;
}
