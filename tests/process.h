// SPDX-License-Identifier: MIT
// Runs a built program as a user would: a real child process with real
// files, pipes or a pseudo-terminal behind its standard handles.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int status = -1;        // exit status, or 128 + signal number
    int signal = 0;         // the signal that ended the process; 0 if it exited
    std::string out;        // what reached standard output (when piped)
    std::string err;        // what reached the error stream (when piped)
    std::string terminal;   // what reached the pseudo-terminal
};

struct ProcessOptions {
    // Empty: a pipe.  Otherwise the file that standard output is opened on.
    std::string stdout_path;
    // The error stream shares standard output's file and offset (2>&1).
    bool err_to_out = false;
    // RLIM_INFINITY: unchanged.
    rlim_t address_space_limit = RLIM_INFINITY;
    rlim_t file_size_limit = RLIM_INFINITY;
    // Environment entries "NAME=value" to set, and names to remove.
    std::vector<std::string> set_env;
    std::vector<std::string> unset_env;
    // Empty: this process's.  Otherwise the child's working directory.
    std::string working_directory;
    // Start the child in a new session, without a controlling terminal.
    bool new_session = false;
    // A pipe is closed once this many bytes have been read from it, so that
    // the child's next write to it fails.
    std::size_t out_read_limit = ~std::size_t{0};
    std::size_t err_read_limit = ~std::size_t{0};
    // The child's pipes are non-blocking and hold one page, as a parent may
    // leave them; and they are read a little at a time, with pauses.
    bool nonblocking_pipes = false;
    bool read_slowly = false;
    // Signals that the child starts with ignored; every other one has its
    // default action.
    std::vector<int> ignored_signals;
};

ProcessResult run_process(const std::vector<std::string>& argv,
                          const ProcessOptions& options = {});

// A child started by start_process, for a test that acts on it (feeds its
// input, signals it) before wait_process collects its streams and status.
struct RunningProcess {
    pid_t pid = -1;
    bool ended = false;     // wait_unread has collected the child's status
    int raw_status = 0;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int out_file = -1;
    ProcessOptions options;
};

RunningProcess start_process(const std::vector<std::string>& argv,
                             const ProcessOptions& options = {});
ProcessResult wait_process(RunningProcess& running);

// Waits up to timeout for the child to end with its pipes left unread, as
// behind a reader that never reads; false if it has not ended by then, and
// it is killed with SIGKILL.  wait_process then collects what it left.
bool wait_unread(RunningProcess& running, std::chrono::milliseconds timeout);

// Runs the program with a new pseudo-terminal in raw mode as its controlling
// terminal and standard input; standard output and the error stream go to
// it too when streams_on_terminal, else to pipes.
ProcessResult run_on_terminal(const std::vector<std::string>& argv, bool streams_on_terminal,
                              const std::vector<std::string>& set_env = {});

// The command that starts a program under test: its path, or the words of
// the environment variable named by variable (e.g. "wine prog.exe").
std::vector<std::string> program_command(const char* variable, const char* built_path);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A fresh, empty directory for one test, removed with its files by the caller.
std::string make_temp_dir();
void remove_tree(const std::string& path);

// Bytes from a hex string such as "01 48 65"; spaces are ignored.
std::string from_hex(const std::string& hex);
// A hex dump for failure messages, since CR LF faults are invisible otherwise.
std::string to_hex(const std::string& bytes);

// Reads from fd until size bytes have come, its end, or timeout_ms without
// a byte; what came.
std::string read_waiting(int fd, std::size_t size, int timeout_ms);
