// SPDX-License-Identifier: MIT
// Reads cue sheets, CloneCD and Alcohol descriptors and Nero footers, and
// names the compressed containers it does not read.
//
// Every form is turned into one list of tracks (session, data or audio,
// file, where its INDEX 01 sector starts in that file, its sector size and
// where the 2,048 bytes of a block lie in a sector, its logical block),
// and one rule picks the track that holds the disc's files: the first data
// track of the last session that has one, since a later session's volume
// descriptors lead to the files of all the earlier ones.
//
// Layouts: CDRWIN cue sheet syntax; CloneCD's INI keys; Alcohol's MDS
// header (88 bytes), session blocks (24) and track blocks (80); Nero's
// footer and its big-endian chunks (CUES/CUEX, DAOI/DAOX, ETNF/ETN2).

#include "disc_sheet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr std::size_t SHEET_LIMIT = 1u << 20;
// Nero chunks followed, and bytes of them read, before the chain is taken
// for damaged.
constexpr unsigned CHUNK_LIMIT = 256;
// Between the end of one session and the first block of the next lie its
// lead-out, the next one's lead-in and the first track's pregap: 6,750 +
// 4,500 + 150 blocks after the first session, 2,250 + 4,500 + 150 after
// a later one.
constexpr std::int64_t FIRST_SESSION_GAP = 11400;
constexpr std::int64_t LATER_SESSION_GAP = 6900;
// Sectors of a data track searched for its root folder.
constexpr std::uint64_t ROOT_SEARCH_LIMIT = 1u << 16;

// Alcohol MDS: the header's fields, a session block's, a track block's.
constexpr std::size_t MDS_HEADER_SIZE = 88;
constexpr std::size_t MDS_SESSIONS = 20;           // 16 bits: how many sessions
constexpr std::size_t MDS_SESSION_BLOCKS = 80;     // 32 bits: where the session blocks start
constexpr std::size_t MDS_SESSION_SIZE = 24;
constexpr std::size_t MDS_SESSION_ALL_BLOCKS = 10; // 8 bits: track blocks, lead-in ones too
constexpr std::size_t MDS_SESSION_TRACKS = 20;     // 32 bits: where its track blocks start
constexpr std::size_t MDS_TRACK_SIZE = 80;
constexpr std::size_t MDS_TRACK_MODE = 0;
constexpr std::size_t MDS_TRACK_ADR_CONTROL = 2;
constexpr std::size_t MDS_TRACK_POINT = 4;
constexpr std::size_t MDS_TRACK_SECTOR_SIZE = 16;  // 16 bits
constexpr std::size_t MDS_TRACK_START_SECTOR = 36; // 32 bits
constexpr std::size_t MDS_TRACK_START_OFFSET = 40; // 64 bits, in the .mdf
constexpr std::size_t MDS_TRACK_FOOTER = 52;       // 32 bits: where its file's name is told
constexpr std::size_t MDS_FOOTER_SIZE = 16;        // name offset, wide-character flag (32 bits each)

// Nero DAOI/DAOX: a header, then one entry per track.
constexpr std::size_t NRG_DAO_HEADER_SIZE = 22;
constexpr std::size_t NRG_DAO_FIRST_TRACK = 20;
constexpr std::size_t NRG_DAO_LAST_TRACK = 21;
constexpr std::size_t NRG_DAO_SECTOR_SIZE = 12;    // 16 bits, after the ISRC
constexpr std::size_t NRG_DAO_MODE = 14;
constexpr std::size_t NRG_DAO_OFFSETS = 18;        // index 0, index 1, end: 32 or 64 bits each

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }
std::uint32_t be32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint64_t be64(const unsigned char* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }
std::uint32_t be16(const unsigned char* p) { return p[0] << 8 | p[1]; }

bool read_bytes(const DiscSource& source, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    if (offset > source.image_size || size > source.image_size - offset)
        return false;
    return source.read(source.context, offset, buffer, size);
}

struct Track {
    unsigned number = 0;
    unsigned session = 1;
    bool data = false;
    DiscReason unreadable;        // why a data track's blocks cannot be read
    std::string file;
    unsigned sector_size = 2352;
    unsigned data_offset = 0;
    std::uint64_t offset = 0;     // where its INDEX 01 sector starts in file
    std::int64_t block = 0;       // the logical block of that sector
    bool block_known = true;
};

DiscSheetKind fail(DiscSheet& sheet, DiscSheetKind kind, const DiscReason& refusal)
{
    sheet.kind = kind;
    sheet.refusal = refusal;
    return kind;
}

// Why a line or a track cannot be read, by its number, with a figure.
DiscReason at_number(DiscReasonCode code, std::uint64_t number, std::uint64_t value = 0)
{
    DiscReason reason = disc_reason(code);
    reason.number = number;
    reason.value = value;
    return reason;
}

