// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <algorithm>
#include <random>

std::string first_difference(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return "";
    std::size_t at = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end())
                         .first - expected.begin();
    return "expected " + std::to_string(expected.size()) + " bytes, got " +
           std::to_string(actual.size()) + ", first difference at byte " + std::to_string(at);
}

bool append_to(void* context, const char* data, std::size_t size)
{
    static_cast<std::string*>(context)->append(data, size);
    return true;
}

std::string letters(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string blanks(int k)
{
    return repeated("20 ", k);
}

std::string progress(std::uint32_t count)
{
    std::string digits = std::to_string(count);
    return std::string(15 - digits.size(), ' ') + digits + "\r";
}

HeadedRecords headed_records(int count, std::size_t shortest, std::size_t spread,
                             std::uint32_t seed)
{
    std::mt19937 random(seed);
    HeadedRecords records;
    records.bytes = "\x01";
    for (int i = 0; i < count; ++i) {
        std::string text(shortest + random() % spread, static_cast<char>('a' + i % 26));
        records.bytes += "\a header\r\n" + text + "\x01";
        records.lines += text + "\r\n";
        records.separators.push_back(static_cast<std::uint32_t>(records.bytes.size()));
    }
    return records;
}
