#pragma once
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vorn::test {

// Debian's nginx serving a `vorn-content pack` output folder through the tree's deployment
// configuration (tools/deploy/nginx-content.conf), as the test's own user: a free port on
// 127.0.0.1, a temporary prefix for its configuration, logs and temporary files, no system
// configuration. One process (no workers), so nothing outlives the test. Stopped by the destructor.
class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer() = default;
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Serves root (a pack's OUT). `httpExtra` goes into the http block before the server, as an
    // operator's own settings would (a global gzip, say). On false, *error tells why.
    bool Start(const std::string& root, std::string* error, const std::string& httpExtra = "");
    // "http://127.0.0.1:PORT/".
    const std::string& Url() const { return m_url; }
    // Its error log.
    std::string Log() const;

private:
    TempDir m_prefix;
    BackgroundProcess m_process;
    std::string m_url;
};

// Where Debian installs nginx; empty when it is not installed.
std::string NginxBinary();

}  // namespace vorn::test
