// What a JPEG's frame header says about its colour sampling.
#pragma once

#include <QByteArray>

#include <string>

namespace testsupport {

// The horizontal and vertical sampling factors of each component of the
// frame header, e.g. "11 11 11" for 4:4:4, "22 11 11" for 4:2:0, "11" for a
// grey picture; empty when there is no baseline, extended or progressive
// frame header.
std::string jpegSamplingFactors(const QByteArray& jpeg);

} // namespace testsupport
