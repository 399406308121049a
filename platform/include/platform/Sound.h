#pragma once
// Tone output.  PlayTone blocks for the tone's duration, like the system beep it
// replaces; it sounds on the sound card when one opens and stays silent otherwise.
#include <functional>

namespace platform {

void PlayTone(unsigned frequencyHz, unsigned durationMs);
void PauseMs(unsigned durationMs);  // silence of the given length, also recorded

// Tests install a recorder: every tone and pause is then passed to it instead of
// being played or waited for.  (frequency 0 = pause)
using ToneRecorder = std::function<void(unsigned frequencyHz, unsigned durationMs)>;
void SetToneRecorder(ToneRecorder recorder);

}  // namespace platform
