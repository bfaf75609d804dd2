/*
 * Runs an nginx process on a loopback port for a test and reports its URL once it answers. Start
 * writes a configuration into the temporary prefix, launches nginx on it and probes the port by
 * connecting until that succeeds or the process ends. A failed attempt is killed and repeated with
 * a new port, and the last error carries nginx's own output and log.
 */
#include "tests/support/nginx_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vorn::test {

namespace {

// A port nobody listens on now (taken by binding port 0); nginx may still lose it to another
// program before it binds, so Start tries a few.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    // addr.sin_port is still 0 here, so the kernel picks the port and getsockname reads it back.
    // If either call fails the result stays 0.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // The port has to be released before nginx can bind it, which leaves the short gap described
    // above.
    close(s);
    return port;
}

// Readiness probe: a connection is opened and closed at once, with no request sent.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

}  // namespace

std::string NginxBinary() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

bool NginxServer::Start(const std::string& root, std::string* error, const std::string& httpExtra) {
    const std::string nginx = NginxBinary();
    if (nginx.empty()) {
        *error = "nginx is not installed (scripts/setup-deps installs Debian's nginx)";
        return false;
    }
    // The path ends in a slash, so file names are appended to it directly.
    const std::string prefix = m_prefix.path();
    const std::string include = std::string(VORN_SOURCE_DIR) + "/tools/deploy/nginx-content.conf";
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FreePort();
        // The stream is a temporary, closed at the end of this statement, so the whole
        // configuration is on disk before nginx reads it. With "daemon off" nginx stays the child
        // that m_process started instead of detaching from it.
        std::ofstream(prefix + "nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << prefix << "nginx.pid;\nerror_log " << prefix
            << "error.log info;\nevents { worker_connections 64; }\nhttp {\n    access_log " << prefix
            << "access.log;\n    client_body_temp_path " << prefix << "tmp;\n    proxy_temp_path " << prefix
            << "tmp;\n    fastcgi_temp_path " << prefix << "tmp;\n    uwsgi_temp_path " << prefix
            << "tmp;\n    scgi_temp_path " << prefix << "tmp;\n"
            << httpExtra << "\n    server {\n        listen 127.0.0.1:" << port << ";\n        root " << root
            << ";\n        include " << include << ";\n    }\n}\n";
        // -e: the error log before the configuration is read, which would otherwise be the
        // system's /var/log/nginx (not ours to write).
        if (!m_process.Start({nginx, "-p", prefix, "-c", prefix + "nginx.conf", "-e", prefix + "error.log"}, error))
            return false;
        // 500 probes with 10 ms between them give nginx about 5 seconds per attempt.
        for (int i = 0; i < 500; ++i) {
            if (Accepts(port)) {
                m_url = "http://127.0.0.1:" + std::to_string(port) + "/";
                return true;
            }
            if (m_process.Wait(0) != -2) break;  // it ended: the port was taken, or the configuration is bad
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Reached after a timeout as well as after an early end, so the old process is killed and
        // waited for before m_process is started again.
        m_process.Signal(SIGKILL);
        m_process.Wait(5);
    }
    *error = "nginx did not start: " + m_process.Err() + Log();
    return false;
}

// Read afresh on each call; empty while nginx has not created the file.
std::string NginxServer::Log() const { return readText(m_prefix.path() + "error.log"); }

}  // namespace vorn::test
