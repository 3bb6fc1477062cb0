// The part of GoogleTest's interface that the unit tests use, in one header
// that needs nothing compiled from the C++ library: the musl trees have
// only its headers, so GoogleTest itself cannot be built there. The same
// test sources build against GoogleTest in the glibc trees and against this
// in the musl trees; runner.cpp holds main and what the C++ library would.
//
// Runs as GoogleTest runs for CTest: --gtest_list_tests for
// gtest_discover_tests, --gtest_filter=PATTERNS, "[  SKIPPED ]" for a skip,
// and a failing exit status for a failed test. Death tests fork; the
// child's standard error is matched with a POSIX extended expression, as
// GoogleTest matches it on Linux.
#pragma once

#include <fcntl.h>
#include <regex.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace testing {

namespace internal {
// The running test's state.
inline bool testFailed = false;
// The runner clears this and testFailed before each test and reads them after it. A test that sets
// both counts as failed, since the runner looks at testFailed first.
inline bool testSkipped = false;
}  // namespace internal

// The runner makes a new instance for each test, calls SetUp, TestBody and TearDown on it in that
// order, and deletes it through this base, which is why the destructor is virtual. A failure or
// skip in SetUp leaves out TestBody but not TearDown.
class Test {
public:
    // True once the current test has failed in any way so far, by an EXPECT as well as an ASSERT,
    // so a test can stop after a helper function that failed.
    static bool HasFailure() { return internal::testFailed; }
    virtual ~Test() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}
    virtual void TestBody() = 0;
};

// The text after an assertion's <<.
class Message {
public:
    // Returning the message itself lets a chain of << gather into one text before Reporter sees
    // it.
    template <typename T>
    Message& operator<<(const T& value);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

namespace internal {

// A value as a failure shows it.
template <typename T>
void printValue(std::string& out, const T& value) {
    using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
    // The order of the branches matters: bool and char are integral types too, and would print as
    // numbers if the integral branch came first. signed char and unsigned char do print as
    // numbers.
    if constexpr (std::is_same_v<Plain, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<Plain, char>) {
        out += '\'';
        out += value;
        out += '\'';
    } else if constexpr (std::is_enum_v<Plain>) {
        // An enum shows its number, since its enumerators' names are not to be had; the cast also
        // takes a scoped enum, which does not convert by itself.
        out += std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<Plain>) {
        if constexpr (std::is_signed_v<Plain>) {
            out += std::to_string(static_cast<long long>(value));
        } else {
            out += std::to_string(static_cast<unsigned long long>(value));
        }
    } else if constexpr (std::is_floating_point_v<Plain>) {
        char text[64];
        // 17 significant digits tell any two doubles apart, so 0.1 shows as 0.10000000000000001. A
        // long double is narrowed to double first.
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        out += text;
    } else if constexpr (std::is_convertible_v<const Plain&, std::string_view>) {
        // C strings and character arrays land here, ahead of the pointer branch, and so show their
        // text and not an address.
        const std::string_view view = value;
        out += '"';
        out.append(view.data(), view.size());
        out += '"';
    } else if constexpr (std::is_same_v<Plain, std::nullptr_t>) {
        out += "nullptr";
    } else if constexpr (std::is_pointer_v<Plain>) {
        char text[32];
        // %p wants a void pointer, and reinterpret_cast makes one from a function pointer too,
        // which static_cast would refuse.
        std::snprintf(text, sizeof text, "%p", reinterpret_cast<const void*>(value));
        out += text;
    } else if constexpr (requires { value.has_value(); *value; }) {
        // Anything shaped like std::optional comes here, and its value is printed by the same
        // rules: an optional holding 5 shows as (5), an empty one as nullopt.
        if (value.has_value()) {
            out += "(";
            printValue(out, *value);
            out += ")";
        } else {
            out += "nullopt";
        }
    } else if constexpr (requires { value.view(); }) {
        // Printing goes round again on what view() returns, so a string view gets its quotes;
        // string() below works the same way.
        printValue(out, value.view());
    } else if constexpr (requires { value.string(); }) {
        printValue(out, value.string());
    } else {
        // No operator<< of the type is looked for: a struct of two 4-byte ints shows as <8-byte
        // object>.
        out += "<" + std::to_string(sizeof value) + "-byte object>";
    }
}

// The plain text of a message's part: strings as they are, other values
// as a failure shows them.
template <typename T>
void appendToMessage(std::string& out, const T& value) {
    using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
    // Strings skip printValue's quotes, so << "allocation " << 3 reads: allocation 3.
    if constexpr (std::is_convertible_v<const Plain&, std::string_view> && !std::is_same_v<Plain, std::nullptr_t>) {
        const std::string_view view = value;
        out.append(view.data(), view.size());
    } else if constexpr (std::is_same_v<Plain, char>) {
        out += value;
    } else {
        printValue(out, value);
    }
}

}  // namespace internal

// Defined only here because the qualified name internal::appendToMessage must be declared before a
// template that uses it.
template <typename T>
Message& Message::operator<<(const T& value) {
    internal::appendToMessage(text_, value);
    return *this;
}

// Gives the form a failure shows, not the plain text: a string comes back inside double quotes.
template <typename T>
std::string PrintToString(const T& value) {
    std::string out;
    internal::printValue(out, value);
    return out;
}

// EXPECT_EXIT's predicate.
class ExitedWithCode {
public:
    explicit ExitedWithCode(int code) : code_(code) {}
    // The exit code means something only after a normal exit, so WIFEXITED is asked first; a child
    // that a signal ended matches no code.
    bool operator()(int status) const { return WIFEXITED(status) && WEXITSTATUS(status) == code_; }

private:
    int code_;
};

// The counterpart for a child ended by a signal, as abort() does with SIGABRT; a normal exit never
// matches.
class KilledBySignal {
public:
    explicit KilledBySignal(int signal) : signal_(signal) {}
    bool operator()(int status) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal_; }

private:
    int signal_;
};

