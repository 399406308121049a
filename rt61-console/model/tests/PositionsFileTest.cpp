/*
 * Checks writing and reading the window positions file: the main window's place and one section
 * per card.
 */
#include <gtest/gtest.h>

#include "IniProfile.h"
#include "Rt61Positions.h"
#include "Rt61TestSupport.h"

using namespace rt61;

// Cards are numbered from 1 in key names, so cards[0] is written as Card 1_left; all four card
// sections are written in order, even for cards never placed, with visibility as YES or NO.
TEST(PositionsFile, WritesEveryCardSectionWithItsKeysAndReadsThemBack) {
    rt61test::StartupFolder folder;
    const std::string file = folder.File(PositionsFileBaseName);
    PositionTable table;
    table.mainLeft = 33;
    table.mainTop = -4;
    table.cards[0] = {10, 20, true};
    table.cards[2] = {30, 40, true};
    // A file left by hand with its sections out of order is rewritten in order.
    rt61test::WriteFile(file, "[Card Position Area CardNum_1]\r\nCard 2_left=5\r\n");
    ASSERT_TRUE(WritePositionsFile(file, table));

    EXPECT_EQ(inifile::SectionNames(file),
              (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0",
                                        "Card Position Area CardNum_1", "Card Position Area CardNum_2",
                                        "Card Position Area CardNum_3"}));
    EXPECT_EQ(inifile::KeyNames(file, "Card Position Area CardNum_0"),
              (std::vector<std::string>{"Card 1_left", "Card 1_top", "Card 1_WasVisible"}));
    const std::string text = rt61test::ReadFile(file);
    EXPECT_NE(text.find("[Position Area Main]\r\nLeft=33\r\nTop=-4\r\n"), std::string::npos);
    EXPECT_NE(text.find("Card 3_WasVisible=YES"), std::string::npos);
    EXPECT_NE(text.find("Card 2_WasVisible=NO"), std::string::npos);

    PositionTable back;
    ReadPositionsFile(file, back);
    EXPECT_EQ(back.mainLeft, 33);
    EXPECT_EQ(back.mainTop, -4);
    EXPECT_EQ(back.cards[2].left, 30);
    EXPECT_TRUE(back.cards[2].wasVisible);
    EXPECT_FALSE(back.cards[1].wasVisible);
}

// A value that is not a number, like abc, leaves the default of 120, and keys absent from the file
// leave each card at 200, 200 and not visible.
TEST(PositionsFile, MissingOrUnreadableKeysLeaveTheTable) {
    rt61test::StartupFolder folder;
    const std::string file = folder.File(PositionsFileBaseName);
    rt61test::WriteFile(file, "[Position Area Main]\r\nLeft=abc\r\nTop=90\r\n");
    PositionTable table;
    ReadPositionsFile(file, table);
    EXPECT_EQ(table.mainLeft, 120);
    EXPECT_EQ(table.mainTop, 90);
    for (const CardPosition& c : table.cards) {
        EXPECT_EQ(c.left, 200);
        EXPECT_EQ(c.top, 200);
        EXPECT_FALSE(c.wasVisible);
    }
}
