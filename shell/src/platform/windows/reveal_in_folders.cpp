/*
 * Resolves paths to shell id lists, groups them by parent folder, then hands each group to
 * `select` in one call. Every path is resolved before the first folder is shown, so an
 * unresolvable one opens nothing; a later failure leaves the earlier folders shown.
 */
#include "reveal_in_folders.hpp"

#include <algorithm>
#include <memory>

#include "com.hpp"

namespace brambleton::win32 {
namespace {

struct IdListFree {
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using IdList = std::unique_ptr<ITEMIDLIST, IdListFree>;

std::wstring parent_folder(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return path;
    // A drive root keeps its separator: `C:\a.txt` gives `C:\`, because `C:` alone means the
    // drive's current directory; `C:\dir\a.txt` gives `C:\dir`.
    return path.substr(0, separator == 2 && path[1] == L':' ? 3 : separator);
}

struct FolderItems {
    std::wstring folder;
    std::vector<IdList> items;  // absolute, each ending in the item's own id
};

}  // namespace

Result<void> reveal_in_folders(const std::vector<std::string>& paths, SelectInFolder select) {
    // The shell's namespace wants a COM apartment of the calling thread's own; this runs off the
    // event loop's thread.
    const com::Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::vector<FolderItems> folders;
    for (const std::string& path : paths) {
        const std::wstring wide = widen(path);
        IdList item(ILCreateFromPathW(wide.c_str()));
        if (!item) return fail("cannot show " + path + ": no such file");
        const std::wstring folder = parent_folder(wide);
        // Matched by exact text, so `C:\A` and `c:\a` form separate groups.
        auto entry = std::ranges::find(folders, folder, &FolderItems::folder);
        // Insertion may reallocate, so `entry` is taken from its result.
        if (entry == folders.end()) entry = folders.insert(folders.end(), FolderItems{folder, {}});
        entry->items.push_back(std::move(item));
    }
    for (const FolderItems& entry : folders) {
        const IdList folder(ILCreateFromPathW(entry.folder.c_str()));
        if (!folder) return fail("cannot open " + narrow(entry.folder));
        std::vector<PCUITEMID_CHILD> children;
        // Points into the list `item` owns: never freed separately, and valid only while `folders`
        // lives.
        for (const IdList& item : entry.items) children.push_back(ILFindLastID(item.get()));
        if (const HRESULT shown = select(folder.get(), static_cast<UINT>(children.size()), children.data(), 0); FAILED(shown))
            return fail("cannot show the files in " + narrow(entry.folder) + ": " + system_message(static_cast<DWORD>(shown)));
    }
    return {};
}

}  // namespace brambleton::win32
