// The body of the lane groups, written once for every vector width.
// BlurLaneGroup.cpp includes it once per instruction set, each time inside
// its own namespace and under its own target options, after defining there
//   Vec         kPixels pixels x 4 channels of uint32, with zero(),
//               load(const uint32_t*), add, sub, store(uint32_t*, Vec),
//               addPixel(Vec&, hi, lo, p): adds hi[c] - lo[c] to pixel p,
//               and addToAll(Vec&, hi, lo): the same to every pixel
//   Chunk       kChunk pixels x 4 channels of int16, with zeroChunk(),
//               loadChunk(const uchar*) (widened bytes), addChunk, subChunk
//   Wide        the same in int32, with zeroWide(), addWide(Wide, Chunk)
//               and storeWide(int32_t*, Wide)
//   averageAll(const int32_t* sums, int n, const Averager&, uchar* out)
//               n sums averaged into n bytes (n may be 0)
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

// Adds the neighbours [a, b) of padded row py to the sums of pixel p, of
// depth u, stretch by stretch of one kind.
inline void addStretches(const RowTables& t, int py, int a, int b, int u, int p, Vec& level, Vec& nearer)
{
    const uchar* depth = t.depth(py);
    const uint32_t* levelSums = t.levelSums(py);
    const uint32_t* nearerSums = t.nearerSums(py);
    for (int k = a; k < b;) {
        const bool isNearer = depth[k] > u;
        const int e = stretchEnd(depth, k + 1, b, u, isNearer, t.width());
        if (isNearer)
            addPixel(nearer, nearerSums + 4 * e, nearerSums + 4 * k, p);
        else
            addPixel(level, levelSums + 4 * e, levelSums + 4 * k, p);
        k = e;
    }
}

// Adds the neighbours of every pixel of a group all of one depth u in padded
// row py, pixel p reading [a + p, b + p). Their stretches of one kind start
// and end at the same columns, so the row is walked once: a stretch within
// every pixel's reach adds to all of them at once, one at either end adds
// to each pixel its own part of it, if any.
inline void addSharedStretches(const RowTables& t, int py, int a, int b, int u, Vec& level, Vec& nearer)
{
    const uchar* depth = t.depth(py);
    const uint32_t* levelSums = t.levelSums(py);
    const uint32_t* nearerSums = t.nearerSums(py);
    const int end = b + kPixels - 1;
    for (int k = a; k < end;) {
        const bool isNearer = depth[k] > u;
        const int e = stretchEnd(depth, k + 1, end, u, isNearer, t.width());
        const uint32_t* sums = isNearer ? nearerSums : levelSums;
        Vec& acc = isNearer ? nearer : level;
        if (k >= a + kPixels - 1 && e <= b) {
            addToAll(acc, sums + 4 * e, sums + 4 * k);
        } else {
            for (int p = 0; p < kPixels; ++p) {
                const int lo = std::clamp(k, a + p, b + p), hi = std::clamp(e, a + p, b + p);
                if (hi > lo)
                    addPixel(acc, sums + 4 * hi, sums + 4 * lo, p);
            }
        }
        k = e;
    }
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
    // A kernel row adds less than 2^26 to a 32-bit lane: 64 of them cannot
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
            if (kPixels == 1) {
                addStretches(t, py, a, b, g.depths[0], 0, level, nearer);
                break;
            }
            if (uLow == uHigh) {
                addSharedStretches(t, py, a, b, uLow, level, nearer);
                break;
            }
            for (int p = 0; p < kPixels; ++p) {
                const int u = g.depths[p];
                switch (stretchKind(t, py, a + p, b + p, u, u)) {
                case Stretch::Level:
                    addPixel(level, t.levelSums(py) + 4 * (b + p), t.levelSums(py) + 4 * (a + p), p);
                    break;
                case Stretch::Nearer:
                    addPixel(nearer, t.nearerSums(py) + 4 * (b + p), t.nearerSums(py) + 4 * (a + p), p);
                    break;
                case Stretch::Mixed: addStretches(t, py, a + p, b + p, u, p, level, nearer); break;
                }
            }
            break;
        }
        if (++sinceFlush == 64) {
            flush(level, nearer, sums);
            sinceFlush = 0;
        }
    }
    flush(level, nearer, sums);
    unsigned empty = 0;
    for (int p = 0; p < kPixels; ++p) {
        if (!weightedAverage(sums[p], g.depths[p], out + 4 * p))
            empty |= 1u << p;
        else if (wholeQuotient(sums[p], g.depths[p]))
            floatAverage(t, g.runs, g.runCount, g.paddedX + p, g.paddedY, g.depths[p], out + 4 * p);
    }
    return empty;
}

// The full-strength blur of the pixels [x0, x1) of one row, in exact
// integer sums over the reflected border. The first pixel's sums come from
// the prefix sums; from there on each pixel's sums are the previous one's
// plus S(x + 1) - S(x), which for every kernel row is the pixel entering on
// the right minus the one leaving on the left. Those differences are summed
// kChunk pixels at a time across all kernel rows in 16-bit lanes (each
// difference is within +-255, so 128 rows cannot overflow), then run along
// the row.
inline void fullBlurStretch(const FullBlur& f, int y, int x0, int x1, uchar* out)
{
    const int R = f.R;
    int32_t s[4];
    f.tables->fullSums(std::span(f.runs, f.runCount), x0 + R, y + R, s);
    for (int c = 0; c < 4; ++c)
        out[c] = f.average(s[c]);
    // diff[4 i + c]: S(x0 + i + 1) - S(x0 + i), channel c.
    alignas(64) int32_t diff[4 * (kMaxStretch + kChunk)];
    static_assert(kChunk <= RowTables::kSlack);
    const int n = x1 - x0 - 1;
    for (int i = 0; i < n; i += kChunk) {
        Wide total = zeroWide();
        Chunk partial = zeroChunk();
        int rows = 0;
        for (size_t r = 0; r < f.runCount; ++r) {
            const BlurByDepthFilter::Run& run = f.runs[r];
            const uchar* row = f.tables->reflectedRow(y + R + run.dy) + 4 * (x0 + i + R);
            partial = addChunk(partial, subChunk(loadChunk(row + 4 * run.x1), loadChunk(row + 4 * run.x0)));
            if (++rows == 128) {
                total = addWide(total, partial);
                partial = zeroChunk();
                rows = 0;
            }
        }
        storeWide(diff + 4 * i, addWide(total, partial));
    }
    // The sums run along the row in place, then are averaged all at once.
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            s[c] += diff[4 * i + c];
            diff[4 * i + c] = s[c];
        }
    }
    averageAll(diff, 4 * n, f.average, out + 4);
}
