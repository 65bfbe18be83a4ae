// Asks Microsoft's WebView2Loader.dll, loaded from this program's folder, what a host would ask it,
// and prints each answer on a line of its own, for the tests that check what the loader does with
// the stand-in runtime:
//   loader_probe version                     GetAvailableCoreWebView2BrowserVersionString(nullptr)
//   loader_probe compare <one> <other>       CompareBrowserVersions
//   loader_probe create [options…]           CreateCoreWebView2EnvironmentWithOptions, then the
//                                            completion and what the environment says of itself
//     --user-data-folder <folder>            the API's user data folder (default: none)
//     --arguments <text>                     an options object whose AdditionalBrowserArguments is
//                                            <text> (default: no options object at all)
//     --again-when <file>                    once the first environment is there, waits for <file>
//                                            to appear (and deletes it), then creates another
// Every call into the program's handler and options object is printed too, with the thread it came
// on and the module that made it.
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
    return converted;
}


void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

std::string taken(wchar_t* text) {
    std::string copy = utf8(text);
    CoTaskMemFree(text);
    return copy;
}

wchar_t* handed(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

const DWORD main_thread = GetCurrentThreadId();

// Which module the code at `address` belongs to, by file name.
std::string module_of(void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return "unknown";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring name = path;
    return utf8(name.substr(name.find_last_of(L"\\/") + 1).c_str());
}

// Where a call into one of the probe's objects came from.
std::string caller(void* return_address) {
    return std::string(GetCurrentThreadId() == main_thread ? "on the main thread" : "on another thread") + ", from " +
           module_of(return_address);
}

#define CALLED(what) say(std::string(what) + " " + caller(__builtin_return_address(0)))

std::string iid_text(REFIID iid) {
    wchar_t text[40] = {};
    StringFromGUID2(iid, text, 40);
    return utf8(text);
}

// The environment options a host passes: only what it sets is answered.
class Options final : public ICoreWebView2EnvironmentOptions {
public:
    explicit Options(std::wstring arguments) : arguments_(std::move(arguments)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        say("options asked for " + iid_text(iid) + " " + caller(__builtin_return_address(0)));
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions))
            return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack of main

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        CALLED("options get_AdditionalBrowserArguments");
        *value = handed(arguments_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        say("options put_AdditionalBrowserArguments " + utf8(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        CALLED("options get_Language");
        *value = handed(L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        say("options put_Language " + utf8(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        CALLED("options get_TargetCompatibleBrowserVersion");
        *value = handed(L"110.0.1587.0");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        say("options put_TargetCompatibleBrowserVersion " + utf8(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        CALLED("options get_AllowSingleSignOnUsingOSPrimaryAccount");
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

    long references() const { return references_; }

private:
    std::wstring arguments_;
    std::atomic<long> references_{1};
};

// The completion of one environment's creation: what it got, and from where.
class Completion final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        say("handler asked for " + iid_text(iid) + " " + caller(__builtin_return_address(0)));
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) &&
            !IsEqualIID(iid, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler))
            return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack of main

    HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) override {
        say("completed " + hex(result) + (environment != nullptr ? " with an environment" : " without an environment") +
            (inside_the_call ? ", inside the creation call" : ", after the creation call returned") + ", " +
            caller(__builtin_return_address(0)));
        ++invocations;
        if (environment == nullptr) return S_OK;
        wchar_t* version = nullptr;
        const HRESULT asked = environment->get_BrowserVersionString(&version);
        say("environment browser version " + hex(asked) + " " + taken(version));
        ICoreWebView2Environment7* seventh = nullptr;
        if (SUCCEEDED(environment->QueryInterface(IID_ICoreWebView2Environment7, reinterpret_cast<void**>(&seventh)))) {
            wchar_t* folder = nullptr;
            const HRESULT got = seventh->get_UserDataFolder(&folder);
            say("environment user data folder " + hex(got) + " " + taken(folder));
            seventh->Release();
        } else {
            say("environment has no ICoreWebView2Environment7");
        }
        return S_OK;
    }

    bool inside_the_call = false;
    int invocations = 0;
    long references() const { return references_; }

private:
    std::atomic<long> references_{1};
};

// The loader's export `name`, of the type Microsoft's header declares for it.
template <auto& Declared>
auto exported(HMODULE loader, const char* name) {
    return reinterpret_cast<decltype(&Declared)>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

// Runs the thread's message loop until `done` holds, as a host's loop would.
template <typename Condition>
void pump_until(Condition done) {
    while (!done()) {
        MSG message{};
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0)
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
    }
}

int create(HMODULE loader, const std::vector<std::wstring>& arguments) {
    const auto create_environment =
        exported<CreateCoreWebView2EnvironmentWithOptions>(loader, "CreateCoreWebView2EnvironmentWithOptions");
    std::wstring user_data_folder;
    std::wstring again_when;
    bool with_options = false;
    std::wstring browser_arguments;
    for (std::size_t index = 0; index + 1 < arguments.size(); index += 2) {
        if (arguments[index] == L"--user-data-folder") user_data_folder = arguments[index + 1];
        else if (arguments[index] == L"--arguments") with_options = true, browser_arguments = arguments[index + 1];
        else if (arguments[index] == L"--again-when") again_when = arguments[index + 1];
    }
    Options options(browser_arguments);
    for (int round = 0; round < (again_when.empty() ? 1 : 2); ++round) {
        if (round == 1) {
            pump_until([&] { return DeleteFileW(again_when.c_str()) != FALSE; });
            say("again");
        }
        Completion completion;
        completion.inside_the_call = true;
        const HRESULT created = create_environment(nullptr, user_data_folder.empty() ? nullptr : user_data_folder.c_str(),
                                                   with_options ? &options : nullptr, &completion);
        completion.inside_the_call = false;
        say("create returned " + hex(created));
        if (SUCCEEDED(created)) pump_until([&] { return completion.invocations > 0; });
        // What the loader still holds of the handler once it has completed (or refused at once).
        say("handler references left to the loader " + std::to_string(completion.references() - 1));
    }
    say("options references left to the loader " + std::to_string(options.references() - 1));
    return 0;
}

}  // namespace

int wmain(int count, wchar_t** given) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> library(
        LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR), &FreeLibrary);
    const HMODULE loader = library.get();
    if (loader == nullptr) return say("no WebView2Loader.dll beside the probe"), 4;
    const std::vector<std::wstring> arguments(given + 1, given + count);
    if (arguments.empty()) return 2;
    if (arguments[0] == L"version") {
        const auto get_version =
            exported<GetAvailableCoreWebView2BrowserVersionString>(loader, "GetAvailableCoreWebView2BrowserVersionString");
        wchar_t* version = nullptr;
        const HRESULT found = get_version(nullptr, &version);
        say("version " + hex(found) + " " + taken(version));
        return 0;
    }
    if (arguments[0] == L"compare" && arguments.size() == 3) {
        const auto compare = exported<CompareBrowserVersions>(loader, "CompareBrowserVersions");
        int order = 0;
        const HRESULT compared = compare(arguments[1].c_str(), arguments[2].c_str(), &order);
        say("compare " + hex(compared) + " " + std::to_string(order));
        return 0;
    }
    if (arguments[0] == L"create") return create(loader, {arguments.begin() + 1, arguments.end()});
    return 2;
}
