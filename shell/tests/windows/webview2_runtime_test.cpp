// What decides which runtime the host uses: the overrides administrators and tools set (the
// environment first, then policies, HKLM before HKCU, the program's own name before `*`), the
// order of the channels searched, and whether the runtime found is new enough.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime_overrides.hpp"
#include "webview2_runtime.hpp"

namespace brambleton::win32 {
namespace {

// Parses each text and compares it with the oldest usable version, the most significant part
// first. 109.0.1518.78 fails on its first part and 110.0.1518.0 on its third, 1518 against 1587;
// 110.0.1587.0 is equal and passes, since the limit itself counts as usable.
TEST(RuntimeVersion, ComparesNumericallyPartByPartAndLeavesTheChannelOut) {
    struct Case {
        const char* text;
        bool usable;
    };
    for (const Case& version : {
             Case{"109.0.1518.78", false},  // the last runtime for Windows 7 and 8.1
             Case{"99.0.1150.30", false},   // older by its number, though "99" sorts after "110" as text
             Case{"110.0.1518.0", false},
             Case{"110.0.1587.0", true},  // the first build with scheme registrations
             Case{"110.0.1587.40", true},
             Case{"111.0.1661.6 beta", true},
             Case{"138.0.3351.48", true},
             Case{"1000.0.0.0", true},
         }) {
        const auto parsed = parse_runtime_version(version.text);
        // Fatal, because the next line reads the optional, which must hold a value.
        ASSERT_TRUE(parsed) << version.text;
        EXPECT_EQ(*parsed >= kOldestUsableRuntime, version.usable) << version.text;
    }
    // The word after the space is dropped, so a preview channel's version equals a stable one with
    // the same four numbers.
    EXPECT_EQ(parse_runtime_version("111.0.1661.6 canary"), (RuntimeVersion{111, 0, 1661, 6}));
    EXPECT_EQ(to_string(kOldestUsableRuntime), "110.0.1587.0");
}

// Accepts exactly four parts of digits: no leading space, letter or sign, no empty part, no fifth
// one. Letters may follow only after a space, which is why "110.0.1587.4x" fails while
// "111.0.1661.6 beta" above parses. The last text is refused for its size, as 99999999999 is more
// than 32 bits can hold.
TEST(RuntimeVersion, RefusesWhatIsNotFourNumbers) {
    for (const char* text : {"", " 110.0.1587.40", "110.0.1587", "110.0.1587.40.1", "110..1587.40", "110.0.1587.",
                             "v110.0.1587.40", "110.0.1587.4x", "stand-in", "110.0.-1.0", "1.2.3.99999999999"})
        EXPECT_FALSE(parse_runtime_version(text)) << '"' << text << '"';
}

Override given(const wchar_t* value) { return Override{.value = value, .source = "a test"}; }

// The order is a list of channel numbers, from 0 for the most stable to 3 for the least. An empty
// optional stands for a setting that isn't there.
TEST(ChannelSearch, EveryChannelMostStableFirstUnlessTold) {
    using Order = std::vector<std::size_t>;
    EXPECT_EQ(channel_search_order({}), (Order{0, 1, 2, 3}));
    struct Case {
        std::optional<Override> preference, kind, channels;
        Order order;
    };
    // "1" turns the order round and "0" keeps it. The list of channels only selects: " 3 , 1"
    // yields 1 before 3, because the order written doesn't count, and spaces are ignored. Both
    // work together, so the channels "0,1" with kind "1" give 1, then 0.
    const std::vector<Case> cases = {
        {given(L"1"), {}, {}, {3, 2, 1, 0}},
        {given(L"0"), {}, {}, {0, 1, 2, 3}},
        {{}, given(L"1"), {}, {3, 2, 1, 0}},
        // The newer setting decides when both are set.
        {given(L"1"), given(L"0"), {}, {0, 1, 2, 3}},
        {{}, {}, given(L"0,2"), {0, 2}},
        {{}, {}, given(L" 3 , 1"), {1, 3}},
        {{}, given(L"1"), given(L"0,1"), {1, 0}},
        // Nothing understood: as without the setting.
        {{}, {}, given(L"9,beta,"), {0, 1, 2, 3}},
        {{}, given(L"least"), {}, {0, 1, 2, 3}},
    };
    for (const Case& test : cases) {
        // Made anew for each case, so no setting is left over from the one before.
        RuntimeOverrides overrides;
        overrides.release_channel_preference = test.preference;
        overrides.channel_search_kind = test.kind;
        overrides.release_channels = test.channels;
        EXPECT_EQ(channel_search_order(overrides), test.order)
            << (test.channels ? narrow(test.channels->value) : "") << " / " << (test.kind ? narrow(test.kind->value) : "");
    }
}

// Environment variables and policy values of the test's own, gone again when it ends.
class OverrideSettings : public ::testing::Test {
protected:
    // This is the key the runtime's real policies live in. The tests write to it in both hives and
    // remove it whole afterwards, along with any policy the machine had there; writing to HKLM
    // normally takes administrator rights.
    static constexpr const wchar_t* kPolicies = L"Software\\Policies\\Microsoft\\Edge\\WebView2";

