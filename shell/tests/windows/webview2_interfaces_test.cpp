// The program's own declarations of the runtime's interfaces against the runtime's published
// layout: a method in the wrong slot, or a wrong IID, would call the wrong code or find nothing,
// and a stand-in runtime built from the same declarations could never notice.
//
// The expected slots and IIDs below are copied from the runtime's published interface tables
// (shared/windows/webview2-interfaces.md); the declared slot is read off the declaration itself.
// g++ follows the Itanium C++ ABI, where a pointer to a virtual member function holds
// 1 + the byte offset of its vtable entry (and a this-adjustment, 0 here), so the slot is
// (value - 1) / sizeof(void*). Inherited methods are taken through the derived interface, as the
// program calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "webview2_interfaces.hpp"

namespace brambleton::webview2 {
namespace {

struct MemberFunctionPointer {
    std::uintptr_t function;
    std::ptrdiff_t adjustment;
};

template <typename Method>
std::size_t vtable_slot(Method method) {
    static_assert(std::is_member_function_pointer_v<Method>);
    static_assert(sizeof(Method) == sizeof(MemberFunctionPointer));
    MemberFunctionPointer representation;
    std::memcpy(&representation, &method, sizeof representation);
    EXPECT_EQ(representation.function % 2, 1u) << "not a virtual method";
    EXPECT_EQ(representation.adjustment, 0);
    return (representation.function - 1) / sizeof(void*);
}

struct SlotCase {
    const char* method;
    std::size_t declared;
    std::size_t published;
};
#define SLOT(Interface, method, published) {#Interface "::" #method, vtable_slot(&Interface::method), published}

TEST(WebView2Interfaces, EveryMethodTheProgramOrTheRuntimeCallsIsInItsPublishedSlot) {
    const SlotCase cases[] = {
        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
        SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
        SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5),
        SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),

        SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
        SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
        SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
        SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
        SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
        SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
        SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
        SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
        SLOT(ICoreWebView2EnvironmentOptions2, get_ExclusiveUserDataFolderAccess, 3),
        SLOT(ICoreWebView2EnvironmentOptions2, put_ExclusiveUserDataFolderAccess, 4),
        SLOT(ICoreWebView2EnvironmentOptions3, get_IsCustomCrashReportingEnabled, 3),
        SLOT(ICoreWebView2EnvironmentOptions3, put_IsCustomCrashReportingEnabled, 4),
        SLOT(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations, 3),
        SLOT(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations, 4),
        SLOT(ICoreWebView2CustomSchemeRegistration, get_SchemeName, 3),
        SLOT(ICoreWebView2CustomSchemeRegistration, get_TreatAsSecure, 4),
        SLOT(ICoreWebView2CustomSchemeRegistration, put_TreatAsSecure, 5),
        SLOT(ICoreWebView2CustomSchemeRegistration, GetAllowedOrigins, 6),
        SLOT(ICoreWebView2CustomSchemeRegistration, SetAllowedOrigins, 7),
        SLOT(ICoreWebView2CustomSchemeRegistration, get_HasAuthorityComponent, 8),
        SLOT(ICoreWebView2CustomSchemeRegistration, put_HasAuthorityComponent, 9),

        SLOT(ICoreWebView2Controller, put_IsVisible, 4),
        SLOT(ICoreWebView2Controller, put_Bounds, 6),
        SLOT(ICoreWebView2Controller, MoveFocus, 12),
        SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
        SLOT(ICoreWebView2Controller, Close, 24),
        SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),

        SLOT(ICoreWebView2_4, get_Settings, 3),
        SLOT(ICoreWebView2_4, get_Source, 4),
        SLOT(ICoreWebView2_4, Navigate, 5),
        SLOT(ICoreWebView2_4, add_NavigationStarting, 7),
        SLOT(ICoreWebView2_4, remove_NavigationStarting, 8),
        SLOT(ICoreWebView2_4, add_FrameNavigationStarting, 17),
        SLOT(ICoreWebView2_4, AddScriptToExecuteOnDocumentCreated, 27),
        SLOT(ICoreWebView2_4, PostWebMessageAsJson, 32),
        SLOT(ICoreWebView2_4, add_WebMessageReceived, 34),
        SLOT(ICoreWebView2_4, add_NewWindowRequested, 44),
        SLOT(ICoreWebView2_4, add_DocumentTitleChanged, 46),
        SLOT(ICoreWebView2_4, get_DocumentTitle, 48),
        SLOT(ICoreWebView2_4, add_WebResourceRequested, 55),
        SLOT(ICoreWebView2_4, remove_WebResourceRequested, 56),
        SLOT(ICoreWebView2_4, AddWebResourceRequestedFilter, 57),
        SLOT(ICoreWebView2_4, remove_WindowCloseRequested, 60),
        SLOT(ICoreWebView2_4, add_WebResourceResponseReceived, 61),
        SLOT(ICoreWebView2_4, get_Environment, 67),
        SLOT(ICoreWebView2_4, TrySuspend, 68),
        SLOT(ICoreWebView2_4, ClearVirtualHostNameToFolderMapping, 72),
        SLOT(ICoreWebView2_4, add_FrameCreated, 73),
        SLOT(ICoreWebView2_4, add_DownloadStarting, 75),
        SLOT(ICoreWebView2_4, remove_DownloadStarting, 76),

        SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
        SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
        SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8),
        SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
        SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
        SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
        SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16),
        SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
        SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),

        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7),
        SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
        SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
        SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
        SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
        SLOT(ICoreWebView2WebResourceResponse, get_Headers, 5),
        SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9),
        SLOT(ICoreWebView2HttpRequestHeaders, GetHeader, 3),
        SLOT(ICoreWebView2HttpRequestHeaders, GetIterator, 8),
        SLOT(ICoreWebView2HttpResponseHeaders, AppendHeader, 3),
        SLOT(ICoreWebView2HttpResponseHeaders, GetIterator, 7),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4),
        SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation, 3),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath, 6),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath, 7),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled, 9),
        SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral, 10),
        SLOT(ICoreWebView2Deferral, Complete, 3),

        SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
        SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2DownloadStartingEventHandler, Invoke, 3),
        SLOT(ICoreWebView2DocumentTitleChangedEventHandler, Invoke, 3),

        SLOT(ICoreWebView2_4, AddRef, 1),
        SLOT(ICoreWebView2Deferral, Release, 2),
    };
    for (const SlotCase& method : cases) EXPECT_EQ(method.declared, method.published) << method.method;
}

std::string text_of(const IID& iid) {
    wchar_t text[64] = {};
    StringFromGUID2(iid, text, 64);
    std::string narrow;
    for (const wchar_t* c = text; *c != L'\0'; ++c) narrow.push_back(static_cast<char>(*c));
    return narrow;
}

struct IidCase {
    const char* name;
    IID declared;
    const char* published;
};
#define IID_OF(Interface, published) {#Interface, Interface::iid, published}

TEST(WebView2Interfaces, EveryIidIsThePublishedOne) {
    const IidCase cases[] = {
        IID_OF(ICoreWebView2Environment, "{B96D755E-0319-4E92-A296-23436F46A1FC}"),
        IID_OF(ICoreWebView2EnvironmentOptions, "{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"),
        IID_OF(ICoreWebView2EnvironmentOptions2, "{FF85C98A-1BA7-4A6B-90C8-2B752C89E9E2}"),
        IID_OF(ICoreWebView2EnvironmentOptions3, "{4A5C436E-A9E3-4A2E-89C3-910D3513F5CC}"),
        IID_OF(ICoreWebView2EnvironmentOptions4, "{AC52D13F-0D38-475A-9DCA-876580D6793E}"),
        IID_OF(ICoreWebView2CustomSchemeRegistration, "{D60AC92C-37A6-4B26-A39E-95CFE59047BB}"),
        IID_OF(ICoreWebView2Controller, "{4D00C0D1-9434-4EB6-8078-8697A560334F}"),
        IID_OF(ICoreWebView2, "{76ECEACB-0462-4D94-AC83-423A6793775E}"),
        IID_OF(ICoreWebView2_2, "{9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}"),
        IID_OF(ICoreWebView2_3, "{A0D6DF20-3B92-416D-AA0C-437A9C727857}"),
        IID_OF(ICoreWebView2_4, "{20D02D59-6DF2-42DC-BD06-F98A694B1302}"),
        IID_OF(ICoreWebView2Settings, "{E562E4F0-D7FA-43AC-8D71-C05150499F00}"),
        IID_OF(ICoreWebView2WebResourceRequestedEventArgs, "{453E667F-12C7-49D4-BE6D-DDBE7956F57A}"),
        IID_OF(ICoreWebView2WebResourceRequest, "{97055CD4-512C-4264-8F5F-E3F446CEA6A5}"),
        IID_OF(ICoreWebView2WebResourceResponse, "{AAFCC94F-FA27-48FD-97DF-830EF75AAEC9}"),
        IID_OF(ICoreWebView2HttpRequestHeaders, "{E86CAC0E-5523-465C-B536-8FB9FC8C8C60}"),
        IID_OF(ICoreWebView2HttpResponseHeaders, "{03C5FF5A-9B45-4A88-881C-89A9F328619C}"),
        IID_OF(ICoreWebView2NavigationStartingEventArgs, "{5B495469-E119-438A-9B18-7604F25F2E49}"),
        IID_OF(ICoreWebView2DownloadStartingEventArgs, "{E99BBE21-43E9-4544-A732-282764EAFA60}"),
        IID_OF(ICoreWebView2Deferral, "{C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0}"),
        IID_OF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"),
        IID_OF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"),
        IID_OF(ICoreWebView2WebResourceRequestedEventHandler, "{AB00B74C-15F1-4646-80E8-E76341D25D71}"),
        IID_OF(ICoreWebView2NavigationStartingEventHandler, "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"),
        IID_OF(ICoreWebView2DownloadStartingEventHandler, "{EFEDC989-C396-41CA-83F7-07F845A55724}"),
        IID_OF(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
               "{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"),
        IID_OF(ICoreWebView2DocumentTitleChangedEventHandler, "{F5F2B923-953E-4042-9F95-F3A118E1AFD4}"),
    };
    for (const IidCase& type : cases) EXPECT_EQ(text_of(type.declared), type.published) << type.name;
}

// One vtable pointer and nothing else, and no destructor slot: the runtime's objects look so.
template <typename... Interfaces>
constexpr bool all_are_bare_interfaces() {
    return ((sizeof(Interfaces) == sizeof(void*) && std::is_abstract_v<Interfaces> &&
             !std::has_virtual_destructor_v<Interfaces>) && ...);
}
static_assert(all_are_bare_interfaces<ICoreWebView2Environment, ICoreWebView2EnvironmentOptions,
                                      ICoreWebView2EnvironmentOptions4, ICoreWebView2CustomSchemeRegistration,
                                      ICoreWebView2Controller, ICoreWebView2_4, ICoreWebView2Settings,
                                      ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2Deferral,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>());
static_assert(sizeof(EventRegistrationToken) == 8);

}  // namespace
}  // namespace brambleton::webview2
