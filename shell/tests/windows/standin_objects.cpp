// The stand-in's shared machinery (standin_objects.hpp): its log, its calls delivered later, its
// objects' IUnknown, and what it keeps of the program's handlers and strings.
#include "standin_objects.hpp"

#include <cstdio>
#include <cstring>

namespace standin {

// ---- the log ------------------------------------------------------------------------------------

HANDLE log_file = INVALID_HANDLE_VALUE;
std::wstring log_path;
DWORD caller_thread = 0;

std::string utf8(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    // With -1 as the input length the result counts the terminating null, so the string is made
    // one shorter: "ab" gives 3 and a string of 2. A failed conversion gives 0 and an empty
    // string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
    return converted;
}

// The size is passed explicitly, so the length has no terminator to subtract and nulls inside the
// text are kept.
std::wstring utf16(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
    return converted;
}

void log(const std::string& line) {
    if (log_file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(log_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The cast makes a negative result print as eight digits, as in 0x80004005 for E_FAIL.
std::string hex(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return code;
}

void on_callers_thread(const char* method) {
    if (GetCurrentThreadId() != caller_thread) log(std::string("wrong thread: ") + method);
}

// Only the first character counts, and an unset variable is false.
bool environment_flag(const wchar_t* name) {
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(name, value, 8) > 0 && value[0] == L'1';
}

// ---- calls delivered later ------------------------------------------------------------------------

namespace {

std::deque<std::function<void()>> pending;

void CALLBACK run_pending(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer repeats until it is killed, so it goes before any work runs.
    KillTimer(nullptr, timer);
    while (!pending.empty()) {
        // The work leaves the queue before it runs, because it may queue more or pump messages and
        // re-enter this function. The loop also takes what was added meanwhile, so a later timer
        // may find the queue empty.
        auto work = std::move(pending.front());
        pending.pop_front();
        work();
    }
}

LRESULT CALLBACK message_taken(int code, WPARAM wparam, LPARAM lparam) {
    // A handler's name is set only while that handler is on the stack, so a message taken on the
    // caller's thread at that time comes from a loop inside it.
    if (code == HC_ACTION && running_handler != nullptr && GetCurrentThreadId() == caller_thread)
        log(std::string("nested message loop inside ") + running_handler);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

void later(std::function<void()> work) {
    pending.push_back(std::move(work));
    // Without a window each call makes a new timer on the calling thread, and the work waits until
    // that thread dispatches messages.
    SetTimer(nullptr, 0, 0, run_pending);
}

const char* running_handler = nullptr;

void watch_for_nested_loops() {
    static HHOOK hook = nullptr;
    // Installed once, for one thread, so caller_thread has to be set before the first call.
    if (hook == nullptr) hook = SetWindowsHookExW(WH_GETMESSAGE, message_taken, nullptr, caller_thread);
}

// ---- the stand-in's objects -------------------------------------------------------------------------

std::vector<Object*> objects;

// Every interface is answered with the same pointer, which gives the object one identity. The
// reference is added only on success.
HRESULT STDMETHODCALLTYPE query_interface(Object* self, REFIID iid, void** out) {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) *out = self;
    for (const IID& offered : self->interfaces)
        if (IsEqualIID(iid, offered)) *out = self;
    if (*out == nullptr) return E_NOINTERFACE;
    ++self->references;
    return S_OK;
}

ULONG STDMETHODCALLTYPE add_ref(Object* self) { return static_cast<ULONG>(++self->references); }

// Reaching zero is logged but frees nothing, so a release too many can still be counted and
// reported. It returns 0 then, since a negative count would turn into a huge unsigned one.
ULONG STDMETHODCALLTYPE release(Object* self) {
    const long left = --self->references;
    if (left == 0) log(std::string(self->name) + " released");
    if (left < 0) log(std::string(self->name) + " released too often");
    return static_cast<ULONG>(left < 0 ? 0 : left);
}

// ---- the program's objects --------------------------------------------------------------------------

int handlers_held = 0;

// Each call needs one drop_handler, which gives back both the reference and the count.
void keep_handler(IUnknown* handler) {
    STANDIN_CALL(IUnknown, AddRef, handler);
    ++handlers_held;
}

void drop_handler(IUnknown* handler) {
    STANDIN_CALL(IUnknown, Release, handler);
    --handlers_held;
}

// Takes ownership: the text is copied before it is freed, and null becomes an empty string.
std::wstring taken_string(wchar_t* text) {
    std::wstring copy = text != nullptr ? text : L"";
    CoTaskMemFree(text);
    return copy;
}

wchar_t* handed_string(const std::wstring& text) {
    // Sized in bytes with room for the terminator: two characters need 3 times 2, so 6.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

}  // namespace standin
