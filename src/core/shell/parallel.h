#pragma once
// The one way the core spreads a piece of work over threads: a fixed number
// of parts, part 0 on the calling thread and each other on a thread of its
// own, all ended before the call returns. No pool: the callers wait for the
// parts anyway, and a part never waits for a queue that another fan-out (or
// an Open on a worker thread) might be holding.
#include <cstddef>
#include <functional>

namespace tolvane {

// How many parts a fan-out over memory-bound work uses at most: the machine's
// hardware threads, between 1 and 8.
size_t parallelWidth();

// The number of parts for `items` items of which each part should get at
// least `perPart`: between 1 and parallelWidth().
size_t parallelParts(size_t items, size_t perPart);

// Runs part(k) for every k in [0, parts) and returns when all have ended. An
// exception from a part is rethrown here (that of the lowest k) once every
// part has ended; a thread that cannot be started leaves its part to the
// calling thread.
void parallelFor(size_t parts, const std::function<void(size_t k)>& part);

} // namespace tolvane
