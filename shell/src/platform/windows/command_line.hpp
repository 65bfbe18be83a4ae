#pragma once
// A Windows command line is one string that each program splits itself; this builds one that the
// usual splitting (CommandLineToArgvW, the C runtime's) gives back as exactly these arguments.

#include <string>
#include <string_view>
#include <vector>

namespace brambleton::win32 {

std::wstring quote_argument(std::wstring_view argument);
std::wstring command_line(const std::vector<std::wstring>& arguments);

}  // namespace brambleton::win32
