// Rt60P: the Rt63 card console.
#include "inhouse/ProgramShell.h"
#include "rt63/TRt63AppMainForm.h"

int main(int argc, char** argv) {
    inhouse::ProgramShell shell(argc, argv, {"Rt60P", "Rt63 Application", "Protect Rt60PApp"});
    return shell.Run([] {
        auto form = std::make_unique<rt63::TRt63AppMainForm>();
        // The raw pointer is taken before the move, because form is empty afterwards; the shutdown
        // callback reaches the form through it while the ProgramWindow owns the form.
        auto* f = form.get();
        return inhouse::ProgramWindow{std::move(form), [f] { f->ShutDown(); }};
    });
}
