// The journal's writer lock on Windows (LockFileEx): one writer at a time, the next one told
// which process holds it, and the lock gone with its holder.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "TempFolder.h"
#include "journal/FileLock.h"
#include "journal/Journal.h"

namespace t55 {
namespace {

using journal::ErrorKind;
using journal::FileLock;

std::string ThisProcess() {
    return "(process " + std::to_string(::GetCurrentProcessId()) + ")";
}

TEST(WindowsJournalLock, OneHolderAtATimeAndTheNextOneToldWho) {
    tests::TempFolder folder("t55-lock");
    const std::filesystem::path path = folder.path() / "journal.sqlite";
    auto first = FileLock::Take(path);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_TRUE(first->held());

    auto second = FileLock::Take(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ErrorKind::InUse);
    EXPECT_NE(second.error().text.find("is in use by another program " + ThisProcess()),
              std::string::npos)
        << second.error().text;

    // The holder's id is in the file, readable while the lock is held.
    std::ifstream pid(folder.path() / "journal.sqlite.lock");
    std::string line;
    std::getline(pid, line);
    EXPECT_EQ(line, std::to_string(::GetCurrentProcessId()));

    first->release();
    EXPECT_FALSE(first->held());
    auto third = FileLock::Take(path);
    ASSERT_TRUE(third) << third.error().text;
    // Moved, the lock stays held by its new owner only.
    FileLock moved = std::move(*third);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(FileLock::Take(path));
}

TEST(WindowsJournalLock, ASecondJournalOnTheSameFileIsRefusedUntilTheFirstCloses) {
    tests::TempFolder folder("t55-journal");
    journal::OpenOptions options;
    options.path = folder.path() / "sub" / "journal.sqlite";  // the folder is made
    auto first = journal::Journal::Open(options);
    ASSERT_TRUE(first) << first.error().text;

    auto second = journal::Journal::Open(options);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ErrorKind::InUse);
    EXPECT_NE(second.error().text.find(ThisProcess()), std::string::npos) << second.error().text;

    first->journal.reset();
    auto again = journal::Journal::Open(options);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_FALSE(again->movedAside);
}

TEST(WindowsJournalLock, ALockFileThatCannotBeMadeSaysWhere) {
    tests::TempFolder folder("t55-nolock");
    // A folder where the lock file would go.
    const std::filesystem::path path = folder.path() / "journal.sqlite";
    std::filesystem::create_directory(folder.path() / "journal.sqlite.lock");
    auto lock = FileLock::Take(path);
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.error().kind, ErrorKind::InUse);
    EXPECT_NE(lock.error().text.find("opening the lock file"), std::string::npos)
        << lock.error().text;
}

}  // namespace
}  // namespace t55
