// The adapter list's Windows back end: the system's adapter table (GetAdaptersAddresses), which
// names each adapter's gateways and, for one that uses DHCP, its DHCP server.
#if defined(_WIN32)

#include "net/AdapterList.h"
#include "net/HostWindows.h"

namespace t55::net {

std::vector<RawAdapter> ReadSystemAdapters() {
    std::vector<AdapterRecord> records;
    for (windowsnet::HostInterface& host : windowsnet::ReadHostInterfaces()) {
        records.push_back(std::move(host.Record));
    }
    return RawAdaptersOfRecords(records);
}

}  // namespace t55::net

#endif  // _WIN32
