/* empty: prints the result 0 and ends, as every interpreter's empty program does. */
#include <stdio.h>

int main(void) {
    puts("0");
    return 0;
}
