// The one result collector of the Google Benchmark programs: keeps a figure
// per run, by name, prints it as a row, and notes runs that failed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class Collector : public benchmark::BenchmarkReporter {
public:
    // figure: the run's value; row: prints it (after "# ").
    using Figure = double (*)(const Run &run);
    using Row = void (*)(const std::string &name, const Run &run, double value);

    Collector(Figure figure, Row row) : figure_(figure), row_(row) {}

    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            std::string name = r.run_name.function_name;
            if (r.error_occurred || r.iterations == 0) {
                std::printf("# %s: ERROR %s\n", name.c_str(), r.error_message.c_str());
                failed = true;
                continue;
            }
            double value = figure_(r);
            figures[name] = value;
            row_(name, r, value);
        }
        std::fflush(stdout);
    }

    std::map<std::string, double> figures;
    bool failed = false;

private:
    Figure figure_;
    Row row_;
};

} // namespace bench
