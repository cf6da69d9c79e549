#!/usr/bin/env -S pelko --script
10 REM Numbers the lines read from standard input, as a filter does: each
20 REM line is written with its number in front, until an empty line or
30 REM the end of input. A line holds at most 80 characters; the blanks at
40 REM either end are dropped. Run it in a pipeline, for instance:
50 REM   ls | ./numbered.bas > listing.txt
60 N = 0
70 INPUT L$
80 IF len(L$) = 0 THEN END
90 N = N + 1
100 PRINT right$("     " + str$(N), 6);"  ";L$
110 GOTO 70
