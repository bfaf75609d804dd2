#pragma once
#include <string>
#include <vector>

#include "engine/script/lua.h"

namespace ve {

// A line console into a running Lua state, for developers: TCP on 127.0.0.1 only.
// Nothing blocks: the listener and the connections are non-blocking and polled once per
// frame by the director's scheduler. Each line received is run as a chunk (first tried as
// an expression, "return <line>"); the reply is one line: the results' tostring values
// separated by tabs, or "error: " and the error text. Line breaks inside a reply are sent
// as "\n". Errors here are the developer's: they are answered, not reported as script errors.
class RemoteConsole {
public:
    static constexpr size_t kMaxClients = 4;
    static constexpr size_t kMaxLine = 64 * 1024;       // a longer line closes the connection
    static constexpr size_t kMaxReply = 64 * 1024;      // longer replies are cut
    static constexpr size_t kMaxPending = 1024 * 1024;  // a client not reading is dropped

    explicit RemoteConsole(lua_State* L);
    ~RemoteConsole();
    RemoteConsole(const RemoteConsole&) = delete;
    RemoteConsole& operator=(const RemoteConsole&) = delete;

    // Port 0 picks a free port. False (logged) when the port cannot be opened.
    bool start(int port);
    void stop();
    int port() const { return m_port; }

    // One round: accept, read what is there, run complete lines, write what can be written.
    void poll();
    // The reply to one line, without the final "\n".
    std::string evaluate(const std::string& line);

private:
    struct Client {
        int fd = -1;
        std::string input;
        std::string output;
        bool closing = false;
    };
    void acceptClients();
    void readClient(Client& c);
    void writeClient(Client& c);

    lua_State* m_L;
    int m_listenFd = -1;
    int m_port = 0;
    std::vector<Client> m_clients;
};

}  // namespace ve
