// The whole pipeline in memory, input bytes per second on each workload.
// The listing and include file are counted and dropped, so that the 16 MiB
// image measures the disassembler and not the growth of a string.
#include <algorithm>
#include <benchmark/benchmark.h>

#include <string_view>
#include <utility>
#include <vector>

#include "velkor/run/console.hpp"
#include "velkor/input/input.hpp"
#include "velkor/core/name_checks.hpp"
#include "velkor/core/options.hpp"
#include "velkor/input/range.hpp"
#include "velkor/run/run.hpp"
#include "workloads.hpp"

namespace {

using velkor::bench::Workload;

class DiscardingOutput final : public velkor::OutputBuffer {
 public:
  size_t written() const { return written_; }

 protected:
  int Drain(std::string_view bytes) override {
    written_ += bytes.size();
    return 0;
  }

 private:
  size_t written_ = 0;
};

class DiscardingFiles final : public velkor::OutputFiles {
 public:
  velkor::OutputBuffer& Listing() override { return listing_; }
  velkor::OutputBuffer& CreateInclude() override { return include_; }
  velkor::OutputBuffer& CreateView(velkor::View) override { return include_; }

 private:
  DiscardingOutput listing_;
  DiscardingOutput include_;
};

// The options of the views take a file name, which the in-memory run
// does not need: they set the view's flag.
void TakeViewOptions(std::vector<std::string_view>& texts, velkor::RunConfig& config) {
  const std::pair<std::string_view, bool velkor::RunConfig::*> views[] = {
      {"--html", &velkor::RunConfig::writeHtml},
      {"--graph", &velkor::RunConfig::writeGraph},
      {"--write-map", &velkor::RunConfig::writeMap}};
  for (const auto& [option, flag] : views) {
    const auto at = std::find(texts.begin(), texts.end(), option);
    if (at == texts.end()) continue;
    config.*flag = true;
    texts.erase(at, std::min(at + 2, texts.end()));
  }
}

velkor::RunConfig ConfigOf(const Workload& w) {
  std::vector<std::string_view> texts(w.options.begin(), w.options.end());
  const auto trace = std::remove(texts.begin(), texts.end(), "--trace");
  velkor::RunConfig config;
  const bool traced = trace != texts.end();
  texts.erase(trace, texts.end());
  TakeViewOptions(texts, config);
  config.options = velkor::ParseOptionsWithWarnings(texts).options;
  config.options.trace = traced;
  config.zshell = velkor::IsZShellName(w.fileName);
  config.baseName = "OUT";
  return config;
}

// views: the map, the call graph and the page beside the listing (which
// then comes from the program's model, the linear one without --trace).
void Run(benchmark::State& state, const Workload* w, bool views) {
  velkor::RunConfig config = ConfigOf(*w);
  if (views) config.writeMap = config.writeGraph = config.writeHtml = true;
  for (auto _ : state) {
    velkor::MemorySource source(w->bytes);
    DiscardingFiles files;
    velkor::Console console;
    const velkor::RunResult result = velkor::Run(config, source, files, console);
    if (result.status != velkor::RunStatus::kCompleted) {
      state.SkipWithError("the run did not complete");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(w->bytes.size()));
}

void Pipeline(benchmark::State& state, const Workload* w) { Run(state, w, false); }
void Views(benchmark::State& state, const Workload* w) { Run(state, w, true); }

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Workload> workloads = velkor::bench::AllWorkloads();
  for (const Workload& w : workloads) {
    benchmark::RegisterBenchmark(("Pipeline/" + w.name).c_str(), Pipeline, &w)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Workload& w : workloads) {
    if (w.name != "W4" && w.name != "W4T" && w.name != "W1") continue;
    benchmark::RegisterBenchmark(("Views/" + w.name).c_str(), Views, &w)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
