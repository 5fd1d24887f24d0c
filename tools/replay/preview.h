// Renders a package to PNG pages through LibreOffice (soffice) and poppler (pdftoppm).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pptx::replay {

struct PreviewResult {
    enum Status { kRendered, kToolMissing, kFailed } status = kFailed;
    std::string message;                       // what went wrong, or which tool is missing
    std::filesystem::path pdf;                 // the PDF LibreOffice wrote
    std::vector<std::filesystem::path> pages;  // one PNG per page, in page order
};

// Searches PATH for an executable.
std::filesystem::path FindOnPath(const std::string& program);

// Converts `package` to DIR/<stem>.pdf with a private LibreOffice profile, then to
// DIR/<stem>-<page>.png. LibreOffice exits 0 even when it cannot load a file, so success is
// judged by its output (an "Error" line) and by the PDF.
PreviewResult RenderPreview(const std::filesystem::path& package, const std::filesystem::path& directory);

}  // namespace pptx::replay
