// SPDX-License-Identifier: MIT
// The CD-ROM image reader: finds the sector layout, reads the volume
// descriptors from logical block 16 on, and walks the directory tree of the
// primary volume (with Rock Ridge names where its root says SUSP is in use)
// or else of the Joliet volume, folder by folder.
//
// Field offsets are those of ECMA-119 (directory records, volume
// descriptors), the Joliet extension (escape sequences, UCS-2 names)
// and SUSP/RRIP (SP, CE, ST, NM, CL, RE entries).

#include "disc_image.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// A hostile tree cannot make the reader hold more than this in names.
constexpr std::size_t PATH_BYTES_LIMIT = 32u << 20;
constexpr unsigned DEPTH_LIMIT = 64;
constexpr std::size_t NAME_LIMIT = 1024;
// Continuation areas followed for one directory record.
constexpr unsigned CONTINUATION_LIMIT = 16;
constexpr unsigned DESCRIPTOR_LIMIT = 64;

constexpr unsigned char FLAG_DIRECTORY = 0x02;
constexpr unsigned char FLAG_ASSOCIATED = 0x04;
constexpr unsigned char FLAG_MULTI_EXTENT = 0x80;

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Reader {
    const DiscSource* source;
    DiscLayout layout;
    std::uint64_t blocks;   // logical blocks whose payload lies whole inside the image
    // Directory and continuation blocks that may still be read: a tree that
    // asks for more than the image holds (twice over) loops or overlaps.
    std::uint64_t budget;
    std::size_t path_bytes;
    unsigned skip;          // SUSP bytes to skip at the start of each system use area
    std::uint64_t continuation_block;  // the block in continuation, or ~0
    unsigned char continuation[DISC_BLOCK_SIZE];
};

bool read_bytes(const DiscSource& source, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    if (offset > source.image_size || size > source.image_size - offset)
        return false;
    return source.read(source.context, offset, buffer, size);
}

std::uint64_t whole_blocks(std::uint64_t image_size, const DiscLayout& layout)
{
    std::uint64_t first = layout.data_offset + DISC_BLOCK_SIZE;
    return image_size < first ? 0 : (image_size - first) / layout.sector_size + 1;
}

bool read_block(Reader& reader, std::uint64_t block, unsigned char* buffer)
{
    if (block >= reader.blocks)
        return false;
    return read_bytes(*reader.source, block * reader.layout.sector_size + reader.layout.data_offset,
                      buffer, DISC_BLOCK_SIZE);
}

bool is_volume_descriptor(const unsigned char* block)
{
    return std::memcmp(block + 1, "CD001", 5) == 0 && block[6] == 1;
}

// The layout whose block 16 is a volume descriptor.  Raw sectors are
// known by their sync pattern and mode byte; the mode says where the
// payload starts.
bool find_layout(const DiscSource& source, DiscLayout& layout)
{
    static const unsigned char sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    unsigned char head[24];
    if (read_bytes(source, 16 * 2352, head, sizeof head) && std::memcmp(head, sync, 12) == 0 &&
        (head[15] == 1 || head[15] == 2)) {
        layout = DiscLayout{};
        layout.sector_size = 2352;
        layout.data_offset = head[15] == 1 ? 16u : 24u;
        if (read_bytes(source, 16 * 2352 + layout.data_offset, head, 7) && is_volume_descriptor(head))
            return true;
    }
    static const unsigned others[][2] = {{2048, 0}, {2336, 8}};
    for (const auto& candidate : others) {
        if (read_bytes(source, 16 * candidate[0] + candidate[1], head, 7) && is_volume_descriptor(head)) {
            layout = DiscLayout{};
            layout.sector_size = candidate[0];
            layout.data_offset = candidate[1];
            return true;
        }
    }
    return false;
}

struct Record {
    std::uint64_t block;     // of the file's data, past any extended attribute record
    std::uint32_t length;
    unsigned char flags;
    bool interleaved;
    const unsigned char* name;
    unsigned name_length;
    const unsigned char* system_use;
    unsigned system_use_length;
};

