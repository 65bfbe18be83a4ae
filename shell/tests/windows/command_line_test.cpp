// Arguments handed to a program on Windows travel as one command line: whatever they hold, the
// system's own splitting must give back exactly the arguments that were meant.
#include <gtest/gtest.h>

#include "command_line.hpp"
#include "win32.hpp"
// After the Win32 headers, which it needs.
#include <shellapi.h>

namespace brambleton::win32 {
namespace {

std::vector<std::wstring> split_as_the_system_does(const std::wstring& line) {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments(split, split + count);
    LocalFree(split);
    return arguments;
}

TEST(CommandLine, EveryArgumentComesBackAsItWas) {
    const std::vector<std::wstring> arguments[] = {
        {L"C:\\Program Files\\Mozilla Firefox\\firefox.exe", L"https://example.com/a b?x=\"1\""},
        {L"notepad.exe", L"C:\\saves\\Key.sav"},
        {L"program", L""},
        {L"program", L"ends with a backslash\\"},
        {L"program", L"C:\\folder with space\\"},
        {L"program", L"\\\\server\\share\\\"quoted\"\\\\"},
        {L"program", L"tab\there", L"newline\nthere"},
        {L"program", L"& | < > ^ %PATH% !x!"},
        {L"program", L"도란솔1\\세이브 파일.sav"},
    };
    for (const auto& expected : arguments) {
        EXPECT_EQ(split_as_the_system_does(command_line(expected)), expected) << narrow(command_line(expected));
    }
}

TEST(CommandLine, PlainArgumentsStayUnquoted) {
    EXPECT_EQ(command_line({L"notepad.exe", L"C:\\saves\\Key.sav"}), L"notepad.exe C:\\saves\\Key.sav");
}

TEST(CommandLine, AUrlForTheSystemsHandlerCannotSplitIntoArguments) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"https://example.com/guide", L"https://example.com/guide"},
        {L"https://x.example/\" --incognito \"", L"https://x.example/%22%20--incognito%20%22"},
        {L"mailto:a@b.example?subject=hi there&body=line\r\nnext", L"mailto:a@b.example?subject=hi%20there&body=line%0D%0Anext"},
        {L"https://example.com/a\tb\x7F%20", L"https://example.com/a%09b%7F%20"},
        {L"https://example.com/도란솔?q=세이브", L"https://example.com/도란솔?q=세이브"},
    };
    for (const auto& [url, expected] : cases) {
        const std::wstring handed = url_for_system_handler(url);
        EXPECT_EQ(handed, expected) << narrow(url);
        // As a handler's "%1" would take it: still one argument.
        EXPECT_EQ(split_as_the_system_does(L"handler.exe " + handed).size(), 2u) << narrow(url);
    }
}

}  // namespace
}  // namespace brambleton::win32
