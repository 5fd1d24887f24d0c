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

// Why a preview of `package` into `directory` must not be made, or nothing: DIR/<stem>.pdf
// would be the package (compared by folder and name: it need not exist yet), or DIR/<stem>.pdf
// or a DIR/<stem>-<digits>.png exists already (the layout, an image, an earlier preview or any
// other file). Checked before any work.
std::string PreviewRefusal(const std::filesystem::path& package, const std::filesystem::path& directory);

// Converts `package` to DIR/<stem>.pdf with a private LibreOffice profile, then to
// DIR/<stem>-<page>.png. LibreOffice exits 0 even when it cannot load a file, so success is
// judged by its output (an "Error" line) and by the PDF. Everything is rendered in a private
// folder inside DIR and moved into DIR name by name, never over an existing file (a name taken in
// the meantime fails the preview); on failure the preview removes what it moved and the folders
// it created, and nothing else.
PreviewResult RenderPreview(const std::filesystem::path& package, const std::filesystem::path& directory);

}  // namespace pptx::replay
