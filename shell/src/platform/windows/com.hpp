#pragma once
// COM as the backend uses it: one owning pointer for every interface reference, one way to make
// the program's own COM objects (handlers from lambdas, the environment options), and the strings
// that cross the runtime's edge, which COM allocates with CoTaskMemAlloc.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fatal_failure.hpp"
#include "win32.hpp"
// After the Win32 headers, which they need.
#include <objbase.h>
#include <unknwn.h>

namespace brambleton::com {

// The IID of an interface that the compiler cannot attach to its type, as `value`: the runtime's
// interfaces are mapped to their IID_… constants in webview2.hpp. The system's interfaces need no
// entry, __uuidof knows them.
template <typename Interface>
struct InterfaceId;

template <typename Interface>
const IID& iid_of() {
    if constexpr (std::is_same_v<Interface, IUnknown>)
        return IID_IUnknown;
    else if constexpr (requires { InterfaceId<Interface>::value; })
        return InterfaceId<Interface>::value;
    else
        return __uuidof(Interface);
}

// The interface `Interface` derives from, other than IUnknown, where it has one: COM asks an
// object to answer its interfaces' base interfaces as well (an IStream is an ISequentialStream).
template <typename Interface>
struct BaseInterface {
    using type = void;
};
template <>
struct BaseInterface<IStream> {
    using type = ISequentialStream;
};

// The calling thread's COM apartment, entered for as long as this lives.
class Apartment {
public:
    explicit Apartment(DWORD model) : result_(CoInitializeEx(nullptr, model)) {}
    ~Apartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// One reference to a COM object, released when it goes away.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller holds already: an [out] pointer, a new object.
    static ComPtr adopt(T* pointer) {
        ComPtr owned;
        owned.pointer_ = pointer;
        return owned;
    }
    // Takes a reference of its own to a borrowed pointer: an [in] argument of a callback.
    static ComPtr retain(T* pointer) {
        if (pointer != nullptr) pointer->AddRef();
        return adopt(pointer);
    }
    template <typename Derived>
        requires std::is_convertible_v<Derived*, T*>
    ComPtr(ComPtr<Derived> other) : pointer_(other.detach()) {}  // NOLINT: a derived object is one of its interfaces
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* const held = std::exchange(pointer_, nullptr)) held->Release();
    }
    // For an [out] argument: lets go of what it held and receives the new reference.
    T** put() {
        reset();
        return &pointer_;
    }
    // Hands the reference to the caller, who must release it.
    T* detach() { return std::exchange(pointer_, nullptr); }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // Another interface of the same object; empty when the object does not offer it.
    template <typename Other>
    ComPtr<Other> query() const {
        ComPtr<Other> other;
        if (pointer_ != nullptr) pointer_->QueryInterface(iid_of<Other>(), reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* pointer_ = nullptr;
};

// A failure inside a callback must not unwind into the runtime's code, which called it: the
// callback holds it instead, in the running host's HeldFailure (HostCore::held_failure, the one
// home of such failures), and the event loop ends with it once the current message has been
// dispatched. Only the first failure is kept.
void hold_callback_failure(Error failure);
// Where callbacks hold their failures while an event loop runs: its host's (nothing: none runs).
void set_held_failure_home(HeldFailure* home);

// The base of the program's own COM objects: `Object` derives from it with the interfaces it
// implements, and is created by make_object only. Its reference count owns it; QueryInterface
// answers IUnknown (always with the same pointer, the first interface's), exactly the listed
// interfaces and their base interfaces.
template <typename Object, typename... Interfaces>
class ComObject : public Interfaces... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(asked, IID_IUnknown))
            *out = identity();
        else
            (void)(((*out = as<Interfaces>(asked)) != nullptr) || ...);
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        // The last reference gives the object back to the owner make_object took it from.
        if (left == 0) std::unique_ptr<Object>{static_cast<Object*>(this)}.reset();
        return left;
    }

protected:
    ComObject() = default;
    ~ComObject() = default;

private:
    template <typename First, typename...>
    struct FirstOf {
        using type = First;
    };
    IUnknown* identity() { return static_cast<typename FirstOf<Interfaces...>::type*>(this); }

    // This object as `Interface`, or as the base interface of it that `asked` names; null if neither.
    template <typename Interface, typename Seen = Interface>
    void* as(REFIID asked) {
        if (IsEqualIID(asked, iid_of<Interface>())) return static_cast<Interface*>(static_cast<Seen*>(this));
        using Base = typename BaseInterface<Interface>::type;
        if constexpr (std::is_void_v<Base>)
            return nullptr;
        else
            return as<Base, Seen>(asked);
    }

    std::atomic<ULONG> references_{1};
};

// The one place the program allocates a COM object: the new object starts with one reference,
// which the returned pointer holds, and frees itself on its last Release.
template <typename Object, typename... Arguments>
ComPtr<Object> make_object(Arguments&&... arguments) {
    static_assert(std::is_final_v<Object>, "freed through its own type only");
    return ComPtr<Object>::adopt(std::make_unique<Object>(std::forward<Arguments>(arguments)...).release());
}

// A completion or event handler whose Invoke runs a function with Invoke's arguments. The
// function returns nothing; a failure it throws is held for the event loop (see above).
template <typename Interface, typename Function, typename Invoke = decltype(&Interface::Invoke)>
class Handler;

template <typename Interface, typename Function, typename... Arguments>
class Handler<Interface, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> final
    : public ComObject<Handler<Interface, Function>, Interface> {
public:
    explicit Handler(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
        try {
            auto ran = catching_failure([&] { function_(arguments...); });
            if (ran.ok()) return S_OK;
            hold_callback_failure(ran.error());
        } catch (...) {
            end_without_report("a failure inside the runtime's callback could not be recorded");
        }
        return E_FAIL;
    }

private:
    Function function_;
};

template <typename Interface, typename Function>
ComPtr<Interface> make_handler(Function function) {
    return make_object<Handler<Interface, Function>>(std::move(function));
}

// A string the runtime handed over ([out] LPWSTR*), freed with CoTaskMemFree.
class CoTaskString {
public:
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { CoTaskMemFree(text_); }

    LPWSTR* put() {
        CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }
    std::wstring_view view() const { return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view(); }
    std::string utf8() const { return win32::narrow(view()); }

private:
    LPWSTR text_ = nullptr;
};

// A copy of `text` for the runtime to own and free: what the program's own objects return
// through an [out] LPWSTR*. Null when memory runs out.
LPWSTR co_task_copy(std::wstring_view text);

}  // namespace brambleton::com
