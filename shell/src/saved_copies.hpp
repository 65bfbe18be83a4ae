#pragma once
// The copies this run has stored in the Downloads folder, each under an id the page is given in
// the hand-over's answer. A page asks to see its copies by these ids, never by a path: it learns
// no path of the user's, and cannot have the file manager show anything the shell did not store
// for that very window in this very run.

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambleton {

class SavedCopies {
public:
    SavedCopies() = default;
    SavedCopies(const SavedCopies&) = delete;
    SavedCopies& operator=(const SavedCopies&) = delete;

    // Remembers the copy stored at `path` for the window labelled `window_label`, and gives its
    // id: random, so that no page can guess one it was not given; from any thread.
    std::string remember(std::string_view window_label, std::string path);

    // The paths of `ids`, in their order, when every one of them was given to the window labelled
    // `window_label`; nothing when any was not (unknown, forged, another window's, another run's).
    std::optional<std::vector<std::string>> paths_for(std::string_view window_label,
                                                      std::span<const std::string> ids) const;

private:
    struct Copy {
        std::string window_label;
        std::string path;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Copy, std::less<>> copies_;
};

// Of `paths` (UTF-8), those that are still there, in their order: the player may have moved or
// deleted a copy since.
std::vector<std::string> still_present(std::span<const std::string> paths);

// The folder holding `path` (UTF-8 both).
std::string folder_of(std::string_view path);

}  // namespace brambleton
