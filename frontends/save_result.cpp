#include "frontends/save_result.h"

#include "output/output.h"

namespace frontends {

namespace {

const char* Noun(SaveResult::What what) { return what == SaveResult::Clip ? "clip" : "screenshot"; }

}  // namespace

std::string SavedMessage(const SaveResult& result) {
    const std::string noun = Noun(result.what);
    if (result.path) return result.notes + "pillars: " + noun + " saved as " + output::PrintableName(*result.path) + "\n";
    return result.notes + "pillars: cannot save the " + noun + ": " + result.reason + "\n";
}

std::string SavedNote(const SaveResult& result) {
    if (!result.path) return result.what == SaveResult::Clip ? "Clip not saved" : "Screenshot not saved";
    const std::string name = output::PrintableName(*result.path);
    return "Saved " + name.substr(name.rfind('/') + 1);
}

}  // namespace frontends
