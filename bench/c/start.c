/* start: a process that starts and ends, the floor of the start workload. */
int main(void) { return 0; }
