#pragma once
// Failure reports matched with an ECMAScript regular expression on every platform: GoogleTest's
// own expressions are POSIX on Linux but a small subset without bracket expressions on Windows.

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace brambleton {

inline ::testing::AssertionResult report_matches(const std::string& report, const std::string& pattern) {
    if (std::regex_search(report, std::regex(pattern))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the report\n" << report << "does not match " << pattern;
}

}  // namespace brambleton
