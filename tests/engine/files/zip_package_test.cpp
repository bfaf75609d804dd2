/*
 * Checks which names a zip package may contain and how its entries are read, unpacked and
 * addressed by path. The name rule is first tested alone through a table, then through real
 * archives that the tests write into a temporary folder and open with setPackagePath. Lookup,
 * reading and unpacking must agree on what counts as an entry, and a refused or damaged one must
 * leave the disk as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/file_utils.h"
#include "engine/files/safe_path.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using ve::FileUtils;
using vorn::test::TempDir;
using vorn::test::writeZip;

namespace {

TEST(SafePath, RejectsNamesThatCouldLeaveADirectory) {
    // Two dots are refused only as a whole path component, so "dir/..x/y.." passes. "a/.." fails
    // although it stays inside the directory, and a backslash fails wherever it stands.
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"a.png", true},
        {"ui/btn--12.png", true},
        {"dir/..x/y..", true},
        {"./a", false},  // aliases "a"
        {"", false},
        {"/etc/x", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"a/..", false},
        {"a\\b", false},
        {"..\\x", false},
        {std::string("a\x01"
                     "b"),
         false},
        {"a\nb", false},
        {std::string("a\x7f"), false},
        {"caf\xc3\xa9.png", true},  // UTF-8 is fine
    };
    for (const Case& c : cases) EXPECT_EQ(ve::isSafeRelativePath(c.name), c.safe) << ve::printableName(c.name);
}

class ZipPackage : public ::testing::Test {
protected:
    void TearDown() override { FileUtils::destroyInstance(); }
    FileUtils* fu() { return FileUtils::getInstance(); }
    TempDir m_dir;
};

TEST_F(ZipPackage, HostileEntryNamesAreNeverListedReadOrWritten) {
    // The last literal is split because a hex escape takes every hex digit after it: "\x01d" would
    // be one character, not two.
    const std::vector<std::string> hostile = {"../x", "/etc/x", "a\\b", "ok/../../y",
                                              std::string("c\x01"
                                                          "d")};
    std::vector<vorn::test::ZipEntry> entries = {{"good.txt", "good"}};
    for (const auto& n : hostile) entries.push_back({n, "evil"});
    std::string zip = m_dir.path() + "hostile.zip";
    writeZip(zip, entries);

    vorn::test::LogCapture logs;
    ASSERT_TRUE(fu()->setPackagePath(zip));
    EXPECT_EQ(fu()->listPackageFiles(), std::vector<std::string>{"good.txt"});
    EXPECT_EQ(logs.count("skipping unsafe name"), hostile.size());

    // The patcher builds destinations as directory + package name; try every one.
    std::string dest = m_dir.path() + "deep/patch/";
    // The destination lies two levels down so that an escape would still land inside m_dir and
    // show in tree(): "../x" would become deep/x and "ok/../../y" deep/y.
    ASSERT_TRUE(FileUtils::createDirectories(dest));
    std::vector<std::string> before = m_dir.tree();
    for (const auto& n : hostile) {
        EXPECT_FALSE(fu()->isPackageFile(n)) << ve::printableName(n);
        // Starts as true, so getFileData has to clear it to report the failure.
        bool ok = true;
        fu()->getFileData(n, &ok);
        EXPECT_FALSE(ok) << ve::printableName(n);
        EXPECT_FALSE(fu()->unpackPackageFile(n, dest + n)) << ve::printableName(n);
    }
    EXPECT_EQ(m_dir.tree(), before);
    ASSERT_TRUE(fu()->unpackPackageFile("good.txt", dest + "good.txt"));
    EXPECT_EQ(vorn::test::readText(dest + "good.txt"), "good");
}

TEST_F(ZipPackage, CorruptEntryIsAFailureAndKeepsTheOldCopy) {
    const std::string content = "alpha-alpha-alpha-alpha";
    std::string zip = m_dir.path() + "crc.zip";
    // Stored without compression, the text can be found in the archive's raw bytes. Changing one
    // letter keeps the sizes right, so the checksum is what gives the damage away.
    writeZip(zip, {{"a.txt", content, /*stored=*/true}, {"b.txt", "fine"}});
    std::string bytes = vorn::test::readText(zip);
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = 'X';
    m_dir.write("crc.zip", bytes);

    ASSERT_TRUE(fu()->setPackagePath(zip));
    bool ok = true;
    EXPECT_TRUE(fu()->getFileData("a.txt", &ok).empty());
    EXPECT_FALSE(ok);
    std::string dest = m_dir.write("patch/a.txt", "previous copy");
    // The unpacked data must be verified before the destination is replaced, or the previous copy
    // would be lost to a bad entry.
    EXPECT_FALSE(fu()->unpackPackageFile("a.txt", dest));
    EXPECT_EQ(vorn::test::readText(dest), "previous copy");
    EXPECT_EQ(fu()->getStringFromFile("b.txt"), "fine");
}

TEST_F(ZipPackage, FullPathsUnderTheZipAreEntriesOthersArePlainFiles) {
    std::string zip = m_dir.path() + "game.zip";
    writeZip(zip, {{"ui/btn.png", "png"}});
    ASSERT_TRUE(fu()->setPackagePath(zip));
    EXPECT_TRUE(fu()->isFileExist(zip + "/ui/btn.png"));
    EXPECT_FALSE(fu()->isFileExist(zip + "/ui/none.png"));
    // What follows the zip's path is taken as an entry name and is not normalized, so this does
    // not resolve back to ui/btn.png.
    EXPECT_FALSE(fu()->isFileExist(zip + "/../game.zip/ui/btn.png"));
    EXPECT_FALSE(fu()->isFileExist(zip + "x/ui/btn.png"));  // a sibling path, not the zip
    EXPECT_TRUE(fu()->isFileExist(zip));                    // the archive itself is a plain file
}

}  // namespace