// False if the record does not fit in its size bytes or its name overruns it.
bool parse_record(const unsigned char* p, std::size_t size, Record& record)
{
    if (size < 33 || p[0] < 33 || p[0] > size)
        return false;
    unsigned length = p[0];
    record.name_length = p[32];
    if (33 + record.name_length > length)
        return false;
    record.block = static_cast<std::uint64_t>(le32(p + 2)) + p[1];
    record.length = le32(p + 10);
    record.flags = p[25];
    record.interleaved = p[26] != 0 || p[27] != 0;
    record.name = p + 33;
    unsigned system_use = 33 + record.name_length + (record.name_length % 2 == 0 ? 1 : 0);
    record.system_use = p + std::min(system_use, length);
    record.system_use_length = system_use < length ? length - system_use : 0;
    return true;
}

bool is_dot_entry(const Record& record)
{
    return record.name_length == 1 && record.name[0] <= 1;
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
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

// "ARTICLES.ART;1" is ARTICLES.ART, and "README.;1" is README: the version
// and a dot before it are how ISO 9660 stores a name, not part of it.
std::string without_version(std::string name)
{
    std::size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos)
        name.erase(semicolon);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// A name is one step of a path: no separator and no NUL inside it.
std::string as_path_step(std::string name)
{
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name == "." || name == "..")
        name.clear();
    return name;
}

struct RockRidge {
    std::string name;
    bool has_name = false;
    bool relocated = false;     // RE: listed where its CL entry stands
    bool symbolic_link = false; // PX with a link's file type: no bytes of its own
    bool child_link = false;    // CL: a folder whose records are at child_block
    std::uint64_t child_block = 0;
    bool has_sp = false;
    unsigned sp_skip = 0;
};

// Reads the SUSP entries of one system use area and the continuation
// areas it chains to; false if a continuation inside the image cannot be
// read.  One outside it, or past the budget, ends the entries.
bool read_system_use(Reader& reader, const unsigned char* area, std::size_t size, RockRidge& rr)
{
    for (unsigned areas = 0; areas < CONTINUATION_LIMIT; ++areas) {
        bool chained = false;
        std::uint64_t next_block = 0;
        std::uint32_t next_offset = 0, next_length = 0;
        for (std::size_t at = 0; at + 4 <= size;) {
            const unsigned char* entry = area + at;
            unsigned length = entry[2];
            if (length < 4 || length > size - at)
                break;
            if (entry[0] == 'S' && entry[1] == 'T')
                break;
            if (entry[0] == 'S' && entry[1] == 'P' && length >= 7 && entry[4] == 0xBE && entry[5] == 0xEF) {
                rr.has_sp = true;
                rr.sp_skip = entry[6];
            } else if (entry[0] == 'C' && entry[1] == 'E' && length >= 28) {
                chained = true;
                next_block = le32(entry + 4);
                next_offset = le32(entry + 12);
                next_length = le32(entry + 20);
            } else if (entry[0] == 'N' && entry[1] == 'M' && length >= 5) {
                // Flags 2 and 4 name the folder itself and its parent.
                if ((entry[4] & 6) == 0) {
                    rr.has_name = true;
                    std::size_t room = NAME_LIMIT - std::min(NAME_LIMIT, rr.name.size());
                    rr.name.append(reinterpret_cast<const char*>(entry + 5), std::min<std::size_t>(length - 5, room));
                }
            } else if (entry[0] == 'P' && entry[1] == 'X' && length >= 12) {
                rr.symbolic_link = (le32(entry + 4) & 0170000) == 0120000;
            } else if (entry[0] == 'R' && entry[1] == 'E') {
                rr.relocated = true;
            } else if (entry[0] == 'C' && entry[1] == 'L' && length >= 12) {
                rr.child_link = true;
                rr.child_block = le32(entry + 4);
            }
            at += length;
        }
        if (!chained || next_offset >= DISC_BLOCK_SIZE || next_length > DISC_BLOCK_SIZE - next_offset)
            return true;
        // Many records share one continuation block: it is read once for them.
        if (next_block != reader.continuation_block) {
            if (reader.budget == 0 || next_block >= reader.blocks)
                return true;
            --reader.budget;
            reader.continuation_block = ~std::uint64_t{0};
            if (!read_block(reader, next_block, reader.continuation))
                return false;
            reader.continuation_block = next_block;
        }
        area = reader.continuation + next_offset;
        size = next_length;
    }
    return true;
}

