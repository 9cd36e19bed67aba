#include "portable/Time.h"

namespace t55::portable {

long UtcOffsetSeconds(std::time_t moment) {
    std::tm local{};
    if (::localtime_r(&moment, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

std::time_t UtcSeconds(std::tm& fields) {
    return ::timegm(&fields);
}

}  // namespace t55::portable
