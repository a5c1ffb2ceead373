// What the benchmark programs share: the median and minimum of a series of runs and the
// wall time of one call.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace BenchFigures {

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The smallest value; 0 for none. On a shared machine the fastest run is the
// one least disturbed.
inline double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Milliseconds that f() takes.
template <typename F>
double timeMs(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace BenchFigures
