#include "first_report.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "local_zone.hpp"
#include "temporary_directory.hpp"
#include "tzif_builder.hpp"

namespace linewatch {
namespace {

namespace fs = std::filesystem;

// The preparation runs before the line is requested. It must print nothing
// and must not set up the local zone: that is the first report's work, with
// the "TZ" and the zone files of that moment. Runs in a process of its own,
// as the zone is set up once per process.
int preparationLeavesOutputAndZoneAlone() {
    int output[2];
    if (::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0 || ::dup2(output[1], STDOUT_FILENO) < 0) return 10;
    if (::setenv("TZ", "UTC", 1) != 0) return 11;

    prepareFirstReport();

    char byte = 0;
    if (::read(output[0], &byte, 1) != -1 || errno != EAGAIN) return 12;  // something was printed

    // A zone named only now is the one the first report gets. "TZ" may lead
    // from the first zone directory to any file.
    TemporaryDirectory root;
    const fs::path zonePath = root.path() / "Plus5";
    const std::vector<std::uint8_t> bytes = testing::tzifBytes(testing::TzifFile::of('2', {{18000, 0, 0}}, {}));
    std::ofstream(zonePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (::setenv("TZ", ("../../../../../../../.." + zonePath.string()).c_str(), 1) != 0) return 13;
    if (localZone().offsetAt(0) != 18000) return 14;  // the zone was set up before
    return 0;
}

TEST(FirstReportInOwnProcess, PreparationPrintsNothingAndLeavesTheZoneToTheFirstReport) {
    if (!fs::is_directory(defaultZoneDirectories[0])) {
        GTEST_SKIP() << "no " << defaultZoneDirectories[0] << " to name a file through";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(preparationLeavesOutputAndZoneAlone()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace linewatch