struct Folder {
    std::uint64_t block;
    std::uint32_t length;
    std::string path;    // "" for the root, else ending in '/'
    unsigned depth;
};

DiscStatus refuse(DiscImage& image, const std::string& message)
{
    image.files.clear();
    image.message = message;
    return DISC_REFUSED;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::uint64_t blocks_for(std::uint64_t length)
{
    return (length + DISC_BLOCK_SIZE - 1) / DISC_BLOCK_SIZE;
}

// Whether the blocks of an extent of length bytes at block lie inside the image.
bool inside(const Reader& reader, std::uint64_t block, std::uint64_t length)
{
    return block <= reader.blocks && blocks_for(length) <= reader.blocks - block;
}

struct PendingFile {
    bool open = false;
    DiscFile file;
};

// Adds one piece of a file; false if it lies outside the image.
bool add_extent(const Reader& reader, DiscFile& file, const Record& record)
{
    if (!inside(reader, record.block, record.length))
        return false;
    if (record.length > 0)
        file.extents.push_back({record.block * reader.layout.sector_size, record.length});
    file.size += record.length;
    return true;
}

// The best name a record has, as one step of a path; empty if none.
std::string record_name(const Record& record, DiscNames names, const RockRidge& rr)
{
    std::string name;
    if (names == DISC_NAMES_JOLIET)
        name = without_version(ucs2_as_utf8(record.name, record.name_length));
    else if (rr.has_name)
        name = bytes_as_utf8(reinterpret_cast<const unsigned char*>(rr.name.data()), rr.name.size());
    else
        name = without_version(bytes_as_utf8(record.name, record.name_length));
    return as_path_step(name);
}

// A folder that Rock Ridge moved away from a deep place (CL) is read where
// it now is; its own "." record, at its first block, gives its size.
// Empty if that is read, else why not.
std::string follow_child_link(Reader& reader, std::uint64_t block, Folder& child)
{
    std::string path = quoted(child.path.substr(0, child.path.size() - 1));
    if (block >= reader.blocks || reader.budget == 0)
        return "The image is cut short or damaged: the folder " + path + " lies past its end.";
    --reader.budget;
    reader.continuation_block = ~std::uint64_t{0};
    if (!read_block(reader, block, reader.continuation))
        return "The image could not be read.";
    reader.continuation_block = block;
    Record self;
    if (!parse_record(reader.continuation, DISC_BLOCK_SIZE, self))
        return "The image is damaged: the folder " + path + " has no record of itself.";
    child.block = block;
    child.length = self.length;
    return "";
}

DiscStatus walk(Reader& reader, const Record& root, DiscNames names, DiscImage& image)
{
    std::vector<Folder> folders{{root.block, root.length, "", 0}};
    std::set<std::uint64_t> visited;
    std::vector<unsigned char> block(DISC_BLOCK_SIZE);
    for (std::size_t next = 0; next < folders.size(); ++next) {
        // A copy, since folders grows while this one is read.
        const Folder folder = folders[next];
        std::string where = folder.path.empty() ? "the root folder"
                                                : "the folder " + quoted(folder.path.substr(0, folder.path.size() - 1));
        if (!visited.insert(folder.block).second)
            return refuse(image, "The image is damaged: " + where + " leads back to a folder above it.");
        if (!inside(reader, folder.block, folder.length))
            return refuse(image, "The image is cut short or damaged: " + where + " lies past its end.");
        std::uint64_t count = blocks_for(folder.length);
        if (count > reader.budget)
            return refuse(image, "The image is damaged: its folders hold more than the whole image.");
        reader.budget -= count;
        PendingFile pending;
        for (std::uint64_t b = 0; b < count; ++b) {
            if (!read_block(reader, folder.block + b, block.data()))
                return refuse(image, "The image could not be read.");
            std::size_t end = std::min<std::uint64_t>(DISC_BLOCK_SIZE, folder.length - b * DISC_BLOCK_SIZE);
            // Records never cross a block's end; a zero length byte pads to it.
            for (std::size_t at = 0; at < end && block[at] != 0;) {
                Record record;
                if (!parse_record(block.data() + at, end - at, record))
                    break;
                at += block[at];
                if (is_dot_entry(record) || (record.flags & FLAG_ASSOCIATED))
                    continue;
                RockRidge rr;
                if (names == DISC_NAMES_ROCK_RIDGE && record.system_use_length > reader.skip &&
                    !read_system_use(reader, record.system_use + reader.skip,
                                     record.system_use_length - reader.skip, rr))
                    return refuse(image, "The image could not be read.");
                if (rr.relocated || rr.symbolic_link)
                    continue;
                std::string name = record_name(record, names, rr);
                // The later pieces of a file carry its name again; only the
                // first one's counts.
                if (name.empty() && !pending.open)
                    continue;
                std::string path = folder.path + name;
                reader.path_bytes += path.size() + 1;
                if (reader.path_bytes > PATH_BYTES_LIMIT)
                    return refuse(image, "The image lists more files than this reader can hold.");
                bool is_folder = (record.flags & FLAG_DIRECTORY) != 0 || rr.child_link;
                if (is_folder && !pending.open) {
                    if (folder.depth + 1 > DEPTH_LIMIT)
                        return refuse(image, "The image's folders nest deeper than 64 levels.");
                    Folder child{record.block, record.length, path + "/", folder.depth + 1};
                    if (rr.child_link) {
                        std::string why = follow_child_link(reader, rr.child_block, child);
                        if (!why.empty())
                            return refuse(image, why);
                    }
                    folders.push_back(std::move(child));
                    continue;
                }
                if (record.interleaved)
                    return refuse(image, "The file " + quoted(path) +
                                         " is stored interleaved, which this reader cannot read.");
                if (!pending.open) {
                    pending.open = true;
                    pending.file = DiscFile{};
                    pending.file.path = path;
                }
                if (!add_extent(reader, pending.file, record))
                    return refuse(image, "The image is cut short or damaged: the file " + quoted(pending.file.path) +
                                         " lies past its end.");
                if (record.flags & FLAG_MULTI_EXTENT)
                    continue;
                image.files.push_back(std::move(pending.file));
                pending.open = false;
            }
        }
        if (pending.open)
            return refuse(image, "The image is damaged: the file " + quoted(pending.file.path) +
                                 " lacks its last piece.");
    }
    return DISC_OK;
}

bool is_joliet(const unsigned char* descriptor)
{
    const unsigned char* escape = descriptor + 88;
    return escape[0] == 0x25 && escape[1] == 0x2F &&
           (escape[2] == 0x40 || escape[2] == 0x43 || escape[2] == 0x45);
}

}  // namespace

