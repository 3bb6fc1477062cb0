// The test runner of gtest.h, with what a program of the musl trees gets
// from nowhere else: the C++ library's compiled part is not there, so the
// few of its functions that the header-only part calls are defined here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace testing::internal {
namespace {

// Links the tests into a list as their static registrations are constructed, then has main list or
// run those the filter selects. The assertions in gtest.h set two shared flags, which main clears
// before each test and reads after it, so the tests run one after another in this one process. The
// rest stands in for the C++ library: operator new and delete over malloc and free, and its
// throwing functions, which print a message and abort.
TestInfo* firstTest = nullptr;
// The slot that the next test's address goes into: firstTest at first, then the last node's next.
// Both variables have constant initialisers, so they are ready before any registration runs,
// whichever source file comes first.
TestInfo** lastNext = &firstTest;

// GoogleTest's filter: patterns with * and ?, positive ones before an
// optional '-' and negative ones after it, each list split by ':'.
bool globMatches(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    // A star first stands for nothing, then swallows one character and tries again: a*c on abc
    // fails with c against bc, eats the b, and matches.
    if (*pattern == '*') return globMatches(pattern + 1, text) || (*text != '\0' && globMatches(pattern, text + 1));
    if (*text == '\0') return false;
    return (*pattern == '?' || *pattern == *text) && globMatches(pattern + 1, text + 1);
}

// An empty list matches nothing.
bool anyMatches(std::string_view patterns, const std::string& name) {
    while (!patterns.empty()) {
        const std::size_t end = patterns.find(':');
        // globMatches needs a terminating zero, which a piece of a string_view lacks.
        const std::string pattern(patterns.substr(0, end));
        if (globMatches(pattern.c_str(), name.c_str())) return true;
        if (end == std::string_view::npos) break;
        patterns.remove_prefix(end + 1);
    }
    return false;
}

// Splits at the first '-': A.*-A.Slow selects suite A without A.Slow. With no positive part, as in
// -A.Slow, every test not excluded is selected.
bool selected(std::string_view filter, const std::string& name) {
    const std::size_t minus = filter.find('-');
    const std::string_view positive = filter.substr(0, minus);
    const std::string_view negative = minus == std::string_view::npos ? std::string_view() : filter.substr(minus + 1);
    return (positive.empty() ? true : anyMatches(positive, name)) && !anyMatches(negative, name);
}

}  // namespace

// Registration leaves next null, so the newest node ends the list.
void registerTest(TestInfo& info) {
    *lastNext = &info;
    lastNext = &info.next;
}

}  // namespace testing::internal

int main(int argc, char** argv) {
    using namespace testing::internal;
    std::string_view filter = "*";
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--gtest_list_tests") {
            list = true;
        } else if (argument.starts_with("--gtest_filter=")) {
            // If the option is repeated, the last one counts.
            filter = argument.substr(std::string_view("--gtest_filter=").size());
        } else if (!argument.starts_with("--gtest_")) {
            // Other --gtest_ options are accepted and ignored; anything else ends the run before
            // any test.
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (list) {
        const char* suite = "";
        for (const TestInfo* test = firstTest; test != nullptr; test = test->next) {
            if (!selected(filter, std::string(test->suite) + "." + test->name)) continue;
            // A suite's heading is printed when the name differs from that of the test listed
            // before, compared as text because equal names may lie at different addresses.
            if (std::strcmp(suite, test->suite) != 0) std::printf("%s.\n", test->suite);
            suite = test->suite;
            std::printf("  %s\n", test->name);
        }
        return 0;
    }
    int ran = 0;
    int failed = 0;
    for (const TestInfo* test = firstTest; test != nullptr; test = test->next) {
        const std::string name = std::string(test->suite) + "." + test->name;
        if (!selected(filter, name)) continue;
        ++ran;
        testFailed = false;
        testSkipped = false;
        std::printf("[ RUN      ] %s\n", name.c_str());
        // Flushed so that a test that crashes can still be named from the output.
        std::fflush(stdout);
        testing::Test* const instance = test->make();
        instance->SetUp();
        // A fatal assertion or a skip only returns from SetUp, so the flags must say whether to go
        // on.
        if (!testFailed && !testSkipped) instance->TestBody();
        instance->TearDown();
        delete instance;
        // Read after TearDown and the destructor, so their failures count too.
        if (testFailed) {
            ++failed;
            std::printf("[  FAILED  ] %s\n", name.c_str());
        } else if (testSkipped) {
            std::printf("[  SKIPPED ] %s\n", name.c_str());
        } else {
            std::printf("[       OK ] %s\n", name.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("[==========] %d tests ran, %d failed.\n", ran, failed);
    // Skipped tests, or a filter that selects none, still give 0.
    return failed == 0 ? 0 : 1;
}

// The compiled part of the C++ library that the header-only part calls.
// Nothing here throws: the tests are built without exceptions, and each
// of these is a failure of the test program itself.
namespace {
[[noreturn]] void failHard(const char* what) {
    std::fprintf(stderr, "test program: %s\n", what);
    std::abort();
}
}  // namespace

void* operator new(std::size_t size) {
    // malloc(0) may return null, which would look like a lack of memory.
    void* const memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) failHard("out of memory");
    return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* memory = nullptr;
    // Memory from here is released with free() like malloc's, so every operator delete below is
    // the same call.
    if (::posix_memalign(&memory, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0) {
        failHard("out of memory");
    }
    return memory;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
// The nothrow forms hand null to the caller instead of aborting.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace std {
void __throw_bad_alloc() { failHard("bad_alloc"); }
void __throw_bad_array_new_length() { failHard("bad_array_new_length"); }
void __throw_length_error(const char* what) { failHard(what); }
void __throw_logic_error(const char* what) { failHard(what); }
void __throw_out_of_range(const char* what) { failHard(what); }
// Prints the format as it stands; the further arguments are not used.
void __throw_out_of_range_fmt(const char* what, ...) { failHard(what); }
void __throw_invalid_argument(const char* what) { failHard(what); }
void __throw_system_error(int) { failHard("system_error"); }
void __throw_bad_function_call() { failHard("bad_function_call"); }
// Declared as explicitly instantiated in the library; an unoptimised
// build calls its members out of line.
template class allocator<char>;
}  // namespace std

// The call a pure virtual function's slot makes, as when a base's constructor reaches one.
extern "C" void __cxa_pure_virtual() { failHard("pure virtual call"); }
