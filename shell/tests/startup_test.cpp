// The fatal ends of start-up. Each runs in a child process, since every one of them ends the
// process with exit code 101; "threadsafe" re-executes the test program for the child, because the
// start-up runs a thread of its own and forking a process with threads is not safe.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "failure.hpp"
#include "lib.hpp"
#include "startup.hpp"
#include "platform_facts.hpp"
#include "report_matcher.hpp"
#include "unit_test_host.hpp"

namespace brambleton {
namespace {

class StartupDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeathTest, StopsWhenTheContextThreadCannotBeCreated) {
    for (const std::size_t stack_size : platform_unreservable_stack_sizes()) {
        StartupSeams seams;
        seams.context_stack_size = stack_size;
        seams.build_context = [](std::span<const EmbeddedAsset>) -> AppContext {
            throw std::logic_error("the context was built although its thread was never created");
        };
        EXPECT_EXIT(run_shell_with(seams, dispatch_command), ::testing::ExitedWithCode(kFatalExitCode),
                    matches_report("^thread 'main' failed at [^\n]*startup\\.cpp:[0-9]+:[0-9]+:\n"
                                   "unable to create thread with 8MiB stack: [^\n]+\n$"))
            << "stack of " << stack_size << " bytes";
    }
}

struct BuilderFailureCase {
    std::string_view label;
    std::function<AppContext(std::span<const EmbeddedAsset>)> build;
    std::string report;  // what the context thread writes before the start-up gives up
};

TEST_F(StartupDeathTest, StopsWhenTheContextCannotBeBuilt) {
    const BuilderFailureCase cases[] = {
        {"a located error points at where it was raised",
         [](std::span<const EmbeddedAsset>) -> AppContext {
             throw LocatedError("the package version \"0.1\" is not a semantic version");
         },
         "failed at [^\n]*startup_test\\.cpp:[0-9]+:[0-9]+:\nthe package version \"0\\.1\" is not a semantic version"},
        {"any other exception is reported with its text",
         [](std::span<const EmbeddedAsset>) -> AppContext { throw std::runtime_error("a window pattern is invalid"); },
         "failed at [^\n]*:[0-9]+:[0-9]+:\na window pattern is invalid"},
        {"even a thrown non-exception ends the same way",
         [](std::span<const EmbeddedAsset>) -> AppContext { throw 42; },
         "failed at [^\n]*:[0-9]+:[0-9]+:\nunknown failure"},
    };
    for (const auto& [label, build, report] : cases) {
        StartupSeams seams;
        seams.build_context = build;
        EXPECT_EXIT(run_shell_with(seams, dispatch_command), ::testing::ExitedWithCode(kFatalExitCode),
                    matches_report("^thread 'builds the generated app context' " + report +
                                   "\nthe generated app context failed during creation\n$"))
            << label;
    }
}

TEST_F(StartupDeathTest, StopsWhenTheHostCannotRun) {
    // The unit tests' host has no window system, so running it fails with its known text.
    EXPECT_EXIT(run_shell_with(StartupSeams{}, dispatch_command), ::testing::ExitedWithCode(kFatalExitCode),
                matches_report("^thread 'main' failed at [^\n]*startup\\.cpp:[0-9]+:[0-9]+:\n"
                               "error while running the application: " +
                               std::string(kUnitTestHostError) + "\n$"));
}

}  // namespace
}  // namespace brambleton