DiscStatus disc_open(const DiscSource& source, DiscImage& image, const DiscLayout* layout)
{
    image = DiscImage{};
    if (layout)
        image.layout = *layout;
    else if (!find_layout(source, image.layout))
        return DISC_NOT_AN_IMAGE;
    Reader reader{};
    reader.source = &source;
    reader.layout = image.layout;
    reader.blocks = whole_blocks(source.image_size, image.layout);
    reader.budget = 2 * reader.blocks + 64;
    reader.continuation_block = ~std::uint64_t{0};

    unsigned char descriptor[DISC_BLOCK_SIZE];
    unsigned char primary_root[34], joliet_root[34];
    bool have_primary = false, have_joliet = false;
    for (unsigned i = 0; i < DESCRIPTOR_LIMIT; ++i) {
        if (16 + i >= reader.blocks)
            break;
        if (!read_block(reader, 16 + i, descriptor))
            return refuse(image, "The image could not be read.");
        if (!is_volume_descriptor(descriptor) || descriptor[0] == 255)
            break;
        if (descriptor[0] == 1 && !have_primary) {
            if (le16(descriptor + 128) != DISC_BLOCK_SIZE)
                return refuse(image, "The image's blocks are " + std::to_string(le16(descriptor + 128)) +
                                     " bytes long; this reader reads only blocks of 2048 bytes.");
            std::memcpy(primary_root, descriptor + 156, 34);
            have_primary = true;
        } else if (descriptor[0] == 2 && !have_joliet && is_joliet(descriptor) &&
                   le16(descriptor + 128) == DISC_BLOCK_SIZE) {
            std::memcpy(joliet_root, descriptor + 156, 34);
            have_joliet = true;
        }
    }
    Record root;
    if (!have_primary || !parse_record(primary_root, 34, root))
        return refuse(image, "The image has no readable primary volume descriptor.");

    // Rock Ridge is in use where the root's "." record starts with an SP entry.
    image.names = DISC_NAMES_ISO9660;
    unsigned char first[DISC_BLOCK_SIZE];
    Record self;
    if (root.length > 0 && root.block < reader.blocks) {
        if (!read_block(reader, root.block, first))
            return refuse(image, "The image could not be read.");
        RockRidge rr;
        Reader probe = reader;
        if (parse_record(first, DISC_BLOCK_SIZE, self) &&
            !read_system_use(probe, self.system_use, self.system_use_length, rr))
            return refuse(image, "The image could not be read.");
        if (rr.has_sp) {
            image.names = DISC_NAMES_ROCK_RIDGE;
            reader.skip = rr.sp_skip;
        }
    }
    if (image.names != DISC_NAMES_ROCK_RIDGE && have_joliet) {
        Record joliet;
        if (parse_record(joliet_root, 34, joliet)) {
            image.names = DISC_NAMES_JOLIET;
            root = joliet;
        }
    }
    return walk(reader, root, image.names, image);
}