namespace internal {

// A node of the list of tests. It lives inside a Registration object and is linked in place, so
// registering allocates nothing, and the node must last as long as the list is used.
struct TestInfo {
    const char* suite;
    const char* name;
    // Makes a new instance, which the caller must delete.
    Test* (*make)();
    TestInfo* next;
};

// The registered tests, in the order of their definitions (runner.cpp).
void registerTest(TestInfo& info);

// SCOPED_TRACE's texts, innermost first, shown with each failure.
struct Trace {
    std::string text;
    // The trace of the enclosing scope, not owned; it stays valid because inner scopes end before
    // outer ones.
    const Trace* outer;
};
// One pointer for the whole process, not one for each thread, so traces belong on the thread that
// runs the test.
inline const Trace* innermostTrace = nullptr;

// Pushes its text on the trace list when made and pops it when destroyed. Objects must go in the
// reverse order of their making, which block scope ensures; an early return out of an ASSERT pops
// them too.
class ScopedTrace {
public:
    template <typename T>
    ScopedTrace(const char* file, int line, const T& message) {
        trace_.text = std::string(file) + ":" + std::to_string(line) + ": ";
        appendToMessage(trace_.text, message);
        trace_.outer = innermostTrace;
        innermostTrace = &trace_;
    }
    // The list holds the address of this object's own trace_, and a copy's destructor would pop
    // the list a second time.
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;
    ~ScopedTrace() { innermostTrace = trace_.outer; }

private:
    Trace trace_;
};

// The outcome of one check, passed by value from the check function to the macro that reports it;
// text stays empty on success.
struct CheckResult {
    bool passed;
    std::string text;  // what failed, when it did
};

// Reports by assignment, because = binds more weakly than <<: in Reporter(...) = Message() << a <<
// b the whole message is built before operator= runs. Its result is void, so the fatal macros can
// put return in front of it in a void function.
class Reporter {
public:
    enum Kind { failure, skip };
    Reporter(Kind kind, const char* file, int line, std::string text)
        : kind_(kind), file_(file), line_(line), text_(std::move(text)) {}
    // Reports once the message is complete.
    void operator=(const Message& message) const {
        // A skip leaves testFailed as it was and shows the message alone, with neither text_ nor
        // the traces.
        if (kind_ == skip) {
            testSkipped = true;
            std::fprintf(stdout, "%s:%d: Skipped\n%s\n", file_, line_, message.text().c_str());
            return;
        }
        testFailed = true;
        std::fprintf(stdout, "%s:%d: Failure\n%s\n", file_, line_, text_.c_str());
        if (!message.text().empty()) std::fprintf(stdout, "%s\n", message.text().c_str());
        if (innermostTrace != nullptr) std::fprintf(stdout, "Google Test trace:\n");
        // Walks outwards, from the innermost scope to the outermost.
        for (const Trace* trace = innermostTrace; trace != nullptr; trace = trace->outer) {
            std::fprintf(stdout, "%s\n", trace->text.c_str());
        }
        // Flushed at once, so that the report is not lost in the buffer if the test crashes later.
        std::fflush(stdout);
    }

private:
    Kind kind_;
    const char* file_;
    int line_;
    std::string text_;
};

// Serves the TRUE and the FALSE macros alike: expected says which value passes, and a mismatch
// means the actual value is the opposite one, so the two fixed texts cover both cases.
inline CheckResult checkBool(bool value, bool expected, const char* text) {
    if (value == expected) return {true, {}};
    std::string out = "Value of: ";
    out += text;
    out += expected ? "\n  Actual: false\nExpected: true" : "\n  Actual: true\nExpected: false";
    return {false, out};
}

// Takes the operands by reference, so each macro argument is evaluated once, for the comparison
// and the printing together. With n at 2, EXPECT_EQ(n, 3) gives: Expected: (n) == (3), actual: 2
// vs 3.
template <typename A, typename B, typename Compare>
CheckResult compare(const A& a, const B& b, Compare compareValues, const char* aText, const char* bText,
                    const char* relation) {
    if (compareValues(a, b)) return {true, {}};
    std::string out = "Expected: (";
    out += aText;
    out += ") ";
    out += relation;
    out += " (";
    out += bText;
    out += "), actual: ";
    printValue(out, a);
    out += " vs ";
    printValue(out, b);
    return {false, out};
}

// The relations, instantiated here, where the comparison's own warnings
// (signedness) are GoogleTest's too: a system header's.
struct CompareEQ {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        // The cast accepts an operator== whose result converts to bool only explicitly; the other
        // relations do the same.
        return static_cast<bool>(a == b);
    }
};
struct CompareNE {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return static_cast<bool>(a != b);
    }
};
struct CompareLT {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return static_cast<bool>(a < b);
    }
};
struct CompareLE {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return static_cast<bool>(a <= b);
    }
};
struct CompareGT {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return static_cast<bool>(a > b);
    }
};
struct CompareGE {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return static_cast<bool>(a >= b);
    }
};

