/*
 * Plays two speaker ticks 10 ms apart, with the pause taken through the platform's sound layer.
 */
#include "console/DoubleTick.h"

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Sound.h"

namespace console {

void DoubleTick() {
    SpeakerTick();
    platform::PauseMs(10);
    SpeakerTick();
}

}  // namespace console
