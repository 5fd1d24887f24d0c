// The process-wide state of the call layer: the one document in progress and the stack of
// open elements that pairs the add and exit calls.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "parts/presentation.h"
#include "xml/element.h"

namespace pptx::api {

// A call that breaks the protocol (no document, no package, no current slide, a wrong kind of
// entry on the stack, a null record). Caught at the boundary like every other failure.
class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DocumentState {
    std::unique_ptr<PresentationMLPresentation> currentPresentation;
    // Non-owning entries; null is a placeholder (a container whose content is dropped).
    // The back is the innermost entry.
    std::vector<Element*> openElements;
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
Element* Top();  // CallError on an empty stack
void Push(Element* element);
void Pop();  // CallError on an empty stack
// The innermost entry as T, or CallError when it is something else (or a placeholder).
template <class T>
T& TopAs(const char* what) {
    Element* top = Top();
    T* typed = dynamic_cast<T*>(top);
    if (typed == nullptr) throw CallError(what);
    return *typed;
}

// Pops the innermost entry when it is a placeholder or a T; CallError otherwise (and without a
// document or an open element).
template <class T>
void PopPlaceholderOr(const char* what) {
    Document();
    Element* top = Top();
    if (top != nullptr && dynamic_cast<T*>(top) == nullptr) throw CallError(what);
    Pop();
}

template <class T>
T& Require(T* record) {
    if (record == nullptr) throw CallError("null record");
    return *record;
}

}  // namespace pptx::api
