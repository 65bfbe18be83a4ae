// The stand-in's web view, shared by the runtime's side the program calls (standin_runtime.cpp)
// and what the page does in it (standin_page.cpp).
#pragma once

#include "standin_objects.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct Settings {
    Object base;
};

struct WebView {
    Object base;
    Settings* settings = nullptr;
    std::vector<std::pair<std::int64_t, ICoreWebView2NavigationStartingEventHandler*>> navigation_handlers;
    std::vector<IUnknown*> other_handlers;
    std::vector<ICoreWebView2NewWindowRequestedEventHandler*> new_window_handlers;
    std::vector<ICoreWebView2WebResourceRequestedEventHandler*> resource_handlers;
    std::vector<ICoreWebView2ProcessFailedEventHandler*> process_failed_handlers;
    std::int64_t next_token = 1;
    int scripts_added = 0;
    int scripts_taken = 0;
    bool closed = false;
    bool browser_gone = false;  // its browser process ended: every call but Close fails
    HWND parent = nullptr;      // the program's window it sits in
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;  // URI pattern, context
};

// Plays a main-frame navigation through the program's handlers; whether it went ahead.
bool navigation_starting(WebView* self, const std::wstring& uri);

// The page is there: the next planned process failure strikes, or it plays what a page does.
void page_shown(WebView* self);

// The response the environment makes for the program, which alone put_Response takes.
ICoreWebView2WebResourceResponse* make_response(IStream* content, int status, const wchar_t* reason,
                                                const wchar_t* headers);

std::string client_size(HWND window);

}  // namespace standin
