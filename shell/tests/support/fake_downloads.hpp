#pragma once
// A Downloads folder in memory for the core's tests: names are taken in one step under a lock,
// as the platform's exclusive creation does it, and what the user would be shown is recorded.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "download_store.hpp"

namespace brambleton {

class FakeDownloads {
public:
    using Files = std::map<std::string, std::string>;  // name → contents
    using Shown = std::tuple<std::string, std::string, std::string>;  // window label, title, detail

    DownloadPlatform platform() {
        return DownloadPlatform{
            .downloads_folder = [this] { return folder(); },
            .create_file_exclusively = [this](const std::string& in, const std::string& name,
                                              std::span<const std::uint8_t> contents) {
                return create(in, name, contents);
            },
            .show_error = [this](std::string_view label, std::string_view title, std::string_view detail) {
                const std::lock_guard lock(mutex_);
                shown_.emplace_back(label, title, detail);
            },
        };
    }

    std::string folder() const { return "C:/Users/player/Downloads"; }
    // Every creation from now on fails with `reason`, before (or, when `after_creating`, after) the file exists.
    void refuse_creation(std::string reason, bool after_creating = false) {
        const std::lock_guard lock(mutex_);
        refusal_ = std::move(reason);
        refuse_after_creating_ = after_creating;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        files_.clear();
        shown_.clear();
    }
    Files files() const {
        const std::lock_guard lock(mutex_);
        return files_;
    }
    std::vector<Shown> shown() const {
        const std::lock_guard lock(mutex_);
        return shown_;
    }
    std::vector<std::string> folders_asked() const {
        const std::lock_guard lock(mutex_);
        return folders_asked_;
    }

private:
    FileCreation create(const std::string& in, const std::string& name, std::span<const std::uint8_t> contents) {
        const std::lock_guard lock(mutex_);
        folders_asked_.push_back(in);
        if (refusal_ && !refuse_after_creating_) return fail(file_not_created(in, *refusal_));
        if (files_.contains(name)) return NameTaken{};
        if (refusal_) return fail(file_not_written(*refusal_));  // then removed again
        files_.emplace(name, std::string(contents.begin(), contents.end()));
        return FileCreated{in + "/" + name};
    }

    mutable std::mutex mutex_;
    Files files_;
    std::vector<Shown> shown_;
    std::vector<std::string> folders_asked_;
    std::optional<std::string> refusal_;
    bool refuse_after_creating_ = false;
};

}  // namespace brambleton
