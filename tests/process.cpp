// SPDX-License-Identifier: MIT
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <utility>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

static void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The status as a shell shows it, and the signal apart, so that a test can
// tell a death by signal n from an exit with 128 + n.
static void decode_status(int raw, ProcessResult& result)
{
    result.status = -1;
    result.signal = 0;
    if (WIFEXITED(raw)) {
        result.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        result.signal = WTERMSIG(raw);
        result.status = 128 + result.signal;
    }
}

// Reads both pipes to their ends together, so that neither child stream can
// block; or, as the options ask, closes one after some bytes or reads both
// slowly.
static void drain(int out_fd, int err_fd, std::string& out, std::string& err,
                  const ProcessOptions& options = {})
{
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* into[2] = {&out, &err};
    const std::size_t limits[2] = {options.out_read_limit, options.err_read_limit};
    int open_count = (out_fd >= 0) + (err_fd >= 0);
    char chunk[65536];
    const std::size_t chunk_size = options.read_slowly ? 512 : sizeof chunk;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            std::size_t want = std::min(chunk_size, limits[i] - into[i]->size());
            ssize_t got = read(fds[i].fd, chunk, want);
            if (got > 0)
                into[i]->append(chunk, static_cast<std::size_t>(got));
            if ((got > 0 && into[i]->size() == limits[i]) || got == 0 ||
                (got < 0 && errno != EINTR)) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
        if (options.read_slowly)
            usleep(500);  // lets the child fill the pipe: no result depends on it
    }
}

static void set_environment(const std::vector<std::string>& set_env,
                            const std::vector<std::string>& unset_env)
{
    for (const std::string& entry : set_env)
        putenv(strdup(entry.c_str()));
    for (const std::string& name : unset_env)
        unsetenv(name.c_str());
}

