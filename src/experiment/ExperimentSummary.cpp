#include "experiment/ExperimentSummary.h"

#include <algorithm>
#include <cmath>

#include "base/Format.h"

namespace {

// The normal quantile of 0.975: a two-sided 95% interval.
constexpr double kZ = 1.959963984540054;

std::string shareText(long long accepted, long long judged) {
  if (judged == 0) return "n/a";
  Share share = wilsonShare(accepted, judged);
  return format("%.3f [%.3f, %.3f]", share.ratio, share.low, share.high);
}

}  // namespace

Share wilsonShare(long long accepted, long long judged) {
  double n = static_cast<double>(judged);
  double p = accepted / n;
  double z2 = kZ * kZ;
  double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  double half = kZ / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

void ExperimentSummary::add(const ExperimentRow& row) {
  if (steps.empty() || steps.back().target != row.targetUtilisation) steps.push_back({row.targetUtilisation});
  Step& step = steps.back();
  ++step.sets;
  step.actual += row.actualUtilisation;
  step.utilisation += row.verdict.utilisationAccepted;
  step.responseTime += row.verdict.responseTimeAccepted;
  if (row.verdict.simulated()) {
    ++step.simulated;
    step.simulation += row.verdict.simulationAccepted;
  } else {
    ++notSimulated;
  }
}

std::string ExperimentSummary::table() const {
  std::string text = format("%-11s  %-6s  %8s  %-20s  %-20s  %9s  %s\n", "utilisation", "actual", "sets",
                            "bound [95%]", "response-time [95%]", "simulated", "simulation [95%]");
  for (const Step& step : steps) {
    text += format("%-11.6g  %6.4f  %8lld  %-20s  %-20s  %9lld  %s\n", step.target, step.actual / step.sets,
                   step.sets, shareText(step.utilisation, step.sets).c_str(),
                   shareText(step.responseTime, step.sets).c_str(), step.simulated,
                   shareText(step.simulation, step.simulated).c_str());
  }
  return text;
}
