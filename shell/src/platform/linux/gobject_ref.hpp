#pragma once
// Owning handles for GLib and GObject values.

#include <memory>
#include <string>
#include <utility>

#include <glib-object.h>

namespace brambleton::gtk {

// Holds one reference to a GObject; adopting takes over a reference the caller already owns.
template <typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    static ObjectRef adopt(T* object) { return ObjectRef(object); }
    static ObjectRef retain(T* object) {
        if (object) g_object_ref(object);
        return ObjectRef(object);
    }
    ObjectRef(const ObjectRef& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ObjectRef() {
        if (object_) g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit ObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using CharPtr = std::unique_ptr<char, GFree>;

struct StrvFree {
    void operator()(char** strv) const { g_strfreev(strv); }
};
using StrvPtr = std::unique_ptr<char*, StrvFree>;

// The one way a GLib error becomes the program's words: its message, then its domain and code,
// as the Windows backend keeps a system error's code.
inline std::string describe(const GError* error) {
    if (!error) return "no reason given";
    return std::string(error->message) + " (" + g_quark_to_string(error->domain) + " " + std::to_string(error->code) + ")";
}

// Collects a GError out-parameter: `call(..., error.out())`.
class ErrorSlot {
public:
    GError** out() { return &raw_; }
    ErrorPtr take() { return ErrorPtr(std::exchange(raw_, nullptr)); }
    explicit operator bool() const { return raw_ != nullptr; }
    std::string described() const { return describe(raw_); }
    ~ErrorSlot() {
        if (raw_) g_error_free(raw_);
    }

private:
    GError* raw_ = nullptr;
};

}  // namespace brambleton::gtk