[[noreturn]] static void exec_or_exit(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Closes this side's write ends and reads what the child wrote to its pipes.
static ProcessResult collect_pipes(int out_pipe[2], int err_pipe[2],
                                   const ProcessOptions& options = {})
{
    ProcessResult result;
    if (out_pipe[1] >= 0)
        close(out_pipe[1]);
    if (err_pipe[1] >= 0)
        close(err_pipe[1]);
    drain(out_pipe[0], err_pipe[0], result.out, result.err, options);
    return result;
}

// The child starts with the default actions of the signals a run may meet
// and none blocked, so that a program's own handling of them is what a test
// sees.
static void reset_signals(const std::vector<int>& ignored)
{
    for (int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
    for (int signal : ignored)
        std::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

RunningProcess start_process(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    RunningProcess running;
    running.options = options;
    int* out_pipe = running.out_pipe;
    int* err_pipe = running.err_pipe;
    if (options.stdout_path.empty()) {
        if (pipe(out_pipe) != 0)
            fail("pipe");
    } else {
        running.out_file = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (running.out_file < 0)
            fail("open stdout file");
    }
    if (!options.err_to_out && pipe(err_pipe) != 0)
        fail("pipe");
    // A pipe closed at once has no reader from the start.
    for (auto [fd, limit] : {std::pair{&out_pipe[0], options.out_read_limit},
                             std::pair{&err_pipe[0], options.err_read_limit}}) {
        if (*fd >= 0 && limit == 0) {
            close(*fd);
            *fd = -1;
        }
    }
    if (options.nonblocking_pipes) {
        // As small as a pipe can be, so that it is soon full.
        for (int fd : {out_pipe[0], err_pipe[0]}) {
            if (fd >= 0)
                fcntl(fd, F_SETPIPE_SZ, 4096);
        }
    }

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        if (options.new_session)
            setsid();
        int out_target = running.out_file >= 0 ? running.out_file : out_pipe[1];
        dup2(out_target, 1);
        dup2(options.err_to_out ? 1 : err_pipe[1], 2);
        if (options.nonblocking_pipes) {
            for (int fd : {1, 2})
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        set_environment(options.set_env, options.unset_env);
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
            _exit(127);
        reset_signals(options.ignored_signals);
        if (options.file_size_limit != RLIM_INFINITY) {
            struct rlimit limit = {options.file_size_limit, options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space_limit != RLIM_INFINITY) {
            struct rlimit limit = {options.address_space_limit, options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        exec_or_exit(argv);
    }
    running.pid = pid;
    return running;
}

ProcessResult wait_process(RunningProcess& running)
{
    if (running.out_file >= 0)
        close(running.out_file);
    ProcessResult result = collect_pipes(running.out_pipe, running.err_pipe, running.options);
    while (!running.ended && waitpid(running.pid, &running.raw_status, 0) < 0) {
        if (errno != EINTR)
            fail("waitpid");
    }
    running.ended = true;
    decode_status(running.raw_status, result);
    return result;
}

bool wait_unread(RunningProcess& running, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!running.ended) {
        pid_t got = waitpid(running.pid, &running.raw_status, WNOHANG);
        if (got < 0 && errno != EINTR)
            fail("waitpid");
        if (got == running.pid) {
            running.ended = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            kill(running.pid, SIGKILL);
            return false;
        } else {
            usleep(1000);
        }
    }
    return true;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    RunningProcess running = start_process(argv, options);
    return wait_process(running);
}

ProcessResult run_on_terminal(const std::vector<std::string>& argv, bool streams_on_terminal,
                              const std::vector<std::string>& set_env)
{
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (!streams_on_terminal && (pipe(out_pipe) != 0 || pipe(err_pipe) != 0))
        fail("pipe");
    struct termios raw_mode;
    cfmakeraw(&raw_mode);  // the bytes as written, with no CR added by the terminal
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &raw_mode, nullptr);
    if (pid < 0)
        fail("forkpty");
    if (pid == 0) {
        if (!streams_on_terminal) {
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
        }
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        set_environment(set_env, {});
        exec_or_exit(argv);
    }
    // Read until the child has ended, not until the terminal closes: a
    // process the child started (a Wine service, say) may keep it open.
    // The child writes little to its pipes, so they can be read afterwards.
    std::string terminal;
    char chunk[4096];
    int raw_status = 0;
    bool ended = false;
    for (int quiet_polls = 0; quiet_polls < 3;) {
        struct pollfd ready = {master, POLLIN, 0};
        int polled = poll(&ready, 1, 50);
        ssize_t got = 0;
        if (polled > 0)
            got = read(master, chunk, sizeof chunk);
        if (got > 0) {
            terminal.append(chunk, static_cast<std::size_t>(got));
            quiet_polls = 0;
            continue;
        }
        if (polled < 0 && errno == EINTR)
            continue;
        if (!ended && waitpid(pid, &raw_status, WNOHANG) == pid)
            ended = true;
        // Once the child has ended, a few quiet polls mean all it wrote is in.
        if (ended || got < 0 || (polled > 0 && got == 0))
            ++quiet_polls;
    }
    if (!ended)
        waitpid(pid, &raw_status, 0);
    close(master);
    ProcessResult result = collect_pipes(out_pipe, err_pipe);
    decode_status(raw_status, result);
    result.terminal = terminal;
    return result;
}

std::vector<std::string> program_command(const char* variable, const char* built_path)
{
    const char* given = std::getenv(variable);
    if (given == nullptr || *given == '\0')
        return {built_path};
    std::vector<std::string> words;
    std::istringstream split(given);
    for (std::string word; split >> word;)
        words.push_back(word);
    return words;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string make_temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    return pattern;
}

void remove_tree(const std::string& path)
{
    nftw(path.c_str(),
         [](const char* name, const struct stat*, int, struct FTW*) { return remove(name); },
         16, FTW_DEPTH | FTW_PHYS);
}

std::string from_hex(const std::string& hex)
{
    std::string bytes;
    std::string digits;
    for (char c : hex) {
        if (c == ' ')
            continue;
        digits += c;
        if (digits.size() == 2) {
            bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
            digits.clear();
        }
    }
    if (!digits.empty())
        throw std::invalid_argument("odd number of hex digits: " + hex);
    return bytes;
}

std::string to_hex(const std::string& bytes)
{
    std::string hex;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", c);
        hex += pair;
    }
    if (!hex.empty())
        hex.pop_back();
    return hex;
}

std::string read_waiting(int fd, std::size_t size, int timeout_ms)
{
    std::string got;
    char chunk[4096];
    while (got.size() < size) {
        struct pollfd ready = {fd, POLLIN, 0};
        int polled = poll(&ready, 1, timeout_ms);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        ssize_t n = read(fd, chunk, std::min(sizeof chunk, size - got.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}
