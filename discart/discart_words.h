// SPDX-License-Identifier: MIT
// DISCART's words for the disc reader's reasons: a sentence each, UTF-8,
// with the paths and figures the reason carries.
#pragma once

#include <string>

#include "disc_reason.h"
#include "disc_sheet.h"

// The reason as a sentence.  A sheet's reasons name the sheet by its kind.
std::string reason_words(const DiscReason& reason, DiscSheetKind sheet = DISC_SHEET_NONE);

// A note of the listing as a sentence: a file's reason names the file.
std::string note_words(const DiscReason& note);
