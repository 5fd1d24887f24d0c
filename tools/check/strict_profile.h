// The strict profile of the package checker: rules that PowerPoint is known or reported to
// enforce beyond what the schemas say (it offers to repair a file that breaks them, or loses
// what the file meant), and the schema's own value ranges and minimum counts checked without a
// schema set (the fuzzers run without one). docs/strict-profile.md gives each rule's evidence.
//
// A rule whose effect in PowerPoint is established (a public report with the repaired file, or a
// constraint the schemas state) is an error; one whose effect is not established is a warning.
// Each finding ends with its rule id in brackets: "ppt/slides/slide1.xml: ... [bg-effect-list]".
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pptx::check {

enum class Severity { kError, kWarning };

struct StrictRule {
    std::string_view id;
    Severity severity;
    std::string_view summary;
};

// Every rule of the strict profile, and the rules of the always-on check that carry an id too
// (content types, relationship ids, the table rules), in the order of docs/strict-profile.md.
std::span<const StrictRule> StrictRules();
// Null for an unknown id.
const StrictRule* FindStrictRule(std::string_view id);

// Rules that the library's output does not meet yet: their findings are reported as warnings,
// held apart (Finding::deferred), until the library writes what they ask for. Switching them to
// their own severity is emptying this list.
inline constexpr std::string_view kRulesAwaitingLibraryOutput = "";

bool IsAwaitingLibraryOutput(std::string_view id);

// One finding of an identified rule, as reported.
struct Finding {
    std::string rule;
    Severity severity = Severity::kError;  // as reported: a deferred rule's findings are warnings
    bool deferred = false;                 // the rule is in kRulesAwaitingLibraryOutput
    std::string text;                      // "part: what is wrong"
};

}  // namespace pptx::check
