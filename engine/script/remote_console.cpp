/*
 * Serves a text console for a Lua state over loopback TCP. start() opens the listener and
 * schedules poll(), which accepts connections, reads their input, runs complete lines through
 * evaluate() and sends the replies. Each connection buffers input until a line is complete and
 * output until the socket takes it. A descriptor of -1 marks a connection already closed, while
 * closing lets pending output drain first; poll() removes both kinds at the end of its round.
 * Lines run inside poll(), so a slow one holds up its caller.
 */
#include "engine/script/remote_console.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/base/log.h"

namespace ve {

namespace {

constexpr const char* kTimerKey = "remote console";
// Keeps one busy sender from occupying a whole frame; what is left in the socket waits for the
// next poll.
constexpr size_t kReadBudget = 64 * 1024;  // per connection and frame

// The value at idx as the console shows it (what tostring gives); may call __tostring.
void pushDisplayText(lua_State* L, int idx) {
    if (luaL_callmeta(L, idx, "__tostring")) {
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            lua_pushliteral(L, "(__tostring gave no string)");
        }
        return;
    }
    switch (lua_type(L, idx)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            // Converts a copy, because lua_tostring changes a number in its stack slot into a
            // string.
            lua_pushvalue(L, idx);
            lua_tostring(L, -1);
            break;
        case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false"); break;
        case LUA_TNIL: lua_pushliteral(L, "nil"); break;
        default: lua_pushfstring(L, "%s: %p", luaL_typename(L, idx), lua_topointer(L, idx)); break;
    }
}

// Replaces the error object on top of the stack with "error: " and its text. The return value lets
// evaluateLine end with it directly.
int replyError(lua_State* L) {
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "(error object is not a string)");
    }
    lua_pushliteral(L, "error: ");
    lua_insert(L, -2);
    lua_concat(L, 2);
    return 1;
}

// Runs in a protected call: argument 1 is the line; the result is the reply text.
int evaluateLine(lua_State* L) {
    size_t len = 0;
    const char* line = lua_tolstring(L, 1, &len);
    lua_pushliteral(L, "return ");
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
    size_t exprLen = 0;
    const char* expr = lua_tolstring(L, 2, &exprLen);
    // "1 + 1" compiles as "return 1 + 1" and shows 2. "x = 1" does not compile with the prefix, so
    // the plain line is loaded instead. Both strings stay at indexes 1 and 2, which keeps their
    // pointers valid.
    if (luaL_loadbuffer(L, expr, exprLen, "=console") != 0) {
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, line, len, "=console") != 0) return replyError(L);
    }
    // lua_pcall replaces the function with its results, so the first result lands at this index.
    // Without results last is chunk - 1, the loop does not run and the reply is empty.
    int chunk = lua_gettop(L);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) return replyError(L);
    int last = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = chunk; i <= last; ++i) {
        if (i > chunk) luaL_addchar(&b, '\t');
        pushDisplayText(L, i);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace

RemoteConsole::RemoteConsole(lua_State* L) : m_L(L) {}

RemoteConsole::~RemoteConsole() { stop(); }

bool RemoteConsole::start(int port) {
    // Already listening: succeeds only if the caller accepts the port in use, and never moves to
    // another.
    if (m_listenFd >= 0) return port == 0 || port == m_port;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log("remote console: cannot open a socket (%s)", std::strerror(errno));
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the local device only
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        log("remote console: cannot listen on 127.0.0.1:%d (%s)", port, std::strerror(errno));
        close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    // Reads the address back because with port 0 the system chose the number.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_listenFd = fd;
    m_port = ntohs(addr.sin_port);
    Director::getInstance()->getScheduler()->schedule(
        this, kTimerKey, [this](float) { poll(); }, 0, false);
    log("remote console: listening on 127.0.0.1:%d", m_port);
    return true;
}

void RemoteConsole::stop() {
    if (m_listenFd < 0) return;
    // The destructor also comes here, possibly after the Director has gone.
    if (Director::hasInstance()) Director::getInstance()->getScheduler()->unschedule(this, kTimerKey);
    for (Client& c : m_clients) close(c.fd);
    m_clients.clear();
    close(m_listenFd);
    m_listenFd = -1;
    m_port = 0;
}

void RemoteConsole::poll() {
    if (m_listenFd < 0) return;
    acceptClients();
    for (Client& c : m_clients) {
        if (!c.closing) readClient(c);
        writeClient(c);
    }
    // Clients are erased only after the loop, as erasing inside it would invalidate the iteration.
    // One that is closing stays until its output is sent or the socket fails.
    auto done = [](const Client& c) {
        if (c.fd >= 0 && !(c.closing && c.output.empty())) return false;
        if (c.fd >= 0) close(c.fd);
        return true;
    };
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), done), m_clients.end());
}