// The first data track of the last session that holds one, as the sheet.
DiscSheetKind choose(DiscSheet& sheet, DiscSheetKind kind, const std::vector<Track>& tracks)
{
    const Track* chosen = nullptr;
    for (const Track& track : tracks)
        if (track.data && (chosen == nullptr || track.session > chosen->session))
            chosen = &track;
    if (chosen == nullptr)
        return fail(sheet, kind, disc_reason(tracks.empty() ? DISC_SHEET_NO_TRACKS : DISC_SHEET_ONLY_AUDIO));
    if (disc_reason_given(chosen->unreadable))
        return fail(sheet, kind, chosen->unreadable);
    if (chosen->block_known && (chosen->block < 0 || chosen->block > 0xFFFFFFFF))
        return fail(sheet, kind, disc_reason(DISC_SHEET_BLOCK_OUT_OF_RANGE));
    sheet.kind = kind;
    sheet.data_file = chosen->file;
    sheet.layout.sector_size = chosen->sector_size;
    sheet.layout.data_offset = chosen->data_offset;
    sheet.layout.track_offset = chosen->offset;
    sheet.layout.track_block = chosen->block_known ? static_cast<std::uint32_t>(chosen->block) : 0;
    // The volume descriptors of an ISO 9660 track are at its 16th block,
    // whatever tracks come before it in its session.
    sheet.layout.session_block = sheet.layout.track_block;
    sheet.track_block_guessed = !chosen->block_known;
    for (const Track& track : tracks) {
        if (!track.data || disc_reason_given(track.unreadable) || !track.block_known || track.file != chosen->file ||
            track.block < 0 || track.block > 0xFFFFFFFF)
            continue;
        std::uint32_t block = static_cast<std::uint32_t>(track.block);
        sheet.data_tracks.push_back({track.sector_size, track.data_offset, track.offset, block, block});
    }
    return kind;
}

std::string read_head(const DiscSource& file, std::size_t limit)
{
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(file.image_size, limit)), '\0');
    if (!head.empty() && !read_bytes(file, 0, reinterpret_cast<unsigned char*>(&head[0]), head.size()))
        head.clear();
    return head;
}

// A sheet's text: no control bytes but tab, CR and LF (a UTF-8 byte order
// mark is allowed first), so that an article file, whose records are cut
// at 0x01, or an image is never taken for one.
bool is_text(const std::string& bytes)
{
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return false;
    return !bytes.empty();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t\r");
        std::size_t last = line.find_last_not_of(" \t\r");
        lines.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
        start = end + 1;
    }
    return lines;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The words of a cue sheet's line; a word in double quotes may hold blanks.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
        } else if (line[at] == '"') {
            std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos)
                end = line.size();
            words.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            std::size_t end = line.find_first_of(" \t", at);
            if (end == std::string::npos)
                end = line.size();
            words.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

// A file named by a sheet is looked for beside it: only the name's last
// step is kept, so that no sheet leads the reader elsewhere.
std::string last_step(const std::string& name)
{
    std::size_t slash = name.find_last_of("/\\:");
    std::string step = slash == std::string::npos ? name : name.substr(slash + 1);
    return step == "." || step == ".." ? "" : step;
}

// name with its extension replaced by extension, in the case the old one
// was in: DISC.CCD gives DISC.IMG, disc.ccd disc.img.
std::string beside(const std::string& name, const std::string& extension)
{
    std::string step = last_step(name);
    std::size_t dot = step.rfind('.');
    std::string old = dot == std::string::npos ? "" : step.substr(dot + 1);
    if (dot != std::string::npos)
        step.erase(dot);
    bool upper_case = !old.empty() && upper(old) == old && old.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    return step + "." + (upper_case ? upper(extension) : extension);
}

// "mm:ss:ff" as a count of frames (75 a second), or -1.
std::int64_t frames_of(const std::string& msf)
{
    unsigned parts[3] = {};
    unsigned part = 0, digits = 0;
    for (char c : msf) {
        if (c == ':' && part < 2 && digits > 0) {
            ++part;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 4) {
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else {
            return -1;
        }
    }
    if (part != 2 || digits == 0 || parts[1] >= 60 || parts[2] >= 75)
        return -1;
    return (static_cast<std::int64_t>(parts[0]) * 60 + parts[1]) * 75 + parts[2];
}

bool number_of(const std::string& text, std::int64_t& value)
{
    std::size_t at = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++at;
    int base = 10;
    if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at >= text.size() || text.size() - at > 10)
        return false;
    value = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        int digit = c >= '0' && c <= '9' ? c - '0' : base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * base + digit;
    }
    if (negative)
        value = -value;
    return true;
}

// The sector size and the payload's place of a cue sheet's track mode; 0
// for audio; false for a mode it does not know.
bool cue_mode(const std::string& mode, bool& data, unsigned& sector_size, unsigned& data_offset)
{
    static const struct {
        const char* name;
        bool data;
        unsigned sector_size, data_offset;
    } modes[] = {
        {"AUDIO", false, 2352, 0}, {"CDG", false, 2448, 0},
        {"MODE1/2048", true, 2048, 0}, {"MODE1/2352", true, 2352, 16},
        {"MODE2/2048", true, 2048, 0}, {"MODE2/2336", true, 2336, 8}, {"MODE2/2352", true, 2352, 24},
        {"MODE2/2324", true, 2324, 0}, {"CDI/2336", true, 2336, 8}, {"CDI/2352", true, 2352, 24},
    };
    for (const auto& m : modes) {
        if (mode == m.name) {
            data = m.data;
            sector_size = m.sector_size;
            data_offset = m.data_offset;
            return true;
        }
    }
    return false;
}

