/* arith: a goto loop computing A = K / 2 * 3 + 4 - 5 in long double.
   A is volatile so the compiler keeps the work of every pass. */
#include <stdio.h>

int main(void) {
    long double k = 0;
    volatile long double a = 0;
again:
    k = k + 1;
    a = k / 2 * 3 + 4 - 5;
    if (k < 1000000) goto again;
    printf("%.0Lf\n", (long double)a);
    return 0;
}
