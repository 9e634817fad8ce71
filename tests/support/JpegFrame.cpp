#include "tests/support/JpegFrame.h"

namespace testsupport {

std::string jpegSamplingFactors(const QByteArray& jpeg)
{
    // SOF0/1/2: FF Cn, length (2), precision (1), height (2), width (2),
    // component count (1), then per component: id, factors, table.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) != 0xFF || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2))
            continue;
        const int components = uchar(jpeg[i + 9]);
        std::string factors;
        for (int c = 0; c < components && i + 11 + 3 * c < jpeg.size(); ++c) {
            if (!factors.empty())
                factors += ' ';
            const auto f = uchar(jpeg[i + 11 + 3 * c]);
            factors += char('0' + (f >> 4));
            factors += char('0' + (f & 15));
        }
        return factors;
    }
    return {};
}

} // namespace testsupport
