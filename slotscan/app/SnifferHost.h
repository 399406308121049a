#pragma once
// What the sniffer's window takes from its host: the PC report and the screen size. One
// file, so the window stays free of them.

namespace slotscan {

void SnifferLogPcInfo();
void SnifferReadScreenSize();

}  // namespace slotscan
