#include "console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "unique_fd.hpp"

namespace linewatch {
namespace {

struct Pipe {
    UniqueFd reader;
    UniqueFd writer;
};

Pipe makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Reads until end of file, pausing between reads to play a slow consumer.
std::string readAll(int fd, std::chrono::microseconds pause = {}) {
    std::string all;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return all;
        all.append(chunk, static_cast<std::size_t>(got));
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
}

// Runs body in a child process with standard output on fd, and returns the
// child's wait status.
template <typename Body>
int inChildWithStandardOutput(int fd, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fd, STDOUT_FILENO);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(Console, NonBlockingPipeWithASlowReaderLosesNothing) {
    Pipe pipe = makePipe();
    ASSERT_TRUE(pipe.writer.valid());
    ::fcntl(pipe.writer.get(), F_SETPIPE_SZ, 4096);
    ::fcntl(pipe.writer.get(), F_SETFL, O_NONBLOCK);
    const std::string message = pattern(256 * 1024);  // 64 pipefuls: many short writes

    std::string received;
    std::thread slowReader([&] { received = readAll(pipe.reader.get(), std::chrono::microseconds(200)); });
    EXPECT_EQ(writeAll(pipe.writer.get(), message), WriteOutcome::written);
    pipe.writer.reset();
    slowReader.join();
    EXPECT_TRUE(received == message) << "received " << received.size() << " of " << message.size() << " bytes";
}

// Lines larger than the pipe, from two threads, on a non-blocking pipe that
// forces short writes: each line must still arrive in one piece.
TEST(Console, MessagesOfTwoThreadsNeverMix) {
    Pipe pipe = makePipe();
    ::fcntl(pipe.writer.get(), F_SETPIPE_SZ, 4096);
    ::fcntl(pipe.writer.get(), F_SETFL, O_NONBLOCK);
    constexpr int linesEach = 200;
    const std::string lineA = std::string(10000, 'A') + "\n";
    const std::string lineB = std::string(7000, 'B') + "\n";

    std::string received;
    std::thread reader([&] { received = readAll(pipe.reader.get()); });
    {
        // Standard output is the pipe for the two writers only.
        const UniqueFd savedOutput(::dup(STDOUT_FILENO));
        ::dup2(pipe.writer.get(), STDOUT_FILENO);
        std::thread other([&] {
            for (int i = 0; i < linesEach; ++i) printMessage(lineB);
        });
        for (int i = 0; i < linesEach; ++i) printMessage(lineA);
        other.join();
        ::dup2(savedOutput.get(), STDOUT_FILENO);
    }
    pipe.writer.reset();
    reader.join();

    int countA = 0, countB = 0;
    std::size_t start = 0;
    while (start < received.size()) {
        const std::size_t end = received.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string_view line(received.data() + start, end + 1 - start);
        if (line == lineA) ++countA;
        else if (line == lineB) ++countB;
        else FAIL() << "mixed line of " << line.size() << " bytes at " << start;
        start = end + 1;
    }
    EXPECT_EQ(countA, linesEach);
    EXPECT_EQ(countB, linesEach);
}

TEST(Console, FailedWriteIsReportedAndDropped) {
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.valid());
    EXPECT_EQ(writeAll(full.get(), "lost\n"), WriteOutcome::failed);
    // The program goes on after a message it could not write.
    const int status = inChildWithStandardOutput(full.get(), [] {
        printMessage("lost\n");
        printMessage("lost too\n");
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A reader that is gone ends the process by SIGPIPE, even when the parent
// left SIGPIPE ignored or blocked.
TEST(Console, BrokenPipeEndsTheProcessBySigpipe) {
    const struct {
        const char* inherited;
        void (*arrange)();
    } cases[] = {
        {"default", [] {}},
        {"ignored", [] { ::signal(SIGPIPE, SIG_IGN); }},
        {"blocked", [] {
             sigset_t pipeOnly;
             sigemptyset(&pipeOnly);
             sigaddset(&pipeOnly, SIGPIPE);
             ::sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
         }},
    };
    for (const auto& c : cases) {
        Pipe pipe = makePipe();
        pipe.reader.reset();
        const int status = inChildWithStandardOutput(pipe.writer.get(), [&] {
            c.arrange();
            printMessage("nobody reads this\n");
            ::_exit(0);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << c.inherited << " status " << status;
    }
}

}  // namespace
}  // namespace linewatch
