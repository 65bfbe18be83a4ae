#pragma once
// A Windows command line is one string that each program splits itself; this builds one that the
// usual splitting (CommandLineToArgvW, the C runtime's) gives back as exactly these arguments.

#include <string>
#include <string_view>
#include <vector>

namespace brambleton::win32 {

std::wstring quote_argument(std::wstring_view argument);
std::wstring command_line(const std::vector<std::wstring>& arguments);

// The URL as the system's handler gets it: a handler's command line takes it in place of "%1"
// unquoted, so a space or quote in it would split it into arguments of the page's choosing.
// Those characters, and the controls, are percent-encoded, which leaves the URL's meaning as it was.
std::wstring url_for_system_handler(std::wstring_view url);

}  // namespace brambleton::win32
