// The response streams the runtime reads on a thread of its own: agile, and whole from any thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "memory_stream.hpp"

namespace brambleton::win32 {
namespace {

std::string read_all(IStream* stream) {
    std::string bytes;
    char chunk[7];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
    return bytes;
}

std::string every_byte() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

TEST(MemoryStream, IsAgileAndAStream) {
    const auto stream = make_memory_stream("x");
    EXPECT_TRUE(stream.query<IAgileObject>());
    EXPECT_TRUE(stream.query<IUnknown>());
    EXPECT_EQ(stream.query<IUnknown>().get(), stream.query<IAgileObject>().query<IUnknown>().get()) << "one identity";
}

TEST(MemoryStream, ReadWholeOnAnotherThread) {
    const auto stream = make_memory_stream(every_byte());
    std::string read;
    std::thread([&] { read = read_all(stream.get()); }).join();
    EXPECT_EQ(read, every_byte());
}

TEST(MemoryStream, SeeksStatsAndClonesWithoutChangingTheBytes) {
    const auto stream = make_memory_stream("abcdef");
    LARGE_INTEGER move{};
    move.QuadPart = -2;
    ULARGE_INTEGER at{};
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 4u);
    com::ComPtr<IStream> copy;
    ASSERT_EQ(stream->Clone(copy.put()), S_OK);
    EXPECT_EQ(read_all(copy.get()), "ef");
    move.QuadPart = 0;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(read_all(stream.get()), "abcdef");
    move.QuadPart = -1;
    EXPECT_TRUE(FAILED(stream->Seek(move, STREAM_SEEK_SET, nullptr)));
    STATSTG status{};
    ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize.QuadPart, 6u);
    ULONG written = 1;
    EXPECT_TRUE(FAILED(stream->Write("z", 1, &written)));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(read_all(make_memory_stream("").get()), "");
}

}  // namespace
}  // namespace brambleton::win32
