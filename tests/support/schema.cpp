/*
 * Gives tests schema validation of single parts by passing each part to the checker together with
 * one schema set, which Schemas() loads on first use and shares for the rest of the process.
 */
#include "support/schema.h"

#include <memory>
#include <stdexcept>

namespace pptx::test {

std::filesystem::path SchemaDir() {
    return PPTX_TEST_SCHEMA_DIR;
}

const check::SchemaSet& Schemas() {
    // Never destroyed: the code under test may clean up libxml2 when it is unloaded at exit.
    static const check::SchemaSet* schemas = [] {
        std::string error;
        std::unique_ptr<check::SchemaSet> loaded = check::SchemaSet::Load(SchemaDir(), error);
        // An exception leaves the static uninitialised, so the next call tries to load again and
        // each test that needs the schemas reports the error.
        if (!loaded) throw std::runtime_error(error);
        return loaded.release();
    }();
    return *schemas;
}

std::optional<RootElement> ExpectedRoot(std::string_view partName) {
    return check::RootForPartName(partName);
}

std::vector<std::string> ValidatePart(std::string_view partName, ByteView bytes) {
    return check::ValidatePart(partName, bytes.view(), Schemas());
}

testing::AssertionResult PartIsValid(std::string_view partName, ByteView bytes) {
    const std::vector<std::string> errors = ValidatePart(partName, bytes);
    if (errors.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << partName << " is not valid:";
    for (const std::string& e : errors) failure << "\n  " << e;
    return failure;
}

}  // namespace pptx::test
