// The main of the benchmark program: every file in bench/ registers its benchmarks, and
// --benchmark_filter=REGEX picks among them. A benchmark that reports bytes processed and a
// "threads" counter, run on one thread and on every core, gets the speed-up of every core over
// one thread printed after the runs.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <tbb/info.h>

namespace {

// Real seconds per byte of every run, by benchmark name and thread count.
std::map<std::string, std::map<int, double>> secondsPerByte;

// Collects each run's real time per byte for the speed-ups at the end (the median of
// repetitions when there are some).
class SpeedUp : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto bytes = run.counters.find("bytes_per_second");
            auto threads = run.counters.find("threads");
            if (bytes == run.counters.end() || threads == run.counters.end() || bytes->second.value <= 0) continue;
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median" : run.repetitions > 1) continue;
            std::string name = run.run_name.function_name;
            secondsPerByte[name][static_cast<int>(threads->second.value)] = 1 / bytes->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SpeedUp reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const int cores = tbb::info::default_concurrency();
    for (auto& [name, byThreads] : secondsPerByte) {
        if (!byThreads.contains(1) || !byThreads.contains(cores)) continue;
        const double speedUp = byThreads[1] / byThreads[cores];
        std::cout << name << ": " << cores << " threads are " << speedUp << " times as fast as 1 ("
                  << speedUp / cores << " of the core count)\n";
    }
    return 0;
}