const char* const CUE_COMMANDS[] = {"CATALOG", "CDTEXTFILE", "FILE", "FLAGS", "INDEX", "ISRC", "PERFORMER",
                                    "POSTGAP", "PREGAP", "REM", "SONGWRITER", "TITLE", "TRACK"};

bool is_cue_command(const std::string& word)
{
    for (const char* command : CUE_COMMANDS)
        if (word == command)
            return true;
    return false;
}

// A cue sheet: text whose every line starts with a cue command, with a
// FILE and a TRACK among them.
bool looks_like_cue(const std::vector<std::string>& lines)
{
    bool file = false, track = false;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        std::vector<std::string> words = words_of(line);
        std::string command = upper(words[0]);
        if (!is_cue_command(command))
            return false;
        file |= command == "FILE";
        track |= command == "TRACK";
    }
    return file && track;
}

// Where each track's INDEX 01 lies: in its file, a track's sectors are of
// its own size, so its start is the sum of the earlier tracks' sectors
// times theirs; on the disc, INDEX 01 of the first track is block 0, a
// later track is as far on as the file says (plus any PREGAP and
// POSTGAP, which no file holds), and a new session starts one gap of
// lead-out and lead-in after the last one's end.  A track in a FILE after
// the first has a block no sheet gives: the earlier files' lengths decide
// it.
struct CueTrack {
    Track track;
    std::int64_t start = -1;    // its first index's frame in its file
    std::int64_t index1 = -1;   // its INDEX 01's frame
    std::int64_t pregap = 0;
    std::int64_t postgap = 0;
    bool first_in_file = false;
    bool new_session = false;
    bool binary = true;
};

DiscSheetKind read_cue(const std::vector<std::string>& lines, DiscSheet& sheet)
{
    std::vector<CueTrack> tracks;
    std::string file;
    bool file_binary = true, file_fresh = false;
    unsigned session = 1;
    bool session_fresh = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty())
            continue;
        std::vector<std::string> words = words_of(lines[n]);
        std::string command = upper(words[0]);
        const std::uint64_t line = n + 1;
        if (command == "REM") {
            std::int64_t number;
            if (words.size() >= 3 && upper(words[1]) == "SESSION" && number_of(words[2], number) &&
                number >= 1 && number <= 99) {
                if (static_cast<unsigned>(number) < session)
                    return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_EARLIER_SESSION, line));
                session_fresh |= static_cast<unsigned>(number) != session;
                session = static_cast<unsigned>(number);
            }
        } else if (command == "FILE") {
            if (words.size() < 2 || words[1].empty())
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_NAMES_NO_FILE, line));
            file = words[1];
            std::string type = words.size() >= 3 ? upper(words[2]) : "BINARY";
            file_binary = type == "BINARY";
            file_fresh = true;
        } else if (command == "TRACK") {
            CueTrack t;
            std::int64_t number;
            if (file.empty())
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_TRACK_BEFORE_FILE, line));
            if (words.size() < 3 || !number_of(words[1], number) || number < 1 || number > 99 ||
                !cue_mode(upper(words[2]), t.track.data, t.track.sector_size, t.track.data_offset))
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_UNKNOWN_TRACK, line));
            t.track.number = static_cast<unsigned>(number);
            t.track.session = session;
            t.track.file = file;
            t.binary = file_binary;
            t.first_in_file = file_fresh;
            t.new_session = session_fresh && !tracks.empty();
            file_fresh = session_fresh = false;
            tracks.push_back(t);
        } else if (command == "INDEX" || command == "PREGAP" || command == "POSTGAP") {
            if (tracks.empty())
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_INDEX_BEFORE_TRACK, line));
            CueTrack& t = tracks.back();
            std::int64_t index = 1;
            std::string time = words.size() >= 2 ? words[1] : "";
            if (command == "INDEX" && (words.size() < 3 || !number_of(words[1], index) || index < 0 || index > 99))
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_UNKNOWN_INDEX, line));
            if (command == "INDEX")
                time = words[2];
            std::int64_t frames = frames_of(time);
            if (frames < 0)
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_LINE_NO_TIME, line));
            if (command == "PREGAP") {
                t.pregap = frames;
            } else if (command == "POSTGAP") {
                t.postgap = frames;
            } else {
                if (t.start < 0)
                    t.start = frames;
                if (index == 1)
                    t.index1 = frames;
            }
        }
    }

    std::vector<Track> found;
    std::uint64_t file_bytes = 0;     // where the track's first index lies in its file
    std::int64_t disc_minus_file = 0; // the block of a frame of this file, less the frame
    bool known = true;
    const CueTrack* previous = nullptr;
    for (CueTrack& t : tracks) {
        const unsigned which = t.track.number;
        if (t.index1 < 0 || t.index1 < t.start)
            return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_TRACK_NO_INDEX, which));
        if (t.first_in_file) {
            // Frames count from the file's start, in the first track's sectors.
            file_bytes = static_cast<std::uint64_t>(t.start) * t.track.sector_size;
            // The disc's first track's INDEX 01 is block 0; a later file's
            // frames have no known block.
            known = previous == nullptr;
            disc_minus_file = -t.index1;
        } else {
            if (t.start < previous->start)
                return fail(sheet, DISC_SHEET_CUE, at_number(DISC_SHEET_TRACK_BEFORE_PREVIOUS, which));
            file_bytes += static_cast<std::uint64_t>(t.start - previous->start) * previous->track.sector_size;
        }
        if (previous && t.new_session && !t.first_in_file) {
            // The block just past the last session's end, then the gap.
            std::int64_t end = t.start + disc_minus_file + previous->postgap;
            std::int64_t gap = previous->track.session == 1 ? FIRST_SESSION_GAP : LATER_SESSION_GAP;
            disc_minus_file = end + gap - t.index1;
        } else if (previous && !t.first_in_file) {
            disc_minus_file += previous->postgap + t.pregap;
        }
        t.track.offset = file_bytes + static_cast<std::uint64_t>(t.index1 - t.start) * t.track.sector_size;
        t.track.block = t.index1 + disc_minus_file;
        t.track.block_known = known;
        if (t.track.data && !t.binary)
            t.track.unreadable = at_number(DISC_SHEET_TRACK_NOT_BINARY, which);
        else if (t.track.data && t.track.sector_size == 2324)
            t.track.unreadable = at_number(DISC_SHEET_TRACK_MODE2_FORM2, which);
        std::string name = last_step(t.track.file);
        if (name.empty())
            t.track.unreadable = at_number(DISC_SHEET_TRACK_FILE_UNNAMED, which);
        t.track.file = name;
        found.push_back(t.track);
        previous = &t;
    }
    return choose(sheet, DISC_SHEET_CUE, found);
}

