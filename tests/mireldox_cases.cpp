// SPDX-License-Identifier: MIT
#include "mireldox_cases.h"

#include <cstdint>

#include "article_generator.h"
#include "filter.h"
#include "filter_compare.h"
#include "process.h"
#include "test_support.h"

const std::vector<WorkedExample>& worked_examples()
{
    static const std::vector<WorkedExample> examples = {
        {"two records", "01 48 65 6C 6C 6F 01 57 6F 72 6C 64 01",
         "48 65 6C 6C 6F 0D 0A 57 6F 72 6C 64 0D 0A",
         blanks(14) + "37 0D" + blanks(13) + "31 33 0D"},
        {"skip mark across a separator", "01 07 78 79 01 61 62 0A 63 64 01", "63 64 0D 0A",
         blanks(14) + "35 0D" + blanks(13) + "31 31 0D"},
        {"skip mark across a separator, no control byte after", "01 07 61 62 01 63 64 01", "",
         blanks(14) + "35 0D" + blanks(14) + "38 0D"},
        {"one-character run, high byte inside a run", "01 41 01 42 82 43 01", "42 43 0D 0A",
         blanks(14) + "33 0D" + blanks(14) + "37 0D"},
        {"text outside the first and last separator", "61 62 63 01 4F 6E 65 01 74 61 69 6C",
         "4F 6E 65 0D 0A", blanks(14) + "38 0D"},
        {"CR LF inside a record", "01 61 62 0D 0A 63 64 01", "63 64 0D 0A", blanks(14) + "38 0D"},
        {"separators only", "01 01 01", "", blanks(14) + "32 0D" + blanks(14) + "33 0D"},
        {"leading blank kept", "01 20 78 01", "20 78 0D 0A", blanks(14) + "34 0D"},
        // A fast scan may pass over 128 bytes at a time when none of them
        // is a mark: here the skip mark is the smallest byte of the window.
        {"skip mark opening 128 bytes without a separator", "01 07 " + repeated("61 ", 127) + "01",
         "", blanks(12) + "31 33 30 0D"},
    };
    return examples;
}

std::string banner()
{
    const std::string rule(75, '=');
    return "Quorvel, Vol.1 Text Extracting utility ver. 0.00 1997/08/17" + std::string(16, ' ') + "\r\n" +
           rule + "\r\n" +
           "Usage; for example>\r\n"
           " C:\\>MIRELDOX H:\\ARTICLES.ART > QUORVEL.TXT\r\n"
           "  It's easy, eh?\r\n" +
           rule + "\r\n" +
           "  Recovers the article text of old news-archive discs. Free to use.        \r\n"
           "=[ https://example.com/quorvel/ ]==========================================\r\n";
}

