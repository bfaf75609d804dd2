// vorn-devserver: the game's content server and the publisher API on loopback, for development and tests.
#include <dirent.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "api_database.h"
#include "api_store.h"
#include "log.h"
#include "server_context.h"
#include "tools/common/tool_support.h"

namespace fs = std::filesystem;
using namespace vorn::devserver;

namespace {

// Defaults are repeated here from Options, ApiSettings, FaultRule and main, so a changed default
// needs its line here changed too.
const char kUsage[] =
    "usage: vorn-devserver --root DIR [--port N] [--reports DIR] [--faults FILE] [--fault SPEC]...\n"
    "                      [--version-answer TEXT] [--api-prefix PATH] [--api-data FILE]\n"
    "                      [--client-key KEY] [--db FILE] [--quiet]\n"
    "\n"
    "Serves what `vorn-content pack` wrote to DIR and the publisher API over HTTP/1.1 on 127.0.0.1\n"
    "and prints its URL, http://127.0.0.1:PORT/, as the first line on stdout. SIGINT or SIGTERM stop it.\n"
    "\n"
    "  --root DIR            the pack output: version.txt, files/ (every GET below DIR is served)\n"
    "  --port N              port to listen on (default 8642); 0 picks a free one\n"
    "  --reports DIR         where report uploads are appended (default DIR/reports)\n"
    "  --faults FILE         fault rules as JSON (below)\n"
    "  --fault SPEC          one fault rule, GLOB:key=value[,key=value...]; after the file's rules\n"
    "  --version-answer TEXT answer version queries with TEXT instead of version.txt (\\n: line break)\n"
    "  --api-prefix PATH     where the publisher API lives (default /api)\n"
    "  --api-data FILE       the API's seed data as JSON (products, terms, players, gifts, balance)\n"
    "  --client-key KEY      API requests must carry this client key (default: any non-empty one)\n"
    "  --db FILE             keep the API's accounts, sessions and balances in this SQLite file\n"
    "                        (made when missing), so they survive a restart; default: in memory\n"
    "  --quiet               no access log line per request\n"
    "\n"
    "Routes:\n"
    "  GET  /version.php?mkt=M&ver=V[&kakao=1|&cn360=1]  version.txt, {base} replaced by\n"
    "                                                    http://127.0.0.1:PORT/files/; logged\n"
    "  POST /luadump.php, /logreport.php                 body appended to REPORTS/luadump.log,\n"
    "                                                    REPORTS/logreport.log; logged\n"
    "  GET  /NAME                                        DIR/NAME (names with \"..\", \".\", empty\n"
    "                                                    segments, backslashes or control bytes: 403)\n"
    "  GET/POST/DELETE /_faults                          read, replace (JSON body), clear the faults\n"
    "  POST PREFIX/c/GAMEID/..., PREFIX/logout           the publisher API (docs/publisher-api.md)\n"
    "\n"
    "Faults: the first rule whose glob (\"*\" also matches \"/\") matches the request path without its\n"
    "leading \"/\" applies. JSON: {\"version_answer\": TEXT, \"rules\": [{\"path\": GLOB, ...}]}; keys:\n"
    "  status=N          answer with status N\n"
    "  fail_first=K      answer the first K requests with fail_status (default 503), then normally\n"
    "  fail_status=N\n"
    "  delay_ms=N        wait N ms before answering\n"
    "  close_after=N     announce the full Content-Length, close the connection after N body bytes\n"
    "  flip=A+B+...      invert the body bytes at these offsets (JSON: a list)\n"
    "  no_length=chunked|close   no Content-Length: chunked, or ended by closing the connection\n"
    "  trickle_bps=N     send the body at N bytes per second\n"
    "  endless=1         filler bytes after the body, without end (no Content-Length unless announced)\n"
    "  announce_length=N Content-Length N, the body filled up to it\n"
    "  gzip_bomb=N       the body is gzip inflating to N bytes of bomb_text (JSON; default a zero byte)\n"
    "  redirect=URL      answer 302 with this Location ({base}: this server's URL; a path naming itself is a loop)\n"
    "  body=TEXT         answer with TEXT (JSON) and the rule's status or 200; the route does not run\n";

// std::exit does not destroy main's locals, so this is for startup only: its uses all come before
// the stopper thread exists. Code 1 marks a failure to start, 2 (through BadArgs) a wrong command
// line.
[[noreturn]] void Die(const std::string& message, int code = 1) {
    std::fprintf(stderr, "vorn-devserver: %s\n", message.c_str());
    std::exit(code);
}

[[noreturn]] void BadArgs(const std::string& message) { Die(message + " (vorn-devserver --help shows the usage)", 2); }

// A backslash takes the next character with it, so two backslashes and an n give one backslash and
// an n, not a line break. Unknown escapes yield the character itself, and a lone backslash at the
// end is kept.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Options {
    std::string root;
    int port = 8642;
    std::string reports;
    std::string faultsFile;
    std::vector<std::string> faultFlags;
    std::optional<std::string> versionAnswer;
    ApiSettings api;
    std::string apiData;
    std::string database;
    bool quiet = false;
};