inline CheckResult compareCStrings(const char* a, const char* b, const char* aText, const char* bText) {
    // strcmp must not be given a null pointer. With a null on either side the strings are equal
    // only if both are null, so null and "" differ.
    const bool equal = (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
    if (equal) return {true, {}};
    std::string out = "Expected equality of these C strings: ";
    out += aText;
    out += " and ";
    out += bText;
    out += ", actual: ";
    printValue(out, a == nullptr ? "(null)" : a);
    out += " vs ";
    printValue(out, b == nullptr ? "(null)" : b);
    return {false, out};
}

// A death test's statement returned instead of ending the child.
inline constexpr int statementReturned = 0x7d;

// Runs the statement in a forked child and judges its end in the parent: first whether it
// returned, then the predicate on the wait status, then the pattern on its standard error. The
// child works on a copy of the memory, so variables it changes, and failures its own assertions
// record, do not reach the parent.
template <typename Statement, typename Predicate>
CheckResult checkDeath(Statement statement, Predicate predicate, const char* pattern, const char* text) {
    int ends[2];
    // Close-on-exec keeps both ends out of a program that the statement might start; the copy that
    // dup2 makes as standard error does not carry the flag and stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {false, "pipe failed"};
    // Text still buffered at the fork would exist in both processes and could come out twice if
    // the child ends through exit().
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return {false, "fork failed"};
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        statement();
        ::_exit(statementReturned);
    }
    ::close(ends[1]);
    std::string standardError;
    char chunk[512];
    // Reads to the end of the pipe before waiting: a child that writes more than the pipe holds
    // would block, and a wait placed first would never end. The end comes only when no process has
    // the write end open, hence the parent's own close above.
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            // A signal that interrupts the read is no end of the output.
            if (errno == EINTR) continue;
            break;
        }
        standardError.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string out = "Death test: ";
    out += text;
    // A return inside the statement only leaves the macro's lambda and so ends here too. A
    // statement that itself exits with this code, 125, cannot be told from one that returned.
    if (WIFEXITED(status) && WEXITSTATUS(status) == statementReturned) {
        return {false, out + "\n    Result: the statement returned instead of ending the process"};
    }
    // The number shown is the raw wait status, not the exit code: on Linux an exit with 3 shows as
    // 768, which is 3 * 256.
    if (!predicate(status)) {
        return {false, out + "\n    Result: ended with wait status " + std::to_string(status) +
                           "\n  Error msg:\n" + standardError};
    }
    regex_t expression;
    // Only match or no match is wanted, so REG_NOSUB drops the positions. Without REG_NEWLINE, ^
    // and $ stand for the ends of the whole output and not of each line.
    if (::regcomp(&expression, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        return {false, out + "\n    Result: the expression " + pattern + " does not compile"};
    }
    // The pattern may match anywhere in the output unless it is anchored, and the output is taken
    // up to its first zero byte.
    const bool matched = ::regexec(&expression, standardError.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&expression);
    if (!matched) {
        return {false, out + "\n    Result: its standard error does not match " + pattern +
                           "\n  Error msg:\n" + standardError};
    }
    return {true, {}};
}