// CloneCD: an INI file.  Each track is an [Entry n] with Point 1-99 (its
// PLBA is its INDEX 01 block, bit 0x04 of its Control marks data), each
// session's lead-out an entry with Point 0xA2, and a [TRACK n] gives a
// track's MODE.  The .img holds every track's sectors from INDEX 01 to the
// next track or the session's lead-out, one after another, with nothing
// of the gaps between sessions.
DiscSheetKind read_ccd(const std::vector<std::string>& lines, const std::string& name, DiscSheet& sheet)
{
    struct Entry {
        std::int64_t session = 1, point = -1, control = 0, plba = 0;
        bool has_plba = false;
    };
    std::map<std::int64_t, Entry> entries;
    std::map<std::int64_t, std::int64_t> modes;
    std::string section;
    std::int64_t section_number = 0;
    bool scrambled = false;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            std::string inside = upper(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            std::size_t blank = inside.find(' ');
            section = inside.substr(0, blank);
            if (blank == std::string::npos || !number_of(inside.substr(blank + 1), section_number))
                section_number = -1;
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = upper(line.substr(0, equals));
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string text = line.substr(equals + 1);
        text.erase(0, text.find_first_not_of(" \t"));
        std::int64_t value;
        if (!number_of(text, value))
            continue;
        if (section == "DISC" && key == "DATATRACKSSCRAMBLED" && value != 0)
            scrambled = true;
        if (section_number < 0)
            continue;
        if (section == "ENTRY") {
            Entry& entry = entries[section_number];
            if (key == "SESSION")
                entry.session = value;
            else if (key == "POINT")
                entry.point = value;
            else if (key == "CONTROL")
                entry.control = value;
            else if (key == "PLBA") {
                entry.plba = value;
                entry.has_plba = true;
            }
        } else if (section == "TRACK" && key == "MODE") {
            modes[section_number] = value;
        }
    }
    std::map<std::int64_t, Entry> by_point;  // tracks, in the disc's order
    std::map<std::int64_t, std::int64_t> lead_outs;
    for (const auto& item : entries) {
        const Entry& entry = item.second;
        if (!entry.has_plba)
            continue;
        if (entry.point >= 1 && entry.point <= 99)
            by_point[entry.point] = entry;
        else if (entry.point == 0xA2)
            lead_outs[entry.session] = entry.plba;
    }
    std::vector<Track> found;
    std::uint64_t offset = 0;
    for (auto it = by_point.begin(); it != by_point.end(); ++it) {
        const Entry& entry = it->second;
        Track track;
        track.number = static_cast<unsigned>(it->first);
        track.session = static_cast<unsigned>(std::max<std::int64_t>(1, std::min<std::int64_t>(entry.session, 99)));
        track.data = (entry.control & 0x04) != 0;
        track.file = beside(name, "img");
        track.sector_size = 2352;
        auto mode = modes.find(it->first);
        // A data track whose MODE is not told is taken for mode 1, the
        // usual kind.
        std::int64_t m = mode == modes.end() ? 1 : mode->second;
        track.data_offset = m == 2 ? 24 : 16;
        if (track.data && m != 1 && m != 2)
            track.unreadable = at_number(DISC_SHEET_TRACK_UNKNOWN_MODE, track.number, static_cast<std::uint64_t>(m));
        track.offset = offset;
        track.block = entry.plba;
        found.push_back(track);
        // The track's sectors in the .img run to the next track of its
        // session, or to the session's lead-out.
        auto next = std::next(it);
        std::int64_t end;
        if (next != by_point.end() && next->second.session == entry.session)
            end = next->second.plba;
        else if (lead_outs.count(entry.session))
            end = lead_outs[entry.session];
        else if (next != by_point.end())
            end = next->second.plba - (entry.session == 1 ? FIRST_SESSION_GAP : LATER_SESSION_GAP);
        else
            end = entry.plba;
        if (end < entry.plba)
            return fail(sheet, DISC_SHEET_CCD, at_number(DISC_SHEET_TRACK_ENDS_BEFORE_START, track.number));
        offset += static_cast<std::uint64_t>(end - entry.plba) * 2352;
    }
    // Scrambled sectors are as the disc's surface holds them, before the
    // drive unscrambles them: no block is readable as it stands.
    if (scrambled)
        for (Track& track : found)
            if (track.data)
                track.unreadable = disc_reason(DISC_SHEET_TRACKS_SCRAMBLED);
    return choose(sheet, DISC_SHEET_CCD, found);
}

