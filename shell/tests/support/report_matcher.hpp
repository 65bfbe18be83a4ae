#pragma once
// Death-test output matched with an ECMAScript regular expression on every platform: GoogleTest's
// own expressions are POSIX on Linux but a small subset without bracket expressions on Windows.

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

namespace brambleton {

class ReportMatcher : public ::testing::MatcherInterface<const std::string&> {
public:
    explicit ReportMatcher(std::string pattern) : pattern_(std::move(pattern)), expression_(pattern_) {}
    bool MatchAndExplain(const std::string& report, ::testing::MatchResultListener*) const override {
        return std::regex_search(report, expression_);
    }
    void DescribeTo(std::ostream* out) const override { *out << "matches " << pattern_; }

private:
    std::string pattern_;
    std::regex expression_;
};

// GoogleTest's matcher takes over the object it is given.
inline ::testing::Matcher<const std::string&> matches_report(std::string pattern) {
    return ::testing::MakeMatcher(new ReportMatcher(std::move(pattern)));
}

}  // namespace brambleton
