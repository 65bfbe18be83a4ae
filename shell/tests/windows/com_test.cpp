// The backend's COM pieces as the runtime meets them: references counted exactly, objects freed
// by their last Release and not before, QueryInterface by the rules, and strings and arrays that
// the runtime can free with CoTaskMemFree.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "com.hpp"
#include "environment_options.hpp"
#include "webview2.hpp"

namespace brambleton::com {
namespace {


// A COM object that says when it is freed.
class Probe final : public ComObject<Probe, ICoreWebView2Deferral> {
public:
    // The flag is borrowed and the destructor writes through it, so it has to outlive the object;
    // the tests declare it before the pointer that owns the probe.
    explicit Probe(bool* freed) : freed_(freed) {}
    ~Probe() { *freed_ = true; }
    HRESULT STDMETHODCALLTYPE Complete() override { return S_OK; }

private:
    bool* freed_;
};

// The count after one more reference and that reference's release, as COM reports it.
ULONG references(IUnknown* object) {
    // The pair leaves the count as it was, and Release returns what remains: an object held once
    // goes to 2 and answers 1. The caller must already hold a reference, or this Release would
    // free the object.
    object->AddRef();
    return object->Release();
}

TEST(ComPtr, HoldsExactlyOneReferenceAndReleasesItOnce) {
    bool freed = false;
    ComPtr<ICoreWebView2Deferral> first = make_object<Probe>(&freed);
    EXPECT_EQ(references(first.get()), 1u);
    {
        const ComPtr<ICoreWebView2Deferral> copy = first;
        EXPECT_EQ(references(first.get()), 2u);
        // A raw pointer carries no reference of its own, so retain adds one, taking the count from
        // 2 to 3. The adopt further down instead takes over a reference that already exists.
        const ComPtr<ICoreWebView2Deferral> borrowed = ComPtr<ICoreWebView2Deferral>::retain(first.get());
        EXPECT_EQ(references(first.get()), 3u);
    }
    // Both inner pointers gave back their references at the end of the scope, and the object
    // survived because first still holds one.
    EXPECT_EQ(references(first.get()), 1u);

    // A move hands the reference over instead of adding one: the count stays 1 and the source is
    // left empty, so its destructor has nothing to release.
    ComPtr<ICoreWebView2Deferral> moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(references(moved.get()), 1u);

    // From here until adopt the single reference belongs to a bare pointer that nothing would
    // release. A retain in place of adopt would leave the count at 2, and the reset below would
    // not free the probe.
    ICoreWebView2Deferral* const detached = moved.detach();
    EXPECT_FALSE(moved);
    ComPtr<ICoreWebView2Deferral> adopted = ComPtr<ICoreWebView2Deferral>::adopt(detached);
    EXPECT_EQ(references(adopted.get()), 1u);

    // Checked on both sides of the reset, so that the last release, and no earlier step, is shown
    // to free the object.
    EXPECT_FALSE(freed);
    adopted.reset();
    EXPECT_TRUE(freed);
}

TEST(ComPtr, PutReleasesWhatItHeldBeforeTakingAnOutArgument) {
    bool first_freed = false;
    bool second_freed = false;
    ComPtr<ICoreWebView2Deferral> held = make_object<Probe>(&first_freed);
    const ComPtr<ICoreWebView2Deferral> other = make_object<Probe>(&second_freed);
    // As a getter does: writes an AddRef'd pointer through the out argument.
    ICoreWebView2Deferral** out = held.put();
    // The old object is gone before anything is written through out. Were it still held, the write
    // below would overwrite its pointer and leak it.
    EXPECT_TRUE(first_freed);
    *out = other.get();
    // This is the reference that held now owns, so the count is 2: one for other, one for held.
    // Without it, the reset of held would take away the reference other relies on.
    other->AddRef();
    EXPECT_EQ(references(other.get()), 2u);
    held.reset();
    EXPECT_EQ(references(other.get()), 1u);
    EXPECT_FALSE(second_freed);
}

TEST(ComPtr, QueryGivesAnotherInterfaceOrNothing) {
    bool freed = false;
    const ComPtr<ICoreWebView2Deferral> object = make_object<Probe>(&freed);
    {
        const ComPtr<IUnknown> unknown = object.query<IUnknown>();
        ASSERT_TRUE(unknown);
        // A successful query holds a reference of its own to the same object, one beyond that of
        // object.
        EXPECT_EQ(references(object.get()), 2u);
        EXPECT_FALSE(object.query<ICoreWebView2Controller>());
    }
    EXPECT_EQ(references(object.get()), 1u);
}

using EnvironmentCreated = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

TEST(Handler, InvokeRunsTheFunctionWithTheRuntimesArguments) {
    HRESULT seen_error = S_OK;
    ICoreWebView2Environment* seen_environment = nullptr;
    // An address that is only compared and never dereferenced. There is no object behind it, so a
    // handler that called AddRef on its argument would crash here.
    auto* const environment = reinterpret_cast<ICoreWebView2Environment*>(std::uintptr_t{0x1234});
    const ComPtr<EnvironmentCreated> handler =
        make_handler<EnvironmentCreated>([&](HRESULT error, ICoreWebView2Environment* created) {
            seen_error = error;
            seen_environment = created;
        });
    // The return value says that the function ran, not how the creation went: E_ABORT is an
    // argument for the function to look at, and Invoke still answers S_OK.
    EXPECT_EQ(handler->Invoke(E_ABORT, environment), S_OK);
    EXPECT_EQ(seen_error, E_ABORT);
    EXPECT_EQ(seen_environment, environment);
}

TEST(Handler, AnswersItsOwnInterfaceAndIUnknownWithOneIdentity) {
    const ComPtr<EnvironmentCreated> handler = make_handler<EnvironmentCreated>([](HRESULT, ICoreWebView2Environment*) {});
    void* as_unknown = nullptr;
    void* as_handler = nullptr;
    // Starts as a non-null value, so the null found later shows that the refused query cleared the
    // out argument, as COM requires.
    void* as_other = reinterpret_cast<void*>(1);
    ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &as_unknown), S_OK);
    ASSERT_EQ(handler->QueryInterface(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, &as_handler), S_OK);
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, &as_other),
              E_NOINTERFACE);
    EXPECT_EQ(as_other, nullptr);
    EXPECT_EQ(as_unknown, handler.get());
    EXPECT_EQ(as_handler, handler.get());
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // One reference is the smart pointer's and two came from the successful queries. The refused
    // query and the one with a null out argument added none.
    EXPECT_EQ(references(handler.get()), 3u);
    static_cast<IUnknown*>(as_unknown)->Release();
    static_cast<IUnknown*>(as_handler)->Release();
    EXPECT_EQ(references(handler.get()), 1u);
}

