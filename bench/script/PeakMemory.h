// Peak resident memory of this process, for the benchmarks' memory goals.
#pragma once

#include <QtGlobal>

#include <fstream>
#include <string>

namespace recodex::bench {

// VmHWM from /proc/self/status in kB; -1 where the platform has no such file.
inline qint64 peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

} // namespace recodex::bench
