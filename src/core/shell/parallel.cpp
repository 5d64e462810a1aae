/*
 * Splits work into a bounded number of parts and runs them on short-lived threads, holding
 * exceptions back until the threads are joined.
 */
#include "core/shell/parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvane {

size_t parallelWidth()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

size_t parallelParts(size_t items, size_t perPart)
{
    // With four hardware threads, 1000 items at 300 a part give 3 parts; 100 items divide to 0,
    // which is raised to 1.
    return std::clamp<size_t>(perPart ? items / perPart : items, 1, parallelWidth());
}

void parallelFor(size_t parts, const std::function<void(size_t k)>& part)
{
    // Each part writes only its own slot, so no lock is needed.
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](size_t k) {
        try {
            part(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    std::vector<size_t> here;
    workers.reserve(parts);
    for (size_t k = 1; k < parts; ++k) {
        try {
            workers.emplace_back(run, k);
        } catch (const std::system_error&) {
            here.push_back(k);
        }
    }
    if (parts > 0)
        run(0);
    for (const size_t k : here)
        run(k);
    // run() catches what a part throws, so a failed part cannot skip this join; destroying a
    // joinable thread would end the program.
    for (std::thread& t : workers)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace tolvane
