// SPDX-License-Identifier: MIT
// The disc-image reader's entry for the browser page.  The worker sets
// Module.discRead = (offset, size) => Uint8Array, reading the chosen file
// synchronously.  web_disc_read_sheet says what a file tells of an image
// (a cue sheet and the like); web_disc_open lists an image, with the
// layout of the last sheet read or with one found from the bytes;
// web_disc_plan gives a listed file's plan, the pieces of the image that
// the worker reads (asynchronously, in streams) and turns into the file's
// bytes.  One reader lists the files and plans their bytes; the worker
// only carries the plan out.
//
// Why the reader could not do something is handed over as JSON,
// {"code": name, "path", "other", "text", "number", "value"}: the page
// has the words (words.js), by the code's name.
//
// The listing's reads go through a cache of one window of the file, so
// that a folder of many blocks costs one read of the browser's, not one
// per block.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "disc_image.h"
#include "disc_sheet.h"

// 1 when Module.discRead gave exactly size bytes, copied to buffer; 0 if
// it gave fewer or threw (the file changed or cannot be read).
EM_JS(int, disc_read_js, (double offset, double size, unsigned char* buffer), {
    try {
        const bytes = Module.discRead(offset, size);
        if (!bytes || bytes.length !== size)
            return 0;
        HEAPU8.set(bytes, buffer);
        return 1;
    } catch (error) {
        return 0;
    }
});

namespace {

// A window this big holds a folder of some thousands of files in one read.
constexpr std::size_t CACHE_SIZE = 4 << 20;
// A file's first window is small, and each one read after it twice as big
// as the one before, up to CACHE_SIZE: telling an article file from an
// image reads a few blocks near its start and its end, and the browser's
// synchronous reads are slow (4 MiB takes tens of milliseconds).
constexpr std::size_t FIRST_WINDOW = 64 << 10;

struct Cache {
    std::vector<unsigned char> bytes;
    std::uint64_t start = 0;
    std::uint64_t file_size = 0;
    std::size_t next_window = FIRST_WINDOW;
};

// Each piece of a plan as six numbers, in the order DiscPiece has them.
constexpr int PIECE_NUMBERS = 6;

Cache cache;
DiscImage image;
DiscSheet sheet;
// The files offered: those named *.ART, or every file when none is.
std::vector<const DiscFile*> offered;
bool offered_all = false;
DiscPlan plan;
std::vector<double> plan_numbers;
DiscReason why;
// The last reason handed over, as JSON.
std::string reason_text;

bool read_uncached(std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    return disc_read_js(static_cast<double>(offset), static_cast<double>(size), buffer) != 0;
}

// Serves the read from the window, reading a new window from offset when
// it is not inside; a read bigger than the window goes straight through.
bool read_cached(void*, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    if (offset > cache.file_size || size > cache.file_size - offset)
        return false;
    if (size > CACHE_SIZE)
        return read_uncached(offset, buffer, size);
    if (offset < cache.start || offset + size > cache.start + cache.bytes.size()) {
        std::size_t window = std::max(cache.next_window, size);
        cache.next_window = std::min(2 * cache.next_window, CACHE_SIZE);
        std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(window, cache.file_size - offset));
        cache.bytes.resize(length);
        cache.start = offset;
        if (length < size || !read_uncached(offset, cache.bytes.data(), length)) {
            cache.bytes.clear();
            return false;
        }
    }
    std::memcpy(buffer, cache.bytes.data() + (offset - cache.start), size);
    return true;
}

DiscSource source_of(double size)
{
    // A new file: what the window holds is another's.
    cache.bytes.clear();
    cache.start = 0;
    cache.next_window = FIRST_WINDOW;
    cache.file_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    return DiscSource{read_cached, nullptr, cache.file_size};
}

const DiscFile* offered_file(int i)
{
    return i >= 0 && static_cast<std::size_t>(i) < offered.size() ? offered[i] : nullptr;
}

// A string of JSON, quoted: its bytes as they stand but for what JSON
// must escape.  A byte that is not UTF-8 becomes U+FFFD when read.
void add_json_string(std::string& json, const std::string& text)
{
    json += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            json += "\\u00";
            json += hex[c >> 4];
            json += hex[c & 15];
        } else {
            json += static_cast<char>(c);
        }
    }
    json += '"';
}

// The reason as JSON (see above); "" for none.
const char* reason_json(const DiscReason& reason)
{
    reason_text.clear();
    if (!disc_reason_given(reason))
        return "";
    reason_text = "{\"code\":";
    add_json_string(reason_text, disc_reason_name(reason.code));
    reason_text += ",\"path\":";
    add_json_string(reason_text, reason.path);
    reason_text += ",\"other\":";
    add_json_string(reason_text, reason.other);
    reason_text += ",\"text\":";
    add_json_string(reason_text, reason.text);
    reason_text += ",\"number\":" + std::to_string(reason.number);
    reason_text += ",\"value\":" + std::to_string(reason.value) + "}";
    return reason_text.c_str();
}

}  // namespace

