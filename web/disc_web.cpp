// SPDX-License-Identifier: MIT
// The disc-image reader's entry for the browser page.  The worker sets
// Module.discRead = (offset, size) => Uint8Array, reading the dropped
// file synchronously; web_disc_open lists the image's article files
// through it, and the worker then reads each one's bytes itself, extent by
// extent, payload by payload, as web_disc_extent_start and _length say.

#include <cstdint>
#include <string>

#include <emscripten/emscripten.h>

#include "disc_image.h"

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

DiscImage image;
std::vector<const DiscFile*> articles;

bool read_image(void*, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    return disc_read_js(static_cast<double>(offset), static_cast<double>(size), buffer) != 0;
}

const DiscFile* article(int i)
{
    return i >= 0 && static_cast<std::size_t>(i) < articles.size() ? articles[i] : nullptr;
}

}  // namespace

extern "C" {

// -1: not a disc image; -2: an image refused, see web_disc_message;
// otherwise how many files in it are named *.ART.
EMSCRIPTEN_KEEPALIVE int web_disc_open(double image_size)
{
    articles.clear();
    DiscSource source{read_image, nullptr, image_size > 0 ? static_cast<std::uint64_t>(image_size) : 0};
    switch (disc_open(source, image)) {
    case DISC_NOT_AN_IMAGE:
        return -1;
    case DISC_REFUSED:
        return -2;
    case DISC_OK:
        break;
    }
    for (const DiscFile& file : image.files)
        if (disc_is_article_name(file.path))
            articles.push_back(&file);
    return static_cast<int>(articles.size());
}

EMSCRIPTEN_KEEPALIVE const char* web_disc_message() { return image.message.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* web_disc_name(int i)
{
    const DiscFile* file = article(i);
    return file ? file->path.c_str() : "";
}

EMSCRIPTEN_KEEPALIVE double web_disc_size(int i)
{
    const DiscFile* file = article(i);
    return file ? static_cast<double>(file->size) : 0;
}

EMSCRIPTEN_KEEPALIVE int web_disc_sector_size() { return static_cast<int>(image.layout.sector_size); }
EMSCRIPTEN_KEEPALIVE int web_disc_data_offset() { return static_cast<int>(image.layout.data_offset); }

EMSCRIPTEN_KEEPALIVE int web_disc_extent_count(int i)
{
    const DiscFile* file = article(i);
    return file ? static_cast<int>(file->extents.size()) : 0;
}

EMSCRIPTEN_KEEPALIVE double web_disc_extent_start(int i, int k)
{
    const DiscFile* file = article(i);
    if (file == nullptr || k < 0 || static_cast<std::size_t>(k) >= file->extents.size())
        return 0;
    return static_cast<double>(file->extents[k].start);
}

EMSCRIPTEN_KEEPALIVE double web_disc_extent_length(int i, int k)
{
    const DiscFile* file = article(i);
    if (file == nullptr || k < 0 || static_cast<std::size_t>(k) >= file->extents.size())
        return 0;
    return static_cast<double>(file->extents[k].length);
}

}  // extern "C"
