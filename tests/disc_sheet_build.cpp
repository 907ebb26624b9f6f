// SPDX-License-Identifier: MIT
#include "disc_sheet_build.h"

#include <algorithm>
#include <map>

namespace {

std::string hex_byte(unsigned value)
{
    const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[value >> 4 & 15] + digits[value & 15];
}

void put_le(std::string& bytes, std::size_t at, std::uint64_t value, unsigned size)
{
    if (bytes.size() < at + size)
        bytes.resize(at + size, '\0');
    for (unsigned i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(value >> 8 * i);
}

std::string be(std::uint64_t value, unsigned size)
{
    std::string bytes(size, '\0');
    for (unsigned i = 0; i < size; ++i)
        bytes[size - 1 - i] = static_cast<char>(value >> 8 * i);
    return bytes;
}

unsigned bcd(unsigned value) { return value / 10 << 4 | value % 10; }

unsigned last_session(const std::vector<SheetTrack>& tracks)
{
    unsigned sessions = 1;
    for (const SheetTrack& t : tracks)
        sessions = std::max(sessions, t.session);
    return sessions;
}

}  // namespace

SheetTrack sheet_track(unsigned session, unsigned number, bool data, unsigned mode, unsigned sector_size,
                       std::int32_t block, std::uint64_t offset, std::uint64_t pregap, std::uint64_t end)
{
    SheetTrack t;
    t.session = session;
    t.number = number;
    t.data = data;
    t.mode = mode;
    t.sector_size = sector_size;
    t.block = block;
    t.offset = offset;
    t.pregap = pregap;
    t.end = end ? end : offset + 1000 * sector_size;
    return t;
}

std::string ccd_sheet(const std::vector<SheetTrack>& tracks, const std::vector<std::int32_t>& lead_outs)
{
    unsigned sessions = last_session(tracks);
    std::string entries;
    unsigned count = 0;
    auto entry = [&](unsigned session, unsigned point, unsigned control, std::int32_t plba) {
        entries += "[Entry " + std::to_string(count++) + "]\r\nSession=" + std::to_string(session) +
                   "\r\nPoint=" + hex_byte(point) + "\r\nADR=0x01\r\nControl=" + hex_byte(control) +
                   "\r\nTrackNo=0\r\nALBA=0\r\nZero=0\r\nPLBA=" + std::to_string(plba) + "\r\n";
    };
    for (unsigned s = 1; s <= sessions; ++s) {
        unsigned first = 99, last = 0;
        for (const SheetTrack& t : tracks)
            if (t.session == s) {
                first = std::min(first, t.number);
                last = std::max(last, t.number);
            }
        entry(s, 0xA0, 0x04, first * 4500);
        entry(s, 0xA1, 0x04, last * 4500);
        entry(s, 0xA2, 0x04, s <= lead_outs.size() ? lead_outs[s - 1] : 0);
        for (const SheetTrack& t : tracks)
            if (t.session == s)
                entry(s, t.number, t.data ? 0x04 : 0x00, t.block);
    }
    std::string text = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" + std::to_string(count) +
                       "\r\nSessions=" + std::to_string(sessions) + "\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n";
    for (unsigned s = 1; s <= sessions; ++s)
        text += "[Session " + std::to_string(s) + "]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
    text += entries;
    for (const SheetTrack& t : tracks)
        text += "[TRACK " + std::to_string(t.number) + "]\r\nMODE=" + std::to_string(t.mode) + "\r\nINDEX 1=" +
                std::to_string(t.block) + "\r\n";
    return text;
}

std::string mds_sheet(const std::vector<SheetTrack>& tracks, const std::string& image_name, bool wide)
{
    const unsigned sessions = last_session(tracks);
    std::string bytes(88, '\0');
    bytes.replace(0, 16, "MEDIA DESCRIPTOR");
    bytes[16] = 1;
    bytes[17] = 3;
    put_le(bytes, 20, sessions, 2);
    put_le(bytes, 80, 88, 4);
    const std::size_t session_blocks = 88;
    std::size_t track_blocks = session_blocks + 24 * sessions;
    std::size_t all_tracks = 0;
    std::vector<std::vector<SheetTrack>> by_session(sessions);
    for (const SheetTrack& t : tracks)
        by_session[t.session - 1].push_back(t);
    for (const auto& session : by_session)
        all_tracks += 3 + session.size();
    const std::size_t footer = track_blocks + 80 * all_tracks;
    const std::size_t name_at = footer + 16;
    bytes.resize(name_at, '\0');
    std::size_t block = track_blocks;
    for (unsigned s = 0; s < sessions; ++s) {
        std::size_t at = session_blocks + 24 * s;
        const auto& session = by_session[s];
        put_le(bytes, at + 0, static_cast<std::uint32_t>(session.empty() ? 0 : session.front().block - 150), 4);
        put_le(bytes, at + 8, s + 1, 2);
        bytes[at + 10] = static_cast<char>(3 + session.size());
        bytes[at + 11] = 3;
        put_le(bytes, at + 20, block, 4);
        for (unsigned point = 0xA0; point <= 0xA2; ++point) {
            bytes[block + 2] = 0x14;
            bytes[block + 4] = static_cast<char>(point);
            block += 80;
        }
        for (const SheetTrack& t : session) {
            bytes[block + 0] = static_cast<char>(t.mode);
            bytes[block + 1] = static_cast<char>(t.sector_size == 2448 ? 0x08 : 0x00);
            bytes[block + 2] = static_cast<char>(t.data ? 0x14 : 0x10);
            bytes[block + 4] = static_cast<char>(t.number);
            put_le(bytes, block + 16, t.sector_size, 2);
            put_le(bytes, block + 36, static_cast<std::uint32_t>(t.block), 4);
            put_le(bytes, block + 40, t.offset, 8);
            put_le(bytes, block + 48, 1, 4);
            put_le(bytes, block + 52, footer, 4);
            block += 80;
        }
    }
    put_le(bytes, footer, name_at, 4);
    put_le(bytes, footer + 4, wide ? 1 : 0, 4);
    for (char c : image_name) {
        bytes += c;
        if (wide)
            bytes += '\0';
    }
    bytes += std::string(wide ? 2 : 1, '\0');
    return bytes;
}

std::string nrg_chunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + be(body.size(), 4) + body;
}