TEST(Handler, TheFunctionLivesAsLongAsTheLastReference) {
    const auto state = std::make_shared<int>(0);
    ComPtr<EnvironmentCreated> handler =
        make_handler<EnvironmentCreated>([state](HRESULT, ICoreWebView2Environment*) { ++*state; });
    // One owner is the local pointer and one is the copy captured in the handler. A copy left
    // behind while the handler was being made would show up as a third.
    EXPECT_EQ(state.use_count(), 2);
    // The runtime keeps the handler past the program's own reference, then calls and releases it.
    EnvironmentCreated* const kept_by_runtime = handler.get();
    kept_by_runtime->AddRef();
    handler.reset();
    EXPECT_EQ(kept_by_runtime->Invoke(S_OK, nullptr), S_OK);
    EXPECT_EQ(*state, 1);
    EXPECT_EQ(state.use_count(), 2);
    // The last release destroys the function with its captured pointer, which the use count
    // falling from 2 to 1 shows. The raw pointer must not be used after this line.
    EXPECT_EQ(kept_by_runtime->Release(), 0u);
    EXPECT_EQ(state.use_count(), 1);
}

TEST(Handler, AFailureStaysOnTheProgramsSideAndIsHeldForTheLoop) {
    HeldFailure home;  // the running host's, in the program
    set_held_failure_home(&home);
    const ComPtr<EnvironmentCreated> handler = make_handler<EnvironmentCreated>(
        [](HRESULT, ICoreWebView2Environment*) { throw std::runtime_error("the environment is unusable"); });
    // A C++ exception must not cross a COM call into the runtime, so the caller sees only E_FAIL
    // while the message waits in home.
    EXPECT_EQ(handler->Invoke(S_OK, nullptr), E_FAIL);
    EXPECT_EQ(handler->Invoke(S_OK, nullptr), E_FAIL);  // a second failure does not replace the first
    // Unregistered while home is still alive, so no later failure can be written to a dead local.
    // What home already holds stays there for take, which hands it out once.
    set_held_failure_home(nullptr);
    const std::optional<Error> held = home.take();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->message, "the environment is unusable");
    EXPECT_FALSE(home.take().has_value());
    MSG wake{};
    // PeekMessageW does not wait, so the wake-up must already be in this thread's queue when
    // Invoke has returned. PM_REMOVE keeps it from reaching a later test.
    EXPECT_TRUE(PeekMessageW(&wake, nullptr, WM_NULL, WM_NULL, PM_REMOVE)) << "the loop is woken";
}

TEST(CoTaskString, FreesWhatTheRuntimeHandedOverAndReadsAsUtf8) {
    CoTaskString text;
    EXPECT_EQ(text.utf8(), "");
    *text.put() = co_task_copy(L"brambleton://localhost/세이브");
    EXPECT_EQ(text.utf8(), "brambleton://localhost/세이브");
    *text.put() = co_task_copy(L"");
    EXPECT_EQ(text.view(), L"");
}

}  // namespace
}  // namespace brambleton::com

