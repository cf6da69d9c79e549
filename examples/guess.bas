10 REM Guess the number: one player chooses a secret number from 1 to 100,
20 REM the other guesses it. Enter alone lets chance choose the secret.
30 PRINT "Secret number from 1 to 100 (Enter alone: chosen by chance):"
40 INPUT SECRET
50 IF SECRET = 0 THEN SECRET = int(rnd * 100) + 1
60 IF SECRET < 1 THEN GOTO 30
70 IF SECRET > 100 THEN GOTO 30
80 ScrClear
90 TRIES = 0
100 PRINT "Your guess:"
110 INPUT GUESS
120 TRIES = TRIES + 1
130 IF GUESS = SECRET THEN GOTO 200
140 IF GUESS < SECRET THEN PRINT "Too low."
150 IF GUESS > SECRET THEN PRINT "Too high."
160 GOTO 100
200 PRINT "Right! You needed ";TRIES;" guesses."