// The payload's place in a sector of size bytes: mode 1 or mode 2 (form
// 1) where the sector is raw; false for a size no data track has.
bool payload_place(unsigned sector_size, bool mode2, unsigned& data_offset)
{
    if (sector_size == 2048)
        data_offset = 0;
    else if (sector_size == 2336)
        data_offset = 8;
    else if (sector_size == 2352 || sector_size == 2448)
        data_offset = mode2 ? 24 : 16;
    else
        return false;
    return true;
}

// An MDS names its image in a footer: "*.mdf" for the same name as its own.
std::string mds_file_name(const std::string& head, std::size_t footer, const std::string& name)
{
    std::string fallback = beside(name, "mdf");
    if (footer == 0 || footer > head.size() || head.size() - footer < MDS_FOOTER_SIZE)
        return fallback;
    const auto* p = reinterpret_cast<const unsigned char*>(head.data());
    std::size_t at = le32(p + footer);
    bool wide = le32(p + footer + 4) != 0;
    std::string file;
    for (; at < head.size() && file.size() < 1024; at += wide ? 2 : 1) {
        std::uint32_t c = p[at];
        if (wide) {
            if (at + 1 >= head.size())
                break;
            c |= p[at + 1] << 8;
        }
        if (c == 0)
            break;
        // UTF-8, as every name this reader gives.
        if (c < 0x80) {
            file += static_cast<char>(c);
        } else if (c < 0x800) {
            file += static_cast<char>(0xC0 | c >> 6);
            file += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            file += static_cast<char>(0xE0 | c >> 12);
            file += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            file += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (file.size() > 1 && file[0] == '*' && file[1] == '.')
        return file.find_first_of("/\\:") == std::string::npos ? beside(name, file.substr(2)) : fallback;
    file = last_step(file);
    return file.empty() ? fallback : file;
}

DiscSheetKind read_mds(const std::string& head, const std::string& name, DiscSheet& sheet)
{
    const auto* p = reinterpret_cast<const unsigned char*>(head.data());
    if (head.size() < MDS_HEADER_SIZE)
        return fail(sheet, DISC_SHEET_MDS, disc_reason(DISC_SHEET_CUT_SHORT));
    unsigned sessions = le16(p + MDS_SESSIONS);
    std::size_t session_blocks = le32(p + MDS_SESSION_BLOCKS);
    std::vector<Track> found;
    for (unsigned s = 0; s < sessions && s < 99; ++s) {
        std::size_t at = session_blocks + s * MDS_SESSION_SIZE;
        if (session_blocks > head.size() || at + MDS_SESSION_SIZE > head.size())
            return fail(sheet, DISC_SHEET_MDS, disc_reason(DISC_SHEET_SESSIONS_PAST_END));
        unsigned blocks = p[at + MDS_SESSION_ALL_BLOCKS];
        std::size_t track_blocks = le32(p + at + MDS_SESSION_TRACKS);
        for (unsigned b = 0; b < blocks; ++b) {
            std::size_t t = track_blocks + b * MDS_TRACK_SIZE;
            if (track_blocks > head.size() || t + MDS_TRACK_SIZE > head.size())
                return fail(sheet, DISC_SHEET_MDS, disc_reason(DISC_SHEET_TRACKS_PAST_END));
            unsigned point = p[t + MDS_TRACK_POINT];
            if (point < 1 || point > 99)
                continue;   // the lead-in's entries
            Track track;
            track.number = point;
            track.session = s + 1;
            // The mode's low four bits: 9 audio, 0xA mode 1, 0xB mode 2,
            // 0xC mode 2 form 1, 0xD mode 2 form 2; DVD images give 2.
            unsigned mode = p[t + MDS_TRACK_MODE] & 0x0F;
            track.data = mode != 9 && (mode >= 0xA || (p[t + MDS_TRACK_ADR_CONTROL] & 0x04) != 0);
            track.sector_size = le16(p + t + MDS_TRACK_SECTOR_SIZE);
            track.block = static_cast<std::int32_t>(le32(p + t + MDS_TRACK_START_SECTOR));
            track.offset = le64(p + t + MDS_TRACK_START_OFFSET);
            track.file = mds_file_name(head, le32(p + t + MDS_TRACK_FOOTER), name);
            if (track.data && mode == 0xD)
                track.unreadable = at_number(DISC_SHEET_TRACK_MODE2_FORM2, point);
            else if (track.data && !payload_place(track.sector_size, mode == 0xB || mode == 0xC, track.data_offset))
                track.unreadable = at_number(DISC_SHEET_TRACK_SECTOR_SIZE, point, track.sector_size);
            found.push_back(track);
        }
    }
    return choose(sheet, DISC_SHEET_MDS, found);
}

// Nero's track modes: the sector size each stores, and whether it is
// data of mode 2.  0x07 and 0x10 are audio.
bool nrg_mode(unsigned mode, bool& data, unsigned& sector_size, bool& mode2)
{
    static const struct {
        unsigned char mode;
        bool data;
        unsigned short sector_size;
        bool mode2;
    } modes[] = {
        {0x00, true, 2048, false}, {0x02, true, 2048, true}, {0x03, true, 2336, true},
        {0x05, true, 2352, false}, {0x06, true, 2352, true}, {0x07, false, 2352, false},
        {0x0F, true, 2448, false}, {0x10, false, 2448, false}, {0x11, true, 2448, true},
    };
    for (const auto& m : modes) {
        if (m.mode == mode) {
            data = m.data;
            sector_size = m.sector_size;
            mode2 = m.mode2;
            return true;
        }
    }
    return false;
}

bool is_nrg_chunk(const unsigned char* id)
{
    static const char* const ids[] = {"CUES", "CUEX", "DAOI", "DAOX", "ETNF", "ETN2", "SINF",
                                      "MTYP", "CDTX", "DINF", "TOCT", "RELO", "END!", "AFNM"};
    for (const char* known : ids)
        if (std::memcmp(id, known, 4) == 0)
            return true;
    return false;
}

unsigned from_bcd(unsigned value) { return (value >> 4) * 10 + (value & 0x0F); }

// Where the footer says the chunks start: "NER5" and 64 bits in the last
// 12 bytes, or "NERO" and 32 bits in the last 8; 0 if neither.
std::uint64_t nrg_chain_start(const DiscSource& file, std::uint64_t& chain_end)
{
    unsigned char tail[12];
    if (file.image_size < 12 || !read_bytes(file, file.image_size - 12, tail, 12))
        return 0;
    if (std::memcmp(tail, "NER5", 4) == 0) {
        chain_end = file.image_size - 12;
        return be64(tail + 4);
    }
    if (std::memcmp(tail + 4, "NERO", 4) == 0) {
        chain_end = file.image_size - 8;
        return be32(tail + 8);
    }
    return 0;
}

void nrg_track(std::vector<Track>& tracks, unsigned number, unsigned session, unsigned mode, unsigned sector_size,
               std::uint64_t offset)
{
    Track track;
    track.number = number;
    track.session = session;
    unsigned mode_size = 2352;
    bool mode2 = false;
    if (!nrg_mode(mode, track.data, mode_size, mode2)) {
        track.data = true;
        track.unreadable = at_number(DISC_SHEET_TRACK_UNKNOWN_MODE, number, mode);
    }
    track.sector_size = sector_size ? sector_size : mode_size;
    if (track.data && !disc_reason_given(track.unreadable) && !payload_place(track.sector_size, mode2, track.data_offset))
        track.unreadable = at_number(DISC_SHEET_TRACK_SECTOR_SIZE, number, track.sector_size);
    track.offset = offset;
    tracks.push_back(track);
}

// The chunks: each a 4-byte name and a 32-bit size, then its bytes, one
// after another up to END!.  Each DAOI/DAOX (disc at once) or ETNF/ETN2
// (track at once) describes one session's tracks; a DAO track's block is
// its INDEX 01 in the cue chunk (CUES in minutes, seconds and frames from
// 150 blocks before block 0, CUEX in blocks), a TAO track's is its own.
DiscSheetKind read_nrg(const DiscSource& file, const std::uint64_t chain, std::uint64_t end, DiscSheet& sheet)
{
    std::uint64_t at = chain;
    std::vector<Track> tracks;
    std::map<unsigned, std::int64_t> cue_blocks;
    std::vector<unsigned char> chunk;
    std::size_t chunk_bytes = 0;
    unsigned session = 0, tao_number = 0;
    std::vector<bool> from_cue;  // of each track: whether its block comes from the cue chunk
    for (unsigned chunks = 0;; ++chunks) {
        unsigned char head[8];
        bool inside = chunks < CHUNK_LIMIT && at <= end && end - at >= 8 && read_bytes(file, at, head, 8);
        // A file that merely ends as a Nero footer does, pointing at no
        // chunk, is no Nero image.
        if (chunks == 0 && (!inside || !is_nrg_chunk(head)))
            return DISC_SHEET_NONE;
        if (!inside)
            return fail(sheet, DISC_SHEET_NRG, disc_reason(DISC_SHEET_CHUNKS_PAST_END));
        if (std::memcmp(head, "END!", 4) == 0)
            break;
        std::uint64_t size = be32(head + 4);
        if (size > end - at - 8 || size > SHEET_LIMIT - chunk_bytes)
            return fail(sheet, DISC_SHEET_NRG, disc_reason(DISC_SHEET_CHUNKS_PAST_END));
        bool cue = std::memcmp(head, "CUES", 4) == 0 || std::memcmp(head, "CUEX", 4) == 0;
        bool dao = std::memcmp(head, "DAOI", 4) == 0 || std::memcmp(head, "DAOX", 4) == 0;
        bool tao = std::memcmp(head, "ETNF", 4) == 0 || std::memcmp(head, "ETN2", 4) == 0;
        // Only the chunks that tell of tracks are read.
        chunk.resize(cue || dao || tao ? static_cast<std::size_t>(size) : 0);
        if (!chunk.empty() && !read_bytes(file, at + 8, chunk.data(), chunk.size()))
            return fail(sheet, DISC_SHEET_NRG, disc_reason(DISC_SHEET_UNREADABLE));
        chunk_bytes += chunk.size();
        const unsigned char* d = chunk.data();
        bool wide = head[3] == 'X' || head[3] == '2';
        if (cue) {
            for (std::size_t e = 0; e + 8 <= chunk.size(); e += 8) {
                if (from_bcd(d[e + 2]) != 1 || d[e + 1] == 0xAA)
                    continue;
                std::int64_t block = wide ? static_cast<std::int32_t>(be32(d + e + 4))
                                          : (static_cast<std::int64_t>(d[e + 5]) * 60 + d[e + 6]) * 75 + d[e + 7] - 150;
                cue_blocks[from_bcd(d[e + 1])] = block;
            }
        } else if (dao) {
            ++session;
            std::size_t entry = NRG_DAO_OFFSETS + (wide ? 24 : 12);
            if (chunk.size() < NRG_DAO_HEADER_SIZE)
                return fail(sheet, DISC_SHEET_NRG, disc_reason(DISC_SHEET_DAO_CUT_SHORT));
            unsigned first = d[NRG_DAO_FIRST_TRACK], last = d[NRG_DAO_LAST_TRACK];
            for (unsigned n = first; n <= last && n <= 99; ++n) {
                std::size_t e = NRG_DAO_HEADER_SIZE + (n - first) * entry;
                if (e + entry > chunk.size())
                    return fail(sheet, DISC_SHEET_NRG, disc_reason(DISC_SHEET_DAO_CUT_SHORT));
                const unsigned char* t = d + e;
                std::uint64_t index1 = wide ? be64(t + NRG_DAO_OFFSETS + 8) : be32(t + NRG_DAO_OFFSETS + 4);
                nrg_track(tracks, n, session, t[NRG_DAO_MODE], be16(t + NRG_DAO_SECTOR_SIZE), index1);
                from_cue.push_back(true);
            }
        } else if (tao) {
            ++session;
            std::size_t entry = wide ? 32 : 20;
            for (std::size_t e = 0; e + entry <= chunk.size() && tao_number < 99; e += entry) {
                const unsigned char* t = d + e;
                std::uint64_t offset = wide ? be64(t) : be32(t);
                std::size_t rest = wide ? 16 : 8;
                nrg_track(tracks, ++tao_number, session, be32(t + rest), 0, offset);
                tracks.back().block = be32(t + rest + 4);
                from_cue.push_back(false);
            }
        }
        at += 8 + size;
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!from_cue[i])
            continue;
        auto cue = cue_blocks.find(tracks[i].number);
        if (cue != cue_blocks.end()) {
            tracks[i].block = cue->second;
        } else if (i == 0) {
            tracks[i].block = 0;
        } else if (tracks[i].session == tracks[i - 1].session) {
            // Without a cue chunk, the blocks of one session follow on in
            // the file, pregaps and all.
            const Track& before = tracks[i - 1];
            tracks[i].block = before.block + static_cast<std::int64_t>((tracks[i].offset - std::min(tracks[i].offset, before.offset)) / before.sector_size);
            tracks[i].block_known = before.block_known;
        } else {
            tracks[i].block_known = false;
        }
    }
    DiscSheetKind kind = choose(sheet, DISC_SHEET_NRG, tracks);
    if (!disc_reason_given(sheet.refusal) && sheet.layout.track_offset >= chain) {
        sheet = DiscSheet{};
        return fail(sheet, kind, disc_reason(DISC_SHEET_TRACK_PAST_CHAIN));
    }
    return kind;
}

// Compressed containers, by the bytes they start with.
const char* container_of(const std::string& head)
{
    static const struct {
        const char* magic;
        std::size_t size;
        const char* name;
    } containers[] = {
        {"MComprHD", 8, "CHD"}, {"CISO", 4, "CISO"}, {"ZISO", 4, "ZISO"}, {"ECM\0", 4, "ECM"},
        {"DAA\0\0\0\0\0", 8, "DAA"}, {"IsZ!", 4, "ISZ"},
    };
    for (const auto& c : containers)
        if (head.size() >= c.size && std::memcmp(head.data(), c.magic, c.size) == 0)
            return c.name;
    return nullptr;
}

}  // namespace

