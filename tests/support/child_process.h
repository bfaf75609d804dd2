#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn::test {

// Path of an executable the build put in bin/ (tools, the host).
std::string BinaryPath(const std::string& name);

struct ToolRun {
    int exitCode = -1;  // -1: killed by a signal or by the time limit
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a program to its end with stdout and stderr captured; killed after timeoutSeconds. Its
// standard input is stdinFile when one is named.
ToolRun RunTool(const std::vector<std::string>& argv, int timeoutSeconds = 60, const std::string& stdinFile = "");

// A program started in the background, its stdout and stderr going to files; killed (SIGKILL)
// and reaped by the destructor if it still runs.
class BackgroundProcess {
public:
    BackgroundProcess() = default;
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, std::string* error);
    void Signal(int signal) const;
    // Waits, bounded, for its end: the exit code, -1 when a signal ended it, -2 if it still runs.
    int Wait(int timeoutSeconds);
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    std::string Out() const;
    std::string Err() const;

private:
    pid_t m_pid = -1;
    std::string m_outPath, m_errPath;
};

// A running vorn-devserver on 127.0.0.1 with a port of its own choice (--port 0). It is always
// stopped by the destructor (SIGTERM, then SIGKILL after a bounded wait).
class DevServer {
public:
    DevServer() = default;
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Starts it with these arguments (after "--port 0") and waits, bounded, for the URL it prints
    // as its first line. On false, *error tells why (with the server's stderr).
    bool Start(const std::vector<std::string>& args, std::string* error);
    // "http://127.0.0.1:PORT/".
    const std::string& Url() const { return m_url; }
    // What the server logged on stderr so far.
    std::string Log() const;
    // Waits, bounded, until the log holds `text`.
    bool WaitForLog(const std::string& text, int timeoutSeconds = 10) const;
    // SIGTERM and a bounded wait; the exit code, or -1 if it had to be killed.
    int Stop();

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_logPath;
    std::string m_url;
};

}  // namespace vorn::test
