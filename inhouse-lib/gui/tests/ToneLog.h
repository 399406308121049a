#pragma once
// Records the speaker's tones for one test so nothing waits on a sound.
#include <utility>
#include <vector>

#include "platform/Sound.h"

namespace inhouse {

struct ToneLog {
    std::vector<std::pair<unsigned, unsigned>> tones;
    ToneLog() {
        platform::SetToneRecorder([this](unsigned f, unsigned ms) { tones.emplace_back(f, ms); });
    }
    ~ToneLog() { platform::SetToneRecorder(nullptr); }
    bool HeardTwoTone() const { return tones == std::vector<std::pair<unsigned, unsigned>>{{800, 50}, {700, 50}}; }
};

}  // namespace inhouse
