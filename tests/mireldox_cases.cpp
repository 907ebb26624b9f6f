// SPDX-License-Identifier: MIT
#include "mireldox_cases.h"

std::string repeated(int k, const std::string& byte)
{
    std::string hex;
    for (int i = 0; i < k; ++i)
        hex += byte + " ";
    return hex;
}

std::string blanks(int k)
{
    return repeated(k, "20");
}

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
        {"skip mark opening 128 bytes without a separator", "01 07 " + repeated(127, "61") + "01",
         "", blanks(12) + "31 33 30 0D"},
    };
    return examples;
}
