#include "vdso_function.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <optional>

#include "elf_image_builder.hpp"

namespace linewatch {
namespace {

// This machine's vDSO, where the kernel maps one (qemu-user maps none for
// the ARM builds): its clock_gettime is found, and answers as the C
// library's does; names it lacks are not found.
TEST(VdsoFunction, FindsTheClockOfThisProcesssVdso) {
    const void* const vdso = processVdso();
    if (vdso == nullptr) GTEST_SKIP() << "no vDSO in this process";
    if (vdsoClockNames.clock.empty()) GTEST_SKIP() << "no clock known for this architecture's vDSO";
    const std::uintptr_t found = findVdsoClock(vdso, vdsoClockNames);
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

// The clock is taken from built images, as the kernels' vDSOs can be: the
// 32-bit ARM names, whose 64-bit function is trusted only beside the 32-bit
// one, are looked up the same way on every architecture.
TEST(VdsoFunction, TheClockOnlyWhereItsImageVouchesForIt) {
    using testing::ElfSymbol;
    const VdsoClockNames arm{"__vdso_clock_gettime64", "__vdso_clock_gettime"};
    const ElfSymbol clock32{"__vdso_clock_gettime"};
    const ElfSymbol clock64{"__vdso_clock_gettime64"};
    const ElfSymbol other{"__vdso_gettimeofday"};
    const auto blanked = [](ElfSymbol symbol) {
        symbol.nameBlanked = true;
        return symbol;
    };
    const auto object = [](ElfSymbol symbol) {
        symbol.type = STT_OBJECT;
        return symbol;
    };
    const auto undefined = [](ElfSymbol symbol) {
        symbol.defined = false;
        return symbol;
    };
    const struct {
        const char* what;
        testing::ElfImageLayout layout;
        std::optional<std::size_t> found;  // the symbol whose function is the clock
    } cases[] = {
        {"both functions", {{other, clock32, clock64}}, 2},
        {"both, the 64-bit one first", {{clock64, clock32}}, 0},
        {"the 64-bit function alone", {{other, clock64}}, std::nullopt},
        {"the 32-bit name blanked, as kernels before 5.8 did", {{blanked(clock32), clock64}}, std::nullopt},
        {"an object of the 32-bit name", {{object(clock32), clock64}}, std::nullopt},
        {"an object of the 64-bit name", {{clock32, object(clock64)}}, std::nullopt},
        {"the 32-bit function undefined", {{undefined(clock32), clock64}}, std::nullopt},
        {"the 64-bit function undefined", {{clock32, undefined(clock64)}}, std::nullopt},
        {"a GNU hash table only", {{clock32, clock64}, false, true}, std::nullopt},
        {"both hash tables", {{clock32, clock64}, true, true}, 1},
        {"a first segment whose address is not its offset", {{clock32, clock64}, true, false, 0x10000}, 1},
    };
    for (const auto& c : cases) {
        const testing::ElfImage image(c.layout);
        EXPECT_EQ(findVdsoClock(image.data(), arm), c.found ? image.addressOf(*c.found) : 0u) << c.what;
    }
    // Where nothing is required beside it (aarch64, x86-64), the clock alone.
    const testing::ElfImage alone({{other, clock64}});
    EXPECT_EQ(findVdsoClock(alone.data(), {"__vdso_clock_gettime64", ""}), alone.addressOf(1));
    EXPECT_EQ(findVdsoClock(alone.data(), {"", ""}), 0u);
}

TEST(VdsoFunction, NoImageAndNoElfImageHaveNoFunctions) {
    EXPECT_EQ(findVdsoFunction(nullptr, "__vdso_clock_gettime"), 0u);
    alignas(8) const std::array<unsigned char, 256> zeros{};
    EXPECT_EQ(findVdsoFunction(zeros.data(), "__vdso_clock_gettime"), 0u);
}

}  // namespace
}  // namespace linewatch