std::string nrg_cue(const std::vector<SheetTrack>& tracks, bool cuex)
{
    std::string body;
    auto point = [&](unsigned control, unsigned track, unsigned index, std::int32_t block) {
        body += static_cast<char>(control);
        body += static_cast<char>(track);
        body += static_cast<char>(bcd(index));
        body += '\0';
        if (cuex) {
            body += be(static_cast<std::uint32_t>(block), 4);
        } else {
            unsigned frames = static_cast<unsigned>(block + 150);
            body += '\0';
            body += static_cast<char>(frames / 75 / 60);
            body += static_cast<char>(frames / 75 % 60);
            body += static_cast<char>(frames % 75);
        }
    };
    std::int32_t end = 0;
    for (const SheetTrack& t : tracks) {
        unsigned control = t.data ? 0x41 : 0x01;
        point(control, bcd(t.number), 0, t.block - 150);
        point(control, bcd(t.number), 1, t.block);
        end = t.block + static_cast<std::int32_t>((t.end - t.offset) / t.sector_size);
    }
    point(0x01, 0xAA, 1, end);
    return nrg_chunk(cuex ? "CUEX" : "CUES", body);
}

std::string nrg_dao(const std::vector<SheetTrack>& tracks, bool daox)
{
    std::string body = be(0, 4) + std::string(13, '\0') + '\0' + be(0, 2);
    body += static_cast<char>(tracks.front().number);
    body += static_cast<char>(tracks.back().number);
    unsigned size = daox ? 8 : 4;
    for (const SheetTrack& t : tracks)
        body += std::string(12, '\0') + be(t.sector_size, 2) + static_cast<char>(t.mode) + std::string(3, '\0') +
                be(t.pregap, size) + be(t.offset, size) + be(t.end, size);
    body.replace(0, 4, be(body.size(), 4));
    return nrg_chunk(daox ? "DAOX" : "DAOI", body);
}

std::string nrg_tao(const std::vector<SheetTrack>& tracks, bool etn2)
{
    std::string body;
    unsigned size = etn2 ? 8 : 4;
    for (const SheetTrack& t : tracks)
        body += be(t.offset, size) + be(t.end - t.offset, size) + be(t.mode, 4) + be(static_cast<std::uint32_t>(t.block), 4) +
                be(0, size);
    return nrg_chunk(etn2 ? "ETN2" : "ETNF", body);
}

std::string nrg_footer(std::uint64_t chain, bool ner5)
{
    return ner5 ? "NER5" + be(chain, 8) : "NERO" + be(chain, 4);
}

std::string nrg_image(const std::string& data, const std::string& chunks, bool ner5)
{
    return data + chunks + nrg_chunk("END!", "") + nrg_footer(data.size(), ner5);
}
