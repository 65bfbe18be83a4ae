/*
 * Builds the COM object from which the web view runtime reads its environment settings, with one
 * further COM object for each custom scheme. The factory at the end moves the schemes into the
 * options object, whose constructor wraps each one in a registration of its own. Text and flags
 * leave through the two hand_over overloads, while the two array getters allocate for themselves.
 * The setters belong to the same interfaces and overwrite the stored values, so a getter reports
 * whatever was put last.
 */
#include "environment_options.hpp"

#include <cstring>

namespace brambleton::win32 {
namespace {


// The runtime reads this to know which interface versions the program was written against; the
// newest used here, the custom scheme registrations, came with this version.
constexpr std::wstring_view kTargetCompatibleBrowserVersion = L"110.0.1587.40";

// A getter of the program's own objects hands over a copy that the runtime frees.
HRESULT hand_over(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_OK;  // unset
    *out = com::co_task_copy(text);
    // Empty text has already returned, so a null pointer here can only mean that the copy could
    // not be allocated.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// BOOL is an integer in which every nonzero value counts as true. The setters compare with FALSE
// and store a bool, so a 5 put in is read back here as TRUE, which is 1.
HRESULT hand_over(bool value, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
}

// One custom scheme as the runtime sees it. The name has no setter and stays as constructed; the
// origins and the two flags can be replaced through the interface.
class SchemeRegistration final
    : public com::ComObject<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
public:
    explicit SchemeRegistration(CustomScheme scheme) : scheme_(std::move(scheme)) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return hand_over(scheme_.name, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        return hand_over(scheme_.treat_as_secure, secure);
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
        scheme_.treat_as_secure = secure != FALSE;
        return S_OK;
    }
    // The array and every string in it are the runtime's to free.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (count == nullptr || origins == nullptr) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        // No origins is a success with a count of 0 and a null array, so nothing is allocated that
        // the caller would have to free.
        if (scheme_.allowed_origins.empty()) return S_OK;
        const std::size_t size = scheme_.allowed_origins.size();
        // Holds the pointers only, 24 bytes for three origins in a 64-bit build; each string is a
        // separate allocation made in the loop.
        auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(size * sizeof(LPWSTR)));
        if (array == nullptr) return E_OUTOFMEMORY;
        for (std::size_t index = 0; index < size; ++index) {
            array[index] = com::co_task_copy(scheme_.allowed_origins[index]);
            if (array[index] != nullptr) continue;
            // The caller frees nothing after a failure, so the copies made so far must go here. If
            // the copy at index 2 fails, those at 0 and 1 are freed, then the array; the outputs
            // still hold 0 and null because they are set only after the loop.
            for (std::size_t made = 0; made < index; ++made) CoTaskMemFree(array[made]);
            CoTaskMemFree(array);
            return E_OUTOFMEMORY;
        }
        *count = static_cast<UINT32>(size);
        *origins = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count > 0 && origins == nullptr) return E_POINTER;
        // Copies each string, so the caller keeps ownership of its array. A count of 0 is accepted
        // with a null array and clears the list.
        scheme_.allowed_origins.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) override {
        return hand_over(scheme_.has_authority, has_authority);
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has_authority) override {
        scheme_.has_authority = has_authority != FALSE;
        return S_OK;
    }

private:
    CustomScheme scheme_;
};

// A single object behind four interfaces, holding plain values and references to the scheme
// registrations. It only records the settings; acting on them is left to the runtime.
class EnvironmentOptions final
    : public com::ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions2,
                            ICoreWebView2EnvironmentOptions3, ICoreWebView2EnvironmentOptions4> {
public:
    // Taken by value so that each scheme's strings can be moved into its registration instead of
    // copied. The registrations keep the order of the vector.
    explicit EnvironmentOptions(std::vector<CustomScheme> schemes) {
        for (CustomScheme& scheme : schemes)
            schemes_.push_back(com::make_object<SchemeRegistration>(std::move(scheme)));
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return hand_over(browser_arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A wstring must not be assigned from a null pointer, so null is stored as empty text,
        // which the getter then reports as unset. The other text setters do the same.
        browser_arguments_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return hand_over(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return hand_over(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        // Putting null here also discards the default version, after which the getter reports null
        // instead of the constant.
        target_version_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        return hand_over(single_sign_on_, allow);
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
        return hand_over(exclusive_folder_, value);
    }
    HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override {
        exclusive_folder_ = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
        return hand_over(custom_crash_reporting_, value);
    }
    HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override {
        custom_crash_reporting_ = value != FALSE;
        return S_OK;
    }
    // The array is the runtime's to free, and each registration in it holds a reference for it.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                           ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (count == nullptr || registrations == nullptr) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (array == nullptr) return E_OUTOFMEMORY;
        // Copying the ComPtr adds a reference, and detach gives it up without releasing it, so the
        // array owns one reference per entry. The entries stay valid even if the list is replaced
        // later. Nothing in this loop allocates, so unlike the origins it needs no clean-up path.
        for (std::size_t index = 0; index < schemes_.size(); ++index)
            array[index] = com::ComPtr(schemes_[index]).detach();
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                           ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count > 0 && registrations == nullptr) return E_POINTER;
        std::vector<com::ComPtr<ICoreWebView2CustomSchemeRegistration>> replaced;
        for (UINT32 index = 0; index < count; ++index)
            replaced.push_back(com::ComPtr<ICoreWebView2CustomSchemeRegistration>::retain(registrations[index]));
        // The new references are gathered before the old list is let go, so a registration present
        // in both lists never drops to zero references in between. A count of 0 leaves the list
        // empty.
        schemes_ = std::move(replaced);
        return S_OK;
    }

private:
    std::wstring browser_arguments_;
    std::wstring language_;
    // The only text with a value from the start; the other two begin empty and so read as unset.
    std::wstring target_version_{kTargetCompatibleBrowserVersion};
    bool single_sign_on_ = false;
    bool exclusive_folder_ = false;
    bool custom_crash_reporting_ = false;
    std::vector<com::ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

// The pointer returned is to the first interface; the runtime reaches the other three through
// QueryInterface.
com::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::vector<CustomScheme> schemes) {
    return com::make_object<EnvironmentOptions>(std::move(schemes));
}

}  // namespace brambleton::win32
