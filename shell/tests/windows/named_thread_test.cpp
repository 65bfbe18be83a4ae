// The context thread as Windows sees it: an 8 MiB stack reservation and its full description.
#include <gtest/gtest.h>

#include "backend.hpp"
#include "fatal_failure.hpp"
#include "startup.hpp"
#include "win32.hpp"

namespace brambleton {
namespace {

// The job fills these locals by reference, and they are read only once the call has returned. An
// ASSERT inside the lambda leaves just the lambda, so after a failed lookup the description stays
// empty and the last comparison fails as well.
TEST(ContextThread, HasTheReservedStackAndItsDescription) {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    std::wstring description;
    const auto result = run_on_named_thread(kContextThreadName, kContextThreadStackSize, [&] {
        // Reports the limits of the calling thread, so it has to run inside the job.
        GetCurrentThreadStackLimits(&low, &high);
        using GetThreadDescriptionFunction = HRESULT WINAPI(HANDLE, PWSTR*);
        auto* describe =
            win32::find_system_function<GetThreadDescriptionFunction>(L"kernelbase.dll", "GetThreadDescription");
        ASSERT_NE(describe, nullptr);
        wchar_t* text = nullptr;
        ASSERT_TRUE(SUCCEEDED(describe(GetCurrentThread(), &text)));
        description = text;
        // The system allocated the text for the caller, so it is copied first and then freed here.
        LocalFree(text);
    });
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(high - low, kContextThreadStackSize);
    EXPECT_EQ(win32::narrow(description), kContextThreadName);
}

TEST(ContextThread, AJobThatFailsHandsItsFailureBackUnderItsThreadsName) {
    const auto result = run_on_named_thread("a thread that fails", 1 << 20, [] {
        // Thrown on the new thread, where an exception nobody catches would end the process; the
        // test expects it back as an error in the result.
        throw std::runtime_error("the job could not finish");
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().thread, "a thread that fails");
    const std::string report = failure_report(result.error());
    EXPECT_NE(report.find("thread 'a thread that fails' failed at "), std::string::npos) << report;
    EXPECT_NE(report.find("the job could not finish"), std::string::npos) << report;
}

}  // namespace
}  // namespace brambleton
