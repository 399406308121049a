// Slotscan: the PCI bus sniffer's window program.
#include "inhouse/ProgramShell.h"
#include "slotscan/MainForm.h"
#include "slotscan/SnifferHost.h"
#include "windriver/WinDriverPciBus.h"

int main(int argc, char** argv) {
    inhouse::ProgramShell shell(argc, argv, {"Slotscan", "", slotscan::kSnifferInstanceName});
    return shell.Run([] {
        // The driver layer opens what this factory makes; it must be in place before the
        // window's first sniff.
        windriver::SetWinDriverDeviceFactory(windriver::EmulatedPciDriverFactory());
        auto form = std::make_unique<TMainForm>();
        auto* f = form.get();
        return inhouse::ProgramWindow{std::move(form), [f] { f->CloseSniffer(); }};
    });
}
