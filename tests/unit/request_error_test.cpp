/*
 * Checks how RequestError words its three forms (a finding, a call that failed on a path, a bare
 * error number) and which of them isSystemError() matches.
 */
#include "request_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace linewatch {
namespace {

// A path error reads as call, path, then the number's text; a bare number gives the text alone,
// and 999, which has no text, falls back to "errno 999".
TEST(RequestError, EachFormHasItsText) {
    using Finding = RequestError::Finding;
    const struct {
        RequestError error;
        std::string text;
    } cases[] = {
        {RequestError::facility(Finding::notCharacterDevice), "not a character device"},
        {RequestError::facility(Finding::invalidOffset), "invalid offset"},
        {RequestError::path("lstat", PathText("/dev/gpiochip0"), ENOENT), "lstat /dev/gpiochip0: no such file or directory"},
        {RequestError::path("open", PathText("/dev/gpiochip0"), EACCES), "open /dev/gpiochip0: permission denied"},
        {RequestError::system(EBUSY), "device or resource busy"},
        {RequestError::system(EINVAL), "invalid argument"},
        {RequestError::system(999), "errno 999"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.text().view(), c.text);
}

// The kernel-version hint hangs on this test, so a wrapped EINVAL must not
// pass for a bare one.
TEST(RequestError, OnlyABareErrorNumberIsASystemError) {
    EXPECT_TRUE(RequestError::system(EINVAL).isSystemError(EINVAL));
    EXPECT_FALSE(RequestError::system(EBUSY).isSystemError(EINVAL));
    // The number equals the one asked for, so it is the form, not the number, that has to make
    // this false.
    EXPECT_FALSE(RequestError::path("open", PathText("/dev/gpiochip0"), EINVAL).isSystemError(EINVAL));
    EXPECT_FALSE(RequestError::facility(RequestError::Finding::invalidOffset).isSystemError(EINVAL));
}

}  // namespace
}  // namespace linewatch
