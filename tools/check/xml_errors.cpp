/*
 * Turns libxml2's error reports into trimmed text sorted by severity, and swaps the handler that
 * gathers them in and out. Scopes may nest if they end in reverse order, since each puts back what
 * it found.
 */
#include "check/xml_errors.h"

#include <libxml/globals.h>

namespace pptx::check {

void XmlErrorList::Collect(void* list, XmlErrorArg error) {
    if (list == nullptr || error == nullptr) return;
    std::string text;
    // A line of 0 means no known position, so the prefix is left out.
    if (error->line > 0) text = "line " + std::to_string(error->line) + ": ";
    text += error->message != nullptr ? error->message : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    auto* self = static_cast<XmlErrorList*>(list);
    if (error->level >= XML_ERR_ERROR) {
        self->errors.push_back(std::move(text));
    } else {
        self->warnings.push_back(std::move(text));
    }
}

ScopedXmlErrors::ScopedXmlErrors(XmlErrorList& list)
    : previousFunc_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&list, &XmlErrorList::Collect);
}

ScopedXmlErrors::~ScopedXmlErrors() {
    xmlSetStructuredErrorFunc(previousContext_, previousFunc_);
}

}  // namespace pptx::check
