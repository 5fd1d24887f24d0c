// A host that loads the library at run time, starts a document and exits without generating
// it or unloading the library: the exit must be clean (the unload handler runs after the exit
// handlers of static objects).
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include <pptxexport/pptxexport.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto create = reinterpret_cast<bool (*)(const char16_t*, int)>(dlsym(library, "CreateOOXMLDocument"));
    auto section = reinterpret_cast<bool (*)(_SECTIONFORMAT*)>(dlsym(library, "AddSection"));
    if (create == nullptr || section == nullptr) return 2;
    std::u16string path;
    for (const char* c = argv[2]; *c != '\0'; ++c) path.push_back(static_cast<char16_t>(*c));
    create(path.c_str(), 0);
    _SECTIONFORMAT page{0, 12240, 15840};
    section(&page);
    return 0;
}
