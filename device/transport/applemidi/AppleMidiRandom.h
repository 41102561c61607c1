#pragma once

namespace appleMidi
{

// A uniformly distributed integer from lo to hi inclusive, from one
// process-wide Mersenne Twister seeded once from /dev/urandom. Safe to call
// from any thread.
int random(int lo, int hi);

} // namespace appleMidi
