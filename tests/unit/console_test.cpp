#include "console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "seccomp_filter.hpp"
#include "temporary_directory.hpp"
#include "test_thread.hpp"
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
    testing::Thread slowReader([&] { received = readAll(pipe.reader.get(), std::chrono::microseconds(200)); });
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
    testing::Thread reader([&] { received = readAll(pipe.reader.get()); });
    {
        // Standard output is the pipe for the two writers only.
        const UniqueFd savedOutput(::dup(STDOUT_FILENO));
        ::dup2(pipe.writer.get(), STDOUT_FILENO);
        testing::Thread other([&] {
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

// A message whose write fails part of the way (here at a file-size limit,
// as on a disk that fills up and later has room again) leaves a fragment;
// the next message still stands on a line of its own, and the one after it
// needs no extra line feed.
TEST(Console, LineAfterAFragmentStandsOnItsOwn) {
    TemporaryDirectory root;
    const std::string path = (root.path() / "out").string();
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.valid());
    const int status = inChildWithStandardOutput(file.get(), [] {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        rlimit limit{10, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        printMessage("event: 17 rising  2025-12-16T15:42:00Z (1s)\n");
        printMessage("lost at the limit\n");
        limit.rlim_cur = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        printMessage("event: 17 falling 2025-12-16T15:42:01Z (2s)\n");
        printMessage("exiting...\n");
        ::_exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const UniqueFd written(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(readAll(written.get()),
              "event: 17 \n"
              "event: 17 falling 2025-12-16T15:42:01Z (2s)\n"
              "exiting...\n");
}

// Makes every write() to fd in this process return 0 without an error, as
// some files do: a seccomp filter answering with "error 0". False where
// filters cannot be installed (qemu-user refuses them).
bool makeWritesTakeNothing(int fd) {
    return testing::installSeccompFilter({
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, testing::seccompArch, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),  // low word of fd
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(fd), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
    });
}

// A write that takes nothing fails the message instead of being asked
// again for ever (with the output lock held, which would stop both threads).
TEST(Console, WriteThatTakesNothingFailsTheMessage) {
    constexpr int cannotFilter = 77;
    Pipe pipe = makePipe();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);  // a writer stuck in its loop dies of SIGALRM
        if (!makeWritesTakeNothing(pipe.writer.get())) ::_exit(cannotFilter);
        const bool failed = writeAll(pipe.writer.get(), "taken by nobody\n") == WriteOutcome::failed;
        ::dup2(pipe.writer.get(), STDOUT_FILENO);
        printMessage("lost\n");  // returns, and so does the next one
        printMessage("lost too\n");
        ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannotFilter) GTEST_SKIP() << "no seccomp filters here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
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
