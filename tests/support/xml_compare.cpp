/*
 * Compares two XML texts token by token and explains the first difference. TokenizeXml cuts each
 * text into tags and text and drops layout whitespace; Compare walks both lists in step and, at a
 * mismatch, builds the message from the element path and the neighbouring tokens. The element
 * variant first selects one node with XPath and serialises it, then takes the same route. The
 * scanner does not check well-formedness: an unfinished construct simply runs to the end of the
 * input.
 */
#include "support/xml_compare.h"

#include <algorithm>
#include <map>

#include "support/xml_doc.h"

namespace pptx::test {

namespace {

constexpr std::size_t kContext = 3;           // tokens shown before and after the difference
constexpr std::size_t kMaxShownLength = 160;  // longer tokens are shortened in messages

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

int CountLines(std::string_view s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Whitespace inside a tag or declaration: runs become one space, none before ">", "/>",
// "?>" or "=" and none after "=". Quoted attribute values are kept as they are.
std::string NormaliseTag(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    char quote = 0;
    // Whitespace is only remembered here; the next character decides whether it becomes a space.
    // This is how `<a x = "1"  />` ends up as `<a x="1"/>`.
    bool pendingSpace = false;
    for (char c : raw) {
        if (quote != 0) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (IsSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && c != '>' && c != '/' && c != '?' && c != '=' && !out.empty() && out.back() != '=')
            out += ' ';
        pendingSpace = false;
        if (c == '"' || c == '\'') quote = c;
        out += c;
    }
    return out;
}

// Name of a start, end or empty-element tag ("p:sp"); empty for other tokens.
std::string TagName(const XmlToken& token) {
    if (token.isText) return {};
    std::string_view t = token.text;
    // Declarations, processing instructions, comments, CDATA and DOCTYPE have no element name, so
    // KindOf classes them as kOther and PathTo passes over them.
    if (StartsWith(t, "<?") || StartsWith(t, "<!")) return {};
    t.remove_prefix(StartsWith(t, "</") ? 2 : 1);
    std::size_t end = 0;
    while (end < t.size() && !IsSpace(t[end]) && t[end] != '>' && t[end] != '/') ++end;
    return std::string(t.substr(0, end));
}

enum class TagKind { kOther, kStart, kEnd, kEmpty };

TagKind KindOf(const XmlToken& token) {
    if (token.isText || TagName(token).empty()) return TagKind::kOther;
    if (StartsWith(token.text, "</")) return TagKind::kEnd;
    // Relies on NormaliseTag having removed any space before the closing '>', so the slash is the
    // last character but one.
    if (token.text.size() >= 2 && token.text[token.text.size() - 2] == '/') return TagKind::kEmpty;
    return TagKind::kStart;
}

// Element path to the token at index, from the tokens before it: "/p:sld/p:cSld/p:sp[2]".
std::string PathTo(const std::vector<XmlToken>& tokens, std::size_t index) {
    // One open element, with a count per child name for numbering siblings. The bottom frame
    // stands for the document and has no step.
    struct Frame {
        std::string step;
        std::map<std::string, int> children;
    };
    std::vector<Frame> stack(1);
    for (std::size_t i = 0; i < index && i < tokens.size(); ++i) {
        const TagKind kind = KindOf(tokens[i]);
        if (kind == TagKind::kEnd) {
            // The bottom frame stays even when there are too many end tags, so stack.back() below
            // is valid.
            if (stack.size() > 1) stack.pop_back();
        } else if (kind == TagKind::kStart || kind == TagKind::kEmpty) {
            const std::string name = TagName(tokens[i]);
            // Empty elements are counted but not entered. After `<a>`, `<b/>`, `<b>` the path is
            // "/a/b[2]"; a first child carries no number.
            const int n = ++stack.back().children[name];
            if (kind == TagKind::kStart) stack.push_back({n > 1 ? name + "[" + std::to_string(n) + "]" : name, {}});
        }
    }
    std::string path;
    for (std::size_t i = 1; i < stack.size(); ++i) path += "/" + stack[i].step;
    return path.empty() ? "/" : path;
}

std::string Show(const XmlToken& token) {
    std::string text = token.text;
    if (text.size() > kMaxShownLength) text = text.substr(0, kMaxShownLength) + "...";
    return token.isText ? "text \"" + text + "\"" : text;
}

void ShowContext(testing::AssertionResult& out, const char* side, const std::vector<XmlToken>& tokens, std::size_t at) {
    out << "\n" << side << ":";
    // With at = 5 and a long list, indexes 2 to 8 are shown, printed as #3 to #9. The test avoids
    // wrapping below zero near the start.
    const std::size_t first = at > kContext ? at - kContext : 0;
    const std::size_t last = std::min(tokens.size(), at + kContext + 1);
    for (std::size_t i = first; i < last; ++i) {
        out << "\n  " << (i == at ? ">> " : "   ") << "#" << (i + 1) << "  " << Show(tokens[i]);
    }
    // When this side ran out of tokens, no line in the loop carries the marker, so the end gets
    // it.
    if (at >= tokens.size()) out << "\n  >> #" << (at + 1) << "  (end)";
}

testing::AssertionResult Compare(std::string_view actualText, std::string_view expectedText) {
    const std::vector<XmlToken> expected = TokenizeXml(expectedText);
    std::vector<XmlToken> actual = TokenizeXml(actualText);
    const auto isDeclaration = [](const std::vector<XmlToken>& t) {
        // The character after "<?xml" must end the name, so that `<?xml-stylesheet ...?>` is not
        // taken for a declaration.
        return !t.empty() && !t.front().isText && StartsWith(t.front().text, "<?xml") &&
               (t.front().text.size() == 5 || IsSpace(t.front().text[5]) || t.front().text[5] == '?');
    };
    if (isDeclaration(actual) && !isDeclaration(expected)) actual.erase(actual.begin());

    std::size_t at = 0;
    // Line numbers are left out of the comparison, as the two texts are laid out differently. The
    // size tests stop at the shorter list.
    while (at < expected.size() && at < actual.size() && expected[at].text == actual[at].text &&
           expected[at].isText == actual[at].isText) {
        ++at;
    }
    // Both lists must be used up. If 3 expected tokens match the first 3 of 5 actual ones, the
    // difference is at token #4, where the expected side shows "(end)".
    if (at == expected.size() && at == actual.size()) return testing::AssertionSuccess();

    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "XML differs at token #" << (at + 1) << ", inside " << PathTo(expected, at);
    if (at < expected.size()) failure << " (line " << expected[at].line << " of the expected text)";
    failure << "\n  expected: " << (at < expected.size() ? Show(expected[at]) : "(end)")
            << "\n  actual:   " << (at < actual.size() ? Show(actual[at]) : "(end)");
    ShowContext(failure, "expected", expected, at);
    ShowContext(failure, "actual", actual, at);
    return failure;
}

}  // namespace

std::vector<XmlToken> TokenizeXml(std::string_view xml) {
    std::vector<XmlToken> tokens;
    int line = 1;
    std::size_t i = 0;
    while (i < xml.size()) {
        std::size_t end;
        if (xml[i] != '<') {
            // find returns npos when no tag follows; min turns that into the end of the input.
            end = std::min(xml.find('<', i), xml.size());
            const std::string_view text = xml.substr(i, end - i);
            const bool blank = std::all_of(text.begin(), text.end(), IsSpace);
            // A blank run without a line break, such as the single space in `<a:t> </a:t>`, is
            // content and is kept.
            if (!blank || text.find('\n') == std::string_view::npos) {
                tokens.push_back({std::string(text), line, true});
            }
        } else {
            const std::string_view rest = xml.substr(i);
            std::string_view closing;
            if (StartsWith(rest, "<!--")) {
                closing = "-->";
            } else if (StartsWith(rest, "<![CDATA[")) {
                closing = "]]>";
            } else if (StartsWith(rest, "<?")) {
                closing = "?>";
            }
            if (!closing.empty()) {
                // The search starts after the two opening characters, so the '?' of "<?" cannot
                // also serve as the start of "?>".
                const std::size_t found = xml.find(closing, i + 2);
                end = found == std::string_view::npos ? xml.size() : found + closing.size();
                const std::string_view raw = xml.substr(i, end - i);
                // Comments and CDATA keep their exact bytes. CDATA is not marked as text, so it
                // never equals the same characters written as plain text.
                tokens.push_back({StartsWith(rest, "<?") ? NormaliseTag(raw) : std::string(raw), line, false});
            } else {
                // A tag ends at the first '>' outside quotes.
                char quote = 0;
                end = i + 1;
                // In `<a t="x>y">` the first '>' lies inside quotes and does not end the tag. A
                // quote of the other kind inside a value changes nothing.
                while (end < xml.size() && (quote != 0 || xml[end] != '>')) {
                    if (quote == 0 && (xml[end] == '"' || xml[end] == '\'')) {
                        quote = xml[end];
                    } else if (xml[end] == quote) {
                        quote = 0;
                    }
                    ++end;
                }
                end = std::min(end + 1, xml.size());
                tokens.push_back({NormaliseTag(xml.substr(i, end - i)), line, false});
            }
        }
        // Counts in the raw input, before normalising and including dropped layout, so that token
        // lines match the source text.
        line += CountLines(xml.substr(i, end - i));
        i = end;
    }
    return tokens;
}

testing::AssertionResult XmlEquals(ByteView actual, std::string_view expected) {
    return Compare(actual.view(), expected);
}

testing::AssertionResult XmlElementEquals(ByteView actualDocument, std::string_view xpath, std::string_view expected) {
    try {
        const XmlDoc doc(actualDocument, "actual document");
        const std::vector<xmlNodePtr> nodes = doc.Nodes(xpath);
        // The size test guards nodes[0]. A single attribute or text node is refused as well, since
        // only an element can be compared.
        if (nodes.size() != 1 || nodes[0]->type != XML_ELEMENT_NODE) {
            return testing::AssertionFailure() << "XPath \"" << xpath << "\" selects " << nodes.size()
                                               << " nodes in the actual document, expected one element";
        }
        testing::AssertionResult result = Compare(SerializeNode(nodes[0]), expected);
        if (!result) return testing::AssertionFailure() << "element at \"" << xpath << "\": " << result.message();
        return result;
    } catch (const std::exception& e) {
        return testing::AssertionFailure() << e.what();
    }
}

void ExpectXmlEquals(ByteView actual, std::string_view expected, const char* file, int line) {
    const testing::AssertionResult result = XmlEquals(actual, expected);
    // Reports at the file and line passed in, so the failure points to the calling test and not to
    // this helper.
    if (!result) ADD_FAILURE_AT(file, line) << result.message();
}

void ExpectXmlElementEquals(ByteView actualDocument, std::string_view xpath, std::string_view expected,
                            const char* file, int line) {
    const testing::AssertionResult result = XmlElementEquals(actualDocument, xpath, expected);
    if (!result) ADD_FAILURE_AT(file, line) << result.message();
}

}  // namespace pptx::test