// One static object for each test. Its constructor runs before main and links info into the
// runner's list by address, so the object must neither move nor end before the run does.
template <typename TestClass>
struct Registration {
    Registration(const char* suite, const char* name) : info{suite, name, &make, nullptr} { registerTest(info); }
    // A static function, so that its address fits the plain pointer in TestInfo; TestClass needs a
    // default constructor.
    static Test* make() { return new TestClass; }
    TestInfo info;
};

}  // namespace internal
}  // namespace testing

// As GoogleTest does it: an if-else that a surrounding if cannot capture.
#define GTEST_SUBSET_BLOCKER_ \
    switch (0)                \
    case 0:                   \
    default:

// The check's result lives in the if's initialiser, so the else branch can still use its text. The
// macro ends in Message(), to which the test's own << parts attach; they are in the else branch
// and are not evaluated when the check passes. onFailure is either nothing or return.
#define GTEST_SUBSET_CHECK_(result, onFailure)                                        \
    GTEST_SUBSET_BLOCKER_                                                             \
    if (::testing::internal::CheckResult gtest_subset_result_ = (result); gtest_subset_result_.passed) \
        ;                                                                             \
    else                                                                              \
        onFailure ::testing::internal::Reporter(::testing::internal::Reporter::failure, __FILE__, __LINE__, \
                                                gtest_subset_result_.text) = ::testing::Message()

#define GTEST_SUBSET_NONFATAL_
// Leaves only the function the assertion stands in, which must return void; the caller of a helper
// function goes on.
#define GTEST_SUBSET_FATAL_ return

