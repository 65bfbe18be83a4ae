// Which copies a page may have the file manager show: only those handed over by that window in
// this run, by the ids their answers gave; a copy deleted since is left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app_origin.hpp"
#include "serve_as_host.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

namespace fs = std::filesystem;

// A Downloads folder on the disk, so that a copy can really be deleted before it is shown.
struct DownloadsOnDisk {
    // The test's name keeps the tests of one run in separate folders. GoogleTest knows the current
    // test only while it runs, so this object has to be created inside a test body.
    fs::path folder = fs::temp_directory_path() / ("brambleton-saved-copies-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    DownloadsOnDisk() { fs::create_directories(folder); }
    ~DownloadsOnDisk() {
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor, which would end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The folder callback holds this object's address, so the platform must not outlive it.
    DownloadPlatform platform() const {
        return DownloadPlatform{
            .downloads_folder = [this] { return folder.string(); },
            .create_file_exclusively = [](const std::string& in, const std::string& name,
                                          std::span<const std::uint8_t> contents) -> FileCreation {
                const fs::path path = fs::path(in) / name;
                // An existing file is reported as taken and left as it is. The tests expect exact
                // paths such as Key.sav, which is why the folder is emptied before each case.
                if (fs::exists(path)) return NameTaken{};
                // The stream is a temporary, destroyed at the end of this statement, so the file
                // is written and closed before its path is returned.
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()),
                                                            static_cast<std::streamsize>(contents.size()));
                return FileCreated{path.string()};
            },
            .show_error = [](std::string_view, std::string_view, std::string_view) {},
        };
    }
};

// What the file manager was asked to show, and which folders were opened instead.
struct ShownByOpener {
    std::vector<std::vector<std::string>> revealed;
    std::vector<std::string> opened;
    // The callbacks record into this object through its address, so it must stay in place for as
    // long as the launcher is used. Opening a URL fails, since showing copies should never need
    // it.
    OpenerLauncher launcher() {
        return OpenerLauncher{
            .open_url = [](const std::string&, const std::optional<std::string>&) -> Result<void> { return fail("no URL here"); },
            .open_path = [this](const std::string& path, const std::optional<std::string>&) -> Result<void> {
                opened.push_back(path);
                return {};
            },
            .reveal_items = [this](const std::vector<std::string>& paths) -> Result<void> {
                revealed.push_back(paths);
                return {};
            },
        };
    }
};

// One run of the host: its own copies, as the page of a window hands them over and asks to see them.
struct HostRun {
    // The order of the members matters: platform and opener are initialised from disk and shown,
    // which therefore come first. Both are references, so the caller's objects must outlive the
    // run.
    const DownloadsOnDisk& disk;
    ShownByOpener& shown;
    const GroupTable groups;
    const CommandDispatcher dispatcher = [](BridgeCall) -> std::optional<Reply> { return std::nullopt; };
    const DownloadPlatform platform = disk.platform();
    // The ids this run has given out. A second HostRun starts with its own empty record, even on
    // the same folder.
    SavedCopies saved_copies;
    const OpenerLauncher opener = shown.launcher();

    OriginResponse post(const std::string& uri, std::string_view window, std::string_view body = {}) {
        // A new server is built for every request, so what a download leaves for a later reveal
        // has to live in saved_copies.
        const AppOriginServer server{shipped_context(), {groups, dispatcher}, platform, saved_copies, opener};
        return serve_as_host(server, {.uri = uri, .method = "POST", .origin = std::string(kAppOrigin),
                                      .body = {body.begin(), body.end()}, .window_label = std::string(window)});
    }
    std::string hand_over(std::string_view name, std::string_view window) {
        // The length in the query matches the five bytes of the body.
        const OriginResponse answer = post(std::string(kIpcOrigin) + "/__download?name=" + std::string(name) + "&length=5",
                                           window, "bytes");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body).at("id").get<std::string>();
    }
    // Joins the ids into one query, so {"a", "b"} becomes ?id=a&id=b. An empty list leaves the
    // query out altogether.
    int reveal(const std::vector<std::string>& ids, std::string_view window) {
        std::string uri = std::string(kIpcOrigin) + "/__reveal";
        for (std::size_t i = 0; i < ids.size(); ++i) uri += (i == 0 ? "?id=" : "&id=") + ids[i];
        return post(uri, window).status;
    }
};

