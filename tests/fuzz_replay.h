// SPDX-License-Identifier: MIT
// The fuzz targets built without libFuzzer: their corpus replayed through
// the same entry, so that it runs under ctest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Feeds each named file, and each file in each named folder, to
// LLVMFuzzerTestOneInput: how many, or -1 if one cannot be read.
int fuzz_replay(int count, char** paths);

// A replay main: with --write-seeds DIR, writes the seeds there as files
// (a corpus for libFuzzer to start from); else feeds the seeds and then
// the named files and folders to LLVMFuzzerTestOneInput, and says how
// many, then what was checked (checked).  The exit status is 0 unless a
// file cannot be read or written.
int fuzz_replay_main(int argc, char** argv, const std::vector<std::string>& seeds, const char* checked);
