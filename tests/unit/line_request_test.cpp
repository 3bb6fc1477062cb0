#include "line_request.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "child_process.hpp"
#include "temporary_directory.hpp"
#include "unique_fd.hpp"

namespace linewatch {
namespace {

void ignoreEdge(EdgeEvent) {}

// A node that is no GPIO chip is refused before the chip is opened: opening
// a device can act on it, and opening a FIFO waits for a writer. A name
// under /dev/ is the node's path as it is, so "/dev/.." leads to the
// test's own directory. Each request runs in a child, so one that waits
// fails by the child's deadline; inotify sees any open.
TEST(LineRequest, ANodeThatIsNoChipIsRefusedUnopened) {
    TemporaryDirectory root;
    ASSERT_FALSE(root.path().empty());
    const testing::Path fifo = root.path() / "fifo";
    const testing::Path regular = root.path() / "regular";
    const testing::Path directory = root.path() / "directory";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(testing::writeFile(regular, "254:0\n"));
    ASSERT_TRUE(testing::makeDirectory(directory));

    const struct {
        const char* what;
        testing::Path node;
    } cases[] = {
        {"a FIFO without a writer", fifo},
        {"a regular file", regular},
        {"a directory", directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_TRUE(watch.valid());
        ASSERT_GE(::inotify_add_watch(watch.get(), c.node.c_str(), IN_OPEN), 0);
        const std::string chipName = "/dev/.." + c.node.string();
        const testing::ChildEnd end = testing::runInChild([&] {
            auto request = requestLine(chipName, 17, {withPullUp(), withBothEdges(), withEventHandler(ignoreEdge)});
            if (request.ok()) return 1;
            return refusalText(request.error(), chipName).view() == "not a character device" ? 0 : 2;
        });
        EXPECT_TRUE(end.finished) << "still requesting after " << end.took.count() << " ms";
        EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
        alignas(inotify_event) char events[4096];
        EXPECT_EQ(::read(watch.get(), events, sizeof events), -1) << "the node was opened";
    }
}

TEST(LineRequest, AMissingNodeIsNamedInTheRefusal) {
    TemporaryDirectory root;
    ASSERT_FALSE(root.path().empty());
    const std::string chipName = "/dev/.." + (root.path() / "gpiochip0").string();
    auto request = requestLine(chipName, 17, {withPullUp(), withBothEdges(), withEventHandler(ignoreEdge)});
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(refusalText(request.error(), chipName).view(), "lstat " + chipName + ": no such file or directory");
}

}  // namespace
}  // namespace linewatch