DiscSheetKind disc_read_sheet(const DiscSource& file, const std::string& name, DiscSheet& sheet)
{
    sheet = DiscSheet{};
    // An image is read no further than its first bytes and its footer.
    const bool small = file.image_size <= SHEET_LIMIT;
    std::string head = read_head(file, small ? SHEET_LIMIT : 16);
    if (const char* container = container_of(head)) {
        sheet.kind = DISC_SHEET_CONTAINER;
        sheet.container = container;
        sheet.refusal.code = DISC_COMPRESSED_CONTAINER;
        sheet.refusal.text = container;
        return sheet.kind;
    }
    if (head.compare(0, 16, "MEDIA DESCRIPTOR") == 0)
        return read_mds(small ? head : read_head(file, SHEET_LIMIT), name, sheet);
    std::uint64_t chain_end = 0;
    if (std::uint64_t chain = nrg_chain_start(file, chain_end)) {
        DiscSheetKind kind = read_nrg(file, chain, chain_end, sheet);
        if (kind != DISC_SHEET_NONE)
            return kind;
        sheet = DiscSheet{};
    }
    // A sheet of text is small: a longer file is no sheet.  One written on
    // DOS may end in Ctrl-Z.
    while (!head.empty() && head.back() == '\x1A')
        head.pop_back();
    if (!small || !is_text(head))
        return sheet.kind;
    std::vector<std::string> lines = lines_of(head);
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty())
        ++first;
    if (first < lines.size() && upper(lines[first]) == "[CLONECD]")
        return read_ccd(lines, name, sheet);
    if (looks_like_cue(lines))
        return read_cue(lines, sheet);
    return sheet.kind;
}