TEST(SavedCopies, OnlyTheCopiesAWindowWasGivenInThisRunAreShown) {
    const DownloadsOnDisk disk;
    const std::string key = (disk.folder / "Key.sav").string();
    const std::string user = (disk.folder / "user.dat").string();
    struct Case {
        std::string name;
        std::vector<std::string> ids;  // by the names below
        std::string window;
        std::vector<std::string> deleted_first;
        int status;
        std::vector<std::string> revealed;   // empty: nothing shown selected
        std::vector<std::string> opened;     // the folder, when none is left
    };
    const std::string folder = disk.folder.string();
    // A refused id refuses the whole request: with one forged id among given ones, the valid copy
    // is not shown either. Deleted copies are no error; they drop out of the selection, and once
    // none is left the folder itself is opened.
    const std::vector<Case> cases = {
        {"both, as given out", {"key", "user"}, "main", {}, 200, {key, user}, {}},
        {"one of them", {"user"}, "main", {}, 200, {user}, {}},
        {"asked by another window", {"key", "user"}, "other", {}, 403, {}, {}},
        {"a forged id", {"0123456789abcdef0123456789abcdef"}, "main", {}, 403, {}, {}},
        {"a forged id among given ones", {"key", "forged"}, "main", {}, 403, {}, {}},
        {"an id of another run", {"earlier run"}, "main", {}, 403, {}, {}},
        {"the path instead of an id", {"path"}, "main", {}, 403, {}, {}},
        {"one deleted since", {"key", "user"}, "main", {key}, 200, {user}, {}},
        {"all deleted since", {"key", "user"}, "main", {key, user}, 200, {}, {folder}},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(disk.folder)) fs::remove(entry.path());
        ShownByOpener earlier_shown;
        HostRun earlier{disk, earlier_shown};
        // This file is still on the disk when the reveal is asked for, so the expected 403 comes
        // from the id being unknown to the later run and not from a missing file.
        const std::string earlier_id = earlier.hand_over("old.sav", "main");
        ShownByOpener shown;
        HostRun run{disk, shown};
        const std::map<std::string, std::string> ids{{"key", run.hand_over("Key.sav", "main")},
                                                     {"user", run.hand_over("user.dat", "main")},
                                                     {"forged", "ffffffffffffffffffffffffffffffff"},
                                                     {"earlier run", earlier_id},
                                                     {"path", key}};
        std::vector<std::string> asked;
        // Names from the table are replaced by the ids of this run; a text that is not in the map,
        // such as the long forged id, is sent as it stands.
        for (const std::string& id : c.ids) asked.push_back(ids.contains(id) ? ids.at(id) : id);
        // Deletion has to come after the hand-over, so that the ids are valid but their files are
        // gone.
        for (const std::string& path : c.deleted_first) fs::remove(path);
        EXPECT_EQ(run.reveal(asked, c.window), c.status) << c.name;
        // Expects a single call with all paths together, or no call at all; a call with an empty
        // list would fail too.
        EXPECT_EQ(shown.revealed, c.revealed.empty() ? std::vector<std::vector<std::string>>{}
                                                     : std::vector<std::vector<std::string>>{c.revealed})
            << c.name;
        EXPECT_EQ(shown.opened, c.opened) << c.name;
    }
}

TEST(SavedCopies, AskingWithoutIdsOrFromElsewhereShowsNothing) {
    const DownloadsOnDisk disk;
    ShownByOpener shown;
    HostRun run{disk, shown};
    const std::string id = run.hand_over("Key.sav", "main");
    EXPECT_EQ(run.reveal({}, "main"), 400);
    // Built by hand because post() fixes the method and the origin, the two things varied here.
    // The id and window are valid, so each 403 is due to the foreign origin or to the GET alone.
    const AppOriginServer server{shipped_context(), {run.groups, run.dispatcher}, run.platform, run.saved_copies, run.opener};
    const std::string uri = std::string(kIpcOrigin) + "/__reveal?id=" + id;
    EXPECT_EQ(serve_as_host(server, {.uri = uri, .method = "POST", .origin = "http://127.0.0.1:8000", .window_label = "main"}).status, 403);
    EXPECT_EQ(serve_as_host(server, {.uri = uri, .method = "GET", .origin = std::string(kAppOrigin), .window_label = "main"}).status, 403);
    // Checked after all three requests, so a refusal that still reached the file manager would be
    // noticed.
    EXPECT_TRUE(shown.revealed.empty());
    EXPECT_TRUE(shown.opened.empty());
}

}  // namespace
}  // namespace brambleton
