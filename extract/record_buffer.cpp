// SPDX-License-Identifier: MIT
#include "record_buffer.h"

#include <cstdint>
#include <cstring>

namespace {

// Whether any of the 8 bytes at data is 0x80-0xFF.
bool group_has_high_byte(const unsigned char* data)
{
    std::uint64_t group;
    std::memcpy(&group, data, 8);
    return (group & 0x8080808080808080ull) != 0;
}

}  // namespace

// record_append stores at the text's end in the window, size being at most
// the window's room, so that they fit.  Groups of 8 without a high byte
// are copied whole; in the others every byte is stored and only those
// below 0x80 are counted, with no branch on the mix of text and
// double-byte bytes.
std::size_t store_text(char* at, const unsigned char* data, std::size_t size)
{
    std::size_t length = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (!group_has_high_byte(data + i)) {
            std::memcpy(at + length, data + i, 8);
            length += 8;
            continue;
        }
        for (std::size_t j = i; j < i + 8; ++j) {
            at[length] = static_cast<char>(data[j]);
            length += data[j] < 0x80;
        }
    }
    for (; i < size; ++i) {
        at[length] = static_cast<char>(data[i]);
        length += data[i] < 0x80;
    }
    return length;
}

namespace {

// The window has filled: it goes into the block and starts again empty.
// Bytes stored past the text's end and not counted (the high bytes that
// store_text drops) never fill it, so they cannot overwrite a window that
// has been moved already.
void window_full(RecordBuffer& record)
{
    // The first window of a run starts its text in the block afresh.
    if (record.window_start == 0)
        record.lost = false;
    if (!record_block_put(record, record.window_start, record.window_size))
        record.lost = true;
    record.window_start += record.window_size;
}

}  // namespace

void record_empty(RecordBuffer& record)
{
    record.length = 0;
    record.window_start = 0;
    record.window[0] = '\0';
}

void record_append(RecordBuffer& record, const unsigned char* data, std::size_t size)
{
    while (size > 0 && record.length < RECORD_CAPACITY) {
        std::size_t in_window = record.length - record.window_start;
        std::size_t room = record.window_size - in_window;
        if (room > RECORD_CAPACITY - record.length)
            room = RECORD_CAPACITY - record.length;
        std::size_t piece = size < room ? size : room;
        std::size_t added = store_text(record.window + in_window, data, piece);
        record.length += added;
        if (added != 0 && record.length - record.window_start == record.window_size)
            window_full(record);
        data += piece;
        size -= piece;
    }
    record.window[record.length - record.window_start] = '\0';
}

bool has_high_byte(const unsigned char* data, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (group_has_high_byte(data + i))
            return true;
    }
    for (; i < size; ++i) {
        if (data[i] >= 0x80)
            return true;
    }
    return false;
}

// A text that reaches into the block: the window's own part goes into the
// block first, so that the window can bring back each piece in turn; the
// last piece is that part again, and leaves the window as it was.
bool record_write_line(RecordBuffer& record, OutStream& out)
{
    std::size_t start = record.window_start;
    std::size_t in_window = record.length - start;
    if (start == 0) {
        out_put_line(out, record.window, in_window);
        return true;
    }
    bool moved = !record.lost && record_block_put(record, start, in_window);
    for (std::size_t at = 0; moved && at < start; at += record.window_size) {
        moved = record_block_get(record, at, record.window_size);
        if (moved)
            out_put(out, record.window, record.window_size);
    }
    moved = moved && record_block_get(record, start, in_window);
    record.window[in_window] = '\0';
    if (moved)
        out_put_line(out, record.window, in_window);
    return moved;
}
