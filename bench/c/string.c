/* string: builds "ITEM" + the text of I mod 1000, then the middle three and
   the last two characters of it, summing the lengths. */
#include <stdio.h>
#include <string.h>

int main(void) {
    long double t = 0;
    for (long double i = 1; i <= 300000; i += 1) {
        char a[32], b[32];
        snprintf(a, sizeof a, "ITEM%d", (int)i % 1000);
        size_t n = strlen(a);
        memcpy(b, a + 1, 3);
        memcpy(b + 3, a + n - 2, 2);
        b[5] = '\0';
        t = t + strlen(b);
    }
    printf("%.0Lf\n", t);
    return 0;
}
