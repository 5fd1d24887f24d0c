// A program built against the installed package: it writes a one-slide presentation through the
// public header and checks that the error value crosses the library boundary.
#include <pptxexport/pptxexport.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// Exit status 2 means wrong usage, 1 a failed check and 0 success. Each failure prints its reason
// to stderr before returning.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer OUT.pptx\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::u16string path(out.begin(), out.end());  // the test passes an ASCII path

    // A call without a document in progress reports failure by the error value.
    bool threw = false;
    // This has to run before CreateOOXMLDocument, while no document is in progress. The flag stays
    // false both when nothing is thrown and when another ZATERR value arrives, so either fails the
    // check.
    try {
        ExitCell();
    } catch (ZATERR error) {
        threw = error == ZATERR_EXPORT;
    }
    if (!threw) {
        std::fprintf(stderr, "consumer: ExitCell without a document did not throw ZATERR_EXPORT\n");
        return 1;
    }

    try {
        if (!CreateOOXMLDocument(path.c_str(), 0)) {
            std::fprintf(stderr, "consumer: CreateOOXMLDocument returned false for %s\n", out.c_str());
            return 1;
        }
        // The empty braces zero every member not assigned below; the same holds for the box,
        // paragraph and run.
        _SECTIONFORMAT section{};
        section.pageWidth = 12240;
        section.pageHeight = 15840;
        AddSection(&section);
        _BOX box{};
        box.border = BorderRecord{2, 0, 0};
        box.topInset = box.bottomInset = box.leftInset = box.rightInset = PPTXEXPORT_INSET_NOT_WRITTEN;
        box.left = box.top = 1440;
        box.width = 7200;
        box.height = 720;
        box.fillColor = 0xFF000002u;
        AddTextBox(&box);
        _PARAGRAPHFORMAT paragraph{};
        // The calls nest: section, text box, paragraph, run. They are closed from the inside out,
        // and the document is generated only after the section has been left.
        AddParagraph(&paragraph);
        _CHARFORMAT run{};
        run.flags = PPTX_CF_SIZE;
        run.size = 2000;
        run.pitchAndFamily = -1;
        AddTextRun(u"Written by the consumer", &run);
        ExitParagraph();
        AddTextBoxFinished();
        ExitSection();
        if (!GenerateOOXMLDocument()) {
            std::fprintf(stderr, "consumer: GenerateOOXMLDocument returned false\n");
            return 1;
        }
    } catch (ZATERR) {
        std::fprintf(stderr, "consumer: the library threw ZATERR\n");
        return 1;
    }

    std::ifstream file(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that could not be opened gives an empty string, which the size test
    // below catches.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // These four bytes start a ZIP local file header, so an archive without entries, which starts
    // with PK\x05\x06, is refused too.
    if (bytes.size() < 4 || bytes.compare(0, 4, "PK\x03\x04") != 0) {
        std::fprintf(stderr, "consumer: %s is missing or not a ZIP archive\n", out.c_str());
        return 1;
    }
    std::printf("consumer: wrote %s (%zu bytes)\n", out.c_str(), bytes.size());
    return 0;
}
