#pragma once
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace vorn::test {

// An in-process HTTP server on 127.0.0.1 with an ephemeral port; stops in its destructor.
class LoopbackServer {
public:
    LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {}
    ~LoopbackServer() { stop(); }
    httplib::Server& routes() { return *m_server; }
    // Starts listening; returns the base URL "http://127.0.0.1:PORT/".
    std::string start() {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) std::this_thread::yield();
        return url();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int port() const { return m_port; }
    void stop() {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace vorn::test
