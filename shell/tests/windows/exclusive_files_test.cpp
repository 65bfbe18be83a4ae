// Files handed over on Windows land under exactly the name they were given, or not at all: a name
// the file system would read as a stream, a device or a shorter name is refused before it is used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exclusive_files.hpp"
#include "win32.hpp"

namespace brambleton::win32 {
namespace {

namespace fs = std::filesystem;

// Each test starts with an empty folder of its own. The process id in its name keeps test programs
// running at the same time apart, and SetUp clears what an interrupted run may have left under the
// same id.
class DownloadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("brambleton-download-files-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    FileCreation create(const std::string& name, std::string_view bytes) {
        return create_file_exclusively(narrow(folder.wstring()), name,
                                       {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    // The order of a directory listing is unspecified, so compare the result directly only when a
    // single name is expected.
    std::vector<std::string> names_in_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(narrow(entry.path().filename().wstring()));
        return names;
    }
    std::string contents_of(const std::string& name) const {
        // Binary mode matters: text mode on Windows would turn \r\n into \n and stop at the 0x1A
        // byte. A file that cannot be opened reads as empty.
        std::ifstream in(folder / fs::path(widen(name)), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
};

TEST_F(DownloadFiles, AFreeNameGetsEveryByteAndATakenOneIsLeftAlone) {
    // The length is given because the first byte is zero, where a plain C string would end.
    const std::string bytes("\x00\x01\xFF\r\n\x1A", 6);
    const FileCreation created = create("도란솔 Key.sav", bytes);
    ASSERT_TRUE(created.ok()) << created.error().message;
    ASSERT_TRUE(std::holds_alternative<FileCreated>(created.value()));
    EXPECT_EQ(std::get<FileCreated>(created.value()).path, narrow(folder.wstring()) + "\\도란솔 Key.sav");
    EXPECT_EQ(contents_of("도란솔 Key.sav"), bytes);
    const FileCreation taken = create("도란솔 KEY.SAV", "other");
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    // A taken name is an ordinary outcome, not an error: the result is ok and holds the other
    // alternative.
    EXPECT_TRUE(std::holds_alternative<NameTaken>(taken.value())) << "names differ only in case";
    EXPECT_EQ(contents_of("도란솔 Key.sav"), bytes);
}

TEST_F(DownloadFiles, NamesWindowsWouldNotKeepAsGivenAreRefusedAndNothingIsWritten) {
    // The file exists first because Windows drops a trailing dot or space, so "Key.sav." would
    // otherwise reach this very file.
    const FileCreation first = create("Key.sav", "first");
    ASSERT_TRUE(first.ok() && std::holds_alternative<FileCreated>(first.value()));
    const std::string refused[] = {
        "Key.sav:hidden", "Key.sav::$DATA", "CON", "con.sav", "NUL.dat", "Com1.sav", "LPT9", "AUX .sav",
        "Key.sav.", "Key.sav ", "Key?.sav", "Key*.sav", "a<b>.sav", "a|b.sav", "\"Key\".sav",
        std::string("Key\0.sav", 8), "Key\t.sav",
    };
    for (const std::string& name : refused) {
        const FileCreation attempt = create(name, "bytes");
        // NameTaken would count as ok too, so the name must be refused as such. The continue skips
        // the checks that read an error this result does not have.
        if (attempt.ok()) {
            ADD_FAILURE() << name << " was not refused";
            continue;
        }
        EXPECT_TRUE(attempt.error().message.starts_with("cannot create a file in ")) << name << ": nothing was created";
        // The message must go on after the folder, which is where the reason stands.
        EXPECT_FALSE(attempt.error().message.ends_with("cannot create a file in " + narrow(folder.wstring()))) << name << ": and why";
        EXPECT_FALSE(check_windows_file_name(name).ok()) << name;
    }
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{"Key.sav"});
    EXPECT_EQ(contents_of("Key.sav"), "first");
}

TEST_F(DownloadFiles, OrdinaryNamesAreKept) {
    // Near misses of the reserved names: CONSOLE only begins with CON, com10 has two digits and
    // LPT has none. Only the check runs here; no file is created.
    for (const char* name : {"Key.sav", "user.dat", "Key (1).sav", "CONSOLE.sav", "com10.sav", "Key.sav.bak", ".hidden",
                             "LPT.dat", "세이브 파일.sav"})
        EXPECT_TRUE(check_windows_file_name(name).ok()) << name;
}

}  // namespace
}  // namespace brambleton::win32
