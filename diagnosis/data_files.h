// After the program has ended: what, in plain English, a data file did to
// the run. The program's own lines stay as they are (they are Hungarian,
// and the runtime error report gives only numbers); a front end shows these
// lines after them.
//
// The run is looked at from how it ended, its exit code and its console
// output, and from the files themselves, in the folder it ran in: missing,
// unreadable, shorter than the 81920 bytes of the texture library, a
// palette whose first line is not "JASC-PAL", palette entry lines that are
// not three numbers.
#pragma once

#include <string>
#include <string_view>

namespace diagnosis {

struct RunExplanation {
    // What the runtime error report was, when the output holds one: "that
    // was the program's report of a refused file operation (error 2: file
    // not found)". Empty otherwise.
    std::string report;
    // The data file to blame, as the program names it, and what is wrong
    // with it: "3.pal is not a JASC palette: its first line is \"JASC\",
    // where the program wants \"JASC-PAL\"". Empty when no data file ended
    // the run.
    std::string file;
    std::string problem;
    bool missing = false;  // the problem is that it is not there at all
    // The run went on, but the palette's entry lines are not what they are
    // meant to be (the program reads such a line its own way and says
    // nothing): "3.pal line 5, \"12a 8 4\", is not ...". Empty otherwise.
    std::string note;
};

// exitCode and output are the run's (its console bytes, lines ended by CR
// LF); folder is the one it ran in ("." for the current one).
RunExplanation ExplainRun(int exitCode, std::string_view output, const std::string& folder);

// The lines a person reads: the report's and the problem's, or the note's;
// none when there is nothing to say. `advice` follows the problem, after
// "; " (a front end's own: where to find good files, how to look at them).
std::string ExplanationLines(const RunExplanation& explanation, std::string_view prefix, std::string_view advice);

}  // namespace diagnosis
