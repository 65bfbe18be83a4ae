// The program's own declarations of the runtime's interfaces against the runtime's published
// layout: a method in the wrong slot, or a wrong IID, would call the wrong code or find nothing,
// and a stand-in runtime built from the same declarations could never notice.
//
// The expected slots and IIDs come from the runtime's published interface tables, extracted by
// tools/extract_webview2_table.py into webview2_published.tsv beside this file: nothing here
// restates a number. The declared slot is read off the declaration itself.
// g++ follows the Itanium C++ ABI, where a pointer to a virtual member function holds
// 1 + the byte offset of its vtable entry (and a this-adjustment, 0 here), so the slot is
// (value - 1) / sizeof(void*). Inherited methods are taken through the derived interface, as the
// program calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

#include "webview2_interfaces.hpp"

namespace brambleton::webview2 {
namespace {

// Mirrors the two machine words of a pointer to a virtual member function. vtable_slot copies raw
// bytes over it, so the order and sizes of the fields must stay as the ABI lays them out.
struct MemberFunctionPointer {
    std::uintptr_t function;
    std::ptrdiff_t adjustment;
};

// Reads the slot from the bytes of the pointer, without an object or a call. With 8-byte pointers,
// the fourth vtable entry lies at byte offset 24 and is held as 25, so (25 - 1) / 8 gives slot 3.
// IUnknown takes slots 0 to 2, so that is the first method an interface adds when it derives
// straight from IUnknown. The checks on the representation don't stop the function: it still
// returns a number, which the caller then compares as well.
template <typename Method>
std::size_t vtable_slot(Method method) {
    // The two assertions stop the build if something other than a member function is passed, or if
    // such pointers have another size than the struct. The copy below would otherwise read too
    // much or too little.
    static_assert(std::is_member_function_pointer_v<Method>);
    static_assert(sizeof(Method) == sizeof(MemberFunctionPointer));
    MemberFunctionPointer representation;
    // The language has no cast from a member function pointer to an integer, and reading it
    // through another type would be undefined, so the bytes are copied.
    std::memcpy(&representation, &method, sizeof representation);
    // Vtable offsets are multiples of the pointer size, so adding 1 makes the value odd. A
    // non-virtual method's pointer holds the function's address instead, which this ABI expects to
    // be even.
    EXPECT_EQ(representation.function % 2, 1u) << "not a virtual method";
    // An adjustment other than 0 would mean the method belongs to a base that doesn't start where
    // the object does. Its offset would then count from another vtable, and the slot would say
    // nothing about the interface's own.
    EXPECT_EQ(representation.adjustment, 0);
    return (representation.function - 1) / sizeof(void*);
}

// The published table: "iid <interface> <IID>" and "slot <interface> <method> <slot>" lines.
struct PublishedTable {
    // Keyed by interface name. The IIDs are compared as text, so they must be written as
    // StringFromGUID2 writes them, with braces and upper-case digits.
    std::map<std::string, std::string> iids;
    std::map<std::string, std::size_t> slots;  // by "<interface>::<method>"
};

// Reads the table on the first call and gives the same object to every later one. If the file
// can't be opened, the failure is recorded once, in the test that called first, and the maps stay
// empty, so each later lookup reports its name as not published.
const PublishedTable& published() {
    static const PublishedTable table = [] {
        PublishedTable read;
        std::ifstream in(WEBVIEW2_PUBLISHED_TABLE);
        // An EXPECT and not an ASSERT, because the fatal assertions of GoogleTest return without a
        // value and this lambda has to return the table.
        EXPECT_TRUE(in.good()) << "cannot read " << WEBVIEW2_PUBLISHED_TABLE;
        std::string line;
        while (std::getline(in, line)) {
            // The fields are separated by tabs. An "iid" line has only three, so the last getline
            // finds nothing and leaves `fourth` empty; only "slot" lines use it. The strings are
            // declared inside the loop, so no field carries over from the line before.
            std::istringstream fields(line);
            std::string kind, interface_name, third, fourth;
            std::getline(fields, kind, '\t');
            std::getline(fields, interface_name, '\t');
            std::getline(fields, third, '\t');
            std::getline(fields, fourth, '\t');
            // Lines of another kind are passed over. If a key comes twice, the later line replaces
            // the earlier one.
            if (kind == "iid") read.iids[interface_name] = third;
            // The key is joined with "::" to match the text SLOT makes: the fields "slot",
            // "ICoreWebView2_4" and "Navigate" give "ICoreWebView2_4::Navigate". std::stoul throws
            // when the fourth field doesn't start with a number, which fails the calling test and
            // leaves the table to be read again on the next call.
            if (kind == "slot") read.slots[interface_name + "::" + third] = std::stoul(fourth);
        }
        return read;
    }();
    return table;
}

// The name serves both as the key into the published slots and as the message of a failure.
struct SlotCase {
    const char* method;
    std::size_t declared;
};
// Makes the key and the slot from the same two tokens, so they can't drift apart. The key names
// the interface written here even for an inherited method, so the table needs a line for it under
// the derived interface too, as with ICoreWebView2_4::AddRef. An overloaded method can't be given,
// since its address would be ambiguous.
#define SLOT(Interface, method) {#Interface "::" #method, vtable_slot(&Interface::method)}

// The limits are floors, not exact counts: at least 31 IIDs and 301 slots. They catch a table that
// was cut short or read with the wrong separator, and let it grow without a change here.
TEST(WebView2Interfaces, ThePublishedTableIsThere) {
    EXPECT_GT(published().iids.size(), 30u);
    EXPECT_GT(published().slots.size(), 300u);
}

// Computes each declared slot while the array is built, then looks it up by name. Only the methods
// listed are checked, so a method newly called needs its own line here.
TEST(WebView2Interfaces, EveryMethodTheProgramOrTheRuntimeCallsIsInItsPublishedSlot) {
    // A method left out, added or swapped in a declaration shifts the ones after it, so a method
    // late in an interface also vouches for the number of entries before it. The last two cases
    // check the part that comes from IUnknown.
    const SlotCase cases[] = {
        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller),
        SLOT(ICoreWebView2Environment, CreateWebResourceResponse),
        SLOT(ICoreWebView2Environment, get_BrowserVersionString),
        SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable),

        SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments),
        SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments),
        SLOT(ICoreWebView2EnvironmentOptions, get_Language),
        SLOT(ICoreWebView2EnvironmentOptions, put_Language),
        SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion),
        SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion),
        SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount),
        SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount),
        SLOT(ICoreWebView2EnvironmentOptions2, get_ExclusiveUserDataFolderAccess),
        SLOT(ICoreWebView2EnvironmentOptions2, put_ExclusiveUserDataFolderAccess),
        SLOT(ICoreWebView2EnvironmentOptions3, get_IsCustomCrashReportingEnabled),
        SLOT(ICoreWebView2EnvironmentOptions3, put_IsCustomCrashReportingEnabled),
        SLOT(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations),
        SLOT(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations),
        SLOT(ICoreWebView2CustomSchemeRegistration, get_SchemeName),
        SLOT(ICoreWebView2CustomSchemeRegistration, get_TreatAsSecure),
        SLOT(ICoreWebView2CustomSchemeRegistration, put_TreatAsSecure),
        SLOT(ICoreWebView2CustomSchemeRegistration, GetAllowedOrigins),
        SLOT(ICoreWebView2CustomSchemeRegistration, SetAllowedOrigins),
        SLOT(ICoreWebView2CustomSchemeRegistration, get_HasAuthorityComponent),
        SLOT(ICoreWebView2CustomSchemeRegistration, put_HasAuthorityComponent),

        SLOT(ICoreWebView2Controller, put_IsVisible),
        SLOT(ICoreWebView2Controller, put_Bounds),
        SLOT(ICoreWebView2Controller, MoveFocus),
        SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
        SLOT(ICoreWebView2Controller, Close),
        SLOT(ICoreWebView2Controller, get_CoreWebView2),

        SLOT(ICoreWebView2_4, get_Settings),
        SLOT(ICoreWebView2_4, get_Source),
        SLOT(ICoreWebView2_4, Navigate),
        SLOT(ICoreWebView2_4, add_NavigationStarting),
        SLOT(ICoreWebView2_4, remove_NavigationStarting),
        SLOT(ICoreWebView2_4, add_FrameNavigationStarting),
        SLOT(ICoreWebView2_4, AddScriptToExecuteOnDocumentCreated),
        SLOT(ICoreWebView2_4, PostWebMessageAsJson),
        SLOT(ICoreWebView2_4, add_WebMessageReceived),
        SLOT(ICoreWebView2_4, add_NewWindowRequested),
        SLOT(ICoreWebView2_4, add_DocumentTitleChanged),
        SLOT(ICoreWebView2_4, get_DocumentTitle),
        SLOT(ICoreWebView2_4, add_WebResourceRequested),
        SLOT(ICoreWebView2_4, remove_WebResourceRequested),
        SLOT(ICoreWebView2_4, AddWebResourceRequestedFilter),
        SLOT(ICoreWebView2_4, remove_WindowCloseRequested),
        SLOT(ICoreWebView2_4, add_WebResourceResponseReceived),
        SLOT(ICoreWebView2_4, get_Environment),
        SLOT(ICoreWebView2_4, TrySuspend),
        SLOT(ICoreWebView2_4, ClearVirtualHostNameToFolderMapping),
        SLOT(ICoreWebView2_4, add_FrameCreated),
        SLOT(ICoreWebView2_4, add_DownloadStarting),
        SLOT(ICoreWebView2_4, remove_DownloadStarting),

        SLOT(ICoreWebView2Settings, put_IsScriptEnabled),
        SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled),
        SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled),
        SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled),
        SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled),
        SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled),
        SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed),
        SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled),
        SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled),

        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext),
        SLOT(ICoreWebView2WebResourceRequest, get_Uri),
        SLOT(ICoreWebView2WebResourceRequest, get_Method),
        SLOT(ICoreWebView2WebResourceRequest, get_Content),
        SLOT(ICoreWebView2WebResourceRequest, get_Headers),
        SLOT(ICoreWebView2WebResourceResponse, get_Headers),
        SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase),
        SLOT(ICoreWebView2HttpRequestHeaders, GetHeader),
        SLOT(ICoreWebView2HttpRequestHeaders, GetIterator),
        SLOT(ICoreWebView2HttpResponseHeaders, AppendHeader),
        SLOT(ICoreWebView2HttpResponseHeaders, GetIterator),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated),
        SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled),
        SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral),
        SLOT(ICoreWebView2Deferral, Complete),
        SLOT(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader),
        SLOT(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader),
        SLOT(ICoreWebView2HttpHeadersCollectionIterator, MoveNext),
        SLOT(ICoreWebView2_4, add_ProcessFailed),
        SLOT(ICoreWebView2_4, remove_ProcessFailed),
        SLOT(ICoreWebView2_4, Reload),
        SLOT(ICoreWebView2_4, remove_NewWindowRequested),
        SLOT(ICoreWebView2Settings3, put_UserAgent),
        SLOT(ICoreWebView2Settings3, get_AreBrowserAcceleratorKeysEnabled),
        SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures),
        SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind),

        SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
        SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
        SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke),
        SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke),
        SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
        SLOT(ICoreWebView2DownloadStartingEventHandler, Invoke),
        SLOT(ICoreWebView2DocumentTitleChangedEventHandler, Invoke),
        SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke),
        SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke),

        SLOT(ICoreWebView2_4, AddRef),
        SLOT(ICoreWebView2Deferral, Release),
    };
    for (const SlotCase& method : cases) {
        // Looked up with find, since the table is const and a missing name must be reported rather
        // than added as slot 0.
        const auto found = published().slots.find(method.method);
        if (found == published().slots.end()) {
            ADD_FAILURE() << method.method << " is not in the published table";
            // The iterator is at the end here and must not be read. Going on to the next case lets
            // one run report every wrong or missing method.
            continue;
        }
        EXPECT_EQ(method.declared, found->second) << method.method;
    }
}