void RemoteConsole::acceptClients() {
    for (;;) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Surplus connections are accepted and closed at once, so the peer sees an end instead of
        // waiting in the queue.
        if (m_clients.size() >= kMaxClients) {
            close(fd);
            continue;
        }
        Client c;
        c.fd = fd;
        m_clients.push_back(std::move(c));
    }
}

void RemoteConsole::readClient(Client& c) {
    char buf[4096];
    size_t budget = kReadBudget;
    while (budget > 0) {
        ssize_t n = recv(c.fd, buf, std::min(sizeof buf, budget), 0);
        if (n > 0) {
            c.input.append(buf, static_cast<size_t>(n));
            budget -= static_cast<size_t>(n);
        } else if (n == 0) {
            c.closing = true;  // answer the lines already there, then close
            break;
        } else if (errno == EINTR) {
            continue;
        } else {
            if (errno != EAGAIN && errno != EWOULDBLOCK) c.closing = true;
            break;
        }
    }
    size_t start = 0;
    for (size_t nl; (nl = c.input.find('\n', start)) != std::string::npos; start = nl + 1) {
        // Drops the '\r' of a "\r\n" ending: for "a\r\n" nl is 2 and end is 1. The nl > start test
        // keeps an empty line from looking at the character before it.
        size_t end = nl > start && c.input[nl - 1] == '\r' ? nl - 1 : nl;
        c.output += evaluate(c.input.substr(start, end - start));
        c.output += '\n';
        // Checked after each reply, so a batch of lines cannot pile up output without bound. The
        // -1 keeps poll() from closing the descriptor again.
        if (c.output.size() > kMaxPending) {
            close(c.fd);
            c.fd = -1;
            return;
        }
    }
    // Keeps the unfinished last line for the next round; the length limit below applies to that
    // rest alone.
    c.input.erase(0, start);
    if (c.input.size() > kMaxLine) {
        c.input.clear();
        c.output += "error: line too long\n";
        c.closing = true;
    }
}

void RemoteConsole::writeClient(Client& c) {
    while (c.fd >= 0 && !c.output.empty()) {
        // MSG_NOSIGNAL makes a vanished peer an error result instead of a SIGPIPE that would end
        // the process. A partial send removes only what was taken.
        ssize_t n = send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.output.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                close(c.fd);
                c.fd = -1;
            }
            return;
        }
    }
}

// Leaves the Lua stack as it found it. Errors in compiling or running the line come back as
// ordinary reply text from evaluateLine, so the outer call fails only for what happens around
// them.
std::string RemoteConsole::evaluate(const std::string& line) {
    int top = lua_gettop(m_L);
    lua_pushcfunction(m_L, evaluateLine);
    lua_pushlstring(m_L, line.data(), line.size());
    std::string reply;
    if (lua_pcall(m_L, 1, 1, 0) != 0) replyError(m_L);  // a __tostring that raised, or no memory
    size_t n = 0;
    const char* s = lua_tolstring(m_L, -1, &n);
    if (s) reply.assign(s, n);
    lua_settop(m_L, top);

    std::string out;
    for (char ch : reply) {
        if (ch == '\n')
            out += "\\n";
        else
            out += ch;
        // The limit counts escaped text, where a line break takes two characters.
        if (out.size() >= kMaxReply) {
            out += "...";
            break;
        }
    }
    return out;
}

}  // namespace ve
