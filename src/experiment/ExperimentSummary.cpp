#include "experiment/ExperimentSummary.h"

#include "base/Format.h"

void ExperimentSummary::add(const ExperimentRow& row) {
  if (steps.empty() || steps.back().target != row.targetUtilisation) steps.push_back({row.targetUtilisation});
  Step& step = steps.back();
  ++step.sets;
  step.utilisation += row.verdict.utilisationAccepted;
  step.responseTime += row.verdict.responseTimeAccepted;
  step.simulation += row.verdict.simulationAccepted;
  if (row.verdict.missedJobs < 0) ++notSimulated;
}

std::string ExperimentSummary::table() const {
  std::string text = "utilisation      sets  bound  response-time  simulation\n";
  for (const Step& step : steps) {
    double sets = static_cast<double>(step.sets);
    text += format("%-12.6g %8lld  %5.3f  %13.3f  %10.3f\n", step.target, step.sets,
                   step.utilisation / sets, step.responseTime / sets, step.simulation / sets);
  }
  return text;
}
