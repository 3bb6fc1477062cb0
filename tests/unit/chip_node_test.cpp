#include "chip_node.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>

#include "temporary_directory.hpp"

namespace linewatch {
namespace {

TEST(ChipNode, NodePath) {
    EXPECT_EQ(chipNodePath("gpiochip0").view(), "/dev/gpiochip0");
    EXPECT_EQ(chipNodePath("/dev/gpiochip3").view(), "/dev/gpiochip3");
    EXPECT_EQ(chipNodePath("/dev/").view(), "/dev/");
    // The prefix counts only with its trailing slash, so "/dev" is taken as a bare name and put
    // behind "/dev/", which doubles the slash.
    EXPECT_EQ(chipNodePath("/dev").view(), "/dev//dev");
    EXPECT_EQ(chipNodePath("dev/gpiochip0").view(), "/dev/dev/gpiochip0");
}

TEST(ChipNode, SysfsPathUsesTheNodesBaseName) {
    EXPECT_EQ(sysfsDevicePath("/dev/gpiochip0").view(), "/sys/bus/gpio/devices/gpiochip0/dev");
    EXPECT_EQ(sysfsDevicePath("/dev/gpio/gpiochip1").view(), "/sys/bus/gpio/devices/gpiochip1/dev");
    EXPECT_EQ(sysfsDevicePath("gpiochip2").view(), "/sys/bus/gpio/devices/gpiochip2/dev");
}

// A device's name on the bus is a file name: one of NAME_MAX bytes has its
// whole path, a longer one none that could be looked up.
TEST(ChipNode, SysfsPathHoldsAnyFileName) {
    const std::string longest(NAME_MAX, 'g');
    const SysfsPathText fits = sysfsDevicePath("/dev/" + longest);
    EXPECT_FALSE(fits.tooLong());
    EXPECT_EQ(fits.view(), "/sys/bus/gpio/devices/" + longest + "/dev");
    EXPECT_TRUE(sysfsDevicePath("/dev/" + longest + "g").tooLong());
}

// The kernel gives a node's number as its two halves, each of 32 bits.
TEST(ChipNode, DeviceNumberText) {
    const struct {
        DeviceNumber number;
        std::string_view text;
    } cases[] = {
        {{254, 0}, "254:0"},
        {{254, 3}, "254:3"},
        {{0, 256}, "0:256"},
        {{0xffff'ffffu, 0xffff'ffffu}, "4294967295:4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(deviceNumberText(c.number).view(), c.text);
}

TEST(ChipNode, SysfsTextIsTheNumberAndOneLineFeed) {
    const DeviceNumber number{254, 0};
    EXPECT_TRUE(sysfsTextNames("254:0\n", number));
    // The entry with an explicit length of 6 keeps its NUL byte; built from the literal alone, the
    // view would stop before it and repeat the "254:0" case.
    const std::string_view refused[] = {
        "254:1\n",
        "254:0 \n",
        "\n",
        "",
        // Malformed endings: whatever the last byte is, it must be a line feed.
        "254:0",
        "254:0X",
        "254:00",
        std::string_view("254:0\0", 6),
        "254:0\r",
        "254:0\r\n",
        "254:0\n\n",
        "254:0\n0",
    };
    for (const std::string_view text : refused) {
        EXPECT_FALSE(sysfsTextNames(text, number)) << ::testing::PrintToString(std::string(text));
    }
}

// Real files on this host: whatever is not a GPIO chip's node is refused
// before anything is opened.
class ChipNodeCheck : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds its paths on an
    // empty directory name.
    void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }
    TemporaryDirectory directory_;
    // Initialised from directory_, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::string dir_ = directory_.path().string();
};

TEST_F(ChipNodeCheck, MissingNodeIsAPathError) {
    const NodePathText node(dir_ + "/gpiochip0");
    const auto refusal = checkCharacterDevice(node);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text(node.view()).view(), "lstat " + dir_ + "/gpiochip0: no such file or directory");
}

// A name longer than a node's path holds is refused as lstat refuses a
// name too long, and the node its cut start names is never looked at:
// here /dev/null, which would give another refusal.
TEST(ChipNode, ANodePathTooLongIsRefusedAsLstatWould) {
    std::string name = "null";
    name.append(NodePathText::maxLength, '/');
    const NodePathText path = chipNodePath(name);
    ASSERT_TRUE(path.tooLong());
    const auto refusal = checkCharacterDevice(path);
    ASSERT_TRUE(refusal);
    const std::string text(refusal->text(path.view()).view());
    EXPECT_TRUE(text.starts_with("lstat /dev/null///")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("///: file name too long")) << text.substr(text.size() - 40);
}

TEST_F(ChipNodeCheck, ThingsThatAreNotAGpioChipNode) {
    const std::string regular = dir_ + "/regular";
    ASSERT_TRUE(testing::writeFile(regular, "254:0\n"));
    const std::string link = dir_ + "/link";
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    // A character device, but not one the GPIO bus lists.
    for (const std::string& node : {regular, link, std::string("/dev/null")}) {
        const auto refusal = checkCharacterDevice(NodePathText(node));
        ASSERT_TRUE(refusal) << node;
        EXPECT_EQ(refusal->text(node).view(), "not a character device") << node;
    }
}

}  // namespace
}  // namespace linewatch
