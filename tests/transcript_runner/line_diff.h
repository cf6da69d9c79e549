// The report of a failed transcript: a line diff of the expected output
// against the actual one, a few lines of context around each change, the
// first differing line marked, invisible characters shown.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace line_diff {

// Lines of context shown before and after each change.
constexpr std::size_t kContext = 3;
// Above this many cells the changed middle is not aligned line by line but
// shown as one block (a transcript that went wrong from some point on).
constexpr std::size_t kMaxAlignCells = 4'000'000;

// The lines of a text; a last line without its line end gets a note line,
// so that a missing line end shows as a difference of its own.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) {
        lines.push_back(text.substr(start));
        lines.push_back("\\ (no line end)");
    }
    return lines;
}

// A changed line as it can be read: control characters escaped, trailing
// blanks (which matter in a transcript) spelt out.
inline std::string Visible(const std::string& line) {
    std::size_t end = line.find_last_not_of(' ') + 1;  // npos + 1 == 0
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (i >= end) {
            out += "\\x20";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 32 || c == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One line of the diff: ' ' both, '-' expected only, '+' actual only.
struct Edit {
    char kind;
    std::size_t expected, actual;  // 0-based line indexes (of the side it is on)
};

// The edit script from a longest common subsequence of the lines between
// the common beginning and the common end.
inline std::vector<Edit> Align(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
    std::vector<Edit> edits;
    for (std::size_t i = 0; i < head; ++i) edits.push_back({' ', i, i});
    if (n * m <= kMaxAlignCells) {
        // lcs[i][j]: common lines of a[head+i..] and b[head+j..].
        std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                edits.push_back({' ', head + i++, head + j++});
            } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
                edits.push_back({'-', head + i++, head + j});
            } else {
                edits.push_back({'+', head + i, head + j++});
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) edits.push_back({'-', head + i, head});
        for (std::size_t j = 0; j < m; ++j) edits.push_back({'+', head + n, head + j});
    }
    for (std::size_t k = 0; k < tail; ++k) edits.push_back({' ', head + n + k, head + m + k});
    return edits;
}

// The whole report; empty when the texts are equal.
inline std::string Report(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    std::vector<std::string> a = Lines(expected), b = Lines(actual);
    std::vector<Edit> edits = Align(a, b);
    std::string out = "The output differs from the transcript (- expected, + actual):\n";
    bool first = true;
    std::size_t shown_to = 0;  // edits before this index have been shown
    for (std::size_t k = 0; k < edits.size(); ++k) {
        if (edits[k].kind == ' ') continue;
        std::size_t from = std::max(shown_to, k >= kContext ? k - kContext : 0);
        out += "@@ expected line " + std::to_string(edits[from].expected + 1) + ", actual line " +
               std::to_string(edits[from].actual + 1) + " @@\n";
        for (std::size_t c = from; c < k; ++c) out += "  " + a[edits[c].expected] + "\n";
        // The change and its context after it, up to the next unchanged stretch.
        std::size_t end = k;
        while (end < edits.size()) {
            std::size_t same = 0;
            while (end + same < edits.size() && edits[end + same].kind == ' ') ++same;
            if (end + same == edits.size() || same > 2 * kContext) break;
            end += same + 1;
        }
        for (; k < end; ++k) {
            const Edit& e = edits[k];
            if (e.kind == ' ') {
                out += "  " + a[e.expected] + "\n";
                continue;
            }
            if (first) {
                out += ">>> first difference: expected line " + std::to_string(e.expected + 1) + ", actual line " +
                       std::to_string(e.actual + 1) + "\n";
                first = false;
            }
            out += std::string(1, e.kind) + " " + Visible(e.kind == '-' ? a[e.expected] : b[e.actual]) + "\n";
        }
        std::size_t after = std::min(edits.size(), k + kContext);
        for (; k < after; ++k) out += "  " + a[edits[k].expected] + "\n";
        shown_to = k;
        --k;  // the loop's ++k
    }
    return out;
}

}  // namespace line_diff
