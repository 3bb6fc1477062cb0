/*
 * Checks the wording of a request's failure in its three forms (a finding, a failed step on the
 * device node, a bare errno), then that only the bare errno answers to isSystemError.
 */
#include "request_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace linewatch {
namespace {

TEST(RequestError, EachFormHasItsText) {
    using Finding = RequestError::Finding;
    // 999 is no errno that Linux defines, so its row expects the number itself in place of a
    // description.
    const struct {
        RequestError error;
        std::string text;
    } cases[] = {
        {RequestError::facility(Finding::notCharacterDevice), "not a character device"},
        {RequestError::facility(Finding::invalidOffset), "invalid offset"},
        {RequestError::node("lstat", ENOENT), "lstat /dev/gpiochip0: no such file or directory"},
        {RequestError::node("open", EACCES), "open /dev/gpiochip0: permission denied"},
        {RequestError::system(EBUSY), "device or resource busy"},
        {RequestError::system(EINVAL), "invalid argument"},
        {RequestError::system(999), "errno 999"},
    };
    // Every case gets the path, but only the node rows expect it in their text.
    for (const auto& c : cases) EXPECT_EQ(c.error.text("/dev/gpiochip0").view(), c.text);
}

// The kernel-version hint hangs on this test, so a wrapped EINVAL must not
// pass for a bare one.
TEST(RequestError, OnlyABareErrorNumberIsASystemError) {
    EXPECT_TRUE(RequestError::system(EINVAL).isSystemError(EINVAL));
    EXPECT_FALSE(RequestError::system(EBUSY).isSystemError(EINVAL));
    // The number matches here, so a comparison of errno values alone would wrongly give true.
    EXPECT_FALSE(RequestError::node("open", EINVAL).isSystemError(EINVAL));
    EXPECT_FALSE(RequestError::facility(RequestError::Finding::invalidOffset).isSystemError(EINVAL));
}

}  // namespace
}  // namespace linewatch
