// The goals a benchmark states, held against its figures as they are printed:
// each figure is printed beside its goal, with ": MISSED" after it when the
// figure misses, and the benchmark's exit status says whether any did.
// The convention of every benchmark here: 0 when everything ran and every
// goal holds, 3 when a goal is missed, 1 when a run failed, 2 for a wrong
// command line or a missing tool.
#pragma once

namespace recodex::bench {

inline constexpr int kGoalMissedExit = 3;

class BenchGoals {
public:
    // Records whether the figure met its goal; returns what follows the goal
    // on the printed line.
    const char* mark(bool met)
    {
        missed_ = missed_ || !met;
        return met ? "" : ": MISSED";
    }
    bool missed() const { return missed_; }
    int exitCode() const { return missed_ ? kGoalMissedExit : 0; }

private:
    bool missed_ = false;
};

} // namespace recodex::bench
