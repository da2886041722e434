/*
 * Collects the time of each benchmark as the library reports it and, once all have run, divides
 * pairs of them by name. RunWithRatios drives this: the benchmarks must be registered before it is
 * called, and the names in each Ratio must match the registered ones exactly, or that ratio is
 * left out.
 */
#pragma once
// Runs the registered benchmarks and then prints the ratios that matter, each
// between two benchmarks of the same run, so the figures do not depend on the
// machine. With repetitions (interleaved: --benchmark_enable_random_interleaving)
// each ratio is printed of the medians and of the minima.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kerb::bench {

struct Ratio {
    std::string what;         // printed
    std::string numerator;    // benchmark names
    std::string denominator;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ConsoleReporter(OO_Tabular), ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            // The adjusted time is per iteration in the benchmark's own unit; dividing by the
            // multiplier gives seconds (2.5 ms / 1000 = 0.0025), so benchmarks with different
            // units can be compared.
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    medians_[name] = true;
                    seconds_[name] = seconds;
                } else if (r.aggregate_name == "min") {
                    minima_[name] = seconds;
                }
            } else {
                // Without repetitions no median comes, and the single run's time stands in for it.
                // Once a median is in, a plain run no longer replaces it.
                if (!medians_.count(name)) seconds_[name] = seconds;
                auto m = minima_.find(name);
                if (m == minima_.end() || seconds < m->second) minima_[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (times of the same run)%*s median  minimum\n", 38, "");
        for (const Ratio& q : ratios_) {
            auto n = seconds_.find(q.numerator), d = seconds_.find(q.denominator);
            // A benchmark that was filtered out or failed has no time, so its ratio is skipped.
            if (n == seconds_.end() || d == seconds_.end() || d->second <= 0) continue;
            auto nm = minima_.find(q.numerator), dm = minima_.find(q.denominator);
            // 0 stands for a minimum that is not known.
            const double minRatio = nm != minima_.end() && dm != minima_.end() && dm->second > 0 ? nm->second / dm->second : 0;
            std::printf("  %-66s %8.2f %8.2f\n", q.what.c_str(), n->second / d->second, minRatio);
        }
        std::fflush(stdout);
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
    std::map<std::string, double> minima_;
};

// The minimum of the repetitions beside the median.
inline benchmark::internal::Benchmark* WithMinimum(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    // Initialize takes the flags it knows out of argv; whatever is left is reported as
    // unrecognised and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kerb::bench
