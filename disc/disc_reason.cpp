// SPDX-License-Identifier: MIT
#include "disc_reason.h"

#include <iterator>

namespace {

// Turns a reason code into its fixed text name by using the code as an index, so entries must
// stand in the order of DiscReasonCode: DISC_READ_FAILED is 8 and finds "read-failed". A new code
// needs its name at the same position here.
const char* const REASON_NAMES[] = {
    "none",
    "file-past-end",
    "file-over-descriptors",
    "file-larger-than-image",
    "file-pieces-overlap",
    "file-lacks-last-piece",
    "file-unknown-compression",
    "file-compression-damaged",
    "read-failed",
    "write-failed",
    "no-such-file",
    "folder-loops",
    "folder-shares-blocks",
    "folder-past-end",
    "folder-has-no-self",
    "folder-too-deep",
    "folders-too-large",
    "record-name-too-long",
    "record-does-not-fit",
    "record-has-no-name",
    "rock-ridge-name-lost",
    "too-many-files",
    "more-left-out",
    "no-primary-descriptor",
    "block-size-unread",
    "root-past-end",
    "sheet-line-earlier-session",
    "sheet-line-names-no-file",
    "sheet-line-track-before-file",
    "sheet-line-unknown-track",
    "sheet-line-index-before-track",
    "sheet-line-unknown-index",
    "sheet-line-no-time",
    "sheet-track-no-index",
    "sheet-track-before-previous",
    "sheet-track-not-binary",
    "sheet-track-mode2-form2",
    "sheet-track-file-unnamed",
    "sheet-track-unknown-mode",
    "sheet-track-sector-size",
    "sheet-track-ends-before-start",
    "sheet-tracks-scrambled",
    "sheet-no-tracks",
    "sheet-only-audio",
    "sheet-block-out-of-range",
    "sheet-cut-short",
    "sheet-sessions-past-end",
    "sheet-tracks-past-end",
    "sheet-chunks-past-end",
    "sheet-dao-cut-short",
    "sheet-track-past-chain",
    "sheet-unreadable",
    "compressed-container",
};
// The array takes its length from its entries, so a forgotten or extra name stops the build. Two
// names swapped would still pass, as only the count is compared.
static_assert(std::size(REASON_NAMES) == DISC_REASON_COUNT, "a name for every reason");

}  // namespace

// The result points to a string literal, valid for the whole run and not to be freed.
const char* disc_reason_name(DiscReasonCode code)
{
    // The code's underlying type is unsigned, so this one upper bound suffices; DISC_REASON_COUNT
    // itself gives an empty string, not null.
    return code < DISC_REASON_COUNT ? REASON_NAMES[code] : "";
}
