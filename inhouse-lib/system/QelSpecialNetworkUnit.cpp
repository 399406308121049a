/*
 * Picks one entry out of the report facts' adapter list and hands back its fields, with the
 * adapter's type code turned into text by AdapterTypeText. Each call to GetAdapterInfo reads the
 * facts afresh through CurrentPcReportFacts, so a walk over n = 0, 1, ... follows whatever facts
 * source is set at that moment. A failed list read is logged and ends the walk.
 */
#include "inhouse/QelSpecialNetworkUnit.h"

#include <algorithm>

#include "inhouse/PcReportFacts.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace inhouse {

// A code outside the switch comes back with its number, so 131 gives "Unknown type 131".
std::string AdapterTypeText(uint32_t type) {
    switch (type) {
    case 1: return "Other";
    case 6: return "Ethernet";
    case 9: return "Token Ring";
    case 15: return "FDDI";
    case 23: return "PPP";
    case 24: return "Lookback";
    case 28: return "Slip";
    default: return "Unknown type " + FormatFixedCompact(type, 9, 0);
    }
}

}  // namespace inhouse

bool GetAdapterInfo(int n, int32_t& index, std::string& typeText, std::string& name, std::string& description,
                    std::vector<uint8_t>& address, std::string& ipAddress, std::string& ipMask, std::string& gateway) {
    const inhouse::PcReportFacts facts = inhouse::CurrentPcReportFacts();
    if (facts.adapterError != 0) {
        LogMessage("GetAdaptersInfo failed with error: " + FormatFixedCompact(facts.adapterError, 9, 0), 1);
        return false;
    }
    // A negative n and an n at or past the list's end both end the walk without touching the
    // out-parameters.
    if (n < 0 || size_t(n) >= facts.adapters.size()) return false;
    const auto& a = facts.adapters[size_t(n)];
    index = int32_t(a.comboIndex);
    typeText = inhouse::AdapterTypeText(a.type);
    name = a.name;
    description = a.description;
    // At most seven address bytes are copied. A seven-byte address comes through whole; a
    // three-byte one stays three.
    address.assign(a.address.begin(), a.address.begin() + std::min<size_t>(a.address.size(), 7));
    ipAddress = a.ipAddress;
    ipMask = a.ipMask;
    gateway = a.gateway;
    return true;
}
