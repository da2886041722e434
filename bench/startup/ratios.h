#pragma once
// Runs the registered benchmarks and then prints the ratios that matter, each
// between two benchmarks of the same run, so the figures do not depend on the
// machine. A benchmark's time is its median when repetitions are asked for.
#include <benchmark/benchmark.h>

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
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                medians_[name] = true;
                seconds_[name] = seconds;
            } else if (!medians_.count(name)) {
                seconds_[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (times of the same run):\n");
        for (const Ratio& q : ratios_) {
            auto n = seconds_.find(q.numerator), d = seconds_.find(q.denominator);
            if (n == seconds_.end() || d == seconds_.end() || d->second <= 0) continue;
            std::printf("  %-66s %8.2f\n", q.what.c_str(), n->second / d->second);
        }
        std::fflush(stdout);
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
};

inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kerb::bench