bool disc_sheet_find_track_block(const DiscSource& data, DiscLayout& layout)
{
    const std::uint64_t size = layout.sector_size;
    if (size < DISC_BLOCK_SIZE + layout.data_offset || data.image_size < layout.track_offset)
        return false;
    std::uint64_t track_bytes = data.image_size - layout.track_offset;
    std::uint64_t sectors = track_bytes < layout.data_offset + DISC_BLOCK_SIZE
                                ? 0 : (track_bytes - layout.data_offset - DISC_BLOCK_SIZE) / size + 1;
    auto payload = [&](std::uint64_t sector) { return layout.track_offset + sector * size + layout.data_offset; };
    unsigned char descriptor[190];
    if (sectors <= 17 || !read_bytes(data, payload(16), descriptor, sizeof descriptor) ||
        std::memcmp(descriptor, "\x01" "CD001\x01", 7) != 0)
        return false;
    const unsigned char* root = descriptor + 156;
    std::uint64_t root_block = le32(root + 2) + root[1];
    // The root's first record is its own ".", which names the root's block.
    auto holds_root = [&](std::uint64_t sector) {
        unsigned char record[34];
        return read_bytes(data, payload(sector), record, sizeof record) && record[0] >= 34 && record[32] == 1 &&
               record[33] == 0 && (record[25] & 0x02) != 0 && le32(record + 2) + record[1] == root_block;
    };
    std::uint64_t guess = root_block - std::min<std::uint64_t>(root_block, layout.track_block);
    std::uint64_t found = ~std::uint64_t{0};
    if (guess > 16 && guess < sectors && holds_root(guess)) {
        found = guess;
    } else {
        std::uint64_t last = std::min({sectors - 1, root_block, 17 + ROOT_SEARCH_LIMIT});
        for (std::uint64_t sector = 17; sector <= last && found == ~std::uint64_t{0}; ++sector)
            if (holds_root(sector))
                found = sector;
    }
    if (found == ~std::uint64_t{0} || root_block - found > 0xFFFFFFFF)
        return false;
    layout.track_block = static_cast<std::uint32_t>(root_block - found);
    layout.session_block = layout.track_block;
    return true;
}
