#include <cstdio>
// Placeholder until the setup program lands.
int main() { std::puts("MUVOINIT: not built yet."); return 1; }
