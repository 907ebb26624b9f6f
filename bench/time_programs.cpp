// SPDX-License-Identifier: MIT
// time_programs: runs several programs on one input file, interleaved over
// several rounds, each with standard output to a file and the error stream
// to /dev/null (or, with -e, to a file too), and prints each one's median wall time and the spread of
// its times, the medians of its user and system CPU time, its peak resident
// memory, and its time against each floor.
//
//   time_programs [-f FLOORS] [-e] ROUNDS INPUT OUTDIR NAME=COMMAND...
//
// The first FLOORS programs (1 unless given) are the floors.  A program's
// ratio to a floor is the median of its per-round ratios, each to the
// floor's run of the same round, so that a slow spell of a shared machine
// that spans a round weighs on both sides; the range of those ratios
// follows in brackets.
//
// Each COMMAND is split at blanks and gets INPUT as its last argument; its
// output is left in OUTDIR/NAME.out, and with -e its error stream in
// OUTDIR/NAME.err.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    std::vector<double> user_seconds;
    std::vector<double> system_seconds;
    long peak_kib = 0;
};

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// err_path empty: the error stream goes to /dev/null.
bool run_once(Program& program, const std::string& out_path, const std::string& err_path)
{
    // Dropping the last round's output is not this run's work.
    unlink(out_path.c_str());
    if (!err_path.empty())
        unlink(err_path.c_str());
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        int err = err_path.empty() ? null : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        dup2(null, 0);
        std::vector<char*> args;
        for (std::string& word : program.argv)
            args.push_back(word.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0)
        return false;
    program.seconds.push_back(now() - start);
    program.user_seconds.push_back(usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6);
    program.system_seconds.push_back(usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    program.peak_kib = std::max(program.peak_kib, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", program.name.c_str(), status);
        return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t floors = 1;
    if (argc > 2 && std::string(argv[1]) == "-f") {
        floors = std::strtoul(argv[2], nullptr, 10);
        argc -= 2;
        argv += 2;
    }
    bool err_to_file = false;
    if (argc > 1 && std::string(argv[1]) == "-e") {
        err_to_file = true;
        --argc;
        ++argv;
    }
    if (argc < 5 || floors < 1 || floors > static_cast<std::size_t>(argc - 4)) {
        std::fprintf(stderr, "usage: time_programs [-f FLOORS] [-e] ROUNDS INPUT OUTDIR NAME=COMMAND...\n");
        return 2;
    }
    int rounds = std::atoi(argv[1]);
    if (rounds < 1)
        return 2;
    std::string input = argv[2], outdir = argv[3];
    std::vector<Program> programs;
    for (int i = 4; i < argc; ++i) {
        std::string named_command = argv[i];
        std::size_t equals = named_command.find('=');
        if (equals == std::string::npos)
            return 2;
        Program program;
        program.name = named_command.substr(0, equals);
        std::istringstream words(named_command.substr(equals + 1));
        for (std::string word; words >> word;)
            program.argv.push_back(word);
        program.argv.push_back(input);
        programs.push_back(program);
    }
    for (int round = 0; round < rounds; ++round) {
        for (Program& program : programs) {
            std::string path = outdir + "/" + program.name;
            if (!run_once(program, path + ".out", err_to_file ? path + ".err" : ""))
                return 1;
        }
    }
    std::printf("%-18s %9s %15s %8s %8s %9s", "program", "median s", "spread s", "user s",
                "sys s", "peak KiB");
    for (std::size_t f = 0; f < floors; ++f)
        std::printf("  %-22s", ("x " + programs[f].name).c_str());
    std::printf("\n");
    for (const Program& program : programs) {
        auto [fastest, slowest] = std::minmax_element(program.seconds.begin(), program.seconds.end());
        char spread[32];
        std::snprintf(spread, sizeof spread, "%.3f-%.3f", *fastest, *slowest);
        std::printf("%-18s %9.3f %15s %8.3f %8.3f %9ld", program.name.c_str(),
                    median(program.seconds), spread, median(program.user_seconds),
                    median(program.system_seconds), program.peak_kib);
        for (std::size_t f = 0; f < floors; ++f) {
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round)
                ratios.push_back(program.seconds[round] / programs[f].seconds[round]);
            auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            char ratio[48];
            std::snprintf(ratio, sizeof ratio, "%.2f [%.2f-%.2f]", median(ratios), *low, *high);
            std::printf("  %-22s", ratio);
        }
        std::printf("\n");
    }
    return 0;
}
