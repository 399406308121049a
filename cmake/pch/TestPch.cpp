// Carries the precompiled headers that every test of its kind reuses; never run.
int main() { return 0; }
