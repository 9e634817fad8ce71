// The minimum cut: against an exhaustive search on small graphs, including
// its choice among equal cuts, and with and without the bulk pushes on the
// graphs of flat image regions that they are for.
#include "stereo/MinCut.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Edge {
    int i, j, capacity, reverse;
};

struct Problem {
    std::vector<int> source, sink; // terminal weights per node
    std::vector<Edge> edges;
};

using Sides = std::vector<bool>; // true: sink side

int64_t costOf(const Problem& p, const Sides& sinkSide)
{
    int64_t cost = 0;
    for (size_t v = 0; v < p.source.size(); ++v)
        cost += sinkSide[v] ? p.source[v] : p.sink[v];
    for (const Edge& e : p.edges) {
        if (!sinkSide[size_t(e.i)] && sinkSide[size_t(e.j)])
            cost += e.capacity;
        if (!sinkSide[size_t(e.j)] && sinkSide[size_t(e.i)])
            cost += e.reverse;
    }
    return cost;
}

// Every assignment; of the cheapest, the one with the fewest nodes on the
// sink side (the minimum cuts' sink sides are closed under intersection,
// so it is unique).
Sides exhaustive(const Problem& p)
{
    const int n = int(p.source.size());
    int64_t best = std::numeric_limits<int64_t>::max();
    Sides answer;
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
        Sides s(static_cast<size_t>(n));
        for (int v = 0; v < n; ++v)
            s[size_t(v)] = (bits >> v) & 1u;
        const int64_t cost = costOf(p, s);
        if (cost < best ||
            (cost == best && __builtin_popcount(bits) < int(std::count(answer.begin(), answer.end(), true)))) {
            best = cost;
            answer = s;
        }
    }
    return answer;
}

Sides solved(const Problem& p, MinCut::BulkPushes mode, bool* pushedInBulk = nullptr)
{
    MinCut cut(1, 1); // grows as needed
    cut.setBulkPushes(mode);
    for (size_t v = 0; v < p.source.size(); ++v) {
        cut.addNode();
        cut.addTerminalWeights(int(v), p.source[v], p.sink[v]);
    }
    for (const Edge& e : p.edges)
        cut.addEdge(e.i, e.j, e.capacity, e.reverse);
    cut.solve();
    if (pushedInBulk)
        *pushedInBulk = cut.pushedInBulk();
    Sides s(p.source.size());
    for (size_t v = 0; v < s.size(); ++v)
        s[v] = cut.onSinkSide(int(v));
    return s;
}

std::string text(const Sides& s)
{
    std::string t;
    for (bool b : s)
        t += b ? 'T' : 's';
    return t;
}

// A w x h grid: every node with a small source weight, strong edges both
// ways, and a few nodes on the right with large sink weights; the weights
// of flat regions in a move of the stereo matcher.
Problem flatGrid(int w, int h, int small, int strong, int large, cv::RNG& rng)
{
    Problem p;
    const int n = w * h;
    p.source.assign(size_t(n), small);
    p.sink.assign(size_t(n), 0);
    for (int k = 0; k < 4; ++k)
        p.sink[size_t(rng.uniform(0, h) * w + w - 1 - rng.uniform(0, 3))] += large;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x + 1 < w)
                p.edges.push_back({y * w + x, y * w + x + 1, strong, strong});
            if (y + 1 < h)
                p.edges.push_back({y * w + x, (y + 1) * w + x, strong, strong});
        }
    }
    return p;
}

} // namespace

TEST(MinCutTest, FindsTheCheapestCutWithTheSmallestSinkSide)
{
    cv::RNG rng(31);
    for (int trial = 0; trial < 300; ++trial) {
        // Few distinct values, so that equal cuts are common.
        const int n = 2 + trial % 8;
        Problem p;
        for (int v = 0; v < n; ++v) {
            p.source.push_back(rng.uniform(-2, 4) * 3);
            p.sink.push_back(rng.uniform(-2, 4) * 3);
        }
        const int edges = rng.uniform(0, 2 * n);
        for (int e = 0; e < edges; ++e) {
            const int i = rng.uniform(0, n), j = (i + rng.uniform(1, n)) % n;
            if (i == j)
                continue;
            p.edges.push_back({i, j, rng.uniform(0, 4) * 3, trial % 3 == 0 ? 0 : rng.uniform(0, 4) * 3});
        }
        const std::string expected = text(exhaustive(p));
        EXPECT_EQ(text(solved(p, MinCut::BulkPushes::Never)), expected) << "trial " << trial;
        EXPECT_EQ(text(solved(p, MinCut::BulkPushes::Always)), expected) << "trial " << trial;
    }
}

TEST(MinCutTest, BulkPushesLeaveTheAnswerOfFlatRegionsAsItWas)
{
    cv::RNG rng(5);
    struct Case {
        const char* name;
        int small, strong, large;
        bool flat; // whether the automatic choice pushes in bulk
    } cases[] = {
        {"sinks can take everything", 3, 400, 2000, true},
        {"sinks too small: the region stays on the source side", 3, 400, 200, true},
        {"weights just under half the edges", 199, 400, 20000, true},
        {"weights at half the edges", 200, 400, 20000, false},
        {"large weights everywhere", 400, 400, 2000, false},
    };
    for (const Case& c : cases) {
        Problem p = flatGrid(40, 30, c.small, c.strong, c.large, rng);
        // Some nodes with the opposite pull, and a few weak edges.
        for (int k = 0; k < 20; ++k)
            p.sink[size_t(rng.uniform(0, int(p.sink.size())))] += c.small * 2;
        for (int k = 0; k < 20; ++k)
            p.edges[size_t(rng.uniform(0, int(p.edges.size())))].reverse = 0;
        const Sides plain = solved(p, MinCut::BulkPushes::Never);
        bool pushed = false;
        EXPECT_EQ(text(solved(p, MinCut::BulkPushes::Automatic, &pushed)), text(plain)) << c.name;
        EXPECT_EQ(pushed, c.flat) << c.name;
        EXPECT_EQ(text(solved(p, MinCut::BulkPushes::Always)), text(plain)) << c.name;
    }
}
