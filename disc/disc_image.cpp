// SPDX-License-Identifier: MIT
// The CD-ROM image reader: finds the sector layout, reads the volume
// descriptors of the last session up to their terminator, and walks the
// directory tree of the primary volume (with Rock Ridge names where its
// root says SUSP is in use) or else of the Joliet volume, folder by
// folder.  Then, for one file, the plan that reads its bytes, through its
// zisofs block pointers where it is compressed.
//
// Every on-disc field is named in iso9660.h.

#include "disc_image.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "iso9660.h"

using namespace iso9660;

namespace {

// A hostile tree cannot make the reader hold more than this in names.
constexpr std::size_t PATH_BYTES_LIMIT = 32u << 20;
constexpr unsigned DEPTH_LIMIT = 64;
constexpr std::size_t NAME_LIMIT = 1024;
// Continuation areas followed for one directory record.
constexpr unsigned CONTINUATION_LIMIT = 16;
constexpr unsigned DESCRIPTOR_LIMIT = 64;
constexpr std::size_t NOTE_LIMIT = 1000;
// A header before the image (as Nero's images have) is looked for in this
// many bytes at the file's start.
constexpr std::size_t HEADER_SCAN_BYTES = 1u << 20;
constexpr unsigned HEADER_CANDIDATE_LIMIT = 64;

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint64_t le64(const unsigned char* p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}
std::uint32_t le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool read_bytes(const DiscSource& source, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    if (offset > source.image_size || size > source.image_size - offset)
        return false;
    return source.read(source.context, offset, buffer, size);
}

// Where block b's sector starts in the image; b is not below track_block.
std::uint64_t sector_start(const DiscLayout& layout, std::uint64_t block)
{
    return layout.track_offset + (block - layout.track_block) * layout.sector_size;
}

// One past the last block whose payload lies whole inside the image.
std::uint64_t blocks_end(std::uint64_t image_size, const DiscLayout& layout)
{
    std::uint64_t first_end = layout.track_offset + layout.data_offset + DISC_BLOCK_SIZE;
    if (image_size < first_end)
        return layout.track_block;
    return layout.track_block + (image_size - first_end) / layout.sector_size + 1;
}

bool read_payload(const DiscSource& source, const DiscLayout& layout, std::uint64_t block,
                  unsigned char* buffer)
{
    if (block < layout.track_block || block >= blocks_end(source.image_size, layout))
        return false;
    return read_bytes(source, sector_start(layout, block) + layout.data_offset, buffer, DISC_BLOCK_SIZE);
}

// Where a run of logical blocks lies in the image: blocks [first, end)
// from offset on.  An image holds one such track, or, where its sheet
// lists earlier sessions' data tracks, several.
struct Track {
    std::uint64_t first;
    std::uint64_t end;
    std::uint64_t offset;   // where block first's sector starts
};

struct Reader {
    const DiscSource* source;
    DiscLayout layout;
    std::vector<Track> tracks;   // by first block, none overlapping
    std::uint64_t blocks;   // blocks in all the tracks
    // Bytes of folders and continuation areas that may still be read: a
    // tree that asks for more than the image holds (twice over) loops or
    // overlaps.
    std::uint64_t budget;
    std::size_t path_bytes;
    unsigned skip;          // SUSP bytes to skip at the start of each system use area
    std::uint64_t continuation_block;  // the block in continuation, or ~0
    unsigned char continuation[DISC_BLOCK_SIZE];
    bool read_failed;       // a read inside the image failed: the file changed or went away
    std::vector<DiscReason>* notes;
};

const Track* track_of(const Reader& reader, std::uint64_t block)
{
    for (const Track& track : reader.tracks)
        if (block >= track.first && block < track.end)
            return &track;
    return nullptr;
}

bool inside_image(const Reader& reader, std::uint64_t block)
{
    return track_of(reader, block) != nullptr;
}

// Where block's sector starts; block lies in a track.
std::uint64_t sector_of(const Reader& reader, std::uint64_t block)
{
    const Track* track = track_of(reader, block);
    return track->offset + (block - track->first) * reader.layout.sector_size;
}

bool read_block(Reader& reader, std::uint64_t block, unsigned char* buffer)
{
    if (!inside_image(reader, block))
        return false;
    if (!read_bytes(*reader.source, sector_of(reader, block) + reader.layout.data_offset, buffer, DISC_BLOCK_SIZE)) {
        reader.read_failed = true;
        return false;
    }
    return true;
}

bool spend(Reader& reader, std::uint64_t bytes)
{
    if (bytes > reader.budget)
        return false;
    reader.budget -= bytes;
    return true;
}

void note(Reader& reader, const DiscReason& reason)
{
    if (reader.notes->size() < NOTE_LIMIT)
        reader.notes->push_back(reason);
    else if (reader.notes->size() == NOTE_LIMIT)
        reader.notes->push_back(disc_reason(DISC_MORE_LEFT_OUT));
}

// A folder's path as a reason names it: without its last '/'.
std::string folder_name(const std::string& path)
{
    return path.empty() ? path : path.substr(0, path.size() - 1);
}

struct Record {
    std::uint64_t block;     // of the file's data, past any extended attribute record
    std::uint32_t length;
    unsigned char flags;
    unsigned unit_size;      // interleaved: blocks in each unit, else 0
    unsigned gap_size;
    const unsigned char* name;
    unsigned name_length;
    const unsigned char* system_use;
    unsigned system_use_length;
};

// False if the record does not fit in its size bytes or its name overruns it.
bool parse_record(const unsigned char* p, std::size_t size, Record& record)
{
    if (size < DR_MIN_LENGTH || p[DR_LENGTH] < DR_MIN_LENGTH || p[DR_LENGTH] > size)
        return false;
    unsigned length = p[DR_LENGTH];
    record.name_length = p[DR_NAME_LENGTH];
    if (DR_NAME + record.name_length > length)
        return false;
    record.block = static_cast<std::uint64_t>(le32(p + DR_EXTENT)) + p[DR_EXTENDED_LENGTH];
    record.length = le32(p + DR_DATA_LENGTH);
    record.flags = p[DR_FLAGS];
    record.unit_size = p[DR_UNIT_SIZE];
    record.gap_size = p[DR_GAP_SIZE];
    record.name = p + DR_NAME;
    unsigned system_use = DR_NAME + record.name_length + (record.name_length % 2 == 0 ? 1 : 0);
    record.system_use = p + std::min(system_use, length);
    record.system_use_length = system_use < length ? length - system_use : 0;
    return true;
}

// A root record is read from its first 34 bytes, whatever its length byte
// says: some pressed discs give 68 there, with nothing more behind it.
bool parse_root(const unsigned char* descriptor, Record& root)
{
    unsigned char copy[ROOT_RECORD_LENGTH];
    std::memcpy(copy, descriptor + PVD_ROOT_RECORD, sizeof copy);
    copy[DR_LENGTH] = ROOT_RECORD_LENGTH;
    if (!parse_record(copy, sizeof copy, root) || root.name_length != 1 ||
        !(root.flags & DR_FLAG_DIRECTORY) || root.length == 0)
        return false;
    root.name = nullptr;
    root.system_use = nullptr;
    root.system_use_length = 0;
    return true;
}

bool is_dot_entry(const Record& record)
{
    return record.name_length == 1 && record.name[0] <= 1;
}

// A volume descriptor of any type: "CD001" and a version (2 for ISO
// 9660:1999's enhanced descriptor).  The types this reader does not use
// are passed over on the way to the terminator.
bool is_volume_descriptor(const unsigned char* block)
{
    return std::memcmp(block + VD_ID, "CD001", VD_ID_LENGTH) == 0 &&
           (block[VD_VERSION] == 1 || (block[VD_VERSION] == 2 && block[VD_TYPE] == VD_TYPE_SUPPLEMENTARY));
}

// Whether the root record leads to a folder whose own "." record names it:
// what tells a real descriptor from bytes that only look like one.
bool root_is_consistent(const DiscSource& source, const DiscLayout& layout, const Record& root)
{
    unsigned char first[DISC_BLOCK_SIZE];
    Record self;
    return read_payload(source, layout, root.block, first) && parse_record(first, DISC_BLOCK_SIZE, self) &&
           is_dot_entry(self) && self.name[0] == 0 && self.block == root.block;
}

// Whether the layout's descriptors, from block 16 of its session, hold a
// primary volume descriptor with a consistent root; the first count of
// them are looked at.
bool layout_holds_volume(const DiscSource& source, const DiscLayout& layout, unsigned count = DESCRIPTOR_LIMIT)
{
    unsigned char descriptor[DISC_BLOCK_SIZE];
    for (unsigned i = 0; i < count; ++i) {
        if (!read_payload(source, layout, layout.session_block + DESCRIPTORS_BLOCK + i, descriptor) ||
            !is_volume_descriptor(descriptor) || descriptor[VD_TYPE] == VD_TYPE_TERMINATOR)
            return false;
        Record root;
        if (descriptor[VD_TYPE] == VD_TYPE_PRIMARY && descriptor[VD_VERSION] == 1)
            return parse_root(descriptor, root) && root_is_consistent(source, layout, root);
    }
    return false;
}

// The sector layouts an image may have, with the data track at the file's
// start: 2,048-byte blocks; raw sectors of mode 1 and of mode 2 form 1,
// with and without subchannel; mode 2 without sync and header.
const unsigned LAYOUTS[][2] = {{2048, 0}, {2352, 16}, {2352, 24}, {2448, 16}, {2448, 24}, {2336, 8}};

DiscLayout layout_of(unsigned sector_size, unsigned data_offset, std::uint64_t track_offset)
{
    DiscLayout layout;
    layout.sector_size = sector_size;
    layout.data_offset = data_offset;
    layout.track_offset = track_offset;
    return layout;
}

// The layout whose volume reads: each kind of sector at the file's start,
// then behind a header, where a primary descriptor's first bytes appear in
// the file's first MiB.  A whole volume is checked, not one sync pattern or
// one signature, so that a damaged sector header does not hide an image
// and an article file's text does not make one.
bool find_layout(const DiscSource& source, DiscLayout& found)
{
    for (const auto& l : LAYOUTS) {
        DiscLayout layout = layout_of(l[0], l[1], 0);
        if (layout_holds_volume(source, layout)) {
            found = layout;
            return true;
        }
    }
    std::size_t scan = static_cast<std::size_t>(std::min<std::uint64_t>(source.image_size, HEADER_SCAN_BYTES));
    std::vector<unsigned char> head(scan);
    if (scan < 7 || !read_bytes(source, 0, head.data(), scan))
        return false;
    static const unsigned char signature[] = {VD_TYPE_PRIMARY, 'C', 'D', '0', '0', '1', 1};
    unsigned tried = 0;
    for (auto at = head.begin();
         (at = std::search(at, head.end(), signature, signature + sizeof signature)) != head.end(); ++at) {
        std::uint64_t position = static_cast<std::uint64_t>(at - head.begin());
        for (const auto& l : LAYOUTS) {
            std::uint64_t before = DESCRIPTORS_BLOCK * std::uint64_t{l[0]} + l[1];
            if (position <= before)
                continue;
            if (++tried > HEADER_CANDIDATE_LIMIT)
                return false;
            // The signature found is the primary descriptor, or nothing.
            DiscLayout layout = layout_of(l[0], l[1], position - before);
            if (layout_holds_volume(source, layout, 1)) {
                found = layout;
                return true;
            }
        }
    }
    return false;
}

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Length of the UTF-8 sequence at p, or 0 if none starts there.
std::size_t utf8_sequence(const unsigned char* p, std::size_t size)
{
    std::size_t length = p[0] < 0x80 ? 1 : p[0] >= 0xC2 && p[0] <= 0xDF ? 2
                       : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
    if (length == 0 || length > size)
        return 0;
    if (length == 1)
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    std::uint32_t second = p[1];
    if ((p[0] == 0xE0 && second < 0xA0) || (p[0] == 0xED && second >= 0xA0) ||
        (p[0] == 0xF0 && second < 0x90) || (p[0] == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// ISO 9660 and Rock Ridge names are bytes: kept as they are where they are
// UTF-8, as Latin-1 where they are not.
std::string bytes_as_utf8(const unsigned char* p, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size;) {
        std::size_t length = utf8_sequence(p + i, size - i);
        if (length == 0) {
            append_utf8(out, p[i]);
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(p + i), length);
            i += length;
        }
    }
    return out;
}

// Joliet names are UCS-2, big-endian; pairs of surrogates are taken as UTF-16.
std::string ucs2_as_utf8(const unsigned char* p, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint32_t unit = p[i] << 8 | p[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
            std::uint32_t low = p[i + 2] << 8 | p[i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDBFF ? 0xFFFD : unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

// "TWO.ART;12" is TWO.ART: a ';' and digits at the end are the version
// ISO 9660 stores with a name.  A ';' followed by anything else is part of
// the name ("ISSUE;2.ART").
std::string without_version(std::string name)
{
    std::size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos && semicolon + 1 < name.size() &&
        name.find_first_not_of("0123456789", semicolon + 1) == std::string::npos)
        name.erase(semicolon);
    return name;
}

// "README.;1" is README: an ISO 9660 name without an extension keeps the
// dot that separates one.  Joliet names keep theirs: it is the name's own.
std::string iso_name(std::string name)
{
    name = without_version(std::move(name));
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// A name is one step of a path: no separator and no NUL inside it, and
// not "." or ".."; empty where it cannot be one.
std::string as_path_step(std::string name)
{
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name == "." || name == "..")
        name.clear();
    return name;
}

struct Compression {
    bool present = false;
    unsigned version = 0;       // of the ZF entry: 1 zisofs, 2 zisofs2
    char algorithm[2] = {0, 0};
    unsigned header_size = 0;   // bytes
    unsigned block_log2 = 0;
    std::uint64_t size = 0;
};

struct RockRidge {
    std::string name;
    bool has_name = false;
    bool name_lost = false;     // its continuation areas loop or break: the name is not used
    bool relocated = false;     // RE: listed where its CL entry stands
    bool symbolic_link = false; // PX with a link's file type: no bytes of its own
    bool child_link = false;    // CL: a folder whose records are at child_block
    std::uint64_t child_block = 0;
    bool has_sp = false;
    unsigned sp_skip = 0;
    Compression compression;
};

void read_entry(const unsigned char* entry, unsigned length, RockRidge& rr)
{
    const char a = static_cast<char>(entry[SUE_SIGNATURE]), b = static_cast<char>(entry[SUE_SIGNATURE + 1]);
    if (a == 'S' && b == 'P' && length >= SP_LENGTH && entry[SP_CHECK] == 0xBE && entry[SP_CHECK + 1] == 0xEF) {
        rr.has_sp = true;
        rr.sp_skip = entry[SP_SKIP];
    } else if (a == 'N' && b == 'M' && length >= NM_NAME) {
        // The flags that name the folder itself or its parent name no file.
        if ((entry[NM_FLAGS] & (NM_CURRENT | NM_PARENT)) == 0) {
            rr.has_name = true;
            std::size_t room = NAME_LIMIT - std::min(NAME_LIMIT, rr.name.size());
            rr.name.append(reinterpret_cast<const char*>(entry + NM_NAME), std::min<std::size_t>(length - NM_NAME, room));
        }
    } else if (a == 'P' && b == 'X' && length >= PX_MIN_LENGTH) {
        rr.symbolic_link = (le32(entry + PX_MODE) & 0170000) == 0120000;
    } else if (a == 'R' && b == 'E') {
        rr.relocated = true;
    } else if (a == 'C' && b == 'L' && length >= CL_LENGTH) {
        rr.child_link = true;
        rr.child_block = le32(entry + CL_BLOCK);
    } else if (a == 'Z' && (b == 'F' || b == '2') && length >= ZF_LENGTH) {
        // ZF version 1 is zisofs; version 2, and Z2, zisofs2.
        Compression& z = rr.compression;
        z.present = true;
        z.version = b == 'F' && entry[SUE_LENGTH + 1] == 1 ? 1 : 2;
        z.algorithm[0] = static_cast<char>(entry[ZF_ALGORITHM]);
        z.algorithm[1] = static_cast<char>(entry[ZF_ALGORITHM + 1]);
        z.header_size = entry[ZF_HEADER_SIZE] * 4u;
        z.block_log2 = entry[ZF_BLOCK_LOG2];
        z.size = z.version == 1 ? le32(entry + ZF_SIZE) : le64(entry + ZF_SIZE);
    }
}

// Reads the SUSP entries of one system use area and the continuation
// areas it chains to.  A chain that loops, runs past its block or past the
// budget ends there, and the name read so far is not used.  False only
// when a read inside the image fails.
bool read_system_use(Reader& reader, const unsigned char* area, std::size_t size, RockRidge& rr)
{
    std::set<std::pair<std::uint64_t, std::uint32_t>> areas_read;
    for (unsigned areas = 0;; ++areas) {
        bool chained = false;
        std::uint64_t next_block = 0;
        std::uint32_t next_offset = 0, next_length = 0;
        for (std::size_t at = 0; at + SUE_MIN_LENGTH <= size;) {
            const unsigned char* entry = area + at;
            unsigned length = entry[SUE_LENGTH];
            if (length < SUE_MIN_LENGTH || length > size - at)
                break;
            if (entry[SUE_SIGNATURE] == 'S' && entry[SUE_SIGNATURE + 1] == 'T')
                break;
            if (entry[SUE_SIGNATURE] == 'C' && entry[SUE_SIGNATURE + 1] == 'E' && length >= CE_LENGTH) {
                chained = true;
                next_block = le32(entry + CE_BLOCK);
                next_offset = le32(entry + CE_OFFSET);
                next_length = le32(entry + CE_AREA_LENGTH);
            } else {
                read_entry(entry, length, rr);
            }
            at += length;
        }
        if (!chained)
            return true;
        if (areas + 1 >= CONTINUATION_LIMIT || next_offset >= DISC_BLOCK_SIZE ||
            next_length > DISC_BLOCK_SIZE - next_offset || !inside_image(reader, next_block) ||
            !areas_read.insert({next_block, next_offset}).second || !spend(reader, next_length)) {
            rr.name_lost = rr.has_name;
            return true;
        }
        // Many records share one continuation block: it is read once for
        // them, and each read of another spends a whole block.
        if (next_block != reader.continuation_block) {
            if (!spend(reader, DISC_BLOCK_SIZE)) {
                rr.name_lost = rr.has_name;
                return true;
            }
            reader.continuation_block = ~std::uint64_t{0};
            if (!read_block(reader, next_block, reader.continuation))
                return false;
            reader.continuation_block = next_block;
        }
        area = reader.continuation + next_offset;
        size = next_length;
    }
}

struct Folder {
    std::uint64_t block;
    std::uint32_t length;
    std::string path;    // "" for the root, else ending in '/'
    unsigned depth;
    std::size_t parent;  // index in the walk's folders; the root's is its own
};

std::uint64_t blocks_for(std::uint64_t length)
{
    return (length + DISC_BLOCK_SIZE - 1) / DISC_BLOCK_SIZE;
}

// Whether the blocks of an extent of length bytes at block lie inside the
// image, in one track.  An empty extent reads nothing, wherever it is.
bool inside(const Reader& reader, std::uint64_t block, std::uint64_t length)
{
    if (length == 0)
        return true;
    const Track* track = track_of(reader, block);
    return track != nullptr && blocks_for(length) <= track->end - block;
}

// The blocks an image's own structures take: the system area and the
// volume descriptors.  A file's data never lies there.
bool overlaps_descriptors(const Reader& reader, std::uint64_t block, std::uint64_t length)
{
    std::uint64_t descriptors_end = reader.layout.session_block + DESCRIPTORS_BLOCK + 1;
    return length > 0 && block < descriptors_end && block + blocks_for(length) > reader.layout.session_block;
}

struct PendingFile {
    bool open = false;
    std::string stored_name;   // the ISO 9660 name that each piece carries again
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;   // each piece's first block and blocks
    DiscFile file;
};

// Adds one piece of a file: its whole extent, or, when it is interleaved,
// each unit of it, the gaps between left out.
void add_extent(const Reader& reader, PendingFile& pending, const Record& record)
{
    DiscFile& file = pending.file;
    file.stored_size += record.length;
    if (disc_reason_given(file.unreadable))
        return;
    if (!inside(reader, record.block, record.length)) {
        file.unreadable.code = DISC_FILE_PAST_END;
        return;
    }
    std::uint64_t unit = record.unit_size > 0 ? std::uint64_t{record.unit_size} * DISC_BLOCK_SIZE : record.length;
    std::uint64_t block = record.block;
    for (std::uint64_t done = 0; done < record.length;) {
        std::uint64_t length = std::min<std::uint64_t>(unit, record.length - done);
        if (!inside(reader, block, length)) {
            file.unreadable.code = DISC_FILE_PAST_END;
            return;
        }
        file.extents.push_back({sector_of(reader, block), length});
        pending.blocks.push_back({block, blocks_for(length)});
        done += length;
        block += blocks_for(length) + record.gap_size;
    }
}

// Whether a file's pieces are its own: none overlaps another, the image's
// descriptors, or adds up to more than the image holds.  Hard links share
// blocks between files, which is fine; one file twice over its own is not.
DiscReasonCode check_pieces(const Reader& reader, PendingFile& pending)
{
    std::uint64_t total = 0;
    for (const auto& piece : pending.blocks) {
        if (overlaps_descriptors(reader, piece.first, piece.second * DISC_BLOCK_SIZE))
            return DISC_FILE_OVER_DESCRIPTORS;
        total += piece.second;
    }
    if (total > reader.blocks)
        return DISC_FILE_LARGER_THAN_IMAGE;
    std::sort(pending.blocks.begin(), pending.blocks.end());
    for (std::size_t i = 1; i < pending.blocks.size(); ++i)
        if (pending.blocks[i - 1].first + pending.blocks[i - 1].second > pending.blocks[i].first)
            return DISC_FILE_PIECES_OVERLAP;
    return DISC_REASON_NONE;
}

// Sets what makes a file's bytes other than its stored bytes: zisofs, or
// zisofs2 with zlib.  Any other compression leaves the file unreadable:
// its stored bytes are never served as its bytes.
void add_compression(PendingFile& pending, const RockRidge& rr)
{
    const Compression& z = rr.compression;
    if (!z.present)
        return;
    DiscFile& file = pending.file;
    const char* known = z.version == 1 ? "pz" : "PZ";
    unsigned largest_block = z.version == 1 ? 17 : 20;
    unsigned smallest_header = z.version == 1 ? ZISOFS_HEADER_LENGTH : ZISOFS2_HEADER_LENGTH;
    if (z.algorithm[0] != known[0] || z.algorithm[1] != known[1]) {
        file.unreadable.code = DISC_FILE_UNKNOWN_COMPRESSION;
        file.unreadable.text = {z.algorithm[0], z.algorithm[1]};
    } else if (z.block_log2 < 15 || z.block_log2 > largest_block || z.header_size < smallest_header) {
        file.unreadable.code = DISC_FILE_COMPRESSION_DAMAGED;
    } else {
        file.zisofs_version = z.version;
        file.zisofs_block_log2 = z.block_log2;
        file.zisofs_header_size = z.header_size;
        file.size = z.size;
    }
}

// The best name a record has, as one step of a path; empty if none.
// A Rock Ridge name that is no step ("", ".", "..") or was not read whole
// gives way to the ISO 9660 name.
std::string record_name(const Record& record, DiscNames names, const RockRidge& rr)
{
    if (names == DISC_NAMES_JOLIET)
        return as_path_step(without_version(ucs2_as_utf8(record.name, record.name_length)));
    if (rr.has_name && !rr.name_lost) {
        std::string name = as_path_step(
            bytes_as_utf8(reinterpret_cast<const unsigned char*>(rr.name.data()), rr.name.size()));
        if (!name.empty())
            return name;
    }
    return as_path_step(iso_name(bytes_as_utf8(record.name, record.name_length)));
}

// A folder that Rock Ridge moved away from a deep place (CL) is read where
// it now is; its own "." record, at its first block, gives its size.
// None if that is read, else why not.
DiscReasonCode follow_child_link(Reader& reader, std::uint64_t block, Folder& child)
{
    if (!inside_image(reader, block) || !spend(reader, DISC_BLOCK_SIZE))
        return DISC_FOLDER_PAST_END;
    reader.continuation_block = ~std::uint64_t{0};
    if (!read_block(reader, block, reader.continuation))
        return DISC_READ_FAILED;
    reader.continuation_block = block;
    Record self;
    if (!parse_record(reader.continuation, DISC_BLOCK_SIZE, self))
        return DISC_FOLDER_HAS_NO_SELF;
    child.block = block;
    child.length = self.length;
    return DISC_REASON_NONE;
}

// Ends a file: listed, unreadable with its reason where it must be.
void finish_file(Reader& reader, PendingFile& pending, DiscImage& image)
{
    DiscFile& file = pending.file;
    if (!disc_reason_given(file.unreadable))
        file.unreadable.code = check_pieces(reader, pending);
    if (disc_reason_given(file.unreadable)) {
        file.extents.clear();
        file.unreadable.path = file.path;
        note(reader, file.unreadable);
    }
    if (file.zisofs_version == 0)
        file.size = file.stored_size;
    image.files.push_back(std::move(file));
    pending = PendingFile{};
}

// Whether folder index a is an ancestor of (or is) folder index b.
bool is_above(const std::vector<Folder>& folders, std::size_t a, std::size_t b)
{
    for (;;) {
        if (a == b)
            return true;
        if (folders[b].parent == b)
            return false;
        b = folders[b].parent;
    }
}

// Walks the tree from the root.  A folder that cannot be read, loops or
// lies too deep is left out with a note; false only when a read inside
// the image fails (the file changed or went away) or the names pass their
// limit.
bool walk(Reader& reader, const Record& root, DiscNames names, DiscImage& image)
{
    std::vector<Folder> folders{{root.block, root.length, "", 0, 0}};
    std::map<std::uint64_t, std::size_t> folder_at;   // first block -> index in folders
    std::vector<unsigned char> block(DISC_BLOCK_SIZE);
    for (std::size_t next = 0; next < folders.size(); ++next) {
        // A copy, since folders grows while this one is read.
        const Folder folder = folders[next];
        std::string where = folder_name(folder.path);
        auto seen = folder_at.find(folder.block);
        if (seen != folder_at.end()) {
            if (is_above(folders, seen->second, next)) {
                note(reader, disc_reason(DISC_FOLDER_LOOPS, where));
            } else {
                DiscReason shares = disc_reason(DISC_FOLDER_SHARES_BLOCKS, where);
                shares.other = folder_name(folders[seen->second].path);
                note(reader, shares);
            }
            continue;
        }
        folder_at[folder.block] = next;
        if (!inside(reader, folder.block, folder.length)) {
            note(reader, disc_reason(DISC_FOLDER_PAST_END, where));
            continue;
        }
        std::uint64_t count = blocks_for(folder.length);
        if (!spend(reader, count * DISC_BLOCK_SIZE)) {
            note(reader, disc_reason(DISC_FOLDERS_TOO_LARGE, where));
            return true;
        }
        PendingFile pending;
        for (std::uint64_t b = 0; b < count; ++b) {
            if (!read_block(reader, folder.block + b, block.data()))
                return false;
            std::size_t end = std::min<std::uint64_t>(DISC_BLOCK_SIZE, folder.length - b * DISC_BLOCK_SIZE);
            // Records never cross a block's end; a zero length byte pads to it.
            for (std::size_t at = 0; at < end && block[at] != 0;) {
                Record record;
                if (!parse_record(block.data() + at, end - at, record)) {
                    if (block[at] >= DR_MIN_LENGTH && block[at] <= end - at) {
                        note(reader, disc_reason(DISC_RECORD_NAME_TOO_LONG, where));
                        at += block[at];
                        continue;
                    }
                    note(reader, disc_reason(DISC_RECORD_DOES_NOT_FIT, where));
                    break;
                }
                at += block[at];
                if (is_dot_entry(record) || (record.flags & DR_FLAG_ASSOCIATED))
                    continue;
                std::string stored_name(reinterpret_cast<const char*>(record.name), record.name_length);
                // A file's later pieces carry its name again; a record with
                // another name ends it without its last piece.
                if (pending.open && stored_name != pending.stored_name) {
                    pending.file.unreadable.code = DISC_FILE_LACKS_LAST_PIECE;
                    finish_file(reader, pending, image);
                }
                RockRidge rr;
                if (names == DISC_NAMES_ROCK_RIDGE && record.system_use_length > reader.skip &&
                    !read_system_use(reader, record.system_use + reader.skip,
                                     record.system_use_length - reader.skip, rr))
                    return false;
                if (rr.relocated || rr.symbolic_link)
                    continue;
                if (pending.open) {
                    add_extent(reader, pending, record);
                    if (!(record.flags & DR_FLAG_MULTI_EXTENT))
                        finish_file(reader, pending, image);
                    continue;
                }
                std::string name = record_name(record, names, rr);
                if (name.empty()) {
                    note(reader, disc_reason(DISC_RECORD_HAS_NO_NAME, where));
                    continue;
                }
                if (rr.name_lost)
                    note(reader, disc_reason(DISC_ROCK_RIDGE_NAME_LOST, folder.path + name));
                std::string path = folder.path + name;
                reader.path_bytes += path.size() + 1;
                if (reader.path_bytes > PATH_BYTES_LIMIT) {
                    note(reader, disc_reason(DISC_TOO_MANY_FILES));
                    return true;
                }
                bool is_folder = (record.flags & DR_FLAG_DIRECTORY) != 0 || rr.child_link;
                if (is_folder) {
                    Folder child{record.block, record.length, path + "/", folder.depth + 1, next};
                    if (child.depth > DEPTH_LIMIT) {
                        DiscReason deep = disc_reason(DISC_FOLDER_TOO_DEEP, path);
                        deep.number = DEPTH_LIMIT;
                        note(reader, deep);
                        continue;
                    }
                    if (rr.child_link) {
                        DiscReasonCode why = follow_child_link(reader, rr.child_block, child);
                        if (reader.read_failed)
                            return false;
                        if (why != DISC_REASON_NONE) {
                            note(reader, disc_reason(why, path));
                            continue;
                        }
                    }
                    folders.push_back(std::move(child));
                    continue;
                }
                pending.open = true;
                pending.stored_name = stored_name;
                pending.file.path = path;
                add_compression(pending, rr);
                add_extent(reader, pending, record);
                if (!(record.flags & DR_FLAG_MULTI_EXTENT))
                    finish_file(reader, pending, image);
            }
            if (reader.read_failed)
                return false;
        }
        if (pending.open) {
            pending.file.unreadable.code = DISC_FILE_LACKS_LAST_PIECE;
            finish_file(reader, pending, image);
        }
    }
    return true;
}

bool is_joliet(const unsigned char* descriptor)
{
    const unsigned char* escape = descriptor + SVD_ESCAPES;
    return escape[0] == 0x25 && escape[1] == 0x2F &&
           (escape[2] == 0x40 || escape[2] == 0x43 || escape[2] == 0x45);
}

DiscStatus refuse(DiscImage& image, DiscReasonCode code, std::uint64_t number = 0)
{
    image.files.clear();
    image.refusal = disc_reason(code);
    image.refusal.number = number;
    return DISC_REFUSED;
}

}  // namespace

namespace {

// The tracks of the image: the one its layout names, and those of earlier
// sessions laid out alike, each up to where the next starts in the file.
std::vector<Track> tracks_of(const DiscSource& source, const DiscLayout& layout,
                             const std::vector<DiscLayout>* earlier)
{
    std::vector<DiscLayout> all{layout};
    if (earlier)
        for (const DiscLayout& track : *earlier)
            if (track.sector_size == layout.sector_size && track.data_offset == layout.data_offset &&
                track.track_block < layout.track_block && track.track_offset < layout.track_offset)
                all.push_back(track);
    std::sort(all.begin(), all.end(), [](const DiscLayout& a, const DiscLayout& b) { return a.track_block < b.track_block; });
    std::vector<Track> tracks;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::uint64_t end = blocks_end(source.image_size, all[i]);
        if (i + 1 < all.size()) {
            if (all[i + 1].track_offset <= all[i].track_offset)
                continue;
            std::uint64_t room = (all[i + 1].track_offset - all[i].track_offset) / layout.sector_size;
            end = std::min({end, all[i].track_block + room, std::uint64_t{all[i + 1].track_block}});
        }
        if (!tracks.empty() && all[i].track_block < tracks.back().end)
            continue;
        if (end > all[i].track_block)
            tracks.push_back({all[i].track_block, end, all[i].track_offset});
    }
    return tracks;
}

}  // namespace

DiscStatus disc_open(const DiscSource& source, DiscImage& image, const DiscLayout* layout,
                     const std::vector<DiscLayout>* earlier_tracks)
{
    image = DiscImage{};
    if (layout)
        image.layout = *layout;
    else if (!find_layout(source, image.layout))
        return DISC_NOT_AN_IMAGE;
    Reader reader{};
    reader.source = &source;
    reader.layout = image.layout;
    reader.tracks = tracks_of(source, image.layout, earlier_tracks);
    for (const Track& track : reader.tracks)
        reader.blocks += track.end - track.first;
    reader.budget = (2 * reader.blocks + 64) * DISC_BLOCK_SIZE;
    reader.continuation_block = ~std::uint64_t{0};
    reader.notes = &image.notes;

    // Every descriptor up to the terminator is read: a version-2 one
    // (ISO 9660:1999) or one of a kind this reader does not use comes
    // before the Joliet one on some discs.
    unsigned char descriptor[DISC_BLOCK_SIZE];
    Record primary_root{}, joliet_root{};
    bool have_primary = false, have_joliet = false;
    std::uint32_t primary_block_size = DISC_BLOCK_SIZE;
    for (unsigned i = 0; i < DESCRIPTOR_LIMIT; ++i) {
        std::uint64_t at = image.layout.session_block + DESCRIPTORS_BLOCK + i;
        if (!inside_image(reader, at))
            break;
        if (!read_block(reader, at, descriptor))
            return refuse(image, DISC_READ_FAILED);
        if (!is_volume_descriptor(descriptor) || descriptor[VD_TYPE] == VD_TYPE_TERMINATOR)
            break;
        Record root;
        if (descriptor[VD_TYPE] == VD_TYPE_PRIMARY && descriptor[VD_VERSION] == 1 && !have_primary &&
            parse_root(descriptor, root)) {
            primary_block_size = le16(descriptor + PVD_BLOCK_SIZE);
            primary_root = root;
            have_primary = true;
        } else if (descriptor[VD_TYPE] == VD_TYPE_SUPPLEMENTARY && descriptor[VD_VERSION] == 1 && !have_joliet &&
                   is_joliet(descriptor) && le16(descriptor + PVD_BLOCK_SIZE) == DISC_BLOCK_SIZE &&
                   parse_root(descriptor, root)) {
            joliet_root = root;
            have_joliet = true;
        }
    }
    if (!have_primary)
        return refuse(image, DISC_NO_PRIMARY_DESCRIPTOR);
    if (primary_block_size != DISC_BLOCK_SIZE)
        return refuse(image, DISC_BLOCK_SIZE_UNREAD, primary_block_size);

    // Rock Ridge is in use where the root's "." record starts with an SP entry.
    Record root = primary_root;
    image.names = DISC_NAMES_ISO9660;
    unsigned char first[DISC_BLOCK_SIZE];
    Record self;
    if (inside_image(reader, root.block)) {
        if (!read_block(reader, root.block, first))
            return refuse(image, DISC_READ_FAILED);
        RockRidge rr;
        Reader probe = reader;
        if (parse_record(first, DISC_BLOCK_SIZE, self) &&
            !read_system_use(probe, self.system_use, self.system_use_length, rr))
            return refuse(image, DISC_READ_FAILED);
        if (rr.has_sp) {
            image.names = DISC_NAMES_ROCK_RIDGE;
            reader.skip = rr.sp_skip;
        }
    }
    if (image.names != DISC_NAMES_ROCK_RIDGE && have_joliet) {
        image.names = DISC_NAMES_JOLIET;
        root = joliet_root;
    }
    if (!inside(reader, root.block, root.length))
        return refuse(image, DISC_ROOT_PAST_END);
    if (!walk(reader, root, image.names, image)) {
        if (reader.read_failed)
            return refuse(image, DISC_READ_FAILED);
    }
    return DISC_OK;
}

bool disc_is_article_name(const std::string& path)
{
    if (path.size() < 4)
        return false;
    const char* end = path.c_str() + path.size() - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'a' && (end[2] | 0x20) == 'r' && (end[3] | 0x20) == 't';
}

namespace {

// Adds the pieces that read the stored bytes [from, from + length) of
// file, one for each extent they touch; the last one's size is size.
void add_stored(const DiscFile& file, unsigned sector_size, std::uint64_t from, std::uint64_t length,
                DiscPieceKind kind, std::uint64_t size, std::vector<DiscPiece>& pieces)
{
    std::uint64_t base = 0;
    for (const DiscExtent& extent : file.extents) {
        if (length == 0)
            break;
        if (from < base + extent.length) {
            std::uint64_t within = from - base;
            std::uint64_t take = std::min(length, extent.length - within);
            pieces.push_back({kind, kind == DISC_PIECE_INFLATE, extent.start + within / DISC_BLOCK_SIZE * sector_size,
                              static_cast<std::uint32_t>(within % DISC_BLOCK_SIZE), take,
                              kind == DISC_PIECE_COPY ? take : 0});
            from += take;
            length -= take;
        }
        base += extent.length;
    }
    if (!pieces.empty() && kind == DISC_PIECE_INFLATE) {
        pieces.back().more = false;
        pieces.back().size = size;
    }
}

// Reads the stored bytes [from, from + size) of file into buffer.
bool read_stored(const DiscSource& source, const DiscLayout& layout, const DiscFile& file, std::uint64_t from,
                 unsigned char* buffer, std::size_t size)
{
    std::vector<DiscPiece> pieces;
    add_stored(file, layout.sector_size, from, size, DISC_PIECE_COPY, size, pieces);
    std::size_t done = 0;
    for (const DiscPiece& piece : pieces) {
        if (!disc_read_piece(source, layout.sector_size, layout.data_offset, piece, buffer + done))
            return false;
        done += piece.length;
    }
    return done == size;
}

// The plan of a zisofs file: after its header, a table of block pointers,
// each block's zlib stream between one pointer and the next; a block whose
// two pointers are equal is all zeros.  zisofs2 has a header of its own
// and pointers of 64 bits.
bool plan_zisofs(const DiscSource& source, const DiscImage& image, const DiscFile& file, DiscPlan& plan,
                 DiscReason& why)
{
    const DiscReason damaged = disc_reason(DISC_FILE_COMPRESSION_DAMAGED, file.path);
    const bool two = file.zisofs_version == 2;
    const std::size_t header_length = two ? ZISOFS2_HEADER_LENGTH : ZISOFS_HEADER_LENGTH;
    unsigned char header[ZISOFS2_HEADER_LENGTH];
    if (file.stored_size < header_length) {
        why = damaged;
        return false;
    }
    if (!read_stored(source, image.layout, file, 0, header, header_length)) {
        why = disc_reason(DISC_READ_FAILED, file.path);
        return false;
    }
    bool consistent = two ? std::memcmp(header, ZISOFS2_MAGIC, sizeof ZISOFS2_MAGIC) == 0 &&
                                header[ZISOFS2_ALGORITHM] == 1 && le64(header + ZISOFS2_SIZE) == file.size &&
                                header[ZISOFS2_HEADER_SIZE] * 4u == file.zisofs_header_size &&
                                header[ZISOFS2_BLOCK_LOG2] == file.zisofs_block_log2
                          : std::memcmp(header, ZISOFS_MAGIC, sizeof ZISOFS_MAGIC) == 0 &&
                                le32(header + ZISOFS_SIZE) == file.size &&
                                header[ZISOFS_HEADER_SIZE] * 4u == file.zisofs_header_size &&
                                header[ZISOFS_BLOCK_LOG2] == file.zisofs_block_log2;
    const std::uint64_t block_size = std::uint64_t{1} << file.zisofs_block_log2;
    const std::uint64_t blocks = (file.size + block_size - 1) / block_size;
    const unsigned pointer = two ? 8 : 4;
    // The table must fit the stored bytes, which bounds its size by the image's.
    if (!consistent || blocks + 1 > (file.stored_size - file.zisofs_header_size) / pointer) {
        why = damaged;
        return false;
    }
    const std::uint64_t table_end = file.zisofs_header_size + (blocks + 1) * pointer;
    std::vector<unsigned char> table(static_cast<std::size_t>((blocks + 1) * pointer));
    if (!read_stored(source, image.layout, file, file.zisofs_header_size, table.data(), table.size())) {
        why = disc_reason(DISC_READ_FAILED, file.path);
        return false;
    }
    auto at = [&](std::uint64_t i) { return two ? le64(&table[i * 8]) : le32(&table[i * 4]); };
    for (std::uint64_t i = 0; i < blocks; ++i) {
        std::uint64_t begin = at(i), end = at(i + 1);
        std::uint64_t size = std::min(block_size, file.size - i * block_size);
        // A zlib stream is at most a little longer than what it holds.
        if (begin < table_end || end < begin || end > file.stored_size || end - begin > block_size + block_size / 8 + 64) {
            why = damaged;
            return false;
        }
        if (end == begin)
            plan.pieces.push_back({DISC_PIECE_ZEROS, false, 0, 0, 0, size});
        else
            add_stored(file, image.layout.sector_size, begin, end - begin, DISC_PIECE_INFLATE, size, plan.pieces);
        plan.size += size;
    }
    return true;
}

}  // namespace

bool disc_read_piece(const DiscSource& source, unsigned sector_size, unsigned data_offset, const DiscPiece& piece,
                     unsigned char* buffer)
{
    std::uint64_t done = 0;
    for (std::uint64_t sector = piece.sector; done < piece.length; sector += sector_size) {
        std::uint32_t skip = done == 0 ? piece.skip : 0;
        std::size_t size = std::min<std::uint64_t>(DISC_BLOCK_SIZE - skip, piece.length - done);
        if (!read_bytes(source, sector + data_offset + skip, buffer + done, size))
            return false;
        done += size;
    }
    return true;
}

bool disc_plan(const DiscSource& source, const DiscImage& image, const DiscFile& file, DiscPlan& plan,
               DiscReason& why)
{
    plan = DiscPlan{image.layout.sector_size, image.layout.data_offset, 0, {}};
    if (disc_reason_given(file.unreadable)) {
        why = file.unreadable;
        return false;
    }
    if (file.zisofs_version != 0)
        return plan_zisofs(source, image, file, plan, why);
    add_stored(file, image.layout.sector_size, 0, file.stored_size, DISC_PIECE_COPY, file.stored_size, plan.pieces);
    plan.size = file.stored_size;
    return true;
}
