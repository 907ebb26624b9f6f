// SPDX-License-Identifier: MIT
#include "fuzz_replay.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

static bool replay_file(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes;
    for (int c; (c = std::getc(file)) != EOF;)
        bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int fuzz_replay(int count, char** paths)
{
    int replayed = 0;
    for (int i = 0; i < count; ++i) {
        struct stat info;
        if (stat(paths[i], &info) == 0 && S_ISDIR(info.st_mode)) {
            DIR* dir = opendir(paths[i]);
            while (struct dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                if (!replay_file(std::string(paths[i]) + "/" + entry->d_name)) {
                    closedir(dir);
                    return -1;
                }
                ++replayed;
            }
            closedir(dir);
        } else {
            if (!replay_file(paths[i]))
                return -1;
            ++replayed;
        }
    }
    return replayed;
}

int fuzz_replay_main(int argc, char** argv, const std::vector<std::string>& seeds, const char* checked)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        int n = 0;
        for (const std::string& seed : seeds) {
            std::string path = std::string(argv[2]) + "/seed_" + std::to_string(n++);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr || std::fwrite(seed.data(), 1, seed.size(), file) != seed.size() ||
                std::fclose(file) != 0) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    int replayed = 0;
    for (const std::string& seed : seeds) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        ++replayed;
    }
    int files = fuzz_replay(argc - 1, argv + 1);
    if (files < 0)
        return 1;
    replayed += files;
    std::printf("replayed %d inputs, %s\n", replayed, checked);
    return 0;
}
