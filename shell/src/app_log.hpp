#pragma once
// A small log of what the app did, for the first run on a machine nobody here can look at: a line
// per start-up step with its result, every failure, what the engine's processes went through. It
// lives in the app's per-user data folder, is rotated at 1 MiB keeping one old file, and writing
// to it never makes the caller wait for the disk: lines are queued and a thread of the log's own
// writes them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace brambleton {

inline constexpr std::string_view kLogFileName = "brambleton.log";
inline constexpr std::string_view kOldLogFileName = "brambleton.log.1";
inline constexpr std::uintmax_t kLogRotateBytes = 1024 * 1024;
// Lines kept for a log that is not open yet. Start-up logs a handful; a process that never opens
// its log (a test, a fuzz target) must not keep every line it ever logged.
inline constexpr std::size_t kMostLinesBeforeOpen = 1000;

// One log file and the thread that writes it. Lines queued before `open` wait for it, up to
// kMostLinesBeforeOpen; those after are dropped, and the log says how many.
class LogWriter {
public:
    LogWriter();
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Writes into `folder` (created when missing) from now on. Without a folder that can be
    // written the lines are dropped: a log must never stop the app.
    void open(const std::filesystem::path& folder);
    void add(std::string line);
    // Waits until every line queued so far is on disk, or the folder turned out unusable.
    void flush();

private:
    void write_queued(std::stop_token stop) noexcept;
    void write_until_stopped(std::stop_token stop);
    void write_line(const std::string& line);
    void rotate();

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::string> queued_;
    std::filesystem::path folder_;
    bool opened_ = false;
    bool broken_ = false;  // writing failed: every line from then on is dropped
    std::uint64_t added_ = 0;
    std::uint64_t dropped_before_open_ = 0;
    std::uint64_t written_ = 0;
    // Touched by the writing thread only.
    std::ofstream file_;
    std::uintmax_t file_size_ = 0;
    std::jthread writer_;
};

// The process's log.
void start_log(const std::filesystem::path& folder);
// Queues one line, a UTC timestamp in front.
void log_line(std::string_view text);
// Called right before the process ends, so the last lines are not lost.
void flush_log();
// The header names (never their values) of the first request of the process to the bridge host (a
// call, a hand-over or copies to show), once: what the engine actually hands the app is the first
// thing to check when such requests are refused.
void log_first_ipc_request(std::span<const std::string> header_names);

// "2026-12-15 12:34:56.789Z " for a point in time.
std::string log_timestamp(std::chrono::system_clock::time_point when);

}  // namespace brambleton
