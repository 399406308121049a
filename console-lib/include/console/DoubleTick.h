#pragma once
// The consoles' acknowledgement that a setup went to a card: tick, 10 ms, tick. The
// pause goes through the tone layer, so a recorder sees it and tests never wait.
namespace console {

void DoubleTick();

}  // namespace console
