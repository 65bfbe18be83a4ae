#pragma once
// Files shown selected in Explorer: one window per folder, with that folder's files selected, as
// SHOpenFolderAndSelectItems does it. The function is a parameter so that a test can see exactly
// what it is handed; the program passes the system's.

#include <string>
#include <vector>

#include "result.hpp"
#include "win32.hpp"
// After the Win32 headers, which it needs.
#include <shlobj.h>

namespace brambleton::win32 {

using SelectInFolder = HRESULT (*)(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags);

// Shows `paths` (UTF-8, absolute) selected in their folders through `select`.
Result<void> reveal_in_folders(const std::vector<std::string>& paths, SelectInFolder select = SHOpenFolderAndSelectItems);

}  // namespace brambleton::win32
