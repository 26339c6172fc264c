// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A console reporter that also remembers each benchmark's time per
// iteration, keyed "function/args", so a program can print ratios after the
// runs.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Remembers each benchmark's time per iteration so the ratio can be printed:
// the single run's, or with repetitions the median's (not the last
// aggregate's, which would be the spread).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string key = run.run_name.function_name + "/" + run.run_name.args;
      if (run.run_type == Run::RT_Iteration ? !mMedians.count(key) : run.aggregate_name == "median") {
        mTimes[key] = run.GetAdjustedRealTime();
        if (run.run_type == Run::RT_Aggregate) mMedians.insert(key);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::set<std::string> mMedians;
  std::map<std::string, double> mTimes;
};

