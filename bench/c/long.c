/* long: the loop of the long-program workload (C has no lines to skip). */
#include <stdio.h>

int main(void) {
    volatile long double k = 0;
again:
    k = k + 1;
    if (k < 300000) goto again;
    printf("%.0Lf\n", (long double)k);
    return 0;
}
