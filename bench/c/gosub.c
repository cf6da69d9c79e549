/* gosub: a counted loop calling a subroutine that adds the loop variable
   to a sum; the subroutine is kept out of line like a real call. */
#include <stdio.h>

static long double s, i;

static void __attribute__((noinline)) add(void) { s = s + i; }

int main(void) {
    for (i = 1; i <= 1000000; i += 1) add();
    printf("%.0Lf\n", s);
    return 0;
}
