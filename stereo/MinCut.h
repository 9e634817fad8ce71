// An s-t minimum cut over a directed graph, solved exactly with the
// Boykov-Kolmogorov max-flow code (libmaxflow), with its conventions: a node
// on the sink side pays its source weight, one on the source side its sink
// weight, and an edge i -> j counts when i is on the source side and j on
// the sink side. Where several cuts are minimal, the answer is the one with
// the fewest nodes on the sink side (the nodes that can still send flow to
// the sink once the flow is maximal); it depends on the costs of the cuts
// alone, not on how the flow was found.
//
// The path search has a bad case: thousands of nodes with small terminal
// weights joined by strong edges, as in flat image regions where every
// choice costs about the same. Each small weight then needs a path of its
// own, a long one where the large weights that take it up are few and far
// away, and one cut can take a second.
// Such graphs are first relieved by bulk pushes along breadth-first layers:
// surplus towards the nearest deficits, then deficits back towards the
// nearest surplus, each node passing on at once what it gathered. A push of
// f along i -> j moves f of terminal weight from i to j and f of capacity
// from i -> j to j -> i, which leaves the cost of every cut, and so the
// answer, as it was; the path search then finishes what is left.
#pragma once

#include <maxflow.h>

#include <cstdint>
#include <memory>
#include <vector>

class MinCut {
public:
    // Automatic: bulk pushes when at least a quarter of the nodes have a
    // nonzero terminal weight below half the weakest edge. (Graphs of
    // textured images have a few percent such nodes; there the plain search
    // is quicker.)
    enum class BulkPushes { Automatic, Always, Never };

    // Sizes to reserve; the graph grows beyond them as needed.
    MinCut(int nodesHint, int edgesHint);
    ~MinCut();
    MinCut(const MinCut&) = delete;
    MinCut& operator=(const MinCut&) = delete;

    void setBulkPushes(BulkPushes mode) { m_bulkPushes = mode; }

    // Drops every node and edge.
    void reset();
    // The adding calls are many per cut and kept inline.
    int addNode() { return m_pGraph->add_node(); }
    int nodeCount() const { return m_pGraph->get_node_num(); }
    // Weights may be negative; they add up over calls.
    void addTerminalWeights(int node, int source, int sink) { m_pGraph->add_tweights(node, source, sink); }
    // capacity: i -> j, reverse: j -> i; both 0 or more, their sum within
    // the int range.
    void addEdge(int i, int j, int capacity, int reverse) { m_pGraph->add_edge(i, j, capacity, reverse); }

    // Finds the cut; onSinkSide then tells each node's side.
    void solve();
    bool onSinkSide(int node) const;
    // Whether the last solve made bulk pushes.
    bool pushedInBulk() const { return m_bPushedInBulk; }

private:
    bool needsBulkPushes() const;
    // Copies the graph out (takeGraph) and the pushed weights and
    // capacities back (returnGraph).
    void takeGraph();
    void returnGraph();
    void buildAdjacency();
    // Breadth-first layers from the nodes in deficit (over arcs with room
    // towards them) or from those with surplus (over arcs with room away
    // from them); m_order gets the nodes reached, layer by layer.
    void layer(bool fromDeficits);
    void routeSurplus();
    void drawDeficits();
    void push(int arc, int64_t amount);

    BulkPushes m_bulkPushes = BulkPushes::Automatic;
    bool m_bPushedInBulk = false;
    // Scratch for bulk pushes.
    std::vector<int64_t> m_surplus; // per node: source weight minus sink weight
    std::vector<int> m_head;        // per arc: arc 2e is edge e forwards, 2e + 1 backwards
    std::vector<int> m_capacity;    // per arc, what is left of it
    std::vector<int> m_firstArc;    // per node, into m_arcs (one more entry than nodes)
    std::vector<int> m_arcs;        // the arcs leaving each node
    std::vector<int> m_layer;
    std::vector<int> m_order;
    std::unique_ptr<maxflow::Graph_III> m_pGraph;
};
