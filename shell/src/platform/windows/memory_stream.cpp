/*
 * Serves a fixed string of bytes as a read-only COM stream. Reading, copying and seeking move one
 * position under a lock, while calls that would change the content are refused. Clones share the
 * bytes, but each has its own position and lock.
 */
#include "memory_stream.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace brambleton::win32 {
namespace {

class MemoryStream final : public com::ComObject<MemoryStream, IStream, IAgileObject> {
public:
    MemoryStream(std::shared_ptr<const std::string> bytes, ULONGLONG position)
        : bytes_(std::move(bytes)), position_(position) {}

    // Reading fewer bytes than wanted is still a success, marked by S_FALSE. With 10 bytes and the
    // position at 8, a request for 4 copies 2, moves to 10 and returns S_FALSE; the next one
    // copies nothing.
    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG wanted, ULONG* read) override {
        if (into == nullptr) return STG_E_INVALIDPOINTER;
        const std::scoped_lock lock(mutex_);
        // Seek may leave the position beyond the end, where the unsigned subtraction would wrap
        // round to a huge count.
        const ULONGLONG left = position_ < bytes_->size() ? bytes_->size() - position_ : 0;
        const ULONG count = static_cast<ULONG>(std::min<ULONGLONG>(wanted, left));
        if (count > 0) std::memcpy(into, bytes_->data() + position_, count);
        position_ += count;
        if (read != nullptr) *read = count;
        return count == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
        if (written != nullptr) *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
        const std::scoped_lock lock(mutex_);
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(bytes_->size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG target = base + move.QuadPart;
        // A target before the start is refused and the position stays as it was. With 10 bytes, -4
        // from the end gives 6, and 12 from the start is accepted although nothing can be read
        // there.
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (new_position != nullptr) new_position->QuadPart = position_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER wanted, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        const std::scoped_lock lock(mutex_);
        const ULONGLONG left = position_ < bytes_->size() ? bytes_->size() - position_ : 0;
        // Write takes a 32-bit count and is called once, so a single call copies at most MAXDWORD
        // bytes, however many are wanted or left.
        const ULONG count = static_cast<ULONG>(std::min<ULONGLONG>({wanted.QuadPart, left, MAXDWORD}));
        ULONG taken = 0;
        const HRESULT result = target->Write(bytes_->data() + position_, count, &taken);
        position_ += count;
        if (read != nullptr) read->QuadPart = count;
        if (written != nullptr) written->QuadPart = taken;
        return result;
    }
    // Writes are refused, so there is never anything to commit or revert.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    // Needs no lock, since it reads only the unchanging bytes. The name stays null, which leaves
    // the caller no string to free.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
        if (status == nullptr) return STG_E_INVALIDPOINTER;
        *status = STATSTG{};
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = bytes_->size();
        status->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (copy == nullptr) return STG_E_INVALIDPOINTER;
        // Keeps the position still while it is copied: the clone starts where this stream stands
        // and moves independently afterwards. The detached reference belongs to the caller.
        const std::scoped_lock lock(mutex_);
        *copy = com::make_object<MemoryStream>(bytes_, position_).detach();
        return S_OK;
    }

private:
    std::shared_ptr<const std::string> bytes_;  // shared with its clones, never changed
    // Guards the position alone.
    std::mutex mutex_;
    ULONGLONG position_;
};

}  // namespace

com::ComPtr<IStream> make_memory_stream(std::string bytes) {
    return com::make_object<MemoryStream>(std::make_shared<const std::string>(std::move(bytes)), 0);
}

}  // namespace brambleton::win32
