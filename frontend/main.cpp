#include <cstdio>
// Placeholder until the front end's entry point lands.
int main() { std::puts("Muvora: the front end is not built yet."); return 0; }