namespace brambleton::win32 {
namespace {

using com::ComPtr;

// Takes ownership: the text is copied before it is freed and must not be used afterwards. Null
// reads as an empty string, and CoTaskMemFree ignores it.
std::wstring taken(LPWSTR text) {
    std::wstring copy = text != nullptr ? text : L"";
    CoTaskMemFree(text);
    return copy;
}

TEST(EnvironmentOptions, EachOptionsInterfaceIsItsOwnPartOfOneObject) {
    const ComPtr<ICoreWebView2EnvironmentOptions> options =
        make_environment_options({{.name = L"brambleton", .allowed_origins = {}}});
    const auto second = options.query<ICoreWebView2EnvironmentOptions2>();
    const auto third = options.query<ICoreWebView2EnvironmentOptions3>();
    const auto fourth = options.query<ICoreWebView2EnvironmentOptions4>();
    ASSERT_TRUE(second && third && fourth);
    const void* parts[] = {options.get(), second.get(), third.get(), fourth.get()};
    // Starting j after i compares each of the six pairs once and never a part with itself.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(parts[i], parts[j]);
    // The temporary pointer releases its reference at the end of this statement. The address stays
    // good for comparing because options keeps the object alive. COM requires the same IUnknown
    // address from whichever interface is asked.
    const auto identity = options.query<IUnknown>().get();
    EXPECT_EQ(second.query<IUnknown>().get(), identity);
    EXPECT_EQ(fourth.query<IUnknown>().get(), identity);
    EXPECT_TRUE(fourth.query<ICoreWebView2EnvironmentOptions>());

    const IID fifth{0x0AE35D64, 0xC47F, 0x4464, {0x81, 0x4E, 0x25, 0x9C, 0x34, 0x5D, 0x15, 0x01}};
    void* unknown = reinterpret_cast<void*>(1);
    EXPECT_EQ(options->QueryInterface(fifth, &unknown), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
}

TEST(EnvironmentOptions, GettersHandOverWhatTheRuntimeFrees) {
    const ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options({});
    // Starts as a non-null value, so the null below was written by the getter: arguments that were
    // not set are answered with S_OK and no string.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
    EXPECT_EQ(taken(text), L"110.0.1587.40");
    ASSERT_EQ(options->put_Language(L"ko-KR"), S_OK);
    ASSERT_EQ(options->get_Language(&text), S_OK);
    EXPECT_EQ(taken(text), L"ko-KR");
    BOOL exclusive = TRUE;
    ASSERT_EQ(options.query<ICoreWebView2EnvironmentOptions2>()->get_ExclusiveUserDataFolderAccess(&exclusive), S_OK);
    EXPECT_EQ(exclusive, FALSE);
    UINT32 count = 7;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    ASSERT_EQ(options.query<ICoreWebView2EnvironmentOptions4>()->GetCustomSchemeRegistrations(&count, &registrations),
              S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(registrations, nullptr);
}

TEST(EnvironmentOptions, TheSchemeRegistrationsReachTheRuntimeAsItFreesThem) {
    const ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options(
        {{.name = L"brambleton", .allowed_origins = {L"brambleton://localhost"}}});
    const auto fourth = options.query<ICoreWebView2EnvironmentOptions4>();
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    ASSERT_EQ(fourth->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
    ASSERT_EQ(count, 1u);
    ICoreWebView2CustomSchemeRegistration* const scheme = registrations[0];
    // Frees the array alone. The registration it pointed to was copied out first, and its
    // reference is still the caller's to release.
    CoTaskMemFree(registrations);

    LPWSTR name = nullptr;
    ASSERT_EQ(scheme->get_SchemeName(&name), S_OK);
    EXPECT_EQ(taken(name), L"brambleton");
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    scheme->get_TreatAsSecure(&secure);
    scheme->get_HasAuthorityComponent(&authority);
    EXPECT_EQ(secure, TRUE);
    EXPECT_EQ(authority, TRUE);
    UINT32 origin_count = 0;
    LPWSTR* origins = nullptr;
    ASSERT_EQ(scheme->GetAllowedOrigins(&origin_count, &origins), S_OK);
    ASSERT_EQ(origin_count, 1u);
    // Each origin is an allocation of its own beside the array, so the string is freed here and
    // the array after it.
    EXPECT_EQ(taken(origins[0]), L"brambleton://localhost");
    CoTaskMemFree(origins);

    // The registration came with a reference for the runtime; the options object keeps its own.
    scheme->AddRef();
    // Three references before this call: the options object's, the one that came with the array
    // and the AddRef above. The first Release leaves 2, the second gives back the array's and
    // leaves 1, so scheme stays valid for the comparison below.
    EXPECT_EQ(scheme->Release(), 2u);
    EXPECT_EQ(scheme->Release(), 1u);
    ASSERT_EQ(fourth->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
    EXPECT_EQ(registrations[0], scheme);
    registrations[0]->Release();
    CoTaskMemFree(registrations);
}

}  // namespace
}  // namespace brambleton::win32
