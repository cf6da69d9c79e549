// The failure report of the transcript runner: what a broken session shows
// the developer, for a changed line, changes far apart, an added line, a
// trailing blank and a missing line end.
#include "line_diff.h"

#include <gtest/gtest.h>

namespace {

std::string Numbered(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

TEST(LineDiff, EqualTextsGiveNoReport) { EXPECT_EQ(line_diff::Report("a\nb\n", "a\nb\n"), ""); }

// Each change with three lines of context, in hunks of their own; only the
// first change is marked.
TEST(LineDiff, ChangesFarApartGiveTwoHunksAndOneMark) {
    std::string expected = Numbered(1, 20);
    std::string actual = Numbered(1, 4) + "LINE 5\n" + Numbered(6, 15) + "extra\n" + Numbered(16, 20);
    EXPECT_EQ(line_diff::Report(expected, actual),
              "The output differs from the transcript (- expected, + actual):\n"
              "@@ expected line 2, actual line 2 @@\n"
              "  line 2\n  line 3\n  line 4\n"
              ">>> first difference: expected line 5, actual line 5\n"
              "- line 5\n"
              "+ LINE 5\n"
              "  line 6\n  line 7\n  line 8\n"
              "@@ expected line 13, actual line 13 @@\n"
              "  line 13\n  line 14\n  line 15\n"
              "+ extra\n"
              "  line 16\n  line 17\n  line 18\n");
}

// Invisible differences are spelt out: a prompt's trailing blank, a
// carriage return, the line end missing after the last line.
TEST(LineDiff, InvisibleDifferencesAreShown) {
    EXPECT_EQ(line_diff::Report("> \n", ">\r\n"),
              "The output differs from the transcript (- expected, + actual):\n"
              "@@ expected line 1, actual line 1 @@\n"
              ">>> first difference: expected line 1, actual line 1\n"
              "- >\\x20\n"
              "+ >\\r\n");
    EXPECT_EQ(line_diff::Report("a\nb\n", "a\nb"),
              "The output differs from the transcript (- expected, + actual):\n"
              "@@ expected line 1, actual line 1 @@\n"
              "  a\n  b\n"
              ">>> first difference: expected line 3, actual line 3\n"
              "+ \\ (no line end)\n");
}

}  // namespace
