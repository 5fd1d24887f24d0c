#pragma once
namespace pptx {
class PresentationMLPresentation;
}  // namespace pptx
