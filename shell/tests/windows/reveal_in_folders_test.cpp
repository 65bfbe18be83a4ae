// What Explorer is handed to show files selected: each folder once, with exactly its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "reveal_in_folders.hpp"

namespace brambleton::win32 {
namespace {

namespace fs = std::filesystem;

// What the stand-in for SHOpenFolderAndSelectItems was handed, as paths.
std::vector<std::pair<std::wstring, std::vector<std::wstring>>> handed_to_explorer;

// An empty string stands for a list that has no file system path, so such an entry shows up as a
// mismatch.
std::wstring path_of(PCIDLIST_ABSOLUTE list) {
    wchar_t path[MAX_PATH] = {};
    return SHGetPathFromIDListW(list, path) ? path : L"";
}

// Has the parameters of SHOpenFolderAndSelectItems, so it can be passed in its place. The items
// are relative to the folder; each is joined to it to get a full path, and the joined list is
// freed in the same pass.
HRESULT record_selection(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD) {
    std::vector<std::wstring> files;
    for (UINT i = 0; i < count; ++i) {
        PIDLIST_ABSOLUTE item = ILCombine(folder, items[i]);
        files.push_back(path_of(item));
        ILFree(item);
    }
    handed_to_explorer.emplace_back(path_of(folder), std::move(files));
    return S_OK;
}

struct RevealScratch {
    fs::path root = fs::temp_directory_path() / L"brambleton-reveal-\uB2E4\uC6B4\uB85C\uB4DC";
    RevealScratch() { fs::create_directories(root / L"other"); }
    ~RevealScratch() {
        // The error code overload is used because an exception leaving a destructor would end the
        // test program.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string file(const std::wstring& name) const {
        const fs::path path = root / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path) << "bytes";
        return narrow(path.wstring());
    }
};

TEST(RevealInFolders, HandsExplorerEachFolderOnceWithExactlyItsFiles) {
    const RevealScratch scratch;
    const std::string key = scratch.file(L"Key (1).sav");
    const std::string user = scratch.file(L"\uB0B4 \uC138\uC774\uBE0C.dat");
    const std::string elsewhere = scratch.file(L"other\\user.dat");
    // The record is global and outlives each test, so entries from an earlier one have to go
    // first.
    handed_to_explorer.clear();
    ASSERT_TRUE(reveal_in_folders({key, user, elsewhere}, record_selection).ok());
    // The comparison is ordered: the two files in the root share one entry in the order they were
    // given, and the file in the subfolder gets the second.
    const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> expected{
        {scratch.root.wstring(), {widen(key), widen(user)}},
        {(scratch.root / L"other").wstring(), {widen(elsewhere)}},
    };
    EXPECT_EQ(handed_to_explorer, expected);
}

TEST(RevealInFolders, AFileThatIsNotThereHandsExplorerNothing) {
    const RevealScratch scratch;
    const std::string key = scratch.file(L"Key.sav");
    handed_to_explorer.clear();
    // One file exists and one does not; the missing one must keep even the existing one from being
    // shown.
    EXPECT_FALSE(reveal_in_folders({key, narrow((scratch.root / L"gone.sav").wstring())}, record_selection).ok());
    EXPECT_TRUE(handed_to_explorer.empty());
}

}  // namespace
}  // namespace brambleton::win32