extern "C" {

// What the file of this size, named name (UTF-8), says of a disc image: a
// DiscSheetKind.  The sheet is kept for web_disc_open and the getters
// below.
EMSCRIPTEN_KEEPALIVE int web_disc_read_sheet(double size, const char* name)
{
    sheet = DiscSheet{};
    return disc_read_sheet(source_of(size), name, sheet);
}

EMSCRIPTEN_KEEPALIVE const char* web_disc_sheet_data_file() { return sheet.data_file.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_disc_sheet_container() { return sheet.container.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_disc_sheet_refusal() { return reason_json(sheet.refusal); }

// What web_disc_open returns short of a count (words.js's OPENED).
constexpr int WEB_DISC_NOT_AN_IMAGE = -1;
constexpr int WEB_DISC_REFUSED = -2;

// Lists the image of this size, with the layout of the last sheet read
// when with_sheet is 1.  WEB_DISC_NOT_AN_IMAGE, or WEB_DISC_REFUSED (see
// web_disc_refusal); otherwise how many files are offered: those named
// *.ART, or, when none is, every file (web_disc_offered_all says which).
EMSCRIPTEN_KEEPALIVE int web_disc_open(double size, int with_sheet)
{
    offered.clear();
    offered_all = false;
    image = DiscImage{};
    const DiscSource source = source_of(size);
    // A sheet that cannot say at which block its data track starts (a cue
    // sheet's later FILE) leaves it to the track's own descriptor: found
    // on a copy, so that the listing can be run again from the sheet as it
    // was read (the worker runs it again when a run missed bytes).
    DiscLayout layout = sheet.layout;
    if (with_sheet && sheet.track_block_guessed)
        disc_sheet_find_track_block(source, layout);
    DiscStatus status = with_sheet ? disc_open(source, image, &layout, &sheet.data_tracks)
                                   : disc_open(source, image);
    switch (status) {
    case DISC_NOT_AN_IMAGE:
        return WEB_DISC_NOT_AN_IMAGE;
    case DISC_REFUSED:
        return WEB_DISC_REFUSED;
    case DISC_OK:
        break;
    }
    for (const DiscFile& file : image.files)
        if (disc_is_article_name(file.path))
            offered.push_back(&file);
    if (offered.empty()) {
        offered_all = true;
        for (const DiscFile& file : image.files)
            offered.push_back(&file);
    }
    // The listing is done: its window would only hold memory.
    std::vector<unsigned char>().swap(cache.bytes);
    return static_cast<int>(offered.size());
}

EMSCRIPTEN_KEEPALIVE int web_disc_offered_all() { return offered_all ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* web_disc_refusal() { return reason_json(image.refusal); }
EMSCRIPTEN_KEEPALIVE int web_disc_note_count() { return static_cast<int>(image.notes.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_disc_note(int k)
{
    return k >= 0 && static_cast<std::size_t>(k) < image.notes.size() ? reason_json(image.notes[k]) : "";
}

EMSCRIPTEN_KEEPALIVE const char* web_disc_name(int i)
{
    const DiscFile* file = offered_file(i);
    return file ? file->path.c_str() : "";
}

EMSCRIPTEN_KEEPALIVE double web_disc_size(int i)
{
    const DiscFile* file = offered_file(i);
    return file ? static_cast<double>(file->size) : 0;
}

// Why the file's bytes cannot be read; "" when they can.
EMSCRIPTEN_KEEPALIVE const char* web_disc_unreadable(int i)
{
    const DiscFile* file = offered_file(i);
    return file ? reason_json(file->unreadable) : "";
}

// Makes the plan of the i'th file offered, read from the image of this
// size (the listed one): how many pieces it has, each six numbers at
// web_disc_plan_pieces (kind, more, sector, skip, length, size); -1 when
// it has none, with why at web_disc_plan_why.
EMSCRIPTEN_KEEPALIVE int web_disc_plan(int i, double size)
{
    plan = DiscPlan{};
    plan_numbers.clear();
    why = DiscReason{};
    const DiscFile* file = offered_file(i);
    if (file == nullptr) {
        why.code = DISC_NO_SUCH_FILE;
        return -1;
    }
    bool made = disc_plan(source_of(size), image, *file, plan, why);
    std::vector<unsigned char>().swap(cache.bytes);
    if (!made)
        return -1;
    plan_numbers.reserve(plan.pieces.size() * PIECE_NUMBERS);
    for (const DiscPiece& piece : plan.pieces) {
        const double numbers[PIECE_NUMBERS] = {
            static_cast<double>(piece.kind), piece.more ? 1.0 : 0.0, static_cast<double>(piece.sector),
            static_cast<double>(piece.skip), static_cast<double>(piece.length), static_cast<double>(piece.size)};
        plan_numbers.insert(plan_numbers.end(), numbers, numbers + PIECE_NUMBERS);
    }
    return static_cast<int>(plan.pieces.size());
}

EMSCRIPTEN_KEEPALIVE const double* web_disc_plan_pieces() { return plan_numbers.data(); }
EMSCRIPTEN_KEEPALIVE int web_disc_plan_sector_size() { return static_cast<int>(plan.sector_size); }
EMSCRIPTEN_KEEPALIVE int web_disc_plan_data_offset() { return static_cast<int>(plan.data_offset); }
EMSCRIPTEN_KEEPALIVE double web_disc_plan_size() { return static_cast<double>(plan.size); }
EMSCRIPTEN_KEEPALIVE const char* web_disc_plan_why() { return reason_json(why); }

// Every reason's name, as a JSON array in the codes' order: the page's
// tests check that words.js has words for each.
EMSCRIPTEN_KEEPALIVE const char* web_disc_reason_names()
{
    reason_text = "[";
    for (unsigned code = 0; code < DISC_REASON_COUNT; ++code) {
        if (code > 0)
            reason_text += ',';
        add_json_string(reason_text, disc_reason_name(static_cast<DiscReasonCode>(code)));
    }
    reason_text += "]";
    return reason_text.c_str();
}

}  // extern "C"
