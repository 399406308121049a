// Writes checked through a fresh parse: the bytes written are read from a new name that
// no cache has seen, and must answer as the writer itself answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "inhouse/IniProfile.h"
#include "inhouse/LruMap.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"
#include "testsupport/ReadFault.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

using inhouse::inifile::GetProfileString;
using inhouse::inifile::WriteProfileString;

namespace {

// Default for every lookup here, so an absent key is told apart from an empty value.
const std::string kMissing = "BOGUS SECTION or KEY";

// One expected lookup: section, key, and the value that both the fresh parse and the writer must
// return.
struct Read {
    const char* section;
    const char* key;
    std::string value;
};

// One write case: the starting bytes, the write's arguments (a nullopt value deletes), whether the
// write is accepted, and the checks to run afterwards.
struct Row {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    std::optional<std::string> value;
    bool accepted;
    std::string after;  // the exact bytes left in the file
    std::vector<Read> reads;
};

// A name no earlier call used, so its parse starts from the bytes alone.
std::string FreshCopy(const TempFolder& folder, const std::string& bytes) {
    // The counter persists across calls, so each copy gets a new name and nothing cached under an
    // earlier name can answer for it.
    static int n = 0;
    std::string path = folder / ("fresh" + std::to_string(n++) + ".ini");
    WriteFile(path, bytes);
    return path;
}

TEST(IniWriteTable, WrittenBytesParseAfreshAsTheWriterReadsThem) {
    // A lone CR counts as a line end and is completed to CRLF before any new text, while a CR-only
    // file keeps its CR ends. Keys or sections with outer tabs, a bracketed key and a key starting
    // with ; are refused, leaving the file as it was. An equal value, compared trimmed and with
    // the key in any case, leaves a spaced line alone; a different one rewrites the line as
    // k=value. A new key goes after the section's last entry, ahead of blank lines and comments
    // before the next header.
    const Row rows[] = {
        {"lone CR ends the last line; a new key",
         "[A]\r\nk1=1\r",
         "A",
         "k2",
         "2",
         true,
         "[A]\r\nk1=1\r\nk2=2\r\n",
         {{"A", "k1", "1"}, {"A", "k2", "2"}}},
        {"lone CR ends the last line; a new section",
         "[A]\r\nk1=1\r",
         "B",
         "k",
         "2",
         true,
         "[A]\r\nk1=1\r\n[B]\r\nk=2\r\n",
         {{"A", "k1", "1"}, {"B", "k", "2"}}},
        {"lone CR ends the last line; that key replaced",
         "[A]\r\nk1=1\r",
         "A",
         "k1",
         "3",
         true,
         "[A]\r\nk1=3\r\n",
         {{"A", "k1", "3"}}},
        {"CR-only file",
         "[A]\rk1=1\rk2=2\r[B]\rk=3\r",
         "A",
         "k1",
         "9",
         true,
         "[A]\rk1=9\rk2=2\r[B]\rk=3\r",
         {{"A", "k1", "9"}, {"A", "k2", "2"}, {"B", "k", "3"}}},
        {"key with an outer tab", "[A]\r\n", "A", "\tk", "1", false, "[A]\r\n", {{"A", "k", kMissing}}},
        {"key with a trailing tab", "[A]\r\n", "A", "k\t", "1", false, "[A]\r\n", {{"A", "k", kMissing}}},
        {"section with an outer tab", "[A]\r\n", "\tS", "k", "1", false, "[A]\r\n", {{"S", "k", kMissing}}},
        {"key that would be a header",
         "[A]\r\nk=1\r\n",
         "A",
         "[X]",
         "1",
         false,
         "[A]\r\nk=1\r\n",
         {{"X", "", kMissing}, {"A", "k", "1"}}},
        {"key that would be a comment", "[A]\r\n", "A", ";k", "1", false, "[A]\r\n", {{"A", ";k", kMissing}}},
        {"same value on a spaced line",
         "[A]\r\nk = same \r\n",
         "A",
         "K",
         "same",
         true,
         "[A]\r\nk = same \r\n",
         {{"A", "k", "same"}}},
        {"new value on a spaced line",
         "[A]\r\nk = same \r\n",
         "A",
         "K",
         "other",
         true,
         "[A]\r\nk=other\r\n",
         {{"A", "k", "other"}}},
        {"new key before the next section's comment",
         "[A]\r\na=1\r\n\r\n; about B\r\n[B]\r\nb=2\r\n",
         "a",
         "c",
         "3",
         true,
         "[A]\r\na=1\r\nc=3\r\n\r\n; about B\r\n[B]\r\nb=2\r\n",
         {{"A", "c", "3"}, {"B", "b", "2"}}},
        {"new key after a comment between entries",
         "[A]\r\na=1\r\n; note\r\nb=2\r\n; about B\r\n[B]\r\n",
         "A",
         "c",
         "3",
         true,
         "[A]\r\na=1\r\n; note\r\nb=2\r\nc=3\r\n; about B\r\n[B]\r\n",
         {{"A", "c", "3"}, {"A", "b", "2"}}},
        {"new key in a section of comments only",
         "[A]\r\n; about B\r\n[B]\r\n",
         "A",
         "c",
         "3",
         true,
         "[A]\r\nc=3\r\n; about B\r\n[B]\r\n",
         {{"A", "c", "3"}}},
    };
    TempFolder folder;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string file = FreshCopy(folder, r.before);
        (void)GetProfileString(file, "A", "k", kMissing);  // the writer has the file cached
        // Acceptance must match the row, and LastWriteResult must agree, printing its reason on a
        // mismatch.
        EXPECT_EQ(WriteProfileString(file, r.section, r.key, r.value), r.accepted);
        EXPECT_EQ(inhouse::inifile::LastWriteResult().ok(), r.accepted) << inhouse::inifile::LastWriteResult().Reason();
        const std::string bytes = ReadFile(file);
        EXPECT_EQ(bytes, r.after);
        // The written bytes are copied under a new name, so an uncached parse can be compared with
        // the writer's own view.
        const std::string fresh = FreshCopy(folder, bytes);
        for (const Read& read : r.reads) {
            EXPECT_EQ(GetProfileString(fresh, read.section, read.key, kMissing), read.value)
                << read.section << "/" << read.key;
            EXPECT_EQ(GetProfileString(file, read.section, read.key, kMissing), read.value)
                << "writer's view of " << read.section << "/" << read.key;
        }
        // Both parses must also find the same sections in the same order.
        EXPECT_EQ(inhouse::inifile::SectionNames(fresh), inhouse::inifile::SectionNames(file));
    }
}

