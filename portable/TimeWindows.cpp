#include "portable/Time.h"

namespace t55::portable {

// The C runtime has no tm_gmtoff: the difference between the moment's local and UTC fields,
// both read back as if UTC.
long UtcOffsetSeconds(std::time_t moment) {
    std::tm local{};
    std::tm utc{};
    if (::localtime_s(&local, &moment) != 0 || ::gmtime_s(&utc, &moment) != 0) {
        return 0;
    }
    return static_cast<long>(::_mkgmtime(&local) - ::_mkgmtime(&utc));
}

std::time_t UtcSeconds(std::tm& fields) {
    return ::_mkgmtime(&fields);
}

}  // namespace t55::portable
