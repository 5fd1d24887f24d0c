// Sets (or, with nullopt, removes) an environment variable for the lifetime of the object and
// restores what it was afterwards.
//
//   pptx::test::ScopedEnv epoch{"SOURCE_DATE_EPOCH", "1766431800"};
//   pptx::test::ScopedEnv noSettings{"PPTXEXPORT_SETTINGS", std::nullopt};
#pragma once

#include <optional>
#include <string>

namespace pptx::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace pptx::test
