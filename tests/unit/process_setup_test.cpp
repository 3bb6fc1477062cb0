#include "process_setup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sys/resource.h>

#include <cstdlib>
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

// A library's check that aborts the process ends it with status 2 and a
// report, not with SIGABRT's 134, whatever the parent left SIGABRT at.
TEST(ProcessSetup, AnAbortEndsWithStatusTwoAndAReport) {
    const struct {
        const char* name;
        void (*inherit)();
        void (*fail)();
    } cases[] = {
        {"abort", [] {}, [] { std::abort(); }},
        {"abort, SIGABRT blocked", [] { blockSignal(SIGABRT); }, [] { std::abort(); }},
        {"abort, SIGABRT ignored", [] { ::signal(SIGABRT, SIG_IGN); }, [] { std::abort(); }},
    };
    for (const auto& c : cases) {
        const ChildEnd end = runPrepared(c.inherit, c.fail);
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 2) << c.name << ": " << end.status;
        EXPECT_EQ(end.standardError, "linewatch: internal failure\n") << c.name;
    }
}

// SIGABRT from another process is a request for the default action (a core
// dump, for a debugger), not a failure of the program's own.
TEST(ProcessSetup, SigabrtFromOutsideKeepsItsDefaultAction) {
    int ready[2];
    int ends[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        prepareProcess();
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ends[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGABRT);
    std::string standardError;
    char chunk[256];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) standardError.append(chunk, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], ends[0]}) ::close(fd);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    // No report of the program's own (qemu-user adds a line of its own).
    EXPECT_EQ(standardError.find("linewatch"), std::string::npos) << standardError;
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
TEST(ProcessSetup, AnAbortWithStandardErrorClosedStillEndsWithStatusTwo) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        prepareProcess();
        std::abort();
        ::_exit(0);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
}

}  // namespace
}  // namespace linewatch
