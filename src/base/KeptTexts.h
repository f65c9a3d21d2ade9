// Texts of the transcript on standard output, of NAME.out and of the
// task-set file format that keep their old spellings ("Suficient",
// "Schaduling", "schadulable", "Writting", "pooling_server", "UNKNOW"). Users'
// scripts, the reports' readers and existing task-set files match them byte
// for byte, so they are kept on purpose, all here in one place; identifiers
// in the code use correct English.
#pragma once

namespace kept {

// The verdicts and working of the two tests, as printed and written to NAME.out.
constexpr char kUtilisationAccepted[] = "Sufficient: Accepted scheduling...\n";
constexpr char kUtilisationRejected[] = "Suficient: Not accepted scheduling...\n";
constexpr char kResponseTimeHeading[] = "Response Time test (Compute Schaduling Accurate):\n";
// A printf format: period, computation, "" or "NOT ", and the response time w.
constexpr char kResponseTimeLine[] = "\tTask(%d, %f) is %sschadulable - w = %f\n";

// A printf format, printed for each output file written; %s is its path.
constexpr char kWritten[] = "Writting %s...\n";

// The polling server's keyword in task-set files and its kind in NAME.json.
constexpr char kPollingServerKeyword[] = "pooling_server";
// The row prefix of a task of no known kind.
constexpr char kUnknownKindPrefix[] = "UNKNOW";

}  // namespace kept
