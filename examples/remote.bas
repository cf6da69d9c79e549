10 REM Drives a second interpreter through its command channel. Start that
20 REM one first, in another terminal and in this directory: pelko -P
30 REM Every EXECUTE below runs the client script pelko-send, which sends
40 REM one line over the channel and shows the reply, OKAY or NOT OK.
50 Q$ = chr$(34)
60 EXECUTE("pelko-send", "NEW", 1)
70 EXECUTE("pelko-send", "10 FOR I = 1 TO 5", 1)
80 EXECUTE("pelko-send", "20 PRINT " + Q$ + "The square of " + Q$ + ";I;" + Q$ + " is " + Q$ + ";I * I", 1)
90 EXECUTE("pelko-send", "30 NEXT", 1)
100 EXECUTE("pelko-send", "RUN", 1)
110 EXECUTE("pelko-send", "SAVE " + Q$ + "squares" + Q$, 1)
120 PRINT "The other interpreter ran the squares and saved them as squares.bas."