TEST(IniWriteTable, RefusalsSayWhy) {
    TempFolder folder;
    const std::string file = folder / "a.ini";
    WriteFile(file, "[A]\r\nk=1\r\n");
    EXPECT_FALSE(WriteProfileString(file, "A", "[X]", std::string("1")));
    // A key that would read as a header is refused with EINVAL.
    EXPECT_EQ(inhouse::inifile::LastWriteResult().error, EINVAL);
    ::chmod(file.c_str(), 0444);
    EXPECT_FALSE(WriteProfileString(file, "A", "k", std::string("2")));
    // A read-only target reports ReplaceStatus::ReadOnly rather than a bare failure.
    EXPECT_EQ(inhouse::inifile::LastWriteResult().status, platform::ReplaceStatus::ReadOnly);
    EXPECT_FALSE(WriteProfileString(folder / "no/such.ini", "A", "k", std::string("2")));
    // A missing folder still leaves a non-empty reason to show.
    EXPECT_FALSE(inhouse::inifile::LastWriteResult().Reason().empty());
    EXPECT_TRUE(WriteProfileString(folder / "new.ini", "A", "k", std::string("2")));
    // A later successful write replaces the earlier failure with an ok result.
    EXPECT_TRUE(inhouse::inifile::LastWriteResult().ok());
}

TEST(IniWriteTable, AFifoAtTheNameNeitherBlocksNorIsWritten) {
    TempFolder folder;
    const std::string fifo = folder / "setup.ini";
    // Opening a FIFO for reading can wait for a writer indefinitely, which is why the checks run
    // in a child under a time limit.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // In a child killed at a limit, so a reader that blocks fails here instead of hanging.
    const auto end = testsupport::RunInChild(
        [&] {
            // The read must give the default and the write must be refused as NotRegularFile; the
            // child returns 0 only when both hold.
            const bool answered = GetProfileString(fifo, "A", "k", kMissing) == kMissing;
            const bool refused = !WriteProfileString(fifo, "A", "k", std::string("1")) &&
                                 inhouse::inifile::LastWriteResult().status == platform::ReplaceStatus::NotRegularFile;
            return answered && refused ? 0 : 1;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(end.Status(), 0) << "blocked or answered wrongly";
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    // The path is still a FIFO, so the write did not put a regular file in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// ---- A read that fails part-way -------------------------------------------------

TEST(IniReadError, APartialReadIsNoFileAndNoWriteFollowsIt) {
    TempFolder folder;
    const std::string file = folder / "big.ini";
    // Past the first read's block, so the error comes part-way.
    std::string content = "[A]\r\nfirst=1\r\n";
    // Keys are added until the content reaches 40000 bytes, which places [Z] beyond the first
    // read's block.
    for (int i = 0; content.size() < 40000; ++i) content += "key" + std::to_string(i) + "=value\r\n";
    content += "[Z]\r\nlast=2\r\n";
    WriteFile(file, content);
    ASSERT_EQ(GetProfileString(file, "Z", "last", kMissing), "2");  // cached whole

    // The second read of the file fails.
    testsupport::FailingReads fault(file, 1);
    // This lookup runs while the read fails. It must answer neither from the cached copy nor from
    // the part that was read.
    const std::string during = GetProfileString(file, "A", "first", kMissing);
    fault.Disarm();
    testsupport::FailingReads again(file, 1);
    // The write must fail with EIO instead of rewriting the file from a partial read.
    const bool written = WriteProfileString(file, "A", "first", std::string("changed"));
    const auto why = inhouse::inifile::LastWriteResult();
    again.Disarm();

    EXPECT_EQ(during, kMissing) << "a cut read answered from a part (or a stale copy) of the file";
    EXPECT_FALSE(written);
    EXPECT_EQ(why.error, EIO);
    EXPECT_TRUE(ReadFile(file) == content) << "the file was rewritten from a partial read";
    // With the fault disarmed, the file reads normally again.
    EXPECT_EQ(GetProfileString(file, "Z", "last", kMissing), "2");
}

TEST(LruMapTest, EvictsTheLeastRecentlyUsed) {
    // Capacity 3, so inserting a fourth key evicts the entry used least recently.
    inhouse::LruMap<std::string, int> cache(3);
    // Slot inserts a missing key and returns a reference that is assigned through.
    cache.Slot("c") = 3;
    cache.Slot("a") = 1;
    cache.Slot("b") = 2;
    ASSERT_NE(cache.Find("c"), nullptr);  // used again: "a" is now the oldest
    // Oldest first, the use order is now a, b, c, so adding d drops a.
    cache.Slot("d") = 4;
    EXPECT_FALSE(cache.Contains("a"));
    EXPECT_TRUE(cache.Contains("b"));
    EXPECT_TRUE(cache.Contains("c"));
    EXPECT_EQ(*cache.Find("d"), 4);
    EXPECT_EQ(cache.Size(), 3u);
}

}  // namespace
