/*
 * Runs LogWriter against real files in a scratch folder and checks the text of log_timestamp.
 * Lines may be added before open() names the folder; they wait in a bounded queue and are written
 * ahead of later ones. The tests call flush() before they look at the files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app_log.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

namespace fs = std::filesystem;

// The folder is named from the clock and not created here. The destructor passes an error code, so
// a failed removal cannot throw out of it.
struct ScratchFolder {
    fs::path path = fs::temp_directory_path() /
                    ("brambleton-log-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(AppLog, LinesQueuedBeforeTheFolderIsKnownAreWrittenInOrder) {
    const ScratchFolder scratch;
    const fs::path folder = scratch.path / "nested" / "state";
    LogWriter log;
    log.add("one\n");
    log.add("two\n");
    log.open(folder);
    log.add("three\n");
    log.flush();
    EXPECT_EQ(read_file(folder / "brambleton.log"), "one\ntwo\nthree\n");

    // A later start appends to what is there.
    LogWriter again;
    again.open(folder);
    again.add("four\n");
    again.flush();
    EXPECT_EQ(read_file(folder / "brambleton.log"), "one\ntwo\nthree\nfour\n");
}

TEST(AppLog, LinesBeyondTheBoundBeforeOpeningAreDroppedAndCounted) {
    const ScratchFolder scratch;
    LogWriter log;
    for (int line = 1; line <= 1005; ++line) log.add(std::to_string(line) + "\n");
    log.open(scratch.path);
    log.add("after\n");
    log.flush();
    const std::string written = read_file(scratch.path / "brambleton.log");
    std::string expected;
    // The earliest lines are the ones kept: of 1005 added, 1 to 1000 are written and the last 5
    // are counted as dropped.
    for (int line = 1; line <= 1000; ++line) expected += std::to_string(line) + "\n";
    ASSERT_TRUE(written.starts_with(expected));
    const std::string rest = written.substr(expected.size());
    EXPECT_TRUE(rest.ends_with("Z 5 lines dropped before the log was opened\nafter\n")) << rest;
    // Two line ends mean that only the note and "after" follow the kept lines.
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2);
}

TEST(AppLog, RotatesAtOneMebibyteKeepingOneOldFile) {
    const ScratchFolder scratch;
    const std::string line = std::string(1023, 'x') + "\n";  // 1 KiB
    LogWriter log;
    log.open(scratch.path);
    for (int i = 0; i < 1024; ++i) log.add(line);  // exactly 1 MiB: still one file
    log.flush();
    EXPECT_EQ(fs::file_size(scratch.path / "brambleton.log"), 1048576u);
    EXPECT_FALSE(fs::exists(scratch.path / "brambleton.log.1"));

    // The file is exactly full, so any further line moves it to brambleton.log.1 first.
    log.add("next\n");
    log.flush();
    EXPECT_EQ(fs::file_size(scratch.path / "brambleton.log.1"), 1048576u);
    EXPECT_EQ(read_file(scratch.path / "brambleton.log"), "next\n");

    // 5 bytes and 1023 lines of 1024 make 1047557; one more line would make 1048581, past the
    // bound of 1048576.
    for (int i = 0; i < 1024; ++i) log.add(line);
    log.add("last\n");
    log.flush();
    // "next\n" and 1023 lines fit; the 1024th starts the file anew.
    EXPECT_EQ(read_file(scratch.path / "brambleton.log"), line + "last\n");
    const std::string old = read_file(scratch.path / "brambleton.log.1");
    EXPECT_TRUE(old.starts_with("next\n")) << "the older file is replaced, not kept";
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path), fs::directory_iterator()), 2);
}

TEST(AppLog, AFolderThatCannotBeMadeLosesTheLinesButNeverStopsTheCaller) {
    const ScratchFolder scratch;
    fs::create_directories(scratch.path);
    std::ofstream(scratch.path / "a file") << "not a folder";
    LogWriter log;
    // The parent is a regular file, so no folder can be created below it.
    log.open(scratch.path / "a file" / "log");
    log.add("lost\n");
    log.flush();
    EXPECT_FALSE(fs::exists(scratch.path / "a file" / "log"));
}

TEST(AppLog, TimestampsAreUtcToTheMillisecond) {
    using namespace std::chrono;
    const sys_days day = year(2026) / December / 15;
    EXPECT_EQ(log_timestamp(day + hours(12) + minutes(34) + seconds(56) + milliseconds(789)), "2026-12-15 12:34:56.789Z ");
    // Zero fields keep their full width, and the trailing space separates the stamp from the
    // message.
    EXPECT_EQ(log_timestamp(sys_days(year(2027) / January / 1)), "2027-01-01 00:00:00.000Z ");
}

}  // namespace
}  // namespace brambleton
