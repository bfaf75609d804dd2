/*
 * Talks to the remote console over a real loopback socket while the test itself plays the client.
 * Everything runs on one thread: the console reads and answers when the scheduler is updated, so a
 * test sends text and then lets receive run frames until replies arrive. The client socket is
 * non-blocking for that reason, since a blocking read would stop the frames that produce the
 * answer. m_closed records that the console has ended the connection.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/script/remote_console.h"
#include "lua_fixture.h"

using ::testing::StartsWith;
using vorn::test::LuaTest;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Both the port and the address have to be in network byte order.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Returns a socket the caller must close, or -1 when nobody listens on the port.
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // Switched only after connecting, so connect itself waits for its outcome. The system
    // completes the connection for a listening socket by itself, so no frame is needed in between.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

class RemoteConsoleTest : public LuaTest {
protected:
    void TearDown() override {
        if (m_fd >= 0) close(m_fd);
        LuaTest::TearDown();
    }

    void frame() { ve::Director::getInstance()->getScheduler()->update(1.0f / 30); }

    void send(const std::string& text) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        ASSERT_EQ(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }

    // Runs frames until `lines` reply lines arrived or the peer closed (bounded).
    std::vector<std::string> receive(size_t lines, int frames = 3000) {
        std::string got;
        std::vector<std::string> out;
        for (int i = 0; i < frames && out.size() < lines && !m_closed; ++i) {
            frame();
            char buf[4096];
            ssize_t n;
            while ((n = recv(m_fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
            // recv gives 0 only when the peer has closed; with nothing to read yet it gives -1,
            // and the loop goes on to the next frame.
            if (n == 0) m_closed = true;
            for (size_t nl; (nl = got.find('\n')) != std::string::npos; got.erase(0, nl + 1))
                out.push_back(got.substr(0, nl));
            // A pause of one millisecond per round makes the default limit about three seconds at
            // the least.
            if (out.size() < lines) usleep(1000);
        }
        return out;
    }

    int m_fd = -1;
    bool m_closed = false;
};

TEST_F(RemoteConsoleTest, AnswersEachLineWithItsResultsOrItsError) {
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the real number
    // is asked for afterwards.
    ASSERT_TRUE(m_engine->startRemoteConsole(0));
    int port = m_engine->remoteConsolePort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(logContains("remote console: listening on 127.0.0.1:" + std::to_string(port)));
    m_fd = connectTo(port);
    ASSERT_GE(m_fd, 0);

    struct Case {
        const char* line;
        const char* reply;
    };
    // Expressions answer with their values separated by tabs, and a statement answers with an
    // empty line, so each input has exactly one reply. The newline inside a string result is
    // escaped, which keeps the reply on one line.
    const Case cases[] = {
        {"1 + 1", "2"},
        {"x = 5", ""},
        {"x, 'a', nil, true", "5\ta\tnil\ttrue"},
        {"Node:create():getTag()", "-1"},
        {"'two\\nlines'", "two\\nlines"},
        {"error('boom')", "error: console:1: boom"},
        {"error({})", "error: (error object is not a string)"},
    };
    std::string all;
    // The lines go out in one piece and end in "\r\n", so the console must split them itself and
    // ignore the carriage return.
    for (const Case& c : cases) all += std::string(c.line) + "\r\n";
    send(all);
    std::vector<std::string> replies = receive(std::size(cases));
    ASSERT_EQ(replies.size(), std::size(cases));
    for (size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i], cases[i].reply) << cases[i].line;

    // A line may arrive in pieces; a syntax error is an answer too.
    send("print(");
    EXPECT_TRUE(receive(1, 20).empty()) << "no answer before the line is complete";
    // The newline completes "print(", which cannot be compiled, and the rest begins the next line.
    // With the following piece that line reads "return x * 2", and x is still 5 from the cases
    // above, hence 10.
    send("\nreturn x *");
    send(" 2\n");
    replies = receive(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_THAT(replies[0], StartsWith("error: console:1:"));
    EXPECT_EQ(replies[1], "10");
    EXPECT_FALSE(logContains("script error")) << "console mistakes are not script errors";
}

TEST_F(RemoteConsoleTest, BusyPortIsLoggedAndStartUpGoesOn) {
    // Holds a port that the system picked, so the console's attempt to listen on the same one must
    // fail.
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    socklen_t len = sizeof a;
    getsockname(busy, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);

    EXPECT_FALSE(m_engine->startRemoteConsole(port));
    EXPECT_TRUE(logContains("remote console: cannot listen on 127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(m_engine->remoteConsolePort(), 0);
    // A frame and a script still have to work after the failed start.
    frame();
    run("assert(1 + 1 == 2)");
    close(busy);
}

TEST_F(RemoteConsoleTest, StopsWhenTheEngineIsReleased) {
    ASSERT_TRUE(m_engine->startRemoteConsole(0));
    int port = m_engine->remoteConsolePort();
    m_fd = connectTo(port);
    ASSERT_GE(m_fd, 0);
    send("1\n");
    // Waiting for this answer ensures that the console has accepted the connection before the
    // engine is released.
    EXPECT_EQ(receive(1), std::vector<std::string>{"1"});

    m_engine.reset();
    frame();  // the console's timer went with it
    // The read reaches the end of the stream at once, which sets m_closed without any line.
    EXPECT_EQ(receive(1).size(), 0u);
    EXPECT_TRUE(m_closed) << "open connections are closed";
    int again = connectTo(port);
    EXPECT_LT(again, 0) << "nobody listens any more";
    if (again >= 0) close(again);
}

TEST_F(RemoteConsoleTest, OverlongLineIsRefusedAndTheConnectionClosed) {
    ASSERT_TRUE(m_engine->startRemoteConsole(0));
    m_fd = connectTo(m_engine->remoteConsolePort());
    ASSERT_GE(m_fd, 0);
    // There is no newline anywhere, so the console has to give up on length alone.
    std::string flood(ve::RemoteConsole::kMaxLine + 1000, 'a');
    size_t sent = 0;
    for (int i = 0; i < 3000 && sent < flood.size(); ++i) {
        // The non-blocking send may take only a part, or fail while the buffers are full. The
        // frame after it lets the console read and make room, and the loop continues from the
        // number of bytes already sent.
        ssize_t n = ::send(m_fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        frame();
    }
    std::vector<std::string> replies = receive(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "error: line too long");
    // The first receive can stop as soon as it has its line, before the end of the stream is seen;
    // this one runs on until the close arrives.
    receive(1);
    EXPECT_TRUE(m_closed);
}

}  // namespace
