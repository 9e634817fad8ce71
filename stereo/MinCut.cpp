/*
 * Implements MinCut on top of a libmaxflow graph. solve first decides whether to make bulk pushes;
 * if so, takeGraph copies terminal weights and residual capacities into flat scratch arrays,
 * buildAdjacency indexes the arcs leaving each node, routeSurplus and drawDeficits push along
 * breadth-first layers, and returnGraph writes the results back before the library's max-flow
 * search runs. The steps must run in that order, since each reads the scratch vectors filled by
 * the one before.
 */
#include "stereo/MinCut.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Layer mark of a node not yet reached by the breadth-first search.
constexpr int kUnreached = -1;
// Bulk pushes keep every node's weight within this (where it starts
// within), so that what is handed back to the int-weighted graph fits.
constexpr int64_t kWeightLimit = int64_t(1) << 30;

} // namespace

// Clamping to 1 keeps the reservation positive when a hint is zero or negative.
MinCut::MinCut(int nodesHint, int edgesHint)
    : m_pGraph(std::make_unique<maxflow::Graph_III>(std::max(nodesHint, 1), std::max(edgesHint, 1)))
{}

MinCut::~MinCut() = default;

void MinCut::reset()
{
    m_pGraph->reset();
    // Cleared so pushedInBulk reads false until the next solve.
    m_bPushedInBulk = false;
}

bool MinCut::needsBulkPushes() const
{
    if (m_bulkPushes != BulkPushes::Automatic)
        return m_bulkPushes == BulkPushes::Always;
    maxflow::Graph_III& g = *m_pGraph;
    // With no arc of positive capacity, weakest stays at the int maximum and every node with a
    // nonzero weight counts as small.
    int weakest = std::numeric_limits<int>::max();
    maxflow::Graph_III::arc_id arc = g.get_first_arc();
    for (int a = g.get_arc_num(); a > 0; --a, arc = g.get_next_arc(arc)) {
        const int c = g.get_rcap(arc);
        // Zero-capacity arcs, such as one-way edges' reverse arcs, are skipped so they do not make
        // weakest zero.
        if (c > 0 && c < weakest)
            weakest = c;
    }
    const int nodes = nodeCount();
    int small = 0;
    for (int v = 0; v < nodes; ++v) {
        const int64_t s = g.get_trcap(v);
        if (s != 0 && 2 * std::abs(s) < weakest)
            ++small;
    }
    // Example: 1000 nodes with 250 small ones gives 1000 >= 1000, so bulk pushes are made.
    return 4 * int64_t(small) >= nodes;
}

void MinCut::takeGraph()
{
    maxflow::Graph_III& g = *m_pGraph;
    const int nodes = nodeCount();
    m_surplus.resize(size_t(nodes));
    for (int v = 0; v < nodes; ++v)
        m_surplus[size_t(v)] = g.get_trcap(v);
    // Arcs come in the order added, each edge forwards then backwards.
    const size_t arcs = size_t(g.get_arc_num());
    m_head.resize(arcs);
    m_capacity.resize(arcs);
    maxflow::Graph_III::arc_id arc = g.get_first_arc();
    for (size_t a = 0; a < arcs; ++a, arc = g.get_next_arc(arc)) {
        int tail = 0;
        // The tail is discarded; buildAdjacency recovers it from the partner arc.
        g.get_arc_ends(arc, tail, m_head[a]);
        m_capacity[a] = g.get_rcap(arc);
    }
}

void MinCut::returnGraph()
{
    maxflow::Graph_III& g = *m_pGraph;
    for (size_t v = 0; v < m_surplus.size(); ++v)
        g.set_trcap(int(v), int(m_surplus[v]));
    maxflow::Graph_III::arc_id arc = g.get_first_arc();
    for (size_t a = 0; a < m_capacity.size(); ++a, arc = g.get_next_arc(arc))
        g.set_rcap(arc, m_capacity[a]);
}

void MinCut::buildAdjacency()
{
    const size_t nodes = m_surplus.size();
    // Counting sort: entry v + 1 first counts the arcs leaving v, then the prefix sums turn the
    // counts into start offsets.
    m_firstArc.assign(nodes + 1, 0);
    // The tail of arc a is the head of its partner a ^ 1.
    for (size_t a = 0; a < m_head.size(); ++a)
        ++m_firstArc[size_t(m_head[a ^ 1]) + 1];
    for (size_t v = 0; v < nodes; ++v)
        m_firstArc[v + 1] += m_firstArc[v];
    m_arcs.resize(m_head.size());
    // next holds each node's write position, starting at its offset.
    std::vector<int> next(m_firstArc.begin(), m_firstArc.end() - 1);
    for (size_t a = 0; a < m_head.size(); ++a)
        m_arcs[size_t(next[size_t(m_head[a ^ 1])]++)] = int(a);
}

