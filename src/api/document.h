// The process-wide state of the call layer: the one document in progress and the stack of
// open elements that pairs the add and exit calls.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "elements/picture.h"
#include "elements/shape.h"
#include "elements/shared_text.h"
#include "elements/table.h"
#include "elements/text_body.h"
#include "elements/text_run.h"
#include "parts/presentation.h"

namespace pptx::api {

// A call that breaks the protocol (no document, no package, no current slide, a wrong kind of
// entry on the stack, a null record). Caught at the boundary like every other failure.
class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of the stack of open elements, holding what it holds by type: a slide, a text box,
// a paragraph, a table, a table cell or a picture (none of them owned), or a placeholder, an
// entry holding no element that stands for a container whose content is dropped.
struct Placeholder {};
using OpenElement = std::variant<Placeholder, PresentationMLSlide*, Shape*, Paragraph*, Table*, Cell*, Picture*>;

// The font names and languages of the latest runs, so that runs with the same one share its
// text. It keeps a fixed number of texts: a document with more distinct names than that still
// shares those of neighbouring runs, and the cache never grows with the document.
class RecentNames {
public:
    // text, shared with an earlier call that had the same text when it is still held here.
    SharedText Share(std::string_view text);
    void Clear() noexcept;

private:
    static constexpr std::size_t kCapacity = 16;
    std::array<SharedText, kCapacity> names_{};
    std::size_t next_ = 0;  // the entry replaced next
};

struct DocumentState {
    std::unique_ptr<PresentationMLPresentation> currentPresentation;
    // The back is the innermost entry.
    std::vector<OpenElement> openElements;
    RecentNames names;
    RunStyleTable styles;
};

DocumentState& State();

// Destroys the document in progress (closing its package without delivering it) and empties
// the stack.
void DiscardDocument() noexcept;

// The document in progress; CallError without one.
PresentationMLPresentation& Document();
// The current slide; CallError without one.
PresentationMLSlide& CurrentSlide();

// Stack access.
bool StackEmpty();
void Push(OpenElement entry);
void Pop();  // CallError on an empty stack
// Turns the innermost entry into a placeholder (nothing happens on an empty stack).
void MakeTopPlaceholder();

// The innermost entry when it holds a T, otherwise null (also on an empty stack).
template <class T>
T* TopIf() {
    auto& stack = State().openElements;
    if (stack.empty()) return nullptr;
    T* const* held = std::get_if<T*>(&stack.back());
    return held != nullptr ? *held : nullptr;
}

// The innermost entry as T, or CallError when it is something else (a placeholder included) or
// the stack is empty.
template <class T>
T& TopAs(const char* what) {
    T* typed = TopIf<T>();
    if (typed == nullptr) throw CallError(what);
    return *typed;
}

// Pops the innermost entry when it is a placeholder or a T; CallError otherwise (and without a
// document or an open element).
template <class T>
void PopPlaceholderOr(const char* what) {
    Document();
    auto& stack = State().openElements;
    if (stack.empty()) throw CallError("no open element");
    if (!std::holds_alternative<Placeholder>(stack.back()) && !std::holds_alternative<T*>(stack.back())) {
        throw CallError(what);
    }
    stack.pop_back();
}

template <class T>
T& Require(T* record) {
    if (record == nullptr) throw CallError("null record");
    return *record;
}

}  // namespace pptx::api
