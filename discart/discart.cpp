// SPDX-License-Identifier: MIT
// DISCART: lists the files of a CD-ROM image, or writes one of them, the
// article file above all, as the disc holds it, with no mounting and no
// tool beside it.  The image may come as its sheet (.cue, .ccd, .mds), whose
// data file is read from beside it, or as a Nero .nrg.
//
// Unlike MIRELDOX, which keeps its original's silence, every failure says
// what went wrong in one line on the error stream and ends with a status of
// its own; standard output is never cut short without a failing status.

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "disc_image.h"
#include "disc_sheet.h"
#include "discart_words.h"
#include "platform.h"

namespace {

// The listing is written in pieces of about this size.
constexpr std::size_t LIST_WRITE_SIZE = 128 * 1024;

enum ExitStatus {
    EXIT_DONE = 0,
    EXIT_USAGE = 1,
    EXIT_CANNOT_READ = 2,    // the image cannot be opened or read, or it changed
    EXIT_REFUSED = 3,        // not an image, or one (or a file in it) the reader refuses
    EXIT_NO_SUCH_FILE = 4,   // no such file, or not exactly one article file for --article
    EXIT_WRITE_FAILED = 5,   // a write failed, or a file could not be made safely
};

constexpr char usage_text[] =
    "usage: discart IMAGE               list the files: size in bytes, a tab, the path\n"
    "       discart IMAGE PATH          write the file PATH to standard output\n"
    "       discart -a IMAGE            write the image's one article file (*.ART)\n"
    "       discart -A FOLDER IMAGE     write every article file into FOLDER\n"
    "IMAGE is an ISO 9660 image (.iso; raw .bin or .img sectors), its sheet\n"
    "(.cue, .ccd, .mds, with the data file beside it) or a Nero .nrg.\n";

enum Mode { MODE_LIST, MODE_FILE, MODE_ARTICLE, MODE_ALL_ARTICLES };

void say(const std::string& text)
{
    std::string line = "discart: " + text + "\n";
    platform_write(STANDARD_ERROR, reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

int fail(int status, const std::string& text)
{
    say(text);
    return status;
}

bool is_option(const PathChar* argument, const char* option)
{
    for (; *option != '\0'; ++argument, ++option) {
        if (*argument != static_cast<PathChar>(*option))
            return false;
    }
    return *argument == 0;
}

std::string text_of(const PathChar* path)
{
    std::string text;
    platform_path_text(path, text);
    return text;
}

// The image as the reader sees it: the file that holds its data track
// (the one named, or the data file its sheet names) and its listing.
struct Volume {
    ImageFile file;
    std::string name;       // that file's path, for messages
    DiscSource source;
    DiscImage image;
    bool read_failed = false;
};

bool read_volume(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    auto& volume = *static_cast<Volume*>(context);
    if (platform_read_at(volume.file, offset, buffer, size))
        return true;
    volume.read_failed = true;
    return false;
}

std::string last_name(const std::string& path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A sheet's data file is looked for beside the sheet, under its own name:
// never a path, which could name any file on the machine.
bool is_plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// Opens the image, through its sheet where it is one, and lists it.
int open_volume(const PathChar* path, Volume& volume)
{
    volume.name = text_of(path);
    std::string why;
    if (platform_open_image(path, volume.file, why) != OPEN_DONE)
        return fail(EXIT_CANNOT_READ, volume.name + ": cannot be opened: " + why);
    volume.source = {read_volume, &volume, volume.file.size};
    DiscSheet sheet;
    DiscSheetKind kind = disc_read_sheet(volume.source, last_name(volume.name), sheet);
    if (volume.read_failed)
        return fail(EXIT_CANNOT_READ, volume.name + ": cannot be read");
    if (kind == DISC_SHEET_CONTAINER)
        return fail(EXIT_REFUSED, volume.name + ": a " + sheet.container +
                                      " file, which discart does not read: convert it to a .cue and .bin first");
    if (kind != DISC_SHEET_NONE && disc_reason_given(sheet.refusal))
        return fail(EXIT_REFUSED, volume.name + ": " + reason_words(sheet.refusal, kind));
    if (kind == DISC_SHEET_CUE || kind == DISC_SHEET_CCD || kind == DISC_SHEET_MDS) {
        if (!is_plain_name(sheet.data_file))
            return fail(EXIT_REFUSED, volume.name + ": the sheet names its data file \"" + sheet.data_file +
                                          "\", which is not a name beside the sheet: refused");
        std::string sheet_name = volume.name;
        platform_close(volume.file);
        std::string folder;
        OpenResult opened = platform_open_beside(path, sheet.data_file, volume.file, folder, why);
        volume.name = folder + "/" + sheet.data_file;
        if (opened == OPEN_MISSING)
            return fail(EXIT_CANNOT_READ, sheet_name + ": its data file is missing: put " + sheet.data_file +
                                              " beside it" + (folder == "." ? "" : ", in " + folder));
        if (opened != OPEN_DONE)
            return fail(EXIT_CANNOT_READ, volume.name + ": cannot be opened: " + why);
        volume.source = {read_volume, &volume, volume.file.size};
    }
    // A sheet that cannot say at which block its data track starts (a cue
    // sheet's later FILE) leaves it to the track's own descriptor.
    if (kind != DISC_SHEET_NONE && sheet.track_block_guessed)
        disc_sheet_find_track_block(volume.source, sheet.layout);
    DiscStatus status = kind == DISC_SHEET_NONE ? disc_open(volume.source, volume.image)
                                                : disc_open(volume.source, volume.image, &sheet.layout, &sheet.data_tracks);
    if (volume.read_failed)
        return fail(EXIT_CANNOT_READ, volume.name + ": cannot be read");
    for (const DiscReason& note : volume.image.notes)
        say(volume.name + ": " + note_words(note));
    if (status == DISC_NOT_AN_IMAGE)
        return fail(EXIT_REFUSED, volume.name + ": not a disc image: no ISO 9660 volume descriptor, "
                                                "in 2,048-byte or raw CD sectors, and no sheet");
    if (status != DISC_OK)
        return fail(EXIT_REFUSED, volume.name + ": " + reason_words(volume.image.refusal));
    return EXIT_DONE;
}

// The end of every run that read the image: a read that failed, or an
// image that changed while it was read, makes what was written untrustworthy.
int check_volume(Volume& volume, int status)
{
    if (status == EXIT_DONE && volume.read_failed)
        status = fail(EXIT_CANNOT_READ, volume.name + ": cannot be read");
    if (status == EXIT_DONE && !platform_unchanged(volume.file))
        status = fail(EXIT_CANNOT_READ, volume.name + ": changed while it was read");
    platform_close(volume.file);
    return status;
}

// Where a file's bytes go, and whether writing them failed.
struct Output {
    int handle;
    bool failed;
};

bool write_output(void* context, const unsigned char* data, std::size_t size)
{
    auto& out = *static_cast<Output*>(context);
    out.failed = !platform_write(out.handle, data, size);
    return !out.failed;
}

// Writes the file's bytes to handle; where is what the handle is, for a
// message.  The reader hands them on in large pieces.
int write_file(Volume& volume, const DiscFile& file, int handle, const std::string& where)
{
    DiscReason why;
    Output out{handle, false};
    if (disc_read_file(volume.source, volume.image, file, write_output, &out, why) && !volume.read_failed)
        return EXIT_DONE;
    if (out.failed)
        return fail(EXIT_WRITE_FAILED, where + ": cannot be written: " + platform_write_error());
    if (volume.read_failed)
        return fail(EXIT_CANNOT_READ, volume.name + ": cannot be read");
    return fail(EXIT_REFUSED, volume.name + ": " + file.path + ": " + reason_words(why));
}

int list_files(const Volume& volume)
{
    std::string text;
    for (const DiscFile& file : volume.image.files) {
        text += std::to_string(file.size);
        text += '\t';
        text += file.path;
        text += '\n';
        if (text.size() >= LIST_WRITE_SIZE || &file == &volume.image.files.back()) {
            if (!platform_write(STANDARD_OUTPUT, reinterpret_cast<const unsigned char*>(text.data()), text.size()))
                return fail(EXIT_WRITE_FAILED, "standard output: cannot be written: " + platform_write_error());
            text.clear();
        }
    }
    return EXIT_DONE;
}

std::vector<const DiscFile*> article_files(const Volume& volume)
{
    std::vector<const DiscFile*> found;
    for (const DiscFile& file : volume.image.files) {
        if (disc_is_article_name(file.path))
            found.push_back(&file);
    }
    return found;
}

int write_article(Volume& volume)
{
    std::vector<const DiscFile*> articles = article_files(volume);
    if (articles.empty())
        return fail(EXIT_NO_SUCH_FILE, volume.name + ": no article file (*.ART) in the image");
    if (articles.size() > 1) {
        say(volume.name + ": " + std::to_string(articles.size()) +
            " article files, not one: name one (discart IMAGE PATH), or write all (-A FOLDER):");
        for (const DiscFile* file : articles)
            say("  " + file->path);
        return EXIT_NO_SUCH_FILE;
    }
    return write_file(volume, *articles[0], STANDARD_OUTPUT, "standard output");
}

std::string lower_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Writes one article file at its path under the folder.
int write_into_folder(Volume& volume, const DiscFile& file, int top, const std::string& top_name)
{
    std::vector<std::string> steps;
    for (std::size_t from = 0;;) {
        std::size_t slash = file.path.find('/', from);
        steps.push_back(file.path.substr(from, slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    for (const std::string& step : steps) {
        if (!platform_name_fits(step))
            return fail(EXIT_WRITE_FAILED, top_name + "/" + file.path + ": refused: \"" + step +
                                               "\" cannot be a name in a folder here");
    }
    int folder = top;
    std::string why;
    std::string where = top_name;
    int status = EXIT_DONE;
    for (std::size_t i = 0; i + 1 < steps.size() && status == EXIT_DONE; ++i) {
        where += "/" + steps[i];
        int inner = platform_enter_folder(folder, steps[i], why);
        if (inner < 0)
            status = fail(EXIT_WRITE_FAILED, where + ": cannot be made or opened: " + why);
        if (folder != top)
            platform_close_folder(folder);
        folder = inner;
    }
    where = top_name + "/" + file.path;
    std::string temporary;
    int handle = status == EXIT_DONE ? platform_create_file(folder, temporary, why) : -1;
    if (status == EXIT_DONE && handle < 0)
        status = fail(EXIT_WRITE_FAILED, where + ": cannot be made: " + why);
    if (status == EXIT_DONE) {
        status = write_file(volume, file, handle, where);
        if (status != EXIT_DONE)
            platform_discard_file(folder, handle, temporary);
        else if (!platform_finish_file(folder, handle, temporary, steps.back(), why))
            status = fail(EXIT_WRITE_FAILED, where + ": cannot be written: " + why);
    }
    if (folder != top && folder >= 0)
        platform_close_folder(folder);
    return status;
}

int write_all_articles(Volume& volume, const PathChar* folder_path)
{
    std::vector<const DiscFile*> articles = article_files(volume);
    if (articles.empty())
        return fail(EXIT_NO_SUCH_FILE, volume.name + ": no article file (*.ART) in the image");
    std::string top_name = text_of(folder_path);
    std::string why;
    int top = platform_open_folder(folder_path, why);
    if (top < 0)
        return fail(EXIT_WRITE_FAILED, top_name + ": cannot be made or opened: " + why);
    // Two paths that differ in case only would be one file on Windows and
    // on macOS: the second is refused everywhere, so that no file silently
    // replaces another.
    std::set<std::string> written;
    int status = EXIT_DONE;
    for (const DiscFile* file : articles) {
        int result = EXIT_DONE;
        if (!written.insert(lower_case(file->path)).second)
            result = fail(EXIT_WRITE_FAILED, top_name + "/" + file->path +
                                                 ": refused: another article file of that name, in some case, was written");
        else
            result = write_into_folder(volume, *file, top, top_name);
        if (status == EXIT_DONE)
            status = result;
    }
    platform_close_folder(top);
    return status;
}

}  // namespace

int discart_main(int argc, PathChar** argv)
{
    platform_setup_streams();
    Mode mode = MODE_LIST;
    const PathChar* folder = nullptr;
    int at = 1;
    for (; at < argc && argv[at][0] == '-' && argv[at][1] != 0; ++at) {
        if (is_option(argv[at], "--")) {
            ++at;
            break;
        }
        if (is_option(argv[at], "-h") || is_option(argv[at], "--help")) {
            bool written = platform_write(STANDARD_OUTPUT, reinterpret_cast<const unsigned char*>(usage_text),
                                          sizeof usage_text - 1);
            return written ? EXIT_DONE : fail(EXIT_WRITE_FAILED, "standard output: cannot be written: " +
                                                                     platform_write_error());
        }
        if (is_option(argv[at], "-a") || is_option(argv[at], "--article")) {
            mode = MODE_ARTICLE;
        } else if ((is_option(argv[at], "-A") || is_option(argv[at], "--all-articles")) && at + 1 < argc) {
            mode = MODE_ALL_ARTICLES;
            folder = argv[++at];
        } else {
            say("unknown option " + text_of(argv[at]) + ", or its folder missing");
            platform_write(STANDARD_ERROR, reinterpret_cast<const unsigned char*>(usage_text), sizeof usage_text - 1);
            return EXIT_USAGE;
        }
    }
    int operands = argc - at;
    if (mode == MODE_LIST && operands == 2)
        mode = MODE_FILE;
    if (operands != (mode == MODE_FILE ? 2 : 1)) {
        platform_write(STANDARD_ERROR, reinterpret_cast<const unsigned char*>(usage_text), sizeof usage_text - 1);
        return EXIT_USAGE;
    }

    Volume volume;
    int status = open_volume(argv[at], volume);
    if (status != EXIT_DONE) {
        platform_close(volume.file);
        return status;
    }
    switch (mode) {
    case MODE_LIST:
        status = list_files(volume);
        break;
    case MODE_FILE: {
        std::string wanted;
        bool has_text = platform_path_text(argv[at + 1], wanted);
        // "/ARTICLES.ART" names ARTICLES.ART, as the root is where every path starts.
        std::string path = !wanted.empty() && wanted[0] == '/' ? wanted.substr(1) : wanted;
        const DiscFile* found = nullptr;
        for (const DiscFile& file : volume.image.files) {
            if (has_text && file.path == path) {
                found = &file;
                break;
            }
        }
        status = found ? write_file(volume, *found, STANDARD_OUTPUT, "standard output")
                       : fail(EXIT_NO_SUCH_FILE, volume.name + ": no file " + wanted + " in the image");
        break;
    }
    case MODE_ARTICLE:
        status = write_article(volume);
        break;
    case MODE_ALL_ARTICLES:
        status = write_all_articles(volume, folder);
        break;
    }
    return check_volume(volume, status);
}
