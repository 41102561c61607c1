#include "device/transport/applemidi/AppleMidiRandom.h"

#include <mutex>
#include <random>

namespace appleMidi
{

int random(int lo, int hi)
{
    // Engines of different managers can draw at the same time, so the draws
    // are serialised too, not only the seeding.
    static std::mutex lock;
    static std::mt19937 generator = [] {
        std::random_device device("/dev/urandom");
        return std::mt19937(device());
    }();
    std::lock_guard<std::mutex> guard(lock);
    std::uniform_int_distribution<int> distribution(lo, hi);
    return distribution(generator);
}

} // namespace appleMidi
