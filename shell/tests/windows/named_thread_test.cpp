// The context thread as Windows sees it: an 8 MiB stack reservation and its full description.
#include <gtest/gtest.h>

#include "backend.hpp"
#include "host.hpp"
#include "startup.hpp"
#include "win32.hpp"

namespace brambleton {
namespace {

TEST(ContextThread, HasTheReservedStackAndItsDescription) {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    std::wstring description;
    const Result<ThreadOutcome> result = run_on_named_thread(kContextThreadName, kContextThreadStackSize, [&] {
        GetCurrentThreadStackLimits(&low, &high);
        using GetThreadDescriptionFunction = HRESULT WINAPI(HANDLE, PWSTR*);
        auto* describe =
            win32::find_system_function<GetThreadDescriptionFunction>(L"kernelbase.dll", "GetThreadDescription");
        ASSERT_NE(describe, nullptr);
        wchar_t* text = nullptr;
        ASSERT_TRUE(SUCCEEDED(describe(GetCurrentThread(), &text)));
        description = text;
        LocalFree(text);
    });
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result.value(), ThreadOutcome::finished);
    EXPECT_EQ(high - low, kContextThreadStackSize);
    EXPECT_EQ(win32::narrow(description), kContextThreadName);
}

TEST(ContextThread, AJobThatFailsIsReportedAsFailed) {
    testing::internal::CaptureStderr();
    const Result<ThreadOutcome> result = run_on_named_thread("a thread that fails", 1 << 20, [] {
        throw std::runtime_error("the job could not finish");
    });
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), ThreadOutcome::failed);
    EXPECT_NE(report.find("thread 'a thread that fails' failed at "), std::string::npos) << report;
    EXPECT_NE(report.find("the job could not finish"), std::string::npos) << report;
}

}  // namespace
}  // namespace brambleton
