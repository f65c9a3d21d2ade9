/*
 * Builds the per-step summary table of an experiment from its rows. add() starts a new step
 * whenever a row's target utilisation differs from the last step's, so rows must arrive grouped by
 * target. For each step it sums the actual utilisation and counts each judge's acceptances per
 * policy. table() prints a header and one line per step, turning each count into a share with its
 * Wilson 95% interval from wilsonShare().
 */
#include "experiment/ExperimentSummary.h"

#include <algorithm>
#include <cmath>

#include "base/Format.h"

namespace {

// The normal quantile of 0.975: a two-sided 95% interval.
constexpr double kZ = 1.959963984540054;

std::string shareText(long long accepted, long long judged) {
  // Nothing judged gives n/a and keeps wilsonShare from dividing by zero. This happens in a step
  // where no set was simulated.
  if (judged == 0) return "n/a";
  Share share = wilsonShare(accepted, judged);
  return format("%.3f [%.3f, %.3f]", share.ratio, share.low, share.high);
}

// The cells padded to their widths and two spaces apart, but the last
// cell, which is not padded; with its newline.
std::string tableLine(const std::vector<std::string>& cells, const std::vector<int>& widths) {
  std::string line;
  // The loop stops one cell short, so widths needs an entry for every cell but the last.
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) line += format("%*s  ", widths[i], cells[i].c_str());
  return line + cells.back() + "\n";
}

}  // namespace

// Requires judged above 0. For example, 0 of 10 gives p 0 and centre 0.19207 / 1.38415 = 0.13877,
// with the half-width the same, so the interval is [0, 0.27754].
Share wilsonShare(long long accepted, long long judged) {
  double n = static_cast<double>(judged);
  double p = accepted / n;
  double z2 = kZ * kZ;
  double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  double half = kZ / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  // The clamps keep the ends inside [0, 1] against rounding.
  return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

void ExperimentSummary::add(const ExperimentRow& row) {
  // Equal targets that are not adjacent would make two separate steps with the same target.
  if (steps.empty() || steps.back().target != row.targetUtilisation) {
    // One zeroed Counts per policy of the layout.
    steps.push_back({row.targetUtilisation, 0.0, 0, std::vector<Counts>(layout.policies.size())});
  }
  Step& step = steps.back();
  ++step.sets;
  step.actual += row.actualUtilisation;
  // Verdicts beyond the layout's policies are ignored. A row with fewer verdicts leaves the
  // remaining counts unchanged.
  for (std::size_t i = 0; i < step.policies.size() && i < row.verdicts.size(); ++i) {
    const Verdict& verdict = row.verdicts[i];
    Counts& counts = step.policies[i];
    counts.utilisation += verdict.utilisationAccepted;
    counts.responseTime += verdict.responseTimeAccepted;
    // Only simulated sets count toward the simulation share, whose denominator is counts.simulated
    // and not step.sets.
    if (verdict.simulated()) {
      ++counts.simulated;
      counts.simulation += verdict.simulationAccepted;
    }
  }
  // Counted once per set, from the first policy's verdict only.
  if (!row.verdicts.empty() && !row.verdicts[0].simulated()) ++notSimulated;
}

std::string ExperimentSummary::table() const {
  // Widths as printf takes them, negative for left-aligned; a share's
  // column is as wide as its heading.
  std::vector<std::string> headings = {"utilisation", "actual", "sets"};
  std::vector<int> widths = {-11, -6, 8};
  for (Policy policy : layout.policies) {
    std::string prefix = layout.grouped ? std::string(policyName(policy)) + " " : "";
    // Under edf in a grouped layout the exact test's column reads "demand"; ungrouped, it is
    // always "response-time".
    std::string exact = policy == Policy::kEdf && layout.grouped ? "demand" : "response-time";
    for (const std::string& heading : {prefix + "bound [95%]", prefix + exact + " [95%]", std::string("simulated"),
                                       prefix + "simulation [95%]"}) {
      headings.push_back(heading);
      // Shares are left-aligned to at least 20 characters or the heading's length: "rm
      // response-time [95%]" gets width -22. The count of simulated sets is right-aligned in 9.
      widths.push_back(heading == "simulated" ? 9 : -std::max(20, static_cast<int>(heading.size())));
    }
  }
  std::string text = tableLine(headings, widths);
  for (const Step& step : steps) {
    // The mean divides by step.sets, which is at least 1 for any step. A target of 1.0 prints as
    // "1".
    std::vector<std::string> cells = {format("%.6g", step.target), format("%.4f", step.actual / step.sets),
                                      format("%lld", step.sets)};
    for (const Counts& counts : step.policies) {
      // The bound and exact shares are over all sets of the step; the simulation share is over the
      // simulated ones.
      cells.insert(cells.end(), {shareText(counts.utilisation, step.sets), shareText(counts.responseTime, step.sets),
                                 format("%lld", counts.simulated), shareText(counts.simulation, counts.simulated)});
    }
    text += tableLine(cells, widths);
  }
  return text;
}