bool disc_is_article_name(const std::string& path)
{
    if (path.size() < 4)
        return false;
    const char* end = path.c_str() + path.size() - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'a' && (end[2] | 0x20) == 'r' && (end[3] | 0x20) == 't';
}

bool disc_plan(const DiscSource& source, const DiscImage& image, const DiscFile& file, DiscPlan& plan,
               std::string& why)
{
    (void)source;
    plan = DiscPlan{image.layout.sector_size, image.layout.data_offset, 0, {}};
    if (!file.unreadable.empty()) {
        why = file.unreadable;
        return false;
    }
    for (const DiscExtent& extent : file.extents) {
        plan.pieces.push_back({DISC_PIECE_COPY, false, extent.start, 0, extent.length, extent.length});
        plan.size += extent.length;
    }
    return true;
}

bool disc_read_file(const DiscSource& source, const DiscImage& image, const DiscFile& file,
                    bool (*write)(void* context, const unsigned char* data, std::size_t size),
                    void* context, std::string& why)
{
    DiscPlan plan;
    if (!disc_plan(source, image, file, plan, why))
        return false;
    unsigned char payload[DISC_BLOCK_SIZE];
    for (const DiscPiece& piece : plan.pieces) {
        std::uint64_t done = 0;
        for (std::uint64_t sector = piece.sector; done < piece.length; sector += plan.sector_size) {
            std::uint32_t skip = done == 0 ? piece.skip : 0;
            std::size_t size = std::min<std::uint64_t>(DISC_BLOCK_SIZE - skip, piece.length - done);
            if (!read_bytes(source, sector + plan.data_offset + skip, payload, size)) {
                why = "The image could not be read.";
                return false;
            }
            if (!write(context, payload, size)) {
                why = "The bytes could not be written.";
                return false;
            }
            done += size;
        }
    }
    return true;
}
