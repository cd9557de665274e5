#include "socketio/backoff.h"

#include <algorithm>
#include <cmath>

namespace sio {

int backoffDelayMs(int attempt, int minMs, int maxMs, double randomizationFactor, double random)
{
    // 2^30 seconds is far past any cap; a larger exponent would only grow towards infinity,
    // where "infinity minus infinity" turns the delay into NaN and then into 0 (a storm).
    const int exponent = std::clamp(attempt, 0, 30);
    double ms = double(std::max(minMs, 0)) * std::pow(2.0, exponent);
    if (randomizationFactor > 0) {
        const double deviation = std::floor(random * randomizationFactor * ms);
        const bool subtract = (static_cast<long long>(std::floor(random * 10)) & 1) == 0;
        ms = subtract ? ms - deviation : ms + deviation;
    }
    ms = std::min(ms, double(maxMs));
    return std::max(0, static_cast<int>(ms));
}

} // namespace sio
