// Serving every asset of the compiled-in table (what the main page and the overlay load, and the rest): the
// whole table per round, decompression included, as the scheme handler does it. Prints the median round.
#include "assets/asset-router.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    auto const& table = kivoro::assets::compiled_in_pages();
    std::vector<std::string> paths;
    std::size_t bytes = 0;
    for (auto const& entry : table.slots()) {
        if (entry.compressed) {
            paths.emplace_back(entry.path);
            bytes += entry.original_size;
        }
    }
    constexpr int rounds = 200;
    std::vector<double> round_ms;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (auto const& path : paths) {
            auto served = kivoro::assets::serve_asset(table, path);
            if (served.is_error()) {
                std::fprintf(stderr, "%s\n", served.error().message.c_str());
                return 1;
            }
        }
        round_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(round_ms.begin(), round_ms.end());
    std::printf("asset table: %zu assets, %.1f KiB decompressed; serving all of them: median %.2f ms, p95 %.2f ms per round (target <= 20 ms)\n",
        paths.size(), bytes / 1024.0, round_ms[rounds / 2], round_ms[rounds * 95 / 100]);
}
