/*
 * Loads WebView2Loader.dll, looks up three of its exports by name and wraps each in a method, with
 * most failures turned into the text of a failed Result. load_beside_program either fills the
 * module handle and all three pointers or fails, so the other methods call through the pointers
 * without testing them and must run on an object it returned. That object owns the module, and the
 * pointers are valid only while it keeps the library loaded.
 */
#include "webview2_loader.hpp"

#include <filesystem>

#include "com.hpp"

namespace brambleton::win32 {
namespace {

constexpr std::string_view kFileMissingHeadline = "⚠️ 프로그램 파일이 빠졌어요";
constexpr std::string_view kFileMissingDetail =
    "brambleton.exe 옆에 있어야 할 WebView2Loader.dll을 찾지 못했어요.\n\n프로그램을 다시 설치해 주세요.";

template <typename Function>
Function find_function(HMODULE library, const char* name) {
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types. A missing export comes back as null, which the caller has to test.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace

Result<WebView2Loader> WebView2Loader::load_beside_program() {
    // Used for the failure texts alone; the load below passes the bare file name and leaves the
    // folder to the search flag.
    const std::filesystem::path beside = std::filesystem::path(program_path()).parent_path() / kLoaderFileName;
    // The application folder alone: never the current folder, the PATH or the system's folders,
    // where anyone could have put a file of that name.
    WebView2Loader loader;
    loader.library_.reset(LoadLibraryExW(kLoaderFileName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR));
    if (!loader.library_) {
        // Read at once, because the calls that build the message may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        return fail(setup_failure("cannot load " + narrow(beside.wstring()) + ": " + system_message(error),
                                  FailureNotice{std::string(kFileMissingHeadline), std::string(kFileMissingDetail)}));
    }
    loader.available_version_ = find_function<decltype(available_version_)>(
        loader.library_.get(), "GetAvailableCoreWebView2BrowserVersionString");
    loader.compare_versions_ = find_function<decltype(compare_versions_)>(loader.library_.get(), "CompareBrowserVersions");
    loader.create_environment_ = find_function<decltype(create_environment_)>(
        loader.library_.get(), "CreateCoreWebView2EnvironmentWithOptions");
    // One missing export rejects the whole library: returning here destroys `loader`, whose
    // UniqueModule unloads the DLL again.
    if (loader.available_version_ == nullptr || loader.compare_versions_ == nullptr || loader.create_environment_ == nullptr)
        return fail(setup_failure(narrow(beside.wstring()) + " is not Microsoft's WebView2 loader: it lacks its functions",
                                  FailureNotice{std::string(kFileMissingHeadline), std::string(kFileMissingDetail)}));
    return loader;
}

Result<std::wstring> WebView2Loader::available_browser_version() const {
    com::CoTaskString version;
    // The null argument names no browser folder, which leaves the search to the loader.
    const HRESULT result = available_version_(nullptr, version.put());
    if (FAILED(result)) return fail(hresult_message(result));
    // Success without a version also means no runtime, as Microsoft's samples read it.
    if (version.view().empty()) return fail(hresult_message(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    return std::wstring(version.view());
}

Result<int> WebView2Loader::compare_versions(const std::wstring& version, const std::wstring& other) const {
    // The loader's own ordering is passed on: 109.0.1518.0 against 110.0.1587.0 gives a value
    // below zero.
    int order = 0;
    const HRESULT result = compare_versions_(version.c_str(), other.c_str(), &order);
    if (FAILED(result)) return fail(hresult_message(result));
    return order;
}

HRESULT WebView2Loader::create_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
    // Success here means only that creation has started; the environment, or the error that
    // stopped it, reaches `handler` later.
    return create_environment_(nullptr, user_data_folder.c_str(), options, handler);
}

}  // namespace brambleton::win32
