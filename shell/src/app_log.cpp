/*
 * Callers queue finished lines under a mutex, and one thread takes the whole queue at a time and
 * writes it with the mutex released, so a slow disk holds up no caller of add. The counters added_
 * and written_ tie the two sides together: flush notes the first and waits for the second to reach
 * it. The free functions share one process-wide writer, which holds early lines until start_log
 * names the folder.
 */
#include "app_log.hpp"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>

namespace brambleton {

// The thread uses the mutex, queue and file at once, so writer_ must stay the last member: built
// after them and joined before they go.
LogWriter::LogWriter() : writer_([this](std::stop_token stop) { write_queued(stop); }) {}

// Lines queued in an opened log are still written: the loop returns only once the queue is empty,
// and the jthread's destructor waits for it.
LogWriter::~LogWriter() {
    writer_.request_stop();
    changed_.notify_all();
}

void LogWriter::open(const std::filesystem::path& folder) {
    {
        const std::lock_guard lock(mutex_);
        if (opened_) return;
        folder_ = folder;
        opened_ = true;
        // With 1003 early lines the first 1000 are kept, and this one, queued behind them, reports
        // 3.
        if (dropped_before_open_ > 0) {
            queued_.push_back(log_timestamp(std::chrono::system_clock::now()) + std::to_string(dropped_before_open_) +
                              " lines dropped before the log was opened\n");
            ++added_;
        }
    }
    changed_.notify_all();
}

void LogWriter::add(std::string line) {
    {
        const std::lock_guard lock(mutex_);
        if (broken_) return;
        if (!opened_ && queued_.size() >= kMostLinesBeforeOpen) {
            ++dropped_before_open_;
            return;
        }
        queued_.push_back(std::move(line));
        ++added_;
    }
    changed_.notify_all();
}

void LogWriter::flush() {
    std::unique_lock lock(mutex_);
    // Lines added during the wait are not waited for: with 5 added and 3 written, it ends at 5.
    const std::uint64_t target = added_;
    // Bounded, so that a disk that hangs cannot keep the process from ending.
    changed_.wait_for(lock, std::chrono::seconds(2), [&] { return !opened_ || broken_ || written_ >= target; });
}

// A log that cannot be written is dropped, never the app stopped for it: what fails on this
// thread ends the writing, not the process.
void LogWriter::write_queued(std::stop_token stop) noexcept {
    try {
        write_until_stopped(stop);
    } catch (...) {
        // Unwinding has already released the lock that write_until_stopped held, so taking the
        // mutex again cannot deadlock.
        const std::lock_guard lock(mutex_);
        broken_ = true;
        queued_.clear();
        changed_.notify_all();
    }
}

void LogWriter::write_until_stopped(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [&] { return opened_ && !queued_.empty(); });
        if (!opened_ || queued_.empty()) return;  // stopped with nothing it could write
        std::deque<std::string> batch;
        batch.swap(queued_);
        const std::filesystem::path folder = folder_;
        lock.unlock();

        if (!file_.is_open()) {
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
            file_.open(folder / kLogFileName, std::ios::binary | std::ios::app);
            // An existing file's size counts, so the limit holds across runs.
            const auto size = std::filesystem::file_size(folder / kLogFileName, ignored);
            file_size_ = ignored ? 0 : size;
        }
        for (const std::string& line : batch) write_line(line);
        file_.flush();

        lock.lock();
        // Counted even when the file could not be opened and the lines were dropped, or flush
        // would wait out its two seconds.
        written_ += batch.size();
        changed_.notify_all();
    }
}

void LogWriter::write_line(const std::string& line) {
    if (!file_.is_open()) return;
    // An empty file is never rotated, so a single line longer than the limit is still written
    // whole.
    if (file_size_ > 0 && file_size_ + line.size() > kLogRotateBytes) rotate();
    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
    file_size_ += line.size();
}

// The current file becomes the one old file, replacing the one before it.
void LogWriter::rotate() {
    std::filesystem::path folder;
    {
        // The mutex is taken here, so the writing thread must not hold it when it calls
        // write_line.
        const std::lock_guard lock(mutex_);
        folder = folder_;
    }
    file_.close();
    std::error_code ignored;
    std::filesystem::remove(folder / kOldLogFileName, ignored);
    std::filesystem::rename(folder / kLogFileName, folder / kOldLogFileName, ignored);
    file_.open(folder / kLogFileName, std::ios::binary | std::ios::trunc);
    file_size_ = 0;
}

std::string log_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(floor<milliseconds>(when - day));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03dZ ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

namespace {

LogWriter& process_log() {
    static LogWriter log;
    return log;
}

}  // namespace

void start_log(const std::filesystem::path& folder) { process_log().open(folder); }

void log_line(std::string_view text) {
    std::string line = log_timestamp(std::chrono::system_clock::now());
    line += text;
    line += '\n';
    process_log().add(std::move(line));
}

void flush_log() { process_log().flush(); }

void log_first_ipc_request(std::span<const std::string> header_names) {
    static std::atomic_flag logged;
    // Only the first caller finds the flag clear, even when two threads arrive at once.
    if (logged.test_and_set()) return;
    std::string line = "first bridge request, header names:";
    for (const std::string_view name : header_names) {
        line += ' ';
        line += name;
    }
    log_line(line);
}

}  // namespace brambleton
