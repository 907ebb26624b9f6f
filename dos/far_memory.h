// SPDX-License-Identifier: MIT
// Reading memory outside the program's segment, each such access named at
// its call.
#pragma once

#include <cstdint>

extern "C" void far_read(std::uint16_t segment, std::uint16_t offset, void* destination,
                         std::uint32_t size);
