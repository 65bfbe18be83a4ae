// The host's run call on Win32. The window's web view runs on the Microsoft Edge WebView2 Runtime,
// which is not part of Windows everywhere: where it is missing, the user is told so in a message
// box (a graphical program's standard error is invisible to someone who double-clicked it).
#include <objbase.h>

#include <optional>
#include <string>

#include "failure.hpp"
#include "host.hpp"
#include "webview2_runtime.hpp"
#include "win32.hpp"

namespace brambleton {
namespace {

constexpr std::wstring_view kRuntimeMissingMessage =
    L"⚠️ Microsoft Edge WebView2 런타임이 필요해요\n\n"
    L"이 편집기는 화면을 그릴 때 Microsoft Edge WebView2 런타임을 써요. 이 컴퓨터에서는 찾지 못했어요.\n\n"
    L"Microsoft 웹사이트에서 무료로 받을 수 있어요:\n"
    L"https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    L"설치한 다음 다시 열어 주세요.";
constexpr std::wstring_view kSetupFailedMessage = L"⚠️ 앱을 시작하지 못했어요\n\n";

struct SetupFailure {
    std::string report;
    std::wstring message;  // what the user is shown
};

class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

std::optional<SetupFailure> open_window(const AppContext& context, const WindowConfig& config) {
    if (auto error = window_page_error(context, config))
        return SetupFailure{*error, std::wstring(kSetupFailedMessage) + win32::widen(*error)};
    const auto runtime = win32::find_webview2_runtime();
    if (const auto* missing = std::get_if<win32::RuntimeNotFound>(&runtime))
        return SetupFailure{"the Microsoft Edge WebView2 Runtime was not found: " + missing->reason,
                            std::wstring(kRuntimeMissingMessage)};
    const auto loaded = win32::load_webview2_runtime(std::get<win32::WebView2Runtime>(runtime));
    if (const auto* error = std::get_if<std::string>(&loaded))
        return SetupFailure{"the Microsoft Edge WebView2 Runtime cannot be used: " + *error,
                            std::wstring(kSetupFailedMessage) + win32::widen(*error)};
    const std::string error = "this build has no web view host for the window \"" + config.label + "\" yet";
    return SetupFailure{error, std::wstring(kSetupFailedMessage) + win32::widen(error)};
}

}  // namespace

std::string run_host(HostBuilder, AppContext context) {
    const ComApartment com;
    if (FAILED(com.result()))
        return "cannot enter a single-threaded COM apartment: " + win32::hresult_message(com.result());

    for (const WindowConfig& config : context.config.windows) {
        if (!config.create) continue;
        if (const auto failure = open_window(context, config)) {
            MessageBoxW(nullptr, failure->message.c_str(), win32::widen(config.title).c_str(),
                        MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
            fail_fatally("Failed to setup app: " + failure->report);
        }
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    end_process(0);
}

}  // namespace brambleton