// Gives an IID in the form the published table uses. That text is 38 characters and a terminator,
// so the buffer of 64 has room to spare.
std::string text_of(const IID& iid) {
    wchar_t text[64] = {};
    StringFromGUID2(iid, text, 64);
    std::string narrow;
    // Braces, hexadecimal digits and hyphens are all ASCII, so cutting each wide character down to
    // a char loses nothing.
    for (const wchar_t* c = text; *c != L'\0'; ++c) narrow.push_back(static_cast<char>(*c));
    return narrow;
}

struct IidCase {
    const char* name;
    IID declared;
};
// Takes the name and the IID from one token. An interface without an `iid` of its own would
// silently pick up the one of its base, and the comparison under its own name would then fail.
#define IID_OF(Interface) {#Interface, Interface::iid}

// A wrong IID would make QueryInterface refuse the object or answer for another interface.
// ICoreWebView2, its _2 and _3, and ICoreWebView2Settings2 appear here though they have no slot
// cases under their own names: their methods sit in the vtables of the interfaces derived from
// them, but each has an IID of its own.
TEST(WebView2Interfaces, EveryIidIsThePublishedOne) {
    const IidCase cases[] = {
        IID_OF(ICoreWebView2Environment),
        IID_OF(ICoreWebView2EnvironmentOptions),
        IID_OF(ICoreWebView2EnvironmentOptions2),
        IID_OF(ICoreWebView2EnvironmentOptions3),
        IID_OF(ICoreWebView2EnvironmentOptions4),
        IID_OF(ICoreWebView2CustomSchemeRegistration),
        IID_OF(ICoreWebView2Controller),
        IID_OF(ICoreWebView2),
        IID_OF(ICoreWebView2_2),
        IID_OF(ICoreWebView2_3),
        IID_OF(ICoreWebView2_4),
        IID_OF(ICoreWebView2Settings),
        IID_OF(ICoreWebView2WebResourceRequestedEventArgs),
        IID_OF(ICoreWebView2WebResourceRequest),
        IID_OF(ICoreWebView2WebResourceResponse),
        IID_OF(ICoreWebView2HttpRequestHeaders),
        IID_OF(ICoreWebView2HttpResponseHeaders),
        IID_OF(ICoreWebView2NavigationStartingEventArgs),
        IID_OF(ICoreWebView2DownloadStartingEventArgs),
        IID_OF(ICoreWebView2Deferral),
        IID_OF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
        IID_OF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
        IID_OF(ICoreWebView2WebResourceRequestedEventHandler),
        IID_OF(ICoreWebView2NavigationStartingEventHandler),
        IID_OF(ICoreWebView2DownloadStartingEventHandler),
        IID_OF(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler),
        IID_OF(ICoreWebView2DocumentTitleChangedEventHandler),
        IID_OF(ICoreWebView2NewWindowRequestedEventHandler),
        IID_OF(ICoreWebView2ProcessFailedEventHandler),
        IID_OF(ICoreWebView2NewWindowRequestedEventArgs),
        IID_OF(ICoreWebView2ProcessFailedEventArgs),
        IID_OF(ICoreWebView2Settings2),
        IID_OF(ICoreWebView2Settings3),
        IID_OF(ICoreWebView2HttpHeadersCollectionIterator),
    };
    for (const IidCase& type : cases) {
        const auto found = published().iids.find(type.name);
        if (found == published().iids.end()) {
            ADD_FAILURE() << type.name << " is not in the published table";
            continue;
        }
        // Compared as text rather than as bytes, so a failure prints both IIDs readably.
        EXPECT_EQ(text_of(type.declared), found->second) << type.name;
    }
}

