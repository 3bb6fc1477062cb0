#include "vdso_function.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <cstdint>

namespace linewatch {
namespace {

// This machine's vDSO, where the kernel maps one (qemu-user maps none for
// the ARM builds): its clock_gettime is found, and answers as the C
// library's does; names it lacks are not found.
TEST(VdsoFunction, FindsTheClockOfThisProcesssVdso) {
    const void* const vdso = processVdso();
    if (vdso == nullptr) GTEST_SKIP() << "no vDSO in this process";
#if defined(__x86_64__)
    const std::uintptr_t found = findVdsoFunction(vdso, "__vdso_clock_gettime");
#elif defined(__aarch64__)
    const std::uintptr_t found = findVdsoFunction(vdso, "__kernel_clock_gettime");
#elif defined(__arm__)
    const std::uintptr_t found = findVdsoFunction(vdso, "__vdso_clock_gettime64");
#else
    GTEST_SKIP() << "no clock known for this architecture's vDSO";
    const std::uintptr_t found = 0;
#endif
    ASSERT_NE(found, 0u);
    struct {
        std::int64_t seconds;
        std::int64_t nanoseconds;
    } fromVdso{};
    const auto clock = reinterpret_cast<int (*)(clockid_t, decltype(fromVdso)*)>(found);
    timespec before{};
    timespec after{};
    ::clock_gettime(CLOCK_MONOTONIC, &before);
    ASSERT_EQ(clock(CLOCK_MONOTONIC, &fromVdso), 0);
    ::clock_gettime(CLOCK_MONOTONIC, &after);
    const auto nanoseconds = [](std::int64_t seconds, std::int64_t fraction) { return seconds * 1'000'000'000 + fraction; };
    EXPECT_LE(nanoseconds(before.tv_sec, before.tv_nsec), nanoseconds(fromVdso.seconds, fromVdso.nanoseconds));
    EXPECT_LE(nanoseconds(fromVdso.seconds, fromVdso.nanoseconds), nanoseconds(after.tv_sec, after.tv_nsec));

    EXPECT_EQ(findVdsoFunction(vdso, "__vdso_no_such_function"), 0u);
    EXPECT_EQ(findVdsoFunction(vdso, ""), 0u);
}

TEST(VdsoFunction, NoImageAndNoElfImageHaveNoFunctions) {
    EXPECT_EQ(findVdsoFunction(nullptr, "__vdso_clock_gettime"), 0u);
    alignas(8) const std::array<unsigned char, 256> zeros{};
    EXPECT_EQ(findVdsoFunction(zeros.data(), "__vdso_clock_gettime"), 0u);
}

}  // namespace
}  // namespace linewatch
