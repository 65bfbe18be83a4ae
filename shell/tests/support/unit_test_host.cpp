// The host seam for unit tests: no window system, so running the host fails with a known text,
// and the opener launches nothing but remembers what it was asked.
#include "unit_test_host.hpp"

#include "backend.hpp"

namespace brambleton {

std::vector<std::string>& opened_by_unit_test_opener() {
    static std::vector<std::string> opened;
    return opened;
}

std::string run_host(HostBuilder, AppContext) { return std::string(kUnitTestHostError); }

OpenerLauncher platform_opener_launcher() {
    auto remember = [](const std::string& target, const std::optional<std::string>& program) -> Result<void> {
        opened_by_unit_test_opener().push_back(program ? target + " with " + *program : target);
        return {};
    };
    return OpenerLauncher{
        .open_url = remember,
        .open_path = remember,
        .reveal_items = [](const std::vector<std::string>& paths) -> Result<void> {
            for (const std::string& path : paths) opened_by_unit_test_opener().push_back("reveal " + path);
            return {};
        },
    };
}

}  // namespace brambleton
