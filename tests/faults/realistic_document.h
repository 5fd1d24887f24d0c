// The calls of a realistic document, prepared in advance so that they can be run one at a time
// without the test allocating in between: document properties, two sections with a page colour,
// text boxes with formatted runs, bullets and tab stops, a table with merged cells and text in
// its cells, pictures (the first one placed twice, so that it shares its media part) and rule lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <pptxexport/pptxexport.h>

namespace pptx::faults {

class RealisticDocument {
public:
    struct Step {
        const char* name;
        std::function<bool()> call;  // the exported call; true for functions without a result
    };

    // The document is created on path; each picture carries pictureBytes incompressible bytes.
    explicit RealisticDocument(const std::string& path, std::size_t pictureBytes = 4096, int pictures = 2);
    RealisticDocument(const RealisticDocument&) = delete;
    RealisticDocument& operator=(const RealisticDocument&) = delete;

    const std::vector<Step>& steps() const { return steps_; }

    // How a run of all steps ended.
    struct Result {
        bool threw = false;          // some call failed with ZATERR_EXPORT
        std::size_t failedStep = 0;  // which one
        bool createResult = false;
        bool generated = false;  // GenerateOOXMLDocument returned (true or false)
        bool generateResult = false;
    };
    // Runs every step in order until one fails; before and after each call runs hook(true) and
    // hook(false) (the allocation-failure test arms its injector there). Exceptions other than
    // ZATERR_EXPORT propagate.
    Result Run(const std::function<void(bool)>& hook = nullptr) const;

private:
    const char16_t* Text(const std::u16string& s);
    void Add(const char* name, std::function<bool()> call);
    // A step that calls an exported function without a result (it succeeds when it returns).
    void Add(const char* name, void (*call)());

    std::u16string path_;
    std::deque<std::u16string> texts_;
    std::deque<std::vector<unsigned char>> pictures_;
    std::deque<_SECTIONFORMAT> sections_;
    std::deque<_BOX> boxes_;
    std::deque<_PARAGRAPHFORMAT> paragraphs_;
    std::deque<_CHARFORMAT> chars_;
    std::deque<_TABLEFORMAT> tables_;
    std::deque<_TABLEROWFORMAT> rows_;
    std::deque<_PICTUREFORMAT> pictureFormats_;
    std::deque<_RuleLine> rules_;
    std::deque<std::vector<std::int32_t>> widths_;
    std::deque<std::vector<TableCellRecord>> cells_;
    std::deque<std::vector<TabStopRecord>> tabs_;
    BulletRecord bullet_{};
    _DOCPROPS docProps_{};
    std::vector<Step> steps_;
};

// The library's compression workers alive in this process now (threads named "pptx-deflate",
// read from /proc/self/task, allowing the kernel a moment to remove tasks that were joined):
// none may outlive an exported call.
int LiveCompressionWorkers();

}  // namespace pptx::faults
