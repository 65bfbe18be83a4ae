/*
 * Checks the naming of downloads and a store_download that handles a failure from start to end.
 * The caller passes a label such as "main" in place of a folder, and the files land in the folder
 * that FakeDownloads provides. Success returns the path of the new file; failure returns nullopt
 * after the message has been shown under the same label. The fake records files, folders asked and
 * messages, so each storing test can check what was written as well as what was shown.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "downloads.hpp"
#include "fake_downloads.hpp"

namespace brambleton {
namespace {

// A view without ownership: the text has to stay alive until the store has returned.
std::span<const std::uint8_t> byte_view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The cases cover paths with either slash, absolute paths and climbing ones: "..\\..\\Key.sav"
// keeps just "Key.sav". Names that leave no usable component become "download", while a leading
// dot, as in ".sav", is kept.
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

// Only the last extension counts, a name without one gets the number at its end ("README (2)"),
// and number 0 means the plain name. The Korean name shows that characters beyond ASCII pass
// through intact.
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

TEST(StoreDownload, TakesTheFirstFreeNameAndNeverTouchesAnExistingFile) {
    FakeDownloads downloads;
    const DownloadPlatform platform = downloads.platform();
    EXPECT_EQ(store_download(platform, "main", "Key.sav", byte_view("old")), downloads.folder() + "/Key.sav");
    EXPECT_EQ(store_download(platform, "main", "Key (1).sav", byte_view("older")), downloads.folder() + "/Key (1).sav");
    // The directory part is dropped, then "Key.sav" and "Key (1).sav" are found taken, so number 2
    // is used although the page asked for the plain name.
    EXPECT_EQ(store_download(platform, "main", "saves/Key.sav", byte_view("new")), downloads.folder() + "/Key (2).sav");
    EXPECT_EQ(downloads.files(),
              (FakeDownloads::Files{{"Key (1).sav", "older"}, {"Key (2).sav", "new"}, {"Key.sav", "old"}}));
    // The folder is recorded per attempt and not per download: 1 + 1 + 3 attempts for three stored
    // files.
    EXPECT_EQ(downloads.folders_asked(), std::vector<std::string>(5, downloads.folder()));
    EXPECT_TRUE(downloads.shown().empty());
}

TEST(StoreDownload, DownloadsInTheSameMomentNeverShareAName) {
    FakeDownloads downloads;
    const DownloadPlatform platform = downloads.platform();
    constexpr int kEach = 50;
    // Run by two threads at once with one name, so a number seen as free by one may be gone when
    // the file is created. Creation itself has to decide who gets it.
    const auto save = [&](std::string_view contents) {
        for (int i = 0; i < kEach; ++i) store_download(platform, "main", "Key.sav", byte_view(contents));
    };
    std::thread first(save, "first");
    std::thread second(save, "second");
    first.join();
    second.join();

    const FakeDownloads::Files files = downloads.files();
    // Stops here if any of the 100 stores failed or replaced another's file.
    ASSERT_EQ(files.size(), 2u * kEach);
    std::multiset<std::string> contents;
    // Walks the names from "Key.sav" through "Key (99).sav", which shows that no number was
    // skipped.
    for (int number = 0; number < 2 * kEach; ++number) {
        const auto file = files.find(numbered_file_name("Key.sav", number));
        ASSERT_NE(file, files.end()) << numbered_file_name("Key.sav", number);
        contents.insert(file->second);
    }
    // Fifty files from each thread prove that no content was lost to the other. The braces accept
    // an int here because kEach is a constant expression.
    EXPECT_EQ(contents.count("first"), std::size_t{kEach});
    EXPECT_EQ(contents.count("second"), std::size_t{kEach});
    EXPECT_TRUE(downloads.shown().empty());
}

TEST(StoreDownload, AFailureIsShownWithTheNameAndTheSystemsReason) {
    struct Case {
        std::string_view label;
        std::string reason;
        bool after_creating;
        std::string shown_reason;
    };
    FakeDownloads downloads;
    // Read before the table is built, since two of the expected messages contain it.
    const std::string folder = downloads.folder();
    const Case cases[] = {
        {"folder refuses", "Permission denied", false, "cannot create a file in " + folder + ": Permission denied"},
        {"folder refuses, no reason", "", false, "cannot create a file in " + folder},
        {"disk full while writing", "No space left on device", true, "No space left on device"},
    };
    for (const Case& c : cases) {
        // Empties the record so that the exact comparison of shown messages sees this case's one
        // message only.
        downloads.clear();
        downloads.refuse_creation(c.reason, c.after_creating);
        // The same call also shows the failure, with the name already reduced from "../user.dat"
        // to "user.dat".
        EXPECT_EQ(store_download(downloads.platform(), "main", "../user.dat", byte_view("bytes")), std::nullopt) << c.label;
        EXPECT_TRUE(downloads.files().empty()) << c.label;
        EXPECT_EQ(downloads.shown(), (std::vector<FakeDownloads::Shown>{
                                         {"main", std::string(kDownloadFailedTitle), "user.dat: " + c.shown_reason}}))
            << c.label;
    }
}

TEST(StoreDownload, AFolderWithNoFreeNameLeftIsAFailureNotAnEndlessSearch) {
    FakeDownloads shown;
    DownloadPlatform platform = shown.platform();
    int attempts = 0;
    // An empty optional stands for a taken name here, which makes the search go on to the next
    // number; it is not treated as an error.
    platform.create_file_exclusively = [&](const std::string&, const std::string&, std::span<const std::uint8_t>) {
        ++attempts;
        return FileCreation(std::nullopt);  // every name is taken
    };
    EXPECT_EQ(store_download(platform, "", "Key.sav", {}), std::nullopt);
    // The search gives up after this many names, then shows a single message instead of one for
    // each attempt.
    EXPECT_EQ(attempts, 10000);
    EXPECT_EQ(shown.shown(), (std::vector<FakeDownloads::Shown>{
                                 {"", std::string(kDownloadFailedTitle), "Key.sav: no free file name in " + shown.folder()}}));
}

}  // namespace
}  // namespace brambleton
