// Compiles only if the public header survives the macros of <windows.h> included before it.
#include <windows.h>

#include <pptxexport/pptxexport.h>

static_assert(CF_LOCALE == 16, "winuser.h's clipboard format");
static_assert(PPTX_CF_LOCALE == 0x080, "the character flag");
