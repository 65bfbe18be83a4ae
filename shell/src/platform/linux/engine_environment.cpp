// The engine's switches in this process's environment, and the environment of programs it starts.
#include "engine_environment.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace brambleton::gtk {
namespace {

// Only the main thread sets, clears and reads these.
std::vector<std::string>& switches_set_here() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void set_engine_switch(const char* name, const char* value) {
    if (g_getenv(name)) return;
    g_setenv(name, value, TRUE);
    switches_set_here().emplace_back(name);
}

void clear_engine_switch(const char* name) {
    auto& names = switches_set_here();
    const auto found = std::ranges::find(names, name);
    if (found == names.end()) return;
    g_unsetenv(name);
    names.erase(found);
}

StrvPtr environment_for_started_programs() {
    char** environment = g_get_environ();
    for (const std::string& name : switches_set_here()) environment = g_environ_unsetenv(environment, name.c_str());
    return StrvPtr(environment);
}

void leave_engine_switches_out(GAppLaunchContext* context) {
    for (const std::string& name : switches_set_here()) g_app_launch_context_unsetenv(context, name.c_str());
}

}  // namespace brambleton::gtk
