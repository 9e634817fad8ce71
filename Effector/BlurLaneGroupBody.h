// The body of the lane groups, written once for every vector width.
// BlurLaneGroup.cpp includes it once per instruction set, each time inside
// its own namespace and under its own target options, after defining there
//   Vec         kPixels pixels x 4 channels of uint32
//   zero(), load(const uint32_t*), add(Vec, Vec), sub(Vec, Vec),
//   store(uint32_t*, Vec)
// It has no includes of its own: everything it names is declared before.

// Adds the vector sums to the pixels' 64-bit sums.
inline void flush(Vec& level, Vec& nearer, WeightSums* sums)
{
    alignas(64) uint32_t l[4 * kPixels], n[4 * kPixels];
    store(l, level);
    store(n, nearer);
    for (int p = 0; p < kPixels; ++p) {
        for (int c = 0; c < 4; ++c) {
            sums[p].level[c] += l[4 * p + c];
            sums[p].nearer[c] += n[4 * p + c];
        }
    }
    level = zero();
    nearer = zero();
}

inline unsigned averages(const Group& g, uchar* out)
{
    const RowTables& t = *g.tables;
    int uLow = 255, uHigh = 0;
    for (int p = 0; p < kPixels; ++p) {
        uLow = std::min(uLow, int(g.depths[p]));
        uHigh = std::max(uHigh, int(g.depths[p]));
    }
    WeightSums sums[kPixels];
    Vec level = zero(), nearer = zero();
    // A stretch adds less than 2^26 to a 32-bit lane: 64 of them cannot
    // wrap it.
    int sinceFlush = 0;
    for (size_t i = 0; i < g.runCount; ++i) {
        const BlurByDepthFilter::Run& run = g.runs[i];
        const int py = g.paddedY + run.dy;
        const int a = g.paddedX + run.x0, b = g.paddedX + run.x1;
        // The pixels' stretches lie side by side: pixel p reads [a + p, b + p),
        // and its sums at columns a + p and b + p are the p-th in one load.
        switch (stretchKind(t, py, a, b + kPixels - 1, uLow, uHigh)) {
        case Stretch::Level: {
            const uint32_t* s = t.levelSums(py);
            level = add(level, sub(load(s + 4 * b), load(s + 4 * a)));
            break;
        }
        case Stretch::Nearer: {
            const uint32_t* s = t.nearerSums(py);
            nearer = add(nearer, sub(load(s + 4 * b), load(s + 4 * a)));
            break;
        }
        case Stretch::Mixed:
            for (int p = 0; p < kPixels; ++p)
                addNeighbours(t, py, a + p, b + p, g.depths[p], sums[p]);
            break;
        }
        if (++sinceFlush == 64) {
            flush(level, nearer, sums);
            sinceFlush = 0;
        }
    }
    flush(level, nearer, sums);
    unsigned empty = 0;
    for (int p = 0; p < kPixels; ++p)
        if (!weightedAverage(sums[p], g.depths[p], out + 4 * p))
            empty |= 1u << p;
    return empty;
}

inline void fullSums(const BlurByDepthFilter::Run* runs, size_t runCount, const RowTables& tables, int paddedX,
                     int paddedY, int32_t* sums)
{
    Vec total = zero();
    for (size_t i = 0; i < runCount; ++i) {
        const BlurByDepthFilter::Run& run = runs[i];
        const uint32_t* p = reinterpret_cast<const uint32_t*>(tables.reflectedSums(paddedY + run.dy));
        total = add(total, sub(load(p + 4 * (paddedX + run.x1)), load(p + 4 * (paddedX + run.x0))));
    }
    store(reinterpret_cast<uint32_t*>(sums), total);
}
