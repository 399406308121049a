/*
 * Shows a number prompt for 32-bit signed or unsigned values. The current value, written in the
 * given base, fills the box, and the caption states the range. The core then parses and clamps the
 * text that comes back.
 */
#include "inhouse/QelBorPromptsUnitQt.h"

#include "inhouse/DialogsService.h"
#include "inhouse/QelBorPromptsUnit.h"

namespace {

using inhouse::InputBox;
using inhouse::PromptNumberInRangeCore;
using inhouse::PromptRangeCaption;

template <typename T>
bool Prompt(const std::string& prompt, T& value, T maximum, int base, T minimum) {
    // Widening to int64_t keeps a uint32_t above INT32_MAX intact in the default text.
    const std::string defaultText = NumberText(base, int64_t(value));
    const std::string entered = InputBox(PromptRangeCaption(minimum, maximum, base), prompt, defaultText);
    return PromptNumberInRangeCore(entered, defaultText, value, maximum, base, minimum);
}

}  // namespace

bool PromptNumberInRange(const std::string& prompt, uint32_t& value, uint32_t maximum, int base, uint32_t minimum) {
    return Prompt(prompt, value, maximum, base, minimum);
}

bool PromptNumberInRange(const std::string& prompt, int32_t& value, int32_t maximum, int base, int32_t minimum) {
    return Prompt(prompt, value, maximum, base, minimum);
}
