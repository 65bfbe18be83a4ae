// The start-up's fatal ends, each returned as the failure the program then reports, shows and
// exits with. The context thread is the platform's own; the host is the test's.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <variant>

#include "backend.hpp"
#include "fatal_failure.hpp"
#include "lib.hpp"
#include "platform_facts.hpp"
#include "report_matcher.hpp"
#include "startup.hpp"

namespace brambleton {
namespace {

// What the test's host was handed, and what it answers.
struct TestHost {
    // Stays 0 when the start-up ends before it reaches the host, which the failure tests check.
    int runs = 0;
    std::vector<std::string> groups;
    // Empty until the host runs; then the reply to a greet call sent through the dispatcher it was
    // handed.
    std::optional<Reply> greeting;
    // A failure by default, so a start-up that does reach the host still comes back with an error
    // to inspect.
    Result<void> answer = fail(run_failure("no window system here"));
};

// The context builder and the thread function are the program's own; the host and the opener are
// replaced. The host is captured by reference, so it must outlive the returned seams.
StartupSeams seams_for(TestHost& host) {
    return StartupSeams{
        .context_stack_size = kContextThreadStackSize,
        .build_context = build_app_context,
        .run_on_named_thread = run_on_named_thread,
        .run_host = [&host](HostBuilder builder, AppContext) {
            ++host.runs;
            for (const GroupRegistration& group : builder.groups) host.groups.push_back(group.name);
            // Calling the dispatcher from inside the run shows that the one given to
            // run_shell_with arrived in the builder and answers.
            host.greeting = builder.dispatcher(BridgeCall{.command = "greet", .arguments = Json{{"name", "도란"}}});
            return host.answer;
        },
        .opener_launcher = [] { return OpenerLauncher{}; },
    };
}

TEST(Startup, HandsTheHostTheOpenerAndTheProgramsDispatcher) {
    TestHost host;
    EXPECT_FALSE(run_shell_with(seams_for(host), dispatch_command).ok()) << "the test host does not run";
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(host.groups, std::vector<std::string>{"opener"});
    // Guards the dereference below: without a run there is no reply to look into.
    ASSERT_TRUE(host.greeting.has_value());
    EXPECT_EQ(host.greeting->value, greet("도란"));
}

TEST(Startup, StopsWhenTheContextThreadCannotBeCreated) {
    for (const std::size_t stack_size : platform_unreservable_stack_sizes()) {
        // A fresh host for each size, so that its count starts at 0.
        TestHost host;
        StartupSeams seams = seams_for(host);
        seams.context_stack_size = stack_size;
        // This builder must not be reached. Its exception would lead to another report than the
        // one matched below, so a start-up that built the context anyway would fail here.
        seams.build_context = [](std::span<const EmbeddedAsset>) -> Result<AppContext> {
            throw std::logic_error("the context was built although its thread was never created");
        };
        const Error failure = run_shell_with(seams, dispatch_command).error();
        // The anchors make this the whole report. The size in it reads 8MiB for whatever stack
        // size the loop sets, while the file's folder, the position and the system's own reason
        // are left open.
        EXPECT_TRUE(report_matches(failure_report(failure), "^thread 'main' failed at [^\n]*startup\\.cpp:[0-9]+:[0-9]+:\n"
                                                            "unable to create thread with 8MiB stack: [^\n]+\n$"))
            << "stack of " << stack_size << " bytes";
        EXPECT_EQ(host.runs, 0);
    }
}

// One way for the builder to fail; the test puts `build` in the place of the real one.
struct BuilderFailureCase {
    std::string_view label;
    std::function<Result<AppContext>(std::span<const EmbeddedAsset>)> build;
    // A regular expression spliced into a longer one, so dots that are meant literally are
    // escaped.
    std::string report;  // what the report says of the context thread's failure
};

TEST(Startup, StopsWhenTheContextCannotBeBuilt) {
    const BuilderFailureCase cases[] = {
        {"a failure points at where it was raised",
         [](std::span<const EmbeddedAsset>) -> Result<AppContext> {
             // Raised in this file, which is why the expected position names startup_test.cpp; the
             // rows that throw leave the file open.
             return fail("the package version \"0.1\" is not a semantic version");
         },
         "failed at [^\n]*startup_test\\.cpp:[0-9]+:[0-9]+:\nthe package version \"0\\.1\" is not a semantic version"},
        {"any other exception is reported with its text",
         [](std::span<const EmbeddedAsset>) -> Result<AppContext> { throw std::runtime_error("a window pattern is invalid"); },
         "failed at [^\n]*:[0-9]+:[0-9]+:\na window pattern is invalid"},
        {"even a thrown non-exception ends the same way",
         [](std::span<const EmbeddedAsset>) -> Result<AppContext> { throw 42; },
         "failed at [^\n]*:[0-9]+:[0-9]+:\nunknown failure"},
    };
    for (const auto& [label, build, report] : cases) {
        TestHost host;
        StartupSeams seams = seams_for(host);
        seams.build_context = build;
        const Error failure = run_shell_with(seams, dispatch_command).error();
        // Two parts are expected: the context thread's own failure under that thread's name, then
        // a closing line saying that the context failed. The second is the same for all rows.
        EXPECT_TRUE(report_matches(failure_report(failure), "^thread 'builds the generated app context' " + report +
                                                            "\nthe generated app context failed during creation\n$"))
            << label;
        EXPECT_EQ(host.runs, 0) << label;
    }
}

TEST(Startup, StopsWhenTheHostCannotRun) {
    TestHost host;
    const Error failure = run_shell_with(seams_for(host), dispatch_command).error();
    // run_failure puts "error while running the application: " before the host's text. The
    // position is in this file because TestHost raises the failure here.
    EXPECT_TRUE(report_matches(failure_report(failure), "^thread 'main' failed at [^\n]*startup_test\\.cpp:[0-9]+:[0-9]+:\n"
                                                        "error while running the application: no window system here\n$"));
    EXPECT_EQ(notice_for_player(failure).headline, kStartFailedHeadline);
}

// A failure of the host's own, such as a window that cannot be set up, comes back as the host raised it.
TEST(Startup, AFailureOfTheRunningHostComesBackAsRaised) {
    TestHost host;
    // Replaces the default answer before the seams are used; the host lambda reads it when it
    // runs.
    host.answer = fail(setup_failure("the page \"missing.html\" is not in the embedded page table"));
    const Error failure = run_shell_with(seams_for(host), dispatch_command).error();
    EXPECT_TRUE(report_matches(failure_report(failure), "^thread 'main' failed at [^\n]*startup_test\\.cpp:[0-9]+:[0-9]+:\n"
                                                        "Failed to setup app: the page \"missing\\.html\" is not in "
                                                        "the embedded page table\n$"));
    // The report carries the prefix "Failed to setup app: ", while the player's notice splits the
    // failure into a fixed headline and the bare message.
    const FailureNotice notice = notice_for_player(failure);
    EXPECT_EQ(notice.headline, kStartFailedHeadline);
    EXPECT_EQ(notice.detail, "the page \"missing.html\" is not in the embedded page table");
}

}  // namespace
}  // namespace brambleton