namespace {

// A case of one file, whose streams are what the plain filter gives for it.
ProgramCase filtered(const std::string& name, const std::string& file, const std::string& bytes)
{
    const StreamBytes expected = reference_streams(bytes);
    return {name, {{file, bytes}}, {file}, expected.out, expected.err};
}

// A run of text longer than the record buffer holds, between separators,
// then a record "ok": the run's line is cut at the capacity.
ProgramCase past_capacity(const std::string& name, const std::string& file, const std::string& text,
                          const std::string& kept)
{
    const std::uint32_t end = static_cast<std::uint32_t>(text.size() + 2);
    return {name, {{file, "\x01" + text + "\x01ok\x01"}}, {file}, kept + "\r\nok\r\n",
            progress(end) + progress(end + 3)};
}

// Runs around the record window of each DOS build, 2,048 bytes in
// MIRELDOX.COM and 16 in its test build, one size less, the same and one
// more, and a few windows long.  Each run holds a byte 0x82, which is
// dropped, so that its text is collected in the record buffer instead of
// being written straight from the read block; the next record of each
// file is one character longer, the last one character shorter and after
// a CR LF, so that a long run is followed by shorter ones.
void add_record_window_cases(std::vector<ProgramCase>& cases)
{
    int number = 0;
    for (std::size_t window : {16, 2048}) {
        for (std::size_t length : {window - 1, window, window + 1, 2 * window - 1, 2 * window,
                                   2 * window + 1, 5 * window + 3}) {
            auto run = [](std::size_t characters) {
                std::string text = letters(characters);
                return text.insert(characters / 2, "\x82");
            };
            cases.push_back(filtered("a run of " + std::to_string(length) + " characters, window " +
                                         std::to_string(window),
                                     "V" + std::to_string(number++) + ".ART",
                                     "\x01" + run(length) + "\x01" + run(length + 1) + "\x01\r\n" +
                                         run(length - 1) + "\x01"));
        }
    }
}

// Runs at the record buffer's capacity and one over; one of them with
// bytes 0x80-0xFF among its letters, so that the dropped bytes and the
// capacity meet.
void add_capacity_cases(std::vector<ProgramCase>& cases)
{
    const std::size_t capacity = RECORD_CAPACITY;
    cases.push_back(past_capacity("a run of exactly the capacity", "CAP0.ART", letters(capacity),
                                  letters(capacity)));
    cases.push_back(past_capacity("a run of one more than the capacity", "CAP1.ART",
                                  letters(capacity + 1), letters(capacity)));
    cases.push_back(past_capacity("a run past the capacity by 5,000", "LONG.ART",
                                  letters(capacity + 5000), letters(capacity)));
    std::string sprinkled;
    std::string kept;
    for (std::size_t i = 0; i < capacity + 20; ++i) {
        sprinkled += static_cast<char>('a' + i % 26);
        if (kept.size() < capacity)
            kept += static_cast<char>('a' + i % 26);
        if (i % 1000 == 999)
            sprinkled += "\x82\xFF";
    }
    cases.push_back(past_capacity("a run past the capacity with high bytes among its letters",
                                  "CAP2.ART", sprinkled, kept));
}

std::vector<ProgramCase> make_program_cases()
{
    std::vector<ProgramCase> cases;
    int number = 0;
    for (const WorkedExample& example : worked_examples()) {
        std::string file = "W" + std::to_string(number++) + ".ART";
        cases.push_back({example.name, {{file, from_hex(example.article)}}, {file},
                         from_hex(example.out), from_hex(example.err)});
    }
    cases.push_back({"no argument: the banner", {}, {}, "", banner(), 0, NOT_ON_PAGE});
    cases.push_back({"extra arguments are ignored",
                     {{"X.ART", from_hex("01 48 65 6C 6C 6F 01")},
                      {"OTHER.ART", from_hex("01 41 42 01 43 44 01")}},
                     {"X.ART", "OTHER.ART", "/?"}, "Hello\r\n", progress(7)});
    // A file that cannot be opened gives status 1 and writes nothing.
    cases.push_back({"missing file", {}, {"NOSUCH.ART"}, "", "", 1, NOT_ON_PAGE});
    cases.push_back({"directory", {{"SUBDIR", "", true}}, {"SUBDIR"}, "", "", 1, NOT_ON_PAGE});
    // No options: these are names of files that do not exist.
    cases.push_back({"an argument like an option", {}, {"--help"}, "", "", 1, NOT_ON_PAGE});
    cases.push_back({"a lone dash is no standard input", {}, {"-"}, "", "", 1, NOT_ON_PAGE});
    cases.push_back({"empty file", {{"EMPTY.ART", ""}}, {"EMPTY.ART"}, "", ""});
    cases.push_back({"no separator", {{"PLAIN.ART", "No separator\r\nin this file\x07" + std::string(1, '\0')}},
                     {"PLAIN.ART"}, "", ""});
    cases.push_back({"a single separator", {{"ONE.ART", "\x01"}}, {"ONE.ART"}, "", ""});
    cases.push_back({"unreadable path (read error)", {}, {"/proc/self/mem"}, "", "", 3,
                     NOT_ON_DOS | NOT_ON_PAGE});
    cases.push_back({"Ctrl-Z and CR do not end the input",
                     {{"CTRLZ.ART", from_hex("01 61 62 1A 63 64 01 65 66 0D 01 67 68 01")}},
                     {"CTRLZ.ART"}, "cd\r\ngh\r\n", progress(7) + progress(11) + progress(14)});
    const std::string sample = read_file(SAMPLE_DIR "/SAMPLE.ART");
    cases.push_back({"the sample article file", {{"SAMPLE.ART", sample}}, {"SAMPLE.ART"},
                     read_file(SAMPLE_DIR "/SAMPLE.TXT"), reference_streams(sample).err});
    // Seeded generated archives, from under one block to many thousands.
    const std::uint64_t sizes[] = {3000, 70000, 400000, 1500000, 4200000};
    for (std::uint64_t seed = 1; seed <= sizeof sizes / sizeof sizes[0]; ++seed) {
        cases.push_back(filtered("generated, " + std::to_string(sizes[seed - 1]) + " bytes, seed " +
                                     std::to_string(seed),
                                 "G" + std::to_string(seed) + ".ART",
                                 article_bytes(sizes[seed - 1], seed)));
    }
    add_record_window_cases(cases);
    add_capacity_cases(cases);
    return cases;
}

}  // namespace

const std::vector<ProgramCase>& program_cases()
{
    static const std::vector<ProgramCase> cases = make_program_cases();
    return cases;
}
