/*
 * Starts programs with posix_spawn and watches them against steady-clock deadlines. A tool runs to
 * its end while its output is collected through pipes; a background program writes to temporary
 * files instead; the development server hands over its URL on stdout and logs to a file. The last
 * two keep the pid until the child is reaped, and Wait and Stop then set it to -1, so no later
 * signal can reach a process that was given the same number.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; passing it on gives the child the parent's
// environment.
extern char** environ;

namespace vorn::test {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings of args, which must outlive the result and stay unchanged.
// The closing null marks the end of the array for the new program.
std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child until the deadline; true with its status if it ended.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int* status) {
    for (;;) {
        // WNOHANG returns 0 while the child runs. Asking before looking at the clock means that a
        // child that has already ended is reaped even with a timeout of zero.
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;  // not ours any more
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// An exit with 3 gives 3; a death by SIGKILL has no exit code and gives -1.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::string BinaryPath(const std::string& name) { return std::string(VORN_BINARY_DIR) + "/bin/" + name; }

// args needs at least one element, and its first must be a path, since posix_spawn does not search
// PATH.
ToolRun RunTool(const std::vector<std::string>& args, int timeoutSeconds, const std::string& stdinFile) {
    ToolRun run;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of other children; a stray copy of a write end would
    // hold back the end of file. The dup2 actions below make copies without that flag for this
    // child.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    if (!stdinFile.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinFile.c_str(), O_RDONLY, 0);
    pid_t pid = -1;
    auto argv = ArgvOf(args);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends, or the reads below would never see end of file and
    // each run would last until the time limit.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        // posix_spawn returns the error number itself, so the message uses rc and not errno.
        run.err = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
        return run;
    }

    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int openCount = 2;
    // Both pipes are served in one loop: reading one to its end first could leave the child
    // blocked on the other once that is full.
    while (openCount > 0) {
        // Worked out again on each pass, so a child that keeps printing cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            run.timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips a negative descriptor, and the loops here take it as closed.
                fds[i].fd = -1;
                --openCount;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // Closed outputs do not mean that the child has ended, so it gets five more seconds to exit;
    // staying longer counts as a timeout too.
    if (run.timedOut || !WaitUntil(pid, Clock::now() + std::chrono::seconds(5), &status)) {
        run.timedOut = true;
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait can block without a deadline; it leaves no zombie
        // behind.
        waitpid(pid, &status, 0);
        run.exitCode = -1;
        return run;
    }
    run.exitCode = ExitCodeOf(status);
    return run;
}

namespace {
// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string MakeLogFile(const char* kind) {
    std::string templ = std::string("/tmp/vorn-child-") + kind + "-XXXXXX";
    // mkstemp writes the final name over the X's, hence the writable string. The file stays behind
    // for the child to open by path; an empty result means failure.
    const int fd = mkstemp(&templ[0]);
    if (fd < 0) return {};
    close(fd);
    return templ;
}
}  // namespace

// The files are removed here and not in Wait, so the output can still be read after the program
// has ended.
BackgroundProcess::~BackgroundProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    for (const auto& p : {m_outPath, m_errPath})
        if (!p.empty()) unlink(p.c_str());
}

bool BackgroundProcess::Start(const std::vector<std::string>& args, std::string* error) {
    m_outPath = MakeLogFile("out");
    m_errPath = MakeLogFile("err");
    if (m_outPath.empty() || m_errPath.empty()) {
        *error = "cannot make log files";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files need no reader, so the child cannot block on a full pipe while the test does other
    // work.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    auto argv = ArgvOf(args);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // After a failed spawn the pid's value is unspecified, so it is put back to "no child".
        m_pid = -1;
        *error = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

void BackgroundProcess::Signal(int signal) const {
    // The guard matters: kill with a pid of -1 would signal every process the user is allowed to
    // signal.
    if (m_pid > 0) kill(m_pid, signal);
}

// After -2 the pid is kept and the call can be repeated. Once the end was seen, a further call
// returns -1, so keep the first result.
int BackgroundProcess::Wait(int timeoutSeconds) {
    if (m_pid <= 0) return -1;
    int status = 0;
    if (!WaitUntil(m_pid, Clock::now() + std::chrono::seconds(timeoutSeconds), &status)) return -2;
    m_pid = -1;
    return ExitCodeOf(status);
}

std::string BackgroundProcess::Out() const { return ReadWhole(m_outPath); }
std::string BackgroundProcess::Err() const { return ReadWhole(m_errPath); }

DevServer::~DevServer() {
    // The server has to be gone before its log file is removed.
    Stop();
    if (!m_logPath.empty()) unlink(m_logPath.c_str());
}

bool DevServer::Start(const std::vector<std::string>& args, std::string* error) {
    char logTemplate[] = "/tmp/vorn-devserver-log-XXXXXX";
    const int logFd = mkstemp(logTemplate);
    if (logFd < 0) {
        *error = "cannot make a log file";
        return false;
    }
    // Stored before the later steps can fail, so the destructor removes the file on those paths
    // too.
    m_logPath = logTemplate;
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(logFd);
        *error = "cannot make a pipe";
        return false;
    }
    std::vector<std::string> full = {BinaryPath("vorn-devserver"), "--port", "0"};
    full.insert(full.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    auto argv = ArgvOf(full);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    // The child holds its own copy of the descriptor; the parent reads the log by path.
    close(logFd);
    if (rc != 0) {
        close(outPipe[0]);
        m_pid = -1;
        *error = std::string("cannot start vorn-devserver: ") + std::strerror(rc);
        return false;
    }
    // Kept open until Stop, because a server that prints to a pipe with no reader would get
    // SIGPIPE or a write error.
    m_stdout = outPipe[0];

    // The URL is the first line; a server that ends or stays silent fails the start.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The line may arrive in pieces, so they are joined until a newline shows up.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{m_stdout, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[256];
        const ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    const auto nl = line.find('\n');
    if (nl == std::string::npos) {
        // Stopping first lets the message include what the server logs on its way out.
        Stop();
        *error = "vorn-devserver printed no URL; its log:\n" + Log();
        return false;
    }
    m_url = line.substr(0, nl);
    return true;
}

std::string DevServer::Log() const {
    std::ifstream in(m_logPath);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool DevServer::WaitForLog(const std::string& text, int timeoutSeconds) const {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    // The log is searched before the clock is checked, so text that is already there is found even
    // with a timeout of zero. Each pass reads the whole file again.
    while (Log().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A second call finds no pid and returns -1, so take the exit code from the first.
int DevServer::Stop() {
    int code = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        if (WaitUntil(m_pid, Clock::now() + std::chrono::seconds(15), &status)) {
            code = ExitCodeOf(status);
        } else {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        close(m_stdout);
        m_stdout = -1;
    }
    return code;
}

}  // namespace vorn::test
