#include "api/document.h"

namespace pptx::api {

DocumentState& State() {
    // Never destroyed by the exit handlers: the library's unload handler discards the document
    // in progress, and it may run after static objects are gone (a host that loaded the
    // library at run time and never unloaded it).
    static DocumentState* const state = new DocumentState;
    return *state;
}

void DiscardDocument() noexcept {
    DocumentState& state = State();
    state.openElements.clear();
    state.currentPresentation.reset();
    state.names.Clear();
    state.styles.Clear();
}

SharedText RecentNames::Share(std::string_view text) {
    if (text.empty()) return SharedText();
    for (const SharedText& name : names_) {
        if (name == text) return name;
    }
    SharedText added(text);
    names_[next_] = added;
    next_ = (next_ + 1) % kCapacity;
    return added;
}

void RecentNames::Clear() noexcept {
    for (SharedText& name : names_) name = SharedText();
    next_ = 0;
}

PresentationMLPresentation& Document() {
    auto& doc = State().currentPresentation;
    if (!doc) throw CallError("no document in progress");
    return *doc;
}

PresentationMLSlide& CurrentSlide() {
    PresentationMLSlide* slide = Document().currentSlide;
    if (slide == nullptr) throw CallError("no current slide");
    return *slide;
}

bool StackEmpty() {
    return State().openElements.empty();
}

void Push(OpenElement entry) {
    State().openElements.push_back(entry);
}

void Pop() {
    auto& stack = State().openElements;
    if (stack.empty()) throw CallError("no open element");
    stack.pop_back();
}

void MakeTopPlaceholder() {
    auto& stack = State().openElements;
    if (!stack.empty()) stack.back() = Placeholder{};
}

}  // namespace pptx::api