// One vtable pointer and nothing else, and no destructor slot: the runtime's objects look so.
template <typename... Interfaces>
constexpr bool all_are_bare_interfaces() {
    // The fold demands all three conditions of each interface. The size rules out data members and
    // a second vtable pointer. A virtual destructor would take two vtable entries under the
    // Itanium ABI and push the methods declared after it two slots on.
    return ((sizeof(Interfaces) == sizeof(void*) && std::is_abstract_v<Interfaces> &&
             !std::has_virtual_destructor_v<Interfaces>) && ...);
}
// Checked while compiling, so a breach stops the build before a test can run. A derived interface
// also covers its bases, since a data member in a base would make it larger.
static_assert(all_are_bare_interfaces<ICoreWebView2Environment, ICoreWebView2EnvironmentOptions,
                                      ICoreWebView2EnvironmentOptions4, ICoreWebView2CustomSchemeRegistration,
                                      ICoreWebView2Controller, ICoreWebView2_4, ICoreWebView2Settings,
                                      ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2Deferral,
                                      ICoreWebView2Settings3, ICoreWebView2NewWindowRequestedEventArgs,
                                      ICoreWebView2ProcessFailedEventArgs,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>());
// The token crosses the border to the runtime, which fills it in when a handler is added and takes
// it back when the handler is removed, so both sides must agree on its 8 bytes.
static_assert(sizeof(EventRegistrationToken) == 8);

}  // namespace
}  // namespace brambleton::webview2
