/*
 * Runs a table of download addresses against the manifest endpoint they are fetched for. HTTPS is
 * accepted with either endpoint, while plain http needs a loopback host on both sides.
 */
#include "facilities/updater/update-transport.h"

#include <gtest/gtest.h>

using namespace kivoro::updater;

TEST(UpdateTransport, PlainHttpOnlyBetweenLoopbackAddressesOfALocalBuild)
{
    // The endpoint stands for the kind of build: loopback http for a local one, HTTPS for a real
    // one.
    constexpr char local[] = "http://127.0.0.1:54321/storage/v1/object/public/uploads/releases/latest.json";
    constexpr char hosted[] = "https://project.example.co/storage/v1/object/public/uploads/releases/latest.json";
    struct Case {
        char const* url;
        char const* endpoint;
        bool allowed;
    } const cases[] = {
        { hosted, hosted, true },
        { "https://cdn.example.net/kivoro-setup", hosted, true },
        { "https://127.0.0.1:8443/x", local, true },
        { local, local, true },
        { "http://localhost:9/x", local, true },
        { "http://[::1]:9/x", local, true },
        { "http://127.9.8.7/x", local, true },
        // A real build never fetches plain http, not even from this machine.
        { "http://127.0.0.1:54321/x", hosted, false },
        { "http://project.example.co/x", hosted, false },
        // A local build fetches plain http from this machine only.
        { "http://example.net/kivoro-setup", local, false },
        { "http://127.0.0.1@example.net/x", local, false },
        { "http://127.0.0.1.example.net/x", local, false },
        { "http://127.0.0.256/x", local, false },
        { "http://localhost.example.net/x", local, false },
        { "http://example.net/x", "http://example.net/latest.json", false },
        { "ftp://127.0.0.1/x", local, false },
        { "file:///tmp/kivoro-setup", local, false },
        { "https://", hosted, false },
    };
    // Compares in both directions, so a wrongly refused address fails the test too.
    for (auto const& [url, endpoint, allowed] : cases)
        EXPECT_EQ(!check_update_address(url, endpoint).is_error(), allowed) << url << " from " << endpoint;
}
