/*
 * Checks that presence changes sent as diffs lead an observing client to the same state the server
 * holds. A model of the client applies the joins and leaves of each diff, and two helpers reduce
 * the client and server states to sorted numbers per key for comparison. A long random run then
 * compares both sides after each step, since a wrong diff may do visible harm only at a later
 * change.
 */
#include "realtime/presence_state.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>

using namespace kivoro::backend::realtime;
using nlohmann::json;

namespace {

// The presence bookkeeping of the real client, including its habit of
// stripping `phx_ref` from the entries it already holds for a key whenever a
// join or leave callback runs for that key.
class ClientPresence {
public:
    // Handles joins before leaves, so a diff naming the same entry in both ends with it removed.
    // Both members must be present in the diff, because reading a missing key of a const JSON
    // object is not allowed.
    void apply(json const& diff)
    {
        for (auto const& [key, presence] : diff["joins"].items()) {
            std::vector<std::shared_ptr<Meta>> joined;
            for (auto const& meta : presence["metas"])
                joined.push_back(std::make_shared<Meta>(ref_of(meta), meta.value("v", -1)));
            auto current = m_state.find(key);
            if (current != m_state.end()) {
                std::vector<std::shared_ptr<Meta>> kept;
                // An old entry survives unless a joining one has the same ref. Two absent refs
                // also compare equal, so a joining entry without phx_ref replaces the entries
                // stripped earlier.
                for (auto const& old : current->second)
                    if (std::none_of(joined.begin(), joined.end(), [&](auto const& m) { return m->ref == old->ref; }))
                        kept.push_back(old);
                // Must come after the comparison above, which needs the old refs. The entries are
                // shared pointers, so those already copied into kept lose their refs too.
                for (auto const& old : current->second)
                    old->ref.reset();
                joined.insert(joined.begin(), kept.begin(), kept.end());
            }
            m_state[key] = std::move(joined);
        }
        for (auto const& [key, presence] : diff["leaves"].items()) {
            auto current = m_state.find(key);
            if (current == m_state.end())
                continue;
            std::vector<std::optional<std::string>> refs;
            for (auto const& meta : presence["metas"])
                refs.push_back(ref_of(meta));
            // A stripped entry can no longer be found by its former ref. A leave without phx_ref
            // yields an empty optional, which equals the ref of each stripped entry and removes
            // them together.
            std::erase_if(current->second, [&](auto const& m) { return std::find(refs.begin(), refs.end(), m->ref) != refs.end(); });
            for (auto const& remaining : current->second)
                remaining->ref.reset();
            // Drops a key with no entries left, so that the client does not keep an alice the
            // server has forgotten.
            if (current->second.empty())
                m_state.erase(current);
        }
    }

    std::map<std::string, std::vector<int>> payloads() const
    {
        std::map<std::string, std::vector<int>> result;
        for (auto const& [key, metas] : m_state) {
            for (auto const& meta : metas)
                result[key].push_back(meta->v);
            // Sorted because the client and server may hold the same payloads in a different
            // order; the comparison concerns content only.
            std::sort(result[key].begin(), result[key].end());
        }
        return result;
    }

private:
    struct Meta {
        Meta(std::optional<std::string> r, int value)
            : ref(std::move(r))
            , v(value)
        {
        }
        std::optional<std::string> ref;
        int v;
    };
    static std::optional<std::string> ref_of(json const& meta)
    {
        return meta.contains("phx_ref") ? std::optional<std::string>(meta["phx_ref"].get<std::string>()) : std::nullopt;
    }
    std::map<std::string, std::vector<std::shared_ptr<Meta>>> m_state;
};

std::map<std::string, std::vector<int>> server_payloads(PresenceState const& presence)
{
    std::map<std::string, std::vector<int>> result;
    // Kept in a named variable because items() refers to the object it walks, which has to outlive
    // the loop.
    auto const state = presence.state();
    for (auto const& [key, entry] : state.items()) {
        for (auto const& meta : entry["metas"])
            result[key].push_back(meta["v"].get<int>());
        std::sort(result[key].begin(), result[key].end());
    }
    return result;
}

}

TEST(PresenceState, OneKeyHoldsOnePayloadPerSocket)
{
    PresenceState presence;
    (void)presence.track(1, "alice", { { "v", 1 } });
    (void)presence.track(2, "alice", { { "v", 2 } });
    EXPECT_EQ(server_payloads(presence), (std::map<std::string, std::vector<int>> { { "alice", { 1, 2 } } }));
    // Removing socket 1 must announce only its own payload, even though socket 2 still holds the
    // same key.
    auto diff = presence.untrack(1);
    ASSERT_TRUE(diff);
    EXPECT_EQ((*diff)["leaves"]["alice"]["metas"][0]["v"], 1);
    EXPECT_FALSE(presence.untrack(1)) << "a second untrack has nothing to say";
}

// Whatever the order of tracks, re-tracks, key changes and leaves, an observer
// that joined before all of it and applies every diff ends with our state.
TEST(PresenceState, ObserversConvergeOnTheServerState)
{
    // The fixed seed gives the same sequence on each run, so the step number in a failure can be
    // reproduced.
    std::mt19937 random(12345);
    PresenceState presence;
    ClientPresence observer;
    char const* keys[] = { "alice", "bob" };
    int version = 0;
    for (int step = 0; step < 2000; ++step) {
        // Four owners share two keys, so collisions, re-tracks and key changes come up often.
        // About one step in three is an untrack, which yields no diff if that owner is not
        // tracked.
        uint64_t owner = 1 + random() % 4;
        if (random() % 3 == 0) {
            if (auto diff = presence.untrack(owner))
                observer.apply(*diff);
        } else {
            // The growing version makes each payload unique, so a stale entry left on the observer
            // cannot pass for the current one.
            observer.apply(presence.track(owner, keys[random() % 2], { { "v", ++version } }));
        }
        ASSERT_EQ(observer.payloads(), server_payloads(presence)) << "after step " << step;
    }
}