    // Runs after a failed assertion too, so one test's settings don't reach the next. Results are
    // ignored, since a test usually sets only some of these. A variable newly used by a test must
    // be added to the list.
    void TearDown() override {
        for (const wchar_t* name : {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
                                    L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"})
            SetEnvironmentVariableW(name, nullptr);
        for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) RegDeleteTreeW(root, kPolicies);
    }

    // Each setting is a key of its own below kPolicies, and the name of the value in it is the
    // program's file name or `*`. A failed ASSERT leaves only this helper, not the test that
    // called it.
    static void policy(HKEY root, const wchar_t* setting, const std::wstring& name, const std::wstring& value) {
        HKEY key = nullptr;
        const std::wstring path = std::wstring(kPolicies) + L"\\" + setting;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
        // Takes the handle over before the next assertion, which may return early.
        const UniqueRegistryKey owned(key);
        // The size is in bytes and includes the terminator, as REG_SZ asks: an empty text is
        // written as 2 bytes.
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    static void policy_number(HKEY root, const wchar_t* setting, const std::wstring& name, DWORD value) {
        HKEY key = nullptr;
        const std::wstring path = std::wstring(kPolicies) + L"\\" + setting;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
        const UniqueRegistryKey owned(key);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    }

    // Taken from the running test program, so the policies still match if its file is renamed.
    static std::wstring program_name() { return std::filesystem::path(program_path()).filename().wstring(); }
    static std::filesystem::path program_folder() { return std::filesystem::path(program_path()).parent_path(); }
};

TEST_F(OverrideSettings, NoneWithoutVariablesOrPolicies) {
    const RuntimeOverrides overrides = read_runtime_overrides();
    EXPECT_FALSE(overrides.browser_folder);
    EXPECT_FALSE(overrides.user_data_folder);
    EXPECT_FALSE(overrides.channel_search_kind);
    EXPECT_FALSE(overrides.additional_browser_arguments);
    EXPECT_TRUE(describe_overrides(overrides).empty());
}

// The policy is set in its strongest place, HKLM under the program's own name, and still loses.
TEST_F(OverrideSettings, TheEnvironmentBeforeEveryPolicy) {
    policy(HKEY_LOCAL_MACHINE, L"UserDataFolder", program_name(), L"C:\\policy\\machine");
    SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\from\\environment");
    const auto folder = read_runtime_overrides().user_data_folder;
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->value, L"C:\\from\\environment");
    EXPECT_EQ(folder->source, "the environment variable WEBVIEW2_USER_DATA_FOLDER");
}

// In the first half, the name in HKLM wins over both `*` in HKLM and the name in HKCU. How those
// two rank against each other isn't settled here.
TEST_F(OverrideSettings, PoliciesInHklmBeforeHkcuAndByTheProgramsNameBeforeEveryProgram) {
    policy(HKEY_CURRENT_USER, L"BrowserExecutableFolder", program_name(), L"C:\\user\\named");
    policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"*", L"C:\\machine\\any");
    policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", program_name(), L"C:\\machine\\named");
    auto folder = read_runtime_overrides().browser_folder;
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->value, L"C:\\machine\\named");
    EXPECT_EQ(folder->source,
              "the policy HKLM\\Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder, value " +
                  narrow(program_name()));

    // With HKLM emptied, the name set in HKCU at the start is still there and must win over the
    // `*` added next to it.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicies);
    policy(HKEY_CURRENT_USER, L"BrowserExecutableFolder", L"*", L"C:\\user\\any");
    folder = read_runtime_overrides().browser_folder;
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->value, L"C:\\user\\named");

    // A number where a text is expected is taken as its digits.
    policy_number(HKEY_CURRENT_USER, L"ChannelSearchKind", L"*", 1);
    const auto kind = read_runtime_overrides().channel_search_kind;
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->value, L"1");
}

// For this setting `*` is passed over in both hives, unlike for the runtime folder, while the
// program's own name still counts beside it.
TEST_F(OverrideSettings, NoUserDataFolderForEveryProgram) {
    policy(HKEY_LOCAL_MACHINE, L"UserDataFolder", L"*", L"C:\\shared");
    policy(HKEY_CURRENT_USER, L"UserDataFolder", L"*", L"C:\\shared");
    EXPECT_FALSE(read_runtime_overrides().user_data_folder);
    policy(HKEY_CURRENT_USER, L"UserDataFolder", program_name(), L"C:\\own");
    EXPECT_EQ(read_runtime_overrides().user_data_folder->value, L"C:\\own");
}

TEST_F(OverrideSettings, ARelativeRuntimeFolderIsTheProgramsAndEmptyValuesCountAsUnset) {
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"runtime\\..\\fixed");
    auto folder = read_runtime_overrides().browser_folder;
    ASSERT_TRUE(folder);
    // The path is resolved against the program's folder, not the working directory, and
    // "runtime\.." cancels out. make_preferred gives backslashes, since the comparison is of plain
    // text.
    EXPECT_EQ(folder->value, (program_folder() / L"fixed").make_preferred().wstring());

    // Both sources are set but empty, so neither the variable nor the policy behind it yields a
    // folder.
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"");
    policy(HKEY_CURRENT_USER, L"BrowserExecutableFolder", program_name(), L"");
    EXPECT_FALSE(read_runtime_overrides().browser_folder);
}

// The arguments may carry secrets, so the description says only that they are set and where.
// Comparing the whole line proves that no part of the value slipped in, while the search kind is
// shown with its value.
TEST_F(OverrideSettings, TheBrowsersArgumentsAreLoggedAsSetNeverByValue) {
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222 --secret=x");
    SetEnvironmentVariableW(L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1");
    const RuntimeOverrides overrides = read_runtime_overrides();
    ASSERT_TRUE(overrides.additional_browser_arguments);
    const std::vector<std::string> lines = describe_overrides(overrides);
    // Fatal, because the lines are read by index next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "channel search kind 1, from the environment variable WEBVIEW2_CHANNEL_SEARCH_KIND");
    EXPECT_EQ(lines[1],
              "additional browser arguments set, from the environment variable WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS "
              "(read by the runtime itself)");
}

}  // namespace
}  // namespace brambleton::win32
