// Child processes without a shell: arguments go to execvp as argv, every pipe
// is close-on-exec, SIGPIPE is ignored process-wide (a write to a dead child is
// an error, not a crash), and every child is reaped.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vr::platform {

struct ProcessExit {
    bool exited = false;   // ended normally with code
    int code = -1;
    int signal = 0;        // set when ended by a signal
    // "exit code N" or "terminated by signal N (NAME)"
    std::string describe() const;
    bool success() const { return exited && code == 0; }
};

struct CapturedRun {
    ProcessExit exit;
    std::string out; // standard output
    std::string err; // standard error
};

// Extra environment entries to set (or, with nullopt, to remove) for the child.
using EnvOverrides = std::map<std::string, std::optional<std::string>>;

// Runs argv[0] (looked up on PATH when it has no slash), feeds `input` to its
// standard input, drains standard output and error without deadlock and waits.
// Returns an error text when the program cannot be started.
struct RunResult {
    bool started = false;
    std::string startError; // the system's cause when not started
    CapturedRun run;
};
RunResult run_capture(const std::vector<std::string>& argv, const std::string& input = {},
                      const EnvOverrides& env = {});

// A running child whose standard input is a pipe we write to; its standard
// output and error are drained by a background thread into memory (kept up to
// a bounded tail) so the child never blocks on them.
class Child {
public:
    ~Child(); // kills (SIGKILL) and reaps a child still running
    // With `ownGroup`, the child leads a process group of its own and kill()
    // ends the whole group: the programs it started in turn end with it.
    static std::unique_ptr<Child> spawn(const std::vector<std::string>& argv, std::string& error,
                                        const EnvOverrides& env = {}, bool ownGroup = false);

    // Writes all bytes to the child's standard input; false with the system's
    // cause (for example a broken pipe) in error.
    bool write_stdin(const unsigned char* data, std::size_t size, std::string& error);
    void close_stdin();
    // Waits for the end; with a timeout, nullopt when still running.
    std::optional<ProcessExit> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    std::optional<ProcessExit> try_wait();
    void kill(); // SIGKILL (to its group, when it has one); safe to call from another thread while a write blocks
    int pid() const;
    std::string stderr_tail() const; // last bytes of standard error seen so far
    std::string stdout_text() const;

private:
    Child() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Starts a program and does not wait for it (its end is reaped in the
// background). Returns an error text on failure to start.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv);

} // namespace vr::platform