// "/" followed by segments of letters, digits, "_", "-" and "." (not "." or ".." alone).
bool ValidPrefix(const std::string& prefix) {
    if (prefix.size() < 2 || prefix[0] != '/' || prefix.back() == '/') return false;
    // For /a/b the segments start at 1 and 3, then begin is 5, past the size of 4. A doubled
    // slash, as in /a//b, gives an empty segment and is refused.
    for (size_t begin = 1; begin <= prefix.size();) {
        size_t end = prefix.find('/', begin);
        if (end == std::string::npos) end = prefix.size();
        const std::string segment = prefix.substr(begin, end - begin);
        if (segment.empty() || segment == "." || segment == "..") return false;
        for (unsigned char c : segment)
            if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
        begin = end + 1;
    }
    return true;
}

// Returns only when parsing succeeded; a bad argument exits through BadArgs, and --help exits with
// 0. A repeated option overwrites its earlier value, except --fault, which adds a rule each time.
Options ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            // Moves i on, so the loop does not read the value as an option. The value is taken as
            // it is: --root --quiet makes "--quiet" the root.
            if (i + 1 >= argc) BadArgs(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--root") {
            o.root = value();
        } else if (arg == "--port") {
            const std::string v = value();
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            // *end catches trailing text such as 80x, and the empty test is needed because strtol
            // leaves *end at the terminator there too. A number too big for long comes back as
            // LONG_MAX and fails the upper bound, so errno need not be read.
            if (v.empty() || *end || p < 0 || p > 65535) BadArgs("--port " + v + ": not a port number");
            o.port = static_cast<int>(p);
        } else if (arg == "--reports") {
            o.reports = value();
        } else if (arg == "--faults") {
            o.faultsFile = value();
        } else if (arg == "--fault") {
            o.faultFlags.push_back(value());
        } else if (arg == "--version-answer") {
            o.versionAnswer = Unescape(value());
        } else if (arg == "--api-prefix") {
            o.api.prefix = value();
            if (!ValidPrefix(o.api.prefix)) BadArgs("--api-prefix " + o.api.prefix + ": expected /NAME[/NAME...]");
        } else if (arg == "--api-data") {
            o.apiData = value();
        } else if (arg == "--client-key") {
            o.api.clientKey = value();
            if (o.api.clientKey->empty()) BadArgs("--client-key needs a non-empty key");
        } else if (arg == "--db") {
            o.database = value();
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            BadArgs("unknown argument " + arg);
        }
    }
    if (o.root.empty()) BadArgs("--root DIR is required");
    return o;
}

// The server library waits out the keep-alive time of every idle connection before it ends. Ending
// the read side of each connected socket wakes those waits at once; answers still being sent
// are finished, since the write side stays open.
void EndIdleConnections() {
    // Without this listing nothing is woken, and idle connections last until the keep-alive
    // timeout.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    const int own = dirfd(fds);
    while (dirent* e = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // "." and ".." are skipped here as well: strtol reads no digits and leaves end on the dot.
        if (*end || fd == own) continue;
        struct stat st;
        if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        int listening = 0;
        socklen_t len = sizeof listening;
        // The listening socket is left out, since server.stop() deals with it.
        if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && !listening)
            shutdown(static_cast<int>(fd), SHUT_RD);
    }
    closedir(fds);
}

std::string ReadWhole(const std::string& path) {
    std::string text, error;
    if (!vorn::tools::readWholeFile(path, text, error)) Die(error);
    return text;
}

FaultConfig LoadFaults(const Options& o) {
    FaultConfig config;
    std::string error;
    if (!o.faultsFile.empty() && !ParseFaultConfig(ReadWhole(o.faultsFile), &config, &error))
        Die(o.faultsFile + ": " + error);
    for (const auto& spec : o.faultFlags) {
        FaultRule rule;
        if (!ParseFaultFlag(spec, &rule, &error)) BadArgs(error);
        config.rules.push_back(std::move(rule));
    }
    if (o.versionAnswer) config.versionAnswer = o.versionAnswer;
    return config;
}

ApiSeed LoadApiSeed(const Options& o) {
    ApiSeed seed = DefaultApiSeed();
    std::string error;
    if (!o.apiData.empty() && !ParseApiSeed(ReadWhole(o.apiData), &seed, &error)) Die(o.apiData + ": " + error);
    return seed;
}

}  // namespace

