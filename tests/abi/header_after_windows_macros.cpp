// The public header compiles after the Windows clipboard-format macros (CF_LOCALE and the
// rest), and its flag constants keep their values.
#include "windows_clipboard_macros.h"

#include <pptxexport/pptxexport.h>

static_assert(PPTX_CF_SIZE == 0x001 && PPTX_CF_STYLE == 0x002 && PPTX_CF_UNDERLINE == 0x004 &&
                  PPTX_CF_STRIKE == 0x008 && PPTX_CF_BASELINE == 0x010 && PPTX_CF_COLOR == 0x020 &&
                  PPTX_CF_LOCALE == 0x080 && PPTX_CF_SPACING == 0x100 && PPTX_CF_FONTSCALE == 0x200,
              "character flag values");
static_assert(CF_LOCALE == 16, "the host's macro is untouched");

int main() {
    _CHARFORMAT format{};
    format.flags = PPTX_CF_LOCALE;
    return format.flags == 0x080 ? 0 : 1;
}
