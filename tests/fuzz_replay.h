// SPDX-License-Identifier: MIT
// The fuzz targets built without libFuzzer: their corpus replayed through
// the same entry, so that it runs under ctest.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Feeds each named file, and each file in each named folder, to
// LLVMFuzzerTestOneInput: how many, or -1 if one cannot be read.
int fuzz_replay(int count, char** paths);
