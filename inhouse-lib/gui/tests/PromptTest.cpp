/*
 * Runs PromptNumberInRange against one scripted input box per case, for unsigned and signed
 * values. Each case gives the range, the starting value, the base and the typed text or a cancel.
 * It expects the return value, the final value, whether the two-tone alarm sounded, and the box's
 * caption and default text. Worked case: with range 1 - 32 and start 5, typing "40" returns true,
 * clamps the value to 32 and sounds the alarm.
 */
#include <gtest/gtest.h>

#include "ToneLog.h"
#include "inhouse/DialogsService.h"
#include "inhouse/QelBorPromptsUnitQt.h"
#include "inhouse/ScriptedDialogs.h"

namespace {

using inhouse::ScopedDialogsService;
using inhouse::ScriptedDialogs;
using inhouse::ToneLog;

struct Entry {
    const char* what;
    int64_t minimum, maximum, start;
    int base;
    const char* typed;  // nullptr: Cancel
    bool result;
    int64_t value;
    bool twoTone;
    const char* caption;
    const char* defaultText;
};

// The alarm is expected only when the value was clamped; otherwise no tone of any kind may be
// heard.
template <typename T>
void RunEntry(const Entry& e) {
    ScriptedDialogs d;
    ScopedDialogsService scope(d);
    ToneLog tones;
    if (e.typed)
        d.QueueInput(e.typed);
    else
        d.QueueInputCancel();
    T value = T(e.start);
    // The bounds are passed as maximum, base, then minimum.
    EXPECT_EQ(e.result, PromptNumberInRange("Bit Rate", value, T(e.maximum), e.base, T(e.minimum))) << e.what;
    EXPECT_EQ(T(e.value), value) << e.what;
    EXPECT_EQ(e.twoTone, tones.HeardTwoTone()) << e.what;
    if (!e.twoTone) {
        EXPECT_TRUE(tones.tones.empty()) << e.what;
    }
    ASSERT_EQ(1u, d.Calls().size()) << e.what;
    EXPECT_EQ(e.caption, d.Calls()[0].caption) << e.what;
    EXPECT_EQ("Bit Rate", d.Calls()[0].text) << e.what;
    EXPECT_EQ(e.defaultText, d.Calls()[0].defaultText) << e.what;
}

}  // namespace

TEST(PromptNumberInRange, UnsignedEntries) {
    // In base 16 the caption shows both bounds as eight hex digits, the start 42 is offered as
    // "2A" and typed "10" reads as 16; junk returns false and keeps the start, while Cancel
    // returns true and still clamps 50 to 32.
    const Entry cases[] = {
        {"above the range is clamped", 1, 32, 5, 10, "40", true, 32, true, "Input Range 1 - 32", "5"},
        {"exponent clamped", 10, 20000000, 1000, 10, "3e7", true, 20000000, true, "Input Range 10 - 20000000", "1000"},
        {"exponent in range", 10, 20000000, 1000, 10, "1.5e6", true, 1500000, false, "Input Range 10 - 20000000",
         "1000"},
        {"hex marker in a decimal panel", 0, 100, 7, 10, "0x1F", true, 31, false, "Input Range 0 - 100", "7"},
        {"junk is rejected", 0, 100, 7, 10, "12abc", false, 7, false, "Input Range 0 - 100", "7"},
        {"cancel keeps an in-range value", 1, 32, 20, 10, nullptr, true, 20, false, "Input Range 1 - 32", "20"},
        {"cancel still clamps", 1, 32, 50, 10, nullptr, true, 32, true, "Input Range 1 - 32", "50"},
        {"OK without editing still clamps", 1, 32, 0, 10, "0", true, 1, true, "Input Range 1 - 32", "0"},
        {"bounds in either order; minimum printed first", 32, 1, 40, 10, "2", true, 2, false, "Input Range 32 - 1",
         "40"},
        {"base 16 panel", 0, 255, 42, 16, "10", true, 16, false, "Input Range 0x00000000 - 0x000000FF", "2A"},
    };
    for (const Entry& e : cases) RunEntry<uint32_t>(e);
}

TEST(PromptNumberInRange, SignedEntries) {
    // A signed value below -100 clamps to -100 and sounds the alarm; "--5" is rejected and keeps
    // the start 3.
    const Entry cases[] = {
        {"below a negative minimum", -100, 100, 0, 10, "-150", true, -100, true, "Input Range -100 - 100", "0"},
        {"negative in range", -100, 100, 0, 10, "-5", true, -5, false, "Input Range -100 - 100", "0"},
        {"junk", -100, 100, 3, 10, "--5", false, 3, false, "Input Range -100 - 100", "3"},
    };
    for (const Entry& e : cases) RunEntry<int32_t>(e);
}