// Options, folder, faults, database and seed are loaded before the port is bound, and the URL is
// printed only after the bind, so a reader of stdout gets no URL when one of these steps fails.
// The exit code is 0 after a stop signal, 1 for a failure and 2 for a wrong command line.
int main(int argc, char** argv) {
    const Options o = ParseArgs(argc, argv);

    ServerContext ctx;
    std::error_code ec;
    ctx.root = fs::canonical(o.root, ec);
    if (ec || !fs::is_directory(ctx.root)) Die(o.root + ": no such folder");
    ctx.reportsDir = o.reports.empty() ? ctx.root / "reports" : fs::path(o.reports);
    ctx.faults.Replace(LoadFaults(o));
    // Declared before apiStore, which receives the raw pointer: locals are destroyed in reverse
    // order, so the database outlives the store. It stays null without --db, and the API data is
    // then in memory.
    std::unique_ptr<ApiDatabase> database;
    if (!o.database.empty()) {
        std::string error;
        database = ApiDatabase::Open(o.database, &error);
        if (!database) Die(error);
    }
    ApiStore apiStore(LoadApiSeed(o), database.get());
    SetAccessLog(!o.quiet);

    // Signals are taken by one thread with sigwait, so the workers never see them and the stop
    // runs outside a signal handler. Blocked before the server makes its threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit this mask. A stop signal that comes during the rest of the startup stays
    // pending until the stopper's sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a client closing early must not end the server

    httplib::Server server;
    server.set_keep_alive_max_count(1000);
    // An idle connection could hold up the shutdown for these 5 seconds; EndIdleConnections cuts
    // that short.
    server.set_keep_alive_timeout(5);
    // Headers and body go out in separate writes: without this every answer waits for the
    // client's delayed acknowledgement (some 40 ms).
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(16 * 1024 * 1024);
    // The access line is written just before the answer goes out (the library's logger runs
    // after it): a client holding the answer finds the line already in the log.
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (AccessLogOn()) LogLine(req.method + " " + req.target + " " + std::to_string(res.status));
    });
    RegisterAdminRoutes(server, ctx);
    RegisterApiRoutes(server, ctx, apiStore, o.api);
    RegisterContentRoutes(server, ctx);

    int port = o.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) Die("cannot listen on 127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        Die("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    // Set after the bind, when a port of 0 has become a real one, and before listening, so no
    // handler reads it while it is written.
    ctx.baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::printf("%s\n", ctx.baseUrl.c_str());
    // stdout is fully buffered when it goes to a pipe or file, so a parent process waiting for the
    // URL would not see it without the flush.
    std::fflush(stdout);
    LogLine("serving " + ctx.root.string() + " at " + ctx.baseUrl + ", reports to " + ctx.reportsDir.string());
    // The last slash of baseUrl is cut because the prefix starts with one; without that the line
    // would show //api.
    LogLine("publisher API at " + ctx.baseUrl.substr(0, ctx.baseUrl.size() - 1) + o.api.prefix + " for game " +
            std::to_string(apiStore.seed().gameId) + (o.api.clientKey ? ", client key required" : "") +
            (database ? ", kept in " + vorn::tools::printableName(o.database) : ", in memory"));

    // The server library's stop() does nothing until the listen loop has begun, so a signal that
    // comes right after the URL line waits for the loop (or for its failure to start).
    std::atomic<bool> listenEnded{false};
    // Uses main's locals by reference, so main must join it before returning. The signal set is a
    // copy.
    std::thread stopper([&server, &ctx, &listenEnded, stopSignals] {
        int sig = 0;
        // Takes one signal, either from outside or the SIGTERM main sends once listening has
        // ended; both lead through the same steps.
        sigwait(&stopSignals, &sig);
        if (sig == SIGINT || sig == SIGTERM)
            LogLine(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
        // Set before stop(), so that handlers in a long wait can end early and the workers finish.
        ctx.stopping = true;
        while (!server.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Stop first, then the sweep: a connection accepted after the sweep would be missed and
        // could keep its worker for the keep-alive time.
        server.stop();
        EndIdleConnections();
    });
    const bool ok = server.listen_after_bind();
    // Must be set before the join: if the loop never began, is_running() stays false and the
    // stopper would wait for ever.
    listenEnded = true;
    // Ended by an error rather than a signal: wake the stopper so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // After a real signal the extra SIGTERM just stays pending, because the stopper has it
    // blocked. The join is required: destroying a joinable std::thread calls std::terminate.
    stopper.join();
    return ok ? 0 : 1;
}
