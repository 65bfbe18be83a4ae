#pragma once
// Microsoft's WebView2 interfaces, from the SDK's own WebView2.h, and the IID of each as the COM
// helpers ask for it. mingw-w64 does not attach an interface's GUID to its type, so __uuidof
// cannot name it; the header's IID_… constants can, and each interface the program uses is
// mapped to its constant here, once.

#include "com.hpp"
// After the Win32 and COM headers, which it needs.
#include <WebView2.h>

namespace brambleton::com {

#define BRAMBLETON_WEBVIEW2_INTERFACE(Name)              \
    template <>                                          \
    struct InterfaceId<Name> {                           \
        static inline const IID& value = IID_##Name;     \
    };

BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2_2)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2_3)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2_4)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Controller)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Controller2)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Environment)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Environment7)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2EnvironmentOptions)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2EnvironmentOptions2)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2EnvironmentOptions3)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2EnvironmentOptions4)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2CustomSchemeRegistration)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Settings)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Settings2)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Settings3)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2Deferral)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2HttpHeadersCollectionIterator)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2HttpRequestHeaders)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2HttpResponseHeaders)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequest)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceResponse)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventArgs)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2DownloadStartingEventArgs)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2ProcessFailedEventArgs)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2DownloadStartingEventHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2DocumentTitleChangedEventHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler)
BRAMBLETON_WEBVIEW2_INTERFACE(ICoreWebView2ProcessFailedEventHandler)

#undef BRAMBLETON_WEBVIEW2_INTERFACE

}  // namespace brambleton::com
