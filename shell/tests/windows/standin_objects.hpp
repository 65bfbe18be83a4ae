// What every part of the stand-in runtime shares (standin_runtime.cpp says what it is for): its
// log, calls delivered later through the caller's message loop, and its COM objects, made as the
// runtime's are seen from outside: a pointer to a table of entries, laid out as Microsoft's
// WebView2.h lays out the interface's C vtable. The header is compiled with CINTERFACE, so each
// interface is a plain struct whose table is a struct of function pointers; every slot number and
// table size below is read from those structs, every IID is the header's own.
#pragma once

#define CINTERFACE
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace standin {

// ---- the log ------------------------------------------------------------------------------------

// The file named by STANDIN_RUNTIME_LOG, opened when the library is loaded; nothing is logged
// without it.
extern HANDLE log_file;
extern std::wstring log_path;

std::string utf8(const wchar_t* text);
std::wstring utf16(const std::string& text);
void log(const std::string& line);
std::string hex(HRESULT result);

// The thread that created the environment: every call of the program must come on it.
extern DWORD caller_thread;
void on_callers_thread(const char* method);
bool environment_flag(const wchar_t* name);

// ---- calls delivered later, through the caller's message loop, and the handlers they run in ------

void later(std::function<void()> work);

// The runtime does not support a message loop run from inside one of its event handlers (a modal
// box, a call that pumps messages): the handler would be re-entered, or the web view stall. Calls
// into the program's handlers go through in_handler, so that a message taken meanwhile is logged.
extern const char* running_handler;
void watch_for_nested_loops();

template <typename Call>
void in_handler(const char* event, Call call) {
    const char* const outer = running_handler;
    running_handler = event;
    call();
    running_handler = outer;
}

// ---- slots, as Microsoft's header lays them out ---------------------------------------------------

// The slot of `method` in the table of `Interface`, and the number of slots the table has.
#define STANDIN_SLOT(Interface, method) static_cast<int>(offsetof(Interface##Vtbl, method) / sizeof(void*))
#define STANDIN_SLOTS(Interface) (sizeof(Interface##Vtbl) / sizeof(void*))

template <typename Function>
struct signature;
template <typename Result, typename Self, typename... Parameters>
struct signature<Result (*)(Self, Parameters...)> {
    using result = Result;
    using parameters = std::tuple<Parameters...>;
};

using Entry = void (*)();

// Calls `method` of one of the program's objects (or any COM object) through its slot, with the
// types the header declares for it.
template <typename Declared>
Declared slot_of(const void* object, int slot) {
    return reinterpret_cast<Declared>((*static_cast<Entry* const*>(object))[slot]);
}
#define STANDIN_CALL(Interface, method, object, ...)                                                          \
    ::standin::slot_of<decltype(Interface##Vtbl::method)>(object, STANDIN_SLOT(Interface, method))(            \
        reinterpret_cast<Interface*>(object) __VA_OPT__(, ) __VA_ARGS__)

// ---- the stand-in's own objects -------------------------------------------------------------------

struct Object {
    const Entry* vtable;
    const char* name;
    std::vector<IID> interfaces;
    std::atomic<long> references{1};
};
extern std::vector<Object*> objects;  // never freed: a late call must still find its object

HRESULT STDMETHODCALLTYPE query_interface(Object* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE add_ref(Object* self);
ULONG STDMETHODCALLTYPE release(Object* self);

// One of the stand-in's objects as the interface it is handed out as.
template <typename Interface>
Interface* as(Object* object) {
    return reinterpret_cast<Interface*>(object);
}

template <int Slot>
HRESULT STDMETHODCALLTYPE unexpected(Object* self) {
    log(std::string("unexpected call: ") + self->name + " slot " + std::to_string(Slot));
    return E_NOTIMPL;
}

template <std::size_t Count, std::size_t... Slots>
std::array<Entry, Count> unexpected_entries(std::index_sequence<Slots...>) {
    return {reinterpret_cast<Entry>(&unexpected<static_cast<int>(Slots)>)...};
}

// A table of `Count` entries: IUnknown's, those given, and every other one logging its call.
template <std::size_t Count>
std::array<Entry, Count> vtable(std::initializer_list<std::pair<int, Entry>> implemented) {
    auto entries = unexpected_entries<Count>(std::make_index_sequence<Count>());
    entries[STANDIN_SLOT(IUnknown, QueryInterface)] = reinterpret_cast<Entry>(&query_interface);
    entries[STANDIN_SLOT(IUnknown, AddRef)] = reinterpret_cast<Entry>(&add_ref);
    entries[STANDIN_SLOT(IUnknown, Release)] = reinterpret_cast<Entry>(&release);
    for (const auto& [slot, entry] : implemented) entries[static_cast<std::size_t>(slot)] = entry;
    return entries;
}

// An implemented entry: `function` takes the stand-in's object first, then exactly what the
// header declares for the method.
template <typename Declared, typename Function>
std::pair<int, Entry> implemented(int slot, Function function) {
    static_assert(std::is_same_v<typename signature<Declared>::parameters, typename signature<Function>::parameters>,
                  "the function's parameters differ from the method's in WebView2.h");
    static_assert(std::is_same_v<typename signature<Declared>::result, typename signature<Function>::result>,
                  "the function's result differs from the method's in WebView2.h");
    return {slot, reinterpret_cast<Entry>(function)};
}
#define STANDIN_ENTRY(Interface, method, function) \
    ::standin::implemented<decltype(Interface##Vtbl::method)>(STANDIN_SLOT(Interface, method), function)

// A table for an object handed out as `Interface` (and the interfaces it derives from).
#define STANDIN_TABLE(Interface, ...) ::standin::vtable<STANDIN_SLOTS(Interface)>({__VA_ARGS__})

// A new object of `Kind` (a struct whose first member is its Object), with one reference.
template <typename Kind>
Kind* make(const Entry* table, const char* name, std::vector<IID> interfaces) {
    static std::deque<Kind> store;  // its objects live to the end of the process
    Kind* const object = &store.emplace_back();
    object->base.vtable = table;
    object->base.name = name;
    object->base.interfaces = std::move(interfaces);
    objects.push_back(&object->base);
    return object;
}

// ---- the program's objects ------------------------------------------------------------------------

extern int handlers_held;  // references the stand-in holds on the program's handlers
void keep_handler(IUnknown* handler);
void drop_handler(IUnknown* handler);

// Strings the stand-in is handed are freed with CoTaskMemFree, those it hands out come from
// CoTaskMemAlloc.
std::wstring taken_string(wchar_t* text);
wchar_t* handed_string(const std::wstring& text);

}  // namespace standin