void MinCut::layer(bool fromDeficits)
{
    const size_t nodes = m_surplus.size();
    // Layer 0 is every node in deficit (or with surplus); each reached node gets its layer only
    // once, from the first arc that reaches it.
    m_layer.assign(nodes, kUnreached);
    m_order.clear();
    for (size_t v = 0; v < nodes; ++v) {
        if (fromDeficits ? m_surplus[v] < 0 : m_surplus[v] > 0) {
            m_layer[v] = 0;
            m_order.push_back(int(v));
        }
    }
    for (size_t k = 0; k < m_order.size(); ++k) {
        const int w = m_order[k];
        for (int i = m_firstArc[size_t(w)]; i < m_firstArc[size_t(w) + 1]; ++i) {
            const int a = m_arcs[size_t(i)];
            const int u = m_head[size_t(a)];
            // Towards deficits flow would run u -> w (the partner arc), away
            // from surplus w -> u.
            const int room = m_capacity[size_t(fromDeficits ? a ^ 1 : a)];
            if (room > 0 && m_layer[size_t(u)] == kUnreached) {
                m_layer[size_t(u)] = m_layer[size_t(w)] + 1;
                m_order.push_back(u);
            }
        }
    }
}

void MinCut::push(int arc, int64_t amount)
{
    // The cast is exact because callers never push more than the arc's remaining capacity.
    m_capacity[size_t(arc)] -= int(amount);
    m_capacity[size_t(arc ^ 1)] += int(amount);
    m_surplus[size_t(m_head[size_t(arc ^ 1)])] -= amount;
    m_surplus[size_t(m_head[size_t(arc)])] += amount;
}

// Farthest layers first, so that each node passes on everything it has
// gathered from behind it in one go.
void MinCut::routeSurplus()
{
    layer(true);
    // Walking m_order backwards visits the farthest layers first; layer-0 nodes are in deficit, so
    // the surplus test stops them at once.
    for (size_t k = m_order.size(); k-- > 0;) {
        const int v = m_order[k];
        const int target = m_layer[size_t(v)] - 1;
        for (int i = m_firstArc[size_t(v)]; i < m_firstArc[size_t(v) + 1] && m_surplus[size_t(v)] > 0; ++i) {
            const int a = m_arcs[size_t(i)];
            const int u = m_head[size_t(a)];
            if (m_layer[size_t(u)] != target || m_capacity[size_t(a)] == 0)
                continue;
            // Limited by what v holds, by the arc's room, and by how much more u can hold within
            // kWeightLimit.
            const int64_t amount =
                std::min({m_surplus[size_t(v)], int64_t(m_capacity[size_t(a)]), kWeightLimit - m_surplus[size_t(u)]});
            if (amount > 0)
                push(a, amount);
        }
    }
}

void MinCut::drawDeficits()
{
    layer(false);
    for (size_t k = m_order.size(); k-- > 0;) {
        const int v = m_order[k];
        const int target = m_layer[size_t(v)] - 1;
        for (int i = m_firstArc[size_t(v)]; i < m_firstArc[size_t(v) + 1] && m_surplus[size_t(v)] < 0; ++i) {
            const int a = m_arcs[size_t(i)];
            const int u = m_head[size_t(a)];
            if (m_layer[size_t(u)] != target || m_capacity[size_t(a ^ 1)] == 0)
                continue;
            const int64_t amount = std::min(
                {-m_surplus[size_t(v)], int64_t(m_capacity[size_t(a ^ 1)]), kWeightLimit + m_surplus[size_t(u)]});
            if (amount > 0)
                push(a ^ 1, amount);
        }
    }
}

void MinCut::solve()
{
    // Kept so pushedInBulk can report it.
    m_bPushedInBulk = needsBulkPushes();
    if (m_bPushedInBulk) {
        takeGraph();
        buildAdjacency();
        routeSurplus();
        drawDeficits();
        // Written back before maxflow so the path search starts from the pushed weights and
        // capacities.
        returnGraph();
    }
    m_pGraph->maxflow();
}

bool MinCut::onSinkSide(int node) const
{
    return m_pGraph->what_segment(node) == maxflow::Graph_III::SINK;
}
