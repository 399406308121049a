// Rt61P: the Rt61 card console.
#include "inhouse/ProgramShell.h"
#include "rt61/TRt61AppMainForm.h"

// Hands the shell a factory for the main form; the shutdown lambda reaches the form through a
// pointer taken before the move.
int main(int argc, char** argv) {
    inhouse::ProgramShell shell(argc, argv, {"Rt61P", "Rt61 Application", "Protect Rt61App"});
    return shell.Run([] {
        auto form = std::make_unique<rt61::TRt61AppMainForm>();
        auto* f = form.get();
        return inhouse::ProgramWindow{std::move(form), [f] { f->ShutDown(); }};
    });
}
