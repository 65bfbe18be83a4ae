// The response streams the runtime reads on a thread of its own: agile, and whole from any thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "memory_stream.hpp"

namespace brambleton::win32 {
namespace {

// The chunk is smaller than the longer streams, so a read must go on where the last one stopped:
// 256 bytes come as 36 full chunks of 7 and one of 4. A failed read ends the loop like the end of
// the stream does, so it shows up as missing bytes in the caller's comparison.
std::string read_all(IStream* stream) {
    std::string bytes;
    char chunk[7];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
    return bytes;
}

// The counter is an int because an unsigned char would wrap before reaching 256. The result holds
// a zero byte and the values above 127, which text handling would cut short or alter.
std::string every_byte() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// COM's rule: an object answers every interface it implements, the ones they derive from included,
// and each of them leads back to one identity.
TEST(MemoryStream, AnswersEveryInterfaceItImplementsWithOneIdentity) {
    const auto stream = make_memory_stream("xy");
    const auto identity = stream.query<IUnknown>();
    ASSERT_TRUE(identity);
    const auto sequential = stream.query<ISequentialStream>();
    ASSERT_TRUE(sequential) << "an IStream is an ISequentialStream";
    const auto whole = stream.query<IStream>();
    const auto agile = stream.query<IAgileObject>();
    ASSERT_TRUE(whole);
    ASSERT_TRUE(agile);
    EXPECT_EQ(sequential.query<IUnknown>().get(), identity.get());
    EXPECT_EQ(agile.query<IUnknown>().get(), identity.get());
    EXPECT_TRUE(sequential.query<IStream>()) << "and back";
    EXPECT_TRUE(sequential.query<IAgileObject>());
    char read[2] = {};
    ULONG count = 0;
    ASSERT_EQ(sequential->Read(read, sizeof read, &count), S_OK) << "read through the base interface";
    EXPECT_EQ(std::string(read, count), "xy");
    constexpr IID kSomethingElse{0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};  // IPersist
    // Starts non-null, so that the null found afterwards can only come from the refused query.
    void* other = &count;
    EXPECT_EQ(stream->QueryInterface(kSomethingElse, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST(MemoryStream, ReadWholeOnAnotherThread) {
    const auto stream = make_memory_stream(every_byte());
    std::string read;
    // Joining in the same statement keeps the captured locals alive for the thread and finishes
    // its writes to the string before the comparison reads it.
    std::thread([&] { read = read_all(stream.get()); }).join();
    EXPECT_EQ(read, every_byte());
}

TEST(MemoryStream, SeeksStatsAndClonesWithoutChangingTheBytes) {
    const auto stream = make_memory_stream("abcdef");
    LARGE_INTEGER move{};
    // Two back from the end of six bytes is position 4.
    move.QuadPart = -2;
    ULARGE_INTEGER at{};
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 4u);
    com::ComPtr<IStream> copy;
    ASSERT_EQ(stream->Clone(copy.put()), S_OK);
    // The clone takes over the original's position, 4, so only the last two bytes are left to
    // read.
    EXPECT_EQ(read_all(copy.get()), "ef");
    move.QuadPart = 0;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(read_all(stream.get()), "abcdef");
    move.QuadPart = -1;
    // One before the start is no position, so the seek has to fail.
    EXPECT_TRUE(FAILED(stream->Seek(move, STREAM_SEEK_SET, nullptr)));
    STATSTG status{};
    ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize.QuadPart, 6u);
    // Starts at 1, so that the 0 below shows the refused write reported its count.
    ULONG written = 1;
    EXPECT_TRUE(FAILED(stream->Write("z", 1, &written)));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(read_all(make_memory_stream("").get()), "");
}

}  // namespace
}  // namespace brambleton::win32
