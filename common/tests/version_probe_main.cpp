// A program that exists to carry (or lack) a version record for the version reader's tests.
int main() { return 0; }
