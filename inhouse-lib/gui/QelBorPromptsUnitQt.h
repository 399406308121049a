#pragma once
// Number prompts on the dialogs service: the input box with the range caption, then the
// parse/clamp rules of the core (QelBorPromptsUnit.h), with the two-tone on a clamp.
#include <cstdint>
#include <string>

// False (value unchanged) when the entry cannot be read; true otherwise, with the value
// clamped into maximum..minimum (bounds in either order).
bool PromptNumberInRange(const std::string& prompt, uint32_t& value, uint32_t maximum, int base, uint32_t minimum);
bool PromptNumberInRange(const std::string& prompt, int32_t& value, int32_t maximum, int base, int32_t minimum);
