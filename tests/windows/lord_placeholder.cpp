// Stands in for the game's lord.exe in the sample game directory: the start
// batch file runs it, and it does nothing.
int main() { return 0; }
