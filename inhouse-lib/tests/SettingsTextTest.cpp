/*
 * Tests the in-memory settings text, which is built key by key, filled from a file, merged with
 * another text and rendered as CRLF lines. Section and key names match without regard to case or
 * surrounding spaces, and the first spelling stored is the one written out. The setters refuse any
 * name or value that would not read back the same from the file, and leave the text unchanged when
 * they do.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "inhouse/IniProfile.h"
#include "inhouse/SettingsText.h"
#include "testsupport/Files.h"

using inhouse::inifile::SettingsText;

TEST(SettingsText, ReplacesAKeyInPlaceAndRefusesWhatCouldNotBeReadBack) {
    SettingsText text;
    EXPECT_TRUE(text.Set("BITSYNC_0", "QuickReactMode", "NO"));
    EXPECT_TRUE(text.SetInteger("BITSYNC_0", "BitRate", 2048000));
    // Matches the existing key in another case, so the value changes in place and the first
    // spelling "QuickReactMode" is kept. On the next line, the spaces around " IRIG_0 " and "N "
    // are trimmed.
    EXPECT_TRUE(text.SetBool("bitsync_0", "QUICKREACTMODE", true));
    EXPECT_TRUE(text.SetInteger(" IRIG_0 ", "N ", -3));
    EXPECT_EQ(text.Text(), "[BITSYNC_0]\r\nQuickReactMode=YES\r\nBitRate=2048000\r\n[IRIG_0]\r\nN=-3\r\n");
    // The profile writer's refusals: a key starting with ";" or "[" would read back as a
    // comment or a header, outer tabs would be trimmed away by the reader.
    for (const auto& [section, key, value] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"A\r\n[B", "k", "v"},
                                                                        {"A]", "k", "v"},
                                                                        {"A", "k=1", "v"},
                                                                        {"A", "k", "v\nk2=2"},
                                                                        {"A", "k\n", "v"},
                                                                        {"A", ";k", "v"},
                                                                        {"A", "[k", "v"},
                                                                        {"A", "k\t", "v"},
                                                                        {"\tA", "k", "v"},
                                                                        {"A", "k", std::string("v\0w", 3)}}) {
        EXPECT_FALSE(text.Set(section, key, value)) << section << "|" << key << "|" << value;
    }
    // None of the refused calls added a section A.
    EXPECT_EQ(text.Find("A", "k"), nullptr);
    EXPECT_EQ(*text.Find("irig_0", "n"), "-3");
}

TEST(SettingsText, FromFileHoldsWhatTheReaderAnswersAndAdoptKeepsWhatIsSet) {
    testsupport::TempFolder folder;
    const std::string file = folder / "setup.ini";
    // The file mixes what the reader must cope with: a comment line, a repeated key, spaces and
    // quotes around a value, a bare LF, text after a header, a repeated section in another case,
    // tabs, and a final header with no closing bracket.
    ASSERT_TRUE(testsupport::WriteFile(
        file, "; comment\r\n[General]\r\nVersion=2.04\r\n  Title = \"Ground\"  \nEmpty=\r\nVersion=9\r\n;k=1\r\n"
              "[ Channel 1 ]  trailing\r\n\tLoopBw\t=\t2\r\n[CHANNEL 1]\r\nBitRate=5\r\n[Broken\r\nKey=in"));
    const SettingsText text = SettingsText::FromFile(file);
    // Only the first Version and the first Channel 1 section survive, and quotes and padding are
    // dropped. The unterminated header still yields a section named Broken.
    EXPECT_EQ(
        text.Text(),
        "[General]\r\nVersion=2.04\r\nTitle=Ground\r\nEmpty=\r\n[Channel 1]\r\nLoopBw=2\r\n[Broken]\r\nKey=in\r\n");
    // Every section and key the profile reader lists must be held here with the value the profile
    // reader returns, so the two readers cannot drift apart.
    for (const std::string& section : inhouse::inifile::SectionNames(file))
        for (const std::string& key : inhouse::inifile::KeyNames(file, section)) {
            const std::string* held = text.Find(section, key);
            ASSERT_NE(held, nullptr) << section << "." << key;
            EXPECT_EQ(*held, inhouse::inifile::GetProfileString(file, section, key, "")) << section << "." << key;
        }
    EXPECT_TRUE(SettingsText::FromFile(folder / "missing.ini").Empty());
    // A folder cannot be read as a file, so it gives an empty text, just as a missing file does.
    EXPECT_TRUE(SettingsText::FromFile(folder.Path().string()).Empty());  // a folder: unreadable

    SettingsText mine;
    mine.Set("general", "VERSION", "3");
    // Adopt keeps the keys already set, with their spelling, and then appends what the other text
    // holds beyond them, in its order.
    mine.Adopt(text);
    EXPECT_EQ(*mine.Find("General", "Version"), "3");
    EXPECT_EQ(mine.Text().rfind("[general]\r\nVERSION=3\r\nTitle=Ground\r\nEmpty=\r\n[Channel 1]", 0), 0u)
        << mine.Text();

    // One section only: what a configuration save keeps of the file it replaces.
    SettingsText common;
    common.Set("General", "Version", "3");
    // Given a section name, Adopt takes only that section from the other text, matched without
    // regard to case.
    common.Adopt(text, "GENERAL");
    EXPECT_EQ(common.Text(), "[General]\r\nVersion=3\r\nTitle=Ground\r\nEmpty=\r\n");
}
