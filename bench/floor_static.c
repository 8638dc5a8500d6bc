/* The least a process costs here: does nothing, linked fully static, so
   that no dynamic loader runs. */
int main(void) { return 0; }
