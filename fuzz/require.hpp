// The fuzzers' checks: a broken property is named and the run stopped,
// which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void failProperty(const char* file, int line, const char* property) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}

#define REQUIRE(property) ((property) ? void() : failProperty(__FILE__, __LINE__, #property))