// EXPECT_EQ and its like hand a and b on, so macros in them are expanded before # makes them text:
// ENOMEM shows as its number. EXPECT_TRUE applies # to its own parameter and keeps the name.
#define GTEST_SUBSET_COMPARE_(a, b, relation, op, onFailure)                                       \
    GTEST_SUBSET_CHECK_(::testing::internal::compare((a), (b), ::testing::internal::relation{}, #a, #b, #op), \
                        onFailure)

// The cast admits types whose conversion to bool is explicit, such as std::optional and smart
// pointers.
#define EXPECT_TRUE(condition) \
    GTEST_SUBSET_CHECK_(::testing::internal::checkBool(static_cast<bool>(condition), true, #condition), GTEST_SUBSET_NONFATAL_)
#define EXPECT_FALSE(condition) \
    GTEST_SUBSET_CHECK_(::testing::internal::checkBool(static_cast<bool>(condition), false, #condition), GTEST_SUBSET_NONFATAL_)
#define ASSERT_TRUE(condition) \
    GTEST_SUBSET_CHECK_(::testing::internal::checkBool(static_cast<bool>(condition), true, #condition), GTEST_SUBSET_FATAL_)
#define ASSERT_FALSE(condition) \
    GTEST_SUBSET_CHECK_(::testing::internal::checkBool(static_cast<bool>(condition), false, #condition), GTEST_SUBSET_FATAL_)

// The EXPECT forms record a failure and go on with the test; the ASSERT forms below return.
// Neither side is taken as the expected one.
#define EXPECT_EQ(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareEQ, ==, GTEST_SUBSET_NONFATAL_)
#define EXPECT_NE(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareNE, !=, GTEST_SUBSET_NONFATAL_)
#define EXPECT_LT(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareLT, <, GTEST_SUBSET_NONFATAL_)
#define EXPECT_LE(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareLE, <=, GTEST_SUBSET_NONFATAL_)
#define EXPECT_GT(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareGT, >, GTEST_SUBSET_NONFATAL_)
#define EXPECT_GE(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareGE, >=, GTEST_SUBSET_NONFATAL_)
#define ASSERT_EQ(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareEQ, ==, GTEST_SUBSET_FATAL_)
#define ASSERT_NE(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareNE, !=, GTEST_SUBSET_FATAL_)
#define ASSERT_LT(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareLT, <, GTEST_SUBSET_FATAL_)
#define ASSERT_LE(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareLE, <=, GTEST_SUBSET_FATAL_)
#define ASSERT_GT(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareGT, >, GTEST_SUBSET_FATAL_)
#define ASSERT_GE(a, b) GTEST_SUBSET_COMPARE_(a, b, CompareGE, >=, GTEST_SUBSET_FATAL_)

// Compares the characters; EXPECT_EQ on two char pointers would compare their addresses.
#define EXPECT_STREQ(a, b) \
    GTEST_SUBSET_CHECK_(::testing::internal::compareCStrings((a), (b), #a, #b), GTEST_SUBSET_NONFATAL_)
#define ASSERT_STREQ(a, b) \
    GTEST_SUBSET_CHECK_(::testing::internal::compareCStrings((a), (b), #a, #b), GTEST_SUBSET_FATAL_)

// The lambda captures by reference, so the statement can use the test's locals. A comma in it
// outside parentheses would split it into more macro arguments.
#define EXPECT_EXIT(statement, predicate, pattern)                                                   \
    GTEST_SUBSET_CHECK_(::testing::internal::checkDeath([&] { statement; }, (predicate), (pattern), #statement), \
                        GTEST_SUBSET_NONFATAL_)
#define ASSERT_EXIT(statement, predicate, pattern)                                                   \
    GTEST_SUBSET_CHECK_(::testing::internal::checkDeath([&] { statement; }, (predicate), (pattern), #statement), \
                        GTEST_SUBSET_FATAL_)

// Returns after reporting, so it too needs a void function; ADD_FAILURE reports and goes on.
#define FAIL()                                                                                 \
    return ::testing::internal::Reporter(::testing::internal::Reporter::failure, __FILE__, __LINE__, \
                                         "Failed") = ::testing::Message()
#define ADD_FAILURE()                                                                          \
    ::testing::internal::Reporter(::testing::internal::Reporter::failure, __FILE__, __LINE__, \
                                  "Failed") = ::testing::Message()

#define GTEST_SUBSET_CONCAT2_(a, b) a##b
#define GTEST_SUBSET_CONCAT_(a, b) GTEST_SUBSET_CONCAT2_(a, b)
// A named variable, so the trace lasts to the end of the enclosing block. Two in one scope must
// stand on different lines to get different names.
#define SCOPED_TRACE(message) \
    const ::testing::internal::ScopedTrace GTEST_SUBSET_CONCAT_(gtest_subset_trace_, __LINE__)(__FILE__, __LINE__, (message))

// Returns from the current function only; used in SetUp, it makes the runner leave out TestBody.
#define GTEST_SKIP() \
    return ::testing::internal::Reporter(::testing::internal::Reporter::skip, __FILE__, __LINE__, {}) = ::testing::Message()

// Death tests always fork here; a flag has nothing to choose.
#define GTEST_FLAG_SET(name, value) static_cast<void>(value)

// Declares the test's class, registers it with a static object, and ends in the head of TestBody,
// so the braces written after the macro become its body. TEST(A, B) makes the class A_B_Test, so
// repeating a pair in one source file does not compile.
#define GTEST_SUBSET_TEST_(suite, name, parent)                                                       \
    class suite##_##name##_Test : public parent {                                                     \
    public:                                                                                           \
        void TestBody() override;                                                                     \
    };                                                                                                \
    static ::testing::internal::Registration<suite##_##name##_Test> suite##_##name##_registration_(#suite, #name); \
    void suite##_##name##_Test::TestBody()

// The suite here is only a name, pasted and turned into text; no class of that name is needed.
#define TEST(suite, name) GTEST_SUBSET_TEST_(suite, name, ::testing::Test)
// The fixture is both the suite's name and the base class, so the body can use its public and
// protected members.
#define TEST_F(fixture, name) GTEST_SUBSET_TEST_(fixture, name, fixture)
