#include "process_setup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace linewatch {
namespace {

struct ChildEnd {
    int status = 0;
    std::string standardError;
};

// Runs body in a child after prepareProcess, with standard error captured.
template <typename Inherit, typename Body>
ChildEnd runPrepared(Inherit inherit, Body body) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        inherit();
        prepareProcess();
        body();
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildEnd end;
    char chunk[256];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) end.standardError.append(chunk, static_cast<std::size_t>(got));
    ::close(ends[0]);
    ::waitpid(child, &end.status, 0);
    return end;
}

[[gnu::noinline]] void failWith(const char* what) {
    throw std::runtime_error(what);
}

void blockSignal(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

TEST(ProcessSetup, SigtermEndsTheProcessWhateverWasInherited) {
    const struct {
        const char* inherited;
        void (*arrange)();
    } cases[] = {
        {"ignored", [] { ::signal(SIGTERM, SIG_IGN); }},
        {"blocked", [] { blockSignal(SIGTERM); }},
    };
    for (const auto& c : cases) {
        const ChildEnd end = runPrepared(c.arrange, [] { ::kill(::getpid(), SIGTERM); });
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM) << c.inherited;
        EXPECT_EQ(end.standardError, "") << c.inherited;
    }
}

TEST(ProcessSetup, InheritedIgnoresOfInterruptAndHangUpStay) {
    for (const int signal : {SIGINT, SIGHUP}) {
        const ChildEnd end = runPrepared([signal] { ::signal(signal, SIG_IGN); },
                                         [signal] { ::kill(::getpid(), signal); });
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << signal;
    }
}

TEST(ProcessSetup, UncaughtFailureEndsWithStatusTwoAndAReport) {
    // noexcept keeps the test framework from catching it first.
    const ChildEnd end = runPrepared([] {}, []() noexcept { failWith("out of luck"); });
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 2) << end.status;
    EXPECT_EQ(end.standardError, "linewatch: internal failure: out of luck\n");

    const ChildEnd terminated = runPrepared([] {}, [] { std::terminate(); });
    EXPECT_TRUE(WIFEXITED(terminated.status) && WEXITSTATUS(terminated.status) == 2) << terminated.status;
    EXPECT_EQ(terminated.standardError, "linewatch: internal failure\n");
}

// A failure the program finds itself (the watch's sleep refused, say) is
// reported in one line that names the step and the system's error; the
// process goes on, and its caller decides the status.
TEST(ProcessSetup, InternalFailureReportNamesTheStepAndTheError) {
    const ChildEnd end = runPrepared([] {}, [] { reportInternalFailure("the watch's sleep", EPERM); });
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
    EXPECT_EQ(end.standardError, "linewatch: internal failure: the watch's sleep: operation not permitted\n");
}

// The report of an internal failure meets a standard error whose reader is
// gone: the report is lost, but the status is still 2, not death by
// SIGPIPE (that belongs to standard output alone).
TEST(ProcessSetup, UncaughtFailureWithStandardErrorClosedStillEndsWithStatusTwo) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        prepareProcess();
        []() noexcept { failWith("nobody hears this"); }();
        ::_exit(0);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
}

TEST(ProcessSetup, UncaughtFailureBeforeTheSetUpGetsTheSameReport) {
    // The first function runs before prepareProcess, as a static
    // initializer would: the report replaces the library's default handler.
    const ChildEnd end = runPrepared([]() noexcept { failWith("too early"); }, [] {});
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 2) << end.status;
    EXPECT_EQ(end.standardError, "linewatch: internal failure: too early\n");
}

}  // namespace
}  // namespace linewatch
