/*
 * Keeps the process-wide bus choices in one function-local static and turns them into the setup
 * that each open of the emulated driver receives. The setters only store values. The factory's
 * lambda calls WinDriverDefaultSetup at every open, so a choice made after the factory is
 * installed still applies at the next open. UseWinDriverBus stores the folder and sysfs root and
 * then installs that factory.
 */
#include "windriver/WinDriverPciBus.h"

#include <utility>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"

namespace windriver {

namespace {

struct BusChoice {
    std::string startupFolder;  // empty: StartupDirectory, else the current folder
    std::string sysfsRoot = pcidrv::kDefaultSysfsRoot;
    bool readPlxEeprom = false;
    pcidrv::PlxEepromConsent eepromConsent;
};
BusChoice& Choice() {
    static BusChoice choice;
    return choice;
}

}  // namespace

pcidrv::DriverSetup WinDriverDefaultSetup() {
    pcidrv::DriverSetup setup;
    setup.startupFolder = Choice().startupFolder;
    // The folder falls back in two steps: first to StartupDirectory, then to the current folder
    // when StartupDirectory is empty too.
    if (setup.startupFolder.empty()) setup.startupFolder = StartupDirectory;
    if (setup.startupFolder.empty()) setup.startupFolder = platform::CurrentDirectory();
    setup.sysfsRoot = Choice().sysfsRoot;
    setup.readPlxEeprom = Choice().readPlxEeprom;
    setup.eepromConsent = Choice().eepromConsent;
    setup.log = [](const std::string& text, int code) { LogMessage(text, code); };
    return setup;
}

WinDriverDeviceFactory EmulatedPciDriverFactory() {
    // The setup is built inside the lambda rather than once here, which is why later changes to
    // the choices reach later opens.
    return []() -> std::unique_ptr<WinDriverDevice> { return pcidrv::OpenPciDriver(WinDriverDefaultSetup()); };
}

void UseWinDriverBus(const std::string& startupFolder, const std::string& sysfsRoot) {
    Choice().startupFolder = startupFolder;
    Choice().sysfsRoot = sysfsRoot;
    SetWinDriverDeviceFactory(EmulatedPciDriverFactory());
}

void SetWinDriverReadsPlxEeprom(bool on) { Choice().readPlxEeprom = on; }

void SetWinDriverEepromConsent(pcidrv::PlxEepromConsent ask) { Choice().eepromConsent = std::move(ask); }

}  // namespace windriver
