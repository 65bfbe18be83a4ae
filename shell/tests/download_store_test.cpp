/*
 * Checks how a name suggested by a page becomes a file name in the download folder, and how bytes
 * are stored under it without replacing what is there. The two naming functions are tested alone
 * with tables of inputs. The storing tests then run against FakeDownloads, whose platform()
 * supplies the operations that store_download calls, and which records files, folders asked and
 * messages shown. A failed store comes back as an error and shows nothing by itself;
 * report_download_failure is the separate step that shows it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download_store.hpp"
#include "fake_downloads.hpp"

namespace brambleton {
namespace {

// The result only points into the text, so the characters must outlive the call that reads them;
// the string literals used here do.
std::span<const std::uint8_t> byte_view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Both slash kinds separate components, and trailing ones are skipped, so "saves/" gives "saves".
// If what remains is empty, "." or "..", the name becomes "download": "a/.." ends in ".." and
// falls back, while "..." is an ordinary name and stays.
TEST(DownloadNames, OnlyTheLastPathComponentOfThePagesNameIsUsed) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Key.sav", "Key.sav"},
        {"user.dat", "user.dat"},
        {"도란솔 Key.sav", "도란솔 Key.sav"},
        {"saves/Key.sav", "Key.sav"},
        {"../../.profile", ".profile"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Key.sav", "Key.sav"},
        {"C:\\Windows\\win.ini", "win.ini"},
        {"saves/", "saves"},
        {"saves\\\\", "saves"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"/", "download"},
        {"a/..", "download"},
        {"\\", "download"},
        {"...", "..."},
        {".sav", ".sav"},
    };
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_file_name(suggested), safe) << suggested;
}

// The number goes before the last dot, so "save.tar.gz" becomes "save.tar (1).gz". A dot that
// opens the name starts no extension, which is why ".profile" gets its number at the end. Number 0
// returns the name unchanged.
TEST(DownloadNames, ATakenNameIsNumberedBeforeItsExtension) {
    const std::tuple<std::string_view, int, std::string_view> cases[] = {
        {"Key.sav", 0, "Key.sav"},
        {"Key.sav", 1, "Key (1).sav"},
        {"Key.sav", 12, "Key (12).sav"},
        {"save.tar.gz", 1, "save.tar (1).gz"},
        {"README", 2, "README (2)"},
        {".profile", 1, ".profile (1)"},
        {"키.sav", 3, "키 (3).sav"},
    };
    for (const auto& [name, number, numbered] : cases)
        EXPECT_EQ(numbered_file_name(name, number), numbered) << name << " " << number;
}

// The path of a stored file; empty when it was not stored.
std::string stored_path(const Result<StoredCopy>& stored) { return stored.ok() ? stored.value().path : ""; }

TEST(StoreDownload, TakesTheFirstFreeNameAndNeverTouchesAnExistingFile) {
    FakeDownloads downloads;
    const DownloadPlatform platform = downloads.platform();
    const std::string folder = downloads.folder();
    EXPECT_EQ(stored_path(store_download(platform, folder, "Key.sav", byte_view("old"))), folder + "/Key.sav");
    EXPECT_EQ(stored_path(store_download(platform, folder, "Key (1).sav", byte_view("older"))), folder + "/Key (1).sav");
    // "saves/Key.sav" is reduced to "Key.sav", which is taken, as is "Key (1).sav", so the third
    // try succeeds with number 2.
    EXPECT_EQ(stored_path(store_download(platform, folder, "saves/Key.sav", byte_view("new"))), folder + "/Key (2).sav");
    EXPECT_EQ(downloads.files(),
              (FakeDownloads::Files{{"Key (1).sav", "older"}, {"Key (2).sav", "new"}, {"Key.sav", "old"}}));
    // One entry for each attempt at a name: one for the first store, one for the second and three
    // for the last make five.
    EXPECT_EQ(downloads.folders_asked(), std::vector<std::string>(5, folder));
    EXPECT_TRUE(downloads.shown().empty());
}

TEST(StoreDownload, DownloadsInTheSameMomentNeverShareAName) {
    FakeDownloads downloads;
    const DownloadPlatform platform = downloads.platform();
    constexpr int kEach = 50;
    // Both threads run this with the same suggested name and share one platform, so they compete
    // for every number. The result is dropped because a store that failed would leave fewer files
    // than the count expected below.
    const auto save = [&](std::string_view contents) {
        for (int i = 0; i < kEach; ++i) (void)store_download(platform, downloads.folder(), "Key.sav", byte_view(contents));
    };
    std::thread first(save, "first");
    std::thread second(save, "second");
    // Both threads must have ended before the files are counted, and before the locals they hold
    // by reference go away.
    first.join();
    second.join();

    const FakeDownloads::Files files = downloads.files();
    ASSERT_EQ(files.size(), 2u * kEach);
    // A multiset keeps equal contents apart, so the files of each thread can be counted.
    std::multiset<std::string> contents;
    for (int number = 0; number < 2 * kEach; ++number) {
        const auto file = files.find(numbered_file_name("Key.sav", number));
        // Numbers 0 to 99 must all exist, without gaps. The assertion leaves the test on a missing
        // name, so the end iterator is not dereferenced below.
        ASSERT_NE(file, files.end()) << numbered_file_name("Key.sav", number);
        contents.insert(file->second);
    }
    // Had one thread written over the other's file, the counts would be uneven, such as 49 and 51.
    EXPECT_EQ(contents.count("first"), std::size_t{kEach});
    EXPECT_EQ(contents.count("second"), std::size_t{kEach});
    EXPECT_TRUE(downloads.shown().empty());
}

TEST(StoreDownload, AFailureSaysTheNameAndTheSystemsReasonAndIsShownWhenReported) {
    struct Case {
        std::string_view label;
        std::string reason;
        bool after_creating;
        std::string shown_reason;
    };
    FakeDownloads downloads;
    const std::string folder = downloads.folder();
    // A refusal to create names the folder, and the colon is left out when the system gives no
    // reason. A failure after creation carries the system's reason alone.
    const Case cases[] = {
        {"folder refuses", "Permission denied", false, "cannot create a file in " + folder + ": Permission denied"},
        {"folder refuses, no reason", "", false, "cannot create a file in " + folder},
        {"disk full while writing", "No space left on device", true, "No space left on device"},
    };
    for (const Case& c : cases) {
        // The message reported in the previous case has to go first, or the check that nothing is
        // shown yet would fail.
        downloads.clear();
        downloads.refuse_creation(c.reason, c.after_creating);
        const auto stored = store_download(downloads.platform(), folder, "../user.dat", byte_view("bytes"));
        ASSERT_FALSE(stored.ok()) << c.label;
        EXPECT_EQ(stored.error().message, "user.dat: " + c.shown_reason) << c.label;
        EXPECT_TRUE(downloads.files().empty()) << c.label;
        EXPECT_TRUE(downloads.shown().empty()) << c.label << ": nothing is shown before it is reported";
        report_download_failure(downloads.platform(), "main", stored.error());
        EXPECT_EQ(downloads.shown(), (std::vector<FakeDownloads::Shown>{
                                         {"main", std::string(kDownloadFailedTitle), "user.dat: " + c.shown_reason}}))
            << c.label;
    }
}

TEST(StoreDownload, AFolderWithNoFreeNameLeftIsAFailureNotAnEndlessSearch) {
    FakeDownloads shown;
    DownloadPlatform platform = shown.platform();
    int attempts = 0;
    // Replaces only the creation step, so each call counts one attempt and no file is made.
    platform.create_file_exclusively = [&](const std::string&, const std::string&, std::span<const std::uint8_t>) {
        ++attempts;
        return FileCreation(NameTaken{});  // every name is taken
    };
    const auto stored = store_download(platform, shown.folder(), "Key.sav", {});
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().message, "Key.sav: no free file name in " + shown.folder());
    // The search is bounded at 10000 attempts, the unnumbered name included.
    EXPECT_EQ(attempts, 10000);
}

}  // namespace
}  // namespace brambleton
